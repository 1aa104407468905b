/*
 * Tests the receipts module against one temporary database: receipt numbering, the receivable
 * window and per-bed figures, amount captions and checks, saving and replacing receipts, loading
 * for edit, and the confirmation SMS text. Every test first builds a House, which empties the
 * shared tables and drops all triggers so that no state carries over. The House helpers write
 * receipt and schedule rows straight into the tables with SQL, bypassing receipts::save. The tests
 * then compare what the receipts functions return, or store, against those rows. Snapshots of
 * whole tables taken before and after a call show whether a failed save left anything behind.
 */
#include "core/HouseSettings.h"
#include "payments/Receipts.h"
#include "support/SampleRooms.h"
#include "support/TempHome.h"
#include "tenants/Admission.h"

#include <QtTest>

using namespace dorudi;

// Registers ReceiptKind with the meta-type system, so the numbering test can use it as a data
// column through addColumn and QFETCH.
Q_DECLARE_METATYPE(ReceiptKind)

namespace {

// One open installation for the whole run (each opening costs a key derivation);
// each test starts from empty tables.
Database* sharedDatabase() {
    // The home is a function-local static constructed before db, so it is destroyed after db at
    // program exit and outlives the open database.
    static TempHome home;
    // The lambda runs once, on the first call. Every later test gets the same open database and
    // never pays for a second open.
    static std::unique_ptr<Database> db = [] {
        auto d = home.open();
        // Durability is not under test here: without this the tests only run slower.
        (void)d->execScript(QStringLiteral("PRAGMA synchronous = OFF"));
        // The result of execScript is cast to void and ignored: a failure to relax syncing only
        // slows the run, because each House still starts from empty tables.
        return d;
    }();
    // Ownership stays with the static unique_ptr; callers get a borrowed pointer that stays valid
    // for the whole run.
    return db.get();
}

// Per-test fixture: constructing it resets the shared database, and its helpers seed rows and read
// counts or snapshots.
struct House {
    Database* db = sharedDatabase();

    // Triggers go first, so one left by an earlier test (failedReplaceLeavesEverythingAsItWas
    // creates one named fail) cannot abort the deletes or later inserts. The names are read to the
    // end before any DROP runs, so the schema is not changed while the SELECT on sqlite_master is
    // still being stepped. The reset happens in one transaction, committed at the end.
    House() {
        Transaction tx(*db);
        Statement triggers =
            db->prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"));
        QStringList names;
        while (triggers.next())
            names << triggers.text(0);
        for (const QString& t : names)
            QVERIFY(db->run(QStringLiteral("DROP TRIGGER \"%1\"").arg(t)));
        // Emptying these tables is what lets numbering start again from the start setting in each
        // test: with no stored receipt, the next number comes from the start number.
        for (const char* t : {"Reciepts", "TempReciepts", "RepaymentSchedule", "RoomGraph", "RoomBasics",
                              "TenantDetails", "TempTenantDetails", "BDayDetails"})
            QVERIFY(db->run(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t))));
        QVERIFY(tx.commit());
    }

    // The table name and condition are pasted into the SQL as text, so callers pass literal SQL.
    // The default condition matches every row. For example, count("Reciepts", "SerialNo = 'RR
    // 102'") counts the rows with that serial.
    int count(const char* table, const char* where = "1 = 1") {
        return db
            ->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2")
                         .arg(QString::fromLatin1(table), QString::fromLatin1(where)))
            ->toInt();
    }
    // Inserts a receipt row directly, without numbering checks. The serial prefix is "AR " when
    // the type equals Advance ignoring case, otherwise "RR ". The Type column keeps the text as
    // given, so stored("rent", 60) writes Type rent with SerialNo "RR 60". That is the row behind
    // the small-letters numbering case. Amount is stored as text.
    void stored(const QString& type, qint64 number, const QString& active = QStringLiteral("Yes"),
                const QString& bed = QStringLiteral("101 A"), const QString& amount = QStringLiteral("100")) {
        const QString serial =
            (type.compare(QLatin1String("Advance"), Qt::CaseInsensitive) == 0 ? QStringLiteral("AR ")
                                                                              : QStringLiteral("RR ")) +
            QString::number(number);
        QVERIFY(db->run(
            QStringLiteral("INSERT INTO Reciepts (Type, SerialNumber, SerialNo, RoomNo, Amount, Active) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
            {type, static_cast<long long>(number), serial, bed, amount, active}));
    }
    // Inserts one rent row into the repayment schedule, with a fixed mobile number and email
    // address. In these tests Status "Yes" marks a row of the current tenancy. Rows with "No"
    // stand for a former tenant, and figures leaves them out.
    void due(const QString& bed, const QDate& date, const QString& amount,
             const QString& status = QStringLiteral("Yes"),
             const QString& name = QStringLiteral("ASHA RAO")) {
        QVERIFY(db->run(
            QStringLiteral("INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Email, Type, Rent, "
                           "DueDate, Status) VALUES (?1, ?2, '9845012345', 'asha@example.com', 'Rent', ?3, "
                           "?4, ?5)"),
            {bed, name, amount, date, status}));
    }
    // Every stored receipt row, for before-and-after comparisons.
    QString snapshot(const char* table = "Reciepts") {
        // Each column goes through quote(), so NULL, numbers and text stay distinct, and rowid is
        // included. A row deleted and inserted again with the same values therefore still changes
        // the snapshot. Rows are joined with ';', so a table of three rows gives two separators.
        return *db->scalar(
            QStringLiteral("SELECT group_concat(r, ';') FROM (SELECT quote(rowid) || quote(Type) || "
                           "quote(SerialNumber) || quote(SerialNo) || quote(RoomNo) || quote(Amount) || "
                           "quote(Narration) || quote(PaymentDate) || quote(FortheMonth) || quote(Active) "
                           "AS r FROM %1 ORDER BY rowid)")
                .arg(QString::fromLatin1(table)));
    }
};

