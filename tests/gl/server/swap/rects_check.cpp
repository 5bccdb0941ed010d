// Clears, bitmaps and pixel rectangles sent by an application through its
// request segment, on 1, 2 and 4 rasterizers and a board split across two
// screens: the packets every rasterizer decoded are read back and checked
// word by word against values worked out here, and the board's memory shows
// the result. The application's window lies under three windows of another
// process, so its clip list is cut into several rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "kzuinstr.h"
#include "board_models.h"
#include "boardconfig.h"
#include "clear_values.h"
#include "gl/server/state/gl_client.h"
#include "kz2queue.h"
#include "lgi/3d/context/context.h"
#include "lgi/lgi.h"
#include "platform/board.h"
#include "vornix_surface.h"

namespace {

using namespace glsrv_clear;
using glx::F;
using vnx::board::DecodedPacket;
using vnx::test::BoardModel;
using glsrv_client::kWidth;
using glsrv_client::kHeight;

constexpr ULONG GL_DEPTH_BUFFER_BIT_ = 0x0100, GL_STENCIL_BUFFER_BIT_ = 0x0400;
constexpr ULONG GL_SCISSOR_TEST_ = 0x0C11, GL_DEPTH_TEST_ = 0x0B71;
constexpr ULONG GL_CURRENT_RASTER_POSITION_ = 0x0B07, GL_CURRENT_RASTER_POSITION_VALID_ = 0x0B08;
constexpr ULONG GL_RGBA_ = 0x1908, GL_UNSIGNED_BYTE_ = 0x1401, GL_COLOR_ = 0x1800;
constexpr ULONG kBitmapCommand = 0x2101020u;

// The windows of another process above the application's window.
constexpr RECTL kAbove[] = {{150, 120, 200, 170}, {300, 200, 420, 320}, {60, 250, 140, 300}};

// Whether screen pixel (x, y) shows the application's window.
bool Visible(LONG x, LONG y) {
    const RECTL& w = glsrv_client::kWindow;
    if (x < w.left || x >= w.right || y < w.top || y >= w.bottom) return false;
    for (const RECTL& r : kAbove)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return false;
    return true;
}

using Pixel = std::pair<LONG, LONG>;  // screen x, y
Pixel PixelOf(ULONG pos) { return {static_cast<LONG>((pos >> 4) & 0xFFFu), static_cast<LONG>(pos >> 20)}; }
// Whether the board draws (x, y) under the packet's clip pair, whose
// maximum is the last pixel inside or the first past it by the packet's kind.
bool InClip(const DecodedPacket& p, LONG x, LONG y) {
    if (!p.hasClip) return true;
    const LONG past = kzuClipMaxIncluded(p.command) ? 1 : 0;
    return x >= static_cast<LONG>(p.clipMin & 0xFFFF) && y >= static_cast<LONG>(p.clipMin >> 16) &&
           x < static_cast<LONG>(p.clipMax & 0xFFFF) + past && y < static_cast<LONG>(p.clipMax >> 16) + past;
}

// A render command of an image request (Bitmap, DrawPixels): the pixel-store
// header (no swap, MSB first, row length, skip rows and pixels 0,
// alignment 1), the request's words and the image, padded to whole words.
glx::Bytes ImageRequest(const char* name, std::initializer_list<std::uint32_t> words, const std::vector<BYTE>& image) {
    const glx::RenderLayout& l = glx::RenderRow(name);
    std::vector<std::uint32_t> body = {0, 0, 0, 0, 1};
    body.insert(body.end(), words.begin(), words.end());
    const std::size_t pad = (4 - image.size() % 4) % 4;
    glx::Bytes b;
    glx::Put16(b, static_cast<std::uint16_t>(4 + 4 * body.size() + image.size() + pad));
    glx::Put16(b, l.opcode);
    for (std::uint32_t w : body) glx::Put32(b, w);
    b.insert(b.end(), image.begin(), image.end());
    b.insert(b.end(), pad, 0);
    return b;
}
glx::Bytes Bitmap(ULONG w, ULONG h, float xorig, float yorig, float xmove, float ymove, const std::vector<BYTE>& bits) {
    return ImageRequest("Bitmap", {w, h, F(xorig), F(yorig), F(xmove), F(ymove)}, bits);
}
// The raster position at window (x, y) (y up from the window's bottom):
// under the identity matrices the viewport maps [-1, 1] onto the window.
glx::Bytes RasterPos(float x, float y) {
    return glx::Render("RasterPos2fv", {F(x / (kWidth / 2.0f) - 1.0f), F(y / (kHeight / 2.0f) - 1.0f)});
}
glx::Bytes Enable(ULONG cap, bool on = true) { return glx::Render(on ? "Enable" : "Disable", {cap}); }
glx::Bytes ColorMask(bool r, bool g, bool b, bool a) {
    glx::Bytes v;
    glx::Put16(v, 8);
    glx::Put16(v, static_cast<std::uint16_t>(glx::RenderRow("ColorMask").opcode));
    v.push_back(r);
    v.push_back(g);
    v.push_back(b);
    v.push_back(a);
    return v;
}
glx::Bytes DepthMask(bool on) {
    glx::Bytes v;
    glx::Put16(v, 8);
    glx::Put16(v, static_cast<std::uint16_t>(glx::RenderRow("DepthMask").opcode));
    v.push_back(on);
    v.insert(v.end(), 3, 0);
    return v;
}
glx::Bytes ClearDepth(double d) {
    glx::Bytes body;
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    glx::Put32(body, static_cast<std::uint32_t>(u));
    glx::Put32(body, static_cast<std::uint32_t>(u >> 32));
    return glx::RenderRequest(glx::RenderRow("ClearDepth").opcode, 8, body);
}

class RectsThroughServer : public glsrv_client::GLServerInProgramTest,
                           public ::testing::WithParamInterface<BoardModel> {
  public:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartOn(32)); }
    void StartOn(ULONG bpp, bool bIndex = false) {
        bpp_ = bpp;
        vnx::miniport::MachineConfig cfg;
        cfg.rasterizers = GetParam().rasterizers;
        cfg.boards = GetParam().boards;
        // Pages of 256 KB: with 128 KB pages the display driver finds no
        // room for the render programs' 128 x 128 scratch pixmap beside this
        // window's buffers, and the general pixel paths would draw nothing.
        cfg.memoryClass = 2;
        if (cfg.boards == 2) cfg.boardConfig.flags |= BCF_DUAL_MONITOR;
        ASSERT_NO_FATAL_FAILURE(Boot(cfg, bpp));
        other_ = vnx::process::create("other");
        for (const RECTL& r : kAbove) {
            vnx::process::Scope as(other_);
            ASSERT_NE(vnx::windows::create(r), nullptr);
        }
        if (bIndex) {
            // The index formats follow the four offered at first.
            Cmd(GLCMD_SETFORMATCOUNT, 0, {12});
            cFormats_ = 12;
        }
        const ULONG iFormat = FindFormat([&](const PIXELFORMATDESCRIPTOR& p) {
            if (bIndex)
                return p.iPixelType == PFD_TYPE_COLORINDEX && p.cColorBits == 8 && (p.dwFlags & PFD_DOUBLEBUFFER) == 0;
            return (p.dwFlags & PFD_DOUBLEBUFFER) == 0 && (p.dwFlags & PFD_STEREO) == 0 &&
                   p.iPixelType == PFD_TYPE_RGBA && p.cColorBits == (bpp >= 24 ? 24 : bpp) && p.cDepthBits > 0;
        });
        ASSERT_NE(iFormat, 0u);
        {
            vnx::process::Scope as(app_);
            PIXELFORMATDESCRIPTOR pfd{};
            DescribePixelFormat(hdc_, static_cast<INT>(iFormat), sizeof pfd, &pfd);
            cDepthBits_ = pfd.cDepthBits;
        }
        ASSERT_NO_FATAL_FAILURE(MakeCurrent(iFormat));
        pso_ = EngLockSurface(device_->hsurf());
        ASSERT_NE(pso_, nullptr);
        pdfb_ = reinterpret_cast<const DSURF*>(pso_->dhsurf)->pdfb;
        // A first clear makes the window's clip list and buffers current.
        ASSERT_NO_FATAL_FAILURE(Render(glx::Stream({Enable(GL_DITHER_, false), glx::Render("Clear", {GL_COLOR_BUFFER_BIT_})})));
        Packets();
        board().take_errors();
    }
    void TearDown() override {
        if (device_ != nullptr) {
            for (const auto& e : board().take_errors())
                ADD_FAILURE() << "board error on rasterizer " << e.rasterizer << ": " << e.message;
        }
        if (pso_ != nullptr) EngUnlockSurface(pso_);
        GLServerInProgramTest::TearDown();
        if (other_ != 0) vnx::process::terminate(other_);
    }
  public:
    vnx::board::Board& board() { return device_->machine().board(); }

    // Every drawing packet each rasterizer decoded since the last look.
    std::vector<std::vector<DecodedPacket>> Packets() {
        Locked([&] {
            kz2FlushQueue(kz2GetQueueMgt(pso_->dhsurf, kz2GetBlockEnable(0, 0, 1, 1)), 0xFFFFFFFFu, nullptr, nullptr);
            return 0;
        });
        std::vector<std::vector<DecodedPacket>> out(static_cast<std::size_t>(board().rasterizers()));
        for (int r = 0; r < board().rasterizers(); ++r)
            for (auto& p : board().take_packets(r))
                if (p.kind == vnx::board::ItemKind::Packet) out[static_cast<std::size_t>(r)].push_back(std::move(p));
        return out;
    }
    // Whether rasterizer r carries out screen pixel (x, y): it belongs to
    // the first screen's board and owns the pixel's tile.
    bool Draws(int r, const DecodedPacket& p, LONG x, LONG y) {
        if (board().board_of(r) != 0 || (p.control & 0x70000u) != 0) return false;
        return board().tile_owner(0, x, y) == r && InClip(p, x, y);
    }

    // Screen pixels of the front buffer (rows top to bottom).
    std::vector<ULONG> Screen(const RECTL& r) {
        Packets();
        auto v = board().read_pixels(0, static_cast<std::uint16_t>(pdfb_->pid), pdfb_->x + r.left, pdfb_->y + r.top,
                                     r.right - r.left, r.bottom - r.top);
        return std::vector<ULONG>(v.begin(), v.end());
    }
    // Stores a pattern of its own into the screen rectangle's pixels.
    void Paint(const RECTL& r, ULONG seed) {
        Packets();
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) {
                const LONG bx = pdfb_->x + x, by = pdfb_->y + y;
                BYTE* p = board().pixel(board().tile_owner(0, bx, by), static_cast<std::uint16_t>(pdfb_->pid), bx, by);
                ASSERT_NE(p, nullptr);
                const ULONG v = PatternAt(x, y, seed);
                std::memcpy(p, &v, bpp_ / 8);
            }
    }
    static ULONG PatternAt(LONG x, LONG y, ULONG seed) {
        return ((seed * 0x9E3779B1u) ^ static_cast<ULONG>(x * 2654435761u + y * 40503u)) & 0xFFFFFFu;
    }

    DWORD other_ = 0;
    ULONG cDepthBits_ = 0;
    ULONG bpp_ = 32;
    SURFOBJ* pso_ = nullptr;
    const DFB* pdfb_ = nullptr;
};

