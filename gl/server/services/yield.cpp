// Letting other threads take the server lock during a long request
// (glsrv.h): the requests in progress and their time slice, the safe
// points, the pause inside the lgi layer's drawing, and the shut-down's
// wait for requests in progress. What a paused request keeps for itself is
// counted by its scope (entry/request.cpp).
#include <time.h>

#include <atomic>
#include <cstdint>

#include "glsrv.h"

namespace {

// Milliseconds of the coarse monotonic clock: a read costs a few
// nanoseconds (no system call) and it moves in steps of a few
// milliseconds, fine enough for a slice of GLX_REQUEST_SLICE_MS.
std::uint64_t ullNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

// Requests in progress, when the running one's slice began, and whether a
// request is paused inside the lgi layer's drawing (all under the server
// lock; a request in progress that does not run is paused).
ULONG gcRequests = 0;
std::uint64_t gullSliceStart = 0;
BOOL gbDrawingPaused = FALSE;
// The threads that found a request paused inside its drawing and wait for
// it to reach a safe point (counted under the lock, read without it).
std::atomic<ULONG> gcWaitingForSafePoint{0};
// The longest a safe point waits for them to take the lock.
constexpr std::uint64_t kWaitersMs = 10;

BOOL bSliceSpent() {
    return gcRequests != 0 && ullNowMs() - gullSliceStart >= GLX_REQUEST_SLICE_MS;
}

// Whether the calling thread holds the lock exactly once (it can let it go).
BOOL bHeldOnce(CRITICAL_SECTION* pcs) {
    return pcs != nullptr &&
           std::atomic_ref<DWORD>(pcs->OwningThread).load() == GetCurrentThreadId() &&
           pcs->RecursionCount == 1;
}

// Leaves the lock for a millisecond and takes it again.
void vStepAside(CRITICAL_SECTION* pcs) {
    LeaveCriticalSection(pcs);
    Sleep(1);
    EnterCriticalSection(pcs);
}

}  // namespace

void __glXRequestBegun(void) {
    if (gcRequests++ == 0) gullSliceStart = ullNowMs();
}

void __glXRequestDone(void) { --gcRequests; }

void __glXYieldPoint(GLClient* pgc) {
    const BOOL bWaiters = gcWaitingForSafePoint.load() != 0;
    if (!bWaiters && !bSliceSpent()) return;
    CRITICAL_SECTION* pcs = pcsServerLock();
    // Not under the lock once (a request of another device, or one taken
    // again inside): the request goes on holding it.
    if (!bHeldOnce(pcs)) return;
    BOOL bOthers;
    if (bWaiters) {
        // Threads that found the request paused inside its drawing wait for
        // this point, whatever is left of the slice, and may be stepping
        // aside just now: the lock stays free until they have it.
        LeaveCriticalSection(pcs);
        const std::uint64_t ullGiveUp = ullNowMs() + kWaitersMs;
        while (gcWaitingForSafePoint.load() != 0 && ullNowMs() < ullGiveUp) Sleep(0);
        EnterCriticalSection(pcs);
        bOthers = TRUE;
    } else {
        bOthers = VnxYieldCriticalSection(pcs);
    }
    gullSliceStart = ullNowMs();
    if (!bOthers) return;
    // Others made their contexts current and bound their buffers.
    GLContext* gc = pgc->gc;
    if (gc != nullptr) __glXServicesHooks.state.pfnValidateAfterYield(gc);
}

BOOL __glXLgiPause(void) {
    if (!bSliceSpent()) return FALSE;
    CRITICAL_SECTION* pcs = pcsServerLock();
    gbDrawingPaused = TRUE;
    const BOOL bOthers = pcs != nullptr && VnxYieldCriticalSection(pcs);
    gbDrawingPaused = FALSE;
    gullSliceStart = ullNowMs();
    return bOthers;
}

void __glXWaitForPausedDrawing(void) {
    CRITICAL_SECTION* pcs = pcsServerLock();
    if (!gbDrawingPaused || !bHeldOnce(pcs)) return;
    ++gcWaitingForSafePoint;
    while (gbDrawingPaused) vStepAside(pcs);
    --gcWaitingForSafePoint;
}

void __glXFinishRequests(void) {
    CRITICAL_SECTION* pcs = pcsServerLock();
    // Held once by this thread, or nothing can be let in.
    if (!bHeldOnce(pcs)) return;
    // Every request in progress is paused, waiting for the lock: each round
    // lets them run, to their end or their next pause; one that has not
    // reached the lock yet is given a millisecond.
    while (gcRequests != 0) {
        if (!VnxYieldCriticalSection(pcs)) vStepAside(pcs);
    }
}
