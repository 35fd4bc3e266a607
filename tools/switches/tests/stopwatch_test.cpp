#include <gtest/gtest.h>

#include "testing/wait.h"
#include "tools/switches/common/stopwatch.h"

namespace {

// Started a few milliseconds before the 32-bit count wraps, read after it.
TEST(CStopWatch, ElapsedSpansTheCounterWrap) {
    hv::SetTickBias(0);
    const ULONGLONG raw = GetTickCount64();
    hv::SetTickBias(0x100000000ULL - (raw & 0xFFFFFFFFULL) - 20);
    CStopWatch watch;
    ASSERT_GT(timeGetTime(), 0xFFFF0000u);
    ASSERT_TRUE(hv::testing::WaitUntil([] { return timeGetTime() < 0x80000000u; }));
    ASSERT_TRUE(hv::testing::WaitUntil([] { return timeGetTime() >= 10; }));
    const DWORD elapsed = watch.Elapsed();
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 60000u);
    watch.Reset();
    EXPECT_LT(watch.Elapsed(), 1000u);
    EXPECT_GE(watch.MaximumResolution(), watch.MinimumResolution());
}

}  // namespace
