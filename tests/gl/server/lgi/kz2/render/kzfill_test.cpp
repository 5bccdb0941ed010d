// Filled triangles, quads, polygons and fans, and the layout-12 list fill:
// triangle records of every layout code behind the program's packet head,
// windings and provoking vertices, culled runs, the 400-primitive batch,
// per-packet colours, the 28.4 positions, and routing on every board.
#include <gtest/gtest.h>

#include "context/buffers.h"
#include "gl/server/lgi/kz2/fill_fixture.h"
#include "kz2/ucode/kz2ucode.h"
#include "3d/queue/renderfcn.h"

namespace kzfill_test {

namespace {

using namespace fill_test;

// Two triangles: the first winds the board's way (area > 0), the second
// the other way, so it goes out as (P0, P2, P1).
Batch TwoTriangles() {
    // A batch lists vertices as {x, y, third word} and runs as {code, faces}. The one run here, of
    // code 1, names both triangles, so each test can put its own runs over the same six vertices.
    Batch b;
    b.kind = N_PRIM_TRIANGLES;
    // Worked areas: (0,0), (10,0), (0,10) gives 10·10 − 0 = 100 > 0, and (20,0), (20,10), (30,0)
    // gives 0·0 − 10·10 = −100. The third entries 0x10 to 0x60 reach the records as their own
    // words, as the layout 13 test shows, so each vertex's words can be told apart.
    b.v = {{0, 0, 0x10}, {10, 0, 0x20}, {0, 10, 0x30}, {20, 0, 0x40}, {20, 10, 0x50}, {30, 0, 0x60}};
    b.runs = {{1, 2}};
    return b;
}

// Codes 11 to 19 are codes 1 to 9 with three more words a triangle, for example 1 → 3 and 11 → 6.
// Only 8, 9, 18 and 19 carry packet words. Layout 8's packet holds one colour word and layout 9's
// holds a colour and an alpha word, as the later tests check.
TEST(TriangleLayouts, WordsOfEveryCode) {
    // Words a triangle and once a packet, by layout code.
    const struct {
        ULONG d, words, packet;
    } rows[] = {{1, 3, 0},  {2, 6, 0},  {3, 9, 0},  {5, 4, 0},  {6, 5, 0},  {8, 3, 1},  {9, 3, 2},
                {11, 6, 0}, {12, 9, 0}, {13, 12, 0}, {15, 7, 0}, {16, 8, 0}, {18, 6, 1}, {19, 6, 2}};
    for (const auto& r : rows) {
        N_TriLayout l;
        ASSERT_TRUE(_NTriLayoutOf(r.d, &l)) << r.d;
        EXPECT_EQ(l.words, r.words) << r.d;
        EXPECT_EQ(l.packetWords, r.packet) << r.d;
    }
    // Codes 0 and 21 lie outside the table and are refused. Codes 4, 7 and 14 are absent from the
    // table too, and the fill reports them as unknown further down.
    N_TriLayout l;
    EXPECT_FALSE(_NTriLayoutOf(0, &l));
    EXPECT_FALSE(_NTriLayoutOf(21, &l));
}

class TriangleFill : public FillTest {};

// Prepare runs anew for each code, so nothing carries from one code to the next. Each call must
// make one packet, headed by the program image's first word, the program's pid and a single
// instruction word.
TEST_F(TriangleFill, EveryLayoutBehindTheProgramHead) {
    const ULONG codes[] = {1, 2, 3, 5, 6, 8, 9, 11, 12, 13, 15, 16, 18, 19};
    for (ULONG d : codes) {
        SCOPED_TRACE(d);
        Prepare(kSolo, d);
        const Batch b = TwoTriangles();
        Draw(_NvpRenderXTListFillKZG, b);
        // gcNext counts calls of the next stage, which must run exactly once for this call.
        EXPECT_EQ(gcNext, 1u);
        const auto packets = Packets()[0];
        ASSERT_EQ(packets.size(), 1u);
        const auto& p = packets[0];
        EXPECT_EQ(p.command, Program().image.w[0]);
        EXPECT_EQ(p.pid(0), 0x1234u);
        EXPECT_EQ(p.instructions, std::vector<ULONG>{0x10360348});
        EXPECT_TRUE(p.hasClip);
        EXPECT_EQ(p.constants, Head(d, 0)) << "the first vertex's colour and alpha, those the layout takes once";
        // The third vertex gives a one-colour face its colour.
        const std::vector<Prim> want = {Expect(d, b, {0, 1, 2}, {0, 1, 2}, 2), Expect(d, b, {3, 5, 4}, {3, 5, 4}, 5)};
        // The second triangle goes out as (3, 5, 4) yet still takes vertex 5's colour, so the
        // colour follows the input order, not the written order.
        EXPECT_EQ(PrimsIn(packets), want);
    }
}

// The generator's own programs of the alpha layouts, when no stage reads
// the alpha (no blending, no alpha test), are read by the board as the
// fill writes them: the header loads the alpha word too.
TEST_F(TriangleFill, GeneratorProgramsOfAlphaLayoutsAreReadAsWritten) {
    // Two 32-bit device buffers with different pids are put in as the colour buffer and the
    // scratch pixmap before the program is built. The loop puts the context's own buffer back
    // after each code.
    GLDeviceRecord colourRec{}, scratchRec{};
    colourRec.pid = 0x1234;
    scratchRec.pid = 0x0041;
    GLBuffer colour{}, scratch{};
    colour.pDeviceRecord = &colourRec;
    colour.memoryKind = GLBUFFER_MEMORY_DEVICE;
    colour.bitsPerPixel = 32;
    scratch.pDeviceRecord = &scratchRec;
    scratch.memoryKind = GLBUFFER_MEMORY_DEVICE;
    scratch.bitsPerPixel = 32;
    for (ULONG d : {3u, 6u, 9u}) {
        SCOPED_TRACE(d);
        Prepare(kSolo, d);
        GLBuffer* const kept = ctx_->buffers[0].pBuffer;
        ctx_->buffers[0].pBuffer = &colour;
        ctx_->apScratchPixmap[0] = &scratch;
        *pulAttr(ctx_, N_ATTR_DRAW_BUFFER) = 1;
        *pulAttr(ctx_, N_ATTR_DITHER) = 0;
        ctx_->enableWord = 0;
        // With dither off and an enable word of 0, the generator builds its own program for layout
        // d. The build must return 1 and keep d as the data layout, or the draw would check some
        // other layout.
        ASSERT_EQ(kz2_ConstructKzUcode(ctx_->pHw, pkzProgOf(ctx_->pHw->programs[0]), 0xC005, 0, d, 0), 1u);
        ASSERT_EQ(Program().dataAttr, d);
        const Batch b = TwoTriangles();
        Draw(_NvpRenderXTListFillKZG, b);
        const auto packets = Packets()[0];
        ASSERT_EQ(packets.size(), 1u);
        const std::vector<Prim> want = {Expect(d, b, {0, 1, 2}, {0, 1, 2}, 2), Expect(d, b, {3, 5, 4}, {3, 5, 4}, 5)};
        EXPECT_EQ(PrimsIn(packets), want);
        // The kept buffer goes back and the scratch slot is cleared before the next round, so the
        // context never points at these locals after the loop.
        ctx_->buffers[0].pBuffer = kept;
        ctx_->apScratchPixmap[0] = nullptr;
    }
}

TEST_F(TriangleFill, WordOrderOfLayouts13And16) {
    const Batch b = TwoTriangles();
    // pos packs a vertex as the record holds it: x in sixteenths in the low half-word, and y in
    // whole pixels from bit 20. Vertex 1, (10, 0), gives 160 = 0xA0, and vertex 2, (0, 10), gives
    // 10 << 20 = 0xA00000.
    auto pos = [&](ULONG i) { return (ULONG(b.v[i][1]) << 20) | ((ULONG(b.v[i][0]) << 4) & 0xFFFF); };
    Prepare(kSolo, 13);
    Draw(_NvpRenderXTListFillKZG, b);
    // Layout 13 writes twelve words grouped as three colours, the three third words, three alpha
    // words and three positions. All follow input order, since this triangle winds the board's
    // way.
    EXPECT_EQ(Received()[0].at(0), (Prim{ColourOf(0), ColourOf(1), ColourOf(2), 0x10, 0x20, 0x30, AlphaWordOf(0),
                                         AlphaWordOf(1), AlphaWordOf(2), pos(0), pos(1), pos(2)}));
    // SetProgram switches the layout without a new Prepare. Index 1 is the reversed triangle:
    // layout 16 writes one colour and one alpha word of vertex 5, then the third words and
    // positions in the sent order 3, 5, 4.
    SetProgram(16);
    Draw(_NvpRenderXTListFillKZG, b);
    EXPECT_EQ(Received()[0].at(1), (Prim{ColourOf(5), AlphaWordOf(5), 0x40, 0x60, 0x50, pos(3), pos(5), pos(4)}));
}

TEST_F(TriangleFill, DepthWordsOfA16BitBuffer) {
    Prepare(kSolo, 11);
    // The depth buffer is set to 16 bits after Prepare, and layout 11 puts the three depth words
    // first in its record.
    pGLPageConfig(Pdev())->cDepthBits = 16;
    Batch b;
    b.v = {{0, 0, 0x1000}, {10, 0, 0xF00000}, {0, 10, 0xEFFFFF}};
    b.runs = {{1, 1}};
    Draw(_NvpRenderXTListFillKZG, b);
    const Prim t = Received()[0].at(0);
    // Worked: 0x1000 >> 9 = 8 and 0xEFFFFF >> 9 = 0x77FF, but the test pins 0xF00000 to 0x8000
    // rather than its shift, 0x7800.
    EXPECT_EQ(t[0], 0x1000u >> 9);
    EXPECT_EQ(t[1], 0x8000u);
    EXPECT_EQ(t[2], 0xEFFFFFu >> 9);
}

TEST_F(TriangleFill, CulledRunsAreSkipped) {
    Prepare(kSolo, 2);
    Batch b = TwoTriangles();
    // The added triangle (40,0), (50,0), (40,10) has area 10·10 = 100 > 0, so it goes out
    // unreversed.
    b.v.insert(b.v.end(), {{40, 0, 1}, {50, 0, 2}, {40, 10, 3}});
    // The middle run's code 4 skips triangle (3, 4, 5). The code 2 run still draws (6, 7, 8) in
    // its area order, unlike layout 12, where code 2 swaps vertices.
    b.runs = {{1, 1}, {4, 1}, {2, 1}};
    Draw(_NvpRenderXTListFillKZG, b);
    EXPECT_EQ(Received()[0], (std::vector<Prim>{Expect(2, b, {0, 1, 2}, {0, 1, 2}, 2), Expect(2, b, {6, 7, 8}, {6, 7, 8}, 8)}));
    // Nothing drawn: no packet at all, the next stage still runs.
    b.runs = {{4, 3}};
    // The counter is cleared so the check covers this call alone.
    gcNext = 0;
    Draw(_NvpRenderXTListFillKZG, b);
    EXPECT_EQ(gcNext, 1u);
    EXPECT_TRUE(Packets()[0].empty());
    EXPECT_EQ(gNPendingUpdate, 0u) << "no reservation left open";
    // Two vertices: no triangle.
    b.v.resize(2);
    // With no runs and too few vertices, the fill still hands on to the next stage exactly once.
    b.runs = {};
    gcNext = 0;
    Draw(_NvpRenderXTListFillKZG, b);
    EXPECT_EQ(gcNext, 1u);
    EXPECT_TRUE(Packets()[0].empty());
}

TEST_F(TriangleFill, RunListsLongerThanTheBatchAreRefused) {
    Prepare(kSolo, 2);
    Batch b = TwoTriangles();
    b.runs = {{1, 3}};  // three triangles named, two there
    // The run names three triangles against six vertices. The call must print the message, write
    // no packet and still run the next stage once.
    Draw(_NvpRenderXTListFillKZG, b);
    EXPECT_EQ(gcNext, 1u);
    EXPECT_TRUE(Printed("face runs do not fit the batch"));
    EXPECT_TRUE(Packets()[0].empty());
}

// batchCount is set by hand to make the open packet look nearly full without drawing hundreds of
// faces. packets[0].primitives still counts only what was written: 1 + 12 = 13.
TEST_F(TriangleFill, PacketsCarryOnUpToTheBatchLimit) {
    Prepare(kSolo, 2);
    Batch one = TwoTriangles();
    one.v.resize(3);
    one.runs = {{1, 1}};
    Batch twelve;
    for (ULONG i = 0; i < 12; ++i) twelve.v.insert(twelve.v.end(), {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
    twelve.runs = {{1, 12}};
    Draw(_NvpRenderXTListFillKZG, one);
    EXPECT_EQ(ctx_->pHw->batchCount, 1u) << "the open packet's count";
    ctx_->pHw->batchCount = 388;  // 388 + 12 = 400: the packet goes on
    Draw(_NvpRenderXTListFillKZG, twelve);
    ctx_->pHw->batchCount = 390;  // 390 + 12 > 400: new packets with the head
    Draw(_NvpRenderXTListFillKZG, twelve);
    const auto packets = Packets()[0];
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].primitives, 13u);
    EXPECT_EQ(packets[1].primitives, 12u);
    // The packet opened past the limit repeats the whole head, its command and instruction word,
    // not just the faces.
    EXPECT_EQ(packets[1].command, Program().image.w[0]);
    EXPECT_EQ(packets[1].instructions, std::vector<ULONG>{0x10360348});
}

TEST_F(TriangleFill, APacketColourChangeOpensNewPackets) {
    // Layout 9 keeps colour and alpha once a packet, so a packet can only go on while those words
    // match.
    Prepare(kSolo, 9);
    const Batch b = TwoTriangles();
    Draw(_NvpRenderXTListFillKZG, b);
    Draw(_NvpRenderXTListFillKZG, b);  // the same colour: the packet goes on
    // With gColourBase at 0xD0000, the third call's colour no longer matches the open packet's
    // 0xC0000, so a second packet opens with the same alpha word.
    gColourBase = 0xD0000;
    Draw(_NvpRenderXTListFillKZG, b);
    const auto packets = Packets()[0];
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].primitives, 4u);
    EXPECT_EQ(packets[0].constants, (std::vector<ULONG>{0xC0000, AlphaWordOf(0)}));
    EXPECT_EQ(packets[1].primitives, 2u);
    EXPECT_EQ(packets[1].constants, (std::vector<ULONG>{0xD0000, AlphaWordOf(0)}));
}

