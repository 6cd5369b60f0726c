#include "manage/menus/listing.h"

#include "kernel/print.h"
#include "manage/menus/menu_file.h"

namespace zmx {
namespace {

void print_headings() {
  puts("           create    create   lst acc     write     write");
  puts("    Size yyyy/mm/dd hh:mm:ss yyyy/mm/dd yyyy/mm/dd hh:mm:ss rhsda File Name");
  puts("    ---- ---------- -------- ---------- ---------- -------- ----- ---------");
}

void print_entry(const FileSysDirEntry& entry) {
  const auto flag = [&](FileAttribute bit, char letter) {
    return (entry.attributes & bit) != 0 ? letter : ' ';
  };
  const auto date = [](const FileDate& on) { printf(" %4d/%02d/%02d", on.year, on.month, on.day); };
  const auto time = [](const FileTime& at) { printf(" %02d:%02d:%02d", at.hour, at.minute, at.second); };

  printf("%8u", entry.size);
  date(entry.created.date);
  time(entry.created.time);
  date(entry.accessed);
  date(entry.written.date);
  time(entry.written.time);
  printf(" %c%c%c%c%c %s\n", flag(FILE_READ_ONLY, 'r'), flag(FILE_HIDDEN, 'h'), flag(FILE_SYSTEM, 's'),
         flag(FILE_DIRECTORY, 'd'), flag(FILE_ARCHIVE, 'a'), entry.name.c_str());
}

}  // namespace

void print_directory(const char* path, const char* volume) {
  if (fs_opendir(menu_file(), path) != FS_OK) {
    printf("Error: no such directory %s.\n", volume);
    return;
  }
  print_headings();
  for (FileSysDirEntry entry; fs_readdir(menu_file(), &entry) == FS_OK;) print_entry(entry);
  if (fs_listing_failed(menu_file())) puts("Error: the rest of the directory cannot be read.");
  fs_closedir(menu_file());
}

void print_file_info(const char* path) {
  FileSysDirEntry entry;
  if (const int result = fs_stat(path, &entry); result != FS_OK) {
    printf("error %d encountered getting file info\n", result);
    return;
  }
  print_headings();
  print_entry(entry);
}

}  // namespace zmx
