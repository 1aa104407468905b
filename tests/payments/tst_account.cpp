#include "core/AccountSettings.h"
#include "core/BedKey.h"
#include "core/Database.h"
#include "payments/Account.h"
#include "payments/Settlement.h"
#include "reports/Reports.h"
#include "rooms/Board.h"
#include "support/SampleRooms.h"
#include "support/TempHome.h"
#include "tenants/RentSchedule.h"

#include <QtTest>

using namespace dorudi;

namespace {

// ASHA RAO joined 101 A on 1 January 2026 at Rs. 4500 a month with a deposit of Rs. 9000:
// the drafted rows are the deposit and 4586 (4500 x 12 / 365 x 31) on 1 January, then
// 4500 on the first of February to November. She paid Rs. 45086 on 2 August: everything
// up to August.
const QString kBed = QStringLiteral("101 A");
const Stay kAsha{kBed, QStringLiteral("ASHA RAO"), QStringLiteral("9845012345"), false};
const Money kPaidToAugust = Money::rupees(45086);

struct House {
    TempHome home;
    std::unique_ptr<Database> db = home.open();

    House() {
        addSampleRooms(*db);
        admit(kAsha, QDate(2026, 1, 1));
        pay(kBed, kPaidToAugust, QDate(2026, 8, 2));
    }
    void admit(const Stay& s, const QDate& joining, const QString& rent = QStringLiteral("4500")) {
        const BedKey key = BedKey::split(s.bedKey);
        QVERIFY(db->run(
            QStringLiteral("UPDATE RoomGraph SET Vacant = 'No', StudentName = ?1, Mobile = ?2, Rent = ?5 "
                           "WHERE MasterRoomNo = ?3 AND RoomNo = ?4 COLLATE NOCASE"),
            {s.name, s.mobile, key.room, key.letter, rent}));
        QVERIFY(
            db->run(QStringLiteral(
                        "INSERT INTO TenantDetails (FormNo, StudentName, Mobile, RoomNo, DOJ, Rent, Status) "
                        "SELECT substr('0000' || (count(*) + 1), -5), ?1, ?2, ?3, ?4, ?5, 'Active' FROM "
                        "TenantDetails"),
                    {s.name, s.mobile, s.bedKey, joining, rent}));
        QVERIFY(schedule::write(*db, s.bedKey, s.name, s.mobile, QStringLiteral("t@example.com"),
                                schedule::draft(joining, joining, QStringLiteral("9000"), rent), joining));
    }
    // From the bed's tenant of the day.
    void pay(const QString& bed, const Money& amount, const QDate& on) {
        QVERIFY(
            db->run(QStringLiteral(
                        "INSERT INTO Reciepts (Type, SerialNo, RoomNo, RecievedFrom, MobileNo, PaymentDate, "
                        "Amount, Active) SELECT 'Rent', 'RR 1', ?1, StudentName, Mobile, ?2, ?3, 'Yes' FROM "
                        "RoomGraph WHERE MasterRoomNo || RoomNo = ?1 COLLATE NOCASE"),
                    {bed, on, amount.toText()}));
        QCOMPARE(db->changes(), 1);
    }
    account::DayOutcome run(const QDate& day, const AccountSettings& s = {}) {
        Result<account::DayOutcome> out = account::runDay(*db, day, s);
        if (!out)
            qFatal("day run failed: %s", qPrintable(out.error()));
        return *out;
    }
    Account ledger(const Stay& s, const QDate& today) {
        Result<Account> a = account::ledger(*db, s, today);
        if (!a)
            qFatal("ledger failed: %s", qPrintable(a.error()));
        return *a;
    }
    int count(const QString& where) {
        return db->scalar(QStringLiteral("SELECT count(*) FROM RepaymentSchedule WHERE ") + where)->toInt();
    }
};

AccountSettings flat(int rupees) {
    AccountSettings s;
    s.lateFeesOn = true;
    s.graceDays = 5;
    s.flatFee = Money::rupees(rupees);
    return s;
}

AccountSettings perDay(int rupees, int cap) {
    AccountSettings s;
    s.lateFeesOn = true;
    s.graceDays = 5;
    s.kind = AccountSettings::LateFeeKind::PerDay;
    s.feePerDay = Money::rupees(rupees);
    s.capPerInstalment = Money::rupees(cap);
    return s;
}

struct Payment {
    QDate on;
    int rupees;
};

} // namespace

Q_DECLARE_METATYPE(AccountSettings)
Q_DECLARE_METATYPE(Payment)

class TestAccount : public QObject {
    Q_OBJECT
private slots:
    void rentIsCarriedForward_data();
    void rentIsCarriedForward();
    void noRentWhereNoOneStays();
    void lateFees_data();
    void lateFees();
    void waivedFeeCountsNowhere();
    void electricityFromReadings_data();
    void electricityFromReadings();
    void chargeIsCountedLikeRent();
    void everyBedAgrees();
    void closedStayEndsAtItsSettlement();
    void formSavedAgainKeepsTheAccount();
    void settlementCountsWhatTheStayRunUp();
    void settingsAreKept();
};

