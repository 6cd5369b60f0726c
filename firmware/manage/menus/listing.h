// Files and directories as the console lists them. For the menu thread.
#pragma once

namespace zmx {

// A directory that cannot be opened is reported under its volume's name.
void print_directory(const char* path, const char* volume);

void print_file_info(const char* path);

}  // namespace zmx
