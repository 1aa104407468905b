/*
 * Tests the tenant register import from file to database against a temporary house seeded with
 * sample rooms: reading CSV, xlsx and xls into cells, matching header spellings to columns,
 * checking rows into a plan whose problems name row and column, and writing a plan into rooms,
 * tenants, schedules and receipts. Each test writes a register into a temporary directory, gets a
 * plan from importer::checkFile or check, and calls importer::write only on an ok plan, or on a
 * faulty one to show that nothing is written. Dates are judged against the fixed kToday. The same
 * binary also runs as a child process that main picks out by its first argument and that is killed
 * during a write.
 */
#include "core/HouseSettings.h"
#include "core/Installation.h"
#include "import/Register.h"
#include "import/Sheet.h"
#include "payments/Account.h"
#include "reports/Reports.h"
#include "rooms/Board.h"

#include "support/SampleRooms.h"
#include "support/TempHome.h"
#include "support/Tenancy.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using namespace dorudi;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Truncate drops any earlier file; the size comparison checks that every byte reached the
    // file.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Runs a Python fixture writer with Debian's own interpreter (openpyxl, xlwt).
void python(const QString& script, const QStringList& args) {
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    // Waits up to 60 seconds; on a non-zero exit, the script's error output becomes the failure
    // message.
    QVERIFY(py.waitForFinished(60000));
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
}

// The header row that readsEveryFormat writes in each format and expects back as the first row.
const QStringList kFirstRow = {QStringLiteral("Bed"), QStringLiteral("Name"), QStringLiteral("Mobile"),
                               QStringLiteral("Joining Date"), QStringLiteral("Remarks")};

// The day of every import here; its month ends on the 31st.
const QDate kToday(2026, 3, 20);

// A register as a text file: a byte order mark, comma-separated, quoted where a cell asks.
QByteArray csv(const QList<QStringList>& rows) {
    QByteArray out("\xEF\xBB\xBF");
    for (const QStringList& row : rows) {
        QStringList cells;
        for (QString c : row) {
            // A cell with a comma, quote or line break is wrapped in quotes with its inner quotes
            // doubled, so say "hi" becomes "say ""hi"""; rows end in CRLF, and an empty row gives
            // an empty line.
            if (c.contains(u',') || c.contains(u'"') || c.contains(u'\n'))
                c = u'"' + c.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
            cells << c;
        }
        out += cells.join(u',').toUtf8() + "\r\n";
    }
    return out;
}

// Holds one header for each cell of kGoodRows; tests find a cell by looking up its header here, so
// the two orders must agree.
const QStringList kHeaders = {
    QStringLiteral("Room No"),          QStringLiteral("Tenant Name"), QStringLiteral("Mobile No."),
    QStringLiteral("E-mail ID"),        QStringLiteral("DOJ"),         QStringLiteral("Monthly Rent"),
    QStringLiteral("Security Deposit"), QStringLiteral("Paid up to"),  QStringLiteral("Opening Balance"),
    QStringLiteral("Form No"),          QStringLiteral("Address")};

// Three tenants: one paid up to this month in a bed the house has, one with a due left
// open in a room the house lacks, one with nothing said on a bed that room 101 lacks.
const QList<QStringList> kGoodRows = {
    {QStringLiteral("101 B"), QStringLiteral("Asha Rao"), QStringLiteral("9876543210"),
     QStringLiteral("asha@example.com"), QStringLiteral("01-03-2026"), QStringLiteral("4500"),
     QStringLiteral("9000"), QStringLiteral("Mar-2026"), QString(), QString(),
     QStringLiteral("12 Temple Street,\nMysuru")},
    {QStringLiteral("103 A"), QStringLiteral("Bina Shah"), QStringLiteral("9876500001"), QString(),
     QStringLiteral("10/02/2026"), QStringLiteral("6000"), QStringLiteral("12000"), QString(),
     QStringLiteral("3000"), QStringLiteral("77"), QString()},
    {QStringLiteral("101 D"), QStringLiteral("Chitra Iyer"), QStringLiteral("9876500002"), QString(),
     QStringLiteral("15-Mar-2026"), QStringLiteral("3650"), QString(), QString(), QString(), QString(),
     QString()},
};