void TestAccount::rentIsCarriedForward_data() {
    QTest::addColumn<QList<QDate>>("runs");
    QTest::addColumn<QDate>("leaving");
    QTest::addColumn<QString>("newRent");
    QTest::addColumn<int>("added");             // by the last run
    QTest::addColumn<QList<QDate>>("rentDays"); // the rows after November's, as carried forward
    QTest::addColumn<QList<int>>("rents");
    QTest::addColumn<int>("balance"); // rupees, on the last run's day

    const QDate dec1(2026, 12, 1), jan1(2027, 1, 1), feb1(2027, 2, 1), mar1(2027, 3, 1);
    // Owed on 1 December: 9000 + 4586 + 4500 x 11 (February to December) = 63086, less 45086 paid.
    QTest::newRow("twelfth month") << QList<QDate>{dec1} << QDate() << QString() << 2
                                   << QList<QDate>{dec1, jan1} << QList<int>{4500, 4500} << 18000;
    // On 30 November December's row is the next month's: written, not yet due.
    QTest::newRow("a month ahead") << QList<QDate>{QDate(2026, 11, 30)} << QDate() << QString() << 1
                                   << QList<QDate>{dec1} << QList<int>{4500} << 13500;
    QTest::newRow("two runs on one day") << QList<QDate>{dec1, dec1} << QDate() << QString() << 0
                                         << QList<QDate>{dec1, jan1} << QList<int>{4500, 4500} << 18000;
    // Not run from November to 10 February: December to March at once; owed 13 months from February.
    QTest::newRow("missed months") << QList<QDate>{QDate(2027, 2, 10)} << QDate() << QString() << 4
                                   << QList<QDate>{dec1, jan1, feb1, mar1}
                                   << QList<int>{4500, 4500, 4500, 4500} << 27000;
    QTest::newRow("never past the leaving date")
        << QList<QDate>{QDate(2027, 2, 10)} << QDate(2026, 12, 15) << QString() << 1 << QList<QDate>{dec1}
        << QList<int>{4500} << 18000;
    QTest::newRow("leaving on a first") << QList<QDate>{QDate(2027, 2, 10)} << jan1 << QString() << 2
                                        << QList<QDate>{dec1, jan1} << QList<int>{4500, 4500} << 22500;
    QTest::newRow("a rent change applies from the next row")
        << QList<QDate>{dec1} << QDate() << QStringLiteral("5000") << 2 << QList<QDate>{dec1, jan1}
        << QList<int>{5000, 5000} << 18500;
    // The room's rent for its next tenants: hers stays as agreed.
    QTest::newRow("the room's listed rent changed")
        << QList<QDate>{dec1} << QDate() << QStringLiteral("room 6000") << 2 << QList<QDate>{dec1, jan1}
        << QList<int>{4500, 4500} << 18000;
    // Notice given on 1 November for 20 November: the settlement charges to the end of the
    // 30 days' notice, 1 December, and so December's rent is carried forward.
    QTest::newRow("a late notice runs past the leaving date")
        << QList<QDate>{QDate(2027, 2, 10)} << QDate(2026, 11, 20) << QString() << 1 << QList<QDate>{dec1}
        << QList<int>{4500} << 18000;
}

void TestAccount::rentIsCarriedForward() {
    QFETCH(QList<QDate>, runs);
    QFETCH(QDate, leaving);
    QFETCH(QString, newRent);
    QFETCH(int, added);
    QFETCH(QList<QDate>, rentDays);
    QFETCH(QList<int>, rents);
    QFETCH(int, balance);
    House h;
    if (leaving.isValid())
        QVERIFY(
            h.db->run(QStringLiteral("UPDATE RoomGraph SET IntimatedOn = '2026-11-01', LeavingOn = ?1 WHERE "
                                     "StudentName = 'ASHA RAO'"),
                      {leaving}));
    if (newRent.startsWith(QLatin1String("room ")))
        QVERIFY(h.db->run(QStringLiteral("UPDATE RoomGraph SET Rent = ?1 WHERE MasterRoomNo = '101'"),
                          {newRent.mid(5)}));
    else if (!newRent.isEmpty())
        QVERIFY(account::changeRent(*h.db, kAsha, newRent));
    account::DayOutcome last;
    for (const QDate& day : runs)
        last = h.run(day);
    QCOMPARE(last.rentRows, added);

    Statement st = h.db->prepare(
        QStringLiteral("SELECT DueDate, Rent, StudentName, Mobile, Email, Type, Status, SMSSent "
                       "FROM RepaymentSchedule WHERE DueDate > '2026-11-01' ORDER BY DueDate"));
    QList<QDate> days;
    QList<int> amounts;
    while (st.next()) {
        days << st.date(0);
        amounts << st.text(1).toInt();
        // Shaped like the drafted monthly rows.
        QCOMPARE(st.text(2), kAsha.name);
        QCOMPARE(st.text(3), kAsha.mobile);
        QCOMPARE(st.text(4), QStringLiteral("t@example.com"));
        QCOMPARE(st.text(5), QStringLiteral("Rent"));
        QCOMPARE(st.text(6), QStringLiteral("Yes"));
        QCOMPARE(st.text(7), QStringLiteral("0"));
    }
    QCOMPARE(days, rentDays);
    QCOMPARE(amounts, rents);
    // The drafted rows keep their rent.
    QCOMPARE(h.count(QStringLiteral("DueDate = '2026-11-01' AND Rent = '4500'")), 1);

    const QDate today = runs.last();
    const Account a = h.ledger(kAsha, today);
    QCOMPARE(a.balance, Money::rupees(balance));
    QCOMPARE(account::duesOfBed(*h.db, kBed, today).balance(), a.balance);
    QCOMPARE(a.lines.size(), 12 + rentDays.size() + 1); // every row and the one receipt
}

