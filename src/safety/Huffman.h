#pragma once

// The backup container ("HE3" compressed, "HE0" stored). Plain C++ with no
// Qt, so that the fuzzer and the benchmarks build it on its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace dorudi::he3 {

// Large buffers skip the zero fill and ask for huge pages: a database file is
// tens of megabytes, and faulting it in 4 KiB pages costs more than coding it.
void* allocateBuffer(std::size_t bytes);
void releaseBuffer(void* p) noexcept;

template <typename T>
struct BufferAllocator {
    using value_type = T;
    BufferAllocator() = default;
    template <typename U>
    BufferAllocator(const BufferAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocateBuffer(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { releaseBuffer(p); }
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U; // left uninitialised: every byte is written before it is read
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const BufferAllocator<U>&) const noexcept {
        return true;
    }
};

using Bytes = std::vector<std::uint8_t, BufferAllocator<std::uint8_t>>;
// Called with whole percentages 1..100, each value once, only when it changes.
using Progress = std::function<void(int)>;

inline constexpr std::int32_t kErrorNumber = -2147221504; // 0x80040000

struct Error {
    std::int32_t number = kErrorNumber;
    std::string source;
    std::string description;
};

struct Outcome {
    bool ok = true;
    Bytes data;
    Error error;
};

// `reuse` lends its memory to the result, so that repeated calls need not fault in new pages.
Outcome encode(std::span<const std::uint8_t> input, const Progress& progress = {}, Bytes reuse = {});
Outcome decode(std::span<const std::uint8_t> container, const Progress& progress = {}, Bytes reuse = {});

// The pieces below are exposed for tests and benchmarks.
namespace detail {

// A code of up to 255 bits; bit i (i = 0 nearest the root) is (bits[i / 64] >> (i % 64)) & 1.
struct Code {
    std::uint8_t length = 0;
    std::array<std::uint64_t, 4> bits{};
    bool bit(int i) const { return (bits[static_cast<std::size_t>(i) / 64] >> (i % 64)) & 1u; }
    void setBit(int i) { bits[static_cast<std::size_t>(i) / 64] |= std::uint64_t{1} << (i % 64); }
};

using Counts = std::array<std::uint64_t, 256>;
using CodeTable = std::array<Code, 256>;

// The codes of the classic tree: candidates scanned in node order, ties never replace.
CodeTable buildCodes(const Counts& counts);
// Writes the compressed form with the given codes (which must cover every byte that occurs).
Bytes writeCompressed(std::span<const std::uint8_t> input, const Counts& counts, const CodeTable& codes,
                      const Progress& progress = {});

} // namespace detail
} // namespace dorudi::he3