// Strip sizes count vertices: 3, 6 and 3 make 1, 2 and 1 triangles, four in all. The runs' 2 + 1 +
// 1 faces cover exactly those four.
TEST_F(TriangleFill, AListOfStripsIsDrawnStripByStrip) {
    Prepare(kSolo, 2);
    Batch b;
    b.strips = {3, 6, 3};
    // Each group of three, (12g, 0), (12g + 14, 0), (12g + 8, 10), has area 14·10 = 140 > 0, so
    // every drawn face keeps its order. The third word is the vertex index.
    for (LONG i = 0; i < 12; ++i) b.v.push_back(i % 3 == 0 ? std::array<LONG, 3>{4 * i, 0, i} : i % 3 == 1 ? std::array<LONG, 3>{4 * i + 10, 0, i} : std::array<LONG, 3>{4 * i, 10, i});
    b.runs = {{1, 2}, {4, 1}, {1, 1}};  // runs across the strips
    Draw(_NvpRenderXTListFillKZG, b);
    EXPECT_EQ(gcNext, 3u) << "once a strip";
    EXPECT_EQ(Received()[0], (std::vector<Prim>{Expect(2, b, {0, 1, 2}, {0, 1, 2}, 2),
                                                Expect(2, b, {3, 4, 5}, {3, 4, 5}, 5),
                                                Expect(2, b, {9, 10, 11}, {9, 10, 11}, 11)}));
    // After the call, the triangle block's common data shows the whole batch again: three strips,
    // twelve vertices and the fixture's window. Whatever the fill changes while stepping through
    // strips is back before it returns.
    const CommonPipeData& c = ctx_->blocks[N_PRIM_TRIANGLES & 15].common;
    EXPECT_EQ(c.stripCount, 3u) << "the batch put back";
    EXPECT_EQ(c.stripVertexCount, 12u);
    EXPECT_EQ(c.pWindow, window_.data());
}

