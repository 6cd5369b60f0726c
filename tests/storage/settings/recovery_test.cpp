// The settings store against power cuts, flash errors and damaged blocks.
#include "kernel/timeout.h"
#include "tests/storage/settings/store_fixture.h"

namespace zmx::test {
namespace {

const std::string NEW_VALUE(150, 'n');  // Several of the flash's write buffers.

// Change touches each kind of value once: it leaves setting 1 alone, replaces 2 and erases 3.
class Recovery : public StoreFixture {
 protected:
  void ProvideOldValues() const {
    Provide(1, "bystander");
    Provide(2, "old");
    Provide(3, "doomed");
  }

  // The next write rotates into block 0, which is obsolete and holds older values still.
  void PrepareSecondRotation() const {
    for (const u16 id : {1, 2, 3}) Provide(id, "stale");
    FillUpTo(0);
    // Marks block 0 obsolete and block 1 as the one in use, so the old values go into block 1.
    // Filling that up to its last eight bytes leaves no room for the new value.
    block(0)[0] = 0xF8;
    block(1)[0] = 0xF9;
    ProvideOldValues();
    FillUpTo(8);
  }

  static bool Change() {
    Write(2, NEW_VALUE);
    Erase(3);
    return settings_flush();
  }

  // The two changes need not take effect together, so each is checked by itself. The bystander
  // must survive in every case.
  static void ExpectOldOrNew() {
    EXPECT_EQ(Read(1), "bystander");
    EXPECT_TRUE(Read(2) == "old" || Read(2) == NEW_VALUE) << Read(2);
    EXPECT_TRUE(Read(3) == "doomed" || Read(3) == ABSENT) << Read(3);
  }

  static void ExpectNew() { EXPECT_EQ(Read(1) + Read(2) + Read(3), "bystander" + NEW_VALUE + ABSENT); }

  // Runs the scenario from the present contents once for each flash operation that the change takes.
  void AtEveryOperation(const std::function<void(unsigned operation)>& scenario) {
    // The change is made once without faults to count its flash operations. Each round then starts
    // from the same saved contents, so operation n is the same step each time.
    const sim::Bytes start(area().begin(), area().end());
    const unsigned before = flash.operations();
    AfterRestart([] { EXPECT_TRUE(Change()); });
    const unsigned count = flash.operations() - before;
    // Guards against a loop that would test little or nothing.
    ASSERT_GE(count, 8u);
    for (unsigned operation = 0; operation < count; ++operation) {
      SCOPED_TRACE(operation);
      std::ranges::copy(start, area().begin());
      scenario(operation);
    }
  }

  void CutPowerAtEveryOperation() {
    AtEveryOperation([&](unsigned operation) {
      flash.Inject(Fault::POWER_CUT, operation);
      // The power goes before the change is complete, so it cannot report success. After the
      // restart the store must be readable and must also accept the same change again.
      EXPECT_FALSE(TryAfterRestart(Change));
      AfterRestart([] {
        ExpectOldOrNew();
        EXPECT_TRUE(Change());
      });
      AfterRestart(ExpectNew);
    });
  }

