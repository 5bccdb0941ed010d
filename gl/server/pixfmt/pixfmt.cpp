// Pixel formats and visuals: the table chosen for the board and mode, the
// visual of every format and layer, the describe hooks and the format count.
#include "pixfmt/pixfmt.h"

#include <algorithm>
#include <cstring>

#include "glpdev.h"
#include "pixfmt/drawable.h"

// Chosen by __glChooseFormatTable; while it is null, glInitVisualConfigs answers 11 and
// __glSetFormatCount can offer no format.
const GLFormatTable* gpFormatTable = nullptr;
// The formats the describe hooks accept, 1 to this count: the table's offered count, doubled on a
// stereo board, and lowered or zeroed by __glSetFormatCount.
ULONG gcFormatsOffered = 0;

namespace {

// The board's page configuration of the device the table was chosen for.
PAGECONFIG* gpPageConfig = nullptr;
// The visuals: one array per layer; the records are the server's copies of
// the table's, patched to the board's alpha and stencil bits.
GLVisualLayer* gpVisualLayers = nullptr;
ULONG gcVisualLayers = 0;  // layers of gpVisualLayers (the table may be chosen again)
GLPixelFormat* gpFormatCopies = nullptr;

// Builds a visual from a patched record. Colour bits are kept only for RGBA formats. Stereo needs
// both the format's flag and the board's. A format with depth takes the board's depth bits, and
// one without keeps 0.
void vVisualFromRecord(GLVisual* pvis, GLPixelFormat* pf, ULONG iLayer, ULONG iFormat) {
    const PIXELFORMATDESCRIPTOR& d = pf->pfd;
    *pvis = GLVisual{};
    pvis->pFormat = pf;
    pvis->bRGBA = d.iPixelType == PFD_TYPE_RGBA;
    if (pvis->bRGBA) {
        pvis->cRedBits = d.cRedBits;
        pvis->cGreenBits = d.cGreenBits;
        pvis->cBlueBits = d.cBlueBits;
    }
    pvis->cAlphaBits = d.cAlphaBits;
    pvis->cAccumRedBits = d.cAccumRedBits;
    pvis->cAccumGreenBits = d.cAccumGreenBits;
    pvis->cAccumBlueBits = d.cAccumBlueBits;
    pvis->cAccumAlphaBits = d.cAccumAlphaBits;
    pvis->bDoubleBuffer = (d.dwFlags & PFD_DOUBLEBUFFER) != 0;
    pvis->bStereo = (d.dwFlags & PFD_STEREO) != 0 && gpPageConfig->fStereo != 0;
    pvis->cColorBits = d.cColorBits;
    pvis->cDepthBits = d.cDepthBits != 0 ? gpPageConfig->cDepthBits : 0;
    pvis->cStencilBits = d.cStencilBits;
    pvis->cAuxBuffers = d.cAuxBuffers;
    pvis->iLayer = iLayer;
    pvis->iFormat = iFormat;
}

}  // namespace

// The table index is 0 for a double-buffered board and 3 otherwise, plus the depth code held to
// 0..2. For example, a single-buffered board with code 5 gives 3 + 2 = table 5.
const GLFormatTable* pftSelect(ULONG ulDoubleBuffer, ULONG iDepthCode) {
    const ULONG iDepth = iDepthCode == 0 ? 0 : iDepthCode == 1 ? 1 : 2;
    return &gaFormatTables[(ulDoubleBuffer != 0 ? 0 : 3) + iDepth];
}

// Must run before glInitVisualConfigs, which reads the table and page configuration set here. On a
// stereo board a table offering 12 formats offers 24.
void __glChooseFormatTable(PDEV* ppdev) {
    gpFormatTable = pftSelect(pGLBoardConfig(ppdev)->doubleBuffer, ulGLPixelClass(ppdev));
    gpPageConfig = pGLPageConfig(ppdev);
    gcFormatsOffered = gpFormatTable->cFormatsOffered;
    if (gpPageConfig->fStereo != 0) gcFormatsOffered *= 2;
    __glXDrawableHooks.pfnInitBufferManager(ppdev);
}