// The main slot holds layout 12, and slot 1 holds layout 2 with pid 0x777. Drawn with the
// back-pipe flag, the packet must carry that pid and layout 2's records.
TEST_F(TriangleFill, TheBackPipeDrawsWithTheBackProgram) {
    Prepare(kSolo, 12);
    SetProgram(2, 1, 0x777);
    const Batch b = TwoTriangles();
    Draw(_NvpRenderXTListFillKZG, b, true);
    const auto packets = Packets()[0];
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].pid(0), 0x777u);
    EXPECT_EQ(PrimsIn(packets).at(0), Expect(2, b, {0, 1, 2}, {0, 1, 2}, 2));
}

// Every fill drawn through the back pipe heads its packets with the back
// program, whatever the main slot holds: with the front faces drawn as
// points the main program's layout is a point's, whose words no fill
// writes.
TEST_F(TriangleFill, EveryFillOfTheBackPipeDrawsWithTheBackProgram) {
    Batch quads;
    quads.kind = N_PRIM_QUADS;
    // A 6 by 6 square in one run of one quad gives two triangles.
    quads.v = {{0, 0, 1}, {6, 0, 2}, {6, 6, 3}, {0, 6, 4}};
    quads.runs = {{1, 1}};
    Batch strip;
    strip.kind = N_PRIM_TRI_STRIP;
    // Four zigzag vertices give a strip of two triangles, and the run names both.
    strip.v = {{10, 20, 1}, {13, 25, 2}, {16, 20, 3}, {19, 25, 4}};
    strip.runs = {{1, 2}};
    const struct {
        const char* name;
        N_StageFn fn;
        const Batch& b;
        ULONG d;
    } cases[] = {
        {"quads", _NvpRenderXQListFillKZG, quads, 2},
        {"quads of layout 12", _NvpRenderXListFillAttr12KZG, quads, 12},
        {"strip", _NvpRenderXTStripListFillKZ, strip, 2},
        {"strip of layout 12", _NvpRenderXTStripListFillAttr12KZ, strip, 12},
    };
    for (const auto& k : cases) {
        Prepare(kSolo, 6);  // the main slot: a layout of colour and alpha words
        // The back slot gets the case's layout and its own pid, so every packet must match
        // Program(1) and never the main program.
        SetProgram(k.d, 1, 0x777);
        Draw(k.fn, k.b, true);
        const auto packets = Packets()[0];
        ASSERT_FALSE(packets.empty()) << k.name;
        for (const auto& p : packets) {
            EXPECT_EQ(p.command, Program(1).image.w[0]) << k.name;
            EXPECT_EQ(p.pid(0), 0x777u) << k.name;
        }
        // Each case writes exactly two faces: the quad's two triangles or the strip's two.
        EXPECT_EQ(PrimsIn(packets).size(), 2u) << k.name;
    }
}