void TestAccount::noRentWhereNoOneStays() {
    House h;
    // 101 B: a settled tenancy, the bed free and pre-booked; 101 C: a tenant whose rows were never drafted.
    const Stay former{QStringLiteral("101 B"), QStringLiteral("MEERA"), QStringLiteral("9845000002"), false};
    h.admit(former, QDate(2025, 6, 1));
    QVERIFY(h.db->run(QStringLiteral("UPDATE RepaymentSchedule SET Status = 'No' WHERE RoomNo = '101 B'")));
    QVERIFY(h.db->run(QStringLiteral(
        "UPDATE RoomGraph SET Vacant = 'Yes', StudentName = '', Mobile = '', PreBooked = 'Yes', "
        "PreName = 'NISHA' WHERE RoomNo = ' B' AND MasterRoomNo = '101'")));
    QVERIFY(h.db->run(
        QStringLiteral("UPDATE RoomGraph SET Vacant = 'No', StudentName = 'RAVI', Mobile = '9845000003' "
                       "WHERE RoomNo = ' C' AND MasterRoomNo = '101'")));
    QCOMPARE(h.run(QDate(2026, 12, 1)).rentRows, 2); // ASHA's alone
    QCOMPARE(h.count(QStringLiteral("RoomNo <> '101 A' AND Status = 'Yes'")), 0);
}

void TestAccount::lateFees_data() {
    QTest::addColumn<AccountSettings>("settings");
    QTest::addColumn<QList<Payment>>("payments"); // towards September's 4500, entered before the runs
    QTest::addColumn<QList<QDate>>("runs");
    QTest::addColumn<int>("fee"); // rupees; 0: no late fee row
    QTest::addColumn<int>("balance");

    // September's rent falls due on the 1st; with five days of grace it is late from the 7th.
    const QDate s1(2026, 9, 1), s6(2026, 9, 6), s7(2026, 9, 7), s8(2026, 9, 8), s9(2026, 9, 9),
        s12(2026, 9, 12);
    QTest::newRow("paid on the last grace day")
        << flat(200) << QList<Payment>{{s6, 4500}} << QList<QDate>{s1, s7} << 0 << 0;
    QTest::newRow("paid a day late") << flat(200) << QList<Payment>{{s7, 4500}} << QList<QDate>{s1, s7} << 200
                                     << 200;
    QTest::newRow("part-paid") << flat(200) << QList<Payment>{{QDate(2026, 9, 3), 4000}}
                               << QList<QDate>{s1, s7} << 200 << 700;
    QTest::newRow("unpaid, two runs on one day")
        << flat(200) << QList<Payment>{} << QList<QDate>{s1, s7, s7} << 200 << 4700;
    QTest::newRow("days without a run are made up")
        << flat(200) << QList<Payment>{} << QList<QDate>{s1, s12} << 200 << 4700;
    // Switched on (first run ever) after the instalment fell late: nothing is charged for it.
    QTest::newRow("first run after the grace")
        << flat(200) << QList<Payment>{} << QList<QDate>{s12} << 0 << 4500;
    QTest::newRow("off") << AccountSettings() << QList<Payment>{} << QList<QDate>{s1, s7} << 0 << 4500;
    // Rs. 50 a day: 3 days late on the 9th.
    QTest::newRow("per day, grows each day")
        << perDay(50, 300) << QList<Payment>{} << QList<QDate>{s1, s7, s8, s9} << 150 << 4650;
    // 14 days late on the 20th: 700, capped at 300.
    QTest::newRow("per day, capped") << perDay(50, 300) << QList<Payment>{}
                                     << QList<QDate>{s1, s7, QDate(2026, 9, 20)} << 300 << 4800;
    // Paid on the 8th with the first day's fee: it grows no further.
    QTest::newRow("per day, stops once paid") << perDay(50, 300) << QList<Payment>{{s8, 4550}}
                                              << QList<QDate>{s1, s7, QDate(2026, 9, 10)} << 50 << 0;
}

