// The server's device records, the lock of the device buffer list and the
// server lock, which is the escape lock of the device the server started
// on.
#include "glpdev.h"
#include "glsrv.h"

CRITICAL_SECTION gcsBufferList;

namespace {

// The device records, one per device that enabled the server.
GLSRVDEVICE* gpDevices = nullptr;

}  // namespace

// The lgi layer's hardware records name the device the server started on.
GLSRVDEVICE* __glDeviceRecord(void) { return gpDevices; }

void vAddDeviceRecord(PDEV* ppdev) {
    auto* pdev = static_cast<GLSRVDEVICE*>(LocalAlloc(LPTR, sizeof(GLSRVDEVICE)));
    if (pdev == nullptr) {
        __glXDebugPrint("DrvEnableEscape: could not allocate the device record\n");
    } else {
        *pdev = GLSRVDEVICE{};
        pdev->ppdev = ppdev;
        pdev->pNext = gpDevices;
        gpDevices = pdev;
    }
}

namespace {

// The link of the list that holds the device's record (the oldest, when it
// has several), or null.
GLSRVDEVICE** ppDeviceLink(PDEV* ppdev) {
    GLSRVDEVICE** ppFound = nullptr;
    for (GLSRVDEVICE** pp = &gpDevices; *pp != nullptr; pp = &(*pp)->pNext)
        if ((*pp)->ppdev == ppdev) ppFound = pp;
    return ppFound;
}

}  // namespace

BOOL bLastDeviceRecord(PDEV* ppdev) {
    return gpDevices != nullptr && gpDevices->pNext == nullptr && ppDeviceLink(ppdev) != nullptr;
}

void vFreeDeviceRecord(PDEV* ppdev) {
    if (GLSRVDEVICE** ppFound = ppDeviceLink(ppdev)) {
        GLSRVDEVICE* pdev = *ppFound;
        *ppFound = pdev->pNext;
        LocalFree(pdev);
    }
}

CRITICAL_SECTION* pcsServerLock() {
    const GLSRVDEVICE* pdev = __glDeviceRecord();
    return pdev != nullptr && pdev->ppdev != nullptr ? pGLEscapeLock(pdev->ppdev) : nullptr;
}
