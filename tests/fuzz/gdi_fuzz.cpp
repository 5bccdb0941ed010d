// Fuzz target of the drawing the graphics engine hands the display driver:
// the driver's hooked entry points called as the engine calls them, with
// the engine's own objects (clips, brushes, translations, paths, fonts and
// strings, host and device bitmaps) made from the input, on the driver
// (fuzz_boot.h) of one machine booted per run. Every
// operand a raster operation reads is there, as the engine guarantees; the
// rectangles, points, colours, styles and sizes are the input's. After each
// input the board must have found no fault in what the driver sent. An
// input is
//   byte 0      the display mode (kModes; the device changes mode when it
//               is another)
//   the rest    up to 48 operations, each a byte and its arguments: 0xFF a
//               change of mode (the mode's byte follows), else (% the
//               count of kOps) blits (DrvBitBlt), copies (DrvCopyBits),
//               stretches (DrvStretchBlt), text (DrvTextOut), strokes,
//               fills and both (DrvStrokePath, DrvFillPath,
//               DrvStrokeAndFillPath), paints (DrvPaint), pointer shapes
//               and moves, palettes, a device bitmap made
//               (DrvCreateDeviceBitmap), dithered colours (DrvDitherColor),
//               leaving and re-entering the mode (DrvAssertMode).
// What an input made is deleted after it; the pointer is hidden and the
// palette put back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_boot.h"
#include "platform/board.h"
#include "platform/debug.h"
#include "platform/engine.h"

namespace gdi_fuzz {

struct Mode {
    ULONG cx, cy, bpp;
};
constexpr Mode kModes[] = {{640, 480, 16}, {640, 480, 8}, {640, 480, 32}, {800, 600, 16}, {1024, 768, 8}};

struct Input : FuzzInput {
    using FuzzInput::FuzzInput;
    // A coordinate: near the origin (where the bitmaps are) or anywhere on
    // and around a 1024-pixel screen mostly, else raw.
    LONG coord() {
        const std::uint8_t b = byte();
        if (b < 0x80) return static_cast<LONG>(b) - 16;
        if (b < 0xF0) return static_cast<LONG>(b - 0x80) * 10 - 100;
        if (b == 0xF0) return static_cast<LONG>(u32());
        return static_cast<LONG>(static_cast<std::int16_t>(u16()));
    }
    // A size: small mostly, else up to the screen's, else raw.
    LONG extent() {
        const std::uint8_t b = byte();
        if (b < 0xC0) return b;
        if (b < 0xFF) return static_cast<LONG>(b - 0xC0) * 24;
        return static_cast<LONG>(u32());
    }
};

// A well-ordered rectangle (the engine orders every rectangle it hands
// on): its corner and extent from the input, the far edges kept within
// the 32-bit range.
RECTL Rect(Input& in) {
    const LONG x = in.coord(), y = in.coord();
    const std::int64_t cx = in.extent(), cy = in.extent();
    auto edge = [](std::int64_t a, std::int64_t d) {
        const std::int64_t e = a + (d < 0 ? -d : d);
        return static_cast<LONG>(e > 0x7FFFFFFF ? 0x7FFFFFFF : e);
    };
    return RECTL{x, y, edge(x, cx), edge(y, cy)};
}

// The objects of one input, deleted with it.
struct Objects {
    std::vector<SURFOBJ*> hosts;
    std::vector<CLIPOBJ*> clips;
    std::vector<BRUSHOBJ*> brushes;
    std::vector<XLATEOBJ*> xlates;
    std::vector<HPALETTE> palettes;
    SURFOBJ* devices[3] = {};
    bool bPaletteChanged = false;
};

struct Machine {
    vnx::engine::Device* device = nullptr;
    std::size_t mode = 0;
    SURFOBJ* screen = nullptr;
    std::vector<ULONG> defaultColours;  // the device palette as the mode started (8 bpp)
    std::vector<FONTOBJ*> fonts;
    SURFOBJ* psoArrow = nullptr;  // the pointer every input starts with, hidden
    PFN_DrvBitBlt pfnBitBlt = nullptr;
    PFN_DrvCopyBits pfnCopyBits = nullptr;
    PFN_DrvStretchBlt pfnStretchBlt = nullptr;
    PFN_DrvTextOut pfnTextOut = nullptr;
    PFN_DrvStrokePath pfnStrokePath = nullptr;
    PFN_DrvFillPath pfnFillPath = nullptr;
    PFN_DrvStrokeAndFillPath pfnStrokeAndFillPath = nullptr;
    PFN_DrvPaint pfnPaint = nullptr;
    PFN_DrvCreateDeviceBitmap pfnCreateDeviceBitmap = nullptr;
    PFN_DrvDeleteDeviceBitmap pfnDeleteDeviceBitmap = nullptr;
    PFN_DrvDitherColor pfnDitherColor = nullptr;
    PFN_DrvAssertMode pfnAssertMode = nullptr;

