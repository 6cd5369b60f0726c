// The FTP server against curl, lftp and Python's ftplib.
#include <gmock/gmock.h>

#include "tests/interop/simulator.h"

namespace zmx::test {
namespace {

using testing::HasSubstr;

// Each script has $HOST, $PORT, $LOGIN and the files of $FILES, and leaves copies of them in back/.
std::string prelude(const std::string& host, int port) {
  // A file's name gives its size: ${f#f} turns f3000000 into 3000000, so there is an empty file,
  // one of a single byte and a large one. With set -e the first failure ends the script. In the
  // curl function, -g keeps the brackets of [boot] from being read as a pattern.
  return "set -e; export HOST=" + host + " PORT=" + std::to_string(port) + " LOGIN=" + Simulator::FTP_USER +
         ":" + Simulator::FTP_PASSWORD + R"(
    mkdir -p back; FILES="f0 f1 f3000000"
    for f in $FILES; do head -c ${f#f} /dev/urandom >$f; done
    curl() { command curl -gsS --noproxy '*' -u $LOGIN "$@"; }
  )";
}

// It begins with a new line because two of the scripts end in a here-document, whose END must
// stand alone on its line.
constexpr char COMPARE[] = "\nfor f in $FILES; do cmp $f back/$f; done";

// $MODE is unquoted on purpose: empty it vanishes, and "-P -" becomes two arguments. The last
// command prints the listing that the test searches.
constexpr char CURL[] = R"(
  for f in $FILES; do
    curl $MODE --ftp-create-dirs -T $f ftp://$HOST:$PORT/new/
    curl $MODE -o back/$f ftp://$HOST:$PORT/new/$f
  done
  curl $MODE ftp://$HOST:$PORT/new/)";

// The shell fills in this here-document, and ${LOGIN/:/,} gives lftp the comma that it wants
// between user and password. Without cmd:fail-exit a failed transfer would not end the session.
constexpr char LFTP[] = R"(
  lftp -u ${LOGIN/:/,} -p $PORT $HOST <<END
    set cmd:fail-exit yes; set ftp:ssl-allow no; set ftp:ignore-pasv-address yes; set net:connection-limit 1
    set net:max-retries 1; set ftp:passive-mode $PASSIVE
    mkdir by-lftp; cd by-lftp; mput $FILES; mget -O back $FILES; ls
END)";

// The quoted END keeps the shell out of the Python text, so the settings come through the exported
// variables and the file names as arguments. The folder is emptied before rmd.
constexpr char FTPLIB[] = R"(
  python3 - $FILES <<'END'
import ftplib, os, sys
ftp = ftplib.FTP()
ftp.connect(os.environ["HOST"], int(os.environ["PORT"]))
ftp.login(*os.environ["LOGIN"].split(":"))
ftp.set_pasv(os.environ["PASSIVE"] == "yes")
ftp.mkd("by-python")
ftp.cwd("by-python")
for name in sys.argv[1:]:
    ftp.storbinary("STOR " + name, open(name, "rb"))
    assert ftp.size(name) == os.path.getsize(name)
    with open("back/" + name, "wb") as copy:
        ftp.retrbinary("RETR " + name, copy.write)
assert ftp.nlst() == [".", ".."] + sys.argv[1:]
ftp.dir()
for name in sys.argv[1:]:
    ftp.delete(name)
ftp.cwd("..")
ftp.rmd("by-python")
ftp.quit()
END)";

struct RealClient {
  const char* name;
  const char* script;
};

class FtpClients : public testing::TestWithParam<RealClient> {
 protected:
  // The settings come first, as the script uses their variables. The 3000000 looked for is the
  // size of the largest file in the client's listing.
  static void ExpectRoundTrip(Simulator& simulator, const std::string& settings) {
    const ShellResult result = simulator.Shell(settings + GetParam().script + COMPARE);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_THAT(result.output, HasSubstr("group          3000000 "));

    simulator.Kill();  // What was reported as stored must not need an orderly end.
    // With -n the check only reads the image and repairs nothing, so damage shows in its status.
    const ShellResult check = simulator.Shell("fsck.fat -n frame-state/top/cflash.img");
    EXPECT_EQ(check.status, 0) << check.output;
  }
};

INSTANTIATE_TEST_SUITE_P(Real, FtpClients,
                         testing::Values(RealClient{"Curl", CURL}, RealClient{"Lftp", LFTP},
                                         RealClient{"Ftplib", FTPLIB}),
                         [](const auto& client) { return client.param.name; });

constexpr char OPTIONS[] = "--controllers 1";

TEST_P(FtpClients, MoveFilesPassivelyThroughTheDefaultUplink) {
  Simulator simulator(OPTIONS);
  ExpectRoundTrip(simulator, prelude("$TOP", 10021) + "export PASSIVE=yes MODE=");
}

TEST_P(FtpClients, MoveFilesActivelyOverTap) {
  // This comes first, so that the simulator and the clients it starts are all inside the
  // namespace.
  enter_network_namespace();
  Simulator simulator(std::string(OPTIONS) + " --tap " + TAP_DEVICE);
  ExpectRoundTrip(simulator, prelude("10.10.0.201", 21) + "export PASSIVE=no MODE='-P -'");
}

TEST(Ftp, KeepsOnlyAHashOfThePasswordAndWorksInAnUpgradeStart) {
  const Simulator simulator(std::string(OPTIONS) + " --upgrade");
  const std::string start = prelude("$TOP", 10021);
  // The later -u overrides the one in the curl function.
  EXPECT_THAT(simulator.Shell(start + "curl -u operator:wrong ftp://$HOST:$PORT/").output, HasSubstr("530"));
  EXPECT_THAT(simulator.Shell(start + "curl -Q 'SITE reconfigure' ftp://$HOST:$PORT/").output,
              HasSubstr("550"));
  // The double slash makes the path start at the root. The hash is what follows the last colon,
  // and its length is tested first, so that the search of the log looks for a real one. The status
  // of the last line, which is 0 only when neither grep finds anything, is that of the script.
  const ShellResult result = simulator.Shell(start + R"(
    head -c 200000 f3000000 >image
    curl -T image "ftp://$HOST:$PORT//[boot]/app"
    curl "ftp://$HOST:$PORT//[boot]/app" | cmp - image
    hash=$(sed -n 's/^FTP_HASH=.*://p' frame-state/top/bootenv.txt)
    test ${#hash} = 64
    ! grep -a -e $hash -e ${LOGIN#*:} frame-state/top/console.log && ! grep ${LOGIN#*:} frame-state/top/bootenv.txt)");
  EXPECT_EQ(result.status, 0) << result.output;
}

}  // namespace
}  // namespace zmx::test
