// Fuzz target of an application's OpenGL calls: the GL 1.0 functions and
// the wgl calls of the system OpenGL library (which loads the client driver
// from its own folder), through the client driver to the GL server (built
// into the target) on one machine booted per run. Each input is an
// application of its own: a process with two windows, each with a pixel
// format the input chooses (first two bytes), and a context made current on
// the first; then up to 96 calls, each an operation (one byte for the
// first 128, else two: 0x80 | high bits, low byte) with its arguments from
// the input:
//   - the application's own operations (kAppOps): a primitive of many
//     vertices with their attributes; the wgl calls: contexts made (also
//     for a layer), made current on a window or released, deleted, sharing
//     lists, copied; buffer swaps; the second window's pixel format chosen
//     or set; the first window moved;
//   - then every GL function of include/glentries.def, its arguments made
//     from the input by type (enumerants from a pool of GL 1.0's names,
//     small or raw integers, interesting or raw floats). Memory handed to
//     GL is exactly as large as GL reads or writes for the arguments (images
//     by the pixel-store state, which the target asks the context for, as
//     an application would), so that a read or write past it is seen.
// The application deletes its contexts at the end, the library lets the
// client driver go (it is loaded again by the next input's first context),
// and what else it made goes with its process; the memory it handed to GL
// (feedback and selection buffers) is freed after that. What the server
// sent the board must be well formed.
#include <GL/gl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "glserver_fuzz.h"
#include "platform/board.h"
#include "platform/opengl32.h"
#include "platform/windows.h"

namespace glclient_fuzz {

// --- the input --------------------------------------------------------------------------

using Input = FuzzInput;

// GL 1.0's enumerants an argument is taken from: the primitive modes first,
// then by value.
constexpr GLenum kEnums[] = {
    GL_POINTS, GL_LINES, GL_LINE_LOOP, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN,
    GL_QUADS, GL_QUAD_STRIP, GL_POLYGON,
    GL_ACCUM, GL_LOAD, GL_RETURN, GL_MULT, GL_ADD,
    GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS,
    GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE,
    GL_FRONT_LEFT, GL_FRONT_RIGHT, GL_BACK_LEFT, GL_BACK_RIGHT, GL_FRONT, GL_BACK, GL_LEFT, GL_RIGHT,
    GL_FRONT_AND_BACK, GL_AUX0, GL_AUX1,
    GL_2D, GL_3D, GL_3D_COLOR, GL_3D_COLOR_TEXTURE, GL_4D_COLOR_TEXTURE,
    GL_EXP, GL_EXP2, GL_CW, GL_CCW, GL_COEFF, GL_ORDER, GL_DOMAIN,
    GL_CURRENT_COLOR, GL_CURRENT_INDEX, GL_CURRENT_NORMAL, GL_CURRENT_TEXTURE_COORDS,
    GL_CURRENT_RASTER_COLOR, GL_CURRENT_RASTER_POSITION, GL_CURRENT_RASTER_POSITION_VALID,
    GL_CURRENT_RASTER_DISTANCE, GL_POINT_SMOOTH, GL_POINT_SIZE, GL_POINT_SIZE_RANGE, GL_LINE_SMOOTH,
    GL_LINE_WIDTH, GL_LINE_STIPPLE, GL_LINE_STIPPLE_PATTERN, GL_LIST_MODE, GL_LIST_BASE, GL_LIST_INDEX,
    GL_POLYGON_MODE, GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE, GL_EDGE_FLAG, GL_CULL_FACE, GL_CULL_FACE_MODE,
    GL_FRONT_FACE, GL_LIGHTING, GL_LIGHT_MODEL_LOCAL_VIEWER, GL_LIGHT_MODEL_TWO_SIDE, GL_LIGHT_MODEL_AMBIENT,
    GL_SHADE_MODEL, GL_COLOR_MATERIAL_FACE, GL_COLOR_MATERIAL_PARAMETER, GL_COLOR_MATERIAL, GL_FOG,
    GL_FOG_INDEX, GL_FOG_DENSITY, GL_FOG_START, GL_FOG_END, GL_FOG_MODE, GL_FOG_COLOR, GL_DEPTH_RANGE,
    GL_DEPTH_TEST, GL_DEPTH_WRITEMASK, GL_DEPTH_CLEAR_VALUE, GL_DEPTH_FUNC, GL_ACCUM_CLEAR_VALUE,
    GL_STENCIL_TEST, GL_STENCIL_CLEAR_VALUE, GL_STENCIL_FUNC, GL_STENCIL_VALUE_MASK, GL_STENCIL_FAIL,
    GL_STENCIL_REF, GL_STENCIL_WRITEMASK, GL_MATRIX_MODE, GL_NORMALIZE, GL_VIEWPORT,
    GL_MODELVIEW_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH, GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX,
    GL_TEXTURE_MATRIX, GL_ATTRIB_STACK_DEPTH, GL_ALPHA_TEST, GL_ALPHA_TEST_FUNC, GL_ALPHA_TEST_REF, GL_DITHER,
    GL_BLEND_DST, GL_BLEND_SRC, GL_BLEND, GL_LOGIC_OP_MODE, GL_LOGIC_OP, GL_DRAW_BUFFER, GL_READ_BUFFER,
    GL_SCISSOR_BOX, GL_SCISSOR_TEST, GL_INDEX_CLEAR_VALUE, GL_INDEX_WRITEMASK, GL_COLOR_CLEAR_VALUE,
    GL_COLOR_WRITEMASK, GL_INDEX_MODE, GL_RGBA_MODE, GL_DOUBLEBUFFER, GL_RENDER_MODE,
    GL_PERSPECTIVE_CORRECTION_HINT, GL_POINT_SMOOTH_HINT, GL_LINE_SMOOTH_HINT, GL_FOG_HINT,
    GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_Q, GL_PIXEL_MAP_I_TO_I, GL_PIXEL_MAP_S_TO_S,
    GL_PIXEL_MAP_I_TO_R, GL_PIXEL_MAP_I_TO_A, GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_A_TO_A,
    GL_PIXEL_MAP_I_TO_I_SIZE, GL_PIXEL_MAP_R_TO_R_SIZE, GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST,
    GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT, GL_PACK_SWAP_BYTES,
    GL_PACK_LSB_FIRST, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_PACK_ALIGNMENT,
    GL_MAP_COLOR, GL_MAP_STENCIL, GL_INDEX_SHIFT, GL_INDEX_OFFSET, GL_RED_SCALE, GL_RED_BIAS, GL_ZOOM_X,
    GL_ZOOM_Y, GL_ALPHA_SCALE, GL_DEPTH_SCALE, GL_DEPTH_BIAS, GL_MAX_EVAL_ORDER, GL_MAX_LIGHTS,
    GL_MAX_TEXTURE_SIZE, GL_MAX_PIXEL_MAP_TABLE, GL_MAX_VIEWPORT_DIMS, GL_SUBPIXEL_BITS, GL_RED_BITS,
    GL_DEPTH_BITS, GL_STENCIL_BITS, GL_NAME_STACK_DEPTH, GL_AUTO_NORMAL, GL_MAP1_COLOR_4, GL_MAP1_INDEX,
    GL_MAP1_NORMAL, GL_MAP1_TEXTURE_COORD_1, GL_MAP1_TEXTURE_COORD_2, GL_MAP1_TEXTURE_COORD_4,
    GL_MAP1_VERTEX_3, GL_MAP1_VERTEX_4, GL_MAP2_COLOR_4, GL_MAP2_INDEX, GL_MAP2_NORMAL,
    GL_MAP2_TEXTURE_COORD_1, GL_MAP2_TEXTURE_COORD_3, GL_MAP2_VERTEX_3, GL_MAP2_VERTEX_4,
    GL_MAP1_GRID_DOMAIN, GL_MAP1_GRID_SEGMENTS, GL_MAP2_GRID_DOMAIN, GL_MAP2_GRID_SEGMENTS, GL_TEXTURE_1D,
    GL_TEXTURE_2D, GL_TEXTURE_WIDTH, GL_TEXTURE_HEIGHT, GL_TEXTURE_COMPONENTS, GL_TEXTURE_BORDER_COLOR,
    GL_TEXTURE_BORDER, GL_DONT_CARE, GL_FASTEST, GL_NICEST, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_POSITION,
    GL_SPOT_DIRECTION, GL_SPOT_EXPONENT, GL_SPOT_CUTOFF, GL_CONSTANT_ATTENUATION, GL_LINEAR_ATTENUATION,
    GL_QUADRATIC_ATTENUATION, GL_COMPILE, GL_COMPILE_AND_EXECUTE, GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT,
    GL_UNSIGNED_SHORT, GL_INT, GL_UNSIGNED_INT, GL_FLOAT, GL_2_BYTES, GL_3_BYTES, GL_4_BYTES, GL_CLEAR,
    GL_AND, GL_COPY, GL_XOR, GL_INVERT, GL_SET, GL_EMISSION, GL_SHININESS, GL_AMBIENT_AND_DIFFUSE,
    GL_COLOR_INDEXES, GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE, GL_COLOR, GL_DEPTH, GL_STENCIL,
    GL_COLOR_INDEX, GL_STENCIL_INDEX, GL_DEPTH_COMPONENT, GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_RGB,
    GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_BITMAP, GL_POINT, GL_LINE, GL_FILL, GL_RENDER,
    GL_FEEDBACK, GL_SELECT, GL_FLAT, GL_SMOOTH, GL_KEEP, GL_REPLACE, GL_INCR, GL_DECR, GL_VENDOR,
    GL_RENDERER, GL_VERSION, GL_EXTENSIONS, GL_S, GL_T, GL_R, GL_Q, GL_MODULATE, GL_DECAL,
    GL_TEXTURE_ENV_MODE, GL_TEXTURE_ENV_COLOR, GL_TEXTURE_ENV, GL_EYE_LINEAR, GL_OBJECT_LINEAR,
    GL_SPHERE_MAP, GL_TEXTURE_GEN_MODE, GL_OBJECT_PLANE, GL_EYE_PLANE, GL_NEAREST, GL_LINEAR,
    GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR,
    GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_CLAMP,
    GL_REPEAT, GL_CLIP_PLANE0, GL_CLIP_PLANE5, GL_LIGHT0, GL_LIGHT1, GL_LIGHT7,
};
constexpr std::size_t kEnumCount = sizeof kEnums / sizeof kEnums[0];

constexpr float kFloats[] = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 0.25f, 10.0f, 100.0f, 255.0f, 256.0f, 1e6f, -1e6f,
                             1e-30f, -0.5f, 0.75f, 64.0f, 3.0e38f, -3.0e38f, 1e-45f, 180.0f, 90.0f, 45.0f,
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(), 4.0f, 8.0f, 16.0f, 0.1f, -0.1f, 1.5f,
                             32768.0f};
