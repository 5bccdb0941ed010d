// Logical processes, their handle tables and handle operations.
#include "platform/process.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "objects.h"
#include "platform/faults.h"

namespace vnx::kernel {
namespace {

constexpr DWORD kServerPid = 100;
constexpr std::uintptr_t kPseudoProcess = static_cast<std::uintptr_t>(-1);
constexpr std::uintptr_t kPseudoThread = static_cast<std::uintptr_t>(-2);

struct Registry {
    std::mutex lock;
    std::map<DWORD, std::shared_ptr<ProcessObject>> processes;
    DWORD nextPid = kServerPid + 4;
    int nextCallback = 1;
    Registry() {
        auto server = std::make_shared<ProcessObject>();
        server->pid = kServerPid;
        server->name = "server";
        processes[kServerPid] = server;
    }
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

[[gnu::tls_model("initial-exec")]] thread_local constinit DWORD tLastError = 0;

// The processes whose code the calling thread runs: the one it acts for
// now (no place for the server, which never ends), and the ones it goes
// back to, innermost last, each with the pid it acts for there. A call
// out into the server (call_server) is set apart from a switch, so that
// the switches of Scope pair only with each other.
struct Saved {
    DWORD pid;
    Member member;
    bool call;
};
struct Places {
    Member current;
    std::vector<Saved> saved;
};
thread_local Places tPlaces;

// Ended processes whose views wait for their last thread to leave.
std::atomic<size_t> gLingering{0};

}  // namespace

// Read inline on every GL call (the client checks which process its cached
// block belongs to; platform/kernel.h).
thread_local constinit DWORD tCurrentPid = kServerPid;

std::mutex& registry_lock() { return registry().lock; }

Member Member::join_locked(std::shared_ptr<ProcessObject> process) {
    Member m;
    if (process) {
        ++process->members;
        m.process_ = std::move(process);
    }
    return m;
}

Member& Member::operator=(Member&& other) noexcept {
    if (this != &other) {
        reset();
        process_ = std::move(other.process_);
    }
    return *this;
}

void Member::reset() {
    const std::shared_ptr<ProcessObject> p = std::move(process_);
    if (!p) return;
    bool bUnmap = false;
    {
        std::lock_guard<std::mutex> g(registry_lock());
        if (--p->members == 0 && p->viewsKept) {
            p->viewsKept = false;
            bUnmap = true;
        }
    }
    if (bUnmap) {
        unmap_views_of(p->pid);
        --gLingering;
    }
}

bool acting_for_live_process() {
    const DWORD pid = tCurrentPid;
    if (pid == kServerPid) return true;
    if (const ProcessObject* p = tPlaces.current.get(); p != nullptr && p->pid == pid) return p->alive.load();
    // A thread set to act for a process it is not counted in (the
    // fiber-local callbacks run in the process that made the slot).
    std::lock_guard<std::mutex> g(registry_lock());
    auto p = find_process_locked(pid);
    return p && p->alive;
}

void adopt_membership(Member member) { tPlaces.current = std::move(member); }

void keep_membership_to_thread_end() {
    // Its first use constructs it, and thread-local objects are destroyed
    // in the reverse order of their construction.
    [[maybe_unused]] Places* volatile places = &tPlaces;
}

std::shared_ptr<ProcessObject> find_process_locked(DWORD pid) {
    auto& ps = registry().processes;
    auto it = ps.find(pid);
    return it == ps.end() ? nullptr : it->second;
}

HANDLE insert_handle_locked(ProcessObject& process, ObjectRef object, DWORD access) {
    std::uintptr_t value = process.nextHandle;
    process.nextHandle += 4;
    process.handles[value] = ProcessObject::Handle{std::move(object), access};
    return reinterpret_cast<HANDLE>(value);
}

namespace {

// Resolves `h` in `process` (registry lock held); pseudo-handles name the
// calling thread and process.
ObjectRef resolve_in_locked(ProcessObject& process, HANDLE h, DWORD* access) {
    auto v = reinterpret_cast<std::uintptr_t>(h);
    if (v == kPseudoProcess) {
        if (access) *access = PROCESS_ALL_ACCESS;
        return find_process_locked(tCurrentPid);
    }
    if (v == kPseudoThread) {
        if (access) *access = 0x1F03FF;
        return current_thread();
    }
    auto it = process.handles.find(v);
    if (it == process.handles.end()) return nullptr;
    if (access) *access = it->second.access;
    return it->second.object;
}

}  // namespace

ObjectRef resolve_handle(HANDLE h, DWORD* access) {
    std::lock_guard<std::mutex> g(registry_lock());
    // The handles of a process that is ending name nothing for its threads.
    auto self = find_process_locked(tCurrentPid);
    ObjectRef object = self && self->alive ? resolve_in_locked(*self, h, access) : nullptr;
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

DWORD current_pid() { return tCurrentPid; }
void set_current_pid(DWORD pid) { tCurrentPid = pid; }

}  // namespace vnx::kernel

using namespace vnx::kernel;

extern "C" DWORD GetLastError(void) { return tLastError; }
extern "C" void SetLastError(DWORD dwErrCode) { tLastError = dwErrCode; }

extern "C" HANDLE GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(kPseudoProcess); }
extern "C" HANDLE GetCurrentThread(void) { return reinterpret_cast<HANDLE>(kPseudoThread); }
extern "C" DWORD GetCurrentProcessId(void) { return tCurrentPid; }

extern "C" DWORD GetProcessId(HANDLE hProcess) {
    auto p = resolve_as<ProcessObject>(hProcess, ObjectKind::Process);
    return p ? p->pid : 0;
}

extern "C" HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL, DWORD dwProcessId) {
    if (vnx::faults::should_fail("OpenProcess")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(registry_lock());
    auto target = find_process_locked(dwProcessId);
    auto self = find_process_locked(tCurrentPid);
    if (!target || !target->alive || !self || !self->alive) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return insert_handle_locked(*self, target, dwDesiredAccess);
}

extern "C" BOOL CloseHandle(HANDLE hObject) {
    std::lock_guard<std::mutex> g(registry_lock());
    auto self = find_process_locked(tCurrentPid);
    if (!self || !self->alive || self->handles.erase(reinterpret_cast<std::uintptr_t>(hObject)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle,
                                HANDLE hTargetProcessHandle, LPHANDLE lpTargetHandle,
                                DWORD dwDesiredAccess, BOOL, DWORD dwOptions) {
    std::lock_guard<std::mutex> g(registry_lock());
    auto self = find_process_locked(tCurrentPid);
    if (!self || !self->alive) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD srcAccess = 0, dstAccess = 0;
    auto srcObj = resolve_in_locked(*self, hSourceProcessHandle, &srcAccess);
    auto dstObj = resolve_in_locked(*self, hTargetProcessHandle, &dstAccess);
    if (!srcObj || srcObj->kind != ObjectKind::Process || !dstObj ||
        dstObj->kind != ObjectKind::Process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(srcAccess & PROCESS_DUP_HANDLE) || !(dstAccess & PROCESS_DUP_HANDLE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto& src = static_cast<ProcessObject&>(*srcObj);
    auto& dst = static_cast<ProcessObject&>(*dstObj);
    if (!src.alive || !dst.alive) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Pseudo-handles are resolved against the calling thread, like the originals.
    DWORD access = 0;
    ObjectRef object = resolve_in_locked(src, hSourceHandle, &access);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(dwOptions & DUPLICATE_SAME_ACCESS)) access = dwDesiredAccess;
    HANDLE h = insert_handle_locked(dst, object, access);
    if (lpTargetHandle) *lpTargetHandle = h;
    if (dwOptions & DUPLICATE_CLOSE_SOURCE)
        src.handles.erase(reinterpret_cast<std::uintptr_t>(hSourceHandle));
    return TRUE;
}

namespace vnx::process {

DWORD server_id() { return kServerPid; }

DWORD create(const char* name) {
    std::lock_guard<std::mutex> g(registry_lock());
    auto& r = registry();
    auto p = std::make_shared<ProcessObject>();
    p->pid = r.nextPid;
    r.nextPid += 4;
    p->name = name ? name : "";
    r.processes[p->pid] = p;
    return p->pid;
}

bool terminate(DWORD pid) {
    if (pid == kServerPid) return false;
    std::map<int, std::function<void()>> callbacks;
    std::map<std::uintptr_t, ProcessObject::Handle> handles;
    {
        std::lock_guard<std::mutex> g(registry_lock());
        auto p = find_process_locked(pid);
        if (!p || !p->alive) return false;
        p->alive = false;
        callbacks.swap(p->exitCallbacks);
    }
    // Clean-up runs outside the registry lock: callbacks call back into the
    // kernel (unmapping views, closing handles).
    for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it) it->second();
    // Its views go now, or, while threads still run its code (one inside a
    // call into the server, or one of its own still on its way out), when
    // the last of them leaves: until then none of them faults on the
    // memory, and no new view takes an address one of them may still use.
    bool bUnmapNow;
    {
        std::lock_guard<std::mutex> g(registry_lock());
        auto p = find_process_locked(pid);
        bUnmapNow = !p || p->members == 0;
        if (!bUnmapNow) {
            p->viewsKept = true;
            ++gLingering;
        }
    }
    if (bUnmapNow) unmap_views_of(pid);
    {
        std::lock_guard<std::mutex> g(registry_lock());
        auto p = find_process_locked(pid);
        if (p) handles.swap(p->handles);
    }
    handles.clear();  // objects may close file descriptors: outside the lock
    // Its threads end with it (as on the original platform, where nothing of
    // an ended process runs on).
    std::vector<std::weak_ptr<ThreadObject>> threads;
    {
        std::lock_guard<std::mutex> g(registry_lock());
        auto p = find_process_locked(pid);
        if (p) threads.swap(p->threads);
    }
    end_threads(std::move(threads));
    {
        // Waiters learn of the end only now, after the clean-up, as on the
        // original platform where a process is signalled once it is gone.
        std::lock_guard<std::mutex> g(registry_lock());
        auto p = find_process_locked(pid);
        if (p) {
            p->exited = true;
            p->ended.notify_all();
        }
        // The record goes: handles to the process keep the object (and so
        // their waits) alive, and a pid is never given out again.
        registry().processes.erase(pid);
    }
    return true;
}

size_t records() {
    std::lock_guard<std::mutex> g(registry_lock());
    return registry().processes.size();
}

bool is_alive(DWORD pid) {
    std::lock_guard<std::mutex> g(registry_lock());
    auto p = find_process_locked(pid);
    return p && p->alive;
}

DWORD current() { return tCurrentPid; }

DWORD switch_to(DWORD pid) {
    Places& places = tPlaces;
    Member left;  // leaves after the lock is released
    DWORD previous;
    {
        std::lock_guard<std::mutex> g(registry_lock());
        previous = tCurrentPid;
        if (!places.saved.empty() && !places.saved.back().call && places.saved.back().pid == pid) {
            // Back to where the innermost switch came from: taken even when
            // that process has ended meanwhile, as the thread runs its code
            // again (its calls fail from then on).
            left = std::move(places.current);
            places.current = std::move(places.saved.back().member);
            places.saved.pop_back();
        } else {
            auto p = find_process_locked(pid);
            if (!p || !p->alive) return 0;
            places.saved.push_back(Saved{previous, std::move(places.current), false});
            places.current = pid != kServerPid ? Member::join_locked(std::move(p)) : Member{};
        }
        tCurrentPid = pid;
    }
    return previous;
}

DWORD call_server() {
    Places& places = tPlaces;
    const DWORD previous = tCurrentPid;
    places.saved.push_back(Saved{previous, std::move(places.current), true});
    tCurrentPid = kServerPid;
    return previous;
}

void return_from_call(DWORD previous) {
    Places& places = tPlaces;
    if (places.saved.empty() || !places.saved.back().call || places.saved.back().pid != previous) {
        switch_to(previous);  // not a call's return: a plain switch back
        return;
    }
    Member left = std::move(places.current);
    places.current = std::move(places.saved.back().member);
    places.saved.pop_back();
    tCurrentPid = previous;
}

bool current_alive() { return acting_for_live_process(); }

size_t lingering() { return gLingering.load(); }

int on_exit(DWORD pid, std::function<void()> fn) {
    std::lock_guard<std::mutex> g(registry_lock());
    auto p = find_process_locked(pid);
    if (!p || !p->alive) return 0;
    int id = registry().nextCallback++;
    p->exitCallbacks[id] = std::move(fn);
    return id;
}

void remove_exit_callback(DWORD pid, int id) {
    std::lock_guard<std::mutex> g(registry_lock());
    auto p = find_process_locked(pid);
    if (p) p->exitCallbacks.erase(id);
}

}  // namespace vnx::process
