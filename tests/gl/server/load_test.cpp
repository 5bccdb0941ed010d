// The server under load, process death and faults, driven as applications
// drive it (glapp.h): processes that end while their threads' requests run,
// threads that end without detaching, several processes and threads drawing
// while their windows move, and each platform fault point failing during
// each GL step in turn. What these probe is the sanitizers' business (a use
// after free, a double free, a leak) and the server's own records: nothing
// of an ended process stays, and the server keeps serving.
#include <chrono>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "gl/server/glapp.h"
#include "gl/server/server_fixture.h"
#include "glpdev.h"
#include "platform/board.h"
#include "platform/holds.h"

namespace {

using glapp::App;
using glapp::Thread;
using glsrv_test::GLServerTest;

RECTL WindowAt(int i) {
    const LONG x = 20 + 90 * (i % 6), y = 20 + 70 * (i / 6 % 5);
    return RECTL{x, y, x + 120, y + 90};
}

// What a drawing thread sends each round: state, a call of a list chain, a
// little drawing of its own, a GL error read back.
glx::Bytes Round(ULONG firstList) {
    return glx::Stream({glx::Render("Color3fv", {glx::F(1), glx::F(0.5f), glx::F(0)}),
                        glx::Render("CallList", {firstList}), glx::Render("Begin", {1}),
                        glx::Render("Vertex2fv", {glx::F(0), glx::F(0)}),
                        glx::Render("Vertex2fv", {glx::F(1), glx::F(1)}), glx::Render("End")});
}

class LoadTest : public GLServerTest {
  protected:
    void TearDown() override {
        vnx::debug::clear();
        GLServerTest::TearDown();
    }
    // The display driver's escape lock, which every request holds.
    CRITICAL_SECTION* EscapeLock() {
        return pGLEscapeLock(reinterpret_cast<PDEV*>(device_->dhpdev()));
    }
    // Keeps the escape lock's hold statistic from here on.
    void TrackHolds() {
        vnx::kernel::reset_hold_stats(EscapeLock());
        vnx::kernel::track_holds(EscapeLock(), true);
    }
    // Says how long the escape lock was held at most since TrackHolds, as
    // the test's property longest_hold_ms and on standard output.
    void ReportHolds() {
        vnx::kernel::track_holds(EscapeLock(), false);
        const vnx::kernel::HoldStats s = vnx::kernel::hold_stats(EscapeLock());
        const vnx::kernel::LongHolds lh = vnx::kernel::long_holds(EscapeLock());
        const double ms = static_cast<double>(s.longest_ns) * 1e-6;
        RecordProperty("longest_hold_ms", std::to_string(ms));
        RecordProperty("holds", std::to_string(s.holds));
        std::printf("escape lock: %llu holds, the longest %.1f ms; over 20 ms %llu, 100 ms %llu, 1 s %llu\n",
                    static_cast<unsigned long long>(s.holds), ms, static_cast<unsigned long long>(lh.over_20ms),
                    static_cast<unsigned long long>(lh.over_100ms), static_cast<unsigned long long>(lh.over_1s));
    }
    // ESC_PING from a process of its own: another process's escape gets
    // through while the load runs.
    INT Ping() {
        const DWORD pid = vnx::process::create("pinger");
        const HDC hdc = MakeDC(pid);
        INT r;
        {
            vnx::process::Scope as(pid);
            r = ExtEscape(hdc, ESC_PING, 0, nullptr, 0, nullptr);
            DeleteDC(hdc);
        }
        vnx::process::terminate(pid);
        return r;
    }
};

// Processes end while their threads run requests whose lists call each
// other (each CallList runs up to the request's list budget): the contexts'
// clean-up waits for the request in progress, the threads' later escapes
// are refused, and nothing of the processes stays.
TEST_F(LoadTest, ProcessesEndWhileTheirRequestsRun) {
    const size_t cObjects = vnx::engine::live_driver_objects();
    const size_t cWindows = vnx::engine::live_window_objects();
    constexpr int kApps = 3, kThreads = 2;
    std::vector<std::unique_ptr<App>> apps;
    for (int i = 0; i < kApps; ++i) {
        apps.push_back(std::make_unique<App>(WindowAt(i)));
        ASSERT_TRUE(apps.back()->ok());
    }
    std::atomic<int> cStarted{0}, cRounds{0};
    TrackHolds();
    std::vector<std::thread> threads;
    for (int i = 0; i < kApps * kThreads; ++i) {
        threads.emplace_back([&, i] {
            Thread t(*apps[static_cast<size_t>(i / kThreads)]);
            const bool bStarted = t.Start();
            if (bStarted) glapp::CompileChain(t, 1, 10, 3);
            ++cStarted;
            if (!bStarted) return;
            // Until the process is gone (its escapes are then refused).
            for (int r = 0; r < 2000 && t.Render(Round(1)) == 1; ++r) ++cRounds;
        });
    }
    while (cStarted.load() < kApps * kThreads) Sleep(1);
    EXPECT_EQ(Ping(), 1);
    for (auto& app : apps) {
        Sleep(20);
        app->End();
        EXPECT_EQ(Ping(), 1);
    }
    for (auto& t : threads) t.join();
    ReportHolds();
    EXPECT_GT(cRounds.load(), 0);
    EXPECT_EQ(vnx::engine::live_driver_objects(), cObjects);
    EXPECT_EQ(vnx::engine::live_window_objects(), cWindows);
    apps.clear();
    // The server serves a new process as before.
    App fresh(WindowAt(7));
    ASSERT_TRUE(fresh.ok());
    Thread t(fresh);
    ASSERT_TRUE(t.Start());
    EXPECT_EQ(t.Render(Round(1)), 1);
    EXPECT_EQ(t.Detach(), 0);
}

// Several processes, two threads each, draw and swap while their windows
// move (each move is a window callback under the escape lock); threads end
// without detaching, and their processes end last.
TEST_F(LoadTest, ThreadsDrawWhileWindowsMove) {
    constexpr int kApps = 3, kThreads = 2, kRounds = 150;
    std::vector<std::unique_ptr<App>> apps;
    for (int i = 0; i < kApps; ++i) {
        apps.push_back(std::make_unique<App>(WindowAt(i)));
        ASSERT_TRUE(apps.back()->ok());
    }
    std::atomic<bool> bDrawing{true};
    std::atomic<int> cFailed{0};
    TrackHolds();
    std::vector<std::thread> threads;
    for (int i = 0; i < kApps * kThreads; ++i) {
        threads.emplace_back([&, i] {
            const App& app = *apps[static_cast<size_t>(i / kThreads)];
            Thread t(app);
            if (!t.Start()) {
                ++cFailed;
                return;
            }
            glapp::CompileChain(t, 1, 4, 2);
            for (int r = 0; r < kRounds; ++r) {
                if (t.Render(Round(1)) != 1) ++cFailed;
                app.Swap();
            }
        });
    }
    std::thread mover([&] {
        for (int r = 0; bDrawing.load(); ++r) {
            for (int i = 0; i < kApps; ++i) {
                RECTL rcl = WindowAt(i + r % 5);
                apps[static_cast<size_t>(i)]->Move(rcl);
            }
            Sleep(1);
        }
    });
    for (auto& t : threads) t.join();
    bDrawing = false;
    mover.join();
    ReportHolds();
    EXPECT_EQ(cFailed.load(), 0);
    apps.clear();
}

// Each fault point of the platform fails during each GL step of an
// application's life in turn (every call of it for the step's length): the
// step fails or succeeds, later steps fail cleanly where they depend on it,
// and the process's end leaves nothing behind.
TEST_F(LoadTest, EachStepFailingInTurn) {
    const char* const kPoints[] = {"LocalAlloc", "MapViewOfFile", "OpenProcess", "EngCreateDriverObj",
                                   "EngCreateWnd", "EngLockSurface", "EngCreateDeviceBitmap",
                                   "CreateFileMappingA", "ReadProcessMemory"};
    struct Life {
        std::unique_ptr<App> app;
        std::unique_ptr<Thread> t;
    };
    using Step = void (*)(Life&);
    const Step kSteps[] = {
        [](Life& l) { l.app = std::make_unique<App>(WindowAt(1)); },
        [](Life& l) { l.t = std::make_unique<Thread>(*l.app); l.t->Start(); },
        [](Life& l) { l.t->Single(glapp::SingleRequest(glapp::kGenLists, {4})); },
        [](Life& l) { l.t->Single(glapp::SingleRequest(glapp::kNewList, {1, glapp::kCompile})); },
        [](Life& l) { l.t->Render(Round(2)); },
        [](Life& l) { l.t->Single(glapp::SingleRequest(glapp::kEndList)); },
        [](Life& l) { l.t->Render(glx::Render("CallList", {1})); },
        [](Life& l) { l.t->Render(Round(1)); },
        [](Life& l) { l.t->Single(glx::Single("Finish")); },
        [](Life& l) { l.app->Swap(); },
        [](Life& l) { l.app->Move(WindowAt(2)); },
        [](Life& l) { l.t->Single(glx::Single("GetError")); },
        [](Life& l) { l.app->Cmd(GLCMD_RELEASECONTEXT, {l.t->dhrc()}); },
        [](Life& l) { l.app->Cmd(GLCMD_DELETECONTEXT, {l.t->dhrc()}); },
    };
    const size_t cObjects = vnx::engine::live_driver_objects();
    const size_t cWindows = vnx::engine::live_window_objects();
    for (const char* point : kPoints) {
        for (size_t failing = 0; failing < std::size(kSteps); ++failing) {
            SCOPED_TRACE(std::string(point) + " in step " + std::to_string(failing));
            Life life;
            for (size_t s = 0; s < std::size(kSteps); ++s) {
                if (s == failing) vnx::faults::arm(point, 0, -1);
                kSteps[s](life);
                vnx::faults::clear();
            }
            life.t.reset();
            life.app.reset();
            EXPECT_EQ(vnx::engine::live_driver_objects(), cObjects);
            EXPECT_EQ(vnx::engine::live_window_objects(), cWindows);
            vnx::debug::clear();
        }
    }
    // The server serves as before.
    Life life;
    for (const Step& step : kSteps) step(life);
    ASSERT_NE(life.t, nullptr);
    EXPECT_EQ(life.t->Detach(), 0);
}

}  // namespace

