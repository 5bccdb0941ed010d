// The polygon stipple's scratch pixmap on the board: made for the context's
// device, loaded pass by pass, and the tile pid the render programs read the
// pattern through (stipple.cpp).
#pragma once

#include "shared/records/context.h"

// One pass of the polygon stipple load into the scratch pixmap: the 16 rows
// from rowBase, the cell of columns from cell, as eight pattern words
// replicated over the pixmap. 1 when it was loaded.
ULONG _NBoardStipplePass(N_HwRecord* phw, void* pvPixmap, ULONG rowBase, ULONG cell, const ULONG* pulWords);
// The pid of the stipple tile inside a stipple pixmap: pidForm (the
// pixmap's pid as the render programs give it) as a tile pid naming a
// 32 x 32 square of the pixmap on its space's 32-pixel grid, whose pixel
// at a fragment's position is the pattern's bit there; 0xFFFF without a
// pixmap.
ULONG _NStippleTilePid(const void* pvPixmap, ULONG pidForm);
// A 128 x 128 scratch pixmap of the context's device, or null.
void* _NCreateScratchPixmap(N_Context* pctx);
