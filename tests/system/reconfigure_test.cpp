// An operator uploads a frame configuration to a running frame.
#include <gmock/gmock.h>

#include "tests/support/frame.h"
#include "tests/support/ftp_client.h"

namespace zmx::test {
namespace {

using testing::StartsWith;

constexpr u16 TALVEX_PORT = 3737;
constexpr char ACTIVATED[] = "activated new config";

// The negotiation takes 17 seconds, and loading every card again about as long.
constexpr sim::Time ACTIVATION_TIME = 20s;
constexpr sim::Time RELOAD_TIME = 30s;

Setup with_ftp_login() {
  Setup setup = one_controller();
  setup.prepare = [](Slot /*slot*/, sim::Memories& memories) { FtpClient::Provision(memories); };
  return setup;
}

// Only 100 destinations, with the main path of the twelfth on another crosspoint card.
std::string smaller_studio() {
  Setup setup;
  change_file(setup, "FrameConfig.kvml", "OutputSize = 1744", "OutputSize = 100");
  change_file(setup, "FrameConfig.kvml", "\"1,3,12,12\"", "\"2,3,200,12\"");
  return setup.files.at("FrameConfig.kvml");
}

void reconfigure(Frame& frame, std::string_view text) {
  FtpClient ftp(frame);
  ASSERT_TRUE(ftp.LogIn());
  ASSERT_THAT(ftp.Upload("FrameConfig.kvml", text), StartsWith("226"));
  ASSERT_THAT(ftp.Ask("SITE reconfigure"), StartsWith("200"));
  ftp.Ask("QUIT");
}

TEST(Reconfigure, ABrokenFileChangesNothingAndAGoodOneTakesEffectWithoutARestart) {
  Frame frame = Frame::Started(with_ftp_login());
  Client client = frame.Connect(frame.top(), TALVEX_PORT);
  EXPECT_EQ(client.Ask(".SV12,5"), ".UV012,005");

  const std::string good = smaller_studio();
  reconfigure(frame, good.substr(0, good.size() / 2));
  EXPECT_FALSE(frame.console().WaitFor(ACTIVATED, ACTIVATION_TIME));
  EXPECT_TRUE(frame.console().Contains("Parser halting."));
  EXPECT_EQ(client.Ask(".SV500,7"), ".UV500,007");

  reconfigure(frame, good);
  ASSERT_TRUE(frame.console().WaitFor(ACTIVATED, ACTIVATION_TIME));
  frame.RunFor(RELOAD_TIME);
  EXPECT_EQ(frame.InputAt(12), 5);

  client.ReadAll();
  EXPECT_EQ(client.Ask(".SV500,8"), ".E");
  EXPECT_EQ(client.Ask(".SV12,6"), ".UV012,006");
  frame.RunFor(200ms);
  EXPECT_EQ(frame.InputAt(12), 6);
  EXPECT_EQ(frame.top().boots(), 1u);
}

TEST(Reconfigure, AnUploadStartsARouterThatHadNoConfiguration) {
  auto setup = with_ftp_login();
  const std::string text = setup.files.extract("FrameConfig.kvml").mapped();
  Frame frame(setup);
  ASSERT_TRUE(frame.console().WaitFor("ConfigParser:File [cflash]/FrameConfig.kvml not found", 60s));
  frame.RunFor(ACTIVATION_TIME);
  Client client = frame.Connect(frame.top(), TALVEX_PORT);
  EXPECT_EQ(client.Ask(".SV12,5"), ".E");

  reconfigure(frame, text);
  frame.RunUntilReady();
  client.ReadAll();
  EXPECT_EQ(client.Ask(".SV12,5"), ".UV012,005");
  frame.RunFor(200ms);
  EXPECT_EQ(frame.InputAt(12), 5);
}

}  // namespace
}  // namespace zmx::test