TEST_F(TriangleFill, UnknownLayoutsDrawNothing) {
    for (ULONG d : {4u, 7u, 14u}) {
        Prepare(kSolo, d);
        // The log is cleared each round so Printed sees only this code's messages. The code prints
        // in lower-case hex, so 14 reads "e".
        vnx::debug::clear();
        Draw(_NvpRenderXTListFillKZG, TwoTriangles());
        EXPECT_EQ(gcNext, 1u);
        EXPECT_TRUE(Printed("_NvpRenderXTListFillKZG: Unknown rendering mode 0x" + std::string(d == 4 ? "4" : d == 7 ? "7" : "e")));
        EXPECT_TRUE(Printed("aborting processing due to PROGRAMMER ERROR"));
        EXPECT_TRUE(Packets()[0].empty());
    }
}

TEST_F(TriangleFill, PositionsInSixteenthsAndTheLowerImage) {
    struct Case {
        ULONG precise;
        ULONG secondHalf;
        LONG x, y;
        ULONG yAdd;  // pixels added to y
    };
    for (const Case& k : {Case{0, 0, 3, 5, 0}, Case{1, 0, 48, 80, 0}, Case{0, 1, 3, 5, 1}, Case{1, 1, 48, 80, 1}}) {
        SCOPED_TRACE(testing::Message() << k.precise << k.secondHalf);
        // With precise set, coordinates are in sixteenths. 48 and 80 are 3·16 and 5·16, and the
        // 160 edges are 10 pixels, the same triangle as the pixel cases.
        Prepare(kSolo, 1, k.precise);
        // secondHalf goes back to 0 right after the draw, so it is set only for this one call.
        ctx_->secondHalf = k.secondHalf;
        Batch b;
        b.v = {{k.x, k.y, 0}, {k.x + (k.precise ? 160 : 10), k.y, 0}, {k.x, k.y + (k.precise ? 160 : 10), 0}};
        b.runs = {{1, 1}};
        Draw(_NvpRenderXTListFillKZG, b);
        ctx_->secondHalf = 0;
        const ULONG cy = k.yAdd ? static_cast<ULONG>(lGLSurfaceHeight(Pdev())) : 0;
        // The vertex (3, 5) in pixels whatever the units, the lower image's
        // offset in pixels.
        EXPECT_EQ(Received()[0].at(0).at(0), ((5u + cy) << 20) | (3u << 4));
    }
}

// --- quads ----------------------------------------------------------------------------------
class QuadFill : public FillTest {};

// Quad q is a 6 by 6 square at x = 8q, its corners written (0,0), (6,0), (6,6), (0,6). The third
// word of each vertex is its index 4q + k.
Batch Quads(ULONG n) {
    Batch b;
    b.kind = N_PRIM_QUADS;
    for (LONG q = 0; q < LONG(n); ++q) b.v.insert(b.v.end(), {{8 * q, 0, 4 * q}, {8 * q + 6, 0, 4 * q + 1}, {8 * q + 6, 6, 4 * q + 2}, {8 * q, 6, 4 * q + 3}});
    return b;
}

