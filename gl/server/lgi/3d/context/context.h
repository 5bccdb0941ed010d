// The lgi context's own functions: the state-block store, the clip list,
// the command stream's draw words, start-up's switch and the board side of
// the dither load. The context record and everything it holds are the
// layer's records (shared/records/context.h).
#pragma once

#include <cstdint>

#include "shared/records/context.h"

// --- start-up (init.cpp) -----------------------------------------------------------------------
// The speed-over-memory switch (facet normals while vertices are appended).
extern LONG glNSpeedOverMemory;

// --- the state block (stateblock.cpp) ----------------------------------------------------------
// The store behind N_SetStateBlockAttr and command-stream opcode 23: compares
// before storing, ORs the dirty bits on a change. Answers the word count.
LONG _NSetSBAttr(N_Context* pctx, ULONG id, ULONG ulDescriptor, ULONG flDirty,
                 const ULONG* pulWords);
// A matrix-stack operation (ids 0-24) with the caller's dirty bits; answers
// the data words it consumed (0, 16), or -1 when it refused the operation.
LONG _NSetSBStackAttr(N_Context* pctx, ULONG op, ULONG flDirty, const ULONG* pulData);
// The dirty bits of a matrix-stack operation id (0-24).
ULONG flStackDirty(ULONG op);
// Whether an operation reads a 16-word value.
bool bStackOpTakesValue(ULONG op);

// --- clip list (cliplist.cpp) ----------------------------------------------------------------
// Whether the bound clip list shows no pixel: no rectangle, or only empty
// ones (a window that shows nothing is bound as one all-zero rectangle).
bool _NClipListEmpty(const N_Context* pctx);

// --- command stream (packets.cpp) ---------------------------------------------------------------
// The words of an inline draw command of the given kind (opcode word not
// counted): format mask, count, the vertices and the per-primitive words.
std::uint64_t _NPacketDrawWords(ULONG kind, ULONG format, ULONG n);

// --- the board (board.cpp) ----------------------------------------------------------------------
// The board side of the dither load: the display driver loads the matrix
// into its tile and the tile's rectangle (_NDitherLoadWords) goes to every
// rasterizer; the dither marker then says so.
void _NBoardLoadDither(N_HwRecord* phw);
