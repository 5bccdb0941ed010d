// The scenes and the fixture the picture tests share (pictures_fixture.h).
#include "pictures_fixture.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "../../glref/gl_reference.h"

namespace pictures {

using glsrv_device::Request;

namespace {

// Pixel format 2: single-buffered RGBA with a 16-bit depth buffer on the
// 16- and 32-bit displays, so the scenes draw into the front buffer.
constexpr ULONG kSingleBufferedFormat = 1;
// Pixel format 4: the same with an alpha buffer.
constexpr ULONG kSingleBufferedAlphaFormat = 3;

}  // namespace

// Shared prologue of every scene: the viewport covers the window, and the orthographic projection
// maps x 0..kWidth and y 0..kHeight to the window, upward from the bottom. With near 1 and far -1,
// an object z passes through unchanged as NDC depth, so z -0.5 lands at window depth 0.25. The
// depth buffer is cleared to 1.0 so that any depth test starts from the far plane.
Calls Start() {
    return {C("Viewport", {0, 0, kWidth, kHeight}), C("MatrixMode", {kProjection}), C("LoadIdentity"),
            Double("Ortho", {0, kWidth, 0, kHeight, 1, -1}), C("MatrixMode", {kModelview}), C("LoadIdentity"),
            C("DrawBuffer", {0x404}), Double("ClearDepth", {1.0}), C("Clear", {kDepthBufferBit})};
}
// Takes a by value and appends b after it, so calls chain as With(Start(), With(x, y)) and keep
// their order without changing either argument.
Calls With(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Each vertex sends its colour before its position, because the vertex takes the colour that is
// current when it is issued.
Calls Primitive(std::uint32_t mode, std::initializer_list<V> vs) {
    Calls c{C("Begin", {mode})};
    for (const V& v : vs) {
        c.push_back(Colour(v.r, v.g, v.b));
        c.push_back(Vertex(v.x, v.y, v.z));
    }
    c.push_back(C("End"));
    return c;
}

// Six vertices make two separate triangles.
Calls Triangles(std::uint32_t shade) {
    return With(Start(), With({C("ShadeModel", {shade})},
                              Primitive(kTriangles, {{20, 20, 0, 1, 0, 0}, {120, 30, 0, 0, 1, 0}, {60, 150, 0, 0, 0, 1},
                                                     {140, 170, 0, 1, 1, 0}, {230, 100, 0, 0, 1, 1}, {130, 60, 0, 1, 0, 1}})));
}
// Eight vertices make two quads, each with its own corner colours.
Calls Quads(std::uint32_t shade) {
    return With(Start(), With({C("ShadeModel", {shade})},
                              Primitive(kQuads, {{30, 30, 0, 1, 0, 0}, {110, 20, 0, 0, 1, 0}, {120, 110, 0, 0, 0, 1},
                                                 {20, 100, 0, 1, 1, 1}, {140, 120, 0, 0.5f, 0.2f, 0.9f},
                                                 {240, 130, 0, 0.9f, 0.6f, 0.1f}, {220, 180, 0, 0.1f, 0.9f, 0.4f},
                                                 {150, 170, 0, 0.7f, 0.7f, 0.2f}})));
}
Calls Polygon(std::uint32_t shade) {
    return With(Start(), With({C("ShadeModel", {shade})},
                              Primitive(kPolygon, {{128, 20, 0, 1, 0, 0}, {220, 70, 0, 0, 1, 0}, {200, 160, 0, 0, 0, 1},
                                                   {90, 180, 0, 1, 1, 0}, {30, 100, 0, 0, 1, 1}})));
}
// A strip of six vertices (four triangles) and a fan of six (four triangles), under one shade
// model.
Calls StripAndFan(std::uint32_t shade) {
    return With(Start(),
                With(With({C("ShadeModel", {shade})},
                          Primitive(kTriangleStrip, {{10, 20, 0, 1, 0, 0}, {20, 90, 0, 0, 1, 0}, {60, 25, 0, 0, 0, 1},
                                                     {70, 80, 0, 1, 1, 0}, {110, 30, 0, 0, 1, 1}, {120, 95, 0, 1, 0, 1}})),
                     Primitive(kTriangleFan, {{180, 140, 0, 1, 1, 1}, {240, 140, 0, 1, 0, 0}, {220, 180, 0, 0, 1, 0},
                                              {170, 185, 0, 0, 0, 1}, {130, 150, 0, 1, 1, 0}, {140, 110, 0, 0, 1, 1}})));
}
// The first triangle always passes (less against the cleared 1.0) and writes its depth. The second
// is tested with func; its z runs from 0.6 to -0.6, so it crosses the first triangle's plane and
// each function keeps a different part.
Calls Depth(std::uint32_t func) {
    return With(Start(),
                With(With({C("Enable", {kDepthTest}), C("DepthFunc", {kLess}), C("ShadeModel", {kSmooth})},
                          Primitive(kTriangles, {{20, 20, -0.5f, 1, 0, 0}, {200, 40, 0.5f, 1, 0.5f, 0},
                                                 {80, 170, 0.0f, 1, 0, 0.5f}})),
                     With({C("DepthFunc", {func})},
                          Primitive(kTriangles, {{40, 150, 0.6f, 0, 0, 1}, {230, 170, -0.6f, 0, 1, 1},
                                                 {150, 10, 0.0f, 0, 1, 0}}))));
}
// Ten vertices make five separate lines. The coordinates end in .5 so every end lies on a pixel
// centre. The stipple uses a repeat factor of 2.
Calls Lines(float width, bool stipple, std::uint32_t shade) {
    Calls c = Start();
    c.push_back(C("ShadeModel", {shade}));
    c.push_back(C("LineWidth", {glx::F(width)}));
    if (stipple) {
        c.push_back(C("Enable", {kLineStipple}));
        c.push_back(C("LineStipple", {2, 0x0F33}));
    }
    return With(c, Primitive(kLines, {{10.5f, 10.5f, 0, 1, 0, 0}, {240.5f, 30.5f, 0, 0, 1, 0},
                                      {20.5f, 40.5f, 0, 1, 1, 0}, {60.5f, 180.5f, 0, 0, 0, 1},
                                      {250.5f, 180.5f, 0, 1, 0, 1}, {90.5f, 60.5f, 0, 0, 1, 1},
                                      {120.5f, 100.5f, 0, 1, 1, 1}, {200.5f, 100.5f, 0, 1, 0, 0},
                                      {150.5f, 20.5f, 0, 0, 1, 0}, {150.5f, 170.5f, 0, 0, 0, 1}}));
}
// Clears stencil to 0, then draws with an always-passing test that replaces on depth pass. The
// first triangle writes 1 and the second writes 2, and the overlap ends at 2 because it is drawn
// last. Stencil test stays enabled with replace set, so callers set their own function and
// operation afterwards.
Calls StencilMarks() {
    constexpr std::uint32_t kStencilBufferBit = 0x0400, kStencilTest = 0x0B90, kKeep = 0x1E00, kReplace = 0x1E01;
    return With(Start(), With(With({C("ClearStencil", {0}), C("Clear", {kStencilBufferBit}), C("Enable", {kStencilTest}),
                                    C("StencilFunc", {kAlways, 1, 0xFF}), C("StencilOp", {kKeep, kKeep, kReplace}),
                                    C("ShadeModel", {kFlat})},
                                   Primitive(kTriangles, {{20, 20, 0, 0.4f, 0, 0}, {200, 30, 0, 0.4f, 0, 0},
                                                          {60, 170, 0, 0.4f, 0, 0}})),
                              With({C("StencilFunc", {kAlways, 2, 0xFF})},
                                   Primitive(kTriangles, {{240, 20, 0, 0, 0.4f, 0}, {230, 180, 0, 0, 0.4f, 0},
                                                          {50, 100, 0, 0, 0.4f, 0}}))));
}

// Four vertices make three connected segments on pixel centres.
Calls LineStrip() {
    return With(Start(), Primitive(kLineStrip, {{20.5f, 20.5f, 0, 1, 0, 0}, {200.5f, 60.5f, 0, 0, 1, 0},
                                                {60.5f, 170.5f, 0, 0, 0, 1}, {230.5f, 150.5f, 0, 1, 1, 0}}));
}

// Machine name, then scene name, joined by '_': scene "flat_triangles" on machine M gives
// "M_flat_triangles".
std::string RowName(const ::testing::TestParamInfo<std::tuple<Scene, Machine>>& info) {
    return std::string(std::get<1>(info.param).name) + "_" + std::get<0>(info.param).name;
}

// Failing ASSERTs here only return from this function, so callers must check HasFatalFailure()
// afterwards, as Prepare does.
void PictureFixture::BootRoomy(const Machine& machine, unsigned buffers) {
    machine_ = machine;
    bpp_ = machine.bpp();
    buffers_ = buffers;
    area_ = glmachines::WindowArea(machine, kWidth, kHeight);
    vnx::miniport::MachineConfig cfg =
        glmachines::ConfigOf(machine, (buffers & kAlphaBuffer) != 0, (buffers & kStencilBuffer) != 0);
    // The mip-map flag is only set for configured machines that asked for kMipmaps.
    if (machine.configured && (buffers & kMipmaps) != 0) cfg.boardConfig.flags |= BCF_MIPMAP;
    device_ = std::make_unique<vnx::engine::Device>(cfg);
    ASSERT_TRUE(device_->load_driver());
    ASSERT_TRUE(device_->enable_pdev(
        vnx::engine::DisplayMode(machine.choice.width, machine.choice.height, machine.choice.bpp)));
    ASSERT_TRUE(device_->enable_surface());
    pso_ = EngLockSurface(device_->hsurf());
    ASSERT_NE(pso_, nullptr);
    // The hook table is copied before the server DLL attaches.
    saved_ = *Hooks();
    ASSERT_TRUE(InitGLSrvDll(nullptr, GLSRV_PROCESS_ATTACH, nullptr));
    ASSERT_EQ(DrvEnableEscape(0x10002, ppdev()), 1u);
    app_ = vnx::process::create("app");
    other_ = vnx::process::create("other");
    // Debugger output and board errors from booting are discarded, so that Judge sees only what
    // the scene produced.
    vnx::debug::clear();
    board().take_errors();
    // The cases read pictures, errors and the summaries, never the packets:
    // the board keeps no copy of each (the summaries are kept regardless).
    board().set_recording(false);
}

// Returns false at the first failed step. The window, its DC, the pixel format and the context are
// all made as the "app" process.
bool PictureFixture::OpenWindow() {
    {
        vnx::process::Scope as(app_);
        hwnd_ = vnx::windows::create(area_);
        if (hwnd_ == nullptr) return false;
    }
    vnx::process::Scope as(app_);
    hdc_ = GetDC(hwnd_);
    // The alpha buffer decides between the two single-buffered formats.
    const ULONG format = (buffers_ & kAlphaBuffer) != 0 ? kSingleBufferedAlphaFormat : kSingleBufferedFormat;
    if (hdc_ == nullptr || !SetPixelFormat(hdc_, static_cast<INT>(format), nullptr)) return false;
    std::vector<BYTE> out(4);
    // The reply's first four bytes are the new context handle, which the next request makes
    // current.
    if (Escape(Request(GLCMD_CREATECONTEXT, 0, {0, format}), &out) != 1) return false;
    std::memcpy(&dhrc_, out.data(), 4);
    return Escape(Request(GLCMD_SETCONTEXT, OGLCMD_NEEDWNDOBJ | OGLCMD_NEEDXLATEOBJ, {0, dhrc_})) == 1;
}

// Zeroes every pixel of the window area in board memory, so each scene starts on black and not on
// whatever the screen held. Locate maps a screen column to its board and that board's column. The
// primary buffer's origin then offsets both coordinates.
void PictureFixture::Blacken() {
    const DFB* pdfb = Primary();
    for (LONG y = area_.top; y < area_.bottom; ++y)
        for (LONG x = area_.left; x < area_.right; ++x) {
            const glmachines::BoardPixel at = glmachines::Locate(machine_, x);
            const LONG bx = pdfb->x + at.x, by = pdfb->y + y;
            BYTE* p = board().pixel(board().tile_owner(at.board, bx, by), static_cast<std::uint16_t>(pdfb->pid), bx, by);
            ASSERT_NE(p, nullptr);
            std::memset(p, 0, bpp_ / 8);
        }
}

// Encoded calls are packed into streams of at most 2048 bytes. For example, calls of 1500 and 700
// bytes go as two streams, because 2200 is over the limit. A single call longer than 2048 bytes
// still goes alone, since flush does nothing on an empty stream. The closing Finish makes all
// drawing complete before Picture reads the board.
void PictureFixture::Send(const Calls& calls) {
    glx::Bytes stream;
    auto flush = [&] {
        if (!stream.empty()) ASSERT_EQ(RunStream(stream), 1);
        stream.clear();
    };
    for (const Call& c : calls) {
        const glx::Bytes b = Encode(c);
        if (stream.size() + b.size() > 2048) flush();
        stream.insert(stream.end(), b.begin(), b.end());
    }
    flush();
    RunSingle(glx::Single("Finish"));
}

std::vector<std::uint32_t> PictureFixture::Picture() {
    const DFB* pdfb = Primary();
    return glmachines::WindowColours(board(), machine_, static_cast<std::uint16_t>(pdfb->pid), pdfb->x, pdfb->y, area_);
}

// Each ": not available yet" mark names the text from the start of its line up to the mark: "Foo:
// not available yet" gives "Foo". The set removes duplicates and sorts the names. Names in
// kHarmless are ignored. The search resumes one character past each mark.
std::set<std::string> PictureFixture::SeamsIn(const std::string& text) {
    static const std::set<std::string> kHarmless = {"_NStereoPages"};
    static const std::string kMark = ": not available yet";
    std::set<std::string> out;
    for (std::size_t at = text.find(kMark); at != std::string::npos; at = text.find(kMark, at + 1)) {
        const std::size_t from = text.rfind('\n', at);
        const std::size_t start = from == std::string::npos ? 0 : from + 1;
        const std::string name = text.substr(start, at - start);
        if (kHarmless.count(name) == 0) out.insert(name);
    }
    return out;
}

// The reference first (nothing to compare without it), then the machine
// and the window, black, the debugger output cleared.
namespace {

// GTEST_SKIP only returns from this helper, so the caller must return on its own.
void SkipNaming(const Scene& scene, const Machine& machine, const std::string& why) {
    GTEST_SKIP() << scene.name << " on " << machine.name << ": " << why;
}

}  // namespace

bool PictureFixture::Prepare(const Calls& calls, const Scene& scene, const Machine& machine) {
    if (const std::string why = MachineSkip(scene, machine); !why.empty()) {
        SkipNaming(scene, machine, why);
        return false;
    }
    // The reference is the scene's whatever the machine: drawn once, for the
    // first machine of the suite that draws the scene.
    static std::map<std::string, std::vector<std::uint32_t>> references;
    const std::string key = glmachines::CurrentSuite() + "/" + scene.name;
    if (references.count(key) == 0) {
        std::string error;
        std::vector<std::uint32_t> picture = Reference(calls, kWidth, kHeight, &error, (scene.buffers & kAlphaBuffer) != 0);
        EXPECT_FALSE(picture.empty()) << error;
        // With no reference there is nothing to compare, so the machine is never booted.
        if (picture.empty()) return false;
        references[key] = std::move(picture);
    }
    reference_ = references[key];
    BootRoomy(machine, scene.buffers);
    // Checks for fatal failures that BootRoomy's ASSERTs could not propagate.
    if (HasFatalFailure()) return false;
    const bool bOpen = OpenWindow();
    EXPECT_TRUE(bOpen) << vnx::debug::take();
    if (!bOpen) return false;
    Blacken();
    if (HasFatalFailure()) return false;
    // Output from opening the window is dropped, so SeamsIn in Judge reads only the scene's own
    // run.
    vnx::debug::clear();
    return true;
}

// Does nothing after a fatal failure. A scene that reaches a seam is skipped; GTEST_SKIP returns
// from Judge before errors or pixels are checked. Otherwise three checks follow: the board must
// report no errors, the picture must match the reference within the scene's tolerance widened by
// the machine's, and every rasterizer must have executed all it received.
void PictureFixture::Judge(const std::string& prefix, const Scene& scene, const Machine& machine) {
    if (HasFatalFailure()) return;
    const std::string said = vnx::debug::take();
    const std::set<std::string> seams = SeamsIn(said);
    if (!seams.empty()) {
        std::string names;
        // Names are joined with ", " in the set's sorted order.
        for (const std::string& s : seams) names += (names.empty() ? "" : ", ") + s;
        // VNX_PICTURES_VERBOSE=1 shows what the server said on the way.
        GTEST_SKIP() << scene.name << " reaches the server's seam " << names
                     << (std::getenv("VNX_PICTURES_VERBOSE") != nullptr ? "\n" + said : std::string());
    }
    std::string errors;
    for (const vnx::board::BoardError& e : board().take_errors()) errors += e.message + "\n";
    EXPECT_EQ(errors, "");
    const std::string name = prefix + scene.name + "-" + machine.name;
    // Extra steps and outliers for this machine add to the scene's own tolerance and outlier
    // count.
    const glmachines::Extra more = ToleranceOf(scene, machine);
    EXPECT_TRUE(vnx::glref::same_picture(name, reference_, Picture(), kWidth, kHeight,
                                         glmachines::Allowed(machine, scene.tolerance, more.steps),
                                         scene.outliers + more.outliers))
        << scene.why << (more.why.empty() ? "" : "; on " + std::string(machine.name) + ": " + more.why) << "\n"
        << said;
    for (int r = 0; r < board().rasterizers(); ++r) EXPECT_EQ(board().summary(r).unexecuted, 0u) << "rasterizer " << r;
}

}  // namespace pictures
