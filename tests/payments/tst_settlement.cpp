/*
 * Exercises the settlement rules and what a save does to the database: the notice rule, reading
 * the notice period from PGDetails, the payout sum, loading a bed, the figures for one stay, and
 * the save that closes a tenancy. The House fixture fills a temporary database in one transaction.
 * Its state() snapshot lets tests compare counts before and after a save. Closed forms and closed
 * schedule rows share beds with the open stay, so only filtering by status and dates gives the
 * expected figures. The last test opens an older file through the installation path instead.
 */
#include "core/Installation.h"
#include "core/Schema.h"
#include "payments/Settlement.h"
#include "support/RefusedWrite.h"
#include "support/SampleRooms.h"
#include "support/TempHome.h"

#include <QtTest>

using namespace dorudi;

namespace {
// The settlement date handed to save(); the screen's opening date is passed separately, so the two
// can differ, as in saveClosesTheTenancy, where it is 19 June.
const QDate kToday(2026, 6, 20);

// Two rooms of three beds. ASHA RAO stays on 101 A since 10 January 2026 (a deposit of
// 9000, 2000 for January, then 4500 on the first of each month) and has paid 24500.
// Before her, 101 A had a tenant whose closed rows are still stored; ASHA herself once
// stayed on 102 A. MEERA stays on 101 B and has paid nothing.
struct House {
    // home is declared before db, so it is built first and destroyed after db; swapping the two
    // members would call home.open() on a home not yet constructed.
    TempHome home;
    std::unique_ptr<Database> db = home.open();

