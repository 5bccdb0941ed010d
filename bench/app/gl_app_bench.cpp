// An application's GL calls, whole, beside Mesa's llvmpipe running the same
// calls in the same process.
//
// Our side: the application calls the system OpenGL library's gl* functions
// (GL/gl.h, the library this program links, as an application does), which
// jump through the client driver's table; the client fills its request
// segment and vertex ring, its flush worker hands the halves to the GL
// server, which runs the lgi pipes and the render functions into packet
// words in the display driver's queue. A slice is one frame of calls and
// the glFlush that returns once the server has run every one of them and
// queued its packets. The board model is held meanwhile (its DMA engine
// takes no words), so its consumption is not timed; after the slice it is
// let go and a glFinish, untimed, has it decode the packets (it does not
// carry them out: BM_BoardFill in vnxbench times that). glFinish itself
// cannot end the timed slice: it waits for the board, which is held.
//
// The reference: OSMesa's llvmpipe (single-threaded, LP_NUM_THREADS=0)
// running the same application code to glFinish in two contexts, one that
// draws and one that culls every polygon (glCullFace(GL_FRONT_AND_BACK)),
// where transform and lighting run and nothing is rasterised. OSMesa is
// loaded at run time and its functions looked up in its own handle, so its
// GL entry points never meet the system library's; both sides' calls go
// through a table of the libraries' exported functions.
//
// Every figure is CPU time of the whole process (bench::cpu_ns, the clock
// of ../cpu_clock.h that vnxbench reads too) over a slice, so the client's
// flush worker and the driver's threads count as much as the application's
// thread; only one side works during a slice (the other's threads are
// idle). A round is one slice of each of the three, taking turns going
// first, each round starting with the next one, so machine noise hits all
// of them. Every figure is the median of the rounds, beside the quartiles
// of the rounds (the middle half of them lies between): the few slices the
// machine interrupted move none of them. Pin the program to one core (taskset -c N) to
// see what one core does.
//
// Cases (each about 4,096 vertices a frame; triangles of about 96 pixels in
// a 640x480 window, smooth-shaded, one light on colour material):
//   LitStrips3      1,365 strips of 3 vertices (one triangle each), the
//                   colour changing at every vertex
//   LitStrips3OneColour  the same strips with one colour at every vertex of
//                   every strip (still given at each vertex): under colour
//                   material a colour that changes changes the material,
//                   one that repeats does not, and applications do both
//   LitStrips64     64 strips of 64
//   LitStrips1000   4 strips of 1,000 (each winds round an annulus)
//   TexturedLitQuads  1,024 quads of 16x12 pixels, a 64x64 texture (linear,
//                   modulated) over each
//   ListOf64x64     a display list holding a lit strip of 64 vertices,
//                   called 64 times
// Counters, per vertex, medians of the rounds:
//   ns       ours: the process's CPU time, the board held
//   ns_lo, ns_hi  its quartiles
//   app_ns   of which the application's thread (calls, and glFlush's wait)
//   draw_ns  llvmpipe drawing the same calls (draw_lo, draw_hi: quartiles)
//   cull_ns  llvmpipe culling everything (calls, transform, lighting;
//            cull_lo, cull_hi: quartiles)
//   x_draw   draw_ns / ns (above 1: faster than llvmpipe drawing)
//   x_cull   cull_ns / ns
//   wall_ns  ours, elapsed (below ns when the pipeline's threads ran on
//            several cores at once)
//   packet_bytes  the bytes of packet words the board decoded (a mean)
// The benchmark's time is ours (manual time).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <GL/gl.h>
#ifdef VNX_HAVE_OSMESA
#include <GL/osmesa.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cpu_clock.h"
#include "escapes.h"
#include "platform/board.h"
#include "platform/engine.h"
#include "platform/gdi.h"
#include "platform/miniport.h"
#include "platform/opengl32.h"
#include "platform/process.h"
#include "platform/windows.h"

