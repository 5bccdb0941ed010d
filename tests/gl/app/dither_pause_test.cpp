// Dithering across the pauses of a long drawing: a request that draws many
// window-sized triangles hands them to the board every 2^17 window pixels
// and lets the display driver's own work in there. A pattern-brush fill of
// the driver takes the board's pattern registers, which the dither reads;
// the drawing's later triangles still dither by GL's matrix, so the window
// comes out exactly as when nothing ran meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "app_gl.h"
#include "platform/ddi.h"
#include "platform/ddi_functions.h"
#include "platform/engine.h"

namespace glapp_tests {
namespace dither_pause_test {
namespace {

// A window of 512 x 384 pixels (twice 2^17 pixels and more, so that a
// triangle of half of it and the next make a pause) at the top left corner
// of a 640 x 480 screen at 16 bits a pixel; the driver's fills go right of
// it and below it.
constexpr int kCx = 512, kCy = 384;
constexpr RECTL kFillArea = {540, 400, 620, 470};

class DitherPause : public AppTest {
  protected:
    Wants Wanted() const override {
        Wants wants;
        wants.machine = glmachines::kSolo16;
        wants.area = {0, 0, kCx, kCy};
        return wants;
    }
    void TearDown() override {
        StopFills();
        if (pbo_ != nullptr) vnx::engine::delete_brush(pbo_);
        if (pco_ != nullptr) vnx::engine::delete_clip(pco_);
        if (psoPattern_ != nullptr) {
            const HSURF h = psoPattern_->hsurf;
            EngUnlockSurface(psoPattern_);
            EngDeleteSurface(h);
        }
        if (psoScreen_ != nullptr) EngUnlockSurface(psoScreen_);
        AppTest::TearDown();
    }

    // A pattern brush of random 16-bit pixels for the screen, and a clip of
    // the fill's rectangle.
    void MakeBrush() {
        psoScreen_ = EngLockSurface(device_->hsurf());
        ASSERT_NE(psoScreen_, nullptr);
        const HSURF h = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_16BPP, BMF_TOPDOWN, nullptr);
        ASSERT_NE(h, nullptr);
        psoPattern_ = EngLockSurface(h);
        ASSERT_NE(psoPattern_, nullptr);
        std::mt19937 random(7);
        for (LONG y = 0; y < 8; ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(static_cast<BYTE*>(psoPattern_->pvScan0) + y * psoPattern_->lDelta);
            for (LONG x = 0; x < 8; ++x) row[x] = static_cast<std::uint16_t>(random() & 0x7FFF);
        }
        vnx::engine::BrushDesc desc;
        desc.psoTarget = psoScreen_;
        desc.psoPattern = psoPattern_;
        pbo_ = vnx::engine::create_brush(desc);
        ASSERT_NE(pbo_, nullptr);
        pco_ = vnx::engine::create_clip(&kFillArea, 1);
        ASSERT_NE(pco_, nullptr);
    }

    // A thread that fills the rectangle with the brush through the driver,
    // again and again, until StopFills.
    void StartFills() {
        const auto pfnBitBlt = reinterpret_cast<PFN_DrvBitBlt>(device_->function(INDEX_DrvBitBlt));
        ASSERT_NE(pfnBitBlt, nullptr);
        bStop_ = false;
        filler_ = std::thread([this, pfnBitBlt] {
            while (!bStop_.load()) {
                RECTL rcl = kFillArea;
                POINTL org{static_cast<LONG>(cFills_.load() % 8), 0};  // an origin of its own each time
                pfnBitBlt(psoScreen_, nullptr, nullptr, pco_, nullptr, &rcl, nullptr, nullptr, pbo_, &org, 0xF0F0);
                ++cFills_;
            }
        });
    }
    void StopFills() {
        bStop_ = true;
        if (filler_.joinable()) filler_.join();
    }

    SURFOBJ* psoScreen_ = nullptr;
    SURFOBJ* psoPattern_ = nullptr;
    BRUSHOBJ* pbo_ = nullptr;
    CLIPOBJ* pco_ = nullptr;
    std::thread filler_;
    std::atomic<bool> bStop_{false};
    std::atomic<std::uint64_t> cFills_{0};
};

// kTriangles flat triangles, each half of the window, in colours between
// two levels of the 16-bit format (dithering spreads each over both), in
// one display list: one batch that the layer pauses in.
constexpr int kTriangles = 48;

void CompileTriangles(const Gl& gl) {
    gl.NewList(1, GL_COMPILE);
    gl.Begin(GL_TRIANGLES);
    for (int k = 0; k < kTriangles; ++k) {
        const float c[3] = {0.31f + 0.002f * (k % 5), 0.52f + 0.003f * (k % 7), 0.71f - 0.002f * (k % 3)};
        gl.Color3fv(c), gl.Vertex2f(0, 0);
        if (k % 2 == 0) {
            gl.Color3fv(c), gl.Vertex2f(kCx, 0);
            gl.Color3fv(c), gl.Vertex2f(0, kCy);
        } else {
            gl.Color3fv(c), gl.Vertex2f(kCx, kCy);
            gl.Color3fv(c), gl.Vertex2f(kCx, 0);
        }
    }
    gl.End();
    gl.EndList();
}

void DrawOnce(const Gl& gl) {
    gl.ClearColor(0.1f, 0.1f, 0.3f, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.CallList(1);
    gl.Finish();
}

TEST_F(DitherPause, ABrushFillDuringAPauseLeavesTheDitherAsGLs) {
    const Gl& gl = gl_;
    gl.Viewport(0, 0, kCx, kCy);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, kCx, 0, kCy, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.ShadeModel(GL_FLAT);
    CompileTriangles(gl);
    ASSERT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Nothing else runs: the picture GL's dither gives here.
    DrawOnce(gl);
    ASSERT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the list drawn whole";
    const std::vector<std::uint32_t> unpaused = Picture();
    ASSERT_EQ(unpaused.size(), static_cast<std::size_t>(kCx) * kCy);
    std::set<std::uint32_t> levels(unpaused.begin(), unpaused.end());
    ASSERT_GE(levels.size(), 2u) << "the colours are dithered";

    // The same with the driver's fills going on: at least one of them comes
    // in while the list is drawn (its request lets the driver's work in
    // once its slice is spent, at the pauses of the batch).
    MakeBrush();
    StartFills();
    std::uint64_t cDuring = 0;
    std::vector<std::uint32_t> paused;
    for (int attempt = 0; attempt < 5 && cDuring == 0; ++attempt) {
        gl.ClearColor(0.1f, 0.1f, 0.3f, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Finish();
        const std::uint64_t before = cFills_.load();
        gl.CallList(1);
        gl.Finish();
        cDuring = cFills_.load() - before;
        paused = Picture();
    }
    StopFills();
    ASSERT_GT(cDuring, 0u) << "no fill of the driver's came in while the list was drawn";
    ASSERT_EQ(paused.size(), unpaused.size());
    int wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < kCy; ++y)
        for (int x = 0; x < kCx; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * kCx + x;
            if (paused[at] != unpaused[at] && ++wrong <= 4)
                first << " (" << x << ", " << y << "): 0x" << std::hex << paused[at] << " for 0x" << unpaused[at]
                      << std::dec << ";";
        }
    EXPECT_EQ(wrong, 0) << first.str() << " (" << cDuring << " fills during the list)";
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(BoardErrors(), "");
}

}  // namespace
}  // namespace dither_pause_test
}  // namespace glapp_tests
