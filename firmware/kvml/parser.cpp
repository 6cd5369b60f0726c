#include "kvml/parser.h"

#include "base/assert.h"
#include "base/numbers.h"
#include "kernel/print.h"

namespace zmx {

using enum TokenKind;

void Parser::init(CStreamBuf* sb, Semantics* callbacks) {
  sb_ = sb;
  semantics_ = callbacks;
}

int Parser::parse(int argc, const char** argv) {
  ZMX_ASSERT(sb_ != nullptr && "parser not inited");
  ZMX_ASSERT(semantics_ != nullptr && "parser not inited");
  if (!sb_->isOpen()) {
    puts("stream is not good");
    return STREAM_NOT_OPEN;
  }
  semantics_->reset();
  semantics_->beginParse();

  halted_ = false;
  argc_ = argc;
  argv_ = argv;
  lexer_.start(sb_);
  token_ = lexer_.nextToken();
  Statements(0);
  if (!halted_) Match(END_OF_FILE);

  const int result = halted_ || lexer_.failed() ? SYNTAX_ERROR : PARSED;
  semantics_->endParse(result);
  return result;
}

void Parser::Statements(int nesting) {
  while (At(OBJECT) || At(COMMAND) || At(IDENTIFIER)) {
    if (Halting()) return;
    if (At(OBJECT)) {
      Object(nesting + 1);
    } else if (At(COMMAND)) {
      Command();
    } else {
      AssignmentOrCall();
    }
    if (Halting()) return;
  }
}

void Parser::Object(int nesting) {
  if (nesting > MAX_NESTING) return SyntaxError(CLOSE_BRACE);
  Match(OBJECT);
  // An object ends only if it began, or the context stack of the semantics would lose one of the outer.
  const bool begun = NameAndArgument();
  if (begun) semantics_->endObjectHeader();
  Match(CLOSE_PARENTHESIS);
  Match(OPEN_BRACE);
  Statements(nesting);
  Match(CLOSE_BRACE);
  if (begun) semantics_->endObject();
}

void Parser::Command() {
  Match(COMMAND);
  if (!NameAndArgument()) return;
  Match(CLOSE_PARENTHESIS);
  semantics_->endCommand();
}

// Up to the closing parenthesis. An argument that is left out is pushed as an empty text.
bool Parser::NameAndArgument() {
  PushAndMatch(IDENTIFIER);
  Match(OPEN_PARENTHESIS);
  if (Halting()) return false;
  if (At(NUMBER) || At(STRING)) {
    PushAndMatch(token_.kind);
  } else {
    Push({token_.kind, ""});
  }
  return true;
}

void Parser::AssignmentOrCall() {
  PushAndMatch(IDENTIFIER);
  if (At(OPEN_PARENTHESIS)) return Call();
  if (!At(EQUALS)) return SyntaxError(UNKNOWN);
  PushAndMatch(EQUALS);
  Value();
  // What stood in place of a missing value must not be stored as one.
  if (!halted_) semantics_->endAssignment();
}

void Parser::Call() {
  semantics_->beginCall();
  Match(OPEN_PARENTHESIS);
  // The name and the arguments must all fit on the token stack.
  for (size_t count = 0; count < MAX_CALL_ARGUMENTS && !At(CLOSE_PARENTHESIS); ++count) {
    Value();
    if (!At(COMMA)) break;
    Match(COMMA);
  }
  Match(CLOSE_PARENTHESIS);
  semantics_->endCall();
}

void Parser::Value() {
  if (Halting()) return;
  if (At(SCRIPT_ARGUMENT)) return ScriptArgument();
  const bool is_value = At(IDENTIFIER) || At(NUMBER) || At(STRING) || At(HEXADECIMAL) || At(GLOBAL_VARIABLE);
  PushAndMatch(is_value ? token_.kind : UNKNOWN);
}

void Parser::ScriptArgument() {
  if (*token_.text == '\0') return SyntaxError(SCRIPT_ARGUMENT);
  const s32 number = atol(token_.text);
  Push({STRING, number >= 1 && number <= argc_ ? argv_[number - 1] : ""});
  Match(SCRIPT_ARGUMENT);
}

void Parser::PushAndMatch(TokenKind kind) {
  Push(token_);
  Match(kind);
}

void Parser::Match(TokenKind kind) {
  if (!At(kind)) return SyntaxError(kind);
  token_ = lexer_.nextToken();
}

void Parser::SyntaxError(TokenKind expected) {
  printf("Line %d: Syntax error (%s) expecting '%s' \n", lexer_.line(), token_.text,
         token_kind_name(expected));
  halted_ = true;
}

// After an error the rules that are under way run to their end, but none starts.
bool Parser::Halting() const {
  if (halted_) puts("Parser halting.");
  return halted_;
}

int parse_kvml(CStreamBuf& stream, Semantics& reader) {
  Parser parser;
  parser.init(&stream, &reader);
  return parser.parse();
}

}  // namespace zmx
