// The byte reader and writer, ring, pool and list, and the small calculations of base/.
#include <gmock/gmock.h>

#include "base/bytes.h"
#include "base/calendar.h"
#include "base/fixed_pool.h"
#include "base/intrusive_list.h"
#include "base/range.h"
#include "base/ring.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;

TEST(Bytes, ReaderAndWriterKeepTheirOrderAndStopForGoodAtTheEnd) {
  std::array<u8, 7> bytes{};
  BigEndianWriter out(bytes);
  EXPECT_TRUE(out.U32(0x01020304).U16(0x0506).Ok());
  EXPECT_FALSE(out.U16(0xFFFF).U8(0xFF).Ok());
  EXPECT_THAT(bytes, ElementsAre(1, 2, 3, 4, 5, 6, 0));

  LittleEndianReader in(bytes);
  EXPECT_EQ(in.U32(), 0x04030201u);
  EXPECT_TRUE(in.Ok());
  EXPECT_TRUE(in.Bytes(SIZE_MAX).empty());
  EXPECT_EQ(in.U8(), 0);
  EXPECT_FALSE(in.Ok());
}

TEST(Ring, KeepsItsOrderAcrossTheWrapAndRefusesWhatDoesNotFit) {
  Ring<int, 3> ring;
  EXPECT_EQ(ring.Write(std::array{1, 2, 3, 4}), 3u);
  EXPECT_FALSE(ring.Push(5));
  EXPECT_EQ(ring.Pop(), 1);
  EXPECT_TRUE(ring.Push(6));
  std::array<int, 4> taken{};
  EXPECT_EQ(ring.Read(taken), 3u);
  EXPECT_THAT(taken, ElementsAre(2, 3, 6, 0));
  EXPECT_EQ(ring.Pop(), std::nullopt);
}

TEST(FixedPool, LendsByNextFit) {
  FixedPool<int, 3> pool;
  int* const first = pool.Allocate();
  EXPECT_EQ(pool.Allocate(), first + 1);
  pool.Free(first);
  EXPECT_EQ(pool.Allocate(), first + 2);
  EXPECT_EQ(pool.Allocate(), first);
  EXPECT_EQ(pool.Allocate(), nullptr);
}

TEST(IntrusiveList, LinksWalksAndWraps) {
  struct Item : TIntrusiveNode<> {
  } a, b, c, d;
  TIntrusiveList<Item> list;
  EXPECT_EQ(list.GetNext(nullptr, true), nullptr);
  EXPECT_FALSE(list.AddTail(nullptr) || list.InsertBefore(nullptr, &a) || list.Remove(nullptr));

  EXPECT_TRUE(list.AddTail(&c) && list.AddHead(&a) && list.InsertBefore(&c, &b) && list.InsertAfter(&c, &d));
  EXPECT_THAT((std::array{list.GetAt(0), list.GetAt(1), list.GetAt(2), list.GetTail(), list.GetAt(4)}),
              ElementsAre(&a, &b, &c, &d, nullptr));
  EXPECT_THAT(
      (std::array{list.GetNext(&d), list.GetNext(&d, true), list.GetPrev(&a), list.GetPrev(&a, true)}),
      ElementsAre(nullptr, &a, nullptr, &d));

  for (Item& item : list)
    if (&item != &c) list.Remove(&item);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_TRUE(list.Contains(&c) && !list.Contains(&a));
  EXPECT_EQ(list.GetPrev(&c, true), &c);
}

TEST(Range, WrapsOrClamps) {
  for (const auto& [value, wrapped, clamped] :
       {std::array{11, 1, 10}, {0, 10, 1}, {-10, 10, 1}, {25, 5, 10}, {7, 7, 7}, {INT32_MIN, 2, 1}}) {
    EXPECT_EQ(rangeCheck(RANGE_WRAP, value, 1, 10), wrapped) << value;
    EXPECT_EQ(rangeCheck(RANGE_CLAMP, value, 1, 10), clamped) << value;
  }
}

TEST(Calendar, AgreesWithTheHostUntil2106) {
  for (u64 moment = 0; moment <= UINT32_MAX; moment += 86400 * 7 + 3661) {
    const auto seconds = static_cast<u32>(moment);
    const auto host_seconds = static_cast<time_t>(moment);
    ::tm host{};
    ::gmtime_r(&host_seconds, &host);
    tm ours;
    gmtime_r(&seconds, &ours);
    ASSERT_EQ(std::tie(ours.tm_year, ours.tm_mon, ours.tm_mday, ours.tm_hour, ours.tm_min, ours.tm_sec),
              std::tie(host.tm_year, host.tm_mon, host.tm_mday, host.tm_hour, host.tm_min, host.tm_sec));
    ASSERT_EQ(timegm(&ours), seconds);
    ASSERT_TRUE(is_valid_date(ours));
  }
}

TEST(Calendar, FieldsOutOfRangeJustAdd) {
  const auto seconds = [](tm fields) { return timegm(&fields); };
  EXPECT_EQ(seconds({.tm_mday = 32, .tm_year = 100}), seconds({.tm_mday = 1, .tm_mon = 1, .tm_year = 100}));
  EXPECT_EQ(seconds({.tm_mday = 1, .tm_mon = -1, .tm_year = 100}),
            seconds({.tm_mday = 1, .tm_mon = 11, .tm_year = 99}));
  EXPECT_FALSE(is_valid_date({.tm_mday = 29, .tm_mon = 1, .tm_year = 200}));
}

}  // namespace
}  // namespace zmx::test
