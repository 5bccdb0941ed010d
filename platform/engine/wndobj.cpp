// Window objects: a driver's view of one window on its device, kept up to
// date with the window model and told of each change through its callback.
#include <pixman.h>

#include <algorithm>

#include "clients.h"
#include "drawing.h"
#include "platform/engine.h"
#include "platform/faults.h"
#include "regions.h"
#include "windows_impl.h"
#include "wndobj_call.h"

namespace vnx::engine {
namespace {

// EngCreateWnd requires at least one of these flags and rejects any other bit.
constexpr FLONG kKnownFlags = WO_RGN_CLIENT_DELTA | WO_RGN_CLIENT | WO_RGN_SURFACE_DELTA;

std::vector<RECTL> cut_to(const std::vector<RECTL>& region, const RECTL& rcl) {
    // Intersects each rectangle with rcl, drops the empty pieces and re-bands the rest. Example:
    // {0,0,100,100} cut to a surface {0,0,80,60} gives {0,0,80,60}.
    std::vector<RECTL> out;
    for (const RECTL& r : region) {
        const RECTL q = rect_intersect(r, rcl);
        if (!rect_empty(q)) out.push_back(q);
    }
    return banded_union(out);
}

// What of `now` was not in `before`.
std::vector<RECTL> newly_visible(const std::vector<RECTL>& now, const std::vector<RECTL>& before) {
    // Example: before {0,0,100,50} and now {0,0,100,100} gives {0,50,100,100}. A region that only
    // shrinks gives nothing.
    pixman_region32_t a = region_of(now), b = region_of(before), d;
    pixman_region32_init(&d);
    pixman_region32_subtract(&d, &a, &b);
    std::vector<RECTL> out = rects_of(&d);
    pixman_region32_fini(&a);
    pixman_region32_fini(&b);
    pixman_region32_fini(&d);
    return out;
}

bool same(const RECTL& a, const RECTL& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool same(const std::vector<RECTL>& a, const std::vector<RECTL>& b) {
    // Compares the two lists rectangle by rectangle, in order.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](const RECTL& x, const RECTL& y) { return same(x, y); });
}

// Makes the window object describe a client rectangle and region (lock held).
void describe_locked(WindowObject& p, const RECTL& rclClient, std::vector<RECTL> region) {
    p.wo.rclClient = rclClient;
    p.region = std::move(region);
    CLIPOBJ& co = p.wo.coClient;
    // Complexity follows the rectangle count: none or one gives DC_RECT and FC_RECT, two to four
    // give FC_RECT4, and more give FC_COMPLEX. An empty region has bounds {0,0,0,0}. iUniq rises
    // on every description, so a driver can tell that the clip changed.
    co.iMode = TC_RECTANGLES;
    co.rclBounds = p.region.empty() ? RECTL{0, 0, 0, 0} : rect_bounds(p.region);
    co.iDComplexity = p.region.size() <= 1 ? DC_RECT : DC_COMPLEX;
    co.iFComplexity = p.region.size() <= 1 ? FC_RECT : p.region.size() <= 4 ? FC_RECT4 : FC_COMPLEX;
    ++co.iUniq;
}

std::shared_ptr<WindowObject> find_locked(WindowState& s, const WNDOBJ* pwo) {
    // Unknown and already deleted objects both give null, so the driver entry points ignore them.
    auto it = s.objects.find(pwo);
    return it == s.objects.end() || it->second->bDeleted ? nullptr : it->second;
}

}  // namespace

std::vector<Notice> notices_locked(WindowState& s) {
    std::vector<Notice> out;
    // Each live object is compared with what it was last told. An object whose window is gone gets
    // a delete notice with the owner it recorded. The rest get a notice only when their region cut
    // to the surface, or their client rectangle, differs, so a change that leaves an object
    // untouched does not call it.
    const auto visible = visible_regions_locked(s);
    for (auto& [pwo, p] : s.objects) {
        if (p->bDeleted) continue;
        auto w = s.windows.find(reinterpret_cast<std::uintptr_t>(p->hwnd));
        Notice n;
        n.p = p;
        if (w == s.windows.end()) {
            n.bDelete = true;
            n.owner = p->owner;
            out.push_back(std::move(n));
            continue;
        }
        n.owner = w->second.owner;
        n.rclClient = w->second.rclClient;
        // Every window in windows is also in z, so at() finds it.
        n.region = cut_to(visible.at(w->first), p->rclSurface);
        if (!same(n.region, p->region) || !same(n.rclClient, p->wo.rclClient))
            out.push_back(std::move(n));
    }
    return out;
}

void deliver(WindowState& s, std::vector<Notice>& notices) {
    for (Notice& n : notices) {
        // The notice holds a shared pointer, so the object outlives an EngDeleteWnd made from its
        // own callback or from another thread.
        WindowObject& p = *n.p;
        if (n.bDelete) {
            {
                std::lock_guard<std::mutex> g(s.lock);
                // Checked and set under lock: if EngDeleteWnd already deleted the object after the
                // notices were computed, no callback is made.
                if (p.bDeleted) continue;
                p.bDeleted = true;
            }
            {
                ClientCall call(n.owner);
                // The callback runs for the window's process, with delivery held and lock free.
                p.pfn(&p.wo, WOC_DELETE);
            }
            std::lock_guard<std::mutex> g(s.lock);
            // Erasing a key that EngDeleteWnd already removed does nothing.
            s.objects.erase(&p.wo);
            continue;
        }
        bool bDelta;
        {
            std::lock_guard<std::mutex> g(s.lock);
            if (p.bDeleted) continue;
            // The newly visible part is taken before describe_locked replaces region, and the
            // object describes the new state before either callback runs.
            p.delta = newly_visible(n.region, p.region);
            describe_locked(p, n.rclClient, std::move(n.region));
            bDelta = (p.fl & WO_RGN_CLIENT_DELTA) != 0 && !p.delta.empty();
            // While bInDelta is set, WNDOBJ_cEnumStart enumerates delta instead of the whole
            // region. The delta call is made only when it was asked for and something became
            // visible. The full-region call follows whenever WO_RGN_CLIENT is set.
            p.bInDelta = bDelta;
        }
        ClientCall call(n.owner);
        if (bDelta) {
            p.pfn(&p.wo, WOC_RGN_CLIENT_DELTA);
            std::lock_guard<std::mutex> g(s.lock);
            p.bInDelta = false;
        }
        if (p.fl & WO_RGN_CLIENT) p.pfn(&p.wo, WOC_RGN_CLIENT);
    }
}

namespace {

// The delivery holds the calling thread shares (there is one delivery lock).
thread_local int tSharedDepth = 0;

}  // namespace

// Counts a nested take of either kind by the thread that holds the lock alone, so neither lock nor
// lock_shared blocks on that thread's own hold.
bool DeliveryLock::taken_again_locked() {
    if (owner_ != std::this_thread::get_id()) return false;
    ++ownerDepth_;
    return true;
}

void DeliveryLock::lock() {
    std::unique_lock<std::mutex> g(m_);
    if (taken_again_locked()) return;
    // A sharer waits until it is the only one; every other thread until no
    // one holds it.
    const int sharersLeft = tSharedDepth > 0 ? 1 : 0;
    // Counting itself as waiting stops new sharers at once. Example: a driver thread that holds
    // one share and starts a change waits until sharers_ falls to 1, its own share.
    ++waitingAlone_;
    cv_.wait(g, [&] { return owner_ == std::thread::id{} && sharers_ == sharersLeft; });
    --waitingAlone_;
    owner_ = std::this_thread::get_id();
    ownerDepth_ = 1;
}

void DeliveryLock::unlock() {
    std::lock_guard<std::mutex> g(m_);
    // Only the last release clears owner_ and wakes the waiters of both kinds.
    if (--ownerDepth_ != 0) return;
    owner_ = std::thread::id{};
    cv_.notify_all();
}

void DeliveryLock::lock_shared() {
    std::unique_lock<std::mutex> g(m_);
    if (taken_again_locked()) return;
    // A thread that already shares takes the lock again without waiting, even while another thread
    // waits to hold it alone, since waiting there would block on its own share. Only the first
    // share counts in sharers_.
    if (tSharedDepth++ > 0) return;
    cv_.wait(g, [&] { return owner_ == std::thread::id{} && waitingAlone_ == 0; });
    ++sharers_;
}

void DeliveryLock::unlock_shared() {
    std::lock_guard<std::mutex> g(m_);
    // Holds are let go in the reverse order of their taking: while the
    // thread holds it alone, this share was taken inside that hold.
    if (owner_ == std::this_thread::get_id()) {
        --ownerDepth_;
        return;
    }
    // Only the thread's last share lowers sharers_ and wakes a waiting change.
    if (--tSharedDepth > 0) return;
    --sharers_;
    cv_.notify_all();
}

bool DeliveryLock::alone_waiting() {
    std::lock_guard<std::mutex> g(m_);
    return waitingAlone_ != 0;
}

bool window_change_waiting() { return window_state().delivery.alone_waiting(); }

WindowChangesHeld::WindowChangesHeld(Kind kind) : kind_(kind) {
    // Held for the object's lifetime; the destructor releases the matching kind.
    if (kind_ == kAlone) window_state().delivery.lock();
    else window_state().delivery.lock_shared();
}
WindowChangesHeld::~WindowChangesHeld() {
    if (kind_ == kAlone) window_state().delivery.unlock();
    else window_state().delivery.unlock_shared();
}

size_t live_window_objects() {
    WindowState& s = window_state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.objects.size();
}

WNDOBJ* window_object(SURFOBJ* pso, ULONG hwnd) {
    // hwnd is matched as the window map's key value. Only the calling process's own window is
    // found, and only a live object on the same device as pso.
    if (pso == nullptr || hwnd == 0) return nullptr;
    WindowState& s = window_state();
    std::lock_guard<std::mutex> g(s.lock);
    auto w = s.windows.find(hwnd);
    if (w == s.windows.end() || w->second.owner != calling_process()) return nullptr;
    for (auto& [pwo, p] : s.objects) {
        if (!p->bDeleted && p->hwnd == w->second.hwnd && p->hdev == pso->hdev) return &p->wo;
    }
    return nullptr;
}

}  // namespace vnx::engine

using namespace vnx::engine;

extern "C" WNDOBJ* EngCreateWnd(SURFOBJ* pso, HWND hwnd, WNDOBJCHANGEPROC pfn, FLONG fl, int) {
    // Rejects anything but a device surface that has a device and a callback, and rejects flags
    // that name no known region or any other bit. The fault point may then fail the call.
    if (pso == nullptr || pso->iType != STYPE_DEVICE || pso->hdev == nullptr || pfn == nullptr ||
        (fl & kKnownFlags) == 0 || (fl & ~kKnownFlags) != 0)
        return nullptr;
    if (vnx::faults::should_fail("EngCreateWnd")) return nullptr;
    WindowState& s = window_state();
    std::lock_guard<std::mutex> g(s.lock);
    auto w = s.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    if (w == s.windows.end() || w->second.owner != calling_process()) return nullptr;
    // Only one live object is allowed per window and device: a second request returns the pointer
    // value -1 rather than a new object.
    for (auto& [pwo, p] : s.objects) {
        if (!p->bDeleted && p->hwnd == hwnd && p->hdev == pso->hdev)
            return reinterpret_cast<WNDOBJ*>(static_cast<std::intptr_t>(-1));
    }
    auto p = std::make_shared<WindowObject>();
    p->hwnd = hwnd;
    p->hdev = pso->hdev;
    // The first description is the window's current visible region cut to the device surface.
    // notices_locked compares later changes with it, so the object is not called for the state it
    // was made in.
    p->rclSurface = surface_rect(pso);
    p->pfn = pfn;
    p->fl = fl;
    p->owner = w->second.owner;
    p->wo.psoOwner = pso;
    describe_locked(*p, w->second.rclClient,
                    cut_to(visible_regions_locked(s).at(w->first), p->rclSurface));
    WNDOBJ* pwo = &p->wo;
    // Keyed by the WNDOBJ's address, which stays fixed because the object lives in its shared
    // allocation, so the driver's pointer maps straight back.
    s.objects[pwo] = std::move(p);
    return pwo;
}

extern "C" void EngDeleteWnd(WNDOBJ* pwo) {
    WindowState& s = window_state();
    std::lock_guard<std::mutex> g(s.lock);
    auto p = find_locked(s, pwo);
    if (p == nullptr) return;
    // Also marked deleted, so a notice that already holds the shared pointer skips the object.
    p->bDeleted = true;
    s.objects.erase(pwo);
}

extern "C" void WNDOBJ_vSetConsumer(WNDOBJ* pwo, PVOID pvConsumer) {
    WindowState& s = window_state();
    std::lock_guard<std::mutex> g(s.lock);
    if (auto p = find_locked(s, pwo)) p->wo.pvConsumer = pvConsumer;
}

extern "C" ULONG WNDOBJ_cEnumStart(WNDOBJ* pwo, ULONG iType, ULONG iDirection, ULONG cLimit) {
    WindowState& s = window_state();
    std::lock_guard<std::mutex> g(s.lock);
    auto p = find_locked(s, pwo);
    if (p == nullptr) return 0;
    p->next = 0;
    p->pending.clear();
    if (iType != CT_RECTANGLES) return 0;
    // During a delta callback the newly visible part is enumerated, otherwise the whole region.
    // Any other type leaves nothing pending and returns 0.
    p->pending = ordered(p->bInDelta ? p->delta : p->region, iDirection);
    const size_t n = p->pending.size();
    // Example: five rectangles give 5 when cLimit is 0 or at least 5, and 0xFFFFFFFF when cLimit
    // is 4.
    return cLimit == 0 || n <= cLimit ? static_cast<ULONG>(n) : 0xFFFFFFFFu;
}

extern "C" BOOL WNDOBJ_bEnum(WNDOBJ* pwo, ULONG cj, ULONG* pul) {
    WindowState& s = window_state();
    std::lock_guard<std::mutex> g(s.lock);
    auto p = find_locked(s, pwo);
    // For a vanished object, null state is passed and enum_next decides the outcome.
    return enum_next(p != nullptr ? &p->pending : nullptr, p != nullptr ? &p->next : nullptr, cj, pul);
}
