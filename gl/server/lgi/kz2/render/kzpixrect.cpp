// The pixel-rectangle render functions (kzrects.h): the last stage of the
// draw, copy and bitmap pixel paths. Each pixel of the span row the zoom
// stage hands on is one point primitive under the program of the main
// slot; its words follow the program's layout code. Neither function calls
// a next stage.
#include <algorithm>

#include "kzprimwords.h"
#include "shared/records/arena.h"
#include "shared/records/pixelspan.h"
#include "kz2/ucode/kzprog.h"
#include "kz2/render/kzrects.h"
#include "shared/frame/hwframe.h"
#include "shared/software/swfrag.h"
#include "shared/software/swhost.h"
#include "shared/frame/queue.h"

namespace {

constexpr LONG kMaxCoordinate = 0xFFF;  // a position word holds 12 bits of x

// The words of one pixel by layout code: colour, alpha, depth, byte, then
// the position. A pixel is a point with one colour: only the one-colour
// form (and the form without colour) sends its colour, alpha and depth
// words; the per-vertex forms send none, the per-packet forms only their
// alpha once a packet.
struct PixelLayout {
    bool colour = false, alpha = false, depth = false, byte = false;
    bool packetAlpha = false;  // one alpha word a packet
    ULONG words = 1;
};
bool bLayoutOf(ULONG d, PixelLayout* l) {
    const kzLayout m = kzLayoutOf(d);
    if (!m.valid) return false;
    const bool bPixelForm = m.form == KZ_CF_NONE || m.form == KZ_CF_PRIM;
    l->colour = m.colourIn(KZ_CF_PRIM);
    l->alpha = m.alphaIn(KZ_CF_PRIM);
    l->depth = m.depth && bPixelForm;
    l->byte = m.byte;
    l->packetAlpha = m.alphaIn(KZ_CF_PACKET);
    l->words = 1 + l->colour + l->alpha + l->depth + l->byte;
    return true;
}

N_PixelSpan* psOf(N_Pipe* pipe) { return static_cast<N_PixelSpan*>(pipe->pSpan); }

// One pixel's words and its routing; answers where the next one goes.
ULONG* pPixel(N_HwFrame& f, const PixelLayout& l, ULONG* p, ULONG colour, ULONG depth, ULONG byte, LONG x, LONG y) {
    if (l.colour) *p++ = colour;
    if (l.alpha) {
        // The 9-bit alpha word every layout's alpha takes (256 is 1.0): the
        // byte widened as the board widens an alpha pixmap's byte, so that
        // an alpha copied or drawn into an alpha buffer stores back as it
        // was.
        const ULONG a = colour >> 24;
        *p++ = a + (a >> 7);
    }
    if (l.depth) *p++ = f.bDepth16 ? _NDepthWord16(depth) : depth;
    if (l.byte) *p++ = byte & 0xFFu;
    const ULONG pos = kzPixelPosition(x, y);
    *p++ = pos;
    return _NHwRouteTriangle(f, p, pos, pos, pos);
}

// The span row in screen pixels; false when the pipe holds no span, the
// destination is gone, or the row lies where a position word cannot name
// it. First and count narrow the row to the columns that can be named.
struct Row {
    LONG x = 0, y = 0;
    ULONG first = 0, count = 0;
};
bool bRowOf(const N_PixelSpan* ps, Row* r) {
    if (ps == nullptr || ps->pDest == nullptr || ps->pDest->pBuffer == nullptr) return false;
    const GLBuffer* pb = ps->pDest->pBuffer;
    const std::int64_t y = std::int64_t{ps->outY} + pb->y;
    const std::int64_t x = std::int64_t{ps->outX} + pb->x;
    if (y < 0 || y > kMaxCoordinate) return false;
    const std::int64_t first = std::max<std::int64_t>(0, -x);
    const std::int64_t last = std::min<std::int64_t>(ps->outCount, kMaxCoordinate + 1 - x);
    if (first >= last) return false;
    r->x = static_cast<LONG>(x);
    r->y = static_cast<LONG>(y);
    r->first = static_cast<ULONG>(first);
    r->count = static_cast<ULONG>(last - first);
    return true;
}

// The fragment tests the host makes for a row, where the board cannot:
// the stencil test and its operations when the stencil buffer lives in
// host memory, and the write of an alpha buffer in host memory. Both need
// the alpha test, and the depth test against the stored depth (read before
// the board's packets go, whose depth writes would change it): a stencil
// operation depends on whether the depth test passed, and only fragments
// that pass it store their alpha. The row's pixels outside the window's
// clip list are not the window's: they neither change its stencil nor
// store alpha.
//
// A row is drawn once for every clip rectangle it meets; the host's tests
// and writes run in the first of those passes alone (a second would apply
// the stencil operations and the blend of the stored alpha again), and the
// later passes send the pixels the first one left.
struct HostTests {
    bool bStencil = false;  // the stencil test with its buffer in host memory
    bool bAlpha = false;    // the alpha written into a buffer in host memory
};
HostTests HostTestsOf(N_Context* pctx, const N_PixelSpan* ps) {
    constexpr ULONG kHostStencil = KZ_EN_STENCIL | KZ_EN_STENCIL_HOST;
    const ULONG m = pctx->enableWord;
    HostTests t;
    if (ps->bufferClass == N_PIXCLASS_STENCIL) return t;
    const N_BoundBuffer& S = pctx->buffers[N_SLOT_STENCIL];
    t.bStencil = (m & kHostStencil) == kHostStencil && S.pBuffer != nullptr &&
                 S.pBuffer->memoryKind == GLBUFFER_MEMORY_HOST && S.pjBase != nullptr;
    t.bAlpha = (m & KZ_EN_DRAW) && _NHostAlphaPlane(m) && !(m & KZ_EN_NO_ALPHA_WRITES);
    return t;
}

// The host's tests of the row (pjMask: the pixels that make fragments, a
// byte a pixel of the span, 0 none; null: every pixel does); answers the
// mask the board's packets follow, indexed as pjMask: the pixels that
// passed the host's stencil test, or pjMask as it came when the stencil
// test is the board's (the board then tests depth itself).
const BYTE* pjHostTests(N_Context* pctx, const N_PixelSpan* ps, const Row& row, const BYTE* pjMask) {
    static_assert(N_SPAN <= N_FRAG_MAX);
    static BYTE sDrawn[N_FRAG_MAX];
    const HostTests t = HostTestsOf(pctx, ps);
    if (!t.bStencil && !t.bAlpha) return pjMask;
    if (gNRepeatPass) return t.bStencil ? sDrawn : pjMask;
    static float sAlpha[N_FRAG_MAX], sDstAlpha[N_FRAG_MAX], sFactors[2][4 * N_FRAG_MAX];
    static ULONG sDepth[N_FRAG_MAX], sDstDepth[N_FRAG_MAX];
    static LONG sX[N_FRAG_MAX], sY[N_FRAG_MAX];
    static BYTE sMask[N_FRAG_MAX + 4], sNewStencil[N_FRAG_MAX], sDstStencil[N_FRAG_MAX];
    N_FragSpan sp{};
    sp.pAlpha = sAlpha;
    sp.pDstAlpha = sDstAlpha;
    // The blend factors' colour parts are not used: the channels point at
    // the alpha, which the factors' alpha parts read.
    sp.pRed = sp.pGreen = sp.pBlue = sAlpha;
    sp.pDstRed = sp.pDstGreen = sp.pDstBlue = sDstAlpha;
    sp.pDepth = sDepth;
    sp.pDstDepth = sDstDepth;
    sp.pMask = sMask;
    sp.pNewStencil = sNewStencil;
    sp.pDstStencil = sDstStencil;
    sp.pX = sX;
    sp.pY = sY;
    const ULONG m = pctx->enableWord;
    const ULONG alphaFunc = pulAttr(pctx, N_ATTR_ALPHA_FUNC)[0] & 7u;
    const float alphaRef = fNAttr(pctx, N_ATTR_ALPHA_FUNC, 1);
    const ULONG depthFunc = *pulAttr(pctx, N_ATTR_DEPTH_FUNC) & 7u;
    const bool bAlphaTest = (m & KZ_EN_ALPHA_TEST) != 0, bDepthTest = (m & KZ_EN_DEPTH) != 0;
    const bool bBlend = (m & KZ_EN_BLEND) != 0;
    const ULONG* blendCodes = pulAttr(pctx, N_ATTR_BLEND_FUNC);
    const ULONG srcCode = blendCodes[0] < 11 ? blendCodes[0] : 1, dstCode = blendCodes[1] < 11 ? blendCodes[1] : 0;
    for (ULONG done = 0; done < row.count;) {
        const ULONG n = std::min<ULONG>(row.count - done, N_FRAG_MAX);
        const ULONG first = row.first + done;
        sp.count = static_cast<LONG>(n);
        for (ULONG k = 0; k < n; ++k) {
            const ULONG i = first + k;
            sX[k] = row.x + static_cast<LONG>(i);
            sY[k] = row.y;
            sAlpha[k] = std::clamp(ps->apChannel[3][i], 0.0f, 1.0f);
            sDepth[k] = ps->pulDepth[i] & 0xFFFFFFu;
            const bool bLive = (pjMask == nullptr || pjMask[i] != 0) && (!t.bStencil || _NClipListShows(pctx, sX[k], sY[k]));
            sMask[k] = bLive ? N_FRAG_LIVE : N_FRAG_KILLED;
            if (bLive && bAlphaTest && !_NSwHolds(alphaFunc, sAlpha[k], alphaRef)) sMask[k] = N_FRAG_KILLED;
        }
        if (t.bStencil) {
            _NReadDstStencil(&sp);
            _NSwStencilTest(pctx, sp);
        }
        if (bDepthTest) {
            _NReadDstDepthRun(&sp);
            _NSwDepthInBufferSteps(pctx, sp);
            _NSwDepthTest(depthFunc, sp);
        }
        if (t.bStencil) {
            if (!(m & KZ_EN_NO_STENCIL_WRITES)) {
                _NSwStencilUpdate(pctx, sp);
                _NWriteStencilHost(nullptr, &sp, 0);
            }
            for (ULONG k = 0; k < n; ++k) sDrawn[first + k] = sMask[k] & 1u;
        }
        if (t.bAlpha) {
            if (bBlend) {
                _NReadDstAlpha(&sp);
                gaNBlendFactor[srcCode](pctx, sp, sFactors[0]);
                gaNBlendFactor[dstCode](pctx, sp, sFactors[1]);
                for (ULONG k = 0; k < n; ++k)
                    sAlpha[k] = std::clamp(sAlpha[k] * sFactors[0][4 * k + 3] + sDstAlpha[k] * sFactors[1][4 * k + 3], 0.0f, 1.0f);
            }
            _NWriteAlphaHost(pctx, &sp, 0);
        }
        done += n;
    }
    return t.bStencil ? sDrawn : pjMask;
}

// The main slot's program and its layout, or false (said on the debugger).
bool bProgramOf(N_Context* pctx, const char* pszFn, const kzRenderProg** pprog, PixelLayout* l) {
    const kzRenderProg* prog = pkzProgOf(pctx->pHw->programs[0]);
    if (!bLayoutOf(prog->dataAttr, l)) {
        DbgPrint("%s: unsupported dataAttr %d\n", pszFn, static_cast<int>(prog->dataAttr));
        return false;
    }
    *pprog = prog;
    return true;
}

}  // namespace