TEST_F(QuadFill, APacketADrawnRunWindingByTheRun) {
    Prepare(kSolo, 5);
    // stripParity is 1 before the call, and the fill must leave it 0.
    ctx_->stripParity = 1;
    Batch b = Quads(6);
    b.runs = {{1, 2}, {4, 1}, {2, 3}};
    Draw(_NvpRenderXQListFillKZG, b);
    EXPECT_EQ(gcNext, 1u);
    EXPECT_EQ(ctx_->stripParity, 0u);
    EXPECT_EQ(ctx_->pHw->batchCount, N_BATCH_PRIMS) << "the next call opens its own packets";
    const auto packets = Packets()[0];
    // There are two packets, one for each drawn run: code 1 over quads 0 and 1, and code 2 over
    // quads 3 to 5. The code 4 run for quad 2 writes nothing.
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].command, Program().image.w[0]);
    EXPECT_EQ(packets[1].command, Program().image.w[0]);
    EXPECT_EQ(packets[1].instructions, std::vector<ULONG>{0x10360348});
    std::vector<Prim> want0, want1;
    // Each quad's fourth vertex colours both its triangles.
    for (ULONG q : {0u, 1u}) {
        const ULONG v = 4 * q;
        want0.push_back(Expect(5, b, {v, v + 1, v + 2}, {v, v + 1, v + 2}, v + 3));
        want0.push_back(Expect(5, b, {v, v + 2, v + 3}, {v, v + 2, v + 3}, v + 3));
    }
    // The code 2 run sends each quad the other way round, (v, v+3, v+2) then (v, v+2, v+1), still
    // coloured by v+3.
    for (ULONG q : {3u, 4u, 5u}) {
        const ULONG v = 4 * q;
        want1.push_back(Expect(5, b, {v, v + 3, v + 2}, {v, v + 3, v + 2}, v + 3));
        want1.push_back(Expect(5, b, {v, v + 2, v + 1}, {v, v + 2, v + 1}, v + 3));
    }
    const auto got = PrimsIn(packets);
    EXPECT_EQ(std::vector<Prim>(got.begin(), got.begin() + 4), want0);
    EXPECT_EQ(std::vector<Prim>(got.begin() + 4, got.end()), want1);
}

// With the winding flag set, code 1 sends quad 0 reversed as (0, 3, 2) and code 2 sends quad 1 as
// written, (4, 5, 6). Each packet's colour and alpha come from the fourth vertex of its run's
// first quad: 3 and 7.
TEST_F(QuadFill, PacketColourOfTheRunsFirstQuad) {
    Prepare(kSolo, 9);
    ctx_->winding = 1;  // kind 2 keeps the winding now
    Batch b = Quads(3);
    b.runs = {{1, 1}, {2, 2}};
    Draw(_NvpRenderXQListFillKZG, b);
    const auto packets = Packets()[0];
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].constants, (std::vector<ULONG>{ColourOf(3), AlphaWordOf(3)}));
    EXPECT_EQ(packets[1].constants, (std::vector<ULONG>{ColourOf(7), AlphaWordOf(7)}));
    EXPECT_EQ(PrimsIn(packets).at(0), Expect(9, b, {0, 3, 2}, {0, 3, 2}, 3));
    EXPECT_EQ(PrimsIn(packets).at(2), Expect(9, b, {4, 5, 6}, {4, 5, 6}, 7));
}

// Layouts 1 and 11 carry positions and third words but no colour word, and the quad fill refuses
// them as unknown.
TEST_F(QuadFill, LayoutsWithoutColourAreRefused) {
    for (ULONG d : {1u, 11u}) {
        Prepare(kSolo, d);
        Batch b = Quads(1);
        b.runs = {{1, 1}};
        Draw(_NvpRenderXQListFillKZG, b);
        EXPECT_EQ(gcNext, 1u);
        EXPECT_TRUE(Printed("_NvpRenderXQListFillKZG: Unknown rendering mode 0x"));
        EXPECT_TRUE(Packets()[0].empty());
    }
}

// --- polygons and fans ----------------------------------------------------------------------
class PolygonFill : public FillTest {};

// A convex polygon whose fan triangles wind the board's way.
Batch Pentagon(ULONG kind) {
    // The first fan face (0,0), (40,0), (50,20) has area 40·20 − 0·50 = 800 > 0. The one run names
    // the three fan faces.
    Batch b;
    b.kind = kind;
    b.v = {{0, 0, 1}, {40, 0, 2}, {50, 20, 3}, {30, 40, 4}, {0, 30, 5}};
    b.runs = {{1, 3}};
    return b;
}

// Both kinds fan out from vertex 0 in the same way and differ only in colour. A polygon colours
// every face from vertex 0; a fan colours each face from its newest vertex, i + 2.
TEST_F(PolygonFill, PolygonsTakeTheFirstVertexFansTheNewest) {
    for (ULONG kind : {N_PRIM_POLYGON, N_PRIM_FAN}) {
        SCOPED_TRACE(kind);
        Prepare(kSolo, 5);
        const Batch b = Pentagon(kind);
        Draw(_NvpRenderXPgonFillKZG, b);
        EXPECT_EQ(gcNext, 1u);
        std::vector<Prim> want;
        for (ULONG i = 0; i < 3; ++i)
            want.push_back(Expect(5, b, {0, i + 1, i + 2}, {0, i + 1, i + 2}, kind == N_PRIM_POLYGON ? 0 : i + 2));
        EXPECT_EQ(Received()[0], want);
    }
}

