// The board's clears: rectangles of a bound board-memory buffer filled
// through the queues, once per clip rectangle (kzclear.cpp).
#pragma once

#include "shared/records/context.h"

// Fill a rectangle of a bound board-memory buffer, or of the depth buffer.
void _NClearRectSplit(const GLBuffer* pBuffer, LONG x, LONG y, LONG cx, LONG cy, ULONG ulValue);
// The same fill keeping the bits ulKeep names in every pixel (a colour or
// index write mask that leaves some bits alone); ulKeep 0 is the plain fill.
void _NClearRectMasked(const GLBuffer* pBuffer, LONG x, LONG y, LONG cx, LONG cy, ULONG ulValue, ULONG ulKeep);
void _NClearRect(N_BoundBuffer* pSlot, LONG x, LONG y, LONG cx, LONG cy, ULONG ulValue,
                 ULONG ulExtra);
