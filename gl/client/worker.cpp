// The flush worker: one thread per application thread that sends the
// hand-over of a filled half (GLCMD_WRAPSMREADPOINTER) while the
// application goes on writing the other half. It sleeps suspended while it
// has no work; the application thread gives it work by setting its work
// flag and resuming it until it has taken the work, and waits for it to be
// idle before anything else reaches the server, so at most one hand-over of
// a thread is in flight and nothing overtakes it.
//
// The worker's handle is its process's: a thread that acts for another
// process for a while cannot resume it, and its calls meanwhile neither give
// the worker work nor make one. Every wait here ends when what it waits for
// cannot come: the work is taken back from a worker that cannot be resumed
// or has ended, and a worker that cannot be stopped is left to end with its
// process.
#include "clt.h"

namespace {

void vFence() { std::atomic_thread_fence(std::memory_order_seq_cst); }

DWORD FlushWorkerMain(LPVOID pv) {
    auto* pfw = static_cast<FlushWorker*>(pv);
    pfw->idle = 1;
    vFence();
    while (pfw->keepRunning != 0) {
        vFence();
        // Taken in one step: the application thread may take back work the
        // worker has not taken, and exactly one of the two has it.
        if (pfw->work.exchange(0) != 0) {
            vFence();
            ExtEscape(pfw->hdc, OPENGL_CMD, sizeof pfw->request, reinterpret_cast<LPCSTR>(&pfw->request), 0,
                      nullptr);
            pfw->idle = 1;
            vFence();
        } else {
            vFence();
            // Its own handle names nothing once its process has ended: the
            // worker ends rather than wait for a hand-over that cannot come.
            if (SuspendThread(pfw->hThread) == static_cast<DWORD>(-1)) break;
        }
    }
    vFence();
    pfw->keepRunning = 1;  // the acknowledgement that it has left its loop
    vFence();
    // The last store. A record its block has let go of (ended 2: its thread
    // detached acting for another process) is the worker's to free; the
    // exchange makes exactly one of the two free it.
    if (pfw->ended.exchange(1) == 2) LocalFree(pfw);
    return 0;
}

void vFillRequest(ThreadBlock* ptb, FlushWorker* pfw) {
    pfw->hdc = ptb->displayDC;
    pfw->request.hdr = OPENGLCMD{GLCMD_WRAPSMREADPOINTER, 0, 0, 0};
    pfw->request.ulProcessId = GetCurrentProcessId();
    pfw->request.segmentId = ptb->segmentId;
}

bool bThreadRuns(FlushWorker* pfw) {
    DWORD code = 0;
    return pfw->hThread != nullptr && GetExitCodeThread(pfw->hThread, &code) && code == STILL_ACTIVE;
}

// Whether logical process pid can still be opened (it has not ended).
bool bProcessLives(DWORD pid) {
    HANDLE h = OpenProcess(PROCESS_VM_READ, FALSE, pid);
    if (h == nullptr) return false;
    CloseHandle(h);
    return true;
}

// Waits until a hand-over the worker has taken is done: it is idle again,
// or has left its loop (its process ended during the hand-over).
void vAwaitIdle(FlushWorker* pfw) {
    vFence();
    while (pfw->idle == 0 && pfw->ended == 0) {
        Sleep(0);
        vFence();
    }
}

}  // namespace

FlushWorker* WaitFlushWorker(ThreadBlock* ptb) {
    FlushWorker* pfw = ptb->worker;
    if (pfw == nullptr) {
        // A worker made while the thread acts for another process would be
        // that process's, and its handle would name nothing to the thread
        // back in its own.
        if (ptb->segment == nullptr || !bActsForBlock(ptb)) return nullptr;
        pfw = static_cast<FlushWorker*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, sizeof(FlushWorker)));
        if (pfw == nullptr) return nullptr;
        pfw->idle = 0;
        pfw->keepRunning = 1;
        pfw->work = 0;
        vFence();
        pfw->request.halfOffset = (ptb->segment->cjTotal - sizeof(SMSegmentHeader)) / 2 + sizeof(SMSegmentHeader);
        pfw->request.toggle = pfw->request.halfOffset;
        // Started suspended, so that it knows its own handle before it
        // first suspends itself.
        pfw->hThread = CreateThread(nullptr, 0, FlushWorkerMain, pfw, CREATE_SUSPENDED, &pfw->threadId);
        if (pfw->hThread == nullptr || ResumeThread(pfw->hThread) == static_cast<DWORD>(-1)) {
            // No thread, or one that never runs (the process ended before
            // it was resumed): the application thread sends each
            // hand-over itself.
            pfw->synchronous = TRUE;
            pfw->idle = 1;
        }
        ptb->worker = pfw;
    }
    // Only a hand-over the worker has taken leaves it busy (vStartHandOver).
    vAwaitIdle(pfw);
    return pfw;
}

