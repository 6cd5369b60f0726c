#include "storage/files/dir_entry.h"

#include "base/calendar.h"
#include "kernel/time_of_day.h"

namespace zmx {

FileStamp file_stamp_now() {
  const u32 seconds = time_of_day_s();
  tm now;
  gmtime_r(&seconds, &now);
  return {.date = {now.tm_year + TM_YEAR_BASE, now.tm_mon + 1, now.tm_mday},
          .time = {now.tm_hour, now.tm_min, now.tm_sec}};
}

bool is_valid_stamp(const FileStamp& stamp) {
  return is_valid_date({.tm_sec = stamp.time.second,
                        .tm_min = stamp.time.minute,
                        .tm_hour = stamp.time.hour,
                        .tm_mday = stamp.date.day,
                        .tm_mon = stamp.date.month - 1,
                        .tm_year = stamp.date.year - TM_YEAR_BASE});
}

void fs_dirent_set_now(FileSysDirEntry* entry, bool directory) {
  entry->created = entry->written = file_stamp_now();
  entry->accessed = entry->written.date;
  entry->attributes = directory ? entry->attributes | FILE_DIRECTORY : entry->attributes & ~FILE_DIRECTORY;
}

}  // namespace zmx