void TestAccount::lateFees() {
    QFETCH(AccountSettings, settings);
    QFETCH(QList<Payment>, payments);
    QFETCH(QList<QDate>, runs);
    QFETCH(int, fee);
    QFETCH(int, balance);
    House h;
    int added = 0;
    for (const QDate& day : runs) {
        // A receipt is entered on its own day.
        for (const Payment& p : payments)
            if (p.on <= day && (day == runs.first() || p.on > runs.at(runs.indexOf(day) - 1)))
                h.pay(kBed, Money::rupees(p.rupees), p.on);
        added += h.run(day, settings).lateFees;
    }
    QCOMPARE(added, fee ? 1 : 0);
    QCOMPARE(h.count(QStringLiteral("Type = 'Late fee'")), fee ? 1 : 0);
    const QDate today = runs.last();
    const Account a = h.ledger(kAsha, today);
    QCOMPARE(a.balance, Money::rupees(balance));
    QCOMPARE(account::duesOfBed(*h.db, kBed, today).balance(), a.balance);
    if (fee) {
        Statement st = h.db->prepare(
            QStringLiteral("SELECT Rent, DueDate, SMSSent FROM RepaymentSchedule WHERE Type = 'Late fee'"));
        QVERIFY(st.next());
        QCOMPARE(st.text(0), QString::number(fee));
        QCOMPARE(st.date(1), QDate(2026, 9, 7));
        QVERIFY(st.isNull(u"SMSSent")); // no reminder is sent for a fee
        const auto line = std::find_if(a.lines.cbegin(), a.lines.cend(), [](const AccountLine& l) {
            return l.kind == AccountLine::Kind::LateFee;
        });
        QVERIFY(line != a.lines.cend());
        QCOMPARE(line->charged, Money::rupees(fee));
        QCOMPARE(line->note, QStringLiteral("Rent due 01-Sep-2026"));
    }
}

void TestAccount::waivedFeeCountsNowhere() {
    House h;
    h.run(QDate(2026, 9, 1), flat(200));
    h.run(QDate(2026, 9, 7), flat(200));
    const qint64 row =
        h.db->scalar(QStringLiteral("SELECT rowid FROM RepaymentSchedule WHERE Type = 'Late fee'"))
            ->toLongLong();
    QVERIFY(!account::waiveLateFee(*h.db, row, QStringLiteral("  "), QDate(2026, 9, 8)));
    QVERIFY(account::waiveLateFee(*h.db, row, QStringLiteral("Bank holiday"), QDate(2026, 9, 8)));
    QVERIFY(!account::waiveLateFee(*h.db, row, QStringLiteral("again"), QDate(2026, 9, 8)));
    const QDate today(2026, 9, 8);
    const Account a = h.ledger(kAsha, today);
    QCOMPARE(a.balance, Money::rupees(4500));
    QCOMPARE(account::duesOfBed(*h.db, kBed, today).balance(), Money::rupees(4500));
    QCOMPARE(account::loadDues(*h.db, today).value(QStringLiteral("101 a")).balance(), Money::rupees(4500));
    const auto line =
        std::find_if(a.lines.cbegin(), a.lines.cend(), [](const AccountLine& l) { return l.waived; });
    QVERIFY(line != a.lines.cend());
    QCOMPARE(line->charged, Money::rupees(200));
    QCOMPARE(line->note, QStringLiteral("Waived: Bank holiday"));
    // A waived fee is never charged again, nor is a rent row waived.
    QCOMPARE(h.run(QDate(2026, 9, 9), flat(200)).lateFees, 0);
    const qint64 rent =
        h.db->scalar(QStringLiteral("SELECT rowid FROM RepaymentSchedule WHERE Type = 'Rent' LIMIT 1"))
            ->toLongLong();
    QVERIFY(!account::waiveLateFee(*h.db, rent, QStringLiteral("no"), today));
}

