// Calls larger than a queue ring: on a board whose DMA buffer is the
// smallest the miniport hands out (64 KB: four rings of 12 KB on a Quad) one
// batch of a few hundred faces needs more room than a ring holds. The
// render functions cut such a batch into pieces that fit; a reservation no
// ring can take is refused with the queues left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "3d/queue/renderfcn.h"
#include "gl/server/lgi/kz2/fill_fixture.h"
#include "platform/debug.h"

namespace ring_pieces_test {

using namespace fill_test;

namespace {

constexpr ULONG kSmallDma = 0x10000;

class RingPieces : public FillTest {
  protected:
    void Prepare(const BoardModel& m, ULONG d) {
        dmaBytes_ = kSmallDma;
        FillTest::Prepare(m, d);
    }
    // No queue's words reach past its ring's limit (the next ring, or the
    // end of the buffer, lies a little after it).
    void ExpectWithinRings() {
        for (ULONG i = 0; i < Queues(); ++i) {
            const KZ2QUEUE& q = qm_[i];
            EXPECT_LE(q.pStreamEnd, q.pRingLimit) << "queue " << i;
            EXPECT_LE(q.pWrite, q.pRingLimit) << "queue " << i;
        }
    }
    // Every triangle reached the rasterizer that owns the tile of the
    // vertex it is sent with first (the routing always gives it that one),
    // sent as given or with its last two vertices swapped (a face of no
    // area winds either way).
    void ExpectDrawnByOwners(const std::vector<Prim>& want, ULONG d) {
        const auto got = Received();
        std::vector<std::set<Prim>> sets;
        for (const auto& prims : got) sets.emplace_back(prims.begin(), prims.end());
        int missing = 0;
        for (const Prim& t : want) {
            const ULONG owner = qm_->abTileQueue[KZ2_TILE_OF(t.at(PositionAt(d)))];
            if (sets.at(owner).count(t) == 0 && sets.at(owner).count(Swapped(d, t)) == 0 && missing++ < 3)
                ADD_FAILURE() << "a triangle is missing on rasterizer " << owner;
        }
        EXPECT_EQ(missing, 0) << "of " << want.size() << " triangles";
    }
    // The faces of a strip in their alternating winding.
    static std::vector<Prim> StripFaces(const Batch& strip, ULONG d) {
        std::vector<Prim> want;
        for (ULONG f = 0; f + 2 < strip.v.size(); ++f) {
            const ULONG n = f + 2;
            const bool keep = (f & 1) == 0;
            const std::array<ULONG, 3> vtx{n, keep ? n - 2 : n - 1, keep ? n - 1 : n - 2};
            want.push_back(Expect(d, strip, vtx, vtx, n));
        }
        return want;
    }
    // The first position word of a layout's triangle.
    static ULONG PositionAt(ULONG d) {
        ULONG at = 0;
        for (const kzPrimWordGroup& g : kzPrimWordsOf(5, d)->groups) {
            if (g.kind == KZ_PW_POSITION && g.count == 3) return at;
            at += g.count;
        }
        return 0;
    }
    // The triangle with its second and third vertices' words swapped.
    static Prim Swapped(ULONG d, Prim t) {
        ULONG at = 0;
        for (const kzPrimWordGroup& g : kzPrimWordsOf(5, d)->groups) {
            if (g.count == 3) std::swap(t.at(at + 1), t.at(at + 2));
            at += g.count;
        }
        return t;
    }
};

// n vertices of a circle of radius 200 around (256, 256): a polygon over
// tiles of every rasterizer, each vertex its own depth.
Batch Circle(ULONG kind, ULONG n) {
    Batch b;
    b.kind = kind;
    for (ULONG k = 0; k < n; ++k) {
        const double a = 2 * 3.14159265358979 * k / n;
        b.v.push_back({static_cast<LONG>(std::lround(256 + 200 * std::cos(a))),
                       static_cast<LONG>(std::lround(256 + 200 * std::sin(a))), static_cast<LONG>(k + 1)});
    }
    b.runs = {{N_RUN_FIRST, n - 2}};
    return b;
}

struct Case {
    const char* name;
    BoardModel model;
    ULONG layout;
};
const Case kCases[] = {
    {"quad_layout5", kQuad, 5},
    {"quad_layout13", kQuad, 13},
    {"split_layout5", kSplitDuo, 5},
    {"quad_layout12", kQuad, 12},
};

TEST_F(RingPieces, APolygonOf600VerticesIsDrawnInPieces) {
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        Prepare(k.model, k.layout);
        const Batch b = Circle(N_PRIM_POLYGON, 600);
        Draw(k.layout == 12 ? _NvpRenderXListFillAttr12KZG : _NvpRenderXPgonFillKZG, b);
        EXPECT_EQ(gcNext, 1u);
        ExpectWithinRings();
        std::vector<Prim> want;
        // A polygon's one-colour faces take its first vertex's colour.
        for (ULONG i = 0; i < 598; ++i) want.push_back(Expect(k.layout, b, {0, i + 1, i + 2}, {0, i + 1, i + 2}, 0));
        ExpectDrawnByOwners(want, k.layout);
    }
}

// A strip of 1000 vertices zig-zagging across the tiles.
Batch ZigZag() {
    Batch strip;
    strip.kind = N_PRIM_TRI_STRIP;
    for (ULONG v = 0; v < 1000; ++v)
        strip.v.push_back({static_cast<LONG>(20 + (v / 2) * 470 / 499), (v & 1) != 0 ? 480 : 30, static_cast<LONG>(v + 1)});
    strip.runs = {{N_RUN_FIRST, 998}};
    return strip;
}

TEST_F(RingPieces, SeparateTrianglesAndStripsAreDrawnInPieces) {
    for (const Case& k : kCases) {
        if (k.layout == 12) continue;
        SCOPED_TRACE(k.name);
        // 330 separate triangles: the circle's fan written out.
        Prepare(k.model, k.layout);
        const Batch circle = Circle(N_PRIM_POLYGON, 331);
        Batch list;
        list.kind = N_PRIM_TRIANGLES;
        for (ULONG i = 0; i < 329; ++i) {
            list.v.push_back(circle.v[0]);
            list.v.push_back(circle.v[i + 1]);
            list.v.push_back(circle.v[i + 2]);
        }
        list.runs = {{N_RUN_FIRST, 329}};
        Draw(_NvpRenderXTListFillKZG, list);
        ExpectWithinRings();
        std::vector<Prim> want;
        for (ULONG i = 0; i < 329; ++i)
            want.push_back(Expect(k.layout, list, {3 * i, 3 * i + 1, 3 * i + 2}, {3 * i, 3 * i + 1, 3 * i + 2}, 3 * i + 2));
        ExpectDrawnByOwners(want, k.layout);

        Prepare(k.model, k.layout);
        const Batch strip = ZigZag();
        Draw(_NvpRenderXTStripListFillDepthKZ, strip);
        ExpectWithinRings();
        want.clear();
        for (ULONG f = 0; f < 998; ++f) {
            const ULONG n = f + 2;
            const bool keep = (f & 1) == 0;
            const std::array<ULONG, 3> vtx{n, keep ? n - 2 : n - 1, keep ? n - 1 : n - 2};
            want.push_back(Expect(k.layout, strip, vtx, vtx, n));
        }
        ExpectDrawnByOwners(want, k.layout);
    }
}

TEST_F(RingPieces, QuadsAndLayout12StripsAreDrawnInPieces) {
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        Prepare(k.model, k.layout);
        if (k.layout == 12) {
            const Batch strip = ZigZag();
            Draw(_NvpRenderXTStripListFillAttr12KZ, strip);
            ExpectWithinRings();
            std::vector<Prim> want;
            for (ULONG f = 0; f < 998; ++f) {
                const ULONG n = f + 2;
                const bool keep = (f & 1) == 0;
                const std::array<ULONG, 3> vtx{n, keep ? n - 2 : n - 1, keep ? n - 1 : n - 2};
                want.push_back(Expect(12, strip, vtx, vtx, n));
            }
            ExpectDrawnByOwners(want, 12);
            continue;
        }
        // 240 squares of 300 pixels, each over tiles of every rasterizer
        // (so every queue takes all of them): one run.
        Batch quads;
        quads.kind = N_PRIM_QUADS;
        for (ULONG q = 0; q < 240; ++q) {
            const LONG x = 60 + static_cast<LONG>(q % 20), y = 60 + static_cast<LONG>(q / 20);
            const LONG z = static_cast<LONG>(q + 1);
            quads.v.push_back({x, y, z});
            quads.v.push_back({x + 300, y, z});
            quads.v.push_back({x + 300, y + 300, z});
            quads.v.push_back({x, y + 300, z});
        }
        quads.runs = {{N_RUN_FIRST, 240}};
        Draw(_NvpRenderXQListFillKZG, quads);
        ExpectWithinRings();
        std::vector<Prim> want;
        for (ULONG q = 0; q < 240; ++q) {
            const ULONG a = 4 * q;
            want.push_back(Expect(k.layout, quads, {a, a + 1, a + 2}, {a, a + 1, a + 2}, a + 3));
            want.push_back(Expect(k.layout, quads, {a, a + 2, a + 3}, {a, a + 2, a + 3}, a + 3));
        }
        ExpectDrawnByOwners(want, k.layout);
    }
}

