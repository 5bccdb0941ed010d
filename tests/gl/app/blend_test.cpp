// Blending as applications use it: every GL 1.0 source factor against
// every destination factor, with and without an alpha buffer (without one
// the destination's alpha reads 1), and blends with colour masks and the
// stencil test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app_gl.h"
#include "app_scenes.h"

namespace glapp_tests {
namespace blend_test {
namespace {


// The destination every blend lands on: colours varying over the window,
// alpha from 0 on the left to 1 on the right (kept where there is an
// alpha buffer).
void Destination(const Gl& gl) {
    Pixels(gl);
    BlendBackdrop(gl);
}

// One source factor against each destination factor, a band each, bottom
// to top in the order of kDestinations.
template <int kSource>
void Factors(const Gl& gl) {
    Destination(gl);
    gl.Enable(GL_BLEND);
    for (int d = 0; d < 8; ++d) {
        gl.BlendFunc(kSources[kSource], kDestinations[d]);
        BlendSource(gl, 2.0f + 24.0f * d, 22.0f + 24.0f * d);
    }
    gl.Disable(GL_BLEND);
}

// Blends under colour masks: red and blue, then green and alpha (the
// stored alpha then read back by a destination-alpha blend).
void BlendColourMask(const Gl& gl) {
    Destination(gl);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.ColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    BlendSource(gl, 10, 90);
    gl.ColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    BlendSource(gl, 60, 130);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.BlendFunc(GL_DST_ALPHA, GL_ZERO);
    BlendSource(gl, 110, 184);
    gl.Disable(GL_BLEND);
}

// Blends under the stencil test: stripes of stencil values, a modulating
// blend where the value is 1 or 2 and an additive one where it is 3.
void BlendStencil(const Gl& gl) {
    Destination(gl);
    StencilStripes(gl, {0, 1, 2, 3});
    gl.Enable(GL_STENCIL_TEST);
    gl.Enable(GL_BLEND);
    gl.StencilFunc(GL_LESS, 0, 0x3);  // 0 < value
    gl.BlendFunc(GL_DST_COLOR, GL_SRC_ALPHA);
    BlendSource(gl, 10, 100);
    gl.StencilFunc(GL_EQUAL, 3, 0x3);
    gl.BlendFunc(GL_ONE, GL_ONE);
    BlendSource(gl, 90, 184);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_STENCIL_TEST);
}

// Blends of colours without an alpha of their own (alpha 1) into an alpha
// buffer: the destination-alpha factors read the alpha the backdrop left,
// the others write 1 or a blend of it back. Each primitive as applications
// send it: rectangles of the current colour (GL's smooth shading), a
// flat-shaded triangle, a quad of RGB vertex colours, lines, points and an
// RGB image; then the stored alpha as grey levels in a column at the right.
void FlatColours(const Gl& gl) {
    Destination(gl);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA);
    gl.Color4f(0.9f, 0.7f, 0.2f, 1.0f);
    gl.Rectf(8, 4, 200, 24);
    gl.BlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
    gl.Color3f(0.2f, 0.6f, 0.9f);
    gl.Rectf(8, 28, 200, 48);
    gl.BlendFunc(GL_ONE, GL_ONE_MINUS_DST_ALPHA);
    gl.ShadeModel(GL_FLAT);
    gl.Begin(GL_TRIANGLES);
    gl.Color3f(0.1f, 0.9f, 0.4f), gl.Vertex2f(8, 52);
    gl.Color3f(0.8f, 0.2f, 0.6f), gl.Vertex2f(200, 52);
    gl.Color3f(0.7f, 0.8f, 0.1f), gl.Vertex2f(104, 84);
    gl.End();
    gl.ShadeModel(GL_SMOOTH);
    gl.BlendFunc(GL_DST_ALPHA, GL_SRC_COLOR);
    gl.Begin(GL_QUADS);
    gl.Color3f(0.9f, 0.1f, 0.1f), gl.Vertex2f(8, 88);
    gl.Color3f(0.1f, 0.9f, 0.1f), gl.Vertex2f(200, 88);
    gl.Color3f(0.1f, 0.1f, 0.9f), gl.Vertex2f(200, 112);
    gl.Color3f(0.9f, 0.9f, 0.1f), gl.Vertex2f(8, 112);
    gl.End();
    gl.BlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_ONE);
    gl.Color3f(0.3f, 0.8f, 0.8f);
    gl.Begin(GL_LINES);
    for (int k = 0; k < 4; ++k) gl.Vertex2f(8, 116.5f + 2 * k), gl.Vertex2f(200, 116.5f + 2 * k);
    gl.End();
    gl.BlendFunc(GL_DST_ALPHA, GL_ZERO);
    gl.Color3f(1.0f, 0.5f, 0.2f);
    gl.Begin(GL_POINTS);
    for (int x = 8; x < 200; x += 2) gl.Vertex2f(x + 0.5f, 126.5f), gl.Vertex2f(x + 1.5f, 128.5f);
    gl.End();
    // An RGB image (its alpha 1) under a destination-alpha blend.
    constexpr int w = 192, h = 24;
    std::vector<GLubyte> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            GLubyte* p = &rgb[static_cast<std::size_t>((y * w + x) * 3)];
            p[0] = static_cast<GLubyte>(x), p[1] = static_cast<GLubyte>(10 * y), p[2] = 200;
        }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.BlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
    gl.RasterPos2i(8, 134);
    gl.DrawPixels(w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // A bitmap in the raster colour (alpha 1) under the same blend.
    std::vector<GLubyte> bits(static_cast<std::size_t>(24) * 4);
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = (i / 24) % 2 == 0 ? 0xF0 : 0x3C;
    gl.Color3f(0.9f, 0.9f, 0.3f);
    gl.RasterPos2i(8, 158);
    gl.Bitmap(192, 4, 0, 0, 0, 0, bits.data());
    // Source alpha 1 into the alpha buffer: the alpha becomes 1 there.
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Color3f(0.5f, 0.3f, 0.7f);
    gl.Rectf(8, 162, 100, 186);
    gl.BlendFunc(GL_ZERO, GL_SRC_ALPHA);
    gl.Rectf(100, 162, 200, 186);
    // The alpha the blends left, as grey levels.
    gl.BlendFunc(GL_DST_ALPHA, GL_ZERO);
    gl.Color3f(1.0f, 1.0f, 1.0f);
    gl.Rectf(208, 0, 256, 192);
    gl.Disable(GL_BLEND);
}