// Builds a typical desk entry for bed "101 A" paid on 10 Dec 2026. Tests override only the fields
// they check.
ReceiptEntry entry(const QString& amount, ReceiptKind kind = ReceiptKind::Rent,
                   const QString& bed = QStringLiteral("101 A")) {
    ReceiptEntry e;
    e.kind = kind;
    e.bedKey = bed;
    e.amount = amount;
    e.narration = QStringLiteral("cash at desk");
    e.paymentDate = QDate(2026, 12, 10);
    e.name = QStringLiteral("ASHA RAO");
    e.mobile = QStringLiteral("9845012345");
    e.email = QStringLiteral("asha@example.com");
    return e;
}

// The day passed to save as today, kept fixed so that the month stamped on a receipt does not
// depend on the clock. With this date a replaced receipt gets "Dec-2026".
const QDate kToday(2026, 12, 13);
} // namespace

// QtTest runs each private slot as a test in declaration order. A slot ending in _data fills the
// rows that the slot of the same name then runs once per row.
class TestReceipts : public QObject {
    Q_OBJECT
private slots:
    void numbering_data();
    void numbering();
    void numberingFailureRefusesTheSave();
    void savesAreNumberedFromWhatIsStored();
    void window_data();
    void window();
    void figures_data();
    void figures();
    void figuresAfterARealAdmission();
    void amounts_data();
    void amounts();
    void monthOfEntryNotOfPayment();
    void editListAndLoading();
    void replaceKeepsTheNumberAndOtherRows();
    void failedReplaceLeavesEverythingAsItWas();
    void whatGoesAlongStandsOrFallsWithTheReceipt();
    void receiptSettledMeanwhileIsNotReplaced();
    void smsText();
};

// Each row gives the kind, the start setting, the rows stored first, and the expected next number,
// its four-digit display and its serial. As the rows show, the next number is one past the highest
// stored number of that kind, whether active or settled, and whatever order the rows were written
// in. Only when none is stored is it one past the trimmed start setting, and an empty setting
// counts as 0. For example, with start 100 and Rent:3 stored the next is 4, not 101.
void TestReceipts::numbering_data() {
    QTest::addColumn<ReceiptKind>("kind");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("stored"); // type:number:active
    QTest::addColumn<qint64>("next");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("serial");
    QTest::newRow("first rent receipt, start 100")
        << ReceiptKind::Rent << "100" << QStringList() << qint64(101) << "0101"
        << "RR 101";
    QTest::newRow("no start number") << ReceiptKind::Advance << "" << QStringList() << qint64(1) << "0001"
                                     << "AR 1";
    QTest::newRow("start 0") << ReceiptKind::Rent << "0" << QStringList() << qint64(1) << "0001"
                             << "RR 1";
    QTest::newRow("after 8") << ReceiptKind::Rent << "0" << QStringList{QStringLiteral("Rent:8:Yes")}
                             << qint64(9) << "0009"
                             << "RR 9";
    QTest::newRow("after 41") << ReceiptKind::Rent << "0" << QStringList{QStringLiteral("Rent:41:Yes")}
                              << qint64(42) << "0042"
                              << "RR 42";
    // Display pads to four digits ("0009") but never cuts a longer number: 12345 shows as "12345".
    QTest::newRow("five digits") << ReceiptKind::Rent << "0" << QStringList{QStringLiteral("Rent:12344:Yes")}
                                 << qint64(12345) << "12345"
                                 << "RR 12345";
    QTest::newRow("stored numbers beat the start")
        << ReceiptKind::Rent << "100" << QStringList{QStringLiteral("Rent:3:Yes")} << qint64(4) << "0004"
        << "RR 4";
    QTest::newRow("settled receipts count")
        << ReceiptKind::Rent << "0" << QStringList{QStringLiteral("Rent:5:Yes"), QStringLiteral("Rent:77:No")}
        << qint64(78) << "0078"
        << "RR 78";
    QTest::newRow("highest, not last written")
        << ReceiptKind::Rent << "0"
        << QStringList{QStringLiteral("Rent:300:Yes"), QStringLiteral("Rent:12:Yes")} << qint64(301) << "0301"
        << "RR 301";
    // Rent and advance are counted apart: with Rent 5 and Advance 4 stored, the next advance is 4
    // + 1 = 5.
    QTest::newRow("advance beside rent")
        << ReceiptKind::Advance << "0"
        << QStringList{QStringLiteral("Rent:5:Yes"), QStringLiteral("Advance:4:Yes")} << qint64(5) << "0005"
        << "AR 5";
    QTest::newRow("rent beside advance")
        << ReceiptKind::Rent << "0"
        << QStringList{QStringLiteral("Rent:5:Yes"), QStringLiteral("Advance:40:Yes")} << qint64(6) << "0006"
        << "RR 6";
    // The next number passes the signed 16-bit maximum: 32767 + 1 gives 32768, not a wrapped
    // value.
    QTest::newRow("past 32767") << ReceiptKind::Rent << "0" << QStringList{QStringLiteral("Rent:32767:Yes")}
                                << qint64(32768) << "32768"
                                << "RR 32768";
    QTest::newRow("kind written in small letters")
        << ReceiptKind::Rent << "0" << QStringList{QStringLiteral("rent:60:Yes")} << qint64(61) << "0061"
        << "RR 61";
    QTest::newRow("start with blanks")
        << ReceiptKind::Advance << " 250 " << QStringList() << qint64(251) << "0251"
        << "AR 251";
}

