// The engine tests' display driver (see fakedrv.h).
#include "fakedrv.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/engine.h"
#include "platform/export.h"

namespace {

// Implements a display driver for the engine's tests. DrvEnableDriver hands the engine a table of
// entry points, and each entry appends its name or arguments to the shared FakeDrv record and
// obeys that record's fail and answer switches. Each device surface keeps its pixels in a locked
// host bitmap, a FakeSurface reached through dhsurf, so CopyBits can forward to EngCopyBits on
// real bitmaps. The expected order is EnablePDEV, then CompletePDEV, whose hdev MakeFakeSurface
// associates surfaces with, then EnableSurface; DisableSurface and DisablePDEV undo them. Escape
// records under gEscapeLock; the other entries write the state without a lock.
FakeDrv gState;
// Escapes may run at once: the driver's own lock over what they record.
std::mutex gEscapeLock;
// Its address is the DHPDEV that EnablePDEV returns; every entry here ignores its DHPDEV argument,
// so the int itself is never read.
int gDevice;             // the device record the fake hands out
// Created by EnablePDEV, then deleted and cleared by DisablePDEV.
HPALETTE gPal = nullptr;  // its default palette

// The arguments are recorded before failEnablePDEV is checked, so a refused call still shows in
// the state; pdm must not be null.
DHPDEV EnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                  ULONG* pdevcaps, ULONG, DEVINFO* pdi, HDEV, LPWSTR, HANDLE hDriver) {
    gState.calls.push_back("DrvEnablePDEV");
    gState.cPatterns = cPat;
    gState.hDriver = hDriver;
    gState.request = *pdm;
    if (gState.failEnablePDEV) return nullptr;
    // Every hatch slot is set to null, so the engine gets no driver patterns.
    for (ULONG i = 0; i < cPat; ++i) phsurfPatterns[i] = nullptr;
    // cjCaps counts bytes: the first caps word is written only when at least four bytes, one
    // ULONG, fit.
    if (cjCaps >= 4) pdevcaps[0] = 0x3502;
    ULONG colors[4] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    gPal = EngCreatePalette(PAL_INDEXED, 4, colors, 0, 0, 0);
    pdi->hpalDefault = gPal;
    return reinterpret_cast<DHPDEV>(&gDevice);
}

void CompletePDEV(DHPDEV, HDEV hdev) {
    gState.calls.push_back("DrvCompletePDEV");
    gState.hdevCompleted = hdev;
}

void DisablePDEV(DHPDEV) {
    gState.calls.push_back("DrvDisablePDEV");
    EngDeletePalette(gPal);
    gPal = nullptr;
}

// Undoes MakeFakeSurface in reverse: it unlocks the shadow before deleting its bitmap, then
// deletes the device surface and the record. The null checks let it clean up a half-built surface.
void DeleteFakeSurface(FakeSurface* pfs) {
    if (pfs->psoShadow != nullptr) EngUnlockSurface(pfs->psoShadow);
    if (pfs->hsurfShadow != nullptr) EngDeleteSurface(pfs->hsurfShadow);
    if (pfs->hsurf != nullptr) EngDeleteSurface(pfs->hsurf);
    delete pfs;
}

// A device surface (primary or device bitmap) with its host pixels, bottom-up
// like most host bitmaps, associated with the device.
HSURF MakeFakeSurface(SIZEL sizl, ULONG iFormat, bool bPrimary) {
    auto* pfs = new FakeSurface;
    // The record doubles as dhsurf, so DisableSurface, DeleteDeviceBitmap and Pixels can find the
    // shadow from a SURFOBJ or handle.
    DHSURF dhsurf = reinterpret_cast<DHSURF>(pfs);
    pfs->hsurf = bPrimary ? EngCreateDeviceSurface(dhsurf, sizl, iFormat)
                          : EngCreateDeviceBitmap(dhsurf, sizl, iFormat);
    pfs->hsurfShadow = EngCreateBitmap(sizl, 0, iFormat, 0, nullptr);
    pfs->psoShadow = pfs->hsurfShadow != nullptr ? EngLockSurface(pfs->hsurfShadow) : nullptr;
    // The association uses the hdev that CompletePDEV recorded, so it is null if CompletePDEV has
    // not run yet. On any failure, whatever was made is deleted and null is returned.
    if (pfs->hsurf == nullptr || pfs->psoShadow == nullptr ||
        !EngAssociateSurface(pfs->hsurf, gState.hdevCompleted, HOOK_BITBLT | HOOK_COPYBITS)) {
        DeleteFakeSurface(pfs);
        return nullptr;
    }
    return pfs->hsurf;
}

