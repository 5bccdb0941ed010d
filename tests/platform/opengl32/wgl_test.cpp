// The system OpenGL library as an application uses it: a logical process
// makes a window, describes and sets a pixel format, creates contexts
// (which loads the client driver the display names), makes them current on
// its threads and calls OpenGL through GL/gl.h. The server frees what a
// process leaves behind, also when it dies with a context current.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display_boot.h"
#include "escapes.h"
#include "host_threads.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/faults.h"
#include "platform/gdi.h"
#include "platform/opengl32.h"
#include "platform/process.h"
#include "platform/windows.h"

namespace {

using vnx::test::HostThreadIds;
using vnx::test::HostThreadsSince;

// The lines of the debug text that entry points of the client driver wrote.
std::string TakeEntryLines() {
    std::string all = vnx::debug::take(), lines;
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\n', at);
        end = end == std::string::npos ? all.size() : end + 1;
        if (all.compare(at, 2, "gl") == 0) lines += all.substr(at, end - at);
        at = end;
    }
    return lines;
}

class OpenGL32Test : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BootDisplay(&device_));
        app_ = vnx::process::create("app");
        hdc_ = Window(app_, {0, 0, 64, 64});
        ASSERT_NE(hdc_, nullptr);
        objects_ = vnx::engine::live_driver_objects();
        vnx::debug::clear();
    }
    void TearDown() override {
        {
            vnx::process::Scope as(app_);
            vnx::opengl32::unload_driver();
            if (vnx::process::is_alive(app_)) ExtEscape(hdc_, ESC_UNLOADGLSERVER, 0, nullptr, 0, nullptr);
        }
        vnx::process::terminate(app_);
        device_.reset();
        vnx::debug::clear();
    }

    // A window of process pid with pixel format 1 on its device context.
    static HDC Window(DWORD pid, const RECTL& rcl) {
        vnx::process::Scope as(pid);
        HWND hwnd = vnx::windows::create(rcl);
        HDC hdc = hwnd != nullptr ? GetDC(hwnd) : nullptr;
        if (hdc == nullptr || DescribePixelFormat(hdc, 1, 0, nullptr) <= 0) return nullptr;
        return SetPixelFormat(hdc, 1, nullptr) ? hdc : nullptr;
    }
    // Runs fn on a thread of its own acting for the application.
    template <class Fn>
    void OnThread(Fn fn) {
        std::thread([&] {
            vnx::process::Scope as(app_);
            fn();
        }).join();
    }

    std::unique_ptr<vnx::engine::Device> device_;
    DWORD app_ = 0;
    HDC hdc_ = nullptr;
    size_t objects_ = 0;
};

// Without a current context OpenGL calls do nothing and answer 0.
TEST_F(OpenGL32Test, CallsWithoutContextDoNothing) {
    vnx::process::Scope as(app_);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(wglGetCurrentDC(), nullptr);
    glViewport(0, 0, 8, 8);
    EXPECT_EQ(glGetError(), 0u);
    EXPECT_EQ(glGetString(GL_VENDOR), nullptr);
    EXPECT_EQ(vnx::debug::take(), "");
    EXPECT_EQ(vnx::opengl32::driver(), nullptr) << "nothing loads the driver but a context";
}

// The first context loads the client driver by name; made current on one
// thread, then on another, each thread's calls go to the driver's table.
TEST_F(OpenGL32Test, ContextCurrentOnTwoThreadsInTurn) {
    HGLRC h = nullptr;
    {
        vnx::process::Scope as(app_);
        h = wglCreateContext(hdc_);
        ASSERT_NE(h, nullptr);
        ASSERT_NE(vnx::opengl32::driver(), nullptr);
        EXPECT_EQ(vnx::engine::live_driver_objects(), objects_ + 1) << "the server's context";
    }
    std::atomic<int> step{0};
    std::thread first([&] {
        vnx::process::Scope as(app_);
        ASSERT_TRUE(wglMakeCurrent(hdc_, h));
        EXPECT_EQ(wglGetCurrentContext(), h);
        EXPECT_EQ(wglGetCurrentDC(), hdc_);
        glFlush();
        step = 1;
        while (step != 2) std::this_thread::yield();
        EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
        glFlush();  // no context: nothing
        step = 3;
    });
    std::thread second([&] {
        vnx::process::Scope as(app_);
        while (step != 1) std::this_thread::yield();
        EXPECT_FALSE(wglMakeCurrent(hdc_, h)) << "current on the first thread";
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        step = 2;
        while (step != 3) std::this_thread::yield();
        ASSERT_TRUE(wglMakeCurrent(hdc_, h));
        glFinish();
        EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    });
    first.join();
    second.join();
    EXPECT_EQ(TakeEntryLines(), "");
    vnx::process::Scope as(app_);
    EXPECT_TRUE(wglDeleteContext(h));
    EXPECT_EQ(vnx::engine::live_driver_objects(), objects_);
}

