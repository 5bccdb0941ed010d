// Start-up of the layer: the work arena, the allocation hooks, the
// speed-over-memory switch and the stage table.
#include <cstdlib>

#include "context.h"
#include "3d/pipes/pipes.h"

namespace {

void vInitA() {}
void vInitB() {}

// Reads __qrnGLSpeedOverMemory (a 31-character value) into the switch.
void vSpeedOverMemory() {
    gpNCurrent = pNNoContext();
    char ach[31] = {};
    const DWORD cch = GetEnvironmentVariableA("__qrnGLSpeedOverMemory", ach, sizeof ach);
    if (cch == 0 || cch >= sizeof ach) return;
    glNSpeedOverMemory = std::atoi(ach);
    DbgPrint("__qrnGLSpeedOverMemory = %d\n", static_cast<int>(glNSpeedOverMemory));
}

}  // namespace

LONG glNSpeedOverMemory = 0;

void N_Init(N_AllocFunc pfnAlloc, N_FreeFunc pfnFree, ULONG, ULONG) {
    if (gNArena.pStageTable != nullptr) return;  // the layer stands already
    if (!_NAllocData()) return;
    _NSetAllocFuncs(pfnAlloc, pfnFree);
    vInitA();
    vInitB();
    vSpeedOverMemory();
    _NInitStageTable();
}
