// The packet-queue glue: the board's depth word and the rounding, and
// batches reserved, written and closed through the glue on boards of 1, 2
// and 4 rasterizers and a split board, as the board decodes each queue,
// with the optional units switched off for programs that do not need them
// and on again after the batch.
#include <cmath>
#include <limits>

#include "gl/server/lgi/board_fixture.h"
#include "lgi/shared/frame/hwframe.h"

namespace queue_test {

namespace {

using namespace lgi_test;

ULONG Vtx(ULONG x, ULONG y) { return ((y << 16) | (x & 0xFFF)) << 4; }

TEST(QueueNumbers, DepthWordAndFloatForm) {
    struct Case {
        ULONG in, packed, depth16;
    };
    // Only bits 0-19 reach the floating form; the depth word rises with z.
    const Case cases[] = {
        {0x000000, 0x8000, 0x0000}, {0xF00000, 0x8000, 0x8000}, {0x07FFFF, 0x8FFF, 0x03FF},
        {0x080000, 0x9000, 0x0400}, {0xFFFFFF, 0xFFFF, 0xFFFF}, {0xFFC000, 0xE000, 0xE000},
        {0xFFE000, 0xF000, 0xF000}, {0xEFFFFF, 0xFFFF, 0x77FF}, {0xFFF000, 0xF800, 0xF800},
    };
    // Each case checks both conversions of the same input, and streams the input in hex so a
    // failure names it.
    for (const Case& c : cases) {
        EXPECT_EQ(_NPackHwFloat16(c.in), c.packed) << std::hex << c.in;
        EXPECT_EQ(_NDepthWord16(c.in), c.depth16) << std::hex << c.in;
    }
    // Seven leading ones: the mantissa is bits 1-12 of the input.
    EXPECT_EQ(_NPackHwFloat16(0xFE000 | 0x1FFE) & 0xFFF, 0xFFFu);
    // Worked case for the mantissa rule: 0xFE002 >> 1 is 0x7F001, whose low 12 bits are 0x001.
    EXPECT_EQ(_NPackHwFloat16(0xFE002) & 0xFFF, 0x001u);
    ULONG last = 0;
    // The stride 0x1FF is odd, so the sweep lands on varied low bits as it walks the whole 24-bit
    // range and checks that the depth word never falls.
    for (ULONG z = 0; z <= 0xFFFFFF; z += 0x1FF) {
        const ULONG w = _NDepthWord16(z);
        EXPECT_GE(w, last) << std::hex << z;
        last = w;
    }
}

// Halves go to the even neighbour, and that holds for negatives too: -2.5 gives -2 and -1.5 gives
// -2. 2147483520 is the largest float below 2^31, so it still converts exactly.
TEST(QueueNumbers, RoundingToNearestEven) {
    struct Case {
        float in;
        LONG out;
    };
    const Case cases[] = {{2.5f, 2},  {3.5f, 4},   {-2.5f, -2}, {-0.5f, 0},       {0.5f, 0},     {1.5f, 2},
                          {2.49f, 2}, {-2.51f, -3}, {7.0f, 7},  {-2147483648.0f, std::numeric_limits<LONG>::min()},
                          {-1.5f, -2}, {-3.5f, -4}, {-0.25f, 0}, {0.49999997f, 0}, {-1.0000001f, -1},
                          {2147483520.0f, 2147483520}, {-2147483520.0f, -2147483520}};
    for (const Case& c : cases) EXPECT_EQ(_NRoundToInt(c.in), c.out) << c.in;
    // NaN and anything outside the LONG range give 0x80000000, the same bits as LONG's minimum.
    // That is why -2^31, which is in range, and +2^31, which is not, both expect this word.
    const LONG indefinite = static_cast<LONG>(0x80000000u);
    EXPECT_EQ(_NRoundToInt(std::nanf("")), indefinite);
    EXPECT_EQ(_NRoundToInt(3e9f), indefinite);
    EXPECT_EQ(_NRoundToInt(-3e9f), indefinite);
    EXPECT_EQ(_NRoundToInt(2147483648.0f), indefinite);
}

TEST(QueueNumbers, BatchForce) {
    ULONG batch = 0;
    // From a count of zero the call reports a force and leaves the count at 400.
    EXPECT_EQ(_NBatchForce(&batch, 17), 1u);
    EXPECT_EQ(batch, 400u);
    batch = 390;
    EXPECT_EQ(_NBatchForce(&batch, 10), 0u);
    // This call runs on whatever count the call before it left behind. 10 does not force here,
    // while 11 does.
    EXPECT_EQ(_NBatchForce(&batch, 11), 1u);
}

class QueueGlue : public LgiBoardTest, public ::testing::WithParamInterface<BoardModel> {
  protected:
    void SetUp() override {
        LgiBoardTest::SetUp();
        // Each parameter boots its own board model, so every test below runs once per model in
        // kModels.
        Boot(GetParam());
    }
    // Reserves with the image, writes the triangles (each routed by the
    // driver) and closes without a kick.
    void WriteTriangles(const kzProgPacket& img, const std::vector<std::array<ULONG, 3>>& tris, ULONG bForce) {
        // The size asked for is 12 per triangle, matching the three words written for each
        // triangle below. The image is passed both as the packet source and as the header to copy.
        ULONG* p = _NNextQAddrFlushMC(ctx_->pHw, &img, 12 * static_cast<ULONG>(tris.size()), ctx_->pHw,
                                      const_cast<kzProgPacket*>(&img), &ctx_->pHw->batchCount, bForce,
                                      _NCopyPktHeader);
        ASSERT_NE(p, nullptr);
        for (const auto& t : tris) {
            for (ULONG w : t) *p++ = w;
            // The three words are written at p first. kz2CopyPrimOpt then routes them and returns
            // the write position to continue from.
            p = kz2CopyPrimOpt(qm_, p, t[0], t[1], t[2]);
        }
        _NSoftUpdateQAddr(ctx_->pHw, 0, p);
    }
    int Owner(ULONG x, ULONG y) {
        // On a split board, x at or past the first screen's width belongs to the second screen,
        // which is passed to tile_owner as index 1.
        const bool second = qm_->pLayout->bSplitScreen && static_cast<LONG>(x) >= lGLScreenWidth();
        return board_->tile_owner(second ? 1 : 0, static_cast<LONG>(x), static_cast<LONG>(y));
    }
    LONG lGLScreenWidth() { return plGLScreenSize(Pdev())[0]; }
};

TEST_P(QueueGlue, PacketsCarryTheProgramImageAndReachTheTilesOwners) {
    const kzProgPacket img = PolygonImage(0);
    // Triangles inside the tiles of the first and the last rasterizer.
    const ULONG x1 = Queues() > 1 ? 200 : 10;
    const std::vector<std::array<ULONG, 3>> tris = {
        {Vtx(10, 10), Vtx(20, 10), Vtx(10, 20)},
        {Vtx(x1, 10), Vtx(x1 + 10, 10), Vtx(x1, 20)},
        {Vtx(12, 12), Vtx(30, 12), Vtx(12, 30)},
    };
    WriteTriangles(img, tris, 0);
    // Drain hands back the decoded packets indexed by queue, and empties the queues for the next
    // phase.
    const auto decoded = Drain();
    std::vector<std::vector<ULONG>> words(Queues());
    for (ULONG r = 0; r < Queues(); ++r) {
        for (const auto& pkt : decoded[r]) {
            EXPECT_EQ(pkt.command, img.w[0]);
            EXPECT_EQ(pkt.pids, std::vector<std::uint32_t>{0x8000});
            EXPECT_EQ(pkt.instructions, std::vector<std::uint32_t>{0x10360348});
            EXPECT_TRUE(pkt.hasClip);
            // (A split board's queues cut the clip pair to their screen.)
            if (!qm_->pLayout->bSplitScreen) EXPECT_EQ(pkt.clipMax, img.w[5]);
            // Primitive words from all of a queue's packets are joined, so a triangle is found
            // whatever packet carried it.
            words[r].insert(words[r].end(), pkt.primitiveWords.begin(), pkt.primitiveWords.end());
        }
    }
    // Each triangle reaches the owner of its tile, in order.
    for (const auto& t : tris) {
        const int owner = Owner((t[0] >> 4) & 0xFFF, t[0] >> 20);
        const auto& w = words[owner];
        bool found = false;
        // Only offsets that are multiples of three are compared, so a match must start on a
        // triangle boundary.
        for (std::size_t i = 0; i + 3 <= w.size(); i += 3) found = found || (w[i] == t[0] && w[i + 1] == t[1] && w[i + 2] == t[2]);
        EXPECT_TRUE(found) << "rasterizer " << owner;
    }
    // The queue holding tile (10, 10) carries only whole triangles.
    EXPECT_EQ(words[Owner(10, 10)].size() % 3, 0u);
}

TEST_P(QueueGlue, ForcingOpensNewPackets) {
    const kzProgPacket img = PolygonImage(0);
    const std::array<ULONG, 3> t = {Vtx(10, 10), Vtx(20, 10), Vtx(10, 20)};
    WriteTriangles(img, {t}, 0);
    WriteTriangles(img, {t}, 0);
    auto decoded = Drain();
    const int owner = Owner(10, 10);
    // Without force, the second batch extends the packet the first one left open.
    ASSERT_EQ(decoded[owner].size(), 1u) << "the second batch goes on in the open packet";
    EXPECT_EQ(decoded[owner][0].primitives, 2u);

    WriteTriangles(img, {t}, 0);
    WriteTriangles(img, {t}, 1);
    // The earlier Drain emptied the queues, so only this phase's packets are counted.
    decoded = Drain();
    ASSERT_EQ(decoded[owner].size(), 2u) << "a forced batch starts its own packet";
    for (const auto& pkt : decoded[owner]) {
        EXPECT_EQ(pkt.primitives, 1u);
        EXPECT_EQ(pkt.instructions, std::vector<std::uint32_t>{0x10360348});
    }
}

TEST_P(QueueGlue, UnitsOffForTheBatchAndOnAfterIt) {
    for (int r = 0; r < static_cast<int>(Queues()); ++r) ASSERT_EQ(Config(r), VNX_CONFIG_UNITS) << r;
    struct Case {
        ULONG unitA, unitB, off;
    };
    // unitA off maps to 0x10000000 and unitB off to 0x08000000. Both off gives their union
    // 0x18000000, and both needed gives 0.
    const Case cases[] = {{0, 1, 0x10000000}, {1, 0, 0x08000000}, {0, 0, 0x18000000}, {1, 1, 0}};
    const std::array<ULONG, 3> t = {Vtx(10, 10), Vtx(20, 10), Vtx(10, 20)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.off);
        const kzProgPacket img = PolygonImage(0, c.unitA, c.unitB);
        ULONG* p = _NNextQAddrFlushMC(ctx_->pHw, &img, 12, ctx_->pHw, const_cast<kzProgPacket*>(&img),
                                      &ctx_->pHw->batchCount, 0, _NCopyPktHeader);
        ASSERT_NE(p, nullptr);
        // The units are switched off at reservation time, before any word of the batch is written.
        EXPECT_EQ(qm_->fDisabled, c.off);
        for (int r = 0; r < static_cast<int>(Queues()); ++r) EXPECT_EQ(Config(r), VNX_CONFIG_UNITS & ~c.off) << r;
        for (ULONG w : t) *p++ = w;
        p = kz2CopyPrimOpt(qm_, p, t[0], t[1], t[2]);
        // The full update clears the pending-update mark and records in fReenable the bits to
        // switch back on. The following Drain restores the full configuration.
        _NUpdateQAddr(ctx_->pHw);
        EXPECT_EQ(gNPendingUpdate, 0u);
        EXPECT_EQ(qm_->fReenable, c.off);
        Drain();
        EXPECT_EQ(qm_->fDisabled, 0u);
        for (int r = 0; r < static_cast<int>(Queues()); ++r) EXPECT_EQ(Config(r), VNX_CONFIG_UNITS) << r;
    }
}

TEST_P(QueueGlue, FreshPacketReservationReadsBothPrograms) {
    // The unit stays on only when the programs of both slots need it.
    pkzProgOf(ctx_->pHw->programs[0])->image = PolygonImage(0, 1, 1);
    // Slot 1 does not need unitB, so only unitB goes off: fDisabled is 0x08000000 and each queue's
    // configuration keeps just 0x10000000.
    pkzProgOf(ctx_->pHw->programs[1])->image = PolygonImage(0, 1, 0);
    // A fresh reservation resets the caller's count to 400 whatever it held.
    ULONG batch = 7;
    ULONG* p = _NNextQAddrMC(ctx_->pHw, 0, &batch, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(batch, 400u);
    EXPECT_EQ(qm_->fDisabled, 0x08000000u);
    for (int r = 0; r < static_cast<int>(Queues()); ++r) EXPECT_EQ(Config(r), 0x10000000u) << r;
    // The caller writes its own prefix into every queue.
    for (ULONG i = 0; i < Queues(); ++i) qm_[i].pPacket[0] = 0x02100025u;
    *p++ = 0x8000;
    *p++ = 0x10360348;
    *p++ = 0;
    *p++ = (0xFFFu << 16) | 0xFFFu;
    for (ULONG w : {Vtx(1, 1), Vtx(5, 1), Vtx(1, 5)}) *p++ = w;
    p = kz2CopyPrimOpt(qm_, p, Vtx(1, 1), Vtx(5, 1), Vtx(1, 5));
    _NUpdateQAddr(ctx_->pHw);
    const auto decoded = Drain();
    // at(0) fails the test cleanly if the owner's queue received no packet.
    EXPECT_EQ(decoded[Owner(1, 1)].at(0).primitiveWords,
              (std::vector<std::uint32_t>{Vtx(1, 1), Vtx(5, 1), Vtx(1, 5)}));
    for (int r = 0; r < static_cast<int>(Queues()); ++r) EXPECT_EQ(Config(r), VNX_CONFIG_UNITS) << r;
}

// The open-packet check reads what the driver's flush thread rewrites when
// it hands the packets over: it holds the thread off before it reads, as
// the reservation after it does.
TEST_P(QueueGlue, PacketCheckHoldsTheFlushThreadOff) {
    const kzProgPacket img = PolygonImage(0xF000);
    WriteTriangles(img, {{Vtx(10, 10), Vtx(20, 10), Vtx(10, 20)}}, 1);
    _NUpdateQAddr(ctx_->pHw);
    // The forced batch plus a full update leave fAutoFlush at 1. The packet check must drop it to
    // 0 and mark the thread idle before it reads.
    ASSERT_EQ(qm_->fAutoFlush.load(), 1u) << "the update lets the thread in";
    const ULONG extras[1] = {0};
    _NHwPacketCarries(ctx_->pHw, &img, extras, 1);
    EXPECT_EQ(qm_->fAutoFlush.load(), 0u);
    EXPECT_EQ(qm_->fIdle.load(), 1u);
}

// BoardModelName gives each instantiation a readable name for the model it runs on.
INSTANTIATE_TEST_SUITE_P(Boards, QueueGlue, ::testing::ValuesIn(kModels), BoardModelName);

class QueueGlueSolo : public LgiBoardTest {
  protected:
    void SetUp() override {
        LgiBoardTest::SetUp();
        Boot(kSolo);
    }
};

TEST_F(QueueGlueSolo, ReservationWithoutUpdateIsReportedOnce) {
    const kzProgPacket img = PolygonImage(0);
    auto reserve = [&] {
        return _NNextQAddrFlushMC(ctx_->pHw, &img, 12, ctx_->pHw, const_cast<kzProgPacket*>(&img),
                                  &ctx_->pHw->batchCount, 0, _NCopyPktHeader);
    };
    // The first reservation has nothing outstanding, so the debug log stays empty.
    reserve();
    EXPECT_EQ(vnx::debug::peek(), "");
    reserve();
    // take consumes the message, so the later check sees only text produced after this point.
    EXPECT_EQ(vnx::debug::take(), N_PENDING_UPDATE_TEXT);
    _NSoftUpdateQAddr(ctx_->pHw);
    reserve();
    ULONG batch = 0;
    _NNextQAddrMC(ctx_->pHw, 0, &batch, 16);
    EXPECT_EQ(vnx::debug::take(), N_PENDING_UPDATE_TEXT);
    // Closes the reservation still open before teardown.
    _NUpdateQAddr(ctx_->pHw);
}

TEST_F(QueueGlueSolo, FinishLeavesTheStreamEndAndRoom) {
    ULONG* pReset = nullptr;
    ULONG room = 0;
    // The flush reports the stream end as the reset point and 1023 as the room left.
    _NFlushQ(ctx_->pHw, &pReset, &room);
    EXPECT_EQ(room, 1023u);
    EXPECT_EQ(pReset, qm_->pStreamEnd);
    // The finish of the layer fills the hardware record's words.
    N_Finish();
    EXPECT_EQ(ctx_->pHw->pStreamReset, qm_->pStreamEnd);
    EXPECT_EQ(ctx_->pHw->batchCount, 1023u);
}

TEST_F(LgiTest, GlueWithoutABoardWritesNothing) {
    const kzProgPacket img = PolygonImage(0, 0, 0);
    // With no board, both reservations return null, even when the count and the force pointers are
    // null.
    EXPECT_EQ(_NNextQAddrFlushMC(ctx_->pHw, &img, 12, nullptr, nullptr, nullptr, 1, _NCopyPktHeader), nullptr);
    ULONG batch = 0;
    EXPECT_EQ(_NNextQAddrMC(ctx_->pHw, 0, &batch, 12), nullptr);
    _NUpdateQAddr(ctx_->pHw);
    _NSoftUpdateQAddr(ctx_->pHw);
    // With nothing reserved, the updates leave no pending mark and create no queue manager.
    EXPECT_EQ(gNPendingUpdate, 0u);
    EXPECT_EQ(ctx_->pHw->qm, nullptr);
}

}  // namespace

}  // namespace queue_test