// The screen around the window and the window's own rectangle.
constexpr RECTL kAround = {40, 60, 440, 330};
std::size_t IndexIn(const RECTL& r, LONG x, LONG y) {
    return static_cast<std::size_t>((y - r.top) * (r.right - r.left) + (x - r.left));
}

// --- clears ------------------------------------------------------------------------------------

// Each clear packet's pixels, by pid: every pixel a rasterizer carries out,
// counted as often as it is written.
std::map<ULONG, std::map<Pixel, int>> ClearCoverage(RectsThroughServer* t,
                                                     const std::vector<std::vector<DecodedPacket>>& q,
                                                     std::vector<const DecodedPacket*>* heads) {
    std::map<ULONG, std::map<Pixel, int>> out;
    for (std::size_t r = 0; r < q.size(); ++r) {
        for (const DecodedPacket& p : q[r]) {
            if ((p.command & 0xF) != 6) continue;
            heads->push_back(&p);
            for (std::size_t k = 0; k < p.primitives; ++k) {
                const Pixel a = PixelOf(p.vertex(k, 0)), c = PixelOf(p.vertex(k, 2));
                for (LONG y = a.second; y < c.second; ++y)
                    for (LONG x = a.first; x < c.first; ++x)
                        if (t->Draws(static_cast<int>(r), p, x, y)) ++out[p.pids.empty() ? 0 : p.pids[0]][{x, y}];
            }
        }
    }
    return out;
}

