// The GL server's own records and the functions its files share: the
// per-thread client record GLClient, the device record, the request
// floating-point mode, and the steps of start-up and shut-down.
//
// Everything here runs on the graphics engine's serving thread of the
// calling application thread, inside the display driver's csEscape.
#pragma once

#include <bit>
#include <cfenv>

#include "glhookslots.h"
#include "lgi/lgigl.h"
#include "platform/ddi.h"
#include "platform/kernel.h"

struct GLContext;  // a rendering context (contexts)

// The mapping of a thread's request segment: the section as the client
// announced it, the server's duplicate of its handle and the server's view.
struct SMMapping {
    ULONG cjSection;  // section size in bytes
    HANDLE hSection;  // the server's handle of the section
    BYTE* pjView;     // the server's view of the whole section
};

// One per serving thread, kept in the server's thread-local slot; made
// whole-zero. The first six fields are the record's words as the request
// decoders use them; the rest is the server's bookkeeping.
struct GLClient {
    GLContext* gc;         // 0 the current context, or null
    SMMapping* pMapping;   // 1 the request segment's mapping, or null
    BYTE* pHeader;         // 2 the header of the half read next (inside the mapping)
    HANDLE hProcess;       // 3 the application's process, taken when the segment is mapped
    ULONG sequenceNumber;  // 4 copied into every single reply
    ULONG errorDetail;     // 5 the render-stream decoder's error detail
    ULONG hClient;         // its handle: the segment id the client names it by
    HANDLE hOwner;         // the process it serves (EngGetProcessHandle at creation)
    ULONG cjLarge;         // while a large render command runs: its length in bytes
    ULONG cRequests;       // requests of it in progress (GLRequestScope)
    BOOL bGone;            // freed while a request of it was in progress: it goes after it
};

