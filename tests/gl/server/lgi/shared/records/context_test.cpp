// The two fixed-point forms of an alpha: the 9-bit word of the render
// programs and their primitives (256 is 1.0) and the byte of an alpha
// plane. Each takes GL's clamped alpha: an alpha past 1 is 1, one below 0
// is 0, whatever the application gave.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shared/records/context.h"

namespace context_test {
namespace {

struct AlphaCase {
    float alpha;
    ULONG word;  // 256 x the clamped alpha, to the nearest
    ULONG byte;  // 255 x the clamped alpha, to the nearest
};

TEST(AlphaForms, TakeGLsClampedAlpha) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const AlphaCase cases[] = {
        {0.0f, 0, 0},         {-0.0f, 0, 0},       {0.25f, 64, 64},    {0.5f, 128, 128},
        {0.999f, 256, 255},   {1.0f, 256, 255},    {1.0001f, 256, 255}, {1.5f, 256, 255},
        {2.0f, 256, 255},     {3.0f, 256, 255},    {1e30f, 256, 255},  {kInf, 256, 255},
        {-0.5f, 0, 0},        {-1.0f, 0, 0},       {-1e30f, 0, 0},     {-kInf, 0, 0},
        {std::nanf(""), 0, 0},
    };
    for (const AlphaCase& c : cases) {
        EXPECT_EQ(_NAlpha9(c.alpha), c.word) << "alpha " << c.alpha;
        EXPECT_EQ(_NAlphaByte(c.alpha), c.byte) << "alpha " << c.alpha;
    }
}

}  // namespace
}  // namespace context_test
