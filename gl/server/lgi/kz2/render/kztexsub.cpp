// Subdivision of textured triangles (kztritex.h): an edge longer on the
// screen than its limit is cut at its midpoint, the limit shrinking as q
// changes more along the edge. A triangle and a quadrilateral subdivider
// call each other; the renderer of each pair calls only its own pair.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "kztritex.h"
#include "shared/frame/device.h"

namespace {

// The deepest nesting on the two-program path, which cuts edges for the
// level choice as well. There every cut is decided by the edge alone (its
// length and q-measure, the level choice along it), never by the depth, so
// that two pieces sharing an edge cut it alike; each cut halves an edge
// longer than a few pixels, which ends the cutting first on any screen,
// and this cap ends it whatever the coordinates.
constexpr LONG kTwoProgramDepthCap = 32;

// A pixel in sixteenths, and the shortest edge the level choice cuts (in
// sixteenths): four pixels. Cut to whole sixteenths, a midpoint falls off
// its edge by up to half a sixteenth, which, on an edge cut again and
// again beside another edge at a small angle, may put it past that edge
// (a piece folded over its neighbour); a piece left across a change of the
// choice is drawn a sample point at a time instead (Emit).
constexpr LONG kPixel = 16;
constexpr LONG kLevelCut = 4 * kPixel;

LONG lHalfSum(LONG a, LONG b) { return static_cast<LONG>((std::int64_t{a} + b) >> 1); }

// The edge's limit by its q-measure, compared by bit pattern: a measure
// with its sign bit set counts as below 0.07.
LONG lLimit(float measure, bool bPrecise) {
    const std::int32_t bits = std::bit_cast<std::int32_t>(measure);
    const LONG limit = bits < 0x3D8F5C29 ? 60 : bits < 0x3E19999A ? 30 : 8;
    return bPrecise ? 16 * limit : limit;
}

struct Saved {
    LONG len;
    float measure;
};

// The piece a split works in, as its sub-pieces see it: its corners, the
// midpoints of the edges it cuts (null where it keeps one), which of its
// edges the level choice leaves whole, whether it is a sliver, and the
// pieces it is cut into (each a sliver or not).
//
// The level choice cuts an edge by the edge alone, so that the pieces on
// either side of it cut it alike. In a sliver (a piece thinner than a
// quarter of a pixel across its longest edge) a cut need not shrink the
// pieces: the midpoints, cut to whole sixteenths, fall off their edges by
// up to half a sixteenth, and the pieces of a sliver, or beside one, may
// repeat the corners of a piece they lie in. The level choice leaves whole
// an edge a split makes inside a sliver or beside one (seen by the split's
// own pieces alone, which all know it so), and the halves of such an edge;
// it goes on cutting the halves of the pieces' own edges, which they
// share with their neighbours, and those halve at every cut. A sliver
// holds sample points along a quarter of a pixel at most, and the pixels
// of a piece left with corners of different choices each take their own
// (Emit).
struct Parent {
    const TriTexVertex* const* V;
    const TriTexVertex* const* M;
    ULONG n;
    ULONG whole;
    bool bSliver;
    struct Sub {
        TriTexVertex* c[4];
        ULONG n;
        bool bSliver;
    } subs[5] = {};
    ULONG cSubs = 0;

