/*
 * Applies one exception to the arrays of a frame configuration. A table row gives the form of the
 * stored value and, as pointers to members, the arrays that the setting touches. CommitElement
 * encodes the value once, then writes it either to the given ranges or to every signal. A later
 * commit overwrites an earlier one where they meet, so the order of commits matters.
 */
#include "router/config/signal_exception.h"

#include "kvml/values.h"

namespace zmx {

struct ExceptionType {
  // How the exception's value is stored.
  enum class Form {
    FLAG,
    INVERTED_FLAG,
    CODE,
    PLANE,
    MARK,  // The outputs of a range are marked, whatever the value.
  };

  std::string_view name;
  Form form;
  // Null where the setting has no such side; a range given for that side is then ignored.
  InputAttribute CZMXFrameConfig::*inputs = nullptr;
  OutputAttribute CZMXFrameConfig::*outputs = nullptr;
  OutputSet CZMXFrameConfig::*fixed = nullptr;  // Which the outputs of a range also join.
};

namespace {

using enum ExceptionType::Form;
using C = CZMXFrameConfig;

// The Force Fixed rows write a fixed set itself as their output array, so a value of 0 takes
// outputs out of the set that another row's range put them in.
constexpr ExceptionType EXCEPTION_TYPES[] = {
    {"Timing Plane", PLANE, &C::inputTimingPlane, &C::outputTimingPlane, &C::fixedTimingPlane},
    {"Input Equalisation", INVERTED_FLAG, &C::inputEqualisationOff},
    {"Output Reclocking", FLAG, &C::inputReclocking, &C::outputReclocking, &C::fixedReclocking},
    {"Auto Reclocker Bypass", FLAG, &C::inputAutoBypass, &C::outputAutoBypass, &C::fixedAutoBypass},
    {"Disable 177 Mode", FLAG, &C::inputDisable177, &C::outputDisable177, &C::fixedDisable177},
    {"Force Output Standard", CODE, &C::inputForceStd, &C::outputForceStd, &C::fixedStandard},
    {"Output Slew Rate", FLAG, &C::inputSlewRate, &C::outputSlewRate, &C::fixedSlewRate},
    {"Force Fixed Output Timing Plane", FLAG, nullptr, &C::fixedTimingPlane},
    {"Force Fixed Output Reclocking", FLAG, nullptr, &C::fixedReclocking},
    {"Force Fixed Output Auto Bypass", FLAG, nullptr, &C::fixedAutoBypass},
    {"Force Fixed Output Disable 177", FLAG, nullptr, &C::fixedDisable177},
    {"Force Fixed Output Standard", FLAG, nullptr, &C::fixedStandard},
    {"Force Fixed Output Slew Rate", FLAG, nullptr, &C::fixedSlewRate},
    {"Xpt Redundancy Output Priority", MARK, nullptr, &C::outputXptPriority},
    {"Enable High Drive", FLAG, nullptr, &C::outputHighDrive},
};

u8 stored_form(const ExceptionType& type, u16 value) {
  if (type.form == FLAG) return value != 0;
  if (type.form == INVERTED_FLAG) return value == 0;
  return type.form == MARK ? 1 : static_cast<u8>(value);
}

// Inputs 5 to 8 become start 4 and count 4, which sets elements 4 to 7. A start of 0 wraps to
// 65535, past the end of the array, and sets nothing.
void set_range(auto& attribute, const SignalException::Range& range, u8 value) {
  const auto start = static_cast<u16>(range.start);
  const auto stop = static_cast<u16>(range.stop);
  attribute.SetRange(static_cast<u16>(start - 1), value, static_cast<u16>(stop - start + 1));
}

void set_everywhere(const ExceptionType& type, u8 value, CZMXFrameConfig& record) {
  // Without a range there is nothing to single out, so no output is marked.
  if (type.form == MARK) return;
  if (type.form == PLANE) return record.SetDefaultTimingPlane(value);
  if (type.inputs != nullptr) (record.*type.inputs).SetAll(value);
  if (type.outputs != nullptr) (record.*type.outputs).SetAll(value);
}

}  // namespace

const ExceptionType* ExceptionTypeFromName(std::string_view name) { return find_row(EXCEPTION_TYPES, name); }

void CommitElement(const SignalException& exception, CZMXFrameConfig& record) {
  if (exception.type == nullptr || exception.value == SignalException::NOT_GIVEN) return;
  const ExceptionType& type = *exception.type;
  const u8 value = stored_form(type, static_cast<u16>(exception.value));
  // Planes run from 0 to 3; a larger one drops the whole exception before anything is written.
  if (type.form == PLANE && value >= MAX_ZMX_TIMING_PLANES) return;

  if (exception.inputs.IsAbsent() && exception.outputs.IsAbsent()) return set_everywhere(type, value, record);
  // The two sides are independent, so one exception may set a range of inputs and a range of
  // outputs.
  if (exception.inputs.IsWhole() && type.inputs != nullptr)
    set_range(record.*type.inputs, exception.inputs, value);
  if (exception.outputs.IsWhole() && type.outputs != nullptr) {
    set_range(record.*type.outputs, exception.outputs, value);
    // Joins with 1 even when the value stored is 0: the set tells which outputs were given a
    // value, not what it is.
    if (type.fixed != nullptr) set_range(record.*type.fixed, exception.outputs, 1);
  }
}

}  // namespace zmx
