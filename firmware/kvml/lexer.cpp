/*
 * Reads characters one at a time and picks the kind of token from the first; `Collect` then adds
 * what belongs to it. One character of look-ahead is enough: `sgetc` looks, `sbumpc` takes.
 * `start` must come before `nextToken`. A proper end and a failure both go through `Finish`, after
 * which the stream is not read again, and `failed_` tells them apart.
 */
#include "kvml/lexer.h"

#include "base/char_class.h"
#include "kernel/print.h"

namespace zmx {
namespace {

// Some editors and transfer programs end or pad a file with these.
constexpr int NUL = 0x00;
constexpr int CONTROL_Z = 0x1A;

constexpr bool is_name_character(int c) { return isalnum(c) || c == '_'; }
// Without the test for END, an unclosed string would run on past the end of the stream.
constexpr bool is_string_character(int c) { return c != '"' && c != CStreamBuf::END; }

}  // namespace

void Lexer::start(CStreamBuf* stream) {
  stream_ = stream;
  line_ = 1;
  finished_ = failed_ = false;
}

token_t Lexer::nextToken() {
  if (finished_) return Finish();
  text_.Clear();

  const int first = TakeFirstOfToken();
  if (isalpha(first)) return Word(first);
  if (isdigit(first) || first == '-') return Number(first);
  switch (first) {
    case '"':
      return String();
    case '&':
      text_.Append('&');
      return Collect<isalnum>(TokenKind::HEXADECIMAL);
    // The `$` is dropped, while `&` and `@` stay in the text.
    case '$':
      return Collect<isalnum>(TokenKind::SCRIPT_ARGUMENT);
    case '@':
      text_.Append('@');
      return Collect<is_name_character>(TokenKind::GLOBAL_VARIABLE);
    case CStreamBuf::END:
      return stream_->hasFailed() ? Fail("Cannot read the rest of the file") : Finish();
    case NUL:
    case CONTROL_Z:
      return Finish();
    default:
      return Mark(first);
  }
}

int Lexer::TakeFirstOfToken() {
  for (;;) {
    const int c = stream_->sbumpc();
    if (c == '\n') {
      ++line_;
    } else if (c == '#') {
      SkipComment();
    } else if (!isspace(c)) {
      return c;
    }
  }
}

// "#!" opens a comment of many lines. "!#" closes either kind.
void Lexer::SkipComment() {
  // The `!` is used up here, so `#!#` opens a comment and does not close it.
  const bool many_lines = TakeIf('!');
  for (;;) {
    const int c = stream_->sbumpc();
    if (c == '\n') ++line_;
    if (c == CStreamBuf::END || (c == '\n' && !many_lines) || (c == '!' && TakeIf('#'))) return;
  }
}

bool Lexer::TakeIf(int character) {
  if (stream_->sgetc() != character) return false;
  stream_->sbumpc();
  return true;
}

token_t Lexer::Word(int first) {
  text_.Append(static_cast<char>(first));
  const token_t word = Collect<is_name_character>(TokenKind::IDENTIFIER);
  // Looked up only once the word is whole, so a name that merely begins with a keyword stays an
  // identifier.
  return find_keyword(text_.view()).value_or(word);
}

token_t Lexer::Number(int first) {
  if (first == '0' && (TakeIf('x') || TakeIf('X'))) {
    // Gives both spellings the `&` form: `0x1F` becomes `&01F`, beside `&1F`.
    text_.Append("&0");
    return Collect<isalnum>(TokenKind::HEXADECIMAL);
  }
  text_.Append(static_cast<char>(first));
  return Collect<isdigit>(TokenKind::NUMBER);
}

// Its newlines are taken into the text, and are not counted as lines.
token_t Lexer::String() {
  const token_t string = Collect<is_string_character>(TokenKind::STRING);
  // `failed_` can only come from `Collect` here, which has reported it already; otherwise a
  // missing quote means that the stream ended.
  return failed_ || TakeIf('"') ? string : Fail("String is not closed");
}

token_t Lexer::Mark(int character) {
  if (const auto mark = find_punctuation(character)) return *mark;
  // Fails, as an over-long token does: ending the file quietly here would load only the part before it.
  printf("Line %d: Unexpected character '%c(%02x)'\n", line_, character, character);
  failed_ = true;
  return Finish();
}

template <bool (*BELONGS)(int)>
token_t Lexer::Collect(TokenKind kind) {
  // The first character that does not belong is left for the next token.
  while (BELONGS(stream_->sgetc()))
    if (!text_.Append(static_cast<char>(stream_->sbumpc()))) return Fail("Token is too long");
  return {kind, text_.c_str()};
}

token_t Lexer::Finish() {
  finished_ = true;
  return {TokenKind::END_OF_FILE, token_kind_name(TokenKind::END_OF_FILE)};
}

token_t Lexer::Fail(const char* problem) {
  printf("Line %d: %s\n", line_, problem);
  failed_ = true;
  return Finish();
}

}  // namespace zmx