    // Whether the level choice leaves the edge u-v of a sub-piece whole.
    bool Whole(const TriTexVertex* u, const TriTexVertex* v) const {
        for (ULONG i = 0; i < n; ++i) {
            const TriTexVertex *a = V[i], *b = V[(i + 1) % n], *m = M[i];
            const auto on = [&](const TriTexVertex* p) { return p == a || p == b || (m != nullptr && p == m); };
            if (on(u) && on(v)) return ((whole >> i) & 1) != 0;
        }
        if (bSliver) return true;
        for (ULONG k = 0; k < cSubs; ++k) {
            const Sub& s = subs[k];
            if (!s.bSliver) continue;
            for (ULONG i = 0; i < s.n; ++i) {
                const TriTexVertex *a = s.c[i], *b = s.c[(i + 1) % s.n];
                if ((a == u && b == v) || (a == v && b == u)) return true;
            }
        }
        return false;
    }
};

// Whether the polygon of corners v is a sliver: twice its area below a
// quarter of a pixel (`unit` its side) times its longest edge.
bool bSliverOf(const TriTexVertex* const* v, ULONG n, LONG unit) {
    std::int64_t area2 = 0, longest = 0;
    for (ULONG i = 0; i < n; ++i) {
        const TriTexVertex *a = v[i], *b = v[(i + 1) % n];
        area2 += std::int64_t{a->x} * b->y - std::int64_t{b->x} * a->y;
        const std::int64_t dx = std::llabs(std::int64_t{b->x} - a->x), dy = std::llabs(std::int64_t{b->y} - a->y);
        longest = std::max({longest, dx, dy});
    }
    return std::llabs(area2) * 4 < longest * unit;
}

// The pieces the two-program path is cutting, one a depth, as the corners'
// positions: a piece whose corners repeat those of a piece it lies in (its
// midpoints, cut to whole sixteenths, falling on its own corners) would be
// cut the same way again; it is drawn as it is, as past the cap.
struct PieceCorners {
    ULONG n = 0;
    LONG x[4] = {}, y[4] = {};
    bool Same(const PieceCorners& o) const {
        if (n != o.n) return false;
        for (ULONG i = 0; i < n; ++i) {
            bool bFound = false;
            for (ULONG j = 0; j < n && !bFound; ++j) bFound = x[i] == o.x[j] && y[i] == o.y[j];
            if (!bFound) return false;
        }
        return true;
    }
};
PieceCorners gPath[kTwoProgramDepthCap + 1];
// Records the piece at depth d on the path; true when a piece it lies in
// had the same corners.
bool bRepeats(LONG d, std::initializer_list<const TriTexVertex*> v) {
    if (d < 0 || d > kTwoProgramDepthCap) return false;
    PieceCorners& c = gPath[d];
    c.n = 0;
    for (const TriTexVertex* p : v) c.x[c.n] = p->x, c.y[c.n] = p->y, ++c.n;
    for (LONG i = 0; i < d; ++i)
        if (gPath[i].Same(c)) return true;
    return false;
}

// GL's choice at a point, as the level step gives it.
struct LevelPick {
    float lambda = 0.0f, frac = 0.0f;
    int level = 0, level2 = 0;
};

template <bool kOpt>
struct Pair {
    static bool bPrecise(N_Context* pctx) {
        if constexpr (kOpt) {
            return false;
        } else {
            GLSRVDEVICE* pDevice = pctx->pHw != nullptr ? pctx->pHw->pDevice : nullptr;
            return pDevice != nullptr && _NModelImprecision(pDevice) != 0;
        }
    }

