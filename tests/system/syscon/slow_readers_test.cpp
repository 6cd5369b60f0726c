// Honest clients of a core port that pause, read slowly or sit behind a bad link, while the core has far more
// for them than fits in their window: each gets every answer, and none is cut off.
#include "tests/support/slow_reader.h"
#include "tests/system/syscon/studio.h"

namespace zmx::test {
namespace {

constexpr u16 PORT = 4001;

TEST(SlowReaders, GetEveryAnswerOfACorePort) {
  const std::string question = ".IV1-1732";
  for (const SlowReader& reader : SLOW_READERS) {
    SCOPED_TRACE(reader.name);
    Studio studio;
    Client asker = studio.Open(PORT);
    asker.SendLine(question);
    const std::string answer = asker.ReadAll();
    ASSERT_GT(answer.size(), 10'000u);
    asker.connection().Close();

    Client client = studio.Open(PORT);
    begin_reading_slowly(studio, client.connection(), reader);
    std::string expected;
    while (expected.size() < reader.size) {
      client.SendLine(question);
      expected += answer;
    }
    read_slowly(studio, client.connection(), reader, expected.size());
    EXPECT_FALSE(client.connection().was_reset());
    EXPECT_TRUE(client.connection().received() == expected)
        << client.connection().received().size() << " of " << expected.size();
  }
}

}  // namespace
}  // namespace zmx::test
