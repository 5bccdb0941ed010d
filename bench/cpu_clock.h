// The clocks every benchmark program reads (vnxbench and vnxappbench alike).
//
// A figure is the CPU time of every thread of the process
// (CLOCK_PROCESS_CPUTIME_ID): the driver hands words to the board from its
// flush thread as well as from the caller's, the board model carries them
// out on whichever thread reached its registers, and the client driver's
// flush worker sends the GL server its requests, so work a timed call
// starts may be done on another thread of the process; the calling thread's
// clock alone would miss it. CPU time, not elapsed time: work of other
// processes on a busy machine does not count, and threads that wait do not
// add to it. The benchmarks run one side at a time, so while one side is
// timed the other's threads are idle.
#pragma once

#include <time.h>

#include <cstdint>

namespace bench {

inline std::int64_t clock_ns(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// CPU time of every thread of the process: what the figures count.
inline std::int64_t cpu_ns() { return clock_ns(CLOCK_PROCESS_CPUTIME_ID); }

// CPU time of the calling thread alone (to tell the share of one thread).
inline std::int64_t thread_ns() { return clock_ns(CLOCK_THREAD_CPUTIME_ID); }

// Elapsed time (below cpu_ns's difference when threads ran on several
// cores at once).
inline std::int64_t wall_ns() { return clock_ns(CLOCK_MONOTONIC); }

}  // namespace bench
