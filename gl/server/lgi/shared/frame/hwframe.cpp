// The shared frame of the hardware render functions (hwframe.h).
#include "hwframe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "shared/records/program.h"
#include "kzuinstr.h"
#include "device.h"
#include "strips.h"

// Resets the whole frame to its member defaults before filling it. Without a device the frame
// keeps those defaults: whole-pixel positions, depth words as given, no y offset and no known
// strip tile.
void _NHwFrameBegin(N_Context* pctx, N_HwFrame* f) {
    N_HwRecord* phw = pctx->pHw;
    *f = N_HwFrame{};
    f->phw = phw;
    GLSRVDEVICE* pDevice = phw->pDevice;
    f->bound = _NWindowBound(pctx);
    if (pDevice == nullptr) return;
    f->bPrecise = _NModelImprecision(pDevice) != 0;
    f->bDepth16 = _NDepthBits(pDevice) < 24;
    // The lower image (second half of a stereo pair) lies one drawing area
    // further down; its height is in pixels and the coordinates may be in
    // sixteenths.
    if (pctx->secondHalf != 0 || pctx->rightEye != 0)
        f->yOffset = static_cast<ULONG>(_NSurfaceHeight(pDevice)) * (f->bPrecise ? 16u : 1u);
}

// The queue manager is read only after a reservation has set it in the hardware record, so this
// follows _NHwReserve. A layout that reports 0 queues counts as 1, which sends routing down the
// single-queue path.
bool _NHwFrameQueues(N_HwFrame* f) {
    f->qm = f->phw->qm;
    if (f->qm == nullptr || f->qm->pLayout == nullptr || f->qm->pqCurrent == nullptr) return false;
    f->cQueues = std::max<ULONG>(f->qm->pLayout->cQueues, 1);
    f->bSplit = f->qm->pLayout->bSplitScreen != 0;
    return true;
}

ULONG _NHwAlpha(const ULONG* colour) {
    float a;
    // The alpha float sits in word 1 of the colour record as raw bits; memcpy reads it as a float
    // without breaking aliasing rules.
    std::memcpy(&a, &colour[1], sizeof a);
    return _NAlpha9(a);
}

namespace {

// The layout of a triangle row: its words, the per-packet words, and
// whether it is the plain form ([C3] [Z3] P3 and nothing else).
constexpr N_TriLayout TriLayoutOf(const kzPrimWordsRow* row, ULONG dataAttr) {
    // A row is plain only when its non-empty groups are all three-word groups of strictly rising
    // kind (colour, depth, position, each at most once) and the last is the position group. For
    // example, C3 Z3 P3 moves next through 0, 1, 2 and sets both flags; C3 P3 Z3 fails at Z3
    // because 1 < next (3); C3 C3 P3 fails at the second C3.
    N_TriLayout l;
    l.row = row;
    l.dataAttr = dataAttr;
    l.words = kzPrimWordCount(*row);
    const kzLayout m = kzLayoutOf(dataAttr);
    l.packetColour = m.colourIn(KZ_CF_PACKET);
    l.packetAlpha = m.alphaIn(KZ_CF_PACKET);
    l.packetWords = (l.packetColour ? 1u : 0u) + (l.packetAlpha ? 1u : 0u);
    ULONG next = 0;  // the first kind a group may still be, in C, Z, P order
    bool bPlain = true, bPositions = false;
    for (const kzPrimWordGroup& g : row->groups) {
        if (g.count == 0) continue;
        // Any other kind, such as alpha, gets order 3 and so always makes the row not plain.
        const ULONG order = g.kind == KZ_PW_COLOUR ? 0 : g.kind == KZ_PW_DEPTH ? 1 : g.kind == KZ_PW_POSITION ? 2 : 3;
        // bPositions is still true from the last group only when a group follows the positions,
        // which plain rows forbid.
        if (g.count != 3 || order == 3 || order < next || bPositions) {
            bPlain = false;
            break;
        }
        next = order + 1;
        l.plainColour = l.plainColour || order == 0;
        l.plainDepth = l.plainDepth || order == 1;
        bPositions = order == 2;
    }
    l.bPlain = bPlain && bPositions;
    // Clears the flags so that a walked row never reports plain colour or depth groups seen before
    // the break.
    if (!l.bPlain) l.plainColour = l.plainDepth = false;
    return l;
}

// The layouts of the triangle codes, made once at compile time: a render
// function asks for its layout at every call. Every triangle row's code is
// below kTriCodes.
constexpr ULONG kTriCodes = 32;
// Checked at compile time, so a triangle row added with a code of 32 or more stops the build.
static_assert([] {
    for (const kzPrimWordsRow& r : kzPrimWordRows)
        if (r.programClass == N_TRIANGLE_CLASS && r.dataAttr >= kTriCodes) return false;
    return true;
}(), "a triangle layout code past the table");
// Codes that have no row keep the default layout, whose row is null; _NTriLayoutOf reports these
// as absent.
constexpr auto kTriLayouts = [] {
    std::array<N_TriLayout, kTriCodes> a{};
    // By the rows' index: a test of the row pointer against null is no
    // constant expression where the sanitizers check pointers.
    for (ULONG d = 0; d < kTriCodes; ++d) {
        const std::size_t i = kzPrimWordsIndex(N_TRIANGLE_CLASS, d);
        // An index past the row table means no row for this code.
        if (i < std::size(kzPrimWordRows)) a[d] = TriLayoutOf(&kzPrimWordRows[i], d);
    }
    return a;
}();
static_assert(kTriLayouts[12].bPlain && kTriLayouts[12].plainColour && kTriLayouts[12].plainDepth,
              "layout 12 is colours, depths and positions");
static_assert(!kTriLayouts[13].bPlain, "layout 13 carries alphas");

}  // namespace

