/*
 * Models the fans' speeds and the FPGA registers through which each controller sees them. Every
 * attached controller gets its own Registers object with its own selectors, speeds and software
 * control flag, while the fans themselves are shared. A write only stores a value; the speed is
 * worked out afresh in Rpm, which asks each controller for its demand. A tachometer read goes
 * through Rpm too, so it shows what the controller in control has set, whichever one reads.
 */
#include "sim/frame/fan_tray.h"

#include <algorithm>
#include <optional>

#include "sim/board/fpga.h"

namespace sim {
namespace {

// Tables of one word for each fan.
constexpr u32 TACHOMETERS = 0x4C0;
constexpr u32 SENSORS = 0x500;
constexpr u32 SPEEDS = 0x540;
constexpr u32 SELECTORS = 0x5C0;
constexpr u32 SECOND_TACHOMETERS = 0x600;
// Each table starts at a multiple of this, so an offset splits into table and word: 0x54C is word
// 3 of the table at 0x540, which is fan 4, and 0x554 is word 5, which is fan 10.
constexpr u32 TABLE_SPACING = 0x40;
constexpr u32 SOFTWARE_CONTROL = 0x584;

// The second bank is wired from its far end.
constexpr std::array<int, FanTray::FAN_COUNT> FAN_OF_WORD = {1, 2, 3, 4, 5, 10, 9, 8, 7, 6};

constexpr u32 NO_READING = 0x8000;
constexpr u32 MODEL_SHIFT = 12;
constexpr u32 SELECTOR_MASK = 7;
constexpr u32 TICKS_A_MINUTE = 3906250;  // The tachometers count 7.68 us, over half a revolution.

struct Datasheet {
  u32 selector;
  u32 model_code;
  // For the kinds that take a count this is the larger of the two values, since a higher count
  // means a slower fan.
  u32 slowest_value;  // Of the speed register.
  u32 fastest_value;
  unsigned slowest_rpm;
  unsigned fastest_rpm;
  u32 prescaler;  // 0: it only says whether it turns.
};

// By `Fan::Kind`.
constexpr Datasheet DATASHEETS[] = {
    {0, 0, 0, 15, 1500, 5500, 1},
    {1, 0, 0, 15, 1500, 5500, 0},
    {3, 3, 1312, 1, 3200, 12000, 1},
    {3, 4, 1364, 1, 1000, 6000, 8},
};

// The table is indexed by the enumerator, so its rows must stay in the order of Fan::Kind.
const Datasheet& datasheet_of(const Fan& fan) { return DATASHEETS[static_cast<size_t>(fan.kind)]; }

u32 tachometer_word(const Datasheet& sheet, unsigned rpm) {
  if (sheet.prescaler == 0) return rpm == 0 ? 1 : 0;
  // A fan that stands still gives a count of 0, which also avoids dividing by zero. A FOUR_WIRE
  // fan at 12000 rpm counts 325, and with model code 3 the word is 0x3145.
  return sheet.model_code << MODEL_SHIFT | (rpm == 0 ? 0 : TICKS_A_MINUTE / sheet.prescaler / rpm);
}

// The sensor gives 1853 mV at 0 degrees and 11.8 mV less for each; 3.3 V fills the converter's ten bits.
u32 sensor_word(int degrees) {
  // Reckoned in tenths of a millivolt to stay with whole numbers: 30 degrees is 14990, which gives
  // 464. The clamp holds extreme temperatures within ten bits.
  return static_cast<u32>(std::clamp((18530 - 118 * degrees) * 1023 / 33000, 0, 1023));
}

}  // namespace

class FanTray::Registers final : public Device {
 public:
  Registers(const FanTray& tray, Controller& controller) : tray_(tray), controller_(controller) {
    AddressMap& map = controller.fpga().registers();
    for (const u32 table : {TACHOMETERS, SENSORS, SPEEDS, SELECTORS, SECOND_TACHOMETERS})
      map.Map(table, 4 * FAN_COUNT, *this, 0);
    map.Map(SOFTWARE_CONTROL, 4, *this, 0);
  }