void TestAccount::electricityFromReadings_data() {
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("ratePaise");
    QTest::addColumn<int>("paise");    // -1: refused
    QTest::addColumn<QString>("said"); // the note, or a piece of the refusal

    QTest::newRow("66 units at Rs. 9") << "1520"
                                       << "1586" << 900 << 59400 << "Reading 1520 to 1586: 66 units at Rs. 9";
    QTest::newRow("tenths at Rs. 8.5")
        << "1520.5"
        << "1600" << 850 << 67575 << "Reading 1520.5 to 1600: 79.5 units at Rs. 8.5";
    // 0.33 units x 7.25 = 2.3925: Rs. 2.39, and the exact figure is said.
    QTest::newRow("rounded to the paisa, said")
        << "10"
        << "10.33" << 725 << 239 << "Reading 10 to 10.33: 0.33 units at Rs. 7.25 (Rs. 2.3925, to the paisa)";
    QTest::newRow("current below previous") << "1600"
                                            << "1520" << 900 << -1 << "below the previous reading";
    QTest::newRow("same readings") << "1600"
                                   << "1600" << 900 << -1 << "no units";
    QTest::newRow("no previous reading") << ""
                                         << "1600" << 900 << -1 << "previous reading";
    QTest::newRow("letters") << "1520"
                             << "15x0" << 900 << -1 << "current reading \"15x0\" is not a meter reading";
    QTest::newRow("negative") << "-5"
                              << "1600" << 900 << -1 << "previous reading \"-5\"";
    QTest::newRow("no rate") << "1520"
                             << "1586" << 0 << -1 << "rate per unit is not set";
}

void TestAccount::electricityFromReadings() {
    QFETCH(QString, previous);
    QFETCH(QString, current);
    QFETCH(int, ratePaise);
    QFETCH(int, paise);
    QFETCH(QString, said);
    const Result<Charge> c =
        account::electricityCharge(previous, current, Money::fromPaise(ratePaise), QDate(2026, 9, 30));
    if (paise < 0) {
        QVERIFY(!c);
        QVERIFY2(c.error().contains(said), qPrintable(c.error()));
        return;
    }
    QVERIFY2(c.ok(), qPrintable(c.error()));
    QCOMPARE(c->name, QStringLiteral("Electricity"));
    QCOMPARE(c->amount, Money::fromPaise(paise));
    QCOMPARE(c->note, said);
}

void TestAccount::chargeIsCountedLikeRent() {
    House h;
    const Charge power = *account::electricityCharge(QStringLiteral("1520"), QStringLiteral("1586"),
                                                     Money::rupees(9), QDate(2026, 8, 31));
    QVERIFY(account::addCharge(*h.db, kAsha, power));
    QVERIFY(account::addCharge(*h.db, kAsha,
                               {QStringLiteral("Laundry"), QDate(2026, 9, 15), Money::rupees(150), {}}));
    // Refused, nothing stored: a reserved name, no amount, a tenant who does not stay there.
    QVERIFY(!account::addCharge(*h.db, kAsha,
                                {QStringLiteral("rent"), QDate(2026, 9, 15), Money::rupees(1), {}}));
    QVERIFY(!account::addCharge(*h.db, kAsha, {QStringLiteral("Food"), QDate(2026, 9, 15), Money(), {}}));
    const Stay stranger{kBed, QStringLiteral("RAVI"), QStringLiteral("9845000003"), false};
    const Status refused = account::addCharge(
        *h.db, stranger, {QStringLiteral("Food"), QDate(2026, 9, 15), Money::rupees(1), {}});
    QCOMPARE(refused.error(),
             QStringLiteral("RAVI no longer stays on bed 101 A. Please open the account again."));
    QCOMPARE(h.count(QStringLiteral("Type NOT IN ('Rent', 'Advance')")), 2);

    // On 20 September: 4500 for September, 594 electricity, 150 laundry.
    const QDate today(2026, 9, 20);
    const Account a = h.ledger(kAsha, today);
    QCOMPARE(a.balance, Money::rupees(5244));
    QCOMPARE(account::duesOfBed(*h.db, kBed, today).balance(), a.balance);
    const auto line = std::find_if(a.lines.cbegin(), a.lines.cend(), [](const AccountLine& l) {
        return l.text == QLatin1String("Electricity");
    });
    QVERIFY(line != a.lines.cend());
    QCOMPARE(line->kind, AccountLine::Kind::Charge);
    QCOMPARE(line->date, QDate(2026, 8, 31));
    QCOMPARE(line->note, QStringLiteral("Reading 1520 to 1586: 66 units at Rs. 9"));
    // Running balance after it: by 31 August everything up to August was paid, then 594.
    QCOMPARE(line->balance, Money::rupees(594));
}