// The rows: each source factor with and without an alpha buffer, then the
// masks and the stencil test.
template <std::size_t... kSource>
std::vector<Scene> Rows(std::index_sequence<kSource...>) {
    static const char* const kWhy =
        "colour and alpha interpolated along spans (a level either way), then two products each rounded and summed";
    static std::vector<std::string> names;
    names.clear();
    for (const char* n : kSourceNames) names.push_back(std::string(n) + "_alpha_buffer");
    for (const char* n : kSourceNames) names.push_back(n);
    std::vector<Scene> rows;
    const std::pair<int, void (*)(const Gl&)> sources[] = {{static_cast<int>(kSource), Factors<kSource>}...};
    for (const auto& [s, draw] : sources)
        rows.push_back({.name = names[static_cast<std::size_t>(s)].c_str(),
                        .draw = draw,
                        .tolerance = 4,
                        .outliers = 0,
                        .why = kWhy,
                        .buffers = kAlphaBuffer});
    for (const auto& [s, draw] : sources)
        rows.push_back({.name = names[static_cast<std::size_t>(s) + sizeof...(kSource)].c_str(),
                        .draw = draw,
                        .tolerance = 4,
                        .outliers = 0,
                        .why = kWhy});
    rows.push_back({.name = "colour_mask", .draw = BlendColourMask, .tolerance = 4, .outliers = 0, .why = kWhy,
                    .buffers = kAlphaBuffer});
    // Without an alpha buffer the masked blends are the board's at every
    // depth (into an alpha buffer at 8 bits a pixel the software stages
    // blend); the destination alpha reads 1.
    rows.push_back({.name = "colour_mask_no_alpha_buffer", .draw = BlendColourMask, .tolerance = 4, .outliers = 0,
                    .why = kWhy});
    rows.push_back({.name = "flat_colours_alpha_buffer", .draw = FlatColours, .tolerance = 4, .outliers = 0,
                    .why = "the backdrop's colour and alpha interpolated along spans, then two products each rounded "
                           "and summed",
                    .buffers = kAlphaBuffer});
    rows.push_back({.name = "stencil", .draw = BlendStencil, .tolerance = 4, .outliers = 0, .why = kWhy,
                    .buffers = kStencilBuffer});
    return rows;
}

