// Textures and mip-maps as applications use them, on a board that holds
// mip-maps: a floor going away under each minification filter (every level
// of the texture a colour of its own, so a pixel that takes another level
// than GL's shows it), squares that each show one level, magnification,
// the wrap modes, the environments over luminance, RGB and RGBA textures,
// and generated coordinates; each compared with OSMesa. Beside them, the
// squares of 32, 16, 8 and 4 pixels under every mip-map filter checked
// against GL's own levels, pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app_gl.h"

namespace glapp_tests {
namespace textures_test {
namespace {

// The colour of each level of the flat mip-maps: neighbours differ by 60
// or more in some channel, levels further apart more.
constexpr GLubyte kLevel[6][3] = {{240, 40, 40}, {190, 140, 30}, {120, 220, 60},
                                  {40, 200, 170}, {50, 100, 240}, {150, 40, 220}};

// Six other level colours: yellow, magenta, red, green, blue and white,
// the levels of a well-known mip-map selection check (which the server
// draws through its software stages).
constexpr GLubyte kCheckLevel[6][3] = {{255, 255, 0}, {255, 0, 255}, {255, 0, 0},
                                       {0, 255, 0},   {0, 0, 255},   {255, 255, 255}};

// A square texture of `size` texels with every level down to 1 x 1: level
// l flat in colours[l], or (checker) a checker of single texels in
// colours[l] and a darker shade of it.
void LevelTexture(const Gl& gl, int size, bool checker = false, const GLubyte (&colours)[6][3] = kLevel) {
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int l = 0, side = size; side >= 1; ++l, side /= 2) {
        std::vector<GLubyte> img(static_cast<std::size_t>(side * side * 3));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const bool dark = checker && (x + y) % 2 == 1;
                for (int c = 0; c < 3; ++c)
                    img[static_cast<std::size_t>((y * side + x) * 3 + c)] =
                        static_cast<GLubyte>(dark ? colours[l][c] / 3 : colours[l][c]);
            }
        gl.TexImage2D(GL_TEXTURE_2D, l, 3, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, img.data());
    }
}

void Filters(const Gl& gl, GLenum min, GLenum mag, GLenum wrap = GL_REPEAT) {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(mag));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
}

// A floor under a perspective projection from just in front of the eye to
// 25 units away, `half` units to either side, a repeat of the texture a
// unit (s along x, t away from the eye), in quads 4 units deep and `width`
// units wide (or, `strip`, one triangle strip of rows 2 units deep): the
// near rows magnify the texture, the far ones take its smallest levels.
constexpr double kFloorLeft = -0.8, kFloorBottom = -0.6, kFloorNear = 1.0;
void Floor(const Gl& gl, int half = 16, int width = 32, bool strip = false) {
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Frustum(kFloorLeft, -kFloorLeft, kFloorBottom, -kFloorBottom, kFloorNear, 30.0);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Color3f(1, 1, 1);
    if (strip) {
        const float x0 = static_cast<float>(-half), x1 = static_cast<float>(half);
        gl.Begin(GL_TRIANGLE_STRIP);
        for (int z = 1; z <= 25; z += 2) {
            gl.TexCoord2f(x0, static_cast<float>(z)), gl.Vertex3f(x0, -1.0f, -static_cast<float>(z));
            gl.TexCoord2f(x1, static_cast<float>(z)), gl.Vertex3f(x1, -1.0f, -static_cast<float>(z));
        }
        gl.End();
        return;
    }
    gl.Begin(GL_QUADS);
    for (int z = 1; z < 25; z += 4)
        for (int x = -half; x < half; x += width) {
            const float x0 = static_cast<float>(x), x1 = x0 + static_cast<float>(width);
            const float z0 = -static_cast<float>(z), z1 = z0 - 4;
            gl.TexCoord2f(x0, -z0), gl.Vertex3f(x0, -1.0f, z0);
            gl.TexCoord2f(x1, -z0), gl.Vertex3f(x1, -1.0f, z0);
            gl.TexCoord2f(x1, -z1), gl.Vertex3f(x1, -1.0f, z1);
            gl.TexCoord2f(x0, -z1), gl.Vertex3f(x0, -1.0f, z1);
        }
    gl.End();
}

// GL's lambda at the centre of window pixel (x, y) (y up) of the floor
// with a texture of `size` texels, from the floor's own mapping: the
// point seen there lies d = 1 / (-0.6 y_ndc) units away, at 0.8 x_ndc d
// across, so u = size 0.8 x_ndc d and v = size d; rho is the longer of
// (du/dx, dv/dx) and (du/dy, dv/dy). A pixel above the horizon gives NaN.
double FloorLambda(double x, double y, int size) {
    const double nx = (x + 0.5) / (kWidth / 2.0) - 1.0, ny = (y + 0.5) / (kHeight / 2.0) - 1.0;
    const double sx = -kFloorLeft / kFloorNear, sy = -kFloorBottom / kFloorNear;
    if (ny >= 0.0) return std::nan("");
    const double d = -1.0 / (sy * ny);
    const double dd = 1.0 / (sy * ny * ny) / (kHeight / 2.0);  // d's change a pixel up
    const double dudx = size * sx * d / (kWidth / 2.0), dvdx = 0.0;
    const double dudy = size * sx * nx * dd, dvdy = size * dd;
    return std::log2(std::max(std::hypot(dudx, dvdx), std::hypot(dudy, dvdy)));
}

template <GLenum Min, GLenum Mag, int Half = 16, int Width = 32, bool kCheck = false>
void FloorLevels(const Gl& gl) {
    Pixels(gl);
    LevelTexture(gl, 32, false, kCheck ? kCheckLevel : kLevel);
    Filters(gl, Min, Mag);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Enable(GL_TEXTURE_2D);
    Floor(gl, Half, Width);
}

// A floor of one quad under a user clip plane (given in eye space:
// x + 0.2 z >= -3), which cuts its left side, with a checker of 4 x 4
// texels repeated along it: the texture stays in perspective where the
// pipe clips against user planes too.
void FloorClipPlane(const Gl& gl) {
    Pixels(gl);
    GLubyte img[4 * 4 * 3];
    for (int i = 0; i < 16; ++i) {
        const bool dark = ((i % 4) + (i / 4)) % 2 == 1;
        img[3 * i] = dark ? 30 : 240, img[3 * i + 1] = dark ? 60 : 200, img[3 * i + 2] = dark ? 150 : 40;
    }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, 3, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, img);
    Filters(gl, GL_NEAREST, GL_NEAREST);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Enable(GL_TEXTURE_2D);
    const double plane[] = {1, 0, 0.2, 3};
    gl.ClipPlane(GL_CLIP_PLANE0, plane);
    gl.Enable(GL_CLIP_PLANE0);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Frustum(kFloorLeft, -kFloorLeft, kFloorBottom, -kFloorBottom, kFloorNear, 30.0);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Color3f(1, 1, 1);
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0), gl.Vertex3f(-4, -1, -1.5f);
    gl.TexCoord2f(2, 0), gl.Vertex3f(4, -1, -1.5f);
    gl.TexCoord2f(2, 5), gl.Vertex3f(4, -1, -20);
    gl.TexCoord2f(0, 5), gl.Vertex3f(-4, -1, -20);
    gl.End();
    gl.Disable(GL_CLIP_PLANE0);
}

