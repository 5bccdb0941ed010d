// Rendering contexts of the system OpenGL library: each is the client
// driver's context (its DHGLRC) behind a handle of this library, owned by
// the logical process that made it and current on at most one thread.
#include <GL/gl.h>

#include <map>
#include <mutex>

#include "icd.h"
#include "platform/gdi.h"
#include "platform/process.h"

namespace vnx::opengl32 {
namespace {

struct Context {
    DHGLRC dhglrc = 0;
    DWORD pid = 0;            // the owner
    DWORD currentThread = 0;  // the thread it is current on (or claimed by), 0 when none
    bool deleting = false;    // claimed by a delete: no other call may have it
};

struct Contexts {
    std::mutex lock;
    std::map<std::uintptr_t, Context> byHandle;
    std::uintptr_t next = 1;  // handles are never 0 and never reused
};

// A swap presents what the commands before it drew: SwapBuffers flushes
// the calling thread's current context first (nothing without one), for as
// long as this library is loaded.
void vFlushBeforeSwap(HDC) { glFlush(); }
struct SwapFlush {
    SwapFlush() { vnx::gdi::set_swap_hook(vFlushBeforeSwap); }
    ~SwapFlush() { vnx::gdi::set_swap_hook(nullptr); }
} gSwapFlush;

Contexts& contexts() {
    static Contexts* c = new Contexts;
    return *c;
}

// The calling thread's current context and device context.
thread_local std::uintptr_t tCurrent = 0;
thread_local HDC tCurrentDC = nullptr;

std::uintptr_t uHandle(HGLRC hglrc) { return reinterpret_cast<std::uintptr_t>(hglrc); }

// The context of the calling process behind a handle (copied), or false.
// The caller holds the contexts lock.
bool bFindLocked(Contexts& c, HGLRC hglrc, Context* pc) {
    auto it = c.byHandle.find(uHandle(hglrc));
    if (it == c.byHandle.end() || it->second.pid != GetCurrentProcessId() || it->second.deleting) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    *pc = it->second;
    return true;
}

bool bFind(HGLRC hglrc, Context* pc) {
    Contexts& c = contexts();
    std::lock_guard<std::mutex> g(c.lock);
    return bFindLocked(c, hglrc, pc);
}

// Claims the context behind a handle for the calling thread before the
// driver is called with it: the check that no other thread has it and the
// claim are one step under the lock, so of threads claiming one context at
// once only one gets it. A context current on another thread is refused
// with ERROR_ACCESS_DENIED. *pbHeld tells whether the thread had it
// already. A delete's claim also hides the context from every other call.
bool bClaim(HGLRC hglrc, DWORD tid, bool bDelete, Context* pc, bool* pbHeld) {
    Contexts& c = contexts();
    std::lock_guard<std::mutex> g(c.lock);
    if (!bFindLocked(c, hglrc, pc)) return false;
    Context& ctx = c.byHandle[uHandle(hglrc)];
    if (ctx.currentThread != 0 && ctx.currentThread != tid) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    *pbHeld = ctx.currentThread == tid;
    ctx.currentThread = tid;
    ctx.deleting = bDelete;
    return true;
}

// Gives back the calling thread's claim of a context, when it is still
// the thread's: a context another thread has claimed since is left alone.
// bStayCurrent keeps a context the thread had current before the claim.
void vUnclaim(std::uintptr_t h, DWORD tid, bool bStayCurrent = false) {
    Contexts& c = contexts();
    std::lock_guard<std::mutex> g(c.lock);
    auto it = c.byHandle.find(h);
    if (it != c.byHandle.end() && it->second.currentThread == tid) {
        if (!bStayCurrent) it->second.currentThread = 0;
        it->second.deleting = false;
    }
}

// The calling thread stops having a current context (the driver is told).
// The claim is given back only after the driver has let go, so that no
// other thread reaches the context while the driver still works on it.
void vReleaseCurrent(const Driver* pd) {
    if (tCurrent == 0) return;
    const DWORD tid = GetCurrentThreadId();
    DHGLRC dhglrc = 0;
    {
        Contexts& c = contexts();
        std::lock_guard<std::mutex> g(c.lock);
        auto it = c.byHandle.find(tCurrent);
        if (it != c.byHandle.end() && it->second.currentThread == tid) dhglrc = it->second.dhglrc;
    }
    if (pd != nullptr && dhglrc != 0) pd->pfnReleaseContext(dhglrc);
    vUnclaim(tCurrent, tid);
    set_thread_table(nullptr);
    tCurrent = 0;
    tCurrentDC = nullptr;
}

// A thread of a process that has begun to end: its calls fail at once,
// before they reach the driver.
bool bProcessEnding() {
    if (vnx::process::current_alive()) return false;
    SetLastError(ERROR_ACCESS_DENIED);
    return true;
}

HGLRC hNew(DHGLRC dhglrc) {
    if (dhglrc == 0) return nullptr;
    Contexts& c = contexts();
    std::lock_guard<std::mutex> g(c.lock);
    const std::uintptr_t h = c.next++;
    c.byHandle[h] = Context{dhglrc, GetCurrentProcessId(), 0};
    return reinterpret_cast<HGLRC>(h);
}

}  // namespace

void forget_thread_current() {
    if (tCurrent != 0) vUnclaim(tCurrent, GetCurrentThreadId());
    set_thread_table(nullptr);
    tCurrent = 0;
    tCurrentDC = nullptr;
}

}  // namespace vnx::opengl32

