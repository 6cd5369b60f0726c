// The entries that act on the hardware, the files and the routes.

#include <set>

#include "sim/board/peripherals.h"
#include "sim/peers/host.h"
#include "tests/manage/menus/operator.h"

namespace zmx::test {
namespace {

// One choice from a menu: the entry, what the operator types at its prompts in turn, and a text
// that must occur somewhere in what is printed.
struct Step {
  std::string entry;
  Words answers;
  std::string printed;
};

// Opens the menu once and plays the steps in it one after another, so a later step sees what the
// earlier ones changed.
void play(Operator& op, const std::string& menu, std::initializer_list<Step> steps) {
  op.Open({"Engineering/Debug", menu});
  for (const Step& step : steps) {
    EXPECT_THAT(op.Choose(step.entry, step.answers), HasSubstr(step.printed)) << step.entry;
    // An entry still waiting for input would take the next step's choice as its answer, so the
    // steps stop here. This leaves only play; the rest of the test goes on.
    ASSERT_FALSE(op.in_dialogue()) << step.entry;
  }
}

TEST(EngineeringMenus, WritesAnFpgaRegisterOnlyWithBothNumbers) {
  Frame frame(UpgradeStart());
  Operator op(frame);
  // Both numbers are hexadecimal, parted by a comma or a blank. Of the address only the low 16
  // bits count: 10017 reaches register 0x17. Reading 0x16 after the three refused lines still
  // gives 5, so none of them wrote anything.
  play(op, "FPGA",
       {{"Write FPGA register", {"16,5"}, "Register 0x16 was 0x0, but is now 0x5 (you asked for 0x5)\n"},
        {"Write FPGA register", {"10017 fedcba98"}, "Register 0x17 was 0x0, but is now 0xfedcba98 "},
        {"Write FPGA register", {"16"}, "\ninvalid\n"},
        {"Write FPGA register", {"16,"}, "\ninvalid\n"},
        {"Write FPGA register", {",16"}, "\ninvalid\n"},
        {"Read FPGA register", {"16"}, "Register 0x16 = 0x5\n"},
        {"Read FPGA register", {"ffff"}, "Register 0xffff = 0x0\n"}});
  op.Open({"Runtime Statistics - Engineering Only"});
  // Shows the 5 that was written to register 0x16 above.
  EXPECT_THAT(op.Choose("View FPGA Scratch Registers"), HasSubstr("Scratch Register 1 = 0x0005\n"));
  EXPECT_THAT(op.Choose("View FPGA Information"), HasSubstr("F/W ver. 2.15\n"));
}

TEST(EngineeringMenus, ReadsWritesTestsAndDumpsTheSram) {
  Frame frame(UpgradeStart());
  Operator op(frame);
  // Offsets are decimal and count 16-bit words, 131071 being the last; values are hexadecimal. The
  // dump has to come before the full test, which leaves the SRAM cleared, as the last read shows.
  play(op, "SRAM",
       {{"Write SRAM", {"y", "131071", "beef"}, "offset 131071 val 0xbeef\n"},
        {"Write SRAM", {"y", "131071", ""}, "\ninvalid\n"},
        {"Read SRAM", {"131071"}, "offset 131071 val 0xbeef\n"},
        {"Read SRAM", {"131072"}, "131072\n\n"},
        {"Test SRAM via byte write/read", {"yes"}, "passed\n"},
        {"Dump SRAM to file", {}, "SRAM dump completed.\n"},
        {"Full SRAM write/read test", {"y"}, "\n1\n0\npassed\nclearing SRAM...\n"},
        {"Read SRAM", {"131071"}, "val 0x0000\n"}});
  play(op, "Compact flash",
       {{"File info", {"sram.bin"}, "\n  262142 "},
        {"Dump first 256 bytes of file", {"sram.bin"}, "\n000000: 0a 00 03 0e 0f 0e 0d 0c 78 00 "}});

  // Word 300 starts at byte 600 with its high byte. With bit 0x01 held at 0 there, the 0x012d that
  // the test writes comes back as 0x002d, so one bad bit must be found and reported with its
  // offset.
  frame.top().peripherals().sram.StickBits(2 * 300, 0x01);
  play(op, "SRAM",
       {{"Full SRAM write/read test",
         {"y"},
         "writing...511\n510\nwrite/read fail: offset 300 val written 0x012d val read 0x002d\nfailed\n"}});
}

TEST(EngineeringMenus, SetsOnlyTimesThatExistAndThatTheChipCanHold) {
  Frame frame(UpgradeStart());
  Operator op(frame);
  // The year 2096 is a leap year, so the prompt offers 29 days, while 2031 refuses the 29th. The
  // refused entries and the two failed SNTP attempts must leave the clock alone: it still shows
  // 23:58 of the first entry, which also requires the steps in between to take less than a minute.
  // General purpose memory ends at offset 32759.
  play(op, "RTC",
       {{"Set date & time", {"2096", "2", "29", "23", "58", "0"}, "Enter the day (1 - 29) > "},
        {"Set date & time", {"2100"}, "\ninvalid\n"},
        {"Set date & time", {"2031", "13"}, "Invalid Selection\ninvalid\n"},
        {"Set date & time", {"2031", "2", "29"}, "\ninvalid\n"},
        {"Set date & time", {"2031", "2", "28", "1", "1", "60"}, "\ninvalid\n"},
        {"Set date & time using SNTP", {"ntp.example"}, "invalid ip address\n"},
        {"Set date & time using SNTP", {"10.10.0.99"}, "Unable to get time from SNTP server\n"},
        {"Get date & time", {}, "Date: February 29, 2096\nTime (hh:mm:ss): 23:58:"},
        {"Get date & time", {}, "system clock: 2096/Feb/29 23:58:"},
        {"Write general purpose memory location", {"32759", "5a"}, "offset 32759 val 0x5a\n"},
        {"Read general purpose memory location", {"32759"}, "offset 32759 val 0x5a\n"},
        {"Read general purpose memory location", {"32760"}, "32760\n\n"},
        {"Full general purpose write/read test", {}, "\n0\npassed\nclearing GP memory...\n"}});

  // A server that is 70 years behind, and always says 12:00:00 on 1 January 2026.
  frame.host().OnUdp(123, [&](const sim::Datagram& request) {
    sim::Bytes reply(48);
    // An SNTP reply in its least form: version 3 in server mode, stratum 1, and the transmit time
    // in bytes 40 to 43, high byte first, as seconds since 1900.
    reply[0] = 0x1C;
    reply[1] = 1;
    for (int i = 0; i < 4; ++i) reply[40 + i] = static_cast<u8>(3'976'257'600u >> (24 - 8 * i));
    frame.host().SendUdp(123, request.from, reply);
  });
  play(op, "RTC",
       {{"Set date & time using SNTP", {"10.10.0.250"}, "time set to 2026/01/01 12:00:00.5"},
        {"Get date & time", {}, "Date: January 1, 2026\nTime (hh:mm:ss): 12:00:0"}});
}

TEST(EngineeringMenus, ManagesFilesAndNeverActsOnACutName) {
  Frame frame(UpgradeStart());
  Operator op(frame);
  const std::string cd = "Change current working directory";
  const std::string list = "List contents of current working directory";
  // Changing directory accepts a path that does not exist, and only the listing reports it. Paths
  // count from the root: from /a/b/, "a" leads to /a/. A name may have 15 characters; cut to that
  // length, "fifteen-letters!" would name the file just created, so it must be refused. A
  // directory is deleted only once it is empty. Formatting needs a small "y": after "Y" the files
  // are still there.
  play(op, "Compact flash",
       {{"Create directory", {"a"}, "directory created\n"},
        {cd, {"\\a\\b\\"}, "Curent Working Directory: /a/b/\n"},
        {list, {}, "Error: no such directory [cflash].\n"},
        {cd, {"a"}, "Directory: /a/\n"},
        {"Create small test file", {"fifteen-letters", "hello"}, "file created\n"},
        {"Delete file", {"fifteen-letters!"}, "\ninvalid\n"},
        {"Delete file", {".."}, "encountered deleting file\n"},
        {"Dump first 256 bytes of file", {"fifteen-letters"}, "000000: 68 65 6c 6c 6f "},
        {list, {}, " fifteen-letters\n"},
        {cd, {std::string(110, 'd')}, "ddd/\n"},
        {"Delete file", {"does-not-fit"}, "Path name too long.\n"},
        {cd, {std::string(128, 'd')}, "Path name too long.\n"},
        {cd, {"///"}, "Directory: /\n"},
        {"Delete file", {"a"}, "encountered deleting file\n"},
        {"Delete directory", {"a"}, "encountered deleting directory [cflash]/a)\n"},
        {"Delete file", {"a/fifteen-letter"}, "\ninvalid\n"},
        {cd, {"a"}, "/a/"},
        {"Delete file", {"fifteen-letters"}, "file deleted\n"},
        {cd, {"/"}, "Directory: /\n"},
        {"Delete directory", {"a"}, "directory deleted\n"},
        {"Format media", {"Y"}, ""},
        {list, {}, "FrameConfig.kvml\n"},
        {"Format media", {"y"}, ""},
        {list, {}, "----- ---------\n\n"}});
  play(op, "Boot file system",
       {{"List contents of directory", {}, " s   app\n"},
        {"File info", {"app"}, " s   app\n"},
        {"File info", {"none"}, "encountered getting file info\n"}});
}

TEST(EngineeringMenus, ChopsAndTestsOnlyRoutesThatExist) {
  Frame frame(NormalStart());
  Operator op(frame);
  const auto inputs_seen_at = [&](int output) {
    std::set<int> inputs;
    // Twenty looks, 100 ms apart, cover 2 s of chopping. An output without a valid input counts as
    // 0, so a gap would appear in the set beside the real inputs.
    for (int look = 0; look < 20; ++look) {
      frame.RunFor(100ms);
      inputs.insert(frame.InputAt(output).value_or(0));
    }
    return inputs;
  };

  // The bad answers are mixed in with the good ones: each is asked for again, and the chop then
  // runs between inputs 20 and 30 on output 7.
  play(op, "F-Link Information",
       {{"Chop Source", {"y", "abc", "10", "1", "0", "1745", "7", "0", "20", "9999", "30"}, "try again > "}});
  frame.RunFor(1s);
  EXPECT_EQ(inputs_seen_at(7), (std::set{20, 30}));
  op.Choose("Chop Source", {"y", "0", "1", "7", "20", "30"});
  frame.RunFor(1s);
  // Which of the two inputs stays depends on the moment the chop was stopped, so only their number
  // is checked.
  EXPECT_EQ(inputs_seen_at(7).size(), 1u);

  op.Open({"Monitor and Control", "Video path self test"});
  op.Choose("Set input A", {"41"});
  op.Choose("Set input B", {"42"});
  // The refused 0 leaves B at 42, the value that the output test below still uses.
  EXPECT_THAT(op.Choose("Set input B", {"0"}), HasSubstr("Input A = 41, Input B = 42\n"));
  EXPECT_THAT(op.Choose("Run full output test", {"1729"}), HasSubstr("Output out of range!"));
  EXPECT_THAT(op.Choose("Run full output test", {"3", "4", "y"}), Not(HasSubstr("ERROR")));
  EXPECT_EQ(frame.InputAt(3), 42);
  EXPECT_EQ(frame.InputAt(4), 41);
}

TEST(EngineeringMenus, SwitchesTracesAndTrafficDumps) {
  Frame frame(NormalStart());
  Operator op(frame);
  Client client = frame.Connect(frame.top(), 3737);
  const auto printed_by_take = [&](const char* take) {
    // Cleared first, so that only what this take prints is returned. Each call names another
    // input, so the silence after tracing is disabled does not come from repeating the same take.
    frame.console().Clear();
    client.Ask(take);
    frame.RunFor(1s);
    return frame.console().text();
  };
  play(op, "Trace Information", {{"Enable take trace", {}, ""}, {"Enable file system trace", {}, ""}});
  EXPECT_NE(printed_by_take(".SV1,5"), "");
  op.Choose("Disable all tracing");
  EXPECT_EQ(printed_by_take(".SV1,6"), "");

  op.Open({"Engineering/Debug"});
  op.Choose("Turn rtr cmd dump on", {"12"});
  op.Choose("Turn rtr cmd dump on", {"14"});
  EXPECT_THAT(op.Choose("Show rtr cmd dump status"), HasSubstr("FT1 on\nFT2 off\nSC-P off\nFC-P off\n"));
}

}  // namespace
}  // namespace zmx::test
