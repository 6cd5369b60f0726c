// The menu machinery, and the tree as a whole.

#include <functional>
#include <map>
#include <set>

#include "tests/manage/menus/operator.h"

namespace zmx::test {
namespace {

TEST(Menus, DrawsEditsAndDispatches) {
  Frame frame(UpgradeStart());
  Operator op(frame);
  EXPECT_EQ(op.Say("X"),
            "X\n\n"
            " ------------------------------------------------ \n"
            "|                   Main Menu                    |\n"
            "|               (ZMX-FC v3.00 r1)                |\n"
            " ------------------------------------------------ \n"
            "(1) Network Configuration\n(2) Serial Port Setup\n(3) SNMP Setup\n(4) Monitor and Control\n"
            "(5) Runtime Statistics - Engineering Only\n(6) Engineering/Debug\n\n(X) Exit\n> ");

  for (const char* wrong : {"0", "7", "40", "-1", "s", "?"}) {
    EXPECT_THAT(op.Say(wrong), HasSubstr("\nInvalid entry!!\n")) << wrong;
    EXPECT_EQ(op.title(), "Main Menu");
  }

  // Backspace on an empty line, control keys and a third character leave no trace.
  EXPECT_THAT(op.Say("\b\n\t\x7F\xFF"
                     "4\b3abc"),
              testing::StartsWith("4\b \b3a\n"));
  EXPECT_EQ(op.title(), "SNMP Setup");
}

using Answering = std::function<void(Operator&)>;

Answering saying(const std::string& answer) {
  return [answer](Operator& op) { op.Say(answer); };
}

// Chooses the entries below the present menu, answers all of their questions alike, and saves what can be
// saved. Returns how many entries there were.
int walk(Operator& op, const Answering& answer, const std::set<std::string>& skipped = {}) {
  const std::string menu = op.title();
  int count = 0;
  int number = 0;
  for (const std::string& entry : op.entries()) {
    SCOPED_TRACE(entry);
    ++count;
    ++number;
    if (skipped.contains(entry)) continue;

    // Some traces never fall silent, so each is followed at once by "Disable all tracing".
    op.Say(std::to_string(number) + (menu == "Trace Information" ? "\r15" : ""));
    for (int questions = 0; op.in_dialogue() && questions < 10; ++questions) answer(op);
    if (op.title() == entry) count += walk(op, answer, skipped);
    EXPECT_EQ(op.title(), menu);
  }
  op.Say(op.screen().find("(S) Save and Exit") != std::string::npos ? "s" : "x");
  return count;
}

constexpr int ENTRIES = 184;

TEST(Menus, EveryEntryRunsBesideTheRouter) {
  Frame frame(NormalStart());
  Operator op(frame);
  frame.Connect(frame.top(), 3737).Ask(".SV12,5");
  EXPECT_EQ(walk(op, saying("")), ENTRIES);
  EXPECT_EQ(frame.top().boots(), 1u);
  EXPECT_TRUE(frame.top().InControl());
  EXPECT_EQ(frame.InputAt(12), 5);
}

TEST(Menus, EveryEntryRunsInAnUpgradeStart) {
  Frame frame(UpgradeStart());
  Operator op(frame);
  EXPECT_EQ(walk(op, saying("")), ENTRIES);
  EXPECT_EQ(frame.top().boots(), 1u);
}

// The settings as the menus show them, and the memories that they can write.
std::map<std::string, std::string> snapshot(Frame& frame, Operator& op) {
  std::map<std::string, std::string> state;
  for (const Words& path : std::vector<Words>{{"Network Configuration"},
                                              {"Serial Port Setup", "Serial Port 3 Setup"},
                                              {"SNMP Setup", "Trap Setup"},
                                              {"SNMP Setup", "Community Setup"},
                                              {"Monitor and Control", "Fan Speed Control"},
                                              {"Monitor and Control", "XPT Fan Speed Control"},
                                              {"Monitor and Control", "Show alarm settings"},
                                              {"Monitor and Control", "Video path self test"},
                                              {"Engineering/Debug", "Redundancy Information"},
                                              {"Engineering/Debug", "System Log", "Setup System Log"}})
    state[path.back()] = op.Open(path);
  op.Open({"Engineering/Debug"});
  state["dumps"] = op.Choose("Show rtr cmd dump status");
  state["statistics"] = op.Choose("Show task statistics");
  op.Open({"Engineering/Debug", "Compact flash"});
  op.Choose("Change current working directory", {"/"});
  state["files"] = op.Choose("List contents of current working directory");
  state["sram"] = std::to_string(std::hash<std::string>()(
      {frame.top().memories().sram.bytes().begin(), frame.top().memories().sram.bytes().end()}));
  op.Open({});
  return state;
}

// They change something without asking.
const std::set<std::string> UNASKED = {"Active Fan Speed Control", "Dump SRAM to file"};

class BadAnswers : public testing::TestWithParam<std::pair<const char*, std::string>> {};

TEST_P(BadAnswers, ChangeNothing) {
  Frame frame(NormalStart());
  Operator op(frame);
  frame.RunFor(60s);  // The router itself writes to the SRAM for a while after its start.
  const auto before = snapshot(frame, op);
  // These take any short text as an answer.
  std::set<std::string> skipped = UNASKED;
  skipped.insert("Clear task statistics");
  if (GetParam().second == "?") skipped.insert("Set XPT Fan Control Mode");
  if (GetParam().second.size() <= 1) skipped.insert({"Set read-only community", "Set read-write community"});
  walk(op, saying(GetParam().second), skipped);
  EXPECT_EQ(snapshot(frame, op), before);
}

// "?" is no file name either. The long answer begins like an address, and like a number in most ranges.
INSTANTIATE_TEST_SUITE_P(Menus, BadAnswers,
                         testing::Values(std::pair{"Empty", ""}, std::pair{"Wrong", "?"},
                                         std::pair{"OverLong", "000000020.1.1.1" + std::string(20, '1')}),
                         [](const auto& row) { return row.param.first; });

// Whatever the question, a telnet client that arrives while its answer is being typed sends the entry back to
// its menu, and nothing changes.
TEST(Menus, AHandOverAbandonsEveryQuestion) {
  Frame frame(NormalStart());
  Operator op(frame);
  frame.RunFor(60s);
  const auto before = snapshot(frame, op);
  const Answering half_typed = [](Operator& typist) {
    const Operator newcomer = typist.HandOver("1");
    EXPECT_EQ(newcomer.text(), typist.screen());
    EXPECT_FALSE(typist.in_dialogue());
  };
  EXPECT_EQ(walk(op, half_typed, UNASKED), ENTRIES);
  EXPECT_EQ(snapshot(frame, op), before);
}

}  // namespace
}  // namespace zmx::test
