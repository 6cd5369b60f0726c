/*
 * Drives the FTP server of a simulated board the way its clients would, and checks the replies,
 * the files left on the card and the moments at which the server gives up. The fixture boots the
 * board, sets its clock and starts the server; a test then speaks over a control connection and
 * opens data connections as it needs them. Time is the simulation's, so a wait of minutes can be
 * bracketed to a few seconds. The server takes one client at a time, so a test with several rounds
 * must see one session end, or boot again, before the next login.
 */
#include <gmock/gmock.h>

#include <algorithm>

#include "board/rtc.h"
#include "manage/ftp/ftp_server.h"
#include "net/ftp_syntax.h"
#include "net/socket.h"
#include "tests/support/files.h"
#include "tests/support/ftp_client.h"
#include "tests/support/network.h"
#include "tests/support/slow_reader.h"

namespace zmx::test {
namespace {

using testing::StartsWith;

constexpr char DONE[] = "226 Transfer complete.";
constexpr char SYNTAX_ERROR[] = "501 Syntax error in parameters or arguments.";
constexpr char NOT_TAKEN[] = "550 Requested action not taken, internal error -1.";
constexpr char TOO_LONG[] = "550 Path name too long.";
constexpr sim::Time IDLE_LIMIT = 180s;  // A session's, and a download's that takes nothing.
// What a newcomer hears while a session lasts: the line 420 that names who is served.
constexpr char SERVED_ELSEWHERE[] = " already connected\r\n";

// The code tells the failures apart. The tests below meet 2 when the disk fails during a transfer,
// -2 when it fails at the close of an upload, 3 when the client resets the data connection, 4 when
// an upload falls silent and 5 when a download is no longer taken.
std::string aborted(int code) {
  return "451 Requested file action aborted, internal error " + std::to_string(code) + ".";
}

class FtpServer : public testing::Test {
 protected:
  using Dialogue = std::vector<std::pair<std::string, std::string>>;

  // The login has to be in the board's memories before the boot. A test that alters it provisions
  // again, makes its change and then calls Start itself.
  FtpServer() {
    FtpClient::Provision(board.top().memories());
    Start();
  }

  // Also called in the middle of a test, to give the next round a server that no earlier client
  // still occupies.
  void Start() {
    board.Restart();
    StartNetwork(board);
    board.Run([] {
      rtc_init();
      // The listing test expects times that match 12:3., so it has to make its files and list them
      // within 5 minutes and 3 seconds of this moment, before 12:40:00.
      const timeval now = {.tv_sec = 1709210097};  // 29 February 2024, 12:34:57.
      rtc_set_time(now);
      ftp_server_start(23);
    });
  }

  FtpClient LoggedIn() {
    FtpClient ftp(board);
    EXPECT_TRUE(ftp.LogIn());
    return ftp;
  }

  // Compares only the start of each reply, so a bare code such as "530" is enough where the
  // wording does not matter. The commands share one session and their order counts, since many
  // depend on what an earlier one did.
  static void Expect(FtpClient& ftp, const Dialogue& dialogue) {
    for (const auto& [command, reply] : dialogue) EXPECT_THAT(ftp.Ask(command), StartsWith(reply)) << command;
  }

  bool Ends(sim::TcpConnection& connection) {
    return board.RunUntil([&] { return connection.ended(); }, 2s);
  }

