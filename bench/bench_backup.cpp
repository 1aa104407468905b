// Backup and restore of the big house (about 114 MB) end to end, beside a plain
// copy of the same file: what the container, the flush to the disk and the checks
// cost over the disk's own speed. The ratios to the plain copy are printed last.
#include "BigHouse.h"
#include "core/Files.h"
#include "safety/Backup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

using namespace dorudi;

namespace {

const QDateTime kNow(bench::kToday, QTime(21, 0));

bench::BigHouse& house() {
    static bench::BigHouse h;
    return h;
}

AppConfig config() { return *AppConfig::load(house().dir.path()); }

void setBytes(benchmark::State& state, const QString& path) {
    const qint64 size = QFileInfo(path).size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
    state.counters["MB"] = static_cast<double>(size) / 1048576.0;
}

void PlainFileCopy(benchmark::State& state) {
    const AppConfig c = config();
    const QString copy = house().dir.filePath(QStringLiteral("copy.mdb"));
    for (auto _ : state) {
        QFile::remove(copy);
        if (!QFile::copy(c.dataPath, copy))
            state.SkipWithError("copy failed");
    }
    setBytes(state, c.dataPath);
}

// The same copy made as durable as a backup: flushed to the disk before it counts.
void PlainFileCopyFlushed(benchmark::State& state) {
    const AppConfig c = config();
    const QString copy = house().dir.filePath(QStringLiteral("copy.mdb"));
    for (auto _ : state) {
        QFile in(c.dataPath);
        if (!in.open(QIODevice::ReadOnly)) {
            state.SkipWithError("read failed");
            break;
        }
        const QByteArray bytes = in.readAll();
        QFile::remove(copy); // the durable write never replaces a file of that name
        if (!files::writePrivateDurably(copy, bytes.constData(), bytes.size()))
            state.SkipWithError("copy failed");
    }
    setBytes(state, c.dataPath);
}

void OnlineCopyOnly(benchmark::State& state) {
    const AppConfig c = config();
    const QString copy = house().dir.filePath(QStringLiteral("snapshot.mdb"));
    for (auto _ : state) {
        QFile::remove(copy);
        if (!house().db->copyTo(copy, c.databasePassword))
            state.SkipWithError("online copy failed");
    }
    setBytes(state, c.dataPath);
}

void ManualBackup(benchmark::State& state) {
    const AppConfig c = config();
    const QString file = backup::manualBackupPath(house().dir.filePath(QStringLiteral("Backup")));
    for (auto _ : state)
        if (backup::write(c, file, kNow))
            state.SkipWithError("backup failed");
    setBytes(state, c.dataPath);
    state.counters["container_MB"] = static_cast<double>(QFileInfo(file).size()) / 1048576.0;
}

void ExitBackupDayFile(benchmark::State& state) {
    const AppConfig c = config();
    for (auto _ : state)
        if (backup::writeDaily(c, kNow))
            state.SkipWithError("backup failed");
    setBytes(state, c.dataPath);
}

// The engine's check of every page that the restore runs on the decoded file.
void IntegrityCheckOnly(benchmark::State& state) {
    const AppConfig c = config();
    for (auto _ : state) {
        auto db = Database::open(c.dataPath, c.databasePassword);
        if (!db || !(*db)->checkIntegrity())
            state.SkipWithError("check failed");
    }
    setBytes(state, c.dataPath);
}

// The day's backup the restores read, made here when an earlier benchmark has not:
// a filter may run a restore alone.
QString dayFile(benchmark::State& state, const AppConfig& c) {
    const QString file = backup::dailyBackupPath(c.home, kNow.date());
    if (!QFileInfo::exists(file) && backup::writeDaily(c, kNow))
        state.SkipWithError("the day's backup could not be made");
    return file;
}

void RestoreDecodeAndCheck(benchmark::State& state) {
    const AppConfig c = config();
    const QString file = dayFile(state, c);
    for (auto _ : state)
        if (restore::Restore(c).prepare(file))
            state.SkipWithError("restore refused");
    setBytes(state, c.dataPath);
}

void RestoreEndToEnd(benchmark::State& state) {
    const AppConfig c = config();
    const QString file = dayFile(state, c);
    house().db.reset(); // the program lets go of the database before it is replaced
    int n = 0;
    for (auto _ : state) {
        restore::Restore restoring(c);
        if (restoring.prepare(file) || !restoring.replace(kNow.addSecs(++n)))
            state.SkipWithError("restore failed");
        state.PauseTiming();
        for (const QString& kept :
             QDir(house().dir.path()).entryList({QStringLiteral("tvn.mdb.before-restore-*")}))
            QFile::remove(house().dir.filePath(kept));
        state.ResumeTiming();
    }
    setBytes(state, c.dataPath);
}

} // namespace

BENCHMARK(PlainFileCopy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PlainFileCopyFlushed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OnlineCopyOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ManualBackup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ExitBackupDayFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(IntegrityCheckOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RestoreDecodeAndCheck)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RestoreEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

namespace {

// The console's table, then each backup and restore as a multiple of the plain copy.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue; // a run that failed measured nothing
            // With repetitions, the median stands for them all.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            const std::string name = run.run_name.function_name;
            if (!median && m_medians.count(name))
                continue;
            if (median)
                m_medians.insert(name);
            m_times[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto ratio = [this](const char* what, const char* base, double goal) {
            if (!m_times.count(what) || !m_times.count(base))
                return;
            const Time t = m_times[what], b = m_times[base];
            std::printf("%-17s / %-20s wall %6.0f / %5.0f ms = %5.2fx   cpu %6.0f / %5.0f ms = %5.2fx   "
                        "(goal %.0fx)\n",
                        what, base, t.real, b.real, t.real / b.real, t.cpu, b.cpu, t.cpu / b.cpu, goal);
        };
        // The restore's budget is the integrity check plus three copies: compared as a whole,
        // since the check inside the restore need not cost what it costs alone.
        auto budget = [this](const char* base) {
            if (!m_times.count("RestoreEndToEnd") || !m_times.count(base) ||
                !m_times.count("IntegrityCheckOnly"))
                return;
            const double t = m_times["RestoreEndToEnd"].real, b = m_times[base].real,
                         allowed = 3 * b + m_times["IntegrityCheckOnly"].real;
            std::printf(
                "RestoreEndToEnd  wall %6.0f ms against 3 x %-20s + IntegrityCheckOnly = %6.0f ms: %s\n", t,
                base, allowed, t <= allowed ? "within" : "OVER");
        };
        std::printf("\nRatios to the plain copy:\n");
        ratio("ManualBackup", "PlainFileCopy", 2);
        ratio("ExitBackupDayFile", "PlainFileCopy", 2);
        ratio("ManualBackup", "PlainFileCopyFlushed", 2);
        ratio("ExitBackupDayFile", "PlainFileCopyFlushed", 2);
        budget("PlainFileCopy");
        budget("PlainFileCopyFlushed");
    }

private:
    struct Time {
        double real, cpu;
    };
    std::map<std::string, Time> m_times;
    std::set<std::string> m_medians;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
