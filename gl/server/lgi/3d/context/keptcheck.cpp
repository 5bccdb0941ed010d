// The sanitizer build's check of kept work: memory compared byte for byte
// before and after the full work.
#ifdef VNX_CHECK_KEPT_SETUPS
#include "3d/context/keptcheck.h"

#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "kz2/ucode/kz2ucode.h"
#include "shared/records/arena.h"

namespace {

struct Region {
    const char* name;
    BYTE* p;
    std::size_t cb;
};

// Marks this library's data for iAddLibraryData.
int giAnchor;

int iAddLibraryData(dl_phdr_info* info, std::size_t, void* pv) {
    auto* regions = static_cast<std::vector<Region>*>(pv);
    const auto here = reinterpret_cast<ElfW(Addr)>(&giAnchor);
    bool bOurs = false;
    for (int i = 0; i < info->dlpi_phnum && !bOurs; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        bOurs = ph.p_type == PT_LOAD && here >= info->dlpi_addr + ph.p_vaddr &&
                here < info->dlpi_addr + ph.p_vaddr + ph.p_memsz;
    }
    if (!bOurs) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_W))
            regions->push_back({"library data", reinterpret_cast<BYTE*>(info->dlpi_addr + ph.p_vaddr), ph.p_memsz});
    }
    return 1;
}

std::vector<Region> vRegions(N_Context* pctx) {
    std::vector<Region> r{{"context", reinterpret_cast<BYTE*>(pctx), sizeof *pctx}};
    if (pctx->pLightWork != nullptr)
        r.push_back({"prepared lights", static_cast<BYTE*>(pctx->pLightWork),
                     (std::size_t{pctx->cLightCapacity} + 1) * sizeof(N_PreparedLight)});
    // The arena's buffers lie in arena order: up to the first image area,
    // and from the stencil-operation slots (after the stage table) on.
    auto* pjStart = reinterpret_cast<BYTE*>(gNArena.pVertexWork);
    auto* pjImage = gNArena.apImage[0];
    auto* pjAfterTable = reinterpret_cast<BYTE*>(gNArena.pStencilOps);
    r.push_back({"arena", pjStart, static_cast<std::size_t>(pjImage - pjStart)});
    r.push_back({"arena after the stage table", pjAfterTable,
                 static_cast<std::size_t>(pjStart + cbNArena() - pjAfterTable)});
    dl_iterate_phdr(iAddLibraryData, &r);
    return r;
}

// Copies a region's bytes into v, word by word: the library's data holds
// the address sanitizer's guard bytes between its variables, which a plain
// copy would be stopped at.
__attribute__((no_sanitize("address"))) void vBytesOf(const Region& r, BYTE* v) {
    std::size_t i = 0;
    for (; i + 8 <= r.cb; i += 8) {
        std::uint64_t w;
        __builtin_memcpy(&w, r.p + i, 8);
        asm volatile("" : "+r"(w));
        __builtin_memcpy(&v[i], &w, 8);
    }
    for (; i < r.cb; ++i) v[i] = r.p[i];
}

}  // namespace

void _NCheckKeptWork(N_Context* pctx, const char* pszWhat, void (*pfnRedo)(N_Context*, void*), void* pv) {
    const std::vector<Region> regions = vRegions(pctx);
    // Kept from check to check (megabytes each), and sized before anything
    // is copied: their own records lie in the library's data, and nothing
    // between the two copies may allocate (counts of allocations may lie
    // there too).
    static std::vector<std::vector<BYTE>> before;
    static std::vector<BYTE> after;
    static std::vector<BYTE> keptBefore;
    const std::span<BYTE> kept = kzKeptBuildBytes();
    before.resize(std::max(before.size(), regions.size()));
    for (std::size_t i = 0; i < regions.size(); ++i) {
        before[i].resize(regions[i].cb);
        after.resize(std::max(after.size(), regions[i].cb));
    }
    keptBefore.resize(kept.size());
    for (std::size_t i = 0; i < regions.size(); ++i) vBytesOf(regions[i], before[i].data());
    std::copy(kept.begin(), kept.end(), keptBefore.begin());
    pfnRedo(pctx, pv);
    std::copy(keptBefore.begin(), keptBefore.end(), kept.begin());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        vBytesOf(regions[i], after.data());
        if (std::memcmp(before[i].data(), after.data(), regions[i].cb) == 0) continue;
        const auto at = std::mismatch(before[i].begin(), before[i].begin() + regions[i].cb, after.begin());
        std::fprintf(stderr, "%s: the kept work differs from the full work: %s byte %zu\n", pszWhat,
                     regions[i].name, static_cast<std::size_t>(at.first - before[i].begin()));
        std::abort();
    }
}
#endif
