// The strip fill of vertex layout 12 (a packed colour and a depth word per
// vertex): the faces of triangle and quad strips become independent
// triangles, written behind one packet prefix and routed to the queues of
// the rasterizers whose 128x128 tiles they touch.
//
// The face-culling stage has cut each strip into runs of faces of one
// facing (or faces to skip). A face k of a strip has the strip's vertices k,
// k + 1 and k + 2, the newest N = k + 2 first; order A names the older two P
// = k, Q = k + 1, order B the other way round, and the order alternates
// from face to face.
#include <algorithm>

#include "glpdev.h"
#include "kz2/ucode/kzprog.h"
#include "kzprimwords.h"
#include "shared/frame/queue.h"
#include "renderfcn.h"
#include "shared/frame/hwframe.h"
#include "shared/frame/device.h"

namespace {

// The words of a layout-12 triangle (a polygon program, class 5).
constexpr std::size_t kRowIndex = kzPrimWordsIndex(N_TRIANGLE_CLASS, 12);
static_assert(kRowIndex < std::size(kzPrimWordRows), "layout-12 triangles have their words declared");
constexpr const kzPrimWordsRow& kRow = kzPrimWordRows[kRowIndex];
constexpr ULONG kWords = kzPrimWordCount(kRow);
static_assert(kWords == 9 && kRow.vertices == 3, "layout-12 triangles take nine words");
constexpr ULONG kColourAt = kzPrimWordAt(kRow, KZ_PW_COLOUR, 0);
constexpr ULONG kDepthAt = kzPrimWordAt(kRow, KZ_PW_DEPTH, 0);
constexpr ULONG kPositionAt = kzPrimWordAt(kRow, KZ_PW_POSITION, 0);

}  // namespace

