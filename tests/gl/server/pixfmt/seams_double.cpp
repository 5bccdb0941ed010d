/*
 * Keeps an ordered log in gRecord of each call that the drawables make through their hooks. Each
 * entry holds the call's name and its pointer or count arguments. The assignment that initialises
 * gbDrawableHooks installs every hook when this file's statics are set up. While
 * gRecord.ppdevLocked is set, Note also records whether that device's escape lock was held at the
 * call.
 */
#include "seams_double.h"

#include <thread>

#include "glpdev.h"

namespace pixfmt_double {

Record gRecord;

std::vector<std::string> Names() {
    std::vector<std::string> v;
    for (const Call& c : gRecord.calls) v.push_back(c.name);
    return v;
}

namespace {

// TryEnterCriticalSection succeeds on a section the calling thread already owns, so the probe runs
// on a fresh thread. There it fails only if another thread, such as the caller, holds the lock.
void Note(const char* pszName, std::vector<std::uintptr_t> args = {}) {
    Call c;
    c.name = pszName;
    c.args = std::move(args);
    if (gRecord.ppdevLocked != nullptr) {
        CRITICAL_SECTION* pcs = pGLEscapeLock(gRecord.ppdevLocked);
        BOOL bTaken = FALSE;
        std::thread([&] {
            bTaken = TryEnterCriticalSection(pcs);
            if (bTaken) LeaveCriticalSection(pcs);
        }).join();
        c.bEscapeLockHeld = !bTaken;
    }
    gRecord.calls.push_back(std::move(c));
}

std::uintptr_t U(const void* pv) { return reinterpret_cast<std::uintptr_t>(pv); }

}  // namespace

}  // namespace pixfmt_double

using pixfmt_double::gRecord;
using pixfmt_double::Note;
using pixfmt_double::U;

void __glInitBufferManager(PDEV* ppdev) { Note(__func__, {U(ppdev)}); }
void _DClientRegionChanged(GLBufferSet* pbs, WNDOBJ* pwo) { Note(__func__, {U(pbs), U(pwo)}); }
void _DSurfaceMoved(PDEV* ppdev, GLBufferSet* pbs, WNDOBJ* pwo) {
    Note(__func__, {U(ppdev), U(pbs), U(pwo)});
}
void _DFreeBufferSet(PDEV* ppdev, GLBufferSet* pbs) { Note(__func__, {U(ppdev), U(pbs)}); }
void __glContextWindowChanged(GLContext* gc) { Note(__func__, {U(gc)}); }
void __glContextDrawableGone(GLContext* gc) { Note(__func__, {U(gc)}); }
BOOL __glMakeLgiCurrent(GLContext* gc) {
    Note(__func__, {U(gc)});
    return TRUE;
}
LONG N_BindClipList(LONG cRects, const ULONG* pulRects) {
    Note(__func__, {static_cast<std::uintptr_t>(cRects)});
    gRecord.cClipRects = cRects;
    // The copy takes two words per rectangle, so cRects 3 copies 6 words. A zero or negative count
    // copies none.
    gRecord.clipRects.assign(pulRects, pulRects + 2 * static_cast<size_t>(cRects > 0 ? cRects : 0));
    return 1;
}
// No request runs here, so none is paused inside the lgi layer's drawing.
void __glXWaitForPausedDrawing(void) {}

// The drawables reach the stand-ins above through their hooks, which the
// contexts fill in the server.
namespace pixfmt_double {
// The comma expression installs the hooks during static initialisation and yields true for the
// constant.
[[maybe_unused]] const bool gbDrawableHooks =
    (__glXDrawableHooks = {__glMakeLgiCurrent, __glContextWindowChanged, __glContextDrawableGone,
                           __glInitBufferManager, _DClientRegionChanged, _DSurfaceMoved,
                           _DFreeBufferSet, __glXWaitForPausedDrawing},
     true);
}  // namespace pixfmt_double
