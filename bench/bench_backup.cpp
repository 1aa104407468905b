// Backup and restore of the big house (about 50 MB) end to end, beside a plain
// copy of the same file: what the online copy, the container and the checks
// cost over the disk's own speed.
#include "BigHouse.h"
#include "safety/Backup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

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

void RestoreDecodeAndCheck(benchmark::State& state) {
    const AppConfig c = config();
    const QString file = backup::dailyBackupPath(c.home, kNow.date());
    for (auto _ : state)
        if (restore::Restore(c).prepare(file))
            state.SkipWithError("restore refused");
    setBytes(state, c.dataPath);
}

void RestoreEndToEnd(benchmark::State& state) {
    const AppConfig c = config();
    const QString file = backup::dailyBackupPath(c.home, kNow.date());
    house().db.reset(); // the program lets go of the database before it is replaced
    int n = 0;
    for (auto _ : state) {
        restore::Restore restoring(c);
        if (restoring.prepare(file) || !restoring.replace(kNow.addSecs(++n)))
            state.SkipWithError("restore failed");
        state.PauseTiming();
        for (const QString& kept : QDir(house().dir.path()).entryList({QStringLiteral("tvn.mdb.before-restore-*")}))
            QFile::remove(house().dir.filePath(kept));
        state.ResumeTiming();
    }
    setBytes(state, c.dataPath);
}

} // namespace

BENCHMARK(PlainFileCopy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(OnlineCopyOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ManualBackup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ExitBackupDayFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RestoreDecodeAndCheck)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RestoreEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
