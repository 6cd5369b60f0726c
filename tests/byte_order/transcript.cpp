// Runs one story on a whole frame, and prints a digest of every wire and every memory. Built for the host and
// for 32-bit big-endian Linux, the two must print the same: no format depends on byte order or word size.
#include <cstdio>
#include <stdexcept>

#include "sim/board/console_uart.h"
#include "sim/board/serial_line.h"
#include "sim/engine/image.h"
#include "sim/frame/factory.h"
#include "sim/frame/flink_bus.h"
#include "sim/frame/frame.h"
#include "sim/frame/ftp_login.h"
#include "sim/peers/host.h"

namespace sim {
namespace {

// A 64-bit FNV-1a hash and a byte count. Where one Add ends and the next begins leaves no mark: a
// wire's digest covers its bytes in order, not its packet boundaries or timing.
class Digest {
 public:
  void Add(ByteView bytes) {
    for (const u8 byte : bytes) hash_ = (hash_ ^ byte) * 0x100000001B3;
    size_ += bytes.size();
  }
  void Print(const std::string& name) const {
    // The cast matches %llx whichever integer type u64 is in this build, as %zu matches size_t.
    std::printf("%-24s %10zu bytes %016llx\n", name.c_str(), size_, static_cast<unsigned long long>(hash_));
  }

 private:
  u64 hash_ = 0xCBF29CE484222325;
  size_t size_ = 0;
};

class Story {
 public:
  Story(const std::filesystem::path& image, const std::filesystem::path& config)
      : frame_(
            {},
            [&](Slot slot) {
              Memories memories = factory_memories(slot, read_files(config));
              set_ftp_login(memories, "operator", "story", 2);
              return memories;
            },
            [&](Slot) { return std::make_unique<SharedObjectImage>(image); }),
        host_(frame_.engine(), frame_.lan(BACKPLANE_B), HOST_ADDRESS) {
    // Before PowerOn, so that the digests hold the first bytes of the start too.
    TapEveryWire();
  }