    ULONG format() const { return screen != nullptr ? screen->iBitmapFormat : BMF_16BPP; }
    void Lock() {
        screen = EngLockSurface(device->hsurf());
        if (screen == nullptr) __builtin_trap();
        defaultColours.clear();
        vnx::engine::PaletteInfo pal;
        if (screen->iBitmapFormat == BMF_8BPP && vnx::engine::query_palette(device->devinfo().hpalDefault, &pal))
            defaultColours = pal.colors;
    }
    // Changes the display mode (device bitmaps gone first, as the engine
    // lets go of them).
    void SetMode(std::size_t m) {
        if (m == mode) return;
        EngUnlockSurface(screen);
        screen = nullptr;
        device->disable_surface();
        device->disable_pdev();
        const DEVMODEW dm = vnx::engine::DisplayMode(kModes[m].cx, kModes[m].cy, kModes[m].bpp);
        if (!device->enable_pdev(dm) || !device->enable_surface()) __builtin_trap();
        mode = m;
        Lock();
    }
};

Machine& Get() {
    static Machine* m = [] {
        vnx::debug::set_echo(false);
        auto* p = new Machine;
        p->device = boot_fuzz_device();
        p->device->machine().board().set_recording(false);
        p->Lock();
        vnx::engine::Device& d = *p->device;
        p->pfnBitBlt = reinterpret_cast<PFN_DrvBitBlt>(d.function(INDEX_DrvBitBlt));
        p->pfnCopyBits = reinterpret_cast<PFN_DrvCopyBits>(d.function(INDEX_DrvCopyBits));
        p->pfnStretchBlt = reinterpret_cast<PFN_DrvStretchBlt>(d.function(INDEX_DrvStretchBlt));
        p->pfnTextOut = reinterpret_cast<PFN_DrvTextOut>(d.function(INDEX_DrvTextOut));
        p->pfnStrokePath = reinterpret_cast<PFN_DrvStrokePath>(d.function(INDEX_DrvStrokePath));
        p->pfnFillPath = reinterpret_cast<PFN_DrvFillPath>(d.function(INDEX_DrvFillPath));
        p->pfnStrokeAndFillPath = reinterpret_cast<PFN_DrvStrokeAndFillPath>(d.function(INDEX_DrvStrokeAndFillPath));
        p->pfnPaint = reinterpret_cast<PFN_DrvPaint>(d.function(INDEX_DrvPaint));
        p->pfnCreateDeviceBitmap = reinterpret_cast<PFN_DrvCreateDeviceBitmap>(d.function(INDEX_DrvCreateDeviceBitmap));
        p->pfnDeleteDeviceBitmap = reinterpret_cast<PFN_DrvDeleteDeviceBitmap>(d.function(INDEX_DrvDeleteDeviceBitmap));
        p->pfnDitherColor = reinterpret_cast<PFN_DrvDitherColor>(d.function(INDEX_DrvDitherColor));
        p->pfnAssertMode = reinterpret_cast<PFN_DrvAssertMode>(d.function(INDEX_DrvAssertMode));
        using vnx::engine::FontFace;
        const vnx::engine::FontDesc fonts[] = {{FontFace::Sans, 12, false}, {FontFace::SansMono, 9, true},
                                               {FontFace::Sans, 48, false}, {FontFace::SansMono, 1, false},
                                               {FontFace::Sans, 150, true}};
        HSURF hArrow = EngCreateBitmap(SIZEL{32, 64}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
        p->psoArrow = hArrow != nullptr ? EngLockSurface(hArrow) : nullptr;
        if (p->psoArrow == nullptr) __builtin_trap();
        std::memset(p->psoArrow->pvScan0, 0xFF, 4 * 32);  // AND plane: transparent; XOR plane: 0
        for (const auto& f : fonts) {
            FONTOBJ* pfo = vnx::engine::create_font(f);
            if (pfo == nullptr) __builtin_trap();
            p->fonts.push_back(pfo);
        }
        return p;
    }();
    return *m;
}

// --- the engine's objects ---------------------------------------------------------------

ULONG BytesOf(ULONG iFormat) {
    switch (iFormat) {
        case BMF_1BPP: case BMF_4BPP: case BMF_8BPP: return 1;
        case BMF_16BPP: return 2;
        case BMF_24BPP: return 3;
        default: return 4;
    }
}

// Fills a host bitmap's rows from a generator seeded by the input.
void FillHost(Input& in, SURFOBJ* pso) {
    std::uint32_t x = 0x1234567u ^ in.u16();
    const LONG cj = pso->lDelta < 0 ? -pso->lDelta : pso->lDelta;
    for (LONG y = 0; y < pso->sizlBitmap.cy; ++y) {
        auto* pj = static_cast<BYTE*>(pso->pvScan0) + static_cast<std::ptrdiff_t>(y) * pso->lDelta;
        for (LONG i = 0; i < cj; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            pj[i] = static_cast<BYTE>(x);
        }
    }
}

SURFOBJ* Host(Input& in, Objects& o, LONG cx, LONG cy, ULONG iFormat) {
    HSURF h = EngCreateBitmap(SIZEL{cx, cy}, 0, iFormat, (in.byte() & 1) != 0 ? BMF_TOPDOWN : 0, nullptr);
    SURFOBJ* pso = h != nullptr ? EngLockSurface(h) : nullptr;
    if (pso == nullptr) {
        if (h != nullptr) EngDeleteSurface(h);
        return nullptr;
    }
    o.hosts.push_back(pso);
    FillHost(in, pso);
    return pso;
}

// A translation from a source of the format to the screen: none or
// trivial for the screen's own format, a full vector for an indexed one,
// through the palettes for the others.
XLATEOBJ* Xlate(Input& in, Objects& o, ULONG iFormatSrc) {
    Machine& m = Get();
    const std::uint8_t b = in.byte();
    XLATEOBJ* pxlo = nullptr;
    if (iFormatSrc == m.format() && (b & 1) == 0) return nullptr;
    if (iFormatSrc == BMF_1BPP || iFormatSrc == BMF_4BPP || iFormatSrc == BMF_8BPP || iFormatSrc == BMF_4RLE ||
        iFormatSrc == BMF_8RLE) {
        const ULONG c = iFormatSrc == BMF_1BPP ? 2 : iFormatSrc == BMF_4BPP || iFormatSrc == BMF_4RLE ? 16 : 256;
        std::vector<ULONG> v(c);
        for (ULONG& e : v) e = in.byte() * 0x010101u ^ in.byte();
        pxlo = vnx::engine::create_xlate_vector(v.data(), c);
    } else {
        HPALETTE hpal = iFormatSrc == BMF_16BPP ? EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0x7C00, 0x03E0, 0x001F)
                                                 : EngCreatePalette((b & 2) != 0 ? PAL_RGB : PAL_BGR, 0, nullptr, 0, 0, 0);
        if (hpal == nullptr) return nullptr;
        o.palettes.push_back(hpal);
        pxlo = vnx::engine::create_xlate(hpal, m.device->devinfo().hpalDefault);
    }
    if (pxlo != nullptr) o.xlates.push_back(pxlo);
    return pxlo;
}

CLIPOBJ* Clip(Input& in, Objects& o) {
    const std::uint8_t b = in.byte();
    CLIPOBJ* pco = nullptr;
    switch (b % 4) {
        case 0: return nullptr;
        case 1: pco = vnx::engine::create_trivial_clip(Rect(in)); break;
        default: {
            std::vector<RECTL> v;
            for (int n = (b % 4 == 2) ? 1 : 1 + (b >> 2) % 12; n > 0; --n) v.push_back(Rect(in));
            pco = vnx::engine::create_clip(v.data(), static_cast<ULONG>(v.size()));
            break;
        }
    }
    if (pco != nullptr) o.clips.push_back(pco);
    return pco;
}

ULONG Colour(Input& in) {
    switch (Get().format()) {
        case BMF_8BPP: return in.byte();
        case BMF_16BPP: return in.u16() & 0x7FFFu;
        default: return in.u32() & 0xFFFFFFu;
    }
}

// A brush: solid, a pattern of the screen's format, a two-colour pattern,
// or a hatch.
BRUSHOBJ* Brush(Input& in, Objects& o, SURFOBJ* psoTarget) {
    Machine& m = Get();
    vnx::engine::BrushDesc d;
    d.psoTarget = psoTarget;
    const std::uint8_t b = in.byte();
    SURFOBJ* psoHatch = nullptr;
    switch (b % 4) {
        case 0: d.iSolidColor = Colour(in); break;
        case 1: d.psoPattern = Host(in, o, 8, 8, m.format()); break;
        case 2: {
            d.psoPattern = Host(in, o, 8, 8, BMF_1BPP);
            const ULONG v[2] = {Colour(in), Colour(in)};
            d.pxlo = vnx::engine::create_xlate_vector(v, 2);
            if (d.pxlo != nullptr) o.xlates.push_back(d.pxlo);
            if ((b & 4) != 0) d.psoMask = Host(in, o, 8, 8, BMF_1BPP);
            break;
        }
        default: {
            const std::vector<HSURF>& hatches = m.device->patterns();
            if (hatches.empty()) return nullptr;
            d.iHatch = (b >> 2) % hatches.size();
            psoHatch = EngLockSurface(hatches[d.iHatch]);
            if (psoHatch == nullptr) return nullptr;
            d.psoPattern = psoHatch;
            const ULONG v[2] = {Colour(in), Colour(in)};
            d.pxlo = vnx::engine::create_xlate_vector(v, 2);
            if (d.pxlo != nullptr) o.xlates.push_back(d.pxlo);
            break;
        }
    }
    BRUSHOBJ* pbo = d.iSolidColor != 0xFFFFFFFF || d.psoPattern != nullptr ? vnx::engine::create_brush(d) : nullptr;
    if (psoHatch != nullptr) EngUnlockSurface(psoHatch);
    if (pbo != nullptr) o.brushes.push_back(pbo);
    return pbo;
}

// A surface the driver draws on: the screen or a device bitmap.
SURFOBJ* Target(Input& in, Objects& o) {
    const std::uint8_t b = in.byte() % 4;
    return b == 0 || o.devices[b - 1] == nullptr ? Get().screen : o.devices[b - 1];
}

// A source: the screen, a device bitmap, a host bitmap of any format, or
// a run-length encoded one.
SURFOBJ* Source(Input& in, Objects& o) {
    static constexpr ULONG kFormats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
    const std::uint8_t b = in.byte();
    switch (b % 8) {
        case 0: return Get().screen;
        case 1: case 2: case 3: return o.devices[b % 8 - 1] != nullptr ? o.devices[b % 8 - 1] : Get().screen;
        case 4: {
            const ULONG iFormat = (b & 0x10) != 0 ? BMF_8RLE : BMF_4RLE;
            const SIZEL sizl{1 + in.byte() % 96, 1 + in.byte() % 64};
            std::vector<BYTE> runs(in.byte());
            for (BYTE& j : runs) j = in.byte();
            HSURF h = vnx::engine::create_rle_bitmap(sizl, iFormat, runs.data(), static_cast<ULONG>(runs.size()));
            SURFOBJ* pso = h != nullptr ? EngLockSurface(h) : nullptr;
            if (pso == nullptr) {
                if (h != nullptr) EngDeleteSurface(h);
                return nullptr;
            }
            o.hosts.push_back(pso);
            return pso;
        }
        default: {
            const LONG cx = 1 + in.byte() % 128, cy = 1 + in.byte() % 80;
            return Host(in, o, cx, cy, (b & 0x10) != 0 ? Get().format() : kFormats[(b >> 5) % 6]);
        }
    }
}

// Whether a ROP4 reads the source, the pattern, a mask.
bool NeedsSource(ROP4 rop4) {
    const ULONG a = rop4 & 0xFF, b = rop4 >> 8;
    return (((a >> 2) ^ a) & 0x33) != 0 || (((b >> 2) ^ b) & 0x33) != 0;
}
bool NeedsPattern(ROP4 rop4) {
    const ULONG a = rop4 & 0xFF, b = rop4 >> 8;
    return (((a >> 4) ^ a) & 0x0F) != 0 || (((b >> 4) ^ b) & 0x0F) != 0;
}

// A path of up to three subpaths of up to twelve 28.4 points.
PATHOBJ* Path(Input& in) {
    std::vector<vnx::engine::SubPath> subpaths(1 + in.byte() % 3);
    for (auto& sp : subpaths) {
        const std::uint8_t b = in.byte();
        sp.bCloseFigure = (b & 1) != 0;
        sp.bResetStyle = (b & 2) != 0;
        for (int n = (b >> 2) % 13; n >= 0; --n) {
            const LONG x = in.coord(), y = in.coord();
            const std::uint8_t f = in.byte();
            sp.points.push_back(POINTFIX{static_cast<LONG>(static_cast<ULONG>(x) << 4) | (f & 15),
                                         static_cast<LONG>(static_cast<ULONG>(y) << 4) | (f >> 4)});
        }
    }
    return vnx::engine::create_path(subpaths, in.byte() % 5);
}

// --- the operations ------------------------------------------------------------------------

void BitBlt(Input& in, Objects& o) {
    Machine& m = Get();
    const ROP4 rop4 = in.u16();
    SURFOBJ* psoTrg = Target(in, o);
    SURFOBJ* psoSrc = NeedsSource(rop4) ? Source(in, o) : nullptr;
    if (NeedsSource(rop4) && psoSrc == nullptr) return;
    XLATEOBJ* pxlo = psoSrc != nullptr ? Xlate(in, o, psoSrc->iBitmapFormat) : nullptr;
    BRUSHOBJ* pbo = NeedsPattern(rop4) ? Brush(in, o, psoTrg) : nullptr;
    if (NeedsPattern(rop4) && pbo == nullptr) return;
    // A mask for a ROP4 whose two ROP3s differ, unless the brush's serves.
    SURFOBJ* psoMask = nullptr;
    if ((rop4 & 0xFF) != (rop4 >> 8) && (pbo == nullptr || (in.byte() & 1) != 0))
        psoMask = Host(in, o, 1 + in.byte() % 128, 1 + in.byte() % 80, BMF_1BPP);
    CLIPOBJ* pco = Clip(in, o);
    RECTL rcl = Rect(in);
    POINTL ptlSrc{in.coord(), in.coord()}, ptlMask{in.coord(), in.coord()}, ptlBrush{in.coord(), in.coord()};
    m.pfnBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, &rcl, &ptlSrc, &ptlMask, pbo, &ptlBrush, rop4);
}