TEST_P(RectsThroughServer, ClearOfEachBufferCombinationWithScissorAndMasks) {
    struct Case {
        const char* name;
        ULONG mask;
        bool scissor;
        bool r, g, b;    // colour write mask
        bool depthMask;
    };
    const Case cases[] = {
        {"colour", GL_COLOR_BUFFER_BIT_, false, true, true, true, true},
        {"colour under the scissor", GL_COLOR_BUFFER_BIT_, true, true, true, true, true},
        {"depth", GL_DEPTH_BUFFER_BIT_, false, true, true, true, true},
        {"colour and depth under the scissor", GL_COLOR_BUFFER_BIT_ | GL_DEPTH_BUFFER_BIT_, true, true, true, true, true},
        {"red and blue written", GL_COLOR_BUFFER_BIT_, false, true, false, true, true},
        {"green written, scissor", GL_COLOR_BUFFER_BIT_, true, false, true, false, true},
        {"nothing written", GL_COLOR_BUFFER_BIT_, false, false, false, false, true},
        {"depth masked", GL_COLOR_BUFFER_BIT_ | GL_DEPTH_BUFFER_BIT_, false, true, true, true, false},
    };
    const float rgba[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    const ULONG colour = 0x4080FFu;  // each channel x 255 rounded
    // A scissor box across a window above and a tile border: window
    // (20, 30) size (150, 100), so screen x 120..270, y 142..242.
    const LONG sx = 20, sy = 30, sw = 150, sh = 100;
    const RECTL scissor = {glsrv_client::kWindow.left + sx, glsrv_client::kWindow.bottom - sy - sh,
                           glsrv_client::kWindow.left + sx + sw, glsrv_client::kWindow.bottom - sy};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Paint(kAround, 7));
        const auto before = Screen(kAround);
        ASSERT_NO_FATAL_FAILURE(Render(glx::Stream(
            {glx::Render("ClearColor", {F(rgba[0]), F(rgba[1]), F(rgba[2]), F(rgba[3])}), ClearDepth(0.5),
             glx::Render("Scissor", {sx, sy, sw, sh}), Enable(GL_SCISSOR_TEST_, c.scissor), ColorMask(c.r, c.g, c.b, true),
             DepthMask(c.depthMask), glx::Render("Clear", {c.mask})})));
        EXPECT_EQ(Error(), 0u);
        const auto q = Packets();
        std::vector<const DecodedPacket*> heads;
        const auto cover = ClearCoverage(this, q, &heads);
        const ULONG writeMask = (c.r ? 0xFF0000u : 0) | (c.g ? 0xFF00u : 0) | (c.b ? 0xFFu : 0);
        const auto inside = [&](LONG x, LONG y) {
            return Visible(x, y) && (!c.scissor || (x >= scissor.left && x < scissor.right && y >= scissor.top &&
                                                    y < scissor.bottom));
        };
        // Which buffers got packets: the colour buffer (the screen's pid)
        // unless its mask writes nothing, the depth buffer unless masked.
        const bool bColour = (c.mask & GL_COLOR_BUFFER_BIT_) && writeMask != 0;
        const bool bDepth = (c.mask & GL_DEPTH_BUFFER_BIT_) && c.depthMask;
        std::set<ULONG> pids;
        for (const DecodedPacket* p : heads) {
            ASSERT_EQ(p->pids.size(), 1u);
            const ULONG pid = p->pids[0];
            pids.insert(pid);
            ASSERT_FALSE(p->instructions.empty());
            EXPECT_TRUE(p->hasClip);
            if (pid == (pdfb_->pid & 0xFFFF)) {
                if (writeMask == 0xFFFFFFu) {
                    EXPECT_EQ(p->command, kClearCommand);
                    EXPECT_EQ(p->instructions, std::vector<std::uint32_t>{0x10360348u});
                    EXPECT_EQ(p->constants, std::vector<std::uint32_t>{colour});
                } else {
                    // The masked clear: the value's written bits, then the
                    // bits each pixel keeps.
                    ASSERT_EQ(p->constants.size(), 2u);
                    EXPECT_EQ(p->constants[0], colour & writeMask);
                    EXPECT_EQ(p->constants[1], ~writeMask & 0xFFFFFFu);
                    EXPECT_EQ(p->command, 0x2205026u);
                    EXPECT_EQ(p->instructions, (std::vector<std::uint32_t>{0x10386a00u, 0x10364341u}));
                }
            } else {
                EXPECT_EQ(p->command, kClearCommand);
                // Depth 0.5 in 24 bits, in the 16-bit form of a narrower
                // depth buffer (24-bit z shifted down by 9).
                const ULONG z = 0x7FFFFFu;
                EXPECT_EQ(p->constants, std::vector<std::uint32_t>{cDepthBits_ >= 24 ? z : z >> 9});
            }
        }
        EXPECT_EQ(pids.size(), std::size_t{bColour} + std::size_t{bDepth});
        EXPECT_EQ(pids.count(pdfb_->pid & 0xFFFF), std::size_t{bColour});
        // Every visible pixel inside the scissor exactly once in each
        // buffer cleared, and nothing else.
        for (const auto& [pid, pixels] : cover) {
            SCOPED_TRACE(pid);
            std::size_t cExpected = 0;
            for (LONG y = kAround.top; y < kAround.bottom; ++y)
                for (LONG x = kAround.left; x < kAround.right; ++x) cExpected += inside(x, y);
            std::size_t cIn = 0;
            for (const auto& [px, n] : pixels) {
                EXPECT_TRUE(inside(px.first, px.second)) << px.first << "," << px.second;
                EXPECT_EQ(n, 1) << px.first << "," << px.second;
                cIn += inside(px.first, px.second);
            }
            EXPECT_EQ(cIn, cExpected);
        }
        // The board's screen: the clear colour's written channels over the
        // visible part of the scissor, every other pixel as it was.
        const auto after = Screen(kAround);
        int cWrong = 0;
        for (LONG y = kAround.top; y < kAround.bottom; ++y)
            for (LONG x = kAround.left; x < kAround.right; ++x) {
                const std::size_t i = IndexIn(kAround, x, y);
                const ULONG want = inside(x, y) && (c.mask & GL_COLOR_BUFFER_BIT_)
                                       ? (before[i] & ~writeMask & 0xFFFFFFu) | (colour & writeMask)
                                       : before[i];
                if ((after[i] & 0xFFFFFFu) != want && ++cWrong < 5)
                    ADD_FAILURE() << x << "," << y << ": " << std::hex << after[i] << " not " << want;
            }
        EXPECT_EQ(cWrong, 0);
    }
}

