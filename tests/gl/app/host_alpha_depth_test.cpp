// An alpha buffer in host memory beside a depth buffer on the board: a
// fragment stores its alpha only where it passes the depth test. A near
// quad is drawn first, then a far primitive across it and across the
// cleared far end (polygons filled and outlined, thin and wide lines,
// points of one and more pixels), with and without blending; the alpha
// buffer is read back with glReadPixels(GL_ALPHA) and compared with
// OSMesa's; so is the alpha pixel rectangles store there (drawn images of
// RGBA and RGB, copies, bitmaps), under the depth test and without it,
// under the alpha test (a fragment that fails it stores none), and
// blended into it once where a row meets several clip rectangles.
// Pixel rectangles drawn and copied at a far raster position
// across a near quad fail the depth test there, in windows with and
// without an alpha buffer on the board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_gl.h"
#include "platform/debug.h"

namespace glapp_tests {
namespace host_alpha_depth_test {
namespace {

enum Far { kQuad, kOutline, kLine, kWideLine, kPoints, kWidePoints };

struct FarRow {
    const char* name;
    Far far;
    bool blend = false;
};

const FarRow kRows[] = {
    {"Quad", kQuad},
    {"QuadBlended", kQuad, true},
    {"Outline", kOutline},
    {"Line", kLine},
    {"LineBlended", kLine, true},
    {"WideLine", kWideLine},
    {"Points", kPoints},
    {"PointsBlended", kPoints, true},
    {"WidePoints", kWidePoints},
};

// The rectangle read back: the near quad (20..60) and the far primitive's
// part over the cleared depth beyond it.
constexpr int kRead = 16, kReadSize = 72;
constexpr float kNearZ = 0.5f, kFarZ = -0.5f;  // window depths 0.25 and 0.75

void DrawFar(const Gl& gl, Far far) {
    gl.Color4f(0.3f, 0.9f, 0.6f, 0.9f);
    switch (far) {
        case kQuad:
        case kOutline:
        {
            // An outline's edges run through pixel centres.
            const float o = far == kOutline ? 0.5f : 0.0f;
            if (far == kOutline) gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            gl.Begin(GL_QUADS);
            gl.Vertex3f(40 + o, 30 + o, kFarZ), gl.Vertex3f(80 + o, 30 + o, kFarZ);
            gl.Vertex3f(80 + o, 70 + o, kFarZ), gl.Vertex3f(40 + o, 70 + o, kFarZ);
            gl.End();
            gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            break;
        }
        case kLine:
        case kWideLine:
            gl.LineWidth(far == kWideLine ? 3.0f : 1.0f);
            gl.Begin(GL_LINES);
            gl.Vertex3f(24.5f, 40.5f, kFarZ), gl.Vertex3f(84.5f, 40.5f, kFarZ);
            gl.Vertex3f(30.5f, 24.5f, kFarZ), gl.Vertex3f(70.5f, 80.5f, kFarZ);
            gl.End();
            gl.LineWidth(1.0f);
            break;
        case kPoints:
        case kWidePoints:
            gl.PointSize(far == kWidePoints ? 4.0f : 1.0f);
            gl.Begin(GL_POINTS);
            for (int i = 0; i < 8; ++i) gl.Vertex3f(26.5f + 7 * i, 44.5f - 2 * i, kFarZ);
            gl.End();
            gl.PointSize(1.0f);
            break;
    }
}

// Clears (alpha 0.25, depth far), draws the near quad (alpha 0.5) and the
// row's far primitive under GL_LESS.
void Draw(const Gl& gl, const FarRow& r) {
    Pixels(gl);
    gl.ClearColor(0.2f, 0.4f, 0.6f, 0.25f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    if (r.blend) {
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    gl.Color4f(0.9f, 0.2f, 0.3f, 0.5f);
    gl.Begin(GL_QUADS);
    gl.Vertex3f(20, 20, kNearZ), gl.Vertex3f(60, 20, kNearZ), gl.Vertex3f(60, 60, kNearZ), gl.Vertex3f(20, 60, kNearZ);
    gl.End();
    DrawFar(gl, r.far);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_DEPTH_TEST);
}

std::vector<GLubyte> AlphaOf(const Gl& gl) {
    std::vector<GLubyte> a(static_cast<std::size_t>(kReadSize) * kReadSize, 0xA5);
    gl.ReadPixels(kRead, kRead, kReadSize, kReadSize, GL_ALPHA, GL_UNSIGNED_BYTE, a.data());
    return a;
}

// One board of 8 MB at 800x600, 32 bits a pixel: a window's buffers fill
// the page slots beside the screen, and its alpha buffer is made in host
// memory.
class HostAlphaDepthTest : public AppTest {
  protected:
    Wants Wanted() const override {
        return {glmachines::kSolo800, kAlphaBuffer};
    }
};

// Each row's alpha as OSMesa's within one level: the near quad's where the
// far primitive fails the depth test, the far one's where it passes.
TEST_F(HostAlphaDepthTest, RejectedFragmentsKeepTheAlpha) {
    std::vector<std::vector<GLubyte>> want;
    {
        Reference mesa;
        ASSERT_TRUE(mesa.ok()) << mesa.error();
        for (const FarRow& r : kRows) {
            Draw(mesa.gl(), r);
            want.push_back(AlphaOf(mesa.gl()));
        }
        ASSERT_EQ(mesa.gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    vnx::debug::clear();
    const Gl& gl = gl_;
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const FarRow& r = kRows[i];
        Draw(gl, r);
        const std::vector<GLubyte> got = AlphaOf(gl);
        const ReadDiffs d = DiffsOf(got, want[i], kRead, kRead, kReadSize, 1, {1});
        EXPECT_EQ(d.count, 0) << r.name << ": " << d.count << " pixels" << d.first;
    }
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    gl.Finish();
    EXPECT_EQ(BoardErrors(), "");
}


// --- pixel rectangles into the host alpha buffer ---------------------------------------------

enum HostPixelOp { kHostRgba, kHostRgb, kHostCopy, kHostBitmap };

struct HostPixelRow {
    const char* name;
    HostPixelOp op;
    GLubyte alpha = 255;      // the image's alpha (RGBA images)
    bool dither = false;
    bool depth = false;       // the depth test on (GL_LESS)
    bool nearImage = false;   // the quad far and the rectangle near, else the reverse
    bool blend = false;       // blending (by sf and df)
    GLenum sf = GL_SRC_ALPHA, df = GL_ONE_MINUS_SRC_ALPHA;
    GLenum alphaFunc = GL_ALWAYS;  // the alpha test against 0.5, off for GL_ALWAYS
    GLubyte oddAlpha = 0;          // RGBA images: the alpha of every other column instead, when not 0
};

const HostPixelRow kHostPixelRows[] = {
    {"Rgba128", kHostRgba, 128},
    {"Rgba255", kHostRgba, 255},
    {"Rgba128Dithered", kHostRgba, 128, true},
    {"Rgba128Blended", kHostRgba, 128, false, false, false, true},
    {"Rgb", kHostRgb},
    {"RgbDithered", kHostRgb, 255, true},
    {"Rgba128FarImage", kHostRgba, 128, false, true},
    {"Rgba128NearImage", kHostRgba, 128, true, true, true},
    {"RgbFarImage", kHostRgb, 255, false, true},
    {"Copy", kHostCopy},
    {"CopyBlended", kHostCopy, 255, false, false, false, true},
    {"CopyFarImage", kHostCopy, 255, false, true},
    {"CopyNearImage", kHostCopy, 255, false, true, true},
    {"Bitmap", kHostBitmap},
    {"BitmapFarImage", kHostBitmap, 255, false, true},
    {"BitmapNearImage", kHostBitmap, 255, false, true, true},
    // Factors that read the destination alpha from the host buffer.
    {"Rgba128DstAlpha", kHostRgba, 128, false, false, false, true, GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA},
    {"RgbDstAlphaSaturate", kHostRgb, 255, false, false, false, true, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_DST_ALPHA},
    {"CopyDstAlpha", kHostCopy, 255, false, false, false, true, GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {"CopyDstAlphaNearImage", kHostCopy, 255, false, true, true, true, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA},
    {"BitmapDstAlpha", kHostBitmap, 255, false, false, false, true, GL_SRC_ALPHA, GL_DST_ALPHA},
    // Fragments that fail the alpha test store no alpha: columns of alpha
    // 200 pass and of 40 fail; the copy's source (0.8), an RGB image (1) and
    // the bitmap's raster colour (0.6) fail GL_LESS.
    {.name = "RgbaAlphaTested", .op = kHostRgba, .alpha = 200, .alphaFunc = GL_GREATER, .oddAlpha = 40},
    {.name = "RgbaAlphaTestedDithered", .op = kHostRgba, .alpha = 200, .dither = true, .alphaFunc = GL_GREATER,
     .oddAlpha = 40},
    {.name = "RgbaAlphaTestedBlended", .op = kHostRgba, .alpha = 200, .blend = true, .alphaFunc = GL_GREATER,
     .oddAlpha = 40},
    {.name = "RgbaAlphaTestedFarImage", .op = kHostRgba, .alpha = 200, .depth = true, .alphaFunc = GL_GREATER,
     .oddAlpha = 40},
    {.name = "RgbAlphaTested", .op = kHostRgb, .alphaFunc = GL_LESS},
    {.name = "CopyAlphaTested", .op = kHostCopy, .alphaFunc = GL_LESS},
    {.name = "CopyAlphaTestedBlended", .op = kHostCopy, .blend = true, .alphaFunc = GL_LESS},
    {.name = "BitmapAlphaTested", .op = kHostBitmap, .alphaFunc = GL_LESS},
    {.name = "BitmapAlphaTestedNearImage", .op = kHostBitmap, .depth = true, .nearImage = true, .alphaFunc = GL_LESS},
};

// Clears (alpha 0.25, depth far), draws a quad (alpha 0.4) and the row's
// 24 x 24 rectangle across its corner: an image, a copy of a square drawn
// beside the read rectangle (alpha 0.8), or a bitmap in a raster colour of
// alpha 0.6; blended rows blend the rectangle over what is there.
void DrawHostPixelRow(const Gl& gl, const HostPixelRow& r) {
    Pixels(gl);
    if (r.dither) gl.Enable(GL_DITHER);
    else gl.Disable(GL_DITHER);
    gl.ClearColor(0.2f, 0.4f, 0.6f, 0.25f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Color4f(0.1f, 0.8f, 0.5f, 0.8f);
    gl.Rectf(150, 40, 174, 64);  // the copy's source
    if (r.depth) {
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LESS);
    }
    const float quadZ = r.nearImage ? kFarZ : kNearZ, imageZ = r.nearImage ? kNearZ : kFarZ;
    gl.Color4f(0.9f, 0.2f, 0.3f, 0.4f);
    gl.Begin(GL_QUADS);
    gl.Vertex3f(20, 20, quadZ), gl.Vertex3f(60, 20, quadZ), gl.Vertex3f(60, 60, quadZ), gl.Vertex3f(20, 60, quadZ);
    gl.End();
    gl.Color4f(0.7f, 0.3f, 0.9f, 0.6f);
    gl.RasterPos3f(48, 36, imageZ);
    if (r.blend) {
        gl.Enable(GL_BLEND);
        gl.BlendFunc(r.sf, r.df);
    }
    if (r.alphaFunc != GL_ALWAYS) {
        gl.Enable(GL_ALPHA_TEST);
        gl.AlphaFunc(r.alphaFunc, 0.5f);
    }
    switch (r.op) {
        case kHostCopy:
            gl.CopyPixels(150, 40, 24, 24, GL_COLOR);
            break;
        case kHostBitmap:
        {
            std::vector<GLubyte> bits(3 * 24);
            for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = i / 3 % 2 ? 0xF0 : 0x3C;
            gl.Bitmap(24, 24, 0, 0, 0, 0, bits.data());
            break;
        }
        default:
        {
            const int n = r.op == kHostRgba ? 4 : 3;
            std::vector<GLubyte> image(24 * 24 * n);
            for (std::size_t i = 0; i < image.size(); ++i) {
                const GLubyte alpha = r.oddAlpha != 0 && i / 4 % 2 != 0 ? r.oddAlpha : r.alpha;
                image[i] = static_cast<GLubyte>(n == 4 && i % 4 == 3 ? alpha : 60 + i % 5 * 40);
            }
            gl.DrawPixels(24, 24, n == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, image.data());
            break;
        }
    }
    gl.Disable(GL_ALPHA_TEST);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_DEPTH_TEST);
    gl.Enable(GL_DITHER);
}

// OSMesa's alpha of the read rectangle after each row of kHostPixelRows;
// empty (a failure added) without OSMesa.
std::vector<std::vector<GLubyte>> HostPixelReference() {
    std::vector<std::vector<GLubyte>> want;
    Reference mesa;
    EXPECT_TRUE(mesa.ok()) << mesa.error();
    if (!mesa.ok()) return want;
    mesa.gl().PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (const HostPixelRow& r : kHostPixelRows) {
        DrawHostPixelRow(mesa.gl(), r);
        want.push_back(AlphaOf(mesa.gl()));
    }
    EXPECT_EQ(mesa.gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
    return want;
}

// Each passing fragment of a drawn, copied or bitmap rectangle stores its
// alpha in the host alpha buffer, as OSMesa's within a level and a half;
// where the depth test rejects it the quad's alpha stays.
TEST_F(HostAlphaDepthTest, PixelRectanglesStoreTheirAlpha) {
    const std::vector<std::vector<GLubyte>> want = HostPixelReference();
    ASSERT_EQ(want.size(), std::size(kHostPixelRows));
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (std::size_t i = 0; i < std::size(kHostPixelRows); ++i) {
        DrawHostPixelRow(gl_, kHostPixelRows[i]);
        const std::vector<GLubyte> got = AlphaOf(gl_);
        const ReadDiffs d = DiffsOf(got, want[i], kRead, kRead, kReadSize, 1, {1});
        EXPECT_EQ(d.count, 0) << kHostPixelRows[i].name << ": " << d.count << " pixels" << d.first;
    }
    EXPECT_EQ(gl_.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    gl_.Finish();
    EXPECT_EQ(BoardErrors(), "");
}

// The read rectangle's colours and alpha, four bytes a pixel.
std::vector<GLubyte> RgbaOf(const Gl& gl) {
    std::vector<GLubyte> a(static_cast<std::size_t>(kReadSize) * kReadSize * 4, 0xA5);
    gl.ReadPixels(kRead, kRead, kReadSize, kReadSize, GL_RGBA, GL_UNSIGNED_BYTE, a.data());
    return a;
}

// Draws the blended rows of kHostPixelRows on the board and by OSMesa and
// compares the read rectangle's colours, each channel within its
// tolerance.
void ExpectBlendedRowsAsReference(const Gl& gl, const std::vector<int>& tolerance) {
    std::vector<std::vector<GLubyte>> want;
    {
        Reference mesa;
        ASSERT_TRUE(mesa.ok()) << mesa.error();
        mesa.gl().PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (const HostPixelRow& r : kHostPixelRows) {
            if (!r.blend) continue;
            DrawHostPixelRow(mesa.gl(), r);
            want.push_back(RgbaOf(mesa.gl()));
        }
        ASSERT_EQ(mesa.gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::size_t k = 0;
    for (const HostPixelRow& r : kHostPixelRows) {
        if (!r.blend) continue;
        DrawHostPixelRow(gl, r);
        const ReadDiffs d = DiffsOf(RgbaOf(gl), want[k++], kRead, kRead, kReadSize, 4, tolerance);
        EXPECT_EQ(d.count, 0) << r.name << ": " << d.count << " channels" << d.first;
    }
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The colours of the blended rows, as OSMesa's within two levels: the
// factors that read the destination alpha take it from the host buffer.
TEST_F(HostAlphaDepthTest, PixelRectanglesBlendWithTheHostAlpha) {
    ExpectBlendedRowsAsReference(gl_, {2, 2, 2, 2});
    gl_.Finish();
    EXPECT_EQ(BoardErrors(), "");
}

// The same blended rows at 16 and 8 bits a pixel, whose windows' alpha
// buffers lie in host memory too: the destination colour is read as the
// buffer stores it at that depth, and the blend's sum stored (dithered) at
// that depth. Each channel as OSMesa's within a step of the depth.
class HostAlphaLowDepthTest : public AppTest, public ::testing::WithParamInterface<glmachines::Machine> {
  protected:
    Wants Wanted() const override { return {GetParam(), kAlphaBuffer}; }
};

TEST_P(HostAlphaLowDepthTest, PixelRectanglesBlendWithTheHostAlpha) {
    const glmachines::Steps steps = glmachines::StepsOf(GetParam().bpp());
    ExpectBlendedRowsAsReference(gl_, {steps.red + 2, steps.green + 2, steps.blue + 2, 2});
    gl_.Finish();
    EXPECT_EQ(BoardErrors(), "");
}

INSTANTIATE_TEST_SUITE_P(Machines, HostAlphaLowDepthTest,
                         ::testing::Values(glmachines::kSolo16At1280, glmachines::kSolo8At1024),
                         [](const ::testing::TestParamInfo<glmachines::Machine>& i) { return std::string(i.param.name); });

// --- pixel rectangles across the clip list ----------------------------------------------------

// The window under kHoles: a row that passes beside a hole meets two or
// three rectangles of its clip list, and is drawn once for each.
class HostAlphaHolesTest : public AppTest {
  protected:
    Wants Wanted() const override { return {glmachines::kSolo800, kAlphaBuffer, false, false, true}; }
};

// Rows 124..159 pass beside the first hole (x 40..90) and the third (from
// x 210); the read square left of them shows.
constexpr int kHolesX = 8, kHolesY = 124, kHolesW = 240, kHolesH = 36, kHolesRead = 32;

// Clears (alpha 0.25), then blends (source alpha, one minus source alpha) a
// 240 x 36 rectangle across the rows beside the holes: an image of alpha
// 0.5, a copy of a band drawn below (alpha 0.8), or a bitmap of set and
// clear bytes in a raster colour of alpha 0.6.
void DrawAcrossHoles(const Gl& gl, HostPixelOp op) {
    Pixels(gl);
    gl.ClearColor(0.2f, 0.4f, 0.6f, 0.25f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Color4f(0.1f, 0.8f, 0.5f, 0.8f);
    gl.Rectf(kHolesX, 0, kHolesX + kHolesW, kHolesH);  // the copy's source
    gl.Color4f(0.7f, 0.3f, 0.9f, 0.6f);
    gl.RasterPos2f(kHolesX, kHolesY);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    switch (op) {
        case kHostCopy:
            gl.CopyPixels(kHolesX, 0, kHolesW, kHolesH, GL_COLOR);
            break;
        case kHostBitmap:
        {
            std::vector<GLubyte> bits(static_cast<std::size_t>(kHolesW / 8) * kHolesH);
            for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = i % 2 ? 0xFF : 0x0F;
            gl.Bitmap(kHolesW, kHolesH, 0, 0, 0, 0, bits.data());
            break;
        }
        default:
        {
            std::vector<GLubyte> image(static_cast<std::size_t>(kHolesW) * kHolesH * 4);
            for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<GLubyte>(i % 4 == 3 ? 128 : 60 + i % 5 * 40);
            gl.DrawPixels(kHolesW, kHolesH, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
            break;
        }
    }
    gl.Disable(GL_BLEND);
}

// Each fragment blends its alpha into the host alpha buffer once, however
// many clip rectangles its row meets: the stored alpha as OSMesa's within a
// level and a half.
TEST_F(HostAlphaHolesTest, RowsAcrossClipRectanglesBlendOnce) {
    const struct {
        const char* name;
        HostPixelOp op;
    } rows[] = {{"DrawPixels", kHostRgba}, {"CopyPixels", kHostCopy}, {"Bitmap", kHostBitmap}};
    auto alphaOf = [](const Gl& gl) {
        std::vector<GLubyte> a(static_cast<std::size_t>(kHolesRead) * kHolesH, 0xA5);
        gl.ReadPixels(kHolesX, kHolesY, kHolesRead, kHolesH, GL_ALPHA, GL_UNSIGNED_BYTE, a.data());
        return a;
    };
    std::vector<std::vector<GLubyte>> want;
    {
        Reference mesa;
        ASSERT_TRUE(mesa.ok()) << mesa.error();
        mesa.gl().PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (const auto& r : rows) {
            DrawAcrossHoles(mesa.gl(), r.op);
            want.push_back(alphaOf(mesa.gl()));
        }
    }
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        DrawAcrossHoles(gl_, rows[i].op);
        const ReadDiffs d = DiffsOf(alphaOf(gl_), want[i], kHolesX, kHolesY, kHolesRead, 1, {1});
        EXPECT_EQ(d.count, 0) << rows[i].name << ": " << d.count << " pixels" << d.first;
    }
    EXPECT_EQ(gl_.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    gl_.Finish();
    EXPECT_EQ(BoardErrors(), "");
}

// The same window under a small window of another application inside the
// rectangles (window pixels 60..69 x 140..149, GL rows 42..51): the rows
// of the rectangles it crosses are drawn in a pass for each of their
// visible pieces.
class HostAlphaCoveredTest : public HostAlphaDepthTest {
  protected:
    void SetUp() override {
        HostAlphaDepthTest::SetUp();
        if (!HasFatalFailure()) Cover({{area_.left + 60, area_.top + 140, area_.left + 70, area_.top + 150}});
    }
};

// Every visible pixel of the rectangles stores its alpha once, blended or
// not, as in a window that shows whole: a blend is not taken again for each
// piece of a row. What the other window covers is not compared (GL leaves
// it undefined).
TEST_F(HostAlphaCoveredTest, PixelRectanglesStoreTheirAlphaOnce) {
    const std::vector<std::vector<GLubyte>> want = HostPixelReference();
    ASSERT_EQ(want.size(), std::size(kHostPixelRows));
    const std::vector<bool> shown = Shown();
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (std::size_t i = 0; i < std::size(kHostPixelRows); ++i) {
        DrawHostPixelRow(gl_, kHostPixelRows[i]);
        const std::vector<GLubyte> got = AlphaOf(gl_);
        std::vector<GLubyte> expected = want[i];
        int hidden = 0;
        for (std::size_t p = 0; p < expected.size(); ++p) {
            const int x = kRead + static_cast<int>(p) % kReadSize, y = kRead + static_cast<int>(p) / kReadSize;
            if (shown[static_cast<std::size_t>((kHeight - 1 - y) * kWidth + x)]) continue;
            expected[p] = got[p];
            ++hidden;
        }
        EXPECT_EQ(hidden, 100);
        const ReadDiffs d = DiffsOf(got, expected, kRead, kRead, kReadSize, 1, {1});
        EXPECT_EQ(d.count, 0) << kHostPixelRows[i].name << ": " << d.count << " pixels" << d.first;
    }
    EXPECT_EQ(gl_.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    gl_.Finish();
    EXPECT_EQ(BoardErrors(), "");
}

// --- pixel rectangles under the depth test ---------------------------------------------------

enum PixelPath { kDrawRgba, kDrawRgb, kCopy };

struct PixelRow {
    const char* name;
    PixelPath path;
    bool blend = false;
};

const PixelRow kPixelRows[] = {
    {"DrawRgba", kDrawRgba},
    {"DrawRgbaBlended", kDrawRgba, true},
    {"DrawRgb", kDrawRgb},
    {"Copy", kCopy},
    {"CopyBlended", kCopy, true},
};

// The near quad, then a 24 x 24 rectangle at the raster position's far
// depth across its corner: drawn from an image, or copied from a square
// drawn beside the read rectangle.
void DrawPixelRow(const Gl& gl, const PixelRow& r) {
    Pixels(gl);
    gl.ClearColor(0.2f, 0.4f, 0.6f, 0.25f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Color4f(0.1f, 0.8f, 0.5f, 0.8f);
    gl.Rectf(150, 40, 174, 64);  // the copy's source, depth test off
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    if (r.blend) {
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    gl.Color4f(0.9f, 0.2f, 0.3f, 0.5f);
    gl.Begin(GL_QUADS);
    gl.Vertex3f(20, 20, kNearZ), gl.Vertex3f(60, 20, kNearZ), gl.Vertex3f(60, 60, kNearZ), gl.Vertex3f(20, 60, kNearZ);
    gl.End();
    // The raster colour's alpha is not the pixels': an image without alpha
    // has 1.
    gl.Color4f(1, 1, 1, 0.3f);
    gl.RasterPos3f(48, 36, kFarZ);
    if (r.path == kCopy) {
        gl.CopyPixels(150, 40, 24, 24, GL_COLOR);
    } else {
        const int n = r.path == kDrawRgba ? 4 : 3;
        std::vector<GLubyte> image(24 * 24 * n);
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<GLubyte>(n == 4 && i % 4 == 3 ? 200 : 60 + i % 5 * 40);
        gl.DrawPixels(24, 24, n == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, image.data());
    }
    gl.Disable(GL_BLEND);
    gl.Disable(GL_DEPTH_TEST);
}

// A window with an alpha buffer on the board, and one without.
class PixelDepthTest : public AppTest, public ::testing::WithParamInterface<bool> {
  protected:
    Wants Wanted() const override { return {glmachines::kSolo32, GetParam() ? unsigned{kAlphaBuffer} : 0u}; }
};

// The rectangle's pixels behind the near quad fail the depth test: the
// quad's colour (and alpha) stay there, as OSMesa has them within two
// levels; past the quad the rectangle is drawn.
TEST_P(PixelDepthTest, FarPixelsFailTheDepthTest) {
    const bool alpha = GetParam();
    std::vector<std::vector<GLubyte>> want;
    {
        Reference mesa(alpha);
        ASSERT_TRUE(mesa.ok()) << mesa.error();
        mesa.gl().PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (const PixelRow& r : kPixelRows) {
            DrawPixelRow(mesa.gl(), r);
            want.push_back(RgbaOf(mesa.gl()));
        }
    }
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (std::size_t i = 0; i < std::size(kPixelRows); ++i) {
        DrawPixelRow(gl_, kPixelRows[i]);
        const std::vector<GLubyte> got = RgbaOf(gl_);
        const ReadDiffs d = DiffsOf(got, want[i], kRead, kRead, kReadSize, 4, {2, 2, 2, 2});
        EXPECT_EQ(d.count, 0) << kPixelRows[i].name << (alpha ? " with" : " without") << " an alpha buffer: " << d.count
                              << " channels" << d.first;
    }
    EXPECT_EQ(gl_.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    gl_.Finish();
    EXPECT_EQ(BoardErrors(), "");
}

INSTANTIATE_TEST_SUITE_P(AlphaBuffer, PixelDepthTest, ::testing::Bool());

}  // namespace
}  // namespace host_alpha_depth_test
}  // namespace glapp_tests