// home is declared before db, so the database opens in a home that already exists; settings are
// loaded in the body, after the sample rooms are added. checkFile stops the whole run with qFatal
// when the file can't be checked at all, which is a different case from a plan with problems.
struct House {
    TempHome home;
    std::unique_ptr<Database> db = home.open();
    SettingsCache settings;
    House() {
        addSampleRooms(*db);
        settings = SettingsCache::load(*db);
    }
    importer::Plan checkFile(const QString& path) {
        Result<importer::Plan> plan = importer::checkFile(*db, path, settings, kToday);
        if (!plan)
            qFatal("%s", qPrintable(plan.error()));
        return *plan;
    }
    Result<importer::Outcome> import(const QString& path) {
        const importer::Plan plan = checkFile(path);
        // The sheet is read a second time for the write; its result is dereferenced without a
        // check.
        return importer::write(*db, *sheet::read(path), plan, settings, kToday);
    }
    int count(const char* table) {
        // The table name is pasted into the query, so callers pass fixed literals only.
        return db->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(table)))->toInt();
    }
};

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestImport : public QObject {
    Q_OBJECT

private slots:
    void readsEveryFormat_data();
    void readsEveryFormat();
    void headersMatchCommonSpellings();
    void badRows_data();
    void badRows();
    void datesOfEveryDay_data();
    void datesOfEveryDay();
    void problemsShowTogetherAtTheFilesRow();
    void givenFormNumbersAreKeptFree();
    void goodRegisterShowsOnBoardAndInDues();
    void paidUpBeyondTheDraftedRows();
    void interruptedImportLeavesTheHouseAsItWas();
    void exportImportRoundTrip();
};

void TestImport::headersMatchCommonSpellings() {
    using importer::Column;
    // Each spelling must map to its column: case, surrounding blanks and stops such as those in
    // "D.O.J" don't matter. A header the importer doesn't know, like "Sl No", gives nullopt.
    const std::pair<const char*, Column> cases[] = {{"Room No", Column::Bed},
                                                    {"  BED  ", Column::Bed},
                                                    {"Mobile Number", Column::Mobile},
                                                    {"mobile no.", Column::Mobile},
                                                    {"E-Mail", Column::Email},
                                                    {"Date of Joining", Column::Joining},
                                                    {"D.O.J", Column::Joining},
                                                    {"Rent", Column::Rent},
                                                    {"Security deposit", Column::Deposit},
                                                    {"Paid Upto", Column::PaidUpTo},
                                                    {"Opening balance", Column::OpeningDue},
                                                    {"DOB", Column::BirthDate}};
    for (const auto& [text, column] : cases)
        QCOMPARE(importer::columnFor(QString::fromLatin1(text)), std::optional<Column>(column));
    QCOMPARE(importer::columnFor(QStringLiteral("Sl No")), std::nullopt);
}