    House() {
        addSampleRooms(*db);
        // Every setup write runs in this one transaction, committed at the end of the constructor;
        // a refused commit is recorded through QVERIFY.
        Transaction tx(*db);
        run("INSERT INTO PGDetails (PGName, intimationdays, BankName) VALUES ('Shanti PG', '30', 'CANARA "
            "BANK')");
        // The letter keeps the leading blank the RoomGraph rows use, so MasterRoomNo '101' and
        // RoomNo ' A' together give the bed key '101 A' used everywhere else.
        occupy("101", " A", "ASHA RAO", "9845012345");
        occupy("101", " B", "MEERA", "9845000002");
        // Form 00001 is ASHA's closed stay on 102 A and 00007 her open one on 101 A; the tests
        // expect the email of 00007 on load and only 00007 to turn De-Activate on save.
        run("INSERT INTO TenantDetails (FormNo, StudentName, Mobile, EmailID, RoomNo, DOJ, Status) VALUES "
            "('00001', 'ASHA RAO', '9845012345', 'old@example.com', '102 A', '2025-01-01', 'De-Activate'), "
            "('00007', 'ASHA RAO', '9845012345', 'asha@example.com', '101 A', '2026-01-10', 'Active'), "
            "('00008', 'MEERA', '9845000002', 'meera@example.com', '101 B', '2026-03-01', 'Active')");
        schedule("101 A", QDate(2026, 1, 10), "9000", "2000", "Yes");
        schedule("101 B", QDate(2026, 3, 1), "6000", "4500", "Yes");
        schedule("101 A", QDate(2025, 1, 1), "8000", "4000",
                 "No"); // the former tenant's, up to November 2025
        // A closed February 2026 rent of 4000 on 101 A that falls inside ASHA's stay; only its
        // Status 'No' keeps it out of her 24500.
        run("INSERT INTO RepaymentSchedule (RoomNo, Type, Rent, DueDate, Status) VALUES ('101 A', 'Rent', "
            "'4000', "
            "'2026-02-01', 'No')");
        // The receipts name the bed as '101 a' in lower case, yet figures() is expected to count
        // 9000 + 2000 + 3 × 4500 = 24500, so receipts match their bed regardless of case.
        for (const char* amount : {"9000", "2000", "4500", "4500", "4500"})
            run(QStringLiteral("INSERT INTO Reciepts (RoomNo, Amount, Active) VALUES ('101 a', '%1', 'Yes')")
                    .arg(QString::fromLatin1(amount))
                    .toLatin1()
                    .constData());
        // An inactive receipt on the same bed, expected never to count in what was paid.
        run("INSERT INTO Reciepts (RoomNo, Amount, Active) VALUES ('101 A', '7000', 'No')");
        // A prebooking for the next occupant; saveClosesTheTenancy expects PreBooked, PreName and
        // WillJoin to survive the settlement of this bed.
        run("UPDATE RoomGraph SET PreBooked = 'Yes', PreName = 'NISHA', WillJoin = '2026-07-20' WHERE RoomNo "
            "= ' A' "
            "AND MasterRoomNo = '101'");
        QVERIFY(tx.commit());
    }
    // A failing setup statement ends the whole run through qFatal, printing the SQL with the
    // database's error, so a broken fixture stops before any count is compared.
    void run(const char* sql) {
        const Status s = db->run(QString::fromLatin1(sql));
        if (!s)
            qFatal("%s: %s", sql, qPrintable(s.error()));
    }
    // QVERIFY on failure returns only from occupy() itself; the constructor carries on after the
    // recorded failure.
    void occupy(const char* room, const char* letter, const char* name, const char* mobile) {
        QVERIFY(db->run(
            QStringLiteral(
                "UPDATE RoomGraph SET Vacant = 'No', StudentName = ?1, Mobile = ?2, "
                "SecurityDeposit = '9000', DOB = '2004-06-09' WHERE MasterRoomNo = ?3 AND RoomNo = ?4"),
            {QString::fromLatin1(name), QString::fromLatin1(mobile), QString::fromLatin1(room),
             QString::fromLatin1(letter)}));
    }
    // A deposit row and a first rent on the joining date, then ten rents on the first of each month.
    void schedule(const char* bed, const QDate& joining, const char* deposit, const char* first,
                  const char* open) {
        // One prepared insert is reset and rebound for each of the twelve rows.
        Statement st =
            db->prepare(QStringLiteral("INSERT INTO RepaymentSchedule (RoomNo, Type, Rent, DueDate, Status) "
                                       "VALUES (?1, ?2, ?3, ?4, ?5)"));
        for (int i = 0; i < 12; ++i) {
            // From row 2 on, the due date is the first of the joining month moved forward by i − 1
            // months: a joining of 10 January 2026 gives 1 February for row 2 and 1 November for
            // row 11.
            const QDate due = i < 2 ? joining : QDate(joining.year(), joining.month(), 1).addMonths(i - 1);
            st.reset();
            // Row 0 is typed Advance and carries the deposit, row 1 is Rent with the first amount,
            // and each later row is Rent of 4500; the open argument becomes every row's Status.
            st.bindAll({QString::fromLatin1(bed), i == 0 ? QStringLiteral("Advance") : QStringLiteral("Rent"),
                        QString::fromLatin1(i == 0 ? deposit : (i == 1 ? first : "4500")), due,
                        QString::fromLatin1(open)});
            QVERIFY(st.run());
        }
    }
    // The default condition '1 = 1' counts every row; table and condition are pasted into the SQL
    // text as they stand, so a condition quotes its own values.
    int count(const char* table, const char* where = "1 = 1") {
        return db
            ->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2")
                         .arg(QString::fromLatin1(table), QString::fromLatin1(where)))
            ->toInt();
    }
    // What a settlement touches, counted.
    QList<int> state() {
        // In order: settlement records, slip rows, active forms, active receipts, occupied beds,
        // ASHA's filled bed row and open schedule rows. A fresh House gives {0, 0, 2, 5, 2, 1,
        // 24}, where 24 is the two open schedules of twelve rows each.
        return {
            count("Settelements"),
            count("TempSettelements"),
            count("TenantDetails", "Status = 'Active'"),
            count("Reciepts", "Active = 'Yes'"),
            count("RoomGraph", "Vacant = 'No'"),
            count("RoomGraph", "StudentName = 'ASHA RAO' AND DOB IS NOT NULL AND SecurityDeposit = '9000'"),
            count("RepaymentSchedule", "Status = 'Yes'")};
    }
    // The figures match House: paid 24500 less rent 24500, deduction 1000 and deduction1 0 gives
    // the payout and cheque amount of −1000.
    SettlementRecord record() {
        SettlementRecord r;
        r.bedKey = QStringLiteral("101 A");
        r.name = QStringLiteral("ASHA RAO");
        r.mobile = QStringLiteral("9845012345");
        r.email = QStringLiteral("asha@example.com");
        r.joining = QDate(2026, 1, 10);
        r.intimatedOn = QDate(2026, 5, 10);
        r.leavingOn = QDate(2026, 6, 20);
        r.deposit = QStringLiteral("9000");
        r.totalRent = QStringLiteral("24500");
        r.amountPaid = QStringLiteral("24500");
        r.deduction = QStringLiteral("1000");
        r.deduction1 = QStringLiteral("0");
        r.finalPayout = QStringLiteral("-1000");
        r.chequeNo = QStringLiteral("004512");
        r.bankName = QStringLiteral("CANARA BANK");
        r.chequeAmount = QStringLiteral("-1000");
        return r;
    }
};
} // namespace

