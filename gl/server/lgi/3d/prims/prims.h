// Primitive execution: the facing tests and the strip runner of the
// dispatch records, the command stream's inline primitives, selection and
// feedback. (N_ExecPrimitive and the contract's selection and feedback
// entries are lgi.h's.)
#pragma once

#include "3d/pipes/pipes.h"

// --- facing tests and strips (prims.cpp) --------------------------------------------------------
// The facing tests of the dispatch records (stage 11): polygons, strips,
// fans and triangles; separate quads.
void _NvpFaceCullCompoundPrim(N_Context* pctx, N_Pipe* pipe);
void _NvpFaceCullQuad(N_Context* pctx, N_Pipe* pipe);
// Stage 15: the dispatch record's primitive path once per strip.
void _NRunStripList(N_Context* pctx, N_Pipe* pipe);

// --- primitives (exec.cpp) ------------------------------------------------------------------------
// Draws an inline primitive of the command stream: kind 63-71, its format
// mask, n vertices at pulData (already checked to lie in the stream).
void _NExecInlinePrim(N_Context* pctx, ULONG kind, ULONG format, ULONG n, const ULONG* pulData);

// --- selection (select.cpp) ----------------------------------------------------------------
// The select stage's work on one batch of n vertices (x, y, z, w, stride in
// floats): with a hit pending, the window depths z / w widen the open hit;
// when the batch ends the whole primitive an open hit is reported and
// closed (n 0 with bWholePrim: close what the primitive's batches opened).
void _NSelectBatch(N_Context* pctx, const float* pfVertices, ULONG cStride, ULONG n, ULONG bWholePrim);

// --- feedback (feedback.cpp) ----------------------------------------------------------------
// Attribute 36 while feedback runs.
struct N_FeedbackRecord {
    ULONG size;             // values the buffer holds
    ULONG address;          // low half of the buffer's address
    ULONG count;            // values counted, stored or not
    ULONG lastPassThrough;  // bits of the last pass-through value
};
// The context's feedback record.
N_FeedbackRecord _NFeedbackRecordOf(N_Context* pctx);
// Appends one value to the feedback buffer: stored while the buffer has
// room, counted always, so that a count above the size marks the overflow.
void _NFeedbackPut(N_Context* pctx, N_FeedbackRecord* pr, float value);
// Keeps the count of the record in attribute 36 without marking state dirty
// (the pipeline counts as it runs) and tells the feedback callback.
void _NFeedbackDone(N_Context* pctx, const N_FeedbackRecord& r);

// --- feedback mode (feedbackstage.cpp) ----------------------------------------------------
// Stage 20: the batch's points, line segments or polygons (by the code of
// the set-up and the pipe's polygon mode) as tokens and vertices into the
// feedback buffer; then the feedback callback.
void _NStageFeedback(N_Context* pctx, N_Pipe* pipe);
// Stage 15 in feedback mode: each strip wholly inside the clip volume goes
// on to the feedback stage; a strip that leaves it goes to the kind's
// primitive path, which clips it.
void _NFeedbackStripRunner(N_Context* pctx, N_Pipe* pipe);