// Checks the proposal and its two text forms, then saves an entry with the same start. The save
// must take the proposed number, and the proposal after it must move on by one.
void TestReceipts::numbering() {
    QFETCH(ReceiptKind, kind);
    QFETCH(QString, start);
    QFETCH(QStringList, stored);
    QFETCH(qint64, next);
    QFETCH(QString, shown);
    QFETCH(QString, serial);
    House h;
    for (const QString& row : stored) {
        const QStringList p = row.split(QLatin1Char(':'));
        // Fields are split from "type:number:active"; the bed and amount keep the helper defaults.
        h.stored(p[0], p[1].toLongLong(), p[2]);
    }
    auto n = receipts::nextNumber(*h.db, kind, start);
    QVERIFY2(n.ok(), qPrintable(n.error()));
    QCOMPARE(qint64(*n), next);
    QCOMPARE(receipts::displayNumber(*n), shown);
    QCOMPARE(receipts::serialNo(kind, *n), serial);

    // The save takes the same number and the next proposal moves on.
    auto saved = receipts::save(*h.db, entry(QStringLiteral("4500"), kind), start, kToday);
    QVERIFY2(saved.ok(), qPrintable(saved.error()));
    QCOMPARE(qint64(saved->serialNumber), next);
    QCOMPARE(saved->serialNo, serial);
    // A new save adds exactly one receipt row to those seeded.
    QCOMPARE(h.count("Reciepts"), stored.size() + 1);
    QCOMPARE(qint64(*receipts::nextNumber(*h.db, kind, start)), next + 1);
}

// "1O0" does not read as a whole number, so no proposal can be made. The save must fail with the
// very same message, and write nothing to the receipts table or the slip table.
void TestReceipts::numberingFailureRefusesTheSave() {
    House h;
    auto n = receipts::nextNumber(*h.db, ReceiptKind::Rent, QStringLiteral("1O0"));
    QVERIFY(!n.ok());
    QCOMPARE(n.error(),
             QStringLiteral("The next rent receipt number cannot be worked out: the starting number of rent "
                            "receipts in the settings, \"1O0\", is not a whole number. Correct it in the "
                            "settings and start the program again."));
    auto saved = receipts::save(*h.db, entry(QStringLiteral("4500")), QStringLiteral("1O0"), kToday);
    QVERIFY(!saved.ok());
    QCOMPARE(saved.error(), n.error());
    QCOMPARE(h.count("Reciepts"), 0);
    QCOMPARE(h.count("TempReciepts"), 0);
    // A fraction is not a start number either; once a number is stored the setting no longer matters.
    QVERIFY(!receipts::nextNumber(*h.db, ReceiptKind::Advance, QStringLiteral("10.5")).ok());
    // Once Advance 7 is stored, the unreadable "10.5" is ignored and the proposal is 7 + 1 = 8.
    h.stored(QStringLiteral("Advance"), 7);
    QCOMPARE(qint64(*receipts::nextNumber(*h.db, ReceiptKind::Advance, QStringLiteral("10.5"))), qint64(8));
}

// The number shown (101) goes stale when a row with 101 is stored before the save. The save
// numbers from the table again and gives RR 102, then RR 103. The advance series has nothing
// stored, so it starts at start + 1 = AR 101.
void TestReceipts::savesAreNumberedFromWhatIsStored() {
    House h;
    QCOMPARE(qint64(*receipts::nextNumber(*h.db, ReceiptKind::Rent, QStringLiteral("100"))), qint64(101));
    // A receipt stored after the number was shown: the save does not reuse the shown number.
    h.stored(QStringLiteral("Rent"), 101);
    auto a = receipts::save(*h.db, entry(QStringLiteral("4500")), QStringLiteral("100"), kToday);
    auto b = receipts::save(*h.db, entry(QStringLiteral("300")), QStringLiteral("100"), kToday);
    auto c = receipts::save(*h.db, entry(QStringLiteral("9000"), ReceiptKind::Advance), QStringLiteral("100"),
                            kToday);
    QCOMPARE(a->serialNo, QStringLiteral("RR 102"));
    QCOMPARE(b->serialNo, QStringLiteral("RR 103"));
    QCOMPARE(c->serialNo, QStringLiteral("AR 101"));
    QCOMPARE(c->type, QStringLiteral("Advance"));
    QCOMPARE(h.count("Reciepts", "SerialNo = 'RR 102'"), 1);
    // Each save adds its copy to the slip source until the screen empties it.
    QCOMPARE(h.snapshot("TempReciepts").count(QLatin1Char(';')), 2);
    QVERIFY(receipts::clearSlipSource(*h.db));
    QCOMPARE(h.count("TempReciepts"), 0);
    // Four rows: the directly stored RR 101 and the three saves. Clearing the slip source leaves
    // these untouched.
    QCOMPARE(h.count("Reciepts"), 4);
}