    // Emits (e0, e1, e2). On the two-program path the piece takes the
    // choice (program, levels, blend fraction) of the pixels whose sample
    // points it holds: when its corners take one choice, the one of the
    // sample point nearest its centre (of its centre when it holds none,
    // and draws nothing); else, its sample points taking more than one,
    // each of them is drawn by a piece of its own (SamplePieces).
    static void Emit(N_Context* pctx, const TriTexVertex* e0, const TriTexVertex* e1, const TriTexVertex* e2) {
        if constexpr (kOpt) {
            gpfnNTriTexEmitOpt(pctx, e0, e1, e2);
        } else {
            if (pctx->pHw->singlePass != 0) return gpfnNTriTexEmit(pctx, e0, e1, e2, 0.0f, 0, 0, 0.0f);
            const bool bPrec = bPrecise(pctx);
            if (bPrec && !bOneChoice(pctx, {Pick(pctx, e0->x, e0->y), Pick(pctx, e1->x, e1->y),
                                            Pick(pctx, e2->x, e2->y)}) &&
                SamplePieces(pctx, e0, e1, e2))
                return;
            LONG x = 0, y = 0;
            LevelPick k;
            if (_NTriTexSamplePointNear(e0, e1, e2, bPrec ? kPixel : 1, &x, &y)) {
                k = Pick(pctx, x, y);
            } else {
                _NTriTexPerspSetup(e0, e1, e2);
                k.level = _NTriTexVertexLod(pctx, &k.lambda, &k.level2, &k.frac, N_TRITEX_CENTRE);
            }
            gpfnNTriTexEmit(pctx, e0, e1, e2, k.lambda, k.level, k.level2, k.frac);
        }
    }
    // GL's choice for the pixel sampled at (x, y).
    static LevelPick Pick(N_Context* pctx, LONG x, LONG y) {
        LevelPick k;
        k.level = _NTriTexSampleLod(pctx, x, y, &k.lambda, &k.level2, &k.frac);
        return k;
    }
    // Whether the picks take one program and level (or pair of levels,
    // their fractions within N_TRITEX_LAMBDA_SPAN of each other).
    static bool bOneChoice(N_Context* pctx, std::initializer_list<LevelPick> picks) {
        const N_TexSampling& t = pctx->val.tex;
        const LevelPick& k0 = *picks.begin();
        const bool bMin = k0.lambda > t.switchOver;
        float lo = k0.lambda, hi = k0.lambda;
        for (const LevelPick& k : picks) {
            if ((k.lambda > t.switchOver) != bMin) return false;
            if (!bMin || t.mipmap == 0) continue;
            if (k.level != k0.level) return false;
            if (t.betweenLevels != 0 && k.level2 != k0.level2) return false;
            lo = std::min(lo, k.lambda), hi = std::max(hi, k.lambda);
        }
        return !bMin || t.mipmap == 0 || t.betweenLevels == 0 || k0.level == k0.level2 ||
               hi - lo <= N_TRITEX_LAMBDA_SPAN;
    }
    // The piece (e0, e1, e2), whose corners take more than one choice, as
    // the board covers its sample points (pixel (i, j) sampled at (16 i,
    // 16 j); a point on an edge taken by a top or left edge only): when
    // they take one choice, the piece with it; else each of them as a
    // piece of its own, a small triangle around it that holds no other,
    // its corners the piece's values there, with its own choice. False
    // when the piece holds too many to look at each.
    static bool SamplePieces(N_Context* pctx, const TriTexVertex* e0, const TriTexVertex* e1,
                             const TriTexVertex* e2) {
        const TriTexVertex* v[3] = {e0, e1, e2};
        std::int64_t X[3], Y[3];
        for (ULONG i = 0; i < 3; ++i) X[i] = v[i]->x, Y[i] = v[i]->y;
        std::int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
        if (area == 0) return false;
        if (area < 0) std::swap(X[1], X[2]), std::swap(Y[1], Y[2]);
        struct Edge {
            std::int64_t xa, ya, dx, dy, least;
        } edges[3];
        for (ULONG e = 0; e < 3; ++e) {
            const ULONG a = (e + 1) % 3, b = (e + 2) % 3;
            edges[e] = {X[a], Y[a], X[b] - X[a], Y[b] - Y[a], 0};
            edges[e].least = edges[e].dy < 0 || (edges[e].dy == 0 && edges[e].dx > 0) ? 0 : 1;
        }
        const auto covers = [&](std::int64_t x, std::int64_t y) {
            for (const Edge& E : edges)
                if (E.dx * (y - E.ya) - E.dy * (x - E.xa) < E.least) return false;
            return true;
        };
        const auto up = [](std::int64_t v) { return (v >= 0 ? (v + kPixel - 1) / kPixel : -(-v / kPixel)) * kPixel; };
        const std::int64_t x0 = up(std::min({X[0], X[1], X[2]})), x1 = std::max({X[0], X[1], X[2]});
        const std::int64_t y0 = up(std::min({Y[0], Y[1], Y[2]})), y1 = std::max({Y[0], Y[1], Y[2]});
        constexpr std::int64_t kMaxLooks = 4096, kMaxPoints = 256;
        if (x0 > x1 || y0 > y1) return false;
        if (((x1 - x0) / kPixel + 1) * ((y1 - y0) / kPixel + 1) > kMaxLooks) return false;
        struct Point {
            LONG x, y;
            LevelPick k;
        };
        Point pts[kMaxPoints];
        ULONG n = 0;
        for (std::int64_t y = y0; y <= y1; y += kPixel)
            for (std::int64_t x = x0; x <= x1; x += kPixel) {
                if (!covers(x, y)) continue;
                if (n == kMaxPoints) return false;
                pts[n].x = static_cast<LONG>(x), pts[n].y = static_cast<LONG>(y);
                pts[n].k = Pick(pctx, pts[n].x, pts[n].y);
                ++n;
            }
        if (n == 0) return false;
        bool bOne = true;
        for (ULONG i = 1; i < n && bOne; ++i) bOne = bOneChoice(pctx, {pts[0].k, pts[i].k});
        if (bOne) {
            gpfnNTriTexEmit(pctx, e0, e1, e2, pts[0].k.lambda, pts[0].k.level, pts[0].k.level2, pts[0].k.frac);
            return true;
        }
        // The piece's values at a point: linear across it, as the board
        // interpolates them.
        const double det = static_cast<double>(e1->x - e0->x) * (e2->y - e0->y) -
                           static_cast<double>(e2->x - e0->x) * (e1->y - e0->y);
        for (ULONG i = 0; i < n; ++i) {
            const Point& p = pts[i];
            const double w1 = (static_cast<double>(p.x - e0->x) * (e2->y - e0->y) -
                               static_cast<double>(e2->x - e0->x) * (p.y - e0->y)) / det;
            const double w2 = (static_cast<double>(e1->x - e0->x) * (p.y - e0->y) -
                               static_cast<double>(p.x - e0->x) * (e1->y - e0->y)) / det;
            const double w[3] = {1.0 - w1 - w2, w1, w2};
            const auto mix = [&](auto get) { return w[0] * get(e0) + w[1] * get(e1) + w[2] * get(e2); };
            TriTexVertex c{};
            c.z = static_cast<LONG>(std::llround(mix([](const TriTexVertex* t) { return static_cast<double>(t->z); })));
            for (ULONG lane = 0; lane < 24; lane += 8) {
                const double l = mix([lane](const TriTexVertex* t) { return double((t->colour >> lane) & 0xFF); });
                c.colour |= static_cast<ULONG>(std::clamp<long long>(std::llround(l), 0, 255)) << lane;
            }
            const double a = mix([](const TriTexVertex* t) { return double(t->alpha & 0xFF); });
            c.alpha = static_cast<ULONG>(std::clamp<long long>(std::llround(a), 0, 255)) * 0x01010101u;
            c.s16 = static_cast<float>(mix([](const TriTexVertex* t) { return double{t->s16}; }));
            c.t16 = static_cast<float>(mix([](const TriTexVertex* t) { return double{t->t16}; }));
            c.rq = static_cast<float>(mix([](const TriTexVertex* t) { return double{t->rq}; }));
            c.q = _NTriTexRecipQ(c.rq);
            // Around the sample point, one sixteenth before it and two
            // past, holding it inside and no other.
            TriTexVertex m0 = c, m1 = c, m2 = c;
            m0.x = p.x - 1, m0.y = p.y - 1;
            m1.x = p.x + 2, m1.y = p.y - 1;
            m2.x = p.x - 1, m2.y = p.y + 2;
            gpfnNTriTexEmit(pctx, &m0, &m1, &m2, p.k.lambda, p.k.level, p.k.level2, p.k.frac);
        }
        return true;
    }
    // The two-program path (the level step runs).
    static bool bTwoPrograms(N_Context* pctx) {
        if constexpr (kOpt) return false;
        else return pctx->pHw->singlePass == 0;
    }
    // Whether the edge from a (its edge words) to b is cut: longer than
    // its limit, or, on the two-program path, for the level choice (unless
    // it leaves the edge whole) while the edge is kLevelCut long or more
    // (two whole pixels).
    static bool bCut(N_Context* pctx, const TriTexVertex* a, const TriTexVertex* b, bool bPrec, bool bWhole) {
        if (a->edgeLen > lLimit(a->qMeasure, bPrec)) return true;
        return !bWhole && bTwoPrograms(pctx) && a->edgeLen >= (bPrec ? kLevelCut : 2) &&
               _NTriTexEdgeNeedsCut(pctx, a, b);
    }
    // Two triangles drawn whole at the depth limit.
    static void Emit2(N_Context* pctx, const TriTexVertex* a0, const TriTexVertex* a1, const TriTexVertex* a2,
                      const TriTexVertex* b0, const TriTexVertex* b1, const TriTexVertex* b2) {
        Emit(pctx, a0, a1, a2);
        Emit(pctx, b0, b1, b2);
    }

