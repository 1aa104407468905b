/*
 * Tests the charts figures against one room written straight into the database: five bed rows,
 * tenant forms, rent schedules, receipts and settlements, all placed around one fixed test day.
 * initTestCase fills a temporary home's database once, inside a transaction. Every case except
 * emptyHouse reads that shared data without writing to it. The cases check the twelve-month
 * window, beds occupied at each month's end, rent due and collected per month, unpaid rent by age,
 * the summary lines and Indian-style rupee text.
 */
#include "reports/Charts.h"
#include "support/TempHome.h"

#include "core/Database.h"

#include <QtTest>

using namespace dorudi;

namespace {

const QDate kToday(2026, 12, 13);

// Aborts the whole run with the SQL and its error on any failed insert, so a broken fixture cannot
// show up later as a wrong chart figure.
void run(Database& db, const QString& sql, std::initializer_list<SqlValue> values) {
    const Status s = db.run(sql, values);
    if (!s)
        qFatal("%s: %s", qPrintable(sql), qPrintable(s.error()));
}

// RoomNo keeps the leading space it is given, and every bed sits under master room 101.
void bed(Database& db, const char* letter, const char* vacant, const char* status = "Active") {
    run(db,
        QStringLiteral(
            "INSERT INTO RoomGraph (MasterRoomNo, RoomNo, Vacant, Status) VALUES ('101', ?1, ?2, ?3)"),
        {QString::fromLatin1(letter), QString::fromLatin1(vacant), QString::fromLatin1(status)});
}

void form(Database& db, const QString& key, const QString& name, const QDate& joined, const char* status) {
    run(db,
        QStringLiteral("INSERT INTO TenantDetails (StudentName, Mobile, RoomNo, DOJ, Status) VALUES (?1, ?2, "
                       "?3, ?4, ?5)"),
        {name, name + QStringLiteral("-mobile"), key, joined, QString::fromLatin1(status)});
}

void instalment(Database& db, const QString& key, const QString& name, const QDate& due, const char* amount,
                const char* status) {
    run(db,
        QStringLiteral(
            "INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Type, Rent, DueDate, Status) "
            "VALUES (?1, ?2, ?3, 'Rent', ?4, ?5, ?6)"),
        {key, name, name + QStringLiteral("-mobile"), QString::fromLatin1(amount), due,
         QString::fromLatin1(status)});
}

// The Active flag is stored as given, yet receipts marked No still count as collected: March's
// 14000 is 5000 plus the settled stay's 9000, and April's 9500.50 is 5000 plus 4500.50.
void receipt(Database& db, const QString& key, const QDate& paid, const char* amount, const char* active) {
    run(db,
        QStringLiteral("INSERT INTO Reciepts (Type, RoomNo, PaymentDate, Amount, Active) VALUES ('Rent', ?1, "
                       "?2, ?3, ?4)"),
        {key, paid, QString::fromLatin1(amount), QString::fromLatin1(active)});
}

void settlement(Database& db, const QString& key, const QString& name, const QDate& joined,
                const QDate& left) {
    run(db,
        QStringLiteral("INSERT INTO Settelements (RoomNo, StudentName, Mobile, JoingDate, LeavingOn) "
                       "VALUES (?1, ?2, ?3, ?4, ?5)"),
        {key, name, name + QStringLiteral("-mobile"), joined, left});
}

// Four beds in use and one left over from a smaller room:
// 101 A  Asha, 10 Mar to 31 Jul 2026, settled; her schedule ran on past her leaving day.
// 101 B  Ravi since 5 Jan 2026, Rs. 5000 a month; paid up to September.
// 101 C  Meena since 29 Sep 2026, Rs. 3000 a month; her October rent is 45 days overdue.
// 101 D  a stay that ended in 2025.
void fillHouse(Database& db) {
    // Nothing is stored unless the commit at the end succeeds.
    Transaction tx(db);
    bed(db, " A", "Yes");
    bed(db, " B", "No");
    bed(db, " C", "No");
    bed(db, " D", "Yes");
    // The fifth bed is deactivated, so the summary counts four beds, not five.
    bed(db, " E", "Yes", "Deactivate");

    const QString asha = QStringLiteral("Asha"), a = QStringLiteral("101 A");
    form(db, a, asha, QDate(2026, 3, 10), "De-Activate");
    settlement(db, a, asha, QDate(2026, 3, 10), QDate(2026, 7, 31));
    // The first instalment on the joining day is larger, 9000 against 4500 a month. Rows continue
    // to December after the stay ended, and dueAndCollected must drop those past the leaving day.
    instalment(db, a, asha, QDate(2026, 3, 10), "9000", "No");
    for (int m = 4; m <= 12; ++m)
        instalment(db, a, asha, QDate(2026, m, 10), "4500", "No");
    receipt(db, a, QDate(2026, 3, 10), "9000", "No");
    receipt(db, a, QDate(2026, 4, 12), "4500.50", "No");

    const QString ravi = QStringLiteral("Ravi"), b = QStringLiteral("101 b"); // keys match ignoring case
    form(db, b, ravi, QDate(2026, 1, 5), "Active");
    instalment(db, b, ravi, QDate(2026, 1, 5), "6000", "Yes");
    for (int m = 2; m <= 12; ++m)
        instalment(db, b, ravi, QDate(2026, m, 5), "5000", "Yes");
    receipt(db, b, QDate(2026, 1, 5), "6000", "Yes");
    for (int m = 2; m <= 9; ++m)
        receipt(db, b, QDate(2026, m, 5), "5000", "Yes");

    const QString meena = QStringLiteral("Meena"), c = QStringLiteral("101 C");
    form(db, c, meena, QDate(2026, 9, 29), "Active");
    instalment(db, c, meena, QDate(2026, 9, 29), "8000", "Yes");
    instalment(db, c, meena, QDate(2026, 10, 29), "3000", "Yes");
    instalment(db, c, meena, QDate(2026, 11, 29), "3000", "Yes");
    instalment(db, c, meena, QDate(2026, 12, 29), "3000", "Yes");
    instalment(db, c, meena, QDate(2027, 1, 29), "3000", "Yes");
    receipt(db, c, QDate(2026, 9, 29), "8000", "Yes");
    // These are part payments of 1000 and 500 against 3000 a month. duesByAge is expected to set
    // the 1500 against October first, leaving half of October owed.
    receipt(db, c, QDate(2026, 11, 5), "1000", "Yes");
    receipt(db, c, QDate(2026, 12, 1), "500", "Yes");

    const QString old = QStringLiteral("Old"), d = QStringLiteral("101 D");
    form(db, d, old, QDate(2025, 2, 1), "De-Activate");
    settlement(db, d, old, QDate(2025, 2, 1), QDate(2025, 12, 31));
    instalment(db, d, old, QDate(2025, 12, 1), "4000", "No");
    if (!tx.commit())
        qFatal("fixture not stored");
}

// Converts rupees to whole paise with rounding, so 9500.50 becomes 950050 and compares exactly
// with Money values.
Money rs(double rupees) { return Money::fromPaise(qRound64(rupees * 100)); }

} // namespace