// Every bed of a small house: the account's balance is the board's, the "Due" report's and the
// bed's dues, to the paisa.
void TestAccount::everyBedAgrees() {
    House h;
    const Stay meera{QStringLiteral("101 B"), QStringLiteral("MEERA"), QStringLiteral("9845000002"), false};
    const Stay ravi{QStringLiteral("102 a"), QStringLiteral("RAVI"), QStringLiteral("9845000003"), false};
    h.admit(meera, QDate(2025, 6, 15), QStringLiteral("4750.50"));
    h.admit(ravi, QDate(2026, 9, 10));
    h.pay(QStringLiteral("101 B"), Money::fromPaise(2000025), QDate(2025, 7, 1));
    h.pay(QStringLiteral("102 A"), Money::rupees(9000), QDate(2026, 9, 10));
    // A former tenant of 102 B, settled: nothing of it counts.
    h.admit({QStringLiteral("102 B"), QStringLiteral("OLD"), QStringLiteral("1"), false}, QDate(2025, 1, 1));
    QVERIFY(h.db->run(QStringLiteral("UPDATE RepaymentSchedule SET Status = 'No' WHERE RoomNo = '102 B'")));
    QVERIFY(h.db->run(
        QStringLiteral("UPDATE RoomGraph SET Vacant = 'Yes', StudentName = '' WHERE MasterRoomNo = '102' "
                       "AND RoomNo = ' B'")));
    for (const QDate& day : {QDate(2026, 9, 1), QDate(2026, 9, 7), QDate(2026, 10, 1), QDate(2026, 10, 9)})
        h.run(day, perDay(40, 250));
    QVERIFY(account::addCharge(*h.db, meera,
                               {QStringLiteral("Damage"), QDate(2026, 10, 2), Money::fromPaise(30050), {}}));
    const qint64 fee =
        h.db->scalar(QStringLiteral("SELECT rowid FROM RepaymentSchedule WHERE Type = 'Late fee' AND "
                                    "RoomNo = '101 B' ORDER BY rowid LIMIT 1"))
            ->toLongLong();
    QVERIFY(account::waiveLateFee(*h.db, fee, QStringLiteral("first time"), QDate(2026, 10, 9)));

    const QDate today(2026, 10, 9);
    const QHash<QString, BedDues> board = account::loadDues(*h.db, today);
    const QStringList beds = reports::bedLabels(*h.db);
    const ReportTable due =
        reports::report(*h.db, QStringLiteral("Due"), RecordState::Live, {}, {}, today, beds);
    QCOMPARE(due.rowCount(), beds.size());
    QSet<QString> owing;
    for (qsizetype i = 0; i < beds.size(); ++i) {
        const QString& bed = beds.at(i);
        const std::optional<Stay> stay = account::runningStay(*h.db, bed);
        const Money ledger = stay ? h.ledger(*stay, today).balance : Money();
        const BedDues one = account::duesOfBed(*h.db, bed, today);
        QVERIFY2(ledger == one.balance(), qPrintable(bed + QLatin1Char(' ') + ledger.toText() +
                                                     QLatin1Char(' ') + one.balance().toText()));
        QCOMPARE(board.value(account::foldKey(bed)).balance(), ledger);
        QCOMPARE(due.cell(i, 5).toString(), ledger.toText());
        if (ledger > Money())
            owing << bed;
    }
    // 101 A: September and October unpaid, 4500 x 2, with September's fee grown to its cap of
    // 250 and October's 3 days late on the 9th (120). 102 A: the proration of 10 September
    // (4500 x 12 / 365 x 21 = 3106.85, 3107) and October, with a fee for each (250, 120).
    QCOMPARE(owing,
             (QSet<QString>{QStringLiteral("101 A"), QStringLiteral("101 B"), QStringLiteral("102 A")}));
    QCOMPARE(h.ledger(kAsha, today).balance, Money::rupees(9000 + 250 + 120));
    QCOMPARE(h.ledger(ravi, today).balance, Money::rupees(3107 + 4500 + 250 + 120));
    // 101 B from June 2025: 9000 deposit, the proration 4750.50 x 12 / 365 x 16 = 2498.89
    // (2499), 16 months at 4750.50 (July 2025 to October 2026), the damage 300.50 and
    // October's fee 120 (September's waived), less 20000.25 paid.
    QCOMPARE(h.ledger(meera, today).balance,
             Money::fromPaise(900000 + 249900 + 16 * 475050 + 30050 + 12000 - 2000025));
}