// A strip of n faces inside the tile at x 256-383, y 256-383.
Batch InOneTile(ULONG n) {
    Batch strip;
    strip.kind = N_PRIM_TRI_STRIP;
    for (ULONG v = 0; v < n + 2; ++v)
        strip.v.push_back({static_cast<LONG>(260 + (v / 2) % 100), (v & 1) != 0 ? 360 : 260, static_cast<LONG>(v + 1)});
    strip.runs = {{N_RUN_FIRST, n}};
    return strip;
}

// The faces a strip fill sends in one reservation of a Quad's ring (9 words
// a face for the general fill, the layout's own words for the members).
ULONG PieceFaces(N_Context* pctx, ULONG words) {
    return _NHwPiecePrims(pctx->pHw, _NHwReserveHeadBytes(pkzProgOf(pctx->pHw->programs[0]), 0), 4 * words, ~0u);
}

// A strip in one tile of more faces than a ring holds: every piece whose
// reservation opens new packets sends its first face to every rasterizer,
// with the packets' heads, and the others to the tile's owner alone. No
// rasterizer is handed a head without a face; the owner draws them all.
TEST_F(RingPieces, APieceOpeningPacketsSendsItsFirstFaceEverywhere) {
    for (const ULONG d : {2u, 13u}) {
        SCOPED_TRACE(d);
        Prepare(kQuad, d);
        const ULONG per = PieceFaces(ctx_, d == 13 ? 12 : 9);
        ASSERT_LT(per, 400u);
        const Batch strip = InOneTile(2 * per + 5);
        Draw(d == 13 ? _NvpRenderXTStripListFillAttr13KZ : _NvpRenderXTStripListFillKZ, strip);
        ExpectWithinRings();
        const auto packets = Packets();
        const ULONG owner = static_cast<ULONG>(board_->tile_owner(0, 300, 300));
        ASSERT_GE(packets.at(owner).size(), 2u) << "the pieces opened packets";
        for (ULONG r = 0; r < Queues(); ++r) {
            for (const auto& p : packets[r]) EXPECT_GT(p.primitives, 0u) << "rasterizer " << r;
            if (r != owner) {
                EXPECT_EQ(packets[r].size(), packets[owner].size()) << "rasterizer " << r;
            }
        }
        EXPECT_EQ(PrimsIn(packets[owner]), StripFaces(strip, d));
    }
}

