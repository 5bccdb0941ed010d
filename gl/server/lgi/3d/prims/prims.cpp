// The facing tests that cut a batch's strips into face runs, and the strip
// runner that hands each strip to its primitive path.
#include <algorithm>
#include <cstring>

#include "3d/queue/renderfcn.h"
#include "3d/pipes/vstage.h"
#include "3d/prims/prims.h"
#include "shared/frame/strips.h"

// --- facing ---------------------------------------------------------------------------------------
namespace {

// Twice the signed area of a face (its n vertices in the polygon's own
// order) with some vertex outside the clip volume: the homogeneous form,
// the sum of the determinants of (x, y, w) over the face's fan. Only the
// part of a face with w > 0 is drawn, and the clipped piece has the
// determinants' orientation, whatever the signs of the w of the vertices
// left behind the eye.
double dClipArea(const CommonPipeData& c, const ULONG* v, ULONG n) {
    const float* p0 = c.pClipPos + 4 * std::size_t{v[0]};
    double sum = 0;
    for (ULONG k = 1; k + 1 < n; ++k) {
        const float* p1 = c.pClipPos + 4 * std::size_t{v[k]};
        const float* p2 = c.pClipPos + 4 * std::size_t{v[k + 1]};
        sum += double{p0[0]} * (double{p1[1]} * p2[3] - double{p2[1]} * p1[3]) -
               double{p1[0]} * (double{p0[1]} * p2[3] - double{p2[1]} * p0[3]) +
               double{p2[0]} * (double{p0[1]} * p1[3] - double{p1[1]} * p0[3]);
    }
    return sum;
}

// The window area of a face wholly inside: window coordinates are 32-bit,
// so each converts to a double exactly and the difference of two is exact.
struct WindowXY {
    double x, y;
};

[[gnu::always_inline]] inline WindowXY xyAt(const LONG* pWindow, ULONG i) {
    const LONG* p = pWindow + 3 * std::size_t{i};
    return {double(p[0]), double(p[1])};
}

// (a1 - a0) x (b1 - b0).
[[gnu::always_inline]] inline double dCross(WindowXY a0, WindowXY a1, WindowXY b0, WindowXY b1) {
    const double ax = a1.x - a0.x, ay = a1.y - a0.y;
    const double bx = b1.x - b0.x, by = b1.y - b0.y;
    return ax * by - ay * bx;
}

// The same of a face wholly inside, from its window coordinates (in a
// batch with vertices outside; batches wholly inside walk their strips
// below): triangles (p1 - p0) x (p2 - p0); quads (p2 - p0) x (p3 - p1), the
// cross product of the diagonals.
[[gnu::always_inline]] inline double dArea(const CommonPipeData& c, const ULONG* v, ULONG n, bool bClip) {
    if (bClip) return dClipArea(c, v, n);
    const bool bQuad = n == 4;
    return dCross(xyAt(c.pWindow, v[0]), xyAt(c.pWindow, bQuad ? v[2] : v[1]), xyAt(c.pWindow, bQuad ? v[1] : v[0]),
                  xyAt(c.pWindow, bQuad ? v[3] : v[2]));
}

// Faces wholly inside, walked strip by strip: each face of a strip or fan
// shares vertices with the one before, so each vertex's window x and y are
// loaded and converted once and kept in registers; every face's area is
// the one dArea forms (the same vertices in the same places).
//
// Calls face(area) for each of the `faces` faces of a strip whose first
// vertex's window coordinates are at pWindow, in order, with the vertices
// of _NFaceVertices: triangles (v0, v1, v0, v2), quads (v0, v2, v1, v3).
template <ULONG kind, class Face>
[[gnu::always_inline]] inline void vWindowAreas(const LONG* pWindow, ULONG faces, Face&& face) {
    if (faces == 0) return;
    if constexpr (kind == N_PRIM_TRI_STRIP) {
        // Face f is (f, f+1, f+2), an odd one (f+1, f, f+2): two at a
        // time, so that each keeps its own order without a test.
        WindowXY p = xyAt(pWindow, 0), q = xyAt(pWindow, 1);
        ULONG f = 0;
        for (; f + 1 < faces; f += 2) {
            const WindowXY r = xyAt(pWindow, f + 2), s = xyAt(pWindow, f + 3);
            face(dCross(p, q, p, r));
            face(dCross(r, q, r, s));
            p = r, q = s;
        }
        if (f < faces) face(dCross(p, q, p, xyAt(pWindow, f + 2)));
    } else if constexpr (kind == N_PRIM_TRIANGLES) {
        for (ULONG f = 0; f < faces; ++f) {
            const WindowXY p = xyAt(pWindow, 3 * f), q = xyAt(pWindow, 3 * f + 1), r = xyAt(pWindow, 3 * f + 2);
            face(dCross(p, q, p, r));
        }
    } else if constexpr (kind == N_PRIM_QUADS) {
        for (ULONG f = 0; f < faces; ++f) {
            const WindowXY p = xyAt(pWindow, 4 * f), q = xyAt(pWindow, 4 * f + 1);
            const WindowXY r = xyAt(pWindow, 4 * f + 2), s = xyAt(pWindow, 4 * f + 3);
            face(dCross(p, r, q, s));
        }
    } else if constexpr (kind == N_PRIM_QUAD_STRIP) {
        // Face f is (2f, 2f+1, 2f+3, 2f+2).
        WindowXY p = xyAt(pWindow, 0), q = xyAt(pWindow, 1);
        for (ULONG f = 0; f < faces; ++f) {
            const WindowXY r = xyAt(pWindow, 2 * f + 2), s = xyAt(pWindow, 2 * f + 3);
            face(dCross(p, s, q, r));
            p = r, q = s;
        }
    } else {
        // Polygon, fan: face f is (0, f+1, f+2).
        const WindowXY o = xyAt(pWindow, 0);
        WindowXY q = xyAt(pWindow, 1);
        for (ULONG f = 0; f < faces; ++f) {
            const WindowXY r = xyAt(pWindow, f + 2);
            face(dCross(o, q, o, r));
            q = r;
        }
    }
}

struct RunWriter {
    ULONG* p;
    ULONG i = 0, code = 0, count = 0;
    void Add(ULONG k) {
        if (count != 0 && k != code) Flush();
        code = k;
        ++count;
    }
    void Flush() {
        if (count != 0 && i + 1 < N_FACE_RUN_WORDS) p[i++] = N_FACE_RUN(code, count);
        count = 0;
    }
    void End() {
        Flush();
        p[i] = 0;
    }
};

// Runs `drop` faces (front or back) as skipped ones.
void vSkipRuns(ULONG* runs, ULONG cRuns, ULONG drop) {
    for (ULONG i = 0; i < cRuns; ++i)
        if ((runs[i] & 0xFFFFu) == drop) runs[i] = N_FACE_RUN(N_RUN_SKIP, runs[i] >> 16);
}

// Hands the classified faces on. Front and back faces in different polygon
// modes go each through its own pipe (the back pipe draws in the back
// mode): the front pipe with the back faces skipped, then the back pipe
// with the front faces skipped; otherwise the front pipe draws them all.
void vDrawFaces(N_Context* pctx, N_Pipe* pipe, ULONG cRuns) {
    CommonPipeData& c = *pipe->pCommonPipeData;
    N_Pipe* back = pipe->pBack;
    auto polygonMode = [](ULONG m) { return (m & N_MODE_POLY_POINT) ? 0 : (m & N_MODE_POLY_LINE) ? 1 : 2; };
    const bool bSplit = back != nullptr && back != pipe && cRuns < N_FACE_RUN_WORDS &&
                        polygonMode(pipe->mode) != polygonMode(back->mode);
    if (!bSplit) {
        pipe->next[N_STAGE_FACING](pctx, pipe);
        return;
    }
    ULONG* runs = c.pFaceRuns;
    static ULONG saved[N_FACE_RUN_WORDS];  // no allocation while drawing
    std::copy(runs, runs + cRuns + 1, saved);
    // The two pipes draw under different programs: a packet one left open
    // is never continued by the other (a full batch word opens new ones).
    auto closeBatch = [pctx] {
        if (pctx->pHw != nullptr) pctx->pHw->batchCount = N_BATCH_PRIMS;
    };
    vSkipRuns(runs, cRuns, N_RUN_SECOND);
    pipe->next[N_STAGE_FACING](pctx, pipe);
    closeBatch();
    std::copy(saved, saved + cRuns + 1, runs);
    vSkipRuns(runs, cRuns, N_RUN_FIRST);
    back->next[N_STAGE_FACING](pctx, back);
    closeBatch();
    std::copy(saved, saved + cRuns + 1, runs);
}

// Faces of every strip classified into runs: 1 front, 2 back, 4 skipped.
// Made for each kind and for batches with and without a vertex outside
// the clip volume, so that the face walk and the outcode tests fold away
// where they cannot matter.
template <ULONG kind, bool bClipping>
void vCullOf(N_Context* pctx, N_Pipe* pipe) {
    CommonPipeData& c = *pipe->pCommonPipeData;
    const float* W = pctx->xf.window;
    // Window y may run the other way from GL's; the window transform's
    // sign says so.
    const bool bFlip = (W[0] * W[5]) < 0.0f;
    const bool bCw = pctx->val.windingCw != 0;
    const bool bCullFront = pctx->val.cullFront != 0, bCullBack = pctx->val.cullBack != 0;
    RunWriter runs{c.pFaceRuns};
    ULONG base = 0;
    const ULONG cStrips = std::max<ULONG>(c.stripCount, 1);
    for (ULONG s = 0; s < cStrips; ++s) {
        const ULONG len = c.pStripCounts != nullptr ? c.pStripCounts[s] : c.stripVertexCount;
        if (base + len > c.stripVertexCount) break;
        const ULONG faces = _NFaceCount(kind, len);
        const bool bSwap = s == 0 && (pctx->stripParity & 1) != 0;
        if constexpr (!bClipping) {
            // Every face inside: its code from its area's sign alone, read
            // from a table (no branch on it), as the walk below decides:
            // [0] no area (or NaN), [1] area > 0, [2] area < 0.
            auto codeOf = [&](bool bPositive) {
                const bool bFront = (bPositive != bFlip) != bCw;
                if (bFront) return bCullFront ? ULONG{N_RUN_SKIP} : ULONG{N_RUN_FIRST};
                return bCullBack ? ULONG{N_RUN_SKIP} : ULONG{N_RUN_SECOND};
            };
            const ULONG codes[3] = {N_RUN_SKIP, codeOf(!bSwap), codeOf(bSwap)};
            vWindowAreas<kind>(c.pWindow + 3 * std::size_t{base}, faces, [&](double a) {
                runs.Add(codes[ULONG{a > 0.0} | ULONG{a < 0.0} << 1]);
            });
        } else {
            for (ULONG f = 0; f < faces; ++f) {
                ULONG v[4];
                const ULONG cv = _NFaceVertices(kind, f, v);
                ULONG andOut = ~0u, orOut = 0;
                for (ULONG k = 0; k < cv; ++k) {
                    v[k] += base;
                    andOut &= c.pOutcodes[v[k]];
                    orOut |= c.pOutcodes[v[k]];
                }
                // A face lies wholly outside a plane only when all its vertices
                // do; its facing is that of its whole area (a quad's first three
                // vertices may lie on one line, or outside, while it is drawn).
                ULONG code;
                if (andOut != 0) {
                    code = N_RUN_SKIP;
                } else {
                    double a = dArea(c, v, cv, orOut != 0);
                    if (bSwap) a = -a;
                    if (a != a) {
                        code = N_RUN_SKIP;  // NaN coordinates
                    } else if (a == 0.0) {
                        code = !bCullFront ? N_RUN_FIRST : N_RUN_SECOND;
                    } else {
                        const bool bCcw = (a > 0.0) != bFlip;
                        const bool bFront = bCcw != bCw;
                        code = bFront ? N_RUN_FIRST : N_RUN_SECOND;
                    }
                    if ((code == N_RUN_FIRST && bCullFront) || (code == N_RUN_SECOND && bCullBack)) code = N_RUN_SKIP;
                }
                runs.Add(code);
            }
        }
        runs.Flush();
        base += len;
    }
    runs.End();
    if (!(pctx->anyClipPlane && pctx->aulOnes[0] == 1)) pctx->stripParity = 0;
    vDrawFaces(pctx, pipe, runs.i);
}

template <ULONG kind>
void vCull(N_Context* pctx, N_Pipe* pipe) {
    if (pipe->pCommonPipeData->orOutcode != 0) vCullOf<kind, true>(pctx, pipe);
    else vCullOf<kind, false>(pctx, pipe);
}

}  // namespace