bool _NTriLayoutOf(ULONG dataAttr, N_TriLayout* out) {
    // Checks the bound first, so a code of 32 or more never indexes the table.
    if (dataAttr >= kTriCodes || kTriLayouts[dataAttr].row == nullptr) return false;
    *out = kTriLayouts[dataAttr];
    return true;
}

// out needs room for two words. The colour word comes before the alpha word, the same order the
// fill callback places them in the packet.
ULONG _NPacketWords(const N_TriLayout& l, const ULONG* colour, ULONG* out) {
    ULONG n = 0;
    if (l.packetColour) out[n++] = colour[0];
    if (l.packetAlpha) out[n++] = _NHwAlpha(colour);
    return n;
}

// Plain rows go straight to three colour words, three depth words and three positions, in that
// order. Other rows are walked group by group. A one-word group takes the provoking record's
// colour word, or its alpha for any other kind. Groups of any count other than 1 or 3 write
// nothing.
ULONG* _NHwWriteTriangleAt(const N_HwFrame& f, const N_TriLayout& l, ULONG* p, const N_TriVertex (&v)[3],
                           const ULONG* provoking, const ULONG (&pos)[3]) {
    if (l.bPlain) {
        if (l.plainColour) {
            for (ULONG j = 0; j < 3; ++j) p[j] = v[j].colour[0];
            p += 3;
        }
        if (l.plainDepth) {
            for (ULONG j = 0; j < 3; ++j) p[j] = _NHwDepth(f, v[j].win);
            p += 3;
        }
        for (ULONG j = 0; j < 3; ++j) p[j] = pos[j];
        return p + 3;
    }
    for (const kzPrimWordGroup& g : l.row->groups) {
        if (g.count == 1) {
            *p++ = g.kind == KZ_PW_COLOUR ? provoking[0] : _NHwAlpha(provoking);
            continue;
        }
        if (g.count != 3) continue;
        for (ULONG j = 0; j < 3; ++j) {
            switch (g.kind) {
            case KZ_PW_COLOUR: *p++ = v[j].colour[0]; break;
            case KZ_PW_ALPHA: *p++ = _NHwAlpha(v[j].colour); break;
            case KZ_PW_DEPTH: *p++ = _NHwDepth(f, v[j].win); break;
            // Any three-word group kind other than colour, alpha or depth is written as the
            // positions.
            default: *p++ = pos[j]; break;
            }
        }
    }
    return p;
}

