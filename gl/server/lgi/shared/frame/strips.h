// Running a batch of several strips one strip at a time, as the vertex
// stages' strip runner and the render functions that take one strip a call
// do.
#pragma once

#include "shared/records/pipe.h"

// Runs pfn once per strip of the batch with the work arrays advanced past
// the strips before it (the face runs of each strip its own); everything is
// restored afterwards.
void _NBreakUpListOfStrips(N_Context* pctx, N_Pipe* pipe, N_StageFn pfn);
