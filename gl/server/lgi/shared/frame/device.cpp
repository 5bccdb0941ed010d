// What the lgi layer reads of the display driver's device record, through
// the fields table the driver exports.
#include "device.h"

#include "vornix_surface.h"

namespace {

// The driver's device record of a device, or null when the device is null; each reader below
// answers 0 when this gives null.
PDEV* ppdevOf(GLSRVDEVICE* pDevice) { return pDevice != nullptr ? pDevice->ppdev : nullptr; }
// Follows the hardware record to its device; null at either step gives null.
PDEV* ppdevOf(N_HwRecord* phw) { return phw != nullptr ? ppdevOf(phw->pDevice) : nullptr; }

}  // namespace

ULONG _NBoardFlags(GLSRVDEVICE* pDevice) {
    PDEV* ppdev = ppdevOf(pDevice);
    return ppdev != nullptr ? pGLBoardConfig(ppdev)->flags : 0;
}

ULONG _NModelImprecision(GLSRVDEVICE* pDevice) {
    PDEV* ppdev = ppdevOf(pDevice);
    return ppdev != nullptr ? pGLBoardConfig(ppdev)->modelImprecision : 0;
}

LONG _NSurfaceHeight(GLSRVDEVICE* pDevice) {
    PDEV* ppdev = ppdevOf(pDevice);
    return ppdev != nullptr ? lGLSurfaceHeight(ppdev) : 0;
}

ULONG _NDepthBits(GLSRVDEVICE* pDevice) {
    PDEV* ppdev = ppdevOf(pDevice);
    // A missing page configuration also reads as 0 depth bits.
    const PAGECONFIG* pcfg = ppdev != nullptr ? pGLPageConfig(ppdev) : nullptr;
    return pcfg != nullptr ? pcfg->cDepthBits : 0;
}

ULONG _NStereoPages(N_Context* pctx) {
    PDEV* ppdev = pctx != nullptr ? ppdevOf(pctx->pHw) : nullptr;
    const PAGECONFIG* pcfg = ppdev != nullptr ? pGLPageConfig(ppdev) : nullptr;
    // Any non-zero fStereo reads as 1.
    return pcfg != nullptr && pcfg->fStereo != 0 ? 1 : 0;
}

ULONG _NDitherMarker(N_HwRecord* phw) {
    PDEV* ppdev = ppdevOf(phw);
    // Reads the marker through the driver's pointer; 0 without a driver record.
    return ppdev != nullptr ? *pulGLPatternUniq(ppdev) : 0;
}

void _NDitherMarkerClear(N_HwRecord* phw) {
    // Writes 0 through the same pointer _NDitherMarker reads; without a driver record nothing is
    // written.
    if (PDEV* ppdev = ppdevOf(phw); ppdev != nullptr) *pulGLPatternUniq(ppdev) = 0;
}

N_BoardFacts _NBoardFactsOf(N_Context* pctx) {
    // pctx and its pHw are dereferenced before any check, so neither may be null.
    GLSRVDEVICE* pDevice = pctx->pHw->pDevice;
    N_BoardFacts board{};
    // No device: every field stays zero from the value-initialisation above.
    if (pDevice == nullptr) return board;
    board.flags = _NBoardFlags(pDevice);
    board.modelImprecision = _NModelImprecision(pDevice);
    // Taken through the context's own hardware record rather than pDevice.
    board.stereoPages = _NStereoPages(pctx);
    board.cyRightEye = _NSurfaceHeight(pDevice);
    return board;
}
