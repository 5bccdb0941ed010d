// Light, LightModel, Material (outside Begin/End) and ColorMaterial. Every
// check comes before any change: a refused request stores and sends
// nothing. Range checks look at a float's bits, so a negative zero passes
// and a NaN above the limit is refused.
#include "light/light.h"

#include <cstring>

#include "state/glstate.h"
#include "lgi/lgi.h"
#include "dispatch/render_args.h"
#include "glrequest_sizes.h"

namespace {

// The sign bit of a float. The limits below are compared as raw bits, which for non-negative
// floats orders them the same way as their values.
constexpr ULONG kSign = 0x80000000u;
constexpr ULONG kF90 = 0x42B40000u;   // 90.0
constexpr ULONG kF128 = 0x43000000u;  // 128.0
constexpr ULONG kF180 = 0x43340000u;  // 180.0


// Below zero (a negative zero is not).
bool bNegative(ULONG u) { return (u & kSign) != 0 && u != kSign; }
// Above the limit given as bits (a positive NaN is).
bool bAbove(ULONG u, ULONG limit) { return (u & kSign) == 0 && u > limit; }

// Where a light parameter lies in the light record, and its field bit; its
// width is the parameter's value count (glParamCount).
struct LightField {
    ULONG pname;
    size_t offset;
    ULONG flMask;
};
// Each entry gives a light parameter's byte offset in N_Light and its field mask. pField searches
// these entries, so a name that is not listed gets no record field and no mask.
constexpr LightField kLightFields[] = {
    {GL_AMBIENT, offsetof(N_Light, ambient), N_LIGHT_AMBIENT},
    {GL_DIFFUSE, offsetof(N_Light, diffuse), N_LIGHT_DIFFUSE},
    {GL_SPECULAR, offsetof(N_Light, specular), N_LIGHT_SPECULAR},
    {GL_POSITION, offsetof(N_Light, position), N_LIGHT_POSITION},
    {GL_SPOT_DIRECTION, offsetof(N_Light, spotDirection), N_LIGHT_SPOT_DIRECTION},
    {GL_SPOT_EXPONENT, offsetof(N_Light, spotExponent), N_LIGHT_SPOT_EXPONENT},
    {GL_SPOT_CUTOFF, offsetof(N_Light, spotCutoff), N_LIGHT_SPOT_CUTOFF},
    {GL_CONSTANT_ATTENUATION, offsetof(N_Light, constantAttenuation), N_LIGHT_CONSTANT_ATTENUATION},
    {GL_LINEAR_ATTENUATION, offsetof(N_Light, linearAttenuation), N_LIGHT_LINEAR_ATTENUATION},
    {GL_QUADRATIC_ATTENUATION, offsetof(N_Light, quadraticAttenuation), N_LIGHT_QUADRATIC_ATTENUATION},
};

// This is a linear search over the ten entries. It returns null for any other name, which
// __glXSetLight refuses as GL_INVALID_ENUM.
const LightField* pField(ULONG pname) {
    for (const LightField& f : kLightFields)
        if (f.pname == pname) return &f;
    return nullptr;
}

// The block is chosen by the bit's position, so a bit 1<<n selects blocks[n]. The result is null
// when the context has no state, and callers answer that with GL_INVALID_OPERATION or FALSE.
ULONG* pwLighting(GLContext* gc) {
    return gc->pState != nullptr ? gc->pState->blocks[__builtin_ctz(GL_LIGHTING_BIT)] : nullptr;
}

// Colour parameters convert from integers by the colour rule; the others
// as they are.
bool bLightColor(ULONG pname) { return pname == GL_AMBIENT || pname == GL_DIFFUSE || pname == GL_SPECULAR; }
// Emission and ambient-and-diffuse are colours too, so the integer forms of these names convert by
// the colour rule.
bool bMaterialColor(ULONG pname) {
    return bLightColor(pname) || pname == GL_EMISSION || pname == GL_AMBIENT_AND_DIFFUSE;
}
bool bModelColor(ULONG pname) { return pname == GL_LIGHT_MODEL_AMBIENT; }

// The value count comes from the request-size table for LightModelfv. It is 0 for an unknown name,
// which ulParam refuses.
ULONG ulModelParamCount(ULONG pname) { return GLXParamValues(X_GLrop_LightModelfv, pname); }

// The gc and target arguments are unused, since light-model requests carry no target. Each
// accepted name sets one state-block attribute word or vector.
ULONG ulSetLightModel(GLContext*, ULONG, ULONG pname, const float* pf, BOOL bScalar) {
    // A value counts as non-zero whatever its sign.
    const bool bOn = (__glXFloatBits(pf[0]) & ~kSign) != 0;
    // For example, LOCAL_VIEWER given -0.0 has the bits 0x80000000, which mask to 0, so it counts
    // as off and 2 is stored. Given 1.0 it stores 1.
    switch (pname) {
        case GL_LIGHT_MODEL_LOCAL_VIEWER: N_SetStateBlockAttrWord(N_ATTR_VIEWER, bOn ? 1 : 2); return GL_NO_ERROR;
        case GL_LIGHT_MODEL_TWO_SIDE: N_SetStateBlockAttrWord(N_ATTR_TWO_SIDE, bOn ? 1 : 0); return GL_NO_ERROR;
        case GL_LIGHT_MODEL_AMBIENT:
            // GL_LIGHT_MODEL_AMBIENT takes several values, so its one-value forms are refused.
            if (bScalar) return GL_INVALID_ENUM;
            N_SetStateBlockAttr(N_ATTR_MODEL_AMBIENT, pf);
            return GL_NO_ERROR;
        default: return GL_INVALID_ENUM;
    }
}

// A light, material or light-model request: (target, pname, values), the
// values floats or integers, one (bScalar) or as many as pname takes.
typedef ULONG (*SetFn)(GLContext* gc, ULONG target, ULONG pname, const float* pf, BOOL bScalar);

// pfnSet applies the values and pfnCount gives a pname's value count. pfnColor picks colour
// conversion for integer forms, bInt marks integer arguments, bScalar marks one value, and bTarget
// says whether a target word precedes pname.
template <SetFn pfnSet, ULONG (*pfnCount)(ULONG), bool (*pfnColor)(ULONG), bool bInt, bool bScalar,
          bool bTarget = true>
ULONG ulParam(GLClient* pgc, const void* pvRequest) {
    // Values start at word cjHead/4. Lightfv (target, pname) starts at word 2, and LightModelfv
    // (pname only) starts at word 1.
    constexpr ULONG cjHead = bTarget ? 8 : 4;
    const BYTE* pj = __glXRenderArgs(pgc, pvRequest);
    if (pj == nullptr) return __glXRenderArgsRefused(pgc, pvRequest);
    const ULONG target = bTarget ? __glXArgWord(pj, 0) : 0;
    const ULONG pname = __glXArgWord(pj, bTarget ? 1 : 0);
    // The vector forms' values lie in the request: the length check made sure.
    const ULONG cValues = bScalar ? 1 : pfnCount(pname);
    // The array is zero-filled and at most four values are read, so the setters always see four
    // floats, with unread slots at 0.0.
    float af[4] = {};
    for (ULONG i = 0; i < cValues && i < 4; ++i) {
        const ULONG iArg = cjHead / 4 + i;
        if (bInt) {
            const LONG l = static_cast<LONG>(__glXArgWord(pj, iArg));
            // Integer colours go through __glXIntColor. Other integers convert as they are, so a
            // spot exponent of 5 becomes 5.0.
            af[i] = pfnColor(pname) ? __glXIntColor(l) : static_cast<float>(l);
        } else {
            af[i] = __glXArgFloat(pj, iArg);
        }
    }
    // A count of 0 marks an unknown pname. It is refused here, before the setter runs, so nothing
    // is stored.
    if (cValues == 0) return __glXRenderResult(pgc, pvRequest, GL_INVALID_ENUM);
    return __glXRenderResult(pgc, pvRequest, pfnSet(pgc->gc, target, pname, af, bScalar));
}

}  // namespace

