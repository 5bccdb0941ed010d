// Numeric routines the vertex stages and the render paths share.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/kernel.h"

// The square root by four Newton steps from a guess of halved exponent: 0
// for 0, NaN below 0 (and for NaN), infinity for infinity.
inline float _NSqrt(float x) {
    if (!(x > 0.0f)) return x == 0.0f ? 0.0f : std::numeric_limits<float>::quiet_NaN();
    if (std::isinf(x)) return x;
    const ULONG bits = std::bit_cast<ULONG>(x);
    // Exponent halved, the mantissa bits added as a first guess.
    const std::int32_t exponent = static_cast<std::int32_t>(bits & 0x7F000000u) - 0x40000000;
    const auto guess = static_cast<ULONG>(exponent / 2 + 0x3F800000) + ((bits & 0x00FFFFFFu) >> 1);
    float g = std::bit_cast<float>(guess);
    for (int k = 0; k < 4; ++k) g = (x / g + g) * 0.5f;
    return g;
}
// 1 / sqrt(x).
inline float _NInvSqrt(float x) { return 1.0f / std::sqrt(x); }
// f truncated toward zero; beyond the range of LONG the nearest end, NaN 0.
inline LONG _NTruncToLong(float f) {
    if (!(f == f)) return 0;
    if (f >= 2147483648.0f) return 0x7FFFFFFF;
    if (f <= -2147483648.0f) return static_cast<LONG>(0x80000000u);
    return static_cast<LONG>(f);
}
