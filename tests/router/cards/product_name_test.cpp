/*
 * Stores product names through the settings and reads them back, to check truncation, termination
 * and the result for an empty name.
 */
#include "router/cards/product_name.h"

#include <gtest/gtest.h>

#include "tests/support/board.h"
#include "tests/support/storage.h"

namespace zmx::test {
namespace {

TEST(ProductName, ComesBackTerminatedWhateverWasStored) {
  Board board;
  board.Run([] {
    StartSettings();
    char name[PRODUCT_NAME_SIZE] = "left over";
    EXPECT_FALSE(get_product_name(name, sizeof name));

    // A long name is cut to 15 characters plus the terminator. An empty name is stored
    // successfully but reads as false, and must still overwrite the "MCR" left in the buffer.
    for (const auto& [stored, read] :
         {std::pair{"Master control room 2", "Master control "}, {"MCR", "MCR"}, {"", ""}}) {
      EXPECT_TRUE(set_product_name(stored));
      EXPECT_EQ(get_product_name(name, sizeof name), *read != '\0');
      EXPECT_STREQ(name, read);
    }
  });
}

}  // namespace
}  // namespace zmx::test