// --- bitmaps ------------------------------------------------------------------------------------

// A bitmap's bits: row r (bottom first), column c set by a pattern of the
// seed; rows of (w + 7) / 8 bytes, the leftmost pixel the byte's top bit.
struct BitmapImage {
    ULONG w, h;
    std::vector<BYTE> bits;
    bool Set(ULONG c, ULONG r) const { return (bits[r * ((w + 7) / 8) + c / 8] >> (7 - c % 8)) & 1u; }
};
BitmapImage MakeBitmap(ULONG w, ULONG h, ULONG seed) {
    BitmapImage b{w, h, std::vector<BYTE>(((w + 7) / 8) * h, 0)};
    for (ULONG r = 0; r < h; ++r)
        for (ULONG c = 0; c < w; ++c)
            if (((c * 7 + r * 13 + seed) % 5) < 3 || c == 0 || c + 1 == w)
                b.bits[r * ((w + 7) / 8) + c / 8] |= static_cast<BYTE>(0x80u >> (c % 8));
    return b;
}

// The screen pixels a bitmap sets with the raster position at window (rx,
// ry): bit (c, r) at window (floor(rx - xorig) + c, floor(ry - yorig) + r).
void AddBitmapPixels(std::map<Pixel, int>* want, const BitmapImage& b, float rx, float ry, float xorig, float yorig) {
    const LONG x0 = static_cast<LONG>(std::floor(rx - xorig)), y0 = static_cast<LONG>(std::floor(ry - yorig));
    for (ULONG r = 0; r < b.h; ++r)
        for (ULONG c = 0; c < b.w; ++c) {
            if (!b.Set(c, r)) continue;
            const LONG x = glsrv_client::kWindow.left + x0 + static_cast<LONG>(c);
            const LONG y = glsrv_client::kWindow.bottom - 1 - (y0 + static_cast<LONG>(r));
            if (Visible(x, y)) ++(*want)[{x, y}];
        }
}

class BitmapsThroughServer : public RectsThroughServer {
  public:
    // The pixels the point packets of the bitmaps draw (each as often as a
    // rasterizer carries it out), every packet's head checked.
    std::map<Pixel, int> Drawn(ULONG colour, std::size_t* pcPackets = nullptr) {
        std::map<Pixel, int> out;
        const auto q = Packets();
        for (std::size_t r = 0; r < q.size(); ++r)
            for (const DecodedPacket& p : q[r]) {
                if ((p.command & 0xF) != 0) continue;
                if (pcPackets != nullptr) ++*pcPackets;
                EXPECT_EQ(p.command, kBitmapCommand);
                EXPECT_EQ(p.pids, std::vector<std::uint32_t>{pdfb_->pid & 0xFFFF});
                EXPECT_EQ(p.instructions, std::vector<std::uint32_t>{0x10360348u});
                EXPECT_EQ(p.constants, std::vector<std::uint32_t>{colour});
                EXPECT_LE(p.primitives, 400u);
                for (std::size_t k = 0; k < p.primitives; ++k) {
                    const Pixel px = PixelOf(p.vertex(k, 0));
                    EXPECT_EQ(p.vertex(k, 0) & 0x000F000Fu, 0u) << "whole pixels in 28.4";
                    if (Draws(static_cast<int>(r), p, px.first, px.second)) ++out[px];
                }
            }
        return out;
    }
    std::vector<float> RasterPosition() { return Floats(GL_CURRENT_RASTER_POSITION_); }
};