namespace {

// A DrawPixels command of a w x h RGBA image of one byte a component.
glx::Bytes DrawPixels(std::uint32_t w, std::uint32_t h) {
    glx::Bytes b = glx::RawRender(static_cast<std::uint16_t>(40 + w * h * 4), 173,
                                  {0, 0, 0, 0, 1, w, h, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */});
    b.resize(b.size() + w * h * 4, 0x7f);
    return b;
}

// The work one request does while it holds the lock, counted: a list that
// draws a 64 x 64 image, called four times by each of the next lists, 4^8
// images for one CallList of the last. In feedback mode each image drawn
// writes its token (three values in GL_2D), so the feedback count is the
// number of images the request drew. One request draws at most what its
// list work budget allows (2^24 pixels of images, 4096 of these), is cut
// there with GL_INVALID_OPERATION, and the next request has the whole
// budget again; another application's requests are served meanwhile.
TEST_F(LoadTest, OneRequestDrawsABoundedNumberOfImages) {
    App app(WindowAt(1)), other(WindowAt(3));
    ASSERT_TRUE(app.ok() && other.ok());
    Thread t(app);
    ASSERT_TRUE(t.Start());
    t.Single(glapp::SingleRequest(glapp::kNewList, {1, glapp::kCompile}));
    ASSERT_EQ(t.Render(DrawPixels(64, 64)), 1);
    t.Single(glapp::SingleRequest(glapp::kEndList));
    glapp::CompileCallChain(t, 9);
    EXPECT_EQ(t.Single(glx::Single("GetError")).retval, 0u);

    std::atomic<bool> bDrawing{true};
    std::atomic<int> cOtherRounds{0}, cOtherFailed{0};
    std::thread drawer([&] {
        Thread o(other);
        if (!o.Start()) {
            ++cOtherFailed;
            return;
        }
        glapp::CompileChain(o, 1, 2, 1);
        while (bDrawing.load() || cOtherRounds.load() == 0) {
            if (o.Render(Round(1)) != 1) ++cOtherFailed;
            ++cOtherRounds;
        }
    });

    constexpr std::uint32_t kGL2D = 0x0600, kFeedback = 0x1C01, kRender = 0x1C00, kValues = 3 * 65536 + 16;
    const auto imagesOfOneRequest = [&](ULONG list) {
        t.Single(glx::Single("FeedbackBuffer", {kValues, kGL2D}));
        t.Single(glx::Single("RenderMode", {kFeedback}));
        t.Render(glx::Stream({glx::Render("RasterPos2iv", {0, 0}), glx::Render("CallList", {list})}));
        return static_cast<std::int32_t>(t.Single(glx::Single("RenderMode", {kRender})).retval) / 3;
    };
    const std::int32_t cCut = imagesOfOneRequest(9);
    EXPECT_GT(cCut, 0);
    EXPECT_LE(cCut, (1 << 24) / (64 * 64)) << "images one request drew";
    EXPECT_EQ(t.Single(glx::Single("GetError")).retval, 0x0502u) << "the cut request's error";
    // The next request draws its 4^3 images whole.
    EXPECT_EQ(imagesOfOneRequest(4), 64);
    EXPECT_EQ(t.Single(glx::Single("GetError")).retval, 0u);

    bDrawing = false;
    drawer.join();
    EXPECT_GT(cOtherRounds.load(), 0);
    EXPECT_EQ(cOtherFailed.load(), 0);
}

}  // namespace

