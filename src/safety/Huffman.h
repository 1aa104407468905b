#pragma once

// The backup container ("HE3" compressed, "HE0" stored). Plain C++ with no
// Qt, so that the fuzzer and the benchmarks build it on its own.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace dorudi::he3 {

using Bytes = std::vector<std::uint8_t>;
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

Outcome encode(std::span<const std::uint8_t> input, const Progress& progress = {});
Outcome decode(std::span<const std::uint8_t> container, const Progress& progress = {});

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
