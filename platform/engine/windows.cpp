// The window model: windows of logical processes, their z-order and what
// each shows of itself. Every change is told to the window objects that
// follow the windows it touched (wndobj.cpp).
#include <pixman.h>

#include <algorithm>

#include "drawing.h"
#include "exitwatch.h"
#include "platform/process.h"
#include "platform/windows.h"
#include "regions.h"
#include "windows_impl.h"

namespace vnx::engine {
namespace {

// Maps use the handle's pointer value as their key; window_object in wndobj.cpp looks windows up
// by the same value passed as a ULONG.
std::uintptr_t key(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }

// The calling process's live window (lock held); null otherwise.
Window* own_window_locked(WindowState& s, HWND hwnd) {
    // Windows of other processes count as absent, so move, raise and destroy fail on them just as
    // they do on unknown handles.
    auto it = s.windows.find(key(hwnd));
    if (it == s.windows.end() || it->second.owner != vnx::process::current()) return nullptr;
    return &it->second;
}

// Runs a change of the model under the locks, then tells the window objects.
template <typename Change>
bool change(Change fn) {
    WindowState& s = window_state();
    // Delivery is taken before lock, the order every path keeps. It stays held through deliver, so
    // a second change cannot compute its notices until every callback of this one has returned.
    std::lock_guard<DeliveryLock> d(s.delivery);
    std::vector<Notice> notices;
    {
        std::lock_guard<std::mutex> g(s.lock);
        // A change that refuses returns false and nothing is delivered. Notices are computed in
        // the same lock hold as the change, so they reflect exactly this state.
        if (!fn(s)) return false;
        notices = notices_locked(s);
    }
    // Lock is free here, so callbacks may call the window-object services that take it.
    deliver(s, notices);
    return true;
}

void erase_locked(WindowState& s, HWND hwnd) {
    // Keeps z and windows holding the same handles; visible_regions_locked looks up each z entry
    // with at().
    s.windows.erase(key(hwnd));
    s.z.erase(std::remove(s.z.begin(), s.z.end(), hwnd), s.z.end());
}

void destroy_windows_of(DWORD pid) {
    change([pid](WindowState& s) {
        // Handles are collected first because erasing from the map inside the loop would
        // invalidate the iterator. All of pid's windows go in one change and one delivery.
        std::vector<HWND> mine;
        for (const auto& [h, w] : s.windows) {
            if (w.owner == pid) mine.push_back(w.hwnd);
        }
        for (HWND hwnd : mine) erase_locked(s, hwnd);
        return true;
    });
}

// Screen coordinates stay well inside what region arithmetic holds.
constexpr LONG kCoordinateLimit = 1 << 24;

bool well_ordered(const RECTL& r) {
    // Inverted rectangles fail and empty ones pass: {10,10,10,50} is accepted with zero width. The
    // limit keeps right minus left between 0 and 2^25, so the unsigned casts in
    // visible_regions_locked are exact.
    const auto in = [](LONG v) { return v >= -kCoordinateLimit && v <= kCoordinateLimit; };
    return in(r.left) && in(r.top) && in(r.right) && in(r.bottom) && r.left <= r.right &&
           r.top <= r.bottom;
}

}  // namespace

WindowState& window_state() {
    // Never deleted, so the state stays valid for any thread that still uses it at program exit.
    static WindowState* s = new WindowState;
    return *s;
}

std::map<std::uintptr_t, std::vector<RECTL>> visible_regions_locked(const WindowState& s) {
    std::map<std::uintptr_t, std::vector<RECTL>> out;
    pixman_region32_t covered, mine;
    pixman_region32_init(&covered);
    pixman_region32_init(&mine);
    // Walks the windows top first, and each keeps what the windows above left of it. Example: A
    // {0,0,100,100} over B {50,50,150,150} gives A its whole rectangle and B the bands
    // {100,50,150,100} and {50,100,150,150}.
    for (HWND hwnd : s.z) {
        const RECTL& r = s.windows.at(key(hwnd)).rclClient;
        // init_rect does not free what mine held, so the previous region is finalized first.
        pixman_region32_fini(&mine);
        pixman_region32_init_rect(&mine, r.left, r.top, static_cast<unsigned>(r.right - r.left),
                                  static_cast<unsigned>(r.bottom - r.top));
        // What the windows above left of it; they cover it from now on.
        pixman_region32_t visible;
        pixman_region32_init(&visible);
        pixman_region32_subtract(&visible, &mine, &covered);
        pixman_region32_union(&covered, &covered, &mine);
        out[key(hwnd)] = rects_of(&visible);
        pixman_region32_fini(&visible);
    }
    pixman_region32_fini(&mine);
    pixman_region32_fini(&covered);
    return out;
}

}  // namespace vnx::engine

