// Cuts a command line into words, in place.
#pragma once

#include <span>

namespace zmx {

// Only the blank separates. The last word that there is room for keeps the rest of the line, blanks and all.
// Returns how many were stored.
int split_words(char* line, std::span<char*> words);

}  // namespace zmx
