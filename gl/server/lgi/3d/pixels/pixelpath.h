// The pixel paths of the layer: draw pixels, read pixels, copy pixels and
// bitmaps. A request fills one span record (the pixel pipe data), the set-up
// chooses buffers and per-pixel conversions and links the pixel stages, and
// the stages move one row at a time through fixed span arrays: nothing is
// allocated while pixels move.
#pragma once

#include "3d/pipes/pipes.h"
#include "shared/records/pixelspan.h"

// The span of a read-pixels request: cx x cy pixels from window (x, y) into
// client rows at pvDest (3d/pixels/pixels.cpp).
N_PixelSpan _NReadPixelsSpan(LONG x, LONG y, LONG cx, LONG cy, ULONG format, ULONG type, void* pvDest);

// --- unpack and pack (pixpack.cpp) ------------------------------------------------------------
// Bytes of one component of a type (bitmap: 0).
ULONG _NPixTypeBytes(ULONG type);
// Bytes of one client row of a format and type (a bitmap row: whole bytes).
std::size_t _NPixRowBytes(ULONG format, ULONG type, ULONG width);
// The unpack scale of a type (float: 1.0), and its pack scale.
float _NUnpackScale(ULONG type);
double _NPackScale(ULONG type);
// clamp(v): a negative value (not -0.0) 0.0, above 1.0 1.0, else v; -0.0
// comes back as 0.0.
float _NPixClamp(float v);
// The client-row functions by format (type handled inside); null for a
// pair the tables do not take (bitmap other than index and stencil).
N_PixRowFn _NUnpackFn(ULONG format, ULONG type);
N_PixRowFn _NPackFn(ULONG format, ULONG type);
// The index shift-and-map of stencil and colour-index data, and the
// stencil mask form.
ULONG _NIndexShiftMap(N_Context* pctx, ULONG ulIndex, ULONG ulMask);
ULONG _NIndexShiftOffset(N_Context* pctx, ULONG ulIndex, ULONG ulMask);
ULONG _NStencilShiftMap(N_Context* pctx, ULONG ulIndex, ULONG ulMask);
ULONG _NStencilMaskOnly(N_Context* pctx, ULONG ulIndex, ULONG ulMask);
// shift(i) + offset of the context's index shift (133) and offset (134).
LONG _NIndexShifted(N_Context* pctx, ULONG ulIndex);
// Board-pixel conversion stages (103-107).
void _NStageIndexMask(N_Context* pctx, N_Pipe* pipe);
void _NStageShift16(N_Context* pctx, N_Pipe* pipe);
void _NStageShift4(N_Context* pctx, N_Pipe* pipe);
void _NStageUnpack332(N_Context* pctx, N_Pipe* pipe);
void _NStagePack332(N_Context* pctx, N_Pipe* pipe);
void _NStageDrawShift16(N_Context* pctx, N_Pipe* pipe);  // colour-index data of depth 8
void _NStageDrawShift4(N_Context* pctx, N_Pipe* pipe);   // and of depth 4
void _NStagePackDispatch(N_Context* pctx, N_Pipe* pipe);
void _NStageRowLoop(N_Context* pctx, N_Pipe* pipe);
void _NStageBitmapFetch(N_Context* pctx, N_Pipe* pipe);
// A 3-3-2 word to 8 bits a channel and back (top byte kept).
ULONG _NUnpack332(ULONG w);
ULONG _NPack332(ULONG w);
// The pixel map of a number (0 index, 1 stencil, 2-5 index to red, green,
// blue, alpha, 6-9 red, green, blue, alpha): its values and count (0 none).
const ULONG* _NPixelMapOf(N_Context* pctx, ULONG map, ULONG* pcValues);