constexpr std::size_t kFloatCount = sizeof kFloats / sizeof kFloats[0];

GLenum Enum(Input& in) {
    const std::uint8_t b = in.byte();
    if (b == 0xFF) return in.u32();
    if (b == 0xFE) return kEnums[(240u + in.byte()) % kEnumCount];
    return kEnums[b % kEnumCount];
}
// Small integers around 0 mostly, else extremes or raw values.
std::int32_t Int(Input& in) {
    const std::uint8_t b = in.byte();
    if (b < 0xF8) return static_cast<std::int32_t>(b) - 16;
    switch (b) {
        case 0xF8: return static_cast<std::int16_t>(in.u16());
        case 0xF9: return static_cast<std::int32_t>(in.u32());
        case 0xFA: return std::numeric_limits<std::int32_t>::max();
        case 0xFB: return std::numeric_limits<std::int32_t>::min();
        case 0xFC: return 1 << (in.byte() % 31);
        default: return static_cast<std::int32_t>(b) * 4;
    }
}
std::uint32_t Uint(Input& in) {
    const std::uint8_t b = in.byte();
    if (b < 0xF0) return b;
    return b == 0xF0 ? in.u16() : in.u32();
}
GLbitfield Bits(Input& in) {
    static constexpr GLbitfield kMasks[] = {
        GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT, GL_ACCUM_BUFFER_BIT,
        GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_ALL_ATTRIB_BITS, GL_CURRENT_BIT, GL_POINT_BIT,
        GL_LINE_BIT, GL_POLYGON_BIT, GL_POLYGON_STIPPLE_BIT, GL_PIXEL_MODE_BIT, GL_LIGHTING_BIT, GL_FOG_BIT,
        GL_VIEWPORT_BIT, GL_TRANSFORM_BIT, GL_ENABLE_BIT, GL_HINT_BIT, GL_EVAL_BIT, GL_LIST_BIT,
        GL_TEXTURE_BIT, GL_SCISSOR_BIT, 0,
    };
    const std::uint8_t b = in.byte();
    if (b >= 0xF0) return in.u32();
    return kMasks[b % (sizeof kMasks / sizeof kMasks[0])] | (b >= 0xC0 ? kMasks[in.byte() % 22] : 0);
}
double Real(Input& in, bool bDouble) {
    const std::uint8_t b = in.byte();
    if (b < kFloatCount) return kFloats[b];
    if (b < 0xE0) return static_cast<double>(static_cast<int>(b) - 128);
    if (b < 0xF0) return (b - 0xE0) / 16.0;
    if (!bDouble) {
        const std::uint32_t u = in.u32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    const std::uint64_t u = in.u64();
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
double Clamped(Input& in) {
    const std::uint8_t b = in.byte();
    return b < 0xF0 ? b / 239.0 : Real(in, false);
}

// --- memory handed to GL ----------------------------------------------------------------

// Blocks of exactly the bytes asked for (a zero-byte block is still a
// distinct address), freed with the holder.
class Blocks {
  public:
    Blocks() = default;
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;
    ~Blocks() {
        for (void* pv : blocks_) std::free(pv);
    }
    void* Get(std::size_t cj) {
        void* pv = std::malloc(cj != 0 ? cj : 1);
        if (pv == nullptr) __builtin_trap();
        // A zero-byte block: the byte behind its address is not the
        // caller's; the sanitizer is told.
        if (cj == 0) {
            std::free(pv);
            pv = std::malloc(0);
            if (pv == nullptr) __builtin_trap();
        }
        blocks_.push_back(pv);
        return pv;
    }

  private:
    std::vector<void*> blocks_;
};

// The application's per-input state: its process, windows and contexts, and
// the memory GL keeps (feedback and selection buffers).
constexpr int kWindows = 2, kContexts = 3;
struct App {
    DWORD pid = 0;
    HWND hwnd[kWindows] = {};
    HDC hdc[kWindows] = {};
    HGLRC hglrc[kContexts] = {};
    Blocks kept;
};

// Fills cj bytes from a generator seeded by the input: images of any bits,
// without spending the input's bytes on them.
void Fill(Input& in, void* pv, std::size_t cj) {
    std::uint32_t x = 0x9E3779B9u ^ (std::uint32_t{in.byte()} << 8 | in.byte());
    auto* pj = static_cast<std::uint8_t*>(pv);
    for (std::size_t i = 0; i < cj; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        pj[i] = static_cast<std::uint8_t>(x >> 7);
    }
}

// --- GL's sizes -------------------------------------------------------------------------

// The most an image call may hand over (a larger one is not made): well
// past what goes inline into a half, so large commands are made too.
constexpr std::uint64_t kMaxImageBytes = 1u << 20;

// Components of a pixel format; 0 for a name that is none.
std::uint64_t Components(GLenum format) {
    switch (format) {
        case GL_COLOR_INDEX: case GL_STENCIL_INDEX: case GL_DEPTH_COMPONENT: case GL_RED: case GL_GREEN:
        case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE: return 1;
        case GL_LUMINANCE_ALPHA: return 2;
        case GL_RGB: return 3;
        case GL_RGBA: return 4;
        default: return 0;
    }
}
// Bytes of a pixel type's component; 0 for GL_BITMAP and names that are
// none.
std::uint64_t TypeBytes(GLenum type) {
    switch (type) {
        case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
        case GL_SHORT: case GL_UNSIGNED_SHORT: return 2;
        case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT: return 4;
        default: return 0;
    }
}

// The pixel-store state of one direction.
struct Store {
    GLint rowLength = 0, skipRows = 0, skipPixels = 0, alignment = 4;
};
// The current context's pack or unpack state as it answers it; false when
// it answers nothing (no context, or inside glBegin/glEnd: GL then reads and
// writes no image either).
bool CurrentStore(bool bPack, Store* ps) {
    const GLenum names[4] = {bPack ? GLenum{GL_PACK_ROW_LENGTH} : GLenum{GL_UNPACK_ROW_LENGTH},
                             bPack ? GLenum{GL_PACK_SKIP_ROWS} : GLenum{GL_UNPACK_SKIP_ROWS},
                             bPack ? GLenum{GL_PACK_SKIP_PIXELS} : GLenum{GL_UNPACK_SKIP_PIXELS},
                             bPack ? GLenum{GL_PACK_ALIGNMENT} : GLenum{GL_UNPACK_ALIGNMENT}};
    GLint v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = -12345;
        glGetIntegerv(names[i], &v[i]);
        if (v[i] == -12345) return false;
    }
    *ps = Store{v[0], v[1], v[2], v[3]};
    return true;
}

// Bytes GL reads or writes for an image of width x height pixels of the
// format and type under the pixel-store state (the rules of GL 1.0's
// unpacking and packing); 0 when nothing is read or written. A negative
// length or skip, which GL refuses to store, counts as the 0 it keeps.
std::uint64_t ImageBytes(GLsizei width, GLsizei height, GLenum format, GLenum type, Store s) {
    if (width <= 0 || height <= 0) return 0;
    s.rowLength = std::max(s.rowLength, 0);
    s.skipRows = std::max(s.skipRows, 0);
    s.skipPixels = std::max(s.skipPixels, 0);
    const std::uint64_t w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    const std::uint64_t l = s.rowLength > 0 ? static_cast<std::uint64_t>(s.rowLength) : w;
    const std::uint64_t a = s.alignment == 1 || s.alignment == 2 || s.alignment == 8 ? s.alignment : 4;
    const std::uint64_t n = Components(format);
    if (n == 0) return 0;
    if (type == GL_BITMAP) {
        const std::uint64_t k = a * ((l + 8 * a - 1) / (8 * a));
        return (static_cast<std::uint64_t>(s.skipRows) + h - 1) * k +
               (static_cast<std::uint64_t>(s.skipPixels) + w + 7) / 8;
    }
    const std::uint64_t b = TypeBytes(type);
    if (b == 0) return 0;
    const std::uint64_t k = b >= a ? n * l : a / b * ((b * n * l + a - 1) / a);
    return (static_cast<std::uint64_t>(s.skipRows) + h - 1) * k * b + static_cast<std::uint64_t>(s.skipPixels) * n * b +
           w * n * b;
}

// Values of a parameter vector by its name, for the functions that take one
// (0: a name the function does not take, whose call reads and writes
// nothing).
std::size_t LightValues(GLenum pname) {
    switch (pname) {
        case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_POSITION: return 4;
        case GL_SPOT_DIRECTION: return 3;
        case GL_SPOT_EXPONENT: case GL_SPOT_CUTOFF: case GL_CONSTANT_ATTENUATION: case GL_LINEAR_ATTENUATION:
        case GL_QUADRATIC_ATTENUATION: return 1;
        default: return 0;
    }
}
std::size_t MaterialValues(GLenum pname, bool bGet) {
    switch (pname) {
        case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_EMISSION: return 4;
        case GL_AMBIENT_AND_DIFFUSE: return bGet ? 0 : 4;
        case GL_SHININESS: return 1;
        case GL_COLOR_INDEXES: return 3;
        default: return 0;
    }
}
std::size_t LightModelValues(GLenum pname) {
    return pname == GL_LIGHT_MODEL_AMBIENT ? 4
           : pname == GL_LIGHT_MODEL_LOCAL_VIEWER || pname == GL_LIGHT_MODEL_TWO_SIDE ? 1 : 0;
}
std::size_t FogValues(GLenum pname) {
    switch (pname) {
        case GL_FOG_COLOR: return 4;
        case GL_FOG_MODE: case GL_FOG_DENSITY: case GL_FOG_START: case GL_FOG_END: case GL_FOG_INDEX: return 1;
        default: return 0;
    }
}
std::size_t TexParameterValues(GLenum pname) {
    switch (pname) {
        case GL_TEXTURE_BORDER_COLOR: return 4;
        case GL_TEXTURE_MIN_FILTER: case GL_TEXTURE_MAG_FILTER: case GL_TEXTURE_WRAP_S: case GL_TEXTURE_WRAP_T:
            return 1;
        default: return 0;
    }
}
std::size_t TexEnvValues(GLenum pname) {
    return pname == GL_TEXTURE_ENV_COLOR ? 4 : pname == GL_TEXTURE_ENV_MODE ? 1 : 0;
}
std::size_t TexGenValues(GLenum pname) {
    return pname == GL_OBJECT_PLANE || pname == GL_EYE_PLANE ? 4 : pname == GL_TEXTURE_GEN_MODE ? 1 : 0;
}
std::size_t TexLevelValues(GLenum pname) {
    return pname == GL_TEXTURE_WIDTH || pname == GL_TEXTURE_HEIGHT || pname == GL_TEXTURE_COMPONENTS ||
                   pname == GL_TEXTURE_BORDER
               ? 1
               : 0;
}
// Values of an evaluator map's points.
std::size_t MapValues(GLenum target) {
    switch (target) {
        case GL_MAP1_INDEX: case GL_MAP2_INDEX: case GL_MAP1_TEXTURE_COORD_1: case GL_MAP2_TEXTURE_COORD_1:
            return 1;
        case GL_MAP1_TEXTURE_COORD_2: case GL_MAP2_TEXTURE_COORD_2: return 2;
        case GL_MAP1_NORMAL: case GL_MAP2_NORMAL: case GL_MAP1_TEXTURE_COORD_3: case GL_MAP2_TEXTURE_COORD_3:
        case GL_MAP1_VERTEX_3: case GL_MAP2_VERTEX_3: return 3;
        case GL_MAP1_COLOR_4: case GL_MAP2_COLOR_4: case GL_MAP1_TEXTURE_COORD_4: case GL_MAP2_TEXTURE_COORD_4:
        case GL_MAP1_VERTEX_4: case GL_MAP2_VERTEX_4: return 4;
        default: return 0;
    }
}
bool IsMap2(GLenum target) { return target >= GL_MAP2_COLOR_4 && target <= GL_MAP2_VERTEX_4; }

// --- arguments by type ------------------------------------------------------------------

// What a parameter is, by the type its declaration names (GLenum, GLuint and
// GLbitfield are one C type, so the name decides).
enum class Kind : std::uint8_t { Enum, Int, Uint, Bits, Float, Double, Clampf, Clampd, Boolean, Byte, Ubyte, Short, Ushort, Void };
struct Param {
    Kind kind = Kind::Int;
    bool pointer = false;
};

Kind KindOf(std::string_view type) {
    if (type == "GLenum") return Kind::Enum;
    if (type == "GLuint") return Kind::Uint;
    if (type == "GLbitfield") return Kind::Bits;
    if (type == "GLfloat") return Kind::Float;
    if (type == "GLdouble") return Kind::Double;
    if (type == "GLclampf") return Kind::Clampf;
    if (type == "GLclampd") return Kind::Clampd;
    if (type == "GLboolean") return Kind::Boolean;
    if (type == "GLbyte") return Kind::Byte;
    if (type == "GLubyte") return Kind::Ubyte;
    if (type == "GLshort") return Kind::Short;
    if (type == "GLushort") return Kind::Ushort;
    if (type == "GLvoid" || type == "void") return Kind::Void;
    return Kind::Int;  // GLint, GLsizei
}

// The parameters of a declaration "(GLenum mode, const GLfloat *v)".
std::vector<Param> ParamsOf(std::string_view decl) {
    std::vector<Param> params;
    decl.remove_prefix(1);
    decl.remove_suffix(1);
    if (decl == "void") return params;
    while (!decl.empty()) {
        const std::size_t comma = decl.find(',');
        std::string_view one = decl.substr(0, comma);
        decl = comma == std::string_view::npos ? std::string_view{} : decl.substr(comma + 1);
        Param p;
        p.pointer = one.find('*') != std::string_view::npos;
        const std::size_t at = one.find("GL");
        std::size_t end = at;
        while (end < one.size() && (std::isalnum(static_cast<unsigned char>(one[end])) != 0)) ++end;
        p.kind = at == std::string_view::npos ? Kind::Void : KindOf(one.substr(at, end - at));
        params.push_back(p);
    }
    return params;
}

// The values a vector function reads, by its name: the first digit
// (Color3fv: 3), two for glRect's corners, one without a digit; 0 for a
// function whose count depends on its arguments (kOverrides takes it).
std::size_t VectorValues(std::string_view name) {
    if (name == "ClipPlane") return 4;
    if (name.starts_with("LoadMatrix") || name.starts_with("MultMatrix")) return 16;
    if (name.starts_with("Rect")) return 2;
    if (name.starts_with("EdgeFlag") || name.starts_with("Index")) return 1;
    for (char c : name)
        if (c >= '1' && c <= '4') return static_cast<std::size_t>(c - '0');
    return 0;
}

template <class T>
T Scalar(Input& in, Kind kind) {
    switch (kind) {
        case Kind::Enum: return static_cast<T>(Enum(in));
        case Kind::Uint: return static_cast<T>(Uint(in));
        case Kind::Bits: return static_cast<T>(Bits(in));
        case Kind::Float: case Kind::Double: {
            if constexpr (std::is_floating_point_v<T>) return static_cast<T>(Real(in, kind == Kind::Double));
            else return static_cast<T>(Int(in));
        }
        case Kind::Clampf: case Kind::Clampd: {
            if constexpr (std::is_floating_point_v<T>) return static_cast<T>(Clamped(in));
            else return static_cast<T>(Int(in));
        }
        case Kind::Boolean: {
            const std::uint8_t b = in.byte();
            return static_cast<T>(b < 0xC0 ? (b & 1) : b);
        }
        case Kind::Byte: case Kind::Ubyte: case Kind::Short: case Kind::Ushort: {
            if constexpr (sizeof(T) == 1) return static_cast<T>(in.byte());
            else return static_cast<T>(in.u16());
        }
        default: {
            if constexpr (std::is_floating_point_v<T>) return static_cast<T>(Real(in, sizeof(T) == 8));
            else return static_cast<T>(Int(in));
        }
    }
}

// c values of T from the input in exactly c * sizeof(T) bytes.
template <class T>
T* Values(Input& in, Blocks& b, Kind kind, std::size_t c) {
    auto* p = static_cast<T*>(b.Get(c * sizeof(T)));
    for (std::size_t i = 0; i < c; ++i) p[i] = Scalar<T>(in, kind);
    return p;
}
// Room for c values of T that GL writes (filled with a pattern, so what
// it leaves is seen as such).
template <class T>
T* Room(Blocks& b, std::size_t c) {
    void* pv = b.Get(c * sizeof(T));
    std::memset(pv, 0xA5, c * sizeof(T));
    return static_cast<T*>(pv);
}

// A generic call: each argument made by its type, a vector's values by
// the function's count.
template <class T>
T Arg(Input& in, const Param& p, std::size_t cValues, Blocks& b) {
    if constexpr (std::is_pointer_v<T>) {
        using V = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_void_v<V>) {
            __builtin_trap();  // kOverrides takes every function with untyped memory
        } else if constexpr (std::is_const_v<std::remove_pointer_t<T>>) {
            return Values<V>(in, b, p.kind, cValues);
        } else {
            return Room<V>(b, cValues);
        }
    } else {
        return Scalar<T>(in, p.kind);
    }
}

