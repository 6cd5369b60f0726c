#include "kvml/token.h"

#include <span>

namespace zmx {
namespace {

using enum TokenKind;

struct Spelling {
  TokenKind kind;
  std::string_view text;  // Of a literal, and so terminated.

  token_t token() const { return {kind, text.data()}; }
};

constexpr Spelling KEYWORDS[] = {
    {BEGIN, "begin"}, {END, "end"}, {OBJECT, "object"}, {OBJECT, "obj"}, {OBJECT, "data"}, {COMMAND, "cmd"},
};

constexpr Spelling PUNCTUATION[] = {
    {OPEN_BRACKET, "["}, {CLOSE_BRACKET, "]"}, {EQUALS, "="},           {COMMA, ","},
    {OPEN_BRACE, "{"},   {CLOSE_BRACE, "}"},   {OPEN_PARENTHESIS, "("}, {CLOSE_PARENTHESIS, ")"},
};

constexpr Spelling KIND_NAMES[] = {
    {IDENTIFIER, "identifier"},   {NUMBER, "numeric literal"},          {HEXADECIMAL, "hexidecimal literal"},
    {STRING, "string"},           {SCRIPT_ARGUMENT, "script argument"}, {GLOBAL_VARIABLE, "global var"},
    {END_OF_FILE, "End of file"}, {UNKNOWN, "Unknown token"},           {NUM_TOKENS, "Num tokens"},
};

constexpr std::span<const Spelling> NAME_TABLES[] = {KEYWORDS, PUNCTUATION, KIND_NAMES};

}  // namespace

std::optional<token_t> find_keyword(std::string_view word) {
  for (const Spelling& row : KEYWORDS)
    if (row.text == word) return row.token();
  return std::nullopt;
}

std::optional<token_t> find_punctuation(int character) {
  for (const Spelling& row : PUNCTUATION)
    if (row.text.front() == character) return row.token();
  return std::nullopt;
}

const char* token_kind_name(TokenKind kind) {
  for (const auto table : NAME_TABLES)
    for (const Spelling& row : table)
      if (row.kind == kind) return row.text.data();
  return "Unknown token";
}

}  // namespace zmx