    // A piece the split cuts the parent into.
    static void Sub(Parent& p, std::initializer_list<TriTexVertex*> c) {
        Parent::Sub& s = p.subs[p.cSubs++];
        s.n = 0;
        for (TriTexVertex* v : c) s.c[s.n++] = v;
        s.bSliver = false;
    }
    // Cuts the parent into its pieces, in their order.
    static void Run(N_Context* pctx, Parent& p, LONG d, bool bPrec) {
        if (bTwoPrograms(pctx))
            for (ULONG k = 0; k < p.cSubs; ++k) {
                Parent::Sub& s = p.subs[k];
                const TriTexVertex* const c[4] = {s.c[0], s.c[1], s.c[2], s.c[3]};
                s.bSliver = bSliverOf(c, s.n, bPrec ? kPixel : 1);
            }
        for (ULONG k = 0; k < p.cSubs; ++k) {
            const Parent::Sub& s = p.subs[k];
            if (s.n == 3) TriOf(pctx, p, s.c[0], s.c[1], s.c[2], d);
            else QuadOf(pctx, p, s.c[0], s.c[1], s.c[2], s.c[3], d);
        }
    }
    static void TriOf(N_Context* pctx, const Parent& p, TriTexVertex* a, TriTexVertex* b, TriTexVertex* c,
                      LONG depth) {
        _NTriTexEdge(a, b);
        _NTriTexEdge(b, c);
        _NTriTexEdge(c, a);
        const ULONG whole = (p.Whole(a, b) ? 1u : 0u) | (p.Whole(b, c) ? 2u : 0u) | (p.Whole(c, a) ? 4u : 0u);
        Tri(pctx, a, b, c, depth, whole);
    }
    static void QuadOf(N_Context* pctx, const Parent& p, TriTexVertex* a, TriTexVertex* b, TriTexVertex* c,
                       TriTexVertex* d, LONG depth) {
        _NTriTexEdge(a, b);
        _NTriTexEdge(b, c);
        _NTriTexEdge(c, d);
        _NTriTexEdge(d, a);
        const ULONG whole = (p.Whole(a, b) ? 1u : 0u) | (p.Whole(b, c) ? 2u : 0u) | (p.Whole(c, d) ? 4u : 0u) |
                            (p.Whole(d, a) ? 8u : 0u);
        Quad(pctx, a, b, c, d, depth, whole);
    }