// One row with one fault: the one message that names it, by row and column.
void TestImport::badRows_data() {
    QTest::addColumn<QStringList>("cells"); // header=value pairs changed in the good row
    QTest::addColumn<QString>("message");
    // Each data row is named by its expected message, so a failing row shows that message in the
    // log.
    auto row = [](std::initializer_list<const char*> changes, const char* message) {
        QStringList cells;
        for (const char* c : changes)
            cells << QString::fromUtf8(c);
        QTest::newRow(message) << cells << QString::fromUtf8(message);
    };
    row({"Room No=101"},
        "Row 3, Room No: \"101\" names no bed: write the room number, a blank and the bed letter, as "
        "the board shows it (101 A).");
    row({"Room No=101 Z"}, "Row 3, Room No: Bed letter Z is past Y: a room has at most 25 beds, A to Y.");
    row({"Room No=101 A"}, "Row 3, Room No: Bed 101 A is taken by MEERA DAS.");
    row({"Room No=102 C"}, "Row 3, Room No: Bed 102 C is also given to the tenant of row 2.");
    row({"Room No=a1 A"},
        "Row 3, Room No: The house writes this room as A1: write A1 A as the board shows it.");
    row({"Tenant Name=Meera Das", "Mobile No.=9000000001"},
        "Row 3, Tenant Name: MEERA DAS (9000000001) is already a tenant of the house, on bed 101 A.");
    row({"Tenant Name=Ravi Kumar", "Mobile No.=9000000002"},
        "Row 3, Tenant Name: RAVI KUMAR (9000000002) is also the tenant of row 2.");
    row({"Tenant Name=Asha 2"},
        "Row 3, Tenant Name: \"ASHA 2\" holds the character \"2\": a name holds letters, "
        "blanks and full stops.");
    row({"Mobile No.="}, "Row 3, Mobile No.: The Mobile is required.");
    row({"Mobile No.=98765 43210"},
        "Row 3, Mobile No.: The mobile number \"98765 43210\" is not a phone number: it "
        "may hold only digits (6 to 15 of them), no \"+\", blanks or other signs; \"91\" "
        "is put in front when an SMS goes.");
    row({"E-mail ID=asha.example.com"},
        "Row 3, E-mail ID: \"asha.example.com\" is not an e-mail address: it needs an @ and a full stop.");
    row({"DOJ=31-02-2026"}, "Row 3, DOJ: \"31-02-2026\" is not a date: write it day first, as 15-03-2026.");
    row({"DOJ=01-04-2026"},
        "Row 3, DOJ: The joining date 01-04-2026 lies after today: only tenants who live in the "
        "house now are brought in.");
    row({"Monthly Rent=4,500"},
        "Row 3, Monthly Rent: The amount \"4,500\" is not a number: type digits with at most "
        "one point.");
    row({"Monthly Rent=4500.505"},
        "Row 3, Monthly Rent: The amount \"4500.505\" has more than two decimals: the "
        "smallest amount is one paisa.");
    row({"Form No=1"}, "Row 3, Form No: Form No 00001 is already used in the house.");
    row({"Form No=88"}, "Row 3, Form No: Form No 00088 is also given in row 2.");
    row({"Paid up to=Feb-2026"}, "Row 3, Paid up to: Feb-2026 lies before the joining month Mar-2026.");
    row({"Paid up to=Sometime"}, "Row 3, Paid up to: \"Sometime\" is not a month: write it as Mar-2026.");
    row({"Opening Balance=500"}, "Row 3, Opening Balance: Give either Paid Up To or Opening Due, not both.");
    // With Paid up to cleared, the opening due is held to 13586: the 9000 deposit plus 4586 of
    // rent for 1 to 31 March.
    row({"Paid up to=", "Opening Balance=99999"},
        "Row 3, Opening Balance: The opening due 99999 is more than the "
        "tenant's rent and deposit up to this month (13586).");
}

void TestImport::badRows() {
    QFETCH(QStringList, cells);
    QFETCH(QString, message);
    // MEERA DAS on 101 A and room A1 make the taken-bed, known-tenant and room-spelling faults
    // possible. Row 2 (other) holds bed 102 C, RAVI KUMAR and form 88, so the in-file duplicates
    // can point at it. The header is row 1, so the edited good row is row 3.
    House h;
    occupyBed(*h.db, QStringLiteral("101 A"), QStringLiteral("MEERA DAS"), QStringLiteral("9000000001"),
              QString(), QDate(2025, 6, 1));
    QVERIFY(rooms::saveNew(
        *h.db, RoomInput{QStringLiteral("A1"), {}, QStringLiteral("1"), {}, {}, {}, {}, false, false, {}}));
    QStringList good = kGoodRows[0];
    QStringList other = {QStringLiteral("102 C"),
                         QStringLiteral("Ravi Kumar"),
                         QStringLiteral("9000000002"),
                         QString(),
                         QStringLiteral("01-03-2026"),
                         QStringLiteral("4000"),
                         QString(),
                         QString(),
                         QString(),
                         QStringLiteral("88"),
                         QString()};
    for (const QString& change : cells) {
        const int at = static_cast<int>(kHeaders.indexOf(change.section(u'=', 0, 0)));
        QVERIFY(at >= 0);
        // section from field 1 to the end keeps any further '=' in the value.
        good[at] = change.section(u'=', 1);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("register.csv"));
    writeFile(path, csv({kHeaders, other, good}));
    const importer::Plan plan = h.checkFile(path);
    QStringList problems;
    for (const importer::Problem& p : plan.problems)
        problems << p.text();
    QCOMPARE(problems, QStringList{message});
    QVERIFY(!plan.ok());
    // A faulty plan must make write fail and leave the TenantDetails count where it was.
    const int forms = h.count("TenantDetails");
    QVERIFY(!importer::write(*h.db, *sheet::read(path), plan, h.settings, kToday));
    QCOMPARE(h.count("TenantDetails"), forms);
}

