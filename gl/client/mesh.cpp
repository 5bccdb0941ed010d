// Evaluator meshes: one command when the server evaluates the mesh in one
// request, else GL's own definition of the mesh with its grid points in
// runs, a request of its own for every mesh's worth of points.
#include "mesh.h"

#include <algorithm>
#include <cstdint>

#include "glrequest_sizes.h"
#include "state.h"
#include "vertex.h"

namespace {

using i64 = std::int64_t;

// Writes a mesh's Begin, End and runs, handing the half over whenever the
// next run or Begin would take the request past what one mesh may
// evaluate (points sent, batches opened); the mesh starts a request of its
// own.
class MeshSender {
  public:
    explicit MeshSender(ThreadBlock* ptb) : ptb_(ptb) { vHandOver(); }

    void vBegin(ULONG mode) {
        if (cBatches_ >= GLX_EVAL_MAX_BATCHES) vHandOver();
        ++cBatches_;
        vtx::vAppend(ptb_, X_GLrop_Begin, 8, &mode, 4);
    }
    void vEnd() { vtx::vAppend(ptb_, X_GLrop_End, 4, nullptr, 0); }

    // count grid points from (i, j) along i (direction 0) or j (1), each
    // with (i, j + 1) after it when pairs is 1; as runs of at most one
    // request's points.
    void vRun(ULONG dims, i64 i, i64 j, i64 count, ULONG direction, ULONG pairs) {
        const i64 cMax = i64{GLX_EVAL_MAX_POINTS} >> pairs;
        while (count > 0) {
            const i64 c = std::min(count, cMax);
            if (cPoints_ + (c << pairs) > i64{GLX_EVAL_MAX_POINTS}) vHandOver();
            cPoints_ += c << pairs;
            const ULONG aw[6] = {dims, static_cast<ULONG>(i), static_cast<ULONG>(j), static_cast<ULONG>(c), direction,
                                 pairs};
            vtx::vAppend(ptb_, X_GLrop_EvalRunZYD, 4 + sizeof aw, aw, sizeof aw);
            count -= c;
            (direction == 0 ? i : j) += c;
        }
    }

  private:
    void vHandOver() {
        FlushSMSegment(ptb_);
        cPoints_ = 0;
        cBatches_ = 0;
    }

    ThreadBlock* ptb_;
    i64 cPoints_ = 0;
    i64 cBatches_ = 0;
};

// The thread's block, null when nothing is to be sent; *pbRuns when the
// mesh goes as runs: a mode GL knows, more than one request evaluates, and
// no glBegin open.
ThreadBlock* ptbMesh(bool bModeKnown, bool bFits, bool* pbRuns) {
    ThreadBlock* ptb = st::pStateBlock(st::Inside::LET);
    *pbRuns = ptb != nullptr && bModeKnown && !bFits && ptb->primState->insideBegin == 0;
    return ptb;
}

}  // namespace

void CltEvalMesh1(GLenum mode, GLint i1, GLint i2) {
    bool bRuns = false;
    ThreadBlock* ptb = ptbMesh(mode == GL_POINT || mode == GL_LINE, GLXEvalMeshFits(false, i1, i2, 0, 0), &bRuns);
    if (ptb == nullptr) return;
    if (!bRuns) {
        st::Send<X_GLrop_EvalMesh1>(ptb, mode, i1, i2);
        return;
    }
    MeshSender m(ptb);
    m.vBegin(mode == GL_POINT ? GL_POINTS : GL_LINE_STRIP);
    m.vRun(1, i1, 0, i64{i2} - i1 + 1, 0, 0);
    m.vEnd();
}

void CltEvalMesh2(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2) {
    bool bRuns = false;
    ThreadBlock* ptb = ptbMesh(mode == GL_POINT || mode == GL_LINE || mode == GL_FILL,
                               GLXEvalMeshFits(true, i1, i2, j1, j2), &bRuns);
    if (ptb == nullptr) return;
    if (!bRuns) {
        st::Send<X_GLrop_EvalMesh2>(ptb, mode, i1, i2, j1, j2);
        return;
    }
    const i64 cCols = i64{i2} - i1 + 1, cRows = i64{j2} - j1 + 1;
    MeshSender m(ptb);
    switch (mode) {
        case GL_POINT:
            // One primitive of every point, row by row (a single column as
            // one run along it).
            m.vBegin(GL_POINTS);
            if (cCols == 1) m.vRun(2, i1, j1, cRows, 1, 0);
            else
                for (i64 j = j1; j <= j2; ++j) m.vRun(2, i1, j, cCols, 0, 0);
            m.vEnd();
            break;
        case GL_LINE:
            // A strip along each row, then along each column.
            for (i64 j = j1; j <= j2; ++j) {
                m.vBegin(GL_LINE_STRIP);
                m.vRun(2, i1, j, cCols, 0, 0);
                m.vEnd();
            }
            for (i64 i = i1; i <= i2; ++i) {
                m.vBegin(GL_LINE_STRIP);
                m.vRun(2, i, j1, cRows, 1, 0);
                m.vEnd();
            }
            break;
        default:
            // A quad strip between each pair of neighbouring rows.
            for (i64 j = j1; j < j2; ++j) {
                m.vBegin(GL_QUAD_STRIP);
                m.vRun(2, i1, j, cCols, 0, 1);
                m.vEnd();
            }
            break;
    }
}
