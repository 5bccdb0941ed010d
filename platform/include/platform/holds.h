// How many holds of a critical section passed 20 ms, 100 ms and 1 s: kept
// with its hold statistic (vnx::kernel::track_holds in kernel.h), counted
// while it is on and cleared with it (reset_hold_stats).
#pragma once

#include <cstdint>

#include "platform/export.h"
#include "platform/kernel.h"

namespace vnx::kernel {

struct LongHolds {
    std::uint64_t over_20ms = 0;
    std::uint64_t over_100ms = 0;
    std::uint64_t over_1s = 0;
};

VNX_PLATFORM_API LongHolds long_holds(LPCRITICAL_SECTION cs);

}  // namespace vnx::kernel
