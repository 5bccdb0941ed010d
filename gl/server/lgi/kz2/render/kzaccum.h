// The board's part of the accumulation buffer: the accumulation pass's
// program (kzaccum.cpp) and the return of the rows the host accumulation
// computes (kzaccumreturn.cpp).
#pragma once

#include "kz2/ucode/kzprog.h"
#include "shared/records/context.h"

// The lgi option word: bit 3 makes the accumulation program use no clip
// rectangle.
extern ULONG gulNOptionWord;
constexpr ULONG N_OPTION_ACCUM_NO_CLIP = 0x8u;

// The accumulation pass's program: writes one colour word (and, withAlpha,
// one alpha word) a primitive into the colour buffer (and the board alpha
// buffer), through the colour write mask when one is in force. Builds
// program words 0-131 only, no packet image. Answers the valid word.
ULONG kzConstructRenderProgAccum(N_HwRecord* hwRecord, kzRenderProg* program, ULONG withAlpha);

// Draws one returned row r of the window into the first draw buffer and
// its alpha buffer: visible colour words in pulColour (left to right), the
// visibility flags of each column in pulFlags (cFlags of them), the alpha
// row (one byte a column) or null.
void _NAccumReturnRowKZ(N_Context* pctx, LONG cVisible, LONG r, const ULONG* pulColour, const BYTE* pjAlpha,
                        const ULONG* pulFlags, ULONG cFlags);