// Every path counts the triangle first. One queue keeps the words where they were written. A split
// board hands over to kz2CopyPrimMulScreen with the one-tile test. A triangle that spans tiles, or
// any triangle before the packet has reached every queue, goes to kz2CopyPrimOpt.
ULONG* _NHwRouteTriangle(N_HwFrame& f, ULONG* p, ULONG a, ULONG b, ULONG c) {
    _NCountTriangle(f.bound, a, b, c);
    KZ2QUEUEMGT qm = f.qm;
    if (f.cQueues == 1) return _NHwInOnlyQueue(qm, p);
    // One tile when the three packed positions agree in every N_TILE_BITS bit.
    const bool bOneTile = ((a ^ b) & N_TILE_BITS) == 0 && ((a ^ c) & N_TILE_BITS) == 0;
    if (f.bSplit) return kz2CopyPrimMulScreen(qm, p, a, bOneTile);
    if (bOneTile && qm->cPrims != 0) {
        // Within one tile once the packet reached every queue: straight to
        // the tile's owner.
        KZ2QUEUE* rec = qm + qm->abTileQueue[KZ2_TILE_OF(a)];
        ++rec->cPrims;
        if (rec == qm->pqCurrent) {
            rec->pWrite = rec->pMark = p;
            return p;
        }
        // Copies the primitive into the owner queue, which then becomes current. The next
        // primitive is written at its write pointer, and the mark is set there.
        kz2CopyPrimN(qm, p, rec);
        qm->pqCurrent = rec;
        p = rec->pWrite;
        rec->pMark = p;
        return p;
    }
    return kz2CopyPrimOpt(qm, p, a, b, c);
}

// The batch word is the largest per-queue primitive count. For example, counts of 3, 7 and 2 give
// 7. The soft update then takes p as the end of the words.
void _NHwSoftClose(N_HwFrame& f, ULONG* p) {
    ULONG most = 0;
    for (ULONG q = 0; q < f.cQueues; ++q) most = std::max(most, f.qm[q].cPrims);
    f.phw->batchCount = most;
    _NSoftUpdateQAddr(f.phw, 0, p);
}

// Counts, at 4 bytes a word, the words _NHwWriteHead writes in the same order: pids, instructions,
// 2 clip words, the format's constants, 1 extra word, and the trailing words. The per-packet
// colour words are left out.
ULONG _NHwHeadBytes(const kzRenderProg* prog) {
    const ULONG fmt = prog->header & KZU_HDR_CONSTANTS_MASK;
    return 4 * (prog->pidCount + prog->instrCount + (prog->clipCount != 0 ? 2 : 0) + kzuConstantsInPacket(fmt) +
                (prog->extraFlag != 0 ? 1 : 0) + prog->trailingCount);
}

ULONG* _NHwWriteHead(const N_HwFrame& f, const kzRenderProg* prog, ULONG* p, const ULONG* extras, ULONG nExtra) {
    // Each queue's open packet gets the header word; the rest of the head is written once, at p.
    for (ULONG q = 0; q < f.cQueues; ++q) f.qm[q].pPacket[0] = prog->header;
    const ULONG fmt = prog->header & KZU_HDR_CONSTANTS_MASK;
    // The pid, instruction and trailing copies are capped at the room of their source arrays,
    // whatever the counts say.
    p = std::copy_n(prog->pids, std::min<ULONG>(prog->pidCount, std::size(prog->pids)), p);
    p = std::copy_n(prog->instr, std::min<ULONG>(prog->instrCount, KZ_INSTR_ROOM), p);
    if (prog->clipCount != 0) {
        *p++ = prog->clipMin;
        *p++ = prog->clipMax;
    }
    p = std::copy_n(prog->constants, kzuConstantsInPacket(fmt), p);
    if (prog->extraFlag != 0) *p++ = prog->extraWord;
    p = std::copy_n(extras, nExtra, p);
    return std::copy_n(prog->trailing, std::min<ULONG>(prog->trailingCount, KZ_TRAILING_ROOM), p);
}

