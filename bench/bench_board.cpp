// The occupancy board's data load on a big house: 500 rooms of 25 beds,
// 150,000 schedule rows and 300,000 receipts. Beside it, the same figures
// computed the direct way, two queries per bed, so that the ratio shows.
#include "core/BedKey.h"
#include "core/Database.h"
#include "core/Installation.h"
#include "rooms/Board.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace dorudi;

namespace {

const QDate kToday(2026, 12, 13);

struct BigHouse {
    QTemporaryDir dir;
    std::unique_ptr<Database> db;

    BigHouse() {
        installation::initialise(dir.path());
        db = std::move(*installation::openDatabase(*AppConfig::load(dir.path())));
        std::mt19937 gen(7);
        Transaction tx(*db);
        db->run(QStringLiteral("INSERT INTO PGDetails (PGName, VacantShowDays) VALUES ('Big House', '15')"));
        Statement bed = db->prepare(QStringLiteral(
            "INSERT INTO RoomGraph (MasterRoomNo, RoomNo, RoomType, Rent, Vacant, Status, StudentName, Mobile, LeavingOn, "
            "PreBooked) VALUES (?1, ?2, '3 Sharing', '4500', ?3, 'Active', ?4, ?5, ?6, ?7)"));
        Statement rent = db->prepare(QStringLiteral(
            "INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Email, Type, Rent, DueDate, Status, SMSSent) "
            "VALUES (?1, ?2, ?3, 'tenant@example.com', ?4, ?5, ?6, ?7, '0')"));
        Statement paid = db->prepare(QStringLiteral(
            "INSERT INTO Reciepts (Type, SerialNumber, SerialNo, RoomNo, RecievedFrom, MobileNo, PaymentDate, Amount, Active) "
            "VALUES ('Rent', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
        int serial = 0;
        for (int room = 1; room <= 500; ++room)
            for (int b = 1; b <= 25; ++b) {
                const QString key = BedKey::compose(QString::number(100 + room), BedKey::letterFor(b));
                const bool occupied = gen() % 10 < 8;
                const QString name = QStringLiteral("Tenant %1-%2").arg(room).arg(b);
                const QString mobile = QStringLiteral("98%1").arg(10000000 + room * 100 + b);
                bed.reset();
                bed.bindAll({QString::number(100 + room), BedKey::letterFor(b), occupied ? QStringLiteral("No") : QStringLiteral("Yes"),
                             occupied ? name : QString(), occupied ? mobile : QString(),
                             occupied && gen() % 12 == 0 ? kToday.addDays(static_cast<int>(gen() % 40)) : QDate(),
                             !occupied && gen() % 3 == 0 ? QStringLiteral("Yes") : QStringLiteral("No")});
                bed.run();
                const QDate joined = kToday.addDays(-static_cast<int>(gen() % 300));
                for (int i = 0; i < 12; ++i) {
                    rent.reset();
                    rent.bindAll({key, name, mobile, i == 0 ? QStringLiteral("Advance") : QStringLiteral("Rent"),
                                  i == 0 ? QStringLiteral("9000") : QStringLiteral("4500"), joined.addMonths(i),
                                  occupied ? QStringLiteral("Yes") : QStringLiteral("No")});
                    rent.run();
                }
                for (int i = 0; i < 24; ++i) {
                    paid.reset();
                    ++serial;
                    paid.bindAll({serial, QStringLiteral("RR %1").arg(serial), key, name, mobile,
                                  joined.addDays(i * 15), QString::number(4000 + static_cast<int>(gen() % 1000)),
                                  i < 12 && occupied ? QStringLiteral("Yes") : QStringLiteral("No")});
                    paid.run();
                }
            }
        tx.commit();
        db->execScript(QStringLiteral("ANALYZE"));
    }
};

BigHouse& house() {
    static BigHouse h;
    return h;
}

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
            dues.insert(board::foldKey(b.bedKey), board::duesOfBed(db, b.bedKey, kToday));
        d.duesTicker = board::duesTicker(d.beds, dues);
        benchmark::DoNotOptimize(d.duesTicker.size());
    }
}

} // namespace

BENCHMARK(BoardLoad)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BoardLoadTwoQueriesPerBed)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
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
        benchmark::DoNotOptimize(board::loadDues(*house().db, kToday).size());
}
} // namespace
BENCHMARK(BedsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(DuesOnly)->Unit(benchmark::kMillisecond);
