// Lights, the light model, materials and colour-material tracking: the
// server keeps the eight light records in the LIGHTING block (so that
// GetLight answers and PopAttrib restores), hands each changed field to the
// lgi layer, and reads positions and spot directions back in eye space.
#pragma once

#include <cstddef>

#include "context/context.h"
#include "lgi/lgi.h"
#include "state/glstate.h"

// The LIGHTING block's layout (__GLXlightingBlock, its lights as N_Light
// records read and stored by __glXLightRecord and __glXStoreLightRecord):
// state/glstate.h.
// The values of a light parameter in a record (null for a name that is no
// light parameter), and the parameter's field bit (N_LIGHT_...).
float* __glXLightParam(N_Light* prec, ULONG pname);
ULONG __glXLightParamBit(ULONG pname);

// The values a light or material parameter takes (0 for an unknown one).
ULONG __glXLightParamCount(ULONG pname);
ULONG __glXMaterialParamCount(ULONG pname);
// The lgi attribute of a material parameter of one face (bFront: GL_FRONT,
// else GL_BACK): for GL_COLOR_INDEXES the first of its three (ambient,
// diffuse, specular index); ~0u for a parameter that has none of its own
// (AMBIENT_AND_DIFFUSE sets two) or no material parameter.
ULONG __glXMaterialAttr(bool bFront, ULONG pname);

// Sets a light parameter from its float values (bScalar: the one-value
// request): GL_NO_ERROR or the GL error; on error nothing changes.
ULONG __glXSetLight(GLContext* gc, ULONG light, ULONG pname, const float* pf, BOOL bScalar);
// Sets a material parameter of one or both faces.
ULONG __glXSetMaterial(GLContext* gc, ULONG face, ULONG pname, const float* pf, BOOL bScalar);
// Hands the lgi layer the eight light records (kept in eye coordinates):
// TRUE when done.
BOOL __glXPushLights(GLContext* gc);
