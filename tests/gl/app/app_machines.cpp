// What the application's scene tables do not draw on some machines, or
// draw there with more tolerance than the machine's pixel format gives,
// and why: three tables of notes, each naming the family, the scenes and the
// machines (glmachines::MachineNote: "16-bit", "8-bit" name the machines of
// that depth, vnxsim's among the 16-bit ones).
#include <cstdlib>

#include "app_gl.h"

namespace glapp_tests {

namespace {

using glmachines::MachineNote;

// The board vnxsim boots is configured without mip-maps: the driver takes
// no level but the base one (a level above 0 is ignored as it is loaded),
// and a mip-mapped minification filter draws that level, filtered
// linearly. GL's smaller levels exist nowhere to be drawn, by the board or
// the software stages.
constexpr const char* kNoMipmaps =
    "a board configured without mip-maps: only the base level is kept, and mip-mapped minification draws it "
    "filtered linearly wherever GL would take smaller levels";
const MachineNote kCannotDrawNotes[] = {
    {"Textures", "floor_checker_*", "whole-pixel", kNoMipmaps},
    {"Textures", "floor_linear_mipmap_*", "whole-pixel", kNoMipmaps},
    {"Textures", "floor_nearest_mipmap_*", "whole-pixel", kNoMipmaps},
    {"Textures", "floor_mixed_filters", "whole-pixel", kNoMipmaps},
    {"Textures", "floor_software_*", "whole-pixel", kNoMipmaps},
    {"Textures", "squares_*", "whole-pixel", kNoMipmaps},
};
constexpr std::span<const MachineNote> kCannotDraw{kCannotDrawNotes};

// Known faults a scene shows on a machine: the test skips naming them.
const std::span<const MachineNote> kMachineFaults{};

// DST_COLOR against a destination factor that keeps the destination (at 16
// and at 8 bits a pixel).
constexpr const char* kDstColour16 =
    "DST_COLOR with ONE or SRC_ALPHA: D x (S + f), the backdrop's stored step grown by up to twice, the result "
    "stored again";

// A blend over a backdrop drawn at the format's depth.
constexpr const char* kBackdropStep =
    "a blend over a drawn backdrop: the backdrop stored a step off, the result stored again";

// More tolerance than one step of the format.
const MachineNote kTolerances[] = {
    {"Accum", "", "16-bit",
     "the frame is stored at the format's depth, read into the accumulation buffer and returned into it: a step "
     "off each time",
     2},
    {"Accum", "", "8-bit", "as at 16 bits", 2},
    {"CopyPixels", "ColourScaleBias", "8-bit",
     "the copied colours are read back a palette step off and stored again, a blue scale of -1 turning the step "
     "the other way",
     2},
    {"Blend", "", "16-bit", kBackdropStep, 2},
    {"Blend", "", "8-bit", kBackdropStep, 2},
    {"Textures", "*_blended", "16-bit",
     "a blend over a drawn backdrop (through the software fragment stages): the backdrop stored a step off, the "
     "result stored again",
     2},
    {"Stencil", "blend_dst_alpha", "16-bit", kBackdropStep, 2},
    {"CopyPixels", "Colour*DepthTested", "16-bit",
     "the copied colours are read from the stored five bits a channel and stored again through the fragments' "
     "dither: up to two steps",
     2},
    {"BlendPairs", "", "16-bit", kBackdropStep, 2},
    {"Blend", "dst_colour*", "16-bit", kDstColour16, 3},
    {"Blend", "stencil", "16-bit", kDstColour16, 3},
    {"Blend", "dst_colour*", "8-bit", kDstColour16, 3},
    {"Blend", "stencil", "8-bit", kDstColour16, 3},
    {"BlendPairs", "dst_colour*", "16-bit", kDstColour16, 3},
    {"Stencil", "blend", "16-bit", kBackdropStep, 2},
    {"Stencil", "blend*", "8-bit", kBackdropStep, 2},
    {"Textures", "*_blended", "8-bit",
     "a blend over a drawn backdrop (through the software fragment stages): the backdrop stored a step off, the "
     "result stored again through the same dither entry",
     2},
    {"LinesPoints", "software_blended_lines*", "8-bit",
     "a blend over a drawn backdrop (through the software fragment stages): the backdrop cleared without dithering "
     "and the sum stored again, each up to a step below at 8 bits a pixel",
     2},
    {"LinesPoints", "smooth_*lines", "whole-pixel",
     "antialiased lines from whole-pixel positions: each line's coverage moves with its snapped ends (up to the "
     "full coverage at its edges)",
     0, 3600},
    {"Accum", "", "whole-pixel", "triangle edges of each frame up to a pixel from the reference's", 0, 600},
    {"ListsEval", "nested", "whole-pixel", "the fans' edges up to a pixel from the reference's", 0, 300},
    {"CopyPixels", "DepthZoom3", "whole-pixel",
     "the backdrop's depth ramp from whole-pixel positions: an edge between two depth levels up to a source pixel "
     "from the reference's, three window pixels under the zoom",
     0, 40},
};

}  // namespace

std::string MachineSkip(const Scene& scene, const Machine& machine) {
    return glmachines::SkipOf(kCannotDraw, kMachineFaults, scene.name, machine);
}

glmachines::Extra ToleranceOf(const Scene& scene, const Machine& machine) {
    return glmachines::ExtraOf(kTolerances, scene.name, machine);
}

}  // namespace glapp_tests
