// A fuzz input read front to back: bytes, and little-endian words of them;
// past its end every read gives zeros, so a short input is a whole one.
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t off = 0;
    FuzzInput(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}
    bool more() const { return off < size; }
    std::uint8_t byte() { return off < size ? data[off++] : 0; }
    std::uint16_t u16() {
        const std::uint16_t lo = byte();
        return static_cast<std::uint16_t>(lo | byte() << 8);
    }
    std::uint32_t u32() {
        const std::uint32_t lo = u16();
        return lo | std::uint32_t{u16()} << 16;
    }
    std::uint64_t u64() {
        const std::uint64_t lo = u32();
        return lo | std::uint64_t{u32()} << 32;
    }
};
