// The word layout of the GL attribute-group blocks of GLState: where each
// block keeps the values the server itself reads. Every other word holds
// the value of the lgi attribute that the group's apply table names.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "context/context.h"
#include "lgi/lgi.h"

// ENABLE: word 0 the enable bits (GLX_EN_ bits), then one word each for
// the clip planes, lights, maps and texture-coordinate generation (the
// GLX_EN_ word indexes); state/caps.h says which capability is where.
#define GLX_ENABLE_BITS 0u
#define GLX_EN_NORMALIZE 0x1u
#define GLX_EN_LIGHTING 0x2u
#define GLX_EN_COLOR_MATERIAL 0x4u
#define GLX_EN_AUTO_NORMAL 0x8u
#define GLX_EN_TEXTURE_1D 0x10u
#define GLX_EN_TEXTURE_2D 0x20u
#define GLX_EN_ALPHA_TEST 0x40u
#define GLX_EN_BLEND 0x80u
#define GLX_EN_DITHER 0x100u
#define GLX_EN_LOGIC_OP 0x200u
#define GLX_EN_POLYGON_SMOOTH 0x400u
#define GLX_EN_POLYGON_STIPPLE 0x800u
#define GLX_EN_CULL_FACE 0x1000u
#define GLX_EN_DEPTH_TEST 0x2000u
#define GLX_EN_LINE_SMOOTH 0x4000u
#define GLX_EN_LINE_STIPPLE 0x8000u
#define GLX_EN_FOG 0x10000u
#define GLX_EN_POINT_SMOOTH 0x20000u
#define GLX_EN_SCISSOR_TEST 0x40000u
#define GLX_EN_STENCIL_TEST 0x80000u
// ENABLE words of the clip planes, lights, maps and texture generation.
#define GLX_EN_CLIP_PLANES 1u
#define GLX_EN_LIGHTS 7u
#define GLX_EN_MAP1 15u
#define GLX_EN_MAP2 24u
#define GLX_EN_TEXGEN 33u
// LINE: width (N_ATTR_LINE_WIDTH), stipple pattern and repeat.
#define GLX_LINE_WIDTH 0u
#define GLX_LINE_PATTERN 1u
#define GLX_LINE_REPEAT 2u
// POLYGON: front and back mode (lgi codes, 2 fill), cull face (N_ATTR_CULL_MODE), front face.
#define GLX_POLYGON_FRONT_MODE 0u
#define GLX_POLYGON_BACK_MODE 1u
#define GLX_POLYGON_CULL 2u
#define GLX_POLYGON_FRONT_FACE 3u
// PIXEL_MODE: words 0..15 the transfer attributes (N_ATTR_MAP_COLOUR ..
// N_ATTR_ZOOM_Y); the read buffer as buffer bits (N_ATTR_READ_BUFFER) and
// as its GL name.
#define GLX_PIXEL_READ_BIT 16u
#define GLX_PIXEL_READ_BUFFER 17u
// LIGHTING: eight light records of 25 words from word 48, each an lgi
// light record (N_Light, whose word offsets are checked below).
#define GLX_LIGHT_FIRST 48u
#define GLX_LIGHT_WORDS 25u
#define GLX_LIGHTS 8u
#define GLX_LIGHT_AMBIENT 1u
#define GLX_LIGHT_DIFFUSE 5u
#define GLX_LIGHT_SPOT_DIRECTION 9u
#define GLX_LIGHT_SPOT_CUTOFF 17u
#define GLX_LIGHT_SPECULAR 21u
// The LIGHTING block keeps each light as the lgi layer's light record
// (N_Light), word for word: control, ambient, diffuse, spot direction,
// position, spot exponent and cutoff, the three attenuations, specular.
static_assert(sizeof(N_Light) == GLX_LIGHT_WORDS * sizeof(ULONG));
static_assert(offsetof(N_Light, ambient) == GLX_LIGHT_AMBIENT * 4 &&
              offsetof(N_Light, diffuse) == GLX_LIGHT_DIFFUSE * 4 &&
              offsetof(N_Light, spotDirection) == GLX_LIGHT_SPOT_DIRECTION * 4 &&
              offsetof(N_Light, position) == 12 * 4 && offsetof(N_Light, spotExponent) == 16 * 4 &&
              offsetof(N_Light, spotCutoff) == GLX_LIGHT_SPOT_CUTOFF * 4 &&
              offsetof(N_Light, constantAttenuation) == 18 * 4 &&
              offsetof(N_Light, linearAttenuation) == 19 * 4 &&
              offsetof(N_Light, quadraticAttenuation) == 20 * 4 &&
              offsetof(N_Light, specular) == GLX_LIGHT_SPECULAR * 4);