namespace {

// A Bitmap command of a w x h bitmap of set bits (rows of whole bytes).
glx::Bytes Bitmap(std::uint32_t w, std::uint32_t h) {
    const std::uint32_t cj = (w + 7) / 8 * h, cjPadded = (cj + 3) & ~3u;
    glx::Bytes b = glx::RawRender(static_cast<std::uint16_t>(48 + cjPadded), 5 /* Bitmap */,
                                  {0, 0, 0, 0, 1, w, h, 0, 0, 0, 0});
    b.resize(b.size() + cjPadded, 0xff);
    return b;
}

// A request's list drawing into the window many times is cut by the pixels
// of the window each drawing may reach, as the images are: list 1 draws
// once and writes a pass-through token, each of lists 2 to 9 calls the one
// before four times, 4^8 drawings for one CallList of list 9. Feedback
// counts the drawings one request made (a clear writes no token of its
// own; a bitmap and a copy write theirs, three values in GL_2D). The
// 120 x 90 window holds 10800 pixels: at most 2^24 / 10800 drawings go in
// one request, and the 256 x 256 rectangles are held to the window's size
// (counted whole, fewer than 2^24 / 65536 would go).
TEST_F(LoadTest, OneRequestDrawsIntoTheWindowABoundedNumberOfTimes) {
    struct Case {
        const char* name;
        glx::Bytes drawing;
        int valuesPerDrawing;
    };
    const Case kCases[] = {
        {"Clear", glx::Render("Clear", {0x4000 /* COLOR_BUFFER_BIT */}), 2},
        {"CopyPixels", glx::Render("CopyPixels", {0, 0, 256, 256, 0x1800 /* COLOR */}), 5},
        {"Bitmap", Bitmap(256, 256), 5},
    };
    constexpr std::int32_t kWindowPixels = 120 * 90;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        App app(WindowAt(1));
        ASSERT_TRUE(app.ok());
        Thread t(app);
        ASSERT_TRUE(t.Start());
        t.Single(glapp::SingleRequest(glapp::kNewList, {1, glapp::kCompile}));
        ASSERT_EQ(t.Render(glx::Stream({c.drawing, glx::Render("PassThrough", {glx::F(1)})})), 1);
        t.Single(glapp::SingleRequest(glapp::kEndList));
        glapp::CompileCallChain(t, 9);
        ASSERT_EQ(t.Single(glx::Single("GetError")).retval, 0u);
        constexpr std::uint32_t kGL2D = 0x0600, kFeedback = 0x1C01, kRender = 0x1C00;
        const std::uint32_t cValues = static_cast<std::uint32_t>(c.valuesPerDrawing) * 65536 + 16;
        const auto drawingsOfOneRequest = [&](ULONG list) {
            t.Single(glx::Single("FeedbackBuffer", {cValues, kGL2D}));
            t.Single(glx::Single("RenderMode", {kFeedback}));
            t.Render(glx::Stream({glx::Render("RasterPos2iv", {0, 0}), glx::Render("CallList", {list})}));
            return static_cast<std::int32_t>(t.Single(glx::Single("RenderMode", {kRender})).retval) /
                   c.valuesPerDrawing;
        };
        const std::int32_t cCut = drawingsOfOneRequest(9);
        EXPECT_LE(cCut, (1 << 24) / kWindowPixels) << "drawings one request made";
        EXPECT_GT(cCut, (1 << 24) / kWindowPixels / 2) << "drawings one request made";
        EXPECT_EQ(t.Single(glx::Single("GetError")).retval, 0x0502u) << "the cut request's error";
        // The next request makes its 4^3 drawings whole.
        EXPECT_EQ(drawingsOfOneRequest(4), 64);
        EXPECT_EQ(t.Single(glx::Single("GetError")).retval, 0u);
    }
}

}  // namespace

