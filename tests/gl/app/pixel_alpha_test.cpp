// The alpha buffer under the pixel paths: every way a pixel rectangle's
// fragments reach the colour buffer without blending stores their alpha
// (glDrawPixels of each colour format, dithered and not, zoomed;
// glCopyPixels of colour, which carries the source's alpha; glBitmap, the
// raster colour's alpha), and a colour mask with alpha off keeps the
// buffer's alpha while one with alpha on writes it. Each row runs on the
// machine and through OSMesa and the alpha buffer is read back with
// glReadPixels(GL_ALPHA).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "app_gl.h"
#include "platform/debug.h"

namespace glapp_tests {
namespace pixel_alpha_test {
namespace {

enum Path { kDraw, kCopy, kBitmap };

struct AlphaRow {
    const char* name;
    Path path;
    GLenum format = GL_RGBA;  // kDraw: the image's format
    GLenum type = GL_UNSIGNED_BYTE;
    bool dither = true;
    float zoomX = 1, zoomY = 1;
    std::array<GLboolean, 4> mask{GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    // kDraw: the current alpha the raster position takes (an image's colours
    // replace it); kBitmap: the current alpha given after the raster position
    // (the bitmap keeps the raster colour's).
    float rasterAlpha = 1;
};

constexpr std::array<GLboolean, 4> kNoAlpha{GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE};
constexpr std::array<GLboolean, 4> kNoGreen{GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE};

const AlphaRow kRows[] = {
    {"Rgba", kDraw},
    {"RgbaNoDither", kDraw, GL_RGBA, GL_UNSIGNED_BYTE, false},
    {"RgbaFloat", kDraw, GL_RGBA, GL_FLOAT},
    {"RgbaShort", kDraw, GL_RGBA, GL_SHORT, false},
    {"Rgb", kDraw, GL_RGB},
    {"RgbNoDither", kDraw, GL_RGB, GL_UNSIGNED_BYTE, false},
    {"Luminance", kDraw, GL_LUMINANCE},
    {"LuminanceNoDither", kDraw, GL_LUMINANCE, GL_UNSIGNED_BYTE, false},
    {"LuminanceAlpha", kDraw, GL_LUMINANCE_ALPHA},
    {"LuminanceAlphaNoDither", kDraw, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, false},
    {"Alpha", kDraw, GL_ALPHA},
    {"AlphaNoDither", kDraw, GL_ALPHA, GL_UNSIGNED_BYTE, false},
    {"RgbaZoom2", kDraw, GL_RGBA, GL_UNSIGNED_BYTE, true, 2, 2},
    {"RgbaZoom2x3NoDither", kDraw, GL_RGBA, GL_UNSIGNED_BYTE, false, 2, 3},
    {"RgbaZoomFraction", kDraw, GL_RGBA, GL_UNSIGNED_BYTE, true, 1.5f, 1.5f},
    {"RgbaZoomNegative", kDraw, GL_RGBA, GL_UNSIGNED_BYTE, true, -1, -2},
    {"RgbZoom2", kDraw, GL_RGB, GL_UNSIGNED_BYTE, true, 2, 2},
    {"LuminanceZoom2", kDraw, GL_LUMINANCE, GL_UNSIGNED_BYTE, true, 2, 2},
    {"RgbaMaskNoAlpha", kDraw, GL_RGBA, GL_UNSIGNED_BYTE, true, 1, 1, kNoAlpha},
    {"RgbaMaskNoGreen", kDraw, GL_RGBA, GL_UNSIGNED_BYTE, true, 1, 1, kNoGreen},
    {"RgbMaskNoGreen", kDraw, GL_RGB, GL_UNSIGNED_BYTE, false, 1, 1, kNoGreen},
    {"LuminanceMaskNoAlpha", kDraw, GL_LUMINANCE, GL_UNSIGNED_BYTE, true, 1, 1, kNoAlpha},
    // The raster colour's alpha is not an image's: formats without alpha
    // give 1.
    {.name = "RgbRasterAlpha", .path = kDraw, .format = GL_RGB, .rasterAlpha = 0.3f},
    {.name = "RgbRasterAlphaNoDither", .path = kDraw, .format = GL_RGB, .dither = false, .rasterAlpha = 0.3f},
    {.name = "LuminanceRasterAlpha", .path = kDraw, .format = GL_LUMINANCE, .rasterAlpha = 0.3f},
    {.name = "RgbaRasterAlpha", .path = kDraw, .format = GL_RGBA, .rasterAlpha = 0.3f},
    {"Copy", kCopy},
    {"CopyNoDither", kCopy, GL_RGBA, GL_UNSIGNED_BYTE, false},
    {"CopyZoom2", kCopy, GL_RGBA, GL_UNSIGNED_BYTE, true, 2, 2},
    {"CopyZoomFraction", kCopy, GL_RGBA, GL_UNSIGNED_BYTE, true, 1.5f, 1.5f},
    {"CopyMaskNoAlpha", kCopy, GL_RGBA, GL_UNSIGNED_BYTE, true, 1, 1, kNoAlpha},
    {"CopyMaskNoGreen", kCopy, GL_RGBA, GL_UNSIGNED_BYTE, true, 1, 1, kNoGreen},
    {"Bitmap", kBitmap},
    {"BitmapNoDither", kBitmap, GL_RGBA, GL_UNSIGNED_BYTE, false},
    // A colour given after the raster position is not the bitmap's.
    {.name = "BitmapColourAfterRasterPos", .path = kBitmap, .rasterAlpha = 0.2f},
    {"BitmapMaskNoAlpha", kBitmap, GL_RGBA, GL_UNSIGNED_BYTE, true, 1, 1, kNoAlpha},
    {"BitmapMaskNoGreen", kBitmap, GL_RGBA, GL_UNSIGNED_BYTE, false, 1, 1, kNoGreen},
};

// The rectangle read back: the image's pixels and those around it (a
// zoomed or mirrored image, the bitmap's clear bits, the cleared buffer).
constexpr int kReadX = 10, kReadY = 10, kReadSize = 20;
constexpr int kImage = 4;  // images of 4 x 4 pixels at raster position (18, 18)

// Component k of pixel p of a 4 x 4 image: colours that differ, alpha 1
// or about a half, other alphas in the two-channel and alpha formats.
float Component(GLenum format, int p, int k) {
    const int n = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : format == GL_LUMINANCE_ALPHA ? 2 : 1;
    const bool alpha = (format == GL_RGBA && k == 3) || (format == GL_LUMINANCE_ALPHA && k == 1) || format == GL_ALPHA;
    if (alpha) {
        static constexpr float kAlphas[] = {1.0f, 128 / 255.0f, 1.0f, 30 / 255.0f, 200 / 255.0f};
        return kAlphas[p % (format == GL_RGBA ? 2 : 5)];
    }
    return static_cast<float>((p * 53 + k * 97 + n * 11) % 256) / 255.0f;
}

// The row's image in its format and type.
std::vector<std::uint8_t> Image(const AlphaRow& r) {
    const int n = r.format == GL_RGBA ? 4 : r.format == GL_RGB ? 3 : r.format == GL_LUMINANCE_ALPHA ? 2 : 1;
    std::vector<std::uint8_t> out;
    for (int p = 0; p < kImage * kImage; ++p)
        for (int k = 0; k < n; ++k) {
            const float f = Component(r.format, p, k);
            if (r.type == GL_FLOAT) {
                const auto* b = reinterpret_cast<const std::uint8_t*>(&f);
                out.insert(out.end(), b, b + 4);
            } else if (r.type == GL_SHORT) {
                const auto v = static_cast<std::int16_t>(f * 32767.0f + 0.5f);
                const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
                out.insert(out.end(), b, b + 2);
            } else {
                out.push_back(static_cast<std::uint8_t>(f * 255.0f + 0.5f));
            }
        }
    return out;
}

// The alpha buffer of the read rectangle, rows bottom to top.
std::vector<GLubyte> AlphaOf(const Gl& gl) {
    std::vector<GLubyte> a(static_cast<std::size_t>(kReadSize) * kReadSize, 0xA5);
    gl.ReadPixels(kReadX, kReadY, kReadSize, kReadSize, GL_ALPHA, GL_UNSIGNED_BYTE, a.data());
    return a;
}

// Clears to a colour of alpha 0.25 and draws the row; for a copy, a
// source of two alphas beside the read rectangle first.
void Draw(const Gl& gl, const AlphaRow& r) {
    gl.ClearColor(0.2f, 0.4f, 0.6f, 0.25f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    if (r.path == kCopy) {
        gl.Color4f(0.9f, 0.3f, 0.5f, 0.75f);
        gl.Rectf(60, 40, 64, 44);
        gl.Color4f(0.1f, 0.7f, 0.4f, 0.3f);
        gl.Rectf(60, 40, 62, 42);
    }
    if (!r.dither) gl.Disable(GL_DITHER);
    gl.ColorMask(r.mask[0], r.mask[1], r.mask[2], r.mask[3]);
    gl.PixelZoom(r.zoomX, r.zoomY);
    gl.Color4f(0.5f, 0.5f, 0.5f, r.rasterAlpha);
    gl.RasterPos2i(18, 18);
    switch (r.path) {
        case kDraw: {
            const std::vector<std::uint8_t> image = Image(r);
            gl.DrawPixels(kImage, kImage, r.format, r.type, image.data());
            break;
        }
        case kCopy: gl.CopyPixels(60, 40, kImage, kImage, GL_COLOR); break;
        case kBitmap: {
            static constexpr GLubyte kBits[] = {0xF0, 0x0F, 0xAA, 0x55, 0xFF, 0x81, 0x3C, 0xC3};
            gl.Color4f(0.9f, 0.5f, 0.1f, 0.75f);
            gl.RasterPos2i(18, 18);  // the raster colour is taken here
            if (r.rasterAlpha != 1) gl.Color4f(0.1f, 0.2f, 0.3f, r.rasterAlpha);
            gl.Bitmap(8, 8, 0, 0, 0, 0, kBits);
            break;
        }
    }
    gl.PixelZoom(1, 1);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.Enable(GL_DITHER);
}

void Prepare(const Gl& gl) {
    WindowCoordinates(gl);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

class PixelAlphaTest : public AppTest, public ::testing::WithParamInterface<Machine> {
  protected:
    Wants Wanted() const override { return {GetParam(), kAlphaBuffer}; }
};

// Each row's alpha as GL has it within 1.5 levels; under a mask with alpha
// off, the cleared alpha (the reference answers for it too).
TEST_P(PixelAlphaTest, FragmentsWriteTheAlphaBuffer) {
    std::vector<std::vector<GLubyte>> want;
    {
        Reference mesa;
        ASSERT_TRUE(mesa.ok()) << mesa.error();
        Prepare(mesa.gl());
        for (const AlphaRow& r : kRows) {
            Draw(mesa.gl(), r);
            want.push_back(AlphaOf(mesa.gl()));
        }
        ASSERT_EQ(mesa.gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    vnx::debug::clear();
    const Gl& gl = gl_;
    Prepare(gl);
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const AlphaRow& r = kRows[i];
        Draw(gl, r);
        std::vector<GLubyte> expected = want[i];
        if (!r.mask[3]) {
            // Masked off, the cleared alpha stays wherever the row draws.
            const GLubyte cleared = expected[0];
            std::fill(expected.begin(), expected.end(), cleared);
        }
        const std::vector<GLubyte> got = AlphaOf(gl);
        const ReadDiffs d = DiffsOf(got, expected, kReadX, kReadY, kReadSize, 1, {1});
        EXPECT_EQ(d.count, 0) << r.name << " on " << GetParam().name << ":" << d.first;
    }
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    gl.Finish();
    EXPECT_EQ(BoardErrors(), "");
}

INSTANTIATE_TEST_SUITE_P(Machines, PixelAlphaTest, ::testing::ValuesIn(glmachines::kMachines),
                         [](const ::testing::TestParamInfo<Machine>& info) { return std::string(info.param.name); });

// Without an alpha buffer the fragments' alpha still decides blends and
// the alpha test: an image without alpha has alpha 1 and a bitmap the
// raster colour's, whatever the current colour's alpha is when they are
// drawn. Colours compared with OSMesa.
class PixelFragmentAlphaTest : public AppTest, public ::testing::WithParamInterface<Machine> {
  protected:
    Wants Wanted() const override { return {GetParam(), 0}; }
};

TEST_P(PixelFragmentAlphaTest, BlendsAndTestsTakeThePixelsAlpha) {
    struct Row {
        const char* name;
        Path path;
        GLenum format;
        bool alphaTest;  // else the blend SRC_ALPHA, ONE_MINUS_SRC_ALPHA
    };
    const Row rows[] = {
        {"RgbBlended", kDraw, GL_RGB, false},
        {"LuminanceBlended", kDraw, GL_LUMINANCE, false},
        {"RgbAlphaTested", kDraw, GL_RGB, true},
        {"BitmapBlended", kBitmap, GL_RGB, false},
        {"BitmapAlphaTested", kBitmap, GL_RGB, true},
    };
    auto draw = [](const Gl& gl, const Row& r) {
        gl.ClearColor(0.2f, 0.4f, 0.6f, 0.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Color4f(0.9f, 0.5f, 0.1f, 0.75f);
        gl.RasterPos2i(18, 18);
        gl.Color4f(0.1f, 0.2f, 0.3f, 0.2f);  // not the raster colour
        if (r.alphaTest) {
            gl.Enable(GL_ALPHA_TEST);
            gl.AlphaFunc(GL_GREATER, 0.5f);
        } else {
            gl.Enable(GL_BLEND);
            gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        if (r.path == kDraw) {
            const std::vector<std::uint8_t> image = Image({.name = r.name, .path = kDraw, .format = r.format});
            gl.DrawPixels(kImage, kImage, r.format, GL_UNSIGNED_BYTE, image.data());
        } else {
            static constexpr GLubyte kBits[] = {0xF0, 0x0F, 0xAA, 0x55, 0xFF, 0x81, 0x3C, 0xC3};
            gl.Bitmap(8, 8, 0, 0, 0, 0, kBits);
        }
        gl.Disable(GL_ALPHA_TEST);
        gl.Disable(GL_BLEND);
    };
    auto colours = [](const Gl& gl) {
        std::vector<GLubyte> c(static_cast<std::size_t>(kReadSize) * kReadSize * 3);
        gl.ReadPixels(kReadX, kReadY, kReadSize, kReadSize, GL_RGB, GL_UNSIGNED_BYTE, c.data());
        return c;
    };
    std::vector<std::vector<GLubyte>> want;
    {
        Reference mesa(false);
        ASSERT_TRUE(mesa.ok()) << mesa.error();
        Prepare(mesa.gl());
        for (const Row& r : rows) {
            draw(mesa.gl(), r);
            want.push_back(colours(mesa.gl()));
        }
    }
    // Two levels, and a step of the format for the cleared backdrop and one
    // for the blend's result.
    const glmachines::Steps s = glmachines::StepsOf(GetParam().bpp());
    const std::vector<int> tolerance = {2 + 2 * s.red, 2 + 2 * s.green, 2 + 2 * s.blue};
    const Gl& gl = gl_;
    Prepare(gl);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        draw(gl, rows[i]);
        const std::vector<GLubyte> got = colours(gl);
        const ReadDiffs d = DiffsOf(got, want[i], kReadX, kReadY, kReadSize, 3, tolerance);
        EXPECT_EQ(d.count, 0) << rows[i].name << " on " << GetParam().name << ":" << d.first;
    }
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Machines, PixelFragmentAlphaTest, ::testing::ValuesIn(glmachines::kMachines),
                         [](const ::testing::TestParamInfo<Machine>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pixel_alpha_test
}  // namespace glapp_tests
