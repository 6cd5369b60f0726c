// What an FTP upload takes, and what it and an SNMP walk cost the takes, in simulated time.
#include <benchmark/benchmark.h>

#include <map>

#include "control/ports/message_queue.h"
#include "kernel/timeout.h"
#include "router/take/entry_points.h"
#include "sim/frame/references.h"
#include "tests/support/crosspoint_tap.h"
#include "tests/support/files.h"
#include "tests/support/ftp_client.h"
#include "tests/support/snmp_manager.h"

namespace zmx::test {
namespace {

// Boots the firmware on a simulated board, logs in by FTP and uploads 4 MB while a board thread
// makes takes at random intervals and, in two of the cases, an SNMP walk runs beside it. A tap
// gathers the crosspoint packets meanwhile. Once the load has ended, the accepted takes are
// matched with the packets that carried them, which gives the longest delay in frames and shows
// whether a take was lost.
constexpr size_t MEGABYTES = 4;
constexpr TSrcDest OUTPUTS = 576;

// Walks the tree over and over, with each request straight after the last answer.
class EndlessWalk {
 public:
  explicit EndlessWalk(Frame& frame) : host_(frame.host(249)) {
    host_.OnUdp(OWN_PORT, [this](const sim::Datagram& answer) {
      const SnmpResponse response = SnmpResponse::Decode(sim::text_of(answer.payload));
      ++answers_;
      // An error status, such as a version 1 agent gives past its last variable, sends the walk
      // back to the root.
      AskForNext(response.error_status == 0 ? response.name : ROOT);
    });
    AskForNext(ROOT);
  }
  // The handler holds `this`, and the board runs on for a second after the walk is gone. An empty
  // handler takes its place, so that a late answer does not reach a destroyed object.
  ~EndlessWalk() {
    host_.OnUdp(OWN_PORT, [](const sim::Datagram& /*answer*/) {});
  }

  int answers() const { return answers_; }

 private:
  static constexpr u16 OWN_PORT = 40161;
  static constexpr char ROOT[] = "0.0";

  void AskForNext(const std::string& name) {
    host_.SendUdp(OWN_PORT, {sim::controller_address(Slot::TOP), 161},
                  sim::bytes_of(SnmpRequest{SnmpRequest::GET_NEXT, ber::binding(name)}.Encode()));
  }

  sim::Host& host_;
  int answers_ = 0;
};

// One take after another is made for as long as the upload lasts. Without a volume nothing is uploaded,
// which gives the latency to compare with.
void TakesDuringUpload(benchmark::State& state, const std::string& volume, bool with_walk) {
  const std::string contents = noise(MEGABYTES << 20);
  for (auto _ : state) {
    Setup setup;
    setup.prepare = [](Slot, sim::Memories& memories) { FtpClient::Provision(memories); };
    Board board(Boot::FIRMWARE, setup);
    board.RunUntilReady();
    FtpClient ftp(board);
    if (!ftp.LogIn() || !ftp.Ask("CWD " + volume).starts_with("250")) return state.SkipWithError("no access");

    CrosspointTap tap(board);
    // The value is the count of switching points when the take was accepted. Routes are numbered
    // from 1, takes from 0: take 577 has output 1 and source 8, and is kept as {2, 9}. The source
    // steps up after each 576 takes, so a route does not soon repeat.
    std::map<CrosspointTap::Route, sim::u64> accepted_at;
    bool uploading = true;
    const auto take_all_the_while = [&] {
      // The upload clears the flag while this thread sleeps.
      for (int take = 0;; ++take) {
        if (!uploading) return;
        const auto output = static_cast<TSrcDest>(take % OUTPUTS);
        const auto source = static_cast<TSrcDest>(take / OUTPUTS + 7);
        u16 levels = LEVEL_BIT_VIDEO;
        if (update_xpt_SINGLE(source, output, &levels))
          accepted_at[{output + 1, source + 1}] = board.references().switching_points(0);
        sleep_ms(board.engine().random().Below(10));
      }
    };
    board.Spawn(take_all_the_while, PORT_THREAD_PRIORITY);

    std::optional<EndlessWalk> walk;
    if (with_walk) walk.emplace(board);

    const sim::Time start = board.now();
    if (volume.empty())
      board.RunFor(1s);
    else if (ftp.Upload("large.bin", contents).starts_with("226"))
      state.counters["upload_MB_per_second"] =
          MEGABYTES / std::chrono::duration<double>(board.now() - start).count();
    else
      state.SkipWithError("the upload failed");
    // The order matters: the thread uses this function's locals and sees the flag only when its
    // sleep of under 10 ms ends. The second that follows lets it return and lets the last takes
    // reach the tap.
    uploading = false;
    if (walk) state.counters["snmp_requests"] = walk->answers();
    walk.reset();
    board.RunFor(1s);

    state.counters["takes"] = static_cast<double>(accepted_at.size());
    sim::u64 longest = 0;
    for (const CrosspointTap::Packet& packet : tap.Take()) {
      for (const CrosspointTap::Route& route : packet.routes) {
        // Extracting a take counts only the first packet with its route, and whatever is left in
        // the map was never sent.
        if (const auto take = accepted_at.extract(route))
          longest = std::max(longest, packet.switching_points[0] - take.mapped());
      }
    }
    if (!accepted_at.empty()) state.SkipWithError("a take was lost");
    state.counters["take_latency_frames_max"] = static_cast<double>(longest);
  }
}

BENCHMARK_CAPTURE(TakesDuringUpload, none, "", false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TakesDuringUpload, cflash, "/[cflash]", false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TakesDuringUpload, boot, "/[boot]", false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TakesDuringUpload, cflash_and_walk, "/[cflash]", true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TakesDuringUpload, boot_and_walk, "/[boot]", true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zmx::test