void CopyBits(Input& in, Objects& o) {
    Machine& m = Get();
    const std::uint8_t b = in.byte();
    // One side at least is the driver's: the screen or a device bitmap.
    SURFOBJ* psoDst = (b & 1) != 0 ? Source(in, o) : Target(in, o);
    SURFOBJ* psoSrc = (b & 1) != 0 ? Target(in, o) : Source(in, o);
    if (psoDst == nullptr || psoSrc == nullptr || psoDst->iBitmapFormat == BMF_4RLE || psoDst->iBitmapFormat == BMF_8RLE)
        return;
    XLATEOBJ* pxlo = Xlate(in, o, psoSrc->iBitmapFormat);
    CLIPOBJ* pco = Clip(in, o);
    RECTL rcl = Rect(in);
    POINTL ptl{in.coord(), in.coord()};
    m.pfnCopyBits(psoDst, psoSrc, pco, pxlo, &rcl, &ptl);
}

void StretchBlt(Input& in, Objects& o) {
    Machine& m = Get();
    SURFOBJ* psoDst = Target(in, o);
    SURFOBJ* psoSrc = Source(in, o);
    if (psoSrc == nullptr) return;
    XLATEOBJ* pxlo = Xlate(in, o, psoSrc->iBitmapFormat);
    SURFOBJ* psoMask = (in.byte() & 1) != 0 ? Host(in, o, 1 + in.byte() % 128, 1 + in.byte() % 80, BMF_1BPP) : nullptr;
    CLIPOBJ* pco = Clip(in, o);
    // The destination may be mirrored: its edges in any order.
    RECTL rclDst{in.coord(), in.coord(), in.coord(), in.coord()};
    RECTL rclSrc = Rect(in);
    POINTL ptlMask{in.coord(), in.coord()}, ptlHT{0, 0};
    m.pfnStretchBlt(psoDst, psoSrc, psoMask, pco, pxlo, nullptr, &ptlHT, &rclDst, &rclSrc, &ptlMask, 1 + in.byte() % 4);
}

