// Engine surfaces and palettes: what the services make, handle checks, and
// failure injection at every service that can fail.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/engine.h"
#include "platform/faults.h"

namespace {

using vnx::engine::PaletteInfo;
using vnx::engine::SurfaceInfo;

// Each test runs between a snapshot of the live surface and palette counts taken in SetUp and a
// comparison in TearDown, so a test that leaves a surface or palette undeleted fails even when all
// its own checks pass.
class EngineObjects : public ::testing::Test {
protected:
    void SetUp() override {
        surfaces_ = vnx::engine::live_surfaces();
        palettes_ = vnx::engine::live_palettes();
    }
    void TearDown() override {
        EXPECT_EQ(vnx::engine::live_surfaces(), surfaces_);
        EXPECT_EQ(vnx::engine::live_palettes(), palettes_);
    }
    vnx::faults::Scope faults_;
    size_t surfaces_ = 0, palettes_ = 0;
};

TEST_F(EngineObjects, HostBitmapRowsAndOrientation) {
    // Each row gives the creation arguments and the layout the engine must report; lDelta and
    // cjBits are in bytes.
    struct Row {
        const char* what;
        SIZEL sizl;
        LONG lWidth;
        ULONG iFormat;
        FLONG fl;
        LONG lDelta;       // expected
        ULONG cjBits;
        bool bottomUp;
    };
    // Worked rows: 5 pixels at 8 bpp are 5 bytes, padded to an lDelta of 8, and 3 rows make 24; a
    // given lWidth of 4 at 1 bpp is kept, 4 × 8 = 32; 10 pixels at 32 bpp are 40 bytes, negated
    // for bottom-up, 40 × 4 = 160; a given lWidth of 16 beats the 6 bytes 3 pixels need at 16 bpp,
    // 16 × 2 = 32.
    const Row rows[] = {
        {"8 bpp rounded to words", {5, 3}, 0, BMF_8BPP, BMF_TOPDOWN, 8, 24, false},
        {"1 bpp given width", {8, 8}, 4, BMF_1BPP, BMF_TOPDOWN, 4, 32, false},
        {"32 bpp bottom-up", {10, 4}, 0, BMF_32BPP, 0, -40, 160, true},
        {"16 bpp wider rows", {3, 2}, 16, BMF_16BPP, BMF_TOPDOWN, 16, 32, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        HSURF h = EngCreateBitmap(row.sizl, row.lWidth, row.iFormat, row.fl, nullptr);
        ASSERT_NE(h, nullptr);
        SurfaceInfo info{};
        ASSERT_TRUE(vnx::engine::query_surface(h, &info));
        EXPECT_EQ(info.so.hsurf, h);
        EXPECT_EQ(info.so.iType, STYPE_BITMAP);
        EXPECT_EQ(info.so.iBitmapFormat, row.iFormat);
        EXPECT_EQ(info.so.lDelta, row.lDelta);
        EXPECT_EQ(info.so.cjBits, row.cjBits);
        // Only the BMF_TOPDOWN bit of the creation flags comes back in fjBitmap, so a bottom-up
        // row expects 0.
        EXPECT_EQ(info.so.fjBitmap, row.fl & BMF_TOPDOWN);
        const BYTE* bits = static_cast<const BYTE*>(info.so.pvBits);
        EXPECT_EQ(info.so.pvScan0, row.bottomUp ? bits + row.cjBits + row.lDelta : bits);
        // Every byte of a bitmap made without caller bits is checked, not just the first row; the
        // ASSERT stops at the first nonzero byte.
        for (ULONG i = 0; i < row.cjBits; ++i) {
            ASSERT_EQ(bits[i], 0) << "fresh bits are zero";
        }
        // Deleting inside the loop keeps the live count equal to the SetUp snapshot that TearDown
        // compares against.
        EXPECT_TRUE(EngDeleteSurface(h));
    }
}

TEST_F(EngineObjects, HostBitmapUsesTheCallersBits) {
    // 8 rows of lWidth 4 bytes fill exactly these 8 ULONGs, so the engine must use the caller's
    // array as it is and not allocate its own.
    ULONG bits[8] = {0x81};
    HSURF h = EngCreateBitmap(SIZEL{8, 8}, 4, BMF_1BPP, BMF_TOPDOWN, bits);
    ASSERT_NE(h, nullptr);
    SURFOBJ* pso = EngLockSurface(h);
    ASSERT_NE(pso, nullptr);
    EXPECT_EQ(pso->pvScan0, bits);
    EngUnlockSurface(pso);
    EXPECT_TRUE(EngDeleteSurface(h));
}

// Refused: zero width, negative height, an unsupported format value, an lWidth of 7 bytes that
// cannot hold 8 pixels at 8 bpp, and 65536 × 65536 pixels at 4 bytes each (2^34 bytes), more than
// a ULONG cjBits can count. TearDown also proves no surface was left behind.
TEST_F(EngineObjects, RefusesBadBitmaps) {
    EXPECT_EQ(EngCreateBitmap(SIZEL{0, 8}, 0, BMF_8BPP, 0, nullptr), nullptr);
    EXPECT_EQ(EngCreateBitmap(SIZEL{8, -1}, 0, BMF_8BPP, 0, nullptr), nullptr);
    EXPECT_EQ(EngCreateBitmap(SIZEL{8, 8}, 0, 9, 0, nullptr), nullptr);
    EXPECT_EQ(EngCreateBitmap(SIZEL{8, 8}, 7, BMF_8BPP, 0, nullptr), nullptr);  // row too short
    EXPECT_EQ(EngCreateBitmap(SIZEL{0x10000, 0x10000}, 0, BMF_32BPP, 0, nullptr), nullptr);
    // A device surface with zero width is refused the same way.
    EXPECT_EQ(EngCreateDeviceSurface(nullptr, SIZEL{0, 1}, BMF_8BPP), nullptr);
}

TEST_F(EngineObjects, LockCountsAndStaleHandles) {
    // The driver's dhsurf comes back unchanged on the SURFOBJ, and a device bitmap has no pvBits.
    HSURF h = EngCreateDeviceBitmap(reinterpret_cast<DHSURF>(0x1234), SIZEL{64, 32}, BMF_16BPP);
    ASSERT_NE(h, nullptr);
    SURFOBJ* a = EngLockSurface(h);
    // Locks are counted per handle: both locks return one SURFOBJ and cLocks reads 2.
    SURFOBJ* b = EngLockSurface(h);
    ASSERT_EQ(a, b);
    EXPECT_EQ(a->iType, STYPE_DEVBITMAP);
    EXPECT_EQ(a->dhsurf, reinterpret_cast<DHSURF>(0x1234));
    EXPECT_EQ(a->pvBits, nullptr);
    SurfaceInfo info{};
    ASSERT_TRUE(vnx::engine::query_surface(h, &info));
    EXPECT_EQ(info.cLocks, 2);
    EngUnlockSurface(a);
    EngUnlockSurface(b);
    // The count then reads 0, never below it.
    EngUnlockSurface(b);  // one too many: ignored
    ASSERT_TRUE(vnx::engine::query_surface(h, &info));
    EXPECT_EQ(info.cLocks, 0);
    EXPECT_TRUE(EngDeleteSurface(h));
    // The handle is gone: every service refuses it.
    EXPECT_FALSE(EngDeleteSurface(h));
    EXPECT_EQ(EngLockSurface(h), nullptr);
    // A stale handle is refused even with a null output pointer.
    EXPECT_FALSE(vnx::engine::query_surface(h, nullptr));
    // A value never returned by a create call is refused like a deleted one.
    EXPECT_FALSE(EngDeleteSurface(reinterpret_cast<HSURF>(0x77)));
}

TEST_F(EngineObjects, AssociateNeedsALiveDevice) {
    HSURF h = EngCreateDeviceSurface(nullptr, SIZEL{16, 16}, BMF_32BPP);
    ASSERT_NE(h, nullptr);
    // EngAssociateSurface fails for a device handle the engine does not know and for a surface
    // handle it never issued; the surface stays deletable afterwards.
    EXPECT_FALSE(EngAssociateSurface(h, reinterpret_cast<HDEV>(0x1000000), HOOK_BITBLT));
    EXPECT_FALSE(EngAssociateSurface(reinterpret_cast<HSURF>(0x5), nullptr, 0));
    EXPECT_TRUE(EngDeleteSurface(h));
}

TEST_F(EngineObjects, IndexedPalettes) {
    ULONG colors[4] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    HPALETTE hpal = EngCreatePalette(PAL_INDEXED, 4, colors, 0, 0, 0);
    ASSERT_NE(hpal, nullptr);
    PALOBJ* ppalo = vnx::engine::palette_object(hpal);
    ASSERT_NE(ppalo, nullptr);

    ULONG out[4] = {};
    EXPECT_EQ(PALOBJ_cGetColors(ppalo, 0, 4, out), 4u);
    EXPECT_EQ(std::vector<ULONG>(out, out + 4), std::vector<ULONG>(colors, colors + 4));
    // Past the end: only what the palette has.
    std::memset(out, 0xEE, sizeof out);
    // Asking for 4 entries from index 2 copies only indices 2 and 3 and returns 2; out[2] keeps
    // its 0xEE fill, so nothing was written past the palette's end.
    EXPECT_EQ(PALOBJ_cGetColors(ppalo, 2, 4, out), 2u);
    EXPECT_EQ(out[0], 0x00FF00u);
    EXPECT_EQ(out[2], 0xEEEEEEEEu);
    // Starting at the entry count itself yields 0.
    EXPECT_EQ(PALOBJ_cGetColors(ppalo, 4, 1, out), 0u);

    const ULONG update[2] = {0x123456, 0x654321};
    // Writing 2 entries at index 3 of a 4-entry palette stores one and returns 1; the second value
    // is dropped.
    EXPECT_EQ(vnx::engine::set_palette_colors(hpal, 3, 2, update), 1u);
    PaletteInfo info{};
    ASSERT_TRUE(vnx::engine::query_palette(hpal, &info));
    EXPECT_EQ(info.iMode, PAL_INDEXED);
    EXPECT_EQ(info.colors[3], 0x123456u);

    EXPECT_TRUE(EngDeletePalette(hpal));
    EXPECT_FALSE(EngDeletePalette(hpal));
    // A PALOBJ of a deleted palette is refused, not followed.
    EXPECT_EQ(PALOBJ_cGetColors(ppalo, 0, 1, out), 0u);
    EXPECT_EQ(vnx::engine::palette_object(hpal), nullptr);
}

TEST_F(EngineObjects, BitFieldAndBadPalettes) {
    // A bitfields palette is made from its three masks alone, with no color array.
    HPALETTE hpal = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0x7C00, 0x03E0, 0x001F);
    ASSERT_NE(hpal, nullptr);
    PaletteInfo info{};
    ASSERT_TRUE(vnx::engine::query_palette(hpal, &info));
    EXPECT_EQ(info.flRed, 0x7C00u);
    EXPECT_EQ(info.flBlue, 0x001Fu);
    ULONG out = 0;
    // It has no indexed entries, so cGetColors returns 0 for it.
    EXPECT_EQ(PALOBJ_cGetColors(vnx::engine::palette_object(hpal), 0, 1, &out), 0u);
    EXPECT_TRUE(EngDeletePalette(hpal));

    // Refused: indexed with no colors, indexed with 257, bitfields with all three masks zero, and
    // an unknown mode. A null color array alone is not the reason, since EveryServiceCanBeFailed
    // makes a 2-entry indexed palette with one.
    EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 257, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(EngCreatePalette(0x40, 0, nullptr, 0, 0, 0), nullptr);
}

// Every service that can fail answers its failure value when its point is
// armed, and counts the call.
TEST_F(EngineObjects, EveryServiceCanBeFailed) {
    // One bitmap and one palette are made before any fault is armed and serve the rows that need
    // existing objects.
    HSURF hBitmap = EngCreateBitmap(SIZEL{4, 4}, 0, BMF_8BPP, 0, nullptr);
    HPALETTE hpal = EngCreatePalette(PAL_INDEXED, 2, nullptr, 0, 0, 0);
    ASSERT_NE(hBitmap, nullptr);
    ASSERT_NE(hpal, nullptr);
    PALOBJ* ppalo = vnx::engine::palette_object(hpal);
    ULONG out[2];

    // Captureless lambdas convert to plain function pointers, so each row can hold its call. Every
    // call returns true on success, so one EXPECT_FALSE covers handles, pointers and BOOLs alike.
    struct Row {
        const char* point;
        bool (*call)(HSURF, PALOBJ*, ULONG*);
    };
    const Row rows[] = {
        {"EngCreateBitmap",
         [](HSURF, PALOBJ*, ULONG*) {
             return EngCreateBitmap(SIZEL{4, 4}, 0, BMF_8BPP, 0, nullptr) != nullptr;
         }},
        {"EngCreateDeviceSurface",
         [](HSURF, PALOBJ*, ULONG*) {
             return EngCreateDeviceSurface(nullptr, SIZEL{4, 4}, BMF_8BPP) != nullptr;
         }},
        {"EngCreateDeviceBitmap",
         [](HSURF, PALOBJ*, ULONG*) {
             return EngCreateDeviceBitmap(nullptr, SIZEL{4, 4}, BMF_8BPP) != nullptr;
         }},
        {"EngCreatePalette",
         [](HSURF, PALOBJ*, ULONG*) {
             return EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 1, 2, 4) != nullptr;
         }},
        {"EngLockSurface", [](HSURF h, PALOBJ*, ULONG*) { return EngLockSurface(h) != nullptr; }},
        {"EngAssociateSurface",
         [](HSURF h, PALOBJ*, ULONG*) { return EngAssociateSurface(h, nullptr, 0) != FALSE; }},
        {"PALOBJ_cGetColors",
         [](HSURF, PALOBJ* p, ULONG* o) { return PALOBJ_cGetColors(p, 0, 2, o) != 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.point);
        // Clearing before arming keeps the previous row's point from firing in this row.
        vnx::faults::clear();
        vnx::faults::arm(row.point);
        // The counts are taken after arming, so a failed create must leave no surface or palette
        // behind, and a failed lock or lookup must make none.
        const size_t surfaces = vnx::engine::live_surfaces();
        const size_t palettes = vnx::engine::live_palettes();
        EXPECT_FALSE(row.call(hBitmap, ppalo, out));
        // Exactly one call reached the point: the service checked it once and did not retry.
        EXPECT_EQ(vnx::faults::calls(row.point), 1);
        EXPECT_EQ(vnx::engine::live_surfaces(), surfaces);
        EXPECT_EQ(vnx::engine::live_palettes(), palettes);
    }
    // The faults are cleared before cleanup so that the query and the deletes below run without
    // failing.
    vnx::faults::clear();
    SurfaceInfo info{};
    ASSERT_TRUE(vnx::engine::query_surface(hBitmap, &info));
    // The armed EngLockSurface failed without taking a lock, so the bitmap still has no locks and
    // can be deleted.
    EXPECT_EQ(info.cLocks, 0);
    EXPECT_TRUE(EngDeleteSurface(hBitmap));
    EXPECT_TRUE(EngDeletePalette(hpal));
}

}  // namespace