// Two threads of the application race at one context, round after round,
// starting each round together: a second thread reaching the context while
// the first one is still being made current on it must be refused, as it is
// when the first has finished. The rounds go on for at most kRaceLongest.
constexpr int kRaceRounds = 150;
constexpr auto kRaceLongest = std::chrono::milliseconds(250);

struct RaceRound {
    BOOL ok[2] = {};
    DWORD error[2] = {};
};

// Runs round(i, r) on two threads of the application at once, kRaceRounds
// times or until kRaceLongest has passed; after each round each thread runs
// after(i, r, results), and a round's results are kept. The threads leave a
// spinning start gate together; one of them then waits a few microseconds
// more, a time that sweeps back and forth from round to round, so that one
// thread's call meets the other's at every point of its way.
template <class Round, class After>
std::vector<RaceRound> RaceOnTwoThreads(DWORD pid, Round round, After after) {
    std::vector<RaceRound> rounds(kRaceRounds);
    std::atomic<int> arrived{0}, done{0};
    std::atomic<bool> stop{false};
    std::barrier sync(2);
    const auto end = std::chrono::steady_clock::now() + kRaceLongest;
    auto run = [&](int i) {
        vnx::process::Scope as(pid);
        for (int r = 0; r < kRaceRounds; ++r) {
            arrived.fetch_add(1);
            while (arrived.load() < 2 * (r + 1)) {
            }
            const int offset = (r % 17 - 8) * (i == 0 ? -3 : 3);
            const auto start = std::chrono::steady_clock::now() + std::chrono::microseconds(std::max(offset, 0));
            while (std::chrono::steady_clock::now() < start) {
            }
            rounds[r].ok[i] = round(i, r);
            rounds[r].error[i] = rounds[r].ok[i] ? ERROR_SUCCESS : GetLastError();
            sync.arrive_and_wait();
            after(i, r, rounds[r]);
            if (i == 0) {
                done = r + 1;
                stop = std::chrono::steady_clock::now() >= end;
            }
            sync.arrive_and_wait();
            if (stop) break;
        }
    };
    std::thread first(run, 0), second(run, 1);
    first.join();
    second.join();
    rounds.resize(done);
    return rounds;
}

// Two threads make one context current at once: one of them wins each
// round, the other is refused as for a context current on another thread.
TEST_F(OpenGL32Test, RacingMakeCurrentHasOneWinner) {
    HGLRC h = nullptr;
    {
        vnx::process::Scope as(app_);
        h = wglCreateContext(hdc_);
        ASSERT_NE(h, nullptr);
    }
    const auto rounds = RaceOnTwoThreads(
        app_, [&](int, int) { return wglMakeCurrent(hdc_, h); },
        [&](int, int, const RaceRound& rr) {
            // Only the winner may draw; it lets the context go for the
            // next round.
            if (rr.ok[0] + rr.ok[1] == 1 && wglGetCurrentContext() == h) {
                glViewport(0, 0, 1, 1);
                EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
            }
        });
    ASSERT_FALSE(rounds.empty());
    int twoWinners = 0, noWinner = 0;
    for (const RaceRound& rr : rounds) {
        twoWinners += rr.ok[0] && rr.ok[1];
        noWinner += !rr.ok[0] && !rr.ok[1];
        for (int i = 0; i < 2; ++i)
            if (!rr.ok[i]) {
                EXPECT_EQ(rr.error[i], static_cast<DWORD>(ERROR_ACCESS_DENIED));
            }
    }
    EXPECT_EQ(twoWinners, 0) << "of " << rounds.size() << " rounds, the context current on two threads at once";
    EXPECT_EQ(noWinner, 0) << "of " << rounds.size() << " rounds";
    vnx::process::Scope as(app_);
    if (twoWinners != 0) return;  // both threads' blocks hold the context
    EXPECT_TRUE(wglDeleteContext(h));
    EXPECT_EQ(vnx::engine::live_driver_objects(), objects_);
}