// The last piece of a strip reserves for the faces left, and the batch
// limit counts those: with the pieces before it in the open packet, the
// faces make the packet exactly 400 primitives (it goes on) or 401 (the
// last piece opens packets of its own). The general fill reserves 9 words
// a face and writes 6 here, so the ring holds the last piece behind the
// first without wrapping (a wrap would open packets whatever the count).
TEST_F(RingPieces, TheLastPieceCountsTheFacesLeft) {
    Prepare(kQuad, 2);
    const ULONG per = PieceFaces(ctx_, 9);
    ASSERT_GT(per, 200u);
    ASSERT_LT(per, 400u);
    const ULONG owner = static_cast<ULONG>(board_->tile_owner(0, 300, 300));
    for (const ULONG faces : {400u, 401u}) {
        SCOPED_TRACE(faces);
        Prepare(kQuad, 2);
        const Batch strip = InOneTile(faces);
        Draw(_NvpRenderXTStripListFillKZ, strip);
        ExpectWithinRings();
        const auto packets = Packets();
        std::vector<ULONG> sizes;
        for (const auto& p : packets.at(owner)) sizes.push_back(p.primitives);
        EXPECT_EQ(sizes, (faces == 400 ? std::vector<ULONG>{400} : std::vector<ULONG>{per, faces - per}));
        EXPECT_EQ(PrimsIn(packets[owner]), StripFaces(strip, 2));
    }
}