// --- span stages (pixspan.cpp) ----------------------------------------------------------------
// The span arrays the conversions write into, and the zoom buffers.
float* _NPixChannel(ULONG c);
ULONG* _NPixPacked(void);
BYTE* _NPixMask(void);
ULONG* _NPixDepth(void);
// Points the span at the fixed span arrays.
void _NPixSpanArrays(N_PixelSpan* ps);
// Per-pixel conversions.
void _NStoreRGBA(N_Context* pctx, N_PixelSpan* ps, const float* pfIn, ULONG i);
void _NStoreRGBAMapped(N_Context* pctx, N_PixelSpan* ps, const float* pfIn, ULONG i);
void _NStoreIndexToRGBA(N_Context* pctx, N_PixelSpan* ps, ULONG ulIndex, ULONG i);
void _NStoreIndex(N_Context* pctx, N_PixelSpan* ps, ULONG ulIndex, ULONG i);
void _NStoreIndexMapped(N_Context* pctx, N_PixelSpan* ps, ULONG ulIndex, ULONG i);
void _NStoreStencil(N_Context* pctx, N_PixelSpan* ps, ULONG ulIndex, ULONG i);
void _NStoreStencilMapped(N_Context* pctx, N_PixelSpan* ps, ULONG ulIndex, ULONG i);
void _NStoreDepth(N_Context* pctx, N_PixelSpan* ps, float fDepth, ULONG i);
void _NFetchDepth(N_Context* pctx, const N_PixelSpan* ps, ULONG i, float* pfOut);
// Read fetches of colour pixels (blue byte 0 .. alpha byte 3): plain,
// through the colour maps, and in colour-index mode through the
// index-to-colour maps.
void _NFetchColour(N_Context* pctx, const N_PixelSpan* ps, ULONG i, float* pfOut);
void _NFetchColourMapped(N_Context* pctx, const N_PixelSpan* ps, ULONG i, float* pfOut);
void _NFetchColourIndexMode(N_Context* pctx, const N_PixelSpan* ps, ULONG i, float* pfOut);
// Zoom: the x replication into the zoom buffers (answers the pixels
// written, at most N_SPAN), and the y repetition of a row.
ULONG _NZoomReplicateX(N_PixelSpan* ps, float zx, LONG* pxStart);
ULONG _NZoomRepeatsY(N_PixelSpan* ps, float zy);
// Zoom stages (108).
void _NStageZoomNone(N_Context* pctx, N_Pipe* pipe);
void _NStageZoomX(N_Context* pctx, N_Pipe* pipe);
void _NStageZoomY(N_Context* pctx, N_Pipe* pipe);
void _NStageZoomXY(N_Context* pctx, N_Pipe* pipe);
// Span readers (101).
void _NStageReadSpans(N_Context* pctx, N_Pipe* pipe);
void _NStageCopySpans(N_Context* pctx, N_Pipe* pipe);
// The pixel render stage of stencil values drawn or copied into a stencil
// buffer in host memory, which the board's programs cannot reach: each
// value of the zoomed row stored there under the stencil write mask, where
// the window shows.
void _NvpRenderStencilRectHost(N_Context* pctx, N_Pipe* pipe);
// Whether the colours of a pixel rectangle are blended by factors that read
// the destination alpha (destination alpha, its complement, saturate) from
// an alpha buffer in host memory, which the board's programs cannot read:
// the pixel path then blends them itself (_NStageHostAlphaBlend) and the
// board's pixel program is built without blending.
bool _NPixBlendsHostAlpha(N_Context* pctx, const N_PixelSpan* ps);
// The stage after the zoom of such a rectangle: each pixel of the zoomed
// row blended with the destination colour (read from the board, on the
// scale of the pixel's channels at the buffer's depth) and the host alpha
// as GL blends it; its alpha word (the alpha and depth tests', the host
// alpha buffer's) is kept.
void _NStageHostAlphaBlend(N_Context* pctx, N_Pipe* pipe);
// The colour of a bitmap's set bits into ps->bitmapColour.
void _NBitmapColour(N_Context* pctx, N_PixelSpan* ps);
// ps->bitmapColour as the board's packed word: each channel rounded to the
// nearest level, alpha over the alpha store scale in the top byte.
ULONG _NBitmapColourWord(const N_PixelSpan* ps);

