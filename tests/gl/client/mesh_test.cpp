// glEvalMesh1 and glEvalMesh2 as the client sends them, read off a display
// driver that records every escape: a mesh the server evaluates in one
// request goes as its one command; a larger one as GL defines it, each of
// its primitives between Begin and End with every grid point in GL's
// order, in requests that each evaluate at most what one mesh request may.
// Every half handed over is caught while its hand-over runs.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fake_driver_fixture.h"
#include "glrequest_sizes.h"

namespace glclt_test {
namespace mesh_test {
namespace {

// A render command of a request: its opcode and argument words.
struct Command {
    unsigned opcode;
    std::vector<std::uint32_t> words;
};
using Handed = std::vector<Command>;

// The requests of the halves handed over while it is set, caught from the
// hand-over's escape (the half it names is intact until the escape ends).
struct Catch {
    const BYTE* pjSegment = nullptr;
    std::vector<Handed> requests;
};

void OnEscape(void* pv, ULONG iEsc, const void* pvIn, ULONG cjIn) {
    auto* c = static_cast<Catch*>(pv);
    std::uint32_t w[8];
    if (iEsc != OPENGL_CMD || cjIn < sizeof w) return;
    std::memcpy(w, pvIn, sizeof w);
    if (w[0] != GLCMD_WRAPSMREADPOINTER) return;
    // Toggle 0: the first half goes; else the second, a half offset on.
    const BYTE* pjHalf = c->pjSegment + (w[6] == 0 ? 0 : w[7]);
    SMSegmentHeader h;
    std::memcpy(&h, pjHalf, sizeof h);
    Handed r;
    for (ULONG off = h.readOffset; off + 4 <= h.writeOffset;) {
        std::uint16_t head[2];
        std::memcpy(head, pjHalf + off, 4);
        if (head[0] < 4 || head[0] % 4 != 0 || off + head[0] > h.writeOffset) {
            ADD_FAILURE() << "a command of length " << head[0] << " at " << off;
            break;
        }
        Command cmd{head[1], std::vector<std::uint32_t>(head[0] / 4 - 1)};
        if (!cmd.words.empty()) std::memcpy(cmd.words.data(), pjHalf + off + 4, head[0] - 4u);
        r.push_back(cmd);
        off += head[0];
    }
    c->requests.push_back(r);
}

// A mesh call and, from GL's definition of it, the primitives it draws:
// each primitive's mode and its grid points in order.
struct Mesh {
    const char* what;
    GLenum mode;
    bool b2D;
    std::int64_t i1, i2, j1 = 0, j2 = 0;

    std::int64_t Cols() const { return i2 - i1 + 1; }
    std::int64_t Rows() const { return j2 - j1 + 1; }
    // POINT: one primitive of every point, row by row; LINE: a strip along
    // each row, then along each column; FILL: a quad strip between each
    // pair of neighbouring rows, the point of the lower row first at each
    // column.
    std::int64_t Primitives() const {
        if (!b2D || mode == GL_POINT) return 1;
        return mode == GL_LINE ? Rows() + Cols() : Rows() - 1;
    }
    GLenum ModeOf(std::int64_t) const {
        return mode == GL_POINT ? GL_POINTS : mode == GL_LINE ? GL_LINE_STRIP : GL_QUAD_STRIP;
    }
    std::int64_t Points(std::int64_t p) const {
        if (!b2D) return Cols();
        if (mode == GL_POINT) return Cols() * Rows();
        if (mode == GL_LINE) return p < Rows() ? Cols() : Rows();
        return 2 * Cols();
    }
    std::pair<std::int64_t, std::int64_t> Point(std::int64_t p, std::int64_t k) const {
        if (!b2D) return {i1 + k, 0};
        if (mode == GL_POINT) return {i1 + k % Cols(), j1 + k / Cols()};
        if (mode == GL_LINE) return p < Rows() ? std::pair{i1 + k, j1 + p} : std::pair{i1 + p - Rows(), j1 + k};
        return {i1 + k / 2, j1 + p + k % 2};
    }
    void Call() const {
        if (b2D)
            Gl().EvalMesh2(mode, static_cast<GLint>(i1), static_cast<GLint>(i2), static_cast<GLint>(j1),
                           static_cast<GLint>(j2));
        else
            Gl().EvalMesh1(mode, static_cast<GLint>(i1), static_cast<GLint>(i2));
    }
};

class MeshTest : public FakeDriverTest {
  protected:
    // Catches every request handed over from here on, the current half's
    // too once the calls are made (Caught).
    void StartCatching() {
        FlushSMSegment(ptb_);
        WaitFlushWorker(ptb_);
        catch_.pjSegment = ptb_->segment->pjBase;
        catch_.requests.clear();
        drv_->onEscapeContext = &catch_;
        drv_->onEscape = OnEscape;
    }
    const std::vector<Handed>& Caught() {
        FlushSMSegment(ptb_);
        WaitFlushWorker(ptb_);
        drv_->onEscape = nullptr;
        return catch_.requests;
    }
    // The commands written into the current half since Fresh.
    void Fresh() {
        FlushSMSegment(ptb_);
        mark_ = ptb_->half->writeOffset;
    }
    std::vector<glx::Bytes> Commands() const { return CommandsFrom(mark_); }

