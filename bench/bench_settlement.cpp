// A settlement on the big house: loading a bed with its totals, and the save with
// its closing steps and the commit. Beside them, the same reads with the indexes
// they use dropped (inside a transaction that is rolled back), so that the ratio shows.
#include "BigHouse.h"
#include "payments/Settlement.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace dorudi;
using bench::house;
using bench::kToday;

namespace {

const QStringList& occupied() {
    static const QStringList beds = settlement::occupiedBeds(*house().db);
    return beds;
}

// What the screen does when a bed is chosen: the bed and its form, then the three totals.
SettlementFigures loadAndTotal(Database& db, const QString& key) {
    const auto bed = settlement::loadBed(db, key);
    const QDate joining = bed && bed->joining.isValid() ? bed->joining : kToday;
    return settlement::figures(db, key, joining, kToday, kToday, 30);
}

void SettlementTotals(benchmark::State& state) {
    Database& db = *house().db;
    const QStringList& beds = occupied();
    qsizetype i = 0;
    Money paid;
    for (auto _ : state) {
        paid += loadAndTotal(db, beds[i]).paid;
        i = (i + 7919) % beds.size();
    }
    benchmark::DoNotOptimize(paid);
    state.counters["occupied_beds"] = static_cast<double>(beds.size());
}

void SettlementTotalsWithoutIndexes(benchmark::State& state) {
    Database& db = *house().db;
    const QStringList& beds = occupied();
    Transaction tx(db); // never committed: the indexes come back
    for (const char* index : {"RoomGraphBed", "TenantDetailsTenant", "RepaymentScheduleOpen", "RepaymentScheduleBed",
                              "RecieptsActive", "RecieptsBed"})
        db.run(QStringLiteral("DROP INDEX %1").arg(QString::fromLatin1(index)));
    qsizetype i = 0;
    Money paid;
    for (auto _ : state) {
        paid += loadAndTotal(db, beds[i]).paid;
        i = (i + 7919) % beds.size();
    }
    benchmark::DoNotOptimize(paid);
}

// Each iteration settles another bed, from the end of the list, and commits.
void SettlementSave(benchmark::State& state) {
    Database& db = *house().db;
    QList<SettlementRecord> records;
    const QStringList& beds = occupied();
    for (qsizetype i = beds.size() - 1; i >= 0 && records.size() < state.max_iterations; --i) {
        const auto bed = settlement::loadBed(db, beds[i]);
        const SettlementFigures f = loadAndTotal(db, beds[i]);
        SettlementRecord r;
        r.bedKey = beds[i];
        r.name = bed->name;
        r.mobile = bed->mobile;
        r.email = bed->email;
        r.joining = bed->joining;
        r.intimatedOn = kToday;
        r.leavingOn = f.leavingOn;
        r.deposit = f.deposit.toText();
        r.totalRent = f.totalRent.toText();
        r.amountPaid = f.paid.toText();
        r.deduction = QStringLiteral("1000");
        r.deduction1 = QStringLiteral("0");
        r.finalPayout = (f.paid - f.totalRent - Money::rupees(1000)).toText();
        r.chequeAmount = r.finalPayout;
        records << r;
    }
    qsizetype i = 0;
    int failed = 0;
    for (auto _ : state)
        if (!settlement::save(db, records[i++ % records.size()], kToday, kToday).ok())
            ++failed;
    state.counters["failed"] = failed;
}

} // namespace

BENCHMARK(SettlementTotals)->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(SettlementTotalsWithoutIndexes)->Unit(benchmark::kMillisecond)->Iterations(20);
// Last: it changes the house.
BENCHMARK(SettlementSave)->Unit(benchmark::kMicrosecond)->Iterations(300);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
