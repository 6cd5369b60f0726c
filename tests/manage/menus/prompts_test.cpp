// The prompts themselves, fed through the console's input hooks as the telnet server feeds them.

#include "manage/menus/prompts.h"

#include <gmock/gmock.h>

#include <deque>

#include "kernel/console.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

std::deque<int> keys;

void type_through_hooks(std::initializer_list<int> typed) {
  keys = typed;
  condev_set_poll_hook([] { return !keys.empty(); });
  condev_set_getc_hook([] {
    const int key = keys.front();
    keys.pop_front();
    return key;
  });
}

// A later question of the entry takes none of the keys that come after the hand-over: they are the
// newcomer's, who has seen only the menu.
TEST(Prompts, AskNobodyOnceTheirEntryIsAbandoned) {
  Board board;
  const std::string printed = board.Printed([] {
    type_through_hooks({'4', CONSOLE_HANDED_OVER, 'y', '\r', '2', '\r'});
    EXPECT_TRUE(menu_read_line(CHOICE_LENGTH).abandoned);
    EXPECT_FALSE(menu_confirm());
    EXPECT_EQ(ask_yes_or_no("Sure? > "), std::nullopt);
    EXPECT_EQ(keys.size(), 4u);
    EXPECT_EQ(menu_read_choice().view(), "y");
    EXPECT_EQ(menu_read_line(CHOICE_LENGTH).text.view(), "2");
  });
  EXPECT_THAT(printed, testing::EndsWith("4\nAre you sure (y/n)? > \nSure? > \ny\n2\n"));
}

}  // namespace
}  // namespace zmx::test
