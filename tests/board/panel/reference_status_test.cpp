// Which reference input feeds each timing, and the LEDs that show the inputs.
#include "board/panel/reference_status.h"

#include <gtest/gtest.h>

#include "board/panel/leds.h"
#include "sim/board/peripherals.h"
#include "sim/frame/references.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

constexpr u32 PAL = 0;
constexpr u32 NTSC = 1;
constexpr u32 FILM = 2;
constexpr u32 HD_720P_59 = 7;
constexpr u32 HD_720P_50 = 16;
constexpr std::nullopt_t UNPLUGGED = std::nullopt;

// What an LED does over some time: 'o' lit, '.' dark, '~' blinking.
class LedWatch {
 public:
  void See(bool lit) { (lit ? seen_lit_ : seen_dark_) = true; }
  char verdict() const { return seen_lit_ && seen_dark_ ? '~' : seen_lit_ ? 'o' : '.'; }

 private:
  bool seen_lit_ = false;
  bool seen_dark_ = false;
};

// The LEDs of input 1, its alarm, input 2 and its alarm, over two seconds' worth of passes.
std::string WatchLeds(const sim::FrontPanel& panel, const std::function<void()>& pass) {
  for (int settle = 0; settle < 30; ++settle) pass();
  std::array<LedWatch, 4> watches;
  for (int watched = 0; watched < 400; ++watched) {
    pass();
    for (u32 led = 0; led < watches.size(); ++led) watches[led].See(panel.Lit(LED_REFERENCE_1 + led));
  }
  return {watches[0].verdict(), watches[1].verdict(), watches[2].verdict(), watches[3].verdict()};
}

TEST(ReferenceStatus, FeedsEachTimingFromAnInputOfItsFamily) {
  struct Step {
    std::optional<u32> input_1;
    std::optional<u32> input_2;
    const char* leds;
    u32 source_50;  // 0 and 1 are the inputs; 2 and 3 run free.
    u32 source_60;
  };
  const Step story[] = {
      {UNPLUGGED, UNPLUGGED, "....", 2, 3},  // Without a router no reference is needed.
      {NTSC, PAL, "~.o.", 1, 0},
      {FILM, HD_720P_59, "..~.", 2, 1},
      {NTSC, HD_720P_59, "~.~.", 2, 1},  // Input 2 keeps a timing that it feeds,
      {NTSC, UNPLUGGED, "~...", 2, 0},
      {NTSC, HD_720P_59, "~.~.", 2, 0},  // but does not get it back.
      {HD_720P_50, PAL, "o.o.", 0, 3},
  };

  Board board;
  board.Run([&] {
    for (const Step& step : story) {
      SCOPED_TRACE(&step - story);
      board.references().SetInput(0, step.input_1);
      board.references().SetInput(1, step.input_2);
      EXPECT_EQ(WatchLeds(board.top().peripherals().panel,
                          [] {
                            led_update();
                            reference_status_update();
                          }),
                step.leds);
      EXPECT_EQ(board.top().fpga().Word(1813), step.source_50);
      EXPECT_EQ(board.top().fpga().Word(1814), step.source_60);
    }
  });
}

TEST(ReferenceStatus, AnEmptyInputShowsAnAlarmWhileAPlaneLacksItsReference) {
  Frame frame = Frame::Started(one_controller());
  const auto leds = [&] { return WatchLeds(frame.top().peripherals().panel, [&] { frame.RunFor(6ms); }); };

  frame.references().SetInput(0, UNPLUGGED);
  EXPECT_EQ(leds(), ".o~.");
  frame.references().SetInput(0, PAL);
  EXPECT_EQ(leds(), "o.~.");
}

}  // namespace
}  // namespace zmx::test
