// The serial ports on their SCCs, FPGA channels and software pipe, as their readers and writers see them.
#include "board/serial/serial_ports.h"

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "board/address_map.h"
#include "board/serial/fpga_uart.h"
#include "board/serial/hw_uart.h"
#include "kernel/interrupts.h"
#include "kernel/time_base.h"
#include "kernel/timeout.h"
#include "sim/board/fpga.h"
#include "tests/support/board.h"
#include "tests/support/serial_client.h"

namespace zmx::test {
namespace {

constexpr LineSettings FAST = {.baud = 38400, .data_bits = 8, .stop_bits = 1};
constexpr sim::LineFormat FAST_FORMAT = {.baud = 38400};

constexpr u32 S1 = 1;
constexpr u32 T1 = 6;
// The two ends of the software pipe: what is written to one is read from the other.
constexpr u32 CORE_END = 14;
constexpr u32 ROUTER_END = 15;

// These are word numbers in the FPGA, which fpga_word turns into registers.
constexpr u32 RS232_ENABLES = 1793;
constexpr u32 OUTPUT_ENABLES = 777;

// Every byte value, in an order that does not repeat with the rings.
std::string Pattern(size_t size) {
  std::string text(size, '\0');
  // The second term shifts the sequence by one every 251 bytes. Without it, bytes 0 and 1024 would
  // both be 0; with it, byte 1024 is 4, so data that is off by a whole ring shows up.
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 + i / 251);
  return text;
}

std::string Read(u32 port, size_t size, Block block = Block::YES) {
  std::vector<u8> bytes(size);
  // A read that does not block may return fewer bytes than asked for, so the buffer is cut to the
  // count.
  bytes.resize(serial_port(port).read(bytes, block));
  return {bytes.begin(), bytes.end()};
}

size_t Write(u32 port, std::string_view text, Block block = Block::YES) {
  return serial_port(port).write(bytes_of(text), block);
}

// The channels that interrupt, with the bit of their receive event; the transmit event's is the next.
constexpr std::pair<u32, u32> CHANNEL_EVENTS[] = {{0, 18}, {1, 8}, {2, 10}, {3, 12}, {4, 14}, {7, 4}, {8, 6}};

// Stands for the router's handler of the FPGA's interrupt.
void ServeFpgaChannels(void* /*unused*/) {
  const u32 events = fpga.Read(Register<u32>{0x1F80});
  for (const auto& [channel, receive_bit] : CHANNEL_EVENTS) {
    // Receiving is served on every call, whatever the event bits say, while the transmit side is
    // called only for its own bit. Channel 1, for example, has bit 8 for receive and bit 9 for
    // transmit.
    fpgaUartGet(channel)->rx_interrupt();
    if ((events >> (receive_bit + 1) & 1) != 0) fpgaUartGet(channel)->tx_interrupt();
  }
}

class SerialPorts : public testing::Test {
 protected:
  SerialPorts() {
    board.Run([] {
      // Ports are numbered from 1. All are bound before the interrupt is enabled, so the handler
      // finds its channels set up.
      for (u32 port = 1; port <= SERIAL_PORT_COUNT; ++port) serial_port_bind(port, FAST);
      fpga.Write(fpga_word(RS232_ENABLES), 0xF);
      fpga.Write(fpga_word(OUTPUT_ENABLES), 63);
      intr_enable(intr_attach(INTR_SOURCE_IRQ0 + 1, 12, ServeFpgaChannels, nullptr));
      // Bits 4 to 15, 18 and 19 are set, which are the receive and transmit bits of
      // CHANNEL_EVENTS. A channel added there needs its two bits here as well. The write comes
      // last, when the handler is in place.
      fpga.Write(Register<u32>{0x1F84}, 0x000CFFF0);
    });
  }

