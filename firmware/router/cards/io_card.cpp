#include "router/cards/io_card.h"

#include "board/switch/ethernet_switch.h"
#include "kernel/time_base.h"
#include "router/cards/card_registers.h"
#include "router/cards/flink_router.h"

namespace zmx {
namespace {

constexpr u16 DEFAULT_MAXIMUM = 60;

}  // namespace

TemperatureSample CFLinkZMXIoCard::GetCardTemperatureSample() const {
  if (IsPresent()) {
    const u16 degrees = published_temperature_;
    return {over_temperature_ || degrees == 0 ? TemperatureSample::UNSAFE : degrees, sample_time_};
  }
  // A network link shows that the slot holds a card with power, although it does not answer.
  const std::optional<SwitchPort> port = switch_find_card_port(GetCardNumber());
  const bool powered = port && switch_port_link_up(*port);
  return {powered ? TemperatureSample::UNSAFE : TemperatureSample::NO_READING, sample_time_};
}

void CFLinkZMXIoCard::ResetTemperature() {
  temperature_ = 0;
  maximum_ = DEFAULT_MAXIMUM;
  last_reading_hot_ = false;
  over_temperature_ = false;
}

void CFLinkZMXIoCard::SetMaximum(u16 maximum) { maximum_ = maximum != 0 ? maximum : DEFAULT_MAXIMUM; }

void CFLinkZMXIoCard::ReadTemperatureAndMaximum(u16 temperature_register) {
  std::array<u16, 2> registers{};
  if (!ReadBlock(REG_TYPE_STATUS, temperature_register, registers)) return;
  const auto [temperature, maximum] = registers;
  temperature_ = temperature;
  SetMaximum(maximum);
  if (temperature_ >= maximum_) over_temperature_ = true;
}

// One hot reading may be a glitch, and is not believed until a second follows it.
void CFLinkZMXIoCard::AcceptTemperature(u16 reading) {
  sample_time_ = tb_now_ms32();
  if (requested_maximum_ != 0) SetMaximum(requested_maximum_);

  const bool hot = reading >= maximum_;
  if (!hot) {
    temperature_ = reading;
    if (reading + owner().GetTemperatureTolerance() <= maximum_) over_temperature_ = false;
  } else if (last_reading_hot_) {
    temperature_ = reading;
    over_temperature_ = true;
  }
  last_reading_hot_ = hot;
}

}  // namespace zmx
