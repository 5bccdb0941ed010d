// Pipelines: the stage table, the pipes linked from lists of stage numbers,
// the per-primitive set-up, batch splitting, and the vertex stages of this
// layer (transform, clip test).
//
// A stage is called with (context, pipe); stage k, when done, calls
// pipe->next[k] with the same two arguments. A pipe holds its own copied
// links: no stage reads the process-wide table while it runs.
#pragma once

#include "comutil/debug.h"
#include "shared/frame/numbers.h"
#include "shared/records/arena.h"
#include "shared/records/pipe.h"

// --- the stage table (stagetable.cpp) ----------------------------------------------------
// Fills N_StageTable: the empty stage everywhere, then the fixed stages.
void _NInitStageTable(void);
// The name of a stage slot, for reports ("position", "render", ...).
const char* _NStageName(ULONG stage);
// The stage of a slot whose function is not built yet: it says so
// ("lgi stage <n> (<name>): not available yet") and calls nothing, so
// nothing is drawn from a half-built pipe.
N_StageFn _NStageMissing(ULONG stage);
// For each position i from first to count - 2: pipe->next[list[i]] =
// N_StageTable[list[i + 1]]. Answers the last stage number linked
// (count - 1 when nothing is linked).
ULONG _NLinkPipe(N_Context* pctx, N_Pipe* pipe, ULONG first, ULONG count, const ULONG* list);

// --- set-up (pipes.cpp) ---------------------------------------------------------------------
// Sets up the context's pipeline blocks and its per-kind dispatch records.
void _NInitPipeBlocks(N_Context* pctx);
void _NInitPrimPipes(N_Context* pctx);
// Validate-then-draw entry of the pixel, bitmap and raster paths (57-62).
void _NValidateAndDraw(N_Context* pctx, void* pvSpan, ULONG code, ULONG format);
// The stage list of a pipe for the context's state, the code and format
// (the pipe's mode word already adjusted); installs the per-primitive
// stages it lists in N_StageTable.
void _NBuildStageList(N_Context* pctx, N_Pipe* pipe, ULONG code, ULONG format, N_StageList* pList);
// Per-primitive set-up: sources, face records, mode words and both pipes'
// links for the code and format.
void _NValPrimPipe(N_Context* pctx, N_Pipe* pipe, ULONG code, ULONG format);
// Keeps the block's set-up for a primitive drawn after flWhy's dirty bits
// where a new set-up would make the same: nothing but the current colour
// changed, the latest set-up of all was this block's, for this code and
// format, and it set up polygons from per-vertex colours (so not in colour
// index mode) without texturing, through stages that leave what it made as
// it is, with the same current alpha: the rest of the colour such a set-up
// does not read. The sources, which follow each call's vertices, are set
// again. Answers whether it kept the set-up.
bool _NKeepPrimPipe(N_Context* pctx, N_Pipe* pipe, ULONG code, ULONG format, ULONG flWhy);
// Runs a primitive of more vertices than its batch size in batches, each
// later batch repeating the vertices its kind carries over.
void _NRunBatches(N_Context* pctx, N_Pipe* pipe);
// Per-primitive values of a code: batch size, vertices of one basic
// primitive, vertices carried over.
ULONG _NBatchSize(ULONG code);
ULONG _NBasicVertices(ULONG code);
ULONG _NCarriedVertices(ULONG code);
// The face count of a polygonal kind for *pn vertices, *pn cut to whole
// faces where the kind needs it.
ULONG _NPrimFaceCount(ULONG kind, ULONG* pn);

// Fixed stages of the pipes.
void _NStageWriteBack(N_Context* pctx, N_Pipe* pipe);     // 2
void _NStageEdgeGather(N_Context* pctx, N_Pipe* pipe);    // 3
void _NStageSelect(N_Context* pctx, N_Pipe* pipe);        // 16
void _NStageClipTest(N_Context* pctx, N_Pipe* pipe);      // 33

// --- transform stages (xform.cpp) -----------------------------------------------------------
// Stage 7 forms.
void _NXformPos2(N_Context* pctx, N_Pipe* pipe);
void _NXformPos3Render(N_Context* pctx, N_Pipe* pipe);
void _NXformPos3RenderAffine(N_Context* pctx, N_Pipe* pipe);
void _NXformPos3Select(N_Context* pctx, N_Pipe* pipe);
void _NXformPos3SelectAffine(N_Context* pctx, N_Pipe* pipe);
void _NXformPos4(N_Context* pctx, N_Pipe* pipe);
// The two- and four-component forms drawing into whole pixels: truncated
// toward zero, as the three-component render forms are.
void _NXformPos2Whole(N_Context* pctx, N_Pipe* pipe);
void _NXformPos4Whole(N_Context* pctx, N_Pipe* pipe);
// Stage 8 forms (eye-space positions by the pipeline's modelview).
void _NEyePos2(N_Context* pctx, N_Pipe* pipe);
void _NEyePos3(N_Context* pctx, N_Pipe* pipe);
void _NEyePos4(N_Context* pctx, N_Pipe* pipe);
// Stage 32 forms and stage 34 (the alternative vertex path).
void _NWholeFetch2(N_Context* pctx, N_Pipe* pipe);
void _NWholeFetch3(N_Context* pctx, N_Pipe* pipe);
void _NWholeFetch4(N_Context* pctx, N_Pipe* pipe);
void _NStageProject(N_Context* pctx, N_Pipe* pipe);
// The stage-7 form for a format and the context's mode and affine flag (and,
// drawing, the board's position units).
N_StageFn _NPositionStage(N_Context* pctx, ULONG format);
N_StageFn _NEyeStage(N_Context* pctx, ULONG format);
N_StageFn _NWholeFetchStage(ULONG format);

