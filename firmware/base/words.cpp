#include "base/words.h"

#include "arch/types.h"

namespace zmx {

int split_words(char* line, std::span<char*> words) {
  size_t count = 0;
  while (count < words.size()) {
    while (*line == ' ') *line++ = '\0';
    if (*line == '\0') break;
    words[count++] = line;
    while (*line != ' ' && *line != '\0') ++line;
  }
  return static_cast<int>(count);
}

}  // namespace zmx
