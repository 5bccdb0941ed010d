// The layer's process-wide current context, and the draw buffers a context's
// draw-buffer code names among its bound buffers.
#include "arena.h"

namespace {

// What the current-context pointer names before the first N_MakeCurrent:
// no context equals it, so the first N_MakeCurrent always switches.
N_Context* const gpNoContext = reinterpret_cast<N_Context*>(&gNArena);

}  // namespace

N_Context* gpNCurrent = gpNoContext;

N_Context* pNNoContext() { return gpNoContext; }

ULONG _NDrawSlots(N_Context* pctx, LONG (&slots)[4]) {
    const LONG* colour = _NDrawCodeSlots(*pulAttr(pctx, N_ATTR_DRAW_BUFFER));
    ULONG n = 0;
    for (ULONG i = 0; i < 4 && colour[i] >= 0; ++i)
        if (pctx->buffers[colour[i]].pBuffer != nullptr) slots[n++] = colour[i];
    return n;
}

LONG _NFirstDrawSlot(N_Context* pctx) {
    LONG slots[4];
    return _NDrawSlots(pctx, slots) != 0 ? slots[0] : -1;
}