// --- debug output (services/debug.cpp) -------------------------------------------
// Formats into a 100-byte buffer (longer text is cut) and hands it to
// OutputDebugStringA.
void __glXDebugPrint(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// --- the library entry (entry/entry.cpp) -----------------------------------------------
// Reasons of InitGLSrvDll.
#define GLSRV_PROCESS_DETACH 0u
#define GLSRV_PROCESS_ATTACH 1u
#define GLSRV_THREAD_ATTACH 2u
#define GLSRV_THREAD_DETACH 3u

extern "C" {
// The library entry: 1 on success, 0 on failure (and for an unknown reason).
VNX_EXPORT BOOL InitGLSrvDll(HMODULE hModule, ULONG ulReason, PVOID pvReserved);
// Writes the device's six hook slots and starts the server; answers 1.
VNX_EXPORT ULONG DrvEnableEscape(ULONG iVersion, PDEV* ppdev);
}

// --- the device records (services/device.cpp) -----------------------------------------
// The server's record of each device that enabled it (DrvEnableEscape), the
// newest first; the lgi layer's hardware records name the first
// (__glDeviceRecord, lgi/lgigl.h).
void vAddDeviceRecord(PDEV* ppdev);
// Whether the device's record is the only one left (its shut-down is the
// server's).
BOOL bLastDeviceRecord(PDEV* ppdev);
// The device's record goes (the oldest, when it has several).
void vFreeDeviceRecord(PDEV* ppdev);

// Guards the device buffer list.
extern CRITICAL_SECTION gcsBufferList;

// --- the server lock (services/device.cpp, services/yield.cpp) ------------------------
// Every request runs under the display driver's escape lock (csEscape) of the
// device the server started on: it guards the server's clients, contexts,
// drawables and the lgi layer's current context. Whatever changes them
// outside a request takes it too: a context's clean-up when its process
// ends, a client thread's end, the window callbacks.
//
// Lock order, for window objects and their readers: the engine's window
// change lock first, then the escape lock. The engine rewrites window
// objects and calls their callbacks under its change lock, holds it shared
// around every escape, pixel-format call and swap it passes to the driver,
// and alone around the clean-up of an ended process's driver objects; the
// window callbacks and those calls take the escape lock inside it. So the server
// and the swap code, reading a window object under the escape lock, never
// see it rewritten. The server never takes the change lock itself (its
// window-object calls take only the engine's short inner lock).
//
// The escape lock of the server's first device, or null before
// DrvEnableEscape.
CRITICAL_SECTION* pcsServerLock();
// At the entry of every server call made under the lock but not by the
// request in progress: while a request is paused inside the lgi layer's
// drawing, the lock is let go until it is not.
void __glXWaitForPausedDrawing(void);
// Holds the server lock for its scope (nothing when there is none), past
// any request paused inside the lgi layer's drawing.
class ServerLock {
  public:
    ServerLock() : ServerLock(pcsServerLock()) {}
    explicit ServerLock(CRITICAL_SECTION* pcs) : pcs_(pcs) {
        if (pcs_ == nullptr) return;
        EnterCriticalSection(pcs_);
        __glXWaitForPausedDrawing();
    }
    ~ServerLock() {
        if (pcs_ != nullptr) LeaveCriticalSection(pcs_);
    }
    ServerLock(const ServerLock&) = delete;
    ServerLock& operator=(const ServerLock&) = delete;

  private:
    CRITICAL_SECTION* pcs_;
};

// --- letting other threads in during a long request (services/yield.cpp) ------------
// A request holds the server lock from start to end, and one request can
// be long work: a half of window-sized triangles, a list drawing many
// images. At safe points between its pieces of work, once the request has
// held the lock for its time slice (GLX_REQUEST_SLICE_MS), the lock is left
// and taken again, the threads that wait for it going first
// (VnxYieldCriticalSection).
//
// Anything may run meanwhile but a window change and the clean-up of an
// ended process (the engine holds both off until every driver call is
// done): other applications' requests, the display driver's 2D drawing,
// the end of a client thread, the disabling of the surface. Inside the lgi
// layer's drawing only the display driver's own work may (__glXLgiPause). What the
// paused request relies on is kept for it: its client record stays until
// it is done, its context cannot be made current elsewhere, released,
// deleted, copied into or given other lists meanwhile, its client takes no
// other request, and the server's shut-down first lets every request in
// progress finish. After the pause the context is made current again with
// its buffers, as at a request's start.
#define GLX_REQUEST_SLICE_MS 20u
// A request begins and ends (GLRequestScope): the first of the requests in
// progress starts the time slice; while any is, the shut-down waits.
void __glXRequestBegun(void);
void __glXRequestDone(void);
// For the life of a request of the client (the command escape's request
// rows, entry/request.cpp): its time slice starts, its client record stays,
// and its context is in use.
class GLRequestScope {
  public:
    explicit GLRequestScope(GLClient* pgc);
    ~GLRequestScope();
    GLRequestScope(const GLRequestScope&) = delete;
    GLRequestScope& operator=(const GLRequestScope&) = delete;

  private:
    GLClient* pgc_;
    GLContext* gc_;
};
// Whether a request of the client, or one drawing with the context, is in
// progress (paused for other threads): what would change what it relies on
// is refused meanwhile.
BOOL __glXClientBusy(const GLClient* pgc);
BOOL __glXContextBusy(const GLContext* gc);
// A safe point of the client's request between two of its pieces of work
// (render commands, list records): once the slice is spent, the lock is let
// go for a moment, and when another thread held it meanwhile the context is
// made ready to draw again as at a request's start.
void __glXYieldPoint(GLClient* pgc);
// The lgi layer's pause (N_SetPauseCallback), inside drawing that has
// handed a stretch of its work to the board: once the slice is spent, the
// lock is let go for a moment, but the layer's shared work areas still
// hold the paused drawing, so no other request, swap or pixel-format call
// runs meanwhile (each waits at its entry, __glXWaitForPausedDrawing above): the
// display driver's own work, 2D drawing among it, does. TRUE when another
// thread held the lock meanwhile.
BOOL __glXLgiPause(void);
// The server's shut-down, under the lock: every request in progress runs
// to its end first (the lock is left meanwhile).
void __glXFinishRequests(void);

// --- clients and handles (services/client.cpp) ----------------------------------------
// The thread-local slot of the serving thread's GLClient; TLS_OUT_OF_INDEXES
// while the server is not attached.
extern DWORD gdwTlsIndex;
// Makes the calling thread's GLClient (a GLClient the slot held for another
// process goes first): TRUE, or FALSE with "Could not alloc client
// structure".
BOOL bThreadAttach();
// Frees the calling thread's GLClient, if any, and clears the slot.
void vThreadDetach();
// The fiber-local slot whose value (the thread's GLClient) the thread's end
// hands to vClientThreadEnded; FLS_OUT_OF_INDEXES while not attached.
extern DWORD gdwFlsIndex;
// A client thread ended without THREADDETACH: its GLClient and the view of
// its segment go, under the server lock (at the end of a request of it
// still in progress, paused for others).
void vClientThreadEnded(PVOID pvClient);
// The last request in progress of a client is done: a client freed
// meanwhile goes now.
void vClientRequestsDone(GLClient* pgc);
// Frees every GLClient and every context still alive (shut-down).
void vFreeAllClientsAndContexts();
// The calling thread's GLClient when it serves the calling process, else
// null.
GLClient* pgcCurrent();
// The calling thread's GLClient, made first (thread attach) when the thread
// has none for the calling process; null when it cannot be made.
GLClient* pgcCurrentOrNew();
// For a request that makes the thread's GLClient when it has none for the
// calling process but may be refused: the record the request works on. A
// record made here stands in the thread's slot while the request runs;
// the record the slot held before (another process's) stays until
// vClientAttachDone says the request was done, and comes back in place of
// the new one when it was refused, so that a refused request changes
// nothing of it. A thread that held no record keeps the new one.
struct GLClientAttach {
    GLClient* pgc;        // the record the request works on, or null
    GLClient* pgcBefore;  // the slot's record before a new one was made
    BOOL bNew;            // pgc was made for this request
};
GLClientAttach ClientAttachBegin();
void vClientAttachDone(const GLClientAttach& a, BOOL bDone);
// The GLClient that a segment id names, when it serves the calling process.
GLClient* pgcFromHandle(ULONG hClient);
// The context that a dhrc names, when it belongs to the calling process.
GLContext* pgcContextFromHandle(ULONG dhrc);
// Hands out a dhrc for a new context of the calling process; 0 when the
// table is full. A context's handle goes when the context is freed.
ULONG ulRegisterContext(GLContext* gc);
// The handle of a context; 0 when it has none.
ULONG ulContextHandle(const GLContext* gc);
void vUnregisterContext(GLContext* gc);
// Whether the context still has its handle (it is freed with it).
BOOL bContextRegistered(const GLContext* gc);
// Unmaps a client's request segment and frees its mapping record.
void vUnmapSegment(GLClient* pgc);

// --- what the parts above the services do for them ------------------------------------
// The device records, the server lock, the clients and handles and the
// yield stand below the contexts and the GL state, whose work a client's
// end, the shut-down and a yield ask for. Each of those parts fills its own
// entries as the server loads, before any client is made, so that the
// services call none of them by name.
struct __GLXservicesHooks {
    // The contexts (context/context.cpp): a freed client's context lets go
    // of it, and the buffer manager then works out again whether an overlay
    // plane is in use; a context still alive at shut-down goes.
    struct {
        void (*pfnLoseClient)(GLContext* gc);
        void (*pfnUpdateOverlayPresent)(void);
        void (*pfnDestroyContext)(GLContext* gc);
    } context;
    // The GL state (state/glstate.cpp): after other threads held the lock
    // at a yield point, and made their contexts current meanwhile, the
    // request's context, when still bound to a drawable, is made ready to
    // draw again as at a request's start.
    struct {
        void (*pfnValidateAfterYield)(GLContext* gc);
    } state;
};
extern __GLXservicesHooks __glXServicesHooks;

// --- the request floating-point mode (entry/fpu.cpp) ----------------------------------
// The x87 control word requests run under: of the high byte only the
// rounding control stays (precision 24 bits, infinity control cleared), all
// six exceptions masked, the other low bits kept.
USHORT usRequestControlWord(USHORT usControlWord);

// Runs the request of its scope in the request mode: pending exceptions
// cleared, every floating-point exception masked (x87 and SSE), x87
// precision as usRequestControlWord says; the caller's mode comes back, with
// no exception pending, at the end of the scope. Results never depend on
// the precision part: code that needs single precision converts explicitly.
class FpuRequestMode {
  public:
    FpuRequestMode();
    ~FpuRequestMode();
    FpuRequestMode(const FpuRequestMode&) = delete;
    FpuRequestMode& operator=(const FpuRequestMode&) = delete;

  private:
    std::fenv_t env_;
};

// --- the hooks (entry/command.cpp, entry/getinfo.cpp) ---------------------------------
ULONG ulOpenGLCmd(SURFOBJ* pso, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
ULONG ulOpenGLGetInfo(SURFOBJ* pso, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