// Window coordinate of a projected value: truncated toward zero (render
// forms) or rounded to nearest (the others); NaN and values outside the
// 32-bit range give the integer-indefinite 0x80000000.
LONG _NWindowTrunc(float f);
LONG _NWindowRound(float f);
// The outcode of a homogeneous vertex against the context's bounds (63 for
// w = 0), and of a vertex already divided by w.
ULONG _NClipOutcode(const N_Context* pctx, const float* v);
ULONG _NClipOutcodeW1(const N_Context* pctx, const float* v);

// --- primitive paths and clippers (clip.cpp) --------------------------------------------------
// The primitive paths of the dispatch records (stage 15 runs one a strip)
// and the user-plane clipping paths that stand in for them while user clip
// planes are in force.
void _NPointPath(N_Context* pctx, N_Pipe* pipe);
void _NLineStripPath(N_Context* pctx, N_Pipe* pipe);
void _NLinesPath(N_Context* pctx, N_Pipe* pipe);
void _NFanPath(N_Context* pctx, N_Pipe* pipe);
void _NTriListPath(N_Context* pctx, N_Pipe* pipe);
void _NQuadListPath(N_Context* pctx, N_Pipe* pipe);
void _NStripPath(N_Context* pctx, N_Pipe* pipe);
void _NQuadStripPath(N_Context* pctx, N_Pipe* pipe);
void _NPointClip(N_Context* pctx, N_Pipe* pipe);
void _NLineClip(N_Context* pctx, N_Pipe* pipe);
void _NPolygonClip(N_Context* pctx, N_Pipe* pipe);
void _NTriangleClip(N_Context* pctx, N_Pipe* pipe);
void _NQuadClip(N_Context* pctx, N_Pipe* pipe);
void _NFanClip(N_Context* pctx, N_Pipe* pipe);
void _NQuadStripClip(N_Context* pctx, N_Pipe* pipe);

// --- user clip planes (clipplanes.cpp) ---------------------------------------------------------
// Rebuilds the plane-0 rotation pair from an eye-space plane.
void _NBuildPlaneRotation(const float* pfPlane, N_PlaneRotation* pRot);

// --- lights (lights.cpp) -----------------------------------------------------------------------
// Makes an array of the context hold c elements of cbEach bytes: 1 when it
// already does, 2 when new storage replaced it (the old contents are gone),
// 0 when storage cannot be had (the old array stays).
ULONG _NGrowArray(void** ppv, ULONG* pcCapacity, ULONG c, std::size_t cbEach);

// --- matrices (matrix.cpp) ---------------------------------------------------------------------
// out = a x b (row i of a times the columns of b); out may be a or b.
void _NMatMul4(const float* a, const float* b, float* out);
// Inverts m into out by Gauss-Jordan elimination with partial pivoting: 1,
// or 0 when m has no inverse (a zero pivot, or values that are not finite);
// out is then the identity.
ULONG _NMatInvert4(const float* m, float* out);
// Words 12-14 are zero (either sign) and word 15 is 1.0.
ULONG _NMatAffine(const float* m);
void _NMatIdentity(float* out);
// out_r = row r of m . v (four components).
void _NTransformVec4(const float* v, float* out, const float* m);
// The upper 3x3 of m times v: out_r = row r of m . (x, y, z).
void _NTransformDir3(const float* v, float* out, const float* m);

// --- math (xform.cpp) -------------------------------------------------------------------------
void _NMatMulSelf3x3(const float* a, float* out);
void _NTransformPoints(const float* in, float* out, ULONG count, const float* m, ULONG stride);
void _NTransformVec3(const float* m, const float* v, float* out);
void _NTransformVec3T(const float* v, float* out, const float* m);
void _NVec3Scale(float s, const float* v, float* out);
void _NVec3Normalize(float* v);
float _NCos(float x);
ULONG _NLowestBit(ULONG x);

// --- format bits (fetch.cpp) ---------------------------------------------------------------------
// The state-block attribute a format bit (5-26) leaves current, 0 for none.
ULONG _NAttrOfBit(ULONG bit);
// Where the batch keeps the values of a vertex-format bit (2-26), or null.
N_Source* _NSourceOfFormatBit(CommonPipeData& c, ULONG bit);
