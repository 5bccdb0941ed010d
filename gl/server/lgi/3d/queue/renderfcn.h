// Render-function selection and the render functions' slots. A render
// function is the hardware stage 25 of a pipe that the selectors of points,
// lines and polygons install when the micro-code generator built a render
// program for the state; the software path's raster and span stages take
// slots too. The slots, their functions and the names reports give them are
// the rows of renderfcn.def: the enum and the declarations below, and the
// table of names and functions (renderfcn.cpp), are made from those rows.
//
// Every render function is called as stage 25 with (context, pipe): it draws
// the batch the vertex part prepared in the pipe's CommonPipeData (window
// coordinates, colours, outcodes, strips and face runs) with the render
// program in the current hardware record, writes its packets through the
// queue glue (shared/frame/queue.h), and calls pipe->next[25] when done.
// While the context's secondHalf word is set it adds the drawing area's
// height to the y of every vertex it sends. The layout code (dataAttr 0-20)
// of the program says which words each vertex carries.
//
// The selectors choose by rows (kind, layout code, conditions) -> slot, one
// table per selector (select_render.cpp, select_sw.cpp); the first row that
// matches wins.
#pragma once

#include <cstddef>

#include "3d/pipes/pipes.h"

struct kzRenderProg;

// --- the slots -----------------------------------------------------------------------------
enum N_RenderSlot : ULONG {
    N_RF_NONE,  // no render function: the selector answers null
#define N_RENDER_FN(slot, fn) slot,
#define N_RENDER_FN_OF(slot, name, fn) slot,
#define N_RENDER_MISSING(slot, name) slot,
#include "renderfcn.def"
#undef N_RENDER_FN
#undef N_RENDER_FN_OF
#undef N_RENDER_MISSING
    N_RF_COUNT,
    // The slots taken by code: the first and the last of each run.
    N_SPAN_ALPHA_TEST = N_SPAN_ALPHA_TEST_NEVER,
    N_SPAN_ALPHA_TEST_LAST = N_SPAN_ALPHA_TEST_ALWAYS,
    N_SPAN_DEPTH_TEST = N_SPAN_DEPTH_TEST_NEVER,
    N_SPAN_DEPTH_TEST_LAST = N_SPAN_DEPTH_TEST_ALWAYS,
    N_SPAN_LOGIC_OP = N_SPAN_LOGIC_OP_CLEAR,
    N_SPAN_LOGIC_OP_LAST = N_SPAN_LOGIC_OP_REVERSE_DIFFERENCE,
};

// The render functions the rows declare.
#define N_RENDER_FN(slot, fn) void fn(N_Context* pctx, N_Pipe* pipe);
#define N_RENDER_FN_OF(slot, name, fn)
#define N_RENDER_MISSING(slot, name)
#include "renderfcn.def"
#undef N_RENDER_FN
#undef N_RENDER_FN_OF
#undef N_RENDER_MISSING

// The render function of a slot (never null but for N_RF_NONE).
N_StageFn _NRenderFcn(ULONG slot);
// The slot's function name, for reports.
const char* _NRenderFcnName(ULONG slot);

// --- the selectors (select_render.cpp) -------------------------------------------------------
// The selectors of the dispatch records: each writes the record's status (2
// hardware, -7 software) and answers the render function, or null.
N_StageFn _NValPointPipeRenderFcn(N_Context* pctx, N_Pipe* pipe);
N_StageFn _NValPLinePipeRenderFcn(N_Context* pctx, N_Pipe* pipe);
N_StageFn _NValTriPipeRenderFcn(N_Context* pctx, N_Pipe* pipe);
// The render program of a pixel transfer (kind 57-60, lgi format code) in
// the standard slot; the pipe's mode word and span give the hand-written
// program of draw and copy when the generator has none. (Stage 102 of the
// pixel paths is a render function of kz2/render/kzrects.h.)
void _NValPixelProgram(N_Context* pctx, N_Pipe* pipe, ULONG kind, ULONG format);
// Whether the program must carry alpha for the format (points and polygons).
ULONG _NNeedsAlpha(N_Context* pctx, ULONG format);
// Builds the plain single-pixel program (colour, alpha when the format
// needs it) into the pipe's program slot: the program the software colour
// write heads its packets with. The pipe set-up calls it whenever a
// selected pipe draws through the software stages. Answers whether the
// program was built.
bool _NValSoftwareProgram(N_Context* pctx, N_Pipe* pipe);