// Bitmaps at every x alignment (x mod 32 on the screen) and of widths that
// end inside, on and across a 32-bit word, four of them after each other:
// each set bit visible in the window is drawn once, under the window's
// clip rectangles, in the raster colour (0.5 rounds to 128), and the raster
// position moves by each bitmap's move, fractions included.
TEST_P(BitmapsThroughServer, EveryAlignmentDrawsEachVisibleBitOnceAndMovesTheRasterPosition) {
    const ULONG kWidths[] = {1, 9, 31, 32, 33, 47};
    const ULONG colour = (64u << 16) | (128u << 8) | 255u;  // 0.25, 0.5, 1.0 rounded at 8 bits
    for (LONG k = 0; k < 32; ++k) {
        SCOPED_TRACE(k);
        // Window x 30 + k is screen x 130 + k: x mod 32 runs through 0-31.
        float rx = 30.5f + static_cast<float>(k), ry = 85.5f;
        std::map<Pixel, int> want;
        glx::Bytes stream = glx::Stream({glx::Render("Color3fv", {F(0.25f), F(0.5f), F(1.0f)}), RasterPos(rx, ry)});
        for (std::size_t i = 0; i < std::size(kWidths); ++i) {
            const ULONG w = kWidths[(i + static_cast<std::size_t>(k)) % std::size(kWidths)];
            const BitmapImage b = MakeBitmap(w, 5 + static_cast<ULONG>(k % 3), static_cast<ULONG>(k) + w);
            const float xorig = (k % 2) ? 0.5f : 0.0f, yorig = static_cast<float>(k % 4) - 1.0f;
            const float xmove = static_cast<float>(w) + 2.25f, ymove = (i % 2) ? 1.5f : -0.75f;
            AddBitmapPixels(&want, b, rx, ry, xorig, yorig);
            const glx::Bytes one = Bitmap(b.w, b.h, xorig, yorig, xmove, ymove, b.bits);
            stream.insert(stream.end(), one.begin(), one.end());
            rx += xmove;
            ry += ymove;
        }
        ASSERT_NO_FATAL_FAILURE(Render(stream));
        EXPECT_EQ(Error(), 0u);
        const auto drawn = Drawn(colour);
        EXPECT_EQ(drawn, want);
        const std::vector<float> pos = RasterPosition();
        ASSERT_EQ(pos.size(), 4u);
        EXPECT_EQ(pos[0], rx);
        EXPECT_EQ(pos[1], ry);
    }
}

// A bitmap at an invalid raster position draws nothing and leaves the
// position where it was; one at a valid position whose bits all lie
// outside the window draws nothing but still moves it; a bitmap of more
// set bits than a packet holds is split into packets of at most 400.
TEST_P(BitmapsThroughServer, InvalidRasterPositionNoMoveAndLongBitmaps) {
    const ULONG colour = (255u << 16) | (0u << 8) | 128u;
    const BitmapImage b = MakeBitmap(40, 30, 1);
    // Left of the clip volume: x -3 in normalised coordinates.
    ASSERT_NO_FATAL_FAILURE(Render(glx::Stream({glx::Render("Color3fv", {F(1.0f), F(0.0f), F(0.5f)}), RasterPos(40.5f, 60.0f),
                                                glx::Render("RasterPos2fv", {F(-3.0f), F(0.0f)}),
                                                Bitmap(b.w, b.h, 0, 0, 10, 10, b.bits)})));
    EXPECT_EQ(Booleans(GL_CURRENT_RASTER_POSITION_VALID_), std::vector<std::uint8_t>{0});
    const std::vector<float> before = RasterPosition();
    std::size_t cPackets = 0;
    EXPECT_TRUE(Drawn(colour, &cPackets).empty());
    EXPECT_EQ(cPackets, 0u);
    ASSERT_NO_FATAL_FAILURE(Render(Bitmap(b.w, b.h, 0, 0, 10, 10, b.bits)));
    EXPECT_EQ(RasterPosition(), before);

    // Valid, with the whole bitmap left of the window (its origin 100
    // pixels right of the raster position): nothing drawn, moved all the same.
    ASSERT_NO_FATAL_FAILURE(Render(glx::Stream({RasterPos(20.5f, 60.0f), Bitmap(b.w, b.h, 100.0f, 0, -7.5f, 3, b.bits)})));
    EXPECT_TRUE(Drawn(colour).empty());
    EXPECT_EQ(RasterPosition(), (std::vector<float>{13.0f, 63.0f, before[2], before[3]}));

    // 60 x 30 bits all set at window (10, 10) (screen x 110..169, y
    // 232..261, right of the window above at x 60..140 from y 250): every
    // packet holds at most 400 points and every visible bit is drawn once.
    const ULONG w = 60, h = 30;
    const BitmapImage full{w, h, std::vector<BYTE>(((w + 7) / 8) * h, 0xFF)};
    std::map<Pixel, int> want;
    AddBitmapPixels(&want, full, 10.5f, 10.5f, 0, 0);
    ASSERT_NO_FATAL_FAILURE(Render(glx::Stream({RasterPos(10.5f, 10.5f), Bitmap(w, h, 0, 0, 0, 0, full.bits)})));
    EXPECT_EQ(Error(), 0u);
    EXPECT_EQ(Booleans(GL_CURRENT_RASTER_POSITION_VALID_), std::vector<std::uint8_t>{1});
    cPackets = 0;
    EXPECT_EQ(Drawn(colour, &cPackets), want);
    EXPECT_GE(cPackets, 5u);
}