// Figures by hand, today 20 March 2026 (a 31-day month):
//  101 B joined 1 Mar, rent 4500: 9000 deposit + 4500 x 12 / 365 x 31 = 4586; paid up to March: all of it.
//  103 A joined 10 Feb, rent 6000: 12000 + 6000 x 12 / 365 x 50 = 9863, so 21863 due; 3000 left open.
//  101 D joined 15 Mar, rent 3650, no deposit: 3650 x 12 / 365 x 17 = 2040 due; nothing said, nothing paid.
void TestImport::datesOfEveryDay_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<QDate>("joining");
    // Every form names a day in March 2026 on or before kToday, so the row's Paid up to of
    // Mar-2026 stays valid; a midnight time is dropped.
    QTest::newRow("the 20th, month by name") << "20-Mar-2026" << QDate(2026, 3, 20);
    QTest::newRow("the 19th, month in full") << "19 March 2026" << QDate(2026, 3, 19);
    QTest::newRow("the 19th, in figures") << "19/03/2026" << QDate(2026, 3, 19);
    QTest::newRow("a day with its time") << "2026-03-15 00:00:00" << QDate(2026, 3, 15);
    QTest::newRow("a day with its time, ISO") << "2026-03-15T00:00:00" << QDate(2026, 3, 15);
}

// A register's dates as people write them, whatever the day of the month.
void TestImport::datesOfEveryDay() {
    QFETCH(QString, written);
    QFETCH(QDate, joining);
    House h;
    QStringList row = kGoodRows[0];
    row[static_cast<int>(kHeaders.indexOf(QStringLiteral("DOJ")))] = written;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("register.csv"));
    writeFile(path, csv({kHeaders, row}));
    const importer::Plan plan = h.checkFile(path);
    QVERIFY2(plan.ok(), qPrintable(plan.problems.value(0).text()));
    QCOMPARE(plan.tenants.size(), 1);
    QCOMPARE(plan.tenants[0].form.joining, joining);
}

// Every problem of a row at once, the opening balance's too, numbered by the file's own
// lines: a blank line counts as the spreadsheet program shows it.
void TestImport::problemsShowTogetherAtTheFilesRow() {
    House h;
    QStringList row = kGoodRows[0];
    // The two faults are in one row, and Paid up to is cleared so the opening balance doesn't
    // clash with it; the empty row between header and data makes the data row 3. The expected
    // order follows the columns.
    row[static_cast<int>(kHeaders.indexOf(QStringLiteral("E-mail ID")))] = QStringLiteral("asha.example.com");
    row[static_cast<int>(kHeaders.indexOf(QStringLiteral("Paid up to")))] = QString();
    row[static_cast<int>(kHeaders.indexOf(QStringLiteral("Opening Balance")))] = QStringLiteral("99999");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("register.csv"));
    writeFile(path, csv({kHeaders, {}, row}));
    QStringList problems;
    for (const importer::Problem& p : h.checkFile(path).problems)
        problems << p.text();
    QCOMPARE(
        problems,
        (QStringList{QStringLiteral("Row 3, E-mail ID: \"asha.example.com\" is not an e-mail address: it "
                                    "needs an @ and a full stop."),
                     QStringLiteral("Row 3, Opening Balance: The opening due 99999 is more than the "
                                    "tenant's rent and deposit up to this month (13586).")}));
}

// A row without a form number never takes one that a later row gives.
void TestImport::givenFormNumbersAreKeptFree() {
    House h;
    // first is the 101 D row with no form number, and second the 101 B row giving 1. The first
    // gets 00002, not 00001, because 00001 is kept for the later row; numbers are padded to five
    // digits.
    QStringList first = kGoodRows[2], second = kGoodRows[0];
    second[static_cast<int>(kHeaders.indexOf(QStringLiteral("Form No")))] = QStringLiteral("1");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("register.csv"));
    writeFile(path, csv({kHeaders, first, second}));
    const importer::Plan plan = h.checkFile(path);
    QVERIFY2(plan.ok(), qPrintable(plan.problems.value(0).text()));
    QCOMPARE(plan.tenants.size(), 2);
    QCOMPARE(plan.tenants[0].form.formNo, QStringLiteral("00002"));
    QCOMPARE(plan.tenants[1].form.formNo, QStringLiteral("00001"));
}