const std::vector<Scene> kBlend = Rows(std::make_index_sequence<std::size(kSources)>());

// Every machine, and one at 16 and one at 8 bits a pixel whose alpha
// buffers lie in host memory.
const std::vector<glmachines::Machine> kBlendMachines = [] {
    std::vector<glmachines::Machine> v(std::begin(glmachines::kMachines), std::end(glmachines::kMachines));
    v.push_back(glmachines::kSolo16At1280);
    v.push_back(glmachines::kSolo8At1024);
    return v;
}();

VNX_APP_SCENES_ON(Blend, kBlend, kBlendMachines);

// The alpha an alpha buffer keeps from each way a fragment writes it, on
// every machine: blends (at 8 bits a pixel the software stages make them
// and the board writes their result, with the mask's constant or the depth
// test or neither), unmasked and under partial colour masks; and colours
// written without blending by the board's fills, lines and points, whose
// alpha words are 9-bit (1.0 is 256). Points and lines come with a second
// one of another alpha, so that their vertices carry their alphas, and run
// dithered and not (an undithered point program is a plain copy). Each
// row's primitives land on an alpha cleared to 0.25; the alpha is read
// back.
class AlphaBufferWrites : public AppTest, public ::testing::WithParamInterface<Machine> {
  protected:
    Wants Wanted() const override {
        Wants wants;
        wants.machine = GetParam();
        wants.buffers = kAlphaBuffer;
        return wants;
    }
};