    // `whole`: the edges (AB 1, BC 2, CA 4) the level choice leaves whole.
    static void Tri(N_Context* pctx, TriTexVertex* A, TriTexVertex* B, TriTexVertex* C, LONG depth,
                    ULONG whole = 0) {
        const LONG d = depth + 1;
        const bool bPrec = bPrecise(pctx);
        TriTexVertex P, Q, R;
        ULONG bits = 0;
        if (bCut(pctx, A, B, bPrec, (whole & 1) != 0)) bits |= 1, _NTriTexMidpoint(A, B, &P);
        if (bCut(pctx, B, C, bPrec, (whole & 2) != 0)) bits |= 2, _NTriTexMidpoint(B, C, &Q);
        if (bCut(pctx, C, A, bPrec, (whole & 4) != 0)) bits |= 4, _NTriTexMidpoint(C, A, &R);
        if (bits == 0) return Emit(pctx, A, B, C);
        const Saved sa{A->edgeLen, A->qMeasure}, sb{B->edgeLen, B->qMeasure}, sc{C->edgeLen, C->qMeasure};
        // The three-edge split has no depth test of its own: past the hard
        // cap the triangle is drawn whole. The two-program path has no
        // depth limit, only its own cap.
        const bool bTwo = bTwoPrograms(pctx);
        if (bTwo && bRepeats(d, {A, B, C})) return Emit(pctx, A, B, C);
        if (bits == 7 && d >= (bTwo ? kTwoProgramDepthCap : N_TRITEX_DEPTH_CAP)) return Emit(pctx, A, B, C);
        if (bits != 7 && d >= (bTwo ? kTwoProgramDepthCap : 10)) {
            switch (bits) {
            case 3: Emit(pctx, A, B, C); break;
            case 5: Emit(pctx, C, A, B); break;
            default: Emit(pctx, B, C, A); break;
            }
            return;  // nothing was changed
        }
        const TriTexVertex* const V[3] = {A, B, C};
        const TriTexVertex* const M[3] = {(bits & 1) ? &P : nullptr, (bits & 2) ? &Q : nullptr,
                                          (bits & 4) ? &R : nullptr};
        Parent p{V, M, 3, whole, bTwo && bSliverOf(V, 3, bPrec ? kPixel : 1)};
        switch (bits) {
        case 1: Sub(p, {A, &P, C}), Sub(p, {&P, B, C}); break;
        case 2: Sub(p, {B, &Q, A}), Sub(p, {&Q, C, A}); break;
        case 3: Sub(p, {&P, B, &Q}), Sub(p, {A, &P, &Q, C}); break;
        case 4: Sub(p, {C, &R, B}), Sub(p, {&R, A, B}); break;
        case 5: Sub(p, {&R, A, &P}), Sub(p, {C, &R, &P, B}); break;
        case 6: Sub(p, {&Q, C, &R}), Sub(p, {B, &Q, &R, A}); break;
        default: Sub(p, {A, &P, &R}), Sub(p, {&R, &P, &Q}), Sub(p, {&P, B, &Q}), Sub(p, {C, &R, &Q}); break;
        }
        Run(pctx, p, d, bPrec);
        A->edgeLen = sa.len, A->qMeasure = sa.measure;
        B->edgeLen = sb.len, B->qMeasure = sb.measure;
        C->edgeLen = sc.len, C->qMeasure = sc.measure;
    }

