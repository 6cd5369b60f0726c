/*
 * Holds the settings in force in `settings_` and the console's copy in `edited_`, keeps them as
 * four records in the settings store, and turns their flags into mlog switches. Lines from
 * `Printf` go straight to mlog, while records from `LogXpt` gather in the pages of `routes_` until
 * `Flush` sends them. `Printf` logs nothing before `Start` has succeeded; `LogXpt` looks at the
 * flags alone.
 */
#include "report/logger.h"

#include "base/bytes.h"
#include "base/c_string.h"
#include "kernel/print.h"
#include "report/mlog.h"
#include "storage/settings/settings.h"

namespace zmx {
namespace {

CLogger logger;

// The longest record is "D65535 S65535 L65535,": 6 + 7 + 7 + 1 = 21 characters.
constexpr size_t MAX_ROUTE_RECORD = 21;
using RouteRecord = BoundedString<MAX_ROUTE_RECORD>;

// A zero is written as nothing at all; the tools that read the log expect it so.
void append_field(RouteRecord& record, std::string_view label, u16 number) {
  record.Append(label);
  if (number != 0) record.AppendFormat("%u", number);
}

template <size_t SIZE>
void decode_text(const std::array<u8, SIZE>& record, BoundedString<SIZE>& text) {
  const std::string_view padded = text_of(record);
  // A text that fills its record has no terminating zero, so the search must stop at SIZE.
  text.Assign({padded.data(), strnlen(padded.data(), SIZE)});
}

template <size_t SIZE>
std::array<u8, SIZE> encode_text(const BoundedString<SIZE>& text) {
  std::array<u8, SIZE> record{};
  std::ranges::copy(text.view(), record.begin());
  return record;
}

const char* status_text(u8 flags, LogFlag flag) { return (flags & flag) != 0 ? "Enabled" : "Disabled"; }

}  // namespace

// The settings as the store keeps them.
struct CLogger::Records {
  explicit Records(const Settings& settings)
      : flags{settings.flags}, server(encode_text(settings.server)), file(encode_text(settings.file)) {
    store_be32(port.data(), settings.port);
  }

  Settings Decode() const {
    Settings settings;
    settings.flags = flags[0];
    settings.port = load_be32(port.data());
    decode_text(server, settings.server);
    decode_text(file, settings.file);
    return settings;
  }

  // Stops at the first record for which the action returns false.
  bool ForEach(bool (*action)(SettingId id, std::span<u8> record)) {
    // The order matters after a failure: records before the failing one have already been written
    // or read, and those after it are not touched.
    return action(PRESET_LOG_FLAGS, flags) && action(PRESET_SYSLOG_PORT, port) &&
           action(PRESET_SYSLOG_ADDRESS, server) && action(PRESET_LOG_FILE_NAME, file);
  }

  static bool Write(SettingId id, std::span<u8> record) {
    return settings_write(record.data(), record.size(), id) == 0;
  }

  // The record holds its default.
  static bool ReadOrCreate(SettingId id, std::span<u8> record) {
    const int length = settings_read(record.data(), record.size(), id);
    if (length < 0) return Write(id, record);
    // Clears what is left of the default after a shorter record. Without this, a stored "a.txt"
    // read over "fclog.txt" would become "a.txt.txt".
    std::ranges::fill(record.subspan(static_cast<size_t>(length)), 0);
    return true;
  }

  std::array<u8, 1> flags;
  std::array<u8, 4> port{};
  std::array<u8, decltype(Settings::server)::capacity()> server;
  std::array<u8, decltype(Settings::file)::capacity()> file;
};

CLogger& CLogger::Instance() { return logger; }

int CLogger::Start() {
  routes_.Clear();
  edited_ = {};
  if (LoadSettings() != 0) return -1;

  // Reached only after a good load. After a failed one `edited_` stays blank, as cleared above.
  edited_ = settings_;
  ApplySettings();
  started_ = true;
  return 0;
}

int CLogger::LoadSettings() {
  Settings defaults;
  defaults.port = SYSLOG_DEFAULT_PORT;
  defaults.server.Assign("0.0.0.0");
  defaults.file.Assign("fclog.txt");

  Records records(defaults);
  if (!records.ForEach(Records::ReadOrCreate)) return -1;
  // `settings_` changes only once all four records are in hand, so a failed load leaves the old
  // settings in force.
  settings_ = records.Decode();
  return 0;
}

int CLogger::SaveSettings() {
  if (!Records(edited_).ForEach(Records::Write)) return -1;
  // The tests for zero flags in `Printf` and `LogXpt` see the new value from here on, while the
  // mlog switches wait for `ApplySettings`.
  settings_ = edited_;
  puts("Please start logger again to allow new settings to take effect.");
  return 0;
}

void CLogger::ApplySettings() {
  const auto wanted = [this](LogFlag flag) { return (settings_.flags & flag) != 0; };

  // The server must be set before syslog is switched on below, because opening fails while there
  // is none.
  mlog_set_syslog_server(settings_.server.c_str(), static_cast<u16>(settings_.port));
  wanted(LOG_THREADSTAMP) ? mlog_threadstamp_on() : mlog_threadstamp_off();
  wanted(LOG_TIMESTAMP) ? mlog_timestamp_on() : mlog_timestamp_off();
  wanted(LOG_SERVER) ? static_cast<void>(mlog_syslog_on()) : mlog_syslog_off();
  wanted(LOG_CONSOLE) ? mlog_console_on() : mlog_console_off();
}

// Leaves `settings_` and `started_` alone, so lines are still formatted and route pages still
// drained, but neither output takes them.
void CLogger::Stop() {
  mlog_syslog_off();
  mlog_console_off();
}

void CLogger::ShowSettings() const {
  printf("Server ip = %s, port = %d\n\n", edited_.server.c_str(), edited_.port);
  puts("  -------\t\t --------\n");
  puts("  Feature\t\t  Status\n");
  puts("  -------\t\t --------\n");
  printf("  Threadstamp\t\t %s\n", status_text(edited_.flags, LOG_THREADSTAMP));
  printf("  Timestamp\t\t %s\n", status_text(edited_.flags, LOG_TIMESTAMP));
  printf("  Serverlog\t\t %s\n", status_text(edited_.flags, LOG_SERVER));
}

int CLogger::Printf(const char* format, ...) {
  if (!started_ || settings_.flags == 0) return 0;

  va_list arguments;
  va_start(arguments, format);
  const int result = mlog_vprintf(nullptr, SYSLOG_DEBUG, format, arguments);
  va_end(arguments);
  return result;
}

// Level 3, destination 12 and source 0 give "D12 S L3,", and the result is 9.
int CLogger::LogXpt(u16 level, u16 destination, u16 source) {
  if (settings_.flags == 0) return 0;

  RouteRecord record;
  append_field(record, "D", destination);
  append_field(record, " S", source);
  append_field(record, " L", level);
  record.Append(',');
  return routes_.Append(record.view()) ? static_cast<int>(record.size()) : 0;
}

void CLogger::Flush(bool request) {
  // A quiet page needs two requests: the first clears the dirty mark, and the second closes the
  // page if nothing was appended in between. Closing comes before the look below, so that the page
  // goes out in the same call.
  if (request) routes_.CloseIfQuiet();
  if (const char* page = routes_.OldestClosed()) {
    mlog_write(nullptr, SYSLOG_DEBUG, page);
    // Must follow the write, since `page` points into the ring. The page is given up whether or
    // not any output took it.
    routes_.ReleaseOldest();
  }
}

}  // namespace zmx
