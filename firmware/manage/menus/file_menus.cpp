// "Compact flash" and "Boot file system". A name or a path that does not fit is refused: cut short, it
// might be another file's.
#include "base/in_place.h"
#include "control/ports/traffic_dump.h"
#include "kernel/print.h"
#include "manage/menus/listing.h"
#include "manage/menus/menu_file.h"
#include "manage/menus/prompts.h"
#include "manage/menus/tree.h"

namespace zmx {
namespace {

constexpr char CARD_VOLUME[] = "[cflash]";
constexpr char BOOT_VOLUME[] = "[boot]";

constexpr char FILE_PROMPT[] = "Enter the filename > ";
constexpr char DIRECTORY_PROMPT[] = "Enter the directory name > ";

constexpr size_t NAME_LENGTH = 15;
constexpr size_t DUMPED_BYTES = 256;

using Path = BoundedString<128>;

NeverDestroyed<FileSysFile> file;
BoundedString<129> working_directory("/");  // Begins and ends with "/".

void print_too_long() { puts("Path name too long."); }

std::optional<Path> make_path(const char* volume, const char* directory, const char* name) {
  Path path;
  if (path.Format("%s%s%s", volume, directory, name)) return path;
  print_too_long();
  return std::nullopt;
}

// By default, in the working directory.
std::optional<Path> ask_path(const char* prompt, const char* volume = CARD_VOLUME,
                             const char* directory = working_directory.c_str()) {
  const Answer name = ask_text(prompt, NAME_LENGTH);
  if (!name.empty()) return make_path(volume, directory, name.c_str());
  print_invalid();
  return std::nullopt;
}

void show_working_directory() { printf("\nCurent Working Directory: %s\n\n", working_directory.c_str()); }

// The volume is not asked whether the directory exists.
void change_directory() {
  constexpr std::string_view SLASHES = "/\\";
  printf("Enter the current working directory > ");
  const Line line = menu_read_line(Path::capacity());
  if (line.text.empty()) return;

  std::string_view inner = line.text.view();
  inner.remove_prefix(std::min(inner.find_first_not_of(SLASHES), inner.size()));
  inner.remove_suffix(inner.size() - (inner.find_last_not_of(SLASHES) + 1));

  decltype(working_directory) directory("/");
  for (const char character : inner) directory.Append(character == '\\' ? '/' : character);
  if (line.cut || (!inner.empty() && !directory.Append('/'))) return print_too_long();
  working_directory = directory;
}

void list_directory() {
  const std::optional<Path> path = make_path(CARD_VOLUME, working_directory.c_str(), "");
  if (!path) return;
  printf("attempting to list contents of %s\n", path->c_str());
  print_directory(path->c_str(), CARD_VOLUME);
}

void dump_file() {
  const std::optional<Path> path = ask_path(FILE_PROMPT);
  if (!path) return;
  printf("Attempting to dump the contents of %s\n", path->c_str());
  if (fs_open(menu_file(), path->c_str()) != FS_OK) {
    puts("Error: no such file.");
    return;
  }
  std::array<u8, DUMPED_BYTES> bytes;
  const int count = fs_read(menu_file(), bytes.data(), 1, DUMPED_BYTES);
  dump_bytes(std::span(bytes).first(static_cast<size_t>(count)));
  fs_close(menu_file());
}

void write_and_close(std::string_view data) {
  const auto length = static_cast<int>(data.size());
  int stored = fs_write(menu_file(), data.data(), 1, static_cast<u32>(length));
  if (const int result = fs_close(menu_file()); result != FS_OK) stored = result;
  if (stored == length) {
    puts("file created");
  } else {
    printf("error writing file (%d, %d)\n", stored, length);
  }
}

void create_file() {
  const std::optional<Path> path = ask_path(FILE_PROMPT);
  if (!path) return;
  printf("Enter the file data > ");
  const Line data = menu_read_line(Answer::capacity());
  if (!data.answered()) return print_invalid();

  printf("Attempting to create %s\n", path->c_str());
  if (const int result = fs_create(menu_file(), path->c_str()); result != FS_OK) {
    printf("error %d encountered creating file\n", result);
  } else {
    write_and_close(data.text.view());
  }
}

void delete_file() {
  const std::optional<Path> path = ask_path(FILE_PROMPT);
  if (!path) return;
  printf("Attempting to delete %s\n", path->c_str());
  if (const int result = fs_remove(path->c_str()); result != FS_OK) {
    printf("error %d encountered deleting file\n", result);
  } else {
    puts("file deleted");
  }
}

void show_file_info() {
  if (const auto path = ask_path(FILE_PROMPT)) print_file_info(path->c_str());
}

void create_directory() {
  const std::optional<Path> path = ask_path(DIRECTORY_PROMPT);
  if (!path) return;
  if (const int result = fs_mkdir(path->c_str()); result != FS_OK) {
    printf("error %d encountered creating directory %s)\n", result, path->c_str());
  } else {
    puts("directory created");
  }
}

void delete_directory() {
  const std::optional<Path> path = ask_path(DIRECTORY_PROMPT);
  if (!path) return;
  if (const int result = fs_rmdir(path->c_str()); result != FS_OK) {
    printf("error %d encountered deleting directory %s)\n", result, path->c_str());
  } else {
    puts("directory deleted");
  }
}

void format_card() {
  if (!menu_confirm()) return;
  if (const int result = fs_format(CARD_VOLUME); result != FS_OK)
    printf("error %d encountered formatting media\n", result);
}

constexpr MenuItem CARD_ITEMS[] = {
    {"Change current working directory", change_directory},
    {"List contents of current working directory", list_directory},
    {"Dump first 256 bytes of file", dump_file},
    {"Create small test file", create_file},
    {"Delete file", delete_file},
    {"File info", show_file_info},
    {"Create directory", create_directory},
    {"Delete directory", delete_directory},
    {"Format media", format_card},
};

void show_boot_file_info() {
  if (const auto path = ask_path(FILE_PROMPT, BOOT_VOLUME, "/")) print_file_info(path->c_str());
}

constexpr MenuItem BOOT_ITEMS[] = {
    {"List contents of directory", [] { print_directory(BOOT_VOLUME, BOOT_VOLUME); }},
    {"File info", show_boot_file_info},
};

}  // namespace

FileSysFile* menu_file() { return file.get(); }

constexpr Menu COMPACT_FLASH_MENU = {"Compact flash", CARD_ITEMS, show_working_directory};
constexpr Menu BOOT_FILES_MENU = {"Boot file system", BOOT_ITEMS};

}  // namespace zmx
