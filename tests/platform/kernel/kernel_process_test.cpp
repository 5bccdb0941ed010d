#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/faults.h"
#include "platform/kernel.h"
#include "platform/process.h"

namespace {

// One client process for the length of a test; ended at the end.
struct Client {
    DWORD pid = vnx::process::create("client");
    ~Client() { vnx::process::terminate(pid); }
};

}  // namespace

TEST(KernelSections, TwoViewsOfOneSectionSeeTheSameBytes) {
    HANDLE s = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0,
                                  2 * 0x200000 + 64, nullptr);
    ASSERT_NE(s, nullptr);
    auto* a = static_cast<unsigned char*>(MapViewOfFile(s, FILE_MAP_WRITE, 0, 0, 0));
    auto* b = static_cast<unsigned char*>(MapViewOfFile(s, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    EXPECT_EQ(a[0x200000 + 63], 0);
    a[0x200000 + 63] = 0x5A;
    EXPECT_EQ(b[0x200000 + 63], 0x5A);
    // The section outlives its handle while views remain.
    EXPECT_TRUE(CloseHandle(s));
    b[1] = 7;
    EXPECT_EQ(a[1], 7);
    EXPECT_TRUE(UnmapViewOfFile(a));
    EXPECT_FALSE(UnmapViewOfFile(a));
    EXPECT_FALSE(UnmapViewOfFile(b + 1)) << "only a view's base unmaps it";
    EXPECT_TRUE(UnmapViewOfFile(b));
}

// A view belongs to the process that mapped it. Two processes, one
// address: A's view goes with A, a view of B takes its address, and A's
// late unmap of that address (its fiber-local callback, which a thread's
// end runs acting for A) fails and leaves B's view mapped; so do the
// unmaps of any other process, until B's own.
namespace kernel_process_test {
std::atomic<int> gLateUnmap{-1};
void UnmapLate(PVOID pv) { gLateUnmap = UnmapViewOfFile(pv); }
}  // namespace kernel_process_test

TEST(KernelSections, OnlyTheMappingProcessUnmapsAView) {
    constexpr DWORD kSize = 3 * 65536;
    Client b, other;
    const DWORD a = vnx::process::create("a");
    DWORD slot;
    unsigned char* old = nullptr;
    {
        vnx::process::Scope in(a);
        slot = FlsAlloc(kernel_process_test::UnmapLate);
        ASSERT_NE(slot, FLS_OUT_OF_INDEXES);
        HANDLE s = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, nullptr);
        ASSERT_NE(s, nullptr);
        old = static_cast<unsigned char*>(MapViewOfFile(s, FILE_MAP_WRITE, 0, 0, 0));
        ASSERT_NE(old, nullptr);
        EXPECT_TRUE(CloseHandle(s));
    }
    ASSERT_TRUE(vnx::process::terminate(a));  // no thread runs A's code: its view goes now
    // B maps views until one lands where A's was (each one before takes a
    // free range above it).
    std::vector<unsigned char*> views;
    HANDLE s;
    {
        vnx::process::Scope in(b.pid);
        s = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, nullptr);
        ASSERT_NE(s, nullptr);
        for (int i = 0; i < 64 && (views.empty() || views.back() != old); ++i) {
            views.push_back(static_cast<unsigned char*>(MapViewOfFile(s, FILE_MAP_WRITE, 0, 0, 0)));
            ASSERT_NE(views.back(), nullptr);
        }
        ASSERT_EQ(views.back(), old) << "no view of B at A's old address";
        old[9] = 0x5C;
    }
    std::thread([&] { EXPECT_TRUE(FlsSetValue(slot, old)); }).join();
    EXPECT_EQ(kernel_process_test::gLateUnmap.load(), FALSE) << "A's late unmap";
    EXPECT_EQ(old[9], 0x5C) << "B's view still mapped";
    {
        vnx::process::Scope in(other.pid);
        EXPECT_FALSE(UnmapViewOfFile(old)) << "another client's unmap";
    }
    EXPECT_FALSE(UnmapViewOfFile(old)) << "the server's unmap";
    EXPECT_EQ(old[9], 0x5C) << "still mapped";
    vnx::process::Scope in(b.pid);
    for (unsigned char* v : views) EXPECT_TRUE(UnmapViewOfFile(v));
    EXPECT_FALSE(UnmapViewOfFile(old)) << "already gone";
    EXPECT_TRUE(CloseHandle(s));
    EXPECT_TRUE(FlsFree(slot));
}