struct Row {
    std::string_view name;
    std::vector<Param> params;
    std::size_t cValues = 0;
    void (*call)(Input&, const Row&) = nullptr;
};

template <class R, class... P, std::size_t... I>
void CallWith(R (*fn)(P...), Input& in, const Row& row, std::index_sequence<I...>) {
    Blocks b;
    // Braces: the arguments are made from the input left to right.
    std::tuple<P...> args{Arg<P>(in, row.params[I], row.cValues, b)...};
    std::apply(fn, args);
}
template <class R, class... P>
void Invoke(R (*fn)(P...), Input& in, const Row& row) {
    if (row.params.size() != sizeof...(P)) __builtin_trap();
    CallWith(fn, in, row, std::index_sequence_for<P...>{});
}
template <auto Fn>
void Generic(Input& in, const Row& row) {
    Invoke(Fn, in, row);
}

// --- the functions whose memory depends on their arguments --------------------------------

template <class T>
constexpr Kind ValueKind() {
    if constexpr (std::is_same_v<T, GLfloat>) return Kind::Float;
    else if constexpr (std::is_same_v<T, GLdouble>) return Kind::Double;
    else if constexpr (std::is_same_v<T, GLuint>) return Kind::Uint;
    else if constexpr (std::is_same_v<T, GLushort>) return Kind::Ushort;
    else if constexpr (std::is_same_v<T, GLubyte>) return Kind::Ubyte;
    else return Kind::Int;
}

