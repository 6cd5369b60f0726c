#include "syscon/talvex/talvex_codec.h"

#include "syscon/talvex/talvex_fields.h"

namespace zmx {
namespace {

constexpr size_t LONGEST_KEYWORD_TEXT = 63;
constexpr size_t LONGEST_NAME = 19;

using Message = TTalvexMessage;

char one_of(TalvexFields& in, std::string_view letters) {
  const char letter = in.Any();
  in.Require(letters.find(letter) != std::string_view::npos);
  return letter;
}

Message crosspoint(TalvexFields& in, TTalvexKind kind) {
  Message message{.kind = kind, .levels = in.ParseLevels().value_or(0)};
  message.destination = in.ParseOrdinal();
  const char separator = in.Any();
  in.Require(separator == ',' || kind == TALVEX_TALLY);  // Peers answer with any.
  message.source = in.ParseSource();
  return message;
}

Message interrogate(TalvexFields& in) {
  const std::string_view list = in.Rest();
  const TLevel levels = in.ParseLevels().value_or(0);
  const TSrcDest destination = in.ParseOrdinal();
  if (!in.AtEnd()) return {.kind = TALVEX_MULTI_INTERROGATE, .text = list};
  return {.kind = TALVEX_INTERROGATE, .destination = destination, .levels = levels};
}

Message lock(TalvexFields& in) {
  Message message{.kind = TALVEX_LOCK, .letter = one_of(in, "ULIA")};
  const std::string_view list = in.Rest();
  message.destination = in.ParseOrdinal();
  if (message.letter == 'I' && !in.AtEnd()) return {.kind = TALVEX_MULTI_LOCK_INTERROGATE, .text = list};
  in.Require(message.letter == 'A' ? in.Take(',') : in.AtEnd());
  if (message.letter == 'A') message.number = in.ParseDecimal();
  return message;
}

Message salvo_list(TalvexFields& in) {
  const char letter = one_of(in, "CRSDFL");
  Message message = letter == 'S' ? crosspoint(in, TALVEX_SALVO_LIST) : Message{.kind = TALVEX_SALVO_LIST};
  message.letter = letter;
  in.Require(message.source != SC_NONE);
  const bool number_is_optional = letter == 'C' || letter == 'L';
  if (letter != 'S' && (in.AtDigit() || !number_is_optional)) message.number = in.ParseDecimal();
  return message;
}

Message name(TalvexFields& in, TTalvexKind kind) {
  Message message{.kind = kind, .letter = one_of(in, "LSDMTE")};
  message.destination = in.ParseOrdinal();
  if (kind == TALVEX_WRITE_NAME) {
    in.Require(in.Take(',') && !in.AtEnd());
    message.text = in.Rest().substr(0, LONGEST_NAME);
  }
  return message;
}

Message with_text(TalvexFields& in, TTalvexKind kind, size_t longest) {
  in.Require(!in.AtEnd() && in.Rest().size() <= longest);
  return {.kind = kind, .text = in.Rest()};
}

Message command(TalvexFields& in) {
  switch (in.Any()) {
    case '#':
      return {.kind = TALVEX_HEX, .number = in.ParseHex()};
    case '$':
    case '&':
      return with_text(in, TALVEX_KEYWORD, LONGEST_KEYWORD_TEXT);
    case 'A':
      return in.Rest().size() < 2 ? Message{.kind = TALVEX_ACK} : crosspoint(in, TALVEX_TALLY);
    case 'B':
      return lock(in);
    case 'E':
      return {.kind = TALVEX_ERROR};
    case 'F':
      return {.kind = TALVEX_SALVO, .number = in.ParseDecimal()};
    case 'I':
      return interrogate(in);
    case 'M':
      return with_text(in, TALVEX_MULTI_TAKE, SIZE_MAX);
    case 'P':
      return {.kind = TALVEX_POLL};
    case 'Q':
      return salvo_list(in);
    case 'R':
      return name(in, TALVEX_READ_NAME);
    case 'S':
      return crosspoint(in, TALVEX_TAKE);
    case 'U':
      return crosspoint(in, TALVEX_UPDATE);
    case 'W':
      return name(in, TALVEX_WRITE_NAME);
    default:
      in.Require(false);
      return {.kind = TALVEX_ERROR};
  }
}

void FormatLevels(TalvexLine& line, TLevel levels) {
  for (u32 level = 0; levels >> level != 0; ++level)
    if (has_level(levels, level)) line.Append(LEVEL_LETTERS[level]);
}

void format_destination(TalvexLine& line, char letter, const Message& message) {
  line.Format(".%c", letter);
  FormatLevels(line, message.levels);
  line.AppendFormat("%03d", message.destination + 1);
}

void format_crosspoint(TalvexLine& line, char letter, const Message& message) {
  const bool has_source = message.source != SC_NONE && message.source != SC_NONE - 1;
  format_destination(line, letter, message);
  line.AppendFormat(",%03d", has_source ? message.source + 1 : 0);
}

}  // namespace

std::optional<TTalvexMessage> CTalvexCodec::ParseMessage(std::string_view line) {
  TalvexFields in(line);
  in.Require(in.Take('.'));
  const Message message = command(in);
  return in.Ok() ? std::optional(message) : std::nullopt;
}

TalvexLine CTalvexCodec::FormatMessage(const TTalvexMessage& message) {
  TalvexLine line;
  const u32 number = message.number.value_or(0);
  switch (message.kind) {
    case TALVEX_HEX:
      if (number == TALVEX_KEEP_ALIVE) line.Assign(".#01");
      break;
    case TALVEX_ACK:
      line.Assign(".A");
      break;
    case TALVEX_ERROR:
      line.Assign(".E");
      break;
    case TALVEX_TALLY:
      format_crosspoint(line, 'A', message);
      break;
    case TALVEX_UPDATE:
      format_crosspoint(line, 'U', message);
      break;
    case TALVEX_TAKE:
      format_crosspoint(line, 'S', message);
      break;
    case TALVEX_INTERROGATE:
      format_destination(line, 'I', message);
      break;
    case TALVEX_LOCK:
      line.Format(".B%c%03d", message.letter, message.destination + 1);
      if (message.letter == 'A') line.AppendFormat(",%03d", number);
      break;
    case TALVEX_READ_NAME:
      line.Format(".RA%c%03d,", message.letter, message.destination + 1);
      line.Append(message.text.substr(0, LONGEST_NAME));
      break;
    case TALVEX_SALVO:
      line.Format(".F%03d", number);
      break;
    default:
      break;
  }
  if (!line.empty()) line.Append('\r');
  return line;
}

}  // namespace zmx
