/*
 * Checks that a TRefreshGuard turns calls arriving during a run into one later pass, and that an
 * exception leaves it ready for the next run.
 */
#include "vitalog/views/UntRefreshGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

TEST(RefreshGuard, NotificationsDuringARunGiveOneMorePassNotANestedOne)
{
    TRefreshGuard guard;
    int passes = 0;
    int depth = 0;
    int deepest = 0;
    std::function<void()> refresh = [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        ++passes;
        // Only the first pass notifies, so the expected total is 1 + 1 = 2 although Run is called
        // twice here.
        if (passes == 1) {
            guard.Run(refresh); // two notifications while the first pass runs
            guard.Run(refresh);
        }
        --depth;
    };
    guard.Run(refresh);
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(deepest, 1);
    EXPECT_FALSE(guard.Busy());
}

TEST(RefreshGuard, AFailedRefreshLeavesTheGuardUsable)
{
    TRefreshGuard guard;
    EXPECT_THROW(guard.Run([] { throw std::runtime_error("query failed"); }), std::runtime_error);
    EXPECT_FALSE(guard.Busy());
    int passes = 0;
    guard.Run([&] { ++passes; });
    EXPECT_EQ(passes, 1);
}
