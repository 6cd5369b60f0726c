#include "manage/menus/clock_entries.h"

#include "base/calendar.h"
#include "board/rtc.h"
#include "kernel/print.h"
#include "kernel/time_of_day.h"
#include "kernel/timeout.h"
#include "manage/menus/prompts.h"
#include "net/sntp.h"

namespace zmx {
namespace {

constexpr menu_choice MONTHS[] = {{1, "January"},   {2, "February"}, {3, "March"},     {4, "April"},
                                  {5, "May"},       {6, "June"},     {7, "July"},      {8, "August"},
                                  {9, "September"}, {10, "October"}, {11, "November"}, {12, "December"}};
constexpr int LONGEST_MONTH = 31;

constexpr size_t DIGITS = 4;
constexpr size_t SERVER_LENGTH = 31;

constexpr int SNTP_EXCHANGES = 2;
constexpr s64 US_PER_SECOND = 1'000'000;

const char* month_name(int month) { return menu_choice_text(MONTHS, static_cast<u32>(month)); }

tm fields_of(u32 seconds) {
  tm fields;
  return *gmtime_r(&seconds, &fields);
}

int days_in_month(tm date) {
  for (date.tm_mday = LONGEST_MONTH; !is_valid_date(date);) --date.tm_mday;
  return date.tm_mday;
}

// The prompt is a format for the two limits.
bool ask_field(int& field, const char* prompt, int lowest, int highest) {
  printf(prompt, lowest, highest);
  const std::optional<int> number = read_number({DIGITS, lowest, highest});
  field = number.value_or(0);
  return number.has_value();
}

std::optional<tm> ask_date_and_time() {
  tm date;
  if (!ask_field(date.tm_year, "Enter the year (%d - %d) > ", RTC_FIRST_YEAR, RTC_LAST_YEAR)) return {};
  date.tm_year -= TM_YEAR_BASE;

  const std::optional<u32> month = menu_pick("Select the month:", MONTHS);
  if (!month) return {};
  date.tm_mon = static_cast<int>(*month) - 1;

  const bool complete = ask_field(date.tm_mday, "Enter the day (%d - %d) > ", 1, days_in_month(date)) &&
                        ask_field(date.tm_hour, "Enter the hour (%d - %d) > ", 0, 23) &&
                        ask_field(date.tm_min, "Enter the minute (%d - %d) > ", 0, 59) &&
                        ask_field(date.tm_sec, "Enter the second (%d - %d) > ", 0, 59);
  return complete ? std::optional(date) : std::nullopt;
}

s64 microseconds_of(const timeval& time) { return time.tv_sec * US_PER_SECOND + time.tv_usec; }

s64 local_microseconds() {
  timeval now;
  gettimeofday(&now);
  return microseconds_of(now);
}

// By how much the server's clock is ahead of ours, on average.
std::optional<s64> measure_offset_us(const sockaddr& server) {
  s64 sum = 0;
  for (int exchange = 0; exchange < SNTP_EXCHANGES; ++exchange) {
    if (exchange != 0) sleep_s(1);
    const s64 local = local_microseconds();
    timeval remote;
    if (sntp_get_time(&remote, server) != 0) return std::nullopt;
    sum += microseconds_of(remote) - local;
  }
  return sum / SNTP_EXCHANGES;
}

}  // namespace

void show_date_and_time() {
  const RtcTime chip = rtc_read_time();
  printf("           Date: %s %d, %d\n", month_name(chip.month), chip.day, chip.year);
  printf("Time (hh:mm:ss): %02d:%02d:%02d\n", chip.hour, chip.minute, chip.second);

  const tm now = fields_of(time_of_day_s());
  printf("system clock: %04u/%-.3s/%02u %2u:%02u:%02u\n", now.tm_year + TM_YEAR_BASE,
         month_name(now.tm_mon + 1), now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
}

void set_date_and_time() {
  const std::optional<tm> date = ask_date_and_time();
  if (!date || !rtc_set_time({.tv_sec = timegm(&*date)})) print_invalid();
}

void set_time_by_sntp() {
  const std::optional<in_addr> server =
      parse_dotted_quad(ask_text("Enter SNTP server IP address> ", SERVER_LENGTH).c_str());
  if (!server) {
    print_refusal("invalid ip address");
    return;
  }
  const std::optional<s64> offset = measure_offset_us({*server, SNTP_PORT});
  if (!offset) {
    puts("Unable to get time from SNTP server");
    return;
  }

  const auto corrected = static_cast<u64>(local_microseconds() + *offset);
  const timeval now = {static_cast<u32>(corrected / US_PER_SECOND),
                       static_cast<u32>(corrected % US_PER_SECOND)};
  if (!rtc_set_time(now)) return print_invalid();

  const tm set = fields_of(now.tv_sec);
  printf("time set to %4u/%02u/%02u %2u:%02u:%02u.%06u\n", set.tm_year + TM_YEAR_BASE, set.tm_mon + 1,
         set.tm_mday, set.tm_hour, set.tm_min, set.tm_sec, now.tv_usec);
}

}  // namespace zmx