void _NvpRenderXTStripListFillAttr12KZ(N_Context* pctx, N_Pipe* pipe) {
    CommonPipeData& c = *pipe->pCommonPipeData;
    auto next = [&] { pipe->next[N_STAGE_RENDER](pctx, pipe); };
    if (static_cast<LONG>(c.stripCount) <= 0) return next();
    if (!_NStripRunsFit(c)) {
        DbgPrint("_NvpRenderXTStripListFillAttr12KZ: face runs do not fit the strips, batch not drawn\n");
        return next();
    }

    N_HwRecord* phw = pctx->pHw;
    const ULONG savedParity = pctx->stripParity;
    // The pipe's program: the back pipe's is in a slot of its own.
    kzProgPacket* pImage = &_NHwPipeProgram(pctx, pipe)->image;
    // One reservation for the batch, or, where it does not fit a queue
    // ring, pieces of as many faces as do (each face a triangle of its own).
    const ULONG cVertices = c.stripVertexCount;
    const ULONG cbFace = 4 * kWords, cbHead = 4 * std::min<ULONG>(pImage->w[KZ_IMG_WORDS], KZ_IMG_WORDS);
    const bool bWhole = _NHwPiecePrims(phw, 0, cbFace, cVertices) == cVertices;
    const ULONG per = bWhole ? cVertices : _NHwPiecePrims(phw, cbHead, cbFace, cVertices);
    auto reserve = [&] {
        const ULONG bForce = _NBatchForce(&phw->batchCount, per);
        ULONG* q = _NNextQAddrFlushMC(phw, pImage, bWhole ? cbFace * cVertices : cbFace * per + cbHead, phw, pImage,
                                      &phw->batchCount, bForce, _NCopyPktHeader);
        return q != nullptr && phw->qm != nullptr && phw->qm->pLayout != nullptr ? q : nullptr;
    };
    ULONG* p = reserve();
    if (p == nullptr) {
        _NSoftUpdateQAddr(phw, 0, p);
        return next();
    }
    ULONG room = per;

    // The call's frame, filled here: the queue count as the layout has it,
    // the depth form and the y offset from the board facts.
    const N_BoardFacts board = _NBoardFactsOf(pctx);
    N_HwFrame t;
    t.phw = phw;
    t.qm = phw->qm;
    t.cQueues = t.qm->pLayout->cQueues;
    t.bSplit = t.qm->pLayout->bSplitScreen != 0;
    t.bPrecise = board.modelImprecision != 0;
    t.bDepth16 = _NDepthBits(phw->pDevice) < 24;
    const bool bLower = pctx->secondHalf != 0 || pctx->rightEye != 0;
    t.yOffset = bLower ? static_cast<ULONG>(board.cyRightEye) * (t.bPrecise ? 16u : 1u) : 0;
    t.stripTile = N_STRIP_NEW;
    t.bound = _NWindowBound(pctx);

    const LONG* win = c.pWindow;
    auto pos = [&](ULONG v) { return _NHwPosition(t, win + 3 * std::size_t{v}); };
    auto depth = [&](ULONG v) { return _NHwDepth(t, win + 3 * std::size_t{v}); };

    ULONG strip = 0, stripFirst = 0;
    ULONG facesLeft = _NStripFaces(c.pStripCounts[0]);
    ULONG a = 0;       // the run's first vertex (the older two of its first face: a, a + 1)
    ULONG colour = 0;  // the run's first colour entry (vertex a's)
    for (ULONG i = 0; p != nullptr; ++i) {
        const ULONG code = _NRunCode(c.pFaceRuns[i]), count = _NRunFaces(c.pFaceRuns[i]);
        if (count == 0) break;
        if (code == N_RUN_SKIP) {
            // Nothing drawn; a newest vertex in another tile ends what the
            // current queue is known to hold.
            for (ULONG f = 0; f < count; ++f) {
                if ((pos(a + 2 + f) & N_TILE_BITS) != t.stripTile) {
                    t.stripTile = N_STRIP_NEW;
                    break;
                }
            }
        } else {
            bool bOrderA = ((code == N_RUN_FIRST) ^ ((pctx->stripParity & 1) != 0) ^ (pctx->winding != 0));
            for (ULONG f = 0; f < count; ++f, bOrderA = !bOrderA, --room) {
                if (room == 0 || _NHwQueueFull()) {
                    _NHwSoftClose(t, p);
                    if ((p = reserve()) == nullptr) break;
                    room = per;
                    t.qm = phw->qm;
                    t.stripTile = N_STRIP_NEW;
                }
                const ULONG k = a + f;
                const ULONG v[3] = {k + 2, bOrderA ? k : k + 1, bOrderA ? k + 1 : k};  // N, P, Q
                // A face with a vertex that may not be drawn is left out.
                if (!_NWindowDrawable(win + 3 * std::size_t{k}, t.bPrecise) ||
                    !_NWindowDrawable(win + 3 * std::size_t{k + 1}, t.bPrecise) ||
                    !_NWindowDrawable(win + 3 * std::size_t{k + 2}, t.bPrecise))
                    continue;
                const ULONG posN = pos(v[0]);
                for (ULONG j = 0; j < 3; ++j) {
                    p[kColourAt + j] = c.pHwVertices[N_COLOUR_RECORD_WORDS * (colour + v[j] - a)];
                    p[kDepthAt + j] = depth(v[j]);
                    p[kPositionAt + j] = j == 0 ? posN : pos(v[j]);
                }
                p += kWords;
                p = _NHwRouteStripTriangle(t, p, posN, pos(k + 1), pos(k));
            }
        }
        facesLeft -= count;
        if (facesLeft == 0) {
            stripFirst += c.pStripCounts[strip++];
            pctx->stripParity = 0;
            facesLeft = strip < c.stripCount ? _NStripFaces(c.pStripCounts[strip]) : 0;
            t.stripTile = N_STRIP_NEW;
            a = stripFirst;
        } else {
            a += count;
            pctx->stripParity += count;
        }
        colour += count + 2;
    }

    if (p != nullptr) _NHwSoftClose(t, p);
    else _NSoftUpdateQAddr(phw, 0, p);
    pctx->stripParity = savedParity;
    next();
}