HSURF EnableSurface(DHPDEV) {
    gState.calls.push_back("DrvEnableSurface");
    if (gState.failEnableSurface) return nullptr;
    // The primary is always 640x480 at 8 bpp, whatever mode EnablePDEV was asked for.
    HSURF hsurf = MakeFakeSurface(SIZEL{640, 480}, BMF_8BPP, true);
    if (hsurf == nullptr) return nullptr;
    // The primary stays locked in psoScreen while enabled; tests compare the pso handed to client
    // calls against it.
    gState.psoScreen = EngLockSurface(hsurf);
    return hsurf;
}

void DisableSurface(DHPDEV) {
    gState.calls.push_back("DrvDisableSurface");
    if (gState.psoScreen != nullptr) {
        // dhsurf is read before the unlock, because the SURFOBJ may not be used after
        // EngUnlockSurface.
        auto* pfs = reinterpret_cast<FakeSurface*>(gState.psoScreen->dhsurf);
        EngUnlockSurface(gState.psoScreen);
        DeleteFakeSurface(pfs);
        gState.psoScreen = nullptr;
    }
}

HSURF CreateDeviceBitmap(DHPDEV, SIZEL sizl, ULONG iFormat) {
    gState.calls.push_back("DrvCreateDeviceBitmap");
    return MakeFakeSurface(sizl, iFormat, false);
}

void DeleteDeviceBitmap(DHSURF dhsurf) {
    gState.calls.push_back("DrvDeleteDeviceBitmap");
    DeleteFakeSurface(reinterpret_cast<FakeSurface*>(dhsurf));
}

// The pixels of a surface: a host bitmap's own, a device surface's shadow.
SURFOBJ* Pixels(SURFOBJ* pso) {
    // Any surface that is not a bitmap is taken to be one made by MakeFakeSurface, with its dhsurf
    // a FakeSurface.
    return pso->iType == STYPE_BITMAP ? pso : reinterpret_cast<FakeSurface*>(pso->dhsurf)->psoShadow;
}

BOOL CopyBits(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
              POINTL* pptlSrc) {
    // If the destination is a bitmap the copy is "down"; otherwise, if the source is, it is "up";
    // otherwise it is "device". A copy between two bitmaps counts as "down".
    const bool bDown = psoDst->iType == STYPE_BITMAP;
    const bool bUp = psoSrc->iType == STYPE_BITMAP;
    gState.copies.push_back(FakeCopy{bDown ? "down" : bUp ? "up" : "device", *prclDst, *pptlSrc,
                                     pco != nullptr, pxlo != nullptr});
    if (gState.failCopyBits) return FALSE;
    // Hands the device surfaces themselves back to EngCopyBits, instead of their shadows.
    if (gState.copyBitsCallsBack) return EngCopyBits(psoDst, psoSrc, pco, pxlo, prclDst, pptlSrc);
    return EngCopyBits(Pixels(psoDst), Pixels(psoSrc), pco, pxlo, prclDst, pptlSrc);
}

BOOL RealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                  XLATEOBJ* pxlo, ULONG iHatch) {
    // The fields follow FakeRealize's order. The pattern fields start zero or empty and are filled
    // in below only when a pattern came.
    FakeRealize r{pbo, psoTarget, iHatch, psoPattern != nullptr, 0, {}, {}, psoMask != nullptr, {}};
    if (psoPattern != nullptr) {
        r.iPatternFormat = psoPattern->iBitmapFormat;
        r.sizlPattern = psoPattern->sizlBitmap;
        const BYTE* row = static_cast<const BYTE*>(psoPattern->pvScan0);
        // Copies |lDelta| bytes from pvScan0, the row stored first, whichever way the bitmap runs.
        // Any row padding is included.
        r.firstRow.assign(row, row + (psoPattern->lDelta < 0 ? -psoPattern->lDelta : psoPattern->lDelta));
    }
    // When the engine gives a translation vector, its cEntries entries are copied.
    if (ULONG* pul = XLATEOBJ_piVector(pxlo)) r.xlate.assign(pul, pul + pxlo->cEntries);
    gState.realizations.push_back(r);
    if (gState.failRealizeBrush) return FALSE;
    if (gState.realizeWithoutMemory) return TRUE;
    // Two words: a fixed marker, then the hatch index, so the realized memory can be recognised.
    ULONG* pv = static_cast<ULONG*>(BRUSHOBJ_pvAllocRbrush(pbo, 2 * sizeof(ULONG)));
    if (pv == nullptr) return FALSE;
    pv[0] = 0xB0B0CAFE;
    pv[1] = iHatch;
    return TRUE;
}

