// Application processes that end while their threads draw. Four processes
// at a time, two threads each (the process's own, made by CreateThread),
// draw lit strips, a display list and a texture into windows of their own
// and read the pixels back; the test ends processes at chosen moments (a
// thread inside glBegin/glEnd, inside glNewList, before glTexImage2D, before
// glReadPixels: the thread waits there until its process has ended and then
// goes on with its calls) and at random ones. The threads of an ended
// process go on calling and must neither fault nor change anything; the
// processes that live on keep drawing what GL draws; and once every process
// has ended, the engine's objects, the device contexts, the board's
// surfaces and the process records are back at their counts from before.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app_gl.h"
#include "app_scenes.h"
#include "escapes.h"
#include "glpdev.h"
#include "platform/holds.h"
#include "platform/kernel.h"
#include "platform/windows.h"

namespace glapp_tests {
namespace process_end_test {
namespace {

constexpr int kW = 64, kH = 48;
constexpr int kRounds = 6;       // rounds a thread draws while its process lives
constexpr int kGenerations = 3;  // sets of four processes, two of which end early
constexpr int kThreads = 2;
constexpr int kProcesses = 4;

// Where a process is ended: at a point one of its threads reaches in a
// round (the thread waits there for the end), at a random moment of the
// test's own, or not before its threads have drawn every round.
enum Moment { kMidBeginEnd, kMidNewList, kBeforeTexImage, kBeforeReadPixels, kAtRandom, kSurvives };
const char* const kMomentNames[] = {"mid Begin/End", "mid NewList", "before TexImage2D", "before ReadPixels",
                                    "at random", "survives"};

// Bounded waits: a broken end fails the test instead of hanging it.
template <class F>
bool Eventually(F done) {
    for (int i = 0; i < 30000; ++i) {
        if (done()) return true;
        Sleep(1);
    }
    return done();
}

// The 8 x 8 RGB texture: a checker of two colours with a gradient in red.
std::vector<GLubyte> Texels() {
    std::vector<GLubyte> t(8 * 8 * 3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            GLubyte* p = &t[static_cast<size_t>((y * 8 + x) * 3)];
            const bool odd = ((x + y) & 1) != 0;
            p[0] = static_cast<GLubyte>(30 * x);
            p[1] = odd ? 200 : 40;
            p[2] = odd ? 60 : 220;
        }
    return t;
}

// A lit triangle strip from y0 to y1 across the window, its normals
// turning from `a0` to `a1` radians about the y axis; at(kMidBeginEnd)
// or at(kMidNewList) is called halfway through its vertices.
template <class At>
void LitStrip(const Gl& gl, float y0, float y1, float a0, float a1, Moment halfway, At& at) {
    gl.Begin(GL_TRIANGLE_STRIP);
    for (int i = 0; i <= 8; ++i) {
        const float a = a0 + (a1 - a0) * static_cast<float>(i) / 8;
        gl.Normal3f(std::cos(a), 0.3f, std::sin(a));
        gl.Vertex2f(static_cast<float>(8 * i), y0);
        gl.Vertex2f(static_cast<float>(8 * i), y1);
        if (i == 4) at(halfway);
    }
    gl.End();
}

// One round: the window cleared, a lit strip over the lower half, a lit
// strip compiled into list 1 and called, a textured band along the top,
// the window read back into `out` (kW x kH RGB). Every edge lies on pixel
// boundaries, so no pixel depends on the rasterizers' tie rules.
template <class At>
void Round(const Gl& gl, std::vector<GLubyte>& out, At& at) {
    gl.Viewport(0, 0, kW, kH);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, kW, 0, kH, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Disable(GL_DITHER);
    gl.ClearColor(0.1f, 0.1f, 0.25f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GLfloat light[] = {0.4f, 0.5f, 1.0f, 0.0f}, white[] = {1, 1, 1, 1}, dim[] = {0.1f, 0.1f, 0.1f, 1};
    const GLfloat diffuse[] = {0.9f, 0.6f, 0.3f, 1};
    gl.Lightfv(GL_LIGHT0, GL_POSITION, light);
    gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, white);
    gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, dim);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    gl.Enable(GL_LIGHTING);
    gl.Enable(GL_LIGHT0);
    gl.ShadeModel(GL_SMOOTH);
    LitStrip(gl, 0, 24, 0.2f, 2.9f, kMidBeginEnd, at);
    gl.NewList(1, GL_COMPILE);
    LitStrip(gl, 24, 32, 2.6f, 0.4f, kMidNewList, at);
    gl.EndList();
    gl.CallList(1);
    gl.Disable(GL_LIGHTING);
    at(kBeforeTexImage);
    static const std::vector<GLubyte> texels = Texels();
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, 3, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    gl.Enable(GL_TEXTURE_2D);
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0), gl.Vertex2f(0, 32);
    gl.TexCoord2f(1, 0), gl.Vertex2f(kW, 32);
    gl.TexCoord2f(1, 1), gl.Vertex2f(kW, kH);
    gl.TexCoord2f(0, 1), gl.Vertex2f(0, kH);
    gl.End();
    gl.Disable(GL_TEXTURE_2D);
    at(kBeforeReadPixels);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, out.data());
}

