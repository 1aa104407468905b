/*
 * Checks the reports functions against one fixed house: fillHouse is loaded once in initTestCase,
 * and each of its rows sits just inside or outside the 13 to 20 Dec 2026 window, or in the live or
 * the closed state. Data-driven search and fastSearch read a single key column, joined with
 * commas, and compare it with the expected string; empty means no rows. The layout tests check
 * headers and how dates and amounts appear in cells. The export tests write xlsx files and read
 * them back through python3 with openpyxl. m_db is shared by every slot and no slot writes to it,
 * so a test that needs other rows opens its own TempHome.
 */
#include "reports/Export.h"
#include "reports/Reports.h"
#include "support/RowsText.h"
#include "support/SampleRooms.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

using namespace dorudi;

namespace {

// Turns UTF-8 literals into a QStringList, for short expected lists.
QStringList L(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* s : list)
        out << QString::fromUtf8(s);
    return out;
}

// kToday equals kFrom, and the window kFrom to kTo spans eight days with both ends included.
const QDate kToday(2026, 12, 13);
const QDate kFrom(2026, 12, 13), kTo(2026, 12, 20);

// Any failing statement ends the whole run through qFatal, because every later comparison depends
// on the fixture being complete.
void exec(Database& db, const QString& sql, std::initializer_list<SqlValue> values = {}) {
    if (Status s = db.run(sql, values); !s)
        qFatal("%s: %s", qPrintable(sql), qPrintable(s.error()));
}