// The floor alone, untextured: white quads on the background.
template <int Half, int Width>
void FloorPlain(const Gl& gl) {
    Pixels(gl);
    Floor(gl, Half, Width);
}

// The floor with a texture that has a picture: a checker of 4-texel
// squares over a ramp, its levels the checker seen from further away.
template <GLenum Min, GLenum Mag>
void FloorChecker(const Gl& gl) {
    Pixels(gl);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int l = 0, side = 32; side >= 1; ++l, side /= 2) {
        std::vector<GLubyte> img(static_cast<std::size_t>(side * side * 3));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                GLubyte* p = &img[static_cast<std::size_t>((y * side + x) * 3)];
                const int sq = 4 >> std::min(l, 2);  // squares of 4 texels of level 0
                const bool dark = side >= 8 && ((x / sq) + (y / sq)) % 2 == 1;
                p[0] = static_cast<GLubyte>(dark ? 40 : 230);
                p[1] = static_cast<GLubyte>(dark ? 60 : 120 + 3 * (x << l));
                p[2] = static_cast<GLubyte>(dark ? 140 : 60);
                if (side < 8) p[0] = 135, p[1] = 90 + 3 * (x << l) / 2, p[2] = 100;
            }
        gl.TexImage2D(GL_TEXTURE_2D, l, 3, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, img.data());
    }
    Filters(gl, Min, Mag);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Enable(GL_TEXTURE_2D);
    Floor(gl);
}

// Squares of 32, 16, 8 and 4 pixels each showing the whole 32 x 32
// texture once: levels 0 (magnification's edge), 1, 2 and 3.
constexpr int kSquareSide[4] = {32, 16, 8, 4};
constexpr int kSquareX[4] = {20, 80, 120, 150}, kSquareY = 60;

void Squares(const Gl& gl) {
    gl.Color3f(1, 1, 1);
    gl.Begin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
        const float x0 = static_cast<float>(kSquareX[k]), y0 = kSquareY, n = static_cast<float>(kSquareSide[k]);
        gl.TexCoord2f(0, 0), gl.Vertex2f(x0, y0);
        gl.TexCoord2f(1, 0), gl.Vertex2f(x0 + n, y0);
        gl.TexCoord2f(1, 1), gl.Vertex2f(x0 + n, y0 + n);
        gl.TexCoord2f(0, 1), gl.Vertex2f(x0, y0 + n);
    }
    gl.End();
}

template <GLenum Min, GLenum Mag, bool kChecker>
void SquareLevels(const Gl& gl) {
    Pixels(gl);
    LevelTexture(gl, 32, kChecker);
    Filters(gl, Min, Mag);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Enable(GL_TEXTURE_2D);
    Squares(gl);
}

// An 8 x 8 checker of 2-texel squares over a ramp (with its levels, for
// the mip-map filters), magnified 24 times over a quad a little turned.
template <GLenum Min, GLenum Mag>
void Magnified(const Gl& gl) {
    Pixels(gl);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int l = 0, side = 8; side >= 1; ++l, side /= 2) {
        std::vector<GLubyte> img(static_cast<std::size_t>(side * side * 3));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                GLubyte* p = &img[static_cast<std::size_t>((y * side + x) * 3)];
                const bool dark = side > 1 && ((x << l) / 2 + (y << l) / 2) % 2 == 1;
                p[0] = static_cast<GLubyte>(dark ? 30 : 250 - 25 * l);
                p[1] = static_cast<GLubyte>(dark ? 50 : 60 + 20 * x);
                p[2] = static_cast<GLubyte>(dark ? 160 : 40 * l);
            }
        gl.TexImage2D(GL_TEXTURE_2D, l, 3, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, img.data());
    }
    Filters(gl, Min, Mag);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Enable(GL_TEXTURE_2D);
    gl.Color3f(1, 1, 1);
    // A little past the texel edges (sixteenths of a texel, which the board
    // takes exactly), so no pixel centre lies on one.
    const float e = 1.0f / 64;
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(e, e), gl.Vertex2f(40, 12);
    gl.TexCoord2f(1 + e, e), gl.Vertex2f(226, 30);
    gl.TexCoord2f(1 + e, 1 + e), gl.Vertex2f(210, 182);
    gl.TexCoord2f(e, 1 + e), gl.Vertex2f(24, 170);
    gl.End();
}

// A 16 x 16 picture (a ramp under a checker of 4-texel squares) over
// texture coordinates from -0.75 to 1.75, magnified on the left and
// shrunk on the right: the wrap mode shows past the edges.
template <GLenum Min, GLenum Mag, GLenum Wrap>
void Wrapped(const Gl& gl) {
    Pixels(gl);
    std::vector<GLubyte> img(16 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            GLubyte* p = &img[static_cast<std::size_t>((y * 16 + x) * 3)];
            const bool dark = (x / 4 + y / 4) % 2 == 1;
            p[0] = static_cast<GLubyte>(x * 16);
            p[1] = static_cast<GLubyte>(dark ? 40 : 220);
            p[2] = static_cast<GLubyte>(255 - y * 16);
        }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, 3, 16, 16, 0, GL_RGB, GL_UNSIGNED_BYTE, img.data());
    Filters(gl, Min, Mag, Wrap);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    gl.Enable(GL_TEXTURE_2D);
    // Coordinates the board takes exactly (sixteenths of a texel), past
    // the texel edges by a quarter of a pixel: no pixel centre lies on one.
    const float d = 1.0f / 256, a = -0.75f + d, b = 1.75f + d;
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(a, a), gl.Vertex2f(8, 16);
    gl.TexCoord2f(b, a), gl.Vertex2f(168, 16);
    gl.TexCoord2f(b, b), gl.Vertex2f(168, 176);
    gl.TexCoord2f(a, b), gl.Vertex2f(8, 176);
    gl.TexCoord2f(a, a), gl.Vertex2f(184, 40);
    gl.TexCoord2f(b, a), gl.Vertex2f(244, 40);
    gl.TexCoord2f(b, b), gl.Vertex2f(244, 100);
    gl.TexCoord2f(a, b), gl.Vertex2f(184, 100);
    gl.End();
}

