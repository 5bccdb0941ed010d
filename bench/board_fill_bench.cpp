// Pixels a second of the board model's 3D path alone, beside llvmpipe doing
// the same share of the work. An application's triangles go through the
// whole GL path (client driver, GL server, render functions) into the
// queues while the board is held, untimed; the figure is the CPU time the
// board model then takes to carry the packets out: decoding them, setting
// each triangle up, rasterising it and writing its fragments.
//
// The reference: OSMesa's llvmpipe (on the calling thread) draws the same
// calls in two contexts, in slices alternating with the board's within
// one run: one draws, the other culls every polygon
// (glCullFace(GL_FRONT_AND_BACK)), where the calls, transform and lighting
// run and no triangle is set up or rasterised. The drawing run less the
// culled run is llvmpipe's triangle set-up, rasterisation and fragment
// work: the share the board model does. (The drawing run alone, its whole
// pipeline, would set the model's share beside the application's calls,
// transform and lighting too, which on small triangles is most of it.)
//
// Three kinds of fragments, each on small triangles (about 40 pixels, where
// set-up weighs as much as the pixels) and on large ones (about 66,000
// pixels, where set-up is negligible):
//   lit      smooth-shaded, one light on colour material
//   depth    smooth colours, depth-tested less-or-equal (every batch passes
//            the tests of the one before: each draws the same pixels)
//   texture  a 64x64 texture, linear filter, modulated by white
// Counters, in covered pixels a second:
//   Mpx_per_s        the board model carrying the packets out
//   ref_Mpx_per_s    llvmpipe's same share: its drawing run less its culled run
//   ratio            ref time / own time (above 1: faster than llvmpipe's share)
//   draw_Mpx_per_s   llvmpipe's drawing run whole (calls, transform,
//                    lighting, set-up, rasterisation), for scale
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app_rig.h"
#include "bench_util.h"
#include "mesa_rig.h"

