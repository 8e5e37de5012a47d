#include "foundation/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

TEST(Timer, SleepTruncatesToWholeMilliseconds) {
    struct Case {
        float seconds;
        uint32_t milliseconds;
    };
    const Case cases[] = {
        {0.0015f, 1},       {0.0009f, 0},        {0.0f, 0},
        {1.0f, 1000},       {2.9999f, 2999},     {-0.5f, 0},
        {std::nanf(""), 0}, {1e10f, UINT32_MAX}, {INFINITY, UINT32_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SleepMillisecondsFor(c.seconds), c.milliseconds) << c.seconds;
    }
}

TEST(Timer, LapMeasuresFromThePreviousLap) {
    qzTimer timer;
    qzTimer reference;
    timer.Start();
    SleepSeconds(0.01f);
    reference.Start();  // after the first sleep, before the first lap
    const float first = timer.Lap();
    SleepSeconds(0.002f);
    const float second = timer.Lap();
    const float sinceReference = reference.Lap();

    EXPECT_GT(first, 0.0f);
    EXPECT_GT(second, 0.0f);
    // The reference span encloses the second lap. Had the second lap been measured from
    // Start, it would include the first sleep, which the reference span leaves out.
    EXPECT_GE(sinceReference, second);
}

}  // namespace