// The 8 x 8 image of the environment scenes, of 1, 2, 3 or 4 components a
// texel (luminance, luminance and alpha, RGB, RGBA): red rising along x,
// green falling along y, blue a checker, alpha rising along y.
std::vector<GLubyte> EnvironmentImage(int components) {
    std::vector<GLubyte> img(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const GLubyte v[4] = {static_cast<GLubyte>(30 * x + 20), static_cast<GLubyte>(250 - 30 * y),
                                  static_cast<GLubyte>((x + y) % 2 == 0 ? 230 : 40), static_cast<GLubyte>(35 * y)};
            GLubyte* p = &img[static_cast<std::size_t>((y * 8 + x) * components)];
            if (components == 1) p[0] = v[0];
            if (components == 2) p[0] = v[0], p[1] = v[3];
            for (int c = 0; c < (components >= 3 ? components : 0); ++c) p[c] = v[c];
        }
    return img;
}

// An 8 x 8 texture of 1, 2, 3 or 4 components (luminance, luminance and
// alpha, RGB, RGBA) under an environment, over a smooth-shaded quad; the
// environment colour an orange of alpha 0.75. With blending on, the
// fragment's alpha shows too (over a grey the quad half covers).
template <int Components, GLenum Env, bool kBlend>
void Environment(const Gl& gl) {
    Pixels(gl);
    if (kBlend) {
        gl.Color3f(0.5f, 0.5f, 0.5f);
        gl.Rectf(0, 0, 128, 192);
    }
    static const GLenum kFormat[4] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    const std::vector<GLubyte> img = EnvironmentImage(Components);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, Components, 8, 8, 0, kFormat[Components - 1], GL_UNSIGNED_BYTE, img.data());
    Filters(gl, GL_NEAREST, GL_NEAREST);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(Env));
    const float envColour[4] = {1.0f, 0.6f, 0.1f, 0.75f};
    gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColour);
    if (kBlend) {
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    gl.Enable(GL_TEXTURE_2D);
    gl.ShadeModel(GL_SMOOTH);
    // Coordinates the board takes exactly (sixteenths of a texel), past
    // the texel edges by 1 1/4 pixels: no pixel centre lies on one.
    const float e = 1.0f / 128;
    gl.Begin(GL_QUADS);
    gl.Color4f(1.0f, 1.0f, 1.0f, 1.0f), gl.TexCoord2f(e, e), gl.Vertex2f(48, 16);
    gl.Color4f(0.2f, 0.9f, 0.6f, 0.8f), gl.TexCoord2f(1 + e, e), gl.Vertex2f(208, 16);
    gl.Color4f(0.9f, 0.3f, 0.8f, 0.5f), gl.TexCoord2f(1 + e, 1 + e), gl.Vertex2f(208, 176);
    gl.Color4f(0.6f, 0.6f, 0.2f, 0.9f), gl.TexCoord2f(e, 1 + e), gl.Vertex2f(48, 176);
    gl.End();
}

// A decal of an 8 x 8 RGB (or, for contrast, RGBA) texture over a quad
// whose vertices all carry alpha `kAlphaPercent` / 100 (their colours
// differ), smooth or flat shaded, blended (source alpha over a grey the
// quad half covers) or alpha-tested (greater than 0.5). GL's decal of a
// texture without alpha keeps the fragment's alpha: alpha 1 shows the
// texels whole, 0.5 half over the grey, and the test passes the alpha 1
// and rejects 0.25. Of an RGBA texture the colour is the fragment's mixed
// with the texel's by the texel's alpha, and the alpha is still the
// fragment's.
template <int Components, bool kAlphaTest, int kAlphaPercent, bool kFlat>
void DecalAlpha(const Gl& gl) {
    Pixels(gl);
    gl.Color3f(0.5f, 0.5f, 0.5f);
    gl.Rectf(0, 0, 128, 192);
    const std::vector<GLubyte> img = EnvironmentImage(Components);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, Components, 8, 8, 0, Components == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                  img.data());
    Filters(gl, GL_NEAREST, GL_NEAREST);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    if (kAlphaTest) {
        gl.Enable(GL_ALPHA_TEST);
        gl.AlphaFunc(GL_GREATER, 0.5f);
    } else {
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    gl.Enable(GL_TEXTURE_2D);
    gl.ShadeModel(kFlat ? GL_FLAT : GL_SMOOTH);
    const float a = static_cast<float>(kAlphaPercent) / 100.0f;
    const float e = 1.0f / 128;  // texel edges off the pixel centres
    gl.Begin(GL_QUADS);
    gl.Color4f(1.0f, 1.0f, 1.0f, a), gl.TexCoord2f(e, e), gl.Vertex2f(48, 16);
    gl.Color4f(0.2f, 0.9f, 0.6f, a), gl.TexCoord2f(1 + e, e), gl.Vertex2f(208, 16);
    gl.Color4f(0.9f, 0.3f, 0.8f, a), gl.TexCoord2f(1 + e, 1 + e), gl.Vertex2f(208, 176);
    gl.Color4f(0.6f, 0.6f, 0.2f, a), gl.TexCoord2f(e, 1 + e), gl.Vertex2f(48, 176);
    gl.End();
}

// Coordinates generated from the vertices: object-linear planes over a
// turned quad, or eye-linear planes under a perspective, of a 16 x 16
// ramp under a checker.
template <GLenum Mode>
void Generated(const Gl& gl) {
    Pixels(gl);
    std::vector<GLubyte> img(16 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            GLubyte* p = &img[static_cast<std::size_t>((y * 16 + x) * 3)];
            const bool dark = (x / 4 + y / 4) % 2 == 1;
            p[0] = static_cast<GLubyte>(x * 16), p[1] = static_cast<GLubyte>(dark ? 40 : 220);
            p[2] = static_cast<GLubyte>(255 - y * 16);
        }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, 3, 16, 16, 0, GL_RGB, GL_UNSIGNED_BYTE, img.data());
    Filters(gl, GL_NEAREST, GL_NEAREST);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Frustum(-0.8, 0.8, -0.6, 0.6, 1.0, 10.0);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    const float sPlane[4] = {0.31f, 0.05f, 0.0f, 0.503f}, tPlane[4] = {-0.04f, 0.29f, 0.07f, 0.507f};
    gl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, static_cast<GLint>(Mode));
    gl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, static_cast<GLint>(Mode));
    gl.TexGenfv(GL_S, Mode == GL_OBJECT_LINEAR ? GL_OBJECT_PLANE : GL_EYE_PLANE, sPlane);
    gl.TexGenfv(GL_T, Mode == GL_OBJECT_LINEAR ? GL_OBJECT_PLANE : GL_EYE_PLANE, tPlane);
    gl.Enable(GL_TEXTURE_GEN_S);
    gl.Enable(GL_TEXTURE_GEN_T);
    gl.Enable(GL_TEXTURE_2D);
    gl.Translatef(0.0f, 0.0f, -4.0f);
    gl.Rotatef(30.0f, 1.0f, 0.2f, 0.0f);
    gl.Begin(GL_QUADS);
    gl.Vertex3f(-2.2f, -1.6f, 0.0f), gl.Vertex3f(2.2f, -1.6f, 0.0f);
    gl.Vertex3f(2.2f, 1.6f, 0.0f), gl.Vertex3f(-2.2f, 1.6f, 0.0f);
    gl.End();
}