// At most 2 extra words are taken. The total word count is capped at KZ_IMG_WORDS, and an extra
// whose place falls past that cap is dropped. For example, with an image of 6 head words, 2 extras
// and the prim-words place at 4, it copies 8 words, overwrites words 4 and 5 with the extras, and
// answers 32 bytes.
ULONG _NCopyPktHeaderExtra(PVOID pvPair, ULONG* pPacket, PVOID pvExtras, PVOID pvCount) {
    const auto* pair = static_cast<const N_HwImagePair*>(pvPair);
    const auto* extras = static_cast<const ULONG*>(pvExtras);
    const ULONG nExtra = std::min<ULONG>(*static_cast<const ULONG*>(pvCount), 2);
    const kzProgPacket& img = *pair->pImage;
    // The head, and the place of the per-packet words, are taken as the
    // image's at most.
    const ULONG n = std::min<ULONG>(img.w[KZ_IMG_WORDS] + nExtra, KZ_IMG_WORDS);
    std::memcpy(pPacket, img.w, n * sizeof(ULONG));
    const ULONG at = img.w[KZ_IMG_PRIM_WORDS];
    for (ULONG i = 0; i < nExtra && at + i < n; ++i) pPacket[at + i] = extras[i];
    return n * sizeof(ULONG);
}

// Answers false, leaving the caller to force new packets, when there is no manager or open packet,
// when the head would not fit, when the extras would lie past it, or when the open packet's prefix
// length differs.
bool _NHwPacketCarries(N_HwRecord* phw, const kzProgPacket* pImage, const ULONG* extras, ULONG nExtra) {
    KZ2QUEUEMGT qm = _NRefreshQueueMgt(phw);
    if (qm == nullptr) return false;
    // The flush thread's hand-over rewrites the open packet: it is kept out
    // from here on, as the reservation that follows keeps it out anyway.
    kz2HoldQueues(qm);
    if (qm->pPacket == nullptr) return false;
    const ULONG n = pImage->w[KZ_IMG_WORDS] + nExtra, at = pImage->w[KZ_IMG_PRIM_WORDS];
    if (n > KZ_IMG_WORDS || at + nExtra > n || qm->cbPrefix != n * sizeof(ULONG)) return false;
    // The head as _NCopyPktHeaderExtra wrote it, word for word: the header
    // word alone does not tell programs apart (another program of the same
    // class and loads differs in its pids, instructions or constants). The
    // control word is the queue's; a board of two screens cuts the clip pair
    // of every packet it closes to its screen.
    const ULONG cmd = pImage->w[KZ_IMG_HEADER];
    const bool bClipCut = qm->pLayout != nullptr && qm->pLayout->bSplitScreen != 0 && (cmd & KZ2_PKT_CLIP) != 0;
    // With split screens and a clip pair, the pair follows the two leading words, the pids and the
    // instructions. For example, 1 pid and 3 instructions put it at words 6 and 7, which the check
    // then skips.
    const ULONG clipAt = bClipCut ? 2 + KZ2_PKT_PID_COUNT(cmd) + KZ2_PKT_INSTR_COUNT(cmd) : n;
    for (ULONG i = 0; i < n; ++i) {
        if (i == KZ_IMG_CONTROL || (i >= clipAt && i < clipAt + 2)) continue;
        // Within the extras' place the expected word is the extra; elsewhere it is the image's.
        const ULONG want = i >= at && i < at + nExtra ? extras[i - at] : pImage->w[i];
        if (qm->pPacket[i] != want) return false;
    }
    return true;
}