class TestCharts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        db = home.open();
        fillHouse(*db);
    }

    void months() {
        const QList<QDate> m = charts::lastTwelveMonths(QDate(2026, 2, 28));
        QCOMPARE(m.size(), 12);
        QCOMPARE(m.first(), QDate(2025, 3, 1));
        QCOMPARE(m.last(), QDate(2026, 2, 1));
    }

    void occupancy() {
        const QList<charts::MonthOccupancy> got = charts::occupancyByMonth(*db, kToday);
        // Jan..Dec 2026; Asha is gone on her leaving day, 31 Jul; the running month ends today.
        const int expected[] = {1, 1, 2, 2, 2, 2, 1, 1, 2, 2, 2, 2};
        QCOMPARE(got.size(), 12);
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(got[i].occupied, expected[i]);
            QCOMPARE(got[i].day, i < 11 ? QDate(2026, i + 1, QDate(2026, i + 1, 1).daysInMonth()) : kToday);
        }
    }

    void dueAndCollected() {
        const QList<charts::MonthMoney> got = charts::dueAndCollectedByMonth(*db, kToday);
        // Asha's rows after 31 Jul and Meena's January row are not counted; the old 2025 stay is outside.
        const double due[] = {6000, 5000, 14000, 9500, 9500, 9500, 9500, 5000, 13000, 8000, 8000, 8000};
        const double collected[] = {6000, 5000, 14000, 9500.50, 5000, 5000, 5000, 5000, 13000, 0, 1000, 500};
        QCOMPARE(got.size(), 12);
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(got[i].month, QDate(2026, i + 1, 1));
            QCOMPARE(got[i].due, rs(due[i]));
            QCOMPARE(got[i].collected, rs(collected[i]));
        }
    }

    void duesByAge() {
        // Ravi owes Oct (69 days), Nov (38), Dec (8): 5000 each. Meena owes 7500: Dec (not yet due)
        // 3000, Nov (14 days) 3000, and 1500 of October's (45 days).
        const charts::DuesByAge got = charts::duesByAge(*db, kToday);
        // Amounts are bucketed by days past due on the test day. Up to 30 holds 5000 at 8 days,
        // 3000 at 14 and 3000 not yet due. The middle bucket holds 5000 at 38 days and 1500 at 45.
        // Over 60 holds 5000 at 69 days.
        QCOMPARE(got.upTo30, rs(11000));
        QCOMPARE(got.upTo60, rs(6500));
        QCOMPARE(got.over60, rs(5000));
        QCOMPARE(got.total(), rs(22500));
    }

    // Outstanding is the ages total, grouped as 22,500; collected this month is December's 500.
    void summary() {
        const charts::ChartsData data = charts::load(*db, kToday);
        QCOMPARE(charts::summaryLines(data),
                 QStringList({QStringLiteral("Beds occupied: 2 / 4"),
                              QStringLiteral("Collected this month (Dec 2026): Rs. 500"),
                              QStringLiteral("Outstanding: Rs. 22,500")}));
    }

    void emptyHouse() {
        TempHome empty;
        auto edb = empty.open();
        const charts::ChartsData data = charts::load(*edb, kToday);
        QCOMPARE(data.occupancy.size(), 12);
        QCOMPARE(data.money.size(), 12);
        QCOMPARE(data.occupancy.last().occupied, 0);
        QCOMPARE(data.dues.total(), Money());
        QCOMPARE(charts::summaryLines(data).first(), QStringLiteral("Beds occupied: 0 / 0"));
    }

    void rupees_data() {
        QTest::addColumn<qint64>("paise");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("Rs. 0");
        QTest::newRow("hundreds") << qint64(99900) << QStringLiteral("Rs. 999");
        QTest::newRow("thousand") << qint64(100000) << QStringLiteral("Rs. 1,000");
        QTest::newRow("lakh") << qint64(10000000) << QStringLiteral("Rs. 1,00,000");
        // Grouping follows the lakh and crore pattern, the last three digits and then pairs. With
        // WhenAny, paise appear only when nonzero, as two digits.
        QTest::newRow("crore with paise") << qint64(1234567805) << QStringLiteral("Rs. 1,23,45,678.05");
        QTest::newRow("negative") << qint64(-50) << QStringLiteral("Rs. -0.50");
    }
    void rupees() {
        QFETCH(qint64, paise);
        QFETCH(QString, text);
        QCOMPARE(inRupees(Money::fromPaise(paise), Paise::WhenAny), text);
    }

private:
    // db is declared after home, so it is destroyed first, before the temporary home goes away.
    TempHome home;
    std::unique_ptr<Database> db;
};

QTEST_GUILESS_MAIN(TestCharts)
#include "tst_charts.moc"
