// Colours whose components lie outside [0, 1], as applications pass them
// (glColor4f(1, 1, 1, 2) for "fully opaque", a negative alpha for "fully
// transparent"): GL keeps the current colour as given and clamps the
// colour a primitive, a raster position or a clear takes to [0, 1], so the
// pictures are those of the clamped colour. Each colour against each way a
// colour becomes a pixel: blended and alpha-tested lines and rectangles of
// the current colour and of vertex colours, points, bitmaps and pixel
// rectangles in the raster colour, pixel-transfer scales, clears, fog,
// lighting and texturing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "app_gl.h"

namespace glapp_tests {
namespace alpha_range_test {
namespace {

// The colours of the rows: alphas past either end of the range beside an
// ordinary colour, then colours whose red, green and blue lie outside too.
struct Colour {
    const char* name;
    float c[4];
};
constexpr Colour kColours[] = {
    {"alpha_1", {0.9f, 0.6f, 0.3f, 1.0f}},          {"alpha_1_5", {0.9f, 0.6f, 0.3f, 1.5f}},
    {"alpha_2", {0.9f, 0.6f, 0.3f, 2.0f}},          {"alpha_3", {0.9f, 0.6f, 0.3f, 3.0f}},
    {"alpha_minus_0_5", {0.9f, 0.6f, 0.3f, -0.5f}}, {"alpha_minus_1", {0.9f, 0.6f, 0.3f, -1.0f}},
    {"colour_2_m1_1_5_2", {2.0f, -1.0f, 1.5f, 2.0f}}, {"colour_m1_3_0_5_m0_5", {-1.0f, 3.0f, 0.5f, -0.5f}},
};
constexpr std::size_t kAlphaRows = 6;  // the first six: only the alpha lies outside

// The alpha functions of the alpha-tested bands, bottom to top: a clamped
// alpha of 1 passes the first, 0 the second, and only 1 or 0 exactly the
// equalities.
struct AlphaBand {
    GLenum func;
    float ref;
};
constexpr AlphaBand kAlphaBands[] = {{GL_GREATER, 0.5f}, {GL_LESS, 0.5f},     {GL_EQUAL, 1.0f},
                                     {GL_EQUAL, 0.0f},   {GL_NOTEQUAL, 1.0f}, {GL_LEQUAL, 0.0f}};

// The blend every blended band uses.
void SourceOver(const Gl& gl) {
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// A band of horizontal lines from y0 up, their ends on pixel centres:
// first of the current colour (set before the primitive), then of vertex
// colours, each as separate lines, a strip and a loop; flat then smooth.
void LineBand(const Gl& gl, const float* c, float y0) {
    for (GLenum shade : {GL_FLAT, GL_SMOOTH}) {
        gl.ShadeModel(shade);
        const float x = shade == GL_FLAT ? 8.5f : 132.5f;
        gl.Color4fv(c);
        gl.Begin(GL_LINES);
        gl.Vertex2f(x, y0 + 0.5f), gl.Vertex2f(x + 112, y0 + 0.5f);
        gl.End();
        gl.Begin(GL_LINE_STRIP);
        gl.Vertex2f(x, y0 + 3.5f), gl.Vertex2f(x + 112, y0 + 3.5f), gl.Vertex2f(x + 112, y0 + 6.5f);
        gl.End();
        gl.Begin(GL_LINES);
        gl.Color4fv(c), gl.Vertex2f(x, y0 + 9.5f);
        gl.Color4fv(c), gl.Vertex2f(x + 112, y0 + 9.5f);
        gl.End();
        gl.Begin(GL_LINE_LOOP);
        gl.Color4fv(c), gl.Vertex2f(x + 2, y0 + 12.5f);
        gl.Color4fv(c), gl.Vertex2f(x + 110, y0 + 12.5f);
        gl.Color4fv(c), gl.Vertex2f(x + 110, y0 + 18.5f);
        gl.Color4fv(c), gl.Vertex2f(x + 2, y0 + 18.5f);
        gl.End();
    }
    gl.ShadeModel(GL_SMOOTH);
}

// Lines of every kind the board draws differently: thin, wide, stippled,
// and wide and stippled, each a band.
void LineKinds(const Gl& gl, const float* c, float y0) {
    LineBand(gl, c, y0);
    gl.LineWidth(3.0f);
    LineBand(gl, c, y0 + 22);
    gl.LineWidth(1.0f);
    gl.Enable(GL_LINE_STIPPLE);
    gl.LineStipple(1, 0x0F3F);
    LineBand(gl, c, y0 + 44);
    gl.LineWidth(2.0f);
    LineBand(gl, c, y0 + 66);
    gl.LineWidth(1.0f);
    gl.Disable(GL_LINE_STIPPLE);
}

// A band of filled shapes from y0 to y0 + h: a rectangle of the current
// colour, a smooth triangle pair and a flat quad of vertex colours, and a
// polygon of the current colour.
void FillBand(const Gl& gl, const float* c, float y0, float h) {
    gl.Color4fv(c);
    gl.Rectf(8, y0, 64, y0 + h);
    gl.Begin(GL_TRIANGLES);
    gl.Color4fv(c), gl.Vertex2f(68, y0), gl.Color4fv(c), gl.Vertex2f(124, y0), gl.Color4fv(c), gl.Vertex2f(124, y0 + h);
    gl.Color4fv(c), gl.Vertex2f(68, y0), gl.Color4fv(c), gl.Vertex2f(124, y0 + h), gl.Color4fv(c), gl.Vertex2f(68, y0 + h);
    gl.End();
    gl.ShadeModel(GL_FLAT);
    gl.Begin(GL_QUADS);
    gl.Color4fv(c), gl.Vertex2f(128, y0), gl.Color4fv(c), gl.Vertex2f(184, y0);
    gl.Color4fv(c), gl.Vertex2f(184, y0 + h), gl.Color4fv(c), gl.Vertex2f(128, y0 + h);
    gl.End();
    gl.ShadeModel(GL_SMOOTH);
    gl.Color4fv(c);
    gl.Begin(GL_POLYGON);
    gl.Vertex2f(188, y0), gl.Vertex2f(248, y0), gl.Vertex2f(248, y0 + h), gl.Vertex2f(218, y0 + h + 0),
        gl.Vertex2f(188, y0 + h);
    gl.End();
}

// A band of points from y0 up: size 1 and size 3, of the current colour
// and of vertex colours.
void PointBand(const Gl& gl, const float* c, float y0) {
    for (float size : {1.0f, 3.0f}) {
        gl.PointSize(size);
        const float y = y0 + (size == 1.0f ? 1.5f : 6.5f);
        gl.Color4fv(c);
        gl.Begin(GL_POINTS);
        for (int x = 8; x < 124; x += 4) gl.Vertex2f(x + 0.5f, y);
        gl.End();
        gl.Begin(GL_POINTS);
        for (int x = 132; x < 248; x += 4) gl.Color4fv(c), gl.Vertex2f(x + 0.5f, y);
        gl.End();
    }
    gl.PointSize(1.0f);
}

// A bitmap of stripes in the raster colour the colour gives, at (x, y).
void StripeBitmap(const Gl& gl, const float* c, int x, int y) {
    std::vector<GLubyte> bits(static_cast<std::size_t>(8) * 12);
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = (i / 8) % 3 == 2 ? 0x00 : 0xF7;
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.Color4fv(c);
    gl.RasterPos2i(x, y);
    gl.Bitmap(64, 12, 0, 0, 0, 0, bits.data());
}

// An RGBA image, white on the left and grey levels rising to the right,
// drawn at (x, y) with each channel scaled by the colour (the pixel
// transfer's scales): where the image is white its pixels take the colour
// itself, then clamped. The levels keep clear of those whose scaled alpha
// lies on a reference of the alpha bands.
void ScaledImage(const Gl& gl, const float* c, int x, int y) {
    constexpr int w = 64, h = 12;
    std::vector<GLubyte> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int i = 0; i < w * h; ++i)
        for (int k = 0; k < 4; ++k)
            rgba[static_cast<std::size_t>(4 * i + k)] = i % w < 32 ? 255 : static_cast<GLubyte>(10 + 7 * (i % w - 32));
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelTransferf(GL_RED_SCALE, c[0]);
    gl.PixelTransferf(GL_GREEN_SCALE, c[1]);
    gl.PixelTransferf(GL_BLUE_SCALE, c[2]);
    gl.PixelTransferf(GL_ALPHA_SCALE, c[3]);
    gl.RasterPos2i(x, y);
    gl.DrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) gl.PixelTransferf(scale, 1.0f);
}

// A rectangle from y0 to y1 across the window of the current colour, its
// depth from the near plane at the bottom to the middle at the top (the
// eye distance fog reads), textured with the whole texture when asked.
void DepthRamp(const Gl& gl, float y0, float y1, bool bTextured) {
    gl.Begin(GL_QUADS);
    if (bTextured) gl.TexCoord2f(0, 0);
    gl.Vertex3f(8, y0, 0.0f);
    if (bTextured) gl.TexCoord2f(1, 0);
    gl.Vertex3f(248, y0, 0.0f);
    if (bTextured) gl.TexCoord2f(1, 1);
    gl.Vertex3f(248, y1, -0.5f);
    if (bTextured) gl.TexCoord2f(0, 1);
    gl.Vertex3f(8, y1, -0.5f);
    gl.End();
}

// The primitives of each column.
enum Kind { kBlendedLines, kBlendedRects, kAlphaTestedRects, kAlphaTestedLines, kRaster, kClears, kShaded };

template <std::size_t kColour, Kind kKind>
void Draw(const Gl& gl) {
    const float* c = kColours[kColour].c;
    Pixels(gl);
    switch (kKind) {
        case kBlendedLines:
            SourceOver(gl);
            LineKinds(gl, c, 8);
            LineKinds(gl, c, 100);
            break;
        case kBlendedRects:
            SourceOver(gl);
            FillBand(gl, c, 8, 80);
            FillBand(gl, c, 100, 80);
            break;
        case kAlphaTestedRects:
        case kAlphaTestedLines:
            gl.Enable(GL_ALPHA_TEST);
            for (std::size_t k = 0; k < std::size(kAlphaBands); ++k) {
                gl.AlphaFunc(kAlphaBands[k].func, kAlphaBands[k].ref);
                const float y0 = 4.0f + 31.0f * static_cast<float>(k);
                if (kKind == kAlphaTestedRects) FillBand(gl, c, y0, 26);
                else LineBand(gl, c, y0), LineBand(gl, c, y0 + 5);
            }
            break;
        case kRaster:
            // Blended, then under the first alpha functions: points,
            // bitmaps and scaled images.
            SourceOver(gl);
            PointBand(gl, c, 4);
            StripeBitmap(gl, c, 8, 16);
            ScaledImage(gl, c, 80, 16);
            gl.Disable(GL_BLEND);
            gl.Enable(GL_ALPHA_TEST);
            for (std::size_t k = 0; k < 4; ++k) {
                gl.AlphaFunc(kAlphaBands[k].func, kAlphaBands[k].ref);
                const int y0 = 32 + 40 * static_cast<int>(k);
                PointBand(gl, c, static_cast<float>(y0));
                StripeBitmap(gl, c, 8, y0 + 12);
                ScaledImage(gl, c, 80, y0 + 12);
                ScaledImage(gl, c, 150, y0 + 12);
            }
            break;
        case kClears:
            // The whole buffer, then a scissored part: the alpha the clear
            // stored shown by a destination-alpha blend in the right half.
            gl.ClearColor(c[0], c[1], c[2], c[3]);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.Enable(GL_SCISSOR_TEST);
            gl.ClearColor(0.2f, 0.2f, 0.2f, 0.5f);
            gl.Scissor(20, 20, 200, 140);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.ClearColor(c[0], c[1], c[2], c[3]);
            gl.Scissor(40, 40, 160, 100);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.Disable(GL_SCISSOR_TEST);
            gl.Enable(GL_BLEND);
            gl.BlendFunc(GL_ZERO, GL_DST_ALPHA);
            gl.Color3f(1, 1, 1);
            gl.Rectf(128, 0, 256, 192);
            break;
        case kShaded: {
            // Bands bottom to top: fog of the colour, fog in the colour
            // (both unblended: the fog stage blends the alpha too), lit
            // (the material's diffuse colour, its alpha the lit alpha),
            // textured (modulated), textured and fogged, a blend
            // environment in the colour (unblended), and textured grey
            // fogged in the colour.
            const float grey[] = {0.5f, 0.5f, 0.5f, 1.0f}, fog[] = {0.2f, 0.7f, 0.4f, 1.0f};
            gl.Fogi(GL_FOG_MODE, GL_LINEAR);
            gl.Fogf(GL_FOG_START, 0.0f);
            gl.Fogf(GL_FOG_END, 1.0f);
            gl.Fogfv(GL_FOG_COLOR, fog);
            gl.Enable(GL_FOG);
            gl.Color4fv(c);
            DepthRamp(gl, 2, 26, false);
            gl.Fogfv(GL_FOG_COLOR, c);
            gl.Color4fv(grey);
            DepthRamp(gl, 29, 53, false);
            gl.Fogfv(GL_FOG_COLOR, fog);
            gl.Disable(GL_FOG);
            SourceOver(gl);
            gl.Enable(GL_LIGHTING);
            gl.Enable(GL_LIGHT0);
            const float zero[] = {0, 0, 0, 1}, one[] = {1, 1, 1, 1};
            gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
            gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, one);
            gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, zero);
            gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
            gl.Normal3f(0, 0, 1);
            gl.Rectf(8, 56, 248, 80);
            gl.Disable(GL_LIGHTING);
            const GLubyte texels[] = {255, 255, 255, 255, 128, 200, 255, 160, 255, 128, 64, 255, 200, 255, 128, 96};
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gl.TexImage2D(GL_TEXTURE_2D, 0, 4, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            gl.Enable(GL_TEXTURE_2D);
            gl.Color4fv(c);
            DepthRamp(gl, 83, 107, true);
            gl.Enable(GL_FOG);
            DepthRamp(gl, 110, 134, true);
            gl.Fogfv(GL_FOG_COLOR, c);
            gl.Color4fv(grey);
            DepthRamp(gl, 164, 188, true);
            gl.Fogfv(GL_FOG_COLOR, fog);
            gl.Disable(GL_FOG);
            gl.Disable(GL_BLEND);
            const GLubyte rgb[] = {255, 255, 255, 40, 200, 120, 0, 0, 0, 200, 90, 30};
            gl.TexImage2D(GL_TEXTURE_2D, 0, 3, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
            gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
            gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
            gl.Color4fv(grey);
            DepthRamp(gl, 137, 161, true);
            gl.Disable(GL_TEXTURE_2D);
            break;
        }
    }
    gl.Disable(GL_BLEND);
    gl.Disable(GL_ALPHA_TEST);
}

// The columns: the four the table is about (blended and alpha-tested lines
// and rectangles) for every colour; the others, for alphas of 2 and -0.5
// and the two colours. Into an alpha buffer the blends at 8 bits a pixel
// run through the software stages.
struct Column {
    const char* name;
    Kind kind;
    bool everyColour;
    int tolerance, outliers;
    const char* why;
    unsigned buffers;
};
constexpr const char* kLineEnds = "the lines' end pixels; the wide lines' corners";
constexpr Column kColumns[] = {
    {"blended_lines", kBlendedLines, true, 3, 160, kLineEnds, 0},
    {"blended_rects", kBlendedRects, true, 3, 0, "one product rounded", 0},
    {"alpha_tested_rects", kAlphaTestedRects, true, 3, 0, "dithering of flat colours", 0},
    {"alpha_tested_lines", kAlphaTestedLines, true, 3, 120, kLineEnds, 0},
    {"blended_rects_alpha_buffer", kBlendedRects, false, 3, 0, "one product rounded", kAlphaBuffer},
    {"blended_lines_alpha_buffer", kBlendedLines, false, 3, 160, kLineEnds, kAlphaBuffer},
    {"raster", kRaster, false, 3, 0, "one product rounded", 0},
    {"clears", kClears, false, 3, 0, "one product rounded", kAlphaBuffer},
    {"shaded", kShaded, false, 4, 48,
     "fog and the texture's modulation each rounded, then a blend; at 8 bits a pixel the software stages take the "
     "texels' boundary column from the next texel",
     0},
};

template <std::size_t kColour, std::size_t... kColumn>
void AddRows(std::vector<Scene>& rows, std::vector<std::string>& names, std::index_sequence<kColumn...>) {
    const std::pair<std::size_t, void (*)(const Gl&)> draws[] = {{kColumn, Draw<kColour, kColumns[kColumn].kind>}...};
    constexpr bool bFewer = kColour == 2 || kColour == 4 || kColour >= kAlphaRows;
    for (const auto& [k, draw] : draws) {
        if (!kColumns[k].everyColour && !bFewer) continue;
        names.push_back(std::string(kColumns[k].name) + "_" + kColours[kColour].name);
        rows.push_back({.name = nullptr,
                        .draw = draw,
                        .tolerance = kColumns[k].tolerance,
                        .outliers = kColumns[k].outliers,
                        .why = kColumns[k].why,
                        .buffers = kColumns[k].buffers});
    }
}
template <std::size_t... kColour>
std::vector<Scene> Rows(std::index_sequence<kColour...>) {
    static std::vector<std::string> names;
    std::vector<Scene> rows;
    (AddRows<kColour>(rows, names, std::make_index_sequence<std::size(kColumns)>()), ...);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].name = names[i].c_str();
    return rows;
}

const std::vector<Scene> kAlphaRange = Rows(std::make_index_sequence<std::size(kColours)>());

VNX_APP_SCENES(AlphaRange, kAlphaRange);

// The current colour and the raster colour read back after each colour of
// the rows: GL keeps the current colour as the application gave it, and
// the raster position takes its colour as a vertex does, clamped to
// [0, 1].
class AlphaRangeState : public AppTest {};

TEST_F(AlphaRangeState, KeepsTheCurrentColourAndClampsTheRasterColour) {
    const Gl& gl = gl_;
    WindowCoordinates(gl);
    for (const Colour& colour : kColours) {
        const float* c = colour.c;
        gl.Color4fv(c);
        gl.RasterPos2i(10, 10);
        float current[4] = {}, raster[4] = {};
        gl.GetFloatv(GL_CURRENT_COLOR, current);
        gl.GetFloatv(GL_CURRENT_RASTER_COLOR, raster);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(current[k], c[k]) << colour.name << ": current colour[" << k << "]";
            EXPECT_EQ(raster[k], std::clamp(c[k], 0.0f, 1.0f)) << colour.name << ": raster colour[" << k << "]";
        }
    }
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace alpha_range_test
}  // namespace glapp_tests
