/*
 * Checks the logger's two outputs, the console and a syslog server, along with its saved settings
 * and its buffer of route records. Settings go through the store: a change is set, saved, and
 * takes effect at the next start or when applied. Printf sends its text at once, while LogXpt
 * collects short records in pages that go out through Flush. The fixture brings up the network
 * before it starts the logger, and the tests read the datagrams from the simulated host's inbox.
 */
#include "report/logger.h"

#include <gtest/gtest.h>

#include <regex>

#include "kernel/time_of_day.h"
#include "kernel/timeout.h"
#include "report/mlog.h"
#include "sim/peers/host.h"
#include "tests/report/setting_record.h"
#include "tests/support/board.h"
#include "tests/support/network.h"

namespace zmx::test {
namespace {

CLogger& Log() { return CLogger::Instance(); }

void Configure(u8 flags, const char* server = "0.0.0.0", u32 port = 514) {
  // SetFlags only adds flags, so the old ones are cleared first. Without the last call the running
  // logger would keep its former settings.
  Log().ClearAllFlags();
  Log().SetFlags(flags);
  Log().SetServerIp(server);
  Log().SetServerPort(port);
  EXPECT_EQ(Log().SaveSettings(), 0);
  Log().ApplySettings();
}

class Logger : public testing::Test {
 protected:
  Logger() {
    StartNetwork(board);
    board.Run([] { EXPECT_EQ(Log().Start(), 0); });
  }

  // The datagrams that the job causes.
  std::vector<std::string> Sent(const Board::Job& job, u16 port = 514) {
    board.Run(job);
    // The extra time lets the datagrams reach the host. Emptying the inbox keeps them out of the
    // next call's result.
    board.RunFor(50ms);
    std::vector<std::string> texts;
    for (const sim::Datagram& datagram : std::exchange(server.Inbox(port), {}))
      texts.emplace_back(datagram.payload.begin(), datagram.payload.end());
    return texts;
  }

