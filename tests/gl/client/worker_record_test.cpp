// The flush worker's record at the end of its process. A thread of an
// ended process may still be on its way out of the worker's loop, its last
// stores to the record still to come, when the block is let go: by the
// application's host thread acting for another process, which finds the
// ended process's block, or by the thread's own detach, acting for the
// ended process. The record must go only after that last store, and go
// then. Here the
// block is a real one, its worker record held by a worker of the test's
// own that makes the worker's last store when the test lets it, after
// checking through the heap's own record of live blocks that the record is
// still there to store into.
#include <atomic>
#include <memory>
#include <thread>

#include "fake_driver_fixture.h"

namespace worker_record_test {
namespace {

using glclt_test::FakeMachineTest;

// Bounded waits: a broken end fails the test instead of hanging it.
template <class F>
bool Eventually(F done) {
    for (int i = 0; i < 5000 && !done(); ++i) Sleep(1);
    return done();
}

// How the block of the ended process is let go.
enum class LetGo { kByAnotherProcess, kByItsDetach };

class WorkerRecordTest : public FakeMachineTest, public ::testing::WithParamInterface<LetGo> {};

TEST_P(WorkerRecordTest, GoesOnceItsWorkerHasMadeItsLastStore) {
    const DWORD other = vnx::process::create("other");
    std::atomic<bool> bReady{false}, bEnded{false}, bLetGo{false}, bLastStore{false}, bStoreLanded{false};
    std::atomic<FlushWorker*> pRecord{nullptr};
    std::atomic<DHGLRC> hContext{0};
    // The stand-in for a worker on its way out: its last store, when the
    // record is still a live block.
    std::thread worker([&] {
        if (!Eventually([&] { return bLastStore.load(); })) return;
        FlushWorker* pfw = pRecord.load();
        if (pfw != nullptr && LocalSize(pfw) != 0) {
            pfw->ended.store(1);
            bStoreLanded = true;
        }
    });
    std::thread app([&] {
        auto as = std::make_unique<vnx::process::Scope>(app_);
        {
            const DHGLRC h = DrvCreateContext(hdc_);
            ASSERT_NE(h, 0u);
            hContext = h;
            ASSERT_NE(DrvSetContext(hdc_, h, nullptr), nullptr);
            ThreadBlock* ptb = CurrentThreadBlock();
            ASSERT_NE(ptb, nullptr);
            // The block's own worker goes; the stand-in's record takes its
            // place, its thread still running.
            StopFlushWorker(ptb);
            auto* pfw = static_cast<FlushWorker*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, sizeof(FlushWorker)));
            ASSERT_NE(pfw, nullptr);
            pfw->idle = 1;
            ptb->worker = pfw;
            pRecord = pfw;
        }
        if (GetParam() == LetGo::kByAnotherProcess) as.reset();
        bReady = true;
        ASSERT_TRUE(Eventually([&] { return bEnded.load(); }));
        if (GetParam() == LetGo::kByAnotherProcess) {
            // Acting for another process, the thread finds its block of
            // the ended one and lets it go.
            vnx::process::Scope asOther(other);
            EXPECT_EQ(pThreadBlockOfThread(), nullptr);
        } else {
            // Still acting for the ended process, the thread detaches.
            GLCltDllInitialize(nullptr, DLL_THREAD_DETACH, nullptr);
            EXPECT_EQ(pThreadBlockOfThread(), nullptr);
        }
        bLetGo = true;
    });
    EXPECT_TRUE(Eventually([&] { return bReady.load(); }));
    EXPECT_TRUE(vnx::process::terminate(app_));
    bEnded = true;
    // While the worker has not made its last store, its record stays.
    Sleep(50);
    EXPECT_FALSE(bLetGo.load()) << "the block was let go before its worker's last store";
    bLastStore = true;
    worker.join();
    app.join();
    EXPECT_TRUE(bStoreLanded.load()) << "the worker's last store found its record freed";
    EXPECT_TRUE(bLetGo.load());
    EXPECT_EQ(LocalSize(pRecord.load()), 0u) << "the record is freed once its worker has left it";
    // The ended process's context record, which its end takes with it.
    LocalFree(reinterpret_cast<HLOCAL>(hContext.load()));
    vnx::process::terminate(other);
}

INSTANTIATE_TEST_SUITE_P(Client, WorkerRecordTest, ::testing::Values(LetGo::kByAnotherProcess, LetGo::kByItsDetach),
                         [](const ::testing::TestParamInfo<LetGo>& info) {
                             return info.param == LetGo::kByAnotherProcess ? "ByAnotherProcess" : "ByItsDetach";
                         });

}  // namespace
}  // namespace worker_record_test