TEST_P(AlphaBufferWrites, StoreGLsAlpha) {
    enum class Prim { Rect, Points, Lines };
    enum : unsigned { kBlend = 1, kUndithered = 2, kDepthTest = 4 };
    struct Row {
        const char* what;
        unsigned state;
        GLboolean mask[4];
        float alpha;
        Prim prim;
    };
    constexpr GLboolean T = GL_TRUE, F = GL_FALSE;
    const Row rows[] = {
        {"blend", kBlend, {T, T, T, T}, 0.5f, Prim::Rect},
        {"blend, green and alpha", kBlend, {F, T, F, T}, 0.5f, Prim::Rect},
        {"blend, green and alpha, source alpha 1", kBlend, {F, T, F, T}, 1.0f, Prim::Rect},
        {"blend, green and alpha, source alpha 0", kBlend, {F, T, F, T}, 0.0f, Prim::Rect},
        {"blend, green and alpha, undithered", kBlend | kUndithered, {F, T, F, T}, 0.5f, Prim::Rect},
        {"blend, red and blue (alpha kept)", kBlend, {T, F, T, F}, 0.5f, Prim::Rect},
        {"blend, depth tested", kBlend | kDepthTest, {T, T, T, T}, 0.5f, Prim::Rect},
        {"blend points", kBlend, {T, T, T, T}, 0.5f, Prim::Points},
        {"blend points, source alpha 1", kBlend, {T, T, T, T}, 1.0f, Prim::Points},
        {"blend points, depth tested", kBlend | kDepthTest, {T, T, T, T}, 0.5f, Prim::Points},
        {"blend lines, source alpha 1", kBlend, {T, T, T, T}, 1.0f, Prim::Lines},
        {"blend lines, green and alpha", kBlend, {F, T, F, T}, 0.5f, Prim::Lines},
        {"fill", 0, {T, T, T, T}, 0.5f, Prim::Rect},
        {"fill, alpha 1", 0, {T, T, T, T}, 1.0f, Prim::Rect},
        {"fill, alpha 1, undithered", kUndithered, {T, T, T, T}, 1.0f, Prim::Rect},
        {"fill, alpha 1, undithered, depth tested", kUndithered | kDepthTest, {T, T, T, T}, 1.0f, Prim::Rect},
        {"fill, green and alpha", 0, {F, T, F, T}, 0.5f, Prim::Rect},
        {"points", 0, {T, T, T, T}, 0.5f, Prim::Points},
        {"points, alpha 1", 0, {T, T, T, T}, 1.0f, Prim::Points},
        {"points, alpha 1, undithered", kUndithered, {T, T, T, T}, 1.0f, Prim::Points},
        {"points, alpha 1, undithered, depth tested", kUndithered | kDepthTest, {T, T, T, T}, 1.0f, Prim::Points},
        {"lines, alpha 1", 0, {T, T, T, T}, 1.0f, Prim::Lines},
        {"lines, alpha 1, undithered", kUndithered, {T, T, T, T}, 1.0f, Prim::Lines},
        {"lines, green and alpha", 0, {F, T, F, T}, 0.5f, Prim::Lines},
    };
    const Gl& gl = gl_;
    WindowCoordinates(gl);
    gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        gl.ColorMask(T, T, T, T);
        gl.ClearColor(0.2f, 0.4f, 0.6f, 0.25f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (row.state & kBlend) gl.Enable(GL_BLEND);
        if (row.state & kUndithered) gl.Disable(GL_DITHER);
        if (row.state & kDepthTest) gl.Enable(GL_DEPTH_TEST);
        gl.ColorMask(row.mask[0], row.mask[1], row.mask[2], row.mask[3]);
        gl.Color4f(0.5f, 0.5f, 0.5f, row.alpha);
        switch (row.prim) {
        case Prim::Rect: gl.Rectf(10, 10, 30, 30); break;
        case Prim::Points:
            gl.Begin(GL_POINTS);
            gl.Vertex2f(20.5f, 20.5f);
            gl.Color4f(0.5f, 0.5f, 0.5f, 0.3f), gl.Vertex2f(40.5f, 40.5f);
            gl.End();
            break;
        case Prim::Lines:
            gl.Begin(GL_LINES);
            gl.Vertex2f(10, 20.5f), gl.Vertex2f(30, 20.5f);
            gl.Color4f(0.5f, 0.5f, 0.5f, 0.3f), gl.Vertex2f(10, 40.5f), gl.Vertex2f(30, 40.5f);
            gl.End();
            break;
        }
        gl.Disable(GL_BLEND);
        gl.Enable(GL_DITHER);
        gl.Disable(GL_DEPTH_TEST);
        GLubyte a = 0;
        gl.ReadPixels(20, 20, 1, 1, GL_ALPHA, GL_UNSIGNED_BYTE, &a);
        // GL: the blend (ONE, ONE_MINUS_SRC_ALPHA) stores A + 0.25 (1 - A), a
        // write A; an alpha masked off keeps the 0.25.
        float want = 0.25f;
        if (row.mask[3]) want = (row.state & kBlend) ? row.alpha + 0.25f * (1.0f - row.alpha) : row.alpha;
        EXPECT_NEAR(a, want * 255.0f, 1.5f);
    }
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The clear colour's alpha reaches the alpha buffer as GL converts a
// colour to fixed point: the nearest of the 255 steps (0.25 is 64, not 63),
// whole or under an alpha-only write mask.
TEST_P(AlphaBufferWrites, ClearStoresTheNearestAlpha) {
    const Gl& gl = gl_;
    for (const GLboolean maskRgb : {GL_TRUE, GL_FALSE})
        for (const float alpha : {0.25f, 0.1f, 1.0f / 3.0f, 0.5f, 0.75f, 0.998f}) {
            gl.ColorMask(maskRgb, maskRgb, maskRgb, GL_TRUE);
            gl.ClearColor(0.2f, 0.4f, 0.6f, alpha);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            GLubyte a = 0;
            gl.ReadPixels(20, 20, 1, 1, GL_ALPHA, GL_UNSIGNED_BYTE, &a);
            EXPECT_EQ(a, static_cast<GLubyte>(std::lround(alpha * 255.0f)))
                << "alpha " << alpha << (maskRgb ? "" : ", alpha alone written");
        }
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Blend, AlphaBufferWrites, ::testing::ValuesIn(glmachines::kMachines),
                         [](const auto& info) { return std::string(info.param.name); });

// An opaque source under (SRC_ALPHA, ONE_MINUS_SRC_ALPHA) replaces the
// destination: GL's sum is source x 1 + destination x 0, so black of alpha
// 1 over white is black, and white of alpha 1 over black is the window's
// white, exactly, on every machine; a transparent source (alpha 0) leaves
// the destination as it is. Rectangles, a smooth triangle pair and a wide
// line, dithered (as GL starts) and not; the pixels are read from the
// board and each one is compared (a transparent one with the cleared
// backdrop the window shows).
class OpaqueBlend : public AppTest, public ::testing::WithParamInterface<Machine> {
  protected:
    Wants Wanted() const override {
        Wants wants;
        wants.machine = GetParam();
        return wants;
    }
};

enum class OpaquePrim { Rect, Triangles, Line };

void DrawOpaque(const Gl& gl, OpaquePrim prim, float c, float alpha) {
    switch (prim) {
    case OpaquePrim::Rect:
        gl.Color4f(c, c, c, alpha);
        gl.Rectf(20, 20, 236, 172);
        break;
    case OpaquePrim::Triangles:
        // Smooth shading between equal colours, the alpha from each vertex.
        gl.ShadeModel(GL_SMOOTH);
        gl.Begin(GL_TRIANGLE_STRIP);
        gl.Color4f(c, c, c, alpha), gl.Vertex2f(20, 20);
        gl.Color4f(c, c, c, alpha), gl.Vertex2f(236, 20);
        gl.Color4f(c, c, c, alpha), gl.Vertex2f(20, 172);
        gl.Color4f(c, c, c, alpha), gl.Vertex2f(236, 172);
        gl.End();
        break;
    case OpaquePrim::Line:
        gl.LineWidth(8);
        gl.Color4f(c, c, c, alpha);
        gl.Begin(GL_LINES);
        gl.Vertex2f(20, 96), gl.Vertex2f(236, 96);
        gl.End();
        gl.LineWidth(1);
        break;
    }
}

TEST_P(OpaqueBlend, ReplacesTheDestinationExactly) {
    const Gl& gl = gl_;
    struct Row {
        const char* name;
        OpaquePrim prim;
        float source, backdrop, alpha;
        bool dither;
    };
    const Row rows[] = {
        {"black over white, rectangle", OpaquePrim::Rect, 0, 1, 1, true},
        {"black over white, rectangle, undithered", OpaquePrim::Rect, 0, 1, 1, false},
        {"black over white, smooth triangles", OpaquePrim::Triangles, 0, 1, 1, true},
        {"black over white, wide line", OpaquePrim::Line, 0, 1, 1, true},
        {"white over black, rectangle", OpaquePrim::Rect, 1, 0, 1, true},
        {"white over black, smooth triangles", OpaquePrim::Triangles, 1, 0, 1, false},
        {"transparent black over white", OpaquePrim::Rect, 0, 1, 0, true},
        {"transparent white over black", OpaquePrim::Triangles, 1, 0, 0, true},
    };
    WindowCoordinates(gl);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The backdrop cleared, as the window shows it before the blend.
        gl.Disable(GL_BLEND);
        gl.Enable(GL_DITHER);
        gl.ClearColor(row.backdrop, row.backdrop, row.backdrop, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Finish();
        const std::vector<std::uint32_t> cleared = Picture();
        // The opaque colour as the window shows it: a clear of it.
        gl.ClearColor(row.source, row.source, row.source, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Finish();
        const std::uint32_t opaque = Picture()[0];
        ASSERT_EQ(opaque, row.source == 0 ? 0u : opaque) << "black shows as black";
        gl.ClearColor(row.backdrop, row.backdrop, row.backdrop, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        if (!row.dither) gl.Disable(GL_DITHER);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        DrawOpaque(gl, row.prim, row.source, row.alpha);
        gl.Disable(GL_BLEND);
        gl.Enable(GL_DITHER);
        gl.Finish();
        const std::vector<std::uint32_t> got = Picture();
        ASSERT_EQ(got.size(), cleared.size());
        // The pixels well inside what was drawn (rows top to bottom).
        const int y0 = row.prim == OpaquePrim::Line ? kHeight - 1 - 98 : 22;
        const int y1 = row.prim == OpaquePrim::Line ? kHeight - 1 - 94 : kHeight - 22;
        int wrong = 0;
        std::ostringstream first;
        for (int y = y0; y < y1; ++y)
            for (int x = 22; x < 234; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * kWidth + x;
                const std::uint32_t want = row.alpha == 1 ? opaque : cleared[at];
                if (got[at] != want && ++wrong <= 4)
                    first << " (" << x << ", " << y << "): 0x" << std::hex << got[at] << " for 0x" << want << std::dec
                          << ";";
            }
        EXPECT_EQ(wrong, 0) << first.str();
    }
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(BoardErrors(), "");
}

INSTANTIATE_TEST_SUITE_P(Blend, OpaqueBlend, ::testing::ValuesIn(kBlendMachines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace blend_test
}  // namespace glapp_tests
