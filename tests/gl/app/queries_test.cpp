// An application's queries compared with OSMesa's answers to the same
// calls: the initial state (glGet* of every GL 1.0 state value, glIsEnabled
// of every capability), the state after each kind of state change, and the
// errors glGetError reports after invalid enums, values and operations,
// also inside glBegin/glEnd. Where GL lets implementations differ (limits,
// the depths of the buffers, strings), the value is listed as such and only
// checked against what GL allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app_gl.h"

namespace glapp_tests {
namespace queries_test {
namespace {

// A GL 1.0 state value and the number of values glGet answers.
struct Value {
    // The enum handed to glGetFloatv, glGetIntegerv and glGetBooleanv (or, in kCaps, to
    // glIsEnabled).
    GLenum pname;
    // How many of the answer slots Ask records for this value. No entry exceeds 16, the count of
    // the matrices, which is what sizes the arrays in Ask.
    int count;
    // The enum's name without its GL_ prefix. It is the start of every key in Answers and appears
    // in failure messages.
    const char* name;
};
// Pastes GL_ onto the name for the enum and stringizes it for the text, so V(LINE_WIDTH, 1) gives
// {GL_LINE_WIDTH, 1, "LINE_WIDTH"}.
#define V(p, n) {GL_##p, n, #p}
// Answers are keyed by name in a map, so the order of these entries does not matter. Adding an
// entry adds three compared keys (" f", " i" and " b"). A count above 16 would overrun the arrays
// in Ask.
const Value kValues[] = {
    V(CURRENT_COLOR, 4), V(CURRENT_INDEX, 1), V(CURRENT_NORMAL, 3), V(CURRENT_TEXTURE_COORDS, 4),
    V(CURRENT_RASTER_COLOR, 4), V(CURRENT_RASTER_INDEX, 1), V(CURRENT_RASTER_TEXTURE_COORDS, 4),
    V(CURRENT_RASTER_POSITION, 4), V(CURRENT_RASTER_POSITION_VALID, 1), V(CURRENT_RASTER_DISTANCE, 1),
    V(POINT_SMOOTH, 1), V(POINT_SIZE, 1), V(LINE_SMOOTH, 1), V(LINE_WIDTH, 1), V(LINE_STIPPLE, 1),
    V(LINE_STIPPLE_PATTERN, 1), V(LINE_STIPPLE_REPEAT, 1), V(LIST_MODE, 1), V(LIST_BASE, 1), V(LIST_INDEX, 1),
    V(POLYGON_MODE, 2), V(POLYGON_SMOOTH, 1), V(POLYGON_STIPPLE, 1), V(EDGE_FLAG, 1), V(CULL_FACE, 1),
    V(CULL_FACE_MODE, 1), V(FRONT_FACE, 1), V(LIGHTING, 1), V(LIGHT_MODEL_LOCAL_VIEWER, 1),
    V(LIGHT_MODEL_TWO_SIDE, 1), V(LIGHT_MODEL_AMBIENT, 4), V(SHADE_MODEL, 1), V(COLOR_MATERIAL_FACE, 1),
    V(COLOR_MATERIAL_PARAMETER, 1), V(COLOR_MATERIAL, 1), V(FOG, 1), V(FOG_INDEX, 1), V(FOG_DENSITY, 1),
    V(FOG_START, 1), V(FOG_END, 1), V(FOG_MODE, 1), V(FOG_COLOR, 4), V(DEPTH_RANGE, 2), V(DEPTH_TEST, 1),
    V(DEPTH_WRITEMASK, 1), V(DEPTH_CLEAR_VALUE, 1), V(DEPTH_FUNC, 1), V(ACCUM_CLEAR_VALUE, 4), V(STENCIL_TEST, 1),
    V(STENCIL_CLEAR_VALUE, 1), V(STENCIL_FUNC, 1), V(STENCIL_VALUE_MASK, 1), V(STENCIL_FAIL, 1),
    V(STENCIL_PASS_DEPTH_FAIL, 1), V(STENCIL_PASS_DEPTH_PASS, 1), V(STENCIL_REF, 1), V(STENCIL_WRITEMASK, 1),
    V(MATRIX_MODE, 1), V(NORMALIZE, 1), V(VIEWPORT, 4), V(MODELVIEW_STACK_DEPTH, 1), V(PROJECTION_STACK_DEPTH, 1),
    V(TEXTURE_STACK_DEPTH, 1), V(MODELVIEW_MATRIX, 16), V(PROJECTION_MATRIX, 16), V(TEXTURE_MATRIX, 16),
    V(ATTRIB_STACK_DEPTH, 1), V(ALPHA_TEST, 1), V(ALPHA_TEST_FUNC, 1), V(ALPHA_TEST_REF, 1), V(DITHER, 1),
    V(BLEND_DST, 1), V(BLEND_SRC, 1), V(BLEND, 1), V(LOGIC_OP_MODE, 1), V(LOGIC_OP, 1), V(DRAW_BUFFER, 1),
    V(READ_BUFFER, 1), V(SCISSOR_BOX, 4), V(SCISSOR_TEST, 1), V(INDEX_CLEAR_VALUE, 1), V(INDEX_WRITEMASK, 1),
    V(COLOR_CLEAR_VALUE, 4), V(COLOR_WRITEMASK, 4), V(INDEX_MODE, 1), V(RGBA_MODE, 1), V(DOUBLEBUFFER, 1),
    V(STEREO, 1), V(RENDER_MODE, 1), V(PERSPECTIVE_CORRECTION_HINT, 1), V(POINT_SMOOTH_HINT, 1),
    V(LINE_SMOOTH_HINT, 1), V(POLYGON_SMOOTH_HINT, 1), V(FOG_HINT, 1), V(TEXTURE_GEN_S, 1), V(TEXTURE_GEN_T, 1),
    V(TEXTURE_GEN_R, 1), V(TEXTURE_GEN_Q, 1), V(PIXEL_MAP_I_TO_I_SIZE, 1), V(PIXEL_MAP_S_TO_S_SIZE, 1),
    V(PIXEL_MAP_I_TO_R_SIZE, 1), V(PIXEL_MAP_I_TO_G_SIZE, 1), V(PIXEL_MAP_I_TO_B_SIZE, 1),
    V(PIXEL_MAP_I_TO_A_SIZE, 1), V(PIXEL_MAP_R_TO_R_SIZE, 1), V(PIXEL_MAP_G_TO_G_SIZE, 1),
    V(PIXEL_MAP_B_TO_B_SIZE, 1), V(PIXEL_MAP_A_TO_A_SIZE, 1), V(UNPACK_SWAP_BYTES, 1), V(UNPACK_LSB_FIRST, 1),
    V(UNPACK_ROW_LENGTH, 1), V(UNPACK_SKIP_ROWS, 1), V(UNPACK_SKIP_PIXELS, 1), V(UNPACK_ALIGNMENT, 1),
    V(PACK_SWAP_BYTES, 1), V(PACK_LSB_FIRST, 1), V(PACK_ROW_LENGTH, 1), V(PACK_SKIP_ROWS, 1),
    V(PACK_SKIP_PIXELS, 1), V(PACK_ALIGNMENT, 1), V(MAP_COLOR, 1), V(MAP_STENCIL, 1), V(INDEX_SHIFT, 1),
    V(INDEX_OFFSET, 1), V(RED_SCALE, 1), V(RED_BIAS, 1), V(GREEN_SCALE, 1), V(GREEN_BIAS, 1), V(BLUE_SCALE, 1),
    V(BLUE_BIAS, 1), V(ALPHA_SCALE, 1), V(ALPHA_BIAS, 1), V(DEPTH_SCALE, 1), V(DEPTH_BIAS, 1), V(ZOOM_X, 1),
    V(ZOOM_Y, 1), V(AUTO_NORMAL, 1), V(MAP1_GRID_DOMAIN, 2), V(MAP1_GRID_SEGMENTS, 1), V(MAP2_GRID_DOMAIN, 4),
    V(MAP2_GRID_SEGMENTS, 2), V(NAME_STACK_DEPTH, 1),
};

// The values GL leaves to the implementation: limits (at least GL's
// minimum), the depths of the window's buffers (those of its pixel format on
// our side) and the sizes and granularities of points and lines. Each is
// checked against what GL allows, never compared with OSMesa.
struct Limit {
    // The enum read with glGetFloatv.
    GLenum pname;
    // How many floats are checked. It is at most 2 because InitialStateAsReference reads into two
    // floats.
    int count;
    const char* name;
    // A minimum of 0 only asks that no answer be negative. MAX_VIEWPORT_DIMS asks that both of its
    // dimensions reach kWidth.
    float atLeast;  // every value answered at least this
};
// Like V, with the minimum appended, so L(MAX_LIGHTS, 1, 8) gives {GL_MAX_LIGHTS, 1, "MAX_LIGHTS",
// 8}.
#define L(p, n, min) {GL_##p, n, #p, min}
// Only InitialStateAsReference reads these, and only from our side. POINT_SIZE_RANGE and
// LINE_WIDTH_RANGE are tested by their own rule there, so their atLeast of 1 is not used.
const Limit kLimits[] = {
    L(MAX_LIST_NESTING, 1, 64), L(MAX_EVAL_ORDER, 1, 8), L(MAX_LIGHTS, 1, 8), L(MAX_CLIP_PLANES, 1, 6),
    L(MAX_TEXTURE_SIZE, 1, 64), L(MAX_PIXEL_MAP_TABLE, 1, 32), L(MAX_ATTRIB_STACK_DEPTH, 1, 16),
    L(MAX_MODELVIEW_STACK_DEPTH, 1, 32), L(MAX_NAME_STACK_DEPTH, 1, 64), L(MAX_PROJECTION_STACK_DEPTH, 1, 2),
    L(MAX_TEXTURE_STACK_DEPTH, 1, 2), L(MAX_VIEWPORT_DIMS, 2, kWidth), L(SUBPIXEL_BITS, 1, 4),
    L(INDEX_BITS, 1, 0), L(RED_BITS, 1, 1), L(GREEN_BITS, 1, 1), L(BLUE_BITS, 1, 1), L(ALPHA_BITS, 1, 0),
    L(DEPTH_BITS, 1, 1), L(STENCIL_BITS, 1, 0), L(ACCUM_RED_BITS, 1, 0), L(ACCUM_GREEN_BITS, 1, 0),
    L(ACCUM_BLUE_BITS, 1, 0), L(ACCUM_ALPHA_BITS, 1, 0), L(AUX_BUFFERS, 1, 0), L(POINT_SIZE_RANGE, 2, 1),
    L(POINT_SIZE_GRANULARITY, 1, 0), L(LINE_WIDTH_RANGE, 2, 1), L(LINE_WIDTH_GRANULARITY, 1, 0),
};
// The strings are the implementation's own: each is there.
const GLenum kStrings[] = {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS};

// Every GL 1.0 capability glIsEnabled answers for.
#define C(p) {GL_##p, 1, #p}
// Reuses Value with a count of 1. Ask reads only pname and name, and records one glIsEnabled
// answer per entry.
const Value kCaps[] = {
    C(ALPHA_TEST), C(AUTO_NORMAL), C(BLEND), C(CLIP_PLANE0), C(CLIP_PLANE1), C(CLIP_PLANE2), C(CLIP_PLANE3),
    C(CLIP_PLANE4), C(CLIP_PLANE5), C(COLOR_MATERIAL), C(CULL_FACE), C(DEPTH_TEST), C(DITHER), C(FOG),
    C(LIGHT0), C(LIGHT1), C(LIGHT2), C(LIGHT3), C(LIGHT4), C(LIGHT5), C(LIGHT6), C(LIGHT7), C(LIGHTING),
    C(LINE_SMOOTH), C(LINE_STIPPLE), C(LOGIC_OP), C(MAP1_COLOR_4), C(MAP1_INDEX), C(MAP1_NORMAL),
    C(MAP1_TEXTURE_COORD_1), C(MAP1_TEXTURE_COORD_2), C(MAP1_TEXTURE_COORD_3), C(MAP1_TEXTURE_COORD_4),
    C(MAP1_VERTEX_3), C(MAP1_VERTEX_4), C(MAP2_COLOR_4), C(MAP2_INDEX), C(MAP2_NORMAL), C(MAP2_TEXTURE_COORD_1),
    C(MAP2_TEXTURE_COORD_2), C(MAP2_TEXTURE_COORD_3), C(MAP2_TEXTURE_COORD_4), C(MAP2_VERTEX_3), C(MAP2_VERTEX_4),
    C(NORMALIZE), C(POINT_SMOOTH), C(POLYGON_SMOOTH), C(POLYGON_STIPPLE), C(SCISSOR_TEST), C(STENCIL_TEST),
    C(TEXTURE_1D), C(TEXTURE_2D), C(TEXTURE_GEN_S), C(TEXTURE_GEN_T), C(TEXTURE_GEN_R), C(TEXTURE_GEN_Q),
};
#undef C
#undef L
#undef V

// Every answer of one side: glGetFloatv, glGetIntegerv and glGetBooleanv of
// every value, glIsEnabled of every capability, the light and material
// parameters, and the error left pending (none expected), by name.
using Answers = std::map<std::string, std::vector<double>>;
// Builds one side's answers. Each glGet form appends its values under the name plus " f", " i" or
// " b". Capabilities go under "IsEnabled NAME". Light and material keys carry the decimal value of
// their enums, so LIGHT1's diffuse lands under "Light1 " followed by the number of GL_DIFFUSE. The
// same Ask run on both sides gives maps with identical keys, and Differences relies on that.
Answers Ask(const Gl& gl) {
    Answers out;
    for (const Value& v : kValues) {
        // Zeroed so that slots past what a side writes, or a query that writes nothing, read as 0
        // on both sides alike.
        GLfloat f[16] = {};
        GLint i[16] = {};
        GLboolean b[16] = {};
        gl.GetFloatv(v.pname, f);
        gl.GetIntegerv(v.pname, i);
        gl.GetBooleanv(v.pname, b);
        // Only the first count slots are kept. For example, VIEWPORT records 4 entries under each
        // of "VIEWPORT f", "VIEWPORT i" and "VIEWPORT b".
        for (int k = 0; k < v.count; ++k) {
            out[std::string(v.name) + " f"].push_back(f[k]);
            out[std::string(v.name) + " i"].push_back(i[k]);
            out[std::string(v.name) + " b"].push_back(b[k]);
        }
    }
    // The GLboolean from glIsEnabled is stored as 0 or 1.
    for (const Value& c : kCaps) out[std::string("IsEnabled ") + c.name].push_back(gl.IsEnabled(c.pname));
    // Each parameter paired with the number of floats glGetLightfv writes for it.
    static const std::pair<GLenum, int> kLightParams[] = {{GL_AMBIENT, 4},       {GL_DIFFUSE, 4},
                                                          {GL_SPECULAR, 4},      {GL_POSITION, 4},
                                                          {GL_SPOT_DIRECTION, 3}, {GL_SPOT_EXPONENT, 1},
                                                          {GL_SPOT_CUTOFF, 1},   {GL_CONSTANT_ATTENUATION, 1},
                                                          {GL_LINEAR_ATTENUATION, 1}, {GL_QUADRATIC_ATTENUATION, 1}};
    // Only LIGHT0 and LIGHT1 are read: those are the two lights that the changes in Changes set.
    // The key's number is the light's offset from GL_LIGHT0.
    for (GLenum light : {GL_LIGHT0, GL_LIGHT1})
        for (const auto& [pname, n] : kLightParams) {
            GLfloat f[4] = {};
            gl.GetLightfv(light, pname, f);
            // Copies just the n floats the parameter has out of the four read.
            out["Light" + std::to_string(light - GL_LIGHT0) + " " + std::to_string(pname)].assign(f, f + n);
        }
    static const std::pair<GLenum, int> kMaterialParams[] = {
        {GL_AMBIENT, 4}, {GL_DIFFUSE, 4}, {GL_SPECULAR, 4}, {GL_EMISSION, 4}, {GL_SHININESS, 1}};
    // Both faces are read, because several changes set one face only or set the two differently.
    for (GLenum face : {GL_FRONT, GL_BACK})
        for (const auto& [pname, n] : kMaterialParams) {
            GLfloat f[4] = {};
            gl.GetMaterialfv(face, pname, f);
            out["Material" + std::to_string(face) + " " + std::to_string(pname)].assign(f, f + n);
        }
    // Read last, so that an error raised by any query above differs from the other side's
    // GL_NO_ERROR and shows up in Differences.
    out["GetError"].push_back(gl.GetError());
    return out;
}

// Answers not compared with the reference, each for a stated reason:
// where the reference departs from GL 1.0 (ours is then checked against
// GL's rule instead), and our own known difference.
struct Apart {
    // A key of Answers, exactly as Ask builds it, including its " i" suffix.
    const char* name;
    // Kept only as documentation; nothing reads it.
    const char* why;
};
// Each key listed here is skipped by Differences. Adding a key here removes it from every
// comparison.
const Apart kApart[] = {
    // glGetIntegerv of a matrix: the reference maps its elements as it
    // maps colours (1.0 to the largest integer), where GL 1.0 converts them
    // as other floats. Ours: checked against its floats rounded to the
    // nearest integer, the conversion below.
    {"MODELVIEW_MATRIX i", "reference maps matrix elements like colours"},
    {"PROJECTION_MATRIX i", "reference maps matrix elements like colours"},
    {"TEXTURE_MATRIX i", "reference maps matrix elements like colours"},
};
// Linear search with exact string equality over kApart.
bool IsApart(const std::string& name) {
    for (const Apart& a : kApart)
        if (name == a.name) return true;
    return false;
}

// The names whose answers differ (beyond float rounding), with both; the
// matrices' integer answers are checked against ours as floats. Every
// other integer answer is the reference's: GL 1.0 rounds a float to the
// nearest integer for glGetIntegerv.
std::string Differences(const Answers& ours, const Answers& reference) {
    // Collects one line per mismatch. An empty result means the sides agree, which is what the
    // tests compare against.
    std::ostringstream os;
    // Our integer matrices are checked against our own floats, with std::round rounding halves
    // away from zero: 2.5 must answer 3, and -0.5 must answer -1. ours.at throws if a key is
    // absent, but Ask always records these three because kValues lists them.
    for (const char* m : {"MODELVIEW_MATRIX", "PROJECTION_MATRIX", "TEXTURE_MATRIX"}) {
        const std::vector<double>& f = ours.at(std::string(m) + " f");
        const std::vector<double>& i = ours.at(std::string(m) + " i");
        // f and i have the same size, 16, because both were filled by the same count loop in Ask.
        for (std::size_t k = 0; k < f.size(); ++k)
            if (i[k] != std::round(f[k])) os << m << " i: ours " << i[k] << " for " << f[k] << "\n";
    }
    // Runs over the reference's keys only. A key missing from ours yields an empty vector, whose
    // size mismatch is reported.
    for (const auto& [name, want] : reference) {
        if (IsApart(name)) continue;
        const auto it = ours.find(name);
        const std::vector<double> got = it != ours.end() ? it->second : std::vector<double>{};
        bool same = got.size() == want.size();
        // The tolerance is absolute up to magnitude 1 and relative above it. A want of 0.25 allows
        // 0.00001; a want of 1000 allows 0.01. Integer and boolean answers share this test, so in
        // effect they must be equal.
        for (std::size_t k = 0; same && k < want.size(); ++k)
            same = std::fabs(got[k] - want[k]) <= 1e-5 * std::max(1.0, std::fabs(want[k]));
        if (same) continue;
        // A mismatch prints as, for example, "POINT_SIZE f: ours 2, reference 3".
        os << name << ": ours";
        for (double d : got) os << " " << d;
        os << ", reference";
        for (double d : want) os << " " << d;
        os << "\n";
    }
    return os.str();
}

// Adds to AppTest's context (gl_, pfd_) a fresh OSMesa reference for each test, so both sides
// start from GL's initial state.
class AppQueries : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        // After a fatal failure in the base setup, no reference is made. gtest then skips the test
        // body, and TearDown's reset of a null pointer does nothing.
        if (HasFatalFailure()) return;
        mesa_ = std::make_unique<Reference>();
        // An ASSERT in SetUp ends SetUp, and gtest then does not run the test body.
        ASSERT_TRUE(mesa_->ok()) << mesa_->error();
    }
    void TearDown() override {
        // The reference is released before the base teardown runs.
        mesa_.reset();
        AppTest::TearDown();
    }
    // Owns the reference for the duration of one test.
    std::unique_ptr<Reference> mesa_;
};

// Compares every answer before any state change. After that, it checks our
// implementation-dependent values, which are never compared with OSMesa.
TEST_F(AppQueries, InitialStateAsReference) {
    EXPECT_EQ(Differences(Ask(gl_), Ask(mesa_->gl())), "");
    for (const Limit& l : kLimits) {
        // Two floats are enough because no Limit has a count above 2.
        GLfloat f[2] = {};
        gl_.GetFloatv(l.pname, f);
        // A range holds 1 (its smallest size at most 1, its largest at least).
        if (l.pname == GL_POINT_SIZE_RANGE || l.pname == GL_LINE_WIDTH_RANGE) {
            // A range must hold size 1: its smallest size in [0, 1] and its largest at least 1.
            // For example, a range of 0.5 to 10 passes, and 1.5 to 10 fails.
            EXPECT_GE(f[0], 0.0f) << l.name;
            EXPECT_LE(f[0], 1.0f) << l.name;
            EXPECT_GE(f[1], 1.0f) << l.name;
            continue;
        }
        // For example, MAX_LIGHTS must answer at least 8; ALPHA_BITS, at 0, only must not be
        // negative.
        for (int k = 0; k < l.count; ++k) EXPECT_GE(f[k], l.atLeast) << l.name;
    }
    // The depths of the buffers are the pixel format's.
    GLint bits[4] = {};
    // The init-statement counter writes bits[0] to bits[3] in the order red, green, blue, depth,
    // which the checks below rely on.
    for (int k = 0; const GLenum p : {GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS, GL_DEPTH_BITS}) gl_.GetIntegerv(p, &bits[k++]);
    EXPECT_EQ(bits[0], pfd_.cRedBits);
    EXPECT_EQ(bits[1], pfd_.cGreenBits);
    EXPECT_EQ(bits[2], pfd_.cBlueBits);
    EXPECT_EQ(bits[3], pfd_.cDepthBits);
    // Only checks that each string exists; its text is the implementation's own and is not
    // compared.
    for (const GLenum s : kStrings) {
        const GLubyte* text = gl_.GetString(s);
        EXPECT_NE(text, nullptr) << s;
    }
    // None of the queries above, including those of the limits, may leave an error.
    EXPECT_EQ(gl_.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A state change of each kind, applied in order on both sides (each on top
// of the ones before it); after each, every answer compared.
struct Change {
    // Shown in the failure message of the comparison after this change.
    const char* name;
    // Called once on each side. It must be deterministic so both sides reach the same state.
    std::function<void(const Gl&)> apply;
};
// Built once on first use. The order is part of the test: each entry runs on top of all earlier
// ones, so moving or removing an entry changes the state every later entry starts from.
const std::vector<Change>& Changes() {
    static const std::vector<Change> changes = {
        {"current vertex attributes",
         [](const Gl& gl) {
             // Sets every current attribute Ask reads, so a mistake in CURRENT_COLOR,
             // CURRENT_NORMAL or CURRENT_TEXTURE_COORDS conversion shows.
             gl.Color4f(0.25f, 0.5f, 0.75f, 0.125f);
             gl.Normal3f(0.0f, 0.6f, 0.8f);
             gl.TexCoord2f(0.75f, 0.25f);
         }},
        // Unsigned integers of 2^31 and above are fractions above 1/2, not negatives.
        {"unsigned colours from 2^31 up",
         [](const Gl& gl) { gl.Color4ui(0x80000000u, 0xFFFFFFFFu, 0xC0000000u, 0x7FFFFFFFu); }},
        {"unsigned colour vectors from 2^31 up",
         [](const Gl& gl) {
             // Goes through the vector entry point. The following Color3ui replaces all three
             // components and leaves alpha at 1, as GL defines for the three-component form.
             const GLuint c[4] = {0xFFFFFFFEu, 0x80000001u, 0x40000000u, 0xE0000000u};
             gl.Color4uiv(c);
             gl.Color3ui(0xA0000000u, 0x10000000u, 0xF0000000u);
         }},
        {"raster position", [](const Gl& gl) { gl.RasterPos3f(10.0f, 20.0f, 0.5f); }},
        {"materials between Begin and End",
         [](const Gl& gl) {
             // glMaterial is allowed between Begin and End, and the last setting of each face
             // wins. Front goes 20, then 7; back goes 33, then 7, then 45. Ask therefore must see
             // shininess 7 in front and 45 in back.
             gl.Begin(GL_POINTS);
             gl.Materialf(GL_FRONT, GL_SHININESS, 20.0f);
             gl.Materiali(GL_BACK, GL_SHININESS, 33);
             gl.Vertex2f(1.0f, 1.0f);
             gl.Materiali(GL_FRONT_AND_BACK, GL_SHININESS, 7);
             gl.Materialf(GL_BACK, GL_SHININESS, 45.0f);
             gl.Vertex2f(2.0f, 1.0f);
             gl.End();
         }},
        {"raster position clipped", [](const Gl& gl) { gl.RasterPos2f(5.0f, 5.0f); }},
        {"points and lines",
         [](const Gl& gl) {
             // LINE_STIPPLE_REPEAT must answer 3 and LINE_STIPPLE_PATTERN the pattern as given.
             // The three enables show in both IsEnabled and the glGet of each capability.
             gl.PointSize(3.0f);
             gl.LineWidth(2.0f);
             gl.LineStipple(3, 0xF0F0);
             gl.Enable(GL_LINE_STIPPLE);
             gl.Enable(GL_POINT_SMOOTH);
             gl.Enable(GL_LINE_SMOOTH);
         }},
        {"polygons",
         [](const Gl& gl) {
             // POLYGON_MODE answers two values, front then back: here GL_LINE then GL_POINT.
             gl.PolygonMode(GL_FRONT, GL_LINE);
             gl.PolygonMode(GL_BACK, GL_POINT);
             gl.CullFace(GL_FRONT);
             gl.Enable(GL_CULL_FACE);
             gl.FrontFace(GL_CW);
             gl.Enable(GL_POLYGON_STIPPLE);
         }},
        {"shading", [](const Gl& gl) { gl.ShadeModel(GL_FLAT); }},
        {"lighting",
         [](const Gl& gl) {
             // The light position is stored after the modelview transform in effect at the call.
             // No earlier change touches the modelview, so the stored position is the one given.
             const float amb[] = {0.1f, 0.2f, 0.3f, 1.0f}, pos[] = {1, 2, 3, 1}, dir[] = {0, 0, -1},
                         diff[] = {0.5f, 0.4f, 0.3f, 0.2f};
             gl.Enable(GL_LIGHTING);
             gl.Enable(GL_LIGHT1);
             gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, amb);
             // The integer 1 is taken as true, so both light model booleans answer 1.
             gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
             gl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
             gl.Lightfv(GL_LIGHT1, GL_POSITION, pos);
             gl.Lightfv(GL_LIGHT1, GL_SPOT_DIRECTION, dir);
             gl.Lightfv(GL_LIGHT1, GL_DIFFUSE, diff);
             gl.Lightf(GL_LIGHT1, GL_SPOT_CUTOFF, 45.0f);
             gl.Lightf(GL_LIGHT1, GL_SPOT_EXPONENT, 2.0f);
             gl.Lightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, 0.5f);
         }},
        {"lights under a matrix",
         [](const Gl& gl) {
             // GL stores the position and spot direction already transformed by the modelview, so
             // the push, transform and pop leave the matrix unchanged but the light changed.
             // Rotating 90 degrees about z maps the position (1, 0, 0, 0) to (0, 1, 0, 0),
             // untouched by the translation since w is 0. It maps the direction (0, 1, 0) to (-1,
             // 0, 0).
             const float pos[] = {1, 0, 0, 0}, dir[] = {0, 1, 0};
             gl.PushMatrix();
             gl.Rotatef(90.0f, 0, 0, 1);
             gl.Translatef(1, 2, 3);
             gl.Lightfv(GL_LIGHT0, GL_POSITION, pos);
             gl.Lightfv(GL_LIGHT0, GL_SPOT_DIRECTION, dir);
             gl.PopMatrix();
         }},
        {"materials",
         [](const Gl& gl) {
             // GL_FRONT_AND_BACK sets the ambient of both faces; the other calls set one face
             // each.
             const float spec[] = {0.3f, 0.3f, 0.3f, 1}, emit[] = {0.1f, 0, 0, 1}, amb[] = {0.4f, 0.3f, 0.2f, 1};
             gl.Materialfv(GL_FRONT, GL_SPECULAR, spec);
             gl.Materialfv(GL_BACK, GL_EMISSION, emit);
             gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, amb);
             gl.Materialf(GL_FRONT, GL_SHININESS, 32.0f);
         }},
        {"colour material",
         [](const Gl& gl) {
             // With colour material on for the back specular, the Color3f that follows also
             // becomes the back face's specular, (0.9, 0.8, 0.7, 1). The enable must come before
             // the colour for that.
             gl.ColorMaterial(GL_BACK, GL_SPECULAR);
             gl.Enable(GL_COLOR_MATERIAL);
             gl.Color3f(0.9f, 0.8f, 0.7f);
         }},
        {"fog",
         [](const Gl& gl) {
             const float colour[] = {0.5f, 0.6f, 0.7f, 0.8f};
             // Every fog parameter is set, including those linear fog does not use, so each glGet
             // of them is compared.
             gl.Enable(GL_FOG);
             gl.Fogi(GL_FOG_MODE, GL_LINEAR);
             gl.Fogf(GL_FOG_START, 2.0f);
             gl.Fogf(GL_FOG_END, 20.0f);
             gl.Fogf(GL_FOG_DENSITY, 0.5f);
             gl.Fogf(GL_FOG_INDEX, 3.0f);
             gl.Fogfv(GL_FOG_COLOR, colour);
         }},
        {"depth",
         [](const Gl& gl) {
             // The depth write mask answers false. The depth range and clear depth are compared
             // through DEPTH_RANGE and DEPTH_CLEAR_VALUE.
             gl.Enable(GL_DEPTH_TEST);
             gl.DepthFunc(GL_GEQUAL);
             gl.DepthMask(GL_FALSE);
             gl.DepthRange(0.25, 0.75);
             gl.ClearDepth(0.5);
         }},
        {"depth range clamped", [](const Gl& gl) { gl.DepthRange(-1.0, 2.0); }},
        {"stencil",
         [](const Gl& gl) {
             // Sets every stencil value Ask reads: function, reference, value mask, the three
             // operations, write mask and clear value.
             gl.Enable(GL_STENCIL_TEST);
             gl.StencilFunc(GL_NOTEQUAL, 3, 0x0F);
             gl.StencilOp(GL_INCR, GL_DECR, GL_INVERT);
             gl.StencilMask(0x3C);
             gl.ClearStencil(7);
         }},
        {"alpha, blending and logic op",
         [](const Gl& gl) {
             // Disabling GL_DITHER turns off a capability that starts enabled.
             gl.Enable(GL_ALPHA_TEST);
             gl.AlphaFunc(GL_GREATER, 0.4f);
             gl.Enable(GL_BLEND);
             gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
             gl.LogicOp(GL_XOR);
             gl.Disable(GL_DITHER);
         }},
        {"alpha reference clamped", [](const Gl& gl) { gl.AlphaFunc(GL_LESS, 1.5f); }},
        {"masks and clear values",
         [](const Gl& gl) {
             // COLOR_WRITEMASK answers 1, 0, 1, 0. The negative accumulation clear value is inside
             // the accumulation range of -1 to 1.
             gl.ColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
             gl.ClearColor(0.1f, 0.2f, 0.3f, 0.4f);
             gl.ClearAccum(-0.5f, 0.5f, 0.25f, 1.0f);
             gl.ClearIndex(5.0f);
         }},
        {"viewport and scissor",
         [](const Gl& gl) {
             // VIEWPORT answers 10, 20, 100, 50 and SCISSOR_BOX answers 5, 6, 70, 80.
             gl.Viewport(10, 20, 100, 50);
             gl.Scissor(5, 6, 70, 80);
             gl.Enable(GL_SCISSOR_TEST);
         }},
        {"matrices",
         [](const Gl& gl) {
             // This leaves the projection stack at depth 2 and the modelview stack at depth 3, a
             // scaled texture matrix, and MODELVIEW as the matrix mode. The one projection push
             // stays within GL's minimum projection depth of 2.
             gl.MatrixMode(GL_PROJECTION);
             gl.Frustum(-1, 1, -1, 1, 1, 10);
             gl.PushMatrix();
             gl.MatrixMode(GL_TEXTURE);
             gl.Scalef(2, 3, 4);
             // The modelview top is pushed twice, so the pop in the next change brings back a copy
             // of the matrix saved before the rotation and translation.
             gl.MatrixMode(GL_MODELVIEW);
             gl.PushMatrix();
             gl.PushMatrix();
             gl.Rotatef(30, 1, 1, 0);
             gl.Translatef(1, -2, 3);
         }},
        {"matrices popped", [](const Gl& gl) { gl.PopMatrix(); }},
        {"hints",
         [](const Gl& gl) {
             // Each hint answers its mode through the hint's glGet value.
             gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
             gl.Hint(GL_FOG_HINT, GL_FASTEST);
             gl.Hint(GL_LINE_SMOOTH_HINT, GL_NICEST);
         }},
        {"pixel store, transfer and zoom",
         [](const Gl& gl) {
             // MAP_COLOR is a boolean set through a float: 1.0 answers true. INDEX_SHIFT is an
             // integer set through a float, so 2.0 answers 2.
             gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
             gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 17);
             gl.PixelStorei(GL_PACK_SKIP_ROWS, 3);
             gl.PixelStorei(GL_PACK_LSB_FIRST, 1);
             gl.PixelTransferf(GL_RED_SCALE, 0.5f);
             gl.PixelTransferf(GL_DEPTH_BIAS, 0.25f);
             gl.PixelTransferf(GL_INDEX_SHIFT, 2.0f);
             gl.PixelTransferf(GL_MAP_COLOR, 1.0f);
             gl.PixelZoom(2.0f, -1.5f);
         }},
        {"buffers", [](const Gl& gl) {
             // DRAW_BUFFER and READ_BUFFER are compared. Any error these calls raise shows in the
             // GetError entry of both sides' answers.
             gl.DrawBuffer(GL_FRONT_AND_BACK);
             gl.ReadBuffer(GL_FRONT);
         }},
        {"list base", [](const Gl& gl) { gl.ListBase(40); }},
        // Floats between integers: glGetIntegerv rounds them to the nearest.
        {"values between integers",
         [](const Gl& gl) {
             // Under glGetIntegerv, a point size of 2.75 answers 3 and a line width of 1.375
             // answers 1. The comparison uses the reference's integers, so GL's rounding is
             // whatever it does for halves such as 9.5.
             gl.PointSize(2.75f);
             gl.LineWidth(1.375f);
             gl.Fogf(GL_FOG_START, 2.625f);
             gl.Fogf(GL_FOG_END, 9.5f);
             gl.Fogf(GL_FOG_INDEX, 3.75f);
             gl.PixelZoom(1.75f, -2.625f);
             gl.PixelTransferf(GL_RED_BIAS, 0.75f);
             gl.Color4f(0.3f, 0.7f, -0.6f, 0.9f);
             gl.RasterPos3f(10.75f, 20.375f, 0.5f);
         }},
        // The mask as given, whatever the format's index bits (none here).
        {"index write mask", [](const Gl& gl) { gl.IndexMask(0x5A3); }},
        {"texture enables and environment",
         [](const Gl& gl) {
             // Both enables show through IsEnabled and through TEXTURE_GEN_S's glGet value.
             gl.Enable(GL_TEXTURE_2D);
             gl.Enable(GL_TEXTURE_GEN_S);
             gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
         }},
        {"normalize and evaluators",
         [](const Gl& gl) {
             // NORMALIZE and AUTO_NORMAL are compared both through glGet and IsEnabled;
             // MAP2_VERTEX_3 only through IsEnabled.
             gl.Enable(GL_NORMALIZE);
             gl.Enable(GL_AUTO_NORMAL);
             gl.Enable(GL_MAP2_VERTEX_3);
         }},
        {"an invalid call changes nothing",
         [](const Gl& gl) {
             // The rejected calls must leave the line width at 1.375, the depth function at
             // GL_GEQUAL and the viewport at 10, 20, 100, 50.
             gl.LineWidth(-1.0f);
             gl.DepthFunc(0x1234);
             gl.Viewport(0, 0, -5, 5);
             // Reads the error here, so that Ask's own GetError entry does not carry it.
             gl.GetError();
         }},
        {"state set in a list is set when the list runs",
         [](const Gl& gl) {
             // GL_COMPILE records the calls without running them, so the state changes only at
             // CallList: SMOOTH shading, point size 5 and the new colour. ListBase 40 affects only
             // glCallLists, not CallList. Deleting the list afterwards leaves that state in place.
             const GLuint list = gl.GenLists(1);
             gl.NewList(list, GL_COMPILE);
             gl.ShadeModel(GL_SMOOTH);
             gl.PointSize(5.0f);
             gl.Color3f(0.1f, 0.2f, 0.3f);
             gl.EndList();
             gl.CallList(list);
             gl.DeleteLists(list, 1);
         }},
        {"disabled again",
         [](const Gl& gl) {
             // Each of these must then answer false, both through IsEnabled and through its glGet
             // value.
             for (GLenum cap : {GL_LIGHTING, GL_FOG, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_BLEND, GL_SCISSOR_TEST,
                                GL_CULL_FACE, GL_TEXTURE_2D, GL_ALPHA_TEST})
                 gl.Disable(cap);
         }},
    };
    return changes;
}

