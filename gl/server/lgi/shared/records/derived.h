// What validation derives and the context keeps: the buffers, masks, culling,
// colour conversion, texture-coordinate generation and sampling blocks of
// state validation (3d/validate/validate.h), and the prepared lights, scene
// colours and specular tables of lighting validation
// (3d/validate/lightval.h). The vertex stages, the render functions and the
// software paths read them.
#pragma once

#include "lgi.h"

// --- state validation ------------------------------------------------------------------------
constexpr ULONG N_DRAW_BUFFERS_MAX = 4;

// The texture-coordinate generation block: the four coordinates' modes and
// planes as the vertex stages use them.
struct N_TexGen {
    ULONG mode[4];
    float plane[4][4];
    ULONG none;  // no coordinate is generated
};

// The sampling block of the bound texture.
struct N_TexSampling {
    float envColour[4];
    ULONG mipmap;         // mipmapped minification in force
    ULONG betweenLevels;  // blends between two levels (filter codes 3 and 5)
    ULONG minFilter;      // the codes in force (0-5)
    ULONG magFilter;
    ULONG minSampler;     // entries of the six-entry filter table
    ULONG magSampler;
    ULONG envFunction;    // entry of the four-entry environment table, or N_TEXENV_FOG
    ULONG envHwColour;    // the environment colour as a hardware colour word
    float switchOver;
    LONG limits[4];       // 1/16 texel: the texture's width and height, then the coordinates' offsets
    ULONG pointSample;
    ULONG samplerInForce; // the entry the software texture path samples with (the level choice sets it)
};
constexpr ULONG N_TEXENV_FOG = 4;  // the fog-aware environment function


// The colour conversion: scales from float colours to pixels, the
// converter and per-run colour stage in force.
enum : ULONG {
    N_CONVERT_NONE = 0,
    N_CONVERT_RGBA = 1,    // RGBA to hardware
    N_CONVERT_INDEX8 = 2,  // colour index through the 8-bit map
    N_CONVERT_INDEX4 = 3,  // the 4-bit map
    N_CONVERT_INDEX1 = 4,  // one bit
};
struct N_ColourConversion {
    float scale[3];       // red premultiplied by 65536, green by 256
    // Added to each channel after the scale, in the channel's own units: at
    // 8 bits a pixel red 32 (one 3-bit step), because the 8-bit palette
    // shows red 0 to 255 at red steps 1 to 6 (steps 0 and 7 are the system
    // colours' black), as the texture conversion places red too.
    float offset[3];
    float reciprocal[3];
    ULONG channelMask[3];
    ULONG channelShift[3];
    ULONG converter;      // N_CONVERT_..., also the per-run colour stage's form
    ULONG hwColour;       // the current colour (or index) as the hardware colour word
    ULONG blend8;         // 8-bit blending with a factor pair the per-run stage handles
};

// Dither tables (256 bytes each) the validation selects.
enum : ULONG {
    N_DITHER_NEUTRAL = 0,
    N_DITHER_INDEX8 = 1,
    N_DITHER_RGB8 = 2,
    N_DITHER_RGB16 = 3,
};

// Entries of the stencil-operation slot table: operation codes of the
// software stencil operations (0-5), or the programmer-error report.
constexpr ULONG N_STENCIL_SLOT_ERROR = 0xFFFFFFFFu;
constexpr ULONG N_STENCIL_OP_LAST = 5;

// The eye-coordinate and normal stages the pipe builder inserts.
enum : ULONG {
    N_EYE_STAGE_NONE = 0,
    N_EYE_STAGE_AFFINE = 1,
    N_EYE_STAGE_GENERAL = 2,
};
enum : ULONG {
    N_NORMAL_STAGE_NONE = 0,
    N_NORMAL_STAGE_PLAIN = 1,      // the normal transform
    N_NORMAL_STAGE_NORMALISE = 2,  // transform and normalise
    N_NORMAL_STAGE_RESCALE = 3,    // rescale (model-space lighting from arrays)
};

struct N_Derived {
    // Steps run by the last validation: bit k for row k of gaNValidateRows.
    ULONG stepsRun;
    // Attributes 80-82 at the last validation (the first comparison fails).
    ULONG savedShade[3];

    // Buffers: draw colour buffers and their alpha buffers (slots, -1 none),
    // the read buffer.
    ULONG cDrawBuffers;
    LONG drawSlots[N_DRAW_BUFFERS_MAX];
    LONG alphaSlots[N_DRAW_BUFFERS_MAX];
    LONG readSlot;

    // The back faces' enable-flag word (the front one is N_Context.enableWord).
    ULONG enableBack;