  void FailEveryOperation() {
    AtEveryOperation([&](unsigned operation) {
      sim::Bytes while_failing;
      AfterRestart([&] {
        flash.Inject(Fault::ERROR, operation, sim::BootFlash::FOR_GOOD);
        EXPECT_FALSE(Change());
        // A second flush must fail too, and not take the change for written after the first
        // attempt.
        EXPECT_FALSE(settings_flush());
        while_failing.assign(area().begin(), area().end());
        flash.Heal();
        // Longer than the one second between attempts, so the pending change gets written without
        // another call.
        sleep_ms(1100);
      });
      AfterRestart(ExpectNew);
      // Puts back what the flash held while it was failing, as if the board had restarted then
      // instead of recovering.
      std::ranges::copy(while_failing, area().begin());
      AfterRestart(ExpectOldOrNew);
    });
  }
};

TEST_F(Recovery, PowerCutsDuringAWrite) {
  ProvideOldValues();
  CutPowerAtEveryOperation();
}

TEST_F(Recovery, PowerCutsDuringARotation) {
  PrepareSecondRotation();
  CutPowerAtEveryOperation();
}

TEST_F(Recovery, FlashErrorsDuringAWrite) {
  ProvideOldValues();
  FailEveryOperation();
}

TEST_F(Recovery, FlashErrorsDuringARotation) {
  PrepareSecondRotation();
  FailEveryOperation();
}

TEST_F(Recovery, AFailingFlashIsTriedOnceASecond) {
  ProvideOldValues();
  AfterRestart([&] {
    flash.Inject(Fault::ERROR, 0, sim::BootFlash::FOR_GOOD);
    Write(2, NEW_VALUE);
    sleep_ms(3500);
  });
  // One attempt comes at once and the others after one, two and three seconds. Each stops at its
  // first failed operation, and the message is printed only once.
  EXPECT_EQ(flash.operations(), 4u);
  EXPECT_EQ(board.console().Count("ERROR: unable to write the settings"), 1u);
}

// 0xF9 marks the block in use and 0xF8 an obsolete one. 0xFB is accepted beside an obsolete block
// but not beside one in use or an erased one. When both read 0xF9, the block whose contents are
// damaged loses.
TEST_F(Recovery, ChoosesTheBlockThatHoldsTheSettings) {
  const struct {
    u8 states[2];
    std::string loaded;
    int torn = -1;  // The block that an erase has begun to eat.
  } cases[] = {
      {{0xF9, 0xFB}, "zero"},    {{0xF9, 0xFF}, "zero"}, {{0x01, 0xFD}, "zero"}, {{0xF8, 0xF9}, "one"},
      {{0xFF, 0xF9}, "one"},     {{0xF8, 0xFB}, "one"},  {{0xFB, 0xF8}, "zero"}, {{0xF9, 0xF9}, "one", 0},
      {{0xF9, 0xF9}, "zero", 1}, {{0xF8, 0xF8}, ABSENT}, {{0xFF, 0xFF}, ABSENT}, {{0xFB, 0xFF}, ABSENT},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{test.states[0]} << " " << int{test.states[1]});
    sim::erase_settings(memory);
    Provide(1, "zero");
    // Makes block 1 the one in use, so that "one" is stored there. The states under test are set
    // afterwards.
    block(1)[0] = 0xF9;
    Provide(1, "one");
    for (const int i : {0, 1}) block(i)[0] = test.states[i];
    // Erasing turns zeros into ones. Byte 10 is the first letter of the value, after four bytes of
    // block header and six of record header, so the record's checksum no longer holds.
    if (test.torn >= 0) block(test.torn)[10] |= 0x80;

    AfterRestart([&] {
      EXPECT_EQ(Read(1), test.loaded);
      Write(2, "later");
      EXPECT_TRUE(settings_flush());
    });
    // Whichever block was chosen, a later write must keep what was loaded.
    AfterRestart([&] { EXPECT_EQ(Read(1) + Read(2), test.loaded + "later"); });
  }
}

TEST_F(Recovery, ReadsADamagedLogAsFarAsItCanBeTrusted) {
  // Four bytes of block header, six of record header and the three letters of "old".
  constexpr size_t SECOND = 4 + 6 + 3;  // Where the second record begins.
  // A record is a status, a checksum, the id and size as big-endian pairs, and the data. The
  // checksum is the low byte of the sum of what follows it: 1 + 'n' is 'o', so the record with id
  // 0 is rejected for its id alone. Torn records and bad checksums let the log go on in its block;
  // the other cases make the next write move to the other block.
  const struct {
    const char* what;
    sim::Bytes bytes;
    std::string first = "old";
    bool rotates = true;
  } cases[] = {
      {"torn header", {0x7F, 0x00, 0x00}, "old", false},
      {"torn data", {0x3F, 0x00, 0, 1, 0, 3, 'n'}, "old", false},
      {"bad checksum", {0x1F, 0x00, 0, 1, 0, 1, 'n'}, ABSENT, false},
      {"unknown status", {0x55}},
      {"id 0", {0x1F, 'o', 0, 0, 0, 1, 'n'}},
      {"size 0", {0x1F, 0x01, 0, 1, 0, 0}},
      {"bytes after the end", {0xFF, 0xFF, 0x00}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    sim::erase_settings(memory);
    Provide(1, "old");
    std::ranges::copy(test.bytes, &block(0)[SECOND]);
    AfterRestart([&] {
      EXPECT_EQ(Read(1), test.first);
      Write(2, "later");
      settings_flush();
    });
    EXPECT_EQ(block(1)[0] == 0xF9, test.rotates);
    AfterRestart([&] { EXPECT_EQ(Read(1) + Read(2), test.first + "later"); });
  }
}

TEST_F(Recovery, IgnoresARecordThatRunsPastItsBlock) {
  ProvideOldValues();
  FillUpTo(7);
  // Its checksum would hold, with the first byte of the other block.
  std::ranges::copy(sim::Bytes{0x1F, 0x03, 0, 2, 0, 2, 0}, block(0).last(7).begin());
  // The planted record claims two data bytes where one is left. The erased byte that follows in
  // the other block makes the sum 2 + 2 + 0 + 0xFF = 0x103, whose low byte matches the stored
  // 0x03, so the block's end has to be checked.
  AfterRestart([] { EXPECT_EQ(Read(2), "old"); });
}

TEST_F(Recovery, ErasesABlockThatOnlyLooksErasedBeforeRotatingIntoIt) {
  // The first four bytes stay erased, so the block's state reads as blank although zeros follow
  // it.
  std::ranges::fill(block(1).subspan(4, 100), 0);
  AfterRestart([] {
    for (const char letter : {'a', 'b', 'c', 'd', 'e'}) {
      Write(1, std::string(60'000, letter));
      EXPECT_TRUE(settings_flush());
    }
  });
  // The values must have ended up in block 1, or reading them back would say nothing about that
  // block.
  ASSERT_EQ(block(1)[0], 0xF9);
  AfterRestart([] { EXPECT_TRUE(Read(1) == std::string(60'000, 'e')); });
}

}  // namespace
}  // namespace zmx::test
