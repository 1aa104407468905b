// The occupancy board's data load on a big house: 500 rooms of 25 beds,
// 150,000 schedule rows and 300,000 receipts. Beside it, the same figures
// computed the direct way, two queries per bed, so that the ratio shows.
#include "BigHouse.h"
#include "rooms/Board.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#ifdef DORUDI_BENCH_UI
#include <QApplication>
#endif

using namespace dorudi;
using bench::house;
using bench::kToday;

namespace {

void BoardLoad(benchmark::State& state) {
    Database& db = *house().db;
    std::size_t ticker = 0;
    for (auto _ : state) {
        const BoardData d = board::load(db, kToday);
        ticker = static_cast<std::size_t>(d.duesTicker.size());
        benchmark::DoNotOptimize(d.beds.size());
    }
    state.counters["beds"] = 12500;
    state.counters["ticker_chars"] = static_cast<double>(ticker);
}

void BoardLoadTwoQueriesPerBed(benchmark::State& state) {
    Database& db = *house().db;
    for (auto _ : state) {
        BoardData d = board::loadBeds(db, kToday, false);
        QHash<QString, BedDues> dues;
        for (const BedLine& b : d.beds)
            dues.insert(account::foldKey(b.bedKey), account::duesOfBed(db, b.bedKey, kToday));
        d.duesTicker = board::duesTicker(d.beds, dues);
        benchmark::DoNotOptimize(d.duesTicker.size());
    }
}

} // namespace

BENCHMARK(BoardLoad)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BoardLoadTwoQueriesPerBed)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
#ifdef DORUDI_BENCH_UI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    house(); // built before any clock runs, whichever benchmark comes first
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

namespace {
void BedsOnly(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(board::loadBeds(*house().db, kToday, false).beds.size());
}
void DuesOnly(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(account::loadDues(*house().db, kToday).size());
}
} // namespace
BENCHMARK(BedsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(DuesOnly)->Unit(benchmark::kMillisecond);