// A pixel zoom sends bitmaps down the general pixel path; zoom does not
// apply to bitmaps, so the same pixels are drawn, and their colour is the
// raster colour rounded to the nearest level as on the direct path (0.5 is
// 128, not 127).
TEST_P(BitmapsThroughServer, ZoomedBitmapsDrawTheSamePixelsInTheRoundedColour) {
    const BitmapImage b = MakeBitmap(37, 6, 4);
    std::map<Pixel, int> want;
    AddBitmapPixels(&want, b, 60.5f, 100.5f, 0, 0);
    ASSERT_NO_FATAL_FAILURE(Render(glx::Stream({glx::Render("PixelZoom", {F(2.0f), F(3.0f)}),
                                                glx::Render("Color3fv", {F(0.5f), F(0.25f), F(1.0f)}),
                                                RasterPos(60.5f, 100.5f), Bitmap(b.w, b.h, 0, 0, 40, 0, b.bits)})));
    EXPECT_EQ(Error(), 0u);
    std::map<Pixel, int> drawn;
    std::set<ULONG> colours;
    const auto q = Packets();
    for (std::size_t r = 0; r < q.size(); ++r)
        for (const DecodedPacket& p : q[r]) {
            ASSERT_EQ(p.command & 0xF, 0u);
            ASSERT_GE(p.wordsPerPrimitive, 2u);
            for (std::size_t k = 0; k < p.primitives; ++k) {
                const Pixel px = PixelOf(p.vertex(k, 0));
                if (!Draws(static_cast<int>(r), p, px.first, px.second) || !Visible(px.first, px.second)) continue;
                ++drawn[px];
                colours.insert(p.primitive(k)[0]);
            }
        }
    EXPECT_EQ(drawn, want);
    // Alpha 1.0 is 255 in the top byte.
    EXPECT_EQ(colours, std::set<ULONG>{0xFF8040FFu});
    EXPECT_EQ(RasterPosition()[0], 100.5f);
}

// --- pixel rectangles -----------------------------------------------------------------------------

// GL's zoom rule along one axis: the pixels whose centres lie in
// [r + n z, r + (n + 1) z) take element n (mirrored for negative z).
std::vector<std::pair<LONG, LONG>> ZoomedCells(float r, float z, LONG n) {
    std::vector<std::pair<LONG, LONG>> out;  // (pixel, element)
    for (LONG e = 0; e < n; ++e) {
        const float a = r + static_cast<float>(e) * z, b = r + static_cast<float>(e + 1) * z;
        const float lo = std::min(a, b), hi = std::max(a, b);
        for (LONG p = static_cast<LONG>(std::floor(lo)) - 1; p <= static_cast<LONG>(std::ceil(hi)) + 1; ++p)
            if (p + 0.5f >= lo && p + 0.5f < hi) out.push_back({p, e});
    }
    return out;
}

class PixelsThroughServer : public RectsThroughServer {};

