// The core's menu on port 2000, and its self test.
#include "kernel/memory.h"
#include "tests/support/board.h"
#include "tests/system/syscon/studio.h"

namespace zmx::test {
namespace {

using testing::HasSubstr;

// Drives the core's text menu over TCP as a user would, and checks the outcome in the menu's
// replies, on the serial console and in the input that an output really carries. The menu keeps
// its place between calls of the helper, so the answers of one call only make sense after those
// before it, and reordering calls within a test breaks it. The self test is started from such a
// place and switches real routes.
constexpr u16 MENU_PORT = 2000;

// Each answer with its carriage return. The menu reads ten characters a second.
std::string type(Client& menu, const Lines& answers) {
  for (const std::string& answer : answers) menu.SendLine(answer);
  return menu.ReadAll();
}

TEST(CoreConsole, ShowsRoutesProtocolsAndTraceItems) {
  Studio studio;
  ASSERT_EQ(studio.Open().Ask(".SV17,123"), ".UV017,123");
  Client menu = studio.Open(MENU_PORT);
  EXPECT_THAT(type(menu, {"9"}),
              testing::AllOf(HasSubstr("Invalid entry!!"), HasSubstr("(01) Monitoring\r\n")));

  const std::string table = type(menu, {"1", "1", "1"});
  EXPECT_THAT(table, HasSubstr("\r\n0017: 123 "));
  EXPECT_THAT(table, HasSubstr("\r\n1729: "));
  EXPECT_THAT(type(menu, {"1", "9"}), HasSubstr("Error: Incorrect level number!"));
  EXPECT_THAT(type(menu, {"2"}), HasSubstr("01:   Talvex on TCP Server Port 25\r\n"
                                           "02:   Talvex Router Control Protocol on COM 6\r\n"
                                           "03:   Talvex on TCP Server Port 4000\r\n"));

  type(menu, {"x", "3", "2", "40"});
  EXPECT_THAT(type(menu, {"2", "1"}),
              HasSubstr("[Configuration] = 1\r\n Log Item 1 [TAKE] = 1\r\n Log Item 2 [UPDATE] = 0"));
  // Item 2 still read 0 in the last answer. This switches it on, without which the take below
  // would log no UPDATE lines.
  type(menu, {"2", "2"});
  studio.Open().Ask(".SV17,5");
  EXPECT_TRUE(studio.console().WaitFor("XPT TAKE: Dest 17 Level 1 = 5 (was 123)"));
  // Compared as one string, so the three lines must follow each other in this order with nothing
  // between them.
  EXPECT_TRUE(
      studio.console().Contains("XPT UPDATE: Update received D17 S5 L1\n"
                                "XPT UPDATE: Update remaining valid levels D17 S5 L1\n"
                                "XPT UPDATE: Update confirms XPT request D17 S5 L1\n"));
  EXPECT_THAT(type(menu, {"3", "33"}), HasSubstr("[TAKE] = 0"));
}

TEST(CoreConsole, SelfTestSparesTheSalvosAndEndsWithAReconfiguration) {
  Board board(Boot::FIRMWARE, master());
  board.RunUntilReady();
  board.RunFor(CORE_START);
  Client menu = board.Connect(board.top(), MENU_PORT);
  type(menu, {"2", "6"});
  EXPECT_THAT(type(menu, {"3", "1733"}), HasSubstr("Error: Incorrect XPT count!"));
  // The refused q leaves the self test unstarted but its count set to 20, which the loop below
  // relies on.
  EXPECT_THAT(type(menu, {"3", "20", "1", "q"}), HasSubstr("Invalid entry, must be y/n"));

  std::array<u32, 2> memory{};
  // The two rounds are compared with each other, not with the time before them, so memory that
  // only the first one takes and keeps does not count.
  for (u32& available : memory) {
    EXPECT_THAT(type(menu, {"1", "y"}), HasSubstr("Test: Requesting route takes (20 outputs)"));
    EXPECT_EQ(board.InputAt(20), 20);
    EXPECT_THAT(type(menu, {"1", "y"}), HasSubstr("Already running, stop first"));
    EXPECT_TRUE(board.RunUntil([&] { return board.InputAt(20) == 1; }, 4s));

    Client control = board.Connect(board.top(), 25);
    control.ReadAll(100ms);
    EXPECT_EQ(control.Ask(".QL1"), ".QL1,4");
    ASSERT_TRUE(reconfigure(board, control));
    menu.ReadAll();
    // The menu's client stays connected through the reconfiguration and keeps its place, so the
    // next round can answer 1 and y straight away.
    EXPECT_EQ(menu.ReadAll(8s), "");
    board.Run([&] { available = pmem_available(); });
  }
  EXPECT_EQ(memory[0], memory[1]);
}

// Each newcomer finds the main menu drawn, as on telnet, whether the last client left or was displaced from
// the same address; nothing that it left half typed is confirmed by the newcomer's first carriage return.
TEST(CoreConsole, ANewcomerFindsTheMainMenuDrawn) {
  Studio studio;
  ASSERT_EQ(studio.Open().Ask(".SV20,5"), ".UV020,005");
  for (const bool leaves : {true, false}) {
    Client menu = studio.Open(MENU_PORT);
    type(menu, {"2", "6", "1"});
    menu.Send("y");
    // The echo proves that the core already holds the y, still without its carriage return, when
    // the newcomer arrives.
    ASSERT_EQ(menu.ReadAll(), "y") << leaves;
    if (leaves) menu.connection().Close();

    Client next = studio.Open(MENU_PORT);
    EXPECT_THAT(next.ReadAll(),
                testing::AllOf(HasSubstr(" Main Menu ----\r\n"), HasSubstr("(01) Monitoring\r\n")))
        << leaves;
    EXPECT_THAT(type(next, {""}), HasSubstr("(03) Logging - Engineering Only\r\n")) << leaves;
    EXPECT_THAT(type(next, {"2"}), HasSubstr("(06) Router Test Mode\r\n")) << leaves;
    EXPECT_EQ(studio.InputAt(20), 5) << leaves;
  }
}

TEST(CoreConsole, SelfTestReportsADestinationThatDoesNotFollow) {
  Studio studio;
  Client client = studio.Open();
  // Output 3 carries input 9 when .BL3 is sent and stays there, so the self test's request for
  // input 3 fails and is reported as IP9 against IP3.
  converse(client, {{".SV3,9", {".UV003,009"}}, {".BL3", {".BA003,255"}}});
  Client menu = studio.Open(MENU_PORT);
  type(menu, {"2", "6", "1", "y"});
  EXPECT_NE(menu.ReadThrough("- DST3 Error: Current = IP9, Requested = IP3", 10s), "");

  // Cleared so that only a start requested after these answers can satisfy the wait.
  studio.console().Clear();
  type(menu, {"x", "2", "y"});
  EXPECT_TRUE(studio.console().WaitFor("Protocol Manager - Start requested"));
}

}  // namespace
}  // namespace zmx::test