// One face's material in the LIGHTING block, as the lgi layer holds it
// (N_ATTR_FRONT_AMBIENT .. N_ATTR_FRONT_SPECULAR_INDEX, and the back's).
struct __GLXmaterialWords {
    ULONG ambient[4];
    ULONG diffuse[4];
    ULONG specular[4];
    ULONG emission[4];
    ULONG shininess;
    ULONG ambientIndex;
    ULONG diffuseIndex;
    ULONG specularIndex;
};
static_assert(sizeof(__GLXmaterialWords) == 20 * sizeof(ULONG));
// The LIGHTING block as stored: the colour-material code, shading, the light
// model, the two faces' materials, then the eight light records. Read and
// written through memcpy at these offsets (the block is a run of words).
struct __GLXlightingBlock {
    ULONG colourMaterialCode;  // N_ATTR_COLOUR_MATERIAL_CODE
    ULONG shade;               // N_ATTR_SHADE
    ULONG modelAmbient[4];     // N_ATTR_MODEL_AMBIENT
    ULONG viewer;              // N_ATTR_VIEWER
    ULONG twoSide;             // N_ATTR_TWO_SIDE
    __GLXmaterialWords front;
    __GLXmaterialWords back;
    N_Light lights[GLX_LIGHTS];
};
static_assert(offsetof(__GLXlightingBlock, front) == 8 * sizeof(ULONG) &&
              offsetof(__GLXlightingBlock, back) == 28 * sizeof(ULONG));
static_assert(offsetof(__GLXlightingBlock, lights) == GLX_LIGHT_FIRST * sizeof(ULONG));
static_assert(sizeof(__GLXlightingBlock) ==
              (GLX_LIGHT_FIRST + GLX_LIGHTS * GLX_LIGHT_WORDS) * sizeof(ULONG));