void TextOut(Input& in, Objects& o) {
    Machine& m = Get();
    SURFOBJ* pso = Target(in, o);
    vnx::engine::StringDesc d;
    d.pfo = m.fonts[in.byte() % m.fonts.size()];
    for (int n = in.byte() % 32; n > 0; --n) d.text += static_cast<char>(in.byte());
    d.ptlOrigin = POINTL{in.coord(), in.coord()};
    d.cBatch = in.byte() % 5;
    STROBJ* pstro = vnx::engine::create_string(d);
    if (pstro == nullptr) return;
    CLIPOBJ* pco = Clip(in, o);
    BRUSHOBJ* pboFore = Brush(in, o, pso);
    const std::uint8_t b = in.byte();
    BRUSHOBJ* pboOpaque = nullptr;
    RECTL rclOpaque{};
    if ((b & 1) != 0) {
        vnx::engine::BrushDesc solid;
        solid.iSolidColor = Colour(in);
        solid.psoTarget = pso;
        pboOpaque = vnx::engine::create_brush(solid);
        if (pboOpaque != nullptr) o.brushes.push_back(pboOpaque);
        rclOpaque = (b & 2) != 0 ? Rect(in) : pstro->rclBkGround;
    }
    if (pboFore != nullptr) {
        STROBJ_vEnumStart(pstro);
        m.pfnTextOut(pso, pstro, d.pfo, pco, nullptr, pboOpaque != nullptr ? &rclOpaque : nullptr, pboFore, pboOpaque,
                     nullptr, (b & 4) != 0 ? 0x0D0Du : in.u16());
    }
    vnx::engine::delete_string(pstro);
}