  // The speed value that this controller gives a fan, if the fan heeds it.
  std::optional<u32> Demand(int number) const {
    // A demand counts only with software control on, this controller in control, and its selector
    // matching the fan's protocol. Even then it is empty until a speed has been written.
    if (!software_control_ || !controller_.InControl() || !Answers(number)) return std::nullopt;
    return positions_[number - 1].speed;
  }

  u32 Read(u32 offset, unsigned /*bytes*/) override {
    if (offset == SOFTWARE_CONTROL) return software_control_ ? 1 : 0;
    const int number = FanAt(offset);
    const u32 table = offset - offset % TABLE_SPACING;
    // Selectors and speeds read back as stored, even for a fan that is missing or does not answer.
    if (table == SELECTORS) return positions_[number - 1].selector;
    if (table == SPEEDS) return positions_[number - 1].speed.value_or(0);

    const Fan& fan = tray_.fan(number);
    if (!Answers(number)) return NO_READING;
    if (table == SENSORS) return fan.kind == Fan::Kind::STANDARD ? NO_READING : sensor_word(fan.temperature);
    if (table == SECOND_TACHOMETERS && fan.kind != Fan::Kind::VX) return NO_READING;
    return tachometer_word(datasheet_of(fan), tray_.Rpm(number));
  }

  void Write(u32 offset, unsigned /*bytes*/, u32 value) override {
    const u32 table = offset - offset % TABLE_SPACING;
    // The control register lies outside the tables, so a write to it matches neither of the tests
    // below.
    if (offset == SOFTWARE_CONTROL) software_control_ = (value & 1) != 0;
    if (table == SELECTORS) positions_[FanAt(offset) - 1].selector = value & SELECTOR_MASK;
    if (table == SPEEDS) positions_[FanAt(offset) - 1].speed = value;
  }

  void Reset() override {
    // Selectors return to 0, which only a STANDARD fan answers to. Other kinds give no reading
    // until their selector is written again.
    positions_ = {};
    software_control_ = false;
  }

 private:
  struct Position {
    u32 selector = 0;
    std::optional<u32> speed;
  };

  static int FanAt(u32 offset) { return FAN_OF_WORD[offset % TABLE_SPACING / 4]; }

  bool Answers(int number) const {
    const Fan& fan = tray_.fan(number);
    return fan.fitted && positions_[number - 1].selector == datasheet_of(fan).selector;
  }

  const FanTray& tray_;
  const Controller& controller_;
  std::array<Position, FAN_COUNT> positions_{};
  bool software_control_ = false;
};

// Defined here because destroying the controllers' registers needs the complete Registers type,
// which the header only declares.
FanTray::FanTray() = default;
FanTray::~FanTray() = default;

void FanTray::Attach(Controller& controller) {
  controllers_.push_back(std::make_unique<Registers>(*this, controller));
}

unsigned FanTray::Rpm(int number) const {
  if (!fan(number).fitted || fan(number).stalled) return 0;
  const Datasheet& sheet = datasheet_of(fan(number));
  // Full speed stands unless a controller demands otherwise. The type is double because the
  // differences below are negative for kinds that take a count.
  double value = sheet.fastest_value;
  for (const auto& controller : controllers_) {
    if (const std::optional<u32> demand = controller->Demand(number)) value = *demand;
  }
  const double slowest = sheet.slowest_value;
  // Both differences change sign together, so one formula serves both directions. For a FOUR_WIRE
  // fan a value of 656 gives -656 / -1311, about half, and so 7603 rpm. Values beyond either end
  // are held at that end.
  const double effort = std::clamp((value - slowest) / (sheet.fastest_value - slowest), 0.0, 1.0);
  return sheet.slowest_rpm + static_cast<unsigned>(effort * (sheet.fastest_rpm - sheet.slowest_rpm));
}

}  // namespace sim
