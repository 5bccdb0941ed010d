// The primitive stages of the software path: the line stages (stage 25 of
// lines and of polygon outlines), the polygon stages that cut filled
// polygons, strips, fans, triangles and quads into triangles for the span
// rasteriser (stage 63), and the outline walkers of polygons drawn in line
// mode (stage 63, handing line strips to the line stage). The stages that
// take render-function slots are declared, with their contracts, by the
// rows of 3d/queue/renderfcn.def.
//
// What the stages read of CommonPipeData: window coordinates pWindow (x, y,
// z a vertex; x and y in sixteenths when the board is set to imprecise
// coordinates), texture coordinates pTexWork (s, t, r, q a vertex), colour
// entries pHwVertices (five words a vertex as the float-colour stage
// leaves them: r, g, b on the channel scale, a 0-1), edge-flag words
// pEdgeWords, the strips (stripCount, pStripCounts, stripVertexCount) and
// the face runs pFaceRuns of polygon kinds.
//
// Flat shading follows GL's provoking vertex throughout: a line segment
// takes its end vertex's colour, a polygon its first vertex's, every other
// filled or outlined face its last vertex's (a quad strip's quad: its
// fourth vertex).
#pragma once

#include "swspan.h"

// Runs pfn once a strip of the batch, as a batch of that strip alone: its
// window coordinates, texture coordinates, edge words and colour entries
// (lines one a vertex; polygon kinds those of the strip's face runs, after
// the entries of the strips before it).
void _NSwEachStrip(N_Context* pctx, N_Pipe* pipe, N_StageFn pfn);

// The expanded stipple of a pattern (bits 0-15, bit 0 first) and repeat
// factor (taken into 1-255): one byte a fragment position, 1 drawn, 0 not.
// Answers the period, 16 x factor.
constexpr ULONG N_STIPPLE_MAX = 16 * 255;
ULONG _NSwExpandStipple(ULONG pattern, LONG repeat, BYTE* pOut);

// --- polygon outlines (stage 63 in line mode): the edge flags ------------------------------------------------
// Fills flags[0 .. n - 1] for the call's vertices by the line mode (the
// pipe mode's bits 20-21): 2 the vertices' edge bits 0-1, 1 all 1, else 0.
void _NPgonEdgeFlags(N_Context* pctx, N_Pipe* pipe, ULONG* flags, ULONG mode);

// --- the raster position (swrasterpos.cpp) ---------------------------------------------------
// The raster position's fixed render function (its dispatch record's
// selector), and the render function itself: the transformed, lit and
// clipped vertex stored as the context's current raster position.
N_StageFn _NRasterPosRenderFcn(N_Context* pctx, N_Pipe* pipe);
void _NRenderRasterPos(N_Context* pctx, N_Pipe* pipe);
