// The encoding and the order of names, called directly.
#include <gmock/gmock.h>

#include "manage/snmp/request.h"
#include "tests/support/snmp_manager.h"

namespace zmx::test {
namespace {

using namespace std::string_literals;

constexpr char SYSTEM_NAME[] = "1.3.6.1.2.1.1.5.0";

// Runs one build step on a buffer of the largest message size and returns a copy of the bytes
// written, since the buffer ends with the call.
template <typename Build>
std::string built(Build build) {
  std::array<u8, SNMP_MAX_MESSAGE> buffer;
  BigEndianWriter out(buffer);
  build(out);
  return std::string(zmx::text_of(out.Written()));
}

// Gives only the parser's result, which is 0 for a message it takes; what was parsed is thrown
// away.
int parse(const std::string& message) {
  snmp_pdu pdu;
  return snmp_parse_message(zmx::bytes_of(message), SNMP_VERSION_1, pdu);
}

// Name and value go in as bytes already encoded, so a test can pass a malformed one inside an
// otherwise proper request.
std::string setting(const std::string& name, const std::string& value) {
  return SnmpRequest{SnmpRequest::SET, ber::item(0x30, name + value)}.Encode();
}

TEST(SnmpCodec, NumbersAndLengthsTakeTheFewestBytes) {
  // The values sit on both sides of a change in length: 127 fits one byte but 128 needs 00 80, and
  // -128 is 80 but -129 is FF 7F. -0x800001 is the first negative number to need four bytes.
  for (const int value : {0, 127, 128, -1, -128, -129, 0x7FFF, 0x8000, -0x800001, INT32_MAX, INT32_MIN}) {
    const std::string bytes = built([&](auto& out) { ber_build_int(out, BER_INTEGER, value); });
    EXPECT_EQ(bytes, ber::integer(value));
    BigEndianReader in(zmx::bytes_of(bytes));
    EXPECT_EQ(ber_parse_int(in), value);
  }

  // With its top bit set, the number needs a zero byte in front to stay positive, so 32 bits take
  // five bytes here.
  const std::string ticks = built([](auto& out) { ber_build_unsigned(out, BER_TIME_TICKS, 0x80000001); });
  EXPECT_EQ(ticks, "\x43\x05\0\x80\0\0\x01"s);
  BigEndianReader in(zmx::bytes_of(ticks));
  EXPECT_EQ(ber_parse_unsigned(in, BER_TIME_TICKS), 0x80000001);

  // A length up to 127 is its own byte. Above that, the first byte is 80 plus the number of length
  // bytes: 128 gives 81 80 and 256 gives 82 01 00.
  const std::pair<size_t, std::string> headers[] = {
      {127, "\4\x7F"}, {128, "\4\x81\x80"}, {256, "\4\x82\1\0"s}};
  for (const auto& header : headers) {
    const std::string text(header.first, 'x');
    EXPECT_EQ(built([&](auto& out) { ber_build_string(out, BER_OCTET_STRING, zmx::bytes_of(text)); }),
              header.second + text);
  }
}

TEST(SnmpCodec, DropsWhatIsMalformedAndNamesThatWouldAliasOthers) {
  const std::string name = ber::oid(SYSTEM_NAME);
  const std::string good = setting(name, ber::text("x"));
  ASSERT_EQ(parse(good), 0);
  // Each shorter piece of the good message must fail, down to the empty one.
  for (size_t length = 0; length < good.size(); ++length)
    EXPECT_NE(parse(good.substr(0, length)), 0) << length;

  // The first byte of an encoded name holds two sub-identifiers, so a name of 128 parts is 127
  // bytes.
  const auto name_of_length = [](size_t parts) { return ber::item(BER_OID, std::string(parts - 1, 1)); };
  // These three are unusual but allowed: the longest name, the largest sub-identifier, and a
  // length of 1 spread over four bytes.
  EXPECT_EQ(parse(setting(name_of_length(128), ber::null())), 0);
  EXPECT_EQ(parse(setting(ber::oid("1.3.4294967295"), ber::null())), 0);
  EXPECT_EQ(parse(setting(name, "\4\x84\0\0\0\1x"s)), 0);

  // 4294967301 is 2^32 + 5, so cut to 32 bits it would pass for the 5 of sysName. The padding
  // follows the message, so the byte that the value claims beyond its binding is there to be read,
  // and only the binding's own end can refuse it. Literals with zero bytes inside need the s
  // suffix, or the string would stop at the first zero.
  const std::pair<const char*, std::string> cases[] = {
      {"129 sub-identifiers", setting(name_of_length(129), ber::null())},
      {"sysName, but for bit 32", setting(ber::oid("1.3.6.1.2.1.1.4294967301.0"), ber::text("x"))},
      {"unfinished sub-identifier", setting("\6\2\x2B\x81", ber::null())},
      {"indefinite length", setting(name, "\4\x80x\0\0"s)},
      {"five length bytes", setting(name, "\4\x85\0\0\0\0\1x"s)},
      {"huge length", setting(name, "\4\x84\xFF\xFF\xFF\xFFx")},
      {"value longer than its binding", setting(name, "\4\2x") + "padding"},
      {"empty integer", setting(name, "\2\0"s)},
      {"integer of five bytes", setting(name, "\2\5\0\0\0\0\1"s)},
      {"ticks above 32 bits", setting(name, "\x43\5\1\0\0\0\1"s)},
      {"address as a value", setting(name, "\x40\4\1\2\3\4")},
      {"no value", setting(name, "")},
      {"long community", SnmpRequest{.community = std::string(16, 'c')}.Encode()},
      {"version 2c", SnmpRequest{.version = 1}.Encode()},
      {"trap", SnmpRequest{SnmpRequest::TRAP}.Encode()},
      {"bulk request", SnmpRequest{SnmpRequest::GET_BULK}.Encode()},
  };
  for (const auto& [what, message] : cases) EXPECT_NE(parse(message), 0) << what;
}

TEST(SnmpCodec, SaysWhereItRanOutOfRoom) {
  snmp_pdu pdu;
  pdu.type = PDU_RESPONSE;
  pdu.community.Assign("abc");
  // The whole message is 29 bytes: outer header 4, version 3, community 5, PDU header 4, three
  // integers of 3, and the header of the empty binding list 4. The parts thus end at 4, 7, 12, 16,
  // 25 and 29. Each room but the last is one byte short of such an end, and the result tells which
  // part failed; from the PDU header on it is -7.
  const std::pair<size_t, int> cases[] = {{3, -4}, {6, -5}, {11, -6}, {15, -7}, {28, -7}, {29, 0}};
  for (const auto& [room, result] : cases) {
    std::vector<u8> buffer(room);
    BigEndianWriter out(buffer);
    EXPECT_EQ(snmp_build_message(pdu, out), result) << room;
  }
}

// Every variable reads as "v", but the contact cannot be read and the name takes nothing.
VarResult troubled_variables(snmp_value& value, VarAction action, MibVar variable, u32 /*instance*/) {
  // The refused variable depends on the action: a get of the name and a set of the contact both
  // succeed.
  if (variable == (action == VAR_GET ? MibVar::sysContact : MibVar::sysName)) return VAR_NOT_APPLIED;
  // A set leaves the value as it came, so the response carries back what was sent.
  if (action == VAR_GET) value.octets.Assign("v");
  return VAR_OK;
}

// Processing must return 0 even where the response reports an error: that error travels in the
// message. The checks are EXPECT, as ASSERT cannot be used in a function that returns a value.
std::string respond(const SnmpRequest& request) {
  snmp_pdu pdu;
  EXPECT_EQ(snmp_parse_message(zmx::bytes_of(request.Encode()), SNMP_VERSION_1, pdu), 0);
  return built([&](auto& out) { EXPECT_EQ(snmp_process_request(pdu, troubled_variables, out), 0); });
}

TEST(SnmpRequests, ConstructedLengthsAlwaysTakeTwoBytes) {
  // The lengths add up from the inside: 10 for the name and 3 for the value make 0x0D, 4 more for
  // that header 0x11, then 9 for three integers and 4 for the list header make 0x1E. Version,
  // community and PDU header add 3, 3 and 4, giving 0x28.
  EXPECT_EQ(respond({.bindings = ber::binding(SYSTEM_NAME), .community = "c", .id = -2}),
            "\x30\x82\0\x28\2\1\0\4\1c\xA2\x82\0\x1E\2\1\xFE\2\1\0\2\1\0"
            "\x30\x82\0\x11\x30\x82\0\x0D\6\x08\x2B\6\1\2\1\1\5\0\4\1v"s);
}

TEST(SnmpRequests, AnErrorComesWithTheRequestsOwnBinding) {
  using enum SnmpRequest::Type;
  using ber::binding;
  const auto system = [](const char* rest) { return "1.3.6.1.2.1.1."s + rest; };
  // Status 1 is tooBig, 2 noSuchName, 3 badValue and 5 genErr. tooBig comes with index 0 and no
  // binding, while the others return the name and value as sent, such as the 7 in a get. A
  // get-next from 3.0 passes over the contact at 4.0, which cannot be read, and lands on 5.0. A
  // request that already carries an error comes back with it unchanged.
  const struct {
    SnmpRequest request;
    SnmpResponse response;
  } cases[] = {
      {{GET, binding(system("1"))}, {2, 1, system("1"), "null"}},
      {{GET, binding(system("1.1"), ber::integer(7))}, {2, 1, system("1.1"), "7"}},
      {{GET, binding(system("1.0.0"))}, {2, 1, system("1.0.0"), "null"}},
      {{GET, binding(system("7.0"))}, {2, 1, system("7.0"), "null"}},
      {{GET, binding("E.50.58.3.10.1.1.0")}, {2, 1, "E.50.58.3.10.1.1.0", "null"}},
      {{GET, binding("E.50.58.3.10.1.1.75")}, {2, 1, "E.50.58.3.10.1.1.75", "null"}},
      {{GET, binding(system("4.0"))}, {5, 1, system("4.0"), "null"}},
      {{GET, binding(system("1.0")) + binding(system("3.0"))}, {1, 0, "", ""}},
      {{GET, ""}, {0, 0, "", ""}},
      {{GET_NEXT, binding(system("3.0"))}, {0, 0, system("5.0"), "v"}},
      {{GET_NEXT, binding("E.50.58.4.1.1.3.139")}, {2, 1, "E.50.58.4.1.1.3.139", "null"}},
      {{SET, binding(system("6.0"), ber::text("here"))}, {0, 0, system("6.0"), "here"}},
      {{SET, binding(system("6.0"), ber::integer(1))}, {3, 1, system("6.0"), "1"}},
      {{SET, binding(system("6.1"), ber::text("x"))}, {2, 1, system("6.1"), "x"}},
      {{SET, binding(system("1.0"), ber::text("x"))}, {2, 1, system("1.0"), "x"}},
      {{SET, binding(system("5.0"), ber::text("x"))}, {5, 1, system("5.0"), "x"}},
      {{SET, binding(system("6.0"), ber::text(std::string(257, 'x')))}, {1, 0, "", ""}},
      {{RESPONSE, binding("1.2.3", ber::text("echo"))}, {0, 0, "1.2.3", "echo"}},
      {{.bindings = binding(system("1.0")), .error_status = 4, .error_index = 9},
       {4, 9, system("1.0"), "null"}},
  };
  for (const auto& [request, expected] : cases) {
    EXPECT_THAT(
        SnmpResponse::Decode(respond(request)),
        testing::FieldsAre(expected.error_status, expected.error_index, expected.name, expected.value));
  }
}

using Name = std::vector<u32>;

std::optional<Name> next_of(const Name& name) {
  const std::optional<MibInstance> next = snmp_mib_find_next(name);
  if (!next) return std::nullopt;
  // Both ends of the copied range must come from one object, so the name is held here first.
  const Oid found = next->Name();
  return Name(found.view().begin(), found.view().end());
}

TEST(SnmpMib, TheNextOfAnyNameIsTheLeastGreaterInstance) {
  std::vector<Name> all;
  for (auto name = next_of({0, 0}); name; name = next_of(*name)) {
    // Strict growth also keeps the walk from going round for ever.
    ASSERT_TRUE(all.empty() || all.back() < *name);
    all.push_back(*name);
  }
  // The sum is 26 + 444 + 40 + 24 + 1728 + 417 = 2679.
  ASSERT_EQ(all.size(), 26u + 6 * 74 + 4 * 10 + 6 * 4 + 3 * 576 + 3 * 139);

  // The sorted list from the walk serves as the reference: the right answer is its first entry
  // above the name, or nothing past the end.
  const auto check = [&](const Name& name) {
    const auto greater = std::ranges::upper_bound(all, name);
    EXPECT_EQ(next_of(name), greater == all.end() ? std::nullopt : std::optional(*greater))
        << testing::PrintToString(name);
  };
  // Taken by copy, because the name is shortened below while the list is still searched.
  for (Name name : all) {
    // Higher rows are left out to keep the number of checks down.
    if (name.back() > 1) continue;
    for (; !name.empty(); name.pop_back()) {
      check(name);
      // Where the last part is 0, subtracting 1 wraps to UINT32_MAX, which is just another valid
      // part to try.
      for (const u32 part : {0u, name.back() - 1, name.back(), name.back() + 1, 576u, UINT32_MAX}) {
        Name near = name;
        near.back() = part;
        check(near);
        // A longer name sorts right after its own prefix, so this asks from between two
        // neighbours.
        near.push_back(5);
        check(near);
      }
    }
  }
}

}  // namespace
}  // namespace zmx::test
