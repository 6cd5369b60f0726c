/*
 * Moves the simulated frame on in steps of random length and gives the campaign its turn after
 * each. A step ends early at the next agenda item, then runs what is due and polls the actors
 * last, so they see what the agenda did. The waiting calls are loops over that step, which draws
 * its length from the same dice as the campaign's other choices.
 */
#include "tests/campaign/rig.h"

#include <iomanip>

#include "sim/frame/sram_contents.h"
#include "tests/campaign/table.h"
#include "tests/support/ftp_client.h"

namespace zmx::test::campaign {
namespace {

// Steps of every length put the campaign's acts at every phase of the firmware's.
constexpr Time LONGEST_STEP = 15ms;

Setup default_frame(sim::u64 seed, bool master_mode) {
  return {.options = {.seed = seed, .master_mode = master_mode},
          .prepare = [](Slot, sim::Memories& memories) {
            FtpClient::Provision(memories);
            sim::write_commissioned_routes(memories.sram, OUTPUTS);
          }};
}

}  // namespace

std::string time_text(Time time) {
  return text(std::fixed, std::setprecision(3), std::chrono::duration<double>(time).count(), " s");
}

bool ConsoleWatch::Seen() {
  const size_t read = std::exchange(read_, console_.history().size());
  // Goes back by one character less than the text has, so that a text split between two calls is
  // found but one seen whole is not found again: with 5 characters and 100 read, the search starts
  // at 96.
  return console_.history().find(text_, read - std::min(read, text_.size() - 1)) != std::string::npos;
}

Rig::Rig(sim::u64 seed, bool master_mode)
    : Board(Boot::FIRMWARE, default_frame(seed, master_mode)), dice_(~seed) {}

int Rig::Between(int least, int most) {
  return least + static_cast<int>(dice_.Below(static_cast<u32>(most - least + 1)));
}

std::string Rig::RandomBytes(int count) {
  std::string bytes(static_cast<size_t>(count), '\0');
  for (char& byte : bytes) byte = static_cast<char>(dice_.Next());
  return bytes;
}

void Rig::Step() {
  const sim::Controller& leader = top().InControl() ? top() : bottom();
  const bool had_control = leader.InControl();
  const Time next_item = agenda_.empty() ? sim::NEVER : std::max(agenda_.begin()->first, now());
  engine().RunTo(std::min(now() + Between(1us, LONGEST_STEP), next_item));
  while (!agenda_.empty() && agenda_.begin()->first <= now()) agenda_.extract(agenda_.begin()).mapped()();
  // Asks the same controller again, so a step in which control passed to the other is not steady.
  steady_control_ = had_control && leader.InControl();
  for (Actor* actor : actors_) actor->Poll();
}

void Rig::Pass(Time duration) {
  for (const Time end = now() + duration; now() < end;) Step();
}

bool Rig::Until(Time limit, const std::function<bool()>& condition) {
  // The condition is tested before the limit, so it counts even if the step that brought it ran
  // past the limit.
  for (const Time end = now() + limit; !condition(); Step()) {
    if (now() >= end) return false;
  }
  return true;
}

void Rig::Await(std::string_view what, Time limit, const std::function<bool()>& condition) {
  if (!Until(limit, condition)) throw Violation("waited ", time_text(limit), " in vain for ", what);
}

}  // namespace zmx::test::campaign
