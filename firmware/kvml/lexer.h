// Cuts a stream into KVML tokens. What is no token is reported on the console and ends the input.
#pragma once

#include "kvml/stream_buf.h"
#include "kvml/token.h"

namespace zmx {

class Lexer {
 public:
  void start(CStreamBuf* stream);

  // The token's text lasts until the next call. After the end of the input, always END_OF_FILE.
  token_t nextToken();

  int line() const { return line_; }

  // Whether END_OF_FILE came before the end of the text.
  bool failed() const { return failed_; }

 private:
  int TakeFirstOfToken();
  void SkipComment();
  bool TakeIf(int character);

  token_t Word(int first);
  token_t Number(int first);
  token_t String();
  token_t Mark(int character);

  // Adds to the text every following character that belongs to it.
  template <bool (*BELONGS)(int)>
  token_t Collect(TokenKind kind);

  token_t Finish();
  token_t Fail(const char* problem);

  CStreamBuf* stream_ = nullptr;
  TokenText text_;
  int line_ = 0;
  bool finished_ = false;
  bool failed_ = false;
};

}  // namespace zmx