namespace gl_app_bench {

constexpr int kWidth = 640, kHeight = 480;

// The entry points the application calls, one member per row of the
// entry-point description (name without its "gl" prefix).
struct Gl {
#define GL_ENTRY(name, kind, request, ret, params, args) ret(*name) params = nullptr;
#include "glentries.def"
#undef GL_ENTRY
};

// The system OpenGL library's functions, as the application links them.
Gl System() {
    Gl t;
#define GL_ENTRY(name, kind, request, ret, params, args) t.name = &::gl##name;
#include "glentries.def"
#undef GL_ENTRY
    return t;
}

// --- the application ---------------------------------------------------------

enum Case : int { kStrips3, kStrips3OneColour, kStrips64, kStrips1000, kTexturedQuads, kList };

struct Vertex {
    float colour[3], normal[3], tex[2], pos[3];
};

// One frame's calls: primitives of `mode`, counts[i] vertices each, taken
// in order from `vertices`; for kList, `calls` calls of one list holding
// the first primitive.
struct Frame {
    GLenum mode = GL_TRIANGLE_STRIP;
    std::vector<int> counts;
    std::vector<Vertex> vertices;
    bool textured = false;
    int calls = 0;
    int total() const {
        int n = 0;
        for (int c : counts) n += c;
        return calls != 0 ? n * calls : n;
    }
    // Triangles: a strip of n vertices has n - 2, a quad two.
    std::uint64_t triangles() const {
        std::uint64_t n = 0;
        for (int c : counts) n += mode == GL_QUADS ? c / 4 * 2 : c - 2;
        return calls != 0 ? n * calls : n;
    }
};

// Strip s of n vertices winds round an annulus of radii 88 and 112 about a
// centre that moves with s, inner and outer vertices alternating 0.04
// radians apart (triangles of about 96 pixels); the normal leans along the
// radius, so lighting differs from vertex to vertex. The colour changes
// from vertex to vertex, or with oneColour is the same at every vertex of
// every strip.
void AddStrip(Frame& f, int s, int n, bool oneColour = false) {
    const float cx = static_cast<float>(112 + (s * 97) % 416), cy = static_cast<float>(112 + (s * 61) % 256);
    const float a0 = 0.37f * static_cast<float>(s);
    for (int k = 0; k < n; ++k) {
        const float a = a0 + 0.08f * static_cast<float>(k / 2) + 0.04f * static_cast<float>(k & 1);
        const float r = (k & 1) != 0 ? 112.0f : 88.0f, c = std::cos(a), sn = std::sin(a);
        Vertex v{};
        v.colour[0] = 0.5f + 0.4f * c;
        v.colour[1] = 0.5f + 0.4f * sn;
        v.colour[2] = 0.125f + static_cast<float>(k % 512) / 1024.0f;
        if (oneColour) {
            v.colour[0] = 0.8f;
            v.colour[1] = 0.5f;
            v.colour[2] = 0.25f;
        }
        v.normal[0] = 0.6f * c;
        v.normal[1] = 0.6f * sn;
        v.normal[2] = 0.8f;
        v.pos[0] = cx + r * c;
        v.pos[1] = cy + r * sn;
        f.vertices.push_back(v);
    }
    f.counts.push_back(n);
}

Frame MakeFrame(Case c) {
    Frame f;
    switch (c) {
    case kStrips3:
        for (int s = 0; s < 1365; ++s) AddStrip(f, s, 3);
        break;
    case kStrips3OneColour:
        for (int s = 0; s < 1365; ++s) AddStrip(f, s, 3, true);
        break;
    case kStrips64:
        for (int s = 0; s < 64; ++s) AddStrip(f, s, 64);
        break;
    case kStrips1000:
        for (int s = 0; s < 4; ++s) AddStrip(f, s, 1000);
        break;
    case kList:
        AddStrip(f, 0, 64);
        f.calls = 64;
        break;
    case kTexturedQuads: {
        f.mode = GL_QUADS;
        f.textured = true;
        const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int q = 0; q < 1024; ++q) {
            const float x = static_cast<float>(8 + (q * 37) % 612), y = static_cast<float>(8 + (q * 53) % 456);
            for (int k = 0; k < 4; ++k) {
                Vertex v{};
                v.colour[0] = 0.9f - 0.1f * static_cast<float>(k);
                v.colour[1] = 0.6f + 0.1f * static_cast<float>(k);
                v.colour[2] = static_cast<float>(q % 64) / 64.0f;
                v.normal[0] = 0.0f;
                v.normal[1] = corner[k][0] * 0.6f;
                v.normal[2] = corner[k][0] != 0 ? 0.8f : 1.0f;
                v.tex[0] = corner[k][0];
                v.tex[1] = corner[k][1];
                v.pos[0] = x + 16.0f * corner[k][0];
                v.pos[1] = y + 12.0f * corner[k][1];
                f.vertices.push_back(v);
            }
        }
        f.counts.assign(1, 4 * 1024);
        break;
    }
    }
    return f;
}

