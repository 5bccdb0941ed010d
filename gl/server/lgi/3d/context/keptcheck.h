// The sanitizer build's check of work kept instead of done again: where a
// shortcut leaves what stands because the full work would write exactly
// that, the check does the full work beside it and stops the process at
// the first byte it writes otherwise.
#pragma once

#ifdef VNX_CHECK_KEPT_SETUPS
#include "shared/records/context.h"

// Which keeps of one shortcut are checked: the first few after each time
// the full work ran, then one in 64 (a scene keeps thousands, each check
// compares a few megabytes).
struct N_KeptSample {
    ULONG cInRow = 0;
    void Made() { cInRow = 0; }
    bool Check() { return cInRow++ < 8 || cInRow % 64 == 0; }
};

// Runs pfnRedo(pctx, pv), the work a shortcut stood for, and stops the
// process where it wrote anything but what was there already: the context,
// its prepared lights, the arena but for its image work areas and the
// stage table (a set-up's own scratch), and this library's own data. The
// kept-program cache is put back as it was: its contents decide only
// whether a program is built again.
void _NCheckKeptWork(N_Context* pctx, const char* pszWhat, void (*pfnRedo)(N_Context*, void*), void* pv);

template <class F>
void _NCheckKept(N_Context* pctx, const char* pszWhat, F redo) {
    _NCheckKeptWork(
        pctx, pszWhat, [](N_Context* p, void* pvRedo) { (*static_cast<F*>(pvRedo))(p); }, &redo);
}
#endif