// The rows expect the window to start two days before joining and to end on the last day of the
// start's month. When that would leave fewer than two days, the end moves past the month. For
// example, 1 Feb gives a start of 30 Jan; January ends on the 31st, only one day later, so the end
// is 2 Feb. For 31 Jan the start is 29 Jan and the end 31 Jan, exactly two days, so the end stays.
void TestReceipts::window_data() {
    QTest::addColumn<QDate>("joined");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::newRow("30 January") << QDate(2027, 1, 30) << QDate(2027, 1, 28) << QDate(2027, 1, 31);
    QTest::newRow("31 January: exactly two days")
        << QDate(2027, 1, 31) << QDate(2027, 1, 29) << QDate(2027, 1, 31);
    QTest::newRow("1 February: stretched") << QDate(2027, 2, 1) << QDate(2027, 1, 30) << QDate(2027, 2, 2);
    QTest::newRow("15 February, common year")
        << QDate(2027, 2, 15) << QDate(2027, 2, 13) << QDate(2027, 2, 28);
    QTest::newRow("15 February, leap year") << QDate(2028, 2, 15) << QDate(2028, 2, 13) << QDate(2028, 2, 29);
    QTest::newRow("1 March, leap year") << QDate(2028, 3, 1) << QDate(2028, 2, 28) << QDate(2028, 3, 2);
    QTest::newRow("1 January: into the new year")
        << QDate(2027, 1, 1) << QDate(2026, 12, 30) << QDate(2027, 1, 2);
}

// After checking the window itself, seeds one bed and asks for its figures. The bed key is given
// in small letters ("101 a") yet matches "101 A". Only the current tenant's open rows dated from
// the start through the end are added: 9000 + 1000 + 7 = 10007. The 500 a day past the end and
// both OLD TENANT rows are left out. The contact details come from the counted rows, not from the
// former tenant.
void TestReceipts::window() {
    QFETCH(QDate, joined);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    const receipts::Window w = receipts::receivableWindow(joined);
    QCOMPARE(w.start, start);
    QCOMPARE(w.end, end);

    // On a bed: the deposit and first rent on the joining day and a row on the window's
    // last day count; a row a day later does not, nor a former tenant's rows, however early.
    House h;
    const QString bed = QStringLiteral("101 A");
    h.due(bed, joined.addDays(-40), QStringLiteral("3000"), QStringLiteral("No"),
          QStringLiteral("OLD TENANT"));
    h.due(bed, joined, QStringLiteral("3000"), QStringLiteral("No"), QStringLiteral("OLD TENANT"));
    h.due(bed, joined, QStringLiteral("9000"));
    h.due(bed, joined, QStringLiteral("1000"));
    h.due(bed, end, QStringLiteral("7"));
    h.due(bed, end.addDays(1), QStringLiteral("500"));
    const BedFigures f = receipts::figures(*h.db, QStringLiteral("101 a"));
    QCOMPARE(f.windowStart, start);
    QCOMPARE(f.windowEnd, end);
    QCOMPARE(f.receivable, Money::rupees(10007));
    QCOMPARE(f.name, QStringLiteral("ASHA RAO"));
    QCOMPARE(f.mobile, QStringLiteral("9845012345"));
    QCOMPARE(f.email, QStringLiteral("asha@example.com"));
}

// The expected balance is receivable minus received. When positive, it is shown as the plain
// amount and the bed counts as outstanding. When negative, it is shown as "Advance" plus the
// excess, e.g. 12500.5 - 10000 gives "Advance 2500.5". Zero shows as "0" and is not outstanding.
// Amounts are written without trailing zeros.
void TestReceipts::figures_data() {
    QTest::addColumn<QStringList>("dues");     // amounts due on 1 Dec, all open
    QTest::addColumn<QStringList>("receipts"); // amount:active
    QTest::addColumn<QString>("receivable");
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<bool>("outstanding");
    QTest::newRow("owing") << QStringList{QStringLiteral("9000"), QStringLiteral("1000")}
                           << QStringList{QStringLiteral("4000:Yes")} << "10000"
                           << "4000"
                           << "6000" << true;
    QTest::newRow("paid up") << QStringList{QStringLiteral("9000"), QStringLiteral("1000")}
                             << QStringList{QStringLiteral("9000:Yes"), QStringLiteral("1000:Yes")} << "10000"
                             << "10000"
                             << "0" << false;
    QTest::newRow("paid ahead") << QStringList{QStringLiteral("9000"), QStringLiteral("1000")}
                                << QStringList{QStringLiteral("12500.5:Yes")} << "10000"
                                << "12500.5"
                                << "Advance 2500.5" << false;
    // The settled 9000 receipt is not counted, so only 50.25 is received: 9000 - 50.25 = 8949.75.
    QTest::newRow("former tenancy's receipts do not count")
        << QStringList{QStringLiteral("9000")}
        << QStringList{QStringLiteral("9000:No"), QStringLiteral("50.25:Yes")} << "9000"
        << "50.25"
        << "8949.75" << true;
    QTest::newRow("paise") << QStringList{QStringLiteral("0.5"), QStringLiteral("0.25")}
                           << QStringList{QStringLiteral("0.1:Yes")} << "0.75"
                           << "0.1"
                           << "0.65" << true;
    QTest::newRow("no schedule") << QStringList() << QStringList{QStringLiteral("300:Yes")} << "0"
                                 << "300"
                                 << "Advance 300" << false;
    QTest::newRow("nothing at all") << QStringList() << QStringList() << "0"
                                    << "0"
                                    << "0" << false;
}