namespace {

enum Kind : std::int64_t { kLit, kDepth, kTexture };
enum Size : std::int64_t { kSmall, kLarge };

constexpr GLenum kTriangles = 0x0004, kSmooth = 0x1D01, kLighting = 0x0B50, kLight0 = 0x4000,
                 kColorMaterial = 0x0B57, kDepthTest = 0x0B71, kTexture2d = 0x0DE1, kRgba = 0x1908,
                 kUnsignedByte = 0x1401, kMagFilter = 0x2800, kMinFilter = 0x2801, kLinear = 0x2601,
                 kTextureEnv = 0x2300, kEnvMode = 0x2200, kModulate = 0x2100, kLessOrEqual = 0x0203,
                 kDepthBufferBit = 0x0100;

// The calls the scenes make, as a table of entry points: the client
// driver's table on the board, OSMesa's functions beside it.
struct Calls {
    void (*Begin)(GLenum);
    void (*End)();
    void (*Color3f)(GLfloat, GLfloat, GLfloat);
    void (*Normal3f)(GLfloat, GLfloat, GLfloat);
    void (*TexCoord2f)(GLfloat, GLfloat);
    void (*Vertex3f)(GLfloat, GLfloat, GLfloat);
    void (*Enable)(GLenum);
    void (*Disable)(GLenum);
    void (*ShadeModel)(GLenum);
    void (*DepthFunc)(GLenum);
    void (*TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const GLvoid*);
    void (*TexParameteri)(GLenum, GLenum, GLint);
    void (*TexEnvi)(GLenum, GLenum, GLint);
    void (*ClearDepth)(GLclampd);
    void (*Clear)(GLbitfield);
    void (*Finish)();
};

Calls board_calls(const GLDispatchTable& t) {
    return {t.Begin,   t.End,        t.Color3f,    t.Normal3f,      t.TexCoord2f, t.Vertex3f, t.Enable,
            t.Disable, t.ShadeModel, t.DepthFunc,  t.TexImage2D, t.TexParameteri, t.TexEnvi,  t.ClearDepth,
            t.Clear,   t.Finish};
}

// The state of a kind, set once. The depth kind starts from a depth buffer
// cleared to the far plane, on both sides.
void set_state(const Calls& gl, Kind kind) {
    gl.ShadeModel(kSmooth);
    for (GLenum cap : {kLighting, kLight0, kColorMaterial, kDepthTest, kTexture2d}) gl.Disable(cap);
    switch (kind) {
    case kLit:
        for (GLenum cap : {kLighting, kLight0, kColorMaterial}) gl.Enable(cap);
        break;
    case kDepth:
        gl.DepthFunc(kLessOrEqual);
        gl.Enable(kDepthTest);
        gl.ClearDepth(1.0);
        gl.Clear(kDepthBufferBit);
        break;
    case kTexture: {
        std::vector<std::uint8_t> texels(64 * 64 * 4);
        for (std::size_t i = 0; i < texels.size(); ++i)
            texels[i] = static_cast<std::uint8_t>((i / 4 % 64 / 8 + i / 4 / 64 / 8) % 2 != 0 ? 0xE0 - i % 4 * 40 : 0x30 + i % 4 * 20);
        gl.TexImage2D(kTexture2d, 0, 4, 64, 64, 0, kRgba, kUnsignedByte, texels.data());
        gl.TexParameteri(kTexture2d, kMagFilter, kLinear);
        gl.TexParameteri(kTexture2d, kMinFilter, kLinear);
        gl.TexEnvi(kTextureEnv, kEnvMode, kModulate);
        gl.Enable(kTexture2d);
        break;
    }
    }
    gl.Finish();
}

// One batch of triangles: each the shape (0, 0), (s, s/4), (3s/10, 9s/10)
// at a place moving over the 640x480 window, s = 10 (small) or 400 (large).
struct Scene {
    float side;
    int count;
    double pixels() const { return 0.5 * (1.0 * 0.9 - 0.25 * 0.3) * side * side * count; }
};
Scene scene_of(Size size) { return size == kSmall ? Scene{10.0f, 400} : Scene{400.0f, 8}; }

void draw(const Calls& gl, Kind kind, const Scene& s) {
    const float shape[3][2] = {{0.0f, 0.0f}, {1.0f, 0.25f}, {0.3f, 0.9f}};
    const int spanX = 640 - 16 - static_cast<int>(s.side), spanY = 480 - 16 - static_cast<int>(s.side * 0.9f);
    gl.Begin(kTriangles);
    for (int i = 0; i < s.count; ++i) {
        const float x = static_cast<float>(8 + (i * 37) % spanX), y = static_cast<float>(8 + (i * 53) % spanY);
        for (int v = 0; v < 3; ++v) {
            if (kind == kTexture) {
                gl.Color3f(1.0f, 1.0f, 1.0f);
                gl.TexCoord2f(shape[v][0] * s.side / 64.0f, shape[v][1] * s.side / 64.0f);
            } else {
                gl.Color3f(v == 0 ? 1.0f : 0.2f, v == 1 ? 0.9f : 0.1f, v == 2 ? 0.8f : 0.3f);
            }
            if (kind == kLit) gl.Normal3f(0.0f, 0.6f, 0.8f);
            gl.Vertex3f(x + shape[v][0] * s.side, y + shape[v][1] * s.side, -0.5f + 0.4f * static_cast<float>(v));
        }
    }
    gl.End();
}

#ifdef VNX_HAVE_OSMESA
const Calls kMesa = {
    [](GLenum m) { glBegin(m); },
    [] { glEnd(); },
    [](GLfloat r, GLfloat g, GLfloat b) { glColor3f(r, g, b); },
    [](GLfloat x, GLfloat y, GLfloat z) { glNormal3f(x, y, z); },
    [](GLfloat s, GLfloat t) { glTexCoord2f(s, t); },
    [](GLfloat x, GLfloat y, GLfloat z) { glVertex3f(x, y, z); },
    [](GLenum c) { glEnable(c); },
    [](GLenum c) { glDisable(c); },
    [](GLenum m) { glShadeModel(m); },
    [](GLenum f) { glDepthFunc(f); },
    [](GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLint b, GLenum fmt, GLenum ty, const GLvoid* p) {
        glTexImage2D(t, l, f, w, h, b, fmt, ty, p);
    },
    [](GLenum t, GLenum n, GLint p) { glTexParameteri(t, n, p); },
    [](GLenum t, GLenum n, GLint p) { glTexEnvi(t, n, p); },
    [](GLclampd d) { glClearDepth(d); },
    [](GLbitfield m) { glClear(m); },
    [] { glFinish(); },
};
#endif

#ifdef VNX_HAVE_OSMESA
// Pixels of the OSMesa buffer something was drawn on (it starts all zero).
std::size_t drawn(const MesaLitContext& m) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < m.buffer.size(); i += 4)
        if ((m.buffer[i] | m.buffer[i + 1] | m.buffer[i + 2]) != 0) ++n;
    return n;
}
#endif