void _NvpRenderPixelRectKZG(N_Context* pctx, N_Pipe* pipe) {
    N_PixelSpan* ps = psOf(pipe);
    Row row;
    if (ps == nullptr || ps->outCount == 0 || !bRowOf(ps, &row)) return;
    const kzRenderProg* prog = nullptr;
    PixelLayout l;
    if (!bProgramOf(pctx, __func__, &prog, &l)) return;
    // Pixels the host's stencil test rejects are not sent.
    const BYTE* pjDrawn = pjHostTests(pctx, ps, row, nullptr);
    const ULONG end = row.first + row.count;
    const ULONG m = pjDrawn == nullptr
                        ? row.count
                        : static_cast<ULONG>(std::count_if(pjDrawn + row.first, pjDrawn + end, [](BYTE b) { return b != 0; }));
    if (m == 0) return;
    N_HwFrame f;
    _NHwFrameBegin(pctx, &f);
    ULONG extra = 0;
    if (l.packetAlpha)
        extra = _NAlpha9(fNAttr(pctx, N_ATTR_RASTER_COLOUR, 3));
    const ULONG nExtra = l.packetAlpha ? 1 : 0;

    // Fewer a piece where 400 pixels do not fit a queue ring.
    const ULONG per = _NHwPiecePrims(f.phw, _NHwReserveHeadBytes(prog, nExtra), 4 * l.words, N_BATCH_PRIMS);
    ULONG i = row.first;
    for (ULONG left = m; left > 0;) {
        const ULONG n = std::min<ULONG>(left, per);
        ULONG* p = _NHwReserve(f, prog, 4 * (l.words * n + nExtra), n, &extra, nExtra);
        if (p == nullptr || !_NHwFrameQueues(&f)) {
            _NSoftUpdateQAddr(f.phw);
            return;
        }
        for (ULONG k = 0; k < n; ++i) {
            if (pjDrawn != nullptr && pjDrawn[i] == 0) continue;
            p = pPixel(f, l, p, ps->pulPacked[i], ps->pulDepth[i], ps->pulPacked[i], row.x + static_cast<LONG>(i), row.y);
            ++k;
        }
        _NHwSoftClose(f, p);
        left -= n;
    }
}

