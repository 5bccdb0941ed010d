// Running a batch of several strips one strip at a time.
#include "strips.h"

#include <algorithm>
#include <cstdint>

namespace {
ULONG gaStripRuns[N_FACE_RUN_WORDS];
}

void _NBreakUpListOfStrips(N_Context* pctx, N_Pipe* pipe, N_StageFn pfn) {
    CommonPipeData& c = *pipe->pCommonPipeData;
    if (c.stripCount <= 1) {
        pfn(pctx, pipe);
        return;
    }
    const CommonPipeData saved = c;
    const ULONG* pRuns = saved.pFaceRuns;
    // Each face-run word holds its face count in the high 16 bits and its code in the low 16;
    // runLeft is how many faces of the current run are not yet handed to a strip.
    ULONG run = 0, runLeft = pRuns[0] >> 16;
    ULONG done = 0;
    c.stripCount = 1;
    for (ULONG s = 0; s < saved.stripCount; ++s) {
        const ULONG len = saved.pStripCounts[s];
        // A strip that would run past the batch's vertex count ends the loop, and no later strip
        // is drawn.
        if (done + len > saved.stripVertexCount) break;
        c.stripVertexCount = len;
        // The stage sees a batch of one strip whose count is this strip's length.
        c.pStripCounts = &c.stripVertexCount;
        c.pFaceRuns = gaStripRuns;
        ULONG cOut = 0;
        if (c.code < N_PRIM_POLYGON) {
            gaStripRuns[cOut++] = N_FACE_RUN(N_RUN_SECOND, len);
        } else {
            // The runs that cover this strip's faces.
            ULONG faces = _NFaceCount(c.code, len);
            // Runs are split across strip boundaries. For example, with runs (A, 5) and (B, 3) and
            // two strips of 4 faces, the first strip gets A×4 and leaves runLeft at 1; the second
            // gets A×1 and then B×3. The cOut + 1 limit keeps a word free for the terminator.
            while (faces > 0 && runLeft > 0 && cOut + 1 < N_FACE_RUN_WORDS) {
                const ULONG take = std::min(faces, runLeft);
                gaStripRuns[cOut++] = N_FACE_RUN(pRuns[run] & 0xFFFFu, take);
                faces -= take;
                runLeft -= take;
                if (runLeft == 0 && run + 1 < N_FACE_RUN_WORDS) runLeft = pRuns[++run] >> 16;
            }
            if (faces > 0) DbgPrint("_NBreakUpListOfStrips: bogus nVerts (%d)???\n", -static_cast<int>(faces));
        }
        // A zero word ends the strip's run list.
        gaStripRuns[cOut] = 0;
        pfn(pctx, pipe);
        // Each array moves past this strip's vertices at its own width per vertex: 3 window words,
        // 4 floats for positions, colours and texture coordinates, and one word for outcodes and
        // edge words.
        c.pWindow += 3 * std::size_t{len};
        c.pClipPos += 4 * std::size_t{len};
        c.pEyePos += 4 * std::size_t{len};
        c.pOutcodes += len;
        c.pColours += 4 * std::size_t{len};
        c.pTexWork += 4 * std::size_t{len};
        c.pEdgeWords += len;
        // After the first strip, every later strip starts with parity 0.
        pctx->stripParity = 0;
        done += len;
    }
    c = saved;
}
