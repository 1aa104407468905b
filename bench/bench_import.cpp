// Bringing a register of 10,000 tenants into a house of 500 rooms of 25 beds (12,500
// beds): reading the file (CSV and .xlsx), checking every row, and the one write.
#include "Require.h"
#include "core/BedKey.h"
#include "core/Database.h"
#include "core/HouseSettings.h"
#include "core/Installation.h"
#include "import/Register.h"
#include "reports/Reports.h"
#include "rooms/Rooms.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace dorudi;
using bench::require;

namespace {

const QDate kToday(2026, 12, 13);
constexpr int kTenants = 10000;

// Built once, on first use through fixture(): a temporary installation holding 500 rooms numbered
// 101 to 600, a copy of its data file taken while it still has no tenant, and the same 10,000-row
// register written both as a workbook and as CSV.
struct Fixture {
    QTemporaryDir dir;
    QString emptyHouse; // the database file with its rooms and no tenant, copied for each write
    QString csvPath, xlsxPath;

    // The inner block ends the fixture's connection before the data file is copied into
    // emptyHouse.
    Fixture() {
        require(installation::initialise(dir.path()), "the installation");
        const AppConfig config = *AppConfig::load(dir.path());
        {
            auto db = std::move(*installation::openDatabase(config));
            for (int room = 1; room <= 500; ++room) {
                const RoomInput input{QString::number(100 + room),
                                      QStringLiteral("3 Sharing"),
                                      QStringLiteral("25"),
                                      QStringLiteral("9000"),
                                      QStringLiteral("4500"),
                                      {},
                                      {},
                                      false,
                                      false,
                                      {}};
                require(rooms::saveNew(*db, input), "a room");
            }
        }
        emptyHouse = dir.filePath(QStringLiteral("empty.mdb"));
        QFile::copy(config.dataPath, emptyHouse);

        // One row buffer is reused for every tenant; `set` writes a cell by the column enum's
        // integer value.
        ReportTable table(importer::templateHeaders());
        QStringList row(table.columnCount());
        auto set = [&](importer::Column c, const QString& v) { row[static_cast<int>(c)] = v; };
        // Twenty tenants go to each room, on bed letters 1 to 20: i = 0 goes to room 101 on letter
        // 1, i = 19 to room 101 on letter 20, i = 20 to room 102 on letter 1, and i = 9999 to room
        // 600.
        for (int i = 0; i < kTenants; ++i) {
            set(importer::Column::Bed,
                BedKey::compose(QString::number(101 + i / 20), BedKey::letterFor(1 + i % 20)));
            QString letters; // names hold no digits
            // Each decimal digit of i becomes the letter that many places after 'A', so i = 305
            // gives "TENANT DAF".
            for (QChar d : QString::number(i))
                letters += QChar(u'A' + d.digitValue());
            set(importer::Column::Name, QStringLiteral("TENANT ") + letters);
            set(importer::Column::Mobile, QStringLiteral("98%1").arg(10000000 + i));
            set(importer::Column::Email, QStringLiteral("tenant%1@example.com").arg(i));
            set(importer::Column::BirthDate, QStringLiteral("15-08-2004"));
            set(importer::Column::Joining,
                QDate(2026, 1 + i % 11, 1 + i % 28).toString(QStringLiteral("dd-MM-yyyy")));
            set(importer::Column::Rent, QStringLiteral("4500"));
            set(importer::Column::Deposit, QStringLiteral("9000"));
            // Even rows carry a paid-up month and odd rows an opening due, so both paths of the
            // check are exercised.
            if (i % 2 == 0)
                set(importer::Column::PaidUpTo, QStringLiteral("Nov-2026"));
            else
                set(importer::Column::OpeningDue, QStringLiteral("1500"));
            set(importer::Column::City, QStringLiteral("Mysuru"));
            set(importer::Column::Address, QStringLiteral("%1, Cross Road, Near Bus Stand").arg(i));
            // The two alternating columns are blanked after each append, so the reused row never
            // carries one tenant's PaidUpTo or OpeningDue into the next.
            table.appendRow(row);
            set(importer::Column::PaidUpTo, QString());
            set(importer::Column::OpeningDue, QString());
        }
        xlsxPath = dir.filePath(QStringLiteral("register.xlsx"));
        require(importer::writeWorkbook(table, xlsxPath), "the register's workbook");
        csvPath = dir.filePath(QStringLiteral("register.csv"));
        // The CSV holds the same table as the workbook: a bare header line, then every field in
        // double quotes, with CRLF line ends.
        QFile csv(csvPath);
        csv.open(QIODevice::WriteOnly);
        csv.write(table.headers().join(u',').toUtf8() + "\r\n");
        for (qsizetype r = 0; r < table.rowCount(); ++r)
            csv.write(u'"' + table.row(r).join(QStringLiteral("\",\"")).toUtf8() + "\"\r\n");
    }

