// The layer's debugging aids: the switch that sends every primitive down
// the software stages, number and matrix text for reports, and a word fill.
// (The report of states that should not arise, _NProgrammerError, is the
// contract's: lgi.h.)
#pragma once

#include "lgi.h"

// Non-zero: every primitive kind (points to quad strips) is drawn through
// the software stages, as if no render function served it (for tests that
// compare the two paths).
extern ULONG gNForceSoftwarePaths;
void _NFloatToText(float value, char* buffer, LONG digits);
void _NDumpMatrix(const char* label, const float* m, LONG digits);
void _NZeroWords(ULONG* words, ULONG count);
