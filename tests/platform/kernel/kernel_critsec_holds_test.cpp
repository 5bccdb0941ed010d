// A critical section's hold statistic (vnx::kernel::track_holds): off by
// default, it counts each whole hold (from the enter that takes the
// section to the leave that lets it go) while it is on and keeps the
// longest; and VnxYieldCriticalSection, which lets the threads waiting for
// a section go first and says whether one did.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/holds.h"
#include "platform/kernel.h"

namespace kernel_critsec_holds_test {
namespace {

constexpr std::uint64_t kMs = 1000000;

class CritSecHolds : public ::testing::Test {
  protected:
    void SetUp() override { InitializeCriticalSection(&cs_); }
    void TearDown() override { DeleteCriticalSection(&cs_); }
    // Holds the section (entered twice) for at least ms milliseconds.
    void Hold(DWORD ms) {
        EnterCriticalSection(&cs_);
        EnterCriticalSection(&cs_);
        Sleep(ms);
        LeaveCriticalSection(&cs_);
        LeaveCriticalSection(&cs_);
    }
    CRITICAL_SECTION cs_;
};

TEST_F(CritSecHolds, CountsWholeHoldsOnlyWhileOn) {
    Hold(5);
    EXPECT_EQ(vnx::kernel::hold_stats(&cs_).holds, 0u) << "off by default";

    vnx::kernel::track_holds(&cs_, true);
    Hold(30);
    Hold(0);
    auto s = vnx::kernel::hold_stats(&cs_);
    EXPECT_EQ(s.holds, 2u) << "a re-entered hold is one hold";
    EXPECT_GE(s.longest_ns, 30 * kMs);
    const vnx::kernel::LongHolds lh = vnx::kernel::long_holds(&cs_);
    EXPECT_GE(lh.over_20ms, 1u) << "the hold of 30 ms is one over 20 ms";
    EXPECT_LE(lh.over_20ms, 2u);
    EXPECT_GE(lh.over_20ms, lh.over_100ms);
    EXPECT_GE(lh.over_100ms, lh.over_1s);

    // A hold that began before the statistic was on is not counted.
    vnx::kernel::track_holds(&cs_, false);
    EnterCriticalSection(&cs_);
    vnx::kernel::track_holds(&cs_, true);
    LeaveCriticalSection(&cs_);
    EXPECT_EQ(vnx::kernel::hold_stats(&cs_).holds, 2u);

    // Off again: nothing more is counted, what was counted stays.
    vnx::kernel::track_holds(&cs_, false);
    Hold(0);
    s = vnx::kernel::hold_stats(&cs_);
    EXPECT_EQ(s.holds, 2u);
    EXPECT_GE(s.longest_ns, 30 * kMs);
    vnx::kernel::reset_hold_stats(&cs_);
    s = vnx::kernel::hold_stats(&cs_);
    EXPECT_EQ(s.holds, 0u);
    EXPECT_EQ(s.longest_ns, 0u);
    EXPECT_EQ(vnx::kernel::long_holds(&cs_).over_20ms, 0u);
}

// The owner gives way to a thread that waits for the section: the yield
// answers TRUE once the other thread held it, and each hold it ends counts.
TEST_F(CritSecHolds, YieldLetsAWaitingThreadGoFirst) {
    EXPECT_FALSE(VnxYieldCriticalSection(&cs_)) << "not held";
    EnterCriticalSection(&cs_);
    EXPECT_FALSE(VnxYieldCriticalSection(&cs_)) << "nobody waits";
    EXPECT_EQ(cs_.RecursionCount, 1);
    EnterCriticalSection(&cs_);
    EXPECT_FALSE(VnxYieldCriticalSection(&cs_)) << "held twice";
    EXPECT_EQ(cs_.RecursionCount, 2);
    LeaveCriticalSection(&cs_);

    vnx::kernel::track_holds(&cs_, true);
    std::atomic<int> state{0};  // 1 waiting, 2 held it
    std::thread other([&] {
        state = 1;
        EnterCriticalSection(&cs_);
        state = 2;
        LeaveCriticalSection(&cs_);
    });
    while (state.load() == 0) Sleep(0);
    // However late the other thread comes to wait, a yield lets it in.
    BOOL bOthers = FALSE;
    for (int i = 0; i < 5000 && !bOthers; ++i) {
        bOthers = VnxYieldCriticalSection(&cs_);
        if (!bOthers) Sleep(1);
    }
    EXPECT_TRUE(bOthers);
    EXPECT_EQ(state.load(), 2) << "the other thread held the section during the yield";
    EXPECT_EQ(cs_.OwningThread, GetCurrentThreadId());
    EXPECT_EQ(cs_.RecursionCount, 1);
    LeaveCriticalSection(&cs_);
    other.join();
    EXPECT_GE(vnx::kernel::hold_stats(&cs_).holds, 2u) << "the other's, and ours after the yield";
}

}  // namespace
}  // namespace kernel_critsec_holds_test