// Textured strips of one triangle whose vertices carry their own colours
// (alpha 1 throughout), a new current colour given before each: strips go
// to the server one a batch, so between two batches of the same kind and
// layout the current colour is all that changed. An 8 x 8 texture of
// `Components` (RGB or RGBA) under an environment. GL draws each triangle
// from its vertices' colours, whatever the colour current before it.
// Fogged (linear, over the triangles' depths), the vertices of a triangle
// take the colour given before it: the board's fogged texturing takes a
// primitive's colour as one constant of its program, made from the current
// colour. A fogged decal of an RGB texture still fogs its texels (at 8 bits
// a pixel through the software stages, whose vertex colour carries the fog
// factor).
template <int Components, GLenum Env, bool kFog>
void NewColourBetweenStrips(const Gl& gl) {
    Pixels(gl);
    std::vector<GLubyte> img(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            GLubyte* p = &img[static_cast<std::size_t>((y * 8 + x) * Components)];
            const GLubyte v[4] = {static_cast<GLubyte>(30 * x + 20), static_cast<GLubyte>(250 - 30 * y),
                                  static_cast<GLubyte>((x + y) % 2 == 0 ? 230 : 40), static_cast<GLubyte>(35 * y)};
            for (int c = 0; c < Components; ++c) p[c] = v[c];
        }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, Components, 8, 8, 0, Components == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                  img.data());
    Filters(gl, GL_NEAREST, GL_NEAREST);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(Env));
    const float envColour[4] = {1.0f, 0.6f, 0.1f, 1.0f};
    gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColour);
    if (kFog) {
        const float fogColour[4] = {0.2f, 0.3f, 0.9f, 1.0f};
        gl.Fogi(GL_FOG_MODE, GL_LINEAR);
        gl.Fogf(GL_FOG_START, 0.0f);
        gl.Fogf(GL_FOG_END, 2.0f);
        gl.Fogfv(GL_FOG_COLOR, fogColour);
        gl.Enable(GL_FOG);
    }
    gl.Enable(GL_TEXTURE_2D);
    gl.ShadeModel(GL_SMOOTH);
    static const float kGiven[4][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.2f}, {0.1f, 0.2f, 1.0f}, {0.9f, 0.9f, 0.1f}};
    static const float kVertex[3][3] = {{0.9f, 0.8f, 0.7f}, {0.3f, 0.9f, 0.5f}, {0.8f, 0.4f, 0.9f}};
    static const float kDepth[3] = {-0.2f, -0.5f, -0.9f};
    const float e = 1.0f / 128;  // texel edges off the pixel centres
    for (int k = 0; k < 4; ++k) {
        gl.Color4f(kGiven[k][0], kGiven[k][1], kGiven[k][2], 1.0f);
        const float x0 = 10.0f + 60.0f * static_cast<float>(k), y0 = 20.0f;
        const float X[3] = {x0, x0 + 56.0f, x0}, Y[3] = {y0, y0, y0 + 150.0f};
        gl.Begin(GL_TRIANGLE_STRIP);
        for (int i = 0; i < 3; ++i) {
            const float* c = kFog ? kGiven[k] : kVertex[i];
            gl.Color4f(c[0], c[1], c[2], 1.0f);
            gl.TexCoord2f((i == 1 ? 1 : 0) + e, (i == 2 ? 1 : 0) + e);
            gl.Vertex3f(X[i], Y[i], kDepth[i]);
        }
        gl.End();
    }
}

constexpr unsigned kMip = kMipmaps;
// The decal of a texture with alpha hands the texel's alpha on to blending
// and the alpha test, where GL keeps the fragment's.
constexpr const char* kDecalTexelAlpha =
    "the decal of an RGBA texture takes the texel's alpha as the fragment's (GL keeps the fragment's own)";