// A delete of a context races another thread making it current: either
// the delete wins (the handle is gone for the other thread) or the other
// thread does and may draw with the context (the delete is refused as for
// a context current on another thread), never both.
TEST_F(OpenGL32Test, DeleteRacingMakeCurrentHasOneWinner) {
    // A context for each round, made by the deleting thread for the next
    // round at the end of the one before.
    std::vector<HGLRC> handles(kRaceRounds + 1);
    {
        vnx::process::Scope as(app_);
        handles[0] = wglCreateContext(hdc_);
        ASSERT_NE(handles[0], nullptr);
    }
    const auto rounds = RaceOnTwoThreads(
        app_,
        [&](int i, int r) { return i == 0 ? wglDeleteContext(handles[r]) : wglMakeCurrent(hdc_, handles[r]); },
        [&](int i, int r, const RaceRound& rr) {
            if (i == 0) {
                handles[r + 1] = wglCreateContext(hdc_);
                EXPECT_NE(handles[r + 1], nullptr);
            }
            if (i != 1 || !rr.ok[1]) return;
            // The context this thread won must still be whole.
            glViewport(0, 0, 1, 1);
            glFinish();
            EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
            if (!rr.ok[0]) {
                EXPECT_TRUE(wglDeleteContext(handles[r]));
            }
        });
    ASSERT_FALSE(rounds.empty());
    int both = 0;
    for (const RaceRound& rr : rounds) {
        both += rr.ok[0] && rr.ok[1];
        EXPECT_TRUE(rr.ok[0] || rr.ok[1]);
        if (!rr.ok[0]) {
            EXPECT_EQ(rr.error[0], static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "the delete";
        }
        if (!rr.ok[1]) {
            EXPECT_EQ(rr.error[1], static_cast<DWORD>(ERROR_INVALID_HANDLE)) << "the make-current";
        }
    }
    EXPECT_EQ(both, 0) << "of " << rounds.size() << " rounds, a deleted context made current";
    vnx::process::Scope as(app_);
    EXPECT_TRUE(wglDeleteContext(handles[rounds.size()])) << "made for a round that did not run";
    EXPECT_EQ(vnx::engine::live_driver_objects(), objects_);
}

// Two contexts share their lists and copy state; another process's handles
// are refused.
TEST_F(OpenGL32Test, ShareListsAndCopyState) {
    HGLRC a = nullptr, b = nullptr;
    {
        vnx::process::Scope as(app_);
        a = wglCreateContext(hdc_);
        b = wglCreateContext(hdc_);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(wglShareLists(a, b));
        EXPECT_TRUE(wglCopyContext(a, b, GL_LINE_BIT));
    }
    const DWORD other = vnx::process::create("other");
    {
        vnx::process::Scope as(other);
        EXPECT_FALSE(wglShareLists(a, b));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(wglCopyContext(a, b, GL_LINE_BIT));
        EXPECT_FALSE(wglDeleteContext(a));
        EXPECT_FALSE(wglMakeCurrent(hdc_, a));
    }
    vnx::process::terminate(other);
    vnx::process::Scope as(app_);
    EXPECT_TRUE(wglDeleteContext(a));
    EXPECT_TRUE(wglDeleteContext(b));
    EXPECT_FALSE(wglDeleteContext(a)) << "deleted";
    EXPECT_EQ(vnx::engine::live_driver_objects(), objects_);
}

// Every call refused for a handle that names nothing it can use says so:
// FALSE and ERROR_INVALID_HANDLE, whatever the last error was before. The
// device context of a destroyed window stays the process's, but no window
// stands behind it any more.
TEST_F(OpenGL32Test, BadHandlesAreRefusedAsSuch) {
    vnx::process::Scope as(app_);
    HGLRC h = wglCreateContext(hdc_);
    HGLRC gone = wglCreateContext(hdc_);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(gone, nullptr);
    ASSERT_TRUE(wglDeleteContext(gone));
    HWND hwndDestroyed = vnx::windows::create({0, 0, 16, 16});
    HDC hdcDestroyed = GetDC(hwndDestroyed);
    ASSERT_NE(hdcDestroyed, nullptr);
    ASSERT_TRUE(SetPixelFormat(hdcDestroyed, 1, nullptr));
    ASSERT_TRUE(vnx::windows::destroy(hwndDestroyed));
    HWND hwndReleased = vnx::windows::create({0, 0, 16, 16});
    HDC hdcReleased = GetDC(hwndReleased);
    ASSERT_NE(hdcReleased, nullptr);
    ASSERT_TRUE(SetPixelFormat(hdcReleased, 1, nullptr));
    ASSERT_EQ(ReleaseDC(hwndReleased, hdcReleased), 1);

    const struct {
        const char* what;
        std::function<BOOL()> call;
    } cases[] = {
        {"current on a destroyed window's DC", [&] { return wglMakeCurrent(hdcDestroyed, h); }},
        {"current there after being current on a live window",
         [&] {
             EXPECT_TRUE(wglMakeCurrent(hdc_, h));
             return wglMakeCurrent(hdcDestroyed, h);
         }},
        {"current on a released DC", [&] { return wglMakeCurrent(hdcReleased, h); }},
        {"current: a deleted context", [&] { return wglMakeCurrent(hdc_, gone); }},
        {"delete a deleted context", [&] { return wglDeleteContext(gone); }},
        {"copy from a deleted context", [&] { return wglCopyContext(gone, h, GL_LINE_BIT); }},
        {"copy to a deleted context", [&] { return wglCopyContext(h, gone, GL_LINE_BIT); }},
        {"share lists with a deleted context", [&] { return wglShareLists(h, gone); }},
    };
    for (const auto& c : cases) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << c.what;
        EXPECT_EQ(wglGetCurrentContext(), nullptr) << c.what << ": a refused call leaves no context current";
    }
    // The refusals cost the context nothing: it is still made current on a
    // live window.
    ASSERT_TRUE(wglMakeCurrent(hdc_, h));
    glFinish();
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(h));
    EXPECT_EQ(TakeEntryLines(), "");
}

