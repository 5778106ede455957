#include "platform/spreadsheet/CellAddress.h"

#include <gtest/gtest.h>

using namespace platform::sheet;

TEST(CellAddress, ColumnLettersRoundTrip) {
    EXPECT_EQ(columnLetters(1), "A");
}