TEST(KernelSections, BadArgumentsAndArmedFailuresAnswerNull) {
    vnx::faults::Scope faults;
    EXPECT_EQ(CreateFileMappingA(nullptr, nullptr, PAGE_READWRITE, 0, 4096, nullptr), nullptr);
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr),
              nullptr);
    HANDLE s = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(MapViewOfFile(s, FILE_MAP_WRITE, 0, 0, 8192), nullptr) << "past the end";
    EXPECT_EQ(MapViewOfFile(s, FILE_MAP_WRITE, 0, 4096, 0), nullptr);
    EXPECT_EQ(MapViewOfFile(reinterpret_cast<HANDLE>(0x9990), FILE_MAP_WRITE, 0, 0, 0), nullptr);
    vnx::faults::arm("MapViewOfFile");
    EXPECT_EQ(MapViewOfFile(s, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    vnx::faults::arm("CreateFileMappingA");
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr),
              nullptr);
    CloseHandle(s);
}

TEST(KernelProcesses, HandlesArePrivateAndDuplicateAcrossProcesses) {
    Client client;
    HANDLE section;
    unsigned char* clientView;
    {
        // The client makes a section and writes into it.
        vnx::process::Scope in(client.pid);
        EXPECT_EQ(GetCurrentProcessId(), client.pid);
        section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536 * 2,
                                     nullptr);
        ASSERT_NE(section, nullptr);
        clientView = static_cast<unsigned char*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0));
        ASSERT_NE(clientView, nullptr);
        clientView[65536 + 5] = 0x33;
    }
    // The server cannot use the client's handle value as its own...
    EXPECT_EQ(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_FALSE(CloseHandle(section));
    // ...but duplicates it from the client and maps a view at the second half.
    HANDLE clientProcess = OpenProcess(PROCESS_DUP_HANDLE | PROCESS_VM_READ, FALSE, client.pid);
    ASSERT_NE(clientProcess, nullptr);
    HANDLE mine = nullptr;
    ASSERT_TRUE(DuplicateHandle(clientProcess, section, GetCurrentProcess(), &mine, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    auto* serverView =
        static_cast<unsigned char*>(MapViewOfFile(mine, FILE_MAP_WRITE, 0, 65536, 0));
    ASSERT_NE(serverView, nullptr);
    EXPECT_EQ(serverView[5], 0x33);
    serverView[6] = 0x44;
    EXPECT_EQ(clientView[65536 + 6], 0x44);
    EXPECT_FALSE(DuplicateHandle(clientProcess, reinterpret_cast<HANDLE>(0x4444),
                                 GetCurrentProcess(), &mine, 0, FALSE, DUPLICATE_SAME_ACCESS));

    // Ending the client drops its views and handles; the server's view lives
    // on. Waiters are released only once the clean-up has run.
    int ran = 0;
    DWORD waitDuringCleanUp = 0;
    ASSERT_NE(vnx::process::on_exit(client.pid,
                                    [&] {
                                        ++ran;
                                        waitDuringCleanUp = WaitForSingleObject(clientProcess, 0);
                                    }),
              0);
    ASSERT_TRUE(vnx::process::terminate(client.pid));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(waitDuringCleanUp, WAIT_TIMEOUT);
    EXPECT_FALSE(vnx::process::terminate(client.pid));
    EXPECT_FALSE(vnx::process::is_alive(client.pid));
    EXPECT_EQ(serverView[5], 0x33);
    EXPECT_FALSE(UnmapViewOfFile(clientView)) << "the client's view went with the client";
    EXPECT_EQ(OpenProcess(PROCESS_VM_READ, FALSE, client.pid), nullptr);
    EXPECT_EQ(WaitForSingleObject(clientProcess, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(UnmapViewOfFile(serverView));
    EXPECT_TRUE(CloseHandle(mine));
    EXPECT_TRUE(CloseHandle(clientProcess));
    EXPECT_FALSE(vnx::process::Scope(client.pid).ok());
    EXPECT_FALSE(vnx::process::terminate(vnx::process::server_id()));
}

TEST(KernelProcesses, ReadAndWriteProcessMemoryFailCleanlyOnBadAddresses) {
    Client client;
    HANDLE h = OpenProcess(PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, client.pid);
    ASSERT_NE(h, nullptr);
    char clientData[16] = "client bytes";
    char buf[16] = {};
    SIZE_T n = 99;
    ASSERT_TRUE(ReadProcessMemory(h, clientData, buf, 13, &n));
    EXPECT_EQ(n, 13u);
    EXPECT_STREQ(buf, "client bytes");
    ASSERT_TRUE(WriteProcessMemory(h, clientData, "server", 6, &n));
    EXPECT_EQ(std::memcmp(clientData, "server", 6), 0);

    // An address nobody mapped: the call fails, nothing faults.
    auto* bad = reinterpret_cast<const void*>(0x10);
    EXPECT_FALSE(ReadProcessMemory(h, bad, buf, 8, &n));
    EXPECT_EQ(GetLastError(), ERROR_PARTIAL_COPY);
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(WriteProcessMemory(h, const_cast<void*>(bad), buf, 8, &n));
    EXPECT_EQ(GetLastError(), ERROR_PARTIAL_COPY);
    // Wild addresses anywhere (an unmapped page, past the user half, not
    // canonical): reads and writes fail cleanly, also under the sanitizers.
    void* gone = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(gone, MAP_FAILED);
    munmap(gone, 4096);
    for (std::uintptr_t wild :
         {reinterpret_cast<std::uintptr_t>(gone), std::uintptr_t{0x800000000000},
          std::uintptr_t{0xFFFF800000001000}, ~std::uintptr_t{0xFFF}}) {
        SCOPED_TRACE(wild);
        void* pv = reinterpret_cast<void*>(wild);
        EXPECT_FALSE(WriteProcessMemory(h, pv, "wild", 4, &n));
        EXPECT_EQ(n, 0u);
        EXPECT_FALSE(ReadProcessMemory(h, pv, buf, 4, &n));
        EXPECT_EQ(n, 0u);
    }

    // A range running off the end of a mapping copies only what is there.
    char* page;
    {
        vnx::process::Scope in(client.pid);
        page = static_cast<char*>(VirtualAlloc(nullptr, 8192, MEM_RESERVE, PAGE_NOACCESS));
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(VirtualAlloc(page, 4096, MEM_COMMIT, PAGE_READWRITE), page);
    }
    char big[64];
    EXPECT_FALSE(ReadProcessMemory(h, page + 4096 - 16, big, sizeof big, &n));
    EXPECT_EQ(n, 16u);
    VirtualFree(page, 0, MEM_RELEASE);

    // The server's own records are not the client's memory, though they share
    // one address space: naming them through the client's handle fails.
    auto* record = static_cast<char*>(LocalAlloc(LPTR, 64));
    EXPECT_FALSE(ReadProcessMemory(h, record, buf, 8, &n));
    EXPECT_EQ(GetLastError(), ERROR_PARTIAL_COPY);
    EXPECT_FALSE(WriteProcessMemory(h, record + 60, "hostile", 8, &n)) << "straddles the record";
    EXPECT_EQ(record[60], 0);
    LocalFree(record);
    char* clientRecord;
    {
        vnx::process::Scope in(client.pid);
        clientRecord = static_cast<char*>(LocalAlloc(LPTR, 64));
    }
    EXPECT_TRUE(WriteProcessMemory(h, clientRecord, "reply", 6, &n));
    EXPECT_STREQ(clientRecord, "reply");
    LocalFree(clientRecord);

    // Access rights of the handle are checked.
    HANDLE readOnly = OpenProcess(PROCESS_VM_READ, FALSE, client.pid);
    EXPECT_FALSE(WriteProcessMemory(readOnly, clientData, "x", 1, &n));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(readOnly);
    CloseHandle(h);
    EXPECT_FALSE(ReadProcessMemory(h, clientData, buf, 1, &n)) << "closed handle";
}

namespace {

// An ended process's record goes once its clean-up is done: a long run of
// short-lived processes keeps no record of each. A handle to the process
// still waits on it.
TEST(KernelProcesses, EndedProcessesLeaveNoRecord) {
    const size_t cBefore = vnx::process::records();
    Client watcher;
    HANDLE hEnded = nullptr;
    for (int i = 0; i < 200; ++i) {
        const DWORD pid = vnx::process::create("short");
        if (i == 0) {
            vnx::process::Scope as(watcher.pid);
            hEnded = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
            ASSERT_NE(hEnded, nullptr);
        }
        EXPECT_TRUE(vnx::process::terminate(pid));
        EXPECT_FALSE(vnx::process::terminate(pid));
        EXPECT_FALSE(vnx::process::is_alive(pid));
    }
    EXPECT_EQ(vnx::process::records(), cBefore + 1);  // the watcher
    vnx::process::Scope as(watcher.pid);
    EXPECT_EQ(WaitForSingleObject(hEnded, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(hEnded));
}

}  // namespace

namespace kernel_process_test {

// Waits for a condition with a bound, so that a broken end fails the test
// instead of hanging it.
template <class F>
bool Eventually(F done) {
    for (int i = 0; i < 10000; ++i) {
        if (done()) return true;
        Sleep(1);
    }
    return done();
}

bool Mapped(const void* p) { return msync(const_cast<void*>(p), 4096, MS_ASYNC) == 0; }

// A thread inside a call into the server (as the engine's calls into the
// drivers are) when its process ends goes back to its process and runs on
// without faulting: the process's view stays mapped for it until it has
// left. From the start of the end, while the clean-up still runs and the
// process's handles are still there, every call it makes fails at once,
// and a wait it was in fails too; it may still free its own memory.
TEST(KernelProcesses, ThreadsOfAnEndedProcessRunOnUntilTheyLeave) {
    Client waited;  // a process that does not end: what the waits wait for
    const DWORD app = vnx::process::create("app");
    const size_t cLingering = vnx::process::lingering();
    std::atomic<int> step{0};
    unsigned char* view = nullptr;
    std::thread inside([&] {
        vnx::process::Scope as(app);
        HANDLE hSection = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, nullptr);
        ASSERT_NE(hSection, nullptr);
        view = static_cast<unsigned char*>(MapViewOfFile(hSection, FILE_MAP_WRITE, 0, 0, 0));
        ASSERT_NE(view, nullptr);
        HANDLE hWaited = OpenProcess(PROCESS_ALL_ACCESS, FALSE, waited.pid);
        ASSERT_NE(hWaited, nullptr);
        void* pMine = LocalAlloc(LPTR, 32);
        ASSERT_NE(pMine, nullptr);
        const DWORD back = vnx::process::call_server();
        EXPECT_EQ(GetCurrentProcessId(), vnx::process::server_id());
        step = 1;
        Eventually([&] { return step.load() == 2; });  // the end's clean-up has begun
        vnx::process::return_from_call(back);
        EXPECT_EQ(GetCurrentProcessId(), app) << "back in its own process";
        EXPECT_FALSE(vnx::process::current_alive());
        view[3] = 7;
        EXPECT_EQ(view[3], 7);
        EXPECT_FALSE(UnmapViewOfFile(view));
        EXPECT_EQ(MapViewOfFile(hSection, FILE_MAP_WRITE, 0, 0, 0), nullptr);
        EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, nullptr), nullptr);
        EXPECT_EQ(WaitForSingleObject(hWaited, 0), WAIT_FAILED);
        EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, waited.pid), nullptr);
        EXPECT_EQ(GetProcessId(hWaited), 0u);
        // Not even into a live process's table (a handle to itself there).
        HANDLE hCopy = nullptr;
        EXPECT_FALSE(
            DuplicateHandle(hWaited, GetCurrentProcess(), hWaited, &hCopy, 0, FALSE, DUPLICATE_SAME_ACCESS));
        EXPECT_EQ(CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr), nullptr);
        EXPECT_EQ(LocalAlloc(LPTR, 32), nullptr);
        EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
        EXPECT_FALSE(CloseHandle(hSection));
        EXPECT_EQ(LocalFree(pMine), nullptr);
        step = 3;
        Eventually([&] { return step.load() == 4; });  // the end is done
        EXPECT_EQ(view[3], 7);
    });
    // A thread of the process waiting when the end begins stops waiting.
    std::atomic<DWORD> waitResult{0};
    std::atomic<bool> waiting{false};
    std::thread waiter([&] {
        vnx::process::Scope as(app);
        HANDLE h = OpenProcess(PROCESS_ALL_ACCESS, FALSE, waited.pid);
        waiting = true;
        // Bounded, so that a wait the end does not stop fails the test
        // rather than hanging it.
        waitResult = h != nullptr ? WaitForSingleObject(h, 30000) : WAIT_OBJECT_0;
    });
    ASSERT_TRUE(Eventually([&] { return step.load() == 1 && waiting.load(); }));
    Sleep(20);  // the waiter well inside its wait
    // The last clean-up to register runs first: the process's handles are
    // still in its table meanwhile.
    vnx::process::on_exit(app, [&] {
        step = 2;
        Eventually([&] { return step.load() == 3; });
    });
    EXPECT_TRUE(vnx::process::terminate(app));
    EXPECT_EQ(step.load(), 3);
    waiter.join();
    EXPECT_EQ(waitResult.load(), WAIT_FAILED);
    EXPECT_EQ(vnx::process::lingering(), cLingering + 1);
    EXPECT_TRUE(Mapped(view)) << "kept for the thread still inside";
    step = 4;
    inside.join();
    EXPECT_EQ(vnx::process::lingering(), cLingering);
    EXPECT_FALSE(Mapped(view)) << "gone with the last thread";
}

