// The board side of the dither load: the display driver's matrix moved into
// every rasterizer's pattern registers.
#include <algorithm>

#include "glpdev.h"
#include "shared/frame/queue.h"
#include "shared/frame/hwframe.h"
#include "3d/validate/validate.h"
#include "vornix_surface.h"
#include "3d/context/context.h"

namespace {

PDEV* ppdevOf(N_HwRecord* phw) { return phw != nullptr && phw->pDevice != nullptr ? phw->pDevice->ppdev : nullptr; }

constexpr ULONG kDitherCommand = 0x02100006u;  // rectangles, no constants, one pid, one instruction
constexpr ULONG kDitherRoomPerQueue = 32;

}  // namespace

void _NBoardLoadDither(N_HwRecord* phw) {
    PDEV* ppdev = ppdevOf(phw);
    if (ppdev == nullptr) return;
    // The display driver writes the matrix of the display's depth into its
    // dither tile; the rectangle below moves the tile into every
    // rasterizer's pattern registers.
    LoadDitherMat(ppdev);
    const DSURF* pds = pdsurfGLDither(ppdev);
    if (pds == nullptr || pds->pdfb == nullptr) return;  // no tile: the registers are not loaded
    N_HwFrame f;
    f.phw = phw;
    const KZ2QUEUEMGT qm = _NRefreshQueueMgt(phw);
    const ULONG cQueues =
        qm != nullptr && qm->pLayout != nullptr ? std::max<ULONG>(qm->pLayout->cQueues, 1) : 1;
    ULONG* p = _NNextQAddrMC(phw, 0, &phw->batchCount, kDitherRoomPerQueue * cQueues);
    if (p == nullptr || !_NHwFrameQueues(&f)) {
        _NUpdateQAddr(phw);
        return;
    }
    for (ULONG q = 0; q < f.cQueues; ++q) f.qm[q].pPacket[0] = kDitherCommand;
    ULONG aul[N_DITHER_LOAD_WORDS];
    const ULONG n =
        _NDitherLoadWords(ulGLPidDither(ppdev), pds->pdfb->x, pds->pdfb->y, f.cQueues, aul);
    *p++ = aul[0];
    *p++ = aul[1];
    // Each copy is routed by its first and third corners.
    for (ULONG k = 2; k + 4 <= n; k += 4) {
        for (ULONG j = 0; j < 4; ++j) *p++ = aul[k + j];
        p = _NHwRouteTriangle(f, p, aul[k], aul[k + 2], aul[k]);
    }
    _NUpdateQAddr(phw);
    *pulGLPatternUniq(ppdev) = PATTERN_UNIQ_DITHER;
}