constexpr const char* kSlantedEdges = "the triangles' slanted edges (on a board of whole-pixel positions)";
// The reference takes one lambda for each 2 x 2 pixels (from the
// differences across them): where the level changes, its choice runs up to
// a row from GL's, which the board follows to the pixel (FloorLevelsExact,
// below). It also switches to minification at lambda 0 for every filter,
// where GL switches at 0.5 for a LINEAR magnification over the
// NEAREST_MIPMAP_* filters: the floor under NEAREST_MIPMAP_LINEAR with a
// LINEAR magnification is checked against GL alone.
constexpr const char* kLevelRows = "the reference's level a 2 x 2 pixels: a row along each change of level";
const Scene kTextures[] = {
    {"floor_nearest", FloorLevels<GL_NEAREST, GL_NEAREST>, 3, 10, "the floor's far corners", nullptr, kMip},
    {"floor_wide_nearest", FloorLevels<GL_NEAREST, GL_NEAREST, 24, 4>, 3, 10, "the floor's far corners", nullptr,
     kMip},
    {"floor_wide_untextured", FloorPlain<24, 4>, 3, 10, "the floor's far corners", nullptr, kMip},
    {"floor_linear", FloorLevels<GL_LINEAR, GL_LINEAR>, 3, 10, "the floor's far corners", nullptr, kMip},
    {"floor_clip_plane", FloorClipPlane, 3, 800,
     "texel edges in perspective and the plane's cut up to a pixel from the reference's (as floor_checker_nearest_mipmap_nearest)"},
    {"floor_nearest_mipmap_nearest", FloorLevels<GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST>, 3, 700, kLevelRows,
     nullptr, kMip},
    {"floor_linear_mipmap_nearest", FloorLevels<GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR>, 3, 700, kLevelRows, nullptr,
     kMip},
    {"floor_nearest_mipmap_linear", FloorLevels<GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST>, 18, 10,
     "the reference's blend a 2 x 2 pixels, in steps where lambda changes fast: up to 15 from GL's; the board's "
     "within 3 of GL's (the weights in 1/255, the fraction to 1/64 of a level); the floor's far corners",
     nullptr, kMip},
    {"floor_linear_mipmap_linear", FloorLevels<GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR>, 18, 10,
     "as floor_nearest_mipmap_linear", nullptr, kMip},
    {"floor_mixed_filters", FloorLevels<GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR>, 3, 700, kLevelRows, nullptr, kMip},
    {"floor_software_nearest_mipmap_nearest", FloorLevels<GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 16, 32, true>, 3, 700,
     "drawn by the software stages (the levels of kCheckLevel); as floor_nearest_mipmap_nearest", nullptr, kMip},
    {"floor_software_linear_mipmap_linear", FloorLevels<GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 16, 32, true>, 40, 10,
     "drawn by the software stages, whose blend is GL's; neighbouring levels of kCheckLevel differ by a whole "
     "channel, whose blend the reference's lambda a 2 x 2 pixels moves by up to 38; the floor's far corners",
     nullptr, kMip},
    {"floor_checker_linear_mipmap_linear", FloorChecker<GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR>, 16, 3000,
     "in perspective the board walks the texture linearly across each cut piece: texel edges up to a pixel from the "
     "reference's; filter weights in 1/16; the reference's blend a 2 x 2 pixels",
     nullptr, kMip},
    {"floor_checker_nearest_mipmap_nearest", FloorChecker<GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST>, 16, 800,
     "texel edges in perspective up to a pixel from the reference's; the reference's level a 2 x 2 pixels", nullptr,
     kMip},
    {"squares_nearest_mipmap_nearest", SquareLevels<GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, true>, 3, 0,
     "single texels of each level exact", nullptr, kMip},
    {"squares_linear_mipmap_nearest", SquareLevels<GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, true>, 16, 0,
     "each pixel on a texel's centre: the filter weights in 1/16", nullptr, kMip},
    {"squares_nearest_mipmap_linear", SquareLevels<GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST, true>, 3, 0,
     "single texels of each level exact", nullptr, kMip},
    {"squares_linear_mipmap_linear", SquareLevels<GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, true>, 16, 0,
     "as squares_linear_mipmap_nearest", nullptr, kMip},
    {"magnified_nearest", Magnified<GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST>, 3, 20, "the quad's edges", nullptr, kMip},
    {"magnified_linear", Magnified<GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR>, 16, 150,
     "filter weights and coordinates in 1/16 of a texel, over 24 pixels a texel", nullptr, kMip},
    {"wrap_repeat_nearest", Wrapped<GL_NEAREST, GL_NEAREST, GL_REPEAT>, 3, 10, "the quads' edges", nullptr, kMip},
    {"wrap_repeat_linear", Wrapped<GL_LINEAR, GL_LINEAR, GL_REPEAT>, 16, 10, "filter weights in 1/16", nullptr,
     kMip},
    {"wrap_clamp_nearest", Wrapped<GL_NEAREST, GL_NEAREST, GL_CLAMP>, 3, 10, "the quads' edges", nullptr, kMip},
    {"wrap_clamp_linear", Wrapped<GL_LINEAR, GL_LINEAR, GL_CLAMP>, 16, 10, "filter weights; the border colour",
     nullptr, kMip},
    {"modulate_luminance", Environment<1, GL_MODULATE, false>, 3, 10, "the quad's edges", nullptr, kMip},
    {"modulate_rgb", Environment<3, GL_MODULATE, false>, 3, 10, "the quad's edges", nullptr, kMip},
    {"modulate_rgba_blended", Environment<4, GL_MODULATE, true>, 3, 10, "the quad's edges", nullptr, kMip},
    {.name = "holes_modulate_rgba_blended",
     .draw = Environment<4, GL_MODULATE, true>,
     .tolerance = 3,
     .outliers = 10,
     .why = "the quad's edges",
     .buffers = kMip,
     .holes = true},
    {"decal_rgb", Environment<3, GL_DECAL, false>, 3, 10, "the quad's edges", nullptr, kMip},
    {"decal_rgba", Environment<4, GL_DECAL, false>, 3, 10, "the quad's edges", nullptr, kMip},
    {"decal_rgb_blended", Environment<3, GL_DECAL, true>, 3, 10, "the quad's edges", nullptr, kMip},
    {"decal_rgb_alpha_1_blended", DecalAlpha<3, false, 100, false>, 3, 10, "the quad's edges", nullptr, kMip},
    {"decal_rgb_alpha_half_blended", DecalAlpha<3, false, 50, false>, 3, 10, "the quad's edges", nullptr, kMip},
    {"decal_rgb_flat_alpha_1_blended", DecalAlpha<3, false, 100, true>, 3, 10, "the quad's edges", nullptr, kMip},
    {"decal_rgb_flat_alpha_half_blended", DecalAlpha<3, false, 50, true>, 3, 10, "the quad's edges", nullptr, kMip},
    {"decal_rgb_alpha_1_tested", DecalAlpha<3, true, 100, false>, 3, 10, "the quad's edges", nullptr, kMip},
    {"decal_rgb_alpha_quarter_tested", DecalAlpha<3, true, 25, false>, 3, 10, "the quad's edges", nullptr, kMip},
    {"decal_rgb_flat_alpha_1_tested", DecalAlpha<3, true, 100, true>, 3, 10, "the quad's edges", nullptr, kMip},
    {"decal_rgb_flat_alpha_quarter_tested", DecalAlpha<3, true, 25, true>, 3, 10, "the quad's edges", nullptr,
     kMip},
    {"decal_rgba_alpha_half_blended", DecalAlpha<4, false, 50, false>, 3, 10, "the quad's edges", kDecalTexelAlpha,
     kMip},
    {"decal_rgba_flat_alpha_half_blended", DecalAlpha<4, false, 50, true>, 3, 10, "the quad's edges",
     kDecalTexelAlpha, kMip},
    {"decal_rgba_alpha_1_tested", DecalAlpha<4, true, 100, false>, 3, 10, "the quad's edges", kDecalTexelAlpha,
     kMip},
    {"blend_luminance", Environment<1, GL_BLEND, false>, 3, 10, "the quad's edges", nullptr, kMip},
    {"blend_luminance_alpha_blended", Environment<2, GL_BLEND, true>, 3, 10, "the quad's edges", nullptr, kMip},
    {"blend_rgb", Environment<3, GL_BLEND, false>, 3, 10, "the quad's edges", nullptr, kMip},
    {"texgen_object_linear", Generated<GL_OBJECT_LINEAR>, 3, 1600,
     "in perspective the board walks the texture linearly across each cut piece: texel edges up to a pixel from the "
     "reference's",
     nullptr, kMip},
    {"texgen_eye_linear", Generated<GL_EYE_LINEAR>, 3, 1600, "as texgen_object_linear", nullptr, kMip},
    {"new_colour_decal_rgba", NewColourBetweenStrips<4, GL_DECAL, false>, 3, 64, kSlantedEdges, nullptr, kMip},
    {"new_colour_modulate_rgb_fog", NewColourBetweenStrips<3, GL_MODULATE, true>, 3, 64, kSlantedEdges, nullptr,
     kMip},
    {"new_colour_decal_rgb_fog", NewColourBetweenStrips<3, GL_DECAL, true>, 3, 64, kSlantedEdges, nullptr, kMip},
};

VNX_APP_SCENES(Textures, kTextures);