namespace {

// The two triangles covering the window, n times over.
glx::Bytes Coverings(int n) {
    glx::Bytes b;
    for (int k = 0; k < n; ++k) {
        for (const auto& [x, y] : {std::pair{-1.0f, -1.0f},
                                   {1.0f, -1.0f},
                                   {1.0f, 1.0f},
                                   {-1.0f, -1.0f},
                                   {1.0f, 1.0f},
                                   {-1.0f, 1.0f}}) {
            const glx::Bytes v = glx::Render("Vertex2fv", {glx::F(x), glx::F(y)});
            b.insert(b.end(), v.begin(), v.end());
        }
    }
    return b;
}

// A thread of an application that runs the requests it is given, one at a
// time (the server serves a thread's own requests).
class Requester {
  public:
    // Starts the thread, which sets up its segment and context and runs
    // `setUp` on its Thread first.
    template <class SetUp>
    Requester(const App& app, SetUp setUp)
        : thread_([this, &app, setUp] {
              Thread t(app);
              bReady_ = t.Start();
              if (bReady_) setUp(t);
              id_ = GetCurrentThreadId();
              for (int n = 0;; ++n) {
                  while (next_.load() < n) Sleep(0);
                  if (bStop_.load()) return;
                  result_ = request_(t);
                  done_ = n;
              }
          }) {
        while (id_.load() == 0) Sleep(0);
    }
    ~Requester() {
        bStop_ = true;
        ++next_;
        thread_.join();
    }
    bool ready() const { return bReady_; }
    DWORD id() const { return id_.load(); }
    // Has the thread run `request`; answers at once.
    void Start(std::function<INT(Thread&)> request) {
        request_ = std::move(request);
        ++next_;
    }
    void Start(const glx::Bytes& stream) {
        Start([stream](Thread& t) { return t.Render(stream); });
    }
    bool Done() const { return done_.load() == next_.load(); }
    // Waits for the request's answer.
    INT Wait() {
        while (!Done()) Sleep(0);
        return result_;
    }