// Every due falls on 1 Dec 2026 for bed 101 A. Receipts are numbered 1, 2, … in order, and one
// extra active receipt of 777 on bed 102 A must not reach 101 A's figures. Without any schedule
// row there is no window and no tenant name.
void TestReceipts::figures() {
    QFETCH(QStringList, dues);
    QFETCH(QStringList, receipts);
    QFETCH(QString, receivable);
    QFETCH(QString, received);
    QFETCH(QString, balance);
    QFETCH(bool, outstanding);
    House h;
    for (const QString& d : dues)
        h.due(QStringLiteral("101 A"), QDate(2026, 12, 1), d);
    qint64 n = 0;
    for (const QString& r : receipts) {
        const QStringList p = r.split(QLatin1Char(':'));
        h.stored(QStringLiteral("Rent"), ++n, p[1], QStringLiteral("101 A"), p[0]);
    }
    h.stored(QStringLiteral("Rent"), ++n, QStringLiteral("Yes"), QStringLiteral("102 A"),
             QStringLiteral("777")); // another bed
    const BedFigures f = receipts::figures(*h.db, QStringLiteral("101 A"));
    QCOMPARE(f.receivable.toText(), receivable);
    QCOMPARE(f.received.toText(), received);
    QCOMPARE(f.balanceText(), balance);
    QCOMPARE(f.outstanding(), outstanding);
    QCOMPARE(f.windowStart.isValid(), !dues.isEmpty());
    if (dues.isEmpty())
        QVERIFY(f.name.isEmpty());
}

// Goes through a real admission instead of hand-made schedule rows, so the figures depend on what
// admission::save writes. Afterwards, only the admitted bed is reported as occupied.
void TestReceipts::figuresAfterARealAdmission() {
    House h;
    addSampleRooms(*h.db);
    TenantForm t;
    t.formNo = QStringLiteral("00001");
    t.formDate = t.joining = QDate(2027, 2, 15);
    t.name = QStringLiteral("MEERA");
    t.email = QStringLiteral("meera@example.com");
    t.mobile = QStringLiteral("9900099000");
    t.sex = QStringLiteral("F");
    t.bedKey = QStringLiteral("101 B");
    t.deposit = QStringLiteral("9000");
    t.rent = QStringLiteral("4500");
    t.bookedBy = QStringLiteral("Desk");
    QVERIFY(admission::save(*h.db, t, false, QDate(2027, 2, 15)));
    QCOMPARE(receipts::occupiedBeds(*h.db), QStringList{QStringLiteral("101 B")});
    // The deposit and 14 days of rent (4500 x 12 / 365 x 14 = 2071.23): what was due at joining.
    BedFigures f = receipts::figures(*h.db, QStringLiteral("101 B"));
    // The test expects whole rupees here: the 9000 deposit plus 2071 of rent gives 11071. After
    // the 9000 advance receipt, 2071 is left.
    QCOMPARE(f.receivable, Money::rupees(11071));
    QCOMPARE(f.name, QStringLiteral("MEERA"));
    QCOMPARE(f.balanceText(), QStringLiteral("11071"));
    auto saved =
        receipts::save(*h.db, entry(QStringLiteral("9000"), ReceiptKind::Advance, QStringLiteral("101 B")),
                       QString(), QDate(2027, 2, 15));
    QVERIFY(saved.ok());
    f = receipts::figures(*h.db, QStringLiteral("101 B"));
    QCOMPARE(f.balanceText(), QStringLiteral("2071"));
}

// The storable flag says whether amountProblem finds nothing wrong with the typed text. An empty
// text, a lone point, two points and more than two decimals are refused, while "21." and ".5" are
// accepted. Rows that are refused still carry the caption that wordsCaption returns for them.
void TestReceipts::amounts_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("storable");
    QTest::newRow("whole rupees") << "4500"
                                  << "Rupees Four Thousand Five Hundred Only." << true;
    QTest::newRow("paise are not written out") << "5000.75"
                                               << "Rupees Five Thousand One Only." << true;
    // The largest row is worded in Indian grouping of crore, lakh and thousand.
    QTest::newRow("largest") << "999999999"
                             << "Rupees Ninety Nine Crore Ninety Nine Lakh Ninety Nine Thousand Nine "
                                "Hundred Ninety Nine Only."
                             << true;
    QTest::newRow("zero") << "0"
                          << "Rupees ZeroOnly." << true;
    QTest::newRow("0.00") << "0.00"
                          << "Rupees ZeroOnly." << true;
    QTest::newRow("trailing point") << "21."
                                    << "Rupees Twenty One Only." << true;
    QTest::newRow("half a rupee") << ".5"
                                  << "Rupees Only." << true;
    QTest::newRow("empty") << ""
                           << "Rupees ZeroOnly." << false;
    QTest::newRow("point alone") << "."
                                 << "Rupees ZeroOnly." << false;
    QTest::newRow("two points") << "1.2.3"
                                << "Rupees ZeroOnly." << false;
    QTest::newRow("three decimals") << "10.125"
                                    << "Rupees Ten Only." << false;
}