TEST_F(PolygonFill, WindingByAreaAndOnePacketACall) {
    Prepare(kSolo, 8);
    Batch b = Pentagon(N_PRIM_POLYGON);
    // After the reverse, the vertices run (0,0), (0,30), (30,40), (50,20), (40,0). The first face
    // has area 0·40 − 30·30 = −900, so it goes out as (0, 2, 1).
    std::reverse(b.v.begin() + 1, b.v.end());  // the other way round
    Draw(_NvpRenderXPgonFillKZG, b);
    // The second, identical call still opens its own packet. batchCount 3 is the open packet's
    // three faces.
    Draw(_NvpRenderXPgonFillKZG, b);
    const auto packets = Packets()[0];
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].constants, std::vector<ULONG>{ColourOf(0)});
    EXPECT_EQ(PrimsIn(packets).at(0), Expect(8, b, {0, 2, 1}, {0, 2, 1}, 0));
    EXPECT_EQ(ctx_->pHw->batchCount, 3u);
}

TEST_F(PolygonFill, CulledFanFacesAreSkipped) {
    Prepare(kSolo, 2);
    Batch b = Pentagon(N_PRIM_FAN);
    b.runs = {{1, 1}, {4, 1}, {2, 1}};
    // Three runs of one face each take 3·(1 + 2) = 9 records.
    b.records = 9;  // count + 2 records a run
    Draw(_NvpRenderXPgonFillKZG, b);
    // The third run's records: its anchor, then vertices 3 and 4.
    EXPECT_EQ(Received()[0], (std::vector<Prim>{Expect(2, b, {0, 1, 2}, {0, 1, 2}, 2), Expect(2, b, {0, 3, 4}, {6, 7, 8}, 8)}));
    // Every face is culled, so no packet is written.
    b.runs = {{4, 3}};
    Draw(_NvpRenderXPgonFillKZG, b);
    EXPECT_TRUE(Packets()[0].empty());
    b.v.resize(2);
    b.runs = {};
    gcNext = 0;
    Draw(_NvpRenderXPgonFillKZG, b);
    EXPECT_EQ(gcNext, 1u);
    EXPECT_TRUE(Packets()[0].empty());
}

// A batch whose first faces are skipped (culled, or of no area by a
// polygon's first vertices): the colour stage fills no record of theirs, so
// the per-packet colour and alpha are the first drawn face's.
TEST_F(PolygonFill, PacketWordsOfABatchOpeningWithSkippedFaces) {
    Batch triangles = TwoTriangles();
    // The added third triangle makes the first run cull triangle 0, records 0 to 2, so the first
    // drawn face starts at record 3.
    triangles.v.insert(triangles.v.end(), {{40, 0, 1}, {50, 0, 2}, {40, 10, 3}});
    triangles.runs = {{4, 1}, {1, 2}};
    Batch polygon = Pentagon(N_PRIM_POLYGON);
    polygon.v.push_back({-10, 15, 6});
    // The sixth vertex adds a fourth face. Runs of 1, 1 and 2 faces take 3 + 3 + 4 records; the
    // two culled runs use records 0 to 5, so the drawn run starts at 6.
    polygon.runs = {{4, 1}, {4, 1}, {1, 2}};
    polygon.records = 3 + 3 + 4;  // count + 2 records a run
    Batch fan = polygon;
    fan.kind = N_PRIM_FAN;
    const struct {
        const char* name;
        N_StageFn fn;
        const Batch& b;
        ULONG first;  // the first drawn face's record whose colour the packet takes
    } cases[] = {
        {"triangles", _NvpRenderXTListFillKZG, triangles, 3},
        {"polygon", _NvpRenderXPgonFillKZG, polygon, 6},
        {"fan", _NvpRenderXPgonFillKZG, fan, 6},
    };
    for (const auto& k : cases) {
        // Layout 9 puts colour and alpha in the packet, so Head(9, first) checks that they come
        // from the named record. Each batch draws two faces into one packet.
        Prepare(kSolo, 9);
        Draw(k.fn, k.b);
        const auto packets = Packets()[0];
        ASSERT_EQ(packets.size(), 1u) << k.name;
        EXPECT_EQ(packets[0].constants, Head(9, k.first)) << k.name;
        EXPECT_EQ(packets[0].primitives, 2u) << k.name;
    }
}

// --- layout 12 ------------------------------------------------------------------------------
class ListFill12 : public FillTest {};

TEST_F(ListFill12, FansByTheRunsFacing) {
    Prepare(kSolo, 12);
    // Code N_RUN_FIRST sends fan faces as (0, i, i+1), and N_RUN_SECOND swaps the first two
    // vertices, giving (i, 0, i+1). Here the order follows the run code, and the colour argument
    // stays 0.
    for (ULONG code : {N_RUN_FIRST, N_RUN_SECOND}) {
        Batch b = Pentagon(N_PRIM_FAN);
        b.runs = {{code, 3}};
        Draw(_NvpRenderXListFillAttr12KZG, b);
        std::vector<Prim> want;
        for (ULONG i = 1; i <= 3; ++i) {
            if (code == N_RUN_FIRST) want.push_back(Expect(12, b, {0, i, i + 1}, {0, i, i + 1}, 0));
            else want.push_back(Expect(12, b, {i, 0, i + 1}, {i, 0, i + 1}, 0));
        }
        EXPECT_EQ(Received()[0], want) << code;
    }
    // The winding flag turns them.
    ctx_->winding = 1;
    Batch b = Pentagon(N_PRIM_POLYGON);
    b.runs = {{N_RUN_SECOND, 3}};
    Draw(_NvpRenderXListFillAttr12KZG, b);
    // With the flag set, an N_RUN_SECOND run sends the first face as (0, 1, 2), the order
    // N_RUN_FIRST gives without it.
    EXPECT_EQ(Received()[0].at(0), Expect(12, b, {0, 1, 2}, {0, 1, 2}, 0));
}