constexpr GLuint kListName = 1;

// The application's state, on either side: pixel coordinates with y = 0 at
// the top of the window, smooth shading, one light on colour material, the
// texture of the textured case, the list of the list case.
void SetUp(const Gl& gl, const Frame& f) {
    gl.Viewport(0, 0, kWidth, kHeight);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, kWidth, kHeight, 0, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.ShadeModel(GL_SMOOTH);
    gl.Enable(GL_LIGHTING);
    gl.Enable(GL_LIGHT0);
    gl.Enable(GL_COLOR_MATERIAL);
    if (f.textured) {
        std::vector<std::uint8_t> texels(64 * 64 * 4);
        for (std::size_t i = 0; i < texels.size(); ++i)
            texels[i] = static_cast<std::uint8_t>((i / 4 % 64 / 8 + i / 4 / 64 / 8) % 2 != 0 ? 0xE0 - i % 4 * 40
                                                                                          : 0x30 + i % 4 * 20);
        gl.TexImage2D(GL_TEXTURE_2D, 0, 4, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        gl.Enable(GL_TEXTURE_2D);
    }
    if (f.calls != 0) {
        gl.NewList(kListName, GL_COMPILE);
        gl.Begin(f.mode);
        for (int k = 0; k < f.counts[0]; ++k) {
            const Vertex& v = f.vertices[static_cast<std::size_t>(k)];
            gl.Color3f(v.colour[0], v.colour[1], v.colour[2]);
            gl.Normal3f(v.normal[0], v.normal[1], v.normal[2]);
            gl.Vertex3f(v.pos[0], v.pos[1], v.pos[2]);
        }
        gl.End();
        gl.EndList();
    }
}

// The frame's calls, as the application makes them.
void Draw(const Gl& gl, const Frame& f) {
    if (f.calls != 0) {
        for (int i = 0; i < f.calls; ++i) gl.CallList(kListName);
        return;
    }
    const Vertex* v = f.vertices.data();
    for (int n : f.counts) {
        gl.Begin(f.mode);
        for (const Vertex* end = v + n; v != end; ++v) {
            gl.Color3f(v->colour[0], v->colour[1], v->colour[2]);
            gl.Normal3f(v->normal[0], v->normal[1], v->normal[2]);
            if (f.textured) gl.TexCoord2f(v->tex[0], v->tex[1]);
            gl.Vertex3f(v->pos[0], v->pos[1], v->pos[2]);
        }
        gl.End();
    }
}

// --- our side ------------------------------------------------------------------

// A Solo at 640x480, 32 bits a pixel, on memory class 2 (where the server's
// 3D buffers fit), an application process with a window over the screen in
// the first RGBA format with a depth buffer, and a context current on the
// calling thread, made through the system OpenGL library.
class Ours {
public:
    Ours() {
        vnx::miniport::MachineConfig cfg;
        cfg.memoryClass = 2;
        dmaBytes_ = cfg.dmaBytes;
        device_ = std::make_unique<vnx::engine::Device>(cfg);
        DEVMODEW dm = vnx::engine::DisplayMode(kWidth, kHeight, 32);
        if (!device_->load_driver() || !device_->enable_pdev(dm) || !device_->enable_surface()) {
            error_ = "the device did not come up";
            return;
        }
        // The board decodes the packets and keeps their summaries, but
        // neither carries them out nor keeps a copy of each.
        board().set_recording(false);
        board().set_execution(false);
        app_ = vnx::process::create("bench-app");
        as_ = std::make_unique<vnx::process::Scope>(app_);
        HWND hwnd = vnx::windows::create({0, 0, kWidth, kHeight});
        hdc_ = hwnd != nullptr ? GetDC(hwnd) : nullptr;
        const int count = hdc_ != nullptr ? DescribePixelFormat(hdc_, 1, 0, nullptr) : 0;
        int format = 0;
        for (int i = 1; i <= count && format == 0; ++i) {
            PIXELFORMATDESCRIPTOR pfd{};
            if (DescribePixelFormat(hdc_, i, sizeof pfd, &pfd) > 0 && pfd.iPixelType == PFD_TYPE_RGBA &&
                pfd.cDepthBits > 0)
                format = i;
        }
        if (format == 0 || !SetPixelFormat(hdc_, format, nullptr)) {
            error_ = "no RGBA pixel format with a depth buffer";
            return;
        }
        hglrc_ = wglCreateContext(hdc_);
        if (hglrc_ == nullptr || !wglMakeCurrent(hdc_, hglrc_)) {
            error_ = "no GL context through the system OpenGL library";
            return;
        }
        gl_ = System();
        // The calls reach this system's library and its client driver.
        const auto* vendor = reinterpret_cast<const char*>(gl_.GetString(GL_VENDOR));
        if (vendor == nullptr || std::strcmp(vendor, "Trelwick Inc.") != 0) {
            error_ = std::string("the GL calls reach another library: vendor ") + (vendor ? vendor : "none");
            return;
        }
        ok_ = true;
    }
    ~Ours() {
        if (held_) Release();
        if (hglrc_ != nullptr) {
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(hglrc_);
        }
        vnx::opengl32::unload_driver();
        if (hdc_ != nullptr) ExtEscape(hdc_, ESC_UNLOADGLSERVER, 0, nullptr, 0, nullptr);
        as_.reset();
        if (app_ != 0) vnx::process::terminate(app_);
    }
    Ours(const Ours&) = delete;
    Ours& operator=(const Ours&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    const Gl& gl() const { return gl_; }
    vnx::board::Board& board() { return device_->machine().board(); }

    // The board's DMA engines take no words: what the server queues waits.
    void Hold() {
        for (int r = 0; r < board().rasterizers(); ++r) board().set_hung(r, true);
        held_ = true;
    }
    // Lets the board go and has it take everything queued (glFinish waits
    // for it).
    void Release() {
        for (int r = 0; r < board().rasterizers(); ++r) board().set_hung(r, false);
        held_ = false;
        gl_.Finish();
    }
    // Words and primitives the board has decoded so far, all rasterizers.
    std::uint64_t Words() {
        std::uint64_t n = 0;
        for (int r = 0; r < board().rasterizers(); ++r) n += board().summary(r).words;
        return n;
    }
    std::uint64_t Primitives() {
        std::uint64_t n = 0;
        for (int r = 0; r < board().rasterizers(); ++r) n += board().summary(r).primitives;
        return n;
    }
    // The most bytes a slice may queue while the board is held: half a
    // rasterizer's ring, well clear of the driver's wait for room (which,
    // on a held board, would time out after seconds).
    std::uint64_t QueueBudget() { return dmaBytes_ / static_cast<std::uint64_t>(board().rasterizers()) / 2; }

private:
    std::unique_ptr<vnx::engine::Device> device_;
    std::unique_ptr<vnx::process::Scope> as_;
    DWORD app_ = 0;
    HDC hdc_ = nullptr;
    HGLRC hglrc_ = nullptr;
    Gl gl_;
    std::uint64_t dmaBytes_ = 0;
    bool held_ = false;
    bool ok_ = false;
    std::string error_;
};

// --- the reference -------------------------------------------------------------

#ifdef VNX_HAVE_OSMESA
// llvmpipe rasterises on the calling thread, told so before any thread of
// the program starts (the environment is not to be changed while other
// threads may read it).
const bool kLlvmpipeOnCallingThread = setenv("LP_NUM_THREADS", "0", 1) == 0;

// An OSMesa context of the window's size (RGBA, a 16-bit depth buffer, the
// compatibility profile GL 1.0 applications need), llvmpipe on the calling
// thread only, and OSMesa's entry points looked up in its own handle.
class Mesa {
public:
    explicit Mesa(bool cullAll) : rgba_(static_cast<std::size_t>(kWidth) * kHeight * 4, 0) {
        handle_ = dlopen("libOSMesa.so.8", RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) handle_ = dlopen("libOSMesa.so", RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            error_ = std::string("OSMesa not loadable: ") + dlerror();
            return;
        }
        get(create_, "OSMesaCreateContextAttribs");
        get(makeCurrent_, "OSMesaMakeCurrent");
        get(destroy_, "OSMesaDestroyContext");
#define GL_ENTRY(name, kind, request, ret, params, args) get(gl_.name, "gl" #name);
#include "glentries.def"
#undef GL_ENTRY
        if (!error_.empty()) return;
        const int attrs[] = {OSMESA_FORMAT, OSMESA_RGBA, OSMESA_DEPTH_BITS, 16, OSMESA_PROFILE, OSMESA_COMPAT_PROFILE, 0};
        ctx_ = create_(attrs, nullptr);
        if (ctx_ == nullptr || !MakeCurrent()) {
            error_ = "no OSMesa context";
            return;
        }
        if (cullAll) {
            gl_.Enable(GL_CULL_FACE);
            gl_.CullFace(GL_FRONT_AND_BACK);
        }
    }
    ~Mesa() {
        if (ctx_ != nullptr) destroy_(ctx_);
        if (handle_ != nullptr) dlclose(handle_);
    }
    Mesa(const Mesa&) = delete;
    Mesa& operator=(const Mesa&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const Gl& gl() const { return gl_; }
    bool MakeCurrent() { return makeCurrent_(ctx_, rgba_.data(), GL_UNSIGNED_BYTE, kWidth, kHeight) != 0; }
    // Pixels the context has drawn (the buffer starts all zero).
    std::size_t Drawn() const {
        std::size_t n = 0;
        for (std::size_t i = 0; i < rgba_.size(); i += 4)
            if ((rgba_[i] | rgba_[i + 1] | rgba_[i + 2]) != 0) ++n;
        return n;
    }

private:
    template <class Fn>
    void get(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(dlsym(handle_, name));
        if (fn == nullptr && error_.empty()) error_ = std::string("OSMesa lacks ") + name;
    }
    void* handle_ = nullptr;
    OSMesaContext ctx_ = nullptr;
    OSMesaContext (*create_)(const int*, OSMesaContext) = nullptr;
    GLboolean (*makeCurrent_)(OSMesaContext, void*, GLenum, GLsizei, GLsizei) = nullptr;
    void (*destroy_)(OSMesaContext) = nullptr;
    Gl gl_;
    std::vector<std::uint8_t> rgba_;
    std::string error_;
};
#endif

// --- the benchmark ---------------------------------------------------------------

void Run(benchmark::State& state, Case c) {
#ifndef VNX_HAVE_OSMESA
    (void)c;
    state.SkipWithError("OSMesa is not installed: no reference");
#else
    const Frame frame = MakeFrame(c);
    const double vertices = frame.total();
    Ours ours;
    Mesa draw(false), cull(true);
    if (!ours.ok() || !draw.ok() || !cull.ok()) {
        state.SkipWithError((!ours.ok() ? ours.error() : !draw.ok() ? draw.error() : cull.error()).c_str());
        return;
    }
    SetUp(ours.gl(), frame);
    for (Mesa* m : {&draw, &cull}) {
        m->MakeCurrent();
        SetUp(m->gl(), frame);
    }

    // A first frame each, untimed, sets the pipes, programs and shader
    // variants up; it also shows that every side does the work: the board
    // decodes a primitive at least for every triangle, the drawing
    // reference covers pixels and the culling one none.
    const std::uint64_t primitives0 = ours.Primitives();
    Draw(ours.gl(), frame);
    ours.gl().Finish();
    const std::uint64_t primitives = ours.Primitives() - primitives0;
    if (primitives < frame.triangles()) {
        state.SkipWithError(("the board decoded " + std::to_string(primitives) + " primitives of a frame of " +
                             std::to_string(frame.triangles()) + " triangles")
                                .c_str());
        return;
    }
    for (Mesa* m : {&draw, &cull}) {
        m->MakeCurrent();
        Draw(m->gl(), frame);
        m->gl().Finish();
    }
    if (draw.Drawn() == 0 || cull.Drawn() != 0) {
        state.SkipWithError("llvmpipe drew nothing, or drew while culling everything");
        return;
    }

    // Each round's slices, in ns a frame.
    std::vector<double> own, ownThread, ownWall, refDraw, refCull;
    std::uint64_t packetBytes = 0;
    auto timeOurs = [&] {
        ours.Hold();
        const std::uint64_t w0 = ours.Words();
        const std::int64_t t0 = bench::wall_ns(), a0 = bench::thread_ns(), c0 = bench::cpu_ns();
        Draw(ours.gl(), frame);
        ours.gl().Flush();
        const std::int64_t c1 = bench::cpu_ns(), a1 = bench::thread_ns(), t1 = bench::wall_ns();
        ours.Release();
        own.push_back(static_cast<double>(c1 - c0));
        ownThread.push_back(static_cast<double>(a1 - a0));
        ownWall.push_back(static_cast<double>(t1 - t0));
        return std::pair<std::int64_t, std::uint64_t>(c1 - c0, (ours.Words() - w0) * 4);
    };
    auto timeMesa = [&](Mesa& m, std::vector<double>& rounds) {
        m.MakeCurrent();
        const std::int64_t c0 = bench::cpu_ns();
        Draw(m.gl(), frame);
        m.gl().Finish();
        rounds.push_back(static_cast<double>(bench::cpu_ns() - c0));
    };
    int first = 0;
    for (auto _ : state) {
        std::int64_t t = 0;
        for (int k = 0; k < 3; ++k) {
            switch ((first + k) % 3) {
            case 0: {
                const auto [cpu, bytes] = timeOurs();
                if (bytes > ours.QueueBudget()) {
                    state.SkipWithError("a frame's packets fill too much of the queue while the board is held");
                    return;
                }
                t = cpu;
                packetBytes += bytes;
                break;
            }
            case 1: timeMesa(draw, refDraw); break;
            default: timeMesa(cull, refCull); break;
            }
        }
        first = (first + 1) % 3;
        state.SetIterationTime(static_cast<double>(t) * 1e-9);
    }
    const std::vector<vnx::board::BoardError> errors = ours.board().take_errors();
    if (!errors.empty()) {
        state.SkipWithError(("board error: " + errors.front().message).c_str());
        return;
    }
    if (own.empty()) return;
    // The value below which a fraction q of the rounds lie, per vertex
    // (interpolated between the two rounds nearest it).
    auto quantile = [vertices](std::vector<double> rounds, double q) {
        std::sort(rounds.begin(), rounds.end());
        const double at = q * static_cast<double>(rounds.size() - 1);
        const auto lo = static_cast<std::size_t>(at);
        const std::size_t hi = std::min(lo + 1, rounds.size() - 1);
        return (rounds[lo] + (rounds[hi] - rounds[lo]) * (at - static_cast<double>(lo))) / vertices;
    };
    const double ns = quantile(own, 0.5), drawNs = quantile(refDraw, 0.5), cullNs = quantile(refCull, 0.5);
    if (ns <= 0) return;
    state.counters["ns"] = ns;
    state.counters["ns_lo"] = quantile(own, 0.25);
    state.counters["ns_hi"] = quantile(own, 0.75);
    state.counters["app_ns"] = quantile(ownThread, 0.5);
    state.counters["draw_ns"] = drawNs;
    state.counters["draw_lo"] = quantile(refDraw, 0.25);
    state.counters["draw_hi"] = quantile(refDraw, 0.75);
    state.counters["cull_ns"] = cullNs;
    state.counters["cull_lo"] = quantile(refCull, 0.25);
    state.counters["cull_hi"] = quantile(refCull, 0.75);
    state.counters["x_draw"] = drawNs / ns;
    state.counters["x_cull"] = cullNs / ns;
    state.counters["wall_ns"] = quantile(ownWall, 0.5);
    const double n = static_cast<double>(own.size()) * vertices;
    state.counters["packet_bytes"] = static_cast<double>(packetBytes) / n;
    state.SetItemsProcessed(static_cast<std::int64_t>(n));
#endif
}

// Each case on a host thread of its own: a host thread that drew GL for one
// logical process never draws for another.
void BM_GLApp(benchmark::State& state, Case c) {
    std::thread([&] { Run(state, c); }).join();
}

BENCHMARK_CAPTURE(BM_GLApp, LitStrips3, kStrips3)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GLApp, LitStrips3OneColour, kStrips3OneColour)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GLApp, LitStrips64, kStrips64)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GLApp, LitStrips1000, kStrips1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GLApp, TexturedLitQuads, kTexturedQuads)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GLApp, ListOf64x64, kList)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace gl_app_bench