  private:
    std::atomic<bool> bReady_{false}, bStop_{false};
    std::atomic<DWORD> id_{0};
    std::atomic<int> next_{-1}, done_{-1};
    std::function<INT(Thread&)> request_;
    INT result_ = -1;
    std::thread thread_;
};

// Once the requester's thread holds the escape lock for its request,
// another thread waits for the lock (as the display driver's 2D drawing
// does). Answers whether it held the lock while the request was still
// running, and the board's primitives by then (`drawn`).
template <class Drawn>
std::pair<bool, std::int64_t> WaiterGotIn(CRITICAL_SECTION* pcs, Requester& r,
                                          const glx::Bytes& request, Drawn drawn) {
    r.Start(request);
    while (!r.Done() && std::atomic_ref<DWORD>(pcs->OwningThread).load() != r.id()) Sleep(0);
    EnterCriticalSection(pcs);
    const bool bDuring = !r.Done();
    const std::int64_t cDrawn = drawn();
    LeaveCriticalSection(pcs);
    return {bDuring, cDrawn};
}

// A request that draws for long lets the threads that wait for the escape
// lock take it before its end, while it still draws: a half of hundreds of
// window-sized triangles, of window copies (between two of their
// commands), one CallList of a list drawing the triangles in one batch
// (while the batch is drawn). The triangles are all drawn; the longest
// hold of the lock is reported (longest_hold_ms).
TEST_F(LoadTest, ALongRequestLetsWaitingThreadsIn) {
    App app(RECTL{0, 0, 320, 240});
    ASSERT_TRUE(app.ok());
    const glx::Bytes triangles =
        glx::Stream({glx::Render("Begin", {4 /* TRIANGLES */}), Coverings(64), glx::Render("End")});
    glx::Bytes copies = glx::Render("RasterPos2iv", {0, 0});
    for (int k = 0; k < 2000; ++k) {
        const glx::Bytes copy = glx::Render("CopyPixels", {0, 0, 320, 240, 0x1800 /* COLOR */});
        copies.insert(copies.end(), copy.begin(), copy.end());
    }
    // (The first request loads the board's dither matrix.)
    Requester r(app, [&](Thread& t) {
        t.Single(glapp::SingleRequest(glapp::kNewList, {1, glapp::kCompile}));
        t.Render(triangles);
        t.Single(glapp::SingleRequest(glapp::kEndList));
        t.Single(glx::Single("Finish"));
    });
    ASSERT_TRUE(r.ready());
    auto& board = device_->machine().board();
    const auto drawn = [&] { return static_cast<std::int64_t>(board.summary(0).primitives); };
    TrackHolds();
    struct Case {
        const char* name;
        glx::Bytes request;
        std::int64_t triangles;  // drawn, where the request is not cut
    };
    const Case kCases[] = {{"a half of triangles", triangles, 128},
                           {"a half of copies", copies, -1},
                           {"a list of triangles", glx::Render("CallList", {1}), -1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::int64_t before = drawn();
        const auto [bDuring, cDrawnThen] = WaiterGotIn(EscapeLock(), r, c.request, drawn);
        EXPECT_EQ(r.Wait(), 1);
        EXPECT_TRUE(bDuring) << "the waiting thread held the lock during the request";
        EXPECT_LT(cDrawnThen, drawn()) << "and before the request had drawn all it drew";
        r.Start([](Thread& t) { return t.Single(glx::Single("Finish")).type; });
        r.Wait();
        if (c.triangles >= 0) EXPECT_EQ(drawn() - before, c.triangles) << "every triangle drawn";
    }
    ReportHolds();
}

// A long ReadPixels queues no drawing that would pause it, yet it lets the
// threads that wait for the escape lock take it while it still reads,
// between two of its rows: a large window read as floats, through the pixel
// path. The waiting thread gets in before the request has replied, and the
// reply still carries the whole image.
TEST_F(LoadTest, ALongReadLetsWaitingThreadsIn) {
    constexpr ULONG kW = 1000, kH = 700;
    App app(RECTL{0, 0, LONG{kW}, LONG{kH}});
    ASSERT_TRUE(app.ok());
    SMSegmentHeader* ph = nullptr;
    Requester r(app, [&](Thread& t) { ph = t.Header(); });
    ASSERT_TRUE(r.ready());
    TrackHolds();
    struct Case {
        const char* name;
        ULONG format, type, cjPixel;
    };
    const Case kCases[] = {{"luminance", 0x1909 /* LUMINANCE */, 0x1406 /* FLOAT */, 4}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const glx::Bytes request = glx::Single("ReadPixels", {0, 0, kW, 8 * kH, c.format, c.type, 0});
        glx::Reply reply{};
        r.Start([&ph, &reply, request](Thread& t) {
            std::memset(ph->reply, 0, sizeof ph->reply);
            reply = t.Single(request);
            return static_cast<INT>(reply.type);
        });
        CRITICAL_SECTION* pcs = EscapeLock();
        while (!r.Done() && std::atomic_ref<DWORD>(pcs->OwningThread).load() != r.id()) Sleep(0);
        EnterCriticalSection(pcs);
        // The request writes its reply at its end, under the lock.
        const bool bDuring = !r.Done() && ph->reply[0] == 0;
        LeaveCriticalSection(pcs);
        EXPECT_EQ(r.Wait(), 1) << "the request answered";
        EXPECT_EQ(reply.length, kW * 8 * kH * c.cjPixel / 4) << "the whole image";
        EXPECT_TRUE(bDuring) << "the waiting thread held the lock while the request read";
    }
    ReportHolds();
}

// Another application's requests go in while a long request of the first
// runs, between two of its commands or two records of its list: a half of
// window-sized triangles in sixteen Begin/End, each after a colour of its
// own (so that the list holds sixteen batches), and one call of a list of
// them.
// Drawing them, the request pauses for the display driver's own work only:
// another request waits for the next command or record. Meanwhile the paused
// request's context cannot be made current elsewhere, deleted or released
// (as the system would let no thread of its process do that to a context
// another thread has current, a request of it can ask): each is refused
// and changes nothing, and the request goes on to its end. The other
// application's GetError answers before the long request is done.
TEST_F(LoadTest, AnotherApplicationsRequestsGoInDuringALongRequest) {
    App app(RECTL{0, 0, 320, 240}, "long"), other(RECTL{400, 0, 500, 100}, "other");
    ASSERT_TRUE(app.ok() && other.ok());
    constexpr std::int64_t kTriangles = 256;
    glx::Bytes triangles;
    for (int k = 0; k < 16; ++k) {
        const glx::Bytes some = glx::Stream(
            {glx::Render("Color3fv", {glx::F(1), glx::F(k / 16.0f), glx::F(0)}),
             glx::Render("Begin", {4 /* TRIANGLES */}), Coverings(8), glx::Render("End")});
        triangles.insert(triangles.end(), some.begin(), some.end());
    }
    ULONG dhrc = 0;
    Requester r(app, [&](Thread& t) {
        dhrc = t.dhrc();
        t.Single(glapp::SingleRequest(glapp::kNewList, {1, glapp::kCompile}));
        t.Render(triangles);
        t.Single(glapp::SingleRequest(glapp::kEndList));
        t.Single(glx::Single("Finish"));
    });
    ASSERT_TRUE(r.ready());
    Requester o(other, [](Thread&) {});
    ASSERT_TRUE(o.ready());
    auto& board = device_->machine().board();
    const auto drawn = [&] { return static_cast<std::int64_t>(board.summary(0).primitives); };
    TrackHolds();
    for (const auto& [name, request] : {std::pair{"a half of triangles", triangles},
                                        {"a list of triangles", glx::Render("CallList", {1})}}) {
        SCOPED_TRACE(name);
        const std::int64_t before = drawn();
        r.Start(request);
        CRITICAL_SECTION* pcs = EscapeLock();
        while (!r.Done() && std::atomic_ref<DWORD>(pcs->OwningThread).load() != r.id()) Sleep(0);
        o.Start([](Thread& t) { return static_cast<INT>(t.Single(glx::Single("GetError")).type); });
        o.Wait();
        const std::int64_t cDrawnThen = drawn() - before;
        EXPECT_LT(cDrawnThen, kTriangles - 8) << "the other application's request answered first";
        // Another thread of the long request's process at its context.
        o.Start([&](Thread&) {
            const INT aResults[] = {app.Cmd(GLCMD_SETCONTEXT, {0, dhrc}, OGLCMD_NEEDWNDOBJ),
                                    app.Cmd(GLCMD_DELETECONTEXT, {dhrc}),
                                    app.Cmd(GLCMD_RELEASECONTEXT, {dhrc})};
            return static_cast<INT>(aResults[0] == 0 && aResults[1] == -1 && aResults[2] == 0);
        });
        const INT bRefused = o.Wait();
        const bool bRunning = drawn() - before < kTriangles - 8;
        EXPECT_EQ(r.Wait(), 1);
        if (bRunning) EXPECT_EQ(bRefused, 1) << "what would change the paused request's context";
        r.Start(
            [](Thread& t) { return static_cast<INT>(t.Single(glx::Single("GetError")).retval); });
        EXPECT_EQ(r.Wait(), 0) << "the long request's context drew on";
        r.Start([](Thread& t) { return t.Single(glx::Single("Finish")).type; });
        r.Wait();
        EXPECT_EQ(drawn() - before, kTriangles) << "every triangle drawn";
    }
    ReportHolds();
}

// The device's surface disabled while a request paused for other threads
// (the display driver unloads the GL server then): the server lets the
// request run to its end before it goes, and the request answers as usual.
// (The request's thread comes back from the escape at once, though maybe
// only after the surface has gone; a request the server left paused would
// wake in a server that is gone.)
TEST_F(LoadTest, TheServerGoesOnlyWhenNoRequestIsPaused) {
    App app(RECTL{0, 0, 320, 240});
    ASSERT_TRUE(app.ok());
    const glx::Bytes drawing =
        glx::Stream({glx::Render("Begin", {4 /* TRIANGLES */}), Coverings(64), glx::Render("End")});
    Requester r(app, [](Thread&) {});
    ASSERT_TRUE(r.ready());
    CRITICAL_SECTION* pcs = EscapeLock();
    TrackHolds();
    r.Start(drawing);
    // The request has let the lock go at least once (a hold ended) and
    // goes on drawing.
    while (!r.Done() && vnx::kernel::hold_stats(pcs).holds < 2) Sleep(0);
    const bool bPausedBefore = !r.Done();
    device_->disable_surface();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!r.Done() && std::chrono::steady_clock::now() < giveUp) Sleep(0);
    const bool bDoneBefore = r.Done();
    const INT result = r.Wait();
    ReportHolds();
    EXPECT_TRUE(bPausedBefore);
    EXPECT_TRUE(bDoneBefore) << "the request ended before the server went";
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Hooks()->hGLServer, nullptr) << "the server went with the surface";
}

