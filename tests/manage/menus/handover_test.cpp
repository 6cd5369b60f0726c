// A telnet client that arrives while somebody is typing an answer: the answer is dropped, whoever typed it,
// and the entry is left as if it had been abandoned.

#include "tests/manage/menus/operator.h"

namespace zmx::test {
namespace {

const Words NETWORK = {"Network Configuration"};
const Words COMMUNITIES = {"SNMP Setup", "Community Setup"};

struct HalfTyped {
  Words menu;
  std::string entry;  // None: at the menu's own prompt.
  Words answers;      // Entered before.
  std::string keys;   // Without Enter.
};

const HalfTyped HALF_TYPED[] = {
    {COMMUNITIES, "Set read-only community", {}, "opsecret"},
    {COMMUNITIES, "Set read-write community", {}, ""},
    {{"Serial Port Setup", "Serial Port 2 Setup"}, "Set baud rate", {}, "4"},
    {{"Monitor and Control", "Video path self test"}, "Set input A", {}, "9"},
    {{"Engineering/Debug", "System Log", "Setup System Log"}, "Set Server Port", {}, "600"},
    {{"Engineering/Debug", "F-Link Information"}, "Chop Source", {"y", "x"}, "25"},  // Asked again.
    {NETWORK, "Set Gateway", {}, "10.10.0.9"},
    {NETWORK, "Set remote IP Address", {}, "10.10.1.9"},
    {{"SNMP Setup", "Trap Setup"}, "Set Trap IP Address", {}, "10.10.0.250"},
    {NETWORK, "Enable Network 3", {}, "n"},
    {{"Engineering/Debug", "Redundancy Information"}, "Enable automatic failover", {}, "n"},
    {COMMUNITIES, "", {}, ""},
    {COMMUNITIES, "", {}, "1"},
};

// The newcomer finds nothing but the menu as it was before the entry was chosen, and saving it stores what
// was there. At telnet, each newcomer types the next half answer.
void expect_nothing_entered(bool at_telnet) {
  Frame frame(UpgradeStart());
  Operator console(frame);
  std::optional<Operator> client;
  if (at_telnet) client.emplace(console.HandOver(""));

  for (const auto& [menu, entry, answers, keys] : HALF_TYPED) {
    SCOPED_TRACE(entry + " <- " + keys);
    Operator& typist = at_telnet ? *client : console;
    const std::string before = typist.Open(menu);
    if (!entry.empty()) {
      typist.Choose(entry, answers);
      EXPECT_TRUE(typist.in_dialogue());
    }
    Operator newcomer = typist.HandOver(keys);
    EXPECT_EQ(newcomer.text(), before);
    if (!at_telnet) {
      EXPECT_EQ(console.screen(), before);
      EXPECT_FALSE(console.in_dialogue());
    }

    Operator& saver = at_telnet ? newcomer : console;
    const std::string saved = saver.Say("S");
    if (menu == NETWORK) {
      EXPECT_THAT(saved, HasSubstr("No changes, not saving."));
    }
    EXPECT_EQ(saver.Open(menu), before);
    if (at_telnet) client.emplace(std::move(newcomer));
  }
}

TEST(HandOver, DropsWhatTheClientBeforeHadTyped) { expect_nothing_entered(/*at_telnet=*/true); }
TEST(HandOver, DropsWhatTheSerialConsoleHadTyped) { expect_nothing_entered(/*at_telnet=*/false); }

}  // namespace
}  // namespace zmx::test