void Paths(Input& in, Objects& o) {
    Machine& m = Get();
    const std::uint8_t which = in.byte();
    SURFOBJ* pso = Target(in, o);
    PATHOBJ* ppo = Path(in);
    if (ppo == nullptr) return;
    CLIPOBJ* pco = Clip(in, o);
    BRUSHOBJ* pbo = Brush(in, o, pso);
    POINTL ptlOrg{in.coord(), in.coord()};
    // A cosmetic line: alternate, styled (with the style array's entries),
    // or wide (which the engine draws).
    const std::uint8_t fl = in.byte();
    FLOAT_LONG style[6];
    LINEATTRS la{};
    la.fl = fl & (LA_ALTERNATE | LA_STARTGAP | ((fl & 0x80) != 0 ? LA_GEOMETRIC : 0u));
    la.elWidth.l = 1;
    la.cstyle = (fl >> 3) % 7;
    for (ULONG i = 0; i < la.cstyle; ++i) style[i].l = in.byte() < 0xF8 ? 1 + in.byte() % 16 : static_cast<LONG>(in.u32());
    la.pstyle = la.cstyle != 0 ? style : nullptr;
    la.elStyleState.l = static_cast<LONG>(in.u32());
    const MIX mix = 1 + in.byte() % 16;
    const MIX mixFill = mix | (1 + in.byte() % 16) << 8;
    const FLONG flFill = (in.byte() & 1) != 0 ? FP_WINDINGMODE : FP_ALTERNATEMODE;
    if (pbo != nullptr) {
        switch (which % 3) {
            case 0: m.pfnStrokePath(pso, ppo, pco, nullptr, pbo, &ptlOrg, &la, mix); break;
            case 1: m.pfnFillPath(pso, ppo, pco, pbo, &ptlOrg, mixFill, flFill); break;
            default: {
                BRUSHOBJ* pboFill = Brush(in, o, pso);
                if (pboFill != nullptr)
                    m.pfnStrokeAndFillPath(pso, ppo, pco, nullptr, pbo, &la, pboFill, &ptlOrg, mixFill, flFill);
                break;
            }
        }
    }
    vnx::engine::delete_path(ppo);
}

