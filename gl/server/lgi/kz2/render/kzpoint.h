// The render functions of points (stage 25 of the points pipe) and of
// polygons drawn in point mode (stage 25 of a polygon pipe; declared, with
// their contracts, by the rows of 3d/queue/renderfcn.def): every point
// becomes one point primitive (program class 0: one position) or, wider
// than one pixel, one square (class 6: four corners), its words in the
// order the word table declares for the class and the program's layout
// code (kzprimwords.h): colour, alpha, depth, then the position or the
// corners. Layouts 8, 9, 18 and 19 carry the colour (and 9-bit alpha) of
// the first point once a packet; a packet that carries another colour is
// not continued. Each function takes (context, pipe), draws the batch in
// the pipe's CommonPipeData and calls pipe->next[25], on every path.
//
// A point's words:
//   position  ((y + yOffset) << 20) | ((x << 4) & 0xFFFF) for whole-pixel
//             coordinates, (y + yOffset) << 16 | (x & 0xFFFF) for
//             coordinates in sixteenths (modelImprecision): always 28.4;
//             yOffset is the lower image's offset while the second image
//             of a stereo pair is drawn.
//   colour    word 0 of the point's colour record.
//   alpha     round(alpha x 256) & 0x1FF (1.0 gives 256).
//   depth     z with a depth buffer of 24 bits or more; else the 16-bit
//             float form when bits 20-23 of z are set, z >> 9 otherwise.
// A square of side s pixels (s = trunc(size + 0.5)) around the point
// (X, Y) in 28.4: x0 = X - 16 xlo, y0 = Y - 16 half, x1 = x0 + 16 s,
// y1 = y0 + 16 s, half = s / 2, xlo = half for an odd side and half - 1
// for an even one: the pixels GL's rule gives a point of that width on a
// screen whose rows run downward. Squares carry the lower image's offset
// too, as single pixels do.
//
// No packet ever holds more than 400 primitives: a batch of more points is
// drawn in pieces of at most 400.
#pragma once

#include "shared/records/context.h"

// The side in pixels of the square of a point size (trunc(size + 0.5), at
// least 1, at most 4095); 1 is a single pixel.
ULONG _NPointSide(float size);
