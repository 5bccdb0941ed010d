// Pixel rectangles under the stencil test: drawn images, copies and
// bitmaps take the stencil test and its three operations as any other
// fragments do, with the stencil buffer on the board and in host memory
// (a window whose buffers fill the board's page slots). The stencil is
// written first by polygons; each rectangle is drawn twice, once in the
// middle band, where its colours show, and once in the top band, where
// the stencil values it leaves are shown afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "app_gl.h"
#include "app_scenes.h"

namespace glapp_tests {
namespace pixel_stencil_test {
namespace {

enum PixelOp { kDraw, kDrawZoomed, kCopy, kBitmap };

// The stencil operations of a row: on stencil fail, on depth fail, on pass.
struct Ops {
    GLenum fail, depthFail, pass;
};

// Bands of 64 rows: the copy's source at the bottom, the rectangle's
// colours in the middle, its stencil values at the top. The rectangle is
// 224 x 48 from x 16, 8 rows into a band.
constexpr int kBand = 64, kRectX = 16, kRectW = 224, kRectH = 48, kRectInBand = 8;

// The copy's source: vertical bars of four colours across the bottom band,
// each channel 0 or 1, which every format stores exactly.
void Source(const Gl& gl) {
    static const float kColours[4][3] = {{1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {0, 0, 1}};
    for (int k = 0; k < 8; ++k) {
        gl.Color3fv(kColours[k % 4]);
        gl.Rectf(32.0f * k, 0, 32.0f * (k + 1), kBand);
    }
}

// The rectangle of the row at the raster position: an image of varying
// colours (or one of half the size zoomed twice), a copy of the bottom
// band, or a bitmap of stripes and checks in the raster colour.
void Rectangle(const Gl& gl, PixelOp op, int band) {
    const float y = static_cast<float>(band * kBand + kRectInBand);
    gl.Color3f(1.0f, 0.9f, 0.2f);  // the bitmap's raster colour
    gl.RasterPos3f(kRectX, y, -0.5f);  // window depth 0.75
    switch (op) {
        case kDraw:
        case kDrawZoomed:
        {
            const int zoom = op == kDrawZoomed ? 2 : 1;
            const int w = kRectW / zoom, h = kRectH / zoom;
            std::vector<GLubyte> image(static_cast<std::size_t>(w) * h * 3);
            for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<GLubyte>(40 + (i * 7 + i / 672 * 13) % 200);
            gl.PixelZoom(static_cast<float>(zoom), static_cast<float>(zoom));
            gl.DrawPixels(w, h, GL_RGB, GL_UNSIGNED_BYTE, image.data());
            gl.PixelZoom(1, 1);
            break;
        }
        case kCopy:
            gl.CopyPixels(kRectX, kRectInBand, kRectW, kRectH, GL_COLOR);
            break;
        case kBitmap:
        {
            // Rows of 28 bytes: every other row set bits in pairs, the
            // others whole bytes set and clear.
            std::vector<GLubyte> bits(static_cast<std::size_t>(kRectW / 8) * kRectH);
            for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = i / 28 % 2 ? 0xCC : (i % 2 ? 0xFF : 0x00);
            gl.Bitmap(kRectW, kRectH, 0, 0, 0, 0, bits.data());
            break;
        }
    }
}

// Stencil stripes 64 wide of 0, 1, 2, 1 written by polygons with colour
// writes off; a near quad (window depth 0.25) across the middle of the
// middle and top bands; the rectangle at window depth 0.75 in both bands
// under the depth test (LESS) and the stencil test (NOTEQUAL 2: the third
// stripe fails) with the row's operations; then the top band's stencil
// values shown as colours. Without dithering: a copy's colours, read
// back from a format of fewer bits, would go through the dither again.
void PixelStencil(const Gl& gl, PixelOp op, Ops ops) {
    Pixels(gl);
    gl.Disable(GL_DITHER);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    Source(gl);
    StencilStripes(gl, {0, 1, 2, 1});
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    gl.Color3f(0.5f, 0.5f, 0.5f);
    for (int band = 1; band < 3; ++band) {
        const float y0 = static_cast<float>(band * kBand + 24);
        gl.Begin(GL_QUADS);
        gl.Vertex3f(0, y0, 0.5f), gl.Vertex3f(256, y0, 0.5f), gl.Vertex3f(256, y0 + 16, 0.5f), gl.Vertex3f(0, y0 + 16, 0.5f);
        gl.End();
    }
    gl.Enable(GL_STENCIL_TEST);
    gl.StencilFunc(GL_NOTEQUAL, 2, 0x3);
    gl.StencilOp(ops.fail, ops.depthFail, ops.pass);
    Rectangle(gl, op, 1);
    Rectangle(gl, op, 2);
    gl.Disable(GL_DEPTH_TEST);
    static const float kValues[4][3] = {{0.2f, 0.2f, 0.2f}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    for (int v = 0; v < 4; ++v) {
        gl.StencilFunc(GL_EQUAL, v, 0x3);
        gl.Color3fv(kValues[v]);
        gl.Rectf(0, 2 * kBand, 256, 3 * kBand);
    }
    gl.Disable(GL_STENCIL_TEST);
}

// Every operation changes the values it meets: on the stripes of 0, 1, 2
// INCR and INVERT give 1, 2, 3 and 3, 2, 1; REPLACE writes 2, ZERO 0.
constexpr Ops kIncrReplaceIncr{GL_INCR, GL_REPLACE, GL_INCR};
constexpr Ops kZeroInvertReplace{GL_ZERO, GL_INVERT, GL_REPLACE};

template <PixelOp kOp, const Ops& kOps>
void Drawn(const Gl& gl) {
    PixelStencil(gl, kOp, kOps);
}

constexpr Scene Row(const char* name, void (*draw)(const Gl&), bool holes = false) {
    return {.name = name,
            .draw = draw,
            .tolerance = 0,
            .outliers = 0,
            .why = "rectangles and images on pixel edges: exact",
            .buffers = kStencilBuffer,
            .holes = holes};
}

const Scene kPixelStencil[] = {
    Row("draw_incr_replace_incr", Drawn<kDraw, kIncrReplaceIncr>),
    Row("draw_zero_invert_replace", Drawn<kDraw, kZeroInvertReplace>),
    Row("draw_zoomed_incr_replace_incr", Drawn<kDrawZoomed, kIncrReplaceIncr>),
    Row("copy_incr_replace_incr", Drawn<kCopy, kIncrReplaceIncr>),
    Row("copy_zero_invert_replace", Drawn<kCopy, kZeroInvertReplace>),
    Row("bitmap_incr_replace_incr", Drawn<kBitmap, kIncrReplaceIncr>),
    Row("bitmap_zero_invert_replace", Drawn<kBitmap, kZeroInvertReplace>),
    // Under windows with holes a row of the top band meets two or three
    // rectangles of the clip list, and is drawn once for each; its
    // operations still apply once.
    Row("draw_incr_replace_incr_holes", Drawn<kDraw, kIncrReplaceIncr>, true),
    Row("bitmap_incr_replace_incr_holes", Drawn<kBitmap, kIncrReplaceIncr>, true),
};

// Stencil planes on the board (a Solo at 32 and at 16 bits), the machine
// vnxsim boots, which has no planes, and one Solo of 8 MB at 800x600, 32
// bits a pixel, where the window's buffers fill the page slots beside the
// screen and its stencil buffer is in host memory.
const Machine kPixelStencilMachines[] = {glmachines::kSolo32, glmachines::kSolo16, glmachines::kVnxsim,
                                         Machine{"solo32at800", {1, 1, 0, 800, 600, 32}}};

VNX_APP_SCENES_ON(PixelStencil, kPixelStencil, kPixelStencilMachines);

}  // namespace
}  // namespace pixel_stencil_test
}  // namespace glapp_tests