BOOL SetPalette(DHPDEV, PALOBJ* ppalo, FLONG, ULONG iStart, ULONG cColors) {
    gState.calls.push_back("DrvSetPalette");
    gState.iSetPaletteStart = iStart;
    gState.cSetPaletteColors = cColors;
    // Reads only the first colour of the range and succeeds only if the engine returned exactly
    // one entry.
    return PALOBJ_cGetColors(ppalo, iStart, 1, &gState.ulFirstColor) == 1;
}

ULONG GetModes(HANDLE, ULONG cj, DEVMODEW* pdm) {
    gState.calls.push_back("DrvGetModes");
    // Reports one mode: the width is written only when a whole DEVMODEW fits, and the needed size
    // is always returned.
    if (pdm != nullptr && cj >= sizeof(DEVMODEW)) pdm->dmPelsWidth = 640;
    return sizeof(DEVMODEW);
}

FakeClientCall ClientCall(const char* what, ULONG iEsc, const void* pvIn, ULONG cjIn, ULONG cjOut,
                          const void* pvOut) {
    FakeClientCall c;
    c.what = what;
    c.iEsc = iEsc;
    if (pvIn != nullptr) c.in.assign(static_cast<const BYTE*>(pvIn), static_cast<const BYTE*>(pvIn) + cjIn);
    c.cjOut = cjOut;
    c.bOut = pvOut != nullptr;
    c.pidRunning = GetCurrentProcessId();
    c.hProcess = EngGetProcessHandle();
    return c;
}

void Fill(void* pv, ULONG cj, BYTE first) {
    // Writes first, first+1 and so on, wrapping past 0xFF; for example, first 0xE0 and cj 6 give
    // E0 to E5. A null pv writes nothing.
    for (ULONG i = 0; pv != nullptr && i < cj; ++i) static_cast<BYTE*>(pv)[i] = static_cast<BYTE>(first + i);
}

ULONG Escape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    FakeClientCall c = ClientCall("DrvEscape", iEsc, pvIn, cjIn, cjOut, pvOut);
    c.pso = pso;
    // For the OpenGL command with a whole 16-byte header, the words at bytes 8 and 12 are the
    // engine's window and translation handles, resolved while the call runs.
    if (iEsc == 4352 && cjIn >= 16) {
        std::memcpy(&c.hwo, static_cast<const BYTE*>(pvIn) + 8, 4);
        std::memcpy(&c.hxo, static_cast<const BYTE*>(pvIn) + 12, 4);
        c.pwo = vnx::engine::call_window_object(c.hwo);
        c.pxo = vnx::engine::call_xlate_object(c.hxo);
        // The flags are read now because the translation object lives only for this call.
        if (c.pxo != nullptr) c.flXlate = c.pxo->flXlate;
    }
    {
        // Escapes from several threads can be inside at once. The hook runs outside the lock, so a
        // held escape does not block the others' recording.
        std::lock_guard<std::mutex> g(gEscapeLock);
        gState.clientCalls.push_back(c);
    }
    // The call is already logged when the hook runs, so a test blocked here can see it.
    if (gState.onEscape != nullptr) gState.onEscape(gState.onEscapeContext, iEsc, pvIn, cjIn);
    Fill(pvOut, cjOut, 0xE0);
    return gState.escapeAnswer;
}

BOOL SetPixelFormat(SURFOBJ* pso, LONG iPixelFormat, HWND hwnd) {
    FakeClientCall c = ClientCall("DrvSetPixelFormat", static_cast<ULONG>(iPixelFormat), nullptr, 0, 0, nullptr);
    c.pso = pso;
    c.hwnd = hwnd;
    // A window gets a window object of the driver's, as a GL driver makes.
    if (hwnd != nullptr && gState.setPixelFormatAnswer)
        c.pwo = EngCreateWnd(pso, hwnd, [](WNDOBJ*, FLONG) {}, WO_RGN_CLIENT, iPixelFormat);
    gState.clientCalls.push_back(c);
    return gState.setPixelFormatAnswer;
}

