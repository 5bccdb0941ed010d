// What the server-level picture tables do not draw on some machines, or
// draw there with more tolerance than the machine's pixel format gives,
// and why: three tables of notes, each naming the family (the test suite,
// or the suite and its test where the suite's tests differ), the scenes and
// the machines (glmachines::MachineNote: "16-bit", "8-bit" name the machines
// of that depth, vnxsim's among the 16-bit ones; "whole-pixel" the machine
// with the board configuration the miniport starts with; "split" the split
// boards).
#include <cstdlib>

#include "pictures_fixture.h"

namespace pictures {

namespace {

using glmachines::MachineNote;

// The stage pictures hold the 32-bit tolerance.
constexpr const char* kBlends16 =
    "at 16 bits a pixel the stage pictures' blends lie beyond the 32-bit tolerance the family keeps: over a drawn "
    "backdrop two steps off (blend_one_one worst 15, blend_src_alpha_one 22), and SRC_ALPHA_SATURATE, ONE with an "
    "alpha buffer up to 56 levels (2,055 pixels)";
constexpr const char* kReadWholePixel =
    "the read compares each value at its pixel, and a board with whole-pixel positions interpolates at the "
    "pixel's corner, half a pixel from GL's centre: the values of the read rectangle lie a gradient's half step "
    "off";

// The board vnxsim boots is configured without mip-maps: only the base
// level is kept, and mip-mapped minification draws it filtered linearly.
constexpr const char* kNoMipmaps =
    "a board configured without mip-maps: only the base level is kept, and mip-mapped minification draws it "
    "filtered linearly wherever GL would take smaller levels";

// Machines that cannot draw a scene, or whose picture the reference cannot
// stand for.
const MachineNote kCannotDraw[] = {
    {"Mipmaps", "", "whole-pixel", kNoMipmaps},
    {"Mipmaps32", "", "whole-pixel", kNoMipmaps},
    {"Stages32", "", "16-bit", kBlends16},
    {"Scenes/ReadPixelsPictureTest", "read_rgb*", "whole-pixel", kReadWholePixel},
    {"Scenes/ReadPixelsPictureTest", "read_depth", "whole-pixel", kReadWholePixel},
};

// Known faults a scene shows on a machine: the test skips naming them.
const std::span<const MachineNote> kMachineFaults{};

// More tolerance than one step of the format.
constexpr const char* kWholePixelEdges =
    "whole-pixel positions: antialiased and stippled edges and the fragments on a test's threshold move with the "
    "snapped vertices";

// Textures from whole-pixel positions: the corners' coordinates are
// GL's at the pixel centres the board's sample points stand for, sent in
// the board's format.
constexpr const char* kWholePixelTexelEdges =
    "textures on a board with whole-pixel positions: each corner takes GL's coordinates at the pixel centre its "
    "sample point stands for, in whole sixteenths of a texel (the board's coordinate format), so texel edges move "
    "by up to 1/32 of a texel, 0.2 of a pixel over the magnified quad, whose texel edges keep 0.1 of a pixel from "
    "the centres: its top row takes the next texel row (texture_nearest_decal: reference c028cf, board c6debd)";
constexpr const char* kWholePixelTexturedEdges =
    "textures on a board with whole-pixel positions: the vertices snap to the sample points, and the pixels along "
    "an edge that the snapped polygon covers and GL's does not take GL's coordinates there, past the polygon's (a "
    "texel no reference pixel next to them shows, or the next repeat's: reference 000000); texel edges up to 1/32 "
    "of a texel from GL's (the board's coordinates in sixteenths)";

constexpr const char* kBlendTwice16 =
    "a blend over a drawn backdrop: the backdrop stored a step off, the result stored again";

// Blends over blends at 8 bits a pixel.
constexpr const char* kBlendThrice8 =
    "blends over a drawn backdrop where the two triangles overlap: the backdrop and the first triangle each stored "
    "a step off, the result stored again";

// Logic operations at 8 bits a pixel combine three bits of red, which the
// palette shows in six levels.
constexpr const char* kRed8Bits =
    "the palette keeps six levels of red: a backdrop's red read back as three bits may differ from the eight-bit "
    "reference's in the low bit (0.3 stored a level low reads 1 for its 2), which an operation carries into its "
    "result (logic_xor over the right quad: reference 7fb2fe, board 00b6ff)";

// Both stores of a blend over a backdrop at 8 bits take the same entry of
// the dither matrix, so their steps add rather than cancel.
constexpr const char* kBlendTwice8 =
    "a blend over a drawn backdrop: the backdrop stored a step off, the result stored again through the same "
    "dither entry";

// Green and blue at 8 bits a pixel keep their stored levels' bits.
constexpr const char* kGreenBlue8Bits =
    "logic operations at 8 bits a pixel: green and blue combine the bits of their stored levels, which lie on "
    "the dithered scale (blue's levels a third of its range apart, GL's bits a quarter): a source channel "
    "between the two reads a level off, which the operation carries into its result (logic_xor: reference "
    "cc4d56, software stages cc6d00; logic_or: reference ffff5e, software stages ffff00)";

const MachineNote kTolerances[] = {
    {"FragmentOperations/SoftwarePictureTest", "logic_xor", "8-bit", kGreenBlue8Bits, 2},
    {"FragmentOperations/SoftwarePictureTest", "logic_or", "8-bit", kGreenBlue8Bits, 2},
    {"FragmentOperations/SoftwarePictureTest", "blend_*", "8-bit", kBlendTwice8, 2},
    {"Scenes/SoftwarePointsTest", "points_blend", "8-bit", kBlendTwice8, 2},
    {"Accum", "", "8-bit",
     "the frames are stored at the format's depth, read into the accumulation buffer and returned into it: a step "
     "off each time",
     2},
    {"AlphaBuffer", "", "16-bit", kBlendTwice16, 2},
    {"AlphaBuffer", "", "8-bit", kBlendTwice16, 2},
    {"Stages", "blend_*", "16-bit", kBlendTwice16, 2},
    {"Stages", "blend_*", "8-bit", kBlendTwice16, 2},
    {"Stages32", "", "8-bit", kBlendTwice16, 2},
    {"Stages32", "blend_src_alpha_saturate_one_alpha_buffer", "8-bit", kBlendThrice8, 3},
    {"Stages32", "blend_dst_colour_src_colour", "8-bit",
     "2SD: the backdrop's stored step doubled with the product, the result stored again", 3},
    {"Stages", "logic_and_inverted", "8-bit", kRed8Bits, 2},
    {"Stages", "logic_nor", "8-bit", kRed8Bits, 2},
    {"Stages", "logic_or*", "8-bit", kRed8Bits, 2},
    {"Stages", "logic_xor", "8-bit", kRed8Bits, 3},
    {"Stages", "logic_equiv", "8-bit", kRed8Bits, 3},
    {"FragmentOperations/SoftwarePictureTest", "blend_*", "16-bit", kBlendTwice16, 2},
    {"Scenes/SoftwarePointsTest", "points_blend", "16-bit", kBlendTwice16, 2},
    {"FragmentOperations/SoftwarePictureTest", "logic_*", "16-bit",
     "the source dithered to the stored five bits before the operation, which the reference combines at eight", 2},
    {"Scenes/PointsLinesTest", "smooth_*", "8-bit",
     "antialiased lines at 8 bits a pixel: the blend dithered to the palette's levels (red's a fifth of its range "
     "apart, blue's a third) over a coverage that differs from the reference's along the edges (up to 17 levels)",
     2},
    {"Scenes/PointsLinesTest", "smooth_*", "whole-pixel", kWholePixelEdges, 0, 600},
    {"Stipple", "stippled_flat_*", "whole-pixel", kWholePixelEdges, 0, 16},
    {"Stipple", "stippled_smooth_*", "whole-pixel", kWholePixelEdges, 0, 16},
    {"FragmentOperations/SoftwarePictureTest", "alpha_test_*", "whole-pixel", kWholePixelEdges, 0, 8},
    {"FragmentOperations/SoftwarePictureTest", "blend_*", "whole-pixel", kWholePixelEdges, 0, 4},
    {"FragmentOperations/SoftwarePictureTest", "logic_*", "whole-pixel", kWholePixelEdges, 0, 4},
    {"FragmentOperations/SoftwarePictureTest", "stencil_depth_*", "whole-pixel", kWholePixelEdges, 0, 4},
    {"Scenes/SoftwarePictureTest", "depth_*", "whole-pixel", kWholePixelEdges, 0, 4},
    {"Textures/PictureTest", "texture_nearest_*", "whole-pixel", kWholePixelTexelEdges, 0, 100},
    {"Textures/SoftwareTexturePictureTest", "", "whole-pixel", kWholePixelTexturedEdges, 0, 150},
    {"Projective/SoftwareTexturePictureTest", "", "whole-pixel", kWholePixelTexturedEdges, 0, 60},
    {"Stipple/StipplePictureTest.MatchesTheReference", "stippled_texture_*", "whole-pixel", kWholePixelTexturedEdges,
     0, 260},
    {"Stipple/StipplePictureTest.MatchesTheReferenceInSoftware", "stippled_texture_*", "whole-pixel",
     kWholePixelTexturedEdges, 0, 8},
    {"TwoPaths", "tex_front_outlines_back_filled", "whole-pixel", kWholePixelTexturedEdges, 0, 170},
};

}  // namespace

std::string MachineSkip(const Scene& scene, const Machine& machine) {
    return glmachines::SkipOf(kCannotDraw, kMachineFaults, scene.name, machine);
}

glmachines::Extra ToleranceOf(const Scene& scene, const Machine& machine) {
    return glmachines::ExtraOf(kTolerances, scene.name, machine);
}

}  // namespace pictures