// The row transfers of copy pixels by buffer class.
void _NCopyRowColour(N_Context* pctx, N_PixelSpan* ps);
void _NCopyRowDepth(N_Context* pctx, N_PixelSpan* ps);
void _NCopyRowStencil(N_Context* pctx, N_PixelSpan* ps);

// --- set-up (pixsetup.cpp) --------------------------------------------------------------------
// The set-up of a pixel request (kind 57-60): buffers, conversions and the
// stage list; 0 when the request has no buffer to work on.
ULONG _NPixelSetup(N_Context* pctx, N_Pipe* pipe, N_PixelSpan* ps, N_StageList* pList);
// a + b held to the range of LONG: rows and columns of hostile requests
// step without overflow.
LONG _NPixAdd(std::int64_t a, std::int64_t b);
// The window row of a raster y: trunc(height - y), one less when exact.
LONG _NPixWindowRow(LONG height, float y);
// Builds and links the pipe of the pixel and bitmap paths.
void _NValPixelPipe(N_Context* pctx, N_Pipe* pipe, ULONG code);
// Appends a pixel token (0x704 bitmap, 0x705 draw, 0x706 copy) and the
// raster vertex to the feedback buffer.
void _NFeedbackPixelToken(N_Context* pctx, ULONG ulToken);

// --- clears (pixels.cpp, hostclear.cpp) -----------------------------------------------------
// The value a colour buffer of the given bits is filled with: below 24 bits
// masked to 0x7fffff.
ULONG ulNClearColourValue(ULONG bits, ULONG ulValue);
// The value the depth buffer is filled with: 0 for a clear depth not above
// 0, the buffer's largest value from 1.0 on, else the depth scaled to the
// buffer with bUseContext, or ulValue.
ULONG ulNClearDepthValue(float fDepth, ULONG bits, ULONG bUseContext, ULONG ulValue);
// The software clear of a host-memory buffer.
void _NClearHostRect(N_BoundBuffer* pSlot, LONG x0, LONG y0, LONG x1, LONG y1, ULONG ulValue);
// The same clear keeping the bits ulKeep names in every pixel (a write mask
// that leaves some bits alone); ulKeep 0 is the plain clear.
void _NClearHostRectMasked(N_BoundBuffer* pSlot, LONG x0, LONG y0, LONG x1, LONG y1, ULONG ulValue, ULONG ulKeep);

// --- pixel zoom and the direct paths (pixeldirect.cpp) -----------------------------------
// How many times each of a run of pixels or rows is repeated for a zoom
// (its absolute value): the integer part, and one more each time the 16-bit
// fraction (65535 = one pixel) carries.
struct N_ZoomStep {
    explicit N_ZoomStep(float zoom);
    ULONG Next();
    ULONG ulInt;
    ULONG ulFrac;
    ULONG ulAcc = 65535 / 2;  // pixel centres: half a step in
};
// One row of cSrc pixels zoomed by zx into pulOut (at most cMax pixels, each
// masked to 24 bits, mirrored for a negative zoom); answers the pixels
// written.
ULONG _NZoomRow(const ULONG* pulSrc, ULONG cSrc, float zx, ULONG* pulOut, ULONG cMax);
// The direct paths of draw and copy pixels.
void _NDirectDrawPixels(N_Context* pctx, LONG cx, LONG cy, ULONG ulFormat, ULONG ulType,
                        const void* pvPixels);
void _NDirectCopyPixels(N_Context* pctx, LONG x, LONG y, LONG cx, LONG cy, ULONG ulSource);
// Reads a read-pixels request (GL window coordinates, rows bottom-up) from
// a bound board buffer: colour bytes straight from the board, everything
// else through the pixel path.
void _NDirectReadPixels(N_Context* pctx, const N_BoundBuffer* pSlot, LONG x, LONG y, LONG cx,
                        LONG cy, ULONG ulFormat, ULONG ulType, void* pvDest);
