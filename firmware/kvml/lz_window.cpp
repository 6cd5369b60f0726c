/*
 * Turns plain bytes into copy and literal records and back, against a history of the latest plain
 * bytes. The encoder writes a copy whenever the next byte occurs within reach, and otherwise a run
 * of literals. The decoder keeps the record it is in, so its output may fill up at any byte. Both
 * sides add the same bytes to their histories, which makes a distance mean the same to each.
 */
#include "kvml/lz_window.h"

#include "base/bytes.h"

namespace zmx {
namespace {

using enum CodecStep::Status;

constexpr size_t COUNT_SIZE = 2;
// The largest positive s16, as a run's length shares its field with negated distances.
constexpr size_t MAX_LITERAL_RUN = 32767;
constexpr size_t MAX_MATCH_LENGTH = 65535;
constexpr size_t MAX_SEARCH_DISTANCE = 32766;

// A literal run gives way to a reference once this many bytes have been seen before.
constexpr size_t RUN_ENDING_MATCH = 4;

void remember(LzWindow& window, u8 byte) {
  if (window.history.full()) window.history.Discard(1);
  window.history.Push(byte);
}

u8 recall(const LzWindow& window, size_t distance) {
  return window.history[window.history.size() - distance];
}

struct Match {
  size_t distance = 0;
  size_t length = 0;
};

// The nearest of the longest earlier copies of the text at `start`. The history comes just before the text.
Match longest_match(const LzWindow& window, std::span<const u8> text, size_t start, size_t max_length) {
  const size_t limit = std::min(max_length, text.size() - start);
  const size_t reach = std::min(window.history.size() + start, MAX_SEARCH_DISTANCE);
  Match best;
  for (size_t distance = 1; distance <= reach && best.length < limit; ++distance) {
    size_t at = start;
    // A copy may run into the text being matched: for `aaaa` after one `a`, distance 1 gives
    // length 4.
    while (at < start + limit &&
           text[at] == (at >= distance ? text[at - distance] : recall(window, distance - at)))
      ++at;
    if (at - start > best.length) best = {distance, at - start};
  }
  return best;
}

// The first byte is new, so no match can include it.
size_t literal_run(const LzWindow& window, std::span<const u8> text) {
  const size_t limit = std::min(text.size(), MAX_LITERAL_RUN);
  // Four known bytes end the run just before the last of them: in `xABCD`, with `ABCD` seen
  // before, the run is `xABC` and the next record starts at `D`.
  for (size_t last = RUN_ENDING_MATCH; last < limit; ++last)
    if (longest_match(window, text, last + 1 - RUN_ENDING_MATCH, RUN_ENDING_MATCH).length == RUN_ENDING_MATCH)
      return last;
  return limit;
}

// Returns how much of the text the record stands for; 0 when it had better wait for an empty buffer.
size_t write_record(const LzWindow& window, std::span<const u8> text, BigEndianWriter& out) {
  if (const Match match = longest_match(window, text, 0, MAX_MATCH_LENGTH); match.length > 0) {
    out.U16(static_cast<u16>(-match.distance)).U16(static_cast<u16>(match.length));
    return match.length;
  }
  const size_t wanted = literal_run(window, text);
  const size_t length = std::min(wanted, out.Remaining() - COUNT_SIZE);
  // In an empty buffer a run is cut to fit, as waiting would never give it more room.
  if (length < wanted && out.Position() > 0) return 0;
  out.U16(static_cast<u16>(length)).Bytes(text.first(length));
  return length;
}

// Takes nothing until the record's whole head is there.
CodecStep::Status begin_record(LzWindow& window, BigEndianReader& in) {
  BigEndianReader head(in.Rest());
  const s32 count = static_cast<s16>(head.U16());
  const u32 length = count < 0 ? head.U16() : static_cast<u32>(count);
  const u32 distance = count < 0 ? static_cast<u32>(-count) : 0;
  // `in` has not moved yet, so a cut head is read again from its start. FF FD 00 05 gives distance
  // 3 and length 5.
  if (!head.Ok()) return PARTWAY;
  if (length == 0 || distance > window.history.size()) return INVALID;

  in.Skip(head.Position());
  window.remaining = length;
  window.distance = distance;
  return COMPLETE;
}

CodecStep::Status continue_record(LzWindow& window, BigEndianReader& in, BigEndianWriter& out) {
  const bool literal = window.distance == 0;
  for (; window.remaining > 0; --window.remaining) {
    if (out.Remaining() == 0 || (literal && in.Remaining() == 0)) return PARTWAY;
    const u8 byte = literal ? in.U8() : recall(window, window.distance);
    out.U8(byte);
    // Remembered before the next recall, so after `ab` a distance of 2 and a length of 5 give
    // `ababa`.
    remember(window, byte);
  }
  return COMPLETE;
}

}  // namespace

void lzwin_init_encoder(LzWindow& window) { window.history.Clear(); }

CodecStep lzwin_encode(LzWindow& window, std::span<const u8> in, std::span<u8> out) {
  BigEndianReader plain(in);
  BigEndianWriter coded(out);
  while (plain.Remaining() > 0 && coded.Remaining() >= LZ_MIN_BUFFER) {
    const size_t length = write_record(window, plain.Rest(), coded);
    if (length == 0) break;
    // Only after the record is written, since the search takes the history to end where the text
    // begins.
    for (const u8 byte : plain.Bytes(length)) remember(window, byte);
  }
  return {plain.Position(), coded.Position()};
}

void lzwin_init_decoder(LzWindow& window) {
  window.history.Clear();
  // `distance` needs no reset, as `begin_record` sets it together with `remaining`.
  window.remaining = 0;
}

CodecStep lzwin_decode(LzWindow& window, std::span<const u8> in, std::span<u8> out) {
  BigEndianReader coded(in);
  BigEndianWriter plain(out);
  CodecStep::Status status = COMPLETE;
  while (status == COMPLETE && (window.remaining > 0 || coded.Remaining() > 0))
    status = window.remaining > 0 ? continue_record(window, coded, plain) : begin_record(window, coded);
  return {coded.Position(), plain.Position(), status};
}

}  // namespace zmx