void _NvpFaceCullCompoundPrim(N_Context* pctx, N_Pipe* pipe) {
    switch (pipe->pCommonPipeData->code) {
        case N_PRIM_POLYGON: return vCull<N_PRIM_POLYGON>(pctx, pipe);
        case N_PRIM_FAN: return vCull<N_PRIM_FAN>(pctx, pipe);
        case N_PRIM_TRI_STRIP: return vCull<N_PRIM_TRI_STRIP>(pctx, pipe);
        case N_PRIM_TRIANGLES: return vCull<N_PRIM_TRIANGLES>(pctx, pipe);
        case N_PRIM_QUAD_STRIP: return vCull<N_PRIM_QUAD_STRIP>(pctx, pipe);
        default: DbgPrint("%s: UNSUPPORTED OPCODE\n", "_NvpFaceCullCompoundPrim");
    }
}

void _NvpFaceCullQuad(N_Context* pctx, N_Pipe* pipe) { vCull<N_PRIM_QUADS>(pctx, pipe); }

// --- strips ---------------------------------------------------------------------------------------
void _NRunStripList(N_Context* pctx, N_Pipe* pipe) {
    CommonPipeData& c = *pipe->pCommonPipeData;
    // With user clip planes in force (the alternative vertex path keeps eye
    // positions for them) the record's clipping path runs instead.
    const bool bUser = pctx->altVertexPath && pctx->anyClipPlane;
    N_StageFn pfnPath = c.pDispatch == nullptr ? nullptr : bUser ? c.pDispatch->pfnClipPath : c.pDispatch->pfnPrimPath;
    if (pfnPath == nullptr) return;
    _NBreakUpListOfStrips(pctx, pipe, pfnPath);
}