// The threads a process made end with it: one held in a suspension is let
// out, its calls fail and it leaves; each one resumed before the end runs
// its start routine, however late it gets to it (whoever resumed it counts
// on that); one never resumed never runs.
TEST(KernelProcesses, ItsOwnThreadsEndWithItAndOnlyResumedOnesRun) {
    struct Flags {
        std::atomic<int> parked{0}, left{0}, ran{0}, late{0};
    };
    static Flags flags;
    flags.parked = flags.left = flags.ran = flags.late = 0;
    constexpr int kResumed = 32;
    const size_t cLingering = vnx::process::lingering();
    const DWORD app = vnx::process::create("app");
    {
        vnx::process::Scope as(app);
        // A worker that suspends itself until that fails.
        HANDLE hWorker = CreateThread(
            nullptr, 0,
            [](LPVOID) -> DWORD {
                while (true) {
                    flags.parked = 1;
                    if (SuspendThread(GetCurrentThread()) == static_cast<DWORD>(-1)) break;
                }
                flags.left = 1;
                return 0;
            },
            nullptr, 0, nullptr);
        ASSERT_NE(hWorker, nullptr);
        ASSERT_TRUE(Eventually([] { return flags.parked.load() == 1; }));
        HANDLE hNever = CreateThread(
            nullptr, 0, [](LPVOID) -> DWORD { return ++flags.ran; }, nullptr, CREATE_SUSPENDED, nullptr);
        ASSERT_NE(hNever, nullptr);
        // Resumed, and suspended again at once: most are held before their
        // start routine when the end lets them out.
        for (int i = 0; i < kResumed; ++i) {
            HANDLE h = CreateThread(
                nullptr, 0, [](LPVOID) -> DWORD { return ++flags.late; }, nullptr, CREATE_SUSPENDED, nullptr);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(ResumeThread(h), 1u);
            EXPECT_EQ(SuspendThread(h), 0u);
        }
    }
    EXPECT_TRUE(vnx::process::terminate(app));
    EXPECT_TRUE(Eventually([] { return flags.left.load() == 1; }));
    EXPECT_TRUE(Eventually([] { return flags.late.load() == kResumed; }));
    EXPECT_TRUE(Eventually([&] { return vnx::process::lingering() == cLingering; }));
    EXPECT_EQ(flags.ran.load(), 0);
}