// A thread whose half another thread hands over (as the client driver's
// flush worker does, naming the segment by its id) ends while that request
// is paused for other threads: its client record, and the server's view of
// its segment that the request reads, go only when the request is done
// (then at once), and the request runs to its end.
TEST_F(LoadTest, AClientWhoseThreadEndedStaysForItsPausedRequest) {
    App app(RECTL{0, 0, 320, 240});
    ASSERT_TRUE(app.ok());
    const glx::Bytes drawing =
        glx::Stream({glx::Render("Begin", {4 /* TRIANGLES */}), Coverings(64), glx::Render("End")});
    std::atomic<int> state{0};  // 1 its half written, -1 failed; 2 told to end
    std::atomic<ULONG> id{0};
    std::thread owner([&] {
        Thread t(app);
        if (!t.Start() || !t.Prepare(drawing)) {
            state = -1;
            return;
        }
        id = t.SegmentId();
        state = 1;
        while (state.load() != 2) Sleep(0);
        // It ends without detaching.
    });
    while (state.load() == 0) Sleep(0);
    ASSERT_EQ(state.load(), 1);
    CRITICAL_SECTION* pcs = EscapeLock();
    TrackHolds();
    std::atomic<bool> bDone{false};
    INT result = -1;
    std::thread worker([&] {
        result = app.Cmd(GLCMD_WRAPSMREADPOINTER, {id.load(), 0, SM_HALF_OFFSET});
        bDone = true;
    });
    // The hand-over has let the lock go once (a hold ended) and goes on.
    while (!bDone.load() && vnx::kernel::hold_stats(pcs).holds < 2) Sleep(0);
    EXPECT_FALSE(bDone.load());
    state = 2;
    owner.join();
    worker.join();
    ReportHolds();
    EXPECT_EQ(result, 1);
    // The record went when the request was done: the id names nothing now.
    EXPECT_EQ(app.Cmd(GLCMD_WRAPSMREADPOINTER, {id.load(), 0, SM_HALF_OFFSET}), -1);
}

}  // namespace