void TestImport::goodRegisterShowsOnBoardAndInDues() {
    House h;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("register.csv"));
    writeFile(path, csv(QList<QStringList>{kHeaders} + kGoodRows));
    const importer::Plan plan = h.checkFile(path);
    QVERIFY2(plan.ok(), qPrintable(plan.report().join(u'\n')));
    QCOMPARE(plan.report().mid(1, 3),
             (QStringList{
                 QStringLiteral("Will create: 1 new room, 2 new beds, 3 tenants with their rent schedules, 2 "
                                "advance receipts (Rs. 21000) and 2 rent receipts (Rs. 11449) marked as "
                                "imported; dues left open: Rs. 5040."),
                 QStringLiteral("Room 103: new, bed A."), QStringLiteral("Room 101: bed D added.")}));
    Result<importer::Outcome> done = importer::write(*h.db, *sheet::read(path), plan, h.settings, kToday);
    QVERIFY2(done.ok(), qPrintable(done.error()));
    QCOMPARE(done->text(),
             QStringLiteral("Imported 3 tenants; 1 new room and 2 new beds; 4 receipts marked as imported."));

    // The board: the three beds occupied by their tenants, the others free.
    const BoardData board = board::loadBeds(*h.db, kToday, false);
    QStringList beds;
    for (const BedLine& b : board.beds)
        beds << b.bedKey + u'|' + b.name + u'|' + (b.vacant ? u'-' : u'X');
    // The sample beds 101 A to C and 102 A to C, plus 101 D and 103 A added by the import, in key
    // order.
    QCOMPARE(beds, (QStringList{QStringLiteral("101 A||-"), QStringLiteral("101 B|ASHA RAO|X"),
                                QStringLiteral("101 C||-"), QStringLiteral("101 D|CHITRA IYER|X"),
                                QStringLiteral("102 A||-"), QStringLiteral("102 B||-"),
                                QStringLiteral("102 C||-"), QStringLiteral("103 A|BINA SHAH|X")}));

    const ReportTable dues = reports::report(*h.db, QStringLiteral("Due"), RecordState::Live, kToday, kToday,
                                             kToday, reports::bedLabels(*h.db));
    QStringList rows;
    for (qsizetype r = 0; r < dues.rowCount(); ++r)
        rows << dues.row(r).join(u'|');
    // Each row is bed, name, mobile, due to date, paid and open; a vacant bed shows blanks and
    // zeros. Asha owes nothing, Chitra owes 2040, and Bina owes the 3000 left open.
    QCOMPARE(rows, (QStringList{
                       QStringLiteral("|||0|0|0"), QStringLiteral("101 B|ASHA RAO|9876543210|13586|13586|0"),
                       QStringLiteral("|||0|0|0"), QStringLiteral("101 D|CHITRA IYER|9876500002|2040|0|2040"),
                       QStringLiteral("|||0|0|0"), QStringLiteral("|||0|0|0"), QStringLiteral("|||0|0|0"),
                       QStringLiteral("103 A|BINA SHAH|9876500001|21863|18863|3000")}));

    // Receipts numbered as any other, their narration saying where they came from; no message queued.
    Statement st =
        h.db->prepare(QStringLiteral("SELECT SerialNo, RoomNo, Amount, PaymentDate, Narration FROM Reciepts "
                                     "ORDER BY rowid"));
    QStringList receipts;
    while (st.next())
        receipts << QStringList{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4)}.join(u'|');
    // AR serials mark the advance receipts and RR serials the rent receipts, numbered in order
    // across tenants and dated at each joining day; 101 D paid nothing and has none.
    QCOMPARE(
        receipts,
        (QStringList{
            QStringLiteral("AR 1|101 B|9000|2026-03-01|Brought in by import: paid up to Mar-2026"),
            QStringLiteral("RR 1|101 B|4586|2026-03-01|Brought in by import: paid up to Mar-2026"),
            QStringLiteral("AR 2|103 A|12000|2026-02-10|Brought in by import: opening due 3000 left open"),
            QStringLiteral("RR 2|103 A|6863|2026-02-10|Brought in by import: opening due 3000 left open")}));
    // The address keeps its line break through the CSV quoting, and the first row, which gave no
    // form number, gets 00001.
    QCOMPARE(*h.db->scalar(QStringLiteral(
                 "SELECT FormNo || '|' || PerAddress FROM TenantDetails WHERE RoomNo = '101 B'")),
             QStringLiteral("00001|12 Temple Street,\nMysuru"));
    // 36 is twelve drafted months for each of the three tenants; paidUpBeyondTheDraftedRows shows
    // one tenant's 12 plus 2. BDayDetails holds one row per tenant.
    QCOMPARE(h.count("RepaymentSchedule"), 36);
    QCOMPARE(h.count("BDayDetails"), 3);
    QCOMPARE(h.count("Outbox"), 0);
    QCOMPARE(h.count("TempTenantDetails"), 0);
}

