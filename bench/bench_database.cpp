// The database layer under load: 100,000 receipts inserted in one transaction
// and read back by name, on a real encrypted file.
#include "core/Database.h"
#include "core/Installation.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace dorudi;

// Each iteration builds a new installation outside the timing, so every pass inserts into an empty
// table.
static void InsertAndReadBack100k(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        if (!installation::initialise(dir.path())) {
            state.SkipWithError("initialise failed");
            return;
        }
        auto db = installation::openDatabase(*AppConfig::load(dir.path()));
        state.ResumeTiming();

        // All 100,000 inserts share one transaction and are counted only once it commits.
        Transaction tx(**db);
        Statement insert =
            (*db)->prepare(QStringLiteral("INSERT INTO Reciepts (Type, SerialNumber, SerialNo, RoomNo, "
                                          "RecievedFrom, PaymentDate, Amount, Active) "
                                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
        const QDate day(2026, 1, 1);
        for (int i = 0; i < 100000; ++i) {
            insert.reset();
            // Rooms cycle from "100 A" to "599 A", dates cycle over 365 days from the first day,
            // and amounts run from 4500 to 4599.
            insert.bindAll({QStringLiteral("Rent"), i, QStringLiteral("RR %1").arg(i),
                            QStringLiteral("%1 A").arg(100 + i % 500), QStringLiteral("Tenant %1").arg(i),
                            day.addDays(i % 365), QString::number(4500 + i % 100), QStringLiteral("Yes")});
            if (!insert.run()) {
                state.SkipWithError("insert failed");
                return;
            }
        }
        if (!tx.commit()) {
            state.SkipWithError("commit failed");
            return;
        }
        Statement read = (*db)->prepare(QStringLiteral("SELECT * FROM Reciepts"));
        // The sum over Amount steps through every row and keeps the read from being optimised
        // away.
        qint64 total = 0;
        while (read.next())
            total += read.text(u"Amount").toLongLong();
        benchmark::DoNotOptimize(total);
    }
    // Three iterations report 300,000 items. The connection and directory are destroyed at the end
    // of each pass with the clock running, so their teardown is part of the time.
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(InsertAndReadBack100k)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