// QTest runs each private slot as a test case, and each _data slot supplies the rows for the slot
// of the same name.
class TestSettlement : public QObject {
    Q_OBJECT
private slots:
    void noticeRule_data();
    void noticeRule();
    void noticePeriodSetting_data();
    void noticePeriodSetting();
    void payout_data();
    void payout();
    void bedLoadFindsTheTenantsOwnForm();
    void figuresCountOnlyTheOpenTenancy_data();
    void figuresCountOnlyTheOpenTenancy();
    void saveClosesTheTenancy();
    void occupiedMarkInAnyCaseIsSettled();
    void failureBetweenClosingStepsLeavesEverything_data();
    void failureBetweenClosingStepsLeavesEverything();
    void olderDatabaseGainsTheTenantIndex();
};

// A leaving date earlier than notice plus the period moves to that sum: 1 March + 30 = 31 March.
// Later dates stay. In leap 2028, 10 February + 30 days is 11 March. With 0 days, a leaving date
// before the notice moves up to the notice date itself.
void TestSettlement::noticeRule_data() {
    QTest::addColumn<QDate>("notice");
    QTest::addColumn<QDate>("leaving");
    QTest::addColumn<int>("days");
    QTest::addColumn<QDate>("result");
    QTest::newRow("15 March moves to 31 March")
        << QDate(2026, 3, 1) << QDate(2026, 3, 15) << 30 << QDate(2026, 3, 31);
    QTest::newRow("30 April stays") << QDate(2026, 3, 1) << QDate(2026, 4, 30) << 30 << QDate(2026, 4, 30);
    QTest::newRow("exactly the period stays")
        << QDate(2026, 3, 1) << QDate(2026, 3, 31) << 30 << QDate(2026, 3, 31);
    QTest::newRow("one day short") << QDate(2026, 3, 1) << QDate(2026, 3, 30) << 30 << QDate(2026, 3, 31);
    QTest::newRow("across a leap February")
        << QDate(2028, 2, 10) << QDate(2028, 2, 20) << 30 << QDate(2028, 3, 11);
    QTest::newRow("no period, leaving before notice")
        << QDate(2026, 3, 10) << QDate(2026, 3, 1) << 0 << QDate(2026, 3, 10);
}

void TestSettlement::noticeRule() {
    QFETCH(QDate, notice);
    QFETCH(QDate, leaving);
    QFETCH(int, days);
    QFETCH(QDate, result);
    // Every row expects the later of the leaving date and notice + days.
    QCOMPARE(settlement::applyNoticeRule(notice, leaving, days), result);
}

// Only plain digits, with blanks around them allowed, are read. Empty text, letters, fractions,
// signs and a six-digit value fall back to 30 days and set noticeDaysUnreadable. A stored 0 is
// read as 0, not as the fallback.
void TestSettlement::noticePeriodSetting_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("unreadable");
    QTest::newRow("30") << "30" << 30 << false;
    QTest::newRow("blanks around") << " 45 " << 45 << false;
    QTest::newRow("0") << "0" << 0 << false;
    QTest::newRow("empty") << "" << 30 << true;
    QTest::newRow("letter O") << "3O" << 30 << true;
    QTest::newRow("fraction") << "30.5" << 30 << true;
    QTest::newRow("negative") << "-3" << 30 << true;
    QTest::newRow("plus sign") << "+45" << 30 << true;
    QTest::newRow("six digits") << "123456" << 30 << true;
}

