// State validation: what the master validator derives from the state block
// and the bound buffers before a primitive or pixel operation runs, and the
// entry points of its steps. The derived records live in the context
// (shared/records/derived.h).
#pragma once

#include <array>

#include "shared/frame/device.h"
#include "shared/records/context.h"

// --- the validator's steps -----------------------------------------------------------------
// One row of the master validator: the dirty bits that select it and the
// step. Rows run in table order; adding a step is adding a row.
typedef void (*N_ValidateFn)(N_Context* pctx);
struct N_ValidateRow {
    ULONG flMask;
    N_ValidateFn pfn;
    const char* pszName;
};
constexpr ULONG N_VALIDATE_STEPS = 15;
extern const std::array<N_ValidateRow, N_VALIDATE_STEPS> gaNValidateRows;

// The dirty bits that select the colour conversion step.
constexpr ULONG N_VALIDATE_COLOUR_MASK = N_DIRTY_CURRENT_COLOUR | N_DIRTY_TEXTURE | N_DIRTY_FRAGMENT |
                                         N_DIRTY_PIXEL_FORMAT | N_DIRTY_COLOUR_MODE | N_DIRTY_MATERIAL;

// The dirty bits that select the primitive transform set-up. Every input of
// the set-up marks one of them when it changes (the matrices, the lights
// and their enables, the normalising, coordinate-generation and viewer
// attributes).
constexpr ULONG N_VALIDATE_TRANSFORM_MASK = N_DIRTY_LIGHTS | N_DIRTY_FOG | N_DIRTY_LINE | N_DIRTY_COLOUR_MATERIAL |
                                            N_DIRTY_MATERIAL | N_DIRTY_CULL | N_DIRTY_SHADE | N_DIRTY_MATRIX |
                                            N_DIRTY_NORMALIZE | N_DIRTY_TEXGEN;

// --- the bound texture ------------------------------------------------------------------
// What a bound texture object tells the texture validation.
struct N_TextureFacts {
    ULONG attrSet;        // 0 the first texture attribute set (148-156), 1 the second
    ULONG width;          // level 0, without the border
    ULONG height;
    ULONG components;     // 1-4
    ULONG allLevelsLoaded;
    ULONG boardMipmaps;   // the board mip-maps
    ULONG format;         // the texture's format word
};

// --- steps and helpers ---------------------------------------------------------------------
// The master validator: the steps the dirty bits select, in table order,
// then the dispatch records, the polygon stipple, the span mask and the
// depth shift. Clears the bits it validated from the context's dirty word.
void _NValidate(N_Context* pctx, ULONG flDirty);

void _NValDrawBuffer(N_Context* pctx);
void _NValReadBuffer(N_Context* pctx);

void _NValEnableFlags(N_Context* pctx);
void _NValWriteMasks(N_Context* pctx);
void _NValClipRects(N_Context* pctx);
void _NValCulling(N_Context* pctx);
void _NValStencilOps(N_Context* pctx);
void _NValTexGen(N_Context* pctx);
void _NValTexture(N_Context* pctx);
void _NValColour(N_Context* pctx);
void _NValColorMap(N_Context* pctx, ULONG depth);
// Whether the software stages add the dither matrix to textured fragments
// themselves: texturing leaves the board's pattern out, and at 8 bits a
// pixel (RGBA, dithering on) the stages draw textures on the dithered
// scale, whose levels the matrix completes.
bool _NStagesDitherTextures(N_Context* pctx, ULONG depth);
void _NValDither(N_Context* pctx);
void _NValFogLinear(N_Context* pctx);
// The primitive transform set-up (transform mode, stage words, viewer
// vector, enabled lights); advances N_Transform.generation when the mode
// changes.
void _NPrimTransformSetup(N_Context* pctx);
// Its first part, which the matrix validator runs: the transform mode and
// the stage words.
void _NPrimTransformMode(N_Context* pctx);
// Whether _NPrimTransformSetup would write again exactly what stands, but
// for the lighting products, which follow the materials: it has run since
// anything else wrote what it makes, and no input of it is marked changed
// since (N_VALIDATE_TRANSFORM_MASK, a new modelview not yet taken).
bool _NTransformSetupStands(const N_Context* pctx);
// The per-primitive set-up of the kind a pipe is set up for (its common
// data's code, 62-71), run by the pipe set-up.
void _NValPrimCB(N_Context* pctx, N_Pipe* pipe);
// Copies the current colour into the materials colour material names.
void _NApplyColorMaterial(N_Context* pctx);
// Converts the current colour (index) into the hardware colour word with
// the converter in force.
void _NConvertCurrentColour(N_Context* pctx);

// Loads the board's dither matrix for a hardware record's context.
void _NLoadDither(N_HwRecord* phw);
// The dither tile's rectangle batch: the command body for a tile at board
// (x, y) in every rasterizer's copy. Answers the words written (at most
// N_DITHER_LOAD_WORDS).
constexpr ULONG N_DITHER_LOAD_WORDS = 2 + 4 * 4;
ULONG _NDitherLoadWords(ULONG pid, LONG x, LONG y, ULONG cRasterizers, ULONG* pulOut);

// Polygon stipple: the pattern prepared from N_ATTR_POLYGON_STIPPLE, the eight
// pattern words of one of the four passes (rows base 0 or 16), and the load.
void _NPrepareStipple(const ULONG* pulRows, ULONG* pulOut);
void _NStipplePassWords(const ULONG* pulPattern, ULONG rowBase, ULONG xa, ULONG ya, ULONG* pulOut);
void _NLoadPolygonStipple(N_Context* pctx);
// Loads the polygon stipple again when the draw buffer's place moved it
// off the window alignment the pixmap holds.
void _NRealignPolygonStipple(N_Context* pctx);
// Makes the context's stipple pixmap when it has none (the stipple was set).
void _NMakeStipplePixmap(N_Context* pctx);

// Sets up a new context's derived state.
void _NInitDerived(N_Context* pctx);
// The first draw colour buffer's bound record, or null.
GLBuffer* _NDrawBuffer(N_Context* pctx);

// --- matrices (matrixval.cpp) --------------------------------------------------------------
// Sets up a new context's derived matrices: both changed flags set.
void _NInitTransform(N_Context* pctx);
// Step 1 of the matrix validator: M, its affine flag and inverse, when the
// modelview changed.
void _NValModelView(N_Context* pctx);
// The matrix validator (M, P, K, the extra combined matrix, the flags and
// the cofactors).
void _NValMatrices(N_Context* pctx);
// The window transform: W from the viewport, the draw buffer's origin, the
// stereo eye, the board's precision and the depth range; then the matrix
// validator, the fog and clip-plane forms, K = W x K.
void _NValWindowTransform(N_Context* pctx);
// The window transform with the board facts given.
void _NWindowTransform(N_Context* pctx, const N_BoardFacts& board);
// The top entry of matrix stack k (0 modelview, 1 projection, 2 viewport,
// 3 texture).
const float* _NMatrixStackTop(N_Context* pctx, ULONG k);

// --- what the layer asks of validation ------------------------------------------------------
// The clear colour (N_ATTR_CLEAR_COLOUR) packed by the RGBA converter for a
// colour buffer of its depth (validate_colour.cpp).
ULONG _NPackedClearColour(N_Context* pctx, const GLBuffer* pBuffer);
// Whether drawing into a buffer needs one pass per clip rectangle whatever
// the buffer: 1 for a buffer in board memory, whose surface holds every
// window's buffer of its kind.
ULONG _NSurfaceNeedsRects(const GLBuffer* pBuffer);