void Paint(Input& in, Objects& o) {
    Machine& m = Get();
    SURFOBJ* pso = Target(in, o);
    // The engine paints a region: a clip object it made.
    CLIPOBJ* pco = nullptr;
    while (pco == nullptr && in.more()) pco = Clip(in, o);
    BRUSHOBJ* pbo = Brush(in, o, pso);
    POINTL ptlOrg{in.coord(), in.coord()};
    const MIX mix = (1 + in.byte() % 16) | (1 + in.byte() % 16) << 8;
    if (pco != nullptr && pbo != nullptr) m.pfnPaint(pso, pco, pbo, &ptlOrg, mix);
}

void PointerShape(Input& in, Objects& o) {
    Machine& m = Get();
    static constexpr LONG kSizes[] = {32, 16, 64, 1, 33, 128};
    const std::uint8_t b = in.byte();
    const LONG cx = (b & 0x80) != 0 ? 1 + in.byte() % 140 : kSizes[b % 6];
    const LONG cy = (b & 0x40) != 0 ? 1 + in.byte() % 140 : cx;
    SURFOBJ* psoMask = Host(in, o, cx, 2 * cy, BMF_1BPP);
    if (psoMask == nullptr) return;
    SURFOBJ* psoColor = nullptr;
    XLATEOBJ* pxlo = nullptr;
    if ((b & 0x20) != 0) {
        const ULONG iFormat = (b & 0x10) != 0 ? m.format() : BMF_4BPP;
        psoColor = Host(in, o, cx, cy, iFormat);
        if (psoColor != nullptr) pxlo = Xlate(in, o, iFormat);
    }
    const LONG xHot = in.coord() / 8, yHot = in.coord() / 8;
    const LONG x = (b & 8) != 0 ? -1 : in.coord(), y = in.coord();
    m.device->set_pointer_shape(psoMask, psoColor, pxlo, xHot, yHot, x, y, 0);
}