void BM_BoardFill(benchmark::State& state) {
    const std::unique_ptr<bench::DriverRig> pRig = bench::gl_beside_mesa_rig(state);
    if (pRig == nullptr) return;
#ifdef VNX_HAVE_OSMESA
    bench::DriverRig& rig = *pRig;
    const auto kind = static_cast<Kind>(state.range(1));
    const Scene scene = scene_of(static_cast<Size>(state.range(2)));
    bench::AppRig app;
    MesaLitContext draws(true), culls(true);
    if (app.gl == nullptr || draws.ctx == nullptr || culls.ctx == nullptr) {
        state.SkipWithError("no GL context on the board or no OSMesa context");
        return;
    }
    glEnable(GL_CULL_FACE);  // culls is current: it culls every polygon
    glCullFace(GL_FRONT_AND_BACK);
    vnx::process::Scope as(app.app);
    const Calls ours = board_calls(*app.gl);
    set_state(ours, kind);
    for (MesaLitContext* m : {&draws, &culls}) {
        m->MakeCurrent();
        set_state(kMesa, kind);
    }
    // The first draw of each sets the pipes, programs and shader variants
    // up, untimed; it also shows that the drawing reference covers pixels
    // and the culling one none.
    draw(ours, kind, scene);
    app.Drain();
    rig.release();
    for (MesaLitContext* m : {&draws, &culls}) {
        m->MakeCurrent();
        draw(kMesa, kind, scene);
        glFinish();
    }
    if (drawn(draws) == 0 || drawn(culls) != 0) {
        state.SkipWithError("llvmpipe drew nothing, or drew while culling everything");
        return;
    }

    std::int64_t own = 0, drawing = 0, culling = 0, batches = 0;
    auto timeMesa = [&](MesaLitContext& m) {
        m.MakeCurrent();
        const std::int64_t t0 = bench::cpu_ns();
        draw(kMesa, kind, scene);
        glFinish();
        return bench::cpu_ns() - t0;
    };
    auto timeBoard = [&] {
        rig.hold();
        draw(ours, kind, scene);
        app.Drain();
        return rig.release();
    };
    // The three slices take turns going first, so that none always finds
    // the machine as one of the others left it.
    int first = 0;
    for (auto _ : state) {
        std::int64_t t = 0;
        for (int k = 0; k < 3; ++k) {
            switch ((first + k) % 3) {
            case 0: t = timeBoard(); break;
            case 1: drawing += timeMesa(draws); break;
            default: culling += timeMesa(culls); break;
            }
        }
        first = (first + 1) % 3;
        own += t;
        ++batches;
        state.SetIterationTime(static_cast<double>(t) * 1e-9);
    }
    const std::int64_t ref = drawing - culling;
    if (batches == 0 || own <= 0) return;
    if (ref <= 0) {
        state.SkipWithError("llvmpipe's culled run took as long as its drawing run: no share to compare");
        return;
    }
    const double pixels = static_cast<double>(batches) * scene.pixels();
    state.counters["Mpx_per_s"] = pixels / static_cast<double>(own) * 1e3;
    state.counters["ref_Mpx_per_s"] = pixels / static_cast<double>(ref) * 1e3;
    state.counters["ratio"] = static_cast<double>(ref) / static_cast<double>(own);
    state.counters["draw_Mpx_per_s"] = pixels / static_cast<double>(drawing) * 1e3;
    state.SetLabel("model carrying out packets : llvmpipe drawing less culling");
    state.SetItemsProcessed(static_cast<std::int64_t>(pixels));
#endif
}
BENCHMARK(BM_BoardFill)
    ->ArgNames({"rasterizers", "kind", "large"})
    ->ArgsProduct({{1}, {kLit, kDepth, kTexture}, {kSmall, kLarge}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