using Count = std::size_t (*)(GLenum);

// fn(name, pname, values): as many values read as pname has.
template <class T>
void Set2(Input& in, void (*fn)(GLenum, GLenum, const T*), Count count) {
    const GLenum a = Enum(in), pname = Enum(in);
    Blocks b;
    fn(a, pname, Values<T>(in, b, ValueKind<T>(), count(pname)));
}
template <class T>
void Set1(Input& in, void (*fn)(GLenum, const T*), Count count) {
    const GLenum pname = Enum(in);
    Blocks b;
    fn(pname, Values<T>(in, b, ValueKind<T>(), count(pname)));
}
// fn(name, pname, values): room for as many values as pname has.
template <class T>
void Get2(Input& in, void (*fn)(GLenum, GLenum, T*), Count count) {
    const GLenum a = Enum(in), pname = Enum(in);
    Blocks b;
    fn(a, pname, Room<T>(b, count(pname)));
}
// glGet...v: room for the largest answer, a matrix.
template <class T>
void GetState(Input& in, void (*fn)(GLenum, T*)) {
    const GLenum pname = Enum(in);
    Blocks b;
    fn(pname, Room<T>(b, 16));
}

std::size_t MaterialSet(GLenum pname) { return MaterialValues(pname, false); }
std::size_t MaterialGet(GLenum pname) { return MaterialValues(pname, true); }

