// The pipes' own numbers and the batch as the stages hand it on: stage
// numbers, primitive codes, a pipe's mode-word and format bits, stage lists,
// the window coordinates a stage may draw, and the face-run list with the
// faces and provoking vertices of the polygonal kinds. The pipes (3d/pipes/)
// build and run the stages; the render functions and software stages
// below them read the batch by these.
#pragma once

#include "context.h"

// Stage numbers: the slots of N_StageTable and of every pipe.
enum N_StageId : ULONG {
    N_STAGE_HEAD = 0,             // pipe word 0: the first stage
    N_STAGE_WRITE_BACK = 2,       // per-vertex attributes made current (format bit 28)
    N_STAGE_EDGE_GATHER = 3,      // edge flags of the strip into word 176
    N_STAGE_STEREO_HEAD = 4,      // both eyes
    N_STAGE_POSITION = 7,         // transform, window coordinates, outcodes
    N_STAGE_EYE = 8,              // eye-space positions
    N_STAGE_LIGHT = 9,
    N_STAGE_ARRAY = 10,           // texture-coordinate transform
    N_STAGE_FACING = 11,          // facing test of polygon lists
    N_STAGE_VERTEX = 14,          // per-kind vertex stage (dispatch word 8)
    N_STAGE_STRIPS = 15,          // strip runner
    N_STAGE_SELECT = 16,
    N_STAGE_FOG = 18,
    N_STAGE_FEEDBACK = 20,
    N_STAGE_STEREO_HALVES = 23,
    N_STAGE_RECTANGLES = 24,
    N_STAGE_RENDER = 25,          // the render function, or the software raster stage
    N_STAGE_STIPPLE_RESET = 27,
    N_STAGE_WIDE_LINE = 28,
    N_STAGE_FLOAT_COLOUR = 29,
    N_STAGE_COLOUR_CONVERT = 30,
    N_STAGE_WHOLE_FETCH = 32,     // alternative vertex path: positions only
    N_STAGE_CLIP_TEST = 33,
    N_STAGE_PROJECT = 34,         // alternative vertex path: window coordinates, outcodes
    N_STAGE_TEXCOORD = 35,
    N_STAGE_COLOUR_MATERIAL = 37,
    N_STAGE_SW_TEXTURE = 38,
    N_STAGE_POLYGON_RASTER = 63,
    N_STAGE_SPAN_RASTER = 65,
    N_STAGE_PIXEL_PATH = 70,
    N_STAGE_READ_ALPHA_STENCIL = 74,
    N_STAGE_READ_DEPTH = 76,      // the destination depth of a pixel rectangle's span
    N_STAGE_SPAN_COLOUR = 79,
    N_STAGE_SPAN_FILL = 86,
    N_STAGE_ALPHA_TEST = 87,
    N_STAGE_STENCIL_TEST = 88,
    N_STAGE_STENCIL_UPDATE = 89,
    N_STAGE_DEPTH_TEST = 90,
    N_STAGE_BLEND = 91,
    N_STAGE_DITHER_PACK = 94,
    N_STAGE_LOGIC_OP = 95,
    N_STAGE_WRITE_COLOUR = 97,
    N_STAGE_WRITE_STENCIL = 100,
    N_STAGE_EMPTY = 110,
    N_STAGE_END = 111,            // the empty stage that ends every chain
};

// Primitive codes (N_PrimKind) the pipes know.
enum : ULONG {
    N_PRIM_DRAW_PIXELS = 57,
    N_PRIM_COPY_PIXELS = 59,
    N_PRIM_FIRST_DISPATCH = 61,
    N_PRIM_RASTER_POS = 62,
    N_PRIM_POINTS = 63,
    N_PRIM_LINE_STRIP = 64,
    N_PRIM_LINES = 65,
    N_PRIM_POLYGON = 66,
    N_PRIM_TRIANGLES = 67,
    N_PRIM_QUADS = 68,
    N_PRIM_FAN = 69,
    N_PRIM_TRI_STRIP = 70,
    N_PRIM_QUAD_STRIP = 71,
};

