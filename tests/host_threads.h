// The host process's threads, counted from /proc: tests that a thread ends
// (or starts) when a driver or library says it does.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

namespace vnx::test {

// The threads of the host process now.
inline std::size_t HostThreads() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// The host's thread count once it has come to `want` (a thread that has
// ended leaves the host's list a moment later, one that starts joins it a
// moment later), or what it stays at after five seconds.
inline std::size_t HostThreadsSettledAt(std::size_t want) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t n = HostThreads();
    while (n != want && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = HostThreads();
    }
    return n;
}

}  // namespace vnx::test
