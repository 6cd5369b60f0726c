#include "syscon/protocol/update_manager.h"

#include <gmock/gmock.h>

#include "tests/support/board.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;

class UpdateQueue : public testing::Test {
 protected:
  using Entry = std::array<int, 4>;  // Kind, destination, levels and value.

  UpdateQueue() {
    board.Run([&] {
      queue->InitResources();
      queue->Init(true);
    });
  }

  std::vector<Entry> Drain() {
    std::vector<Entry> entries;
    while (queue->in_use() > 0) {
      const TUpdate update = queue->GetNextUpdate().value();
      entries.push_back({update.kind, update.destination, update.levels, update.value});
    }
    return entries;
  }

  std::unique_ptr<CUpdateManager> queue = std::make_unique<CUpdateManager>();
  Board board;
};

TEST_F(UpdateQueue, ReplacesOlderChangesLevelByLevel) {
  board.Run([&] {
    queue->QueueRouteTake(5, 3, 10);
    queue->QueueRouteUpdate(5, 1);
    queue->QueueSalvoRequest(2);
    queue->QueueRouteTake(5, 1, 11);
    queue->QueueSalvoRequest(2);
    queue->QueueRouteUpdate(5, 1);
    const Entry salvo{UPDATE_SALVO_REQUEST, SC_MAX_DESTS, 0, 2};
    EXPECT_THAT(Drain(),
                ElementsAre(Entry{UPDATE_ROUTE_TAKE, 5, 2, 10}, salvo, Entry{UPDATE_ROUTE_TAKE, 5, 1, 11},
                            salvo, Entry{UPDATE_ROUTE_UPDATE, 5, 1, 0}));
  });
}

TEST_F(UpdateQueue, NeverMergesTakesAndLocksAcrossEachOther) {
  board.Run([&] {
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

TEST_F(UpdateQueue, HoldsAProducerUntilThereIsRoomOrAShutdown) {
  TSrcDest queued = 0;
  const auto finished = board.Spawn([&] {
    while (queue->QueueRouteUpdate(queued, 1)) ++queued;
  });
  board.RunFor(1s);
  EXPECT_EQ(queued, MAX_ACTIVE_UPDATES_PER_PROTOCOL);
  board.Run([&] { queue->GetNextUpdate(); });
  board.RunFor(10ms);
  EXPECT_EQ(queued, MAX_ACTIVE_UPDATES_PER_PROTOCOL + 1);
  EXPECT_FALSE(*finished);
  board.Run([&] { queue->Shutdown(); });
  board.RunFor(10ms);
  EXPECT_TRUE(*finished);
}

}  // namespace
}  // namespace zmx::test