// An image GL reads: its bytes by the unpack state (none when the context
// answers no state); false when it would be larger than kMaxImageBytes.
bool Unpacked(Input& in, Blocks& b, GLsizei width, GLsizei height, GLenum format, GLenum type, void** ppv) {
    Store s;
    const std::uint64_t cj = CurrentStore(false, &s) ? ImageBytes(width, height, format, type, s) : 0;
    if (cj > kMaxImageBytes) return false;
    *ppv = b.Get(static_cast<std::size_t>(cj));
    Fill(in, *ppv, static_cast<std::size_t>(cj));
    return true;
}
// Room for an image GL writes, by the pack state.
bool Packed(Blocks& b, GLsizei width, GLsizei height, GLenum format, GLenum type, void** ppv) {
    Store s;
    const std::uint64_t cj = CurrentStore(true, &s) ? ImageBytes(width, height, format, type, s) : 0;
    if (cj > kMaxImageBytes) return false;
    *ppv = Room<std::uint8_t>(b, static_cast<std::size_t>(cj));
    return true;
}

void TexImage1D(Input& in, const Row&) {
    const GLenum target = Enum(in);
    const GLint level = Int(in), components = Int(in);
    const GLsizei width = Int(in);
    const GLint border = Int(in);
    const GLenum format = Enum(in), type = Enum(in);
    Blocks b;
    void* pv;
    if (Unpacked(in, b, width, 1, format, type, &pv)) glTexImage1D(target, level, components, width, border, format, type, pv);
}
void TexImage2D(Input& in, const Row&) {
    const GLenum target = Enum(in);
    const GLint level = Int(in), components = Int(in);
    const GLsizei width = Int(in), height = Int(in);
    const GLint border = Int(in);
    const GLenum format = Enum(in), type = Enum(in);
    Blocks b;
    void* pv;
    if (Unpacked(in, b, width, height, format, type, &pv))
        glTexImage2D(target, level, components, width, height, border, format, type, pv);
}
void DrawPixels(Input& in, const Row&) {
    const GLsizei width = Int(in), height = Int(in);
    const GLenum format = Enum(in), type = Enum(in);
    Blocks b;
    void* pv;
    if (Unpacked(in, b, width, height, format, type, &pv)) glDrawPixels(width, height, format, type, pv);
}
void Bitmap(Input& in, const Row&) {
    const GLsizei width = Int(in), height = Int(in);
    const GLfloat xorig = static_cast<GLfloat>(Real(in, false)), yorig = static_cast<GLfloat>(Real(in, false));
    const GLfloat xmove = static_cast<GLfloat>(Real(in, false)), ymove = static_cast<GLfloat>(Real(in, false));
    Blocks b;
    void* pv;
    if (Unpacked(in, b, width, height, GL_COLOR_INDEX, GL_BITMAP, &pv))
        glBitmap(width, height, xorig, yorig, xmove, ymove, static_cast<const GLubyte*>(pv));
}
void PolygonStipple(Input& in, const Row&) {
    Blocks b;
    void* pv;
    if (Unpacked(in, b, 32, 32, GL_COLOR_INDEX, GL_BITMAP, &pv)) glPolygonStipple(static_cast<const GLubyte*>(pv));
}
void GetPolygonStipple(Input&, const Row&) {
    Blocks b;
    void* pv;
    if (Packed(b, 32, 32, GL_COLOR_INDEX, GL_BITMAP, &pv)) glGetPolygonStipple(static_cast<GLubyte*>(pv));
}
void ReadPixels(Input& in, const Row&) {
    const GLint x = Int(in), y = Int(in);
    const GLsizei width = Int(in), height = Int(in);
    const GLenum format = Enum(in), type = Enum(in);
    Blocks b;
    void* pv;
    if (Packed(b, width, height, format, type, &pv)) glReadPixels(x, y, width, height, format, type, pv);
}
void GetTexImage(Input& in, const Row&) {
    const GLenum target = Enum(in);
    const GLint level = Int(in);
    const GLenum format = Enum(in), type = Enum(in);
    // The level's size, as the application asks for it.
    GLint width = -1, height = -1;
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &height);
    Blocks b;
    void* pv;
    if (Packed(b, width, height, format, type, &pv)) glGetTexImage(target, level, format, type, pv);
}

void CallLists(Input& in, const Row&) {
    const GLsizei n = Int(in);
    const GLenum type = Enum(in);
    std::size_t cjName = 0;
    switch (type) {
        case GL_BYTE: case GL_UNSIGNED_BYTE: cjName = 1; break;
        case GL_SHORT: case GL_UNSIGNED_SHORT: case GL_2_BYTES: cjName = 2; break;
        case GL_3_BYTES: cjName = 3; break;
        case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT: case GL_4_BYTES: cjName = 4; break;
        default: break;
    }
    if (n > 4096) return;
    const std::size_t cj = n > 0 ? static_cast<std::size_t>(n) * cjName : 0;
    Blocks b;
    auto* pj = static_cast<std::uint8_t*>(b.Get(cj));
    if (type == GL_FLOAT) {
        for (std::size_t i = 0; i < cj; i += 4) {
            const float f = static_cast<float>(Real(in, false));
            std::memcpy(pj + i, &f, 4);
        }
    } else {
        // Names are small numbers mostly: the low byte of each from the
        // input, the others 0.
        std::memset(pj, 0, cj);
        for (std::size_t i = 0; i < cj; i += cjName) pj[i + (type == GL_2_BYTES || type == GL_3_BYTES || type == GL_4_BYTES ? cjName - 1 : 0)] = in.byte();
    }
    glCallLists(n, type, pj);
}