void TestAccount::closedStayEndsAtItsSettlement() {
    House h;
    // Carried forward to December with a late fee for September (paid) and one for November
    // (waived); she leaves on 20 December.
    h.run(QDate(2026, 9, 1), flat(200));
    h.run(QDate(2026, 9, 7), flat(200));
    h.pay(kBed, Money::rupees(4700), QDate(2026, 9, 10));
    h.run(QDate(2026, 10, 1), flat(200));
    h.pay(kBed, Money::rupees(4500), QDate(2026, 10, 2));
    h.run(QDate(2026, 11, 1), flat(200));
    h.run(QDate(2026, 11, 7), flat(200));
    const qint64 november =
        h.db->scalar(QStringLiteral("SELECT MAX(rowid) FROM RepaymentSchedule WHERE Type = 'Late fee'"))
            ->toLongLong();
    QVERIFY(account::waiveLateFee(*h.db, november, QStringLiteral("asked nicely"), QDate(2026, 11, 8)));
    h.pay(kBed, Money::rupees(4500), QDate(2026, 11, 8));
    h.run(QDate(2026, 12, 1), flat(200));
    QVERIFY(h.db->run(
        QStringLiteral("UPDATE RoomGraph SET IntimatedOn = '2026-11-15', LeavingOn = '2026-12-20' WHERE "
                       "StudentName = 'ASHA RAO'")));
    QVERIFY(h.db->run(
        QStringLiteral("INSERT INTO PGDetails (PGName, intimationdays) VALUES ('Shanti PG', '30')")));
    QCOMPARE(h.count(QStringLiteral("Status = 'Yes'")), 12 + 2 + 1); // rows to January 2027, one fee

    const std::optional<SettlementBed> bed = settlement::loadBed(*h.db, kBed);
    QVERIFY(bed);
    // Due within the stay (1 January to 20 December): 4586 + 4500 x 11 + the paid fee 200;
    // January's row lies after the leaving date. Paid 45086 + 4700 + 4500 + 4500 = 58786.
    const SettlementFigures f =
        settlement::figures(*h.db, kBed, QDate(2026, 1, 1), bed->intimatedOn, bed->leavingOn, 30);
    QCOMPARE(f.deposit, Money::rupees(9000));
    QCOMPARE(f.totalRent, Money::rupees(4586 + 49500 + 200));
    QCOMPARE(f.paid, Money::rupees(58786));
    SettlementRecord r;
    r.bedKey = kBed;
    r.name = kAsha.name;
    r.mobile = kAsha.mobile;
    r.joining = QDate(2026, 1, 1);
    r.intimatedOn = bed->intimatedOn;
    r.leavingOn = f.leavingOn;
    r.deposit = f.deposit.toText();
    r.totalRent = f.totalRent.toText();
    r.amountPaid = f.paid.toText();
    r.deduction = QStringLiteral("1000");
    r.deduction1 = QStringLiteral("0");
    r.finalPayout = settlement::finalPayout(r.amountPaid, r.totalRent, r.deduction, r.deduction1)->toText();
    QCOMPARE(r.finalPayout, QStringLiteral("3500")); // 58786 - 54286 - 1000
    r.chequeAmount = r.finalPayout;
    QVERIFY(settlement::save(*h.db, r, QDate(2026, 12, 20), QDate(2026, 12, 20)));

    // Every row is closed, the carried-forward ones and the fees too; the waived fee stays waived.
    QCOMPARE(h.count(QStringLiteral("Status = 'Yes'")), 0);
    QCOMPARE(h.count(QStringLiteral("Status = 'Waived'")), 1);
    QCOMPARE(h.run(QDate(2027, 1, 1), flat(200)).rentRows, 0);

    Stay closed = kAsha;
    closed.closed = true;
    const Account a = h.ledger(closed, QDate(2027, 1, 5));
    QCOMPARE(a.leavingOn, QDate(2026, 12, 20));
    QCOMPARE(a.lines.last().kind, AccountLine::Kind::Settlement);
    // Before it: 9000 + 54286 owed, 58786 paid: 4500 owed; the settlement sets the deposit off
    // against the deduction and the payout: 4500 - 9000 + 1000 + 3500 = 0.
    QCOMPARE(a.lines.at(a.lines.size() - 2).balance, Money::rupees(4500));
    QCOMPARE(a.balance, Money());
    for (const AccountLine& l : a.lines)
        QVERIFY(l.date <= QDate(2026, 12, 20));
    QVERIFY(std::any_of(a.lines.cbegin(), a.lines.cend(), [](const AccountLine& l) { return l.waived; }));
}