// One drawing thread: its process's window, where its process is to end,
// and what it found.
struct Drawer {
    DWORD pid = 0;
    HWND hwnd = nullptr;
    int format = 0;
    const std::vector<GLubyte>* want = nullptr;
    Moment moment = kSurvives;  // the point of round `round` at which it waits for the end
    int round = 0;
    std::atomic<bool> atMoment{false};
    std::atomic<bool> done{false};
    // Written by the thread before `done`: rounds read back while the
    // process lived, of those the ones that differ from GL's picture (the
    // first described), and a set-up that failed while the process lived.
    int checked = 0;
    int wrong = 0;
    std::string first;
    bool setupFailed = false;
};

DWORD Draw(LPVOID pv) {
    Drawer& d = *static_cast<Drawer*>(pv);
    const Gl gl = System();
    HDC hdc = GetDC(d.hwnd);
    HGLRC hglrc = nullptr;
    const bool ready = hdc != nullptr && SetPixelFormat(hdc, d.format, nullptr) &&
                       (hglrc = wglCreateContext(hdc)) != nullptr && wglMakeCurrent(hdc, hglrc);
    if (!ready && vnx::process::is_alive(d.pid)) d.setupFailed = true;
    std::vector<GLubyte> got(static_cast<size_t>(kW) * kH * 3);
    for (int r = 0; ready && r < kRounds && vnx::process::is_alive(d.pid); ++r) {
        // At its moment the thread lets the test end its process, waits
        // for the end and goes on calling as if nothing had happened.
        auto at = [&](Moment m) {
            if (r != d.round || m != d.moment) return;
            d.atMoment = true;
            Eventually([&] { return !vnx::process::is_alive(d.pid); });
        };
        Round(gl, got, at);
        // Pixels read back while the process lived are GL's.
        if (!vnx::process::is_alive(d.pid)) break;
        ++d.checked;
        const ReadDiffs diffs = DiffsOf(got, *d.want, 0, 0, kW, 3, {3, 3, 3});
        if (diffs.count > 0 && d.wrong++ == 0)
            d.first = "round " + std::to_string(r) + ": " + std::to_string(diffs.count) + " channels:" + diffs.first;
    }
    if (hglrc != nullptr) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(hglrc);
    }
    if (hdc != nullptr) ReleaseDC(d.hwnd, hdc);
    d.done = true;
    return 0;
}

// A process of the probe: its id and its two drawing threads.
struct Probe {
    DWORD pid = 0;
    Moment moment = kSurvives;
    Drawer drawers[kThreads];
};

class ProcessEnd : public AppTest {
  protected:
    // Starts the process of slot `slot` and its threads, each drawing into
    // a window of its own below the test's window.
    void Launch(Probe& p, int slot, Moment moment, std::mt19937& rng) {
        p.pid = vnx::process::create("probe");
        p.moment = moment;
        vnx::process::Scope as(p.pid);
        ASSERT_TRUE(as.ok());
        const int victim = static_cast<int>(rng() % kThreads);
        for (int t = 0; t < kThreads; ++t) {
            Drawer& d = p.drawers[t];
            const LONG x = 8 + 76 * (slot * kThreads + t), y = 380;
            d.hwnd = vnx::windows::create({x, y, x + kW, y + kH});
            ASSERT_NE(d.hwnd, nullptr);
            d.pid = p.pid;
            d.format = format_;
            d.want = &want_;
            d.moment = moment < kAtRandom && t == victim ? moment : kSurvives;
            d.round = static_cast<int>(rng() % 3);
            HANDLE h = CreateThread(nullptr, 0, Draw, &d, 0, nullptr);
            ASSERT_NE(h, nullptr);
            EXPECT_TRUE(CloseHandle(h));
        }
    }