template <class T>
void Map1(Input& in, void (*fn)(GLenum, T, T, GLint, GLint, const T*)) {
    const GLenum target = Enum(in);
    const T u1 = static_cast<T>(Real(in, sizeof(T) == 8)), u2 = static_cast<T>(Real(in, sizeof(T) == 8));
    const GLint stride = Int(in), order = Int(in);
    const std::size_t k = MapValues(target);
    const std::int64_t c = k != 0 && stride >= static_cast<GLint>(k) && order >= 1
                               ? std::int64_t{order - 1} * stride + static_cast<std::int64_t>(k)
                               : 0;
    if (c > (1 << 20)) return;
    Blocks b;
    fn(target, u1, u2, stride, order, Values<T>(in, b, ValueKind<T>(), static_cast<std::size_t>(c)));
}
template <class T>
void Map2(Input& in, void (*fn)(GLenum, T, T, GLint, GLint, T, T, GLint, GLint, const T*)) {
    const GLenum target = Enum(in);
    const T u1 = static_cast<T>(Real(in, sizeof(T) == 8)), u2 = static_cast<T>(Real(in, sizeof(T) == 8));
    const GLint ustride = Int(in), uorder = Int(in);
    const T v1 = static_cast<T>(Real(in, sizeof(T) == 8)), v2 = static_cast<T>(Real(in, sizeof(T) == 8));
    const GLint vstride = Int(in), vorder = Int(in);
    const auto k = static_cast<GLint>(MapValues(target));
    const std::int64_t c = k != 0 && ustride >= k && vstride >= k && uorder >= 1 && vorder >= 1
                               ? std::int64_t{uorder - 1} * ustride + std::int64_t{vorder - 1} * vstride + k
                               : 0;
    if (c > (1 << 20)) return;
    Blocks b;
    fn(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder,
       Values<T>(in, b, ValueKind<T>(), static_cast<std::size_t>(c)));
}
template <class T>
void GetMap(Input& in, void (*fn)(GLenum, GLenum, T*)) {
    const GLenum target = Enum(in), query = Enum(in);
    const std::size_t k = MapValues(target);
    std::size_t c = 0;
    if (k != 0 && query == GL_COEFF) {
        GLint order[2] = {-1, 1};
        glGetMapiv(target, GL_ORDER, order);
        if (order[0] > 0 && order[1] > 0) c = static_cast<std::size_t>(order[0]) * static_cast<std::size_t>(order[1]) * k;
    } else if (k != 0 && query == GL_ORDER) {
        c = IsMap2(target) ? 2 : 1;
    } else if (k != 0 && query == GL_DOMAIN) {
        c = IsMap2(target) ? 4 : 2;
    }
    Blocks b;
    fn(target, query, Room<T>(b, c));
}

template <class T>
void PixelMap(Input& in, void (*fn)(GLenum, GLsizei, const T*)) {
    const GLenum map = Enum(in);
    const GLsizei c = Int(in);
    if (c > 65536) return;
    Blocks b;
    fn(map, c, Values<T>(in, b, ValueKind<T>(), c > 0 ? static_cast<std::size_t>(c) : 0));
}
template <class T>
void GetPixelMap(Input& in, void (*fn)(GLenum, T*)) {
    const GLenum map = Enum(in);
    GLint c = 0;
    if (map >= GL_PIXEL_MAP_I_TO_I && map <= GL_PIXEL_MAP_A_TO_A) {
        c = -1;
        glGetIntegerv(map - GL_PIXEL_MAP_I_TO_I + GL_PIXEL_MAP_I_TO_I_SIZE, &c);
    }
    Blocks b;
    fn(map, Room<T>(b, c > 0 ? static_cast<std::size_t>(c) : 0));
}

// The feedback and selection buffers stay the application's until the
// input's end: GL writes them later.
App* gApp = nullptr;
void FeedbackBuffer(Input& in, const Row&) {
    const GLsizei size = Int(in);
    const GLenum type = Enum(in);
    if (size > 65536) return;
    glFeedbackBuffer(size, type, static_cast<GLfloat*>(gApp->kept.Get(size > 0 ? 4 * static_cast<std::size_t>(size) : 0)));
}
void SelectBuffer(Input& in, const Row&) {
    const GLsizei size = Int(in);
    if (size > 65536) return;
    glSelectBuffer(size, static_cast<GLuint*>(gApp->kept.Get(size > 0 ? 4 * static_cast<std::size_t>(size) : 0)));
}

void GetString(Input& in, const Row&) {
    const GLubyte* psz = glGetString(Enum(in));
    // The application reads what it was answered.
    if (psz != nullptr && std::strlen(reinterpret_cast<const char*>(psz)) > (1u << 20)) __builtin_trap();
}

// Meshes cost what they ask for: spans of at most 64 grid steps.
GLint Span(GLint from, GLint to) { return static_cast<GLint>(from + (std::int64_t{to} - from) % 65); }
void EvalMesh1(Input& in, const Row&) {
    const GLenum mode = Enum(in);
    const GLint i1 = Int(in), i2 = Int(in);
    glEvalMesh1(mode, i1, Span(i1, i2));
}
void EvalMesh2(Input& in, const Row&) {
    const GLenum mode = Enum(in);
    const GLint i1 = Int(in), i2 = Int(in), j1 = Int(in), j2 = Int(in);
    glEvalMesh2(mode, i1, Span(i1, i2), j1, Span(j1, j2));
}