// --- the software stages (select_sw.cpp) ------------------------------------------------------
// The raster stage of a code (stage 25 without a render function).
N_StageFn _NSwRasterStage(N_Context* pctx, N_Pipe* pipe, ULONG code);
// The polygon software stages (63, 65, 79, 86) of a code.
void _NValPgonSwStages(N_Context* pctx, N_Pipe* pipe, ULONG code);
// The stipple, colour and pixel span stages of the line and pixel pipes.
void _NValLineSpanStages(N_Context* pctx, N_Pipe* pipe);
void _NValPixelSpanStages(N_Context* pctx, N_Pipe* pipe);
// The fragment stage choice (with a dispatch record: stages 11 and 14 too).
void _NValPixelOps(N_Context* pctx, N_PrimDispatch* pd);

// --- selection rows -----------------------------------------------------------------------
// What a selector knows of the state when it chooses, as bits a row asks
// to be set or clear.
enum : ULONG {
    N_SEL_WIDE = 0x1,         // wider than the thin form (points 1.5, lines 1.0)
    N_SEL_AA = 0x2,           // antialiased lines
    N_SEL_STIPPLE = 0x4,      // stippled lines
    N_SEL_ALPHA = 0x8,        // the program carries alpha
    N_SEL_HEAVY = 0x10,       // alpha, wide or stippled
    N_SEL_LIST = 0x20,        // a line strip drawn as one list
    N_SEL_PER_VERTEX = 0x40,  // a colour per vertex
    N_SEL_SHADED = 0x80,      // the shaded constant-colour request
    N_SEL_ENABLES = 0x100,    // the enable word has 0x10 or 0x800 (depth or stencil work)
    N_SEL_ONE_QUEUE = 0x200,  // the board draws through one queue
    N_SEL_POLY_POINT = 0x400, // polygon mode point
    N_SEL_POLY_LINE = 0x800,  // polygon mode line
    N_SEL_TEXTURED = 0x1000,  // texturing
    N_SEL_TEX_OPT = 0x2000,   // one textured pass on a board of one rasterizer
    // The software path's conditions.
    N_SEL_SMOOTH_POINT = 0x4000,   // mode bit 27: antialiased points
    N_SEL_INDEX = 0x8000,          // colour-index mode
    N_SEL_ATTR_LINE = 0x10000,     // lines with texture, mode bits 0x8A or a colour per vertex
    N_SEL_AA_LINE = 0x20000,       // mode bit 28: antialiased lines
    N_SEL_DEPTH_LINE = 0x40000,    // mode bit 4 (depth test): lines whose fragments need depth (the depth-stepping stage)
    N_SEL_VERTEX_FORM = 0x80000,   // pipe word 118: outlines walked per vertex
};

// Kinds and layouts a row serves, as bit masks.
constexpr ULONG N_KIND(ULONG kind) { return 1u << (kind - N_PRIM_FIRST_DISPATCH); }
constexpr ULONG N_LAYOUT(ULONG d) { return 1u << d; }
constexpr ULONG N_ANY = 0xFFFFFFFFu;

struct N_SelectRow {
    ULONG kinds;    // N_KIND bits
    ULONG layouts;  // N_LAYOUT bits of the program's dataAttr
    ULONG set;      // N_SEL_ bits that must be set
    ULONG clear;    // and that must be clear
    ULONG slot;     // N_RenderSlot
};

// The slot of the first row that serves the kind, layout and conditions, or
// N_RF_NONE.
ULONG _NSelectSlot(const N_SelectRow* rows, std::size_t cRows, ULONG kind, ULONG layout, ULONG conditions);

// --- the render micro-code generator ----------------------------------------------------
// Builds the render program for the current fragment state into a program
// slot: flags, second flags, the requested layout and the texture pass
// (0-4). Answers non-zero on success; the slot's dataAttr is then valid.
typedef ULONG (*N_BuildProgramFn)(N_HwRecord* phw, kzRenderProg* prog, ULONG flags, ULONG flags2, ULONG request,
                                  ULONG pass);
// What the selectors call: kz2_ConstructKzUcode.
extern N_BuildProgramFn gpfnNBuildProgram;