    // Write masks and their complements.
    ULONG colourMask, colourMaskNot;
    ULONG alphaMask, alphaMaskNot;
    ULONG depthMask, depthMaskNot;
    ULONG stencilMask, stencilMaskNot;

    // Culling: two-sided, the two cull flags, the winding flag, and the four
    // attributes (46-49) they came from.
    ULONG twoSided;
    ULONG cullFront, cullBack;
    ULONG windingCw;
    ULONG savedCull[4];
    ULONG cullValid;  // savedCull holds a validation's values

    N_ColourConversion colour;
    N_TexGen texGen;
    N_TexSampling tex;
    ULONG stencilSlots[4];
    ULONG ditherTable;

    // Linear fog: start and end in the fog factor's depth measure.
    float fogStart;
    float fogEnd;

    ULONG spanMask;    // 15 with polygon smooth

    // Primitive transform set-up.
    ULONG transformMode;  // 1: rotation with uniform scale, lighting in model space
    ULONG eyeStage;       // N_EYE_STAGE_...
    ULONG normalStage;    // N_NORMAL_STAGE_...
    // 1 while the transform set-up's results stand as _NPrimTransformSetup
    // last made them: anything else that writes them clears it.
    ULONG transformSetupStands;
    // 1 from a store of the current colour that applied colour material,
    // validated lighting and converted the colour itself, with the colour
    // state validated, until the next validation or another store that
    // marks anything dirty.
    ULONG colourStoreValidated;

    // Per-primitive set-up.
    ULONG lineState[3];
    ULONG vertexStep;         // also the common data's vertices from face to face
    ULONG firstVertexOffset;  // in vertices (the strip stages multiply by the vertex size)
    ULONG lightStage[11];     // the lighting stage chosen for each kind 61-71 (N_LIGHT_STAGE_...)

    // Polygon stipple: the pattern as the board takes it (rows last first,
    // bits reversed), and whether the scratch pixmap holds it.
    ULONG stipple[32];
    ULONG stippleReady;
    // The window alignment the pixmap holds it at: xa | ya << 8.
    ULONG stippleAlign;
};

// --- lighting validation ---------------------------------------------------------------------
// A light prepared for the lighting stages. The copy of the source record
// differs from it: the spot direction is negated and normalised, the
// cut-off is its cosine (-1.0 for no spot), a directional light's position
// is its unit direction, the linear and quadratic attenuation are scaled by
// the context's distance scale (s and s squared). With model-space lighting
// the vectors are carried into model space.
struct N_PreparedLight {
    float work[17];        // per-vertex working values of the lighting stages
    float attenuation;     // the constant attenuation, -1.0 when it is exactly (1, 0, 0)
    N_Light light;
    N_PreparedLight* next; // the next enabled light, or null
    // Products of the light's colours with the materials, front [0] and
    // back [1]: ambient, diffuse, specular (r, g, b, 0).
    float product[2][3][4];
    // Colour-index mode: the diffuse and specular index materials times the
    // light's first diffuse component, front [0] and back [1].
    float indexProduct[2][2];
};

// Light type codes of a light record's control word: type 1 is prepared
// but not listed; spot directions of types 1 and 3 and positions of types 1
// and 2 stay in eye space. The GL layer's lights carry another code: lit,
// with both vectors carried.
enum : ULONG {
    N_LIGHT_TYPE_UNLISTED = 1,
    N_LIGHT_TYPE_EYE_POSITION = 2,
    N_LIGHT_TYPE_EYE_SPOT = 3,
};

// The specular term (n.h)^shininess by table: GL's value for every
// shininess 0-128 within N_SPEC_TOLERANCE for n.h in [0, 1] (below 0 as 0,
// above 1 as 1).
constexpr ULONG N_SPEC_STEPS = 2048;
constexpr float N_SPEC_TOLERANCE = 1.0f / 1024.0f;
struct N_SpecTable {
    ULONG shininessBits;  // the shininess the table was built for (its float bits)
    ULONG built;
    float value[N_SPEC_STEPS + 1];
};

struct N_Lighting {
    N_PreparedLight* pHead;   // the enabled-light list
    ULONG cListed;
    ULONG allSimple;          // no spot light and no positional light
    float modelAmbient[4];    // N_ATTR_MODEL_AMBIENT at the last list build
    float viewer[4];          // V: eye or model space
    float half[3];            // H = V / 2
    ULONG localViewer;
    float distanceScale;      // s of the attenuation (the modelview's scale in model space)
    // Per face (front [0], back [1]).
    ULONG specIndex[2];       // shininess / 2, truncated, at most 32
    float scene[2][4];        // emission + light-model ambient x material ambient
    N_SpecTable spec[2];
};