// One row per case: who is in range, on which end, live or closed.
void fillHouse(Database& db) {
    addSampleRooms(db); // 101 A-C, 102 A-C, all vacant
    // Five tenants, each chosen for a case. Asha joins on kFrom and bina on kTo, the two window
    // edges. Chetan joins inside the window but is De-Activate. Deepa joins a day before the
    // window and Eshan a day after. 50% off against 50 off and a_b against axb test that typed %
    // and _ match literally. Eshan's empty email, reference and booker cover empty values.
    const QString tenant =
        QStringLiteral("INSERT INTO TenantDetails (FormNo, RoomNo, StudentName, DOJ, DOB, EmailID, Mobile, "
                       "MedicalInsurance, Reference, "
                       "BookedBy, Status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'No', ?8, ?9, ?10)");
    exec(db, tenant,
         {u"00001", u"101 A", u"Asha", kFrom, QDate(2001, 3, 4), u"a_b@x.in", u"9800000001", u"50% off",
          u"Ravi", u"Active"});
    exec(db, tenant,
         {u"00002", u"101 B", u"bina", kTo, QDate(), u"axb@x.in", u"9800000002", u"50 off", u"Ravi",
          u"Active"});
    exec(db, tenant,
         {u"00003", u"102 A", u"Chetan", QDate(2026, 12, 15), QDate(), u"c@x.in", u"9800000003", u"", u"Anil",
          u"De-Activate"});
    exec(db, tenant,
         {u"00004", u"102 B", u"Deepa", kFrom.addDays(-1), QDate(), u"d@x.in", u"9800000004", u"", u"Ravi",
          u"Active"});
    exec(db, tenant,
         {u"00005", u"102 C", u"Eshan", kTo.addDays(1), QDate(), u"", u"9800000005", u"", u"", u"Active"});

    const QString bed = QStringLiteral(
        "UPDATE RoomGraph SET Vacant = ?3, StudentName = ?4, Mobile = ?5, IntimatedOn = ?6, LeavingOn = ?7, "
        "PreBooked = ?8, PreName = ?9, WillJoin = ?10 WHERE MasterRoomNo = ?1 AND RoomNo = ?2");
    // Bed states. 101 A was intimated on kFrom, 101 B leaves on kTo, and 102 B leaves after the
    // window. 101 C is pre-booked by Farah to join on kTo, and 102 C by Hari to join after the
    // window. 102 A is vacant and not pre-booked, with Gita due to join on kFrom plus one.
    exec(db, bed,
         {u"101", u" A", u"No", u"Asha", u"9800000001", kFrom, QDate(2027, 1, 12), u"No", u"", QDate()});
    exec(db, bed,
         {u"101", u" B", u"No", u"bina", u"9800000002", QDate(2026, 11, 20), kTo, u"No", u"", QDate()});
    exec(db, bed, {u"101", u" C", u"Yes", u"", u"", QDate(), QDate(), u"Yes", u"Farah", kTo});
    exec(db, bed, {u"102", u" A", u"Yes", u"", u"", QDate(), QDate(), u"No", u"Gita", kFrom.addDays(1)});
    exec(db, bed,
         {u"102", u" B", u"No", u"Deepa", u"9800000004", QDate(), kTo.addDays(1), u"No", u"", QDate()});
    exec(db, bed, {u"102", u" C", u"Yes", u"", u"", QDate(), QDate(), u"Yes", u"Hari", kTo.addDays(5)});

    const QString due = QStringLiteral(
        "INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Email, Type, Rent, DueDate, Status) "
        "VALUES (?1, ?2, ?3, '', ?4, ?5, ?6, ?7)");
    // Asha's live dues are the advance of 9000 plus the rent of 4500 on 31 Dec, 13500 in all; the
    // rent on 1 Jan falls after the dues window.
    exec(db, due, {u"101 A", u"Asha", u"9800000001", u"Advance", u"9000", kFrom, u"Yes"});
    exec(db, due, {u"101 A", u"Asha", u"9800000001", u"Rent", u"4500", QDate(2026, 12, 31), u"Yes"});
    exec(db, due,
         {u"101 A", u"Asha", u"9800000001", u"Rent", u"4500", QDate(2027, 1, 1), u"Yes"}); // after the window
    exec(db, due, {u"101 B", u"bina", u"9800000002", u"Rent", u"4500", kTo, u"Yes"});
    // Chetan's only due has Status No, so it appears only under the closed state.
    exec(db, due, {u"102 A", u"Chetan", u"9800000003", u"Rent", u"4000", QDate(2026, 11, 30), u"No"});

    const QString receipt = QStringLiteral(
        "INSERT INTO Reciepts (Type, SerialNo, RoomNo, RecievedFrom, MobileNo, PaymentDate, Amount, Active) "
        "VALUES ('Rent', ?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    exec(db, receipt, {u"RR 10", u"101 B", u"bina", u"9800000002", kTo, u"4500", u"Yes"});
    // AR 1 pays Asha's advance in full. RR 2 is closed, and AR 3 is a payment from Deepa with no
    // schedule rows, which gives a negative balance.
    exec(db, receipt, {u"AR 1", u"101 A", u"Asha", u"9800000001", kFrom, u"9000", u"Yes"});
    exec(db, receipt, {u"RR 2", u"102 A", u"Chetan", u"9800000003", QDate(2026, 11, 30), u"4000", u"No"});
    exec(db, receipt,
         {u"AR 3", u"102 B", u"Deepa", u"9800000004", kTo.addDays(1), u"100", u"Yes"}); // no schedule rows

    const QString settled = QStringLiteral("INSERT INTO Settelements (RoomNo, StudentName, Mobile, "
                                           "JoingDate, Deduction, Deduction1, ChequeDate) "
                                           "VALUES (?1, ?2, '', ?3, ?4, ?5, ?6)");
    // ChequeDate is stored as dd-MMM-yy text. 29-Nov-25 differs from 29-Nov-26 only by year, so it
    // shows whether ranges compare real dates.
    exec(db, settled, {u"102 A", u"Chetan", QDate(2026, 1, 2), u"100", u"200", u"30-Nov-26"});
    exec(db, settled, {u"101 A", u"Old A", QDate(), u"", u"", u"03-Dec-26"});
    exec(db, settled, {u"101 C", u"Old C", QDate(), u"", u"", u"01-Dec-26"});
    exec(db, settled, {u"101 B", u"Old B", QDate(), u"", u"", u"29-Nov-25"});

    const QString bday =
        QStringLiteral("INSERT INTO BDayDetails (BDay, BMonth, BdayName, BdayMobile, Wished, RunToday) "
                       "VALUES (?1, ?2, ?3, ?4, 'No', 'No')");
    // Zoya and asha both fall on the fixture's day, asha with a lower-case month. Ivan is a day
    // later and Jai a month earlier.
    exec(db, bday, {u"13", u"Dec", u"Zoya", u"1"});
    exec(db, bday, {u"13", u"dec", u"asha", u"2"});
    exec(db, bday, {u"14", u"Dec", u"Ivan", u"3"});
    exec(db, bday, {u"13", u"Nov", u"Jai", u"4"});
}

// One column's cells joined with commas; a table with no rows gives an empty string.
QString column(const ReportTable& t, int c) {
    QStringList out;
    for (qsizetype r = 0; r < t.rowCount(); ++r)
        out << t.cell(r, c).toString();
    return out.join(QLatin1Char(','));
}

// The workbook as openpyxl reads it: sheet names and every row's values.
QJsonObject readWorkbook(const QString& path) {
    // Needs python3 at /usr/bin with openpyxl installed. Empty cells come back as empty strings,
    // and a run that takes over 60 seconds or exits non-zero ends the test run.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral(
                  "import sys, json, openpyxl\n"
                  "wb = openpyxl.load_workbook(sys.argv[1])\n"
                  "ws = wb.worksheets[0]\n"
                  "rows = [[c if c is not None else '' for c in r] for r in ws.iter_rows(values_only=True)]\n"
                  "f = ws['A1'].font; h = ws['A2'].font\n"
                  "print(json.dumps({'sheets': wb.sheetnames, 'rows': rows, 'maxRow': ws.max_row,\n"
                  "  'titleBold': bool(f.b), 'titleSize': float(f.sz), 'headBold': bool(h.b),\n"
                  "  'headSize': float(h.sz), 'headUnderline': h.u or '',\n"
                  "  'widthA': ws.column_dimensions['A'].width}))\n"),
              path});
    if (!py.waitForFinished(60000) || py.exitCode() != 0)
        qFatal("openpyxl failed: %s", py.readAllStandardError().constData());
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

