// Throughput of the backup container and the document scrambler, beside a
// memcpy of the same buffer for scale.
#include "safety/Huffman.h"
#include "safety/Scrambler.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

using namespace dorudi;

namespace {

// The input is 50 << 20 = 52,428,800 bytes, the same for both kinds of input.
constexpr std::size_t kSize = 50u << 20;

// Pages of rows like the database's own: names, dates, digits, flags.
const he3::Bytes& databaseLike() {
    // The static lambda builds the data once, on first use, and the fixed seed makes the bytes the
    // same on every run.
    static const he3::Bytes data = [] {
        he3::Bytes out;
        out.reserve(kSize);
        std::mt19937 gen(42);
        const char* names[] = {"Ravi Kumar", "Anita Sharma", "Joseph M", "Fatima Begum", "Suresh Iyer"};
        const char* flags[] = {"Yes", "No", "Active", "De-Activate", "Rent", "Advance"};
        char row[160];
        // Whole rows are appended until the buffer reaches kSize, and the resize then cuts the
        // last row's overshoot.
        while (out.size() < kSize) {
            const int n = std::snprintf(
                row, sizeof row, "%s|%d %c|2026-%02d-%02d|%d|%s|98%08d|", names[gen() % 5],
                100 + static_cast<int>(gen() % 400), static_cast<char>('A' + gen() % 25),
                1 + static_cast<int>(gen() % 12), 1 + static_cast<int>(gen() % 28),
                3000 + static_cast<int>(gen() % 9000), flags[gen() % 6], static_cast<int>(gen() % 100000000));
            out.insert(out.end(), row, row + n);
            // On average, one row in eight is followed by 24 zero bytes.
            if (gen() % 8 == 0)
                out.insert(out.end(), 24, 0); // page slack
        }
        out.resize(kSize);
        return out;
    }();
    return data;
}

const he3::Bytes& randomData() {
    static const he3::Bytes data = [] {
        he3::Bytes out(kSize);
        std::mt19937_64 gen(7);
        // kSize is a multiple of 8, so the 8-byte steps fill every byte.
        for (std::size_t i = 0; i + 8 <= out.size(); i += 8) {
            const auto v = gen();
            std::memcpy(out.data() + i, &v, 8);
        }
        return out;
    }();
    return data;
}

const he3::Bytes& input(int which) { return which == 0 ? databaseLike() : randomData(); }

void Memcpy(benchmark::State& state) {
    const auto& in = input(static_cast<int>(state.range(0)));
    he3::Bytes out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        // ClobberMemory keeps the copy from being dropped as unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void Encode(benchmark::State& state) {
    const auto& in = input(static_cast<int>(state.range(0)));
    std::size_t outSize = 0;
    // The buffer is moved into encode and taken back from its result, so each iteration after the
    // first can reuse the storage.
    he3::Bytes buffer; // reused, as memcpy reuses its destination
    for (auto _ : state) {
        auto r = he3::encode(in, {}, std::move(buffer));
        outSize = r.data.size();
        benchmark::DoNotOptimize(r.data.data());
        buffer = std::move(r.data);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
    // The ratio is packed size over input size, taken from the last iteration.
    state.counters["ratio"] = static_cast<double>(outSize) / static_cast<double>(in.size());
}

void Decode(benchmark::State& state) {
    const auto& in = input(static_cast<int>(state.range(0)));
    // The input is packed once, outside the timing; each decode is then checked to give back the
    // original length.
    const auto packed = he3::encode(in).data;
    he3::Bytes buffer;
    for (auto _ : state) {
        auto r = he3::decode(packed, {}, std::move(buffer));
        if (!r.ok || r.data.size() != in.size())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(r.data.data());
        buffer = std::move(r.data);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void Scramble10MB(benchmark::State& state) {
    // The same 10 MiB buffer is passed to apply on every iteration.
    he3::Bytes buf(10u << 20, 0x5a);
    for (auto _ : state) {
        scrambler::apply(scrambler::Direction::Scramble, buf, "580246135");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buf.size()));
}

} // namespace

// Argument 0: a database-like file; 1: random bytes (what an encrypted database looks like).
BENCHMARK(Memcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Argument 0 runs on the database-like input and argument 1 on the random bytes, as for Memcpy.
BENCHMARK(Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Scramble10MB)->Unit(benchmark::kMillisecond);

// Supplies main, which parses the flags and runs the benchmarks registered above.
BENCHMARK_MAIN();
