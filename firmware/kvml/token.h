// The words and marks of the KVML language.
#pragma once

#include <optional>
#include <string_view>

#include "base/bounded_string.h"

namespace zmx {

// Readers are handed these numbers.
enum class TokenKind : u8 {
  BEGIN,
  END,
  OBJECT,
  COMMAND,
  OPEN_BRACKET,
  CLOSE_BRACKET,
  OPEN_BRACE,
  CLOSE_BRACE,
  OPEN_PARENTHESIS,
  CLOSE_PARENTHESIS,
  IDENTIFIER,
  NUMBER,
  STRING,
  EQUALS,
  COMMA,
  HEXADECIMAL,
  SCRIPT_ARGUMENT,
  GLOBAL_VARIABLE,
  END_OF_FILE,
  UNKNOWN,
  NUM_TOKENS,
};

inline constexpr size_t MAX_TOKEN_LENGTH = 254;
using TokenText = BoundedString<MAX_TOKEN_LENGTH>;

// The text belongs to whoever made the token.
struct token_t {
  TokenKind kind = TokenKind::BEGIN;
  const char* text = nullptr;
};

std::optional<token_t> find_keyword(std::string_view word);
std::optional<token_t> find_punctuation(int character);

// As messages call it.
const char* token_kind_name(TokenKind kind);

}  // namespace zmx
