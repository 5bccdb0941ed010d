// The calling thread's block: made at attach (or late, on first need), kept
// in thread-local storage, found through a cached (thread id, block) pair
// while one thread only uses OpenGL, and released at detach.
#include <cstring>

#include "clt.h"

DWORD gTlsIndex = CLT_NO_TLS_INDEX;

namespace {

// The one critical section, made by whoever needs it first.
CRITICAL_SECTION gCritSec;
std::atomic<bool> gCritSecReady{false};
std::atomic<bool> gCritSecMaking{false};

}  // namespace

ThreadCache gThreadCache;

void vInitCritSec() {
    if (gCritSecReady.load()) return;
    // Two threads may both find it missing: one makes it, the other waits.
    bool expected = false;
    if (gCritSecMaking.compare_exchange_strong(expected, true)) {
        InitializeCriticalSection(&gCritSec);
        gCritSecReady.store(true);
        return;
    }
    while (!gCritSecReady.load()) Sleep(0);
}

void vDeleteCritSec() {
    if (!gCritSecReady.load()) return;
    DeleteCriticalSection(&gCritSec);
    gThreadCache.threadId.store(0);
    gThreadCache.block.store(nullptr);
    gThreadCache.count.store(0);
    gCritSecReady.store(false);
    gCritSecMaking.store(false);
}

namespace {

// Whether logical process pid has ended (it can no longer be opened). A
// thread whose own process has ended opens none and cannot tell: it takes
// the other one as alive.
bool bProcessEnded(DWORD pid) {
    HANDLE h = OpenProcess(PROCESS_VM_READ, FALSE, pid);
    if (h != nullptr) {
        CloseHandle(h);
        return false;
    }
    h = OpenProcess(PROCESS_VM_READ, FALSE, GetCurrentProcessId());
    if (h == nullptr) return false;
    CloseHandle(h);
    return true;
}

// Lets go of the block of a process that has ended: its segment view,
// handles and device context went with that process and are not touched
// (the address of the view may belong to another mapping by now); only the
// records are freed, the worker's once its thread, on its way out, has
// left it.
void vAbandonThreadBlock(ThreadBlock* ptb) {
    if (FlushWorker* pfw = ptb->worker) {
        vAwaitFlushWorkerEnd(pfw);
        LocalFree(pfw);
    }
    LocalFree(ptb->segment);
    LocalFree(ptb->primState);
    vForgetThreadBlock(ptb);
    LocalFree(ptb);
}

}  // namespace

ThreadBlock* pThreadBlockOfThread() {
    if (gTlsIndex == CLT_NO_TLS_INDEX) return nullptr;
    auto* ptb = static_cast<ThreadBlock*>(TlsGetValue(gTlsIndex));
    if (ptb != nullptr && ptb->pid != GetCurrentProcessId() && bProcessEnded(ptb->pid)) {
        TlsSetValue(gTlsIndex, nullptr);
        vAbandonThreadBlock(ptb);
        return nullptr;
    }
    return ptb;
}

ThreadBlock* CurrentThreadBlock() {
    const DWORD tid = vnx::kernel::current_thread_id_inline();
    if (ThreadBlock* ptb = pCachedThreadBlock(tid)) return ptb;
    vInitCritSec();
    ThreadBlock* ptb = pThreadBlockOfThread();
    // A thread acting for another process than its block's, which is still
    // alive, has no block of that process: its calls do nothing, and leave
    // its own block (an open primitive, the current half) as they found it.
    if (ptb == nullptr || !bActsForBlock(ptb)) return nullptr;
    EnterCriticalSection(&gCritSec);
    if (gThreadCache.count.load() <= 1) gThreadCache.count.fetch_add(1);
    gThreadCache.threadId.store(tid);
    gThreadCache.block.store(ptb);
    LeaveCriticalSection(&gCritSec);
    return ptb;
}

void vCountCurrentThread(ThreadBlock* ptb) {
    vInitCritSec();
    EnterCriticalSection(&gCritSec);
    const DWORD tid = GetCurrentThreadId();
    if (gThreadCache.count.load() == 0) {
        gThreadCache.threadId.store(tid);
        gThreadCache.block.store(ptb);
        gThreadCache.count.store(1);
    } else if (gThreadCache.count.load() == 1 && gThreadCache.threadId.load() != tid) {
        gThreadCache.count.store(2);
    }
    LeaveCriticalSection(&gCritSec);
}

void vForgetThreadBlock(ThreadBlock* ptb) {
    if (!gCritSecReady.load()) return;
    EnterCriticalSection(&gCritSec);
    if (gThreadCache.block.load() == ptb) {
        gThreadCache.threadId.store(0);
        gThreadCache.block.store(nullptr);
    }
    LeaveCriticalSection(&gCritSec);
}

ULONG ulThreadCount() { return gThreadCache.count.load(); }

BOOL CreateThreadBlock() {
    if (gTlsIndex == CLT_NO_TLS_INDEX) return FALSE;
    auto* ptb = static_cast<ThreadBlock*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, sizeof(ThreadBlock)));
    if (ptb == nullptr) return FALSE;
    ptb->pid = GetCurrentProcessId();
    ptb->displayDC = CreateDCA("display", nullptr, nullptr, nullptr);
    ptb->primState = static_cast<PrimState*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, sizeof(PrimState)));
    if (ptb->displayDC == nullptr || ptb->primState == nullptr || !TlsSetValue(gTlsIndex, ptb)) {
        if (ptb->displayDC != nullptr) DeleteDC(ptb->displayDC);
        if (ptb->primState != nullptr) LocalFree(ptb->primState);
        LocalFree(ptb);
        TlsSetValue(gTlsIndex, nullptr);
        return FALSE;
    }
    ptb->primState->endPending = 0;
    ptb->primState->smallCache = 0;
    ptb->primState->vertexCount = 0;
    ptb->primState->firstVertexPending = 0;
    ptb->primState->mode = PRIM_NO_MODE;
    return TRUE;
}

void ReleaseThreadBlock(ThreadBlock* ptb) {
    StopFlushWorker(ptb);
    if (ptb->context != nullptr && ptb->context->currentThread == GetCurrentThreadId())
        ptb->context->currentThread = 0;
    ptb->context = nullptr;
    LocalFree(ptb->primState);
    ptb->primState = nullptr;
    DeleteDC(ptb->displayDC);
    ptb->displayDC = nullptr;
    if (ptb->segment != nullptr) FreeSMSegment(ptb);
    vForgetThreadBlock(ptb);
}