namespace {

// Begin(mode), the vertices (x, y pairs), End.
glx::Bytes Primitive(std::uint32_t mode, std::initializer_list<float> xy) {
    glx::Bytes b = glx::Render("Begin", {mode});
    for (auto p = xy.begin(); p + 1 < xy.end(); p += 2) {
        const glx::Bytes v = glx::Render("Vertex2fv", {glx::F(p[0]), glx::F(p[1])});
        b.insert(b.end(), v.begin(), v.end());
    }
    const glx::Bytes end = glx::Render("End");
    b.insert(b.end(), end.begin(), end.end());
    return b;
}

// A request's list drawing large triangles many times is cut by the window
// pixels they cover, as a list's clears are: list 1 covers the 120 x 90
// window once (two triangles, a quad, a polygon that the window clips, or
// a strip of two triangles),
// each of lists 2 to 7 calls the one before four times, 4^6 coverings for
// one CallList of list 7. The board model's primitive count says how many
// coverings were drawn (the primitives of one covering taken from a
// request drawing 4^3 of them whole): at most 2^24 / 10800 of them go in
// one request, the rest of the request is cut with GL_INVALID_OPERATION.
// What the request leaves queued for the board to draw at a later flush is
// capped too (2^20 window pixels, fewer than 100 coverings): the board has
// drawn the rest when the request returns.
TEST_F(LoadTest, OneRequestDrawsABoundedAreaOfTriangles) {
    struct Case {
        const char* name;
        glx::Bytes covering;
    };
    const Case kCases[] = {
        {"Triangles", Primitive(4 /* TRIANGLES */, {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1})},
        {"Quad", Primitive(7 /* QUADS */, {-1, -1, 1, -1, 1, 1, -1, 1})},
        {"Polygon", Primitive(9 /* POLYGON */, {-1, -1, 0, -1.5f, 1, -1, 1, 1, -1, 1})},
        {"TriangleStrip", Primitive(5 /* TRIANGLE_STRIP */, {-1, -1, 1, -1, -1, 1, 1, 1})},
    };
    constexpr std::int32_t kWindowPixels = 120 * 90;
    auto& board = device_->machine().board();
    const auto drawn = [&] { return static_cast<std::int64_t>(board.summary(0).primitives); };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        App app(WindowAt(1));
        ASSERT_TRUE(app.ok());
        Thread t(app);
        ASSERT_TRUE(t.Start());
        t.Single(glapp::SingleRequest(glapp::kNewList, {1, glapp::kCompile}));
        ASSERT_EQ(t.Render(c.covering), 1);
        t.Single(glapp::SingleRequest(glapp::kEndList));
        glapp::CompileCallChain(t, 7);
        t.Single(glx::Single("Finish"));
        ASSERT_EQ(t.Single(glx::Single("GetError")).retval, 0u);

        // Primitives of one covering, from 4^3 of them drawn whole.
        std::int64_t before = drawn();
        ASSERT_EQ(t.Render(glx::Render("CallList", {4})), 1);
        t.Single(glx::Single("Finish"));
        ASSERT_EQ(t.Single(glx::Single("GetError")).retval, 0u);
        const std::int64_t cPerCovering = (drawn() - before) / 64;
        ASSERT_GT(cPerCovering, 0);
        ASSERT_EQ(drawn() - before, 64 * cPerCovering);

        before = drawn();
        t.Render(glx::Render("CallList", {7}));
        const std::int64_t cDrawnByRequest = drawn() - before;
        t.Single(glx::Single("Finish"));
        const std::int64_t cCut = (drawn() - before) / cPerCovering;
        EXPECT_LE(cCut, (1 << 24) / kWindowPixels) << "coverings one request drew";
        EXPECT_GT(cCut, (1 << 24) / kWindowPixels / 2) << "coverings one request drew";
        EXPECT_LE(cCut - cDrawnByRequest / cPerCovering, (1 << 20) / kWindowPixels + 1)
            << "coverings left queued for a later flush";
        EXPECT_EQ(t.Single(glx::Single("GetError")).retval, 0x0502u) << "the cut request's error";
        // The next request draws its 4^3 coverings whole.
        before = drawn();
        t.Render(glx::Render("CallList", {4}));
        t.Single(glx::Single("Finish"));
        EXPECT_EQ(drawn() - before, 64 * cPerCovering);
        EXPECT_EQ(t.Single(glx::Single("GetError")).retval, 0u);
    }
}

}  // namespace
