// Red at 8 bits a pixel in RGBA, for the logic operations. GL combines the
// bits of the stored channels, three of red, but the palette shows red in
// six levels from an offset of one (stored levels 1-6; 0 and 7 are the
// system colours'). An operation takes red's value (a register lane: the
// stored level times 32, or the fragment's red on its scale of 160 or,
// without dithering, 191, the offset of 32 included) to GL's three bits by
// stretching the value above the offset to 255, whose top three bits are
// GL's (the levels 1-6 take 0, 1, 3, 4, 6, 7), and brings the three bits b
// of the result back to the nearest of the six levels, 1 + round(5b / 7),
// never 0 or 7. A level an operation leaves as it was comes back as itself.
//
// The board's programs do this with multiplies by colour constants: a
// product is the two colours' product as fractions of 1.0, red's 1.0 at 8
// bits a pixel being the colour conversion's dithered scale, 160 above the
// offset (the top level). The constants below are those colours; the
// software stages compute the same mapping on the values themselves
// (ulRed8Bits, ulRed8Lane).
#pragma once

#include <algorithm>

#include "lgigl.h"

// Red's 1.0 above the offset at 8 bits a pixel (five levels of 32), and the
// offset of level 1.
inline constexpr ULONG kRed8One = 160;
inline constexpr ULONG kRed8Offset = 32;
// Red's scale without dithering (the colour conversion's 191).
inline constexpr ULONG kRed8Undithered = 191;
// Up: x + x * C stretches x from its scale to 255: C = 95 / 160 of 1.0 on
// the dithered scale (and the stored levels, 32 apart, on the same),
// 160 x 64 / 191 on the undithered one.
inline constexpr ULONG kRed8UpDithered = 255 - kRed8One;
inline constexpr ULONG kRed8UpUndithered =
    (kRed8One * (255 - kRed8Undithered) + kRed8Undithered / 2) / kRed8Undithered;
// The bits the pixel keeps of red's (and green's) lane.
inline constexpr ULONG kRed8BitsMask = 0xE0;
// Down: the three bits b (32 b in the lane) times 5 / 7 of a level each,
// 160 x 5 / 7 of 1.0, then the offset and half a level on the way down:
// the lane 32 + 16 + 32 b x 5 / 7 stores level 1 + round(5b / 7).
inline constexpr ULONG kRed8Down = (kRed8One * 5 + 3) / 7;
inline constexpr ULONG kRed8Back = kRed8Offset + 16;

// A red lane (stored level x 32, or the fragment's red on `scale`, 160 or
// 191) as GL's three bits in the top of a byte.
constexpr ULONG ulRed8Bits(ULONG lane, ULONG scale) {
    const ULONG x = lane > kRed8Offset ? lane - kRed8Offset : 0u;
    return std::min(x * 255 / scale, 255u);
}
// A result's byte (its top three bits red's) as the red lane that stores
// the nearest of the six levels.
constexpr ULONG ulRed8Lane(ULONG bits) { return 32 * (1 + (5 * ((bits >> 5) & 7u) + 3) / 7) + 16; }