// A context that is not current, and one that is: deleting the current one
// leaves the thread without a context, and both are gone in the server.
TEST_F(OpenGL32Test, DeleteContextsCurrentAndNot) {
    OnThread([&] {
        HGLRC idle = wglCreateContext(hdc_);
        HGLRC current = wglCreateContext(hdc_);
        ASSERT_NE(idle, nullptr);
        ASSERT_NE(current, nullptr);
        ASSERT_TRUE(wglMakeCurrent(hdc_, current));
        EXPECT_TRUE(wglDeleteContext(idle));
        EXPECT_EQ(wglGetCurrentContext(), current);
        EXPECT_TRUE(wglDeleteContext(current));
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
        glFlush();
        EXPECT_EQ(TakeEntryLines(), "");
        EXPECT_EQ(vnx::engine::live_driver_objects(), objects_);
        // The thread goes on with a fresh context.
        HGLRC next = wglCreateContext(hdc_);
        ASSERT_TRUE(wglMakeCurrent(hdc_, next));
        EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
        EXPECT_TRUE(wglDeleteContext(next));
    });
    EXPECT_EQ(vnx::engine::live_driver_objects(), objects_);
}

// An application that dies with a context current on a thread: the server
// frees its contexts (and the windows' objects go with the windows).
TEST_F(OpenGL32Test, ProcessDiesWithContextCurrent) {
    const size_t windows = vnx::engine::live_window_objects();
    {
        vnx::process::Scope as(app_);
        HGLRC a = wglCreateContext(hdc_);
        HGLRC b = wglCreateContext(hdc_);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(wglMakeCurrent(hdc_, a));
        glViewport(0, 0, 1, 1);
        EXPECT_EQ(vnx::engine::live_driver_objects(), objects_ + 2);
    }
    ASSERT_TRUE(vnx::process::terminate(app_));
    EXPECT_EQ(vnx::engine::live_driver_objects(), objects_);
    EXPECT_LT(vnx::engine::live_window_objects(), windows);
}

// The threads a process started end with it: the client driver's flush
// worker, parked while it has no hand-over, is not left behind in the
// library that is unloaded after the process has gone.
TEST_F(OpenGL32Test, ProcessEndEndsItsFlushWorker) {
    const auto before = HostThreadIds();
    {
        vnx::process::Scope as(app_);
        HGLRC a = wglCreateContext(hdc_);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(wglMakeCurrent(hdc_, a));
        glViewport(0, 0, 1, 1);
        glFinish();  // the first synchronous request starts the worker
        ASSERT_EQ(HostThreadsSince(before, 1).size(), 1u) << "the flush worker";
    }
    ASSERT_TRUE(vnx::process::terminate(app_));
    EXPECT_EQ(HostThreadsSince(before, 0).size(), 0u) << "the worker outlived its process";
    vnx::opengl32::unload_driver();
    EXPECT_EQ(HostThreadsSince(before, 0).size(), 0u);
}

// A host thread that drew for a process that has ended goes on for another
// process with the driver still loaded: it starts afresh there instead of
// writing into the ended process's segment.
TEST_F(OpenGL32Test, ThreadOfAnEndedProcessDrawsForTheNext) {
    {
        vnx::process::Scope as(app_);
        HGLRC a = wglCreateContext(hdc_);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(wglMakeCurrent(hdc_, a));
        glViewport(0, 0, 1, 1);
        glFinish();
    }
    ASSERT_TRUE(vnx::process::terminate(app_));
    app_ = vnx::process::create("next");
    hdc_ = Window(app_, {0, 0, 64, 64});
    ASSERT_NE(hdc_, nullptr);
    vnx::process::Scope as(app_);
    HGLRC b = wglCreateContext(hdc_);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(wglMakeCurrent(hdc_, b));
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    GLfloat colour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    EXPECT_EQ(colour[2], 0.75f);
    EXPECT_EQ(glGetError(), 0u);
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(b));
}

}  // namespace
