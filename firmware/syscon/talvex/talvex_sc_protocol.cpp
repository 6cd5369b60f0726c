/*
 * Adds keywords, salvo lists, names and reconfiguration to the plain protocol, and passes every
 * other message on to CTalvexProtocol. Each handler returns an Answer, from which ExecuteMessage
 * sends an acknowledgement or an error; NONE means that the handler has already replied or that
 * nothing is owed. Keywords are looked up in a table by name and argument count. The salvo chosen
 * by one message is remembered in current_salvo_ for later ones that carry no number.
 */
#include "syscon/talvex/talvex_sc_protocol.h"

#include <algorithm>

#include "base/numbers.h"
#include "syscon/protocol/protocol_manager.h"
#include "syscon/sc_main.h"

namespace zmx {
namespace {

// Display names first, then system names.
constexpr std::string_view NAME_LETTERS = "LSDMTE";
// The order must match both halves of NAME_LETTERS, since a letter's position is turned into an
// index here.
constexpr NameType NAME_TYPES[] = {NAME_LEVEL, NAME_SOURCE, NAME_DESTINATION};

}  // namespace

// What follows each comma but a last one. It keeps offsets, not pointers, so that a copy reads its own text.
struct CTalvexScProtocol::Arguments {
  // "MONSRC,3,12" gives a count of 2 and starts of 7 and 9. Only two starts are kept, but count
  // goes on rising, so a line with too many arguments matches no keyword.
  explicit Arguments(std::string_view line) : text(line) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      if (text.view()[i] != ',') continue;
      if (count < starts.size()) starts[count] = i + 1;
      ++count;
    }
  }

  // strtoul stops at the next comma, so an argument need not be cut out of the text first. One
  // without digits reads as 0.
  u32 Decimal(size_t index) const { return strtoul(text.c_str() + starts[index], nullptr, 10); }
  u32 Device() const { return strtoul(text.c_str() + starts[0], nullptr, 16); }

  BoundedString<63> text;
  std::array<size_t, 2> starts{};
  size_t count = 0;
};

struct CTalvexScProtocol::Keyword {
  std::string_view name;
  size_t argument_count;
  // A plain function pointer, so the entries cannot capture anything and are given the protocol as
  // self. It runs only when the argument count matches, which is what makes reading starts valid.
  Answer (*run)(CTalvexScProtocol& self, const Arguments& arguments);
};

// clang-format off
constexpr CTalvexScProtocol::Keyword CTalvexScProtocol::KEYWORDS[] = {
    {"INCONTROL", 0, [](auto& self, const Arguments&) {
       return self.Reply("%s", CPlatformServices::QueryInControl() ? ".&INCONTROL,YES\r" : ".&INCONTROL,NO\r");
     }},
    {"TAKECONTROL", 0, [](auto&, const Arguments&) { return Verdict(CPlatformServices::TakeControl()); }},
    {"RELEASECONTROL", 0, [](auto&, const Arguments&) { return Verdict(CPlatformServices::ReleaseControl()); }},
    {"RECONFIGURE", 0, [](auto& self, const Arguments&) { return self.Reconfigure(); }},
    {"DEVICESTATUS", 1, [](auto& self, const Arguments& arguments) {
       // Devices are numbered in hexadecimal both ways: "1f" is read as 31 and printed as 1f again
       // in the answer.
       const u32 device = arguments.Device();
       return self.ReplyDeviceStatus(device, self.manager()->devices().GetStatus(static_cast<int>(device)));
     }},
    {"DEVICECONFIGURE", 1, [](auto& self, const Arguments& arguments) {
       return Verdict(self.manager()->devices().RequestReconfigure(static_cast<int>(arguments.Device())));
     }},
    {"SYSTEMTYPE", 0, [](auto& self, const Arguments&) { return self.Reply(".&%s,%s\r", "SYSTEMTYPE", SC_TITLE); }},
    {"SYSTEMVER", 0, [](auto& self, const Arguments&) {
       const CPlatformServices::Version version = CPlatformServices::GetVersion();
       return self.Reply(".&%s,%d,%d,%s\r", "SYSTEMVER", version.major, version.minor, version.build);
     }},
    {"MONSRC", 2, [](auto& self, const Arguments& arguments) {
       return self.TakeMonitor(&CRouterMap::GetInputMonitor, arguments);
     }},
    {"MONDST", 2, [](auto& self, const Arguments& arguments) {
       return self.TakeMonitor(&CRouterMap::GetOutputMonitor, arguments);
     }},
};
// clang-format on

void CTalvexScProtocol::Init(IStreamPortIO* port, CProtocolManager* manager) {
  // Salvos count from 1, so 0 means that none has been chosen yet.
  current_salvo_ = 0;
  CTalvexProtocol::Init(port, manager);
}

void CTalvexScProtocol::ExecuteMessage(const TTalvexMessage& message) {
  Answer answer = Answer::NONE;
  // Other hex values are left to the base classes.
  if (message.kind == TALVEX_HEX && message.number == TALVEX_RECONFIGURE) {
    answer = Reconfigure();
  } else if (message.kind == TALVEX_KEYWORD) {
    answer = ExecuteKeyword(message.text);
  } else if (message.kind == TALVEX_SALVO_LIST) {
    answer = ExecuteSalvoList(message);
  } else if (message.kind == TALVEX_READ_NAME || message.kind == TALVEX_WRITE_NAME) {
    answer = ExecuteName(message);
  } else {
    CTalvexProtocol::ExecuteMessage(message);
  }
  if (answer == Answer::ACK) SendAck();
  if (answer == Answer::ERROR) SendError();
}