  // Must stay ahead of the board, which is built with its address: members are constructed in this
  // order and destroyed in reverse, so the card outlives its user.
  const CardImage card{FAT12_CARD};
  FileBoard board{&card};
};

TEST_F(FtpServer, NothingWorksBeforeTheLogin) {
  card.Write("/kept", "x");
  FtpClient ftp(board);
  EXPECT_EQ(ftp.greeting(), "220 Type QUOTE HELP for information.");
  // The argument names a file that exists, so a command that got past the login check would have
  // something to act on and would not answer 530.
  for (const char* word : {"ACCT", "ALLO", "CDUP", "CWD",  "DELE", "LIST", "MKD", "MODE", "MDTM",
                           "NLST", "NOOP", "PASV", "PORT", "PWD",  "RETR", "RMD", "RNFR", "RNTO",
                           "SITE", "SIZE", "STAT", "STOR", "STRU", "SYST", "TYPE"})
    EXPECT_THAT(ftp.Ask(std::string(word) + " kept"), StartsWith("530")) << word;
  const std::string right = std::string("PASS ") + FtpClient::PASSWORD;
  // A wrong name draws the same 331 as the right one, and only PASS fails, so the replies do not
  // tell which names exist. A failed PASS leaves the name in place: after two of them the right
  // password still logs in without another USER. A USER within a session ends the login at once,
  // hence the 530 to the second NOOP.
  Expect(ftp, {{"HELP", "214 Type QUOTE HELP SITE"},
               {"help site", "214 Type QUOTE HELP for"},
               {"FEAT", "502"},
               {right, "530"},
               {"USER operato", "331"},
               {right, "530"},
               {"USER operator", "331"},
               {"PASS", "530"},
               {right + " ", "530"},
               {right, "230 User logged in, proceed."},
               {"NOOP", "200"},
               {"USER operator", "331"},
               {"NOOP", "530"},
               {"QUIT", "221 Goodbye."}});
  EXPECT_TRUE(Ends(ftp.control().connection()));

  FtpClient next(board);
  EXPECT_THAT(next.Ask(right), StartsWith("530"));  // The name went with the last client.
  EXPECT_FALSE(board.console().Contains(FtpClient::PASSWORD));
}

TEST_F(FtpServer, WithoutALoginInTheEnvironmentNobodyGetsIn) {
  for (const char* variable : {"FTP_USER", "FTP_HASH"}) {
    // Puts both variables back before one is removed, so each round lacks exactly one and shows
    // that this alone keeps out even the right name and password.
    FtpClient::Provision(board.top().memories());
    board.top().memories().UnsetVariable(variable);
    Start();
    FtpClient ftp(board);
    Expect(ftp, {{"USER", "331"}, {"PASS", "530"}, {std::string("PASS ") + FtpClient::PASSWORD, "530"}});
    EXPECT_FALSE(ftp.LogIn());
  }
}

TEST_F(FtpServer, AnswersTheSmallCommands) {
  FtpClient ftp = LoggedIn();
  // Command words are taken in either case, but the argument of TYPE is not: "i" is refused where
  // "I" is taken. The longest line has 1,022 characters, the 5 of "NOOP " and 1,017 more; with one
  // more it is refused. A bare line feed does not end a command, so "NOOP\nNOOP" is one unknown
  // word. The explicit length 8 keeps the zero byte in the string, and DELE must refuse that name,
  // not act on "a".
  Expect(ftp, {
                  {"ABOR", "502 Command not implemented."},
                  {"NOOPS", "502"},
                  {"ACCT x", "202"},
                  {"syst", "215 UNIX Type: L8"},
                  {"TYPE I", "200 TYPE set to I."},
                  {"TYPE A N", "200 TYPE set to A."},
                  {"TYPE i", "504"},
                  {"TYPE", "504"},
                  {"STRU F", "200 STRU set to F."},
                  {"MODE S", "200 Mode set to S."},
                  {"MODE B", "504"},
                  {"STAT", "211"},
                  {"ALLO 5", "200"},
                  {"RNFR a", "550"},
                  {"RNTO b", "503"},
                  {"SITE", SYNTAX_ERROR},
                  {"SITE chmod", "502"},
                  {"SITE reconfigure", "550"},
                  {"NOOP " + std::string(1017, 'x'), "200"},
                  {"NOOP " + std::string(1018, 'x'), "500 Command line too long."},
                  {"NOOP\nNOOP", "502"},
                  {std::string("DELE a\0b", 8), SYNTAX_ERROR},
              });
  // Two whole commands and the start of a third arrive together. The server has to answer the two
  // in order and keep "NO" until the next line brings "OP".
  ftp.control().Send("SYST\r\nSTAT\r\nNO");
  EXPECT_THAT(ftp.Reply(), StartsWith("215"));
  EXPECT_THAT(ftp.Reply(), StartsWith("211"));
  EXPECT_EQ(ftp.Ask("OP"), "200 Command okay.");
}

TEST_F(FtpServer, WalksAndChangesTheTree) {
  card.Write("/file", "12345");
  FtpClient ftp = LoggedIn();
  // Each step builds on the directory and files the earlier ones left. RMD refuses "sixteen
  // letters!" while "inner" is in it, and DELE refuses a directory as RMD refuses a file. Three
  // bad times follow the good MDTM: 30 February, a letter among the digits, and 1979, before the
  // first year FAT can store. The later "MDTM file" still gives the first time, so none of them
  // was written. CDUP at the top succeeds and stays there.
  Expect(ftp, {
                  {"PWD", "257 \"/[cflash]/\""},
                  {"MKD sixteen letters!", "226 Command okay."},
                  {"MKD seventeen letters",
                   "550 Requested action not taken: directory name exceeds 16 characters."},
                  {"CWD sixteen letters!", "250 Directory change ok."},
                  {"MKD inner", "226"},
                  {"CWD inner", "250"},
                  {"DELE ..", "550 Requested action not taken, internal error -3."},
                  {"CDUP", "200"},
                  {"PWD", "257 \"/[cflash]/sixteen letters!/\""},
                  {"DELE inner", NOT_TAKEN},
                  {"CWD ..", "250"},
                  {"RMD sixteen letters!", NOT_TAKEN},
                  {"RMD file", NOT_TAKEN},
                  {"CWD file", "550 Invalid directory \"/[cflash]/file/\"."},
                  {"CWD " + std::string(115, 'x'), TOO_LONG},
                  {"CWD /" + std::string(126, 'x'), TOO_LONG},
                  {"SIZE file", "213 5"},
                  {"SIZE /[cflash]/file", NOT_TAKEN},
                  {"MDTM 20200102030405 file", "253 Last modification time updated 2020/01/02 03:04:05"},
                  {"MDTM 20200230030405 file", SYNTAX_ERROR},
                  {"MDTM 2020010203040x file", SYNTAX_ERROR},
                  {"MDTM 19790102030405 file", SYNTAX_ERROR},
                  {"MDTM", SYNTAX_ERROR},
                  {"MDTM file", "213 20200102030405"},
                  {"MDTM none", "550 \"/[cflash]/none\" File/Directory not found"},
                  {"DELE file", "250 Delete successful."},
                  {"CWD ..", "250"},
                  {"CDUP", "200"},
                  {"PWD", "257 \"/\""},
                  {"CWD /[cflash]/sixteen letters!", "250"},
                  {"RMD inner", "226"},
              });
  EXPECT_EQ(card.Check(), "");
}

TEST_F(FtpServer, APathThatDoesNotFitIsNotCutToAnotherName) {
  // The longest name that fits in the card's root: with the 9 characters of "[cflash]/" it makes
  // 127. The commands below ask for one letter more, which, if cut, would name this very file. The
  // SIZE at the end shows that DELE and the MDTM that sets a time left it alone.
  const std::string name(118, 'n');
  card.Write("/" + name, "x");
  FtpClient ftp = LoggedIn();
  for (const char* command : {"DELE ", "SIZE ", "MDTM ", "MDTM 20200102030405 "})
    EXPECT_EQ(ftp.Ask(command + name + "n"), TOO_LONG) << command;
  EXPECT_EQ(ftp.Ask("SIZE " + name), "213 1");
}

TEST_F(FtpServer, ListsDirectoriesAndVolumes) {
  FtpClient ftp = LoggedIn();
  ftp.Upload("recent", "abc");
  ftp.Upload("old", "defgh");
  ftp.Ask("MDTM 20191105030405 old");
  const sim::Host::Connection data = ftp.OpenData();
  EXPECT_EQ(ftp.Ask("LIST -a"), "150 Opening passive data connection.");
  // A file from an earlier year shows the year in place of the time of day, which is why "old" was
  // dated back to 2019. The last digit of the minutes is left open, as the clock runs on during
  // the test.
  EXPECT_THAT(ftp.Drain(*data),
              testing::MatchesRegex("drwxr--r--   1 user     group          0 Feb 29 12:3. \\.\r\n"
                                    "drwxr--r--   1 user     group          0 Feb 29 12:3. \\.\\.\r\n"
                                    "-rwxr--r--   1 user     group          3 Feb 29 12:3. recent\r\n"
                                    "-rwxr--r--   1 user     group          5 Nov 05  2019 old\r\n"));
  // The total stands in a continuation line, marked by the hyphen after 226, and so is read as a
  // plain line before the final reply. It is 3 + 5 bytes; "." and ".." count neither as bytes nor
  // as files.
  EXPECT_EQ(ftp.control().ReadLine(), "226-Total 8 bytes in 2 files.");
  EXPECT_EQ(ftp.Reply(), DONE);

  std::string listing;
  ftp.Ask("CWD /");
  EXPECT_EQ(ftp.Download("NLST", listing), DONE);
  EXPECT_EQ(listing, ".\r\n[boot]\r\n[cflash]\r\n");
}

TEST_F(FtpServer, MovesFilesOfAnySizeOnBothVolumes) {
  FtpClient ftp = LoggedIn();
  for (const char* volume : {"CWD /[cflash]", "CWD /[boot]"}) {
    ftp.Ask(volume);
    // Each size is smaller than the one before and goes to the same name, so bytes left over from
    // the longer file would show. The name itself has exactly the 16 characters allowed.
    for (const size_t size : {150'000, 1, 0}) {
      // Starts as something no round sends, so a download of the empty file that left the string
      // untouched would not pass.
      std::string fetched = "none";
      EXPECT_EQ(ftp.Upload("FrameConfig.kvml", noise(size)), DONE);
      EXPECT_EQ(ftp.Download("RETR FrameConfig.kvml", fetched), DONE);
      EXPECT_TRUE(fetched == noise(size)) << volume << " " << size;
    }
  }
  EXPECT_EQ(ftp.Upload("seventeen letters", ""),
            "550 Requested action not taken: file name exceeds 16 characters.");
  EXPECT_EQ(card.Check(), "");

  ftp.Ask("QUIT");
  ftp.control().connection().Close();
  // Gives closed connections time to leave the socket table. By now the loop has made twelve
  // transfers, so a socket lost in each would go well over the two allowed.
  board.RunFor(5min);
  EXPECT_LE(sockets_in_use(), 2);  // The listener, and the connection of the refused upload.
}

TEST_F(FtpServer, AnUploadThatEndedBeforeItWasAskedForIsWhole) {
  FtpClient ftp = LoggedIn();
  const sim::Host::Connection data = ftp.OpenData();
  // The data and the end of the stream both reach the board before STOR does. The server must
  // first take what is waiting and then treat the end as the normal end of an upload.
  data->Send("early");
  data->Close();
  board.RunFor(1s);
  EXPECT_THAT(ftp.Ask("STOR f"), StartsWith("150"));
  EXPECT_EQ(ftp.Reply(), DONE);
  EXPECT_EQ(card.Read("/f"), "early");
}

TEST_F(FtpServer, ConnectsOnlyToTheClientsOwnHost) {
  card.Write("/f", "contents");
  FtpClient ftp = LoggedIn();
  for (const char* address : {"10,10,0,201,14,153", "127,0,0,1,14,153", "10,10,0,250,4", "10,10,0,250,4,256",
                              "10,10,0,250,,1", "10.10.0.250,4,1", ""})
    EXPECT_EQ(ftp.Ask(std::string("PORT ") + address), SYNTAX_ERROR) << address;

  // Port 1025 is sent as 4,1 and 1026 as 4,2. The second round needs the server's port 20 again
  // right after the first has used it.
  for (const u16 port : {1025, 1026}) {
    board.host().Listen(port);
    EXPECT_EQ(ftp.Ask("PORT 10,10,0,250,4," + std::to_string(port % 256)), "200 PORT command successful.");
    EXPECT_EQ(ftp.Ask("RETR f"), "150 Opening data connection.");
    const sim::Host::Connection data = board.host().Accept(port);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->remote().port, 20);
    EXPECT_EQ(ftp.Drain(*data), "contents");
    EXPECT_EQ(ftp.Reply(), DONE);
  }
}

TEST_F(FtpServer, AFailedDataConnectionLeavesTheFileAsItWas) {
  card.Write("/f", "contents");
  FtpClient ftp = LoggedIn();
  // Nobody listens on 4 * 256 + 1 = 1025, so the call is refused at once. STOR must not have
  // emptied the file by then, which the last line of the test checks for both kinds of connection.
  Expect(ftp, {{"PORT 10,10,0,250,4,1", "200"}, {"STOR f", "425 Can't open data connection."}});

  const sim::Endpoint passive = ftp.Passive();
  ftp.control().SendLine("STOR f");
  EXPECT_EQ(ftp.Reply(20s), "");
  // Another host finds the passive port before the client does. It must be dropped without its
  // bytes reaching the file, and without a fresh start of the 30 s wait: the refusal is due at 30
  // s from the command, while a new wait would last until about 50 s, past the 11 s allowed below.
  const sim::Host::Connection stranger = board.host(66).Connect(passive);
  stranger->Send("forged");
  EXPECT_TRUE(Ends(*stranger));
  EXPECT_EQ(ftp.Reply(11s), "425 Can't open passive data connection.");
  EXPECT_EQ(card.Read("/f"), "contents");
}

// A client that asks for a transfer and never connects, or whose host never answers the card's call, has
// been silent since it asked: each wait has a limit of its own, and the session's counts from the command.
// A newcomer put off none of it.
TEST_F(FtpServer, AWaitForADataConnectionHoldsTheServerOnlyForTheSessionsLimit) {
  constexpr u16 SILENT_PORT = 1025;
  // Drops the TCP segments meant for the silent port and lets everything else through. The
  // server's call then goes unanswered, where a port that is merely closed would refuse it at once
  // and never test the 75 s limit.
  board.lan(sim::BACKPLANE_B).SetFilter([](const sim::Station& /*sender*/, sim::ByteView frame) {
    const std::optional<sim::IpPacket> packet = sim::IpPacket::InFrame(frame);
    const std::optional<sim::TcpSegment> segment = packet ? sim::TcpSegment::Decode(*packet) : std::nullopt;
    return !segment || segment->to.port != SILENT_PORT;
  });
  card.Write("/f", "contents");
  struct Wait {
    const char* name;
    const char* choice;
    sim::Time limit;
    const char* refusal;
  };
  const Wait waits[] = {
      {"a passive one that nobody connects to", "PASV", 30s, "425 Can't open passive data connection."},
      {"an active one that nobody answers", "PORT 10,10,0,250,4,1", 75s, "425 Can't open data connection."},
  };
  for (const Wait& wait : waits) {
    SCOPED_TRACE(wait.name);
    FtpClient ftp = LoggedIn();
    ftp.Ask(wait.choice);
    ftp.control().SendLine("RETR f");
    const sim::Time asked = board.now();
    board.RunFor(wait.limit / 2);
    Client newcomer = board.Connect(board.top(), FTP_CONTROL_PORT, board.host(98));
    EXPECT_NE(newcomer.ReadThrough(SERVED_ELSEWHERE), "");
    // This wait and the next ones are reckoned from the command, not from the previous step, so
    // the time the newcomer took does not widen them.
    EXPECT_EQ(ftp.Reply(asked + wait.limit + 2s - board.now()), wait.refusal);
    EXPECT_GE(board.now() - asked, wait.limit - 1s) << "it did not wait";
    // Silence counts from RETR, not from the 425: nothing may come up to 178 s after the command,
    // and the 223 must come by 182 s. Counted from the refusal of the passive wait, it would come
    // at about 210 s.
    EXPECT_EQ(ftp.Reply(asked + IDLE_LIMIT - 2s - board.now()), "");
    EXPECT_EQ(ftp.Reply(4s), "223 Inactivity timeout, closing connection");
  }
}

TEST_F(FtpServer, AFailedUploadIsNeverReportedAsDone) {
  FtpClient ftp = LoggedIn();
  // First the client resets the connection, then it just stops sending. Either way the bytes that
  // had arrived stay on the card, but the reply must not be 226.
  for (const bool reset : {true, false}) {
    const sim::Host::Connection data = ftp.OpenData();
    ftp.Ask("STOR part");
    data->Send("half");
    board.RunFor(1s);
    if (reset) data->Abort();
    EXPECT_EQ(ftp.Reply(5s), aborted(reset ? 3 : 4));
    EXPECT_EQ(card.Read("/part"), "half");
  }
  EXPECT_TRUE(board.console().Contains("FTP data inactivity timeout, closing connection\n"));

  // With no write allowed, so short an upload meets the failure only when the file is closed, and
  // a server that ignored the result of the close would report success. Below, three writes
  // succeed first, so the 50,000 bytes fail midway and give the other code.
  board.disk().FailAfterWrites(0);
  EXPECT_EQ(ftp.Upload("part", "fails at the close"), aborted(-2));
  board.disk().Heal();
  board.disk().FailAfterWrites(3);
  EXPECT_EQ(ftp.Upload("part", noise(50'000)), aborted(2));
  board.disk().Heal();
  EXPECT_EQ(ftp.Upload("none/f", "x"), NOT_TAKEN);
}

// A newcomer hears who is served while an upload waits for its client, and puts off none of its limit.
TEST_F(FtpServer, ANewcomerDuringAnUploadHearsWhoIsServed) {
  FtpClient ftp = LoggedIn();
  const sim::Host::Connection data = ftp.OpenData();
  EXPECT_THAT(ftp.Ask("STOR part"), StartsWith("150"));
  data->Send("half");
  board.RunFor(100ms);
  const sim::Time sent = board.now();
  for (int knock = 0; knock < 3; ++knock) {
    Client newcomer = board.Connect(board.top(), FTP_CONTROL_PORT, board.host(98));
    EXPECT_NE(newcomer.ReadThrough(SERVED_ELSEWHERE), "") << knock;
    board.RunFor(1s);
  }
  EXPECT_EQ(ftp.Reply(5s), aborted(4));
  // The reply above may take 5 s from the last knock. This holds the whole wait to 5 s from the
  // last data, so the knocks cannot have restarted the limit.
  EXPECT_LE(board.now() - sent, 5s);
  EXPECT_EQ(card.Read("/part"), "half");
}

TEST_F(FtpServer, AFailedDownloadIsNeverReportedAsDone) {
  card.Write("/f", noise(200'000));
  FtpClient ftp = LoggedIn();
  const sim::Host::Connection data = ftp.OpenData();
  // Without this the client could have taken the whole file before the reset, and the download
  // would rightly count as done.
  data->StallReading(true);
  ftp.Ask("RETR f");
  board.RunFor(2s);
  data->Abort();
  EXPECT_EQ(ftp.Reply(), aborted(3));

  std::string fetched;
  board.disk().SetBadSector(200);
  EXPECT_EQ(ftp.Download("RETR f", fetched), aborted(2));
  board.disk().SetBadSector(19);  // The root directory.
  EXPECT_EQ(ftp.Download("LIST", fetched), aborted(2));
}

// Each is far more than a client's window of 1 KB and the server's buffer hold.
struct LongDownload {
  const char* command;
  const char* directory;
};

const LongDownload LONG_DOWNLOADS[] = {{"RETR long", "/[cflash]"}, {"LIST", "/[cflash]/many"}};

// Each a few kilobytes more than the server's buffer and a client's window of 1 KB hold, for a client that
// takes a kilobyte every 100 s.
const LongDownload FEW_KILOBYTES[] = {{"RETR some", "/[cflash]"}, {"LIST", "/[cflash]/many"}};

// Each of its reads acknowledges less than the server waits for before it hands its socket more.
const SlowReader EVERY_100_S = {
    .name = "1,152 bytes every 100 s", .size = 0, .window = 1024, .every = 100s, .takes = 1152};

class FtpDownloads : public FtpServer {
 protected:
  FtpDownloads() {
    board.Run(
        [] {
          ASSERT_TRUE(write_file("[cflash]/long", noise(200'000)));
          ASSERT_TRUE(write_file("[cflash]/some", noise(20'000)));
          ASSERT_EQ(fs_mkdir("[cflash]/many"), FS_OK);
          // The files can be empty, since LIST sends a line for each: the 500 lines are what makes
          // the listing long.
          for (int n = 0; n < 500; ++n)
            ASSERT_TRUE(write_file("[cflash]/many/entry" + std::to_string(n), ""));
        },
        10min);
  }

  // An honest reader that pauses or reads slowly is not taken for a stuck one, however long the download,
  // and the session goes on after it: the client's next command, sent meanwhile, is answered. A newcomer
  // meanwhile hears who is served.
  void ExpectWholeDownload(const LongDownload& download, const SlowReader& reader) {
    SCOPED_TRACE(std::string(download.command) + ", " + reader.name);
    FtpClient ftp = LoggedIn();
    ftp.Ask(std::string("CWD ") + download.directory);
    std::string expected;
    // A first download at full speed gives the text that the slow one is compared with.
    ASSERT_EQ(ftp.Download(download.command, expected), DONE);
    const sim::Host::Connection data = ftp.OpenData();
    // Comes before the command, so that the first bytes of the transfer already meet the slow
    // reader.
    begin_reading_slowly(board, *data, reader);
    EXPECT_EQ(ftp.Ask(download.command), "150 Opening passive data connection.");
    // Sent while the transfer runs and answered only after it, which is why its 200 is read after
    // the 226 below.
    ftp.control().SendLine("NOOP");
    Client newcomer = board.Connect(board.top(), FTP_CONTROL_PORT, board.host(98));
    EXPECT_NE(newcomer.ReadThrough(SERVED_ELSEWHERE), "");
    // At 1,152 bytes every 100 s, 20,000 bytes need about 18 reads, or half an hour, and the
    // listing needs longer still; hence the 2 h.
    read_slowly(board, *data, reader, expected.size(), 2h);
    EXPECT_EQ(ftp.Reply(), DONE);
    // The listing's own entries "." and ".." have the time of the listing.
    const auto tail = [](const std::string& text) {
      const size_t first_entry = text.find(" entry");
      // Compares from the first name that begins with "entry", leaving out the lines of "." and
      // "..". A text without such a name, as in the download of a file, is compared whole.
      return first_entry == std::string::npos ? text : text.substr(first_entry);
    };
    EXPECT_TRUE(tail(data->received()) == tail(expected))
        << data->received().size() << " of " << expected.size();
    EXPECT_EQ(ftp.Reply(), "200 Command okay.");
    // Leaves the server free: the next call logs in anew and would be turned away while this
    // session lasts.
    ftp.control().SendLine("QUIT");
    ftp.control().connection().Close();
    EXPECT_TRUE(Ends(ftp.control().connection()));
  }
};

// A client whose kernel answers every window probe, but which never reads again, is cut off once it has
// taken nothing for the limit. Its session has then been silent as long. Newcomers meanwhile hear who is
// served, and put the limit off no more than the window probes do.
TEST_F(FtpDownloads, ADownloadThatNobodyReadsEndsAtItsLimit) {
  for (const LongDownload& download : LONG_DOWNLOADS) {
    SCOPED_TRACE(download.command);
    FtpClient ftp = LoggedIn();
    ftp.Ask(std::string("CWD ") + download.directory);
    const sim::Host::Connection data = ftp.OpenData();
    data->SetWindow(1024);
    data->StallReading(true);
    // With the next request, as a client that fetches several may send it: that one waits for nobody.
    EXPECT_EQ(ftp.Ask(std::string(download.command) + "\r\nPASV\r\n" + download.command),
              "150 Opening passive data connection.");
    // Ten seconds of real progress come first, so that the limit can be seen to run from the last
    // bytes taken and not from the start of the download.
    for (int second = 0; second < 10; ++second) {
      data->ReadSome(960);
      board.RunFor(1s);
    }
    const sim::Time stalled = board.now();
    // A newcomer about every 15 s for the first 160 s. If any of them restarted the limit, the 451
    // would miss the window of 178 to 182 s that is checked next.
    while (board.now() - stalled < IDLE_LIMIT - 20s) {
      Client newcomer = board.Connect(board.top(), FTP_CONTROL_PORT, board.host(98));
      EXPECT_NE(newcomer.ReadThrough(SERVED_ELSEWHERE), "");
      EXPECT_EQ(ftp.Reply(15s), "");
    }
    EXPECT_EQ(ftp.Reply(stalled + IDLE_LIMIT + 2s - board.now()), aborted(5));
    EXPECT_GE(board.now() - stalled, IDLE_LIMIT - 2s);
    EXPECT_TRUE(data->was_reset());
    EXPECT_FALSE(data->peer_closed()) << "it would take what it was sent for the whole";
    EXPECT_EQ(ftp.Reply(1s), "223 Inactivity timeout, closing connection");
    EXPECT_TRUE(Ends(ftp.control().connection()));
    Client next = board.Connect(board.top(), FTP_CONTROL_PORT, board.host(98));
    EXPECT_NE(next.ReadThrough("220 Type QUOTE HELP for information.\r\n", 1s), "");
    next.SendLine("QUIT");
    next.connection().Close();
    EXPECT_TRUE(Ends(next.connection()));
  }
}

TEST_F(FtpDownloads, ASlowOrPausingReaderGetsTheWholeDownload) {
  for (const LongDownload& download : LONG_DOWNLOADS) {
    for (const SlowReader& reader : SLOW_READERS) {
      if (reader.loss == 0) ExpectWholeDownload(download, reader);
    }
  }
  // The long file would need 200,000 / 1,152, or about 174 reads, at this pace: nearly 5 hours,
  // beyond the 2 h that ExpectWholeDownload grants.
  for (const LongDownload& download : FEW_KILOBYTES) ExpectWholeDownload(download, EVERY_100_S);
}

// A client may end its side of the data connection as soon as it has opened it, and read afterwards.
TEST_F(FtpDownloads, AReaderThatHasEndedItsOwnStreamGetsTheWholeDownload) {
  // SLOW_READERS has to hold at least one reader that pauses and loses nothing.
  const SlowReader& pausing = *std::ranges::find_if(
      SLOW_READERS, [](const SlowReader& reader) { return reader.pause > sim::Time(0) && reader.loss == 0; });
  FtpClient ftp = LoggedIn();
  for (const LongDownload& download : LONG_DOWNLOADS) {
    SCOPED_TRACE(download.command);
    ftp.Ask(std::string("CWD ") + download.directory);
    std::string expected;
    ASSERT_EQ(ftp.Download(download.command, expected), DONE);
    const sim::Host::Connection data = ftp.OpenData();
    begin_reading_slowly(board, *data, pausing);
    // Ends only the client's sending side; it can still receive. The server sees this end before
    // it is even asked for the download, and must not take it for a client that has gone.
    data->Close();
    EXPECT_EQ(ftp.Ask(download.command), "150 Opening passive data connection.");
    read_slowly(board, *data, pausing, expected.size());
    EXPECT_EQ(ftp.Reply(), DONE);
    EXPECT_EQ(data->received().size(), expected.size());
  }
  EXPECT_EQ(ftp.Ask("QUIT"), "221 Goodbye.");
}

TEST_F(FtpServer, ServesOneClientUntilItLeavesOrFallsSilent) {
  FtpClient first = LoggedIn();
  FtpClient second(board);
  const u16 port = first.control().connection().local().port;
  EXPECT_EQ(second.greeting(), "420 host 10.10.0.250 port " + std::to_string(port) + " already connected");
  EXPECT_TRUE(Ends(second.control().connection()));

  first.control().SendLine("NOOP");  // Its end arrives with the command.
  first.control().connection().Close();
  EXPECT_TRUE(Ends(first.control().connection()));

  FtpClient third = LoggedIn();
  // Nothing for 179 s and the farewell within the next 2 s put the limit of 180 s between them.
  // That the login worked at all shows that the first client's place was free as soon as its
  // connection had ended.
  EXPECT_EQ(third.Reply(179s), "");
  EXPECT_EQ(third.Reply(2s), "223 Inactivity timeout, closing connection");
  EXPECT_TRUE(Ends(third.control().connection()));
}

// The server can serve nobody after its listener, and must not spin on the lost one either.
TEST_F(FtpServer, EndsTheSessionWhenItsListenerIsLost) {
  FtpClient ftp = LoggedIn();
  board.Run([] {
    for (int fd = 0; fd < MAX_SOCKETS; ++fd) {  // The listener is the first socket of port 21.
      sockaddr local;
      NetError error;
      // The socket of the session has local port 21 as well, so the search must stop at the first
      // match. Numbers not in use fail getsockname and are passed over.
      if (getsockname(fd, &local, &error) == 0 && local.port == FTP_CONTROL_PORT) {
        ASSERT_EQ(shutdown(fd), 0);
        return;
      }
    }
    FAIL() << "no listener";
  });
  EXPECT_TRUE(Ends(ftp.control().connection()));
}

// Or a client that has vanished without a word would hold the server for as long as others keep trying.
TEST_F(FtpServer, ALatecomerKeepsNoSilentSessionAlive) {
  FtpClient silent = LoggedIn();
  for (int knock = 0; knock < 2; ++knock) {
    EXPECT_EQ(silent.Reply(70s), "");
    FtpClient latecomer(board);
    EXPECT_EQ(latecomer.greeting().substr(0, 4), "420 ");
  }
  // Two waits of 70 s and this one make 178 s, and the 223 has to come within 4 s more. Had a
  // latecomer restarted the limit, it would not come until 180 s after that knock.
  EXPECT_EQ(silent.Reply(38s), "");
  EXPECT_EQ(silent.Reply(4s), "223 Inactivity timeout, closing connection");
}

// A login has a minute from the connection; the silence limit alone would let a stranger stay for good.
TEST_F(FtpServer, AClientThatNeverLogsInHoldsTheServerForAMinuteAtMost) {
  FtpClient stranger(board);
  const sim::Time connected = board.now();
  sim::Time next_noop = connected;
  std::string last_words;
  while (board.now() - connected < 10min) {
    if (board.now() >= next_noop && !stranger.control().connection().ended()) {
      stranger.control().SendLine("NOOP");
      // Every 150 s is often enough to stay under the silence limit of 180 s, so only the limit on
      // the login can end this client.
      next_noop += 150s;
    }
    FtpClient newcomer(board);
    const sim::Time since_connected = board.now() - connected;
    if (since_connected > 61s) {
      EXPECT_EQ(newcomer.greeting(), "220 Type QUOTE HELP for information.");
    }
    // A newcomer that is let in must leave again, or it would itself occupy the server and the
    // next one would hear 420.
    if (newcomer.greeting().starts_with("220")) {
      EXPECT_EQ(newcomer.Ask("QUIT"), "221 Goodbye.");
    }
    newcomer.control().connection().Close();
    EXPECT_TRUE(Ends(newcomer.control().connection()));
    // Collects the lines that have already arrived, without waiting. The last one kept is the
    // server's reason for closing, after any replies to NOOP.
    for (std::string line; !(line = stranger.Reply(0s)).empty();) last_words = line;
    board.RunFor(20s);
  }
  EXPECT_EQ(last_words, "421 No login within a minute, closing connection.");
  EXPECT_TRUE(stranger.control().connection().ended());

  // One that logs in keeps the silence limit of a session.
  FtpClient operator_ = LoggedIn();
  EXPECT_EQ(operator_.Reply(179s), "");
  EXPECT_EQ(operator_.Reply(2s), "223 Inactivity timeout, closing connection");
}

// Each asks for far more replies than its window and the server's ring hold.
struct StuckClient {
  const char* name;
  // Runs once the requests are sent, so a client can vanish with its replies still owed.
  std::function<void(sim::TcpConnection&)> after_asking = [](sim::TcpConnection&) {};
  size_t reads_every_900_ms = 0;
  bool ends_session = false;  // Its end of the stream frees the server at once.
};

const StuckClient STUCK_CLIENTS[] = {
    {.name = "never reads"},
    {.name = "acknowledges nothing",
     .after_asking = [](sim::TcpConnection& connection) { connection.Vanish(); }},
    {.name = "acknowledges a little every 0.9 s", .reads_every_900_ms = 100},
    {.name = "asks for much, ends its stream and vanishes",
     .after_asking =
         [](sim::TcpConnection& connection) {
           connection.Close();
           connection.Vanish();
         },
     .ends_session = true},
};

// A client that stops taking its replies holds the server for no longer than its session's own limit, and
// meanwhile newcomers are turned away at once.
TEST_F(FtpServer, AClientStuckInItsRepliesHoldsTheServerOnlyUntilItsSessionsLimit) {
  constexpr sim::Time LOGIN_LIMIT = 60s;
  constexpr sim::Time IDLE_LIMIT = 180s;
  for (const StuckClient& way : STUCK_CLIENTS) {
    for (const bool logged_in : {false, true}) {
      SCOPED_TRACE(std::string(way.name) + (logged_in ? ", logged in" : ""));
      Start();
      FtpClient stranger(board);
      const sim::Time connected = board.now();
      if (logged_in) {
        ASSERT_TRUE(stranger.LogIn());
      }
      sim::TcpConnection& connection = stranger.control().connection();
      connection.StallReading(true);
      for (int n = 0; n < 400; ++n) stranger.control().SendLine("HELP");
      way.after_asking(connection);
      // Before the login the minute runs from the connection, whatever the client sends; after it
      // the silence limit runs from the last command, which was sent just now.
      const sim::Time limit = logged_in ? board.now() + IDLE_LIMIT : connected + LOGIN_LIMIT;

      // Measures how fast the server greets or refuses even while it has replies it cannot
      // deliver. The newcomer closes its connection before returning, so it does not keep the
      // place it may just have been given.
      const auto newcomer_hears = [&] {
        const sim::Time came = board.now();
        FtpClient newcomer(board);
        EXPECT_LE(board.now() - came, 2s);
        newcomer.control().connection().Close();
        return newcomer.greeting().substr(0, 4);
      };
      const auto hold_until = [&](sim::Time until) {
        while (board.now() < until) {
          // Reads nothing for a client whose amount is 0. The 100 bytes of the slow one are
          // progress of a sort, but must not extend its time.
          connection.ReadSome(way.reads_every_900_ms);
          board.RunFor(900ms);
        }
      };
      hold_until(board.now() + 10s);
      EXPECT_EQ(newcomer_hears(), way.ends_session ? "220 " : "420 ");
      hold_until(limit + 1s);
      EXPECT_EQ(newcomer_hears(), "220 ");
      EXPECT_FALSE(connection.was_reset());
    }
  }
}

// Replies to a client that pauses, or whose link is cut for a while, all arrive, however many it asked for.
TEST_F(FtpServer, KeepsASessionThroughAPauseAndACut) {
  for (const SlowReader& reader : SLOW_READERS) {
    if (reader.pause == 0s || reader.loss > 0) continue;
    SCOPED_TRACE(reader.name);
    Start();
    FtpClient ftp = LoggedIn();
    sim::TcpConnection& connection = ftp.control().connection();
    begin_reading_slowly(board, connection, reader);
    const std::string reply = "200 Command okay.\r\n";
    std::string expected;
    // Each reply has 19 bytes, so the total can pass the reader's size by up to 18. That is why
    // read_slowly is told the size of the expected text.
    while (expected.size() < reader.size) {
      ftp.control().SendLine("NOOP");
      expected += reply;
    }
    read_slowly(board, connection, reader, expected.size());
    EXPECT_FALSE(connection.ended());
    EXPECT_TRUE(connection.received() == expected)
        << connection.received().size() << " of " << expected.size();
  }
}

TEST_F(FtpServer, SiteRebootAnswersAndResetsTheBoard) {
  FtpClient ftp = LoggedIn();
  // Counted before the command, since the board may already have restarted by the time the reply
  // has been read. The reply itself has to leave before the reset cuts the connection.
  const unsigned boots = board.top().boots();
  EXPECT_EQ(ftp.Ask("SITE ReBoot now"), "221 Rebooting.");
  EXPECT_TRUE(board.RunUntil([&] { return board.top().boots() > boots; }, 10s));
}

}  // namespace
}  // namespace zmx::test