// Saving the admission form again drafts the deposit and rent anew; what the account added
// to them stays, and a settled earlier stay of the same tenant keeps its rows.
void TestAccount::formSavedAgainKeepsTheAccount() {
    House h;
    QVERIFY(h.db->run(
        QStringLiteral(
            "INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Email, Type, Rent, DueDate, "
            "Status, SMSSent) VALUES (?1, ?2, ?3, '', 'Advance', '8000', '2025-03-01', 'No', NULL), "
            "(?1, ?2, ?3, '', 'Rent', '4000', '2025-04-01', 'No', '3')"),
        {kBed, kAsha.name, kAsha.mobile}));
    // A fee for the prorated January row, then one for September's rent, waived.
    h.run(QDate(2026, 1, 1), flat(200));
    h.run(QDate(2026, 1, 7), flat(200));
    h.run(QDate(2026, 8, 31));
    h.run(QDate(2026, 9, 1), flat(200));
    h.run(QDate(2026, 9, 7), flat(200));
    QCOMPARE(h.count(QStringLiteral("Type = 'Late fee'")), 2);
    const qint64 september =
        h.db->scalar(QStringLiteral("SELECT rowid FROM RepaymentSchedule WHERE Type = 'Late fee' AND "
                                    "DueDate = '2026-09-07'"))
            ->toLongLong();
    QVERIFY(account::waiveLateFee(*h.db, september, QStringLiteral("Bank holiday"), QDate(2026, 9, 8)));
    QVERIFY(account::addCharge(*h.db, kAsha,
                               *account::electricityCharge(QStringLiteral("1520"), QStringLiteral("1586"),
                                                           Money::rupees(9), QDate(2026, 8, 31))));
    const QDate today(2026, 9, 10);
    // 9000 + 4586 + 4500 x 8 (February to September), the January fee 200 and 594 of electricity, less 45086.
    QCOMPARE(h.ledger(kAsha, today).balance, Money::rupees(5294));

    const Status written = schedule::write(
        *h.db, kBed, kAsha.name, kAsha.mobile, QStringLiteral("t@example.com"),
        schedule::draft(today, QDate(2026, 1, 1), QStringLiteral("9000"), QStringLiteral("4500")), today);
    QVERIFY2(written, qPrintable(written.error()));

    // Drafted anew: the prorated row now runs from 1 January to 30 September,
    // 4500 x 12 / 365 x 273 = 40389.04.
    QCOMPARE(h.count(QStringLiteral("Status = 'Yes' AND Type IN ('Advance', 'Rent')")), 12);
    QCOMPARE(h.count(QStringLiteral("Type = 'Rent' AND DueDate = '2026-01-01' AND Rent = '40389'")), 1);
    QCOMPARE(h.count(QStringLiteral("Status = 'No'")), 2);
    const Account a = h.ledger(kAsha, today);
    QCOMPARE(a.balance, Money::rupees(9000 + 40389 + 200 + 594 - 45086));
    QCOMPARE(account::duesOfBed(*h.db, kBed, today).balance(), a.balance);
    QStringList kept;
    for (const AccountLine& l : a.lines)
        if (l.kind == AccountLine::Kind::LateFee || l.kind == AccountLine::Kind::Charge)
            kept << l.note;
    QCOMPARE(kept, (QStringList{QStringLiteral("Rent due 01-Jan-2026"),
                                QStringLiteral("Reading 1520 to 1586: 66 units at Rs. 9"),
                                QStringLiteral("Waived: Bank holiday")}));
    // The January fee still belongs to its instalment: it is not charged again.
    QCOMPARE(h.run(QDate(2026, 9, 11), flat(200)).lateFees, 0);
}

// The settlement closes every row of the bed: what the stay ran up after its last day (a
// meter read on the day of settling, the late fee of rent due within the stay) is counted,
// and rent due after it is not, nor that rent's late fee.
void TestAccount::settlementCountsWhatTheStayRunUp() {
    House h;
    for (const QDate& day : {QDate(2026, 9, 1), QDate(2026, 9, 7), QDate(2026, 10, 1), QDate(2026, 10, 7)})
        h.run(day, flat(200));
    QCOMPARE(h.count(QStringLiteral("Type = 'Late fee'")), 2); // 7 September and 7 October
    QVERIFY(account::addCharge(*h.db, kAsha,
                               *account::electricityCharge(QStringLiteral("1520"), QStringLiteral("1586"),
                                                           Money::rupees(9), QDate(2026, 9, 12))));
    // Notice on 1 August, leaving on 5 September: later than the 30 days' notice.
    const SettlementFigures f =
        settlement::figures(*h.db, kBed, QDate(2026, 1, 1), QDate(2026, 8, 1), QDate(2026, 9, 5), 30);
    QCOMPARE(f.leavingOn, QDate(2026, 9, 5));
    QCOMPARE(f.deposit, Money::rupees(9000));
    // 4586 + 4500 x 8 (February to September), September's fee 200, the electricity 594.
    QCOMPARE(f.totalRent, Money::rupees(4586 + 36000 + 200 + 594));
}

void TestAccount::settingsAreKept() {
    House h;
    QCOMPARE(AccountSettings::load(*h.db)->lateFeesOn, false);
    AccountSettings s = perDay(25, 0);
    QCOMPARE(s.problem(),
             QStringLiteral("Please give the most a per-day late fee may come to for one instalment."));
    QVERIFY(!s.save(*h.db));
    s.capPerInstalment = Money::fromPaise(30050);
    s.electricityRatePerUnit = Money::fromPaise(850);
    QVERIFY(s.save(*h.db));
    const AccountSettings back = *AccountSettings::load(*h.db);
    QCOMPARE(back.lateFeesOn, true);
    QCOMPARE(back.kind, AccountSettings::LateFeeKind::PerDay);
    QCOMPARE(back.graceDays, 5);
    QCOMPARE(back.feePerDay, Money::rupees(25));
    QCOMPARE(back.capPerInstalment, Money::fromPaise(30050));
    QCOMPARE(back.electricityRatePerUnit, Money::fromPaise(850));
}

QTEST_GUILESS_MAIN(TestAccount)
#include "tst_account.moc"