  void Tell() {
    frame_.PowerOn();
    Await(
        "the start", [&] { return frame_.Ready(); }, 120s);
    Take(Slot::TOP, 300, 513);

    std::string file;
    // Runs 0, 7919, 15838 and so on together into 165,964 characters. The largest product,
    // 158,372,081, fits a 32-bit int.
    for (int i = 0; i < 20'000; ++i) file += std::to_string(i * 7919);
    Transfer("STOR A long name.txt", file);

    AskMenu("1\r6\r10.10.0.254\rS\r", "Saving complete");

    frame_.top().PowerOff();
    Await(
        "the fail-over", [&] { return frame_.bottom().InControl() && frame_.Ready(); }, 60s);
    Take(Slot::BOTTOM, 12, 5);

    frame_.top().PowerOn();
    frame_.RunFor(30s);
    Require("the file's round trip", Transfer("RETR A long name.txt", "") == file);
    // The top controller has lost its power since the first Take, and must still report that
    // take's input, 513, for output 300.
    Ask(*Connect(Slot::TOP, 3737), ".IV300\r", ".AV300,513\r");
    AskMenu("1\r", "gateway:           10.10.0.254");
  }

  void PrintDigests() {
    for (const auto& card : frame_.controllers()) {
      const std::string slot = slot_name(card->slot());
      const Memories& memories = card->memories();
      // Memories are added after the story, so their digests show only the final contents, while
      // those of the wires have grown since the start.
      digests_[slot + " flash"].Add(memories.flash.bytes());
      digests_[slot + " compact flash"].Add(memories.compact_flash.bytes());
      digests_[slot + " SRAM"].Add(memories.sram.bytes());
      digests_[slot + " clock chip"].Add(memories.rtc.bytes());
    }
    for (const auto& [name, digest] : digests_) digest.Print(name);
  }

 private:
  // The callbacks keep references into digests_. These stay valid as further entries are added,
  // since a std::map does not move its nodes.
  void TapEveryWire() {
    for (const Network network : {BACKPLANE_B, BETWEEN_CONTROLLERS}) {
      Digest& digest = digests_["network " + std::to_string(network)];
      frame_.lan(network).SetFilter(
          [&digest](const Station&, ByteView bytes) { return digest.Add(bytes), true; });
    }
    for (const unsigned link : {0, 1}) {
      Digest& digest = digests_["F-Link " + std::to_string(link)];
      frame_.flink(link).SetTap([&digest](ByteView packet) { digest.Add(packet); });
    }
    frame_.serial("S1").OnReceive([&digest = digests_["S1"]](u8 byte) { digest.Add({&byte, 1}); });
    for (const auto& card : frame_.controllers()) {
      Digest& digest = digests_[slot_name(card->slot()) + std::string(" console")];
      card->console().OnOutput([&digest](char byte) { digest.Add(bytes_of({&byte, 1})); });
    }
  }

  // The exception reaches main, which prints it and returns 1, so a story that stops prints no
  // digests.
  static void Require(const std::string& what, bool happened) {
    if (!happened) throw std::runtime_error("the story stopped at " + what);
  }

  void Await(const std::string& what, const std::function<bool()>& condition, Time limit = 10s) {
    Require(what, frame_.RunUntil(condition, limit));
  }

  Host::Connection Connect(Slot slot, u16 port) { return host_.Connect({controller_address(slot), port}); }

  // Returns all that arrived with the answer.
  std::string Ask(TcpConnection& connection, const std::string& request, const std::string& answer) {
    // An empty request just waits for what the other side sends unasked, such as the FTP greeting
    // "220".
    connection.Send(request);
    Await(answer, [&] { return connection.received().find(answer) != std::string::npos; });
    return connection.Take();
  }

  void Take(Slot slot, int output, int input) {
    const std::string take = ".SV" + std::to_string(output) + ',' + std::to_string(input) + '\r';
    Ask(*Connect(slot, 3737), take, std::to_string(input) + '\r');
    // The reply alone is not enough; the output must carry the input too. For 300 and 513 the
    // request is ".SV300,513", the reply must hold "513", each with its return, and then output
    // 300 must show 513.
    Await(take, [&] { return frame_.InputAt(output) == input; });
  }

  // A line at a time, over telnet to the top controller.
  void AskMenu(const std::string& keys, const std::string& answer) {
    const Host::Connection telnet = Connect(Slot::TOP, 23);
    frame_.RunFor(1s);
    for (const char key : keys) {
      telnet->Send(std::string(1, key));
      if (key == '\r') frame_.RunFor(1s);
    }
    Ask(*telnet, "", answer);
    telnet->Close();
  }

  // One passive FTP transfer with the top controller. Returns what came back on the data connection.
  std::string Transfer(const std::string& command, const std::string& upload) {
    const Host::Connection control = Connect(Slot::TOP, 21);
    Ask(*control, "", "220");
    Ask(*control, "USER operator\r\n", "331");
    Ask(*control, "PASS story\r\n", "230");
    const std::string passive = Ask(*control, "PASV\r\n", ")");
    u8 high = 0;
    u8 low = 0;
    // The four numbers of the address are skipped and do not count as conversions, hence 2. The
    // port is high * 256 + low: an answer ending in 4,1 gives 1025.
    Require(passive, std::sscanf(passive.c_str(), "227%*[^(](%*u,%*u,%*u,%*u,%hhu,%hhu", &high, &low) == 2);

    const Host::Connection data = Connect(Slot::TOP, static_cast<u16>(high << 8 | low));
    data->Send(upload);
    // Closing marks the end of the file for a STOR. An empty upload stands for a download, which
    // needs the connection left open.
    if (!upload.empty()) data->Close();
    Ask(*control, command + "\r\n", "226");
    // The 226 comes on another connection and may overtake the last of the data.
    Await("the end of the data", [&] { return data->ended(); });
    control->Close();
    return data->Take();
  }

  // Declared before frame_ and so destroyed after it, because the taps refer to its entries.
  std::map<std::string, Digest> digests_;
  Frame frame_;
  Host host_;
};

}  // namespace
}  // namespace sim

// transcript IMAGE CONFIG-FOLDER
int main(int argc, char** argv) try {
  if (argc != 3) return 2;
  sim::Story story(argv[1], argv[2]);
  story.Tell();
  story.PrintDigests();
} catch (const std::exception& error) {
  std::puts(error.what());
  return 1;
}