struct Override {
    std::string_view name;
    void (*call)(Input&, const Row&);
};
const Override kOverrides[] = {
    {"CallLists", CallLists},
    {"Bitmap", Bitmap},
    {"Fogfv", [](Input& in, const Row&) { Set1(in, &glFogfv, FogValues); }},
    {"Fogiv", [](Input& in, const Row&) { Set1(in, &glFogiv, FogValues); }},
    {"Lightfv", [](Input& in, const Row&) { Set2(in, &glLightfv, LightValues); }},
    {"Lightiv", [](Input& in, const Row&) { Set2(in, &glLightiv, LightValues); }},
    {"LightModelfv", [](Input& in, const Row&) { Set1(in, &glLightModelfv, LightModelValues); }},
    {"LightModeliv", [](Input& in, const Row&) { Set1(in, &glLightModeliv, LightModelValues); }},
    {"Materialfv", [](Input& in, const Row&) { Set2(in, &glMaterialfv, MaterialSet); }},
    {"Materialiv", [](Input& in, const Row&) { Set2(in, &glMaterialiv, MaterialSet); }},
    {"PolygonStipple", PolygonStipple},
    {"TexParameterfv", [](Input& in, const Row&) { Set2(in, &glTexParameterfv, TexParameterValues); }},
    {"TexParameteriv", [](Input& in, const Row&) { Set2(in, &glTexParameteriv, TexParameterValues); }},
    {"TexImage1D", TexImage1D},
    {"TexImage2D", TexImage2D},
    {"TexEnvfv", [](Input& in, const Row&) { Set2(in, &glTexEnvfv, TexEnvValues); }},
    {"TexEnviv", [](Input& in, const Row&) { Set2(in, &glTexEnviv, TexEnvValues); }},
    {"TexGendv", [](Input& in, const Row&) { Set2(in, &glTexGendv, TexGenValues); }},
    {"TexGenfv", [](Input& in, const Row&) { Set2(in, &glTexGenfv, TexGenValues); }},
    {"TexGeniv", [](Input& in, const Row&) { Set2(in, &glTexGeniv, TexGenValues); }},
    {"FeedbackBuffer", FeedbackBuffer},
    {"SelectBuffer", SelectBuffer},
    {"Map1d", [](Input& in, const Row&) { Map1(in, &glMap1d); }},
    {"Map1f", [](Input& in, const Row&) { Map1(in, &glMap1f); }},
    {"Map2d", [](Input& in, const Row&) { Map2(in, &glMap2d); }},
    {"Map2f", [](Input& in, const Row&) { Map2(in, &glMap2f); }},
    {"EvalMesh1", EvalMesh1},
    {"EvalMesh2", EvalMesh2},
    {"PixelMapfv", [](Input& in, const Row&) { PixelMap(in, &glPixelMapfv); }},
    {"PixelMapuiv", [](Input& in, const Row&) { PixelMap(in, &glPixelMapuiv); }},
    {"PixelMapusv", [](Input& in, const Row&) { PixelMap(in, &glPixelMapusv); }},
    {"ReadPixels", ReadPixels},
    {"DrawPixels", DrawPixels},
    {"GetBooleanv", [](Input& in, const Row&) { GetState(in, &glGetBooleanv); }},
    {"GetDoublev", [](Input& in, const Row&) { GetState(in, &glGetDoublev); }},
    {"GetFloatv", [](Input& in, const Row&) { GetState(in, &glGetFloatv); }},
    {"GetIntegerv", [](Input& in, const Row&) { GetState(in, &glGetIntegerv); }},
    {"GetClipPlane", [](Input& in, const Row&) {
         const GLenum plane = Enum(in);
         Blocks b;
         glGetClipPlane(plane, Room<GLdouble>(b, 4));
     }},
    {"GetLightfv", [](Input& in, const Row&) { Get2(in, &glGetLightfv, LightValues); }},
    {"GetLightiv", [](Input& in, const Row&) { Get2(in, &glGetLightiv, LightValues); }},
    {"GetMapdv", [](Input& in, const Row&) { GetMap(in, &glGetMapdv); }},
    {"GetMapfv", [](Input& in, const Row&) { GetMap(in, &glGetMapfv); }},
    {"GetMapiv", [](Input& in, const Row&) { GetMap(in, &glGetMapiv); }},
    {"GetMaterialfv", [](Input& in, const Row&) { Get2(in, &glGetMaterialfv, MaterialGet); }},
    {"GetMaterialiv", [](Input& in, const Row&) { Get2(in, &glGetMaterialiv, MaterialGet); }},
    {"GetPixelMapfv", [](Input& in, const Row&) { GetPixelMap(in, &glGetPixelMapfv); }},
    {"GetPixelMapuiv", [](Input& in, const Row&) { GetPixelMap(in, &glGetPixelMapuiv); }},
    {"GetPixelMapusv", [](Input& in, const Row&) { GetPixelMap(in, &glGetPixelMapusv); }},
    {"GetPolygonStipple", GetPolygonStipple},
    {"GetString", GetString},
    {"GetTexEnvfv", [](Input& in, const Row&) { Get2(in, &glGetTexEnvfv, TexEnvValues); }},
    {"GetTexEnviv", [](Input& in, const Row&) { Get2(in, &glGetTexEnviv, TexEnvValues); }},
    {"GetTexGendv", [](Input& in, const Row&) { Get2(in, &glGetTexGendv, TexGenValues); }},
    {"GetTexGenfv", [](Input& in, const Row&) { Get2(in, &glGetTexGenfv, TexGenValues); }},
    {"GetTexGeniv", [](Input& in, const Row&) { Get2(in, &glGetTexGeniv, TexGenValues); }},
    {"GetTexImage", GetTexImage},
    {"GetTexParameterfv", [](Input& in, const Row&) { Get2(in, &glGetTexParameterfv, TexParameterValues); }},
    {"GetTexParameteriv", [](Input& in, const Row&) { Get2(in, &glGetTexParameteriv, TexParameterValues); }},
    {"GetTexLevelParameterfv", [](Input& in, const Row&) {
         const GLenum target = Enum(in);
         const GLint level = Int(in);
         const GLenum pname = Enum(in);
         Blocks b;
         glGetTexLevelParameterfv(target, level, pname, Room<GLfloat>(b, TexLevelValues(pname)));
     }},
    {"GetTexLevelParameteriv", [](Input& in, const Row&) {
         const GLenum target = Enum(in);
         const GLint level = Int(in);
         const GLenum pname = Enum(in);
         Blocks b;
         glGetTexLevelParameteriv(target, level, pname, Room<GLint>(b, TexLevelValues(pname)));
     }},
};

// --- the application's own operations -------------------------------------------------

// Sets a window's pixel format: bit 7 asks ChoosePixelFormat for what the
// other bits want, else the format numbered by the byte among those the
// display offers.
void ChooseFormat(Input& in, HDC hdc) {
    const std::uint8_t b = in.byte();
    PIXELFORMATDESCRIPTOR pfd{};
    int format = 0;
    if ((b & 0x80) != 0) {
        pfd.nSize = sizeof pfd;
        pfd.nVersion = 1;
        pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | ((b & 1) != 0 ? PFD_DOUBLEBUFFER : 0u);
        pfd.iPixelType = (b & 2) != 0 ? PFD_TYPE_COLORINDEX : PFD_TYPE_RGBA;
        pfd.cColorBits = (b & 2) != 0 ? 8 : 24;
        pfd.cDepthBits = (b & 4) != 0 ? 24 : 16;
        pfd.cAlphaBits = (b & 8) != 0 ? 8 : 0;
        pfd.cStencilBits = (b & 16) != 0 ? 8 : 0;
        pfd.cAccumBits = (b & 32) != 0 ? 32 : 0;
        format = ChoosePixelFormat(hdc, &pfd);
    } else {
        const int count = DescribePixelFormat(hdc, 1, 0, nullptr);
        format = count > 0 ? 1 + b % count : 1;
        DescribePixelFormat(hdc, format, sizeof pfd, &pfd);
    }
    SetPixelFormat(hdc, format, &pfd);
}

