// The events of a tenancy on the big house (12,500 beds, 150,000 schedule rows,
// 300,000 receipts): each read a screen makes, beside the same read with the
// indexes it leans on dropped, and each save with its commit.
#include "BigHouse.h"
#include "payments/Receipts.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace dorudi;
using bench::house;
using bench::kToday;

namespace {

// Occupied beds, walked in turn so that no single bed's pages stay hot.
const QStringList& beds() {
    static const QStringList keys = bench::occupiedBeds(*house().db);
    return keys;
}

// Registers a read twice: as it runs, and with the named indexes gone.
template <typename Read>
void withAndWithoutIndexes(const char* name, const QStringList& indexes, Read read) {
    benchmark::RegisterBenchmark(name, [read](benchmark::State& state) {
        std::size_t i = 0;
        for (auto _ : state)
            read(*house().db, i++);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string(name) + "/WithoutIndexes").c_str(), [read, indexes](benchmark::State& state) {
        bench::WithoutIndexes gone(*house().db, indexes);
        std::size_t i = 0;
        for (auto _ : state)
            read(*house().db, i++);
    })->Unit(benchmark::kMicrosecond);
}

// ---- Receipts ----

const QStringList kReceiptIndexes = {QStringLiteral("RecieptsKind"),          QStringLiteral("RecieptsSerial"),
                                     QStringLiteral("RecieptsActive"),        QStringLiteral("RecieptsBed"),
                                     QStringLiteral("RepaymentScheduleOpen"), QStringLiteral("RepaymentScheduleBed")};

void registerReceipts() {
    withAndWithoutIndexes("ReceiptFigures", kReceiptIndexes, [](Database& db, std::size_t i) {
        const BedFigures f = receipts::figures(db, beds()[static_cast<qsizetype>(i % beds().size())]);
        benchmark::DoNotOptimize(f.receivable);
    });
    withAndWithoutIndexes("NextReceiptNumber", kReceiptIndexes, [](Database& db, std::size_t) {
        auto n = receipts::nextNumber(db, ReceiptKind::Rent, QStringLiteral("0"));
        benchmark::DoNotOptimize(*n);
    });
    withAndWithoutIndexes("ReceiptForEdit", kReceiptIndexes, [](Database& db, std::size_t i) {
        auto r = receipts::loadForEdit(db, QStringLiteral("RR %1").arg(1 + (i * 7919) % 300000));
        benchmark::DoNotOptimize(r.ok());
    });
    // A new receipt: numbered, written twice and committed.
    benchmark::RegisterBenchmark("ReceiptSave", [](benchmark::State& state) {
        Database& db = *house().db;
        std::size_t i = 0;
        QString last;
        for (auto _ : state) {
            ReceiptEntry e;
            e.kind = ReceiptKind::Rent;
            e.bedKey = beds()[static_cast<qsizetype>(i++ % beds().size())];
            e.amount = QStringLiteral("4500");
            e.narration = QStringLiteral("bench");
            e.paymentDate = kToday;
            e.name = QStringLiteral("Tenant");
            auto saved = receipts::save(db, e, QStringLiteral("0"), kToday);
            if (!saved) {
                state.SkipWithError(saved.error().toStdString().c_str());
                break;
            }
            last = saved->serialNo;
        }
        state.SetLabel(last.toStdString());
    })->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerReceipts();
    beds(); // the house is built before any clock runs
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
