/*
 * Exercises the platform kernel's thread, critical-section, TLS, tick-count and
 * fiber-local-storage calls against their Win32 meanings: nested suspend counts, suspending
 * another thread, threads inheriting a logical process, armed faults, reentrant locking,
 * per-thread slot values, index exhaustion, the manual clock's wrap and callbacks at a thread's
 * end. Tests that wait on another thread go through eventually, which gives up after about five
 * seconds, so a broken kernel fails the test rather than hanging it. Tests that arm a fault hold a
 * vnx::faults::Scope while they do so.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "platform/faults.h"
#include "platform/kernel.h"
#include "platform/process.h"

namespace {

// Waits for a condition with a bound, so a broken kernel fails the test
// instead of hanging it.
template <class F>
bool eventually(F done) {
    // Polls up to 5000 times with a 1 ms sleep between polls; the check after the loop catches a
    // condition that became true during the last sleep.
    for (int i = 0; i < 5000; ++i) {
        if (done()) return true;
        Sleep(1);
    }
    return done();
}

// A worker in the shape the client driver uses: it takes work when told,
// otherwise suspends itself; the owner resumes it until the work is taken.
struct Worker {
    // The worker's own thread handle, set once CreateThread returns; the worker suspends itself
    // through it, so it must be set before the thread is first resumed.
    HANDLE self = nullptr;
    std::atomic<int> work{0};
    // 1 once the worker has finished an item or is about to suspend; hand_over clears it before
    // posting work, and the test waits for it to return to 1.
    std::atomic<int> idle{0};
    // The worker rechecks this only after it is resumed, so the test keeps resuming the thread
    // after clearing it until the thread exits.
    std::atomic<int> keepRunning{1};
    std::atomic<int> done{0};
};

DWORD worker_main(LPVOID p) {
    auto* w = static_cast<Worker*>(p);
    while (w->keepRunning.load()) {
        // exchange takes and clears the posted work in one step, so a posting is counted once
        // however often the owner resumes.
        if (w->work.exchange(0)) {
            w->idle = 0;
            ++w->done;
            w->idle = 1;
        } else {
            w->idle = 1;
            // The owner's ResumeThread is the only thing that wakes the worker, which is why
            // hand_over resumes in a loop.
            SuspendThread(w->self);
        }
    }
    // The test reads 42 through GetExitCodeThread to show that the thread ended by leaving this
    // loop.
    return 42;
}

// Resumes until the worker has taken its work, as the owner thread does.
void hand_over(Worker& w) {
    // idle is cleared before work is posted, so the test's wait for idle == 1 cannot be met by the
    // state left from the previous item.
    w.idle = 0;
    w.work = 1;
    for (int i = 0; i < 100000; ++i) {
        // ResumeThread returns the count before the call, so 0 or 1 means the thread is now
        // runnable. A resume that lands before the worker suspends returns 0 and is followed by
        // the worker's own suspend, so the loop repeats until work reads 0, which is set only by
        // the worker's exchange.
        DWORD previous = ResumeThread(w.self);
        if (previous <= 1 && w.work.load() == 0) return;
        Sleep(0);
    }
    FAIL() << "worker never took its work";
}

}  // namespace

TEST(KernelThreads, SelfSuspendingWorkerTakesEveryHandOverAndExits) {
    Worker w;
    HANDLE h = CreateThread(nullptr, 0, worker_main, &w, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(h, nullptr);
    w.self = h;
    // A thread made suspended has a count of one and has not run.
    EXPECT_EQ(ResumeThread(h), 1u);
    // The worker first finds no work, sets idle and suspends itself.
    ASSERT_TRUE(eventually([&] { return w.idle.load() == 1; }));
    for (int i = 0; i < 50; ++i) {
        hand_over(w);
        // Each hand-over must finish before the next one starts: after the third, done reads 3 and
        // idle is back to 1.
        ASSERT_TRUE(eventually([&] { return w.done.load() == i + 1 && w.idle.load() == 1; }));
    }
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    // A suspended thread is still alive, so its exit code reads STILL_ACTIVE.
    EXPECT_EQ(code, STILL_ACTIVE);
    w.keepRunning = 0;
    // The worker may already be suspended when keepRunning drops to 0, so every poll resumes it
    // once; it exits at its next loop check, and the zero-timeout wait sees the handle signalled.
    ASSERT_TRUE(eventually([&] {
        ResumeThread(h);
        return WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    }));
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(w.done.load(), 50);
}

TEST(KernelThreads, SuspendCountsNestAndResumeReportsThePreviousCount) {
    std::atomic<int> ran{0};
    struct Arg { std::atomic<int>* ran; } arg{&ran};
    HANDLE h = CreateThread(
        nullptr, 0, [](LPVOID p) -> DWORD { ++*static_cast<Arg*>(p)->ran; return 0; }, &arg,
        CREATE_SUSPENDED, nullptr);
    ASSERT_NE(h, nullptr);
    // SuspendThread also returns the previous count. The thread is created with a count of 1, so
    // the two suspends report 1 and 2 and leave 3; the resumes then report 3 and 2 and leave 1.
    EXPECT_EQ(SuspendThread(h), 1u);
    EXPECT_EQ(SuspendThread(h), 2u);
    EXPECT_EQ(ResumeThread(h), 3u);
    EXPECT_EQ(ResumeThread(h), 2u);
    Sleep(5);
    EXPECT_EQ(ran.load(), 0) << "ran with a suspend count of one";
    // This resume reports 1 and brings the count to 0, so the thread runs.
    EXPECT_EQ(ResumeThread(h), 1u);
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(ResumeThread(h), 0u);  // not suspended: count stays at zero
    CloseHandle(h);
    // An unknown handle value makes SuspendThread fail with (DWORD)-1.
    EXPECT_EQ(SuspendThread(reinterpret_cast<HANDLE>(0x7777)), static_cast<DWORD>(-1));
}

TEST(KernelThreads, AnotherThreadStopsAtItsNextSleepWhileSuspended) {
    std::atomic<int> ticks{0};
    std::atomic<int> stop{0};
    struct Arg { std::atomic<int>* ticks; std::atomic<int>* stop; } arg{&ticks, &stop};
    HANDLE h = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* a = static_cast<Arg*>(p);
            while (!a->stop->load()) {
                ++*a->ticks;
                Sleep(1);
            }
            return 0;
        },
        &arg, 0, nullptr);
    // The thread is ticking before it is suspended.
    ASSERT_TRUE(eventually([&] { return ticks.load() > 2; }));
    // A running thread reports a previous count of 0. It stops only at its next Sleep, so the 20
    // ms pause lets it get there before frozen is read, and one tick already under way is allowed
    // for.
    EXPECT_EQ(SuspendThread(h), 0u);
    Sleep(20);
    int frozen = ticks.load();
    Sleep(30);
    EXPECT_LE(ticks.load(), frozen + 1);
    EXPECT_EQ(ResumeThread(h), 1u);
    // Once resumed, the thread must tick more than twice past frozen.
    ASSERT_TRUE(eventually([&] { return ticks.load() > frozen + 2; }));
    stop = 1;
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    CloseHandle(h);
}

TEST(KernelThreads, ThreadsInheritTheLogicalProcessOfTheirCreator) {
    DWORD app = vnx::process::create("app");
    DWORD seen = 0;
    {
        // While in lives, the test thread acts in app; the new thread stores its own
        // GetCurrentProcessId into seen.
        vnx::process::Scope in(app);
        ASSERT_TRUE(in.ok());
        HANDLE h = CreateThread(
            nullptr, 0, [](LPVOID p) -> DWORD { *static_cast<DWORD*>(p) = GetCurrentProcessId(); return 0; },
            &seen, 0, nullptr);
        ASSERT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
        CloseHandle(h);
    }
    EXPECT_EQ(seen, app);
    // When the scope ends, the test thread is back in the server.
    EXPECT_EQ(GetCurrentProcessId(), vnx::process::server_id());
    vnx::process::terminate(app);
}

TEST(KernelThreads, CreateThreadFailsWhenArmed) {
    vnx::faults::Scope faults;
    vnx::faults::arm("CreateThread");
    EXPECT_EQ(CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr),
              nullptr);
}

TEST(KernelCriticalSection, IsReentrantAndExcludesOtherThreads) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // Two enters by the owner nest: the recursion count is 2 and the owner is this thread.
    EXPECT_EQ(cs.RecursionCount, 2);
    EXPECT_EQ(cs.OwningThread, GetCurrentThreadId());

    struct Arg { CRITICAL_SECTION* cs; std::atomic<int> tried{0}; std::atomic<int> entered{0}; } arg{&cs};
    HANDLE h = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* a = static_cast<Arg*>(p);
            // The try-enter's result becomes the exit code, and a blocking enter follows, so the
            // thread ends only after the main thread releases the section completely.
            BOOL got = TryEnterCriticalSection(a->cs);
            a->tried = 1;
            EnterCriticalSection(a->cs);
            a->entered = 1;
            LeaveCriticalSection(a->cs);
            return got ? 1 : 0;
        },
        &arg, 0, nullptr);
    LeaveCriticalSection(&cs);  // still held once
    // The other thread tries while the section is held, however late a
    // loaded machine starts it.
    for (int i = 0; i < 5000 && arg.tried.load() == 0; ++i) Sleep(1);
    // Once tried is set, the other thread is blocked in EnterCriticalSection; the extra 20 ms
    // gives a wrongly granted entry time to show in entered.
    Sleep(20);
    EXPECT_EQ(arg.entered.load(), 0);
    // The second leave drops the count to zero and lets the other thread in.
    LeaveCriticalSection(&cs);
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(arg.entered.load(), 1);
    DWORD code = 9;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, 0u) << "try-enter must fail while another thread owns the section";
    CloseHandle(h);
    // After the other thread's enter and leave, the count is back to 0.
    EXPECT_EQ(cs.RecursionCount, 0);
    LeaveCriticalSection(&cs);  // unbalanced leave is ignored
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

TEST(KernelTls, ValuesArePerThreadAndAFreedSlotReadsNullAgain) {
    DWORD i = TlsAlloc();
    ASSERT_NE(i, TLS_OUT_OF_INDEXES);
    // A fresh slot reads null, and since null is also a valid value, ERROR_SUCCESS is what tells
    // this apart from a failure.
    EXPECT_EQ(TlsGetValue(i), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    int mine = 1;
    ASSERT_TRUE(TlsSetValue(i, &mine));
    // Both fields start as &mine, so only the other thread's own writes can make them null.
    struct Arg { DWORD index; void* seenBefore; void* seenAfter; } arg{i, &mine, &mine};
    HANDLE h = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* a = static_cast<Arg*>(p);
            a->seenBefore = TlsGetValue(a->index);
            int theirs = 2;
            TlsSetValue(a->index, &theirs);
            // seenAfter becomes null when the thread reads back its own value, and otherwise
            // points at the local as a marker; it is only compared afterwards, never dereferenced.
            a->seenAfter = TlsGetValue(a->index) == &theirs ? nullptr : &theirs;
            return 0;
        },
        &arg, 0, nullptr);
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
    EXPECT_EQ(arg.seenBefore, nullptr);
    EXPECT_EQ(arg.seenAfter, nullptr);
    EXPECT_EQ(TlsGetValue(i), &mine);

    ASSERT_TRUE(TlsFree(i));
    EXPECT_FALSE(TlsFree(i));
    EXPECT_FALSE(TlsSetValue(i, &mine));
    EXPECT_EQ(TlsGetValue(i), nullptr);
    // Reading a freed index returns null and sets ERROR_INVALID_PARAMETER.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    DWORD again = TlsAlloc();
    // The freed index is handed out again by the next allocation.
    ASSERT_EQ(again, i);
    EXPECT_EQ(TlsGetValue(again), nullptr) << "old value must not show through";
    TlsFree(again);
}

TEST(KernelTls, RunsOutOfIndexes) {
    std::vector<DWORD> taken;
    // Allocates until the kernel runs out; the count may not exceed TLS_MINIMUM_AVAILABLE.
    for (DWORD i; (i = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(i);
    EXPECT_LE(taken.size(), TLS_MINIMUM_AVAILABLE);
    EXPECT_GT(taken.size(), 0u);
    // Every index is given back before the armed fault is tested.
    for (DWORD i : taken) TlsFree(i);
    vnx::faults::Scope faults;
    vnx::faults::arm("TlsAlloc");
    EXPECT_EQ(TlsAlloc(), TLS_OUT_OF_INDEXES);
}

TEST(KernelTime, TickCountFollowsTheTestClockInManualMode) {
    vnx::ticks::set_manual(true);
    // 0xFFFFFFF0 plus 0x20 is 0x100000010, which a 32-bit count truncates to 0x10.
    vnx::ticks::set(0xFFFFFFF0u);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    vnx::ticks::advance(0x20);
    EXPECT_EQ(GetTickCount(), 0x10u);  // wraps like the real count
    vnx::ticks::set_manual(false);
    DWORD a = GetTickCount();
    Sleep(15);
    // Back on the real clock, a 15 ms sleep must show at least 10 ms; the cast keeps the
    // difference modular if the count wraps.
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - a), 10u);
}

namespace {

// Each entry records a callback's value and the logical process it ran in.
struct FlsSeen {
    std::vector<std::pair<void*, DWORD>> calls;  // value, process of the call
};
FlsSeen gFlsSeen;
void FlsRecord(PVOID pv) { gFlsSeen.calls.emplace_back(pv, vnx::process::current()); }

// A thread's end hands each slot's value, when not null, to the slot's
// callback, in the process that allocated the slot; a value set back to
// null, a freed slot and a thread that set nothing run no callback.
TEST(KernelThreads, FiberLocalCallbacksRunAtTheThreadsEnd) {
    // Clears calls from any earlier use of the global.
    gFlsSeen = FlsSeen{};
    const DWORD dwSlot = FlsAlloc(FlsRecord);
    ASSERT_NE(dwSlot, FLS_OUT_OF_INDEXES);
    // A second slot, set from the first thread and later freed.
    const DWORD dwFreed = FlsAlloc(FlsRecord);
    ASSERT_NE(dwFreed, FLS_OUT_OF_INDEXES);
    const DWORD app = vnx::process::create("app");
    int a = 0, b = 0;
    std::thread([&] {
        vnx::process::Scope as(app);
        EXPECT_EQ(FlsGetValue(dwSlot), nullptr);
        EXPECT_TRUE(FlsSetValue(dwSlot, &a));
        EXPECT_EQ(FlsGetValue(dwSlot), &a);
        EXPECT_TRUE(FlsSetValue(dwFreed, &b));
    }).join();
    std::thread([&] {
        EXPECT_TRUE(FlsSetValue(dwSlot, &b));
        EXPECT_TRUE(FlsSetValue(dwSlot, nullptr));
    }).join();
    std::thread([] {}).join();
    // Both calls come from the first thread: &a from dwSlot and &b from dwFreed. Each is reported
    // in the server, which allocated the slots, even though that thread ran in app. The second
    // thread's value was set back to null, and the third thread set nothing.
    ASSERT_EQ(gFlsSeen.calls.size(), 2u);
    EXPECT_EQ(gFlsSeen.calls[0], std::make_pair(static_cast<void*>(&a), vnx::process::server_id()));
    EXPECT_EQ(gFlsSeen.calls[1], std::make_pair(static_cast<void*>(&b), vnx::process::server_id()));
    gFlsSeen = FlsSeen{};
    // The slot is freed before the thread ends, so its value gets no callback.
    std::thread([&] { EXPECT_TRUE(FlsSetValue(dwFreed, &b)); FlsFree(dwFreed); }).join();
    EXPECT_TRUE(gFlsSeen.calls.empty());
    EXPECT_FALSE(FlsSetValue(dwFreed, &b));
    EXPECT_TRUE(FlsFree(dwSlot));
    vnx::process::terminate(app);
}

// A callback at the thread's end may still sleep and take a lock, also on
// a thread that set the value before anything else of the kernel knew it.
CRITICAL_SECTION gFlsLock;
int gFlsSlept = 0;
void FlsSleepAndLock(PVOID) {
    Sleep(0);
    EnterCriticalSection(&gFlsLock);
    ++gFlsSlept;
    LeaveCriticalSection(&gFlsLock);
}

TEST(KernelThreads, FiberLocalCallbacksMaySleepAndLock) {
    // The lock must exist before the thread ends, because the callback takes it.
    InitializeCriticalSection(&gFlsLock);
    gFlsSlept = 0;
    const DWORD dwSlot = FlsAlloc(FlsSleepAndLock);
    ASSERT_NE(dwSlot, FLS_OUT_OF_INDEXES);
    // static, so the value's address stays valid when the callback runs at the thread's end.
    static int value = 0;
    std::thread([&] {
        FlsSetValue(dwSlot, &value);
        Sleep(0);
    }).join();
    // After join, the callback has run exactly once.
    EXPECT_EQ(gFlsSlept, 1);
    EXPECT_TRUE(FlsFree(dwSlot));
    DeleteCriticalSection(&gFlsLock);
}

}  // namespace