// Separate triangles take 3 vertices a face, so a strip of cVerts vertices needs cVerts / 3 faces
// from the list's runs. For example, with one run of 4 faces and strips of 6 and 9 vertices, strip
// 0 gets a run of 2 faces, and strip 1 gets the remaining 2 plus 1 from the next run. Each strip's
// window positions and colour records start at the same vertex index.
void _NHwEachStrip(N_Context* pctx, N_Pipe* pipe, N_StageFn pfn) {
    CommonPipeData& c = *pipe->pCommonPipeData;
    const CommonPipeData saved = c;
    const ULONG* counts = c.pStripCounts;
    const ULONG cStrips = c.stripCount;
    // The strip's runs with their closing word: at most one a run word of the
    // list (no allocation while drawing).
    ULONG runs[N_FACE_RUN_WORDS + 1];
    ULONG cRuns = 0;
    const ULONG* allRuns = saved.pFaceRuns;
    // left holds the faces still unused in the current run; it stays 0 when the batch has no
    // counts or no runs.
    ULONG run = 0, left = counts != nullptr && allRuns != nullptr ? _NRunFaces(allRuns[0]) : 0;
    ULONG vertex = 0;
    for (ULONG s = 0; s < cStrips && counts != nullptr; ++s) {
        const ULONG cVerts = counts[s];
        // Checks the strip's size and that it stays within the batch before any of its vertices
        // are read.
        if (cVerts > N_BATCH_POINTS || vertex + cVerts > saved.stripVertexCount) {
            DbgPrint("_NBreakUpListOfStrips: bogus nVerts (%d)???\n", static_cast<int>(cVerts));
            break;
        }
        // The strip's own runs: its triangles taken from the list's runs,
        // a run that goes on into the next strip cut at the strip's end.
        cRuns = 0;
        ULONG faces = cVerts / 3;
        while (faces > 0 && run < N_FACE_RUN_WORDS && left > 0) {
            const ULONG take = std::min(faces, left);
            runs[cRuns++] = N_FACE_RUN(_NRunCode(allRuns[run]), take);
            faces -= take;
            left -= take;
            if (left == 0 && ++run < N_FACE_RUN_WORDS) left = _NRunFaces(allRuns[run]);
        }
        // Faces remain when the list reached a zero-count run or its end before this strip was
        // covered.
        if (faces != 0) {
            DbgPrint("_NBreakUpListOfStrips: bogus nVerts (%d)???\n", static_cast<int>(cVerts));
            break;
        }
        // The closing word has a face count of 0, which ends the run list for the fit checks.
        runs[cRuns++] = N_FACE_RUN(N_RUN_FIRST, 0);
        _NNarrowToStrip(c, saved, s, runs, vertex, vertex);
        pfn(pctx, pipe);
        vertex += cVerts;
    }
    // The batch is put back even after a break, so later stages see the whole batch.
    _NRestoreStripFields(c, saved);
}

void _NNarrowToStrip(CommonPipeData& c, const CommonPipeData& saved, ULONG s, ULONG* runs, ULONG vertex,
                     ULONG record) {
    c.stripCount = 1;
    c.pStripCounts = &saved.pStripCounts[s];
    c.stripVertexCount = saved.pStripCounts[s];
    c.pFaceRuns = runs;
    // Window positions take 3 words a vertex and colour records 5 words each; the size_t widening
    // keeps the products from wrapping in ULONG.
    c.pWindow = saved.pWindow + 3 * std::size_t{vertex};
    c.pHwVertices = saved.pHwVertices + N_COLOUR_RECORD_WORDS * std::size_t{record};
    c.pEdgeWords = saved.pEdgeWords != nullptr ? saved.pEdgeWords + vertex : nullptr;
}

void _NRestoreStripFields(CommonPipeData& c, const CommonPipeData& saved) {
    c.stripCount = saved.stripCount;
    c.pStripCounts = saved.pStripCounts;
    c.stripVertexCount = saved.stripVertexCount;
    c.pFaceRuns = saved.pFaceRuns;
    c.pWindow = saved.pWindow;
    c.pHwVertices = saved.pHwVertices;
    // Also restores pTexWork and pClipPos, which _NNarrowToStrip leaves alone but other narrowing
    // passes change.
    c.pTexWork = saved.pTexWork;
    c.pClipPos = saved.pClipPos;
    c.pEdgeWords = saved.pEdgeWords;
}