    // `whole`: the edges (AB 1, BC 2, CD 4, DA 8) the level choice leaves
    // whole.
    static void Quad(N_Context* pctx, TriTexVertex* A, TriTexVertex* B, TriTexVertex* C, TriTexVertex* D,
                     LONG depth, ULONG whole = 0) {
        const LONG d = depth + 1;
        const bool bPrec = bPrecise(pctx);
        TriTexVertex* V[4] = {A, B, C, D};
        const Saved saved[4] = {{A->edgeLen, A->qMeasure}, {B->edgeLen, B->qMeasure}, {C->edgeLen, C->qMeasure},
                                {D->edgeLen, D->qMeasure}};
        TriTexVertex M[4];  // P, Q, R, S
        ULONG bits = 0;
        for (ULONG i = 0; i < 4; ++i) {
            if (bCut(pctx, V[i], V[(i + 1) & 3], bPrec, ((whole >> i) & 1) != 0)) {
                bits |= 1u << i;
                _NTriTexMidpoint(V[i], V[(i + 1) & 3], &M[i]);
            }
        }
        TriTexVertex *P = &M[0], *Q = &M[1], *R = &M[2], *S = &M[3];
        const bool bTwo = bTwoPrograms(pctx);
        const bool bCapped = d >= (bTwo ? kTwoProgramDepthCap : N_TRITEX_DEPTH_CAP);
        if (bits != 0 && (bCapped || (bTwo && bRepeats(d, {A, B, C, D})))) {
            // Past the hard cap (or repeating a piece it lies in): drawn
            // whole, the diagonal left as it is.
            Emit(pctx, A, B, C);
            if (C->x != D->x || C->y != D->y) Emit(pctx, A, C, D);
            return;
        }
        const TriTexVertex* const pv[4] = {A, B, C, D};
        const TriTexVertex* const pm[4] = {(bits & 1) ? P : nullptr, (bits & 2) ? Q : nullptr,
                                           (bits & 4) ? R : nullptr, (bits & 8) ? S : nullptr};
        Parent p{pv, pm, 4, whole, bTwo && bSliverOf(pv, 4, bPrec ? kPixel : 1)};
        switch (bits) {
        case 0:
            // The two triangles along the diagonal A-C (one when C and D
            // coincide).
            Sub(p, {A, B, C});
            if (C->x != D->x || C->y != D->y) Sub(p, {A, C, D});
            break;
        case 1: Sub(p, {P, B, C}), Sub(p, {A, P, C, D}); break;
        case 2: Sub(p, {Q, C, D}), Sub(p, {B, Q, D, A}); break;
        case 4: Sub(p, {R, D, A}), Sub(p, {C, R, A, B}); break;
        case 8: Sub(p, {S, A, B}), Sub(p, {D, S, B, C}); break;
        case 3: case 6: case 12: case 9: {
            // Two adjacent edges i, i+1.
            const ULONG i = bits == 3 ? 0 : bits == 6 ? 1 : bits == 12 ? 2 : 3;
            TriTexVertex *Vi = V[i], *V1 = V[(i + 1) & 3], *V2 = V[(i + 2) & 3], *V3 = V[(i + 3) & 3];
            TriTexVertex *M1 = &M[i], *M2 = &M[(i + 1) & 3];
            if (d >= 10 && !bTwo) {
                Emit2(pctx, Vi, V2, V3, Vi, V1, V2);
                return;  // nothing was changed
            }
            Sub(p, {M1, V1, M2}), Sub(p, {Vi, M1, M2}), Sub(p, {Vi, M2, V2, V3});
            break;
        }
        case 5: case 7: Sub(p, {P, B, C, R}), Sub(p, {A, P, R, D}); break;
        case 10: case 14: Sub(p, {Q, C, D, S}), Sub(p, {B, Q, S, A}); break;
        case 13: Sub(p, {R, D, A, P}), Sub(p, {C, R, P, B}); break;
        case 11: Sub(p, {S, A, B, Q}), Sub(p, {D, S, Q, C}); break;
        default:
            Sub(p, {B, Q, P}), Sub(p, {Q, C, R}), Sub(p, {R, D, S}), Sub(p, {S, A, P}), Sub(p, {P, Q, R, S});
            break;
        }
        Run(pctx, p, d, bPrec);
        for (ULONG i = 0; i < 4; ++i) V[i]->edgeLen = saved[i].len, V[i]->qMeasure = saved[i].measure;
    }
};

}  // namespace