// The glue and the driver refuse a reservation no ring can take: null,
// reported, nothing written and the queues as they were; one byte less is
// granted.
TEST_F(RingPieces, AReservationLargerThanARingIsRefused) {
    Prepare(kQuad, 5);
    N_HwRecord* phw = ctx_->pHw;
    const ULONG limit = _NQueueRoomLimit(phw);
    ASSERT_EQ(limit, kz2MaxRoom(qm_));
    // Four rings of (64 KB - the 16 KB transfer area) / 4, less the reserve
    // at each ring's end and the slack of every request.
    EXPECT_EQ(limit, (kSmallDma - 16384) / 4 - 600 - KZ2_PACKET_SLACK);
    std::vector<ULONG*> ends;
    for (ULONG i = 0; i < Queues(); ++i) ends.push_back(qm_[i].pStreamEnd);
    vnx::debug::clear();
    EXPECT_EQ(_NNextQAddrMC(phw, 0, &phw->batchCount, limit + 4), nullptr);
    const kzProgPacket img = PolygonImage(0xF000);
    EXPECT_EQ(_NNextQAddrFlushMC(phw, &img, limit + 1, phw, const_cast<kzProgPacket*>(&img), &phw->batchCount, 1,
                                 _NCopyPktHeader),
              nullptr);
    EXPECT_EQ(kz2AllocQueue(qm_, ~0u, limit + 1, 0, 0), nullptr);
    EXPECT_EQ(kz2AllocFlushQueue(qm_, ~0u, limit + 1, nullptr, nullptr, nullptr, 1, nullptr), nullptr);
    EXPECT_EQ(gNPendingUpdate, 0u);
    const std::string said = vnx::debug::take();
    EXPECT_NE(said.find("do not fit a queue ring"), std::string::npos) << said;
    for (ULONG i = 0; i < Queues(); ++i) EXPECT_EQ(qm_[i].pStreamEnd, ends[i]) << "queue " << i;

    ULONG* p = _NNextQAddrMC(phw, 0, &phw->batchCount, limit);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(vnx::debug::take().find(N_PENDING_UPDATE_TEXT), std::string::npos);
    _NUpdateQAddr(phw);
}

// Window-sized triangles, a batch of them, drawn by each filled
// polygon function: it closes its batch whenever 2^17 window pixels are
// queued, hands them to the board and pauses there (N_SetPauseCallback),
// so the pauses come as often as that many pixels do, however few
// triangles make them. Another thread's work on the queues during a pause
// (here a drain, and another queue made current) leaves every triangle to
// the owners of its tiles.
KZ2QUEUEMGT gqmPausing = nullptr;
ULONG gcPauses = 0;
BOOL OthersUseTheQueues() {
    ++gcPauses;
    kz2FlushQueue(gqmPausing, ~0u, nullptr, nullptr);
    gqmPausing->pqCurrent = gqmPausing + (gcPauses % gqmPausing->pLayout->cQueues);
    return TRUE;
}

class Pauses : public RingPieces {
  public:
    // Runs fn over the batch as context pctx draws it (its front pipe), from
    // records of its own: another context may draw so while the fixture's
    // is paused in the middle of a batch.
    void DrawAs(N_Context* pctx, N_StageFn fn, const Batch& b) {
        N_PipeBlock& blk = pctx->blocks[b.kind & 15];
        N_Pipe* pipe = &blk.front;
        pipe->pBack = &blk.back;
        CommonPipeData& c = blk.common;
        pipe->pCommonPipeData = &c;
        pipe->next[N_STAGE_RENDER] = CountNext;
        c.code = b.kind;
        otherStrips_ = {static_cast<ULONG>(b.v.size())};
        c.stripCount = 1;
        c.pStripCounts = otherStrips_.data();
        c.stripVertexCount = static_cast<ULONG>(b.v.size());
        otherWindow_.clear();
        for (const auto& v : b.v) otherWindow_.insert(otherWindow_.end(), v.begin(), v.end());
        c.pWindow = otherWindow_.data();
        otherRuns_.clear();
        for (const auto& r : b.runs) otherRuns_.push_back(N_FACE_RUN(r.first, r.second));
        otherRuns_.push_back(N_FACE_RUN(1, 0));
        c.pFaceRuns = otherRuns_.data();
        otherColours_.assign(5 * b.v.size(), 0);
        for (std::size_t e = 0; e < b.v.size(); ++e) otherColours_[5 * e] = 0x30000u + static_cast<ULONG>(e);
        c.pHwVertices = otherColours_.data();
        fn(pctx, pipe);
    }