// The squares under each mip-map filter against GL's own levels: every
// pixel of the square of side 32 >> l shows level l's colour exactly (the
// 32-pixel square lies at lambda 0, magnification's edge, which takes
// level 0 as well). Drawn by the board with the colours of kLevel, by the
// software stages with those of kCheckLevel.
struct Filtering {
    GLenum min, mag;
    const char* name;
};
class Levelled : public AppTest {
  protected:
    Wants Wanted() const override {
        Wants w;
        w.buffers = kMipmaps;
        return w;
    }
    // Draws `draw` with the 32-texel six-level texture of `colours` (flat,
    // or checkers of single texels) under the filters, modulated, and reads
    // the window's picture.
    void DrawLevelled(GLenum min, GLenum mag, const GLubyte (&colours)[6][3], void (*draw)(const Gl&),
                      std::vector<std::uint32_t>* picture, bool checker = false) {
        Pixels(gl_);
        LevelTexture(gl_, 32, checker, colours);
        Filters(gl_, min, mag);
        gl_.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        gl_.Enable(GL_TEXTURE_2D);
        draw(gl_);
        gl_.Finish();
        ASSERT_EQ(gl_.GetError(), static_cast<GLenum>(GL_NO_ERROR));
        *picture = Picture();
    }
};
class SquareLevelsExact : public Levelled, public ::testing::WithParamInterface<std::tuple<Filtering, bool>> {};

TEST_P(SquareLevelsExact, EachSquareShowsItsLevel) {
    const auto& [filtering, check] = GetParam();
    const GLubyte(&colours)[6][3] = check ? kCheckLevel : kLevel;
    std::vector<std::uint32_t> picture;
    ASSERT_NO_FATAL_FAILURE(DrawLevelled(filtering.min, filtering.mag, colours, Squares, &picture));
    EXPECT_EQ(BoardErrors(), "");
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(kWidth) * kHeight);
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t want = static_cast<std::uint32_t>(colours[k][0]) << 16 |
                                   static_cast<std::uint32_t>(colours[k][1]) << 8 | colours[k][2];
        int wrong = 0;
        std::uint32_t firstWrong = 0;
        for (int y = kSquareY; y < kSquareY + kSquareSide[k]; ++y)
            for (int x = kSquareX[k]; x < kSquareX[k] + kSquareSide[k]; ++x) {
                // Rows top to bottom, GL's y up.
                const std::uint32_t got = picture[static_cast<std::size_t>((kHeight - 1 - y) * kWidth + x)];
                if (got != want && wrong++ == 0) firstWrong = got;
            }
        EXPECT_EQ(wrong, 0) << "square of " << kSquareSide[k] << " pixels: level " << k << " is " << std::hex
                            << want << ", first other colour " << firstWrong;
    }
}

const Filtering kFilterings[] = {
    {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, "nearest_mipmap_nearest"},
    {GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST, "linear_mipmap_nearest"},
    {GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST, "nearest_mipmap_linear"},
    {GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST, "linear_mipmap_linear"},
    {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, "nearest_mipmap_nearest_mag_linear"},
    {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, "linear_mipmap_nearest_mag_linear"},
    {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, "nearest_mipmap_linear_mag_linear"},
    {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, "linear_mipmap_linear_mag_linear"},
};
INSTANTIATE_TEST_SUITE_P(Textures, SquareLevelsExact,
                         ::testing::Combine(::testing::ValuesIn(kFilterings), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Filtering, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_software" : "_board");
                         });

// The floor of flat levels under each mip-map filter, on the board (the
// colours of kLevel) and through the software stages (kCheckLevel), drawn
// as quads or as one triangle strip, against GL's own result at every
// pixel of it: the level (or the two levels and their blend) GL takes at
// lambda = log2 rho, rho from the floor's mapping (FloorLambda) at the
// pixel's centre, magnification at lambda <= c (c = 0.5 for a LINEAR
// magnification with the NEAREST_MIPMAP_* filters, else 0). A pixel may
// differ from it by 3 for the blend's weights in 1/255, by what 1/64 of a
// level makes of a blend (the board takes the fraction once a piece, its
// pieces cut where lambda spans more than 1/32), and where lambda lies
// within 1/512 of a change of level (the floats of lambda).
class FloorLevelsExact : public Levelled,
                         public ::testing::WithParamInterface<std::tuple<Filtering, bool, bool>> {};

// GL's colour of the flat levels at lambda.
struct Rgb {
    double c[3];
};
Rgb FlatLevelsAt(double lambda, GLenum min, GLenum mag, const GLubyte (&colours)[6][3]) {
    const bool bNearestMip = min == GL_NEAREST_MIPMAP_NEAREST || min == GL_NEAREST_MIPMAP_LINEAR;
    const double c = mag == GL_LINEAR && bNearestMip ? 0.5 : 0.0;
    auto level = [&](int l) { return Rgb{{double(colours[l][0]), double(colours[l][1]), double(colours[l][2])}}; };
    if (lambda <= c) return level(0);
    if (min == GL_NEAREST_MIPMAP_NEAREST || min == GL_LINEAR_MIPMAP_NEAREST)
        return level(lambda <= 0.5 ? 0 : std::min(static_cast<int>(std::ceil(lambda + 0.5)) - 1, 5));
    if (lambda >= 5.0) return level(5);
    const int d = static_cast<int>(std::floor(lambda));
    const double f = lambda - d;
    const Rgb a = level(d), b = level(d + 1);
    return Rgb{{(1 - f) * a.c[0] + f * b.c[0], (1 - f) * a.c[1] + f * b.c[1], (1 - f) * a.c[2] + f * b.c[2]}};
}

