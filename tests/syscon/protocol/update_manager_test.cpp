/*
 * Checks how a protocol's queue of updates merges, blocks and overflows. The fixture sets the
 * queue up in a job of its own, each test fills it from a job, and Drain turns what comes out into
 * arrays that can be compared whole. Requests (takes, locks, salvos) wait for a free record, while
 * reports of state never wait: without room they are owed and come out after the queue.
 */
#include "syscon/protocol/update_manager.h"

#include <gmock/gmock.h>

#include "tests/support/board.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;

class UpdateQueue : public testing::Test {
 protected:
  using Entry = std::array<int, 5>;  // Kind, destination, levels, value and status.

  UpdateQueue() {
    board.Run([&] {
      queue->InitResources();
      queue->Init(true);
    });
  }

  // Empties the queue, what is owed included, since in_use() counts both. Asking only while the
  // count is above zero keeps value() from meeting an empty result.
  std::vector<Entry> Drain() {
    std::vector<Entry> entries;
    while (queue->in_use() > 0) {
      const TUpdate update = queue->GetNextUpdate().value();
      entries.push_back({update.kind, update.destination, update.levels, update.value, update.status});
    }
    return entries;
  }

  std::unique_ptr<CUpdateManager> queue = std::make_unique<CUpdateManager>();
  Board board;
};

TEST_F(UpdateQueue, ReplacesOlderChangesLevelByLevel) {
  board.Run([&] {
    // The take of source 10 covers levels 1 and 2 (mask 3). The later take of source 11 on level 1
    // strips that bit, so the older one keeps its place with mask 2. Salvo requests are not
    // merged, and of the two equal route updates only one is left, in the later place.
    queue->QueueRouteTake(5, 3, 10);
    queue->QueueRouteUpdate(5, 1, TDelivery::STATE);
    queue->QueueSalvoRequest(2);
    queue->QueueRouteTake(5, 1, 11);
    queue->QueueSalvoRequest(2);
    queue->QueueRouteUpdate(5, 1, TDelivery::STATE);
    const Entry salvo{UPDATE_SALVO_REQUEST, SC_MAX_DESTS, 0, 2};
    EXPECT_THAT(Drain(),
                ElementsAre(Entry{UPDATE_ROUTE_TAKE, 5, 2, 10}, salvo, Entry{UPDATE_ROUTE_TAKE, 5, 1, 11},
                            salvo, Entry{UPDATE_ROUTE_UPDATE, 5, 1, 0}));
  });
}

TEST_F(UpdateQueue, NeverMergesTakesAndLocksAcrossEachOther) {
  board.Run([&] {
    // The unlock replaces the lock just before it, as nothing for the destination lies between
    // them. After that takes and locks alternate, and each stays: dropping the take of source 10
    // in favour of 11 would move a route change across a lock.
    queue->QueueLockTake(5, DEST_LOCKED);
    queue->QueueLockTake(5, DEST_UNLOCKED);
    queue->QueueRouteTake(5, 1, 10);
    queue->QueueLockTake(5, DEST_LOCKED);
    queue->QueueRouteTake(5, 1, 11);
    EXPECT_THAT(Drain(),
                ElementsAre(Entry{UPDATE_LOCK_TAKE, 5, 0, DEST_UNLOCKED}, Entry{UPDATE_ROUTE_TAKE, 5, 1, 10},
                            Entry{UPDATE_LOCK_TAKE, 5, 0, DEST_LOCKED}, Entry{UPDATE_ROUTE_TAKE, 5, 1, 11}));
  });
}

TEST_F(UpdateQueue, HoldsARequestUntilThereIsRoomOrAShutdown) {
  TSrcDest queued = 0;
  // Each call names another destination or source, and the destinations do not repeat within a
  // queue's length, so no take replaces an earlier one and each needs its own record. The loop
  // ends only when a take is refused.
  const auto finished = board.Spawn([&] {
    while (queue->QueueRouteTake(queued % SC_MAX_DESTS, 1, queued / SC_MAX_DESTS)) ++queued;
  });
  board.RunFor(1s);
  EXPECT_EQ(queued, MAX_ACTIVE_UPDATES_PER_PROTOCOL);
  // One record becomes free, which lets exactly the waiting take through; the next one waits in
  // its turn until the shutdown refuses it.
  board.Run([&] { queue->GetNextUpdate(); });
  board.RunFor(10ms);
  EXPECT_EQ(queued, MAX_ACTIVE_UPDATES_PER_PROTOCOL + 1);
  EXPECT_FALSE(*finished);
  board.Run([&] { queue->Shutdown(); });
  board.RunFor(10ms);
  EXPECT_TRUE(*finished);
}