// DrawPixels under the pixel zoom through the pixel pipe (luminance data
// with the alpha test on, which the direct path does not take), across a
// window above the application's: every point packet's colour word and
// position against GL's zoom rule, each visible pixel drawn once, at most
// 400 points a packet.
TEST_P(PixelsThroughServer, ZoomedDrawPixelsFollowGLsZoomRule) {
    const LONG w = 7, h = 4;
    std::vector<BYTE> image(w * h);
    for (LONG i = 0; i < w * h; ++i) image[i] = static_cast<BYTE>(17 * i + 3);
    struct Zoom {
        float zx, zy;
    };
    for (const Zoom& z : {Zoom{1.0f, 1.0f}, Zoom{2.0f, 3.0f}, Zoom{3.0f, 0.5f}, Zoom{1.5f, 2.0f}, Zoom{30.0f, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << z.zx << " x " << z.zy);
        const float rx = 45.0f, ry = 99.0f;
        ASSERT_NO_FATAL_FAILURE(Render(glx::Stream({glx::Render("PixelZoom", {F(z.zx), F(z.zy)}), RasterPos(rx, ry),
                                                    Enable(0x0BC0), glx::Render("AlphaFunc", {0x0207, F(0.0f)}),
                                                    ImageRequest("DrawPixels", {w, h, 0x1909, GL_UNSIGNED_BYTE_}, image)})));
        EXPECT_EQ(Error(), 0u);
        std::map<Pixel, ULONG> want;
        for (const auto& [wy, row] : ZoomedCells(ry, z.zy, h))
            for (const auto& [wx, col] : ZoomedCells(rx, z.zx, w)) {
                const LONG x = glsrv_client::kWindow.left + wx, y = glsrv_client::kWindow.bottom - 1 - wy;
                const ULONG l = image[static_cast<std::size_t>(row * w + col)];
                if (Visible(x, y)) want[{x, y}] = (l << 16) | (l << 8) | l;
            }
        std::map<Pixel, ULONG> drawn;
        const auto q = Packets();
        for (std::size_t r = 0; r < q.size(); ++r)
            for (const DecodedPacket& p : q[r]) {
                ASSERT_EQ(p.command & 0xF, 0u) << std::hex << p.command;
                ASSERT_GE(p.wordsPerPrimitive, 2u);
                EXPECT_LE(p.primitives, 400u);
                for (std::size_t k = 0; k < p.primitives; ++k) {
                    const Pixel px = PixelOf(p.vertex(k, 0));
                    if (!Draws(static_cast<int>(r), p, px.first, px.second) || !Visible(px.first, px.second)) continue;
                    EXPECT_EQ(drawn.count(px), 0u) << px.first << "," << px.second << " twice";
                    drawn[px] = p.primitive(k)[0] & 0xFFFFFFu;
                }
            }
        EXPECT_EQ(drawn, want);
        ASSERT_NO_FATAL_FAILURE(Render(Enable(0x0BC0, false)));
    }
}

// CopyPixels onto a rectangle that overlaps its source, in both
// directions and under a zoom: the result is the source as it was before
// the copy, placed by GL's zoom rule.
// (Disabled until the image transfers of the GL layer stand: the direct
// copy and the pipe's reads go through them.)
TEST_P(PixelsThroughServer, DISABLED_OverlappingCopiesReadTheSourceAsItWas) {
    struct Case {
        float dx, dy, zx, zy;
    };
    const LONG sx = 30, sy = 60, w = 40, h = 20;
    for (const Case& c : {Case{33, 63, 1, 1}, Case{27, 57, 1, 1}, Case{30, 61, 1, 1}, Case{31, 60, 2, 1}, Case{28, 62, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " zoom " << c.zx << "," << c.zy);
        ASSERT_NO_FATAL_FAILURE(Paint(kAround, 5));
        const auto before = Screen(kAround);
        ASSERT_NO_FATAL_FAILURE(Render(glx::Stream({glx::Render("PixelZoom", {F(c.zx), F(c.zy)}), RasterPos(c.dx, c.dy),
                                                    glx::Render("CopyPixels", {sx, sy, w, h, GL_COLOR_})})));
        EXPECT_EQ(Error(), 0u);
        const auto at = [&](LONG wx, LONG wy) {
            return before[IndexIn(kAround, glsrv_client::kWindow.left + wx, glsrv_client::kWindow.bottom - 1 - wy)] & 0xFFFFFFu;
        };
        std::map<Pixel, ULONG> want;
        for (const auto& [wy, row] : ZoomedCells(c.dy, c.zy, h))
            for (const auto& [wx, col] : ZoomedCells(c.dx, c.zx, w))
                want[{glsrv_client::kWindow.left + wx, glsrv_client::kWindow.bottom - 1 - wy}] = at(sx + col, sy + row);
        const auto after = Screen(kAround);
        int cWrong = 0;
        for (LONG y = kAround.top; y < kAround.bottom; ++y)
            for (LONG x = kAround.left; x < kAround.right; ++x) {
                const std::size_t i = IndexIn(kAround, x, y);
                const auto it = want.find({x, y});
                const ULONG v = it != want.end() && Visible(x, y) ? it->second : before[i] & 0xFFFFFFu;
                if ((after[i] & 0xFFFFFFu) != v && ++cWrong < 40)
                    ADD_FAILURE() << x << "," << y << ": " << std::hex << after[i] << " not " << v;
            }
        EXPECT_EQ(cWrong, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, PixelsThroughServer,
                         ::testing::Values(vnx::test::kSolo, vnx::test::kDuo, vnx::test::kQuad, vnx::test::kSplitDuo),
                         vnx::test::BoardModelName);

// At 16 bits a pixel the colour word holds 7 bits a channel (0x7F7F7F): a
// colour mask keeps the channels it leaves off, red included.
class RectsAt16Bits : public RectsThroughServer {
  public:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartOn(16)); }
    std::vector<ULONG> Rgb(const RECTL& r) {
        Packets();
        auto v = board().read_rgb(0, static_cast<std::uint16_t>(pdfb_->pid), pdfb_->x + r.left, pdfb_->y + r.top,
                                  r.right - r.left, r.bottom - r.top);
        return std::vector<ULONG>(v.begin(), v.end());
    }
};

TEST_P(RectsAt16Bits, ColourMaskKeepsTheChannelsItLeavesOff) {
    const glx::Bytes colour = glx::Render("ClearColor", {F(1.0f), F(0.5f), F(0.25f), F(1.0f)});
    ASSERT_NO_FATAL_FAILURE(Render(glx::Stream({colour, glx::Render("Clear", {GL_COLOR_BUFFER_BIT_})})));
    const RECTL w = glsrv_client::kWindow;
    const ULONG full = Rgb({w.left, w.top, w.left + 1, w.top + 1})[0];
    struct Case {
        bool r, g, b;
        ULONG mask;  // in the colour word
    };
    for (const Case& c : {Case{true, false, true, 0x7F007Fu}, Case{false, true, false, 0x007F00u}, Case{true, false, false, 0x7F0000u}}) {
        SCOPED_TRACE(c.mask);
        ASSERT_NO_FATAL_FAILURE(Paint(kAround, 3));
        const auto before = Rgb(kAround);
        ASSERT_NO_FATAL_FAILURE(Render(glx::Stream({ColorMask(c.r, c.g, c.b, true), glx::Render("Clear", {GL_COLOR_BUFFER_BIT_})})));
        EXPECT_EQ(Error(), 0u);
        int cPackets = 0;
        for (const auto& packets : Packets())
            for (const DecodedPacket& p : packets) {
                if ((p.command & 0xF) != 6) continue;
                ++cPackets;
                ASSERT_EQ(p.constants.size(), 2u);
                EXPECT_EQ(p.constants[1], 0x7F7F7Fu & ~c.mask);
            }
        EXPECT_GT(cPackets, 0);
        const auto after = Rgb(kAround);
        const ULONG written = (c.r ? 0xFF0000u : 0) | (c.g ? 0xFF00u : 0) | (c.b ? 0xFFu : 0);
        int cWrong = 0;
        for (LONG y = kAround.top; y < kAround.bottom; ++y)
            for (LONG x = kAround.left; x < kAround.right; ++x) {
                const std::size_t i = IndexIn(kAround, x, y);
                const ULONG want = Visible(x, y) ? (before[i] & ~written) | (full & written) : before[i];
                if (after[i] != want && ++cWrong < 5)
                    ADD_FAILURE() << x << "," << y << ": " << std::hex << after[i] << " not " << want;
            }
        EXPECT_EQ(cWrong, 0);
    }
}

// The stencil write mask: a stencil clear keeps the stencil bits the mask
// leaves off (the keep-mask program, the value's written bits and the kept
// bits as its constants), a mask of none sends nothing.
TEST_P(RectsThroughServer, StencilMaskKeepsTheBitsItLeavesOff) {
    for (const ULONG mask : {0xFFu, 0x05u, 0x00u}) {
        SCOPED_TRACE(mask);
        ASSERT_NO_FATAL_FAILURE(Render(glx::Stream({glx::Render("ClearStencil", {0x0Eu}), glx::Render("StencilMask", {mask}),
                                                    glx::Render("Clear", {GL_STENCIL_BUFFER_BIT_})})));
        EXPECT_EQ(Error(), 0u);
        std::size_t cPackets = 0;
        for (const auto& packets : Packets())
            for (const DecodedPacket& p : packets) {
                if ((p.command & 0xF) != 6) continue;
                ++cPackets;
                if (mask == 0xFFu) {
                    EXPECT_EQ(p.constants, std::vector<std::uint32_t>{0x0Eu});
                } else {
                    EXPECT_EQ(p.command, 0x2205026u);
                    EXPECT_EQ(p.constants, (std::vector<std::uint32_t>{0x0Eu & mask, ~mask & 0xFFu}));
                }
            }
        if (mask == 0) EXPECT_EQ(cPackets, 0u);
        else EXPECT_GT(cPackets, 0u);
    }
    ASSERT_NO_FATAL_FAILURE(Render(glx::Render("StencilMask", {0xFFu})));
}

INSTANTIATE_TEST_SUITE_P(Boards, RectsAt16Bits, ::testing::Values(vnx::test::kSolo, vnx::test::kQuad),
                         vnx::test::BoardModelName);

INSTANTIATE_TEST_SUITE_P(Boards, BitmapsThroughServer,
                         ::testing::Values(vnx::test::kSolo, vnx::test::kDuo, vnx::test::kQuad, vnx::test::kSplitDuo),
                         vnx::test::BoardModelName);

INSTANTIATE_TEST_SUITE_P(Boards, RectsThroughServer,
                         ::testing::Values(vnx::test::kSolo, vnx::test::kDuo, vnx::test::kQuad, vnx::test::kSplitDuo),
                         vnx::test::BoardModelName);

}  // namespace

namespace {

// A colour-index window: a clear writes the clear index under the index
// write mask, one packet per clip rectangle, every visible pixel once; a
// mask of none sends nothing. The packets name the window's colour buffer
// in the format wanted (pidWant), which keeps the index as stored.
class IndexRectsBase : public RectsThroughServer {
  protected:
    void ClearsWriteTheIndexUnderTheIndexMask(std::uint32_t pidWant);
};

void IndexRectsBase::ClearsWriteTheIndexUnderTheIndexMask(std::uint32_t pidWant) {
    struct Case {
        ULONG index, mask;
    };
    for (const Case& c : {Case{5, 0xFF}, Case{0xA5, 0x0F}, Case{0x3C, 0xF0}, Case{0x77, 0x00}}) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " mask " << c.mask);
        ASSERT_NO_FATAL_FAILURE(Paint(kAround, 11));
        const auto before = Screen(kAround);
        ASSERT_NO_FATAL_FAILURE(Render(glx::Stream({glx::Render("ClearIndex", {F(static_cast<float>(c.index))}),
                                                    glx::Render("IndexMask", {c.mask}),
                                                    glx::Render("Clear", {GL_COLOR_BUFFER_BIT_})})));
        EXPECT_EQ(Error(), 0u);
        const auto q = Packets();
        std::vector<const DecodedPacket*> heads;
        const auto cover = ClearCoverage(this, q, &heads);
        for (const DecodedPacket* p : heads) {
            EXPECT_EQ(p->pids, std::vector<std::uint32_t>{pidWant});
            if (c.mask == 0xFF) {
                EXPECT_EQ(p->command, kClearCommand);
                EXPECT_EQ(p->constants, std::vector<std::uint32_t>{c.index});
            } else {
                EXPECT_EQ(p->command, 0x2205026u);
                EXPECT_EQ(p->constants, (std::vector<std::uint32_t>{c.index & c.mask, ~c.mask & 0xFFu}));
            }
        }
        if (c.mask == 0) {
            EXPECT_TRUE(heads.empty());
        } else {
            ASSERT_EQ(cover.size(), 1u);
            std::size_t cVisible = 0;
            for (LONG y = kAround.top; y < kAround.bottom; ++y)
                for (LONG x = kAround.left; x < kAround.right; ++x) cVisible += Visible(x, y);
            for (const auto& [px, n] : cover.begin()->second) {
                EXPECT_TRUE(Visible(px.first, px.second)) << px.first << "," << px.second;
                EXPECT_EQ(n, 1) << px.first << "," << px.second;
            }
            EXPECT_EQ(cover.begin()->second.size(), cVisible);
        }
        // The board: the index's written bits over the visible window, the
        // rest as it was.
        const auto after = Screen(kAround);
        int cWrong = 0;
        for (LONG y = kAround.top; y < kAround.bottom; ++y)
            for (LONG x = kAround.left; x < kAround.right; ++x) {
                const std::size_t i = IndexIn(kAround, x, y);
                const ULONG was = before[i] & 0xFFu;
                const ULONG want = Visible(x, y) ? (was & ~c.mask) | (c.index & c.mask) : was;
                if ((after[i] & 0xFFu) != want && ++cWrong < 5)
                    ADD_FAILURE() << x << "," << y << ": " << std::hex << after[i] << " not " << want;
            }
        EXPECT_EQ(cWrong, 0);
    }
    ASSERT_NO_FATAL_FAILURE(Render(glx::Render("IndexMask", {0xFFu})));
}