// A primitive of many vertices (Begin, up to 192 vertices, more than a
// batch holds, End): a mode (GL's ten, or a name that is none), the count,
// which attributes go with the vertices (bit 0 colour, 1 normal, 2 texture
// coordinates, 3 edge flag, 4 colour index, 5-6 the vertex call, 7: no
// End), values from a generator seeded by the input.
void Vertices(Input& in) {
    const GLenum mode = kEnums[in.byte() % 12];
    const int n = in.byte() % 193;
    const std::uint8_t pattern = in.byte();
    std::uint32_t x = 0x2545F491u ^ (std::uint32_t{in.byte()} << 8 | in.byte());
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    auto real = [&next] { return static_cast<GLfloat>((next() >> 8) / 16777216.0 * 2.4 - 1.2); };
    glBegin(mode);
    for (int i = 0; i < n; ++i) {
        const std::uint32_t r = next();
        if ((pattern & 1) != 0 && (r & 3) != 0) {
            if ((r & 4) != 0) glColor3f(real(), real(), real());
            else glColor4ub(static_cast<GLubyte>(r >> 8), static_cast<GLubyte>(r >> 16), static_cast<GLubyte>(r >> 24), 200);
        }
        if ((pattern & 2) != 0 && (r & 8) != 0) glNormal3f(real(), real(), real());
        if ((pattern & 4) != 0 && (r & 16) != 0) glTexCoord2f(real(), real());
        if ((pattern & 8) != 0 && (r & 32) != 0) glEdgeFlag((r & 64) != 0 ? GL_TRUE : GL_FALSE);
        if ((pattern & 16) != 0 && (r & 128) != 0) glIndexi(static_cast<GLint>(r >> 24));
        switch ((pattern >> 5) & 3) {
            case 0: glVertex2f(real(), real()); break;
            case 1: glVertex3f(real(), real(), real()); break;
            case 2: glVertex4f(real(), real(), real(), 1.0f + real() / 4); break;
            default: glVertex3d(real(), real(), real()); break;
        }
    }
    if ((pattern & 0x80) == 0) glEnd();
}

HGLRC& Slot(Input& in, App& app) { return app.hglrc[in.byte() % kContexts]; }

// The operations before the GL functions.
void (*const kAppOps[])(Input&, App&) = {
    [](Input& in, App&) { Vertices(in); },
    [](Input& in, App& app) {  // wglMakeCurrent: window (bit 0), context (bits 1-2, 3: none), bit 3: no DC
        const std::uint8_t b = in.byte();
        const int c = (b >> 1) & 3;
        wglMakeCurrent((b & 8) != 0 ? nullptr : app.hdc[b & 1], c < kContexts ? app.hglrc[c] : nullptr);
    },
    [](Input& in, App& app) {  // wglCreateContext on a window, into a slot (its context deleted first)
        const std::uint8_t b = in.byte();
        HGLRC& h = app.hglrc[(b >> 1) % kContexts];
        if (h != nullptr) wglDeleteContext(h);
        h = wglCreateContext(app.hdc[b & 1]);
    },
    [](Input& in, App& app) {  // wglCreateLayerContext
        const std::uint8_t b = in.byte();
        HGLRC& h = app.hglrc[(b >> 1) % kContexts];
        if (h != nullptr) wglDeleteContext(h);
        h = wglCreateLayerContext(app.hdc[b & 1], static_cast<signed char>(in.byte()));
    },
    [](Input& in, App& app) {  // wglDeleteContext
        HGLRC& h = Slot(in, app);
        if (h != nullptr) wglDeleteContext(h);
        h = nullptr;
    },
    [](Input& in, App& app) { SwapBuffers(app.hdc[in.byte() & 1]); },
    [](Input& in, App& app) {
        HGLRC a = Slot(in, app);
        wglShareLists(a, Slot(in, app));
    },
    [](Input& in, App& app) {
        HGLRC a = Slot(in, app);
        HGLRC b = Slot(in, app);
        wglCopyContext(a, b, Bits(in));
    },
    [](Input& in, App& app) { ChooseFormat(in, app.hdc[1]); },
    [](Input& in, App& app) {  // the first window moved and resized
        const LONG left = in.byte() * 3 - 60, top = in.byte() * 2 - 40;
        vnx::windows::move(app.hwnd[0], RECTL{left, top, left + 1 + in.byte() / 2, top + 1 + in.byte() / 2});
    },
};
constexpr std::size_t kAppOpCount = sizeof kAppOps / sizeof kAppOps[0];

std::vector<Row>& Table() {
    static std::vector<Row>* rows = [] {
        auto* v = new std::vector<Row>;
#define GL_ENTRY(name, kind, request, ret, params, args) \
    v->push_back(Row{#name, ParamsOf(#params), VectorValues(#name), &Generic<&::gl##name>});
#include "glentries.def"
#undef GL_ENTRY
        for (Row& r : *v) {
            bool bPointer = false;
            for (const Param& p : r.params) bPointer = bPointer || p.pointer;
            for (const Override& o : kOverrides)
                if (o.name == r.name) {
                    r.call = o.call;
                    bPointer = false;
                }
            // Every function whose memory depends on its arguments has its
            // own row above.
            if (bPointer && r.cValues == 0) __builtin_trap();
        }
        return v;
    }();
    return *rows;
}

void RunOp(Input& in, App& app) {
    std::size_t op = in.byte();
    if (op >= 0x80) op = 0x80 + ((op & 0x7F) << 8 | in.byte());
    const std::vector<Row>& rows = Table();
    op %= kAppOpCount + rows.size();
    if (op < kAppOpCount) {
        kAppOps[op](in, app);
        return;
    }
    const Row& r = rows[op - kAppOpCount];
    r.call(in, r);
}

}  // namespace glclient_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace glclient_fuzz;
    static vnx::engine::Device* device = [] {
        vnx::engine::Device* d = glserver_fuzz::Boot();
        // Nothing reads the packets: the board keeps no copy of each.
        d->machine().board().set_recording(false);
        // The client driver stays loaded while the library loads and
        // unloads it for each input, its state and its coverage counters
        // with it.
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&wglCreateContext), &info) == 0 || info.dli_fname == nullptr) __builtin_trap();
        std::string path = info.dli_fname;
        path = path.substr(0, path.rfind('/') + 1) + "vnxglclt.so";
        if (LoadLibraryA(path.c_str()) == nullptr) __builtin_trap();
        Table();
        return d;
    }();
    Input in{data, size};
    App app;
    gApp = &app;
    app.pid = vnx::process::create("app");
    {
        vnx::process::Scope as(app.pid);
        // Small windows, overlapping: what a primitive costs the board grows
        // with the pixels it covers.
        const RECTL areas[kWindows] = {{40, 30, 88, 66}, {70, 50, 110, 90}};
        for (int w = 0; w < kWindows; ++w) {
            app.hwnd[w] = vnx::windows::create(areas[w]);
            app.hdc[w] = app.hwnd[w] != nullptr ? GetDC(app.hwnd[w]) : nullptr;
            if (app.hdc[w] == nullptr) __builtin_trap();
            ChooseFormat(in, app.hdc[w]);
        }
        app.hglrc[0] = wglCreateContext(app.hdc[0]);
        wglMakeCurrent(app.hdc[0], app.hglrc[0]);
        for (int cOps = 0; in.more() && cOps < 96; ++cOps) RunOp(in, app);
        // A tidy application: nothing current, its contexts deleted, the
        // library done with the client driver, as when it ends.
        wglMakeCurrent(nullptr, nullptr);
        for (HGLRC h : app.hglrc)
            if (h != nullptr) wglDeleteContext(h);
        vnx::opengl32::unload_driver();
    }
    vnx::process::terminate(app.pid);
    gApp = nullptr;
    // What the server sent the board is well formed.
    const std::vector<vnx::board::BoardError> errors = device->machine().board().take_errors();
    for (const vnx::board::BoardError& e : errors) std::fprintf(stderr, "board error: %s\n", e.message.c_str());
    if (!errors.empty()) __builtin_trap();
    vnx::debug::clear();
    return 0;
}
