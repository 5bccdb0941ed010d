// An application on the board for the benchmarks that go through the whole
// GL path: a process with a 640x480 window in an RGBA pixel format with a
// depth buffer, a context made current through the client driver, and the
// view set to pixel coordinates with y = 0 at the top of the window. The
// calls go through the table of entry points the client driver hands the
// system OpenGL library (what GL/gl.h's functions jump through); each
// benchmark sets its own state through it.
#pragma once

#include "clt.h"
#include "glcltexports.h"
#include "glentries.h"
#include "glicd.h"
#include "platform/gdi.h"
#include "platform/process.h"
#include "platform/windows.h"

namespace bench {

// Ends a benchmark's application process: its context, the client driver's
// detach from the process, then the process.
inline void EndApp(DWORD app, DHGLRC h) {
    if (app == 0) return;
    {
        vnx::process::Scope as(app);
        if (h != 0) DrvDeleteContext(h);
        GLCltDllInitialize(nullptr, DLL_PROCESS_DETACH, nullptr);
    }
    vnx::process::terminate(app);
}

struct AppRig {
    DWORD app = 0;
    HDC hdc = nullptr;
    DHGLRC h = 0;
    const GLDispatchTable* gl = nullptr;
    ThreadBlock* ptb = nullptr;
    AppRig() {
        app = vnx::process::create("bench-app");
        vnx::process::Scope as(app);
        HWND hwnd = vnx::windows::create({0, 0, 640, 480});
        hdc = hwnd != nullptr ? GetDC(hwnd) : nullptr;
        const int count = hdc != nullptr ? DescribePixelFormat(hdc, 1, 0, nullptr) : 0;
        int format = 0;
        for (int i = 1; i <= count && format == 0; ++i) {
            PIXELFORMATDESCRIPTOR pfd{};
            if (DescribePixelFormat(hdc, i, sizeof pfd, &pfd) > 0 && pfd.iPixelType == PFD_TYPE_RGBA && pfd.cDepthBits > 0)
                format = i;
        }
        if (format == 0 || !SetPixelFormat(hdc, format, nullptr)) return;
        if (!GLCltDllInitialize(nullptr, DLL_PROCESS_ATTACH, nullptr)) return;
        h = DrvCreateContext(hdc);
        const GLCLTPROCTABLE* pt = h != 0 ? DrvSetContext(hdc, h, nullptr) : nullptr;
        if (pt == nullptr) return;
        const GLDispatchTable& t = pt->glDispatchTable;
        t.Viewport(0, 0, 640, 480);
        t.MatrixMode(0x1701);  // GL_PROJECTION
        t.LoadIdentity();
        t.Ortho(0, 640, 480, 0, -1, 1);
        t.MatrixMode(0x1700);  // GL_MODELVIEW
        t.LoadIdentity();
        t.Finish();
        ptb = CurrentThreadBlock();
        gl = &t;
    }
    ~AppRig() { EndApp(app, h); }
    AppRig(const AppRig&) = delete;
    AppRig& operator=(const AppRig&) = delete;

    // Every call handed over and run by the server: the packets are queued.
    void Drain() {
        FlushSMSegment(ptb);
        WaitFlushWorker(ptb);
    }
};

}  // namespace bench