  protected:
    void TearDown() override {
        N_SetPauseCallback(nullptr);
        for (N_Context* p : others_) p->pHw->pDevice = nullptr;
        RingPieces::TearDown();
    }

    std::vector<ULONG> otherStrips_, otherRuns_, otherColours_;
    std::vector<LONG> otherWindow_;
};

TEST_F(Pauses, LargeTrianglesPauseAfterEveryFewOfThem) {
    constexpr ULONG kFaces = 24;
    // The big triangles of the window 20..460 square: two halves of it.
    const std::array<LONG, 3> a{20, 20, 1}, b{460, 20, 2}, c{20, 460, 3}, d{460, 460, 4};
    Batch list;
    list.kind = N_PRIM_TRIANGLES;
    for (ULONG t = 0; t < kFaces; ++t) {
        for (const auto& v : (t % 2 == 0 ? std::array{a, b, c} : std::array{b, d, c}))
            list.v.push_back(v);
    }
    list.runs = {{N_RUN_FIRST, kFaces}};
    Batch quads;
    quads.kind = N_PRIM_QUADS;
    for (ULONG q = 0; q < kFaces / 2; ++q) {
        for (const auto& v : {a, b, d, c}) quads.v.push_back(v);
    }
    quads.runs = {{N_RUN_FIRST, kFaces / 2}};
    // A polygon's fan of triangles, each from the first vertex to two
    // opposite corners.
    Batch fan;
    fan.kind = N_PRIM_POLYGON;
    fan.v.push_back(a);
    for (ULONG k = 0; k < kFaces + 1; ++k) fan.v.push_back(k % 2 == 0 ? b : c);
    fan.runs = {{N_RUN_FIRST, kFaces}};
    Batch strip;
    strip.kind = N_PRIM_TRI_STRIP;
    for (ULONG k = 0; k < kFaces + 2; ++k) strip.v.push_back(std::array{a, b, c, d}[k % 4]);
    strip.runs = {{N_RUN_FIRST, kFaces}};

    struct Row {
        const char* name;
        N_StageFn fn;
        ULONG layout;
        const Batch* batch;
    };
    const Row rows[] = {
        {"separate triangles", _NvpRenderXTListFillKZG, 5, &list},
        {"quads", _NvpRenderXQListFillKZG, 5, &quads},
        {"polygon", _NvpRenderXPgonFillKZG, 5, &fan},
        {"polygon of layout 12", _NvpRenderXListFillAttr12KZG, 12, &fan},
        {"strip", _NvpRenderXTStripListFillKZ, 2, &strip},
        {"strip of layout 12", _NvpRenderXTStripListFillAttr12KZ, 12, &strip},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FillTest::Prepare(kQuad, r.layout);
        gqmPausing = qm_;
        gcPauses = 0;
        N_SetPauseCallback(OthersUseTheQueues);
        Draw(r.fn, *r.batch);
        N_SetPauseCallback(nullptr);
        // 24 triangles of 96800 pixels, 2^17 of them a pause (one at the
        // batch's end, were it not closed early).
        EXPECT_GE(gcPauses, kFaces / 3);
        const Batch& bt = *r.batch;
        std::vector<Prim> want;
        if (r.batch == &list) {
            for (ULONG i = 0; i < kFaces; ++i)
                want.push_back(Expect(r.layout, bt, {3 * i, 3 * i + 1, 3 * i + 2},
                                      {3 * i, 3 * i + 1, 3 * i + 2}, 3 * i + 2));
        } else if (r.batch == &quads) {
            for (ULONG q = 0; q < kFaces / 2; ++q) {
                const ULONG v = 4 * q;
                want.push_back(Expect(r.layout, bt, {v, v + 1, v + 2}, {v, v + 1, v + 2}, v + 3));
                want.push_back(Expect(r.layout, bt, {v, v + 2, v + 3}, {v, v + 2, v + 3}, v + 3));
            }
        } else if (r.batch == &fan) {
            for (ULONG i = 0; i < kFaces; ++i)
                want.push_back(Expect(r.layout, bt, {0, i + 1, i + 2}, {0, i + 1, i + 2}, 0));
        } else {
            want = StripFaces(bt, r.layout);
        }
        ExpectDrawnByOwners(want, r.layout);
    }
}

