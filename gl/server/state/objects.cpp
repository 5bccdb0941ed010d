// The server-object record of a GLState.
#include "state/objects.h"

GLServerObjects* __glXServerObjects(GLContext* gc) {
    GLState* pgs = gc->pState;
    if (pgs == nullptr) return nullptr;
    // Pushed levels copy the pointer of the level below: the record is the
    // bottom level's, so that it outlives every pop.
    while (pgs->iDepth != 0 && pgs->pNext != nullptr) pgs = pgs->pNext;
    if (pgs->pObjects == nullptr) pgs->pObjects = static_cast<GLServerObjects*>(LocalAlloc(LPTR, sizeof(GLServerObjects)));
    return pgs->pObjects;
}

void __glXFreeServerObjects(GLServerObjects* pObjects) {
    if (pObjects == nullptr) return;
    if (pObjects->pfnFreeMatrixStacks != nullptr) pObjects->pfnFreeMatrixStacks(pObjects->pMatrixStacks);
    if (pObjects->pfnFreeEval != nullptr) pObjects->pfnFreeEval(pObjects->pEval);
    if (pObjects->pfnFreePixel != nullptr) pObjects->pfnFreePixel(pObjects->pPixel);
    if (pObjects->pfnFreeTexture != nullptr) pObjects->pfnFreeTexture(pObjects->pTexture);
    LocalFree(pObjects);
}
