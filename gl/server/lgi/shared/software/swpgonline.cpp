// The outline walkers of the software path (stage 63 of polygons drawn in
// line mode): the edges of each drawn face as line strips for the line
// stage that pipe word 63 names (chosen as for line strips).
//
// Polygons, triangles and quads honour the edge flags (line mode with edge
// flags): the edge from a vertex to the next is drawn when the vertex's
// flag is 1, consecutive drawn edges go on as one strip, the closing edge
// from the last vertex back to the first with the run that reaches the
// last vertex (on its own when that edge starts no run). Fans,
// triangle strips and quad strips carry no edge flags: every edge of every
// face is drawn, inner edges included. Faces of skipped runs (culled) draw
// nothing.
//
// A stippled outline's pattern counts on along each face (across the
// edges its flags leave out as well) and starts again at the next. GL
// leaves open where a face's outline starts; a stippled one starts where
// GL's rasterisers start it, so its dashes fall where theirs do: a
// triangle, quad, triangle-strip or quad-strip face at its provoking vertex
// (the closing edge first, a strip's faces in their winding order), a fan's
// face and a polygon at their first vertex. The face is then one strip
// whose edge words carry the flags, which the line stage skips keeping its
// count.
//
// Each strip is copied into the walker's own strip buffer (window
// coordinates and clip positions, texture coordinates, colour entries and
// an edge word of 1 a vertex, so the line stage's own edge test passes the
// edges the walker chose) and handed on as the call's only strip; the
// batch's fields are put back afterwards.
#include <algorithm>
#include <cstring>
#include <utility>

#include "shared/frame/faces.h"
#include "shared/frame/hwframe.h"
#include "swprim.h"

namespace {

constexpr ULONG kMaxStrip = N_BATCH_POLYGONS + 1;

struct StripBuffer {
    LONG window[kMaxStrip][3];
    float clip[kMaxStrip][4];
    float texCoord[kMaxStrip][4];
    ULONG colour[kMaxStrip][N_COLOUR_RECORD_WORDS];
    ULONG edges[kMaxStrip];
};
// One walk at a time, as every render path of the layer.
StripBuffer gStrip;

// One outline vertex: its vertex in the batch and its colour record.
struct Corner {
    ULONG v, rec;
};

// The colours of an outline: each vertex its own, or the face's provoking
// vertex's for all (flat shading).
enum class Shading { Smooth, Flat };

class Walker {
  public:
    Walker(N_Context* pctx, N_Pipe* pipe, Shading shading)
        : pctx_(pctx), pipe_(pipe), c_(*pipe->pCommonPipeData), saved_(c_), bFlat_(shading == Shading::Flat) {}
    ~Walker() { _NRestoreStripFields(c_, saved_); }

    // The outline o[0 .. n - 1] of one face: flags[j] says whether the edge
    // from o[j] to o[j + 1] (o[n - 1] to o[0] for the last) is drawn;
    // provoking is the colour record of a flat face. bStippled: the face is
    // one strip round it, its flags in the edge words.
    void Outline(const Corner* o, const ULONG* flags, ULONG n, ULONG provoking, bool bStippled) {
        if (n < 2) return;
        if (bStippled && n <= N_BATCH_POLYGONS) {
            static Corner loop[N_BATCH_POLYGONS + 1];
            static ULONG edges[N_BATCH_POLYGONS + 1];
            std::copy(o, o + n, loop);
            std::copy(flags, flags + n, edges);
            loop[n] = o[0];
            edges[n] = 1;
            Strip(loop, n + 1, provoking, edges);
            return;
        }
        ULONG start = 0;
        for (ULONG j = 0; j + 1 < n; ++j) {
            if (flags[j] == 1) continue;
            if (j > start) Strip(o + start, j - start + 1, provoking);
            start = j + 1;
        }
        const bool bClosing = flags[n - 1] == 1;
        if (n - 1 > start && bClosing && n <= N_BATCH_POLYGONS) {
            // The last run goes on round the closing edge as one strip, so
            // the line stipple counts on across it as GL counts it along a
            // face's outline.
            static Corner loop[N_BATCH_POLYGONS + 1];
            std::copy(o + start, o + n, loop);
            loop[n - start] = o[0];
            Strip(loop, n - start + 1, provoking);
            return;
        }
        if (n - 1 > start) Strip(o + start, n - start, provoking);
        if (bClosing) {
            const Corner closing[2] = {o[n - 1], o[0]};
            Strip(closing, 2, provoking);
        }
    }