// Another context draws with another program during a pause: here a
// blend (its instruction adds the colour to the pixel; the same pixmap),
// one small triangle
// closed as a render function closes its batch, its packets left open for
// more of its own. The paused batch's later triangles are its own program's
// (a copy): each goes into packets that carry that program, never into the
// other context's, on one rasterizer and on four.
Pauses* gpPausing = nullptr;
N_Context* gpOther = nullptr;
const Batch* gpOtherBatch = nullptr;
BOOL AnotherContextDraws() {
    ++gcPauses;
    gpPausing->DrawAs(gpOther, _NvpRenderXTListFillKZG, *gpOtherBatch);
    return TRUE;
}

TEST_F(Pauses, AnotherContextsProgramStaysItsOwn) {
    constexpr ULONG kFaces = 24, kLayout = 5;
    const ULONG kBlendInstruction = kzuInstr(KZU_OP_ADD, KZU_pixmap0, KZU_rgb0, KZU_pixmap0) | 0x10000000u;
    const std::array<LONG, 3> a{20, 20, 1}, b{460, 20, 2}, c{20, 460, 3}, d{460, 460, 4};
    Batch list;
    for (ULONG t = 0; t < kFaces; ++t)
        for (const auto& v : (t % 2 == 0 ? std::array{a, b, c} : std::array{b, d, c})) list.v.push_back(v);
    list.runs = {{N_RUN_FIRST, kFaces}};
    // The other context's triangle, near the window's corner.
    Batch other;
    other.v = {{4, 4, 1}, {12, 4, 1}, {4, 12, 1}};
    other.runs = {{N_RUN_FIRST, 1}};
    const Prim otherPositions = {Pos(4, 4), Pos(12, 4), Pos(4, 12)};
    for (const BoardModel& m : {kSolo, kQuad}) {
        SCOPED_TRACE(m.name);
        Prepare(m, kLayout);
        N_Context* pOther = Another();
        ASSERT_NE(pOther, nullptr);
        pOther->pHw->pDevice = &dev_;
        ASSERT_NE(_NRefreshQueueMgt(pOther->pHw), nullptr);
        // The other context's program: the same layout, its own pid and the
        // blend's instruction.
        kzRenderProg* prog = pkzProgOf(pOther->pHw->programs[0]);
        kzStartProgram(prog, 0x25 | LoadsOf(kLayout), kLayout);
        kzPlacePid(prog, 0x1234, 0x1234);
        _kzuEmit(prog, kBlendInstruction, "test", __LINE__);
        prog->clipCount = 2;
        prog->clipMin = 0;
        prog->clipMax = 0x0FFF0FFF;
        ASSERT_EQ(kzSerialiseProgram(prog, 1, 1), 1u);
        prog->valid = 1;
        pOther->pHw->batchCount = N_BATCH_PRIMS;
        gpPausing = this;
        gpOther = pOther;
        gpOtherBatch = &other;
        gcPauses = 0;
        N_SetPauseCallback(AnotherContextDraws);
        Draw(_NvpRenderXTListFillKZG, list);
        N_SetPauseCallback(nullptr);
        EXPECT_GE(gcPauses, kFaces / 3);
        const auto packets = Packets();
        int aUnderOther = 0, otherSeen = 0, aSeen = 0;
        for (const auto& queue : packets)
            for (const auto& p : queue)
                for (std::size_t i = 0; i < p.primitives; ++i) {
                    const Prim t = p.primitive(i);
                    const bool bOther = std::equal(otherPositions.begin(), otherPositions.end(), t.end() - 3);
                    const bool bOtherProgram = p.instructions == std::vector<std::uint32_t>{kBlendInstruction};
                    if (bOther) {
                        ++otherSeen;
                        EXPECT_TRUE(bOtherProgram) << "the other context's triangle under the paused program";
                        continue;
                    }
                    ++aSeen;
                    if (bOtherProgram) ++aUnderOther;
                }
        EXPECT_EQ(aUnderOther, 0) << "of " << aSeen << " pieces of the paused batch drawn with the other's program";
        EXPECT_GE(aSeen, static_cast<int>(kFaces)) << "every triangle of the paused batch drawn";
        EXPECT_GE(otherSeen, static_cast<int>(gcPauses)) << "each pause's triangle of the other context drawn";
    }
}

}  // namespace

}  // namespace ring_pieces_test