void Palette(Input& in, Objects& o) {
    Machine& m = Get();
    const ULONG iStart = in.byte() < 0xF0 ? in.byte() : in.u32();
    ULONG c = in.byte();
    if (c == 0xFF) c = in.u32() % 1024;
    std::vector<ULONG> colours(c);
    for (ULONG& v : colours) v = in.u32() & 0xFFFFFF;
    m.device->set_palette(iStart, c, colours.empty() ? nullptr : colours.data());
    o.bPaletteChanged = true;
}

void DeviceBitmap(Input& in, Objects& o) {
    Machine& m = Get();
    SURFOBJ*& slot = o.devices[in.byte() % 3];
    if (slot != nullptr) {
        DHSURF dhsurf = slot->dhsurf;
        EngUnlockSurface(slot);
        m.pfnDeleteDeviceBitmap(dhsurf);
        slot = nullptr;
    }
    const LONG cx = in.extent(), cy = in.extent();
    const std::uint8_t b = in.byte();
    HSURF h = m.pfnCreateDeviceBitmap(reinterpret_cast<DHPDEV>(m.device->dhpdev()), SIZEL{cx, cy},
                                      (b & 1) != 0 ? BMF_8BPP + b % 4 : m.format());
    if (h != nullptr) slot = EngLockSurface(h);
}