// The old visuals are freed first, so a second call rebuilds them for the current table. The call
// answers 0, or 11 when there is no table or memory runs short; in that case nothing is left
// allocated.
ULONG glInitVisualConfigs(PDEV*) {
    glFreeVisualConfigs();
    const GLFormatTable* pt = gpFormatTable;
    if (pt == nullptr) return 11;
    const ULONG cRecords = pt->cLayers * pt->cFormatsPerLayer;
    gpVisualLayers = static_cast<GLVisualLayer*>(LocalAlloc(LPTR, pt->cLayers * sizeof(GLVisualLayer)));
    gpFormatCopies = static_cast<GLPixelFormat*>(LocalAlloc(LPTR, cRecords * sizeof(GLPixelFormat)));
    bool bFailed = gpVisualLayers == nullptr || gpFormatCopies == nullptr;
    // The count is set before the per-layer arrays exist, so glFreeVisualConfigs walks every
    // entry. Entries the loop never reaches stay zeroed by LPTR.
    if (!bFailed) gcVisualLayers = pt->cLayers;
    for (ULONG iLayer = 0; !bFailed && iLayer < pt->cLayers; ++iLayer) {
        auto* pvis = static_cast<GLVisual*>(LocalAlloc(LPTR, pt->cFormatsPerLayer * sizeof(GLVisual)));
        bFailed = pvis == nullptr;
        gpVisualLayers[iLayer] = {bFailed ? 0u : pt->cFormatsPerLayer, pvis};
    }
    if (bFailed) {
        __glXDebugPrint("GL error: %s : %s\n", "glInitVisualConfigs", "GLX_BAD_ALLOC");
        glFreeVisualConfigs();
        return 11;
    }
    // Only the copies are patched; the table's own records stay as they are.
    std::memcpy(gpFormatCopies, pt->pFormats, cRecords * sizeof(GLPixelFormat));
    const ULONG cBoardAlpha = gpPageConfig->aulGLSizing[PAGECONFIG_GL_ALPHA_BITS];
    const ULONG cBoardStencil = gpPageConfig->aulGLSizing[PAGECONFIG_GL_STENCIL_BITS];
    for (ULONG iLayer = 0; iLayer < pt->cLayers; ++iLayer) {
        for (ULONG i = 0; i < pt->cFormatsPerLayer; ++i) {
            GLPixelFormat* pf = &gpFormatCopies[iLayer * pt->cFormatsPerLayer + i];
            // Alpha is patched only where the format has some, so formats without alpha keep none.
            // Stencil is always set to the board's bits, even on formats that had none.
            if (pf->pfd.cAlphaBits != 0 && pf->pfd.cAlphaBits != cBoardAlpha)
                pf->pfd.cAlphaBits = static_cast<BYTE>(cBoardAlpha);
            if (pf->pfd.cStencilBits != cBoardStencil)
                pf->pfd.cStencilBits = static_cast<BYTE>(cBoardStencil);
            // Format numbers are 1-based: index i = 0 is format 1.
            vVisualFromRecord(&gpVisualLayers[iLayer].pVisuals[i], pf, iLayer, i + 1);
        }
    }
    return 0;
}

void glFreeVisualConfigs(void) {
    for (ULONG iLayer = 0; iLayer < gcVisualLayers; ++iLayer) LocalFree(gpVisualLayers[iLayer].pVisuals);
    gcVisualLayers = 0;
    LocalFree(gpVisualLayers);
    LocalFree(gpFormatCopies);
    gpVisualLayers = nullptr;
    gpFormatCopies = nullptr;
}

// Format n of a layer is element n - 1. A layer or format out of range gives null.
GLVisual* pvisLookup(LONG iFormat, LONG iLayer) {
    if (iLayer < 0 || static_cast<ULONG>(iLayer) >= gcVisualLayers)
        return nullptr;
    const GLVisualLayer& l = gpVisualLayers[iLayer];
    if (iFormat < 1 || static_cast<ULONG>(iFormat) > l.cVisuals) return nullptr;
    return &l.pVisuals[iFormat - 1];
}

// When the index is invalid but visuals exist, the call still answers the offered count, so a
// caller learns the count with any index. The depth is reported as the board's. At most cjpfd
// bytes are copied.
LONG glDrvDescribePixelFormat(DHPDEV, LONG iPixelFormat, ULONG cjpfd, PIXELFORMATDESCRIPTOR* ppfd) {
    const LONG cOffered = static_cast<LONG>(gcFormatsOffered);
    // Without visuals (the server did not start) nothing is offered.
    const GLVisual* pvis = gpVisualLayers != nullptr ? pvisLookup(iPixelFormat, 0) : nullptr;
    if (iPixelFormat < 1 || iPixelFormat > cOffered || pvis == nullptr) {
        __glXDebugPrint("glDrvDescribePixelFormat: format index invalid\n");
        return gpVisualLayers != nullptr ? cOffered : 0;
    }
    if (ppfd != nullptr) {
        PIXELFORMATDESCRIPTOR pfd = pvis->pFormat->pfd;
        // A 24-bit board depth is reported as 32; for example, 16 stays 16.
        const ULONG cDepth = gpPageConfig->cDepthBits == 24 ? 32 : gpPageConfig->cDepthBits;
        pfd.cDepthBits = pfd.cDepthBits != 0 ? static_cast<BYTE>(cDepth) : 0;
        std::memcpy(ppfd, &pfd, std::min<ULONG>(cjpfd, sizeof pfd));
    }
    return cOffered;
}

// FALSE is returned for a format outside 1..gcFormatsOffered, a layer the table lacks, or a null
// buffer. Otherwise at most cj bytes, up to a LAYERPLANEDESCRIPTOR's size, are copied.
BOOL __glDrvDescribeLayerPlane(LONG iPixelFormat, LONG iLayer, ULONG cj, BYTE* pjOut) {
    // The layer is the client's word: only a layer of the table is read.
    const GLVisual* pvis = iPixelFormat >= 1 && iPixelFormat <= static_cast<LONG>(gcFormatsOffered)
                               ? pvisLookup(iPixelFormat, iLayer)
                               : nullptr;
    if (pvis == nullptr || pjOut == nullptr) {
        __glXDebugPrint("__glDrvDescribeLayerPlane: format index invalid\n");
        return FALSE;
    }
    std::memcpy(pjOut, &pvis->pFormat->pfd, std::min<ULONG>(cj, sizeof(LAYERPLANEDESCRIPTOR)));
    return TRUE;
}

// A count of 0 offers nothing. Any other count is held to one layer's formats, which also undoes
// the stereo doubling. For example, 300 with 24 per layer gives 24. The call always answers TRUE.
BOOL __glSetFormatCount(USHORT cFormats) {
    if (cFormats < 1) {
        gcFormatsOffered = 0;
    } else {
        const ULONG cMax = gpFormatTable != nullptr ? gpFormatTable->cFormatsPerLayer : 0;
        gcFormatsOffered = std::min<ULONG>(cFormats, cMax);
    }
    return TRUE;
}
