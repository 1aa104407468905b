/*
 * Builds one large seeded test database for the benchmarks and hands it out through house(), so
 * every benchmark in a process reads the same data. The constructor installs a fresh home in a
 * temporary directory and opens its database. Inside one transaction it writes settings, beds,
 * tenant forms, schedule rows and receipts from a single random generator, then commits and
 * gathers statistics. occupiedBeds reads back the keys of the taken beds, and WithoutIndexes drops
 * named indexes for as long as it lives.
 */
#pragma once

// The big house of the benchmarks: 500 rooms of 25 beds, four in five occupied, each
// bed with one tenant form, 12 schedule rows and 24 receipts (150,000 and 300,000 in
// all); the rows of vacant beds and the older half of the receipts are closed.
#include "Require.h"
#include "core/BedKey.h"
#include "core/Database.h"
#include "core/Installation.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <random>

namespace dorudi::bench {

// The fixed "today" every date of the house is counted from, so the data and the results do not
// follow the machine's clock.
inline const QDate kToday(2026, 12, 13);

struct BigHouse {
    // Declared before db, and members are destroyed in reverse order, so the database closes
    // before the temporary directory and its files are removed.
    QTemporaryDir dir;
    std::unique_ptr<Database> db;

    BigHouse() {
        require(installation::initialise(dir.path()), "the big house's installation");
        db = std::move(*installation::openDatabase(*AppConfig::load(dir.path())));
        // A fixed seed gives the same house on every run. The draws happen in statement order, so
        // adding or moving a gen() call changes every value after it.
        std::mt19937 gen(7);
        Transaction tx(*db);
        require(db->run(QStringLiteral(
                    "INSERT INTO PGDetails (PGName, VacantShowDays) VALUES ('Big House', '15')")),
                "the big house's settings");
        Statement bed = db->prepare(
            QStringLiteral("INSERT INTO RoomGraph (MasterRoomNo, RoomNo, RoomType, Rent, Vacant, Status, "
                           "StudentName, Mobile, LeavingOn, "
                           "PreBooked) VALUES (?1, ?2, '3 Sharing', '4500', ?3, 'Active', ?4, ?5, ?6, ?7)"));
        Statement rent =
            db->prepare(QStringLiteral("INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Email, "
                                       "Type, Rent, DueDate, Status, SMSSent) "
                                       "VALUES (?1, ?2, ?3, 'tenant@example.com', ?4, ?5, ?6, ?7, '0')"));
        // Forms as filled at the desk: the look-up columns drawn from a few dozen values,
        // the addresses and family lines written out.
        Statement form =
            db->prepare(QStringLiteral("INSERT INTO TenantDetails (FormNo, StudentName, Mobile, EmailID, "
                                       "RoomNo, DOJ, Status, City, State, BookedBy, "
                                       "Reference, MedicalInsuranceName, PerAddress, ParentName, "
                                       "ParentAddress, ParentCity, ParentState, "
                                       "LocalGuardian, GuardAddress, GuardianCity, GuardianState, Remarks) "
                                       "VALUES (?1, ?2, ?3, 'tenant@example.com', ?4, ?5, ?6, ?7, ?8, ?9, "
                                       "?10, ?11, ?12, ?13, ?12, ?7, ?8, "
                                       "?14, ?12, ?7, ?8, ?15)"));
        Statement paid =
            db->prepare(QStringLiteral("INSERT INTO Reciepts (Type, SerialNumber, SerialNo, RoomNo, "
                                       "RecievedFrom, MobileNo, PaymentDate, Amount, Active) "
                                       "VALUES ('Rent', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
        // Runs across the whole house, so receipt serials go from 1 to 300,000 without repeats.
        int serial = 0;
        for (int room = 1; room <= 500; ++room)
            for (int b = 1; b <= 25; ++b) {
                // Room numbers run from 101 to 600, and the key joins the room number with the
                // bed's letter.
                const QString key = BedKey::compose(QString::number(100 + room), BedKey::letterFor(b));
                const bool occupied = gen() % 10 < 8;
                const QString name = QStringLiteral("Tenant %1-%2").arg(room).arg(b);
                // Unique per bed because b stays below 100: room 1 bed 1 gives 10000101, so the
                // mobile is "9810000101".
                const QString mobile = QStringLiteral("98%1").arg(10000000 + room * 100 + b);
                bed.reset();
                // A vacant bed gets no name or mobile. About one taken bed in twelve leaves up to
                // 39 days ahead, and about one vacant bed in three is pre-booked. The && skips the
                // draw when its left side is false, so the count of numbers drawn depends on
                // occupancy.
                bed.bindAll(
                    {QString::number(100 + room), BedKey::letterFor(b),
                     occupied ? QStringLiteral("No") : QStringLiteral("Yes"), occupied ? name : QString(),
                     occupied ? mobile : QString(),
                     occupied && gen() % 12 == 0 ? kToday.addDays(static_cast<int>(gen() % 40)) : QDate(),
                     !occupied && gen() % 3 == 0 ? QStringLiteral("Yes") : QStringLiteral("No")});
                require(bed.run(), "a bed of the big house");
                // Join dates fall up to 299 days before today.
                const QDate joined = kToday.addDays(-static_cast<int>(gen() % 300));
                form.reset();
                // Every bed gets a form, and a vacant bed's form is De-Activate under the name its
                // tenant would have had. The form number is the bed's running index padded to five
                // digits: room 1 bed 1 is 00001, room 500 bed 25 is 12500.
                form.bindAll(
                    {QStringLiteral("%1").arg((room - 1) * 25 + b, 5, 10, QLatin1Char('0')), name, mobile,
                     key, joined, occupied ? QStringLiteral("Active") : QStringLiteral("De-Activate"),
                     QStringLiteral("City %1").arg(gen() % 60), QStringLiteral("State %1").arg(gen() % 25),
                     QStringLiteral("Agent %1").arg(gen() % 40),
                     QStringLiteral("Referrer %1").arg(gen() % 300),
                     QStringLiteral("Insurer %1").arg(gen() % 12),
                     QStringLiteral("%1, Cross Road %2, Near Bus Stand, Ward %3")
                         .arg(gen() % 900)
                         .arg(gen() % 40)
                         .arg(gen() % 90),
                     QStringLiteral("Parent of %1").arg(name), QStringLiteral("Guardian of %1").arg(name),
                     QStringLiteral("Joined through the front desk; documents checked")});
                require(form.run(), "a form of the big house");
                // Row 0 is an advance of two months' rent, and rows 1 to 11 are the monthly rent,
                // each due one month after the previous one, counted from the join date.
                for (int i = 0; i < 12; ++i) {
                    rent.reset();
                    rent.bindAll(
                        {key, name, mobile, i == 0 ? QStringLiteral("Advance") : QStringLiteral("Rent"),
                         i == 0 ? QStringLiteral("9000") : QStringLiteral("4500"), joined.addMonths(i),
                         occupied ? QStringLiteral("Yes") : QStringLiteral("No")});
                    require(rent.run(), "a schedule row of the big house");
                }
                // Receipts fall every 15 days from the join date, with amounts from 4000 to 4999.
                for (int i = 0; i < 24; ++i) {
                    paid.reset();
                    ++serial;
                    paid.bindAll({serial, QStringLiteral("RR %1").arg(serial), key, name, mobile,
                                  joined.addDays(i * 15),
                                  QString::number(4000 + static_cast<int>(gen() % 1000)),
                                  i < 12 && occupied ? QStringLiteral("Yes") : QStringLiteral("No")});
                    require(paid.run(), "a receipt of the big house");
                }
            }
        require(tx.commit(), "the big house");
        // Runs after the commit, so the planner's statistics cover the full tables.
        require(db->execScript(QStringLiteral("ANALYZE")), "the big house's statistics");
    }
};

// Built on the first call and kept for the life of the process, so later calls share its one
// connection.
inline BigHouse& house() {
    static BigHouse h;
    return h;
}

// Bed keys of the occupied beds, for reads that walk the house.
inline QStringList occupiedBeds(Database& db) {
    QStringList keys;
    Statement st =
        db.prepare(QStringLiteral("SELECT MasterRoomNo, RoomNo FROM RoomGraph WHERE Vacant = 'No'"));
    while (st.next())
        keys << BedKey::compose(st.text(0), st.text(1));
    return keys;
}

// The named indexes dropped for as long as this lives, then put back untouched:
// the drop runs in a transaction that is rolled back. Reads only, meanwhile.
class WithoutIndexes {
public:
    // The transaction opens before any drop. A drop that fails stops the run, so no benchmark
    // measures with some of the named indexes still in place.
    WithoutIndexes(Database& db, const QStringList& names) : m_tx(db) {
        for (const QString& name : names)
            require(db.run(QStringLiteral("DROP INDEX \"%1\"").arg(name)), "an index left out");
    }

private:
    Transaction m_tx;
};

} // namespace dorudi::bench