    Catch catch_;
    ULONG mark_ = 0;
};

// Meshes past what one request evaluates: by their points (a mesh over
// more than 2^22 grid points), or by their rows and columns (more than
// 2^16 together), in every mode, at the ends of the 32-bit index range; a
// strip longer than a request's points goes in several runs.
TEST_F(MeshTest, LargeMeshesGoAsGLDefinesThem) {
    constexpr std::int64_t kPoints = std::int64_t{1} << 22;
    const Mesh kMeshes[] = {
        {"points, one dimension", GL_POINT, false, 0, kPoints},
        {"line strip, one dimension", GL_LINE, false, -5, kPoints + 100},
        {"line strip at the top of the range", GL_LINE, false, INT32_MAX - kPoints - 5, INT32_MAX},
        {"points at the bottom of the range", GL_POINT, false, INT32_MIN, INT32_MIN + kPoints},
        {"points, 2049 x 2049", GL_POINT, true, 0, 2048, 0, 2048},
        {"lines, 2049 x 2049", GL_LINE, true, -3, 2045, 7, 2055},
        {"fill, 2049 x 2049", GL_FILL, true, 0, 2048, 0, 2048},
        {"fill, one strip of 2^22 + 1 columns", GL_FILL, true, 0, kPoints, 4, 5},
        {"fill, 2 x 65535", GL_FILL, true, 0, 1, 0, 65534},
        {"lines, 2 x 65535", GL_LINE, true, 0, 1, -65534, 0},
        {"points, one column of 65536", GL_POINT, true, 9, 9, 0, 65535},
        {"points, one column of 2^22 + 1", GL_POINT, true, -9, -9, 3, kPoints + 3},
    };
    for (const Mesh& m : kMeshes) {
        SCOPED_TRACE(m.what);
        glclt_test::Render(ptb_, X_GLrop_LineWidth, {2.0f});  // a command before the mesh
        StartCatching();
        glclt_test::Render(ptb_, X_GLrop_LineWidth, {3.0f});
        m.Call();
        const std::vector<Handed>& requests = Caught();
        ASSERT_GE(requests.size(), 2u);
        // The command before the mesh goes in a request of its own.
        ASSERT_EQ(requests[0].size(), 1u);
        EXPECT_EQ(requests[0][0].opcode, X_GLrop_LineWidth);
        std::int64_t p = -1, k = 0;  // the primitive and its point that come next
        bool bOpen = false;
        int wrong = 0;
        for (std::size_t r = 1; r < requests.size(); ++r) {
            std::int64_t cPoints = 0, cBegins = 0;
            for (const Command& c : requests[r]) {
                if (c.opcode == X_GLrop_Begin) {
                    ASSERT_FALSE(bOpen) << "request " << r;
                    ASSERT_EQ(c.words.size(), 1u);
                    ++p, k = 0, ++cBegins, bOpen = true;
                    ASSERT_LT(p, m.Primitives());
                    EXPECT_EQ(c.words[0], m.ModeOf(p)) << "primitive " << p;
                } else if (c.opcode == X_GLrop_End) {
                    ASSERT_TRUE(bOpen) << "request " << r;
                    EXPECT_EQ(k, m.Points(p)) << "points of primitive " << p;
                    bOpen = false;
                } else {
                    ASSERT_EQ(c.opcode, X_GLrop_EvalRunZYD) << "request " << r;
                    ASSERT_EQ(c.words.size(), 6u);
                    ASSERT_TRUE(bOpen) << "request " << r;
                    // dimensions, i, j, count, direction (0 along i), pairs
                    const auto& w = c.words;
                    EXPECT_EQ(w[0], m.b2D ? 2u : 1u);
                    const std::int64_t i = static_cast<std::int32_t>(w[1]), j = static_cast<std::int32_t>(w[2]);
                    const std::int64_t count = static_cast<std::int32_t>(w[3]);
                    ASSERT_GT(count, 0);
                    ASSERT_LE(w[4], 1u);
                    ASSERT_LE(w[5], 1u);
                    cPoints += count << w[5];
                    for (std::int64_t n = 0; n < count; ++n)
                        for (std::int64_t pair = 0; pair <= w[5]; ++pair) {
                            const std::pair<std::int64_t, std::int64_t> got{i + (w[4] == 0 ? n : 0),
                                                                            j + (w[4] == 1 ? n : 0) + pair};
                            if (k >= m.Points(p) || got != m.Point(p, k)) {
                                if (wrong++ < 5)
                                    ADD_FAILURE() << "primitive " << p << " point " << k << ": (" << got.first << ", "
                                                  << got.second << ")";
                            }
                            ++k;
                        }
                }
            }
            // No request evaluates more than one mesh request may.
            EXPECT_LE(cPoints, std::int64_t{GLX_EVAL_MAX_POINTS}) << "request " << r;
            EXPECT_LE(cBegins, std::int64_t{GLX_EVAL_MAX_BATCHES}) << "request " << r;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_FALSE(bOpen);
        EXPECT_EQ(p + 1, m.Primitives());
        EXPECT_EQ(Gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// What goes as its one command: a mesh one request evaluates (up to 2^22
// grid points and 2^16 rows and columns), an empty one, one of a mode GL
// does not know, and one sent between glBegin and glEnd (which the server
// refuses).
TEST_F(MeshTest, OtherMeshesGoAsTheirCommand) {
    constexpr std::int64_t kPoints = std::int64_t{1} << 22;
    const Mesh kMeshes[] = {
        {"2^22 points", GL_LINE, false, 1, kPoints},
        {"2048 x 2048", GL_FILL, true, 0, 2047, 0, 2047},
        {"65535 rows and a column", GL_POINT, true, 0, 0, 0, 65534},
        {"empty", GL_POINT, false, 5, 4},
        {"empty rows", GL_FILL, true, 0, INT32_MAX, 1, 0},
        {"a mode GL does not know", GL_FILL, false, 0, kPoints},
        {"another", GL_POINTS, true, 0, 4096, 0, 4096},
    };
    for (const Mesh& m : kMeshes) {
        SCOPED_TRACE(m.what);
        Fresh();
        m.Call();
        const std::vector<glx::Bytes> c = Commands();
        ASSERT_EQ(c.size(), 1u);
        const auto w = [](std::int64_t v) { return static_cast<std::uint32_t>(v); };
        if (m.b2D)
            EXPECT_EQ(c[0], glx::RawRender(24, X_GLrop_EvalMesh2, {m.mode, w(m.i1), w(m.i2), w(m.j1), w(m.j2)}));
        else
            EXPECT_EQ(c[0], glx::RawRender(16, X_GLrop_EvalMesh1, {m.mode, w(m.i1), w(m.i2)}));
    }
    Fresh();
    Gl().Begin(GL_POINTS);
    Gl().EvalMesh1(GL_POINT, 0, static_cast<GLint>(kPoints));
    Gl().EvalMesh2(GL_FILL, 0, 4096, 0, 4096);
    Gl().End();
    const std::vector<glx::Bytes> c = Commands();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[1], glx::RawRender(16, X_GLrop_EvalMesh1, {GL_POINT, 0, static_cast<std::uint32_t>(kPoints)}));
    EXPECT_EQ(c[2], glx::RawRender(24, X_GLrop_EvalMesh2, {GL_FILL, 0, 4096, 0, 4096}));
    // After glEnd a large mesh goes as runs again.
    StartCatching();
    Gl().EvalMesh1(GL_POINT, 0, static_cast<GLint>(kPoints));
    const std::vector<Handed>& requests = Caught();
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0].at(0).opcode, X_GLrop_Begin);
}

}  // namespace
}  // namespace mesh_test
}  // namespace glclt_test
