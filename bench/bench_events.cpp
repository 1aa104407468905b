// The events of a tenancy on the big house (12,500 beds, 150,000 schedule rows,
// 300,000 receipts): each read a screen makes, beside the same read with the
// indexes it leans on dropped, and each save with its commit.
#include "BigHouse.h"
#include "payments/Account.h"
#include "payments/Receipts.h"
#include "payments/Settlement.h"
#include "rooms/Board.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace dorudi;
using bench::house;
using bench::kToday;
using bench::require;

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
    benchmark::RegisterBenchmark((std::string(name) + "/WithoutIndexes").c_str(),
                                 [read, indexes](benchmark::State& state) {
                                     bench::WithoutIndexes gone(*house().db, indexes);
                                     std::size_t i = 0;
                                     for (auto _ : state)
                                         read(*house().db, i++);
                                 })
        ->Unit(benchmark::kMicrosecond);
}

// ---- Receipts ----

const QStringList kReceiptIndexes = {
    QStringLiteral("RecieptsKind"),          QStringLiteral("RecieptsSerial"),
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

// ---- The tenant's account ----

AccountSettings lateFeesOn() {
    AccountSettings s;
    s.lateFeesOn = true;
    s.graceDays = 5;
    s.flatFee = Money::rupees(200);
    return s;
}

void registerAccounts() {
    // One account with its running balance, as the account screen opens it.
    benchmark::RegisterBenchmark("AccountLedger", [](benchmark::State& state) {
        Database& db = *house().db;
        std::size_t i = 0;
        qsizetype lines = 0;
        for (auto _ : state) {
            const QString& bed = beds()[static_cast<qsizetype>((i++ * 7919) % beds().size())];
            const Result<Account> a = account::ledger(db, *account::runningStay(db, bed), kToday);
            lines = a->lines.size();
            benchmark::DoNotOptimize(a->balance);
        }
        state.counters["lines"] = static_cast<double>(lines);
    })->Unit(benchmark::kMicrosecond);

    // The day's run, brought first (untimed, fees off) to `broughtTo`, then timed on `day` with
    // the fees last looked at the day before. Each iteration starts from that state again.
    auto dayRun = [](const char* name, QDate broughtTo, QDate day) {
        benchmark::RegisterBenchmark(
            name,
            [broughtTo, day](benchmark::State& state) {
                Database& db = *house().db;
                if (!account::runDay(db, broughtTo, AccountSettings())) {
                    state.SkipWithError("the house could not be brought forward");
                    return;
                }
                const qint64 before =
                    db.scalar(QStringLiteral("SELECT MAX(rowid) FROM RepaymentSchedule"))->toLongLong();
                account::DayOutcome out;
                for (auto _ : state) {
                    state.PauseTiming();
                    require(
                        db.run(QStringLiteral("UPDATE AccountRun SET FeesCheckedTo = ?1"), {day.addDays(-1)}),
                        "the day before the run");
                    state.ResumeTiming();
                    Result<account::DayOutcome> run = account::runDay(db, day, lateFeesOn());
                    state.PauseTiming();
                    if (!run) {
                        state.SkipWithError(run.error().toStdString().c_str());
                        break;
                    }
                    out = *run;
                    // Back to the day before, for the next iteration.
                    Transaction tx(db);
                    require(db.run(QStringLiteral("DELETE FROM ScheduleWritten WHERE ScheduleRow > ?1"),
                                   {before}),
                            "back a day");
                    require(db.run(QStringLiteral("DELETE FROM LateFeeOf WHERE FeeRow > ?1"), {before}),
                            "back a day");
                    require(
                        db.run(QStringLiteral("DELETE FROM RepaymentSchedule WHERE rowid > ?1"), {before}),
                        "back a day");
                    require(tx.commit(), "back a day");
                    state.ResumeTiming();
                }
                state.counters["rentRows"] = out.rentRows;
                state.counters["lateFees"] = out.lateFees;
            })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    };
    // The first of a month: every staying tenant's next month is written, no rent fell late.
    dayRun("DayRunNewMonth", QDate(2027, 12, 1), QDate(2028, 1, 1));
    // The day after a pause over both: the months and the fees of the same week at once
    // (the house was brought up to 1 December 2027 and runs again on 7 January 2028).
    dayRun("DayRunRentAndLateFees", QDate(2027, 12, 1), QDate(2028, 1, 7));
    // The first day past the grace days: every staying tenant late with the month's rent,
    // the next month already written on the first.
    dayRun("DayRunLateFees", QDate(2028, 1, 1), QDate(2028, 1, 7));

    // The board's load once the fees are written (the run of 7 January 2028 kept).
    benchmark::RegisterBenchmark("BoardLoadWithLateFees", [](benchmark::State& state) {
        Database& db = *house().db;
        const QDate day(2028, 1, 7);
        require(db.run(QStringLiteral("UPDATE AccountRun SET FeesCheckedTo = ?1"), {day.addDays(-1)}),
                "the day before the run");
        const Result<account::DayOutcome> run = account::runDay(db, day, lateFeesOn());
        if (!run) {
            state.SkipWithError(run.error().toStdString().c_str());
            return;
        }
        for (auto _ : state)
            benchmark::DoNotOptimize(board::load(db, day).beds.size());
        state.counters["lateFees"] =
            db.scalar(QStringLiteral("SELECT count(*) FROM RepaymentSchedule WHERE Type = 'Late fee'"))
                ->toDouble();
    })->Unit(benchmark::kMillisecond);
}

// ---- Settlement ----

// What the screen does when a bed is chosen: the bed and its form, then the three totals.
SettlementFigures loadAndTotal(Database& db, const QString& key) {
    const auto bed = settlement::loadBed(db, key);
    const QDate joining = bed && bed->joining.isValid() ? bed->joining : kToday;
    return settlement::figures(db, key, joining, kToday, kToday, 30);
}

void registerSettlement() {
    withAndWithoutIndexes("SettlementTotals",
                          {QStringLiteral("RoomGraphBed"), QStringLiteral("TenantDetailsTenant"),
                           QStringLiteral("RepaymentScheduleOpen"), QStringLiteral("RepaymentScheduleBed"),
                           QStringLiteral("RecieptsActive"), QStringLiteral("RecieptsBed")},
                          [](Database& db, std::size_t i) {
                              const qsizetype n = static_cast<qsizetype>((i * 7919) % beds().size());
                              benchmark::DoNotOptimize(loadAndTotal(db, beds()[n]).paid);
                          });
    // Each iteration settles another bed, from the end of the list, and commits.
    // Registered last: it changes the house.
    benchmark::RegisterBenchmark(
        "SettlementSave",
        [](benchmark::State& state) {
            Database& db = *house().db;
            QList<SettlementRecord> records;
            for (qsizetype i = beds().size() - 1; i >= 0 && records.size() < state.max_iterations; --i) {
                const auto bed = settlement::loadBed(db, beds()[i]);
                if (!bed)
                    continue;
                const SettlementFigures f = loadAndTotal(db, beds()[i]);
                SettlementRecord r;
                r.bedKey = beds()[i];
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
        })
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(300);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerReceipts();
    registerAccounts();
    registerSettlement();
    beds(); // the house is built before any clock runs
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