  Board board;
  sim::Host& server = board.host();
};

TEST_F(Logger, StartsSwitchedOffWithItsRecordsCreated) {
  EXPECT_EQ(board.Printed([] {
    EXPECT_EQ(Log().LogXpt(1, 12, 5), 0);
    Log().Printf("unheard\n");
    EXPECT_EQ(Setting(PRESET_LOG_FLAGS), std::string(1, '\0'));
    // The port is stored as a big-endian word: 0x0202 is 514. The address takes 15 bytes, just
    // enough for the longest dotted form.
    EXPECT_EQ(Setting(PRESET_SYSLOG_PORT), std::string("\0\0\x02\x02", 4));
    EXPECT_EQ(Setting(PRESET_SYSLOG_ADDRESS), "0.0.0.0" + std::string(8, '\0'));
    EXPECT_EQ(Setting(PRESET_LOG_FILE_NAME), "fclog.txt" + std::string(11, '\0'));
  }),
            "");
}

TEST_F(Logger, SavedSettingsWaitForTheNextStart) {
  board.Run([] {
    Log().SetFlags(LOG_CONSOLE | LOG_TIMESTAMP | LOG_THREADSTAMP);
    Log().ClearFlags(LOG_THREADSTAMP);
    // This address has 16 characters and is cut to 15, which gives 192.168.100.200.
    Log().SetServerIp("192.168.100.2009");
    Log().SetServerPort(999);
    Log().SaveSettings();
  });
  EXPECT_EQ(board.Printed([] { Log().Printf("not yet\n"); }), "");

  const std::string shown = board.Printed([] {
    Log().Start();
    Log().ShowSettings();
    Log().Printf("now\n");
  });
  for (const char* part : {"Server ip = 192.168.100.200, port = 999\n", "Threadstamp\t\t Disabled\n",
                           "Timestamp\t\t Enabled\n", " now\n"})
    EXPECT_NE(shown.find(part), std::string::npos) << part;
}

TEST_F(Logger, StampsGoOnlyAtTheStartOfAConsoleLine) {
  board.Run([] { Configure(LOG_CONSOLE | LOG_THREADSTAMP | LOG_TIMESTAMP); });
  const std::string printed = board.Printed([] {
    const timeval now{.tv_sec = 1'798'756'496};
    settimeofday(&now);
    Log().Printf("abc");
    Log().Printf("def %d\n", 5);
    Log().Printf("ghi\n");
    Log().Stop();
    Log().Printf("stopped\n");
  });
  // The back-reference demands the same stamp before "ghi" as before "abc", and none may stand
  // before "def", which continues a line.
  EXPECT_TRUE(std::regex_match(printed, std::regex("(<[^>]+> 2026-12-31 22:34:56 )abcdef 5\n\\1ghi\n")))
      << printed;
}

TEST_F(Logger, ALongLineIsCutAndSaidSo) {
  board.Run([] { Configure(LOG_CONSOLE); });
  const std::string line(1024, 'x');
  // 1023 characters of the line are printed, one fewer than it has, after the complaint.
  EXPECT_EQ(board.Printed([&] { EXPECT_EQ(Log().Printf("%s", line.c_str()), -2); }),
            "Could not allocate memory for log-message\n" + line.substr(1));
}

TEST_F(Logger, ASyslogServerGetsEventsAndRoutes) {
  board.Run([] { Configure(LOG_SERVER); });
  EXPECT_TRUE(Sent([] { Log().Printf("no server"); }).empty());

  // Port 0 stands for the default, as the datagrams still arrive at 514.
  board.Run([] { Configure(LOG_SERVER, "10.10.0.250", 0); });
  // Stamps count from the start of the board, so 100 seconds read 00:01:40. The half second keeps
  // the next few calls within that same second.
  board.RunFor(100s + 500ms - board.now());
  EXPECT_EQ(Sent([] { Log().Printf("%s", "100%s %m"); }),
            std::vector<std::string>{"<15>Jan  0 00:01:40 10.10.2.201 vorlix: 100%s %m"});

  // A page goes out once a whole second has added nothing to it.
  EXPECT_TRUE(Sent([] {
                // The result is the length of the record: "D12 S5 L1," has 10 characters. A zero
                // is written as no digits, hence "D S65535 L,".
                EXPECT_EQ(Log().LogXpt(1, 12, 5), 10);
                Log().LogXpt(0, 0, 65535);
                Log().Flush(true);
                Log().Flush(false);
              }).empty());
  EXPECT_EQ(Sent([] { Log().Flush(true); }),
            std::vector<std::string>{"<15>Jan  0 00:01:40 10.10.2.201 vorlix: D12 S5 L1,D S65535 L,"});

  // The bit 0x400 lies outside facility and priority, so a complaint goes first and shows the
  // value in hex. The message then follows with the valid part, 16 + 4 = 20. Here %m adds nothing,
  // which leaves two spaces.
  EXPECT_EQ(Sent([] { syslog_send("fan", 0x400 | 16 | 4, "lost %m fan %d at 100%%m", 3); }),
            (std::vector<std::string>{
                "<35>Jan  0 00:01:40 10.10.2.201 fan : syslog: unknown facility/priority: 414",
                "<20>Jan  0 00:01:40 10.10.2.201 fan : lost  fan 3 at 100%m"}));

  board.Run([] { Configure(LOG_SERVER, "10.10.0.250", 600); });
  EXPECT_EQ(Sent([] { Log().Printf("moved"); }, 600).size(), 1u);
}

TEST_F(Logger, AFullRingDropsNewRecordsAndDrainsAPageAPass) {
  constexpr int RECORDS_IN_PAGE = 73;
  board.Run([] { Configure(LOG_SERVER, "10.10.0.250"); });
  Sent([] { Log().Printf("so that the server's address is resolved"); });

  EXPECT_EQ(Sent([] {
              // Each record has 14 characters, so 73 of them take 1022 bytes of a page. The 32
              // pages hold 2336 records, D1000 to D3335, and the next is refused with 0 until a
              // flush has freed a page.
              for (int i = 0; i < 32 * RECORDS_IN_PAGE; ++i)
                ASSERT_EQ(Log().LogXpt(1, static_cast<u16>(1000 + i), 567), 14);
              EXPECT_EQ(Log().LogXpt(1, 9999, 567), 0);
              Log().Flush(false);
              EXPECT_EQ(Log().LogXpt(1, 8888, 567), 14);
            }).size(),
            1u);

  const std::vector<std::string> pages = Sent([] {
    for (int pass = 0; pass < 40; ++pass) {
      Log().Flush(true);
      sleep_ms(5);
    }
  });
  // The first page, up to D1072, has already gone. There remain 31 full pages and the one that
  // holds only D8888; at one page a pass, 40 passes are enough.
  ASSERT_EQ(pages.size(), 32u);
  EXPECT_NE(pages.front().find(": D1073 S567 L1,"), std::string::npos);
  EXPECT_TRUE(pages[30].ends_with(",D3335 S567 L1,"));
  EXPECT_TRUE(pages.back().ends_with(": D8888 S567 L1,"));
}

TEST(SyslogStamp, CountsMonthsOfThirtyDaysFromTheStart) {
  // 40 days are one month of 30 and 10 days, and 3723 seconds are 01:02:03. Days count from 0, and
  // after twelve such months, 360 days, the stamp is back at January.
  EXPECT_EQ(syslog_time_stamp(40 * 86400 + 3723).view(), "Feb 10 01:02:03");
  EXPECT_EQ(syslog_time_stamp(360 * 86400).view(), "Jan  0 00:00:00");
}

}  // namespace
}  // namespace zmx::test
