// The image transfers of the GL layer on buffers in board memory, which
// the pixel paths and the software paths both use (imagexfer.cpp).
// Positions are screen pixels (the buffer's window origin added), rows
// counted from the top; board buffers only (a host buffer is left alone,
// its reads give 0).
#pragma once

#include "lgigl.h"

// The colour buffers' kinds: front and back, left and right.
constexpr ULONG N_COLOUR_KINDS =
    GLBUFFER_FRONT_LEFT | GLBUFFER_BACK_LEFT | GLBUFFER_FRONT_RIGHT | GLBUFFER_BACK_RIGHT;

// Writes cx x cy 32-bit pixels (rows of cx words, the first row at screen
// row yBottom, later rows above it) into a colour buffer from column x;
// flConvert set: the words carry their value in their top four bits.
void _NPutRect(const GLBuffer* pBuffer, LONG x, LONG yBottom, LONG cx, LONG cy, const ULONG* pulPixels,
               ULONG flConvert);
// The zoomed write: the source image stretched by the integer and 16-bit
// fractional parts of both zooms, growing up from row yBottom.
void _NPutRectZoom(const GLBuffer* pBuffer, LONG x, LONG yBottom, LONG cx, LONG cy, const ULONG* pulPixels,
                   ULONG ulZoomXInt, ULONG ulZoomXFrac, ULONG ulZoomYInt, ULONG ulZoomYFrac);
// Reads a row of cx pixels of a buffer at (x, y) as 32-bit words (colour:
// red in bits 16-23, green 8-15, blue 0-7; depth, stencil and alpha as
// stored); 0 where nothing is read.
void _NGetRow(const GLBuffer* pBuffer, LONG x, LONG y, LONG cx, ULONG* pulPixels);
// Whether a buffer's colour rows read back 5-5-5: a board buffer of 16 bits
// a pixel, each level widened to a byte with the level in its top five bits.
inline bool _NFiveBitColour(const GLBuffer* pb) {
    return pb != nullptr && pb->memoryKind == GLBUFFER_MEMORY_DEVICE && pb->bitsPerPixel == 16;
}
// A colour channel's byte as a row read gives it, on 0..1: the stored level
// over the largest the channel holds. A widened 5-bit level is taken as
// level / 31 rather than byte / 255 (3 reads back as 24, and 24 / 255 lies
// below 3 / 31): stored again without dithering it is truncated to the
// level it came from, not to the one below. (A division, not a product with
// 1 / 31, which puts some levels a hair below their value.)
inline float _NChannelOf(ULONG ulByte, bool bFiveBit) {
    return bFiveBit ? static_cast<float>(ulByte >> 3) / 31.0f : static_cast<float>(ulByte) * (1.0f / 255.0f);
}
// The same row with each pixel's bytes as stored (an 8-bit colour pixel's
// 3-3-2 byte, which the palette's colour does not always name: red steps
// 0 and 1 show the same colour, and so do 6 and 7).
void _NGetRowAsStored(const GLBuffer* pBuffer, LONG x, LONG y, LONG cx, ULONG* pulPixels);
// A 3-3-2 colour pixel's channels on 0..255 as the default palette shows
// them (red in bits 16-23, green 8-15, blue 0-7), as _NGetRow delivers it.
ULONG _NWiden332(ULONG ulPixel);
// Copies a rectangle (top-left corners) from one colour buffer to another
// of the same window; ulMode 1 copies both halves of a stereo frame buffer.
void _NCopyRect(const GLBuffer* pSrc, LONG xSrc, LONG ySrc, const GLBuffer* pDst, LONG x, LONG y,
                LONG cx, LONG cy, ULONG ulMode);
