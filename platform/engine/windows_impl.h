// The window model and the window objects that follow it, shared by
// windows.cpp (the model) and wndobj.cpp (the window objects).
//
// Two locks: `lock` guards the model and the window objects' state and is
// held only briefly; `delivery` is held alone for the whole of a change,
// from the model's update to the last callback, so that window objects hear
// of changes one at a time and in order, and shared by the driver calls
// that read window objects (WindowChangesHeld). Callbacks run with
// `delivery` held and `lock` free: a driver may take its own locks there,
// and its other threads may call the window-object services meanwhile.
// Nothing takes `delivery` while holding `lock`.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ddi.h"

namespace vnx::engine {

struct Window {
    HWND hwnd = nullptr;
    DWORD owner = 0;
    RECTL rclClient{};
};

struct WindowObject {
    WNDOBJ wo{};                   // what the driver is handed; first, so it maps back
    HWND hwnd = nullptr;
    HDEV hdev = nullptr;
    DWORD owner = 0;               // the window's process
    RECTL rclSurface{};            // the device surface: regions are cut to it
    WNDOBJCHANGEPROC pfn = nullptr;
    FLONG fl = 0;
    std::vector<RECTL> region;     // the client region as last told (banded)
    std::vector<RECTL> delta;      // its newly visible part, during a delta call
    bool bInDelta = false;
    std::vector<RECTL> pending;    // the enumeration in progress, in its order
    size_t next = 0;
    bool bDeleted = false;
};

// The delivery lock: held alone by a change (lock) or shared by driver
// calls (lock_shared), both taken again freely by a thread that holds it.
// A thread waiting to hold it alone goes before threads that would newly
// share it, so driver calls one after another never keep a change out;
// one that already shares it holds it alone once it is the only sharer.
class DeliveryLock {
  public:
    void lock();
    void unlock();
    void lock_shared();
    void unlock_shared();
    bool alone_waiting();

  private:
    // Under m_: the thread holding it alone takes it again (of either kind).
    bool taken_again_locked();

    std::mutex m_;
    std::condition_variable cv_;
    std::thread::id owner_{};  // the thread holding it alone
    int ownerDepth_ = 0;       // its holds, both kinds taken meanwhile among them
    int sharers_ = 0;          // threads sharing it
    int waitingAlone_ = 0;     // threads waiting to hold it alone
};

struct WindowState {
    std::mutex lock;
    DeliveryLock delivery;
    std::map<std::uintptr_t, Window> windows;
    std::vector<HWND> z;                    // top first
    std::uintptr_t nextHandle = 0x20000;
    std::map<const WNDOBJ*, std::shared_ptr<WindowObject>> objects;
};

WindowState& window_state();

// The visible region of every window (banded, screen coordinates), by
// handle value (lock held).
std::map<std::uintptr_t, std::vector<RECTL>> visible_regions_locked(const WindowState& s);

// A change a window object is to hear of.
struct Notice {
    std::shared_ptr<WindowObject> p;
    bool bDelete = false;
    DWORD owner = 0;               // the window's process: the callback runs for it
    RECTL rclClient{};
    std::vector<RECTL> region;
};

// What every window object needs to hear to match the model (lock held).
std::vector<Notice> notices_locked(WindowState& s);
// Tells them (delivery held, lock not).
void deliver(WindowState& s, std::vector<Notice>& notices);

}  // namespace vnx::engine
