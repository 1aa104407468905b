// The report screen's queries and the spreadsheet export on the big house:
// 12,500 beds, 150,000 schedule rows, 300,000 receipts, plus 2,500 settlements
// and 12,500 birthdays added here. "Due" beside the two-queries-per-bed way;
// the export of all 300,000 receipts beside the spreadsheet library alone; the charts' data.
#include "BigHouse.h"
#include "reports/Charts.h"
#include "reports/Export.h"
#include "reports/Reports.h"
#include "rooms/Board.h"

#include <QCoreApplication>
#include <QLocale>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

using namespace dorudi;
using bench::house;
using bench::kToday;
using bench::require;

namespace {

// The report window runs from 30 days before kToday to 7 days after it, so it spans 37 days; only
// Report uses it.
const QDate kFrom = kToday.addDays(-30), kTo = kToday.addDays(7);

// All 15,000 inserts share one transaction that commits once at the end. The prepared statements
// are reset and rebound for each row instead of being prepared again.
void addSettlementsAndBirthdays(Database& db) {
    Transaction tx(db);
    Statement settled =
        db.prepare(QStringLiteral("INSERT INTO Settelements (RoomNo, StudentName, Mobile, Email, JoingDate, "
                                  "LeavingOn, SecurityDeposite, TotalRent, "
                                  "AmountPaid, Deduction, Deduction1, FinalPayout, ChequeDate, ChequeAmount) "
                                  "VALUES (?1, ?2, '9800000000', 'old@example.com', ?3, ?4, '9000', '54000', "
                                  "'54000', '0', '500', '8500', ?5, '8500')"));
    // The C locale keeps the "dd-MMM-yy" and "MMM" output in English month abbreviations whatever
    // the machine's locale is.
    const QLocale c = QLocale::c();
    for (int i = 0; i < 2500; ++i) {
        // The leaving date cycles back through the last 365 days. i=0 leaves today, i=364 leaves
        // 364 days ago, and i=365 wraps to today again. Joining is 11 months before leaving.
        const QDate left = kToday.addDays(-(i % 365));
        settled.reset();
        // Room labels run from "101 A" to "600 A" (101 + i % 500), so each room gets 5 of the
        // 2,500 settlements.
        settled.bindAll({QStringLiteral("%1 A").arg(101 + i % 500), QStringLiteral("Old %1").arg(i),
                         left.addMonths(-11), left, c.toString(left, QStringLiteral("dd-MMM-yy"))});
        require(settled.run(), "a settlement");
    }
    Statement bday = db.prepare(
        QStringLiteral("INSERT INTO BDayDetails (BDay, BMonth, BdayName, BdayMobile, Wished, RunToday) "
                       "VALUES (?1, ?2, ?3, '9800000000', 'No', 'No')"));
    for (int i = 0; i < 12500; ++i) {
        // 2000 is a leap year, so i % 366 walks every calendar day including 29 Feb. That puts
        // about 34 of the 12,500 tenants on each day.
        const QDate born = QDate(2000, 1, 1).addDays(i % 366);
        bday.reset();
        bday.bindAll({c.toString(born, QStringLiteral("dd")), c.toString(born, QStringLiteral("MMM")),
                      QStringLiteral("Tenant %1").arg(i)});
        require(bday.run(), "a birthday");
    }
    require(tx.commit(), "the settlements and birthdays");
}

// The function static is filled on the first call, which comes inside Report's first timed
// iteration. Every later caller reuses the same list without querying again.
const QStringList& beds() {
    static const QStringList b = reports::bedLabels(*house().db);
    return b;
}

void Report(benchmark::State& state) {
    // The benchmark argument, 0 to 10 from DenseRange, picks the report kind by position. The
    // kind's name becomes the result label.
    const QString kind = reports::reportKinds().at(static_cast<int>(state.range(0)));
    state.SetLabel(kind.toStdString());
    qsizetype rows = 0;
    for (auto _ : state)
        rows = reports::report(*house().db, kind, RecordState::Live, kFrom, kTo, kToday, beds()).rowCount();
    state.counters["rows"] = static_cast<double>(rows);
}

void Search(benchmark::State& state) {
    const QString field = reports::searchFields().at(static_cast<int>(state.range(0)));
    state.SetLabel(field.toStdString());
    qsizetype rows = 0;
    for (auto _ : state)
        rows = reports::search(*house().db, field, QStringLiteral("12"), RecordState::Live).rowCount();
    state.counters["rows"] = static_cast<double>(rows);
}

void SearchEveryTenant(benchmark::State& state) {
    qsizetype rows = 0;
    for (auto _ : state)
        rows = reports::search(*house().db, QString(), QString(), RecordState::Live).rowCount();
    state.counters["rows"] = static_cast<double>(rows);
}

// The same dues the direct way: two queries per bed.
void DueTwoQueriesPerBed(benchmark::State& state) {
    Database& db = *house().db;
    for (auto _ : state) {
        // A fresh table each iteration keeps rows from piling up across iterations.
        ReportTable t(reports::duesHeaders());
        for (const QString& bed : beds()) {
            const BedDues d = account::duesOfBed(db, bed, kToday);
            t.appendRow({d.scheduleBedKey, d.name, d.mobile, d.due.toText(), d.received.toText(),
                         d.balance().toText()});
        }
        // DoNotOptimize keeps the built table's result alive so the per-bed loop cannot be
        // discarded.
        benchmark::DoNotOptimize(t.rowCount());
    }
}

// The 2000–2100 range takes in every receipt, and the bed list is empty. Both export benchmarks
// call this before their timed loops, so building the table is not part of their timing.
const ReportTable& allReceipts() {
    static const ReportTable t = reports::report(*house().db, QStringLiteral("Collection"), RecordState::Live,
                                                 QDate(2000, 1, 1), QDate(2100, 1, 1), kToday, {});
    return t;
}

// This runs the same query as allReceipts, but uncached, so the query itself is what gets timed.
void CollectionAllReceipts(benchmark::State& state) {
    qsizetype rows = 0;
    for (auto _ : state)
        rows = reports::report(*house().db, QStringLiteral("Collection"), RecordState::Live,
                               QDate(2000, 1, 1), QDate(2100, 1, 1), kToday, {})
                   .rowCount();
    state.counters["rows"] = static_cast<double>(rows);
}

void ExportAllReceipts(benchmark::State& state) {
    const ReportTable& t = allReceipts();
    const QString folder = house().dir.filePath(QStringLiteral("Expo"));
    for (auto _ : state) {
        const Result<QString> path =
            reports::exportTable(t, reports::exportTitle(QString(), QStringLiteral("Collection")), folder,
                                 QStringLiteral("all.xlsx"), reports::ExistingFile::Replace);
        if (!path)
            state.SkipWithError(path.error().toStdString().c_str());
    }
    state.counters["rows"] = static_cast<double>(t.rowCount());
    // kIsRate divides by elapsed time. For example, 300,000 rows × 2 iterations in 3 s reports
    // 200,000 rows per second.
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(t.rowCount()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// The library by itself on the same cells, for the ratio.
void LibraryAloneAllReceipts(benchmark::State& state) {
    const ReportTable& t = allReceipts();
    // The cells are converted to UTF-8 before the timed loop, so only the library's writing is
    // measured.
    std::vector<QByteArray> cells;
    cells.reserve(static_cast<size_t>(t.rowCount() * t.columnCount()));
    for (qsizetype r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < t.columnCount(); ++c)
            cells.push_back(t.cell(r, c).toUtf8());
    const QByteArray path = house().dir.filePath(QStringLiteral("alone.xlsx")).toUtf8();
    for (auto _ : state) {
        lxw_workbook_options options{};
        // In constant-memory mode rows must be written in ascending order, which the row-major
        // loop below does.
        options.constant_memory = LXW_TRUE;
        lxw_workbook* wb = workbook_new_opt(path.constData(), &options);
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Student Info");
        size_t i = 0;
        for (qsizetype r = 0; r < t.rowCount(); ++r)
            for (int c = 0; c < t.columnCount(); ++c)
                worksheet_write_string(ws, static_cast<lxw_row_t>(r + 3), static_cast<lxw_col_t>(c),
                                       cells[i++].constData(), nullptr);
        // Closing the workbook writes the file and frees it.
        workbook_close(wb);
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(t.rowCount()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// The charts' data: each in a few queries over the whole house.
void ChartOccupancy(benchmark::State& state) {
    QList<charts::MonthOccupancy> months;
    for (auto _ : state)
        months = charts::occupancyByMonth(*house().db, kToday);
    // Both counters fall back to 0 when no months come back; otherwise they read the last and
    // first months.
    state.counters["beds_now"] = months.isEmpty() ? 0 : months.last().occupied;
    state.counters["beds_a_year_ago"] = months.isEmpty() ? 0 : months.first().occupied;
}

void ChartDueCollected(benchmark::State& state) {
    QList<charts::MonthMoney> months;
    for (auto _ : state)
        months = charts::dueAndCollectedByMonth(*house().db, kToday);
    Money due, collected;
    for (const charts::MonthMoney& m : months) {
        due += m.due;
        collected += m.collected;
    }
    // Integer division truncates to whole rupees, so 12,345,678 paise becomes 123,456.
    state.counters["due_Rs"] = static_cast<double>(due.paise() / 100);
    state.counters["collected_Rs"] = static_cast<double>(collected.paise() / 100);
}

void ChartDuesByAge(benchmark::State& state) {
    charts::DuesByAge dues;
    for (auto _ : state)
        dues = charts::duesByAge(*house().db, kToday);
    state.counters["upto30_Rs"] = static_cast<double>(dues.upTo30.paise() / 100);
    state.counters["upto60_Rs"] = static_cast<double>(dues.upTo60.paise() / 100);
    state.counters["over60_Rs"] = static_cast<double>(dues.over60.paise() / 100);
}

void ChartsAll(benchmark::State& state) {
    charts::ChartsData data;
    for (auto _ : state)
        data = charts::load(*house().db, kToday);
    // The label joins the summary lines with " | " on one line, taken from the last iteration's
    // data.
    state.SetLabel(charts::summaryLines(data).join(QStringLiteral(" | ")).toStdString());
}

} // namespace

BENCHMARK(ChartOccupancy)->Unit(benchmark::kMillisecond);
BENCHMARK(ChartDueCollected)->Unit(benchmark::kMillisecond);
BENCHMARK(ChartDuesByAge)->Unit(benchmark::kMillisecond);
BENCHMARK(ChartsAll)->Unit(benchmark::kMillisecond);
// DenseRange(0, 10) registers 11 instances, one per argument.
BENCHMARK(Report)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);
BENCHMARK(Search)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchEveryTenant)->Unit(benchmark::kMillisecond);
// The per-bed way, the export and the library-alone run are fixed at 2 iterations each.
BENCHMARK(DueTwoQueriesPerBed)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(CollectionAllReceipts)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportAllReceipts)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(LibraryAloneAllReceipts)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    // The Qt application object is created before any benchmark work.
    QCoreApplication app(argc, argv);
    // Initialize consumes the benchmark flags from argc/argv.
    benchmark::Initialize(&argc, argv);
    // The extra rows go in before any benchmark runs, so every benchmark sees them.
    addSettlementsAndBirthdays(*house().db);
    // ANALYZE refreshes the query planner's statistics after the new inserts.
    require(house().db->execScript(QStringLiteral("ANALYZE")), "the house's statistics");
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
