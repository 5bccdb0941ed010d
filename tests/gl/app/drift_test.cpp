// Dithered colours carried through a blend and through the accumulation
// buffer keep their mean: a drawn area's average, not only each pixel's
// distance from GL's value, is held to GL's. A pixel of a dithered area
// lies up to a step off by design (the dither chooses between the two
// levels around the value); an error that always goes the same way shows
// in the mean of the area instead.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app_gl.h"

namespace glapp_tests {
namespace drift_test {
namespace {

// The bands the scenes draw, bottom to top in window coordinates: greys of
// these levels, 40 pixels high each, 8 pixels apart.
constexpr float kGreys[] = {0.6f, 0.3f, 0.75f};
constexpr int kBandHeight = 40, kBandStep = 48, kLeft = 16, kRight = 240;

class Drift : public AppTest, public ::testing::WithParamInterface<Machine> {
  protected:
    Wants Wanted() const override {
        Wants wants;
        wants.machine = GetParam();
        wants.accum = true;
        return wants;
    }
    // The dithered grey bands.
    void Bands() {
        const Gl& gl = gl_;
        WindowCoordinates(gl);
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        for (int k = 0; k < 3; ++k) {
            gl.Color3f(kGreys[k], kGreys[k], kGreys[k]);
            gl.Rectf(kLeft, kBandStep * k, kRight, kBandStep * k + kBandHeight);
        }
    }
    // The mean of each channel over the inside of band k (two pixels in
    // from its edges), from the window's pixels as the board holds them.
    std::vector<double> Mean(const std::vector<std::uint32_t>& picture, int k) const {
        std::vector<double> sum(3, 0.0);
        int n = 0;
        const int yTop = kHeight - (kBandStep * k + kBandHeight);  // rows run down the window
        for (int y = yTop + 2; y < yTop + kBandHeight - 2; ++y)
            for (int x = kLeft + 2; x < kRight - 2; ++x, ++n) {
                const std::uint32_t p = picture[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
                for (int c = 0; c < 3; ++c) sum[static_cast<std::size_t>(c)] += (p >> (16 - 8 * c)) & 0xFFu;
            }
        for (double& s : sum) s /= n;
        return sum;
    }
    // How far a mean may lie from GL's value: a quarter of the format's
    // step in each channel (the dither's own error over an area is far
    // smaller), at least a level. At 8 bits a pixel half a step: a blend
    // over a dithered backdrop takes the backdrop's entry of the dither
    // matrix again, so the two errors add there rather than cancel (the
    // palette's steps are a fifth of red, a seventh of green and a third of
    // blue).
    double Allowed(int c) const {
        if (machine_.bpp() >= 24) return 1.0;
        if (machine_.bpp() >= 15) return 255.0 / 31.0 / 4.0;
        return 255.0 / (c == 0 ? 5.0 : c == 1 ? 7.0 : 3.0) / 2.0;
    }
};

// Black at alpha 0.5 blended over the greys halves them: GL's mean is half
// the grey's.
TEST_P(Drift, BlendHalvesTheMeanOfADitheredArea) {
    Bands();
    const Gl& gl = gl_;
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Color4f(0.0f, 0.0f, 0.0f, 0.5f);
    gl.Rectf(0, 0, kWidth, kHeight);
    gl.Disable(GL_BLEND);
    gl.Finish();
    const std::vector<std::uint32_t> picture = Picture();
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(kWidth) * kHeight);
    for (int k = 0; k < 3; ++k) {
        const std::vector<double> mean = Mean(picture, k);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(mean[static_cast<std::size_t>(c)], 0.5 * kGreys[k] * 255.0, Allowed(c))
                << "grey " << kGreys[k] << ", channel " << c;
    }
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Eight ACCUMs of an eighth each and a RETURN give the picture back: every
// pixel its level, so every band its mean.
TEST_P(Drift, EightAccumulatedEighthsReturnThePicture) {
    Bands();
    const Gl& gl = gl_;
    gl.Finish();
    const std::vector<std::uint32_t> before = Picture();
    gl.ClearAccum(0, 0, 0, 0);
    gl.Clear(GL_ACCUM_BUFFER_BIT);
    for (int i = 0; i < 8; ++i) gl.Accum(GL_ACCUM, 0.125f);
    gl.Accum(GL_RETURN, 1.0f);
    gl.Finish();
    const std::vector<std::uint32_t> after = Picture();
    ASSERT_EQ(after.size(), before.size());
    for (int k = 0; k < 3; ++k) {
        const std::vector<double> was = Mean(before, k), is = Mean(after, k);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(is[static_cast<std::size_t>(c)], was[static_cast<std::size_t>(c)], 0.01)
                << "grey " << kGreys[k] << ", channel " << c;
    }
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i] ? 1 : 0;
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Dither, Drift, ::testing::ValuesIn(glmachines::kMachines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drift_test
}  // namespace glapp_tests
