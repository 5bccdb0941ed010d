// Requests GL defines however large, which no single request to the server
// may carry: evaluator meshes of more grid points (or rows and columns)
// than one request evaluates, drawn as GL draws them (against OSMesa), and a
// glReadPixels rectangle of half a gigabyte that reads the window's pixels.
// Each mesh lies mostly outside the window, so that only the part around
// the places where the client starts a new request is drawn (the rest is
// clipped, and the tests stay quick), and its grid points are evaluated
// exactly in single precision, so that both sides put every vertex at the
// same place. Drawn with additive blending: a point, line or quad sent
// twice shows brighter, one left out shows the backdrop.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

#include "app_gl.h"
#include "app_scenes.h"

namespace glapp_tests {
namespace large_requests_test {
namespace {

// The client sends a mesh of more than this many grid points as runs, a
// request taking at most this many points.
constexpr int kRequestPoints = 1 << 22;

void Additive(const Gl& gl) {
    Pixels(gl);
    gl.Disable(GL_DITHER);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_ONE, GL_ONE);
    gl.Color3f(0.25f, 0.5f, 0.125f);
}

// --- one dimension -----------------------------------------------------------------------
// A line over grid points i = 0 .. 2^22 + 63 (the grid 2^23 divisions of
// [0, 2^23], so that u = i): the map puts point i at x = 4 (i - 2^22),
// y = 2 (i - 2^22), every product and sum an integer below 2^25; moved to
// pixel centres in x and a quarter pixel above them in y, so that the line
// passes no pixel centre's row at half a pixel. The window shows the
// points around i = 2^22, where the first request's run ends and the next
// one's begins.
void Mesh1(const Gl& gl, GLenum mode) {
    Additive(gl);
    const GLfloat points[2][3] = {{-16777216.0f, -8388608.0f, 0}, {16777216.0f, 8388608.0f, 0}};
    gl.Map1f(GL_MAP1_VERTEX_3, 0, 8388608.0f, 3, 2, &points[0][0]);
    gl.Enable(GL_MAP1_VERTEX_3);
    gl.MapGrid1f(8388608, 0, 8388608.0f);
    gl.Translatef(128.5f, 96.25f, 0);
    gl.PointSize(3);
    gl.EvalMesh1(mode, 0, kRequestPoints + 63);
    gl.PointSize(1);
}
void Mesh1Points(const Gl& gl) { Mesh1(gl, GL_POINT); }
void Mesh1Lines(const Gl& gl) { Mesh1(gl, GL_LINE); }

// --- two dimensions ----------------------------------------------------------------------
// A grid of 2049 x 2049 points (more than one request evaluates) over
// [0, 2048] in both directions, the map putting grid point (i, j) at
// (4 (i - 1024), 4 (j - 1024)); the view at grid point (ci, cj) in the
// window's middle. A request takes 1023 filled strips (two rows of 2049
// points each), or 2047 rows of points or lines: the views below hold the
// rows and columns where one request ends and the next begins.
void Mesh2(const Gl& gl, GLenum mode, int ci, int cj, float offset) {
    Additive(gl);
    const GLfloat points[2][2][3] = {{{-4096, -4096, 0}, {-4096, 4096, 0}}, {{4096, -4096, 0}, {4096, 4096, 0}}};
    gl.Map2f(GL_MAP2_VERTEX_3, 0, 2048, 6, 2, 0, 2048, 3, 2, &points[0][0][0]);
    gl.Enable(GL_MAP2_VERTEX_3);
    gl.MapGrid2f(2048, 0, 2048, 2048, 0, 2048);
    gl.Translatef(128.0f + offset - 4.0f * static_cast<float>(ci - 1024),
                  96.0f + offset - 4.0f * static_cast<float>(cj - 1024), 0);
    gl.PointSize(2);
    gl.EvalMesh2(mode, 0, 2048, 0, 2048);
    gl.PointSize(1);
}
// Quad edges on pixel boundaries; points and lines on pixel centres.
void Mesh2Fill(const Gl& gl) { Mesh2(gl, GL_FILL, 1024, 1023, 0); }
void Mesh2Lines(const Gl& gl) { Mesh2(gl, GL_LINE, 2030, 2040, 0.5f); }
void Mesh2Points(const Gl& gl) { Mesh2(gl, GL_POINT, 1024, 2047, 0.5f); }

// A grid 2 columns wide and 65535 rows tall: few points, but more rows and
// columns than one request opens batches for, each row a strip of its own.
// Rows a pixel apart (the grid 65536 divisions of [0, 65536], so that
// v = j), the view over the rows around 1600, where the first half the
// mesh fills is handed over (a filled strip, or a row's line, takes 40
// bytes of a half of 64,000); quad edges on pixel boundaries, lines on
// pixel centres.
void TallMesh2(const Gl& gl, GLenum mode, float offset) {
    Additive(gl);
    const GLfloat points[2][2][3] = {{{0, 0, 0}, {0, 65536, 0}}, {{96, 0, 0}, {96, 65536, 0}}};
    gl.Map2f(GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 65536, 3, 2, &points[0][0][0]);
    gl.Enable(GL_MAP2_VERTEX_3);
    gl.MapGrid2f(1, 0, 1, 65536, 0, 65536);
    gl.Translatef(80.0f + offset, 96.0f + offset - 1600, 0);
    gl.EvalMesh2(mode, 0, 1, 0, 65534);
}
void TallMesh2Fill(const Gl& gl) { TallMesh2(gl, GL_FILL, 0); }
void TallMesh2Lines(const Gl& gl) { TallMesh2(gl, GL_LINE, 0.5f); }

// Every vertex lies at an integer or a pixel centre, every line a quarter
// pixel off the rows' boundaries: the pictures are the same.
constexpr const char* kExact = "none: vertices evaluated exactly, at integers or pixel centres";
const Scene kMeshes[] = {
    {"mesh1_points", Mesh1Points, 0, 0, kExact},
    {"mesh1_lines", Mesh1Lines, 0, 0, kExact},
    {"mesh2_fill", Mesh2Fill, 0, 0, kExact},
    {"mesh2_lines", Mesh2Lines, 0, 0, kExact},
    {"mesh2_points", Mesh2Points, 0, 0, kExact},
    {"tall_mesh2_fill", TallMesh2Fill, 0, 0, kExact},
    {"tall_mesh2_lines", TallMesh2Lines, 0, 0, kExact},
    {"list_mesh1_lines", InList<Mesh1Lines>, 0, 0, kExact},
    {"list_tall_mesh2_fill", InList<TallMesh2Fill>, 0, 0, kExact},
};

const Machine kOneMachine[] = {glmachines::kSolo32};

}  // namespace

VNX_APP_SCENES_ON(LargeRequests, kMeshes, kOneMachine);

namespace {

// --- glReadPixels ------------------------------------------------------------------------
// A 2^24 x 2 rectangle of RGBA floats: 512 MB of the application's memory
// (reserved, its pages made only where written). The window's two bottom
// rows come back as drawn; GL leaves the rest undefined, and none of it is
// written.
using HugeReadTest = AppTest;

TEST_F(HugeReadTest, ReadsTheWindowsPixels) {
    constexpr std::size_t kColumns = std::size_t{1} << 24, kRowBytes = kColumns * 16;
    void* pv = mmap(nullptr, 2 * kRowBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pv, MAP_FAILED);
    auto* pf = static_cast<float*>(pv);
    WindowCoordinates(gl_);
    gl_.Disable(GL_DITHER);
    gl_.ClearColor(0, 0, 0, 0);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
    gl_.Color3f(1, 0, 0), gl_.Rectf(0, 0, 100, 1);
    gl_.Color3f(0, 0, 1), gl_.Rectf(100, 0, kWidth, 1);
    gl_.Color3f(0, 1, 0), gl_.Rectf(0, 1, kWidth, 2);
    gl_.ReadPixels(0, 0, static_cast<GLsizei>(kColumns), 2, GL_RGBA, GL_FLOAT, pv);
    EXPECT_EQ(gl_.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    int wrong = 0;
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < kWidth; ++x) {
            const float* p = pf + row * kColumns * 4 + static_cast<std::size_t>(x) * 4;
            const float want[4] = {row == 0 && x < 100 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f,
                                   row == 0 && x >= 100 ? 1.0f : 0.0f, 1.0f};
            if (std::memcmp(p, want, sizeof want) != 0 && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << row << ": " << p[0] << " " << p[1] << " " << p[2] << " "
                              << p[3];
        }
    EXPECT_EQ(wrong, 0);
    // Past the window's pixels the rectangle is as it was.
    for (int row = 0; row < 2; ++row)
        for (std::size_t x : {std::size_t{kWidth}, kColumns / 2, kColumns - 1})
            EXPECT_EQ(pf[row * kColumns * 4 + x * 4], 0.0f) << x << "," << row;
    munmap(pv, 2 * kRowBytes);
}

}  // namespace
}  // namespace large_requests_test
}  // namespace glapp_tests