// On an 8-bit screen the screen's own 8-bit pixels.
class IndexRects : public IndexRectsBase {
  public:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartOn(8, true)); }
};

TEST_P(IndexRects, ClearWritesTheIndexUnderTheIndexMask) {
    ClearsWriteTheIndexUnderTheIndexMask(pdfb_->pid & 0xFFFF);
}

INSTANTIATE_TEST_SUITE_P(Boards, IndexRects,
                         ::testing::Values(vnx::test::kSolo, vnx::test::kQuad, vnx::test::kSplitDuo),
                         vnx::test::BoardModelName);

// On a 16-bit screen the index lies in the screen's 16-bit pixels, in the
// 16-bit format kept as stored: the screen's colour format would keep five
// bits of each channel of it.
class IndexRects16 : public IndexRectsBase {
  public:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartOn(16, true)); }
};

TEST_P(IndexRects16, ClearWritesTheIndexUnderTheIndexMask) {
    ClearsWriteTheIndexUnderTheIndexMask((pdfb_->pid & 0x1Fu) | 0x6000u);
}

INSTANTIATE_TEST_SUITE_P(Boards, IndexRects16,
                         ::testing::Values(vnx::test::kSolo, vnx::test::kQuad, vnx::test::kSplitDuo),
                         vnx::test::BoardModelName);

}  // namespace