// Paid a year ahead, past the twelve drafted rows (April 2026 to January 2027): the schedule
// gains February and March 2027, and the receipts cover 9000 + 4586 + 4500 x 12 = 67586.
void TestImport::paidUpBeyondTheDraftedRows() {
    House h;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("register.csv"));
    QStringList asha = kGoodRows.first();
    asha[7] = QStringLiteral("Mar-2027");
    writeFile(path, csv(QList<QStringList>{kHeaders, asha}));
    const importer::Plan plan = h.checkFile(path);
    QVERIFY2(plan.ok(), qPrintable(plan.report().join(u'\n')));
    Result<importer::Outcome> done = importer::write(*h.db, *sheet::read(path), plan, h.settings, kToday);
    QVERIFY2(done.ok(), qPrintable(done.error()));
    QCOMPARE(h.count("RepaymentSchedule"), 14);
    QCOMPARE(*h.db->scalar(QStringLiteral(
                 "SELECT group_concat(DueDate || ' ' || Rent || ' ' || SMSSent, ', ') FROM "
                 "(SELECT * FROM RepaymentSchedule WHERE DueDate > '2027-01-01' ORDER BY DueDate)")),
             QStringLiteral("2027-02-01 4500 0, 2027-03-01 4500 0"));
    // The rent receipt joins March's 4586 to twelve months of 4500, making 58586.
    QCOMPARE(*h.db->scalar(QStringLiteral(
                 "SELECT group_concat(Amount, ' ') FROM (SELECT Amount FROM Reciepts ORDER BY rowid)")),
             QStringLiteral("9000 58586"));
    // Due by the end of March 2026: 13586; paid ahead by twelve months of rent.
    QCOMPARE(account::duesOfBed(*h.db, QStringLiteral("101 B"), kToday).balance(),
             Money() - Money::rupees(54000));
}

// The process is killed half-way through the write: the database file is the same, byte for byte.
void TestImport::interruptedImportLeavesTheHouseAsItWas() {
    House h;
    QList<QStringList> rows{kHeaders};
    // 400 rows make the write long enough for the 50% progress point to fall inside it. Row i
    // takes bed A of room 500 + i and the mobile 9810000000 + i, so no row clashes with another.
    for (int i = 0; i < 400; ++i)
        rows << QStringList{QStringLiteral("%1 A").arg(500 + i),
                            QStringLiteral("Tenant"),
                            QStringLiteral("98%1").arg(10000000 + i),
                            QString(),
                            QStringLiteral("01-03-2026"),
                            QStringLiteral("4500"),
                            QStringLiteral("9000"),
                            QStringLiteral("Mar-2026"),
                            QString(),
                            QString(),
                            QString()};
    const QString path = h.home.dir.filePath(QStringLiteral("register.csv"));
    writeFile(path, csv(rows));
    const QString dataPath = h.home.config().dataPath;
    // The connection is closed before the bytes are read, so the snapshot is the file as stored,
    // and the child opens the database alone.
    h.db.reset();
    const QByteArray before = fileBytes(dataPath);
    QVERIFY(!before.isEmpty());

    // This test program, as a child, imports the register and is killed half-way through the write.
    QProcess run;
    // Four arguments, as main checks: program, flag, home and register path.
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--import-killed-half"), h.home.home(), path});
    QVERIFY(run.waitForFinished(120000));
    // SIGKILL ends the child as a crash; the printed "No problems found." shows that the check
    // passed, so the kill came during the write.
    QCOMPARE(run.exitStatus(), QProcess::CrashExit);
    QVERIFY(run.readAllStandardOutput().contains("No problems found."));

    // The next connection finds the interrupted write's journal and undoes it.
    h.db = h.home.open();
    QCOMPARE(h.count("TenantDetails"), 0);
    // Six RoomGraph rows and no tenants mean none of the register's rooms or tenants stayed; after
    // closing again, the file must match the snapshot.
    QCOMPARE(h.count("RoomGraph"), 6);
    h.db.reset();
    QVERIFY(fileBytes(dataPath) == before);

    // And the same register, run to its end by the program, goes in whole.
    run.start(QStringLiteral(DORUDI_PROGRAM),
              {QStringLiteral("import"), QStringLiteral("--home"), h.home.home(), path});
    QVERIFY(run.waitForFinished(120000));
    QCOMPARE(run.exitCode(), 0);
    h.db = h.home.open();
    QCOMPARE(h.count("TenantDetails"), 400);
}