// Each row checks the caption and the check directly, then through a save. A refused amount stores
// no row and returns exactly the amountProblem text. An accepted one is stored as typed, so "21."
// stays "21.", with its caption in AmountinWords.
void TestReceipts::amounts() {
    QFETCH(QString, typed);
    QFETCH(QString, caption);
    QFETCH(bool, storable);
    QCOMPARE(receipts::wordsCaption(typed), caption);
    QCOMPARE(!receipts::amountProblem(typed).has_value(), storable);
    House h;
    auto saved = receipts::save(*h.db, entry(typed), QString(), kToday);
    QCOMPARE(saved.ok(), storable);
    QCOMPARE(h.count("Reciepts"), storable ? 1 : 0);
    if (storable) {
        QCOMPARE(*h.db->scalar(QStringLiteral("SELECT Amount FROM Reciepts")), typed);
        QCOMPARE(*h.db->scalar(QStringLiteral("SELECT AmountinWords FROM Reciepts")), caption);
    } else {
        QCOMPARE(saved.error(), *receipts::amountProblem(typed));
    }
}

// With start "11" and nothing stored, the number is 12. The month is taken from the today argument
// (5 Mar 2024, so "Mar-2024"), not from the 28 Feb payment date. The receipts table and the slip
// table must each get one row with identical columns. PaymentDate is stored in ISO form.
void TestReceipts::monthOfEntryNotOfPayment() {
    House h;
    ReceiptEntry e = entry(QStringLiteral("4500"));
    e.paymentDate = QDate(2024, 2, 28);
    e.narration = QStringLiteral("February rent");
    auto saved = receipts::save(*h.db, e, QStringLiteral("11"), QDate(2024, 3, 5));
    QVERIFY2(saved.ok(), qPrintable(saved.error()));
    QCOMPARE(saved->forTheMonth, QStringLiteral("Mar-2024"));
    QCOMPARE(saved->paymentDate, QDate(2024, 2, 28));
    for (const char* table : {"Reciepts", "TempReciepts"}) {
        Statement st = h.db->prepare(QStringLiteral("SELECT * FROM %1").arg(QString::fromLatin1(table)));
        QVERIFY(st.next());
        QCOMPARE(st.text(u"Type"), QStringLiteral("Rent"));
        QCOMPARE(st.integer(u"SerialNumber"), 12);
        QCOMPARE(st.text(u"SerialNo"), QStringLiteral("RR 12"));
        QCOMPARE(st.text(u"RoomNo"), QStringLiteral("101 A"));
        QCOMPARE(st.text(u"RecievedFrom"), QStringLiteral("ASHA RAO"));
        QCOMPARE(st.text(u"MobileNo"), QStringLiteral("9845012345"));
        QCOMPARE(st.text(u"PaymentDate"), QStringLiteral("2024-02-28"));
        QCOMPARE(st.text(u"FortheMonth"), QStringLiteral("Mar-2024"));
        QCOMPARE(st.text(u"Amount"), QStringLiteral("4500"));
        QCOMPARE(st.text(u"AmountinWords"), QStringLiteral("Rupees Four Thousand Five Hundred Only."));
        QCOMPARE(st.text(u"Narration"), QStringLiteral("February rent"));
        QCOMPARE(st.text(u"Active"), QStringLiteral("Yes"));
        QVERIFY(!st.next());
    }
}

// The edit list keeps settled receipts (RR 3) but leaves out the row numbered 0 and the other
// kind. It is ordered as text, so "RR 10" comes before "RR 2".
void TestReceipts::editListAndLoading() {
    House h;
    for (qint64 n : {2, 10, 1})
        h.stored(QStringLiteral("Rent"), n);
    h.stored(QStringLiteral("Rent"), 3, QStringLiteral("No"));
    h.stored(QStringLiteral("Rent"), 0);
    h.stored(QStringLiteral("Advance"), 4);
    QCOMPARE(receipts::editList(*h.db, ReceiptKind::Rent),
             (QStringList{QStringLiteral("RR 1"), QStringLiteral("RR 10"), QStringLiteral("RR 2"),
                          QStringLiteral("RR 3")}));
    QCOMPARE(receipts::editList(*h.db, ReceiptKind::Advance), QStringList{QStringLiteral("AR 4")});

    // The stored row is changed behind the module's back, so the loaded values can only come from
    // the table.
    QVERIFY(h.db->run(
        QStringLiteral("UPDATE Reciepts SET Narration = 'june', PaymentDate = '2026-06-02', Amount = '4400' "
                       "WHERE SerialNo = 'RR 10'")));
    // The serial is looked up ignoring case: "rr 10" finds RR 10.
    auto loaded = receipts::loadForEdit(*h.db, QStringLiteral("rr 10"));
    QVERIFY2(loaded.ok(), qPrintable(loaded.error()));
    QCOMPARE(qint64(loaded->serialNumber), qint64(10));
    QCOMPARE(loaded->serialNo, QStringLiteral("RR 10"));
    QCOMPARE(loaded->amount, QStringLiteral("4400"));
    QCOMPARE(loaded->narration, QStringLiteral("june"));
    QCOMPARE(loaded->paymentDate, QDate(2026, 6, 2));
    QCOMPARE(loaded->bedKey, QStringLiteral("101 A"));
    QCOMPARE(loaded->kind, ReceiptKind::Rent);

    // A settled receipt is listed but refused for editing, with a message that names it.
    auto settled = receipts::loadForEdit(*h.db, QStringLiteral("RR 3"));
    QVERIFY(!settled.ok());
    QCOMPARE(settled.error(),
             QStringLiteral("Receipt RR 3 belongs to a tenancy that has been settled. It is kept as it "
                            "is and cannot be changed."));
    QCOMPARE(receipts::loadForEdit(*h.db, QStringLiteral("RR 99")).error(),
             QStringLiteral("No receipt is stored under number RR 99."));
}

