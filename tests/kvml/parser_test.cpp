#include "kvml/parser.h"

#include <gmock/gmock.h>

#include <vector>

#include "tests/support/board.h"
#include "tests/support/kvml.h"
#include "tests/support/noise.h"

namespace zmx::test {
namespace {

using testing::HasSubstr;

// Writes down what a reader is told, with the object that it is told it in.
class Recorder final : public Semantics {
 public:
  using Semantics::addToken, Semantics::bindTokenTable, Semantics::findToken;

  std::string events;

 private:
  void objectBegin() override { events += std::string(objectType()) + "(" + objectArgument() + "){"; }
  void objectEnd() override { events += "}" + std::string(objectType()) + " "; }
  void command(const char* text) override { events += "cmd:" + std::string(text) + " "; }
  void attribute(const char* key, const char* eq, const char* value) override {
    events += std::string(objectType()) + "." + key + eq + value + " ";
  }
  void endCall() override {
    Semantics::endCall();
    events += lastCall().name;
    for (size_t i = 0; i < lastCall().count; ++i) events += ":" + std::string(lastCall().arguments[i]);
    events += " ";
  }
};

class KvmlParser : public testing::Test {
 protected:
  struct Outcome {
    int result;
    std::string events;
    std::string console;
  };

  Outcome Parse(std::string_view text, std::vector<const char*> arguments = {}) {
    TextStream stream(text);
    return Parse(stream.stream(), std::move(arguments));
  }

  // One reader serves every parse, so whatever a bad text leaves behind would show in the next.
  Outcome Parse(CStreamBuf& stream, std::vector<const char*> arguments = {}) {
    board_.Run([] {});
    board_.console().Clear();
    reader_.events.clear();
    int result = 0;
    board_.Run([&] {
      Parser parser;
      parser.init(&stream, &reader_);
      result = parser.parse(static_cast<int>(arguments.size()), arguments.data());
    });
    board_.RunFor(10ms);
    return {result, reader_.events, std::string(board_.console().text())};
  }