void vStartHandOver(ThreadBlock* ptb, FlushWorker* pfw) {
    vFillRequest(ptb, pfw);
    if (pfw->synchronous) {
        ExtEscape(pfw->hdc, OPENGL_CMD, sizeof pfw->request, reinterpret_cast<LPCSTR>(&pfw->request), 0, nullptr);
        return;
    }
    pfw->idle = 0;
    vFence();
    pfw->work = 1;
    vFence();
    for (;;) {
        const DWORD previous = ResumeThread(pfw->hThread);
        if ((previous == 0 || previous == 1) && pfw->work == 0) break;
        // The handle names nothing (its process has ended, or the thread
        // acts for another one just now) or the worker has left its loop:
        // nothing may resume it, and a suspended worker would never take
        // the work. The work is taken back unless the worker has taken it;
        // then it comes back idle from it, or leaves its loop without it.
        // Either way it reads the request no more, and the next hand-over
        // may fill it.
        if (previous == static_cast<DWORD>(-1) || pfw->ended != 0) {
            ULONG expected = 1;
            if (!pfw->work.compare_exchange_strong(expected, 0)) vAwaitIdle(pfw);
            pfw->idle = 1;
            vFence();
            break;
        }
        vFence();
        Sleep(0);
        vFence();
    }
}

void StopFlushWorker(ThreadBlock* ptb) {
    FlushWorker* pfw = ptb->worker;
    if (pfw == nullptr) return;
    if (!pfw->synchronous && !bActsForBlock(ptb) && bProcessLives(ptb->pid)) {
        // Acting for another process, the thread can neither resume nor
        // wait for the worker of its own, which lives on: the worker is
        // left suspended with its record, and ends with its process (its
        // next call fails then). Waiting for it here would never end. The
        // record goes with whichever of the two is last: the worker as it
        // leaves, or this thread when it has left already.
        ptb->worker = nullptr;
        if (pfw->ended.exchange(2) == 1) LocalFree(pfw);
        return;
    }
    pfw->request.toggle ^= pfw->request.halfOffset;
    if (pfw->request.toggle != 0 && ptb->half != nullptr)
        ptb->half = reinterpret_cast<SMSegmentHeader*>(reinterpret_cast<BYTE*>(ptb->half) - pfw->request.halfOffset);
    if (bThreadRuns(pfw)) {
        vAwaitIdle(pfw);
        pfw->keepRunning = 0;
        vFence();
        while (pfw->keepRunning == 0 && bThreadRuns(pfw)) {
            ResumeThread(pfw->hThread);
            Sleep(0);
            vFence();
        }
        // The worker has acknowledged; wait for its thread to end, so that
        // nothing of it outlives the record.
        if (pfw->hThread != nullptr) WaitForSingleObject(pfw->hThread, INFINITE);
    }
    if (pfw->hThread != nullptr) CloseHandle(pfw->hThread);
    vAwaitFlushWorkerEnd(pfw);
    LocalFree(pfw);
    ptb->worker = nullptr;
}

void vAwaitFlushWorkerEnd(FlushWorker* pfw) {
    if (pfw->synchronous) return;
    // Once its process has ended its handle names nothing (the handles
    // went with the process), and the waits above fail at once; the worker,
    // which was resumed, leaves its loop at its next call (which fails).
    vFence();
    while (pfw->ended.load() == 0) {
        Sleep(0);
        vFence();
    }
}
