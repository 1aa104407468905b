// The day's reminder run on the big house (12,500 beds, 150,000 schedule rows): the
// set-based selection of one board load once the day's messages have gone, the board
// load with the run included, and beside them a selection that asks bed by bed.
#include "BigHouse.h"
#include "core/Clock.h"
#include "core/HouseSettings.h"
#include "messaging/Reminders.h"
#include "rooms/Board.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace dorudi;
using bench::house;
using bench::kToday;

namespace {

SettingsCache settings() {
    SettingsCache c;
    c.loaded = true;
    c.row.pgName = QStringLiteral("Big House");
    c.row.smsSend = QStringLiteral("Yes");
    c.row.birthdayReminder = QStringLiteral("Yes");
    c.row.reminder1 = QStringLiteral("7");
    c.row.reminder2 = QStringLiteral("5");
    return c;
}

Clock& today() {
    static Clock c = [] {
        Clock k;
        k.setFixed(kToday);
        return k;
    }();
    return c;
}

// The first run of the day records and advances whatever is due; the loads after it
// find nothing new.
void firstRunOfTheDay() {
    static const int recorded = static_cast<int>(reminders::run(*house().db, today(), settings()).messages.size());
    benchmark::DoNotOptimize(recorded);
}

void ReminderRunNothingDue(benchmark::State& state) {
    firstRunOfTheDay();
    for (auto _ : state)
        benchmark::DoNotOptimize(reminders::run(*house().db, today(), settings()).messages.size());
}

void BoardLoadWithReminders(benchmark::State& state) {
    firstRunOfTheDay();
    for (auto _ : state) {
        const BoardData d = board::load(*house().db, kToday);
        benchmark::DoNotOptimize(d.beds.size());
        benchmark::DoNotOptimize(reminders::run(*house().db, today(), settings()).messages.size());
    }
}

// The same selection asked bed by bed: one query per occupied bed for its rows in the window.
void ReminderSelectionPerBed(benchmark::State& state) {
    Database& db = *house().db;
    const QStringList beds = bench::occupiedBeds(db);
    for (auto _ : state) {
        int found = 0;
        Statement st = db.prepare(QStringLiteral(
            "SELECT StudentName, Mobile, Rent, DueDate, SMSSent FROM RepaymentSchedule WHERE RoomNo = ?1 COLLATE NOCASE "
            "AND Status = 'Yes' COLLATE NOCASE AND DueDate BETWEEN ?2 AND ?3 AND SMSSent IN ('0', '1', '2')"));
        for (const QString& bed : beds) {
            st.reset();
            st.bindAll({bed, kToday.addDays(-reminders::kOverdueDays), kToday.addDays(7)});
            while (st.next())
                ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["beds"] = static_cast<double>(beds.size());
}

} // namespace

BENCHMARK(ReminderRunNothingDue)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BoardLoadWithReminders)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(ReminderSelectionPerBed)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    house();
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