void _NTriTexEdge(TriTexVertex* a, const TriTexVertex* b) {
    const std::int64_t dx = std::llabs(std::int64_t{b->x} - a->x), dy = std::llabs(std::int64_t{b->y} - a->y);
    a->edgeLen = static_cast<LONG>(std::min<std::int64_t>(std::max(dx, dy), 0x7FFFFFFF));
    const float d = a->q - b->q;
    a->qMeasure = d > 0.0f ? d * a->rq : -(d * b->rq);
}

void _NTriTexMidpoint(const TriTexVertex* a, const TriTexVertex* b, TriTexVertex* m) {
    m->x = lHalfSum(a->x, b->x);
    m->y = lHalfSum(a->y, b->y);
    m->z = lHalfSum(a->z, b->z);
    m->colour = ((((a->colour & 0xFF7F7Fu) + (b->colour & 0xFF7F7Fu)) & 0x1FEFEFEu) + (a->colour & 0x8080u) +
                 (b->colour & 0x8080u)) >> 1;
    // Each byte the floor of the mean: the common bits plus half the others.
    m->alpha = (a->alpha & b->alpha) + (((a->alpha ^ b->alpha) & 0xFEFEFEFEu) >> 1);
    m->edgeLen = 0;
    m->qMeasure = 0.0f;
    const float r = a->rq + b->rq;
    const bool bSameSide = (a->rq > 0.0f && b->rq > 0.0f) || (a->rq < 0.0f && b->rq < 0.0f);
    const float inv = 1.0f / r;
    if (bSameSide && std::isfinite(inv)) {
        m->s16 = (a->s16 * a->rq + b->s16 * b->rq) * inv;
        m->t16 = (a->t16 * a->rq + b->t16 * b->rq) * inv;
        m->q = inv * 2.0f;
        m->rq = r * 0.5f;
    } else {
        // No perspective weight to interpolate by: the screen-space mean.
        m->s16 = 0.5f * a->s16 + 0.5f * b->s16;
        m->t16 = 0.5f * a->t16 + 0.5f * b->t16;
        m->q = 0.5f * a->q + 0.5f * b->q;
        m->rq = _NTriTexRecipQ(m->q);
    }
}

void _NTriTexSubdivTri(N_Context* pctx, TriTexVertex* A, TriTexVertex* B, TriTexVertex* C, LONG depth) {
    Pair<false>::Tri(pctx, A, B, C, depth);
}
void _NTriTexSubdivQuad(N_Context* pctx, TriTexVertex* A, TriTexVertex* B, TriTexVertex* C, TriTexVertex* D,
                        LONG depth) {
    Pair<false>::Quad(pctx, A, B, C, D, depth);
}
void _NTriTexSubdivTriOpt(N_Context* pctx, TriTexVertex* A, TriTexVertex* B, TriTexVertex* C, LONG depth) {
    Pair<true>::Tri(pctx, A, B, C, depth);
}
void _NTriTexSubdivQuadOpt(N_Context* pctx, TriTexVertex* A, TriTexVertex* B, TriTexVertex* C, TriTexVertex* D,
                           LONG depth) {
    Pair<true>::Quad(pctx, A, B, C, D, depth);
}