// Each change runs on ours, then on the reference, and then everything is compared. EXPECT lets
// later changes still run after a mismatch, with the failing change named.
TEST_F(AppQueries, EveryStateChangeAsReference) {
    for (const Change& c : Changes()) {
        c.apply(gl_);
        c.apply(mesa_->gl());
        EXPECT_EQ(Differences(Ask(gl_), Ask(mesa_->gl())), "") << "after: " << c.name;
    }
}

// An invalid call of each kind: the errors glGetError then reports, in
// order, on both sides (the first error is kept until read).
struct Invalid {
    // Named in the message when the two sides' errors differ.
    const char* name;
    // Must leave no list or Begin open, so that the next entry starts outside both.
    std::function<void(const Gl&)> call;
};
// Each entry must raise at least one error on the reference. The test drains all errors between
// entries, so each entry is judged alone.
const std::vector<Invalid>& Invalids() {
    static const std::vector<Invalid> calls = {
        {"Enable of no capability", [](const Gl& gl) { gl.Enable(0x1234); }},
        {"MatrixMode of no stack", [](const Gl& gl) { gl.MatrixMode(GL_TEXTURE + 1); }},
        {"DepthFunc of no function", [](const Gl& gl) { gl.DepthFunc(GL_ZERO); }},
        {"ShadeModel of no model", [](const Gl& gl) { gl.ShadeModel(GL_LINE); }},
        {"Begin of no mode", [](const Gl& gl) { gl.Begin(0x1234); }},
        {"StencilOp of no operation", [](const Gl& gl) { gl.StencilOp(GL_KEEP, GL_ONE, GL_KEEP); }},
        {"Hint of no target", [](const Gl& gl) { gl.Hint(GL_DEPTH_TEST, GL_NICEST); }},
        {"PolygonMode of no face", [](const Gl& gl) { gl.PolygonMode(GL_LEFT, GL_FILL); }},
        {"Fog of no mode", [](const Gl& gl) { gl.Fogi(GL_FOG_MODE, GL_LINE); }},
        {"NewList of no mode", [](const Gl& gl) { gl.NewList(1, GL_FILL); }},
        {"Lightfv of no light", [](const Gl& gl) {
             const float v[4] = {};
             // The light just past LIGHT7.
             gl.Lightfv(GL_LIGHT0 + 8, GL_DIFFUSE, v);
         }},
        {"GetFloatv of no value", [](const Gl& gl) {
             GLfloat f[16] = {};
             gl.GetFloatv(0x1234, f);
         }},
        {"LineWidth 0", [](const Gl& gl) { gl.LineWidth(0.0f); }},
        {"PointSize negative", [](const Gl& gl) { gl.PointSize(-2.0f); }},
        {"Viewport of negative width", [](const Gl& gl) { gl.Viewport(0, 0, -1, 10); }},
        {"Scissor of negative height", [](const Gl& gl) { gl.Scissor(0, 0, 10, -1); }},
        {"GenLists of a negative range", [](const Gl& gl) { gl.GenLists(-1); }},
        {"NewList 0", [](const Gl& gl) { gl.NewList(0, GL_COMPILE); }},
        {"spot exponent above 128", [](const Gl& gl) { gl.Lightf(GL_LIGHT0, GL_SPOT_EXPONENT, 200.0f); }},
        {"spot cutoff of 100", [](const Gl& gl) { gl.Lightf(GL_LIGHT0, GL_SPOT_CUTOFF, 100.0f); }},
        {"shininess above 128", [](const Gl& gl) { gl.Materialf(GL_FRONT, GL_SHININESS, 129.0f); }},
        {"negative fog density", [](const Gl& gl) { gl.Fogf(GL_FOG_DENSITY, -1.0f); }},
        {"Bitmap of negative width", [](const Gl& gl) { gl.Bitmap(-1, 1, 0, 0, 0, 0, nullptr); }},
        {"EndList outside a list", [](const Gl& gl) { gl.EndList(); }},
        {"NewList inside a list", [](const Gl& gl) {
             // The second NewList is rejected while list 50 is open. The EndList then closes list
             // 50, so no list stays open.
             gl.NewList(50, GL_COMPILE);
             gl.NewList(51, GL_COMPILE);
             gl.EndList();
         }},
        {"PopMatrix of an empty stack", [](const Gl& gl) { gl.PopMatrix(); }},
        {"PushMatrix beyond the stack", [](const Gl& gl) {
             // Each side reads its own maximum. Starting at depth 1, the last of the depth pushes
             // overflows. Since only depth−1 of them took, the last pop underflows. With a maximum
             // of 2, for example, the second push and the second pop fail.
             GLint depth = 0;
             gl.GetIntegerv(GL_MAX_PROJECTION_STACK_DEPTH, &depth);
             gl.MatrixMode(GL_PROJECTION);
             for (GLint k = 0; k < depth; ++k) gl.PushMatrix();
             for (GLint k = 0; k < depth; ++k) gl.PopMatrix();
             gl.MatrixMode(GL_MODELVIEW);
         }},
        {"End without Begin", [](const Gl& gl) { gl.End(); }},
        {"Begin inside Begin", [](const Gl& gl) {
             // The second Begin is rejected. The one End closes the first Begin.
             gl.Begin(GL_POINTS);
             gl.Begin(GL_LINES);
             gl.End();
         }},
        {"state changes inside Begin/End", [](const Gl& gl) {
             // Each of the three calls is an operation not allowed between Begin and End.
             gl.Begin(GL_TRIANGLES);
             gl.Enable(GL_BLEND);
             gl.DepthFunc(GL_EQUAL);
             gl.Viewport(0, 0, 1, 1);
             gl.End();
         }},
        {"matrix and list calls inside Begin/End", [](const Gl& gl) {
             gl.Begin(GL_LINES);
             gl.PushMatrix();
             gl.GenLists(1);
             gl.End();
         }},
        {"queries inside Begin/End", [](const Gl& gl) {
             // Zeroed because the rejected query is not expected to write it.
             GLint v[16] = {};
             gl.Begin(GL_POINTS);
             gl.GetIntegerv(GL_SHADE_MODEL, v);
             gl.IsEnabled(GL_BLEND);
             gl.End();
         }},
        {"Finish and Flush inside Begin/End", [](const Gl& gl) {
             gl.Begin(GL_POINTS);
             gl.Finish();
             gl.Flush();
             gl.End();
         }},
        {"the first of two errors kept", [](const Gl& gl) {
             // A side with a single error flag keeps the first error, GL_INVALID_VALUE from the
             // width, and drops the second. Errors reads whatever each side has pending.
             gl.LineWidth(-1.0f);
             gl.Enable(0x1234);
         }},
    };
    return calls;
}

