// The calling thread's block as the entry points find it: two threads of
// one application, each with a context of its own current, take turns at
// being the thread the cached (thread, block) pair names, and each only
// ever reaches the block it made.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "client_fixture.h"
#include "clt.h"
#include "glicd.h"
#include "platform/kernel.h"
#include "platform/process.h"

namespace thread_test {

using glclt_test::ClientTest;

// A turn is a call that finds the pair naming the other thread and stores
// its own: the other thread, reading the pair on its quick path meanwhile,
// meets the two stores. The threads go on until they have taken this many
// turns between them (the two must run at once for that), or for at most
// kLongest when the machine lets them take few.
constexpr long kTurns = 20000;
constexpr auto kLongest = std::chrono::seconds(1);

struct Shared {
    std::atomic<int> ready{0};
    std::atomic<long> turns{0};
    std::atomic<bool> stop{false};
    std::chrono::steady_clock::time_point end;
};

// A thread of the application with a context of its own current: it
// counts the calls that answered a block other than the one it made.
void TakeTurns(DWORD pid, HDC hdc, Shared* ps, long* pForeign, long* pCalls) {
    vnx::process::Scope as(pid);
    const DHGLRC h = DrvCreateContext(hdc);
    const bool bCurrent = h != 0 && DrvSetContext(hdc, h, nullptr) != nullptr;
    ThreadBlock* ptbMine = pThreadBlockOfThread();
    const DWORD tid = GetCurrentThreadId();
    ps->ready.fetch_add(1);
    while (ps->ready.load() < 2) std::this_thread::yield();
    while (bCurrent && ptbMine != nullptr && !ps->stop.load(std::memory_order_relaxed) &&
           ps->turns.load(std::memory_order_relaxed) < kTurns) {
        if (gThreadCache.threadId.load(std::memory_order_relaxed) != tid) ps->turns.fetch_add(1);
        ++*pCalls;
        if (CurrentThreadBlock() != ptbMine) {
            ++*pForeign;
            ps->stop.store(true);  // the other thread need not go on
        }
        if ((*pCalls & 0xFFF) == 0 && std::chrono::steady_clock::now() > ps->end) break;
    }
    if (h != 0) {
        DrvReleaseContext(h);
        DrvDeleteContext(h);
    }
    GLCltDllInitialize(nullptr, DLL_THREAD_DETACH, nullptr);
}

TEST_F(ClientTest, EachThreadReachesOnlyItsOwnBlock) {
    Shared shared;
    shared.end = std::chrono::steady_clock::now() + kLongest;
    long foreign[2] = {0, 0}, calls[2] = {0, 0};
    std::thread a(TakeTurns, app_, hdc_, &shared, &foreign[0], &calls[0]);
    std::thread b(TakeTurns, app_, hdc_, &shared, &foreign[1], &calls[1]);
    a.join();
    b.join();
    EXPECT_EQ(foreign[0] + foreign[1], 0) << "a thread took the other's block, after " << shared.turns.load()
                                          << " turns (" << calls[0] << " and " << calls[1] << " calls)";
    EXPECT_GT(calls[0], 0) << "the first thread made no calls";
    EXPECT_GT(calls[1], 0) << "the second thread made no calls";
}

}  // namespace thread_test
