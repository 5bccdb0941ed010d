// A line of 80 proportional 12-pixel glyphs (DejaVu Sans) through
// DrvTextOut on the primary surface of a device the engine enabled
// (1024x768, 32 bits, one rasterizer), transparent and opaque, beside the
// engine's software EngTextOut of the same line on a host bitmap of the
// screen's size, in alternating batches of the same run (bench_util.h: ns
// and ref_ns per line, ratio = ref_ns / ns; items are glyphs).
// - "Board": the board model decodes and draws every packet; the queues are
//   drained every 64 lines (each batch's end), inside the timing.
// - "Driver": the board decodes the packets but does not draw them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_util.h"
#include "device/entry.h"
#include "pdev.h"
#include "platform/board.h"
#include "platform/engine.h"
#include "queue/queue.h"

namespace {

constexpr int kDrainEvery = 64;
constexpr int kGlyphs = 80;

const std::string& Line() {
    static const std::string s =
        "Glyphs per second: eighty proportional twelve-pixel glyphs on one line, Wqj!";
    static const std::string line = (s + " " + s).substr(0, kGlyphs);
    return line;
}

// The font, the line (baseline at y 40) and two solid brushes.
struct Text {
    Text() {
        vnx::engine::FontDesc d;
        d.face = vnx::engine::FontFace::Sans;
        d.cyPixels = 12;
        pfo = vnx::engine::create_font(d);
        vnx::engine::StringDesc s;
        s.pfo = pfo;
        s.text = Line();
        s.ptlOrigin = {8, 40};
        pstro = pfo != nullptr ? vnx::engine::create_string(s) : nullptr;
        vnx::engine::BrushDesc b;
        b.iSolidColor = 0x102030;
        fore = vnx::engine::create_brush(b);
        b.iSolidColor = 0xF0E0D0;
        back = vnx::engine::create_brush(b);
        if (pstro != nullptr) opaque = pstro->rclBkGround;
    }
    ~Text() {
        vnx::engine::delete_brush(fore);
        vnx::engine::delete_brush(back);
        vnx::engine::delete_string(pstro);
        vnx::engine::delete_font(pfo);
    }
    bool ok() const { return pstro != nullptr && fore != nullptr && back != nullptr; }
    BOOL draw(bool bEngine, SURFOBJ* pso, bool bOpaque) {
        RECTL o = opaque;
        STROBJ_vEnumStart(pstro);
        return bEngine ? EngTextOut(pso, pstro, pfo, nullptr, nullptr, bOpaque ? &o : nullptr, fore,
                                    back, nullptr, 0x0D0D)
                       : DrvTextOut(pso, pstro, pfo, nullptr, nullptr, bOpaque ? &o : nullptr, fore,
                                    back, nullptr, 0x0D0D);
    }

    FONTOBJ* pfo = nullptr;
    STROBJ* pstro = nullptr;
    BRUSHOBJ* fore = nullptr;
    BRUSHOBJ* back = nullptr;
    RECTL opaque{};
};

void RunText(benchmark::State& state, bool bExecute, bool bOpaque) {
    std::unique_ptr<vnx::engine::Device> device;
    PDEV* ppdev = pEnableBenchPdev(&device);
    if (ppdev == nullptr || !device->enable_surface()) {
        state.SkipWithError("the device did not come up");
        return;
    }
    SURFOBJ* pso = EngLockSurface(device->hsurf());
    HSURF hHost = EngCreateBitmap(SIZEL{1024, 768}, 0, BMF_32BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* psoHost = hHost != nullptr ? EngLockSurface(hHost) : nullptr;
    Text text;
    if (pso == nullptr || psoHost == nullptr || !text.ok()) {
        state.SkipWithError("the font, the screen or the host bitmap is missing");
    } else {
        vnx::board::Board& board = device->machine().board();
        board.set_recording(false);
        board.set_execution(bExecute);
        bench::Beside how;
        how.batch = kDrainEvery;
        how.itemsPerCall = kGlyphs;
        bench::run_beside(
            state, how,
            [&](std::int64_t i) {
                text.draw(false, pso, bOpaque);
                if ((i + 1) % kDrainEvery == 0) {
                    EnterCriticalSection(&ppdev->csEscape);
                    kz2FlushQueue(ppdev->pqm, static_cast<ULONG>(-1), nullptr, nullptr);
                    LeaveCriticalSection(&ppdev->csEscape);
                }
            },
            [&](std::int64_t) { text.draw(true, psoHost, bOpaque); });
    }
    if (psoHost != nullptr) EngUnlockSurface(psoHost);
    if (hHost != nullptr) EngDeleteSurface(hHost);
    if (pso != nullptr) EngUnlockSurface(pso);
}

void BM_Text_Transparent_Board(benchmark::State& state) { RunText(state, true, false); }
void BM_Text_Transparent_Driver(benchmark::State& state) { RunText(state, false, false); }
void BM_Text_Opaque_Board(benchmark::State& state) { RunText(state, true, true); }
void BM_Text_Opaque_Driver(benchmark::State& state) { RunText(state, false, true); }
BENCHMARK(BM_Text_Transparent_Board)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Text_Transparent_Driver)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Text_Opaque_Board)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Text_Opaque_Driver)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
