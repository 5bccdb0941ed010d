// The tests' GL reference renderer over OSMesa and the picture comparison
// (gl_reference.h).
#include "gl_reference.h"

#include "osmesa_gl.h"

#include <dlfcn.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>

// OSMesa and the LLVM it compiles with keep a few allocations for the
// process's life. (Exported: the sanitizer looks the name up at run time.)
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libOSMesa\nleak:libLLVM\nleak:libgallium\n";
}

namespace vnx::glref {

namespace {

// Chooses glEnable or glDisable for one capability, so every flag in State is written on each pass
// rather than only the ones that are set.
void set(const OsMesaGl& g, GLenum cap, bool on) { on ? g.Enable(cap) : g.Disable(cap); }

// Writes every fragment setting of the pass, whether or not its test is enabled, so nothing
// carries over from the previous pass. For example, with height 100 and a scissor box of rows
// 10..19 counted from the top, glScissor gets y 80 and height 10, which covers window rows 80..89,
// the picture's rows 19 down to 10.
void apply(const OsMesaGl& g, const State& s, int height) {
    g.ShadeModel(s.smooth ? GL_SMOOTH : GL_FLAT);
    set(g, GL_DEPTH_TEST, s.depthTest);
    g.DepthFunc(s.depthFunc);
    g.DepthMask(s.depthWrites ? GL_TRUE : GL_FALSE);
    set(g, GL_BLEND, s.blend);
    g.BlendFunc(s.srcFactor, s.dstFactor);
    set(g, GL_COLOR_LOGIC_OP, s.logicOp);
    g.LogicOp(s.logic);
    set(g, GL_ALPHA_TEST, s.alphaTest);
    g.AlphaFunc(s.alphaFunc, s.alphaRef);
    set(g, GL_STENCIL_TEST, s.stencilTest);
    g.StencilFunc(s.stencilFunc, s.stencilRef, s.stencilMask);
    g.StencilOp(s.stencilFail, s.stencilZfail, s.stencilZpass);
    set(g, GL_SCISSOR_TEST, s.scissor);
    // Window y grows upwards: the box's bottom row is height - 1 - y1.
    g.Scissor(s.scissorX0, height - 1 - s.scissorY1, s.scissorX1 - s.scissorX0 + 1, s.scissorY1 - s.scissorY0 + 1);
}

}  // namespace

// Each call builds a fresh context and colour buffer, draws every pass in order and then destroys
// the context. Only the function table survives between calls. Every failure path writes *error,
// so error must point to a string.
std::vector<std::uint32_t> render(const Scene& scene, std::string* error) {
    const OsMesaGl* pg = osmesa_gl(error);
    if (pg == nullptr) return {};
    const OsMesaGl& g = *pg;
    // Asks for RGBA colour, 24 depth bits and 8 stencil bits in a zero-terminated key/value list.
    // The compatibility profile keeps the glBegin/glEnd immediate mode that the passes are drawn
    // with.
    const int attrs[] = {OSMESA_FORMAT, OSMESA_RGBA, OSMESA_DEPTH_BITS, 24, OSMESA_STENCIL_BITS, 8,
                         OSMESA_PROFILE, OSMESA_COMPAT_PROFILE, 0};
    OSMesaContext ctx = g.CreateContextAttribs(attrs, nullptr);
    if (ctx == nullptr) {
        *error = "OSMesaCreateContextAttribs failed";
        return {};
    }
    // The product is taken in size_t; for example, 640 x 480 gives 1,228,800 bytes, four per
    // pixel.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(scene.width) * scene.height * 4);
    // The vector becomes the context's colour buffer, so it must stay alive and unresized until
    // the pixels are read after glFinish.
    if (!g.MakeCurrent(ctx, rgba.data(), GL_UNSIGNED_BYTE, scene.width, scene.height)) {
        g.DestroyContext(ctx);
        *error = "OSMesaMakeCurrent failed";
        return {};
    }
    // With Y_UP off, the buffer's first row is the window's top row. Together with the flipped
    // projection, the bytes come out in picture order, top row first.
    g.PixelStoreMesa(OSMESA_Y_UP, 0);
    g.Viewport(0, 0, scene.width, scene.height);
    g.MatrixMode(GL_PROJECTION);
    g.LoadIdentity();
    // Object x, y are window pixels; object z in [0, 1] is the window depth.
    // The projection turns y over: window y grows upwards, picture rows
    // downwards.
    g.Ortho(0, scene.width, scene.height, 0, 0, -1);
    g.MatrixMode(GL_MODELVIEW);
    g.LoadIdentity();
    // Dithering is on by default in GL. It would perturb the low bits of blended and shaded
    // colours and make the reference differ between runs of the comparison.
    g.Disable(GL_DITHER);
    // Converts the clear colour's bytes to [0, 1]; for example, 255 becomes 1.0 and 128 about
    // 0.502.
    g.ClearColor(scene.clear[0] / 255.0f, scene.clear[1] / 255.0f, scene.clear[2] / 255.0f, 1.0f);
    g.ClearDepth(scene.clearDepth);
    g.ClearStencil(scene.clearStencil);
    // All three buffers are cleared, so depth and stencil tests in the first pass see the scene's
    // clear values.
    g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (const Pass& pass : scene.passes) {
        apply(g, pass.state, scene.height);
        // One alpha serves every vertex of the pass. For example, 0.5 scales to 127.5, which
        // rounds to 128; values outside [0, 1] are clamped first.
        const auto a = static_cast<GLubyte>(std::lround(std::clamp(pass.state.alpha, 0.0f, 1.0f) * 255.0f));
        auto vertex = [&](const Vertex& v) {
            g.Color4ub(v.r, v.g, v.b, a);
            g.Vertex3f(v.x, v.y, v.z);
        };
        // In kTriangles mode, each Triangle's three vertices are sent in order. Any other mode
        // sends pass.vertices as a single primitive. A Triangle's flat member is never sent,
        // because GL picks the flat-shading vertex itself.
        g.Begin(pass.mode);
        if (pass.mode == kTriangles) {
            for (const Triangle& t : pass.triangles)
                for (const Vertex& v : t.v) vertex(v);
        } else {
            for (const Vertex& v : pass.vertices) vertex(v);
        }
        g.End();
    }
    // Waits until every pass has been rasterised into rgba before the buffer is read.
    g.Finish();
    // The context only borrows rgba, so the pixels stay valid after it is destroyed.
    g.DestroyContext(ctx);
    return rgb_of_rgba(rgba);
}

// Tries the versioned library name first, then the unversioned one. RTLD_LOCAL keeps OSMesa's GL
// symbols out of the global namespace, so they are reached only through this handle.
OsMesaLoader::OsMesaLoader(std::string* error) : error_(error) {
    handle_ = dlopen("libOSMesa.so.8", RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) handle_ = dlopen("libOSMesa.so", RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        *error_ = std::string("OSMesa not loadable (Debian libosmesa6-dev): ") + dlerror();
        ok_ = false;
    }
}

// Without a handle, every lookup fails. Each missing name overwrites *error, so the last one is
// reported, and ok_ never returns to true.
void* OsMesaLoader::symbol(const char* name) {
    void* p = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
    if (p == nullptr) {
        *error_ = std::string("OSMesa lacks ") + name;
        ok_ = false;
    }
    return p;
}

// The table is a function-local static. loaded becomes true only after every name has been found,
// so a failed call returns null and the next call opens the library and looks every name up again.
const OsMesaGl* osmesa_gl(std::string* error) {
    static OsMesaGl g;
    static bool loaded = false;
    if (loaded) return &g;
    // If the library cannot be opened, the function returns before any lookup and leaves the table
    // as it was.
    OsMesaLoader l(error);
    if (!l.ok()) return nullptr;
    l.get(g.CreateContextAttribs, "OSMesaCreateContextAttribs");
    l.get(g.CreateContextExt, "OSMesaCreateContextExt");
    l.get(g.MakeCurrent, "OSMesaMakeCurrent");
    l.get(g.PixelStoreMesa, "OSMesaPixelStore");
    l.get(g.DestroyContext, "OSMesaDestroyContext");
    l.get(g.Begin, "glBegin");
    l.get(g.End, "glEnd");
    l.get(g.Vertex3f, "glVertex3f");
    l.get(g.Vertex3fv, "glVertex3fv");
    l.get(g.Color4ub, "glColor4ub");
    l.get(g.Color3fv, "glColor3fv");
    l.get(g.ShadeModel, "glShadeModel");
    l.get(g.Enable, "glEnable");
    l.get(g.Disable, "glDisable");
    l.get(g.DepthFunc, "glDepthFunc");
    l.get(g.LineWidth, "glLineWidth");
    l.get(g.PointSize, "glPointSize");
    l.get(g.PolygonStipple, "glPolygonStipple");
    l.get(g.LineStipple, "glLineStipple");
    l.get(g.ClearColor, "glClearColor");
    l.get(g.ClearDepth, "glClearDepth");
    l.get(g.Clear, "glClear");
    l.get(g.Viewport, "glViewport");
    l.get(g.MatrixMode, "glMatrixMode");
    l.get(g.LoadIdentity, "glLoadIdentity");
    l.get(g.Ortho, "glOrtho");
    l.get(g.RasterPos2fv, "glRasterPos2fv");
    l.get(g.Bitmap, "glBitmap");
    l.get(g.DrawPixels, "glDrawPixels");
    l.get(g.PixelStorei, "glPixelStorei");
    l.get(g.Finish, "glFinish");
    l.get(g.DrawBuffer, "glDrawBuffer");
    l.get(g.PixelZoom, "glPixelZoom");
    l.get(g.CopyPixels, "glCopyPixels");
    l.get(g.ReadBuffer, "glReadBuffer");
    l.get(g.Accum, "glAccum");
    l.get(g.ReadPixels, "glReadPixels");
    l.get(g.Color4fv, "glColor4fv");
    l.get(g.Normal3fv, "glNormal3fv");
    l.get(g.TexCoord2fv, "glTexCoord2fv");
    l.get(g.TexCoord4fv, "glTexCoord4fv");
    l.get(g.Scissor, "glScissor");
    l.get(g.AlphaFunc, "glAlphaFunc");
    l.get(g.BlendFunc, "glBlendFunc");
    l.get(g.LogicOp, "glLogicOp");
    l.get(g.StencilFunc, "glStencilFunc");
    l.get(g.StencilOp, "glStencilOp");
    l.get(g.StencilMask, "glStencilMask");
    l.get(g.ClearStencil, "glClearStencil");
    l.get(g.ColorMask, "glColorMask");
    l.get(g.DepthMask, "glDepthMask");
    l.get(g.Lightfv, "glLightfv");
    l.get(g.LightModelfv, "glLightModelfv");
    l.get(g.Materialfv, "glMaterialfv");
    l.get(g.Fogfv, "glFogfv");
    l.get(g.TexImage2D, "glTexImage2D");
    l.get(g.TexParameterfv, "glTexParameterfv");
    l.get(g.TexEnvfv, "glTexEnvfv");
    l.get(g.TexGenfv, "glTexGenfv");
    l.get(g.Hint, "glHint");
    l.get(g.Frustum, "glFrustum");
    l.get(g.PolygonMode, "glPolygonMode");
    l.get(g.EdgeFlag, "glEdgeFlag");
    l.get(g.CullFace, "glCullFace");
    l.get(g.RasterPos3fv, "glRasterPos3fv");
    l.get(g.RasterPos4fv, "glRasterPos4fv");
    l.get(g.LoadMatrixf, "glLoadMatrixf");
    l.get(g.GetFloatv, "glGetFloatv");
    // Checked once after all lookups, so one missing entry point fails the whole table.
    if (!l.ok()) return nullptr;
    loaded = true;
    return &g;
}

// Each pixel's bytes are R, G, B, A; alpha is dropped. For example, 12 34 56 FF becomes
// 0x00123456. Up to three trailing bytes beyond a whole pixel are ignored.
std::vector<std::uint32_t> rgb_of_rgba(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint32_t> out(rgba.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::uint32_t{rgba[4 * i]} << 16 | std::uint32_t{rgba[4 * i + 1]} << 8 | rgba[4 * i + 2];
    return out;
}

// Vertices left over after the last whole primitive add nothing. For example, a strip of 5
// vertices gives triangles (0,1,2), (1,2,3) and (2,3,4), while 9 vertices in kQuads give two quads
// and drop the ninth. Modes outside the six yield an empty vector.
std::vector<Triangle> triangles_of(const Pass& pass) {
    const std::vector<Vertex>& v = pass.vertices;
    const std::size_t n = v.size();
    std::vector<Triangle> out;
    auto add = [&](const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& flat) {
        out.push_back(Triangle{{a, b, c}, flat});
    };
    switch (pass.mode) {
    case kTriangles:
        // An independent triangle shades flat with its third vertex.
        for (const Triangle& t : pass.triangles) add(t.v[0], t.v[1], t.v[2], t.v[2]);
        break;
    case kTriangleStrip:
        for (std::size_t i = 0; i + 2 < n; ++i) add(v[i], v[i + 1], v[i + 2], v[i + 2]);
        break;
    case kTriangleFan:
        // For example, a fan of 5 vertices gives (0,1,2), (0,2,3) and (0,3,4), each flat-shaded by
        // its own last vertex.
        for (std::size_t i = 1; i + 1 < n; ++i) add(v[0], v[i], v[i + 1], v[i + 1]);
        break;
    case kQuads:
        for (std::size_t i = 0; i + 3 < n; i += 4) {
            // Both halves of quad i take vertex i + 3's colour under flat shading.
            add(v[i], v[i + 1], v[i + 2], v[i + 3]);
            add(v[i], v[i + 2], v[i + 3], v[i + 3]);
        }
        break;
    case kQuadStrip:
        // Quad k is (2k, 2k + 1, 2k + 3, 2k + 2), its last vertex 2k + 3.
        for (std::size_t i = 0; i + 3 < n; i += 2) {
            // For example, 6 vertices give i = 0 and 2: two quads and four triangles, flat-shaded
            // by vertices 3 and 5.
            add(v[i], v[i + 1], v[i + 3], v[i + 3]);
            add(v[i], v[i + 3], v[i + 2], v[i + 3]);
        }
        break;
    case kPolygon:
        // Every triangle of a polygon takes the first vertex's colour under flat shading.
        for (std::size_t i = 1; i + 1 < n; ++i) add(v[0], v[i], v[i + 1], v[0]);
        break;
    default: break;
    }
    return out;
}

bool write_png(const std::string& path, const std::vector<std::uint32_t>& rgb, int width, int height) {
    // Rejects empty sizes and buffers shorter than width x height. A longer buffer is accepted,
    // and the pixels past the picture are ignored.
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<std::size_t>(width) * height) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // setjmp returns a second time, non-zero, whenever libpng reports an error later in this
    // function. Every libpng failure therefore lands here, frees both structs and closes the file.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One reused row of 3 bytes per pixel, filled in R, G, B order from each 0x00RRGGBB pixel.
    std::vector<png_byte> row(3 * static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = rgb[static_cast<std::size_t>(y) * width + x];
            row[3 * x] = static_cast<png_byte>(p >> 16);
            row[3 * x + 1] = static_cast<png_byte>(p >> 8);
            row[3 * x + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The result depends on fclose too, so an error while flushing the last bytes counts as a
    // failure.
    return std::fclose(f) == 0;
}

::testing::AssertionResult same_picture(const std::string& name, const std::vector<std::uint32_t>& reference,
                                        const std::vector<std::uint32_t>& board, int width, int height,
                                        int tolerance, int outliers) {
    // The same tolerance is used for all three channels, and shift stays at its default of 0.
    return same_picture(name, reference, board, width, height, Tolerance{tolerance, tolerance, tolerance}, outliers);
}

::testing::AssertionResult same_picture(const std::string& name, const std::vector<std::uint32_t>& reference,
                                        const std::vector<std::uint32_t>& board, int width, int height,
                                        const Tolerance& tolerance, int outliers) {
    // Both pictures must hold exactly width x height pixels; the size is taken in size_t before it
    // is compared.
    const std::size_t n = static_cast<std::size_t>(width) * height;
    if (reference.size() != n || board.size() != n) {
        return ::testing::AssertionFailure() << name << ": pictures of " << reference.size() << " and "
                                             << board.size() << " pixels, not " << n;
    }
    // Channel k's tolerance (blue 0, green 1, red 2, as the pixel's bytes).
    const int limit[3] = {tolerance.blue, tolerance.green, tolerance.red};
    // The largest channel difference of two pixels, and by how much the
    // worst channel exceeds its tolerance (0 within it).
    auto distance = [&](std::uint32_t a, std::uint32_t b, int* excess) {
        // For example, with 0x102030 against 0x132035 and every limit 2, the blue difference is 5,
        // green 0 and red 3. d is 5, and excess is max(3, -2, 1) = 3.
        int d = 0;
        *excess = 0;
        for (int k = 0; k < 3; ++k) {
            const int dk = std::abs(static_cast<int>(a >> (8 * k) & 0xFF) - static_cast<int>(b >> (8 * k) & 0xFF));
            d = std::max(d, dk);
            *excess = std::max(*excess, dk - limit[k]);
        }
        return d;
    };
    // Each channel of the difference picture is 4 x its distance, capped at 255; for example, a
    // difference of 10 shows as 40, and 70 shows as 255.
    std::vector<std::uint32_t> diff(n);
    int bad = 0, worst = 0, firstX = -1, firstY = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
        int excess = 0;
        int d = distance(reference[i], board[i], &excess);
        std::uint32_t px = 0;
        for (int k = 0; k < 3; ++k) {
            const int dk = std::abs(static_cast<int>(reference[i] >> (8 * k) & 0xFF) - static_cast<int>(board[i] >> (8 * k) & 0xFF));
            px |= static_cast<std::uint32_t>(std::min(255, 4 * dk)) << (8 * k);
        }
        // The reference's neighbours within the shift: the one nearest the
        // board's pixel stands for it.
        for (int dy = -tolerance.shift; dy <= tolerance.shift && excess > 0; ++dy)
            for (int dx = -tolerance.shift; dx <= tolerance.shift && excess > 0; ++dx) {
                // The search stops as soon as some neighbour brings the excess to 0. The centre
                // pixel is among the candidates but never lowers the excess.
                const int nx = x + dx, ny = y + dy;
                // Neighbours outside the picture are skipped, so pixels at the border have fewer
                // candidates.
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                int e = 0;
                const int dn = distance(reference[static_cast<std::size_t>(ny) * width + nx], board[i], &e);
                // d follows the best-matching neighbour, so worst reports the distance that is
                // left after shifting, not the direct one.
                if (e < excess) excess = e, d = dn;
            }
        diff[i] = px;
        worst = std::max(worst, d);
        // Only pixels still over tolerance after the search count. The first of them in row-major
        // order is kept for the message.
        if (excess > 0 && bad++ == 0) {
            firstX = x;
            firstY = y;
        }
    }
    // A passing comparison writes no files.
    if (bad <= outliers) return ::testing::AssertionSuccess();
    // With VNX_TEST_PICTURES unset, the files go to the working folder. A folder given with a
    // trailing slash gets a second one.
    const char* folder = std::getenv("VNX_TEST_PICTURES");
    std::string base = folder != nullptr ? std::string(folder) + "/" : std::string();
    // Every character that is not a letter or digit becomes '_'; for example, "depth/less 1"
    // becomes "depth_less_1".
    for (char c : name) base += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    // The return values are not checked, so a failed write still yields the comparison's failure
    // message.
    write_png(base + "-reference.png", reference, width, height);
    write_png(base + "-board.png", board, width, height);
    write_png(base + "-difference.png", diff, width, height);
    char by[64];
    // Equal channel tolerances print as one number, otherwise as three.
    if (tolerance.red == tolerance.green && tolerance.green == tolerance.blue)
        std::snprintf(by, sizeof by, "%d", tolerance.red);
    else
        std::snprintf(by, sizeof by, "%d/%d/%d (red/green/blue)", tolerance.red, tolerance.green, tolerance.blue);
    // snprintf truncates the message at 239 characters.
    char text[240];
    // This is reached only when bad exceeds outliers, which for outliers of 0 or more means at
    // least one bad pixel, so firstX and firstY have been set.
    const std::size_t at = static_cast<std::size_t>(firstY) * width + firstX;
    std::snprintf(text, sizeof text, ": %d pixels differ by more than %s%s (allowed %d), worst %d; first at (%d, %d): "
                  "reference %06x, board %06x",
                  bad, by, tolerance.shift != 0 ? " from every reference pixel a pixel around" : "", outliers, worst,
                  firstX, firstY, reference[at], board[at]);
    return ::testing::AssertionFailure() << name << text << "; pictures written as " << base << "-*.png";
}

}  // namespace vnx::glref