// The tenants exported in the register's columns, by the reports' workbook writer, come
// back the same into an empty house.
void TestImport::exportImportRoundTrip() {
    // Imports kGoodRows into one house, exports its current tenants as a workbook, then checks and
    // writes that workbook into an empty house with no sample rooms, and compares every row.
    House first;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("register.csv"));
    writeFile(path, csv(QList<QStringList>{kHeaders} + kGoodRows));
    QVERIFY(first.import(path));
    const ReportTable exported = importer::currentTenants(*first.db, kToday);
    QCOMPARE(exported.rowCount(), 3);
    const QString workbook = dir.filePath(QStringLiteral("tenants.xlsx"));
    QVERIFY(importer::writeWorkbook(exported, workbook));

    TempHome empty;
    auto db = empty.open();
    const SettingsCache settings = SettingsCache::load(*db);
    Result<importer::Plan> plan = importer::checkFile(*db, workbook, settings, kToday);
    QVERIFY(plan);
    QVERIFY2(plan->ok(), qPrintable(plan->report().join(u'\n')));
    QVERIFY(importer::write(*db, *sheet::read(workbook), *plan, settings, kToday));
    const ReportTable again = importer::currentTenants(*db, kToday);
    QCOMPARE(again.rowCount(), exported.rowCount());
    for (qsizetype r = 0; r < again.rowCount(); ++r)
        QCOMPARE(again.row(r), exported.row(r));
    // The Column value indexes the cell, so export columns follow the enum's order; the third row
    // keeps 103 A's opening due of 3000.
    QCOMPARE(exported.row(2)[static_cast<int>(importer::Column::OpeningDue)], QStringLiteral("3000"));
}

// Each format gives the same cells: a text with a line break, a mobile that a workbook
// holds as a number, a date that a workbook holds as a serial day or a date cell.
void TestImport::readsEveryFormat_data() {
    QTest::addColumn<QString>("kind");
    // joining is the text the reader gives for the date: CSV keeps the typed text, xlsx gives the
    // serial day 46096, which serialDate turns into 15 March 2026, and xls gives ISO form.
    QTest::addColumn<QString>("joining"); // how the format hands the date over
    QTest::newRow("csv comma, BOM, quoted line break")
        << QStringLiteral("csv,") << QStringLiteral("15-03-2026");
    QTest::newRow("csv semicolon") << QStringLiteral("csv;") << QStringLiteral("15-03-2026");
    QTest::newRow("xlsx by openpyxl: shared strings, numbers, date serial")
        << QStringLiteral("xlsx") << QStringLiteral("46096");
    QTest::newRow("xls by xlwt") << QStringLiteral("xls") << QStringLiteral("2026-03-15");
}

