// The console pages of the cards: what they are, and what they last reported. They take no lock.
#include "board/switch/ethernet_switch.h"
#include "kernel/print.h"
#include "router/cards/signal_status.h"
#include "router/cards/zmx_router.h"

namespace zmx {
namespace {

using Cell = BoundedString<9>;

Cell number_cell(u16 number) {
  Cell cell;
  cell.Format("%04d", number);
  return cell;
}

Cell rate_cell(u16 rate) {
  if (rate == RATE_NO_LOCK) return Cell("No Lock");
  return rate == RATE_UNDETERMINED ? Cell("Undet.") : number_cell(rate);
}

// A row for each card and a cell for each channel. An output card's second 18 channels get a line of their
// own, in which `second_gap` follows each cell.
template <typename Cards, typename CellOf>
void print_signal_page(size_t frame, const Cards& cards, int channels, const char* second_gap,
                       CellOf cell_of) {
  printf("Frame %2d\n", static_cast<int>(frame + 1));
  puts("Card 0001 0002 0003 0004 0005 0006 0007 0008 0009 0010 0011 0012 0013 0014 0015 0016 0017 0018");
  for (const auto& card : cards) {
    printf("%02d   ", card.GetIndex() + 1);
    for (int channel = 0; channel < channels; ++channel) {
      if (channel == MAX_ZMXIO_OUTPUTS) printf("\n     ");
      const Cell cell = card.IsPresent() ? cell_of(card, channel) : Cell("----");
      printf("%s%s", cell.c_str(), channel < MAX_ZMXIO_OUTPUTS ? " " : second_gap);
    }
    putchar('\n');
  }
}

void print_option(u8 option) {
  if (option == 0) return;
  if ((option & OPTION_REDUNDANCY_LOW) != 0) {
    printf("RL ");
  } else if ((option & OPTION_REDUNDANCY_MEDIUM) != 0) {
    printf("RM ");
  } else if ((option & OPTION_REDUNDANCY_HIGH) != 0) {
    printf("RH ");
  }
  printf("%s", (option & OPTION_REDUNDANCY_OR_MONITOR) != 0 ? "Red or Mon " : "Red & Mon");
}

void print_capability(const CardCapability& card) {
  printf(" [(");
  if ((card.card_class & CARD_CLASS_INPUT) != 0) printf("IP:%d ", card.inputs);
  if ((card.card_class & CARD_CLASS_OUTPUT) != 0) printf("OP:%d ", card.outputs);
  if ((card.card_class & CARD_CLASS_CROSSPOINT) != 0) printf("XPT:%dx%d ", card.inputs, card.outputs);
  if ((card.card_class & CARD_CLASS_MONITOR) != 0) printf("MON:%dx%d", card.inputs, card.outputs);
  printf(")(");
  if ((card.standards & CAPABILITY_SD) != 0) printf("SD ");
  if ((card.standards & CAPABILITY_HD) != 0) printf("HD ");
  if ((card.standards & CAPABILITY_3G) != 0) printf("3G");
  printf(")(");
  print_option(card.option);
  printf(")]");
}

void print_card_info(const CFLinkObject& card, u16 departures, bool own_frame) {
  printf("%d:  0x%02x       ", card.GetFrame() + 1, card.GetCardNumber());
  if (const std::optional<SwitchPort> port = switch_find_card_port(card.GetCardNumber())) {
    const char* link = switch_port_link_up(*port) ? "up" : "down";
    printf("%03d\t    %s", departures, own_frame ? link : "----");
  } else {
    printf("out of range");
  }
  if (card.IsPresent()) {
    printf("    %s", card.GetName());
    print_capability(card.GetCapability());
  }
  putchar('\n');
}

void print_address(const std::array<u8, 4>& address, const char* gap) {
  printf("%3d.%3d.%3d.%3d%s", address[0], address[1], address[2], address[3], gap);
}

void print_card_addresses(const CFLinkObject& card) {
  const auto settings = (card.IsPresent() ? card.GetNetSettings() : std::nullopt).value_or(CardNetSettings{});
  printf("0x%2x ", card.GetCardNumber());
  print_address(settings.ip, " ");
  print_address(settings.mask, "  ");
  print_address(settings.gateway, "  ");
  print_address(settings.broadcast, "  ");
  puts(card.GetName());
}

void print_voltages(const CFLinkZMXXpt& card) {
  printf("Frame %2d: xpt %u:", card.GetFrame() + 1, card.GetIndex());
  for (size_t supply = 0; supply < CFLinkZMXXpt::SUPPLIES; ++supply) {
    const u32 millivolts = card.GetMillivolts(supply);
    card.IsPresent() ? printf(" %u.%03u", millivolts / 1000, millivolts % 1000) : printf(" -----");
  }
  putchar('\n');
}

void print_sensors(const CFLinkZMXXpt& card) {
  printf("Frame %2d: xpt %-2d:", card.GetFrame() + 1, card.GetIndex());
  for (size_t sensor = 0; sensor < CFLinkZMXXpt::SENSORS; ++sensor)
    card.IsPresent() ? printf(" %7u", card.GetTemperature(sensor)) : printf(" missing");
  putchar('\n');
}

// The upper (0) or the lower (1) half of the frame.
template <typename Cards>
void print_shelf_temperatures(const char* kind, const Cards& cards, size_t half) {
  const auto shelf = std::span(cards).subspan(half * cards.size() / 2, cards.size() / 2);
  printf("Frame %2d: %-6s:", shelf[0].GetFrame() + 1, kind);
  for (const CFLinkObject& card : shelf)
    card.IsPresent() ? printf(" %2u", card.GetCardTemperature()) : printf(" --");
  putchar('\n');
}

}  // namespace

void CZMXRouter::PrintFLinkCardInfo() const {
  puts("F-Link Card Information");
  puts("    Card       Departures  Net Link\tCard Name");
  for (size_t frame = 0; frame < m_nMaxFrames; ++frame) {
    for (size_t number = 0; number < m_nMaxFLinkCard; ++number)
      print_card_info(*cards_[frame][number], departures_[frame][number], frame == own_frame_);
  }
}

void CZMXRouter::PrintCardIpTable() const {
  puts("F-Link Card Information");
  puts("Card    IP Address    Net Mask        Gateway       Broadcast Address    Card Type");
  for (size_t frame = 0; frame < m_nMaxFrames; ++frame) {
    for (size_t number = 0; number < m_nMaxFLinkCard; ++number) print_card_addresses(*cards_[frame][number]);
  }
}

void CZMXRouter::PrintInputStandards() const {
  const auto cell_of = [](const CFLinkZMXInput& card, int channel) {
    return rate_cell(card.GetInputRate(channel));
  };
  for (size_t frame = 0; frame < m_nMaxFrames; ++frame)
    print_signal_page(frame, input_cards_[frame], MAX_ZMXIO_INPUTS, "", cell_of);
}

void CZMXRouter::PrintOutputStandards() const {
  const auto cell_of = [](const CFLinkZMXOutput& card, int channel) {
    return card.IsBypassed(channel) ? Cell("Bypassed") : rate_cell(card.GetOutputRate(channel));
  };
  for (size_t frame = 0; frame < m_nMaxFrames; ++frame)
    print_signal_page(frame, output_cards_[frame], MAX_ZMX_CARD_OUTPUTS, "", cell_of);
}

void CZMXRouter::PrintMainXptOutputStandards() const {
  const auto cell_of = [](const CFLinkZMXOutput& card, int channel) {
    return number_cell(card.GetMainXptStandard(channel));
  };
  for (size_t frame = 0; frame < m_nMaxFrames; ++frame) {
    print_signal_page(frame, output_cards_[frame], MAX_ZMX_CARD_OUTPUTS, " ", cell_of);
    putchar('\n');
  }
}

void CZMXRouter::PrintRedXptOutputStandards() const {
  const auto cell_of = [](const CFLinkZMXOutput& card, int channel) {
    return number_cell(card.GetRedXptStandard(channel));
  };
  for (size_t frame = 0; frame < m_nMaxFrames; ++frame)
    print_signal_page(frame, output_cards_[frame], MAX_ZMX_CARD_OUTPUTS, " ", cell_of);
}

void CZMXRouter::PrintVoltages() const {
  printf("%16s %-5s %-5s %-5s\n", "", "1V2", "2V5", "3V3");
  for (size_t frame = 0; frame < m_nMaxFrames; ++frame) {
    for (const CFLinkZMXXpt& card : xpt_cards_[frame]) print_voltages(card);
    putchar('\n');
  }
}

// In the order in which the cards stand in the frame, from the top.
void CZMXRouter::PrintCardTemperatures() const {
  for (size_t frame = 0; frame < m_nMaxFrames; ++frame) {
    print_shelf_temperatures("input", input_cards_[frame], 0);
    print_shelf_temperatures("output", output_cards_[frame], 0);
    for (const CFLinkZMXXpt& card : xpt_cards_[frame]) print_sensors(card);
    print_shelf_temperatures("input", input_cards_[frame], 1);
    print_shelf_temperatures("output", output_cards_[frame], 1);
    putchar('\n');
  }
}

}  // namespace zmx