  Board board_;
  Recorder reader_;
};

TEST_F(KvmlParser, ReportsEveryKindOfStatement) {
  const std::string longest(MAX_TOKEN_LENGTH, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\r\n# only a comment", ""},
      {"object Port(3) { Baudrate = 9600 }", "Port(3){Port.Baudrate=9600 }Port "},
      {"obj A() { data B(\"x y\") { k = 1 } k = 2 } k = 3", "A(){B(x y){B.k=1 }B A.k=2 }A .k=3 "},
      {"a=-5 b=- c=0x1F d=&1F e=@g_1 f=Obj_2 g=007", ".a=-5 .b=- .c=&01F .d=&1F .e=@g_1 .f=Obj_2 .g=007 "},
      {"a = \"# \\ {\n\xFF\" b = \"\"", ".a=# \\ {\n\xFF .b= "},
      {"a = 1 # b = 2\nc = 3 # d = 4 !# e = 5", ".a=1 .c=3 .e=5 "},
      {"#!# a = 1\nb = 2 !!# c = 3", ".c=3 "},
      {"f() g(a) h(1, \"b\",) cmd run(7) cmd stop()", "f g:a h:1:b cmd:7 cmd: "},
      {"f(" + repeated("1,", 31) + ")", "f" + repeated(":1", 31) + " "},
      {repeated("cmd c(1) ", 1000), repeated("cmd:1 ", 1000)},
      {"a = " + longest, ".a=" + longest + " "},
      {std::string("a = 1\0?", 7), ".a=1 "},
      {"a = 1\x1A?", ".a=1 "},
  };
  for (const auto& [text, events] : cases) {
    const Outcome outcome = Parse(text);
    EXPECT_EQ(outcome.result, Parser::PARSED) << text;
    EXPECT_EQ(outcome.events, events) << text;
    EXPECT_EQ(outcome.console, "") << text;
  }
}

TEST_F(KvmlParser, SubstitutesScriptArgumentsThatExist) {
  EXPECT_EQ(Parse("a=$1 b=$2nd c=$3 d=$0 e=$x f=$99999999999", {"one", "two"}).events,
            ".a=one .b=two .c= .d= .e= .f= ");
}

TEST_F(KvmlParser, FailsOnABadTextAndStoresNothingFromTheFaultOn) {
  const struct {
    std::string text;
    const char* events;
    const char* message;
  } cases[] = {
      {"obj A() { a = 1", "A(){A.a=1 }A ",
       "Line 1: Syntax error (End of file) expecting '}' \nParser halting.\n"},
      {"a b = 1", "", "Line 1: Syntax error (b) expecting 'Unknown token' \n"},
      {"obj A() { Baudrate = } b = 1", "A(){}A ", "Line 1: Syntax error (}) expecting 'Unknown token' \n"},
      {"name =", "", "Line 1: Syntax error (End of file) expecting 'Unknown token' \n"},
      {"a = 1 } b = 2", ".a=1 ", "Line 1: Syntax error (}) expecting 'End of file' \n"},
      {"begin = 1", "", "Line 1: Syntax error (begin) expecting 'End of file' \n"},
      {"obj 5() {}", "", "Line 1: Syntax error (5) expecting 'identifier' \n"},
      {"obj A() { obj 5() {} }", "A(){}A ", "Line 1: Syntax error (5) expecting 'identifier' \n"},
      {"a = $", "", "Line 1: Syntax error () expecting 'script argument' \n"},
      {"route = 3,4", ".route=3 ", "Line 1: Syntax error (,) expecting 'End of file' \n"},
      {"#\n#!\n!#a = \"\n\"\n; b = 2", ".a=\n ", "Line 4: Unexpected character ';(3b)'\n"},
      {"a = 1 \xFF b = 2", ".a=1 ", "(ff)'\n"},
      {"a = 1 \"b = 2", ".a=1 ", "Line 1: String is not closed\n"},
      {"a = \"cut", "", "Line 1: String is not closed\n"},
      {"a = 1 " + std::string(MAX_TOKEN_LENGTH + 1, 'x') + " = 2", ".a=1 ", "Line 1: Token is too long\n"},
  };
  for (const auto& [text, events, message] : cases) {
    const Outcome outcome = Parse(text);
    EXPECT_EQ(outcome.result, Parser::SYNTAX_ERROR) << text;
    EXPECT_EQ(outcome.events, events) << text;
    EXPECT_THAT(outcome.console, HasSubstr(message)) << text;
  }
}

TEST_F(KvmlParser, BoundsNestingAndCallArguments) {
  const auto nested = [](size_t depth) { return repeated("obj A() {", depth) + repeated("}", depth); };
  EXPECT_EQ(Parse(nested(32)).result, Parser::PARSED);
  for (const std::string& text :
       {nested(33), nested(100000), "f(" + repeated("a,", 31) + "a)", "f(," + repeated("a,", 1000) + ")"})
    EXPECT_EQ(Parse(text).result, Parser::SYNTAX_ERROR) << text.substr(0, 40);
}

TEST_F(KvmlParser, AnObjectTooDeepForAContextDisturbsNoneAroundIt) {
  const Outcome outcome =
      Parse("obj A(){obj B(){obj C(){obj D(){obj E(){obj F(){obj G(){obj H(){}} f=1} e=1}}}} a=1}");
  EXPECT_EQ(outcome.result, Parser::PARSED);
  EXPECT_THAT(outcome.events, testing::EndsWith("F.f=1 }F E.e=1 }E }D }C }B A.a=1 }A "));
  EXPECT_EQ(outcome.console, repeated("contextPush: Semantic error. Too many embedded contexts (6)\n", 2));
}

TEST_F(KvmlParser, RefusesAStreamThatIsNotOpen) {
  CMemStreamBuf stream;
  const Outcome outcome = Parse(stream);
  EXPECT_EQ(outcome.result, Parser::STREAM_NOT_OPEN);
  EXPECT_EQ(outcome.console, "stream is not good\n");
}

TEST(KvmlTokenTable, FindsWordsThatShareASlot) {
  const token_t ab{TokenKind::IDENTIFIER, "ab"}, ba{TokenKind::IDENTIFIER, "ba"};
  Recorder reader;
  EXPECT_EQ(reader.addToken(&ab), -2);
  std::array<const token_t*, 2> slots{};
  reader.bindTokenTable(slots);
  EXPECT_EQ(reader.addToken(&ab), 0);
  EXPECT_EQ(reader.findToken("ba"), nullptr);
  EXPECT_EQ(reader.addToken(&ba), 0);
  EXPECT_EQ(reader.findToken("ba"), &ba);
  EXPECT_EQ(reader.findToken("c"), nullptr);
}

}  // namespace
}  // namespace zmx::test
