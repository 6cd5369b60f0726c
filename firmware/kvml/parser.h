// Walks the KVML grammar by recursive descent and reports to a `Semantics`. It builds nothing itself, and is
// small enough for a stack. Errors go to the console.
//
//   statement := "object" name "(" [number | string] ")" "{" statement* "}"
//              | "cmd" name "(" [number | string] ")"
//              | name "=" value
//              | name "(" [value ("," value)* [","]] ")"
#pragma once

#include "kvml/lexer.h"
#include "kvml/semantics.h"

namespace zmx {

class Parser {
 public:
  static constexpr int PARSED = 0;
  static constexpr int SYNTAX_ERROR = -1;
  static constexpr int STREAM_NOT_OPEN = 1;

  void init(CStreamBuf* sb, Semantics* callbacks);

  // PARSED only when the whole text was read. The arguments are the values of $1, $2 and so on.
  int parse(int argc = 0, const char** argv = nullptr);

 private:
  static constexpr int MAX_NESTING = 32;  // Bounds the recursion.
  static constexpr size_t MAX_CALL_ARGUMENTS = Semantics::MAX_TOKENS - 1;

  void Statements(int nesting);
  void Object(int nesting);
  void Command();
  void AssignmentOrCall();
  void Call();
  bool NameAndArgument();
  void Value();
  void ScriptArgument();

  bool At(TokenKind kind) const { return token_.kind == kind; }
  void Push(const token_t& token) { semantics_->pushToken(&token); }
  void PushAndMatch(TokenKind kind);
  void Match(TokenKind kind);
  void SyntaxError(TokenKind expected);
  bool Halting() const;

  Lexer lexer_;
  Semantics* semantics_ = nullptr;
  CStreamBuf* sb_ = nullptr;
  token_t token_;
  bool halted_ = false;
  int argc_ = 0;
  const char** argv_ = nullptr;
};

// One parse without script arguments.
int parse_kvml(CStreamBuf& stream, Semantics& reader);

}  // namespace zmx