// Adds the field's byte offset to the record, so GL_SPOT_CUTOFF yields the address of
// rec->spotCutoff.
float* __glXLightParam(N_Light* prec, ULONG pname) {
    const LightField* pf = pField(pname);
    return pf != nullptr ? reinterpret_cast<float*>(reinterpret_cast<BYTE*>(prec) + pf->offset) : nullptr;
}

ULONG __glXLightParamBit(ULONG pname) {
    const LightField* pf = pField(pname);
    return pf != nullptr ? pf->flMask : 0;
}

ULONG __glXLightParamCount(ULONG pname) { return GLXParamValues(X_GLrop_Lightfv, pname); }

ULONG __glXMaterialParamCount(ULONG pname) { return GLXParamValues(X_GLrop_Materialfv, pname); }

ULONG __glXSetLight(GLContext* gc, ULONG light, ULONG pname, const float* pf, BOOL bScalar) {
    const LightField* pField_ = pField(pname);
    // The subtraction is unsigned, so a light below GL_LIGHT0 wraps to a huge value and is refused
    // along with lights past the last one.
    if (light - GL_LIGHT0 >= GLX_LIGHTS || pField_ == nullptr) return GL_INVALID_ENUM;
    const ULONG cWords = glParamCount(pname);
    // The one-value Lightf and Lighti forms are refused for multi-value parameters such as
    // GL_POSITION.
    if (bScalar && cWords > 1) return GL_INVALID_ENUM;
    // Only the first value is range-checked, and every name checked below is a one-value
    // parameter.
    const ULONG u = __glXFloatBits(pf[0]);
    switch (pname) {
        case GL_SPOT_EXPONENT:
            if (bNegative(u) || bAbove(u, kF128)) return GL_INVALID_VALUE;
            break;
        case GL_SPOT_CUTOFF:
            // This accepts 0 to 90, or exactly 180. The bits of 180.0 equal kF180, so it passes
            // although it is above 90, while 91.0 and 179.0 are refused.
            if (bNegative(u) || (bAbove(u, kF90) && u != kF180)) return GL_INVALID_VALUE;
            break;
        case GL_CONSTANT_ATTENUATION:
        case GL_LINEAR_ATTENUATION:
        case GL_QUADRATIC_ATTENUATION:
            if (bNegative(u)) return GL_INVALID_VALUE;
            break;
        default: break;
    }
    // The block is looked up only after every value check, so a refused value never touches the
    // record.
    ULONG* pwBlock = pwLighting(gc);
    if (pwBlock == nullptr) return GL_INVALID_OPERATION;
    const ULONG i = light - GL_LIGHT0;
    // The record is changed as a copy: only this field's cWords floats are overwritten, then the
    // whole record is stored back.
    N_Light rec = __glXLightRecord(pwBlock, i);
    std::memcpy(__glXLightParam(&rec, pname), pf, cWords * sizeof(float));
    __glXStoreLightRecord(pwBlock, i, rec);

    // While the lights are marked dirty, all records are sent before this one field. The flag
    // clears only when that push succeeds, so a failed push is tried again on the next change.
    if ((gc->dirty & GLX_DIRTY_LIGHTS) && __glXPushLights(gc)) gc->dirty &= ~GLX_DIRTY_LIGHTS;
    N_SetLight(pField_->flMask, i, &rec);
    // For position and spot direction, the lgi layer's values are read back and stored again, so
    // later GetLight and PopAttrib see those values rather than the ones sent.
    const ULONG flEye = pField_->flMask & (N_LIGHT_SPOT_DIRECTION | N_LIGHT_POSITION);
    if (flEye != 0) {
        N_GetLight(flEye, i, &rec);
        __glXStoreLightRecord(pwBlock, i, rec);
    }
    return GL_NO_ERROR;
}

