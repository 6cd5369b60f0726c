// Talvex and Tlink, each as the slave speaks it and as the system controller's core does. A Talvex input is
// what a TCP client sends. A Tlink record is a byte of `Framing` and what goes on the line.
#include "sim/board/serial_line.h"
#include "sim/peers/tlink_master.h"
#include "tests/fuzz/rig.h"

namespace zmx::test::fuzz {
namespace {

constexpr u16 CORE_TALVEX_PORT = 4000;
constexpr size_t LONGEST_BODY = 254;

// A listener that begins in mid-packet may take a byte for the start of 255 more: 16 s of off-line polls.
constexpr sim::Time LISTENING_TIME = 30s;

enum Framing : char { RAW, SHORTEST_FRAME, FRAME_WITH_LENGTH, FRAMINGS };
enum TlinkCommand : u8 { ACK = 4, OFF_POLL = 6, ON_POLL = 7 };

enum CoreLine : unsigned { PANEL_LINE, SLAVE_LINE, TMC_LINE };
constexpr const char* CORE_LINES[] = {"T1", "T2", "T3"};

void talk(Rig& rig, u16 port, Input input) {
  const sim::Host::Connection client = rig.Open(port, rig.host());
  ASSERT_NE(client, nullptr);
  client->Send(input);
  rig.Await([&] { return !client->received().empty(); }, 2ms);
  for (int i = 0; i < 100 && !client->Take().empty(); ++i) rig.Pass(1ms);
  client->Abort();
}

// The body's address counts from `device`.
sim::Bytes framed(Input record, u8 device = 0) {
  const unsigned framing = take_number(record) % FRAMINGS;
  record = record.substr(0, LONGEST_BODY);
  sim::Bytes bytes(record.begin(), record.end());
  if (framing != RAW && bytes.size() > 1) bytes[1] += device;
  return framing == RAW ? bytes : sim::TlinkMaster::Frame(bytes, framing == FRAME_WITH_LENGTH);
}

void send_all(Rig& rig, sim::SerialLine& line, const sim::Bytes& bytes) {
  line.Send(bytes);
  EXPECT_TRUE(rig.Await([&] { return line.unsent() == 0; }, 1s));
  rig.Pass(1ms);
}

// Acknowledges all else, which brings the devices on line, and returns the one that is polled.
u8 await_poll(sim::TlinkMaster& listener) {
  for (;;) {
    const sim::Bytes request = listener.Read(LISTENING_TIME);
    EXPECT_GE(request.size(), 2u) << "the polling has stopped";
    if (request[0] == ON_POLL) return request[1];
    listener.Send({ACK, request[1]});
  }
}

std::string body(const sim::Bytes& bytes) { return static_cast<char>(SHORTEST_FRAME) + sim::text_of(bytes); }

}  // namespace

void run_talvex_slave(Input input) { talk(Rig::Get(), TALVEX_PORT, input); }

Seeds talvex_slave_seeds() {
  return {".SV12,5\r.IV12\r", ".SA12,4\r.IA12\r.SV1729,7\r", ".MV1-3+7,5+6,V9,1\r",
          ".LV9,-\r.LV-,5\r", ".BL12\r.BI12\r.BU12\r",       ".#01\r.#12\r"};
}

void run_talvex_core(Input input) { talk(Rig::Get(Rig::Mode::MASTER), CORE_TALVEX_PORT, input); }

Seeds talvex_core_seeds() {
  return {".SV12,5\r.IV12\r.IV1-3+7,V9\r",
          ".MV1-3+7,5+6,V9,1\r.SV1729,7\r.F1\r",
          ".BL12\r.BI12\r.BI1-4\r.BU12\r.BA3,255\r",
          ".UV1,2\r.AV1,2\r.A\r.E\r.P\r.#01\r",
          ".RS1\r.RT2\r.RL1\r.WD1,Name\r.WM1,Level\r",
          ".QC1\r.QR1\r.QSV1,2\r.QL1\r.QF1\r.QD1\r",
          ".&INCONTROL\r.&SYSTEMTYPE\r.&SYSTEMVER\r.&TAKECONTROL\r",
          ".&DEVICESTATUS,1\r.&DEVICECONFIGURE,1\r.&MONSRC,1,2\r.$MONDST,1,2\r"};
}

void run_tlink_slave(Input input) {
  Rig& rig = Rig::Get();
  for (const Input record : records_of(input)) send_all(rig, rig.serial("T1"), framed(record));
}

Seeds tlink_slave_seeds() {
  const std::string poll = body({0x06, 0});
  const std::string update_request = body({0x07, 0});
  const std::string take = body({0x31, 0, 0, 11, 4, 0, 0x21, 3, 9, 1});
  return {joined({poll, body({0x22, 0, 0, 2, 64, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2}), take, update_request}),
          joined({body({0x22, 0, 0, 6, 208, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2}), take, update_request}),
          joined({body({0xEF, 0, 1}), body({0x46, 0}), body({0x39, 0xEF})})};
}

// The first byte chooses the line. On one the core is a slave; on the others it polls, and records answer.
void run_tlink_core(Input input) {
  Rig& rig = Rig::Get(Rig::Mode::MASTER);
  const unsigned line = take_number(input) % std::size(CORE_LINES);
  if (line == SLAVE_LINE) {
    for (const Input record : records_of(input)) send_all(rig, rig.serial(CORE_LINES[line]), framed(record));
    return;
  }
  sim::SerialLine& devices = rig.serial(CORE_LINES[line]);
  sim::TlinkMaster listener(rig.engine(), devices);
  for (const Input record : records_of(input)) send_all(rig, devices, framed(record, await_poll(listener)));
}

Seeds tlink_core_seeds() {
  const auto on = [](CoreLine line, const Seeds& records) {
    return static_cast<char>(line) + joined(records);
  };
  const std::string requests =
      body({2, 0, 0, 1, 11, 4, 0x83, 0, 11, 0, 3, 0, 11, 0, 4, 0, 0, 1, 5, 1, 11, 0});
  const std::string crosspoints = body({49, 0, 0, 11, 4, 0, 0xFF});
  const std::string read_back = body({70, 0, 1, 0, 8, 0});
  return {
      on(SLAVE_LINE, {body({OFF_POLL, 0}), body({ON_POLL, 0}), requests, body({0xEF, 0, 13, 0x81, 0, 0})}),
      on(SLAVE_LINE, {body({33, 0, 0, 64, 64, 1, 2}), crosspoints, read_back}),
      on(SLAVE_LINE, {body({34, 0, 0, 2, 64, 2, 64, 0, 1, 0, 2}), crosspoints, read_back}),
      on(SLAVE_LINE, {body({79, 0, 0, 1, 2, 64, 2, 64, 0, 1, 0, 2}), crosspoints}),
      on(PANEL_LINE, {body({52, 0, 1, 1, 0, 0}), body({52, 0, 1, 5, 0, 0}), body({52, 0, 2, 1, 3, 1})}),
      on(TMC_LINE, {body({8, 0, 0, 1, 11, 4}), body({8, 0, 5, 1, 11, 0}), body({5, 0})}),
  };
}

}  // namespace zmx::test::fuzz
