#include "tests/campaign/faults.h"

#include <algorithm>

#include "sim/board/compact_flash.h"
#include "sim/board/peripherals.h"
#include "sim/frame/card_cage.h"
#include "sim/frame/fan_tray.h"

namespace zmx::test::campaign {
namespace {

constexpr double STORMS_WITH_POWER_CUT = 0.5;
constexpr double SECOND_POWER_CUT = 0.3;  // Most often while the card is still starting.
constexpr double OTHER_STORMS_WITH_HANDOVER = 0.4;
constexpr int MOST_FAULTS = 14;

// How long the frame may take. With a new configuration, or control newly gained, a controller loads every
// card and then polls them a hundred times before it watches the paths. A pass over the 72 cards takes about
// half a second in a busy frame; a failed path then takes 7 s more. While the cards' replies are garbled the
// passes take longer, so a fresh start is allowed as much again as the garbling lasts during it.
constexpr Time RECOVERY = 10s;
constexpr Time NEGOTIATION = 20s;
constexpr Time FIRST_CONTROL = 28s;  // From the start of the run.
constexpr Time TAKEOVER = 13s;
constexpr Time FRESH_START = 60s;

// A core that starts again closes its ports meanwhile.
constexpr Time CORE_RESTART = 3s;
// A controller that loses power loses all that it had yet to read, and of what it read, what it had not
// handed on: a router files a take at its next frame, releases it at the next switching point, and its
// partner has it by the late path within a second more. A core hands on what it reads within two seconds.
constexpr Time ROUTER_HANDING_ON = 1s + 40ms;
constexpr Time CORE_HANDING_ON = 2s + ROUTER_HANDING_ON;
// A controller that starts again reads its serial ports once it has started their tasks, which it has when
// it goes on to those of Ethernet; the message that was under way then is lost.
constexpr std::string_view SERIAL_PORTS_READ = "Initialize the ethernet tasks";
constexpr Time PORT_OPENING = 500ms;
// Then it asks its partner for its table, three times a second apart, and refuses every take and lock that
// it reads until it has it. It says so a few milliseconds after it has begun to take them.
constexpr std::string_view TABLE_SYNCED = "Startup sync completed";

constexpr Time handing_on(Server server) {
  return server == Server::CORE ? CORE_HANDING_ON : ROUTER_HANDING_ON;
}

constexpr Time BUTTON_HOLD = 2200ms;
constexpr u8 CROSSPOINTS_OPCODE = 0x13;
constexpr int SECTOR_SIZE = 512;
constexpr int LARGEST_UPLOAD = 150'000;
constexpr const char* UPLOAD_NAMES[] = {"a.bin", "NOTES.TXT", "long name.data"};
constexpr char FRAME_CONFIG[] = "FrameConfig.kvml";

}  // namespace

const Faults::Kind Faults::POWER_CUTS[] = {
    {"power cut", &Faults::CutPower, 2},
    {"power cut in a take", &Faults::CutPowerInTake, 1},
    {"power cut in an upload", &Faults::CutPowerInUpload, 1},
};

const Faults::Kind Faults::HANDOVER = {"control handed over", &Faults::HandOver, 1};

const Faults::Kind Faults::OTHER_FAULTS[] = {
    {"card pulled", &Faults::PullCard, 10},
    {"fan pulled", &Faults::PullFan, 2},
    {"path failed", &Faults::FailPath, 5},
    {"card replies garbled", &Faults::GarbleReplies, 4},
    {"serial line garbled", &Faults::GarbleSerialLine, 4},
    {"packets dropped and reordered", &Faults::SpoilPackets, 4},
    {"client stalled", &Faults::StallClient, 4},
    {"client gone in mid-line", &Faults::DropClient, 2},
    {"file uploaded", &Faults::UploadFile, 4},
    {"configuration uploaded", &Faults::UploadConfiguration, 1},
    {"configuration reloaded", &Faults::Reload, 2},
};

Faults::Faults(Rig& rig, Ledger& ledger, Crew& crew) : rig_(rig), ledger_(ledger), crew_(crew) {
  for (const Slot slot : SLOTS) {
    activations_.emplace_back(rig.console(slot), "activated new config");
    serial_starts_.emplace_back(rig.console(slot), SERIAL_PORTS_READ);
    syncs_.emplace_back(rig.console(slot), TABLE_SYNCED);
  }
  for (const Kind& kind : POWER_CUTS) counts_[kind.name] = 0;
  counts_[HANDOVER.name] = 0;
  for (const Kind& kind : OTHER_FAULTS) counts_[kind.name] = 0;
  for (const unsigned link : {0, 1}) {
    rig.flink(link).SetTap([this](sim::ByteView packet) {
      if (packet[2] != CROSSPOINTS_OPCODE || !std::exchange(cut_at_next_take_, false)) return;
      rig_.engine().After(rig_.Between(0us, 1ms), [this] { victim_->PowerOff(); });
    });
  }
  rig.Add(*this);
}

void Faults::Plan(Time duration) {
  for (const int output : std::exchange(failed_paths_, {})) rig_.cards().SetMainPathDead(output, false);
  Allow(duration + RECOVERY);

  const auto sometime = [&](std::span<const Kind> kinds) {
    rig_.Later(rig_.Between(0s, duration), [this, kinds] { Inject(kinds); });
  };
  victim_ = rig_.Chance(STORMS_WITH_POWER_CUT) ? &rig_.controller(rig_.OneOf(SLOTS)) : nullptr;
  if (victim_ != nullptr) {
    // Early, so that the card often comes back while the takes still go on.
    rig_.Later(rig_.Between(0s, duration / 3), [this] { Inject(POWER_CUTS); });
    if (rig_.Chance(SECOND_POWER_CUT)) sometime(std::span(POWER_CUTS).first(1));
  } else if (rig_.Chance(OTHER_STORMS_WITH_HANDOVER)) {
    sometime({&HANDOVER, 1});
  }
  for (int count = rig_.Between(1, MOST_FAULTS); count > 0; --count) sometime(OTHER_FAULTS);
}

bool Faults::AreOver() const {
  return !rig_.HasAgenda() && power_ == Power::ON && rig_.now() >= recovered_at_ &&
         std::ranges::all_of(crew_.clerks, &FileClerk::idle);
}

void Faults::Inject(std::span<const Kind> kinds) {
  std::vector<const Kind*> lots;
  for (const Kind& kind : kinds) lots.insert(lots.end(), static_cast<size_t>(kind.weight), &kind);
  const Kind& kind = *rig_.OneOf(lots);
  if (const Detail detail = (this->*kind.inject)()) {
    ++counts_[kind.name];
    rig_.Note(text(kind.name, ": ", *detail));
  }
}

// Brief faults are the harder ones to notice, so half of them are.
std::string Faults::Lasting(Time longest, std::function<void()> end, Time* chosen) {
  const Time duration = rig_.Between(1ms, rig_.Chance(0.5) ? longest : longest / 10);
  rig_.Later(duration, std::move(end));
  Allow(duration + RECOVERY);
  if (chosen != nullptr) *chosen = duration;
  return text(" for ", time_text(duration));
}

// The hundred polls begin after `delay`, and garbled replies still to come slow them.
void Faults::AllowFreshStart(Time delay) {
  const Time garbled = std::max(garbled_until_ - rig_.now(), Time{});
  fresh_start_until_ = std::max(fresh_start_until_, rig_.now() + delay + FRESH_START + garbled);
  recovered_at_ = std::max(recovered_at_, fresh_start_until_);
}

void Faults::Poll() {
  if (power_ == Power::DOOMED && !victim_->powered()) RestorePower();
  if (starting_) AwaitStart();

  for (const Slot slot : SLOTS) {
    if (crew_.clerk(slot).IsReconfiguring()) Allow(NEGOTIATION);
    if (activations_[static_cast<size_t>(slot)].Seen()) AllowFreshStart(Time{});
  }
}

bool Faults::ClaimVictim() {
  if (power_ != Power::ON) return false;
  power_ = Power::DOOMED;
  return true;
}

Faults::Detail Faults::CutPower() {
  if (!ClaimVictim()) return std::nullopt;
  const bool in_control = victim_->InControl();
  victim_->PowerOff();
  return text(sim::slot_name(victim_->slot()), in_control ? ", in control" : "");
}

// While the cards are being written, and the route tables after them.
Faults::Detail Faults::CutPowerInTake() {
  if (!ClaimVictim()) return std::nullopt;
  cut_at_next_take_ = true;
  return sim::slot_name(victim_->slot());
}

Faults::Detail Faults::CutPowerInUpload() {
  if (!ClaimVictim()) return std::nullopt;
  const int size = rig_.Between(SECTOR_SIZE, rig_.Chance(0.5) ? LARGEST_UPLOAD : 8 * SECTOR_SIZE);
  const int sectors = rig_.Between(0, size / SECTOR_SIZE);
  victim_->compact_flash().CutPowerAfterWrites(static_cast<unsigned>(sectors));
  const char* name = rig_.OneOf(UPLOAD_NAMES);
  crew_.clerk(victim_->slot()).Upload(name, rig_.RandomBytes(size));
  return text(sim::slot_name(victim_->slot()), " after ", sectors, " sectors");
}

void Faults::RestorePower() {
  power_ = Power::OFF;
  const Slot slot = victim_->slot();
  ExcuseLostWithPower(slot);
  const std::string duration = Lasting(20s, [this, slot] {
    victim_->PowerOn();
    power_ = Power::ON;
    starting_ = {slot, rig_.now(), false};
    serial_starts_[static_cast<size_t>(slot)].Seen();
    syncs_[static_cast<size_t>(slot)].Seen();
    ++power_cuts_[static_cast<size_t>(slot)];
    AllowFreshStart(TAKEOVER);
  });
  rig_.Note(text(sim::slot_name(slot), " is off", duration));
}

// What its own ports had yet to read, and what they, or it from a line that both share, read and had not
// handed on. A TCP connection that it had ends, and what is sent on it meanwhile is excused then; its own
// serial lines go unread while it is off and starting again.
void Faults::ExcuseLostWithPower(Slot slot) {
  const Time cut = rig_.now();
  for (TcpOperator& user : crew_.tcp) {
    if (user.slot() != slot) continue;
    user.Excuse();
    user.ExcuseReadBy(slot, cut - handing_on(user.server()), cut + 1ns);
  }
  for (SerialOperator& user : crew_.serial) {
    if (user.slot() && user.slot() != slot) continue;
    if (user.slot()) user.Excuse();
    user.ExcuseReadBy(slot, cut - handing_on(user.server()), cut + 1ns);
  }
  for (TlinkOperator& user : crew_.tlink) user.ExcuseReadBy(slot, cut - ROUTER_HANDING_ON, cut + 1ns);
}

// Its own serial lines are read again once it has started their tasks. Until it has its partner's table, or
// loses its power again, what it reads is refused, and its clients' last word is an earlier one.
void Faults::AwaitStart() {
  const auto [slot, powered_on, reading] = *starting_;
  const size_t index = static_cast<size_t>(slot);
  const bool powered = rig_.controller(slot).powered();
  if (!reading && powered) {
    starting_->reading = serial_starts_[index].Seen();
    for (SerialOperator& user : crew_.serial) {
      if (user.slot() == slot) user.ExpectGap(PORT_OPENING);
    }
  }
  if (powered && !syncs_[index].Seen()) return;
  for (TcpOperator& user : crew_.tcp) {
    if (user.slot() == slot) user.ExcuseReadBy(slot, powered_on, rig_.now() + 1ns);
  }
  for (SerialOperator& user : crew_.serial) {
    if (!user.slot() || user.slot() == slot) user.ExcuseReadBy(slot, powered_on, rig_.now() + 1ns);
  }
  for (TlinkOperator& user : crew_.tlink) user.ExcuseReadBy(slot, powered_on, rig_.now() + 1ns);
  if (powered) {
    rig_.Note(text(sim::slot_name(slot), " has its partner's table ", time_text(rig_.now() - powered_on),
                   " after its power came back"));
  }
  starting_.reset();
}

// The only way for a controller to regain control with all that it remembers of the cards.
Faults::Detail Faults::HandOver() {
  sim::Controller& standby = rig_.top().InControl() ? rig_.bottom() : rig_.top();
  standby.peripherals().panel.Press(sim::Button::TAKE_CONTROL, BUTTON_HOLD);
  AllowFreshStart(TAKEOVER);
  return text("to ", sim::slot_name(standby.slot()));
}

// The few crosspoint cards matter most.
Faults::Detail Faults::PullCard() {
  using sim::CardCage;
  const int number =
      rig_.Between(rig_.Chance(0.3) ? CardCage::FIRST_CROSSPOINT_CARD : 1, CardCage::CARDS_PER_FRAME);
  sim::Card& card = rig_.cards().card(number);
  if (!card.fitted()) return std::nullopt;
  card.Pull();
  return text(number, Lasting(15s, [&card] { card.Insert(); }));
}

Faults::Detail Faults::PullFan() {
  const int number = rig_.Between(1, sim::FanTray::FAN_COUNT);
  sim::Fan& fan = rig_.fans().fan(number);
  if (!std::exchange(fan.fitted, false)) return std::nullopt;
  return text(number, Lasting(20s, [&fan] { fan.fitted = true; }));
}

Faults::Detail Faults::FailPath() {
  const int output = ledger_.RandomTake().destination;
  if (!failed_paths_.insert(output).second) return std::nullopt;
  rig_.cards().SetMainPathDead(output, true);
  recovered_at_ = std::max(recovered_at_, FIRST_CONTROL + FRESH_START);
  return text("output ", output);
}

Faults::Detail Faults::GarbleReplies() {
  const auto set = [this](double chance) {
    for (const unsigned link : {0, 1}) rig_.flink(link).SetFaults({chance, chance, chance, chance, chance});
  };
  const int percent = rig_.Between(1, 15);
  set(percent / 100.0);
  const auto heal = [set] { set(0); };
  Time duration{};
  const std::string lasting = Lasting(15s, heal, &duration);
  // Polls already under way, or due, take the longer for it.
  garbled_until_ = std::max(garbled_until_, rig_.now() + duration);
  if (rig_.now() < fresh_start_until_) {
    fresh_start_until_ += duration;
    recovered_at_ = std::max(recovered_at_, fresh_start_until_);
  }
  return text(percent, "% in each of five ways", lasting);
}

// The line knows which messages noise spoilt, and which followed before a clean keep-alive; of a Tlink
// line, which frames the slave's framer lost.
Faults::Detail Faults::GarbleSerialLine() {
  const auto garble = [this](auto& user) {
    user.line().SetNoisy(true);
    return text(user.name(), Lasting(15s, [&user] { user.line().SetNoisy(false); }));
  };
  if (!rig_.Chance(0.3)) return garble(rig_.OneOf(crew_.serial));
  return garble(rig_.OneOf(crew_.tlink));
}

Faults::Detail Faults::SpoilPackets() {
  const sim::Network network = rig_.Chance(0.5) ? sim::BACKPLANE_A : sim::BACKPLANE_B;
  sim::Lan& lan = rig_.lan(network);
  const int percent = rig_.Between(1, 25);
  const double chance = percent / 100.0;
  lan.SetFaults({.loss = chance, .duplication = chance / 2, .reordering = chance});
  return text(percent, "% on unit ", network, Lasting(20s, [&lan] { lan.SetFaults({}); }));
}

Faults::Detail Faults::StallClient() {
  TcpOperator& user = rig_.OneOf(crew_.tcp);
  user.Stall();
  const bool comes_back = rig_.Chance(0.7);
  const TcpOperator::Parting parting = RandomParting();
  return text(user.name(), Lasting(30s, [=, &user] { comes_back ? user.Resume() : user.Leave(parting); }),
              comes_back ? "" : ", and then leaves");
}

TcpOperator::Parting Faults::RandomParting() {
  using enum TcpOperator::Parting;
  constexpr TcpOperator::Parting PARTINGS[] = {RESET, FIN, SILENT};
  return rig_.OneOf(PARTINGS);
}

Faults::Detail Faults::DropClient() {
  TcpOperator& user = rig_.OneOf(crew_.tcp);
  user.Leave(RandomParting());
  return user.name();
}

Faults::Detail Faults::UploadFile() {
  const Slot slot = rig_.OneOf(SLOTS);
  const char* name = rig_.OneOf(UPLOAD_NAMES);
  const int size = rig_.Between(0, LARGEST_UPLOAD);
  crew_.clerk(slot).Upload(name, rig_.RandomBytes(size));
  return text(name, ", ", size, " bytes, to ", sim::slot_name(slot));
}

// Half a file first, which must change nothing. A controller that started with that would wait for another.
Faults::Detail Faults::UploadConfiguration() {
  const Slot slot = rig_.OneOf(SLOTS);
  if (victim_ == &rig_.controller(slot)) return std::nullopt;
  const std::string config =
      studio_files().at(FRAME_CONFIG) + text("# Edited at ", time_text(rig_.now()), '\n');
  for (const size_t size : {config.size() / 2, config.size()}) {
    crew_.clerk(slot).Upload(FRAME_CONFIG, config.substr(0, size));
    crew_.clerk(slot).Reconfigure();
  }
  return sim::slot_name(slot);
}

// Through the core this also stops and starts all its protocols, and what they have not yet read is lost.
// The core does so when it reads the request: at once, or long after if it waits behind what the asker sent
// before it. Its answer may come after the other clients have seen their connections close.
Faults::Detail Faults::Reload() {
  TcpOperator& asker = rig_.OneOf(crew_.tcp);
  Allow(NEGOTIATION);
  if (asker.server() != Server::CORE) {
    asker.SendLine(".#12");
    return text("from ", asker.name());
  }
  const auto restarting = [this] {
    Allow(NEGOTIATION);
    for (SerialOperator& user : crew_.serial) user.ExpectGap(CORE_RESTART);
  };
  restarting();
  asker.AskToRestart(restarting);
  return text("from ", asker.name());
}

}  // namespace zmx::test::campaign