// A thread that went from its process into another one (a nested switch)
// comes back to it when the inner one ends, also after its process has
// ended meanwhile: it acts for it again, its calls fail, and it is still
// one of its threads.
TEST(KernelProcesses, ANestedSwitchReturnsToAnEndedProcess) {
    Client other;
    const DWORD app = vnx::process::create("app");
    const size_t cLingering = vnx::process::lingering();
    std::atomic<int> step{0};
    std::thread t([&] {
        vnx::process::Scope as(app);
        {
            vnx::process::Scope inner(other.pid);
            ASSERT_TRUE(inner.ok());
            step = 1;
            Eventually([&] { return step.load() == 2; });
        }
        EXPECT_EQ(GetCurrentProcessId(), app);
        EXPECT_FALSE(vnx::process::current_alive());
        EXPECT_EQ(LocalAlloc(LPTR, 8), nullptr);
        EXPECT_EQ(vnx::process::lingering(), cLingering + 1);
    });
    ASSERT_TRUE(Eventually([&] { return step.load() == 1; }));
    EXPECT_TRUE(vnx::process::terminate(app));
    step = 2;
    t.join();
    EXPECT_EQ(GetCurrentProcessId(), vnx::process::server_id());
    EXPECT_EQ(vnx::process::lingering(), cLingering);
}

}  // namespace kernel_process_test