TEST_F(ListFill12, QuadsTrianglesAndCulledRuns) {
    Prepare(kSolo, 12);
    Batch q = Quads(3);
    q.runs = {{1, 1}, {4, 1}, {2, 1}};
    Draw(_NvpRenderXListFillAttr12KZG, q);
    EXPECT_EQ(Received()[0], (std::vector<Prim>{Expect(12, q, {0, 1, 2}, {0, 1, 2}, 0), Expect(12, q, {0, 2, 3}, {0, 2, 3}, 0),
                                                Expect(12, q, {9, 8, 10}, {9, 8, 10}, 0),
                                                Expect(12, q, {10, 8, 11}, {10, 8, 11}, 0)}));
    // This fill leaves its packet open with four faces, unlike the quad fill, which leaves
    // batchCount at N_BATCH_PRIMS.
    EXPECT_EQ(ctx_->pHw->batchCount, 4u) << "the packets stay open";
    Batch t = TwoTriangles();
    t.runs = {{2, 1}, {1, 1}};
    Draw(_NvpRenderXListFillAttr12KZG, t);
    // Code 2 swaps triangle 0 to (1, 0, 2). The code 1 run sends (3, 4, 5) as written, though its
    // area is −100, because layout 12 goes by run code, not area.
    EXPECT_EQ(Received()[0], (std::vector<Prim>{Expect(12, t, {1, 0, 2}, {1, 0, 2}, 0), Expect(12, t, {3, 4, 5}, {3, 4, 5}, 0)}));
    t.runs = {{4, 2}};
    gcNext = 0;
    // Under code 4 every face is culled: no packet, and one call to the next stage.
    Draw(_NvpRenderXListFillAttr12KZG, t);
    EXPECT_EQ(gcNext, 1u);
    EXPECT_TRUE(Packets()[0].empty());
}

// --- the slots ------------------------------------------------------------------------------
TEST(FillSlots, TheSelectorsSlotsHoldTheFunctions) {
    // Each selector slot of _NRenderFcn must return its own fill, so swapped or renumbered entries
    // fail here.
    EXPECT_EQ(_NRenderFcn(N_RF_FILL_12), _NvpRenderXListFillAttr12KZG);
    EXPECT_EQ(_NRenderFcn(N_RF_POLYGON_FILL), _NvpRenderXPgonFillKZG);
    EXPECT_EQ(_NRenderFcn(N_RF_TRIANGLE_FILL), _NvpRenderXTListFillKZG);
    EXPECT_EQ(_NRenderFcn(N_RF_QUAD_FILL), _NvpRenderXQListFillKZG);
    EXPECT_EQ(_NRenderFcn(N_RF_STRIP_FILL_DEPTH), _NvpRenderXTStripListFillDepthKZ);
    EXPECT_EQ(_NRenderFcn(N_RF_STRIP_FILL), _NvpRenderXTStripListFillKZ);
}

// --- routing ----------------------------------------------------------------------------------
class FillRouting : public FillTest, public ::testing::WithParamInterface<BoardModel> {};

TEST_P(FillRouting, EachTriangleReachesTheOwnersOfItsTiles) {
    Prepare(GetParam(), 2);
    // On a split board, an x at or past the first screen's width belongs to the second screen,
    // which tileOwner passes as 1.
    const bool bSplit = qm_->pLayout->bSplitScreen != 0;
    const LONG cx = plGLScreenSize(Pdev())[0];
    Batch b;
    b.v = {
        {0, 0, 0}, {cx - 1, 0, 0}, {0, 300, 0},         // broadcast: many tiles
        {10, 10, 0}, {60, 10, 0}, {10, 60, 0},          // one tile
        {100, 10, 0}, {150, 10, 0}, {100, 40, 0},       // two tiles side by side
        {100, 100, 0}, {150, 100, 0}, {100, 150, 0},    // four tiles
        {20, 20, 0}, {21, 20, 0}, {20, 21, 0},          // one tile again
    };
    b.runs = {{1, 5}};
    Draw(_NvpRenderXTListFillKZG, b);
    const auto got = Received();
    auto tileOwner = [&](LONG x, LONG y) { return board_->tile_owner(bSplit && x >= cx ? 1 : 0, x, y); };
    for (ULONG t = 0; t < 5; ++t) {
        SCOPED_TRACE(t);
        const ULONG v = 3 * t;
        Prim want = Expect(2, b, {v, v + 1, v + 2}, {v, v + 1, v + 2}, 0);
        // The wanted record follows the triangle fill's area rule: a face of area 0 or less goes
        // out with its last two vertices swapped.
        if (_NHwArea(b.v[v].data(), b.v[v + 1].data(), b.v[v + 2].data()) <= 0)
            want = Expect(2, b, {v, v + 2, v + 1}, {v, v + 2, v + 1}, 0);
        std::set<int> owners;
        // The owning queues are those of the three corners' tiles, and each owner must hold the
        // record.
        for (ULONG j = 0; j < 3; ++j) owners.insert(tileOwner(b.v[v + j][0], b.v[v + j][1]));
        for (ULONG r = 0; r < Queues(); ++r) {
            const bool bHas = std::find(got[r].begin(), got[r].end(), want) != got[r].end();
            const bool bOwner = owners.count(static_cast<int>(r)) != 0;
            if (bOwner) {
                EXPECT_TRUE(bHas) << "owner " << r;
            } else if (!bSplit && (t == 1 || t == 2 || t == 4)) {
                // Single and two-tile triangles go to their owners alone once
                // the packet reached every queue.
                EXPECT_FALSE(bHas) << "queue " << r;
            }
            if ((t == 0 || t == 3) && !bSplit) {
                EXPECT_TRUE(bHas) << "the packet's first triangle and one of four tiles reach every queue";
            }
        }
    }
    // With one queue, all five faces land in it.
    if (Queues() == 1) {
        EXPECT_EQ(got[0].size(), 5u);
    }
}