    // Puts the empty-house copy back over the installation's data file and opens it, so a write
    // always starts from rooms with no tenants.
    std::unique_ptr<Database> freshHouse() {
        const AppConfig config = *AppConfig::load(dir.path());
        QFile::remove(config.dataPath);
        QFile::copy(emptyHouse, config.dataPath);
        return std::move(*installation::openDatabase(config));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// An iteration-invariant rate multiplies kTenants by the iteration count and divides by the
// elapsed time, giving rows per second.
void rowsPerSecond(benchmark::State& state) {
    state.counters["rows/s"] = benchmark::Counter(kTenants, benchmark::Counter::kIsIterationInvariantRate);
}

void registerAll() {
    // `csv = csv` copies the structured binding into the lambda, because C++17 lambdas cannot
    // capture structured bindings directly.
    for (const auto& [name, csv] : {std::pair{"Read/csv", true}, std::pair{"Read/xlsx", false}})
        benchmark::RegisterBenchmark(name, [csv = csv](benchmark::State& state) {
            for (auto _ : state) {
                Result<Sheet> sheet = sheet::read(csv ? fixture().csvPath : fixture().xlsxPath);
                benchmark::DoNotOptimize(sheet->rows.size());
            }
            rowsPerSecond(state);
        })->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark("Check", [](benchmark::State& state) {
        // The house, the settings and the parsed sheet are made once, before the loop, so only
        // importer::check is timed.
        auto db = fixture().freshHouse();
        const SettingsCache settings = SettingsCache::load(*db);
        const Sheet sheet = *sheet::read(fixture().xlsxPath);
        int problems = 0;
        for (auto _ : state)
            problems = static_cast<int>(
                importer::check(*db, sheet, QStringLiteral("register.xlsx"), settings, kToday)
                    .problems.size());
        state.counters["problems"] = problems;
        rowsPerSecond(state);
    })->Unit(benchmark::kMillisecond);

    // The write as the operator starts it: checked again inside the transaction, then written and committed.
    benchmark::RegisterBenchmark("Write",
                                 [](benchmark::State& state) {
                                     int written = 0;
                                     for (auto _ : state) {
                                         // A fresh house, the settings, the parsed sheet and the
                                         // plan are all prepared with the clock paused; only
                                         // importer::write is timed.
                                         state.PauseTiming();
                                         auto db = fixture().freshHouse();
                                         const SettingsCache settings = SettingsCache::load(*db);
                                         const Sheet sheet = *sheet::read(fixture().xlsxPath);
                                         const importer::Plan plan = importer::check(
                                             *db, sheet, QStringLiteral("register.xlsx"), settings, kToday);
                                         state.ResumeTiming();
                                         Result<importer::Outcome> done =
                                             importer::write(*db, sheet, plan, settings, kToday);
                                         // The count is -1 when the write returns an error.
                                         written = done ? done->tenants : -1;
                                     }
                                     state.counters["tenants"] = written;
                                     rowsPerSecond(state);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);

    // Everything the operator waits for, from the file to the commit.
    for (const auto& [name, csv] : {std::pair{"Whole/csv", true}, std::pair{"Whole/xlsx", false}})
        benchmark::RegisterBenchmark(
            name,
            [csv = csv](benchmark::State& state) {
                for (auto _ : state) {
                    // Only the swap to a fresh house is untimed here; loading the settings,
                    // reading, checking and writing all count.
                    state.PauseTiming();
                    auto db = fixture().freshHouse();
                    state.ResumeTiming();
                    const SettingsCache settings = SettingsCache::load(*db);
                    const Sheet sheet = *sheet::read(csv ? fixture().csvPath : fixture().xlsxPath);
                    const importer::Plan plan =
                        importer::check(*db, sheet, QStringLiteral("register"), settings, kToday);
                    benchmark::DoNotOptimize(importer::write(*db, sheet, plan, settings, kToday).ok());
                }
                rowsPerSecond(state);
            })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Registration only records the benchmarks; nothing is built yet.
    registerAll();
    fixture(); // the house and the files are made before any clock runs
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