// Mode-word bits of a pipe (word 125): it starts as a copy of the context's
// enable word (KZ_EN_..., context.h), whose bits keep their
// meaning here, and the pipe builder gives bits 0x2, 0x10, 0x100 and
// 0x200000 the pipe's own.
enum : ULONG {
    N_MODE_FRAGMENTS = KZ_EN_DRAW,
    N_MODE_WIDE_LINES = 0x2,
    N_MODE_PIXEL_PATH = 0x100,
    N_MODE_DEPTH_TEST = KZ_EN_DEPTH,  // the depth test is on, over a depth buffer
    N_MODE_TEXTURE = KZ_EN_TEXTURE,
    N_MODE_STENCIL = KZ_EN_STENCIL,
    N_MODE_BLEND = KZ_EN_BLEND,
    N_MODE_ALPHA_TEST = KZ_EN_ALPHA_TEST,
    N_MODE_POLY_POINT = KZ_EN_POLY_POINT,
    N_MODE_SPAN_FILL = KZ_EN_STIPPLED_FILL,
    N_MODE_POLY_LINE_VERTEX = KZ_EN_POLY_LINE,
    N_MODE_POLY_LINE_PRIM = 0x200000,
    N_MODE_POLY_LINE = N_MODE_POLY_LINE_VERTEX | N_MODE_POLY_LINE_PRIM,
    N_MODE_STIPPLE = KZ_EN_LINE_STIPPLE,
    N_MODE_LOGIC_OP = KZ_EN_LOGIC_OP,
};

// Vertex-format bits the pipes read besides those of lgi.h.
enum : ULONG {
    N_FMT_PER_PRIM = 0x3,
    N_FMT_COLOURS = 0x60,
    N_FMT_FRONT_EMISSION = 0x800,
    N_FMT_FRONT_AMBIENT = 0x1000,
    N_FMT_FRONT_DIFFUSE = 0x2000,
    N_FMT_FRONT_SPECULAR = 0x4000,
    N_FMT_FRONT_SHININESS = 0x8000,
    N_FMT_BACK_EMISSION = 0x10000,
    N_FMT_BACK_SHININESS = 0x100000,
    N_FMT_MATERIALS = 0x07FFF800,
};

// --- stage lists ---------------------------------------------------------------------------
constexpr ULONG N_STAGE_LIST_MAX = 64;
// A list of stage numbers, first entry 0 (pipe word 0).
struct N_StageList {
    ULONG c = 0;
    ULONG stages[N_STAGE_LIST_MAX];
    void Add(ULONG k) {
        if (c < N_STAGE_LIST_MAX) stages[c++] = k;
    }
};

// --- window coordinates --------------------------------------------------------------------
constexpr LONG N_WINDOW_INDEFINITE = static_cast<LONG>(0x80000000u);
// Window x and y no view volume produces: beyond 2^24 pixels of the origin.
// Their 28.4 form (sixteenths, 2^28 at most) and the sums, differences and
// products of two differences the render functions and the span
// rasteriser take of them all fit their integer words.
constexpr LONG N_WINDOW_FAR_PIXELS = LONG{1} << 24;
// Whether a vertex's window coordinates (x, y, z; x and y in sixteenths
// when bSixteenths) may be drawn: none is the indefinite value (a NaN or
// infinite coordinate) and x and y lie within N_WINDOW_FAR_PIXELS. Every
// render function and software stage asks it of each vertex before its
// coordinates become 28.4 or fixed-point words, and draws no primitive
// with a vertex that fails; the batch's other primitives are drawn.
inline bool _NWindowDrawable(const LONG* win, bool bSixteenths) {
    const LONG lim = bSixteenths ? N_WINDOW_FAR_PIXELS * 16 : N_WINDOW_FAR_PIXELS;
    return win[0] >= -lim && win[0] <= lim && win[1] >= -lim && win[1] <= lim && win[2] != N_WINDOW_INDEFINITE;
}