// Settled RR 7 is stored, so with start "6" the first save gets 7 + 1 = 8 and the second 9.
// Replacing RR 8 keeps its number and row count: 3 rows in all. It rewrites the amount, its words,
// bed, narration and payment date, and stamps the month from kToday (Dec-2026) instead of the 30
// Nov of the first save. RR 7's rowid, amount and active flag must not change.
void TestReceipts::replaceKeepsTheNumberAndOtherRows() {
    House h;
    // An older settled receipt that happens to share the number stays as it is.
    h.stored(QStringLiteral("Rent"), 7, QStringLiteral("No"), QStringLiteral("102 B"),
             QStringLiteral("1234"));
    auto first =
        receipts::save(*h.db, entry(QStringLiteral("4500")), QStringLiteral("6"), QDate(2026, 11, 30));
    QCOMPARE(first->serialNo, QStringLiteral("RR 8"));
    auto other =
        receipts::save(*h.db, entry(QStringLiteral("100")), QStringLiteral("6"), QDate(2026, 11, 30));
    QCOMPARE(other->serialNo, QStringLiteral("RR 9"));
    const QString settledRow =
        *h.db->scalar(QStringLiteral("SELECT quote(rowid) || Amount || Active FROM Reciepts "
                                     "WHERE SerialNo = 'RR 7'"));

    auto loaded = receipts::loadForEdit(*h.db, QStringLiteral("RR 8"));
    QVERIFY(loaded.ok());
    ReceiptEntry changed = entry(QStringLiteral("4550"), ReceiptKind::Rent, QStringLiteral("101 B"));
    changed.narration = QStringLiteral("corrected");
    changed.paymentDate = QDate(2026, 11, 29);
    auto replaced = receipts::save(*h.db, changed, QStringLiteral("6"), kToday, *loaded);
    QVERIFY2(replaced.ok(), qPrintable(replaced.error()));
    QVERIFY(replaced->replaced);
    QCOMPARE(replaced->serialNo, QStringLiteral("RR 8"));
    QCOMPARE(qint64(replaced->serialNumber), qint64(8));
    QCOMPARE(h.count("Reciepts"), 3);
    QCOMPARE(h.count("Reciepts",
                     "SerialNo = 'RR 8' AND Amount = '4550' AND RoomNo = '101 B' AND Narration = 'corrected' "
                     "AND PaymentDate = '2026-11-29' AND FortheMonth = 'Dec-2026' AND Active = 'Yes' AND "
                     "AmountinWords = 'Rupees Four Thousand Five Hundred Fifty Only.'"),
             1);
    QCOMPARE(*h.db->scalar(QStringLiteral(
                 "SELECT quote(rowid) || Amount || Active FROM Reciepts WHERE SerialNo = 'RR 7'")),
             settledRow);
    // The earlier copy stays in the slip source beside the new one.
    QCOMPARE(h.count("TempReciepts", "SerialNo = 'RR 8'"), 2);
    // Replacing uses no number, so the next one is still 9 + 1 = 10.
    QCOMPARE(qint64(*receipts::nextNumber(*h.db, ReceiptKind::Rent, QStringLiteral("6"))), qint64(10));
}