const std::vector<void (*)(Input&, Objects&)> kOps = {
    BitBlt, BitBlt, CopyBits, StretchBlt, TextOut, Paths, Paint, PointerShape,
    [](Input& in, Objects&) { Get().device->move_pointer(in.coord(), in.coord()); },
    Palette, DeviceBitmap,
    [](Input& in, Objects&) {
        ULONG aul[64];
        Get().pfnDitherColor(reinterpret_cast<DHPDEV>(Get().device->dhpdev()), in.byte() % 2, in.u32() & 0xFFFFFF, aul);
    },
    [](Input&, Objects&) {
        Machine& m = Get();
        auto dhpdev = reinterpret_cast<DHPDEV>(m.device->dhpdev());
        m.pfnAssertMode(dhpdev, FALSE);
        m.pfnAssertMode(dhpdev, TRUE);
    },
};

void Free(Objects& o) {
    Machine& m = Get();
    for (SURFOBJ*& pso : o.devices) {
        if (pso == nullptr) continue;
        DHSURF dhsurf = pso->dhsurf;
        EngUnlockSurface(pso);
        m.pfnDeleteDeviceBitmap(dhsurf);
        pso = nullptr;
    }
    for (BRUSHOBJ* pbo : o.brushes) vnx::engine::delete_brush(pbo);
    for (XLATEOBJ* pxlo : o.xlates) vnx::engine::delete_xlate(pxlo);
    for (CLIPOBJ* pco : o.clips) vnx::engine::delete_clip(pco);
    for (SURFOBJ* pso : o.hosts) {
        HSURF h = pso->hsurf;
        EngUnlockSurface(pso);
        EngDeleteSurface(h);
    }
    for (HPALETTE h : o.palettes) EngDeletePalette(h);
    o = Objects{};
}

}  // namespace gdi_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gdi_fuzz;
    Machine& m = Get();
    Input in{data, size};
    m.SetMode(in.byte() % (sizeof kModes / sizeof kModes[0]));
    Objects o;
    for (int cOps = 0; in.more() && cOps < 48; ++cOps) {
        const std::uint8_t op = in.byte();
        if (op == 0xFF) {
            Free(o);
            m.SetMode(in.byte() % (sizeof kModes / sizeof kModes[0]));
            continue;
        }
        kOps[op % kOps.size()](in, o);
    }
    const bool bPalette = o.bPaletteChanged;
    Free(o);
    m.device->set_pointer_shape(m.psoArrow, nullptr, nullptr, 0, 0, -1, -1, 0);
    if (bPalette && !m.defaultColours.empty())
        m.device->set_palette(0, static_cast<ULONG>(m.defaultColours.size()), m.defaultColours.data());
    // What the driver sent the board is well formed.
    const std::vector<vnx::board::BoardError> errors = m.device->machine().board().take_errors();
    for (const vnx::board::BoardError& e : errors) std::fprintf(stderr, "board error: %s\n", e.message.c_str());
    if (!errors.empty()) __builtin_trap();
    vnx::debug::clear();
    return 0;
}