void TestSettlement::noticePeriodSetting() {
    QFETCH(QString, stored);
    QFETCH(int, days);
    QFETCH(bool, unreadable);
    // Each row gets a fresh database, so exactly one PGDetails row is read.
    TempHome home;
    auto db = home.open();
    QVERIFY(db->run(
        QStringLiteral("INSERT INTO PGDetails (PGName, intimationdays, BankName) VALUES ('PG', ?1, 'SBI')"),
        {stored}));
    const auto s = settlement::openingSettings(*db);
    QCOMPARE(s.noticeDays, days);
    QCOMPARE(s.noticeDaysUnreadable, unreadable);
    QCOMPARE(s.bankName, QStringLiteral("SBI"));
}

// The payout is paid minus rent minus both deductions: 15000 − 9000 − 1000 − 0 = 5000, and 9000 −
// 9000 − 1000 − 500 = −1500. Paise survive: 4500.5 − 0.25 = 4500.25. A box that is empty or not
// one number (a lone point, a lone minus, two points) gives no payout.
void TestSettlement::payout_data() {
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("rent");
    QTest::addColumn<QString>("deduction");
    QTest::addColumn<QString>("deduction1");
    QTest::addColumn<QString>("result"); // "none" while a box holds no number
    QTest::newRow("deposit comes back") << "15000"
                                        << "9000"
                                        << "1000"
                                        << "0"
                                        << "5000";
    QTest::newRow("tenant owes") << "9000"
                                 << "9000"
                                 << "1000"
                                 << "500"
                                 << "-1500";
    QTest::newRow("nothing paid") << "0"
                                  << "4500"
                                  << "0"
                                  << "0"
                                  << "-4500";
    QTest::newRow("paise") << "4500.5"
                           << "0.25"
                           << "0"
                           << "0"
                           << "4500.25";
    QTest::newRow("empty first deduction") << "15000"
                                           << "9000"
                                           << ""
                                           << "0"
                                           << "none";
    QTest::newRow("lone point") << "15000"
                                << "9000"
                                << "1000"
                                << "."
                                << "none";
    QTest::newRow("lone minus") << "-"
                                << "9000"
                                << "1000"
                                << "0"
                                << "none";
    QTest::newRow("two points") << "15000"
                                << "90.0.0"
                                << "1000"
                                << "0"
                                << "none";
}

void TestSettlement::payout() {
    QFETCH(QString, paid);
    QFETCH(QString, rent);
    QFETCH(QString, deduction);
    QFETCH(QString, deduction1);
    QFETCH(QString, result);
    const auto payout = settlement::finalPayout(paid, rent, deduction, deduction1);
    // An empty result is printed as 'none', so both outcomes compare as text.
    QCOMPARE(payout ? payout->toText() : QStringLiteral("none"), result);
}

void TestSettlement::bedLoadFindsTheTenantsOwnForm() {
    House h;
    // Only the two taken beds are listed, 101 A before 101 B; the vacant sample beds are left out.
    QCOMPARE(settlement::occupiedBeds(*h.db),
             (QStringList{QStringLiteral("101 A"), QStringLiteral("101 B")}));
    // The key is given in lower case and still finds bed 101 A.
    auto bed = settlement::loadBed(*h.db, QStringLiteral("101 a"));
    QVERIFY(bed);
    QCOMPARE(bed->name, QStringLiteral("ASHA RAO"));
    QCOMPARE(bed->mobile, QStringLiteral("9845012345"));
    QCOMPARE(bed->advance, QStringLiteral("9000"));
    QCOMPARE(bed->rent, QStringLiteral("4500"));
    QVERIFY(!bed->intimated());
    // Her closed form on 102 A sorts last by bed key, yet the open form of this bed is hers now.
    QCOMPARE(bed->email, QStringLiteral("asha@example.com"));
    QCOMPARE(bed->joining, QDate(2026, 1, 10));

    // Writing both dates on the bed row is enough for the next load to return them.
    QVERIFY(h.db->run(
        QStringLiteral("UPDATE RoomGraph SET IntimatedOn = '2026-05-10', LeavingOn = '2026-06-05' WHERE "
                       "MasterRoomNo = '101' AND RoomNo = ' A'")));
    bed = settlement::loadBed(*h.db, QStringLiteral("101 A"));
    QCOMPARE(bed->intimatedOn, QDate(2026, 5, 10));
    QCOMPARE(bed->leavingOn, QDate(2026, 6, 5));
    // A vacant bed loads with no tenant; an unknown one not at all.
    bed = settlement::loadBed(*h.db, QStringLiteral("102 B"));
    QVERIFY(bed && bed->name.isEmpty() && bed->email.isEmpty() && !bed->joining.isValid());
    QVERIFY(!settlement::loadBed(*h.db, QStringLiteral("999 Z")));
}