bool _NFaceRunsFit(const CommonPipeData& c, ULONG cMaxFaces, ULONG recordsPerFace, ULONG recordsPerRun,
                   ULONG* pDrawn) {
    *pDrawn = 0;
    if (c.pFaceRuns == nullptr || c.pWindow == nullptr || c.pHwVertices == nullptr) return false;
    // 64-bit sums cannot wrap before they are compared with the limits.
    std::uint64_t faces = 0, records = 0, drawn = 0;
    for (ULONG i = 0; i < N_FACE_RUN_WORDS; ++i) {
        const ULONG count = _NRunFaces(c.pFaceRuns[i]);
        // A run with a count of 0 ends the list. For example, a skipped run of 3 faces, then a
        // drawn run of 2 faces, then 0, with 3 records a face and 1 a run: records = 10 + 7 = 17,
        // and drawn = 2.
        if (count == 0) {
            *pDrawn = static_cast<ULONG>(drawn);
            return true;
        }
        faces += count;
        records += std::uint64_t{count} * recordsPerFace + recordsPerRun;
        if (faces > cMaxFaces || records > N_COLOUR_ENTRIES) return false;
        if (_NRunCode(c.pFaceRuns[i]) != N_RUN_SKIP) drawn += count;
    }
    return false;  // no end within the list's room
}

bool _NStripRunsFit(const CommonPipeData& c) {
    const ULONG cVertices = c.stripVertexCount, cStrips = c.stripCount;
    if (c.pStripCounts == nullptr || c.pFaceRuns == nullptr || c.pWindow == nullptr || c.pHwVertices == nullptr ||
        cVertices > N_BATCH_POINTS)
        return false;
    ULONG strip = 0;
    std::uint64_t first = 0, records = 0;
    // The check is true once past the last strip. Otherwise the strip's vertices, counted from
    // first, must end within the batch's vertex count.
    auto stripFits = [&] { return strip >= cStrips || first + c.pStripCounts[strip] <= cVertices; };
    if (!stripFits()) return false;
    ULONG facesLeft = _NStripFaces(c.pStripCounts[0]);
    for (ULONG i = 0; i < N_FACE_RUN_WORDS; ++i) {
        const ULONG count = _NRunFaces(c.pFaceRuns[i]);
        if (count == 0) return true;
        // A run must end inside the current strip; a run that crosses a strip boundary fails.
        if (strip >= cStrips || count > facesLeft) return false;
        records += count + 2;
        if (records > N_COLOUR_ENTRIES) return false;
        facesLeft -= count;
        // A strip fully covered moves first past its vertices; the next strip must fit before its
        // faces are taken.
        if (facesLeft == 0) {
            first += c.pStripCounts[strip++];
            if (!stripFits()) return false;
            facesLeft = strip < cStrips ? _NStripFaces(c.pStripCounts[strip]) : 0;
        }
    }
    return false;
}

ULONG _NHwReserveHeadBytes(const kzRenderProg* prog, ULONG nExtra) {
    // The image's word count is capped, as in _NCopyPktHeaderExtra, so the reservation covers what
    // that callback writes.
    return 4 * (std::min<ULONG>(prog->image.w[KZ_IMG_WORDS], KZ_IMG_WORDS) + nExtra);
}

ULONG _NHwPiecePrims(N_HwRecord* phw, ULONG cbHead, ULONG cbPrim, ULONG n) {
    const ULONG limit = _NQueueRoomLimit(phw);
    // A limit of 0, meaning no board, or a primitive of 0 bytes takes all n.
    if (limit == 0 || cbPrim == 0) return n;
    // For example, a limit of 4096 with a 64-byte head and 36-byte primitives fits 4032 / 36 = 112
    // primitives. A head that fills the limit still yields 1.
    const ULONG fit = limit > cbHead ? (limit - cbHead) / cbPrim : 0;
    return std::min(n, std::max<ULONG>(fit, 1));
}

