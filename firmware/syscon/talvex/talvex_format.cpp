// The lines that the core sends.
#include <limits>

#include "syscon/talvex/talvex_codec.h"

namespace zmx {
namespace {

void FormatLevels(TalvexText& text, TLevel levels) {
  for (size_t level = 0; level < std::numeric_limits<TLevel>::digits; ++level) {
    if ((levels >> level & 1) != 0) text.Append(LEVEL_LETTERS[level]);
  }
}

void format_destination(TalvexText& text, std::string_view command, const TalvexRoute& route) {
  text.Assign(command);
  FormatLevels(text, route.levels);
  text.AppendFormat("%03d", route.destination + 1);
}

void format_route(TalvexText& text, std::string_view command, const TalvexRoute& route) {
  // Peers know the number below SC_NONE as no source too.
  const bool no_source = route.source == SC_NONE || route.source == SC_NONE - 1;
  format_destination(text, command, route);
  text.AppendFormat(",%03d", no_source ? 0 : route.source + 1);
}

void format_lock(TalvexText& text, const TTalvexMessage& message) {
  text.Format(".B%c%03d", TALVEX_LOCK_LETTERS[static_cast<size_t>(message.lock)], message.number);
  if (message.lock == TalvexLock::STATE) text.AppendFormat(",%03u", message.value);
}

void format_name(TalvexText& text, const TTalvexMessage& message) {
  text.Format(".RA%c%03d,%s", TALVEX_NAME_LETTERS[static_cast<size_t>(message.name_kind)], message.index + 1,
              message.name.c_str());
}

}  // namespace

TalvexText CTalvexCodec::FormatMessage(const TTalvexMessage& message) {
  TalvexText text;
  switch (message.kind) {
    case TALVEX_TAKE:
      format_route(text, ".S", message.route);
      break;
    case TALVEX_UPDATE:
      format_route(text, ".U", message.route);
      break;
    case TALVEX_TALLY:
      format_route(text, ".A", message.route);
      break;
    case TALVEX_INTERROGATE:
      format_destination(text, ".I", message.route);
      break;
    case TALVEX_LOCK:
      format_lock(text, message);
      break;
    case TALVEX_READ_NAME:
      format_name(text, message);
      break;
    case TALVEX_SALVO:
      text.Format(".F%03d", message.number);
      break;
    case TALVEX_ACK:
      text.Assign(".A");
      break;
    case TALVEX_ERROR:
      text.Assign(".E");
      break;
    case TALVEX_HEX:
      if (message.value == TALVEX_KEEP_ALIVE) text.Assign(".#01");
      break;
    default:
      break;
  }
  if (!text.empty()) text.Append('\r');
  return text;
}

}  // namespace zmx