void TestSettlement::figuresCountOnlyTheOpenTenancy_data() {
    QTest::addColumn<QString>("bed");
    QTest::addColumn<QDate>("joining");
    QTest::addColumn<QDate>("notice");
    QTest::addColumn<QDate>("leaving");
    QTest::addColumn<QDate>("leavingAfterRule");
    QTest::addColumn<qint64>("deposit");
    QTest::addColumn<qint64>("rent");
    QTest::addColumn<qint64>("paid");
    QTest::addColumn<int>("days");
    // January's 2000 and February to June at 4500; the former tenant's February 4000 and the 7000 receipt
    // never count.
    QTest::newRow("notice given in time")
        << "101 A" << QDate(2026, 1, 10) << QDate(2026, 5, 10) << QDate(2026, 6, 20) << QDate(2026, 6, 20)
        << qint64(9000) << qint64(24500) << qint64(24500) << 161;
    // Notice on 15 June plus 30 days reaches 15 July, past the wished 20 June, so the rent due 1
    // July joins: 24500 + 4500 = 29000, and the stay grows by 25 days to 186.
    QTest::newRow("late notice reaches July")
        << "101 A" << QDate(2026, 1, 10) << QDate(2026, 6, 15) << QDate(2026, 6, 20) << QDate(2026, 7, 15)
        << qint64(9000) << qint64(29000) << qint64(24500) << 186;
    // A joining one day after 10 January drops both the deposit and the first-rent rows: the
    // deposit is 0 and the rent is February to June, 5 × 4500 = 22500, while the receipts still
    // total 24500.
    QTest::newRow("joining after the deposit row")
        << "101 A" << QDate(2026, 1, 11) << QDate(2026, 5, 10) << QDate(2026, 6, 20) << QDate(2026, 6, 20)
        << qint64(0) << qint64(22500) << qint64(24500) << 160;
    // MEERA's deposit of 6000 and rents due 1 March, 1 April and 1 May, 3 × 4500 = 13500, fall
    // within her stay; 1 March to 31 May is 91 days, and with no receipts she has paid 0.
    QTest::newRow("never paid") << "101 B" << QDate(2026, 3, 1) << QDate(2026, 5, 1) << QDate(2026, 5, 31)
                                << QDate(2026, 5, 31) << qint64(6000) << qint64(13500) << qint64(0) << 91;
}

void TestSettlement::figuresCountOnlyTheOpenTenancy() {
    QFETCH(QString, bed);
    QFETCH(QDate, joining);
    QFETCH(QDate, notice);
    QFETCH(QDate, leaving);
    QFETCH(QDate, leavingAfterRule);
    QFETCH(qint64, deposit);
    QFETCH(qint64, rent);
    QFETCH(qint64, paid);
    QFETCH(int, days);
    House h;
    // daysStayed runs from joining to the leaving date after the rule: 10 January to 20 June 2026
    // is 21 + 28 + 31 + 30 + 31 + 20 = 161 days.
    const SettlementFigures f = settlement::figures(*h.db, bed, joining, notice, leaving, 30);
    QCOMPARE(f.leavingOn, leavingAfterRule);
    QCOMPARE(f.deposit, Money::rupees(deposit));
    QCOMPARE(f.totalRent, Money::rupees(rent));
    QCOMPARE(f.paid, Money::rupees(paid));
    QCOMPARE(f.daysStayed, days);
}

