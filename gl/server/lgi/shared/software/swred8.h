// Red at 8 bits a pixel in RGBA, for the logic operations. GL combines the
// bits of the stored channels, three of red, but the palette shows red in
// six levels from an offset of one (stored levels 1-6; 0 and 7 are the
// system colours'). An operation takes red's value (a register lane: the
// stored level times 32, or the fragment's red on its scale of 160 or,
// without dithering, 191, the offset of 32 included) to three bits by
// stretching the value above the offset to 255, whose top three bits are
// GL's (the levels 1-6 take 0, 1, 3, 4, 6, 7), and brings the three bits of
// the result back to a lane whose top three bits are the nearest of the six
// levels, never 0 or 7. A level an operation leaves as it was comes back as
// itself.
//
// The board's programs do this with its lane arithmetic (a multiply of two
// lanes is their product over the lane's maximum, rounded; adds saturate at
// 255), on the constants here; the software stages run the same arithmetic
// one value at a time (ulRed8Bits, ulRed8Lane), so both paths store the same
// pixel.
#pragma once

#include <algorithm>

#include "lgigl.h"

// Red's lane maximum in a 3-3-2 pixel's register (the stored 0xE0 less the
// bits the palette does not show), and the offset of level 1.
inline constexpr ULONG kRed8LaneMax = 0xDF;
inline constexpr ULONG kRed8Offset = 32;
// Up: x + x * C / 0xDF stretches x to 255: C = 0xDF x 95 / 160 on the
// dithered scale (and the stored levels, 32 apart, on the same), 0xDF x 64 /
// 191 on the undithered one.
inline constexpr ULONG kRed8UpDithered = 132;
inline constexpr ULONG kRed8UpUndithered = 75;
// The bits the pixel keeps of red's (and green's) lane.
inline constexpr ULONG kRed8BitsMask = 0xE0;
// Down: the three bits (a level every 32) times 160 / 255, then half a level
// on the way down (10) and the offset (48 with it).
inline constexpr ULONG kRed8Down = 140;
inline constexpr ULONG kRed8Back = 58;

// A multiply of two red lanes as the board's does it.
constexpr ULONG ulRed8Mul(ULONG a, ULONG c) {
    return (std::min(a, kRed8LaneMax) * std::min(c, kRed8LaneMax) + kRed8LaneMax / 2) / kRed8LaneMax;
}
// A red lane (stored level x 32, or the fragment's red) as GL's three bits
// in the top of a byte: up is kRed8UpDithered or kRed8UpUndithered.
constexpr ULONG ulRed8Bits(ULONG lane, ULONG up) {
    const ULONG x = lane > kRed8Offset ? lane - kRed8Offset : 0u;
    return std::min(x + ulRed8Mul(x, up), 255u);
}
// A result's byte (its top three bits red's) as the red lane that stores
// the nearest of the six levels.
constexpr ULONG ulRed8Lane(ULONG bits) { return std::min(ulRed8Mul(bits & kRed8BitsMask, kRed8Down) + kRed8Back, 255u); }