CTalvexScProtocol::Answer CTalvexScProtocol::Reply(const char* format, ...) {
  BoundedString<127> line;
  va_list arguments;
  va_start(arguments, format);
  line.AppendFormatList(format, arguments);
  va_end(arguments);
  SendText(line.view());
  // NONE keeps ExecuteMessage from adding an acknowledgement, so handlers can return a Reply
  // directly. The format must bring its own carriage return, as the text is sent just as it was
  // built.
  return Answer::NONE;
}

// The answer goes first, for the port is about to be closed.
CTalvexScProtocol::Answer CTalvexScProtocol::Reconfigure() {
  SendAck();
  ScRequestReconfigure();
  return Answer::NONE;
}

CTalvexScProtocol::Answer CTalvexScProtocol::ExecuteKeyword(std::string_view text) {
  const Arguments arguments(text);
  const std::string_view first_word = text.substr(0, text.find(','));
  for (const Keyword& keyword : KEYWORDS) {
    // A keyword without arguments must be the whole text: "INCONTROL," has a count of 0, yet is
    // refused because of its comma. One with arguments is compared only up to the first comma.
    if (keyword.name == (keyword.argument_count == 0 ? text : first_word) &&
        keyword.argument_count == arguments.count)
      return keyword.run(*this, arguments);
  }
  return Answer::ERROR;
}

CTalvexScProtocol::Answer CTalvexScProtocol::ReplyDeviceStatus(u32 device, bool online) {
  return Reply(".&%s,%02x,%s\r", "DEVICESTATUS", device, online ? "ON" : "OFF");
}

bool CTalvexScProtocol::ProcessDeviceStatus(int device, int status) {
  // Status changes are announced only on ports with ProtocolCustom set; elsewhere they are
  // dropped, and the result is true either way.
  if (ProtocolCustom) ReplyDeviceStatus(static_cast<u32>(device), status != 0);
  return true;
}

CTalvexScProtocol::Answer CTalvexScProtocol::TakeMonitor(TSrcDest (CRouterMap::*monitor)(u32) const,
                                                         const Arguments& arguments) {
  const CRouterRecord* const router = manager()->local_router();
  // The subtraction is unsigned, so a source of 0 wraps to the largest u32 and is refused by the
  // same test as one that is too high.
  const u32 shown = arguments.Decimal(1) - 1;
  if (router == nullptr || shown >= SC_MAX_SOURCES) return Answer::ERROR;
  // "MONSRC,3,12" looks up the destination of input monitor 2 and routes source 11 to it, on level
  // 0 alone.
  const TSrcDest dest = (router->map.*monitor)(arguments.Decimal(0) - 1);
  return ReceiveRouteTake(static_cast<TSrcDest>(shown), dest, level_bit(0)) ? Answer::NONE : Answer::ERROR;
}

// Salvos hold the core's own numbers: the port's offsets do not apply.
CTalvexScProtocol::Answer CTalvexScProtocol::ExecuteSalvoList(const TTalvexMessage& message) {
  SalvoStore& salvos = manager()->salvos();
  // A message without a number means the salvo chosen last. An added route never brings one, so it
  // goes into that salvo.
  const u32 number = message.number.value_or(current_salvo_);
  const int salvo = static_cast<int>(number) - 1;
  // Counted before the switch, so the answers to F and L rest on what the store held when the
  // message arrived; an empty result leads to an error.
  const std::optional<u32> count = salvos.Count(salvo);
  switch (message.letter) {
    case 'C':
      // Without a number this assigns the current value to itself, and the answer reports it. With
      // one, the choice is stored and acknowledged.
      current_salvo_ = number;
      return message.number ? Answer::ACK : Reply(".QC%d\r", number);
    case 'S':
      return Verdict(salvos.Append(salvo, {message.source, message.destination, message.levels}));
    case 'F':
      FireSalvo(salvo);
      return count ? Answer::NONE : Answer::ERROR;
    case 'L':
      return count ? Reply(".QL%d,%d\r", number, *count) : Answer::ERROR;
    default:  // Reset and delete are the same.
      return Verdict(salvos.Clear(salvo));
  }
}

CTalvexScProtocol::Answer CTalvexScProtocol::ExecuteName(const TTalvexMessage& message) {
  const size_t index = NAME_LETTERS.find(message.letter);
  // Position modulo 3 gives the type and the half gives the set: T is at 4, so 4 % 3 = 1 picks
  // NAME_SOURCE, and 4 is not below 3, so it is a system name.
  const NameType type = NAME_TYPES[index % std::size(NAME_TYPES)];
  const bool display_set = index < std::size(NAME_TYPES);
  if (message.kind == TALVEX_WRITE_NAME)
    return Verdict(WriteName(type, display_set, message.destination, ScName(message.text).c_str()));

  const std::optional<ScName> name = ReadName(type, display_set, message.destination);
  if (!name) return Answer::ERROR;
  // The answer is the request with the name filled in, so the peer gets back the same letter and
  // index that it asked for.
  TTalvexMessage answer = message;
  answer.text = name->view();
  SendMessage(answer);
  return Answer::NONE;
}

}  // namespace zmx
