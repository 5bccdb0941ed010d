// The pixel paths' own numbers and the span record of one request: pixel
// formats and types, request kinds, buffer classes, pixel stages, the
// per-pixel conversions and the pixel pipe data (N_PixelSpan). The pixel
// paths (3d/pixels/) fill and run the span; the board's pixel-rectangle and
// bitmap render functions read it.
#pragma once

#include "pipe.h"

// lgi pixel format codes (the GL order of formats).
enum : ULONG {
    N_PIXFMT_INDEX = 0,
    N_PIXFMT_STENCIL = 1,
    N_PIXFMT_DEPTH = 2,
    N_PIXFMT_RED = 3,
    N_PIXFMT_GREEN = 4,
    N_PIXFMT_BLUE = 5,
    N_PIXFMT_ALPHA = 6,
    N_PIXFMT_RGB = 7,
    N_PIXFMT_RGBA = 8,
    N_PIXFMT_LUMINANCE = 9,
    N_PIXFMT_LUMINANCE_ALPHA = 10,
    N_PIXFMT_COUNT = 11,
};
// lgi pixel type codes.
enum : ULONG {
    N_PIXTYPE_UBYTE = 0,
    N_PIXTYPE_BYTE = 1,
    N_PIXTYPE_BITMAP = 2,
    N_PIXTYPE_USHORT = 3,
    N_PIXTYPE_SHORT = 4,
    N_PIXTYPE_UINT = 5,
    N_PIXTYPE_INT = 6,
    N_PIXTYPE_FLOAT = 7,
    N_PIXTYPE_COUNT = 8,
};
// The pixel request kinds besides those of pipe.h.
enum : ULONG { N_PRIM_READ_PIXELS = 58, N_PRIM_BITMAP = 60 };
// Buffer classes of the set-ups.
enum : ULONG { N_PIXCLASS_DEPTH = 1, N_PIXCLASS_STENCIL = 2, N_PIXCLASS_COLOUR = 3 };

// Pixel stages (slots of the stage table).
enum : ULONG {
    N_STAGE_SPAN_READ = 101,
    N_STAGE_PIXEL_RENDER = 102,
    N_STAGE_INDEX_MASK = 103,
    N_STAGE_READ_TRANSFER = 104,
    N_STAGE_DRAW_TRANSFER = 105,
    N_STAGE_PACK = 106,
    N_STAGE_CLIENT_FETCH = 107,
    N_STAGE_ZOOM = 108,
    N_STAGE_HOST_ALPHA_BLEND = 109,
};

struct N_PixelSpan;
// Per-pixel conversions. Colour stores take a float pixel (four floats) and
// write element i of the channel arrays and the packed span; index stores an
// index; depth stores a depth value. Fetches turn the board word of element
// i into a float pixel (colour, depth in [0]).
typedef void (*N_PixColourStore)(N_Context* pctx, N_PixelSpan* ps, const float* pfIn, ULONG i);
typedef void (*N_PixIndexStore)(N_Context* pctx, N_PixelSpan* ps, ULONG ulIndex, ULONG i);
typedef void (*N_PixDepthStore)(N_Context* pctx, N_PixelSpan* ps, float fDepth, ULONG i);
typedef void (*N_PixFetch)(N_Context* pctx, const N_PixelSpan* ps, ULONG i, float* pfOut);
// An index conversion (shift and offset, or through the index map), with a
// bit mask.
typedef ULONG (*N_PixIndexConv)(N_Context* pctx, ULONG ulIndex, ULONG ulMask);
// A client row: unpack into the span, or pack out of it.
typedef void (*N_PixRowFn)(N_Context* pctx, N_PixelSpan* ps);

// The pixel pipe data of one request.
struct N_PixelSpan {
    ULONG kind;                // 57 draw, 58 read, 59 copy, 60 bitmap
    ULONG format;
    ULONG type;
    // Client side: the current row's pixels, their row length in bytes.
    const BYTE* pjSource;
    BYTE* pjDest;
    std::size_t cjSourceRow;
    std::size_t cjDestRow;
    ULONG width;               // pixels of the rectangle's rows (at most N_SPAN)
    ULONG rows;                // rows left to run
    ULONG count;               // pixels of the current span
    // Window side: the first pixel of the current row, the row step.
    LONG x, y;
    LONG rowStep;
    LONG srcX, srcY;           // read and copy: the source rectangle
    LONG dstRow;               // copy: the destination row
    // What the zoom stage hands on.
    LONG outX, outY;
    ULONG outCount;
    ULONG zoomYFrac, zoomYAcc; // 16-bit fractions, 65536 = one row
    LONG outRowStep;           // row step of a y-zoomed output
    // Span arrays: red, green, blue, alpha floats, the packed words, the
    // bitmap mask bytes, the depth words.
    float* apChannel[4];
    ULONG* pulPacked;
    BYTE* pjMask;
    ULONG* pulDepth;
    // Conversions.
    N_PixColourStore pfnStoreColour;
    N_PixIndexStore pfnStoreIndex;
    N_PixDepthStore pfnStoreDepth;
    N_PixFetch pfnFetch;
    N_PixIndexConv pfnIndexConv;
    N_PixRowFn pfnUnpack;
    N_PixRowFn pfnPack;
    ULONG srcMask, dstMask;    // 2^bits - 1 of the source and destination
    float storeScale[4];       // red, green, blue, alpha store scales
    float storeOffset[3];      // added to red, green, blue after the scale (the colour conversion's offset)
    // Buffers.
    ULONG bufferClass;
    const N_BoundBuffer* pSource;
    const N_BoundBuffer* pSourceAlpha;
    const N_BoundBuffer* pDest;
    const N_BoundBuffer* pDestAlpha;
    // Bitmaps: the bits, the colour of the set bits and the raster depth.
    const BYTE* pjBitmap;
    float bitmapOrigin[2];     // x and y origin
    float bitmapMove[2];       // how far the raster position moves
    float bitmapColour[4];
    ULONG rasterDepth;         // the raster position's window z: the depth of colour, index and bitmap pixels
    // Depth data: the packed colour its fragments carry (the raster colour,
    // as a bitmap's set bits are drawn).
    ULONG rasterWord;
};