// --- face runs -------------------------------------------------------------------------------
// A word of the face-run list (CommonPipeData pFaceRuns) as the face-culling
// stage writes it: the 16-bit pair (code, face count), code in the low half.
// Codes: 1 first facing, 2 second facing, 4 faces to skip; a count of 0 ends
// the list.
constexpr ULONG N_FACE_RUN(ULONG code, ULONG count) { return (code & 0xFFFFu) | (count << 16); }
constexpr ULONG N_RUN_FIRST = 1, N_RUN_SECOND = 2, N_RUN_SKIP = 4;
// Room of the work buffers the strip fill reads: face-run words and 20-byte
// colour entries.
constexpr ULONG N_FACE_RUN_WORDS = 1026;

// Reads a face-run list face by face, in the order the culling stage wrote
// it; faces past the list's end count as drawn (first facing).
class N_FaceRunReader {
  public:
    explicit N_FaceRunReader(const ULONG* pRuns) : p_(pRuns), left_(pRuns != nullptr ? pRuns[0] >> 16 : 0) {}
    ULONG Next() {
        while (left_ == 0) {
            if (p_ == nullptr || (p_[r_] >> 16) == 0 || r_ + 1 >= N_FACE_RUN_WORDS) return N_RUN_FIRST;
            left_ = p_[++r_] >> 16;
        }
        --left_;
        return p_[r_] & 0xFFFFu;
    }

  private:
    const ULONG* p_;
    ULONG r_ = 0;
    ULONG left_;
};

// The faces n vertices of a polygonal kind make (a polygon: its fan's
// triangles), and the vertices of face f in drawing order, each keeping the
// primitive's winding (odd strip triangles have their first two swapped)
// unless bWinding is false (a strip's faces then in the strip's own order,
// as the outline and fill walks take them); answers the face's vertex count.
inline ULONG _NFaceCount(ULONG code, ULONG n) {
    switch (code) {
        case N_PRIM_TRIANGLES: return n / 3;
        case N_PRIM_QUADS: return n / 4;
        case N_PRIM_QUAD_STRIP: return n >= 4 ? (n - 2) / 2 : 0;
        default: return n > 2 ? n - 2 : 0;  // polygon, fan, triangle strip
    }
}
inline ULONG _NFaceVertices(ULONG code, ULONG f, ULONG* v, bool bWinding = true) {
    switch (code) {
        case N_PRIM_TRIANGLES: v[0] = 3 * f, v[1] = 3 * f + 1, v[2] = 3 * f + 2; return 3;
        case N_PRIM_QUADS: v[0] = 4 * f, v[1] = 4 * f + 1, v[2] = 4 * f + 2, v[3] = 4 * f + 3; return 4;
        case N_PRIM_QUAD_STRIP: v[0] = 2 * f, v[1] = 2 * f + 1, v[2] = 2 * f + 3, v[3] = 2 * f + 2; return 4;
        case N_PRIM_TRI_STRIP:
            v[0] = (f & 1) && bWinding ? f + 1 : f, v[1] = (f & 1) && bWinding ? f : f + 1, v[2] = f + 2;
            return 3;
        default: v[0] = 0, v[1] = f + 1, v[2] = f + 2; return 3;  // polygon, fan
    }
}
// The vertex whose colour face f of a flat-shaded primitive takes: the
// polygon's first, else the face's last in GL's order.
inline ULONG _NProvokingVertex(ULONG code, ULONG f) {
    switch (code) {
        case N_PRIM_POLYGON: return 0;
        case N_PRIM_TRIANGLES: return 3 * f + 2;
        case N_PRIM_QUADS: return 4 * f + 3;
        case N_PRIM_QUAD_STRIP: return 2 * f + 3;
        default: return f + 2;  // fan, triangle strip
    }
}
constexpr ULONG N_COLOUR_ENTRIES = 1026;
