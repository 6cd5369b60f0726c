// The front panel's four-character display: a long text scrolls, and a secondary one is shown once before it.
#include "board/display.h"

#include <gtest/gtest.h>

#include "tests/support/board.h"

namespace zmx::test {
namespace {

TEST(Display, ScrollsALongTextAndShowsASecondaryOneOnce) {
  Board board;
  std::vector<std::pair<std::string, int>> shown;
  board.Run([&] {
    display_show_message("Ab:9?z");
    display_show_secondary("I~P");
    for (int pass = 0; pass < 500; ++pass) {
      if (shown.empty() || shown.back().first != board.top().DisplayText())
        shown.emplace_back(board.top().DisplayText(), 0);
      ++shown.back().second;
      display_update();
    }
  });
  EXPECT_EQ(shown, (decltype(shown){{"I P", 201}, {"Ab:9", 201}, {"b:9?", 41}, {":9?z", 41}, {"Ab:9", 16}}));
}

}  // namespace
}  // namespace zmx::test
