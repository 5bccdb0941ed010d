// Inside of the board model's 3D execution: a packet's render program
// compiled once, and the runner that carries it out on one fragment at a
// time. The polygon (exec_3d.cpp) and line (exec_3d_line.cpp) rasterizers
// decide which fragments a primitive covers and what its data registers
// hold there; the runner does the rest as render3d.h defines it (registers,
// opcodes, condition codes, clip, stipple, pixmap reads and writes, tile
// ownership, split boards).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "exec.h"
#include "render3d.h"

namespace vnx::board::exec {

constexpr std::uint32_t kRegisters3 = 40;  // 0-39: work, pattern, pixmaps, data, constants

// What an instruction does, decoded once a packet.
enum class Kind3 : std::uint8_t {
    Bitwise, Copy, Add, Sub, Mul, AddWord, CcMin, CcGreater, CcAddCarry, Compare, Texel, TexelFiltered, Fraction
};

struct Op3 {
    Kind3 kind;
    std::uint8_t bitOp;    // Bitwise: the 2D opcode (0-7)
    std::uint8_t cmp;      // Compare: KZU_CMP_LT .. KZU_CMP_GT
    std::uint8_t cc;       // condition code set (cc operations and compares)
    std::uint8_t r, a, b;  // registers
    bool perLane;          // Compare with the clamp bit
    bool join;
    bool clip;
    bool stipple;          // acts only where the line's stipple bit is set
    std::uint8_t predicate;  // bit c: code c must hold
};

struct Program3 {
    std::array<Op3, 32> ops;
    int n = 0;
    bool allClipped = true;   // every instruction carries the clip bit
    bool allStippled = true;  // every instruction carries the stipple bits
};

// Decodes a packet's instruction words (kzuinstr.h); false for a word the
// model does not carry out (render3d.h).
bool compile3(const std::vector<std::uint32_t>& words, Program3* p);

// The 16-bit depth form of a shallow depth buffer (render3d.h, "Depth
// word") and the 24-bit depth it stands for: below 0xF00000 the depth / 512;
// above, bit 15 set, in bits 12-14 the count n of further leading one bits
// (at most 7) and in bits 0-11 the twelve bits after them.
std::uint32_t depth_of_form16(std::uint32_t word);
std::uint32_t form16_of_depth(std::uint32_t depth);

// std::floor and std::lround of the interpolated values (well inside
// +-2^52, finite) as whole numbers, without the library calls: the same
// results, so a value is what the definition's rounding gives.
// (Written without branches: whether a value rounds up is no pattern.)
inline std::int64_t floor_of(double v) {
    const auto t = static_cast<std::int64_t>(v);  // toward zero
    return t - (static_cast<double>(t) > v ? 1 : 0);
}
inline std::int64_t round_of(double v) {  // halves away from zero
    const auto t = static_cast<std::int64_t>(v);
    const double f = v - static_cast<double>(t);  // exact: |f| < 1 and v, t share their leading bits
    return t + (f >= 0.5 ? 1 : 0) - (f <= -0.5 ? 1 : 0);
}

// One packet's fragments on one rasterizer.
class FragmentRunner {
public:
    FragmentRunner(Impl& board, int r, const DecodedPacket& packet, const Program3& prog);

    const Fields& fields() const { return fields_; }
    // Whether the packet's depth pixmap (a bare space) holds the 16-bit
    // depth form.
    bool depth_form16() const { return depthForm16_; }
    // Whether data register k (27 + k) holds depth words of the 16-bit form:
    // z0 where the packet's depth pixmap holds that form (render3d.h, Lines).
    bool depth_word16(std::uint32_t k) const { return k < 4 && ((depthWords16_ >> k) & 1u) != 0; }
    // The primitive's words (null when the packet cannot hold primitive
    // `prim`); its per-primitive constants are loaded from them.
    const std::uint32_t* primitive(std::size_t prim);
    // Narrows a pixel box (inclusive) to the clip pair when every
    // instruction is clipped; false when nothing is left.
    bool clip_box(std::int64_t* x0, std::int64_t* y0, std::int64_t* x1, std::int64_t* y1) const;
    // Runs the program on the fragment at desktop pixel (x, y) with data
    // registers 27-30 holding data[0..3]; `stipple` says whether the line
    // stipple's bit is set there.
    void fragment(std::int64_t x, std::int64_t y, const std::uint32_t (&data)[4], bool stipple = true);

private:
    bool in_clip(std::int64_t x, std::int64_t y) const;
    // The pixel of pixmap register 13 + n at the fragment's position (x, y):
    // a tile pid's repeating pixel, any other pid's pixel there.
    std::uint8_t* pixmap_pixel(std::uint32_t n, std::int64_t x, std::int64_t y, std::uint32_t* bpp, bool bWrite);
    // Texel (tx, ty) of pixmap register 13 + n (render3d.h, texel fetch).
    std::uint8_t* texel_pixel(std::uint32_t n, std::int64_t tx, std::int64_t ty, std::uint32_t* bpp);

    Impl& b_;
    int r_;
    Rasterizer& ras_;
    const DecodedPacket& packet_;
    const Program3& prog_;
    Fields fields_;
    std::uint16_t pid_[KZU_PIXMAPS] = {};
    std::uint32_t constants_[KZU_CONSTANTS] = {};
    std::int64_t xScreen_ = 0;
    bool hasClip_ = false;
    bool depthForm16_ = false;
    std::uint32_t depthWords16_ = 0;  // bit k: data register k, as depth_word16 says
    // The data registers that enter as alphas (render3d.h, "Load kinds"):
    // bit n for register n, set from the command word's load kinds.
    std::uint64_t alphaLoads_ = 0;
    // The colour's one in each lane (lane k in bits 8k .. 8k + 7) in this
    // packet (render3d.h): 0xFF, or 0x7F where the pid list names a 16-bit
    // colour pixmap (format 4, 7 bits a channel), or red 0xA0, green 0xE0,
    // blue 0x60 where it names an 8-bit 3-3-2 colour pixmap (format 2).
    std::uint32_t laneMax_ = 0xFFFFFFFFu;
    std::int64_t clipX0_ = 0, clipY0_ = 0, clipX1_ = 0, clipY1_ = 0;
    // Set up once a packet: what the program names and how each pixmap is
    // reached.
    const PixelFormat* format_[KZU_PIXMAPS] = {};
    std::vector<PageCursor> readCursors_, writeCursors_;  // by pixmap
    std::uint16_t sharing_[KZU_PIXMAPS] = {};   // bit m: pid m names the same pixel as pid n
    std::uint16_t readable_[KZU_PIXMAPS] = {};  // ... and its write converts into n's form
    std::array<std::uint8_t, 3 * 32> zeroed_{};  // the work registers (and 31) the program names
    int zeroedCount_ = 0;
    bool usesPattern_ = false;
    std::uint32_t constantsUsed_ = 0;  // bit k: constant 32 + k
};

}  // namespace vnx::board::exec
