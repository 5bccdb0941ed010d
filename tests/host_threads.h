// The host process's threads, read from /proc: tests that a thread ends (or
// starts) when a driver or library says it does. Threads are told apart by
// their ids, so a thread that has ended but not yet left the host's list (it
// leaves a moment after its last instruction) is not mistaken for the one
// a test watches.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace vnx::test {

// The ids of the host process's threads now.
inline std::set<long> HostThreadIds() {
    std::set<long> ids;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        ids.insert(std::stol(e.path().filename().string()));
    }
    return ids;
}

// The threads that were not in `before`, once there are `want` of them (a
// thread that starts joins the host's list a moment later, one that ends
// leaves it a moment later), or what they are after five seconds.
inline std::set<long> HostThreadsSince(const std::set<long>& before, std::size_t want) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        std::set<long> since;
        for (long id : HostThreadIds()) {
            if (!before.contains(id)) since.insert(id);
        }
        if (since.size() == want || std::chrono::steady_clock::now() >= until) return since;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace vnx::test