// Reads errors until GL_NO_ERROR, keeping their order. The cap of 8 reads ends the loop even if a
// side keeps answering errors.
std::vector<GLenum> Errors(const Gl& gl) {
    std::vector<GLenum> out;
    for (GLenum e = gl.GetError(); e != GL_NO_ERROR && out.size() < 8; e = gl.GetError()) out.push_back(e);
    return out;
}

// Each entry's errors are read from our side before the reference makes its call, and are then
// compared in order. The final comparison checks that none of the rejected calls changed any state
// on either side.
TEST_F(AppQueries, ErrorsAsReference) {
    for (const Invalid& c : Invalids()) {
        c.call(gl_);
        const std::vector<GLenum> ours = Errors(gl_);
        c.call(mesa_->gl());
        const std::vector<GLenum> reference = Errors(mesa_->gl());
        EXPECT_EQ(ours, reference) << c.name;
        // Guards against an entry that is not invalid at all: without it, two empty lists would
        // compare equal.
        EXPECT_FALSE(reference.empty()) << c.name << ": the reference reports no error";
    }
    // Nothing of the invalid calls changed the state.
    EXPECT_EQ(Differences(Ask(gl_), Ask(mesa_->gl())), "");
}

// GL_SUBPIXEL_BITS on each machine: the bits below the pixel that place
// rasterized geometry. A board the test configures takes window positions
// in 28.4 (4 bits); vnxsim's board takes them in whole pixels (none), so
// that an application learns its vertices are snapped to the pixel grid.
class SubpixelBits : public AppTest, public ::testing::WithParamInterface<Machine> {
  protected:
    // Requests this test instance's machine.
    Wants Wanted() const override {
        Wants w;
        w.machine = GetParam();
        return w;
    }
};

