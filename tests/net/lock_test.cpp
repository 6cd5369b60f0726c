#include "kernel/timeout.h"
#include "net/stack_lock.h"
#include "tests/net/fixture.h"

namespace zmx::test {
namespace {

using testing::HasSubstr;

TEST(TracedLock, IsFreeForOthersOnlyWhileUnwound) {
  Board board;
  lock_t lock;
  board.Run([&] {
    for (int level = 0; level < 3; ++level) EXPECT_EQ(lock_recursive(&lock), level);
    const auto rival = board.Spawn([&] { const TracedLock hold(lock); });
    sleep_ms(5);
    EXPECT_FALSE(*rival);
    EXPECT_EQ(lock_unwind(&lock), 2);
    sleep_ms(5);
    EXPECT_TRUE(*rival);
    lock_rewind(&lock, 2);
    for (const int token : {2, 1, 0}) unlock(&lock, token);
    lock_check_free(&lock);
  });
}

TEST(TracedLock, MisuseNamesEveryLevelAndPanics) {
  const std::pair<void (*)(), std::vector<std::string>> cases[] = {
      {[] {
         net_unlock(0, {"here", 7});
       },
       {"from here:7\n", "unlock: lock ", "not held"}},
      {[] { net_lock_unwind(); }, {"from tests/net/lock_test.cpp:", "lock_unwind: lock ", "not held"}},
      {[] { net_lock_rewind(net_lock()); }, {"non-recursive, already held"}},
      {[] {
         net_lock(), net_lock({"inner", 2}), net_lock_rewind(net_lock_unwind(), {"again", 3}), net_unlock(0);
       },
       {"0. unknown\n", "1. again:3\n", "released out of order"}},
      {[] {
         arp_lock({"arp", 5}), net_lock();
       },
       {"0. arp:5\n", "lock_check_free: lock ", "still held"}},
      {[] { net_lock(), socket(); }, {"still held"}},
      {[] {
         for (int level = 0; level < 17; ++level) net_lock({"deep", level});
         net_lock_check_free();
       },
       {"15. deep:15\npanic"}},
  };
  for (const auto& [misuse, lines] : cases) {
    Board board;
    const std::string printed = board.RunToPanic(misuse);
    for (const std::string& line : lines) EXPECT_THAT(printed, HasSubstr(line));
  }
}

}  // namespace
}  // namespace zmx::test