// Light i's record in a LIGHTING block (the block is a run of words:
// records are copied in and out), and storing one there.
inline N_Light __glXLightRecord(const ULONG* pwLighting, ULONG i) {
    N_Light rec;
    std::memcpy(&rec, pwLighting + GLX_LIGHT_FIRST + i * GLX_LIGHT_WORDS, sizeof rec);
    return rec;
}
inline void __glXStoreLightRecord(ULONG* pwLighting, ULONG i, const N_Light& rec) {
    std::memcpy(pwLighting + GLX_LIGHT_FIRST + i * GLX_LIGHT_WORDS, &rec, sizeof rec);
}
// VIEWPORT: depth range, the never-set flag, x, y, width, height.
#define GLX_VIEWPORT_NEAR 0u
#define GLX_VIEWPORT_FAR 1u
#define GLX_VIEWPORT_UNSET 2u
#define GLX_VIEWPORT_X 3u
#define GLX_VIEWPORT_Y 4u
#define GLX_VIEWPORT_WIDTH 5u
#define GLX_VIEWPORT_HEIGHT 6u
// TRANSFORM: matrix mode, then six clip-plane equations of four words.
#define GLX_TRANSFORM_MATRIX_MODE 0u
#define GLX_TRANSFORM_PLANES 1u
// COLOR_BUFFER: the draw buffer as buffer bits (N_ATTR_DRAW_BUFFER, word 15) and as
// its GL name (word 16), the colour write mask as four bytes (red,
// green, blue, alpha) in word 13, and the index write mask as the client
// gave it in word 17 (the lgi layer holds it cut to the format's index
// bits, which glGet must not answer): the words no lgi attribute holds.
#define GLX_COLOR_DRAW_BITS 15u
#define GLX_COLOR_DRAW_BUFFER 16u
#define GLX_COLOR_WRITE_MASK 13u
#define GLX_COLOR_INDEX_MASK 17u
// HINT: five hints; LIST: the list base.
#define GLX_HINTS 5u
#define GLX_LIST_BASE 0u
// TEXTURE: the coordinates s, t, r, q, nine words each: generation mode
// (lgi code, 1 at first), object plane, eye plane.
#define GLX_TEXGEN_WORDS 9u
#define GLX_TEXGEN_OBJECT_PLANE 1u
#define GLX_TEXGEN_EYE_PLANE 5u
struct __GLXtexGenRecord {
    ULONG mode;
    float objectPlane[4];
    float eyePlane[4];
};
static_assert(sizeof(__GLXtexGenRecord) == GLX_TEXGEN_WORDS * sizeof(ULONG));
static_assert(offsetof(__GLXtexGenRecord, objectPlane) == GLX_TEXGEN_OBJECT_PLANE * sizeof(ULONG) &&
              offsetof(__GLXtexGenRecord, eyePlane) == GLX_TEXGEN_EYE_PLANE * sizeof(ULONG));
// Coordinate c's record in a TEXTURE block (the block is a run of words:
// records are copied in and out), and storing one there.
inline __GLXtexGenRecord __glXTexGenRecord(const ULONG* pwTexture, ULONG c) {
    __GLXtexGenRecord rec;
    std::memcpy(&rec, pwTexture + c * GLX_TEXGEN_WORDS, sizeof rec);
    return rec;
}
inline void __glXStoreTexGenRecord(ULONG* pwTexture, ULONG c, const __GLXtexGenRecord& rec) {
    std::memcpy(pwTexture + c * GLX_TEXGEN_WORDS, &rec, sizeof rec);
}
// SCISSOR: the never-set flag, x, y, width, height.
#define GLX_SCISSOR_UNSET 0u
#define GLX_SCISSOR_X 1u
#define GLX_SCISSOR_Y 2u
#define GLX_SCISSOR_WIDTH 3u
#define GLX_SCISSOR_HEIGHT 4u
// EVAL: nine one-dimensional maps {components, order, u1, u2, control point
// of four}, nine two-dimensional maps {components, u order, v order, u1, u2,
// v1, v2, control point of four} with the GL defaults, then three grids {u1,
// u2, n}. The maps a client defines live in the evaluator record
// (eval/eval.h), as no attribute group holds them; the grids live here.
#define GLX_EVAL_MAPS 9u
#define GLX_EVAL_MAP1_WORDS 8u
#define GLX_EVAL_MAP2_WORDS 11u
#define GLX_EVAL_MAP2_FIRST (GLX_EVAL_MAPS * GLX_EVAL_MAP1_WORDS)
#define GLX_EVAL_GRID_FIRST (GLX_EVAL_MAP2_FIRST + GLX_EVAL_MAPS * GLX_EVAL_MAP2_WORDS)
#define GLX_EVAL_GRIDS 3u

// Buffer bits of the draw and read buffers.
#define GLX_BUFFER_FRONT_LEFT 0x1u
#define GLX_BUFFER_FRONT_RIGHT 0x2u
#define GLX_BUFFER_BACK_LEFT 0x4u
#define GLX_BUFFER_BACK_RIGHT 0x8u
// The values the draw and read buffers start with: GL_BACK for a
// double-buffered visual, GL_FRONT otherwise (GL_BACK is 0x405; 0x402 is
// GL_BACK_LEFT).
#define GLX_DRAW_FRONT 0x404u
#define GLX_DRAW_BACK 0x405u