TEST_P(SubpixelBits, AnswersTheBoardsPositionGrid) {
    // A configured machine answers 4 and any other machine answers 0.
    const GLint expected = GetParam().configured ? 4 : 0;
    // The starting values are ones the queries cannot answer; 2 is neither GL_TRUE nor GL_FALSE.
    // That way a query that writes nothing fails the checks.
    GLint i = -1;
    GLfloat f = -1.0f;
    GLboolean b = 2;
    gl_.GetIntegerv(GL_SUBPIXEL_BITS, &i);
    gl_.GetFloatv(GL_SUBPIXEL_BITS, &f);
    gl_.GetBooleanv(GL_SUBPIXEL_BITS, &b);
    EXPECT_EQ(i, expected);
    EXPECT_EQ(f, static_cast<GLfloat>(expected));
    // The boolean form answers true for any nonzero value, so 4 gives GL_TRUE and 0 gives
    // GL_FALSE.
    EXPECT_EQ(b, expected != 0 ? GL_TRUE : GL_FALSE);
    EXPECT_EQ(gl_.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// One instance per machine, named by the machine's name, which must therefore be a valid gtest
// name.
INSTANTIATE_TEST_SUITE_P(Machines, SubpixelBits, ::testing::ValuesIn(glmachines::kMachines),
                         [](const ::testing::TestParamInfo<Machine>& info) { return std::string(info.param.name); });

// The raster position's window z as glGet answers it, on a board of 28.4
// positions and on one of whole pixels: glGetFloatv and glGetDoublev give
// GL's depth, unrounded; glGetIntegerv rounds it to the nearest integer
// (GL 1.0 maps only colours, normals, the depth range and the depth clear
// value linearly), so that a depth of 0.5 answers 1 and one just below it
// 0. Positions at whole window pixels (which the board of whole pixels
// keeps as they are), given with w 1 and 2, under three depth ranges; as
// OSMesa answers.
class RasterDepthQueries : public AppTest, public ::testing::WithParamInterface<Machine> {
  protected:
    // Requests the parameter's machine through a Wants built from it by brace initialization.
    Wants Wanted() const override { return {GetParam()}; }
};

// Window z is near + (far − near)·(z/w + 1)/2. For example, "half of a reversed range" gives 1 −
// 0.5 = 0.5; "0.3 of a narrow range" gives 0.2 + 0.4·0.25 = 0.3; "just below half" gives 0.499,
// whose integer answer is 0. Because x, y and z are all scaled by w, the rows with w = 2 must
// answer the same as those with w = 1.
TEST_P(RasterDepthQueries, WindowDepthAsReference) {
    struct Row {
        const char* name;
        double nearZ, farZ;  // the depth range
        float z, w;          // the position's z and w (x and y scaled by w)
    } const rows[] = {
        {"half", 0, 1, 0, 1},
        {"half through w", 0, 1, 0, 2},
        {"half of a narrow range", 0.2, 0.6, 0.5f, 1},
        {"half of a reversed range", 1, 0, 0, 1},
        {"just below half", 0, 1, -0.002f, 1},
        {"just above half", 0, 1, 0.002f, 1},
        {"a quarter", 0, 1, -0.5f, 1},
        {"three quarters", 0, 1, 0.5f, 1},
        {"near", 0, 1, -1, 1},
        {"far", 0, 1, 1, 1},
        {"0.3 of a narrow range", 0.2, 0.6, -0.5f, 1},
    };
    // The raster position in its three glGet forms, plus its validity.
    struct Answer {
        GLint i[4] = {};
        GLfloat f[4] = {};
        GLdouble d[4] = {};
        GLboolean valid = GL_FALSE;
    };
    // Runs every row in order on one side, setting the depth range before the position, since the
    // range applies when the position is set. It returns one Answer per row.
    auto ask = [&](const Gl& gl) {
        std::vector<Answer> out;
        for (const Row& r : rows) {
            gl.DepthRange(r.nearZ, r.farZ);
            // Clip x and y are 0.25w and −0.5w, so after the divide they are 0.25 and −0.5
            // whatever w is.
            gl.RasterPos4f(0.25f * r.w, -0.5f * r.w, r.z * r.w, r.w);
            Answer a;
            gl.GetIntegerv(GL_CURRENT_RASTER_POSITION, a.i);
            gl.GetFloatv(GL_CURRENT_RASTER_POSITION, a.f);
            gl.GetDoublev(GL_CURRENT_RASTER_POSITION, a.d);
            gl.GetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &a.valid);
            out.push_back(a);
        }
        // EXPECT rather than ASSERT, because the lambda returns a value.
        EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return out;
    };
    std::vector<Answer> want;
    {
        // The reference lives only in this block, so it is destroyed before our side is asked.
        Reference mesa;
        ASSERT_TRUE(mesa.ok()) << mesa.error();
        want = ask(mesa.gl());
    }
    const std::vector<Answer> got = ask(gl_);
    ASSERT_EQ(got.size(), std::size(rows));
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        SCOPED_TRACE(rows[k].name);
        // A row the reference did not accept as a valid position would make the comparison
        // meaningless, so the test stops there.
        ASSERT_EQ(want[k].valid, GL_TRUE);
        EXPECT_EQ(got[k].valid, GL_TRUE);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(got[k].i[c], want[k].i[c]) << "integer " << c;
            // Relative tolerance of 1e-6 above magnitude 1 and absolute below it; the integer
            // forms must be equal.
            EXPECT_NEAR(got[k].f[c], want[k].f[c], 1e-6 * std::max(1.0f, std::fabs(want[k].f[c]))) << "float " << c;
            EXPECT_NEAR(got[k].d[c], want[k].d[c], 1e-6 * std::max(1.0, std::fabs(want[k].d[c]))) << "double " << c;
        }
    }
}

// Two machines only: the one with 28.4 positions and the one with whole pixels, as named in the
// comment above RasterDepthQueries.
INSTANTIATE_TEST_SUITE_P(Machines, RasterDepthQueries, ::testing::Values(glmachines::kSolo32, glmachines::kVnxsim),
                         [](const ::testing::TestParamInfo<Machine>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace queries_test
}  // namespace glapp_tests