void TestImport::readsEveryFormat() {
    QFETCH(QString, kind);
    QFETCH(QString, joining);
    QTemporaryDir dir;
    QString path;
    if (kind.startsWith(QLatin1String("csv"))) {
        const QByteArray sep = kind.endsWith(u';') ? ";" : ",";
        path = dir.filePath(QStringLiteral("register.csv"));
        // Written by hand with the byte order mark, the chosen separator and a quoted remark that
        // holds a line break, a ';' and doubled quotes.
        writeFile(path, "\xEF\xBB\xBF"
                        "Bed" +
                            sep + "Name" + sep + "Mobile" + sep + "Joining Date" + sep + "Remarks\r\n" +
                            "101 A" + sep + "Asha Rao" + sep + "9876543210" + sep + "15-03-2026" + sep +
                            "\"Second floor\nnear the stairs; \"\"quiet\"\"\"\r\n");
    } else if (kind == QLatin1String("xlsx")) {
        path = dir.filePath(QStringLiteral("register.xlsx"));
        // The mobile is an integer here, so the workbook stores a number, and the reader must
        // still give "9876543210"; "\\n" reaches Python as \n, a line break.
        python(QStringLiteral("import sys, datetime, openpyxl\n"
                              "wb = openpyxl.Workbook(); ws = wb.active\n"
                              "ws.append(['Bed','Name','Mobile','Joining Date','Remarks'])\n"
                              "ws.append(['101 A','Asha Rao',9876543210,datetime.date(2026,3,15),"
                              "'Second floor\\nnear the stairs; \"quiet\"'])\n"
                              "wb.save(sys.argv[1])\n"),
               {path});
    } else {
        path = dir.filePath(QStringLiteral("register.xls"));
        python(
            QStringLiteral(
                "import sys, datetime, xlwt\n"
                "wb = xlwt.Workbook(); ws = wb.add_sheet('Register')\n"
                "date = xlwt.easyxf(num_format_str='DD-MM-YYYY')\n"
                "for c, v in enumerate(['Bed','Name','Mobile','Joining Date','Remarks']): ws.write(0, c, v)\n"
                "ws.write(1, 0, '101 A'); ws.write(1, 1, 'Asha Rao'); ws.write(1, 2, 9876543210)\n"
                "ws.write(1, 3, datetime.date(2026,3,15), date)\n"
                "ws.write(1, 4, 'Second floor\\nnear the stairs; \"quiet\"')\n"
                "wb.save(sys.argv[1])\n"),
            {path});
    }
    Result<Sheet> sheet = sheet::read(path);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
    QCOMPARE(sheet->rows.size(), 2);
    QCOMPARE(sheet->rows[0], kFirstRow);
    // Every format must give the same remark, with its line break and quotes, and the mobile as
    // plain digits.
    QCOMPARE(sheet->rows[1],
             (QStringList{QStringLiteral("101 A"), QStringLiteral("Asha Rao"), QStringLiteral("9876543210"),
                          joining, QStringLiteral("Second floor\nnear the stairs; \"quiet\"")}));
    if (kind == QLatin1String("xlsx"))
        QCOMPARE(sheet->serialDate(joining.toDouble()), QDate(2026, 3, 15));
}

// The child of interruptedImportLeavesTheHouseAsItWas: the program's import, killed once
// half of the write is done.
static int importKilledHalfWay(int argc, char** argv) {
    // argv[2] is the home and argv[3] the register. Returns 2 when config, database or sheet can't
    // be opened, and 1 on a plan with problems.
    QCoreApplication app(argc, argv);
    Result<AppConfig> config = AppConfig::load(QString::fromLocal8Bit(argv[2]));
    if (!config)
        return 2;
    auto db = installation::openDatabase(*config);
    Result<Sheet> sheet = sheet::read(QString::fromLocal8Bit(argv[3]));
    if (!db || !sheet)
        return 2;
    const SettingsCache settings = SettingsCache::load(**db);
    const QDate today = QDate::currentDate();
    const importer::Plan plan =
        importer::check(**db, *sheet, QStringLiteral("register.csv"), settings, today);
    QTextStream out(stdout);
    // The report is printed and flushed before the write, so the parent reads it even after the
    // kill.
    for (const QString& line : plan.report())
        out << line << "\n";
    out.flush();
    if (!plan.ok())
        return 1;
    // Once the write reports 50%, the callback kills its own process with SIGKILL, so no cleanup
    // runs and the write is left unfinished.
    Result<importer::Outcome> done = importer::write(**db, *sheet, plan, settings, today, [](int percent) {
        if (percent >= 50)
            ::kill(::getpid(), SIGKILL);
    });
    return done ? 0 : 1;
}

int main(int argc, char** argv) {
    // Checked before QTest runs, so the child never runs the test functions.
    if (argc == 4 && qstrcmp(argv[1], "--import-killed-half") == 0)
        return importKilledHalfWay(argc, argv);
    QCoreApplication app(argc, argv);
    TestImport test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_import.moc"