TEST_P(FloorLevelsExact, EveryPixelTakesGlsLevels) {
    const auto& [filtering, check, strip] = GetParam();
    const GLubyte(&colours)[6][3] = check ? kCheckLevel : kLevel;
    const bool bBlend = filtering.min == GL_NEAREST_MIPMAP_LINEAR || filtering.min == GL_LINEAR_MIPMAP_LINEAR;
    std::vector<std::uint32_t> picture;
    void (*draw)(const Gl&) = strip ? [](const Gl& gl) { Floor(gl, 16, 32, true); } : [](const Gl& gl) { Floor(gl); };
    ASSERT_NO_FATAL_FAILURE(DrawLevelled(filtering.min, filtering.mag, colours, draw, &picture));
    EXPECT_EQ(BoardErrors(), "");
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(kWidth) * kHeight);
    int checked = 0, wrong = 0;
    std::string first;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double lambda = FloorLambda(x, y, 32);
            if (!std::isfinite(lambda)) continue;
            // Inside the floor, off its far and side edges.
            const double ny = (y + 0.5) / (kHeight / 2.0) - 1.0, nx = (x + 0.5) / (kWidth / 2.0) - 1.0;
            const double d = -1.0 / (-kFloorBottom * ny), across = -kFloorLeft * nx * d;
            if (d > 24.8 || std::fabs(across) > 15.8) continue;
            const double e = bBlend ? 1.0 / 64 : 1.0 / 512;
            const Rgb want = FlatLevelsAt(lambda, filtering.min, filtering.mag, colours);
            const std::uint32_t got = picture[static_cast<std::size_t>((kHeight - 1 - y) * kWidth + x)];
            bool bad = false;
            for (int k = 0; k < 3; ++k) {
                double allowed = 3.0;
                for (double l : {lambda - e, lambda + e})
                    allowed = std::max(allowed, 3.0 + std::fabs(FlatLevelsAt(l, filtering.min, filtering.mag, colours).c[k] -
                                                                 want.c[k]));
                const double g = static_cast<double>(got >> (16 - 8 * k) & 0xFF);
                bad = bad || std::fabs(g - want.c[k]) > allowed;
            }
            ++checked;
            if (bad && wrong++ < 5) {
                char line[160];
                std::snprintf(line, sizeof line, "  (%d, %d) lambda %.3f: GL %.0f %.0f %.0f, board %06x\n", x, y,
                              lambda, want.c[0], want.c[1], want.c[2], got);
                first += line;
            }
        }
    EXPECT_GT(checked, 15000);
    EXPECT_EQ(wrong, 0) << "of " << checked << " pixels of the floor; the first:\n" << first;
}

INSTANTIATE_TEST_SUITE_P(Textures, FloorLevelsExact,
                         ::testing::Combine(::testing::ValuesIn(kFilterings), ::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Filtering, bool, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_software" : "_board") +
                                    (std::get<2>(info.param) ? "_strip" : "_quads");
                         });

// GL's switch-over from magnification to minification lies at lambda
// c = 0.5 for a LINEAR magnification over NEAREST_MIPMAP_NEAREST or
// NEAREST_MIPMAP_LINEAR, else at 0. A 32-texel texture whose levels are
// checkers of single texels, on a 26-pixel square (lambda = log2(32 / 26),
// about 0.3, between the two points): under those filters every pixel
// takes the bilinear blend of level 0's four nearest texels (the
// magnification filter); under LINEAR_MIPMAP_NEAREST the minification's
// level 0 is filtered the same way; a NEAREST magnification leaves the
// nearest texel of level 0. The flat levels of the floor above cannot tell
// a nearest texel from a blend.
class SwitchOverExact : public SquareLevelsExact {};

TEST_P(SwitchOverExact, BetweenTheTwoPointsGlsFilterIsTaken) {
    const auto& [filtering, check] = GetParam();
    const GLubyte(&colours)[6][3] = check ? kCheckLevel : kLevel;
    constexpr int kSize = 32, kSide = 26, kX0 = 40, kY0 = 30;
    Pixels(gl_);
    LevelTexture(gl_, kSize, true, colours);
    Filters(gl_, filtering.min, filtering.mag);
    gl_.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl_.Enable(GL_TEXTURE_2D);
    gl_.Begin(GL_QUADS);
    gl_.TexCoord2f(0, 0), gl_.Vertex2f(kX0, kY0);
    gl_.TexCoord2f(1, 0), gl_.Vertex2f(kX0 + kSide, kY0);
    gl_.TexCoord2f(1, 1), gl_.Vertex2f(kX0 + kSide, kY0 + kSide);
    gl_.TexCoord2f(0, 1), gl_.Vertex2f(kX0, kY0 + kSide);
    gl_.End();
    gl_.Finish();
    ASSERT_EQ(gl_.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<std::uint32_t> picture = Picture();
    EXPECT_EQ(BoardErrors(), "");
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(kWidth) * kHeight);
    // Level 0's texel (i, j), repeated.
    auto texel = [&](int i, int j, int c) {
        const bool dark = (((i % kSize) + kSize) % kSize + ((j % kSize) + kSize) % kSize) % 2 == 1;
        return dark ? colours[0][c] / 3 : colours[0][c];
    };
    const bool bBlend = filtering.mag == GL_LINEAR;
    int wrong = 0;
    std::string first;
    // Off the square's edges by a pixel.
    for (int y = kY0 + 1; y < kY0 + kSide - 1; ++y)
        for (int x = kX0 + 1; x < kX0 + kSide - 1; ++x) {
            const double u = (x + 0.5 - kX0) * kSize / kSide, v = (y + 0.5 - kY0) * kSize / kSide;
            const int i = static_cast<int>(std::floor(u - 0.5)), j = static_cast<int>(std::floor(v - 0.5));
            const double a = u - 0.5 - i, b = v - 0.5 - j;
            const std::uint32_t got = picture[static_cast<std::size_t>((kHeight - 1 - y) * kWidth + x)];
            bool bad = false;
            for (int c = 0; c < 3; ++c) {
                const double want =
                    bBlend ? (1 - a) * (1 - b) * texel(i, j, c) + a * (1 - b) * texel(i + 1, j, c) +
                                 (1 - a) * b * texel(i, j + 1, c) + a * b * texel(i + 1, j + 1, c)
                           : texel(static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v)), c);
                // The board's texel coordinates and filter weights are sixteenths.
                bad = bad || std::fabs(static_cast<double>(got >> (16 - 8 * c) & 0xFF) - want) > 16.0;
            }
            if (bad && wrong++ < 5) {
                char line[96];
                std::snprintf(line, sizeof line, "  (%d, %d): got %06x\n", x, y, got);
                first += line;
            }
        }
    EXPECT_EQ(wrong, 0) << "the first:\n" << first;
}

const Filtering kSwitchOvers[] = {
    {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, "nearest_mipmap_nearest_mag_linear"},
    {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, "nearest_mipmap_linear_mag_linear"},
    {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, "linear_mipmap_nearest_mag_linear"},
    {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, "nearest_mipmap_nearest"},
};
INSTANTIATE_TEST_SUITE_P(Textures, SwitchOverExact,
                         ::testing::Combine(::testing::ValuesIn(kSwitchOvers), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Filtering, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_software" : "_board");
                         });

// Where the board cuts a textured triangle for the level choice, against
// GL's level and texel at every pixel (a 32-texel texture of six levels).
class LevelCutsExact : public Levelled {};

// Two colours within 3 in every channel.
bool SameColour(std::uint32_t a, std::uint32_t b) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(static_cast<int>(a >> (8 * c) & 0xFF) - static_cast<int>(b >> (8 * c) & 0xFF)) > 3) return false;
    return true;
}

