// Lines and points as applications draw them: widths 1 to 8, stipple
// patterns and repeat factors in strips and loops, antialiased lines and
// points blended, point sizes, lines along and across the window's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "app_gl.h"

namespace glapp_tests {
namespace lines_points_test {
namespace {

// Lines of one width at several slopes (x-major and y-major, both
// directions), smooth-shaded, ends on pixel centres.
template <int kWidthPx>
void Widths(const Gl& gl) {
    Pixels(gl);
    gl.ShadeModel(GL_SMOOTH);
    gl.LineWidth(static_cast<float>(kWidthPx));
    gl.Begin(GL_LINES);
    static const float kEnds[][4] = {{20, 20, 236, 40},  {236, 60, 20, 100}, {30, 120, 90, 180},
                                     {120, 180, 100, 110}, {150, 110, 240, 170}, {200, 10, 200, 50}, {130, 90, 230, 90}};
    for (const auto& e : kEnds) {
        gl.Color3f(1, 0.3f, 0.1f), gl.Vertex2f(e[0] + 0.5f, e[1] + 0.5f);
        gl.Color3f(0.2f, 0.6f, 1), gl.Vertex2f(e[2] + 0.5f, e[3] + 0.5f);
    }
    gl.End();
}

// Stipple patterns and factors: strips (the pattern carried on across the
// segments), loops (on into the closing segment), separate lines (started
// again at each), one pattern and factor a shape.
void Stipple(const Gl& gl) {
    Pixels(gl);
    gl.Enable(GL_LINE_STIPPLE);
    static const struct {
        GLint factor;
        GLushort pattern;
        GLenum mode;
    } kRows[] = {{1, 0xAAAA, GL_LINE_STRIP}, {1, 0x0F0F, GL_LINE_LOOP}, {2, 0x33FF, GL_LINE_STRIP},
                 {3, 0x1C47, GL_LINE_LOOP},  {4, 0x00FF, GL_LINES},     {1, 0x8001, GL_LINES},
                 {7, 0xF0F0, GL_LINE_STRIP}, {256, 0xFF00, GL_LINE_STRIP}};
    for (int k = 0; k < 8; ++k) {
        gl.LineStipple(kRows[k].factor, kRows[k].pattern);
        const float x = 6.5f + 31.0f * k;
        gl.Color3f(1.0f - k / 8.0f, 0.5f + k / 16.0f, k / 8.0f);
        gl.Begin(kRows[k].mode);
        gl.Vertex2f(x, 10.5f), gl.Vertex2f(x + 24, 60.5f), gl.Vertex2f(x + 4, 120.5f), gl.Vertex2f(x + 26, 180.5f);
        gl.End();
    }
    // A wide stippled line: every column of a dash drawn.
    gl.LineWidth(3.0f);
    gl.LineStipple(2, 0x0F3F);
    gl.Color3f(1, 1, 1);
    gl.Begin(GL_LINES);
    gl.Vertex2f(10.5f, 186.5f), gl.Vertex2f(246.5f, 186.5f);
    gl.End();
}

// Stippled strips of long segments (183, 150 and 176 pixels; then
// diagonals): the pattern runs on across each vertex, GL resetting it only
// where a strip starts.
void StippleLongStrips(const Gl& gl) {
    Pixels(gl);
    gl.Enable(GL_LINE_STIPPLE);
    gl.LineStipple(1, 0x0F33);
    gl.Color3f(1, 0.8f, 0.3f);
    gl.Begin(GL_LINE_STRIP);
    gl.Vertex2f(10.5f, 10.5f), gl.Vertex2f(193.5f, 10.5f), gl.Vertex2f(193.5f, 160.5f), gl.Vertex2f(17.5f, 160.5f);
    gl.End();
    gl.LineStipple(3, 0x3C5B);
    gl.Color3f(0.3f, 0.9f, 1);
    gl.Begin(GL_LINE_STRIP);
    gl.Vertex2f(20.5f, 30.5f), gl.Vertex2f(230.5f, 140.5f), gl.Vertex2f(40.5f, 150.5f), gl.Vertex2f(200.5f, 40.5f);
    gl.End();
}

// Stippled lines whose vertices lie off the pixel centres (fractions .3
// and .7): separate lines in all eight octants, a strip zigzagging through
// them and a loop around them, of one width, with repeat factors 1 to 3
// (the loop's 3 takes the software stage). GL counts each segment's
// fragments from its exact first end, so the dashes sit where the
// unrounded ends put them.
template <int kWidthPx>
void StippleOffCentre(const Gl& gl) {
    Pixels(gl);
    gl.Enable(GL_LINE_STIPPLE);
    gl.LineWidth(static_cast<float>(kWidthPx));
    // Separate lines from two centres out into every octant.
    gl.LineStipple(1, 0x0F3F);
    gl.Color3f(1, 0.8f, 0.3f);
    gl.Begin(GL_LINES);
    static const float kOut[][2] = {{50.3f, 9.7f},  {21.7f, 40.3f},  {-19.7f, 50.7f}, {-50.7f, 19.3f},
                                    {-49.3f, -20.7f}, {-20.3f, -50.3f}, {19.3f, -49.7f}, {50.7f, -21.3f}};
    for (int k = 0; k < 8; ++k) {
        const float cx = k % 2 == 0 ? 60.3f : 63.7f, cy = k % 2 == 0 ? 130.7f : 127.3f;
        gl.Vertex2f(cx, cy), gl.Vertex2f(cx + kOut[k][0], cy + kOut[k][1]);
    }
    gl.End();
    // A strip through every octant, its count carried across its vertices.
    gl.LineStipple(2, 0x33CF);
    gl.Color3f(0.3f, 0.9f, 1);
    gl.Begin(GL_LINE_STRIP);
    static const float kStrip[][2] = {{130.3f, 180.7f}, {200.7f, 170.3f}, {240.3f, 110.7f}, {230.7f, 175.3f},
                                      {150.3f, 140.7f}, {135.7f, 100.3f}, {175.3f, 120.7f}, {249.7f, 100.3f}};
    for (const auto& v : kStrip) gl.Vertex2f(v[0], v[1]);
    gl.End();
    // A loop the other way round, its closing segment going on with the count.
    gl.LineStipple(3, 0x1C47);
    gl.Color3f(0.9f, 0.4f, 0.9f);
    gl.Begin(GL_LINE_LOOP);
    static const float kLoop[][2] = {{140.7f, 10.3f}, {246.3f, 20.7f}, {230.7f, 80.3f}, {190.3f, 60.7f},
                                     {160.7f, 85.3f}, {125.3f, 50.7f}};
    for (const auto& v : kLoop) gl.Vertex2f(v[0], v[1]);
    gl.End();
    gl.LineWidth(1.0f);
    gl.Disable(GL_LINE_STIPPLE);
}

// Antialiased lines blended over a background, of widths 1, 2 and 3.
void SmoothLines(const Gl& gl) {
    Pixels(gl);
    gl.Enable(GL_LINE_SMOOTH);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (int w = 1; w <= 3; ++w) {
        gl.LineWidth(static_cast<float>(w));
        gl.Begin(GL_LINES);
        for (int k = 0; k < 5; ++k) {
            const float y = 10.0f + 60.0f * (w - 1) + 11.0f * k;
            gl.Color4f(1, 1, 0.6f, 1), gl.Vertex2f(10.3f, y);
            gl.Color4f(0.4f, 1, 1, 1), gl.Vertex2f(246.7f, y + 7.0f * k + 3.3f);
        }
        gl.End();
    }
    gl.Disable(GL_BLEND);
    gl.Disable(GL_LINE_SMOOTH);
}

// Antialiased lines of widths the board's two kernels do not draw (1.5,
// 4 and 9 pixels) blended over a background.
void SmoothWideLines(const Gl& gl) {
    Pixels(gl);
    gl.Enable(GL_LINE_SMOOTH);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float widths[] = {1.5f, 4.0f, 9.0f};
    for (int i = 0; i < 3; ++i) {
        gl.LineWidth(widths[i]);
        gl.Begin(GL_LINES);
        for (int k = 0; k < 3; ++k) {
            const float y = 15.0f + 60.0f * i + 17.0f * k;
            gl.Color4f(1, 0.8f, 0.3f, 1), gl.Vertex2f(12.3f, y);
            gl.Color4f(0.3f, 0.9f, 1, 1), gl.Vertex2f(240.7f, y + 9.0f * k + 2.3f);
        }
        gl.End();
    }
    gl.Disable(GL_BLEND);
    gl.Disable(GL_LINE_SMOOTH);
}

// Antialiased lines of widths 1.5, 2.5, 3.5, 5 and 8, a band each, at five
// slopes (x-major and y-major, rising and falling, drawn either way),
// blended with the factors given over the background: each pixel weighs
// the line's colour by the part of it the line's rectangle covers, its
// ends and sides alike. Colours low enough that an additive sum stays
// within a channel at 16 bits a pixel.
void SmoothWidthsBlended(const Gl& gl, GLenum dst) {
    Pixels(gl);
    gl.Enable(GL_LINE_SMOOTH);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, dst);
    const float widths[] = {1.5f, 2.5f, 3.5f, 5.0f, 8.0f};
    const float ends[][4] = {{10.7f, 12.2f, 72.4f, 20.9f},  {84.6f, 5.3f, 106.2f, 30.4f},
                             {120.4f, 6.1f, 126.8f, 31.3f}, {150.3f, 30.6f, 143.2f, 6.7f},
                             {244.6f, 8.8f, 166.1f, 27.7f}};
    for (int i = 0; i < 5; ++i) {
        gl.LineWidth(widths[i]);
        gl.Begin(GL_LINES);
        int k = 0;
        for (const auto& e : ends) {
            gl.Color4f(0.7f, k % 2 ? 0.6f : 0.3f, 0.5f, 1), gl.Vertex2f(e[0], e[1] + 37.0f * i);
            gl.Color4f(0.3f, 0.7f, k % 2 ? 0.2f : 0.6f, 1), gl.Vertex2f(e[2], e[3] + 37.0f * i);
            ++k;
        }
        gl.End();
    }
    gl.Disable(GL_BLEND);
    gl.Disable(GL_LINE_SMOOTH);
}
void SmoothWidths(const Gl& gl) { SmoothWidthsBlended(gl, GL_ONE_MINUS_SRC_ALPHA); }
void SmoothWidthsAdd(const Gl& gl) { SmoothWidthsBlended(gl, GL_ONE); }

// Antialiased lines in one colour, flat-shaded and not blended, of widths
// the board's kernels do not draw: every pixel the line's rectangle reaches
// is written in the line's colour.
void SmoothFlatLines(const Gl& gl) {
    Pixels(gl);
    gl.ShadeModel(GL_FLAT);
    gl.Enable(GL_LINE_SMOOTH);
    gl.Color3f(0.9f, 0.7f, 0.2f);
    const float widths[] = {1.5f, 4.0f, 9.0f};
    for (int i = 0; i < 3; ++i) {
        gl.LineWidth(widths[i]);
        gl.Begin(GL_LINES);
        for (int k = 0; k < 3; ++k) {
            const float y = 15.0f + 60.0f * i + 17.0f * k;
            gl.Vertex2f(12.3f, y), gl.Vertex2f(240.7f, y + 9.0f * k + 2.3f);
        }
        gl.End();
    }
    gl.Disable(GL_LINE_SMOOTH);
    gl.ShadeModel(GL_SMOOTH);
}

// Antialiased points blended over a background, sizes 1 to 6 at centres
// across a pixel.
void SmoothPoints(const Gl& gl) {
    Pixels(gl);
    gl.Enable(GL_POINT_SMOOTH);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (int size = 1; size <= 6; ++size) {
        gl.PointSize(static_cast<float>(size));
        gl.Begin(GL_POINTS);
        for (int k = 0; k < 8; ++k) {
            gl.Color4f(1, size / 6.0f, k / 8.0f, 1);
            gl.Vertex2f(20.0f + 28 * k + 0.25f * (k % 4), 15.0f + 30 * (size - 1) + 0.25f * (k / 4));
        }
        gl.End();
    }
    gl.Disable(GL_BLEND);
    gl.Disable(GL_POINT_SMOOTH);
}

// Aliased points of sizes 1 to 8 and between (1.4, 2.6: rounded), at pixel
// centres and across.
void PointSizes(const Gl& gl) {
    Pixels(gl);
    static const float kSizes[] = {1, 1.4f, 2, 2.6f, 3, 5, 7, 8};
    for (int s = 0; s < 8; ++s) {
        gl.PointSize(kSizes[s]);
        gl.Begin(GL_POINTS);
        for (int k = 0; k < 6; ++k) {
            gl.Color3f(0.3f + s / 12.0f, 1 - k / 6.0f, k / 6.0f);
            gl.Vertex2f(16.5f + 30 * s + 0.25f * (k % 3), 16.5f + 30 * k + 0.25f * (k / 3));
        }
        gl.End();
    }
}

// Points of size 1 stepped by a tenth of a pixel across the columns and
// rows where the window (at 100, 80 on the screen) crosses from one 128 x
// 128 screen tile into the next: each is drawn by the rasterizer that owns
// the pixel it covers.
void PointsAcrossTileEdges(const Gl& gl) {
    Pixels(gl);
    gl.Begin(GL_POINTS);
    for (int i = 0; i < 16; ++i) {
        gl.Color3f(1, 0.5f + i / 32.0f, 0.2f);
        for (float x : {27.3f, 155.3f})
            for (int j = 0; j < 3; ++j) gl.Vertex2f(x + 0.1f * i, 20.5f + 3 * i + 55 * j);
        gl.Color3f(0.2f, 0.5f + i / 32.0f, 1);
        for (float y : {15.3f, 143.3f})
            for (int j = 0; j < 4; ++j) gl.Vertex2f(40.5f + 3 * i + 50 * j, y + 0.1f * i);
    }
    gl.End();
}

// Lines at the window's edges: along the first and last rows and columns,
// leaving the window across each edge (clipped), wide lines half outside,
// points on the edges.
void WindowEdges(const Gl& gl) {
    Pixels(gl);
    gl.Begin(GL_LINE_LOOP);
    gl.Color3f(1, 0, 0), gl.Vertex2f(0.5f, 0.5f);
    gl.Color3f(0, 1, 0), gl.Vertex2f(255.5f, 0.5f);
    gl.Color3f(0, 0, 1), gl.Vertex2f(255.5f, 191.5f);
    gl.Color3f(1, 1, 0), gl.Vertex2f(0.5f, 191.5f);
    gl.End();
    gl.Begin(GL_LINES);
    gl.Color3f(1, 1, 1), gl.Vertex2f(-40.5f, 30.5f), gl.Vertex2f(60.5f, 90.5f);
    gl.Color3f(1, 0, 1), gl.Vertex2f(200.5f, 150.5f), gl.Vertex2f(300.5f, 230.5f);
    gl.Color3f(0, 1, 1), gl.Vertex2f(120.5f, -30.5f), gl.Vertex2f(150.5f, 230.5f);
    gl.End();
    gl.LineWidth(5.0f);
    gl.Begin(GL_LINES);
    gl.Color3f(1, 0.5f, 0), gl.Vertex2f(1.0f, 40.5f), gl.Vertex2f(1.0f, 150.5f);
    gl.Color3f(0.5f, 1, 0), gl.Vertex2f(30.5f, 191.0f), gl.Vertex2f(220.5f, 191.0f);
    gl.End();
    gl.PointSize(6.0f);
    gl.Begin(GL_POINTS);
    gl.Color3f(1, 1, 0.5f), gl.Vertex2f(256, 100), gl.Vertex2f(100, 0), gl.Vertex2f(0, 0);
    gl.End();
}

// Batches with colours of their own that miss one of the rectangles a
// partly covered window is cut into (the other application's window covers
// its lower right): lines, a strip and points wholly below and left of the
// cover, others wholly above it, and a triangle in the upper band.
void CoveredBatches(const Gl& gl) {
    Pixels(gl);
    gl.ShadeModel(GL_SMOOTH);
    for (float width : {1.0f, 3.0f}) {
        gl.LineWidth(width);
        const float dy = width == 1.0f ? 0.0f : 40.0f;
        gl.Begin(GL_LINES);
        // Ends off the pixel centres' rows, so that no pixel centre lies
        // half way between two rows of a line.
        gl.Color3f(1, 0.2f, 0.2f), gl.Vertex2f(10.5f, 10.3f + dy);
        gl.Color3f(0.2f, 1, 0.2f), gl.Vertex2f(130.5f, 31.1f + dy);
        gl.Color3f(0.2f, 0.2f, 1), gl.Vertex2f(20.5f, 40.3f + dy);
        gl.Color3f(1, 1, 0.2f), gl.Vertex2f(120.5f, 21.1f + dy);
        gl.End();
        gl.Begin(GL_LINE_STRIP);
        gl.Color3f(1, 0.5f, 0), gl.Vertex2f(20.5f, 120.3f + dy / 2);
        gl.Color3f(0, 0.5f, 1), gl.Vertex2f(120.5f, 141.1f + dy / 2);
        gl.Color3f(0.5f, 1, 0.5f), gl.Vertex2f(240.5f, 125.3f + dy / 2);
        gl.End();
    }
    gl.PointSize(3.0f);
    gl.Begin(GL_POINTS);
    for (int k = 0; k < 6; ++k) gl.Color3f(1, k / 6.0f, 0.5f), gl.Vertex2f(15.5f + 20 * k, 90.5f);
    gl.End();
    gl.Begin(GL_TRIANGLES);
    gl.Color3f(1, 0, 0), gl.Vertex2f(150, 110);
    gl.Color3f(0, 1, 0), gl.Vertex2f(250, 130);
    gl.Color3f(0, 0, 1), gl.Vertex2f(190, 185);
    gl.End();
}

// Lines the software path draws (stippled with a repeat factor of 3),
// colour a vertex, blended (ONE, ONE) over grey: separate lines and a
// strip across the whole window, so that in a covered window they cross
// the seams between its clip rectangles; each pixel is written once, over
// what the window held.
void SoftwareBlendedLines(const Gl& gl) {
    Pixels(gl);
    gl.Disable(GL_DITHER);
    gl.ClearColor(0.2f, 0.1f, 0.15f, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_ONE, GL_ONE);
    gl.Enable(GL_LINE_STIPPLE);
    gl.LineStipple(3, 0x7FFF);
    gl.ShadeModel(GL_SMOOTH);
    gl.Begin(GL_LINES);
    for (int k = 0; k < 6; ++k) {
        const float x = 20.5f + 40.0f * k;
        gl.Color3f(0.25f, 0.1f * k, 0.4f), gl.Vertex2f(x, 3.5f);
        gl.Color3f(0.4f, 0.25f, 0.1f * k), gl.Vertex2f(x + 11.0f, 188.5f);
    }
    gl.End();
    gl.Begin(GL_LINE_STRIP);
    gl.Color3f(0.3f, 0.2f, 0.1f), gl.Vertex2f(2.5f, 110.5f);
    gl.Color3f(0.1f, 0.3f, 0.2f), gl.Vertex2f(253.5f, 95.5f);
    gl.Color3f(0.2f, 0.1f, 0.3f), gl.Vertex2f(4.5f, 60.5f);
    gl.End();
    gl.Disable(GL_LINE_STIPPLE);
    gl.Disable(GL_BLEND);
}

// Lines the software path draws (stippled with a repeat factor of 3) in
// one current colour, depth-tested against a quad: behind it they are
// hidden, in front of it and where they pass its side drawn; a strip runs
// from behind the quad to in front of it.
void SoftwareDepthLines(const Gl& gl) {
    Pixels(gl);
    gl.Enable(GL_DEPTH_TEST);
    gl.Color3f(0.2f, 0.5f, 0.9f);
    gl.Begin(GL_QUADS);
    gl.Vertex3f(60, 40, 0), gl.Vertex3f(200, 40, 0), gl.Vertex3f(200, 150, 0), gl.Vertex3f(60, 150, 0);
    gl.End();
    gl.Enable(GL_LINE_STIPPLE);
    gl.LineStipple(3, 0x3FFF);
    gl.Color3f(1.0f, 0.8f, 0.2f);
    gl.Begin(GL_LINES);
    for (int k = 0; k < 5; ++k) {
        const float y = 30.5f + 30.0f * k;
        const float z = k % 2 == 0 ? -0.5f : 0.5f;  // behind, then in front
        gl.Vertex3f(20.5f, y, z), gl.Vertex3f(236.5f, y + 9.0f, z);
    }
    gl.End();
    gl.Color3f(0.9f, 0.3f, 0.6f);
    gl.Begin(GL_LINE_STRIP);
    gl.Vertex3f(40.5f, 170.5f, -0.9f), gl.Vertex3f(130.5f, 20.5f, 0.1f), gl.Vertex3f(230.5f, 170.5f, 0.9f);
    gl.End();
    gl.Disable(GL_LINE_STIPPLE);
    gl.Disable(GL_DEPTH_TEST);
}

const Scene kLinesPoints[] = {
    {"width_1", Widths<1>, 3, 40, "interpolation along the lines; pixels at the lines' ends"},
    {"width_2", Widths<2>, 3, 60, "interpolation along the lines; pixels at the lines' ends"},
    {"width_3", Widths<3>, 3, 60, "interpolation along the lines; pixels at the lines' ends"},
    {"width_4", Widths<4>, 3, 80, "interpolation along the lines; pixels at the lines' ends"},
    {"width_5", Widths<5>, 3, 80, "interpolation along the lines; pixels at the lines' ends"},
    {"width_6", Widths<6>, 3, 100, "interpolation along the lines; pixels at the lines' ends"},
    {"width_7", Widths<7>, 3, 100, "interpolation along the lines; pixels at the lines' ends"},
    {"width_8", Widths<8>, 3, 120, "interpolation along the lines; pixels at the lines' ends"},
    {"stipple", Stipple, 0, 60,
     "the lines' end pixels; on long segments drawn downwards (loops' closing segments) the reference leaves out "
     "the first pixel and its dashes sit a pixel off GL's count for a stretch"},
    {"stipple_long_strips", StippleLongStrips, 0, 24,
     "the lines' end pixels; on the machine of whole-pixel coordinates the vertices round to whole pixels, which "
     "moves the dashes after them by a pixel"},
    {"stipple_off_centre_1", StippleOffCentre<1>, 0, 240,
     "the lines' end pixels; the reference walks each segment from its ends rounded to whole pixels (as the machine of "
     "whole-pixel positions does, and it stays within 100 pixels of that one), so near a segment's ends its fragments "
     "differ by one from GL's count from the exact ends (the board's, which StippledOffCentre checks), moving the "
     "dashes after them"},
    {"stipple_off_centre_2", StippleOffCentre<2>, 0, 480,
     "the lines' end pixels; the reference walks each segment from its ends rounded to whole pixels (as the machine of "
     "whole-pixel positions does, and it stays within 100 pixels of that one), so near a segment's ends its fragments "
     "differ by one from GL's count from the exact ends (the board's, which StippledOffCentre checks), moving the "
     "dashes after them"},
    {"stipple_off_centre_3", StippleOffCentre<3>, 0, 640,
     "the lines' end pixels; the reference walks each segment from its ends rounded to whole pixels (as the machine of "
     "whole-pixel positions does, and it stays within 100 pixels of that one), so near a segment's ends its fragments "
     "differ by one from GL's count from the exact ends (the board's, which StippledOffCentre checks), moving the "
     "dashes after them"},
    {"smooth_lines", SmoothLines, 24, 0,
     "antialiased coverage: GL leaves its computation open, implementations differ by a few levels at the edges"},
    {"smooth_wide_lines", SmoothWideLines, 24, 0,
     "antialiased coverage: GL leaves its computation open, implementations differ by a few levels at the edges"},
    {"smooth_widths", SmoothWidths, 24, 0,
     "antialiased coverage: GL leaves its computation open, implementations differ by a few levels at the edges"},
    {"smooth_widths_add", SmoothWidthsAdd, 24, 0,
     "antialiased coverage: GL leaves its computation open, implementations differ by a few levels at the edges"},
    {"smooth_flat_lines", SmoothFlatLines, 3, 200,
     "which pixels at a line's rectangle's rim a sliver of coverage reaches: implementations differ there"},
    {"smooth_points", SmoothPoints, 24, 120,
     "antialiased coverage: GL leaves its computation open, implementations differ at the discs' rims",
     "the reference's, not ours: OSMesa draws antialiased points without coverage, as the whole pixels whose centres "
     "lie inside the disc; ours cover each pixel by the part of it inside the disc, as GL 1.0 does (within 24 levels "
     "of the exact area but for 16 rim pixels of size 1), so every rim differs (424 pixels beyond 24 levels)"},
    {"point_sizes", PointSizes, 0, 0, "aliased points: exact"},
    {"points_across_tile_edges", PointsAcrossTileEdges, 0, 0, "aliased points: exact"},
    {"window_edges", WindowEdges, 3, 40, "interpolation along the lines; the clipped lines' end pixels"},
    {.name = "window_edges_covered",
     .draw = WindowEdges,
     .tolerance = 3,
     .outliers = 40,
     .why = "interpolation along the lines; the clipped lines' end pixels",
     .covered = true},
    {.name = "batches_covered",
     .draw = CoveredBatches,
     .tolerance = 3,
     .outliers = 40,
     .why = "interpolation along the lines and across the triangle; the lines' end pixels",
     .covered = true},
    {"software_depth_lines", SoftwareDepthLines, 3, 40, "the lines' end pixels"},
    {"software_blended_lines", SoftwareBlendedLines, 3, 40, "interpolation along the lines; the lines' end pixels"},
    {.name = "software_blended_lines_covered",
     .draw = SoftwareBlendedLines,
     .tolerance = 3,
     .outliers = 40,
     .why = "interpolation along the lines; the lines' end pixels",
     .covered = true},
};

VNX_APP_SCENES(LinesPoints, kLinesPoints);

}  // namespace
}  // namespace lines_points_test
}  // namespace glapp_tests