// Two receipts, RR 1 and RR 2, are saved, and RR 1 is loaded. A trigger then aborts any insert
// into the slip table. The replace must fail with the trigger's message and leave both tables
// exactly as snapshotted. A new save fails the same way and uses up no number, since once the
// trigger is dropped the next save gets RR 3. The replace from the same loaded receipt then
// succeeds.
void TestReceipts::failedReplaceLeavesEverythingAsItWas() {
    House h;
    QVERIFY(receipts::save(*h.db, entry(QStringLiteral("4500")), QString(), kToday).ok());
    QVERIFY(receipts::save(*h.db, entry(QStringLiteral("300")), QString(), kToday).ok());
    auto loaded = receipts::loadForEdit(*h.db, QStringLiteral("RR 1"));
    QVERIFY(loaded.ok());
    const QString before = h.snapshot(), slipBefore = h.snapshot("TempReciepts");
    // The slip copy, the last write of the operation, cannot be written.
    QVERIFY(h.db->run(QStringLiteral("CREATE TRIGGER fail BEFORE INSERT ON TempReciepts "
                                     "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    auto replaced = receipts::save(*h.db, entry(QStringLiteral("4600")), QString(), kToday, *loaded);
    QVERIFY(!replaced.ok());
    QVERIFY(replaced.error().contains(QLatin1String("disk full")));
    QCOMPARE(h.snapshot(), before);
    QCOMPARE(h.snapshot("TempReciepts"), slipBefore);
    // A new receipt fails the same way and uses up no number.
    QVERIFY(!receipts::save(*h.db, entry(QStringLiteral("50")), QString(), kToday).ok());
    QCOMPARE(h.snapshot(), before);
    QVERIFY(h.db->run(QStringLiteral("DROP TRIGGER fail")));
    QCOMPARE(receipts::save(*h.db, entry(QStringLiteral("50")), QString(), kToday)->serialNo,
             QStringLiteral("RR 3"));
    QVERIFY(receipts::save(*h.db, entry(QStringLiteral("4600")), QString(), kToday, *loaded).ok());
    QCOMPARE(h.count("Reciepts", "SerialNo = 'RR 1' AND Amount = '4600'"), 1);
}

// What another layer records with a receipt (its messages) is written in the receipt's
// transaction, after the receipt: refused, neither a new nor a changed receipt is stored and
// no number is used up; accepted, its row is stored with the receipt.
void TestReceipts::whatGoesAlongStandsOrFallsWithTheReceipt() {
    // The hook gets the database and the receipt as saved. Its log shows it runs inside the
    // transaction, with the new row already visible (the count of matching rows is 1). Because the
    // hook refuses, the new RR 2 and the 4600 change to RR 1 are both undone, so the snapshots
    // must match the ones taken before.
    House h;
    QVERIFY(receipts::save(*h.db, entry(QStringLiteral("4500")), QString(), kToday).ok());
    auto loaded = receipts::loadForEdit(*h.db, QStringLiteral("RR 1"));
    QVERIFY(loaded.ok());
    const QString before = h.snapshot(), slipBefore = h.snapshot("TempReciepts");
    QStringList seen;
    const SaveHook<SavedReceipt> refuse = [&](Database& db, const SavedReceipt& r) {
        seen << QStringLiteral("%1 Rs. %2 in a transaction: %3, stored: %4")
                    .arg(r.serialNo, r.amount)
                    .arg(db.inTransaction())
                    .arg(*db.scalar(
                        QStringLiteral("SELECT count(*) FROM Reciepts WHERE SerialNo = ?1 AND Amount = ?2"),
                        {r.serialNo, r.amount}));
        return Status::failure(QStringLiteral("The Outbox is full."));
    };
    QCOMPARE(receipts::save(*h.db, entry(QStringLiteral("300")), QString(), kToday, std::nullopt, {}, refuse)
                 .error(),
             QStringLiteral("The Outbox is full."));
    QCOMPARE(
        receipts::save(*h.db, entry(QStringLiteral("4600")), QString(), kToday, *loaded, {}, refuse).error(),
        QStringLiteral("The Outbox is full."));
    QCOMPARE(seen, (QStringList{QStringLiteral("RR 2 Rs. 300 in a transaction: 1, stored: 1"),
                                QStringLiteral("RR 1 Rs. 4600 in a transaction: 1, stored: 1")}));
    QCOMPARE(h.snapshot(), before);
    QCOMPARE(h.snapshot("TempReciepts"), slipBefore);

    // This hook's Outbox row is written in the receipt's transaction and kept with it. The new
    // receipt is RR 2, because the refused save earlier used up no number.
    const SaveHook<SavedReceipt> note = [](Database& db, const SavedReceipt& r) {
        return db.run(
            QStringLiteral("INSERT INTO Outbox (QueuedAt, Kind, Purpose, Recipient, Body, Outcome) VALUES "
                           "('2026-12-13T11:00:00', 'SMS', 'Receipt', ?1, ?2, 'Queued')"),
            {r.mobile, r.serialNo});
    };
    auto changed = receipts::save(*h.db, entry(QStringLiteral("4600")), QString(), kToday, *loaded, {}, note);
    QVERIFY2(changed.ok(), qPrintable(changed.error()));
    QVERIFY(changed->replaced);
    QCOMPARE(h.count("Reciepts", "SerialNo = 'RR 1' AND Amount = '4600'"), 1);
    QCOMPARE(h.count("Outbox", "Purpose = 'Receipt' AND Body = 'RR 1'"), 1);
    QCOMPARE(receipts::save(*h.db, entry(QStringLiteral("300")), QString(), kToday, std::nullopt, {}, note)
                 ->serialNo,
             QStringLiteral("RR 2"));
    QCOMPARE(h.count("Outbox", "Purpose = 'Receipt' AND Body = 'RR 2'"), 1);
}

// The receipt is loaded while active, then settled directly in the table. Replacing from that
// stale copy must be refused with the refresh message, and must leave the table as it was.
void TestReceipts::receiptSettledMeanwhileIsNotReplaced() {
    House h;
    QVERIFY(receipts::save(*h.db, entry(QStringLiteral("4500")), QString(), kToday).ok());
    auto loaded = receipts::loadForEdit(*h.db, QStringLiteral("RR 1"));
    QVERIFY(loaded.ok());
    QVERIFY(h.db->run(QStringLiteral("UPDATE Reciepts SET Active = 'No'")));
    const QString before = h.snapshot();
    auto replaced = receipts::save(*h.db, entry(QStringLiteral("1")), QString(), kToday, *loaded);
    QVERIFY(!replaced.ok());
    QCOMPARE(replaced.error(),
             QStringLiteral("Receipt RR 1 is no longer active or was changed meanwhile: it was not "
                            "replaced. Press Refresh and load it again."));
    QCOMPARE(h.snapshot(), before);
}

// The expected text fixes the wording, the spacing and the date form (28/02/24,
// day/month/two-digit year). Any change to the message template shows up here.
void TestReceipts::smsText() {
    SavedReceipt r;
    r.name = QStringLiteral("ASHA RAO");
    r.amount = QStringLiteral("4500");
    r.serialNo = QStringLiteral("RR 12");
    r.paymentDate = QDate(2024, 2, 28);
    QCOMPARE(receipts::smsText(r, QLocale(QLocale::English, QLocale::India)),
             QStringLiteral(
                 "Dear ASHA RAO We confirmed to have received a sum of Rs.  4500 , vide Receipt No RR 12 "
                 "Dated : 28/02/24 Thank U."));
}

// Provides a main that runs TestReceipts without a GUI application. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestReceipts)
#include "tst_receipts.moc"