void _NvpRenderBitmapRectKZG(N_Context* pctx, N_Pipe* pipe) {
    N_PixelSpan* ps = psOf(pipe);
    Row row;
    if (ps == nullptr || ps->outCount == 0 || !bRowOf(ps, &row)) return;
    const ULONG end = row.first + row.count;
    auto count = [&](const BYTE* pj) {
        return static_cast<ULONG>(std::count_if(pj + row.first, pj + end, [](BYTE b) { return b != 0; }));
    };
    if (count(ps->pjMask) == 0) return;
    const kzRenderProg* prog = nullptr;
    PixelLayout l;
    if (!bProgramOf(pctx, __func__, &prog, &l)) return;
    // The set bits the host's stencil test passes, or all of them.
    const BYTE* pjDrawn = pjHostTests(pctx, ps, row, ps->pjMask);
    const ULONG m = count(pjDrawn);
    if (m == 0) return;
    N_HwFrame f;
    _NHwFrameBegin(pctx, &f);
    N_HwRecord* phw = f.phw;

    // The depth and byte values go on only with drawn pixels.
    ULONG i = row.first, drawn = 0;
    const ULONG per = _NHwPiecePrims(phw, _NHwHeadBytes(prog) + 8, 4 * l.words, N_BATCH_PRIMS);
    for (ULONG left = m; left > 0;) {
        const ULONG n = std::min<ULONG>(left, per);
        ULONG* p = _NNextQAddrMC(phw, 0, &phw->batchCount, 4 * l.words * n + _NHwHeadBytes(prog) + 8);
        if (p == nullptr || !_NHwFrameQueues(&f)) {
            _NUpdateQAddr(phw);
            return;
        }
        p = _NHwWriteHead(f, prog, p, nullptr, 0);
        for (ULONG k = 0; k < n; ++i) {
            if (pjDrawn[i] == 0) continue;
            p = pPixel(f, l, p, ps->pulPacked[i], ps->pulDepth[drawn], ps->pulPacked[drawn], row.x + static_cast<LONG>(i),
                       row.y);
            ++drawn;
            ++k;
        }
        phw->batchCount = N_BATCH_PRIMS;
        _NUpdateQAddr(phw);
        left -= n;
    }
}