void TestSettlement::saveClosesTheTenancy() {
    House h;
    // A leftover slip row, expected to be replaced so the slip table holds the new record alone.
    QVERIFY(h.db->run(QStringLiteral("INSERT INTO TempSettelements (StudentName) VALUES ('EARLIER')")));
    QCOMPARE(h.state(), (QList<int>{0, 1, 2, 5, 2, 1, 24}));
    QList<int> steps;
    // The callback collects, in order, each progress value save() reports.
    auto saved = settlement::save(*h.db, h.record(), kToday, QDate(2026, 6, 19), [&](int v) { steps << v; });
    QVERIFY2(saved.ok(), qPrintable(saved.error()));
    QCOMPARE(steps, (QList<int>{0, 5, 10, 15, 20, 25, 30, 40, 45, 55}));
    QCOMPARE(saved->record.finalPayout, QStringLiteral("-1000"));
    QCOMPARE(saved->settledOn, kToday);
    QCOMPARE(saved->screenOpenedOn, QDate(2026, 6, 19));
    // One record, and the slip's source holds it alone; only MEERA's stay stays open.
    QCOMPARE(h.state(), (QList<int>{1, 1, 1, 0, 1, 0, 12}));
    const char* stored =
        "StudentName = 'ASHA RAO' AND Mobile = '9845012345' AND Email = 'asha@example.com' AND "
        "RoomNo = '101 A' AND JoingDate = '2026-01-10' AND Intimatedon = '2026-05-10' AND LeavingOn = "
        "'2026-06-20' AND SecurityDeposite = '9000' AND TotalRent = '24500' AND AmountPaid = '24500' AND "
        "Deduction = '1000' AND Deduction1 = '0' AND FinalPayout = '-1000' AND ChequeNo = '004512' AND "
        "BankName = 'CANARA BANK' AND ChequeAmount = '-1000' AND ChequeDate = ";
    // The same settlement date is stored as '20-Jun-26' in Settelements and as '20-Jun-2026' in
    // the slip table.
    QCOMPARE(h.count("Settelements", (QByteArray(stored) + "'20-Jun-26'").constData()), 1);
    QCOMPARE(h.count("TempSettelements", (QByteArray(stored) + "'20-Jun-2026'").constData()), 1);
    // Only the open form 00007 is closed; ASHA's older 00001 was already De-Activate.
    QCOMPARE(h.count("TenantDetails", "FormNo = '00007' AND Status = 'De-Activate'"), 1);
    // The freed bed loses the tenant's name, mobile, deposit, birth date and notice dates, while
    // Rent, Advance and NISHA's prebooking stay.
    QCOMPARE(h.count("RoomGraph",
                     "MasterRoomNo = '101' AND RoomNo = ' A' AND Vacant = 'Yes' AND StudentName = '' AND "
                     "Mobile = '' AND SecurityDeposit = '0' AND DOB IS NULL AND IntimatedOn IS NULL AND "
                     "LeavingOn IS NULL AND Rent = '4500' AND Advance = '9000' AND PreBooked = 'Yes' AND "
                     "PreName = 'NISHA' AND WillJoin = '2026-07-20'"),
             1);
    // 25 closed rows: the former tenant's 12, the extra February row, and ASHA's 12 now closed.
    QCOMPARE(h.count("RepaymentSchedule", "RoomNo = '101 A' AND Status = 'No'"), 25);
    QCOMPARE(settlement::occupiedBeds(*h.db), QStringList{QStringLiteral("101 B")});

    // The same stay cannot be settled twice.
    auto again = settlement::save(*h.db, h.record(), kToday, kToday);
    QVERIFY(!again.ok());
    QCOMPARE(again.error(), QStringLiteral("The bed 101 A is not occupied: there is no stay to settle."));
    QCOMPARE(h.count("Settelements"), 1);

    // The next tenant of the bed sees none of the closed rows.
    h.occupy("101", " A", "RAVI", "9845000009");
    // RAVI's schedule gives a deposit of 10000, a first rent of 3000 on 21 June and 4500 on 1 July
    // within a leave on 21 July; ASHA's closed rows and inactive receipts add nothing, so paid is
    // zero.
    h.schedule("101 A", QDate(2026, 6, 21), "10000", "3000", "Yes");
    const SettlementFigures next = settlement::figures(*h.db, QStringLiteral("101 A"), QDate(2026, 6, 21),
                                                       QDate(2026, 6, 21), QDate(2026, 7, 21), 30);
    QCOMPARE(next.deposit, Money::rupees(10000));
    QCOMPARE(next.totalRent, Money::rupees(3000 + 4500));
    QCOMPARE(next.paid, Money());
    // A record loaded for the former tenant is refused on the new tenant's bed.
    again = settlement::save(*h.db, h.record(), kToday, kToday);
    QVERIFY(again.error().contains(QLatin1String("has changed since it was loaded")));
    QCOMPARE(h.count("Settelements"), 1);
}

