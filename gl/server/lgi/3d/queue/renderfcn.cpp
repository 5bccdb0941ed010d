// The render-function slots: the table of each slot's function and the name
// reports give it, made from the rows of renderfcn.def (a slot whose
// function is not built yet holds a stage that says so and draws nothing),
// and the choice of a slot by selection rows.
#include "renderfcn.h"

#include <array>
#include <utility>

#include "3d/pipes/vstage.h"
#include "kz2/ucode/kz2ucode.h"
#include "shared/software/swfrag.h"

N_BuildProgramFn gpfnNBuildProgram = kz2_ConstructKzUcode;

namespace {

// The entry of a line table without a function for the layout.
void vRenderError(N_Context*, N_Pipe*) {
    DbgPrint("_NValPLinePipeRenderFcn: PROGRAMMER ERROR!\n");
    _NProgrammerError();
}

struct SlotRow {
    const char* name;
    N_StageFn pfn;  // null: not built yet
};

constexpr SlotRow kSlots[] = {
    {"none", nullptr},
#define N_RENDER_FN(slot, fn) {#fn, fn},
#define N_RENDER_FN_OF(slot, name, fn) {#name, fn},
#define N_RENDER_MISSING(slot, name) {#name, nullptr},
#include "renderfcn.def"
#undef N_RENDER_FN
#undef N_RENDER_FN_OF
#undef N_RENDER_MISSING
};
static_assert(std::size(kSlots) == N_RF_COUNT, "one row per slot");

template <ULONG k>
void vMissing(N_Context*, N_Pipe*) {
    DbgPrint("%s: not available yet\n", kSlots[k].name);
}

template <std::size_t... K>
constexpr std::array<N_StageFn, N_RF_COUNT> MissingTable(std::index_sequence<K...>) {
    return {vMissing<static_cast<ULONG>(K)>...};
}
constexpr std::array<N_StageFn, N_RF_COUNT> kMissing = MissingTable(std::make_index_sequence<N_RF_COUNT>{});

}  // namespace

N_StageFn _NRenderFcn(ULONG slot) {
    if (slot == N_RF_NONE || slot >= N_RF_COUNT) return nullptr;
    return kSlots[slot].pfn != nullptr ? kSlots[slot].pfn : kMissing[slot];
}

const char* _NRenderFcnName(ULONG slot) { return slot < N_RF_COUNT ? kSlots[slot].name : "unknown"; }

ULONG _NSelectSlot(const N_SelectRow* rows, std::size_t cRows, ULONG kind, ULONG layout, ULONG conditions) {
    const ULONG kindBit = (kind >= N_PRIM_FIRST_DISPATCH && kind < N_PRIM_FIRST_DISPATCH + 32) ? N_KIND(kind) : 0;
    const ULONG layoutBit = layout < 32 ? N_LAYOUT(layout) : 0;
    for (std::size_t i = 0; i < cRows; ++i) {
        const N_SelectRow& r = rows[i];
        if ((r.kinds & kindBit) && (r.layouts & layoutBit) && (conditions & r.set) == r.set &&
            (conditions & r.clear) == 0)
            return r.slot;
    }
    return N_RF_NONE;
}