using namespace vnx::opengl32;

extern "C" HGLRC wglCreateContext(HDC hdc) {
    if (bProcessEnding()) return nullptr;
    const Driver* pd = load_driver(hdc);
    return pd != nullptr ? hNew(pd->pfnCreateContext(hdc)) : nullptr;
}

extern "C" HGLRC wglCreateLayerContext(HDC hdc, INT iLayerPlane) {
    if (bProcessEnding()) return nullptr;
    const Driver* pd = load_driver(hdc);
    return pd != nullptr ? hNew(pd->pfnCreateLayerContext(hdc, iLayerPlane)) : nullptr;
}

extern "C" BOOL wglDeleteContext(HGLRC hglrc) {
    if (bProcessEnding()) return FALSE;
    const DWORD tid = GetCurrentThreadId();
    Context ctx;
    bool bHeld = false;
    // The claim keeps every other thread from making the context current
    // while the driver frees it.
    if (!bClaim(hglrc, tid, true, &ctx, &bHeld)) return FALSE;
    const Driver* pd = attached_driver();
    if (pd == nullptr) {
        vUnclaim(uHandle(hglrc), tid, bHeld);
        return FALSE;
    }
    // The driver lets go of the thread's binding itself.
    pd->pfnDeleteContext(ctx.dhglrc);
    if (tCurrent == uHandle(hglrc)) {
        set_thread_table(nullptr);
        tCurrent = 0;
        tCurrentDC = nullptr;
    }
    Contexts& c = contexts();
    std::lock_guard<std::mutex> g(c.lock);
    c.byHandle.erase(uHandle(hglrc));
    return TRUE;
}

extern "C" BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc) {
    if (bProcessEnding()) {
        // No current context afterwards, as after any failure; the driver
        // is not called.
        forget_thread_current();
        return FALSE;
    }
    const Driver* pd = attached_driver();
    if (hglrc == nullptr) {
        vReleaseCurrent(pd);
        return TRUE;
    }
    const DWORD tid = GetCurrentThreadId();
    Context ctx;
    bool bHeld = false;
    if (!bClaim(hglrc, tid, false, &ctx, &bHeld)) return FALSE;
    if (pd == nullptr) {
        vUnclaim(uHandle(hglrc), tid, bHeld);
        return FALSE;
    }
    if (tCurrent != 0 && tCurrent != uHandle(hglrc)) vReleaseCurrent(pd);
    const GLCLTPROCTABLE* pTable = pd->pfnSetContext(hdc, ctx.dhglrc, nullptr);
    if (pTable == nullptr || pTable->cEntries != static_cast<int>(GL_SLOT_COUNT)) {
        if (tCurrent != 0) vReleaseCurrent(pd);
        vUnclaim(uHandle(hglrc), tid);
        return FALSE;
    }
    set_thread_table(&pTable->glDispatchTable);
    tCurrent = uHandle(hglrc);
    tCurrentDC = hdc;
    return TRUE;
}

extern "C" HGLRC wglGetCurrentContext(void) { return reinterpret_cast<HGLRC>(tCurrent); }

extern "C" HDC wglGetCurrentDC(void) { return tCurrentDC; }

extern "C" BOOL wglCopyContext(HGLRC hglrcSrc, HGLRC hglrcDst, UINT mask) {
    if (bProcessEnding()) return FALSE;
    Context src, dst;
    if (!bFind(hglrcSrc, &src) || !bFind(hglrcDst, &dst)) return FALSE;
    const Driver* pd = attached_driver();
    return pd != nullptr && pd->pfnCopyContext(src.dhglrc, dst.dhglrc, mask);
}

extern "C" BOOL wglShareLists(HGLRC hglrc1, HGLRC hglrc2) {
    if (bProcessEnding()) return FALSE;
    Context c1, c2;
    if (!bFind(hglrc1, &c1) || !bFind(hglrc2, &c2)) return FALSE;
    const Driver* pd = attached_driver();
    return pd != nullptr && pd->pfnShareLists(c1.dhglrc, c2.dhglrc);
}
