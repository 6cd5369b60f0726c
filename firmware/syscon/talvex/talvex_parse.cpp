// The lines that carry one request or answer.
#include "syscon/talvex/talvex_codec.h"
#include "syscon/talvex/talvex_cursor.h"

namespace zmx {
namespace {

void parse_destination(TalvexCursor& in, TalvexRoute& route) {
  route.levels = in.ParseLevels();
  route.destination = in.ParseIndex();
}

// Only 0 means none: the number that would become SC_NONE must not clear a route.
TSrcDest parse_source(TalvexCursor& in) {
  // On the wire 1 is source 0.
  const u16 number = in.ParseDecimal();
  in.Require(number != SC_NONE + 1);
  return number == 0 ? SC_NONE : static_cast<TSrcDest>(number - 1);
}

void parse_route(TalvexCursor& in, TTalvexMessage& message) {
  parse_destination(in, message.route);
  in.Expect(',');
  message.route.source = parse_source(in);
}

void parse_tally(TalvexCursor& in, TTalvexMessage& message) {
  // A destination, a separator and a source need more than one character, so with fewer than two
  // left this is a bare acknowledgement, and the route stays untouched.
  if (in.Rest().size() < 2) {
    message.kind = TALVEX_ACK;
    return;
  }
  parse_destination(in, message.route);
  in.ParseCharacter();  // Peers differ in their separator.
  message.route.source = parse_source(in);
}

void parse_interrogate(TalvexCursor& in, TTalvexMessage& message) {
  parse_destination(in, message.route);
  // Text after the first destination makes this a list. The route then holds only the first entry,
  // and the list has to be read from the line itself.
  if (!in.AtEnd()) message.kind = TALVEX_MULTI_INTERROGATE;
}

void parse_lock(TalvexCursor& in, TTalvexMessage& message) {
  message.lock = in.ParseLetter<TalvexLock>(TALVEX_LOCK_LETTERS);
  message.number = in.ParseOrdinal();
  // Only a state carries a value: ".BA5,255" gives number 5 and value 255, which is TALVEX_LOCKED.
  if (message.lock == TalvexLock::STATE) {
    in.Expect(',');
    message.value = in.ParseDecimal();
  } else if (message.lock == TalvexLock::INTERROGATE && !in.AtEnd()) {
    message.kind = TALVEX_MULTI_LOCK_INTERROGATE;
  } else {
    // A lock or unlock names one destination. ".BL5-8" is refused here, where it would otherwise
    // lock 5 alone.
    in.Require(in.AtEnd());
  }
}

void parse_read_name(TalvexCursor& in, TTalvexMessage& message) {
  message.name_kind = in.ParseLetter<TalvexName>(TALVEX_NAME_LETTERS);
  message.index = in.ParseIndex();
}

void parse_write_name(TalvexCursor& in, TTalvexMessage& message) {
  parse_read_name(in, message);
  in.Expect(',');
  in.Require(!in.AtEnd());
  message.name.Assign(in.Rest());
}

void parse_keyword(TalvexCursor& in, TTalvexMessage& message) {
  TalvexKeyword& keyword = message.keyword;
  // A text that does not fit is refused, not shortened. Its limit of 63 characters also lets each
  // offset fit into a u8.
  in.Require(!in.AtEnd() && keyword.text.Assign(in.Rest()));
  const std::string_view text = keyword.text.view();
  // Each argument starts behind a comma: "NAME,1,2" stores offsets 5 and 7. A comma at the very
  // end starts none, and those after the tenth are not recorded, so argument_count stops at 10.
  // Offsets stay right when the message is copied, as pointers into the text would not.
  for (size_t start = 1; start < text.size(); ++start) {
    if (text[start - 1] == ',' && keyword.argument_count < TalvexKeyword::MAX_ARGUMENTS)
      keyword.argument_starts[keyword.argument_count++] = static_cast<u8>(start);
  }
}

void parse_salvo_list(TalvexCursor& in, TTalvexMessage& message) {
  using enum TalvexSalvoList;
  message.salvo_list = in.ParseLetter<TalvexSalvoList>(TALVEX_SALVO_LIST_LETTERS);
  if (message.salvo_list == ADD) {
    parse_route(in, message);
    // A salvo entry needs a real source, so the 0 that a take accepts as "none" fails here.
    in.Require(message.route.source != SC_NONE);
    return;
  }
  // Without a number these two leave TALVEX_NO_NUMBER in place, which tells the handler that none
  // was given. The other kinds always read one.
  const bool number_optional = message.salvo_list == CURRENT || message.salvo_list == LENGTH;
  if (in.AtDigit() || !number_optional) message.number = in.ParseDecimal();
}

void parse_hex(TalvexCursor& in, TTalvexMessage& message) { message.value = in.ParseHex(); }
void parse_salvo(TalvexCursor& in, TTalvexMessage& message) { message.number = in.ParseDecimal(); }
// Only an empty list is refused at this point; its items are parsed when the message is carried
// out.
void parse_multi_take(TalvexCursor& in, TTalvexMessage& /*message*/) { in.Require(!in.AtEnd()); }
void parse_nothing(TalvexCursor& /*in*/, TTalvexMessage& /*message*/) {}

struct Form {
  char letter;
  TTalvexKind kind;  // Unless the fields turn out to be those of another.
  void (*parse)(TalvexCursor&, TTalvexMessage&);
};

constexpr Form FORMS[] = {
    {'S', TALVEX_TAKE, parse_route},
    {'U', TALVEX_UPDATE, parse_route},
    {'A', TALVEX_TALLY, parse_tally},
    {'I', TALVEX_INTERROGATE, parse_interrogate},
    {'B', TALVEX_LOCK, parse_lock},
    {'F', TALVEX_SALVO, parse_salvo},
    {'M', TALVEX_MULTI_TAKE, parse_multi_take},
    {'R', TALVEX_READ_NAME, parse_read_name},
    {'W', TALVEX_WRITE_NAME, parse_write_name},
    {'Q', TALVEX_SALVO_LIST, parse_salvo_list},
    {'&', TALVEX_KEYWORD, parse_keyword},
    {'$', TALVEX_KEYWORD, parse_keyword},
    {'#', TALVEX_HEX, parse_hex},
    {'P', TALVEX_POLL, parse_nothing},
    {'E', TALVEX_ERROR, parse_nothing},
};

}  // namespace

std::optional<TTalvexMessage> CTalvexCodec::ParseMessage(std::string_view line) {
  TalvexCursor in(line);
  in.Expect('.');
  const Form* form = std::ranges::find(FORMS, in.ParseCharacter(), &Form::letter);
  if (form == std::end(FORMS)) return std::nullopt;

  // The message keeps a view of the line, so the caller's text must outlive it.
  TTalvexMessage message{.kind = form->kind, .line = line};
  form->parse(in, message);
  // Success is judged only after the parser has run, so fields already filled by a failing line
  // never reach a caller.
  if (!in.Ok()) return std::nullopt;
  return message;
}

}  // namespace zmx
