// Smooth shading on a board of whole-pixel positions (the configuration
// vnxsim boots) at 32 bits a pixel, where no format step hides a level.
// The board cuts each window vertex to the pixel it lies in and samples a
// pixel at the corner it cut to: the picture is GL's of the vertices moved
// to their pixels' centres, and the colour planes are set up from those
// moved vertices. A vertex on a pixel corner (every vertex of these rows)
// moves half a pixel right and half a pixel down, so that across a band of
// steep colour a pixel lies half a pixel's gradient from the unmoved
// picture's own colour and from each neighbour's: more than the pictures'
// tolerance on a thin band. Compared instead with GL's picture of the
// moved vertices, the board's differs only by the arithmetic the other
// rows allow; a plane set up from positions other than the ones the edges
// use, or with too few bits of gradient, shows up as levels off across
// whole bands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../glref/gl_reference.h"
#include "app_gl.h"
#include "app_scenes.h"

namespace glapp_tests {
namespace whole_pixel_test {
namespace {

// A Quad at 640x480, 32 bits a pixel, as vnxsim boots it (not configured:
// positions in whole pixels).
const Machine kWholePixel32{"wholepixel32", {4, 1, 0, 640, 480, 32}, false};

// The reference's picture of the vertices moved as the board moves them:
// the window coordinates the scene sets up (glViewport, glOrtho over the
// window) shifted half a pixel right and half a pixel down, and a 64th of
// a pixel back up so that an edge through a row of pixel centres leaves
// them on the side the board's coverage rule puts them (the board counts
// a sample on a top edge of the screen, not one on a bottom edge). The
// viewport and the volume are widened by a margin in step, so that a
// polygon over the whole window is not clipped at its moved edges (a
// clipped quad of four colours would be divided anew).
constexpr int kMarginPx = 32;
const Gl* g_reference = nullptr;
GLsizei g_width = kWidth, g_height = kHeight;

void MovedViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    g_width = width, g_height = height;
    g_reference->Viewport(x - kMarginPx, y - kMarginPx, width + 2 * kMarginPx, height + 2 * kMarginPx);
}

void MovedOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar) {
    const double ux = (right - left) / g_width, uy = (top - bottom) / g_height;  // a pixel in the volume's units
    const double dx = -0.5 * ux, dy = (0.5 - 1.0 / 64) * uy;
    g_reference->Ortho(left - kMarginPx * ux + dx, right + kMarginPx * ux + dx, bottom - kMarginPx * uy + dy,
                       top + kMarginPx * uy + dy, zNear, zFar);
}

Gl Moved(const Reference& mesa) {
    g_reference = &mesa.gl();
    Gl gl = mesa.gl();
    gl.Viewport = MovedViewport;
    gl.Ortho = MovedOrtho;
    return gl;
}

// A thin band of colour steep across it (ten levels a row in red and blue).
void Band(const Gl& gl) {
    Pixels(gl);
    gl.ShadeModel(GL_SMOOTH);
    BlendSource(gl, 26, 46);
}

// The blend rows' bands: the source factor GL_ONE against each destination
// factor over the backdrop (no alpha buffer: destination alpha reads 1).
void BlendBands(const Gl& gl) {
    static const GLenum kDestinations[] = {GL_ZERO,      GL_ONE,           GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                           GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                                           GL_ONE_MINUS_DST_ALPHA};
    Pixels(gl);
    BlendBackdrop(gl);
    gl.Enable(GL_BLEND);
    for (int d = 0; d < 8; ++d) {
        gl.BlendFunc(GL_ONE, kDestinations[d]);
        BlendSource(gl, 2.0f + 24.0f * d, 22.0f + 24.0f * d);
    }
    gl.Disable(GL_BLEND);
}

// Quads of four colours, one over the whole window and small ones on it.
void Ramps(const Gl& gl) {
    Pixels(gl);
    Ramp(gl, 0, 0, kWidth, kHeight);
    for (int k = 0; k < 4; ++k) Ramp(gl, 20.0f + 56 * k, 40, 36.0f + 56 * k, 52 + 8.0f * k);
}

struct Row {
    const char* name;
    void (*draw)(const Gl&);
    int tolerance;  // levels a channel may lie from the moved reference
    const char* why;
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

const Row kRows[] = {
    {"band", Band, 1, "colour interpolated along spans, a level either way"},
    {"blend_bands", BlendBands, 4, "colour interpolated along spans, then two products each rounded and summed"},
    {"ramps", Ramps, 1, "colour interpolated along spans, a level either way"},
};

class WholePixelShading : public AppTest, public ::testing::WithParamInterface<Row> {
  protected:
    Wants Wanted() const override {
        Wants wants;
        wants.machine = kWholePixel32;
        return wants;
    }
};

TEST_P(WholePixelShading, MatchesReferenceOfMovedVertices) {
    const Row& row = GetParam();
    Reference mesa(false);
    ASSERT_TRUE(mesa.ok()) << mesa.error();
    row.draw(Moved(mesa));
    ASSERT_EQ(mesa.gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<std::uint32_t> reference = mesa.Picture();
    row.draw(gl_);
    EXPECT_EQ(gl_.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    gl_.Finish();
    EXPECT_EQ(BoardErrors(), "");
    EXPECT_TRUE(vnx::glref::same_picture(std::string("wholepixel-") + row.name, reference, Picture(), kWidth, kHeight,
                                         vnx::glref::Tolerance{row.tolerance, row.tolerance, row.tolerance, 0}, 0))
        << row.why;
}

INSTANTIATE_TEST_SUITE_P(WholePixel32, WholePixelShading, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace whole_pixel_test
}  // namespace glapp_tests
