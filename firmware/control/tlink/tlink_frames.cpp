#include "control/tlink/tlink_frames.h"

#include "base/assert.h"

namespace zmx {
namespace {

constexpr u16 NARROW_LIMIT = 1024;
constexpr u16 WIDE_LIMIT = 4096;
constexpr u8 NARROW_UPDATE = 0x81;
constexpr u8 WIDE_UPDATE = 0x82;
constexpr u8 NO_LEVEL_MARK = 3;

constexpr u8 DEFAULT_OPTIONS = 0x89;  // Without updates.
static_assert((DEFAULT_OPTIONS & TlinkLinkParameters::OPTION_UPDATES) == 0);
constexpr u8 END_OF_CROSSPOINTS = 0xFF;

// What the slave says of itself, by the master's question.
struct IdentityAnswer {
  u8 query;
  std::array<u8, 4> data;
};
constexpr IdentityAnswer IDENTITY_ANSWERS[] = {
    {1, {0xD1, 0x30, 0x01, 0x00}},
    {2, {0xD2, 0x01, 0x00, 0x00}},
    {3, {0xD3, 0x00, 0x00, 0x00}},
};

constexpr u16 level_bit(u32 index) { return index < 16 ? static_cast<u16>(1 << index) : 0; }
constexpr u8 low_byte(u32 value) { return static_cast<u8>(value); }

}  // namespace

std::optional<TlinkRequest> parse_tlink_request(std::span<const u8> message) {
  if (message.size() < TLINK_MIN_LENGTH) return std::nullopt;
  BigEndianReader in(message.first(message.size() - 1));
  return TlinkRequest{.command = static_cast<TlinkCommand>(in.U8()),
                      .broadcast = in.U8() == TLINK_BROADCAST_ADDRESS,
                      .data = in.Rest()};
}

u16 TlinkLinkParameters::LevelMask() const {
  u16 mask = 0;
  for (const u8 level : levels) {
    if (level != 0) mask |= level_bit(level - 1u);
  }
  return mask;
}

// Fields that the frame is too short for read as 0.
TlinkLinkParameters parse_tlink_link_parameters(std::span<const u8> data) {
  TlinkLinkParameters parameters;
  BigEndianReader in(data);
  in.Skip(1);
  parameters.wide = in.U16() > NARROW_LIMIT;  // The size of the master's matrix.
  in.Skip(6);
  in.Skip(in.U8());
  parameters.options = in.Remaining() != 0 ? in.U8() : DEFAULT_OPTIONS;
  for (u8& level : parameters.levels) {
    level = in.U8();
    if (level == 0) break;
  }
  return parameters;
}

std::optional<TlinkCrosspoint> read_tlink_crosspoint(BigEndianReader& in) {
  const u8 high_nibbles = in.U8();
  const u8 destination = in.U8();
  const u8 source = in.U8();
  const u8 level = in.U8();
  if (!in.Ok() || high_nibbles == END_OF_CROSSPOINTS) return std::nullopt;
  return TlinkCrosspoint{.destination = static_cast<TSrcDest>((high_nibbles & 0x0F) << 8 | destination),
                         .source = static_cast<TSrcDest>((high_nibbles & 0xF0) << 4 | source),
                         .level_bits = level_bit(level)};
}

size_t write_tlink_frame(std::span<u8> frame, u8 start, u8 command, u8 address, std::span<const u8> data) {
  BigEndianWriter out(frame);
  out.U8(start);
  if (start == TLINK_START_COUNTED) out.U8(static_cast<u8>(TLINK_MIN_LENGTH + data.size()));
  out.U8(command).U8(address).Bytes(data);

  u8 sum = 0;
  for (const u8 byte : out.Written().subspan(1)) sum += byte;
  out.U8(sum);
  ZMX_ASSERT(out.Ok());
  return out.Position();
}

TlinkAnswer::TlinkAnswer(TlinkCommand command, u8 address, std::initializer_list<u8> data) {
  const auto length = static_cast<u8>(TLINK_MIN_LENGTH + data.size());
  u8 start = TLINK_START_COUNTED;
  if (length == tlink_fixed_length(TLINK_START_SHORT))
    start = TLINK_START_SHORT;
  else if (length == tlink_fixed_length(TLINK_START_ROUTE))
    start = TLINK_START_ROUTE;
  size_ = write_tlink_frame(bytes_, start, static_cast<u8>(command), address,
                            std::span(data.begin(), data.size()));
}

// No source is all ones, in as many bits as the form has.
std::optional<TlinkAnswer> tlink_update(u8 address, bool wide, TSrcDest destination, TSrcDest source,
                                        u8 link_level) {
  const u16 limit = wide ? WIDE_LIMIT : NARROW_LIMIT;
  if (source == NO_SOURCE) source = limit - 1;
  if (destination >= limit || source >= limit) return std::nullopt;

  const u8 level_index = low_byte(link_level - 1u);
  const u32 destination_high = destination >> 8;
  const u32 source_high = source >> 8;
  if (wide) {
    return TlinkAnswer(TlinkCommand::UPDATE, address,
                       {WIDE_UPDATE, low_byte(destination), low_byte(source_high << 4 | destination_high),
                        low_byte(source), level_index, link_level == 0 ? NO_LEVEL_MARK : u8{0}});
  }
  return TlinkAnswer(TlinkCommand::UPDATE, address,
                     {NARROW_UPDATE, low_byte(destination), low_byte(source),
                      low_byte(destination_high << 6 | source_high << 4 | (level_index & 3))});
}

TlinkAnswer tlink_empty_update(u8 address) { return {TlinkCommand::UPDATE, address, {0, 0, 0, 0}}; }

std::optional<TlinkAnswer> tlink_identity(u8 address, std::span<const u8> data) {
  BigEndianReader in(data);
  in.Skip(1);
  const u8 query = in.U8();
  for (const IdentityAnswer& known : IDENTITY_ANSWERS) {
    if (query == known.query)
      return TlinkAnswer(TlinkCommand::IDENTITY, address,
                         {known.data[0], known.data[1], known.data[2], known.data[3]});
  }
  if (query <= 5 || (query >= 0x80 && query <= 0x83)) return std::nullopt;
  return TlinkAnswer(TlinkCommand::NAK, address);
}

}  // namespace zmx