// --- the context's GL state (glstate.cpp) -----------------------------------------------
// Byte size of each group's block, by group bit number.
extern const ULONG __glXGroupBlockSize[GLX_GROUPS];
// Creates the context's GLState with its defaults: 0, or GLX_BAD_ALLOC after
// freeing the blocks made. bDoubleBuffered chooses the draw and read buffer.
// The context's new lgi context is the current one; it learns the state's
// first values (and that separate triangles are separate faces).
ULONG __glXCreateGLState(GLContext* gc, BOOL bDoubleBuffered);
// Frees the blocks the mask names, then the record (and its auxiliary
// evaluator record when it has one).
void __glXFreeGLState(GLState* pgs, ULONG flMask);

// The lgi index write mask (N_ATTR_INDEX_MASK) of an IndexMask: the mask cut to
// the visual's index bits, in the upper half of a byte for a 4-bit format
// (0 on an RGBA visual). glGet answers the mask as given, which the
// COLOR_BUFFER block keeps (GLX_COLOR_INDEX_MASK).
ULONG __glXIndexWriteMask(const GLContext* gc, ULONG mask);
// The lgi buffer mask the context's state asks for (see glstate.cpp).
ULONG __glXBufferMask(const GLState* pgs, BOOL bDoubleBuffered, BOOL bStereo);
// The scissor region's box (__GLXbox, context/buffers.h) in window
// coordinates counted from the top, clamped to what a 16-bit box holds;
// FALSE when it is empty.
struct __GLXbox;
BOOL __glXScissorBox(LONG x, LONG y, LONG width, LONG height, LONG windowHeight, __GLXbox* pbox);
// Validation every request runs when it binds its context.
void __glXValidateOnBind(GLContext* gc);
// The same for a request's context after other threads held the lock at a
// yield point, when the context is still bound to a drawable.
void __glXValidateAfterYield(GLContext* gc);
// Validation before anything is drawn or read: the clip (scissor), the
// buffers, the viewport, as the dirty bits ask.
void __glXValidateDraw(GLContext* gc);

// --- saving and applying attribute groups (glstate_apply.cpp) ------------------------
// The savers (__GLXsaverFn, context/context.h) by group bit number: for
// glPushAttrib, and for copying between contexts.
extern const std::array<__GLXsaverFn, GLX_GROUPS> __glXPushSavers;
extern const std::array<__GLXsaverFn, GLX_GROUPS> __glXCopySavers;
// Sets the lgi attributes of every group of the mask that pgs holds, and
// the enables that belong to them, in the target lgi context (the
// context's own when null, which is made current again afterwards); the
// context's dirty bits say what must be worked out again.
void __glXApplyGroups(GLContext* gc, GLState* pgs, ULONG flMask, N_Context* pncTarget);

// --- what the groups' owners do for the GL state ----------------------------------------
// The lights, the matrix stacks and the textures stand above the GL state,
// whose validation and group restore hand their groups to them through
// these; each fills its own entries as the server loads.
struct __GLXstateHooks {
    // The lights (light/light.cpp): the eight light records handed to the
    // lgi layer, TRUE when done.
    struct {
        BOOL (*pfnPushLights)(GLContext* gc);
    } light;
    // The matrix stacks (matrix/matrix.cpp): the matrix mode set.
    struct {
        void (*pfnSetMatrixMode)(GLContext* gc, ULONG mode);
    } matrix;
    // The textures (texture/texture_requests.cpp): the coordinates'
    // generation sent from a TEXTURE block; the enabled dimension's levels
    // loaded into the board when it changed.
    struct {
        void (*pfnApplyTexGen)(GLContext* gc, const ULONG* pwTexture);
        void (*pfnValidateTexture)(GLContext* gc);
    } texture;
};
extern __GLXstateHooks __glXStateHooks;
