// Lighting validation: the enabled lights as prepared records linked in
// light order, the materials folded into per-light products and scene
// colours, the specular exponent tables, the viewer vector, and the choice
// of each primitive kind's lighting stage.
#pragma once

#include "shared/records/context.h"

// The specular term (n.h)^shininess by the table (N_SpecTable), and the
// table built for a shininess.
float _NSpecularTerm(const N_SpecTable& table, float nDotH);
void _NBuildSpecTable(N_SpecTable& table, float shininess);

// The lighting stages of the vertex pipeline a kind may take.
enum : ULONG {
    N_LIGHT_STAGE_UNLIT_INDEX = 1,
    N_LIGHT_STAGE_UNLIT_RGBA = 2,
    N_LIGHT_STAGE_INDEX = 3,
    N_LIGHT_STAGE_GENERAL_CONSTANT = 4,
    N_LIGHT_STAGE_GENERAL_VERTEX = 5,
    N_LIGHT_STAGE_SIMPLE_VERTEX = 6,
    N_LIGHT_STAGE_GREY = 7,
    N_LIGHT_STAGE_SIMPLE_CONSTANT = 8,
};

// The enabled-light list: rebuilt from the context's lights, their enables
// and the transform mode.
void _NBuildLightList(N_Context* pctx);
// The products, scene colours, exponent indexes and tables.
void _NValLighting(N_Context* pctx);
// The viewer vector and its half for the transform mode in force.
void _NValViewer(N_Context* pctx);
// The lighting stage of a kind's dispatch record.
ULONG _NChooseLightStage(N_Context* pctx, const N_PrimDispatch& pd);