void TestSettlement::occupiedMarkInAnyCaseIsSettled() {
    House h;
    // Listed as occupied whatever the case of the mark; the save reads it the same way.
    QVERIFY(h.db->run(
        QStringLiteral("UPDATE RoomGraph SET Vacant = 'no' WHERE MasterRoomNo = '101' AND RoomNo = ' A'")));
    QVERIFY(settlement::occupiedBeds(*h.db).contains(QStringLiteral("101 A")));
    auto saved = settlement::save(*h.db, h.record(), kToday, kToday);
    QVERIFY2(saved.ok(), qPrintable(saved.error()));
    QCOMPARE(h.count("Settelements"), 1);
}

// Each row makes one closing step refuse its write: the bed update only when it sets Vacant to
// 'Yes', or any schedule update, which has no condition.
void TestSettlement::failureBetweenClosingStepsLeavesEverything_data() {
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("condition");
    QTest::newRow("freeing the bed") << "BEFORE UPDATE ON RoomGraph"
                                     << "NEW.Vacant = 'Yes'";
    QTest::newRow("closing the schedule") << "BEFORE UPDATE ON RepaymentSchedule" << QString();
}

void TestSettlement::failureBetweenClosingStepsLeavesEverything() {
    QFETCH(QString, trigger);
    House h;
    QVERIFY(h.db->run(QStringLiteral("INSERT INTO TempSettelements (StudentName) VALUES ('EARLIER')")));
    QFETCH(QString, condition);
    // refuseWrites is given the trigger name, the event, the message and the condition; the save's
    // error is expected to carry that message.
    QVERIFY(refuseWrites(*h.db, QStringLiteral("fail"), trigger, QStringLiteral("disk full"), condition));
    auto saved = settlement::save(*h.db, h.record(), kToday, kToday);
    QVERIFY(!saved.ok());
    QVERIFY(saved.error().contains(QLatin1String("disk full")));
    // The counts equal those before the save, down to the EARLIER slip row and the active form
    // 00007, so all steps of a save stand or fall together.
    QCOMPARE(h.state(), (QList<int>{0, 1, 2, 5, 2, 1, 24}));
    QCOMPARE(h.count("TempSettelements", "StudentName = 'EARLIER'"), 1);
    QCOMPARE(h.count("TenantDetails", "FormNo = '00007' AND Status = 'Active'"), 1);
}

void TestSettlement::olderDatabaseGainsTheTenantIndex() {
    // The check reads sqlite_master and a file's user version, so it runs only when
    // onServerEngine() is false.
    if (onServerEngine())
        QSKIP("an older file's own upgrade");
    TempHome home;
    {
        auto db = home.open();
        // Dropping the index and lowering the user version to 1 makes the file look older, so
        // opening it must upgrade it to schema::kVersion and recreate TenantDetailsTenant.
        QVERIFY(db->run(QStringLiteral("DROP INDEX TenantDetailsTenant")));
        QVERIFY(db->setUserVersion(1));
    }
    auto db = installation::openDatabase(home.config());
    QVERIFY(db.ok());
    QCOMPARE((*db)->userVersion(), schema::kVersion);
    QCOMPARE(*(*db)->scalar(
                 QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'TenantDetailsTenant'")),
             QStringLiteral("1"));
}

// Runs the tests under a QCoreApplication, since no widgets are used.
QTEST_GUILESS_MAIN(TestSettlement)
#include "tst_settlement.moc"
