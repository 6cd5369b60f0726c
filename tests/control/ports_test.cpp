#include <gtest/gtest.h>

#include <memory>

#include "base/bytes.h"
#include "control/ports/protocol_tasks.h"
#include "control/ports/traffic_dump.h"
#include "kernel/trace.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

TEST(PacketPool, RunsOutAndRecovers) {
  Board board;
  board.Run([] {
    zmx_m_init();
    trace_mask = TRACE_OUT_OF_BUFFERS;
    std::vector<PacketBuffer*> buffers;
    while (PacketBuffer* buffer = zmx_m_allocm()) buffers.push_back(buffer);
    ASSERT_EQ(buffers.size(), 2048u);

    buffers[7]->Fill({}, std::array<u8, PACKET_DATA_SIZE>{});
    prot_queue_packet(*buffers[7]);  // For port 0, which does not exist.
    zmx_m_stats();
    ASSERT_EQ(zmx_m_allocm(), buffers[7]);
    EXPECT_TRUE(buffers[7]->payload().empty());
  });
  EXPECT_EQ(board.console().Count("zmx_m_allocm: failed\n"), 1u);
  EXPECT_TRUE(board.console().Contains("total number of buffers: 2048\n         buffers in use: 2047\n"));
}

TEST(DestUpdateQueue, HoldsEachDestinationOnceInOrderOfArrival) {
  Board board;
  board.Run([] {
    const auto queue = std::make_unique<DestUpdateQueue>();
    EXPECT_TRUE(dest_update_queue_push(*queue, 9, 4));
    dest_update_queue_init(*queue);
    EXPECT_FALSE(dest_update_queue_pop(*queue));

    for (TSrcDest destination = MAX_DESTS; destination-- > 0;)
      ASSERT_TRUE(dest_update_queue_push(*queue, destination, 1));
    EXPECT_FALSE(dest_update_queue_push(*queue, 5, 2));
    for (TSrcDest destination = MAX_DESTS; destination-- > 0;) {
      const DestUpdate update = dest_update_queue_pop(*queue).value();
      ASSERT_EQ(update.destination, destination);
      ASSERT_EQ(update.level_bits, destination == 5 ? 3 : 1);
    }
    EXPECT_FALSE(dest_update_queue_not_empty(*queue));
    EXPECT_TRUE(dest_update_queue_push(*queue, 5, 2));
    EXPECT_EQ(dest_update_queue_pop(*queue)->level_bits, 2);
  });
}

TEST(TrafficDump, ShowsOnlyThePortsThatAreSwitchedOn) {
  Board board;
  board.Run([&] {
    board.console().Clear();
    dump_port_traffic_set(true, PORT_S1);
    dump_port_traffic_set(true, PORT_E1);
    for (const PORT_ID port : {PORT_S1, PORT_S2, PORT_E1})
      dump_port_traffic(Traffic::IN, port, bytes_of("0123456789abcde\xFF.#01\r"));
  });
  EXPECT_EQ(board.console().text(),
            "\ndir: in   port: S1\n"
            "000000: 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 ff   0123456789abcde.\n"
            "000010: 2e 23 30 31 0d                                    .#01.\n");
}

}  // namespace
}  // namespace zmx::test