ULONG __glXSetMaterial(GLContext*, ULONG face, ULONG pname, const float* pf, BOOL bScalar) {
    // Only GL_SHININESS takes a single value.
    if (bScalar && pname != GL_SHININESS) return GL_INVALID_ENUM;
    if (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) return GL_INVALID_ENUM;
    // A count of 0 marks a name that is not a material parameter.
    if (__glXMaterialParamCount(pname) == 0) return GL_INVALID_ENUM;
    if (pname == GL_SHININESS) {
        const ULONG u = __glXFloatBits(pf[0]);
        if (bNegative(u) || bAbove(u, kF128)) return GL_INVALID_VALUE;
    }
    // The loop makes a front pass, then a back pass. For GL_BACK, the front pass is skipped
    // because (GL_BACK == GL_FRONT) is false while bFront is true. GL_FRONT_AND_BACK runs both
    // passes.
    for (const bool bFront : {true, false}) {
        if (face != GL_FRONT_AND_BACK && (face == GL_FRONT) != bFront) continue;
        if (pname == GL_AMBIENT_AND_DIFFUSE) {
            // This name has no attribute of its own, so the same values go to both the ambient and
            // diffuse attributes.
            N_SetStateBlockAttr(__glXMaterialAttr(bFront, GL_AMBIENT), pf);
            N_SetStateBlockAttr(__glXMaterialAttr(bFront, GL_DIFFUSE), pf);
        } else if (pname == GL_COLOR_INDEXES) {
            // One attribute a value.
            for (ULONG k = 0; k < __glXMaterialParamCount(pname); ++k)
                N_SetStateBlockAttr(__glXMaterialAttr(bFront, pname) + k, pf + k);
        } else {
            N_SetStateBlockAttr(__glXMaterialAttr(bFront, pname), pf);
        }
    }
    return GL_NO_ERROR;
}

