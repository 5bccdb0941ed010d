// The application's entry-point tables, the reference context and the
// machine the application runs on (app_gl.h).
#include "app_gl.h"

#include <GL/osmesa.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "../../glref/gl_reference.h"
#include "escapes.h"
#include "glcmd.h"
#include "platform/board.h"
#include "platform/debug.h"
#include "platform/miniport.h"
#include "platform/opengl32.h"
#include "platform/windows.h"
#include "vornix_surface.h"

namespace glapp_tests {

Gl System() {
    Gl t;
#define GL_ENTRY(name, kind, request, ret, params, args) t.name = &::gl##name;
#include "glentries.def"
#undef GL_ENTRY
    return t;
}

namespace {

// OSMesa's ColorMask, for the reference without an alpha buffer, whose
// alpha stays masked whatever the scene asks.
void (*gOsMesaColorMask)(GLboolean, GLboolean, GLboolean, GLboolean) = nullptr;
// Forwards the colour channels and always passes GL_FALSE for alpha, so no scene can turn alpha
// writes back on in the reference without an alpha buffer; it calls through gOsMesaColorMask,
// which the constructor sets before installing this wrapper.
void ColorMaskNoAlpha(GLboolean r, GLboolean g, GLboolean b, GLboolean) { gOsMesaColorMask(r, g, b, GL_FALSE); }

}  // namespace

// The pixel store of kWidth x kHeight x 4 bytes (256 x 192 x 4 = 196608) exists before any lookup,
// because the context is made current on this memory. Each failure below returns with ok_ false
// and error_ saying why.
Reference::Reference(bool alphaBuffer) : rgba_(static_cast<std::size_t>(kWidth) * kHeight * 4) {
    vnx::glref::OsMesaLoader mesa(&error_);
    OSMesaContext (*create)(const int*, OSMesaContext) = nullptr;
    GLboolean (*makeCurrent)(OSMesaContext, void*, GLenum, GLsizei, GLsizei) = nullptr;
    void (*pixelStore)(GLint, GLint) = nullptr;
    mesa.get(create, "OSMesaCreateContextAttribs");
    mesa.get(makeCurrent, "OSMesaMakeCurrent");
    mesa.get(pixelStore, "OSMesaPixelStore");
    mesa.get(destroy_, "OSMesaDestroyContext");
// Each entry point is looked up by name in OSMesa's library, never linked, so the reference never
// reaches the system library's functions of the same names.
#define GL_ENTRY(name, kind, request, ret, params, args) mesa.get(gl_.name, "gl" #name);
#include "glentries.def"
#undef GL_ENTRY
    // Any lookup that failed stops construction here, before a looked-up pointer is called; ctx_
    // stays null.
    if (!mesa.ok()) return;
    // A compatibility context, as GL 1.0 applications need, with an
    // accumulation buffer of 16 bits a channel.
    const int attrs[] = {OSMESA_FORMAT, OSMESA_RGBA, OSMESA_DEPTH_BITS, 16, OSMESA_STENCIL_BITS, 8,
                         OSMESA_ACCUM_BITS, 16, OSMESA_PROFILE, OSMESA_COMPAT_PROFILE, 0};
    ctx_ = create(attrs, nullptr);
    if (ctx_ == nullptr) {
        error_ = "OSMesaCreateContextAttribs failed";
        return;
    }
    // OSMesa renders straight into rgba_, so Picture reads this vector and needs no ReadPixels.
    if (!makeCurrent(ctx_, rgba_.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) {
        error_ = "OSMesaMakeCurrent failed";
        return;
    }
    // With Y_UP off, row 0 of rgba_ is the image's top row, the top-to-bottom order the board's
    // pictures use.
    pixelStore(OSMESA_Y_UP, 0);
    // The clear to alpha 1 must come before the mask, which would otherwise block it. Later clears
    // leave that 1 in place because the mask holds.
    if (!alphaBuffer) {
        gl_.ClearColor(0, 0, 0, 1);
        gl_.Clear(GL_COLOR_BUFFER_BIT);
        gl_.ClearColor(0, 0, 0, 0);
        gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        // The wrapper forwards through this pointer, so OSMesa's function is saved before
        // gl_.ColorMask is replaced.
        gOsMesaColorMask = gl_.ColorMask;
        gl_.ColorMask = ColorMaskNoAlpha;
    }
    ok_ = true;
}

Reference::~Reference() {
    // Only a created context is destroyed; after a failed lookup ctx_ is null and destroy_ is
    // never called.
    if (ctx_ != nullptr) destroy_(ctx_);
}

std::vector<std::uint32_t> Reference::Picture() const {
    // Finish makes queued drawing land in rgba_ before the pixels are converted to 0x00RRGGBB.
    gl_.Finish();
    return vnx::glref::rgb_of_rgba(rgba_);
}

// Formats are numbered from 1, and DescribePixelFormat with no descriptor returns their count. The
// first match in that order wins. Double buffering must match exactly. Alpha must match exactly
// unless anyAlpha is set, so a format with alpha bits is rejected when alpha isn't wanted. Depth,
// stencil and accumulation only need at least one bit when wanted, and unwanted ones may still be
// present.
int ChooseFormat(HDC hdc, const FormatWants& wants, PIXELFORMATDESCRIPTOR* out) {
    const int count = DescribePixelFormat(hdc, 1, 0, nullptr);
    for (int i = 1; i <= count; ++i) {
        PIXELFORMATDESCRIPTOR pfd{};
        if (DescribePixelFormat(hdc, i, sizeof pfd, &pfd) > 0 && pfd.iPixelType == wants.type &&
            (pfd.dwFlags & PFD_DRAW_TO_WINDOW) != 0 &&
            ((pfd.dwFlags & PFD_DOUBLEBUFFER) != 0) == wants.doubleBuffered &&
            (wants.anyAlpha || (pfd.cAlphaBits > 0) == wants.alpha) && (!wants.depth || pfd.cDepthBits > 0) &&
            (!wants.stencil || pfd.cStencilBits > 0) && (!wants.accum || pfd.cAccumBits > 0)) {
            if (out != nullptr) *out = pfd;
            return i;
        }
    }
    return 0;
}

void AppTest::Start(const Wants& wants) {
    // A null value deletes the variable from this process's environment.
    SetEnvironmentVariableA("KZGLSRVNAME", nullptr);
    machine_ = wants.machine;
    const bool alpha = (wants.buffers & kAlphaBuffer) != 0;
    // An area with right > left is used as given. The zero default instead takes the machine's
    // usual place for a kWidth x kHeight window.
    area_ = wants.area.right > wants.area.left ? wants.area : glmachines::WindowArea(machine_, kWidth, kHeight);
    vnx::miniport::MachineConfig cfg =
        glmachines::ConfigOf(machine_, alpha && !wants.alphaInHost, (wants.buffers & kStencilBuffer) != 0);
    // A scene that wants mip-maps gets a board that has them, on the
    // machines configured here (vnxsim's board stays as it boots).
    if ((wants.buffers & kMipmaps) != 0 && machine_.configured) cfg.boardConfig.flags |= BCF_MIPMAP;
    device_ = std::make_unique<vnx::engine::Device>(cfg);
    // An ASSERT here returns from Start only. TearDown's null and zero checks then cope with a
    // partly built test.
    ASSERT_TRUE(device_->load_driver());
    const vnxsim::MachineChoice& mode = machine_.choice;
    DEVMODEW dm = vnx::engine::DisplayMode(mode.width, mode.height, mode.bpp);
    ASSERT_TRUE(device_->enable_pdev(dm));
    ASSERT_TRUE(device_->enable_surface());
    // Errors raised while booting are discarded, so BoardErrors reports only what later calls
    // cause.
    board().take_errors();
    // The cases read pictures, errors and the summaries, never the packets:
    // the board keeps no copy of each (the summaries are kept regardless).
    board().set_recording(false);
    // Windows and GL calls made after this run in the application's process while as_ lives.
    // TearDown drops the scope before terminating the process.
    app_ = vnx::process::create("app");
    as_ = std::make_unique<vnx::process::Scope>(app_);
    hwnd_ = vnx::windows::create(area_);
    hdc_ = hwnd_ != nullptr ? GetDC(hwnd_) : nullptr;
    ASSERT_NE(hdc_, nullptr);
    if (wants.colourIndex) {
        // The server offers its colour-index formats only when told to offer
        // the table's whole count (as a control panel tells it).
        DescribePixelFormat(hdc_, 1, 0, nullptr);
        const ULONG words[] = {GLCMD_SETFORMATCOUNT, 0, 0, 0, 0, 64};
        // The escape's result is not checked. If it is refused, ChooseFormat finds no colour-index
        // format and the assert on format stops the test.
        ExtEscape(hdc_, OPENGL_CMD, sizeof words, reinterpret_cast<LPCSTR>(words), 0, nullptr);
    }
    // The first format of the pixel type with a depth buffer (or, for the
    // accumulation buffer, its bits) and the buffers wanted (alpha only when
    // wanted).
    FormatWants fw;
    fw.type = wants.colourIndex ? PFD_TYPE_COLORINDEX : PFD_TYPE_RGBA;
    fw.doubleBuffered = wants.doubleBuffered;
    fw.alpha = alpha;
    // Scenes that want accumulation drop the depth requirement, so a format with accumulation bits
    // and no depth buffer still qualifies.
    fw.depth = !wants.accum;
    fw.stencil = (wants.buffers & kStencilBuffer) != 0;
    fw.accum = wants.accum;
    const int format = ChooseFormat(hdc_, fw, &pfd_);
    ASSERT_NE(format, 0) << "no format with the buffers wanted among " << DescribePixelFormat(hdc_, 1, 0, nullptr);
    ASSERT_TRUE(SetPixelFormat(hdc_, format, nullptr));
    hglrc_ = wglCreateContext(hdc_);
    ASSERT_NE(hglrc_, nullptr);
    ASSERT_TRUE(wglMakeCurrent(hdc_, hglrc_));
    // The table is built only once the context is current.
    gl_ = System();
    // The application's calls reach this system's library, not OSMesa's
    // (both are loaded in this program).
    ASSERT_STREQ(reinterpret_cast<const char*>(gl_.GetString(GL_VENDOR)), "Trelwick Inc.");
    // The cover spans (150, 90) to (350, 240) of the window, which is 200 x 150, shifted into
    // desktop coordinates by the window's corner.
    if (wants.covered) Cover({{area_.left + 150, area_.top + 90, area_.left + 350, area_.top + 240}});
    if (wants.holes) {
        std::vector<RECTL> holes;
        for (const RECTL& h : kHoles)
            holes.push_back({area_.left + h.left, area_.top + h.top, area_.left + h.right, area_.top + h.bottom});
        Cover(holes);
    }
}

void AppTest::Cover(const std::vector<RECTL>& rcls) {
    other_ = vnx::process::create("other");
    vnx::process::Scope other(other_);
    // The other process's scope ends when Cover returns, so later calls run as the application
    // again. The assert stops at the first window that fails.
    for (const RECTL& rcl : rcls) ASSERT_NE(vnx::windows::create(rcl), nullptr);
}

std::vector<std::uint32_t> AppTest::Around() {
    // The surface is locked to find its frame buffer's place on the board (pid, x, y). Every path
    // after a successful lock unlocks it, and a failed lock gives an empty vector.
    SURFOBJ* pso = EngLockSurface(device_->hsurf());
    if (pso == nullptr) return {};
    const DFB* pdfb = reinterpret_cast<const DSURF*>(pso->dhsurf)->pdfb;
    // kMargin on every side: (256 + 48) x (192 + 48) = 304 x 240 pixels.
    const RECTL around = {area_.left - kMargin, area_.top - kMargin, area_.right + kMargin, area_.bottom + kMargin};
    std::vector<std::uint32_t> out = glmachines::WindowColours(board(), machine_, static_cast<std::uint16_t>(pdfb->pid),
                                                               pdfb->x, pdfb->y, around);
    EngUnlockSurface(pso);
    return out;
}

std::vector<bool> AppTest::Shown() {
    std::vector<bool> shown(static_cast<std::size_t>(kWidth) * kHeight, false);
    // Each visible rectangle is clipped to area_ and shifted into window coordinates; pixels in no
    // rectangle stay false. With the window at (100, 80), desktop pixel (101, 81) lands at index 1
    // * 256 + 1 = 257.
    for (const RECTL& r : vnx::windows::visible_region(hwnd_))
        for (LONG y = std::max(r.top, area_.top); y < std::min(r.bottom, area_.bottom); ++y)
            for (LONG x = std::max(r.left, area_.left); x < std::min(r.right, area_.right); ++x)
                shown[static_cast<std::size_t>((y - area_.top) * kWidth + (x - area_.left))] = true;
    return shown;
}

void AppTest::TearDown() {
    if (hglrc_ != nullptr) {
        // The context stops being current before it is deleted.
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(hglrc_);
    }
    // The driver and the server are unloaded while the device context still exists. The scope goes
    // before the processes, and the device goes last.
    vnx::opengl32::unload_driver();
    if (hdc_ != nullptr) ExtEscape(hdc_, ESC_UNLOADGLSERVER, 0, nullptr, 0, nullptr);
    as_.reset();
    if (other_ != 0) vnx::process::terminate(other_);
    if (app_ != 0) vnx::process::terminate(app_);
    device_.reset();
    vnx::debug::clear();
}

std::vector<std::uint32_t> AppTest::Picture() {
    SURFOBJ* pso = EngLockSurface(device_->hsurf());
    if (pso == nullptr) return {};
    const DFB* pdfb = reinterpret_cast<const DSURF*>(pso->dhsurf)->pdfb;
    std::vector<std::uint32_t> out =
        glmachines::WindowColours(board(), machine_, static_cast<std::uint16_t>(pdfb->pid), pdfb->x, pdfb->y, area_);
    EngUnlockSurface(pso);
    return out;
}

std::vector<std::uint32_t> AppTest::Screen() {
    SURFOBJ* pso = EngLockSurface(device_->hsurf());
    if (pso == nullptr) return {};
    const DFB* pdfb = reinterpret_cast<const DSURF*>(pso->dhsurf)->pdfb;
    // Reads the whole display mode, width x height, from the frame buffer's origin, not just the
    // window.
    std::vector<std::uint32_t> out = board().read_rgb(0, static_cast<std::uint16_t>(pdfb->pid), pdfb->x, pdfb->y,
                                                      static_cast<LONG>(machine_.choice.width),
                                                      static_cast<LONG>(machine_.choice.height));
    EngUnlockSurface(pso);
    return out;
}

std::string AppTest::BoardErrors() {
    std::string errors;
    // The errors are taken, as Start's call relies on to discard those raised while booting, so a
    // second call reports only newer ones.
    for (const vnx::board::BoardError& e : board().take_errors()) errors += e.message + "\n";
    return errors;
}

std::string AppTest::SeamsIn(const std::string& said) {
    static const char* const kHarmless[] = {"_NStereoPages"};
    static const std::string kMark = ": not available yet";
    std::string out;
    // Each search starts one past the last mark found. The name runs from the start of the mark's
    // line to the mark: "foo: not available yet" gives "foo". Harmless names and names already
    // listed are dropped, and the rest are joined by ", ".
    for (std::size_t at = said.find(kMark); at != std::string::npos; at = said.find(kMark, at + 1)) {
        const std::size_t from = said.rfind('\n', at);
        const std::size_t start = from == std::string::npos ? 0 : from + 1;
        const std::string name = said.substr(start, at - start);
        bool harmless = false;
        for (const char* h : kHarmless) harmless = harmless || name == h;
        if (!harmless && out.find(name) == std::string::npos) out += (out.empty() ? "" : ", ") + name;
    }
    return out;
}

void WindowCoordinates(const Gl& gl) {
    gl.Viewport(0, 0, kWidth, kHeight);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    // One unit maps to one pixel, y up, over a viewport covering the whole window.
    gl.Ortho(0, kWidth, 0, kHeight, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
}

void Pixels(const Gl& gl) {
    WindowCoordinates(gl);
    gl.ClearColor(0.0f, 0.0f, 0.25f, 0.0f);
    gl.ClearDepth(1.0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void AppPictures::MatchesReference() {
    const Scene& scene = this->scene();
    if (scene.fault != nullptr) GTEST_SKIP() << scene.name << ": known fault: " << scene.fault;
    if (const std::string why = MachineSkip(scene, machine()); !why.empty())
        GTEST_SKIP() << scene.name << " on " << machine().name << ": " << why;
    // The reference is the scene's whatever the machine: drawn once, for the
    // first machine that draws the scene.
    static std::map<std::string, std::vector<std::uint32_t>> references;
    const std::string key = glmachines::CurrentSuite() + "/" + scene.name;
    if (references.count(key) == 0) {
        // The reference has alpha only when the scene wants the alpha buffer, the same buffer the
        // board's format gets.
        Reference mesa((scene.buffers & kAlphaBuffer) != 0);
        ASSERT_TRUE(mesa.ok()) << mesa.error();
        scene.draw(mesa.gl());
        ASSERT_EQ(mesa.gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
        references[key] = mesa.Picture();
    }
    // The reference is copied because pixels hidden by the cover are overwritten below.
    std::vector<std::uint32_t> reference = references[key];
    vnx::debug::clear();
    const bool covered = scene.covered || scene.holes;
    // The before pictures are read only for covered windows, and before the scene draws.
    const std::vector<std::uint32_t> before = covered ? Picture() : std::vector<std::uint32_t>{};
    const std::vector<std::uint32_t> aroundBefore = covered ? Around() : std::vector<std::uint32_t>{};
    scene.draw(gl_);
    EXPECT_EQ(gl_.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    gl_.Finish();
    if (covered) {
        // Nor does a pixel next to the window change.
        const std::vector<std::uint32_t> aroundAfter = Around();
        ASSERT_EQ(aroundAfter.size(), aroundBefore.size());
        const int cx = kWidth + 2 * kMargin;
        int outside = 0;
        for (std::size_t i = 0; i < aroundAfter.size(); ++i) {
            // Index i is row * cx + column, shifted by the margin; i = 0 gives (-24, -24). Only
            // the first five changes are reported, but outside counts them all.
            const int x = static_cast<int>(i) % cx - kMargin, y = static_cast<int>(i) / cx - kMargin;
            const bool inWindow = x >= 0 && x < kWidth && y >= 0 && y < kHeight;
            if (!inWindow && aroundAfter[i] != aroundBefore[i] && outside++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " (window coordinates) outside the window changed";
        }
        EXPECT_EQ(outside, 0) << "pixels drawn outside the window";
        // What the other window covers keeps what it held; what shows is
        // compared with the reference.
        const std::vector<bool> shown = Shown();
        const std::vector<std::uint32_t> after = Picture();
        ASSERT_EQ(after.size(), reference.size());
        int drawnOver = 0, hidden = 0;
        // A hidden pixel must keep its earlier colour. It is copied into the reference so that the
        // final comparison ignores it.
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (shown[i]) continue;
            ++hidden;
            if (after[i] != before[i]) ++drawnOver;
            reference[i] = after[i];
        }
        // At least one pixel must be hidden, which shows the cover took effect.
        EXPECT_GT(hidden, 0);
        EXPECT_EQ(drawnOver, 0) << "pixels drawn under the other application's window";
    }
    const std::string said = vnx::debug::take();
    const std::string seams = SeamsIn(said);
    // A scene that reaches the server's seams is skipped only after the cover checks, and before
    // board errors are read.
    if (!seams.empty()) GTEST_SKIP() << scene.name << " reaches the server's seams " << seams;
    EXPECT_EQ(BoardErrors(), "");
    // A state the driver draws is never one its own parts disagree on: the
    // server says so with a programmer-error line before it falls back.
    EXPECT_EQ(said.find("PROGRAMMER ERROR"), std::string::npos) << said;
    const glmachines::Extra more = ToleranceOf(scene, machine());
    EXPECT_TRUE(vnx::glref::same_picture(std::string("app-") + machine().name + "-" + scene.name, reference,
                                         Picture(), kWidth, kHeight,
                                         glmachines::Allowed(machine(), scene.tolerance, more.steps),
                                         scene.outliers + more.outliers))
        << scene.why << (more.why.empty() ? "" : "; on " + std::string(machine().name) + ": " + more.why) << "\n"
        << said;
    // Each rasterizer must have executed every packet sent to it.
    for (int r = 0; r < board().rasterizers(); ++r) EXPECT_EQ(board().summary(r).unexecuted, 0u) << "rasterizer " << r;
}

TEST_P(AppPictures, MatchesReference) { MatchesReference(); }

ReadDiffs DiffsOf(const std::vector<GLubyte>& got, const std::vector<GLubyte>& want, int x0, int y0, int width,
                  int channels, const std::vector<int>& tolerance) {
    ReadDiffs d;
    std::ostringstream first;
    // Only the shorter vector's length is compared. tolerance needs an entry for each of the
    // `channels` channels.
    const std::size_t n = std::min(got.size(), want.size());
    for (std::size_t k = 0; k < n; ++k) {
        // k is the byte index, c its channel and p its pixel. With channels 4 and width 10, k = 45
        // gives c = 1 and p = 11, reported as (x0 + 1, y0 + 1)[1].
        const int c = static_cast<int>(k % static_cast<std::size_t>(channels));
        if (std::abs(int{got[k]} - int{want[k]}) <= tolerance[static_cast<std::size_t>(c)]) continue;
        // count keeps rising past six, but the text stops after six.
        if (++d.count > 6) continue;
        const std::size_t p = k / static_cast<std::size_t>(channels);
        first << " (" << x0 + static_cast<int>(p % static_cast<std::size_t>(width)) << ", "
              << y0 + static_cast<int>(p / static_cast<std::size_t>(width)) << ")";
        if (channels > 1) first << "[" << c << "]";
        first << ": " << int{got[k]} << " instead of " << int{want[k]} << ";";
    }
    d.first = first.str();
    return d;
}

std::string AppRowName(const ::testing::TestParamInfo<std::tuple<Machine, Scene>>& info) {
    // The machine's name, then the scene's, joined by "_".
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

}  // namespace glapp_tests