// A full queue holds no report of state: each destination and device is owed once, in the order in which it
// was first owed, with every level that changed, and comes after the queue. Requests still queue behind it.
TEST_F(UpdateQueue, OwesWhatAFullQueueHasNoRoomFor) {
  board.Run([&] {
    for (TSrcDest dest = 0; dest < MAX_ACTIVE_UPDATES_PER_PROTOCOL; ++dest)
      queue->QueueRouteUpdate(dest, 1, TDelivery::STATE);
    EXPECT_TRUE(queue->QueueLockUpdate(1500, TDelivery::STATE));
    EXPECT_TRUE(queue->QueueRouteUpdate(1400, 1, TDelivery::STATE));
    EXPECT_TRUE(queue->QueueDeviceStatus(7, 1));
    EXPECT_TRUE(queue->QueueRouteUpdate(1500, 2, TDelivery::STATE));
    EXPECT_TRUE(queue->QueueRouteUpdate(1400, 4, TDelivery::STATE));
    EXPECT_TRUE(queue->QueueDeviceStatus(7, 0));
    EXPECT_TRUE(queue->QueueLockUpdate(1500, TDelivery::STATE));
    // Destination 3 still has an equal update in the queue, yet it is owed a further one.
    EXPECT_TRUE(queue->QueueRouteUpdate(3, 1, TDelivery::STATE));
    EXPECT_EQ(queue->in_use(), MAX_ACTIVE_UPDATES_PER_PROTOCOL + 5);

    std::vector<Entry> entries = Drain();
    ASSERT_EQ(entries.size(), MAX_ACTIVE_UPDATES_PER_PROTOCOL + 5u);
    entries.erase(entries.begin(), entries.begin() + MAX_ACTIVE_UPDATES_PER_PROTOCOL);
    // Destination 1500 was owed first, for its lock, and the route change that came later joins it
    // there and is written before the lock. Levels 1 and 4 of destination 1400 add up to mask 5,
    // and device 7 shows only its last status, 0.
    EXPECT_THAT(
        entries,
        ElementsAre(Entry{UPDATE_ROUTE_UPDATE, 1500, 2, 0}, Entry{UPDATE_LOCK_UPDATE, 1500, 0, 0},
                    Entry{UPDATE_ROUTE_UPDATE, 1400, 5, 0},
                    Entry{UPDATE_DEVICE_STATUS, SC_MAX_DESTS, 0, 7, 0}, Entry{UPDATE_ROUTE_UPDATE, 3, 1, 0}));
  });
}

// Once something is owed, a change of state is owed even when a record is free, so that the queue drains and
// what is owed is not put off for ever; a request takes the free record.
TEST_F(UpdateQueue, OwesBehindWhatIsOwed) {
  board.Run([&] {
    for (TSrcDest dest = 0; dest <= MAX_ACTIVE_UPDATES_PER_PROTOCOL; ++dest)
      queue->QueueRouteUpdate(dest, 1, TDelivery::STATE);
    // The loop queued one update more than there are records, so destination 1200 is owed. Taking
    // one update frees a record, which the route update of 1600 leaves alone and the lock take of
    // 1600 then uses.
    queue->GetNextUpdate();
    queue->QueueRouteUpdate(1600, 1, TDelivery::STATE);
    queue->QueueLockTake(1600, DEST_LOCKED);
    std::vector<Entry> entries = Drain();
    ASSERT_EQ(entries.size(), MAX_ACTIVE_UPDATES_PER_PROTOCOL + 2u);
    EXPECT_THAT(std::vector(entries.end() - 3, entries.end()),
                ElementsAre(Entry{UPDATE_LOCK_TAKE, 1600, 0, DEST_LOCKED},
                            Entry{UPDATE_ROUTE_UPDATE, 1200, 1}, Entry{UPDATE_ROUTE_UPDATE, 1600, 1}));
  });
}

}  // namespace
}  // namespace zmx::test
