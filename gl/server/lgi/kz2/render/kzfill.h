// The render functions of filled polygons (stage 25 of a polygon pipe in
// polygon mode fill, texturing off; the slots' own are declared, with their
// contracts, by the rows of 3d/queue/renderfcn.def): every face becomes an
// independent triangle record of the program's layout code (kzprimwords.h,
// class 5), written behind the program's packet head and routed to the
// rasterizers whose 128 x 128 tiles it touches. Each takes (context, pipe),
// draws the batch in the pipe's CommonPipeData and calls pipe->next[25],
// except where said.
//
// Colour records: one five-word record a vertex of each face run, the runs
// one after the other (triangles 3 a face, quads 4 a face). Strips, fans
// and polygons have count + 2 records a run: a strip run's own vertices
// (the two it shares with the run before it appear again), a fan or
// polygon run's first vertex followed by the count + 1 outer vertices of
// its faces. A batch whose runs name more faces or records than it holds
// is not drawn.
#pragma once

#include "shared/records/context.h"

// The strip fills of layouts 13, 15 and 18 (they do not read the code),
// among which the strip slot of those layouts takes the member of the
// standard program's code.
void _NvpRenderXTStripListFillAttr13KZ(N_Context* pctx, N_Pipe* pipe);
void _NvpRenderXTStripListFillAttr15KZ(N_Context* pctx, N_Pipe* pipe);
void _NvpRenderXTStripListFillAttr18KZ(N_Context* pctx, N_Pipe* pipe);
