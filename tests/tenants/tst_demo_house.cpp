// The demonstration house as `init --demo` writes it: a history that looks like a real
// house's on whatever day it is made, and nothing for the day's messages to send.
#include "app/DayRun.h"
#include "core/Clock.h"
#include "core/HouseSettings.h"
#include "messaging/Outbox.h"
#include "messaging/Reminders.h"
#include "rooms/Board.h"
#include "support/TempHome.h"
#include "tenants/DemoHouse.h"

#include <QtTest>

using namespace dorudi;

class TestDemoHouse : public QObject {
    Q_OBJECT
private slots:
    void aRealisticHistoryThatSendsNothing_data();
    void aRealisticHistoryThatSendsNothing();
};

void TestDemoHouse::aRealisticHistoryThatSendsNothing_data() {
    QTest::addColumn<QDate>("today");
    // Days between the reminders, in the overdue window, on the reminder days, on a due date,
    // at the turn of the year and on a leap day.
    QTest::newRow("mid-month") << QDate(2026, 12, 13);
    QTest::newRow("overdue window") << QDate(2027, 1, 5);
    QTest::newRow("first reminder day") << QDate(2027, 1, 25);
    QTest::newRow("second reminder day") << QDate(2027, 1, 27);
    QTest::newRow("due today") << QDate(2027, 3, 1);
    QTest::newRow("year end") << QDate(2027, 12, 31);
    QTest::newRow("leap day") << QDate(2028, 2, 29);
}

void TestDemoHouse::aRealisticHistoryThatSendsNothing() {
    QFETCH(QDate, today);
    TempHome home;
    auto db = home.open();
    QVERIFY(fillDemoHouse(*db, today));
    const auto count = [&db](const char* sql) { return db->scalar(QString::fromLatin1(sql))->toInt(); };

    // 45 beds: 31 staying tenants (one of them for fourteen months), one former tenant settled
    // and gone, 14 beds free.
    QCOMPARE(count("SELECT count(*) FROM RoomGraph"), 45);
    QCOMPARE(count("SELECT count(*) FROM RoomGraph WHERE Vacant = 'Yes'"), 14);
    QCOMPARE(count("SELECT count(*) FROM TenantDetails WHERE Status = 'Active'"), 31);
    QCOMPARE(count("SELECT count(*) FROM TenantDetails WHERE Status <> 'Active'"), 1);
    QCOMPARE(count("SELECT count(*) FROM Settelements"), 1);
    // One notice of leaving, one bed booked ahead.
    QCOMPARE(count("SELECT count(*) FROM RoomGraph WHERE IntimatedOn IS NOT NULL"), 1);
    // Given in time: more than the 30 days' notice before the leaving date.
    QCOMPARE(count("SELECT CAST(julianday(substr(LeavingOn, 1, 10)) - julianday(substr(IntimatedOn, 1, 10)) "
                   "AS INTEGER) "
                   "FROM RoomGraph WHERE IntimatedOn IS NOT NULL"),
             31);
    QCOMPARE(count("SELECT count(*) FROM RoomGraph WHERE PreBooked = 'Yes'"), 1);
    // The money came in as receipts: a deposit and monthly rents for each tenancy.
    QVERIFY(count("SELECT count(*) FROM Reciepts WHERE Type = 'Advance'") == 32);
    QVERIFY(count("SELECT count(*) FROM Reciepts WHERE Type = 'Rent'") > 150);

    // The tenant of fourteen months: the prorated first month and fourteen months of rent due,
    // next month's written ahead; one late fee (Rs. 200, paid with its rent) and last month's
    // electricity, 66 units at Rs. 9, paid.
    const QString longStay = QStringLiteral("StudentName = 'GANESH MURTHY' AND Status = 'Yes' AND ");
    const auto rows = [&](const QString& where) {
        return db
            ->scalar(QStringLiteral("SELECT count(*) FROM RepaymentSchedule WHERE ") + longStay + where,
                     {today})
            ->toInt();
    };
    QCOMPARE(rows(QStringLiteral("Type = 'Rent' AND DueDate <= ?1")), 15);
    QCOMPARE(rows(QStringLiteral("Type = 'Rent' AND DueDate > ?1")), 1);
    QCOMPARE(rows(QStringLiteral("Type = 'Late fee' AND Rent = '200' AND DueDate < ?1")), 1);
    QCOMPARE(rows(QStringLiteral("Type = 'Electricity' AND Rent = '594' AND DueDate < ?1")), 1);
    const QString ganeshBed =
        *db->scalar(QStringLiteral("SELECT MasterRoomNo || RoomNo FROM RoomGraph WHERE StudentName = "
                                   "'GANESH MURTHY'"));
    const Result<Account> account = account::ledger(*db, *account::runningStay(*db, ganeshBed), today);
    QVERIFY(account);
    // Like every tenant who is paid up, he has paid next month's rent once its reminder would be due.
    const QDate nextMonth = QDate(today.year(), today.month(), 1).addMonths(1);
    const Money owed = nextMonth <= today.addDays(7) ? Money() - Money::rupees(4500) : Money();
    QCOMPARE(account->balance, owed);

    // Most tenants are paid up; three are one month behind.
    const QHash<QString, BedDues> dues = account::loadDues(*db, today);
    QCOMPARE(dues.value(account::foldKey(ganeshBed)).balance(), owed);
    int paidUp = 0, behind = 0;
    Money outstanding;
    for (const BedDues& d : dues) {
        if (d.name == QLatin1String("GANESH MURTHY"))
            continue;
        if (d.balance() <= Money()) {
            ++paidUp;
            continue;
        }
        ++behind;
        outstanding = outstanding + d.balance();
        QVERIFY2(d.balance() == Money::rupees(4500) || d.balance() == Money::rupees(5500) ||
                     d.balance() == Money::rupees(7500),
                 qPrintable(d.name + QStringLiteral(" owes ") + d.balance().toText()));
    }
    QCOMPARE(paidUp, 27);
    QCOMPARE(behind, 3);
    // Two beds at Rs 5,500 and one at Rs 7,500, a month each.
    QVERIFY2(outstanding == Money::rupees(18500), qPrintable(outstanding.toText()));

    // Birthdays in the coming days.
    int coming = 0;
    for (int days = 1; days <= 8; ++days) {
        const QDate d = today.addDays(days);
        coming +=
            db->scalar(QStringLiteral("SELECT count(*) FROM BDayDetails WHERE BMonth = ?1 AND BDay = ?2"),
                       {QLocale(QLocale::English).toString(d, QStringLiteral("MMM")),
                        d.toString(QStringLiteral("dd"))})
                ->toInt();
    }
    QVERIFY2(coming >= 4, qPrintable(QString::number(coming)));

    // The first load's day run carries nothing forward, charges no fee and finds no message to
    // send: no gateway is set.
    Clock clock;
    clock.setFixed(today);
    const dayrun::Outcome day = dayrun::run(*db, clock, SettingsCache::load(*db));
    QVERIFY2(day.accountsError.isEmpty(), qPrintable(day.accountsError));
    QCOMPARE(day.accounts.rentRows, 0);
    QCOMPARE(day.accounts.lateFees, 0);
    QVERIFY2(day.messages.error.isEmpty(), qPrintable(day.messages.error));
    QVERIFY2(day.messages.messages.isEmpty(),
             qPrintable(day.messages.messages.isEmpty() ? QString() : day.messages.messages.first().text));
    QCOMPARE(outbox::list(*db).value().size(), 0);
}

QTEST_GUILESS_MAIN(TestDemoHouse)
#include "tst_demo_house.moc"