  private:
    void Strip(const Corner* o, ULONG n, ULONG provoking, const ULONG* edges = nullptr) {
        for (ULONG i = 0; i < n; ++i) {
            std::memcpy(gStrip.window[i], saved_.pWindow + 3 * std::size_t{o[i].v}, sizeof gStrip.window[i]);
            if (saved_.pClipPos != nullptr)
                std::memcpy(gStrip.clip[i], saved_.pClipPos + 4 * std::size_t{o[i].v}, sizeof gStrip.clip[i]);
            if (saved_.pTexWork != nullptr)
                std::memcpy(gStrip.texCoord[i], saved_.pTexWork + 4 * std::size_t{o[i].v}, sizeof gStrip.texCoord[i]);
            const ULONG rec = bFlat_ ? provoking : o[i].rec;
            std::memcpy(gStrip.colour[i], saved_.pHwVertices + N_COLOUR_RECORD_WORDS * std::size_t{rec},
                        sizeof gStrip.colour[i]);
            gStrip.edges[i] = edges != nullptr ? edges[i] : 1;
        }
        count_ = n;
        c_.pWindow = &gStrip.window[0][0];
        c_.pTexWork = saved_.pTexWork != nullptr ? &gStrip.texCoord[0][0] : nullptr;
        c_.pClipPos = saved_.pClipPos != nullptr ? &gStrip.clip[0][0] : nullptr;
        c_.pHwVertices = &gStrip.colour[0][0];
        c_.pEdgeWords = gStrip.edges;
        c_.stripCount = 1;
        c_.pStripCounts = &count_;
        c_.stripVertexCount = n;
        pipe_->next[N_STAGE_POLYGON_RASTER](pctx_, pipe_);
    }

    N_Context* pctx_;
    N_Pipe* pipe_;
    CommonPipeData& c_;
    const CommonPipeData saved_;
    bool bFlat_;
    ULONG count_ = 0;
};

void vOutlines(N_Context* pctx, N_Pipe* pipe, Shading shading, N_StageFn self) {
    CommonPipeData& c = *pipe->pCommonPipeData;
    if (c.stripCount > 1) return _NSwEachStrip(pctx, pipe, self);
    if (c.stripCount < 1 || c.pWindow == nullptr || c.pHwVertices == nullptr || c.pFaceRuns == nullptr) return;
    N_FaceWalk walk;
    if (!walk.Begin(c) || walk.Drawn() == 0) return;
    const ULONG n = walk.Vertices();
    ULONG* flags = _NPgonLineScratch()->flags;
    _NPgonEdgeFlags(pctx, pipe, flags, (pipe->mode & N_MODE_POLY_LINE) >> 20);
    const bool bAll = (pipe->mode & N_MODE_POLY_LINE) == 0;  // no line-mode bit: every edge
    auto flag = [&](ULONG v) { return bAll ? 1u : flags[v]; };
    Walker w(pctx, pipe, shading);
    // Stippled with a pattern that leaves fragments out (a solid one draws
    // the same outline whatever the order).
    const bool bStippled =
        (pipe->mode & N_MODE_STIPPLE) != 0 && (*pulAttr(pctx, N_ATTR_LINE_STIPPLE) & 0xFFFFu) != 0xFFFFu;
    const ULONG kind = c.code;
    if (kind == N_PRIM_POLYGON) {
        // The batch is one polygon: its outline once, in its first vertex's colour.
        static Corner o[N_BATCH_POLYGONS];
        static ULONG f[N_BATCH_POLYGONS];
        for (ULONG v = 0; v < n; ++v) {
            o[v] = {v, walk.RecordOf(v)};
            f[v] = flag(v);
        }
        w.Outline(o, f, n, o[0].rec, bStippled);
        return;
    }
    const bool bEdgeFlags = kind == N_PRIM_TRIANGLES || kind == N_PRIM_QUADS;
    walk.Each([&](const N_Face& shape) {
        N_Face face = shape;
        ULONG first = 0;
        if (bStippled) {
            // A strip's odd faces wind the other way round.
            if (kind == N_PRIM_TRI_STRIP && (face.index & 1u) != 0) {
                std::swap(face.v[0], face.v[1]);
                std::swap(face.rec[0], face.rec[1]);
            }
            if (kind != N_PRIM_FAN) first = face.provoking;
        }
        Corner o[4];
        ULONG f[4];
        for (ULONG j = 0; j < face.n; ++j) {
            const ULONG k = (first + j) % face.n;
            o[j] = {face.v[k], face.rec[k]};
            f[j] = bEdgeFlags ? flag(face.v[k]) : 1u;
        }
        w.Outline(o, f, face.n, face.rec[face.provoking], bStippled);
    });
}

}  // namespace

void _NPgonEdgeFlags(N_Context*, N_Pipe* pipe, ULONG* flags, ULONG mode) {
    const CommonPipeData& c = *pipe->pCommonPipeData;
    const ULONG n = std::min(c.stripVertexCount, N_PGON_LINE_FLAGS);
    for (ULONG i = 0; i < n; ++i) {
        if (mode == 2) flags[i] = c.pEdgeWords != nullptr ? (c.pEdgeWords[i] & 3u) : 1u;
        else flags[i] = mode == 1 ? 1u : 0u;
    }
}

void _NSwRenderPgonLines(N_Context* pctx, N_Pipe* pipe) {
    vOutlines(pctx, pipe, Shading::Smooth, _NSwRenderPgonLines);
}
void _NSwRenderPgonLinesFlat(N_Context* pctx, N_Pipe* pipe) {
    vOutlines(pctx, pipe, Shading::Flat, _NSwRenderPgonLinesFlat);
}