ULONG* _NHwReserve(N_HwFrame& f, const kzRenderProg* prog, ULONG cbRoom, ULONG nPrims, const ULONG* extras,
                   ULONG nExtra) {
    N_HwRecord* phw = f.phw;
    const kzProgPacket* pImage = &prog->image;
    // The head may be written into new packets: room for it too.
    cbRoom += _NHwReserveHeadBytes(prog, nExtra);
    // bForce comes from the batch word and the primitive count; it is raised below when the open
    // packet's words differ.
    ULONG bForce = _NBatchForce(&phw->batchCount, nPrims);
    if (nExtra == 0) {
        return _NNextQAddrFlushMC(phw, pImage, cbRoom, phw, const_cast<kzProgPacket*>(pImage), &phw->batchCount,
                                  bForce, _NCopyPktHeader);
    }
    // A packet that carries another colour must not take these primitives.
    if (!_NHwPacketCarries(phw, pImage, extras, nExtra)) bForce = 1;
    N_HwImagePair pair{phw, pImage};
    // The second word is 0 when only one extra is given; count tells the callback how many to
    // place.
    ULONG words[2] = {extras[0], nExtra > 1 ? extras[1] : 0};
    ULONG count = nExtra;
    return _NNextQAddrFlushMC(phw, pImage, cbRoom, &pair, words, &count, bForce, _NCopyPktHeaderExtra);
}

kzRenderProg* _NHwPipeProgram(N_Context* pctx, N_Pipe* pipe) {
    // A pipe whose pBack points to itself is the back pipe, slot 1; all others use slot 0.
    return pkzProgOf(pctx->pHw->programs[pipe->pBack == pipe ? 1 : 0]);
}

ULONG _NHwSoftwareSlot(const N_Pipe* pipe) { return pipe->pBack == pipe ? 1 : 2; }

kzRenderProg* _NHwSoftwareProgram(N_Context* pctx, const N_Pipe* pipe) {
    return pkzProgOf(pctx->pHw->programs[_NHwSoftwareSlot(pipe)]);
}

bool _NHwAtSamplePoints(const double (&x)[3], const double (&y)[3], const LONG (&X)[3], const LONG (&Y)[3],
                        double half, double (*f)[3], const double* slack, ULONG n) {
    // det is the doubled signed area of (x, y). It is the divisor of Cramer's rule for each
    // plane's gradients, dx and dy.
    const double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (det == 0.0 || !std::isfinite(det)) return false;
    constexpr ULONG kMax = 4;
    if (n > kMax) return false;
    // Results go to out first and are copied back only after all n planes pass, so a false answer
    // leaves f unchanged.
    double out[kMax][3];
    for (ULONG k = 0; k < n; ++k) {
        const double* v = f[k];
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) return false;
        // For example, x = (0, 10, 0), y = (0, 0, 10) and v = (0, 10, 0) give det = 100, dx = 1
        // and dy = 0. With X = x, Y = y and half = 0.5, the corners get 0.5, 10.5 and 0.5.
        const double dx = ((v[1] - v[0]) * (y[2] - y[0]) - (v[2] - v[0]) * (y[1] - y[0])) / det;
        const double dy = ((v[2] - v[0]) * (x[1] - x[0]) - (v[1] - v[0]) * (x[2] - x[0])) / det;
        const double span = std::max({v[0], v[1], v[2]}) - std::min({v[0], v[1], v[2]}) + slack[k];
        for (ULONG i = 0; i < 3; ++i) {
            out[k][i] = v[0] + dx * (X[i] + half - x[0]) + dy * (Y[i] + half - y[0]);
            // The negated test also rejects NaN results.
            if (!(std::fabs(out[k][i] - v[i]) <= span)) return false;
        }
    }
    for (ULONG k = 0; k < n; ++k) std::copy(out[k], out[k] + 3, f[k]);
    return true;
}

bool _NHwExactPosition(const float* clip, const LONG* win, double* px, double* py) {
    const double w = clip[3];
    if (w == 0.0 || !std::isfinite(w)) return false;
    *px = clip[0] / w, *py = clip[1] / w;
    return std::fabs(*px - win[0]) < 1.001 && std::fabs(*py - win[1]) < 1.001;
}
