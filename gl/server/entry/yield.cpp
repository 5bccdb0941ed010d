// Letting other threads take the server lock during a long request
// (glsrv.h): the request's time slice, its safe points, the lgi layer's
// pause, and the shut-down's wait for paused requests.
#include <time.h>

#include <cstdint>

#include "dispatch/dispatch.h"
#include "glsrv.h"
#include "seams.h"

namespace {

// Requests in progress, those paused at a safe point now, and when the
// running one's slice began (all under the server lock).
ULONG gcRequests = 0;
ULONG gcPaused = 0;
std::uint64_t gullSliceStart = 0;

// Milliseconds of the coarse monotonic clock: a read costs a few
// nanoseconds (no system call) and it moves in steps of a few
// milliseconds, fine enough for a slice of GLX_REQUEST_SLICE_MS.
std::uint64_t ullNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

bool bSliceSpent() {
    return gcRequests != 0 && ullNowMs() - gullSliceStart >= GLX_REQUEST_SLICE_MS;
}

// Leaves the lock and takes it again, waiting threads first; TRUE when one
// held it meanwhile. The next slice starts.
BOOL bLetOthersIn() {
    CRITICAL_SECTION* pcs = pcsServerLock();
    BOOL bOthers = FALSE;
    if (pcs != nullptr) {
        ++gcPaused;
        bOthers = VnxYieldCriticalSection(pcs);
        --gcPaused;
    }
    gullSliceStart = ullNowMs();
    return bOthers;
}

}  // namespace

GLRequestScope::GLRequestScope(GLClient* pgc) : pgc_(pgc) {
    ++pgc_->cRequests;
    if (gcRequests++ == 0) gullSliceStart = ullNowMs();
}

GLRequestScope::~GLRequestScope() {
    --gcRequests;
    --pgc_->cRequests;
    vClientRequestsDone(pgc_);
}

BOOL __glXYieldPoint(GLClient* pgc) {
    if (!bSliceSpent() || !bLetOthersIn()) return TRUE;
    // What the request's start did for the context, again: the lgi layer
    // current with its board state (the dither pattern is the board's).
    GLContext* gc = pgc->gc;
    if (gc == nullptr || gc->pdraw == nullptr) return FALSE;
    __glXValidateOnBind(gc);
    return TRUE;
}

BOOL __glXLgiPause(void) { return bSliceSpent() ? bLetOthersIn() : FALSE; }

void __glXFinishPausedRequests(void) {
    CRITICAL_SECTION* pcs = pcsServerLock();
    // A paused request waits for the lock: each yield lets it run to its
    // next safe point or its end.
    while (gcPaused != 0 && pcs != nullptr && VnxYieldCriticalSection(pcs)) {}
}