// Each JSON value becomes text through QVariant, so numbers read back from a sheet compare as
// strings.
QStringList texts(const QJsonArray& a) {
    QStringList out;
    for (const QJsonValue& v : a)
        out << v.toVariant().toString();
    return out;
}

} // namespace

class TestReports : public QObject {
    Q_OBJECT

    TempHome m_home;
    // Opened and filled once for all slots, so row expectations in every slot assume the fillHouse
    // data unchanged.
    std::unique_ptr<Database> m_db;

private slots:
    void initTestCase() {
        m_db = m_home.open();
        fillHouse(*m_db);
    }

    // Each row gives a field, the typed text, the state, which column to read and the expected
    // names. Examples: A matches bina because case is ignored. 50% finds only Asha, because a
    // percent sign used as a wildcard would also match 50 off. An empty Email text drops Eshan,
    // whose email is empty. 2026-12-2 matches the stored DOJs of bina (2026-12-20) and Eshan
    // (2026-12-21). R 1 matches both AR 1 and RR 10.
    void search_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("keyColumn");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing chosen: every live tenant, text unused")
            << ""
            << "zzz" << true << 2 << "Asha,bina,Deepa,Eshan";
        QTest::newRow("nothing chosen, closed") << ""
                                                << "" << false << 2 << "Chetan";
        QTest::newRow("name anywhere, case ignored") << "Name"
                                                     << "A" << true << 2 << "Asha,bina,Deepa,Eshan";
        QTest::newRow("same with small letters") << "Name"
                                                 << "a" << true << 2 << "Asha,bina,Deepa,Eshan";
        QTest::newRow("closed name") << "Name"
                                     << "a" << false << 2 << "Chetan";
        QTest::newRow("percent typed is a percent") << "Ref"
                                                    << "50%" << true << 2 << "Asha";
        QTest::newRow("underscore typed is an underscore") << "Email"
                                                           << "a_b" << true << 2 << "Asha";
        QTest::newRow("backslash typed is a backslash") << "Email"
                                                        << "\\" << true << 2 << "";
        QTest::newRow("empty text: every non-empty value") << "Email"
                                                           << "" << true << 2 << "Asha,bina,Deepa";
        QTest::newRow("booked by") << "Booked By"
                                   << "ravi" << true << 2 << "Asha,bina,Deepa";
        QTest::newRow("date as the list shows it") << "DOJ"
                                                   << "13-dec" << true << 2 << "Asha";
        QTest::newRow("date as stored") << "DOJ"
                                        << "2026-12-2" << true << 2 << "bina,Eshan";
        QTest::newRow("room") << "Room No"
                              << "101" << true << 1 << "101 A,101 B";
        QTest::newRow("form") << "Form No"
                              << "0003" << false << 0 << "00003";
        QTest::newRow("receipts live") << "AR No"
                                       << "R 1" << true << 0 << "AR 1,RR 10";
        QTest::newRow("RR No runs the same query") << "RR No"
                                                   << "R 1" << true << 0 << "AR 1,RR 10";
        QTest::newRow("receipts closed") << "RR No"
                                         << "" << false << 0 << "RR 2";
    }
    void search() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, live);
        QFETCH(int, keyColumn);
        QFETCH(QString, expected);
        const ReportTable t =
            reports::search(*m_db, field, text, live ? RecordState::Live : RecordState::Closed);
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        QCOMPARE(column(t, keyColumn), expected);
    }

    // Tenant dates are shown as dd-MMM-yyyy, so the stored DOB 2001-03-04 reads 04-Mar-2001. The
    // receipts header keeps a trailing space in Mobile.
    void searchLayouts() {
        const ReportTable tenants =
            reports::search(*m_db, QStringLiteral("Name"), QStringLiteral("Asha"), RecordState::Live);
        QCOMPARE(tenants.headers(), L({"Form No", "Room No", "Name", "DOJ", "DOB", "Email", "Mobile",
                                       "Insurance", "Ref", "Booked By"}));
        QCOMPARE(tenants.row(0), L({"00001", "101 A", "Asha", "13-Dec-2026", "04-Mar-2001", "a_b@x.in",
                                    "9800000001", "No", "50% off", "Ravi"}));
        const ReportTable receipts =
            reports::search(*m_db, QStringLiteral("AR No"), QStringLiteral("AR 1"), RecordState::Live);
        QCOMPARE(receipts.headers(), L({"AR No", "Date", "Name", "Mobile ", "Room No", "Amount"}));
        QCOMPARE(receipts.row(0), L({"AR 1", "13-Dec-2026", "Asha", "9800000001", "101 A", "9000"}));
    }

    // DOJ gives Asha and bina at the two edges, leaves out Deepa and Eshan, and keeps the
    // De-Activate Chetan, so it ignores the state. Bookings list Anil's booking before Ravi's.
    // From after To gives no rows rather than an error. Collection leaves out RR 2 on 30 Nov and
    // AR 3 on 21 Dec. Settlement keeps out 101 B's 29-Nov-25 and brings in 101 A's 03-Dec-26 only
    // when the range reaches 3 Dec.
    void fastSearch_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("keyColumn");
        QTest::addColumn<QString>("expected");
        QTest::newRow("DOJ, both ends included") << "DOJ" << true << kFrom << kTo << 2 << "Asha,bina,Chetan";
        QTest::newRow("DOJ does not look at the state")
            << "DOJ" << false << kFrom << kTo << 2 << "Asha,bina,Chetan";
        QTest::newRow("bookings by booker")
            << "How Many Bookings" << true << kFrom << kTo << 2 << "Chetan,Asha,bina";
        QTest::newRow("From after To") << "DOJ" << true << kTo << kFrom << 2 << "";
        QTest::newRow("collection by payer") << "Collection" << false << kFrom << kTo << 0 << "AR 1,RR 10";
        QTest::newRow("settlement across months, as dates")
            << "Settlement" << true << QDate(2026, 11, 28) << QDate(2026, 12, 2) << 0 << "101 C,102 A";
        QTest::newRow("settlement range ends")
            << "Settlement" << true << QDate(2026, 11, 30) << QDate(2026, 12, 3) << 0 << "101 A,101 C,102 A";
        QTest::newRow("booked") << "Booked" << false << kFrom << kTo << 0 << "101 A,101 B,102 B";
        QTest::newRow("vacancy live") << "Vacancy" << true << kFrom << kTo << 0 << "101 C,102 A,102 C";
        QTest::newRow("vacancy closed lists occupied beds")
            << "Vacancy" << false << kFrom << kTo << 0 << "101 A,101 B,102 B";
        QTest::newRow("intimation") << "Intimation" << true << kFrom << kTo << 0 << "101 A";
        QTest::newRow("leaving") << "Leaving" << true << kFrom << kTo << 0 << "101 B";
        // Column 9 holds the pre-booker's name. Live shows Farah, who joins within the window;
        // Hari joins five days after kTo and is left out. Closed shows Gita, who is not
        // pre-booked.
        QTest::newRow("prebooking live") << "PreBooking Details" << true << kFrom << kTo << 9 << "Farah";
        QTest::newRow("prebooking closed: not pre-booked")
            << "PreBooking Details" << false << kFrom << kTo << 9 << "Gita";
        QTest::newRow("bday is today's, range unused")
            << "Bday" << true << QDate(2020, 1, 1) << QDate(2020, 1, 2) << 0 << "asha,Zoya";
    }
    void fastSearch() {
        QFETCH(QString, kind);
        QFETCH(bool, live);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, keyColumn);
        QFETCH(QString, expected);
        const ReportTable t = reports::report(*m_db, kind, live ? RecordState::Live : RecordState::Closed,
                                              from, to, kToday, reports::bedLabels(*m_db));
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        QCOMPARE(column(t, keyColumn), expected);
    }

    // Payers in the engine's NOCASE order (A-Z folded, other bytes as they are), ties as stored.
    void collectionOrdersPayersByName() {
        // Own house, so these receipts do not mix with the shared fixture.
        TempHome home;
        auto db = home.open();
        const char* const payers[] = {"bina", "Asha", nullptr, "asha", "\xc3\x89mile",
                                      "Zed",  "",     "asha",  "_x"};
        int serial = 0;
        for (const char* payer : payers)
            exec(*db,
                 QStringLiteral("INSERT INTO Reciepts (SerialNo, RecievedFrom, PaymentDate, Amount) VALUES "
                                "(?1, ?2, ?3, '1')"),
                 {QStringLiteral("R%1").arg(++serial),
                  payer ? SqlValue(QString::fromUtf8(payer)) : SqlValue(), kFrom});
        const ReportTable t =
            reports::report(*db, QStringLiteral("Collection"), RecordState::Live, kFrom, kFrom, kToday, {});
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        // Worked order: the NULL payer (R3) comes first, then the empty string (R7), then _x (R9),
        // since underscore's byte is below a. Next come the three asha spellings in insert order
        // (R2, R4, R8), then bina (R1) and Zed (R6). Last is R5, whose first byte 0xC3 is above
        // every ASCII letter.
        QCOMPARE(column(t, 0), QStringLiteral("R3,R7,R9,R2,R4,R8,R1,R6,R5"));
        // The same order is read straight from the engine, so the report must match NOCASE sorting
        // with ties kept in rowid order.
        QCOMPARE(rowsText(*db, QStringLiteral(
                                   "SELECT SerialNo FROM Reciepts ORDER BY RecievedFrom COLLATE NOCASE, "
                                   "rowid"))
                     .replace(QLatin1Char(';'), QLatin1Char(',')),
                 column(t, 0));
        QCOMPARE(t.cell(3, 2), u"Asha");
        QCOMPARE(t.cell(8, 2), QString::fromUtf8("\xc3\x89mile"));
    }

    void reportLayouts() {
        const QStringList beds = reports::bedLabels(*m_db);
        // Row 0 is asha and row 1 Zoya, and the date shows as day plus month with no separator.
        const ReportTable bday =
            reports::report(*m_db, QStringLiteral("Bday"), RecordState::Live, kFrom, kTo, kToday, beds);
        QCOMPARE(bday.headers(), L({"Name", "Mobile", "Date", "Wished by Me ?"}));
        QCOMPARE(bday.row(1), L({"Zoya", "1", "13Dec", "No"}));

        const ReportTable settled = reports::report(*m_db, QStringLiteral("Settlement"), RecordState::Live,
                                                    QDate(2026, 11, 30), QDate(2026, 11, 30), kToday, beds);
        // Settlement has seventeen columns with two identical Deduction headers. The joining date
        // is formatted, but the cheque date keeps its stored dd-MMM-yy text.
        QCOMPARE(settled.headers().mid(9, 4), L({"Amount Paid", "Deduction ", "Deduction ", "Final Payout"}));
        QCOMPARE(settled.columnCount(), 17);
        QCOMPARE(settled.rowCount(), 1);
        QCOMPARE(settled.cell(0, 4), u"02-Jan-2026");
        QCOMPARE(settled.cell(0, 10), u"100");
        QCOMPARE(settled.cell(0, 11), u"200");
        QCOMPARE(settled.cell(0, 15), u"30-Nov-26");

        const ReportTable pre = reports::report(*m_db, QStringLiteral("PreBooking Details"),
                                                RecordState::Live, kFrom, kTo, kToday, beds);
        // Twelve columns, with Name and Mobile repeated for the bed's tenant and its pre-booker.
        // 20-Dec-2026 is Farah's joining day, kTo.
        QCOMPARE(pre.headers(), L({"Room No", "Name", "Mobile", "Rent", "Deposit", "Leaving On",
                                   "Intimated On", "Prebooked ", "Amount", "Name", "Mobile", "Joing From"}));
        QCOMPARE(pre.cell(0, 0), u"101 C");
        QCOMPARE(pre.cell(0, 7), u"Yes");
        QCOMPARE(pre.cell(0, 11), u"20-Dec-2026");

        const ReportTable collection =
            reports::report(*m_db, QStringLiteral("Collection"), RecordState::Live, kFrom, kTo, kToday, beds);
        QCOMPARE(collection.headers().first(), u"AR/RR No");
    }

    void dues_data() {
        QTest::addColumn<bool>("live");
        QTest::addColumn<QStringList>("rows");
        // One row per bed in label order: room, name, mobile, due, received, balance. For 101 A
        // the due is 9000 plus 4500, 13500, and 9000 was received, leaving 4500. 102 B has no
        // schedule, so its row is blank apart from Deepa's 100, giving 0, 100 and -100.
        QTest::newRow("live") << true
                              << L({"101 A|Asha|9800000001|13500|9000|4500",
                                    "101 B|bina|9800000002|4500|4500|0", "|||0|0|0", "|||0|0|0",
                                    "|||0|100|-100", "|||0|0|0"});
        QTest::newRow("closed: the settled schedule")
            << false
            << L({"|||0|0|0", "|||0|0|0", "|||0|0|0", "102 A|Chetan|9800000003|4000|4000|0", "|||0|0|0",
                  "|||0|0|0"});
    }
    void dues() {
        QFETCH(bool, live);
        QFETCH(QStringList, rows);
        const QStringList beds = reports::bedLabels(*m_db);
        QCOMPARE(beds, L({"101 A", "101 B", "101 C", "102 A", "102 B", "102 C"}));
        const ReportTable t =
            reports::report(*m_db, QStringLiteral("Due"), live ? RecordState::Live : RecordState::Closed,
                            kFrom, kTo, kToday, beds);
        QCOMPARE(t.headers(), L({"Room No", "Name", "Mobile ", "Due Amount", "Recieved", "Balance"}));
        QStringList got;
        for (qsizetype r = 0; r < t.rowCount(); ++r)
            got << t.row(r).join(QLatin1Char('|'));
        QCOMPARE(got, rows);
        // The dues window ends on the month's last day, including 29 Feb in the leap year 2028.
        QCOMPARE(reports::duesWindowEnd(QDate(2028, 2, 3)), QDate(2028, 2, 29));
    }

    void names() {
        // The title puts three spaces after the dash and nothing between the text and the kind.
        // The screen file uses a 12-hour clock, so 15:04:09 becomes 03.04.09 PM.
        QCOMPARE(reports::exportTitle(QStringLiteral("Asha"), QStringLiteral("Due")),
                 QStringLiteral("Result for Searched Text -   AshaDue"));
        QCOMPARE(reports::screenFileName(QDateTime(kToday, QTime(15, 4, 9))),
                 QStringLiteral("TQ13-12-2026 - 03.04.09 PM.xlsx"));
        QCOMPARE(reports::ownerFileName(QStringLiteral("Vacancy"), kToday),
                 QStringLiteral("EX - Vacancy 13-Dec-2026.xlsx"));
    }

    void exportReadBack() {
        // 1 Nov to 31 Dec takes in three settlements, 30 Nov, 1 Dec and 3 Dec, and leaves out
        // 29-Nov-25.
        const ReportTable t = reports::report(*m_db, QStringLiteral("Settlement"), RecordState::Live,
                                              QDate(2026, 11, 1), QDate(2026, 12, 31), kToday, {});
        QCOMPARE(t.rowCount(), 3);
        const QString folder = reports::exportFolder(m_home.home());
        const QString name = reports::screenFileName(QDateTime(kToday, QTime(11, 0)));
        QList<int> steps;
        Result<QString> first =
            reports::exportTable(t, reports::exportTitle(QString(), QStringLiteral("Settlement")), folder,
                                 name, reports::ExistingFile::Keep, [&](int p) { steps << p; });
        QVERIFY2(first.ok(), qPrintable(first.error()));
        QCOMPARE(*first, folder + QStringLiteral("/TQ13-12-2026 - 11.00.00 AM.xlsx"));
        // The progress callback ends at 100.
        QCOMPARE(steps.last(), 100);
        // The written file grants no read or write to group or others.
        QCOMPARE(QFile::permissions(*first) &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        // A second export in the same second keeps the first.
        Result<QString> second =
            reports::exportTable(ReportTable(reports::duesHeaders()),
                                 reports::exportTitle(QStringLiteral("x"), QStringLiteral("Due")), folder,
                                 name, reports::ExistingFile::Keep);
        QVERIFY2(second.ok(), qPrintable(second.error()));
        QCOMPARE(*second, folder + QStringLiteral("/TQ13-12-2026 - 11.00.00 AM (2).xlsx"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary left behind

        const QJsonObject book = readWorkbook(*first);
        QCOMPARE(texts(book[u"sheets"].toArray()), L({"Student Info"}));
        const QJsonArray rows = book[u"rows"].toArray();
        // Six sheet rows: the title, the headers, one blank row, then the three settlements.
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows[0].toArray()[0].toString(), QStringLiteral("Result for Searched Text -   Settlement"));
        QCOMPARE(texts(rows[1].toArray()),
                 L({"Room No", "Name", "Mobile ", "Email", "Joined On", "Intimated By", "Left By",
                    "Deposit Paid", "Rent Due", "Amount Paid", "Deduction ", "Deduction ", "Final Payout",
                    "Bank Name", "Cheque No", "Cheque Date", "Cheque Amount"}));
        // Row 2 is the blank spacer between the headers and the data.
        QVERIFY(texts(rows[2].toArray()).join(QString()).isEmpty());
        QCOMPARE(texts(rows[3].toArray()).mid(0, 2), L({"101 A", "Old A"}));
        QCOMPARE(texts(rows[5].toArray()).mid(10, 2), L({"100", "200"}));
        QCOMPARE(texts(rows[5].toArray())[15], QStringLiteral("30-Nov-26"));
        QVERIFY(book[u"titleBold"].toBool());
        QCOMPARE(book[u"titleSize"].toDouble(), 11.0);
        QVERIFY(book[u"headBold"].toBool());
        QCOMPARE(book[u"headSize"].toDouble(), 10.0);
        QCOMPARE(book[u"headUnderline"].toString(), QStringLiteral("single"));
        QVERIFY(book[u"widthA"].toDouble() >= 8); // "Room No" fits

        const QJsonObject empty = readWorkbook(*second);
        // A table with no rows gives only the title and the header rows.
        QCOMPARE(empty[u"maxRow"].toInt(), 2);
        QCOMPARE(empty[u"rows"].toArray()[0].toArray()[0].toString(),
                 QStringLiteral("Result for Searched Text -   xDue"));
        QCOMPARE(texts(empty[u"rows"].toArray()[1].toArray()),
                 L({"Room No", "Name", "Mobile ", "Due Amount", "Recieved", "Balance"}));
    }

    void exportReplaceAndFailure() {
        // This folder does not exist yet, so the first export also creates it.
        const QString folder = m_home.dir.filePath(QStringLiteral("owner"));
        ReportTable one(QStringList{QStringLiteral("A")});
        one.appendRow({QStringLiteral("first")});
        const QString name = reports::ownerFileName(QStringLiteral("Due"), kToday);
        // Replace lets the second export, with the same name, overwrite the first, leaving one
        // file.
        QVERIFY(reports::exportTable(one, QString(), folder, name, reports::ExistingFile::Replace).ok());
        ReportTable two(QStringList{QStringLiteral("A")});
        two.appendRow({QStringLiteral("second")});
        Result<QString> again =
            reports::exportTable(two, QString(), folder, name, reports::ExistingFile::Replace);
        QVERIFY(again.ok());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        // Row 3 is the first data row even with an empty title, since the title, header and blank
        // rows still come first.
        QCOMPARE(readWorkbook(*again)[u"rows"].toArray()[3].toArray()[0].toString(),
                 QStringLiteral("second"));

        // A folder that cannot be made is told, with its name.
        QFile blocker(m_home.dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Result<QString> failed = reports::exportTable(
            one, QString(), blocker.fileName() + QStringLiteral("/Expo"), name, reports::ExistingFile::Keep);
        QVERIFY(!failed.ok());
        QVERIFY2(failed.error().contains(QStringLiteral("blocker")), qPrintable(failed.error()));
    }
};

// No widgets are involved, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestReports)
#include "tst_reports.moc"
