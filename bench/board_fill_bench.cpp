// Pixels a second of the board model's 3D path alone: an application's
// triangles go through the whole GL path (client driver, GL server, render
// functions) into the queues while the board is held, untimed; the figure
// is the thread CPU time the board model then takes to carry the packets
// out. Beside it, OSMesa's llvmpipe draws the same calls on the calling
// thread (single-threaded) into its own buffer, in alternating batches of
// the same run. Three kinds of fragments, each on small triangles (about 40
// pixels) and on large ones (about 66,000 pixels):
//   lit      smooth-shaded, one light on colour material
//   depth    smooth colours, depth-tested less-or-equal (every batch passes
//            the tests of the one before: each draws the same pixels)
//   texture  a 64x64 texture, linear filter, modulated by white
// Counters:
//   Mpx_per_s       the board model, covered pixels a second
//   ref_Mpx_per_s   llvmpipe, covered pixels a second
//   ratio           ref time / own time (1/4: a quarter of llvmpipe's rate)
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
                 kTextureEnv = 0x2300, kEnvMode = 0x2200, kModulate = 0x2100, kLessOrEqual = 0x0203;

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
    void (*Finish)();
};

Calls board_calls(const GLDispatchTable& t) {
    return {t.Begin,   t.End,        t.Color3f,    t.Normal3f,      t.TexCoord2f, t.Vertex3f, t.Enable,
            t.Disable, t.ShadeModel, t.DepthFunc,      t.TexImage2D,    t.TexParameteri, t.TexEnvi, t.Finish};
}

// The state of a kind, set once.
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
    [] { glFinish(); },
};
#endif

void BM_BoardFill(benchmark::State& state) {
    const std::unique_ptr<bench::DriverRig> pRig = bench::gl_beside_mesa_rig(state);
    if (pRig == nullptr) return;
#ifdef VNX_HAVE_OSMESA
    bench::DriverRig& rig = *pRig;
    const auto kind = static_cast<Kind>(state.range(1));
    const Scene scene = scene_of(static_cast<Size>(state.range(2)));
    bench::AppRig app;
    MesaLitContext mesa(true);
    if (app.gl == nullptr || mesa.ctx == nullptr) {
        state.SkipWithError("no GL context on the board or no OSMesa context");
        return;
    }
    vnx::process::Scope as(app.app);
    const Calls ours = board_calls(*app.gl);
    set_state(ours, kind);
    set_state(kMesa, kind);
    // The first draw sets the pipes and programs up, untimed.
    draw(ours, kind, scene);
    app.Drain();
    rig.release();

    std::int64_t own = 0, ref = 0, batches = 0;
    bool bReferenceFirst = false;
    auto timeMesa = [&] {
        const std::int64_t t0 = bench::thread_ns();
        draw(kMesa, kind, scene);
        glFinish();
        return bench::thread_ns() - t0;
    };
    auto timeBoard = [&] {
        rig.hold();
        draw(ours, kind, scene);
        app.Drain();
        return rig.release();
    };
    for (auto _ : state) {
        if (bReferenceFirst) ref += timeMesa();
        const std::int64_t t = timeBoard();
        if (!bReferenceFirst) ref += timeMesa();
        bReferenceFirst = !bReferenceFirst;
        own += t;
        ++batches;
        state.SetIterationTime(static_cast<double>(t) * 1e-9);
    }
    if (batches == 0 || own == 0 || ref == 0) return;
    const double pixels = static_cast<double>(batches) * scene.pixels();
    state.counters["Mpx_per_s"] = pixels / static_cast<double>(own) * 1e3;
    state.counters["ref_Mpx_per_s"] = pixels / static_cast<double>(ref) * 1e3;
    state.counters["ratio"] = static_cast<double>(ref) / static_cast<double>(own);
    state.SetItemsProcessed(static_cast<std::int64_t>(pixels));
#endif
}
BENCHMARK(BM_BoardFill)
    ->ArgNames({"rasterizers", "kind", "large"})
    ->ArgsProduct({{1}, {kLit, kDepth, kTexture}, {kSmall, kLarge}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