namespace glapp_tests {
namespace lines_points_test {
namespace {

// Window coordinates, the window cleared to black undithered, white the
// colour: a pixel is drawn or not.
void WhiteOnBlack(const Gl& gl) {
    Pixels(gl);
    gl.Disable(GL_DITHER);
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Color3f(1, 1, 1);
}

// Aliased points of odd widths at centres between pixel boundaries, on a
// board of 28.4 positions and on vnxsim's of whole-pixel positions: GL's
// square of width w is centred on the pixel that holds the point's centre,
// exactly, whether the vertex comes with two, three or four components
// (the picture tables allow a neighbour's colour on whole-pixel machines,
// which would hide a square a pixel off).
class OddPoints : public AppTest, public ::testing::WithParamInterface<Machine> {
  protected:
    Wants Wanted() const override { return {GetParam()}; }
};

TEST_P(OddPoints, SquaresAroundThePixelHoldingTheCentre) {
    const Gl& gl = gl_;
    WhiteOnBlack(gl);
    struct P {
        float size, x, y;
    };
    // (1.5, 50.5) of size 3 reaches the window's first column; the size 5
    // one beside it is cut by the window's left edge.
    const P points[] = {{3, 1.5f, 50.5f},  {3, 20.25f, 50.75f}, {3, 40.75f, 50.25f}, {1, 60.5f, 50.5f},
                        {1, 70.75f, 50.75f}, {5, 1.5f, 120.5f}, {5, 90.5f, 120.25f}, {5, 110.75f, 120.75f}};
    // Rows of the three forms of each point: two, three and four components
    // (w = 2), each form's points moved by its offset.
    const auto dx = [](int form) { return 120.0f * (form == 1); };
    const auto dy = [](int form) { return 30.0f * form; };
    for (int form = 0; form < 3; ++form)
        for (const P& p : points) {
            gl.PointSize(p.size);
            gl.Begin(GL_POINTS);
            const float x = p.x + dx(form), y = p.y + dy(form);
            if (form == 0) gl.Vertex2f(x, y);
            else if (form == 1) gl.Vertex3f(x, y, 0.25f);
            else gl.Vertex4f(2 * x, 2 * y, 0, 2);
            gl.End();
        }
    gl.Finish();
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(BoardErrors(), "");
    std::vector<bool> want(static_cast<std::size_t>(kWidth) * kHeight);
    for (int form = 0; form < 3; ++form)
        for (const P& p : points) {
            const int cx = static_cast<int>(std::floor(p.x + dx(form)));
            const int cy = static_cast<int>(std::floor(p.y + dy(form))), half = static_cast<int>(p.size) / 2;
            for (int y = cy - half; y <= cy + half; ++y)
                for (int x = std::max(cx - half, 0); x <= cx + half; ++x)
                    want[static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x] = true;
        }
    const std::vector<std::uint32_t> pic = Picture();
    ASSERT_EQ(pic.size(), want.size());
    int wrong = 0;
    for (std::size_t i = 0; i < pic.size(); ++i) {
        const bool lit = pic[i] == 0xFFFFFFu;
        if (lit != want[i] && wrong++ < 8)
            ADD_FAILURE() << "GL pixel (" << i % kWidth << ", " << kHeight - 1 - i / kWidth << ") "
                          << (lit ? "drawn" : "not drawn") << ", colour " << std::hex << pic[i];
    }
    EXPECT_EQ(wrong, 0);
}

const Machine kOddPointMachines[] = {glmachines::kSolo16, glmachines::kVnxsim};
INSTANTIATE_TEST_SUITE_P(Machines, OddPoints, ::testing::ValuesIn(kOddPointMachines),
                         [](const ::testing::TestParamInfo<Machine>& info) { return std::string(info.param.name); });

// Stippled lines the board draws (repeat factors 1 and 2), their vertices
// off the pixel centres, on a board of 28.4 positions (the ends held to
// sixteenths of a pixel): each segment's fragments are GL's (on its major
// axis the pixels whose centres lie from its exact first end up to, not
// including, its second; across it the pixel holding the segment there,
// the middle one of a width-3 line's three) and GL's count runs over them
// from that exact first end, on across a strip's vertices and into a
// loop's closing segment, again from 0 at each separate line; a width-3
// line's three fragments of a column share one count. A walk from the ends
// rounded to pixel centres, or a count a fragment off at a vertex, moves
// the dashes after it.
class StippledOffCentre : public AppTest, public ::testing::WithParamInterface<int> {};

TEST_P(StippledOffCentre, DashesAsGLCountsFromTheExactEnds) {
    const int width = GetParam();
    const Gl& gl = gl_;
    WhiteOnBlack(gl);
    gl.LineWidth(static_cast<float>(width));
    gl.Enable(GL_LINE_STIPPLE);
    struct Shape {
        GLenum mode;
        GLint factor;
        GLushort pattern;
        std::vector<std::pair<float, float>> v;
    };
    // Apart from each other, so that no pixel belongs to two shapes; the
    // strips turn through x-major and y-major segments both ways.
    const Shape shapes[] = {
        {GL_LINES, 1, 0x0F3F, {{10.3f, 20.7f}, {120.7f, 35.3f}, {240.7f, 10.3f}, {130.3f, 40.7f}}},
        {GL_LINES, 2, 0x33CF, {{20.7f, 60.3f}, {40.3f, 180.7f}, {70.3f, 185.3f}, {55.7f, 60.7f}}},
        {GL_LINE_STRIP, 1, 0x0F3F, {{90.3f, 60.7f}, {150.7f, 70.3f}, {160.3f, 130.7f}, {100.7f, 120.3f}, {95.3f, 180.7f}}},
        {GL_LINE_STRIP, 2, 0x1C47, {{250.7f, 60.3f}, {180.7f, 75.3f}, {190.7f, 180.3f}, {245.3f, 130.7f}}},
        {GL_LINE_LOOP, 2, 0x0F3F, {{100.3f, 45.7f}, {170.7f, 49.3f}, {135.3f, 56.7f}}},
    };
    for (const Shape& sh : shapes) {
        gl.LineStipple(sh.factor, sh.pattern);
        gl.Begin(sh.mode);
        for (const auto& [x, y] : sh.v) gl.Vertex2f(x, y);
        gl.End();
    }
    gl.LineWidth(1.0f);
    gl.Finish();
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(BoardErrors(), "");
    // GL's fragments (the middle one of a column) and dashes, segment by
    // segment: (x, y, segment, on).
    struct Frag {
        int x, y, segment;
        bool on;
    };
    std::vector<Frag> frags;
    int segment = 0;
    for (const Shape& sh : shapes) {
        int count = 0;
        const std::size_t segments =
            sh.mode == GL_LINES ? sh.v.size() / 2 : sh.mode == GL_LINE_LOOP ? sh.v.size() : sh.v.size() - 1;
        for (std::size_t i = 0; i < segments; ++i, ++segment) {
            // The board's ends: held to sixteenths of a pixel.
            const auto sixteenths = [](std::pair<float, float> v) {
                return std::pair<double, double>{std::round(v.first * 16.0) / 16.0, std::round(v.second * 16.0) / 16.0};
            };
            const auto a = sixteenths(sh.mode == GL_LINES ? sh.v[2 * i] : sh.v[i]);
            const auto b = sixteenths(sh.mode == GL_LINES ? sh.v[2 * i + 1] : sh.v[(i + 1) % sh.v.size()]);
            if (sh.mode == GL_LINES) count = 0;
            const bool xMajor = std::fabs(b.first - a.first) >= std::fabs(b.second - a.second);
            const double m0 = xMajor ? a.first : a.second, m1 = xMajor ? b.first : b.second;
            const double n0 = xMajor ? a.second : a.first, n1 = xMajor ? b.second : b.first;
            const int dir = m1 > m0 ? 1 : -1;
            for (int m = static_cast<int>(dir > 0 ? std::ceil(m0 - 0.5) : std::floor(m0 - 0.5));
                 dir > 0 ? m + 0.5 < m1 : m + 0.5 > m1; m += dir) {
                const int n = static_cast<int>(std::floor(n0 + (n1 - n0) * (m + 0.5 - m0) / (m1 - m0)));
                const bool on = (sh.pattern >> ((count++ / sh.factor) % 16)) & 1;
                frags.push_back({xMajor ? m : n, xMajor ? n : m, segment, on});
            }
        }
    }
    const std::vector<std::uint32_t> pic = Picture();
    ASSERT_EQ(pic.size(), static_cast<std::size_t>(kWidth) * kHeight);
    const auto lit = [&](int x, int y) { return pic[static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x] != 0; };
    int wrong = 0;
    const auto check = [&](int x, int y, bool want) {
        if (lit(x, y) != want && wrong++ < 8)
            ADD_FAILURE() << "width " << width << ": GL pixel (" << x << ", " << y << ") "
                          << (want ? "not drawn" : "drawn");
    };
    if (width == 1) {
        // Every pixel of the window: GL's on fragments drawn, nothing else.
        std::vector<bool> want(pic.size());
        for (const Frag& f : frags)
            if (f.on) want[static_cast<std::size_t>(kHeight - 1 - f.y) * kWidth + f.x] = true;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) check(x, y, want[static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x]);
    } else {
        // Each column's middle pixel: drawn where GL's count is on, not
        // drawn where it is off, unless another segment's drawn column
        // reaches it (by a strip's vertices).
        for (const Frag& f : frags) {
            const bool reached = !f.on && std::any_of(frags.begin(), frags.end(), [&](const Frag& g) {
                return g.on && g.segment != f.segment && std::abs(g.x - f.x) <= 2 && std::abs(g.y - f.y) <= 2;
            });
            if (!reached) check(f.x, f.y, f.on);
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Widths, StippledOffCentre, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "width_" + std::to_string(info.param); });

// An antialiased stippled strip of more than 256 fragments whose repeat
// does not divide 16 (its pattern's period then does not divide the
// board's 256-bit stipple block): its dashes go on by GL's count along the
// whole strip, not as the block repeats. The strip runs along pixel-centre
// rows, left to right and back, joined by columns. GL stipples an
// antialiased line by its 1-pixel-long rectangles, rectangle c from c to
// c + 1 pixels past the strip's start; a row's pixel of count c (its
// centre c pixels on) is half rectangle c - 1 and half rectangle c, so it
// lies wholly inside a dash, or wholly outside, where those two take the
// same bit: those pixels are checked (without blending, any coverage
// writes the colour). The last pixel wholly inside each dash of two or
// more rectangles and the pixel before each dash are among them: a count
// one ahead of GL's leaves the first out and draws the second. Patterns of
// isolated bits make many short dashes.
struct StippleCase {
    int factor;
    GLushort pattern;
};
class SmoothStippleLong : public AppTest, public ::testing::WithParamInterface<StippleCase> {};

TEST_P(SmoothStippleLong, DashesFollowGLsCountPastTheBlock) {
    const int factor = GetParam().factor;
    const GLushort pattern = GetParam().pattern;
    constexpr float kLeft = 10.5f, kRight = 245.5f;
    constexpr int kRows = 6, kRowStep = 30, kRow0 = 20;
    const Gl& gl = gl_;
    WhiteOnBlack(gl);
    gl.Enable(GL_LINE_SMOOTH);
    gl.Enable(GL_LINE_STIPPLE);
    gl.LineStipple(factor, pattern);
    gl.Begin(GL_LINE_STRIP);
    for (int k = 0; k < kRows; ++k) {
        const float y = kRow0 + kRowStep * k + 0.5f;
        if (k % 2 == 0) gl.Vertex2f(kLeft, y), gl.Vertex2f(kRight, y);
        else gl.Vertex2f(kRight, y), gl.Vertex2f(kLeft, y);
    }
    gl.End();
    gl.Disable(GL_LINE_STIPPLE);
    gl.Disable(GL_LINE_SMOOTH);
    gl.Finish();
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(BoardErrors(), "");
    const std::vector<std::uint32_t> pic = Picture();
    ASSERT_EQ(pic.size(), static_cast<std::size_t>(kWidth) * kHeight);
    const auto on = [&](long count) { return count >= 0 && ((pattern >> ((count / factor) % 16)) & 1) != 0; };
    // Each row holds 235 rectangles (and fragments, pixel centres from its
    // first end up to its second), each column 30.
    const int rowFragments = static_cast<int>(kRight - kLeft), columnFragments = kRowStep;
    int wrong = 0, checked = 0, drawn = 0;
    long count = 0;
    for (int k = 0; k < kRows; ++k) {
        const int y = kRow0 + kRowStep * k;
        for (int i = 0; i < rowFragments; ++i) {
            const int x = k % 2 == 0 ? static_cast<int>(kLeft) + i : static_cast<int>(kRight) - i;
            const long c = count + i;
            if (i == 0 || i == rowFragments - 1 || on(c - 1) != on(c)) continue;
            ++checked;
            drawn += on(c);
            const bool lit = pic[static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x] != 0;
            if (lit != on(c) && wrong++ < 8)
                ADD_FAILURE() << "factor " << factor << ": pixel (" << x << ", " << y << "), fragment " << c << " of the strip, "
                              << (on(c) ? "not drawn" : "drawn");
        }
        count += rowFragments + columnFragments;
    }
    EXPECT_GT(checked, 300);
    EXPECT_GT(drawn, 100);
    EXPECT_EQ(wrong, 0);
}

// 0x2491: bits 0, 4, 7, 10 and 13 alone.
INSTANTIATE_TEST_SUITE_P(Factors, SmoothStippleLong,
                         ::testing::Values(StippleCase{1, 0x1C47}, StippleCase{3, 0x1C47}, StippleCase{5, 0x1C47},
                                           StippleCase{6, 0x1C47}, StippleCase{3, 0x2491}, StippleCase{5, 0x2491},
                                           StippleCase{7, 0x2491}),
                         [](const ::testing::TestParamInfo<StippleCase>& info) {
                             char name[32];
                             std::snprintf(name, sizeof name, "factor_%d_pattern_%04X", info.param.factor,
                                           static_cast<unsigned>(info.param.pattern));
                             return std::string(name);
                         });

// The software paths in a window another application's window covers, its
// clip list cut into rectangles: every fragment is written once, whichever
// rectangles its primitive touches. Drawn blended by (ONE, ONE) over black,
// a fragment written twice shows twice its colour.
class CoveredSoftware : public AppTest {
  protected:
    Wants Wanted() const override { return {glmachines::kSolo32, 0, false, true}; }
    void Black() {
        Pixels(gl_);
        gl_.Disable(GL_DITHER);
        gl_.ClearColor(0, 0, 0, 0);
        gl_.Clear(GL_COLOR_BUFFER_BIT);
        gl_.Enable(GL_BLEND);
        gl_.BlendFunc(GL_ONE, GL_ONE);
    }
    // The pixels of the window (rows top to bottom) around (x, y) that
    // differ from black, as (column - x, row - y) -> colour; covered pixels
    // left out.
    std::map<std::pair<int, int>, std::uint32_t> Around(const std::vector<std::uint32_t>& pic,
                                                        const std::vector<bool>& shown, int x, int y, int reach) {
        std::map<std::pair<int, int>, std::uint32_t> out;
        for (int j = y - reach; j <= y + reach; ++j)
            for (int i = x - reach; i <= x + reach; ++i) {
                const std::size_t at = static_cast<std::size_t>(j) * kWidth + static_cast<std::size_t>(i);
                if (shown[at] && pic[at] != 0) out[{i - x, j - y}] = pic[at];
            }
        return out;
    }
};

// An antialiased point blended (ONE, ONE) at grey 0.25 takes 0.25 in every
// pixel it covers: the point straddling the rectangles' seams shows the
// same pixels, with the same colours, as the one that lies in one
// rectangle.
TEST_F(CoveredSoftware, AntialiasedPointsOverSeveralClipRectanglesAreWrittenOnce) {
    Black();
    gl_.Enable(GL_POINT_SMOOTH);
    gl_.PointSize(8.0f);
    gl_.Color4f(0.25f, 0.25f, 0.25f, 1.0f);
    // Window rows top to bottom: the other window covers columns 150 on,
    // rows 90 on; (148, 88) lies next to both its edges.
    const int at[2][2] = {{40, 30}, {148, 88}};
    gl_.Begin(GL_POINTS);
    for (const auto& p : at) gl_.Vertex2f(p[0] + 0.3f, static_cast<float>(kHeight - p[1]) - 0.6f);
    gl_.End();
    gl_.Disable(GL_POINT_SMOOTH);
    gl_.Finish();
    EXPECT_EQ(BoardErrors(), "");
    const std::vector<bool> shown = Shown();
    const std::vector<std::uint32_t> pic = Picture();
    ASSERT_EQ(pic.size(), shown.size());
    const auto single = Around(pic, shown, at[0][0], at[0][1], 8);
    const auto seams = Around(pic, shown, at[1][0], at[1][1], 8);
    ASSERT_GT(single.size(), 30u);
    for (const auto& [d, c] : single) EXPECT_LE(c & 0xFF, 0x40u) << "at " << d.first << "," << d.second;
    int compared = 0;
    for (const auto& [d, c] : seams) {
        ++compared;
        const auto it = single.find(d);
        ASSERT_NE(it, single.end()) << "at " << d.first << "," << d.second;
        EXPECT_EQ(c, it->second) << "at " << d.first << "," << d.second;
    }
    EXPECT_GT(compared, 20) << "the point's shown part";
    // Every shown pixel of the single point's footprint is drawn at the seams.
    for (const auto& [d, c] : single) {
        const std::size_t p = static_cast<std::size_t>(at[1][1] + d.second) * kWidth + (at[1][0] + d.first);
        if (shown[p]) EXPECT_EQ(seams.count(d), 1u) << "at " << d.first << "," << d.second;
    }
}

}  // namespace
}  // namespace lines_points_test
}  // namespace glapp_tests