// A thin triangle in window coordinates whose texture coordinates carry a
// q: s = 0.05 (x - 128), t = 0.08125 (y - 100), q = 1 + 0.0461 (y - 100).
// GL's footprint (u = 32 s / q, v = 32 t / q) across a pixel up grows away
// from x = 128, where s and so du/dy are 0: along the long edge (y = 100,
// x from 108 to 148) lambda is 1.58 at both ends and 1.38 in the middle,
// so under NEAREST_MIPMAP_NEAREST the ends and the far corner take level 2
// while the middle of the edge takes level 1; along each edge lambda spans
// less than a quarter of a level, and no edge is long. Each pixel whose
// centre lies inside shows the colour of GL's level there.
constexpr double kCutA = 0.05, kCutB = 0.08125, kCutC = 0.0461, kCutX = 128, kCutY = 100;
constexpr double kCutXs[3] = {kCutX - 20, kCutX + 20, kCutX}, kCutYs[3] = {kCutY, kCutY, kCutY - 2};

void MiddleOfAnotherLevel(const Gl& gl) {
    gl.Color3f(1, 1, 1);
    gl.Begin(GL_TRIANGLES);
    for (int i = 0; i < 3; ++i) {
        gl.TexCoord4f(static_cast<float>(kCutA * (kCutXs[i] - kCutX)), static_cast<float>(kCutB * (kCutYs[i] - kCutY)),
                      0.0f, static_cast<float>(1 + kCutC * (kCutYs[i] - kCutY)));
        gl.Vertex2f(static_cast<float>(kCutXs[i]), static_cast<float>(kCutYs[i]));
    }
    gl.End();
}

TEST_F(LevelCutsExact, AnEdgeWhoseMiddleTakesAnotherLevel) {
    std::vector<std::uint32_t> picture;
    ASSERT_NO_FATAL_FAILURE(
        DrawLevelled(GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, kLevel, MiddleOfAnotherLevel, &picture));
    EXPECT_EQ(BoardErrors(), "");
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(kWidth) * kHeight);
    int checked = 0, wrong = 0, levelOne = 0;
    std::string first;
    for (int y = 90; y < 104; ++y)
        for (int x = 100; x < 156; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            // Inside by a tenth of a pixel on every edge.
            bool in = true;
            for (int e = 0; e < 3; ++e) {
                const double ax = kCutXs[e], ay = kCutYs[e], bx = kCutXs[(e + 1) % 3], by = kCutYs[(e + 1) % 3];
                in = in && ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / std::hypot(bx - ax, by - ay) < -0.1;
            }
            if (!in) continue;
            const double q = 1 + kCutC * (cy - kCutY);
            const double dudx = 32 * kCutA / q, dudy = -32 * kCutA * (cx - kCutX) * kCutC / (q * q);
            const double dvdy = 32 * kCutB / (q * q);
            const double lambda = std::log2(std::max(dudx, std::hypot(dudy, dvdy)));
            if (std::fabs(lambda - 1.5) < 1.0 / 512) continue;
            const int level = lambda <= 0.5 ? 0 : std::min(static_cast<int>(std::ceil(lambda + 0.5)) - 1, 5);
            levelOne += level == 1 ? 1 : 0;
            const std::uint32_t want = static_cast<std::uint32_t>(kLevel[level][0]) << 16 |
                                       static_cast<std::uint32_t>(kLevel[level][1]) << 8 | kLevel[level][2];
            const std::uint32_t got = picture[static_cast<std::size_t>((kHeight - 1 - y) * kWidth + x)];
            ++checked;
            if (!SameColour(got, want) && wrong++ < 5) {
                char line[120];
                std::snprintf(line, sizeof line, "  (%d, %d) lambda %.3f: level %d %06x, board %06x\n", x, y, lambda,
                              level, want, got);
                first += line;
            }
        }
    EXPECT_GT(levelOne, 8) << "pixels of level 1 along the edge's middle";
    EXPECT_GT(checked, 30);
    EXPECT_EQ(wrong, 0) << "of " << checked << " pixels; the first:\n" << first;
}

// The floor under NEAREST_MIPMAP_NEAREST with levels that are checkers of
// single texels, where it is minified: every pixel shows GL's texel of
// GL's level at its centre (u = 32 s, v = 32 t on level 0, halved for each
// level). The board walks the texture linearly across each piece it draws,
// so the pieces of a minified floor are cut where lambda grows along an
// edge, which keeps its texels within a fifth of a texel of GL's: pixels
// whose centre lies that close to a texel's edge are left out, and those
// whose lambda lies within 1/512 of a change of level.
TEST_F(LevelCutsExact, TheMinifiedFloorShowsGlsTexels) {
    std::vector<std::uint32_t> picture;
    ASSERT_NO_FATAL_FAILURE(DrawLevelled(
        GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, kLevel, [](const Gl& gl) { Floor(gl); }, &picture, true));
    EXPECT_EQ(BoardErrors(), "");
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(kWidth) * kHeight);
    constexpr double kNear = 0.2;
    int checked = 0, wrong = 0;
    std::string first;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double lambda = FloorLambda(x, y, 32);
            if (!(lambda > 0.0)) continue;  // magnified, or above the horizon
            const double ny = (y + 0.5) / (kHeight / 2.0) - 1.0, nx = (x + 0.5) / (kWidth / 2.0) - 1.0;
            const double d = -1.0 / (-kFloorBottom * ny), across = -kFloorLeft * nx * d;
            if (d > 24.8 || std::fabs(across) > 15.8) continue;
            if (lambda > 0.5 && std::fabs(lambda - std::round(lambda - 0.5) - 0.5) < 1.0 / 512) continue;
            const int level = lambda <= 0.5 ? 0 : std::min(static_cast<int>(std::ceil(lambda + 0.5)) - 1, 5);
            const double u = 32 * across / (1 << level), v = 32 * d / (1 << level);
            const double fu = u - std::floor(u), fv = v - std::floor(v);
            if (fu < kNear || fu > 1 - kNear || fv < kNear || fv > 1 - kNear) continue;
            const int side = 32 >> level;
            const long i = static_cast<long>(std::floor(u)), j = static_cast<long>(std::floor(v));
            const bool dark = ((i % side + side) % side + (j % side + side) % side) % 2 == 1;
            std::uint32_t want = 0;
            for (int c = 0; c < 3; ++c)
                want = want << 8 | static_cast<std::uint32_t>(dark ? kLevel[level][c] / 3 : kLevel[level][c]);
            const std::uint32_t got = picture[static_cast<std::size_t>((kHeight - 1 - y) * kWidth + x)];
            ++checked;
            if (!SameColour(got, want) && wrong++ < 5) {
                char line[120];
                std::snprintf(line, sizeof line, "  (%d, %d) lambda %.3f u %.3f v %.3f: GL %06x, board %06x\n", x, y,
                              lambda, u, v, want, got);
                first += line;
            }
        }
    EXPECT_GT(checked, 3000);
    EXPECT_EQ(wrong, 0) << "of " << checked << " pixels; the first:\n" << first;
}

}  // namespace
}  // namespace textures_test
}  // namespace glapp_tests
