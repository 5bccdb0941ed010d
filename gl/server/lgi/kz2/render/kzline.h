// The render functions of lines (stage 25 of a line pipe; the slots' own
// are declared, with their contracts, by the rows of
// 3d/queue/renderfcn.def): every segment of the batch becomes a line
// primitive behind the standard program's packet head, routed to the
// rasterizers whose 128 x 128 tiles it touches. Each takes (context, pipe),
// draws the batch in the pipe's CommonPipeData and calls pipe->next[25].
//
// A segment's words, in order, each group only where it applies: the
// stipple block (8 words), the colour words (both endpoints, or the
// segment's one colour: its second vertex's), alpha words, depth words,
// the antialiasing constants 0xFF, 0xFF, 0, the two packed endpoints, and
// the width word of a wide line. Colour codes 8, 9, 18 and 19 carry their
// colour (and alpha) once a packet, in the head.
//
// A batch of more than 400 segments is drawn in pieces of at most 400, so
// no packet ever holds more primitives than the board takes.
#pragma once

#include <cstdint>

#include "kzprimwords.h"
#include "shared/records/context.h"

// --- strip lists of one colour a packet -----------------------------------------------------------
// What the antialiased and the alpha strip-list slots' functions choose
// between at draw time: the function that keeps every vertex, or its
// thinning twin.
// Antialiased, thin, unstippled, opaque, layout 8: 0xFF, 0xFF, 0, A, B,
// width word; the first colour record's colour in the head. Soft close.
void _NvpRenderAAPLListAttr8KZG(N_Context* pctx, N_Pipe* pipe);
// The same with each strip thinned: a vertex within 3 coordinate units (on
// both axes) of the last vertex kept is passed over unless it ends its
// strip.
void _NvpRenderAAPLListAttr8ThinKZG(N_Context* pctx, N_Pipe* pipe);
// Thin unstippled strips of layout 9: A, B a segment; the converted current
// colour and the current alpha in the head. Soft close.
void _NvpRenderPLListAttr9KZG(N_Context* pctx, N_Pipe* pipe);
void _NvpRenderPLListAttr9ThinKZG(N_Context* pctx, N_Pipe* pipe);

// --- the stipple block ----------------------------------------------------------------------
// The 256-bit stipple pattern of a call, word 0 holding bits 0-31: bit j
// is pattern bit (j / repeat) mod 16 of the 16-bit pattern in the low half
// of the stipple word, for every repeat factor 1-255 (a factor below 1
// counts as 1). The pattern 0x1C7F1C7F with factor 3 has the board's own
// block.
void _NLineStippleBlock(ULONG pattern, LONG repeat, ULONG (&block)[8]);
// The block rotated left by `bits` (taken mod 256) as one 256-bit value.
void _NLineStippleRotate(const ULONG (&block)[8], ULONG bits, ULONG (&out)[8]);
// The width word of a line: trunc(width + 0.5) * 8, or trunc(width + 1.5)
// * 8 for an antialiased one; widths beyond the board's range are held to
// 4095 pixels.
ULONG _NLineWidthWord(float width, bool bAntialiased);

// --- the rectangle of a segment -------------------------------------------------------------
// Half a pixel in 28.4: how far a thin segment's rectangle reaches past its
// ends.
constexpr ULONG N_LINE_THIN_MARGIN = 8;
// The packed ends a and b (signed 16-bit halves) pushed outward by m on
// both axes, away from each other: *pa and *pb. A segment that is wide, or
// does not lie on whole pixels, is routed by this rectangle.
inline void _NLinePushOut(ULONG a, ULONG b, ULONG m, ULONG* pa, ULONG* pb) {
    auto half = [](ULONG v, int s) { return static_cast<LONG>(static_cast<std::int16_t>(v >> s)); };
    LONG ax = half(a, 0), bx = half(b, 0), ay = half(a, 16), by = half(b, 16);
    const LONG lm = static_cast<LONG>(m);
    if (bx < ax) { ax += lm; bx -= lm; } else { ax -= lm; bx += lm; }
    if (by < ay) { ay += lm; by -= lm; } else { ay -= lm; by += lm; }
    *pa = kzPackPosition(static_cast<ULONG>(ax), static_cast<ULONG>(ay));
    *pb = kzPackPosition(static_cast<ULONG>(bx), static_cast<ULONG>(by));
}
