// Re-entrant critical sections.
//
// The lock behind a section is one word (0 free, 1 held, 2 held with
// waiters) that waiters sleep on with a futex, so an uncontended enter and
// leave is one atomic exchange each. The owner's id and the recursion count
// live in the record: the owner reads them without a lock (only the owner
// writes them while the word is held), and another thread comparing the
// owner's id with its own never sees its own id there.
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "objects.h"
#include "platform/holds.h"
#include "platform/kernel.h"

namespace {

struct Lock {
    std::atomic<std::uint32_t> word{0};
    // The hold statistic: whether it is kept, when the current hold began
    // (0 when it began while the statistic was off; only the owner touches
    // it), and what the holds ended so far came to.
    std::atomic<bool> bTrack{false};
    std::uint64_t nsTaken = 0;
    // Outermost enters so far (only the owner writes it): a yield tells by
    // it whether another thread held the section meanwhile.
    std::uint64_t cTaken = 0;
    std::atomic<std::uint64_t> cHolds{0};
    std::atomic<std::uint64_t> nsLongest{0};
    std::atomic<std::uint64_t> cOver20ms{0}, cOver100ms{0}, cOver1s{0};
};

std::uint64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

Lock& lock_of(LPCRITICAL_SECTION cs) { return *static_cast<Lock*>(cs->LockImpl); }

std::atomic_ref<DWORD> owner_of(LPCRITICAL_SECTION cs) { return std::atomic_ref<DWORD>(cs->OwningThread); }

void futex(std::atomic<std::uint32_t>& word, int op, std::uint32_t value) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), op | FUTEX_PRIVATE_FLAG, value,
            nullptr, nullptr, 0);
}

bool try_acquire(Lock& l) {
    std::uint32_t expected = 0;
    return l.word.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                          std::memory_order_relaxed);
}

void acquire(Lock& l) {
    if (try_acquire(l)) return;
    // Contended: mark the word as having waiters and sleep until it is free.
    while (l.word.exchange(2, std::memory_order_acquire) != 0) futex(l.word, FUTEX_WAIT, 2);
}

void release(Lock& l) {
    if (l.word.exchange(0, std::memory_order_release) == 2) futex(l.word, FUTEX_WAKE, 1);
}

void take(LPCRITICAL_SECTION cs, DWORD self) {
    owner_of(cs).store(self, std::memory_order_relaxed);
    cs->RecursionCount = 1;
    Lock& l = lock_of(cs);
    ++l.cTaken;
    if (l.bTrack.load(std::memory_order_relaxed)) l.nsTaken = std::max<std::uint64_t>(now_ns(), 1);
}

// The outermost leave, before the lock is let go: a hold that began while
// the statistic was on, and ends while it is on, is counted.
void end_hold(Lock& l) {
    if (l.nsTaken == 0) return;
    if (l.bTrack.load(std::memory_order_relaxed)) {
        const std::uint64_t ns = now_ns() - l.nsTaken;
        l.cHolds.fetch_add(1, std::memory_order_relaxed);
        if (ns > 20000000u) l.cOver20ms.fetch_add(1, std::memory_order_relaxed);
        if (ns > 100000000u) l.cOver100ms.fetch_add(1, std::memory_order_relaxed);
        if (ns > 1000000000u) l.cOver1s.fetch_add(1, std::memory_order_relaxed);
        std::uint64_t longest = l.nsLongest.load(std::memory_order_relaxed);
        while (ns > longest &&
               !l.nsLongest.compare_exchange_weak(longest, ns, std::memory_order_relaxed)) {}
    }
    l.nsTaken = 0;
}

}  // namespace

extern "C" void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    cs->LockImpl = new Lock;
    cs->OwningThread = 0;
    cs->RecursionCount = 0;
}

extern "C" void EnterCriticalSection(LPCRITICAL_SECTION cs) {
    const DWORD self = vnx::kernel::current_thread_id();
    if (owner_of(cs).load(std::memory_order_relaxed) == self) {
        ++cs->RecursionCount;
        return;
    }
    acquire(lock_of(cs));
    take(cs, self);
}

extern "C" BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    const DWORD self = vnx::kernel::current_thread_id();
    if (owner_of(cs).load(std::memory_order_relaxed) == self) {
        ++cs->RecursionCount;
        return TRUE;
    }
    if (!try_acquire(lock_of(cs))) return FALSE;
    take(cs, self);
    return TRUE;
}

extern "C" void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    // A leave by a thread that does not own the section is a caller fault;
    // ignoring it keeps the owner's lock intact.
    if (owner_of(cs).load(std::memory_order_relaxed) != vnx::kernel::current_thread_id() ||
        cs->RecursionCount <= 0)
        return;
    if (--cs->RecursionCount != 0) return;
    end_hold(lock_of(cs));
    owner_of(cs).store(0, std::memory_order_relaxed);
    release(lock_of(cs));
}

extern "C" BOOL VnxYieldCriticalSection(LPCRITICAL_SECTION cs) {
    const DWORD self = vnx::kernel::current_thread_id();
    if (owner_of(cs).load(std::memory_order_relaxed) != self || cs->RecursionCount != 1)
        return FALSE;
    Lock& l = lock_of(cs);
    const std::uint64_t cBefore = l.cTaken;
    // Only a thread that had to wait marks the word 2: then one is woken,
    // and the section stays free until it (or another) has taken it, or
    // for a millisecond at most (the mark outlives the waits it stood for).
    const bool bWaiters = l.word.load(std::memory_order_relaxed) == 2;
    end_hold(l);
    owner_of(cs).store(0, std::memory_order_relaxed);
    cs->RecursionCount = 0;
    release(l);
    if (bWaiters) {
        const std::uint64_t nsGiveUp = now_ns() + 1000000;
        while (l.word.load(std::memory_order_relaxed) == 0 && now_ns() < nsGiveUp) sched_yield();
    }
    acquire(l);
    take(cs, self);
    return l.cTaken != cBefore + 1 ? TRUE : FALSE;
}

extern "C" void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    delete static_cast<Lock*>(cs->LockImpl);
    cs->LockImpl = nullptr;
    cs->OwningThread = 0;
    cs->RecursionCount = 0;
}

namespace vnx::kernel {

void track_holds(LPCRITICAL_SECTION cs, bool on) {
    if (cs == nullptr || cs->LockImpl == nullptr) return;
    lock_of(cs).bTrack.store(on, std::memory_order_relaxed);
}

HoldStats hold_stats(LPCRITICAL_SECTION cs) {
    if (cs == nullptr || cs->LockImpl == nullptr) return {};
    const Lock& l = lock_of(cs);
    return {l.cHolds.load(std::memory_order_relaxed), l.nsLongest.load(std::memory_order_relaxed)};
}

LongHolds long_holds(LPCRITICAL_SECTION cs) {
    if (cs == nullptr || cs->LockImpl == nullptr) return {};
    const Lock& l = lock_of(cs);
    return {l.cOver20ms.load(std::memory_order_relaxed), l.cOver100ms.load(std::memory_order_relaxed),
            l.cOver1s.load(std::memory_order_relaxed)};
}

void reset_hold_stats(LPCRITICAL_SECTION cs) {
    if (cs == nullptr || cs->LockImpl == nullptr) return;
    Lock& l = lock_of(cs);
    l.cHolds.store(0, std::memory_order_relaxed);
    l.nsLongest.store(0, std::memory_order_relaxed);
    l.cOver20ms.store(0, std::memory_order_relaxed);
    l.cOver100ms.store(0, std::memory_order_relaxed);
    l.cOver1s.store(0, std::memory_order_relaxed);
}

}  // namespace vnx::kernel
