// Four single-precision lanes for the vertex stages: a colour's four
// channels, or a transformed position's four coordinates, worked on at
// once. Each lane does exactly the operations the one-value code does, in
// the same order (one rounding per multiply and per add, no fused
// multiply-add), so a lane's result is the same to the bit as the
// one-value code's. Where the compiler offers SSE2 (every x86-64 build)
// the lanes are one register (lanes::sse2); the portable form, four floats
// (lanes::portable), is the one used elsewhere, and says in plain code what
// each operation gives.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lanes {

#if defined(__SSE2__)

inline namespace sse2 {

struct F4 {
    __m128 v;
};
inline F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline F4 operator*(F4 a, F4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline F4 f4All(float f) { return {_mm_set1_ps(f)}; }
inline F4 f4(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
// Lanes 0-2 from p[0..2], lane 3 w (p[3] is not read).
inline F4 f4Load3(const float* p, float w) { return {_mm_setr_ps(p[0], p[1], p[2], w)}; }
inline F4 f4Load4(const float* p) { return {_mm_loadu_ps(p)}; }
inline void vStore4(float* p, F4 a) { _mm_storeu_ps(p, a.v); }
// Lanes 0-2 of a, lane 3 of b.
inline F4 f4WithLane3(F4 a, F4 b) {
    const __m128 low3 = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    return {_mm_or_ps(_mm_and_ps(low3, a.v), _mm_andnot_ps(low3, b.v))};
}
// Each lane as f > 0 ? (f < 1 ? f : 1) : 0, NaN giving 0 and -0 giving +0:
// the second operand of MAXPS and MINPS is the answer when the lanes are
// unordered or equal.
inline F4 f4Clamp01(F4 a) {
    return {_mm_min_ps(_mm_max_ps(a.v, _mm_setzero_ps()), _mm_set1_ps(1.0f))};
}
// Lanes 0-2, whole numbers from 0 to 2^31 - 1, as integers.
inline void vWhole3(F4 a, std::uint32_t* w) {
    const __m128i t = _mm_cvttps_epi32(a.v);
    w[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(t));
    w[1] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(t, 1)));
    w[2] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(t, 2)));
}
// Inclusive integer bounds of lanes 0-2, made once for many truncations.
struct Bounds3 {
    __m128i lo, hi;
};
inline Bounds3 bounds3(const std::int32_t* lo, const std::int32_t* hi) {
    return {_mm_setr_epi32(lo[0], lo[1], lo[2], 0), _mm_setr_epi32(hi[0], hi[1], hi[2], 0)};
}
// Lanes 0-2 truncated towards zero into w[0..2]; a lane that is NaN or
// outside the 32-bit range gives 0x80000000. Answers a bit for each of
// lanes 0-2 outside its bounds or 0x80000000.
inline unsigned uTrunc3(F4 a, const Bounds3& b, std::int32_t* w) {
    const __m128i t = _mm_cvttps_epi32(a.v);
    const __m128i bad = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(t, b.lo), _mm_cmpgt_epi32(t, b.hi)),
                                     _mm_cmpeq_epi32(t, _mm_set1_epi32(static_cast<std::int32_t>(0x80000000u))));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(w), t);
    w[2] = _mm_cvtsi128_si32(_mm_shuffle_epi32(t, 2));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(bad))) & 7u;
}

}  // namespace sse2

namespace portable {
#else
inline namespace portable {
#endif

struct F4 {
    float v[4];
};
inline F4 operator+(F4 a, F4 b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}}; }
inline F4 operator-(F4 a, F4 b) { return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}}; }
inline F4 operator*(F4 a, F4 b) { return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}}; }
inline F4 f4All(float f) { return {{f, f, f, f}}; }
inline F4 f4(float a, float b, float c, float d) { return {{a, b, c, d}}; }
inline F4 f4Load3(const float* p, float w) { return {{p[0], p[1], p[2], w}}; }
inline F4 f4Load4(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
inline void vStore4(float* p, F4 a) {
    for (int k = 0; k < 4; ++k) p[k] = a.v[k];
}
inline F4 f4WithLane3(F4 a, F4 b) { return {{a.v[0], a.v[1], a.v[2], b.v[3]}}; }
inline F4 f4Clamp01(F4 a) {
    F4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = a.v[k] > 0.0f ? (a.v[k] < 1.0f ? a.v[k] : 1.0f) : 0.0f;
    return r;
}
inline void vWhole3(F4 a, std::uint32_t* w) {
    for (int k = 0; k < 3; ++k) w[k] = static_cast<std::uint32_t>(a.v[k]);
}
struct Bounds3 {
    std::int32_t lo[3], hi[3];
};
inline Bounds3 bounds3(const std::int32_t* lo, const std::int32_t* hi) {
    return {{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}};
}
inline unsigned uTrunc3(F4 a, const Bounds3& b, std::int32_t* w) {
    unsigned bad = 0;
    for (int k = 0; k < 3; ++k) {
        const float f = a.v[k];
        w[k] = f > -2147483648.0f && f < 2147483648.0f ? static_cast<std::int32_t>(f)
                                                       : static_cast<std::int32_t>(0x80000000u);
        if (w[k] == static_cast<std::int32_t>(0x80000000u) || w[k] < b.lo[k] || w[k] > b.hi[k]) bad |= 1u << k;
    }
    return bad;
}

}  // namespace portable

}  // namespace lanes