BOOL SwapBuffers(SURFOBJ* pso, WNDOBJ* pwo) {
    FakeClientCall c = ClientCall("DrvSwapBuffers", 0, nullptr, 0, 0, nullptr);
    c.pso = pso;
    c.pwo = pwo;
    // The window's clip enumerates as any clip object.
    CLIPOBJ_cEnumStart(&pwo->coClient, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0xFFFFFFFFu);
    // Takes up to eight rectangles per batch. Each batch's count is appended, the last included,
    // until CLIPOBJ_bEnum returns FALSE.
    struct {
        ULONG c;
        RECTL arcl[8];
    } e;
    BOOL bMore;
    do {
        bMore = CLIPOBJ_bEnum(&pwo->coClient, sizeof e, reinterpret_cast<ULONG*>(&e));
        c.clip.insert(c.clip.end(), e.arcl, e.arcl + e.c);
    } while (bMore);
    gState.clientCalls.push_back(c);
    return TRUE;
}

LONG DescribePixelFormat(DHPDEV, LONG iPixelFormat, ULONG cjpfd, PIXELFORMATDESCRIPTOR* ppfd) {
    gState.clientCalls.push_back(
        ClientCall("DrvDescribePixelFormat", static_cast<ULONG>(iPixelFormat), nullptr, 0, cjpfd, ppfd));
    const auto& formats = gState.pixelFormats;
    // With no formats set, the buffer is filled from 0xD0 and seven formats are reported.
    if (formats.empty()) {
        Fill(ppfd, cjpfd, 0xD0);
        return 7;
    }
    // Format n comes from entry n-1, copying no more than cjpfd or one descriptor. An index out of
    // range or a null buffer copies nothing but still gets the count.
    if (iPixelFormat >= 1 && static_cast<size_t>(iPixelFormat) <= formats.size() && ppfd != nullptr)
        std::memcpy(ppfd, &formats[iPixelFormat - 1], std::min<size_t>(cjpfd, sizeof *ppfd));
    return static_cast<LONG>(formats.size());
}

// DisableSurface must stay last, since leaveOutDisableSurface drops the final entry. Entry 200
// maps an index the engine does not know.
DRVFN gTable[] = {
    {INDEX_DrvEscape, reinterpret_cast<PFN>(Escape)},
    {INDEX_DrvSetPixelFormat, reinterpret_cast<PFN>(SetPixelFormat)},
    {INDEX_DrvSwapBuffers, reinterpret_cast<PFN>(SwapBuffers)},
    {INDEX_DrvDescribePixelFormat, reinterpret_cast<PFN>(DescribePixelFormat)},
    {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(EnablePDEV)},
    {INDEX_DrvCompletePDEV, reinterpret_cast<PFN>(CompletePDEV)},
    {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(DisablePDEV)},
    {INDEX_DrvEnableSurface, reinterpret_cast<PFN>(EnableSurface)},
    {INDEX_DrvSetPalette, reinterpret_cast<PFN>(SetPalette)},
    {INDEX_DrvGetModes, reinterpret_cast<PFN>(GetModes)},
    {INDEX_DrvCreateDeviceBitmap, reinterpret_cast<PFN>(CreateDeviceBitmap)},
    {INDEX_DrvDeleteDeviceBitmap, reinterpret_cast<PFN>(DeleteDeviceBitmap)},
    {INDEX_DrvCopyBits, reinterpret_cast<PFN>(CopyBits)},
    {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(RealizeBrush)},
    {200, reinterpret_cast<PFN>(GetModes)},  // an index the engine does not know
    {INDEX_DrvDisableSurface, reinterpret_cast<PFN>(DisableSurface)},  // last: can be left out
};

}  // namespace

extern "C" {

VNX_EXPORT FakeDrv* FakeDrvState(void) { return &gState; }

// The version and size are recorded before refuseDriver is checked, so a refused call is still
// logged.
VNX_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    gState.calls.push_back("DrvEnableDriver");
    gState.iEngineVersion = iEngineVersion;
    gState.cj = cj;
    if (gState.refuseDriver) return FALSE;
    pded->iDriverVersion = DDI_DRIVER_VERSION;
    // The table has 16 entries; with leaveOutDisableSurface, 15 are reported, leaving out
    // DisableSurface.
    pded->c = sizeof gTable / sizeof gTable[0] - (gState.leaveOutDisableSurface ? 1 : 0);
    pded->pdrvfn = gTable;
    return TRUE;
}

VNX_EXPORT void DrvDisableDriver(void) { gState.calls.push_back("DrvDisableDriver"); }

}  // extern "C"