// The static_assert keeps the ambient, diffuse and specular index attributes adjacent, which lets
// __glXSetMaterial reach each one as the first plus k.
ULONG __glXMaterialAttr(bool bFront, ULONG pname) {
    static_assert(N_ATTR_FRONT_DIFFUSE_INDEX == N_ATTR_FRONT_AMBIENT_INDEX + 1 &&
                  N_ATTR_FRONT_SPECULAR_INDEX == N_ATTR_FRONT_AMBIENT_INDEX + 2 &&
                  N_ATTR_BACK_DIFFUSE_INDEX == N_ATTR_BACK_AMBIENT_INDEX + 1 &&
                  N_ATTR_BACK_SPECULAR_INDEX == N_ATTR_BACK_AMBIENT_INDEX + 2);
    switch (pname) {
        case GL_EMISSION: return bFront ? N_ATTR_FRONT_EMISSION : N_ATTR_BACK_EMISSION;
        case GL_AMBIENT: return bFront ? N_ATTR_FRONT_AMBIENT : N_ATTR_BACK_AMBIENT;
        case GL_DIFFUSE: return bFront ? N_ATTR_FRONT_DIFFUSE : N_ATTR_BACK_DIFFUSE;
        case GL_SPECULAR: return bFront ? N_ATTR_FRONT_SPECULAR : N_ATTR_BACK_SPECULAR;
        case GL_SHININESS: return bFront ? N_ATTR_FRONT_SHININESS : N_ATTR_BACK_SHININESS;
        case GL_COLOR_INDEXES: return bFront ? N_ATTR_FRONT_AMBIENT_INDEX : N_ATTR_BACK_AMBIENT_INDEX;
        // __glXSetMaterial never asks this function for GL_AMBIENT_AND_DIFFUSE, and its name check
        // runs first.
        default: return ~0u;
    }
}

// Sends all GLX_LIGHTS records at once. It is called by __glXSetLight while the lights are dirty,
// and it is also registered as the state hook.
BOOL __glXPushLights(GLContext* gc) {
    const ULONG* pwBlock = pwLighting(gc);
    if (pwBlock == nullptr) return FALSE;
    N_Light lights[GLX_LIGHTS];
    // The records are copied out from the lights member's offset, so sending them leaves the block
    // unchanged.
    std::memcpy(lights, reinterpret_cast<const BYTE*>(pwBlock) + offsetof(__GLXlightingBlock, lights), sizeof lights);
    N_SetLights(GLX_LIGHTS, lights);
    return TRUE;
}