namespace vnx::windows {

using namespace vnx::engine;

HWND create(const RECTL& rclClient) {
    // The exit watch is registered before any window exists, so if watching the process fails, no
    // window is made.
    if (!well_ordered(rclClient)) return nullptr;
    const DWORD pid = vnx::process::current();
    static auto* watch = new ProcessExitWatch(destroy_windows_of);
    if (!watch->watch(pid)) return nullptr;
    HWND hwnd = nullptr;
    change([&](WindowState& st) {
        // Each new window takes the next value of a counter that starts at 0x20000 and steps by 4,
        // and goes to the top of z.
        hwnd = reinterpret_cast<HWND>(st.nextHandle);
        st.nextHandle += 4;
        st.windows[key(hwnd)] = vnx::engine::Window{hwnd, pid, rclClient};
        st.z.insert(st.z.begin(), hwnd);
        return true;
    });
    return hwnd;
}

bool move(HWND hwnd, const RECTL& rclClient) {
    // A window object is told of a move only when its clipped region or its client rectangle
    // actually differs.
    if (!well_ordered(rclClient)) return false;
    return change([&](WindowState& s) {
        vnx::engine::Window* w = own_window_locked(s, hwnd);
        if (w == nullptr) return false;
        w->rclClient = rclClient;
        return true;
    });
}

bool raise(HWND hwnd) {
    return change([&](WindowState& s) {
        if (own_window_locked(s, hwnd) == nullptr) return false;
        // Raising the top window leaves z as it was, so no notices follow.
        s.z.erase(std::remove(s.z.begin(), s.z.end(), hwnd), s.z.end());
        s.z.insert(s.z.begin(), hwnd);
        return true;
    });
}

bool destroy(HWND hwnd) {
    return change([&](WindowState& s) {
        // Window objects of the destroyed window get delete notices in this same change.
        if (own_window_locked(s, hwnd) == nullptr) return false;
        erase_locked(s, hwnd);
        return true;
    });
}

DWORD owner(HWND hwnd) {
    WindowState& s = vnx::engine::window_state();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.windows.find(key(hwnd));
    // Any process may ask; 0 means there is no such window.
    return it == s.windows.end() ? 0 : it->second.owner;
}

bool client_rect(HWND hwnd, RECTL* prcl) {
    WindowState& s = vnx::engine::window_state();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.windows.find(key(hwnd));
    // Unlike move, this reads any process's window.
    if (it == s.windows.end() || prcl == nullptr) return false;
    *prcl = it->second.rclClient;
    return true;
}

std::vector<RECTL> visible_region(HWND hwnd) {
    WindowState& s = vnx::engine::window_state();
    std::lock_guard<std::mutex> g(s.lock);
    // Every window's region is computed to answer for one. The result is in screen coordinates, is
    // not cut to any surface, and is empty for unknown handles.
    auto all = vnx::engine::visible_regions_locked(s);
    auto it = all.find(key(hwnd));
    return it == all.end() ? std::vector<RECTL>{} : it->second;
}

size_t live_windows() {
    WindowState& s = vnx::engine::window_state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.windows.size();
}

}  // namespace vnx::windows
