/*
 * Checks both extremes of the interval, so the results do not depend on how fast the test runs.
 */
#include "platform/core/Pacer.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(Pacer, DueOnlyOnceTheIntervalHasPassed) {
    platform::Pacer never(1h);
    EXPECT_FALSE(never.due());
    never.restart();
    EXPECT_FALSE(never.due());

    platform::Pacer always(0ms);
    EXPECT_TRUE(always.due());
    EXPECT_TRUE(always.due());
}