    int format_ = 0;
    std::vector<GLubyte> want_;
};

TEST_F(ProcessEnd, SurvivorsDrawOnWhileProcessesEndMidCall) {
    // GL's picture of a round, drawn by OSMesa.
    {
        Reference mesa(false);
        ASSERT_TRUE(mesa.ok()) << mesa.error();
        want_.assign(static_cast<size_t>(kW) * kH * 3, 0);
        auto nowhere = [](Moment) {};
        Round(mesa.gl(), want_, nowhere);
        ASSERT_EQ(mesa.gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    FormatWants wants;
    wants.depth = true;
    format_ = ChooseFormat(hdc_, wants);
    ASSERT_NE(format_, 0);
    // A round in the test's own context first: what the server makes once
    // for its device on first need (its scratch surfaces) is made before
    // the counts are taken. Then the window holds a picture that no other
    // process's thread may change.
    {
        std::vector<GLubyte> round(want_.size());
        auto nowhere = [](Moment) {};
        Round(gl_, round, nowhere);
    }
    Pixels(gl_);
    Ramp(gl_, 20, 20, 236, 172);
    gl_.Finish();
    const std::vector<std::uint32_t> picture = Picture();

    const size_t cDriverObjects = vnx::engine::live_driver_objects();
    const size_t cWindowObjects = vnx::engine::live_window_objects();
    const size_t cSurfaces = vnx::engine::live_surfaces();
    const size_t cDCs = vnx::gdi::live_dcs();
    const size_t cWindows = vnx::windows::live_windows();
    const size_t cRecords = vnx::process::records();

    std::mt19937 rng(20240607);
    int cEnded[kSurvives + 1] = {};
    int cSurvivorRounds = 0;
    for (int g = 0; g < kGenerations; ++g) {
        SCOPED_TRACE("generation " + std::to_string(g));
        // Two of the four end early: the four points in turn, and a random
        // moment in the last generation.
        const Moment early[2] = {g < 2 ? static_cast<Moment>(2 * g) : kAtRandom,
                                 g < 2 ? static_cast<Moment>(2 * g + 1) : kAtRandom};
        std::vector<int> fates = {0, 1, -1, -1};
        std::shuffle(fates.begin(), fates.end(), rng);
        // Kept should a thread not finish: it may still write to its record.
        auto owned = std::make_unique<Probe[]>(kProcesses);
        Probe* const probes = owned.get();
        for (int s = 0; s < kProcesses; ++s)
            Launch(probes[s], s, fates[s] < 0 ? kSurvives : early[fates[s]], rng);
        for (Probe& p : std::span(probes, kProcesses)) {
            if (p.moment == kSurvives) continue;
            if (p.moment == kAtRandom) {
                Sleep(rng() % 6);
            } else {
                EXPECT_TRUE(Eventually([&] {
                    return p.drawers[0].atMoment.load() || p.drawers[1].atMoment.load() ||
                           (p.drawers[0].done.load() && p.drawers[1].done.load());
                })) << kMomentNames[p.moment];
                EXPECT_TRUE(p.drawers[0].atMoment.load() || p.drawers[1].atMoment.load())
                    << "no thread reached " << kMomentNames[p.moment];
            }
            EXPECT_TRUE(vnx::process::terminate(p.pid));
            ++cEnded[p.moment];
        }
        bool bDone = true;
        for (Probe& p : std::span(probes, kProcesses))
            for (Drawer& d : p.drawers) bDone = Eventually([&] { return d.done.load(); }) && bDone;
        if (!bDone) {
            owned.release();
            FAIL() << "a drawing thread did not finish";
        }
        for (Probe& p : std::span(probes, kProcesses)) {
            for (const Drawer& d : p.drawers) {
                EXPECT_FALSE(d.setupFailed) << "a live process's thread could not set up";
                EXPECT_EQ(d.wrong, 0) << kMomentNames[p.moment] << ": " << d.first;
                if (p.moment == kSurvives) {
                    EXPECT_EQ(d.checked, kRounds);
                    cSurvivorRounds += d.checked;
                }
            }
            if (p.moment == kSurvives) {
                EXPECT_TRUE(vnx::process::terminate(p.pid));
            }
        }
    }
    EXPECT_EQ(cEnded[kMidBeginEnd] + cEnded[kMidNewList] + cEnded[kBeforeTexImage] + cEnded[kBeforeReadPixels], 4);
    EXPECT_EQ(cSurvivorRounds, kGenerations * 2 * kThreads * kRounds);

    // Every thread of every ended process has left.
    EXPECT_TRUE(Eventually([] { return vnx::process::lingering() == 0; }));
    EXPECT_EQ(vnx::engine::live_driver_objects(), cDriverObjects);
    EXPECT_EQ(vnx::engine::live_window_objects(), cWindowObjects);
    EXPECT_EQ(vnx::engine::live_surfaces(), cSurfaces);
    EXPECT_EQ(vnx::gdi::live_dcs(), cDCs);
    EXPECT_EQ(vnx::windows::live_windows(), cWindows);
    EXPECT_EQ(vnx::process::records(), cRecords);
    EXPECT_EQ(BoardErrors(), "");
    EXPECT_EQ(Picture(), picture) << "another process's thread drew into the test's window";
    // The test's own context draws on.
    gl_.ClearColor(0.5f, 0.0f, 0.0f, 0.0f);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
    gl_.Finish();
    EXPECT_EQ(Picture()[static_cast<size_t>(kWidth) * kHeight / 2], 0x800000u);
}

// From the start of a process's end, while its clean-up still runs (its
// device context, window and context are still there), every call its
// thread makes through them fails at once: an escape is refused before it
// reaches the driver, the context is neither made current nor deleted, and
// the thread has no current context after. The thread then goes on with
// GL calls that do nothing, and leaves.
TEST_F(ProcessEnd, CallsOfAnEndingProcessFailAtOnce) {
    FormatWants wants;
    wants.depth = true;
    const int format = ChooseFormat(hdc_, wants);
    ASSERT_NE(format, 0);
    const size_t cDCs = vnx::gdi::live_dcs();
    const DWORD pid = vnx::process::create("ending");
    struct Seen {
        INT ping = 0, described = 0, pixelFormat = 0;
        HDC dc = nullptr;
        BOOL swapped = TRUE, deleted = TRUE, current = TRUE;
        HGLRC created = nullptr, stillCurrent = nullptr;
    } seen;
    std::thread([&] {
        vnx::process::Scope as(pid);
        const Gl gl = System();
        const HWND hwnd = vnx::windows::create({8, 380, 8 + kW, 380 + kH});
        const HDC hdc = GetDC(hwnd);
        ASSERT_NE(hdc, nullptr);
        ASSERT_TRUE(SetPixelFormat(hdc, format, nullptr));
        const HGLRC hglrc = wglCreateContext(hdc);
        ASSERT_NE(hglrc, nullptr);
        ASSERT_TRUE(wglMakeCurrent(hdc, hglrc));
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Finish();
        EXPECT_EQ(ExtEscape(hdc, ESC_PING, 0, nullptr, 0, nullptr), 1);
        // Registered last, so run first of the clean-up.
        ASSERT_NE(vnx::process::on_exit(pid,
                                        [&] {
                                            seen.ping = ExtEscape(hdc, ESC_PING, 0, nullptr, 0, nullptr);
                                            seen.described = DescribePixelFormat(hdc, 1, 0, nullptr);
                                            seen.pixelFormat = GetPixelFormat(hdc);
                                            seen.dc = GetDC(hwnd);
                                            seen.swapped = SwapBuffers(hdc);
                                            seen.created = wglCreateContext(hdc);
                                            seen.deleted = wglDeleteContext(hglrc);
                                            seen.current = wglMakeCurrent(hdc, hglrc);
                                            seen.stillCurrent = wglGetCurrentContext();
                                        }),
                  0);
        EXPECT_TRUE(vnx::process::terminate(pid));  // the process ends itself
        gl.Begin(GL_TRIANGLES);
        gl.Vertex2f(0, 0), gl.Vertex2f(10, 0), gl.Vertex2f(0, 10);
        gl.End();
        gl.Finish();
        EXPECT_EQ(ReleaseDC(hwnd, hdc), 0);
    }).join();
    EXPECT_EQ(seen.ping, -1) << "an escape of an ending process reached the driver";
    EXPECT_EQ(seen.described, 0);
    EXPECT_EQ(seen.pixelFormat, 0);
    EXPECT_EQ(seen.dc, nullptr);
    EXPECT_FALSE(seen.swapped);
    EXPECT_EQ(seen.created, nullptr);
    EXPECT_FALSE(seen.deleted);
    EXPECT_FALSE(seen.current);
    EXPECT_EQ(seen.stillCurrent, nullptr);
    EXPECT_TRUE(Eventually([] { return vnx::process::lingering() == 0; }));
    EXPECT_EQ(vnx::gdi::live_dcs(), cDCs);
    EXPECT_EQ(BoardErrors(), "");
}


// The load that holds the display driver's escape lock longest: four
// processes at a time, two threads each, the two making their own contexts
// current at the same moment, then drawing rounds of lit strips, a display
// list, a 64 x 64 texture and a read of the whole window in floats (larger
// than a half, through client memory); half of the processes end at a
// random moment, mid-call. The probe prints how long the lock was held at
// most and how many holds passed 20 ms, 100 ms and 1 s (a request lets it
// go every 20 ms); it checks that every thread finishes and every process
// leaves nothing behind.
constexpr int kLoadW = 96, kLoadH = 72, kLoadTexture = 64;
constexpr int kLoadRounds = 16, kLoadGenerations = 3;

struct LoadDrawer {
    DWORD pid = 0;
    HWND hwnd = nullptr;
    int format = 0;
    std::atomic<int>* pReady = nullptr;  // the threads of the process at their context's creation
    std::atomic<bool> done{false};
    bool setupFailed = false;
};

DWORD LoadDraw(LPVOID pv) {
    LoadDrawer& d = *static_cast<LoadDrawer*>(pv);
    const Gl gl = System();
    HDC hdc = GetDC(d.hwnd);
    const bool bPixelFormat = hdc != nullptr && SetPixelFormat(hdc, d.format, nullptr);
    // Both threads of the process create and bind their contexts together.
    ++*d.pReady;
    Eventually([&] { return d.pReady->load() >= kThreads || !vnx::process::is_alive(d.pid); });
    HGLRC hglrc = nullptr;
    const bool ready = bPixelFormat && (hglrc = wglCreateContext(hdc)) != nullptr && wglMakeCurrent(hdc, hglrc);
    if (!ready && vnx::process::is_alive(d.pid)) d.setupFailed = true;
    std::vector<GLubyte> texels(static_cast<size_t>(kLoadTexture) * kLoadTexture * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<GLubyte>(i * 7);
    std::vector<GLfloat> got(static_cast<size_t>(kLoadW) * kLoadH * 4);
    auto nowhere = [](Moment) {};
    for (int r = 0; ready && r < kLoadRounds && vnx::process::is_alive(d.pid); ++r) {
        gl.Viewport(0, 0, kLoadW, kLoadH);
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadIdentity();
        gl.Ortho(0, 64, 0, 48, -1, 1);
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const GLfloat light[] = {0.4f, 0.5f, 1.0f, 0.0f}, white[] = {1, 1, 1, 1};
        gl.Lightfv(GL_LIGHT0, GL_POSITION, light);
        gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, white);
        gl.Enable(GL_LIGHTING);
        gl.Enable(GL_LIGHT0);
        LitStrip(gl, 0, 24, 0.2f, 2.9f, kSurvives, nowhere);
        gl.NewList(1, GL_COMPILE);
        LitStrip(gl, 24, 32, 2.6f, 0.4f, kSurvives, nowhere);
        gl.EndList();
        gl.CallList(1);
        gl.CallList(1);
        gl.Disable(GL_LIGHTING);
        gl.TexImage2D(GL_TEXTURE_2D, 0, 4, kLoadTexture, kLoadTexture, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.Enable(GL_TEXTURE_2D);
        gl.Begin(GL_QUADS);
        gl.TexCoord2f(0, 0), gl.Vertex2f(0, 32);
        gl.TexCoord2f(1, 0), gl.Vertex2f(64, 32);
        gl.TexCoord2f(1, 1), gl.Vertex2f(64, 48);
        gl.TexCoord2f(0, 1), gl.Vertex2f(0, 48);
        gl.End();
        gl.Disable(GL_TEXTURE_2D);
        gl.ReadPixels(0, 0, kLoadW, kLoadH, GL_RGBA, GL_FLOAT, got.data());
    }
    if (hglrc != nullptr) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(hglrc);
    }
    if (hdc != nullptr) ReleaseDC(d.hwnd, hdc);
    d.done = true;
    return 0;
}


TEST_F(ProcessEnd, EscapeLockHoldsUnderLoad) {
    FormatWants wants;
    wants.depth = true;
    const int format = ChooseFormat(hdc_, wants);
    ASSERT_NE(format, 0);
    const size_t cDriverObjects = vnx::engine::live_driver_objects();
    const size_t cDCs = vnx::gdi::live_dcs();
    const size_t cRecords = vnx::process::records();
    // The display driver's escape lock, where the driver's table of its
    // device's fields says (this program loads the driver by name).
    const HMODULE hDriver = LoadLibraryA("vornix.dll");
    ASSERT_NE(hDriver, nullptr);
    const auto* pFields = reinterpret_cast<const GLPDEVFIELDS*>(GetProcAddress(hDriver, "gGLPdevFields"));
    ASSERT_NE(pFields, nullptr);
    auto* pcs = reinterpret_cast<CRITICAL_SECTION*>(reinterpret_cast<BYTE*>(device_->dhpdev()) + pFields->cjEscapeLock);
    FreeLibrary(hDriver);
    vnx::kernel::reset_hold_stats(pcs);
    vnx::kernel::track_holds(pcs, true);
    std::mt19937 rng(20261214);
    for (int g = 0; g < kLoadGenerations; ++g) {
        SCOPED_TRACE("generation " + std::to_string(g));
        struct LoadProcess {
            DWORD pid = 0;
            std::atomic<int> ready{0};
            LoadDrawer drawers[kThreads];
        };
        // Kept should a thread not finish: it may still write to its record.
        auto owned = std::make_unique<LoadProcess[]>(kProcesses);
        LoadProcess* const procs = owned.get();
        for (int s = 0; s < kProcesses; ++s) {
            LoadProcess& p = procs[s];
            p.pid = vnx::process::create("load");
            vnx::process::Scope as(p.pid);
            ASSERT_TRUE(as.ok());
            for (int t = 0; t < kThreads; ++t) {
                LoadDrawer& d = p.drawers[t];
                const int i = s * kThreads + t;
                const LONG x = 8 + 110 * (i % 4), y = 290 + 95 * (i / 4);
                d.hwnd = vnx::windows::create({x, y, x + kLoadW, y + kLoadH});
                ASSERT_NE(d.hwnd, nullptr);
                d.pid = p.pid;
                d.format = format;
                d.pReady = &p.ready;
                HANDLE h = CreateThread(nullptr, 0, LoadDraw, &d, 0, nullptr);
                ASSERT_NE(h, nullptr);
                EXPECT_TRUE(CloseHandle(h));
            }
        }
        // Two processes end at random moments while their threads draw.
        for (int s = 0; s < kProcesses; s += 2) {
            Sleep(rng() % 60);
            EXPECT_TRUE(vnx::process::terminate(procs[s].pid));
        }
        bool bDone = true;
        for (LoadProcess& p : std::span(procs, kProcesses))
            for (LoadDrawer& d : p.drawers) bDone = Eventually([&] { return d.done.load(); }) && bDone;
        if (!bDone) {
            owned.release();
            FAIL() << "a drawing thread did not finish";
        }
        for (int s = 0; s < kProcesses; ++s) {
            for (const LoadDrawer& d : procs[s].drawers) EXPECT_FALSE(d.setupFailed);
            if (s % 2 == 1) {
                EXPECT_TRUE(vnx::process::terminate(procs[s].pid));
            }
        }
    }
    vnx::kernel::track_holds(pcs, false);
    const vnx::kernel::HoldStats st = vnx::kernel::hold_stats(pcs);
    const vnx::kernel::LongHolds lh = vnx::kernel::long_holds(pcs);
    const double ms = static_cast<double>(st.longest_ns) * 1e-6;
    RecordProperty("longest_hold_ms", std::to_string(ms));
    RecordProperty("holds", std::to_string(st.holds));
    std::printf("escape lock: %llu holds, the longest %.1f ms; over 20 ms %llu, 100 ms %llu, 1 s %llu\n",
                static_cast<unsigned long long>(st.holds), ms, static_cast<unsigned long long>(lh.over_20ms),
                static_cast<unsigned long long>(lh.over_100ms), static_cast<unsigned long long>(lh.over_1s));
    EXPECT_TRUE(Eventually([] { return vnx::process::lingering() == 0; }));
    EXPECT_EQ(vnx::engine::live_driver_objects(), cDriverObjects);
    EXPECT_EQ(vnx::gdi::live_dcs(), cDCs);
    EXPECT_EQ(vnx::process::records(), cRecords);
    EXPECT_EQ(BoardErrors(), "");
}

}  // namespace
}  // namespace process_end_test
}  // namespace glapp_tests