TEST_P(FillRouting, EveryFillDrawsItsFacesOnEveryBoard) {
    Prepare(GetParam(), 12);
    const LONG cx = plGLScreenSize(Pdev())[0];
    struct Case {
        N_StageFn fn;
        Batch b;
    };
    Batch fan = Pentagon(N_PRIM_FAN);
    // x·(cx − 1)/50 maps the pentagon's widest x, 50, to the screen's last column, so its faces
    // cross many tiles.
    for (auto& v : fan.v) v[0] = v[0] * (cx - 1) / 50;  // across the screen
    Batch quads = Quads(2);
    quads.runs = {{1, 2}};
    Batch strip;
    strip.kind = N_PRIM_TRI_STRIP;
    // Eight vertices spread from x = 0 to cx − 1, zigzagging between y = 200 and 270, give six
    // strip faces, all named by the one run.
    for (LONG i = 0; i < 8; ++i) strip.v.push_back({(cx - 1) * i / 7, 200 + 70 * (i % 2), i});
    strip.runs = {{1, 6}};
    const Case cases[] = {{_NvpRenderXListFillAttr12KZG, fan}, {_NvpRenderXListFillAttr12KZG, quads},
                          {_NvpRenderXTStripListFillKZ, strip}, {_NvpRenderXTStripListFillAttr13KZ, strip}};
    ULONG want = 0;
    std::set<Prim> seen;
    for (const Case& k : cases) {
        // The layout 13 strip fill needs a layout 13 program, and as the last case it switches
        // without touching the earlier ones.
        if (k.fn == _NvpRenderXTStripListFillAttr13KZ) SetProgram(13);
        Draw(k.fn, k.b);
        // Worked: the fan gives 6 − 3 = 3 faces, the quads 4 and each strip 6, so want ends at 19.
        // The set counts a face sent to several queues once, and the two strip fills write
        // different words, so both count.
        want += k.b.kind == N_PRIM_QUADS ? 4 : 6;
        if (k.b.kind == N_PRIM_FAN) want -= 3;
        for (const auto& q : Received())
            for (const auto& t : q) seen.insert(t);
    }
    EXPECT_EQ(seen.size(), want) << "every face somewhere, each once in its own words";
}

// One instantiation for each board model in kModels, named by BoardModelName.
INSTANTIATE_TEST_SUITE_P(Boards, FillRouting, ::testing::ValuesIn(kModels), BoardModelName);

// --- vertices that may not be drawn ------------------------------------------------------------
// Every fill leaves out the faces that have a vertex it may not draw and
// sends the other faces of the batch as they are.
TEST_F(TriangleFill, FacesWithAnUndrawableVertexAreLeftOut) {
    for (const Undrawable& bad : kUndrawable) {
        SCOPED_TRACE(bad.name);
        Prepare(kSolo, 2);
        Batch t = TwoTriangles();
        // Vertex 1 spoils only triangle 0, leaving the reversed second triangle.
        t.v[1] = bad.v;
        Draw(_NvpRenderXTListFillKZG, t);
        EXPECT_EQ(Received()[0], std::vector<Prim>{Expect(2, t, {3, 5, 4}, {3, 5, 4}, 5)}) << "triangles";

        Prepare(kSolo, 5);
        Batch q = Quads(2);
        q.runs = {{1, 2}};
        // Vertex 6 lies in quad 1 (vertices 4 to 7), so both its triangles go and quad 0's two
        // remain.
        q.v[6] = bad.v;
        Draw(_NvpRenderXQListFillKZG, q);
        EXPECT_EQ(Received()[0], (std::vector<Prim>{Expect(5, q, {0, 1, 2}, {0, 1, 2}, 3),
                                                    Expect(5, q, {0, 2, 3}, {0, 2, 3}, 3)}))
            << "quads";

        // The polygon reuses layout 5 without a new Prepare. Vertex 4 lies only in the last face,
        // (0, 3, 4), so the first two faces stay.
        Batch g = Pentagon(N_PRIM_POLYGON);
        g.v[4] = bad.v;
        Draw(_NvpRenderXPgonFillKZG, g);
        EXPECT_EQ(Received()[0], (std::vector<Prim>{Expect(5, g, {0, 1, 2}, {0, 1, 2}, 0),
                                                    Expect(5, g, {0, 2, 3}, {0, 2, 3}, 0)}))
            << "polygon";

        Prepare(kSolo, 12);
        // t still holds the bad vertex 1, so under layout 12 the code 1 run sends only triangle
        // (3, 4, 5), as written.
        t.runs = {{1, 2}};
        Draw(_NvpRenderXListFillAttr12KZG, t);
        EXPECT_EQ(Received()[0], std::vector<Prim>{Expect(12, t, {3, 4, 5}, {3, 4, 5}, 0)}) << "layout 12";
    }
}

}  // namespace

}  // namespace kzfill_test