ULONG __glXDisp_ColorMaterial(GLClient* pgc, const void* pv) {
    const BYTE* pj = __glXRenderArgs(pgc, pv);
    if (pj == nullptr) return __glXRenderArgsRefused(pgc, pv);
    ULONG code;
    // The mode (word 1) is checked before the face (word 0). GL_AMBIENT_AND_DIFFUSE gives 6, which
    // is 2 | 4.
    switch (__glXArgWord(pj, 1)) {
        case GL_EMISSION: code = 1; break;
        case GL_AMBIENT: code = 2; break;
        case GL_DIFFUSE: code = 4; break;
        case GL_SPECULAR: code = 8; break;
        case GL_AMBIENT_AND_DIFFUSE: code = 6; break;
        default: return __glXRenderResult(pgc, pv, GL_INVALID_ENUM);
    }
    switch (__glXArgWord(pj, 0)) {
        case GL_FRONT: break;
        // GL_BACK moves the bits up four places, and GL_FRONT_AND_BACK keeps both copies:
        // ambient-and-diffuse on both faces gives 0x06 | 0x60 = 0x66.
        case GL_BACK: code <<= 4; break;
        case GL_FRONT_AND_BACK: code |= code << 4; break;
        default: return __glXRenderResult(pgc, pv, GL_INVALID_ENUM);
    }
    // Each refusal returns earlier, so only a fully valid request replaces the stored word.
    N_SetStateBlockAttrWord(N_ATTR_COLOUR_MATERIAL_CODE, code);
    return GLX_SUCCESS;
}

// These handlers differ only in their template arguments. The f and i forms set bInt, and the v
// forms read the full value count instead of one value.
ULONG __glXDisp_Lightf(GLClient* pgc, const void* pv) {
    return ulParam<__glXSetLight, __glXLightParamCount, bLightColor, false, true>(pgc, pv);
}
ULONG __glXDisp_Lightfv(GLClient* pgc, const void* pv) {
    return ulParam<__glXSetLight, __glXLightParamCount, bLightColor, false, false>(pgc, pv);
}
ULONG __glXDisp_Lighti(GLClient* pgc, const void* pv) {
    return ulParam<__glXSetLight, __glXLightParamCount, bLightColor, true, true>(pgc, pv);
}
ULONG __glXDisp_Lightiv(GLClient* pgc, const void* pv) {
    return ulParam<__glXSetLight, __glXLightParamCount, bLightColor, true, false>(pgc, pv);
}
ULONG __glXDisp_Materialf(GLClient* pgc, const void* pv) {
    return ulParam<__glXSetMaterial, __glXMaterialParamCount, bMaterialColor, false, true>(pgc, pv);
}
ULONG __glXDisp_Materialfv(GLClient* pgc, const void* pv) {
    return ulParam<__glXSetMaterial, __glXMaterialParamCount, bMaterialColor, false, false>(pgc, pv);
}
ULONG __glXDisp_Materiali(GLClient* pgc, const void* pv) {
    return ulParam<__glXSetMaterial, __glXMaterialParamCount, bMaterialColor, true, true>(pgc, pv);
}
ULONG __glXDisp_Materialiv(GLClient* pgc, const void* pv) {
    return ulParam<__glXSetMaterial, __glXMaterialParamCount, bMaterialColor, true, false>(pgc, pv);
}
// The light-model handlers pass bTarget false, so pname is read from word 0.
ULONG __glXDisp_LightModelf(GLClient* pgc, const void* pv) {
    return ulParam<ulSetLightModel, ulModelParamCount, bModelColor, false, true, false>(pgc, pv);
}
ULONG __glXDisp_LightModelfv(GLClient* pgc, const void* pv) {
    return ulParam<ulSetLightModel, ulModelParamCount, bModelColor, false, false, false>(pgc, pv);
}
ULONG __glXDisp_LightModeli(GLClient* pgc, const void* pv) {
    return ulParam<ulSetLightModel, ulModelParamCount, bModelColor, true, true, false>(pgc, pv);
}
ULONG __glXDisp_LightModeliv(GLClient* pgc, const void* pv) {
    return ulParam<ulSetLightModel, ulModelParamCount, bModelColor, true, false, false>(pgc, pv);
}

namespace {

// The GL state's validation hands the lights on through its hooks
// (state/glstate.h), filled as the server loads.
[[maybe_unused]] const bool gbStateHooks = (__glXStateHooks.light = {__glXPushLights}, true);

}  // namespace