  Board board;
};

// Three times the ring, and so across the wrap of its indexes.
TEST_F(SerialPorts, EveryLineCarriesBothWaysAtItsRate) {
  const std::pair<u32, const char*> ports[] = {{1, "S1"}, {2, "S2"},   {3, "S3"},  {4, "S4"},
                                               {5, "S5"}, {6, "T1"},   {7, "T2"},  {8, "T3"},
                                               {9, "T4"}, {12, "FT1"}, {13, "FT2"}};
  const std::string text = Pattern(3100);
  // The time for one direction. Both directions run at once, so the whole exchange must take this
  // long and not twice as long. At ten bits a character, 3100 characters take about 0.81 s.
  const sim::Time on_the_line = FAST_FORMAT.CharacterTime() * text.size();

  for (const auto& [port, name] : ports) {
    SCOPED_TRACE(name);
    sim::SerialLine& line = board.serial(name);
    line.SetFormat(FAST_FORMAT);
    std::string sent;
    std::string received;
    line.OnReceive([&](u8 byte) { sent.push_back(static_cast<char>(byte)); });

    const sim::Time start = board.now();
    line.Send(text);
    board.Spawn([&, &port = port] { received = Read(port, text.size()); });
    board.Spawn([&, &port = port] { Write(port, text); });
    // The received text is assigned only when the whole read has returned, so not being empty
    // means that it is complete. Waiting for both jobs also keeps the strings they refer to alive.
    ASSERT_TRUE(board.RunUntil([&] { return sent.size() == text.size() && !received.empty(); }, 2s));

    EXPECT_EQ(sent, text);
    EXPECT_EQ(received, text);
    EXPECT_NEAR((board.now() - start) * 1.0 / on_the_line, 1.0, 0.03);
    EXPECT_EQ(serial_port_overruns(port), 0u);
    line.OnReceive({});
  }
}

TEST_F(SerialPorts, SccSpeaksOnlyTheFormatThatWasSet) {
  using enum sim::LineFormat::Parity;
  // The flag tells whether the two sides should understand each other. Nine data bits are set in
  // the third case, and the line then carries eight. The last case differs in the rate alone.
  const std::tuple<LineSettings, sim::LineFormat, bool> cases[] = {
      {{9600, 7, LineSettings::EVEN_PARITY, 2}, {9600, 7, EVEN, 2}, true},
      {{115200, 8, LineSettings::ODD_PARITY, 1}, {115200, 8, ODD, 1}, true},
      {{1200, 9, LineSettings::NO_PARITY, 1}, {1200, 8, NONE, 1}, true},
      {{9600, 8, LineSettings::NO_PARITY, 1}, {19200, 8, NONE, 1}, false},
  };
  SerialClient client(board, "S1");
  for (const auto& [settings, format, understood] : cases) {
    // The far end changes first, so that it is ready for the text written right after set_line.
    client.line().SetFormat(format);
    board.Run([&, &settings = settings] {
      serial_port(S1).set_line(settings);
      Write(S1, "take");
    });
    EXPECT_EQ(client.ReadAll() == "take", understood) << settings.baud;
    client.Send("tally");
    board.Run([&, &settings = settings, &understood = understood] {
      EXPECT_EQ(Read(S1, 5) == "tally", understood) << settings.baud;
    });
  }
}

TEST_F(SerialPorts, SccHoldsABurstInItsDescriptorsAndSurvivesAnOverrun) {
  SerialClient client(board, "S1");
  const std::string text = Pattern(2000);
  // Nobody reads while this arrives. 47 * 32 = 1504 bytes are kept and the remaining 496 are lost.
  client.Send(text);
  board.RunFor(1s);

  // 31 buffers of 32 bytes fit the ring, and 16 more wait. No interrupt comes to announce those.
  board.Run([&] { EXPECT_EQ(Read(S1, 47 * 32), text.substr(0, 47 * 32)); }, 10ms);
  EXPECT_GT(serial_port_overruns(S1), 0u);

  // Reading must have freed the buffers again, and no remains of the long text may come before the
  // new one.
  client.Send("next");
  board.Run([] { EXPECT_EQ(Read(S1, 4), "next"); });
}

TEST_F(SerialPorts, FpgaChannelDropsWhatDoesNotFitAndGoesOn) {
  SerialClient client(board, "T1");
  const std::string text = Pattern(1100);
  client.Send(text);
  board.RunFor(1s);

  // Asks for more than was sent, so anything beyond the 1023 bytes that fit would show. The last
  // 77 of the 1100 are gone.
  board.Run([&] { EXPECT_EQ(Read(T1, 2000, Block::NO), text.substr(0, 1023)); });
  EXPECT_GT(serial_port_overruns(T1), 0u);

  client.Send("next");
  board.Run([] { EXPECT_EQ(Read(T1, 4), "next"); });
}

TEST_F(SerialPorts, FlushLeavesBytesInFlightWholeAndTheRingSound) {
  SerialClient client(board, "S1");
  const std::string text = Pattern(2000);

  // Single bytes use up the 16 descriptors, so the rest of the ring is not yet handed over.
  const auto written = board.Spawn([&] {
    for (int i = 0; i < 16; ++i) Write(S1, "a");
    // With the 16 single bytes this fills the ring's 1024, so the next write has to wait until the
    // flush or the hardware makes room.
    Write(S1, std::string(1008, 'x'));
    Write(S1, text);
  });
  board.Run([] { serial_port(S1).flush_tx(); }, 1s, Board::PRIORITY + 1);

  const std::string sent = client.ReadAll();
  EXPECT_TRUE(*written);
  // What is left after the single bytes and the final text is the number of 'x' that got out. If
  // the final text were cut short, the subtraction could wrap to a huge number, and the next check
  // would fail.
  const size_t escaped = sent.size() - 16 - text.size();  // Whole pieces, handed over before the flush.
  // Fewer than 1008 proves that the flush did discard something.
  EXPECT_LT(escaped, 1008u);
  EXPECT_EQ(sent, std::string(16, 'a') + std::string(escaped, 'x') + text);
}

TEST_F(SerialPorts, FlushWakesAWriterThatTheHardwareNeverWill) {
  // Without a configured FPGA nothing drains the ring. The port is bound again afterwards, so that
  // it meets the channel in this state.
  board.top().fpga().SetConfigured(false);
  board.Run([] { serial_port_bind(T1); });
  const auto written = board.Spawn([] { Write(T1, Pattern(1500)); });
  board.RunFor(1s);
  // Of the 1500 bytes 1024 fit, so the writer must still be waiting. Otherwise the flush below
  // would prove nothing.
  ASSERT_FALSE(*written);

  board.Run([] { serial_port(T1).flush_tx(); });
  EXPECT_TRUE(board.RunUntil([&] { return *written; }, 10ms));
}

TEST_F(SerialPorts, ChangingTheLineDoesNotStallAWriter) {
  SerialClient client(board, "S1");
  const auto written = board.Spawn([] { Write(S1, Pattern(1500)); });
  // About 19 characters go out in this time, so the ring is full and the writer is waiting for
  // room when the line changes.
  board.RunFor(5ms);
  board.Run([] { serial_port(S1).set_line(FAST); });
  // Only the last 476 bytes are compared, those that did not fit the ring at first. Earlier ones
  // may suffer from the change.
  EXPECT_TRUE(client.ReadAll().ends_with(Pattern(1500).substr(1024)));
  EXPECT_TRUE(*written);
}

TEST_F(SerialPorts, ACancelledWaitLeavesNoPostBehind) {
  // One port of each kind: an SCC, an FPGA channel and the pipe.
  for (const u32 port : {S1, T1, CORE_END}) {
    board.Run([&] {
      const auto feed = [&] {
        // The pipe has no line, so its bytes come from the other end.
        if (port == CORE_END) Write(ROUTER_END, "xy");
        if (port != CORE_END) board.serial(port == S1 ? "S1" : "T1").Send("xy");
      };
      SerialDevice& device = serial_port(port);

      // The bytes come between the time-out and the cancelling.
      EXPECT_FALSE(procure_within_ms(device.read_begin(2), 5));
      // The request for two bytes is still open after the time-out, so these bytes can post its
      // semaphore although nobody waits any more.
      feed();
      sleep_ms(5);
      // Must take back such a post but leave the bytes themselves to be read.
      device.read_cancel();
      EXPECT_EQ(device.rx_ready(), 2u);
      EXPECT_EQ(Read(port, 10, Block::NO), "xy");

      // The port is empty now. A post left over from the first request would end this wait at once
      // and promise a byte that is not there.
      EXPECT_FALSE(procure_within_ms(device.read_begin(1), 5)) << port;
      device.read_cancel();

      feed();
      EXPECT_TRUE(procure_within_ms(device.read_begin(2), 5)) << port;
      // The two bytes have not been read yet, so a new request is met at once and needs no
      // waiting.
      EXPECT_TRUE(sema_try_procure(device.read_begin(2))) << port;
    });
  }
}

TEST_F(SerialPorts, AnSccHasNoEventToWaitFor) {
  board.Run([] {
    const u64 start = tb_now();
    // Returns at once, so a caller must not take the 0 as a sign that bytes have gone out.
    EXPECT_EQ(serial_port_uart(S1).wait_event(), 0);
    EXPECT_LT(tb_now() - start, tb_ticks_from_us(10));
  });
}

// T1 is channel 1, whose block begins at word 96.
constexpr Register<u32> T1_CONTROL = fpga_word(97);
constexpr Register<u32> T1_TRANSMIT_LEVEL = fpga_word(98);

TEST_F(SerialPorts, AnFpgaChannelsEventIsAWholeWriteSentAndAStuckFifoIsReset) {
  SerialClient client(board, "T1");
  board.Run([] {
    HwUart& uart = serial_port_uart(T1);
    EXPECT_EQ(Write(T1, "hello"), 5u);
    // The event comes when the whole write has left, which the empty FIFO confirms.
    EXPECT_EQ(uart.wait_event(), 0);
    EXPECT_EQ(fpga.Read(T1_TRANSMIT_LEVEL), 0u);

    // Nothing written: no event, and the time runs out.
    const u64 start = tb_now_ms();
    // The event of "hello" was used up by the first wait, so this one lasts the full 500 ms.
    EXPECT_EQ(uart.wait_event(), -1);
    EXPECT_NEAR(static_cast<double>(tb_now_ms() - start), 500, 2);

    // The FIFO stops sending, so it never empties: the channel is reset, and its FIFO with it.
    EXPECT_EQ(Write(T1, "stuck"), 5u);
    // Clearing bit 1 alone stops the sending and keeps the channel's other settings.
    fpga.Write(T1_CONTROL, fpga.Read(T1_CONTROL) & ~2u);
    EXPECT_GT(fpga.Read(T1_TRANSMIT_LEVEL), 0u);
    // The time-out has a side effect: what is still in the FIFO is thrown away.
    EXPECT_EQ(uart.wait_event(), -1);
    EXPECT_EQ(fpga.Read(T1_TRANSMIT_LEVEL), 0u);
  });
  // The 's' had already left the FIFO when the sending stopped. What may follow it is not checked.
  EXPECT_EQ(client.ReadAll().substr(0, 6), "hellos");
}

TEST_F(SerialPorts, PipeCarriesBothWaysAndMakesItsWriterWait) {
  const std::string text = Pattern(1500);
  const auto written = board.Spawn([&] { Write(ROUTER_END, text); });
  board.Run([&] {
    sleep_ms(2);
    // The pipe holds 1024 bytes in each direction, and filling one direction leaves the other
    // empty.
    EXPECT_EQ(serial_port(CORE_END).rx_ready(), 1024u);
    EXPECT_EQ(serial_port(ROUTER_END).rx_ready(), 0u);
    // Makes room for 475 more, 1499 in all, so the writer of 1500 is still waiting for its last
    // byte.
    std::string received = Read(CORE_END, 475);
    sleep_ms(2);
    EXPECT_FALSE(*written);
    // One byte more than the pipe holds, so this read can end only if the writer is woken while it
    // runs.
    received += Read(CORE_END, 1025);
    EXPECT_EQ(received, text);

    // Takes what fits and reports it instead of waiting. The other 476 bytes are never sent.
    EXPECT_EQ(Write(CORE_END, text, Block::NO), 1024u);
    EXPECT_EQ(Read(ROUTER_END, 1500, Block::NO), text.substr(0, 1024));
  });
  EXPECT_TRUE(board.RunUntil([&] { return *written; }, 10ms));
}

TEST_F(SerialPorts, StandbyDriversKeepTheSharedLinesQuiet) {
  SerialClient s1(board, "S1");
  SerialClient t1(board, "T1");
  SerialClient s5(board, "S5");
  board.Run([] {
    // The fixture had these drivers switched on. The ports still accept their bytes without them,
    // but of the three lines only S5 carries any.
    fpga.Write(fpga_word(RS232_ENABLES), 0);
    fpga.Write(fpga_word(OUTPUT_ENABLES), 20);
    for (const u32 port : {S1, T1, 5u}) Write(port, "hello");
  });
  EXPECT_EQ(s1.ReadAll(), "");
  EXPECT_EQ(t1.ReadAll(), "");
  EXPECT_EQ(s5.ReadAll(), "hello");
}

}  // namespace
}  // namespace zmx::test
