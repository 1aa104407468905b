/*
 * Checks the admission path against a real database in a temporary home. Each save test builds a
 * House with the sample rooms and fills a TenantForm that passes every check. It changes one
 * thing, calls admission::save, then counts the rows left in TenantDetails, TempTenantDetails,
 * BDayDetails, RoomGraph and RepaymentSchedule and lists the files in Documents. Calculations with
 * no database (prorated rent, the schedule draft, age, the email check) run from data rows.
 * Documents go through a DocumentStage that attach fills and save places, and are read back with
 * readDocument under the same document key.
 */
#include "core/HouseSettings.h"
#include "rooms/Rooms.h"
#include "support/RefusedWrite.h"
#include "support/RowsText.h"
#include "support/SampleRooms.h"
#include "support/TempHome.h"
#include "tenants/Admission.h"
#include "tenants/RentSchedule.h"

#include <QtTest>

#include <sys/stat.h>
#include <tuple>

using namespace dorudi;

namespace {
// A fixed day, so ages, schedule due dates and the day a schedule is recorded as written come out
// the same on every run.
const QDate kToday(2026, 12, 13);
// What the house is told of a form number an active tenant holds.
const QString kFormTaken =
    QStringLiteral(" Opppppsssssss Wrong Number Dialed...., This form is already filled up by ME....");

// Members are built in declaration order, so the home exists before open() is called on it. Every
// test makes its own House, so no rows carry from one test into the next.
struct House {
    TempHome home;
    std::unique_ptr<Database> db = home.open();
    House() { addSampleRooms(*db); }
    // The table and condition are pasted into the query as given, so a condition may use any SQL
    // the table allows. A refused query warns and gives -1, which no expected count equals, so the
    // comparison fails instead of the test stopping.
    int count(const char* table, const char* where = "1 = 1") {
        const Result<QString> n =
            db->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2")
                           .arg(QString::fromLatin1(table), QString::fromLatin1(where)));
        if (!n)
            qWarning("count refused: %s", qPrintable(n.error()));
        return n ? n->toInt() : -1;
    }
};

// A form with every required field filled and mobiles made only of digits, so save accepts it as
// it is. Each test changes only what it checks.
TenantForm tenant(const QString& formNo, const QString& bed,
                  const QString& name = QStringLiteral("ASHA RAO")) {
    TenantForm f;
    f.formNo = formNo;
    f.formDate = kToday;
    f.name = name;
    f.nationality = QStringLiteral("INDIAN");
    f.dob = QDate(2004, 6, 9);
    f.age = QStringLiteral("22");
    f.email = QStringLiteral("asha@example.com");
    f.mobile = QStringLiteral("9845012345");
    f.whatsapp = QStringLiteral("9900011122");
    f.sex = QStringLiteral("F");
    f.bedKey = bed;
    f.deposit = QStringLiteral("9000");
    f.rent = QStringLiteral("4500");
    f.joining = kToday;
    f.bookedBy = QStringLiteral("Desk");
    f.medical = QStringLiteral("No");
    return f;
}

// Bytes follow i * 7 + 3, wrapped to char, so they vary from one to the next: the first three are
// 3, 10 and 17. A scrambled prefix therefore shows up as different bytes.
QByteArray pattern(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}
// On failure, QVERIFY and QCOMPARE return from this helper, not from the calling test; the failure
// is still recorded.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}
// A file that cannot be opened reads as empty, so a comparison against stored bytes fails rather
// than stopping the test.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// The stored documents, hidden and key files left out.
QStringList documentFiles(const TempHome& home) {
    // Hidden entries are listed too, so a temporary file left behind would show. Only the
    // key-record files ending .kvq or .check are dropped, and sorting by name keeps comparisons
    // stable.
    QStringList names = QDir(home.dir.filePath(QStringLiteral("Documents")))
                            .entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.removeIf([](const QString& n) {
        return n.endsWith(QLatin1String(".kvq")) || n.endsWith(QLatin1String(".check"));
    });
    return names;
}
} // namespace

// Each private slot is a test; a slot ending in _data supplies the rows for the slot of the same
// name without it.
class TestAdmission : public QObject {
    Q_OBJECT
private slots:
    void proratedRent_data();
    void proratedRent();
    void twelveRowsDueOnTheFirst_data();
    void twelveRowsDueOnTheFirst();
    void formNumbers_data();
    void formNumbers();
    void ageAndEmail();
    void lookUpListsDistinctAndSortedAsText();
    void bedListsBySex();
    void requiredFieldsInOrder();
    void mobilesMustBePhoneNumbers_data();
    void mobilesMustBePhoneNumbers();
    void saveStoresTheWholeAdmission();
    void updateReplacesTheForm();
    void twoSavesLeaveTheSecondAsSlipSource();
    void failureMidSaveLeavesEverythingAsItWas();
    void activeFormNumberIsRefused();
    void caseVariantRoomsKeepTheirOwnBeds();
    void documents_data();
    void documents();
    void refusedOrLeftFormsKeepStoredDocuments();
    void whatGoesAlongStandsOrFallsWithTheAdmission();
    void collidingDocumentNamesStayApart_data();
    void collidingDocumentNamesStayApart();
    void formNumbersMustBeUsableKeys_data();
    void formNumbersMustBeUsableKeys();
    void aChangedDocumentKeyIsRefused();
};

// The expected amounts follow a daily rate of rent × 12 / 365 times m. Here m counts the days from
// joining to the last day of today's month, both ends included, and the result is rounded to the
// nearest whole with halves to even. For the 15 March row, m = 17 and 4500 × 12 / 365 × 17 ≈
// 2515.07, giving 2515. A joining day after today's month gives a negative m: 5 February with
// today 30 January is m = -4, so -480.
void TestAdmission::proratedRent_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("joining");
    QTest::addColumn<double>("rent");
    QTest::addColumn<qint64>("amount");
    QTest::newRow("15 March") << QDate(2027, 3, 15) << QDate(2027, 3, 15) << 4500.0
                              << qint64(2515); // 4500*12/365*17
    QTest::newRow("10 December 2026")
        << QDate(2026, 12, 10) << QDate(2026, 12, 10) << 4500.0 << qint64(3255); // m = 22
    QTest::newRow("1st of a 31-day month")
        << QDate(2027, 1, 1) << QDate(2027, 1, 1) << 3650.0 << qint64(3720);
    QTest::newRow("last day of February")
        << QDate(2027, 2, 28) << QDate(2027, 2, 28) << 3650.0 << qint64(120);
    // In a leap year the 29th is February's last day, so the 29th counts one day and the 28th two,
    // at 120 a day.
    QTest::newRow("29 February, leap") << QDate(2028, 2, 29) << QDate(2028, 2, 29) << 3650.0 << qint64(120);
    QTest::newRow("28 February, leap") << QDate(2028, 2, 28) << QDate(2028, 2, 28) << 3650.0 << qint64(240);
    QTest::newRow("joining next month")
        << QDate(2027, 1, 30) << QDate(2027, 2, 5) << 3650.0 << qint64(-480); // m = -4
    QTest::newRow("joining last month")
        << QDate(2026, 12, 10) << QDate(2026, 11, 20) << 3650.0 << qint64(5040); // m = 42
    // The rate 365 / 24 × 12 / 365 is exactly 0.5 for m = 1, which rounds to 0, the even
    // neighbour.
    QTest::newRow("half to even") << QDate(2027, 4, 1) << QDate(2027, 4, 30) << 365.0 / 24.0
                                  << qint64(0); // 0.5
    // 99999 × 12 / 365 × 31 ≈ 101916.8, rounded up.
    QTest::newRow("big rent") << QDate(2027, 1, 1) << QDate(2027, 1, 1) << 99999.0
                              << qint64(101917); // beyond 16 bits
}

void TestAdmission::proratedRent() {
    QFETCH(QDate, today);
    QFETCH(QDate, joining);
    QFETCH(double, rent);
    QFETCH(qint64, amount);
    QCOMPARE(qint64(schedule::proratedRent(rent, today, joining)), amount);
}

// Rows 0 and 1 are due today, and the remaining ten fall on the first of each month after today's.
// A day in March gives April through the next January, and one in December gives January through
// October.
void TestAdmission::twelveRowsDueOnTheFirst_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("firstRent");
    QTest::addColumn<QDate>("lastRent");
    QTest::newRow("March") << QDate(2027, 3, 15) << QDate(2027, 4, 1) << QDate(2028, 1, 1);
    QTest::newRow("December") << QDate(2026, 12, 10) << QDate(2027, 1, 1) << QDate(2027, 10, 1);
    QTest::newRow("January of a leap year") << QDate(2028, 1, 31) << QDate(2028, 2, 1) << QDate(2028, 11, 1);
}

void TestAdmission::twelveRowsDueOnTheFirst() {
    QFETCH(QDate, today);
    QFETCH(QDate, firstRent);
    QFETCH(QDate, lastRent);
    // Both dates are today. The third argument comes back as the advance row's amount, and the
    // fourth as every monthly row's amount.
    const auto rows = schedule::draft(today, today, QStringLiteral("0"), QStringLiteral("4500"));
    QCOMPARE(rows.size(), 12);
    QCOMPARE(rows[0].type, QStringLiteral("Advance"));
    QCOMPARE(rows[0].amount, QStringLiteral("0"));
    QCOMPARE(rows[0].due, today);
    // The advance row carries no SMS mark while the monthly rows start at "0"; the stored advance
    // row keeps SMSSent NULL likewise.
    QVERIFY(rows[0].smsSent.isEmpty());
    QCOMPARE(rows[1].due, today);
    QCOMPARE(rows[2].due, firstRent);
    QCOMPARE(rows[11].due, lastRent);
    for (int i = 2; i < 12; ++i) {
        QCOMPARE(rows[i].due.day(), 1);
        QCOMPARE(rows[i].amount, QStringLiteral("4500"));
        QCOMPARE(rows[i].smsSent, QStringLiteral("0"));
    }
}

// On an empty table the proposal is the configured start plus one, or 1 with no start. Otherwise
// it follows the highest stored number compared as text: with "9" and "10" stored, "9" sorts last,
// so 10 is proposed. Padding adds zeros up to five characters and leaves longer numbers as they
// are.
void TestAdmission::formNumbers_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("proposal");
    QTest::addColumn<QString>("padded");
    QTest::newRow("empty table, start 100") << "100" << QStringList() << "101"
                                            << "00101";
    QTest::newRow("empty table, no start") << "" << QStringList() << "1"
                                           << "00001";
    QTest::newRow("00009 and 00010") << "0" << QStringList{QStringLiteral("00009"), QStringLiteral("00010")}
                                     << "11"
                                     << "00011";
    QTest::newRow("text order wins") << "0" << QStringList{QStringLiteral("9"), QStringLiteral("10")} << "10"
                                     << "00010";
    QTest::newRow("six characters") << "0" << QStringList{QStringLiteral("123455")} << "123456"
                                    << "123456";
}

void TestAdmission::formNumbers() {
    QFETCH(QString, start);
    QFETCH(QStringList, stored);
    QFETCH(QString, proposal);
    QFETCH(QString, padded);
    House h;
    for (const QString& n : stored)
        QVERIFY(h.db->run(QStringLiteral("INSERT INTO TenantDetails (FormNo, Status) VALUES (?1, 'Active')"),
                          {n}));
    SettingsCache cache;
    cache.row.startFormNo = start;
    // The proposal comes back unpadded; padFormNumber gives it five characters, and an empty
    // number stays empty.
    QCOMPARE(admission::proposeFormNumber(*h.db, cache), proposal);
    QCOMPARE(admission::padFormNumber(proposal), padded);
    QCOMPARE(admission::padFormNumber(QStringLiteral("12")), QStringLiteral("00012"));
    QCOMPARE(admission::padFormNumber(QString()), QString());
}

void TestAdmission::lookUpListsDistinctAndSortedAsText() {
    House h;
    const char* rows[][5] = {{"Pune", "MH", "Desk", "Notice board", "Star"},
                             {"bangalore", "KA", "Desk", "Ravi", "Star"},
                             {"Pune", "MH", "Agent", "ravi", "Apollo"},
                             {"Mysore", "KA", nullptr, "Ravi", "Star"}};
    Statement add =
        h.db->prepare(QStringLiteral("INSERT INTO TenantDetails (City, State, BookedBy, Reference, "
                                     "MedicalInsuranceName) VALUES (?1, ?2, ?3, ?4, ?5)"));
    for (const auto& r : rows) {
        // reset lets the one prepared statement run again for the next row.
        add.reset();
        for (int i = 0; i < 5; ++i)
            add.bind(i + 1, r[i] ? SqlValue(QString::fromLatin1(r[i])) : SqlValue());
        QVERIFY(add.run());
    }
    const auto lists = admission::lookUpLists(*h.db);
    using L = admission::LookUp;
    // The lists come back in an array indexed by the LookUp value.
    auto of = [&](L which) { return lists[static_cast<std::size_t>(which)]; };
    const auto list = [](std::initializer_list<const char*> items) {
        QStringList out;
        for (const char* i : items)
            out << QString::fromLatin1(i);
        return out;
    };
    // Duplicates go but letter case is kept, and the order ignores case: "bangalore" comes before
    // "Mysore" and "Pune", although lower-case letters follow capitals by code.
    QCOMPARE(of(L::City), list({"bangalore", "Mysore", "Pune"}));
    QCOMPARE(of(L::State), list({"KA", "MH"}));
    QCOMPARE(of(L::BookedBy), list({"", "Agent", "Desk"})); // a form without one gives the empty entry
    QCOMPARE(of(L::Reference).size(), 3);                   // "Ravi" and "ravi" both, once each
    QCOMPARE(of(L::Reference).first(), QStringLiteral("Notice board"));
    QCOMPARE(of(L::InsuranceCompany), list({"Apollo", "Star"}));
}

// The expected ages follow the day count: 6600 days before today gives 18, and 40000 days gives
// 110.
void TestAdmission::ageAndEmail() {
    QCOMPARE(admission::age(kToday, kToday), 0);
    QCOMPARE(admission::age(kToday.addDays(-6600), kToday), 18);
    QCOMPARE(admission::age(kToday.addDays(-40000), kToday), 110);
    // The cases show a dot is needed besides the at sign, and little else: ".@" passes,
    // "a@example" without a dot fails, and so does an empty string.
    QVERIFY(admission::emailLooksValid(QStringLiteral("a.b@example")));
    QVERIFY(admission::emailLooksValid(QStringLiteral(".@")));
    QVERIFY(!admission::emailLooksValid(QStringLiteral("a@example")));
    QVERIFY(!admission::emailLooksValid(QString()));
}

// The sample rooms offer three free F beds in room 101, and the M list starts at 102 A. An empty
// sex gives no beds, while nullopt gives all six free beds of either kind.
void TestAdmission::bedListsBySex() {
    House h;
    QCOMPARE(admission::freeBeds(*h.db, QStringLiteral("F")),
             (QStringList{QStringLiteral("101 A"), QStringLiteral("101 B"), QStringLiteral("101 C")}));
    QCOMPARE(admission::freeBeds(*h.db, QStringLiteral("M")).first(), QStringLiteral("102 A"));
    QVERIFY(admission::freeBeds(*h.db, QString()).isEmpty());
    QCOMPARE(admission::freeBeds(*h.db, std::nullopt).size(), 6);
    QVERIFY(rooms::saveNew(
        *h.db, RoomInput{QStringLiteral("1001"), {}, QStringLiteral("1"), {}, {}, {}, {}, false, false, {}}));
    // The new bed sorts first because the list is ordered as text: "1001 A" and "101 A" share
    // "10", then '0' comes before '1'.
    QCOMPARE(admission::freeBeds(*h.db, std::nullopt).first(), QStringLiteral("1001 A")); // sorted as text
}

// Fields are blanked from the last in the order to the first. After each step the field just
// blanked is the earliest blank one, and firstMissing must report it with its control name. At the
// end all eight are blank and Name leads, which save reports as "TxtName is required." without
// storing a row.
void TestAdmission::requiredFieldsInOrder() {
    TenantForm f = tenant(QStringLiteral("00001"), QStringLiteral("101 A"));
    QVERIFY(!admission::firstMissing(f));
    using F = admission::Field;
    // Each entry pairs a TenantForm member with its Field value and the control name controlName
    // must return for it.
    const std::tuple<QString TenantForm::*, F, const char*> order[] = {
        {&TenantForm::name, F::Name, "TxtName"},
        {&TenantForm::email, F::Email, "TxtEmailID"},
        {&TenantForm::mobile, F::Mobile, "TxtPrimaryMobile"},
        {&TenantForm::sex, F::Sex, "CmbSex"},
        {&TenantForm::bedKey, F::Bed, "CmballotedRoom"},
        {&TenantForm::deposit, F::Deposit, "TxtDeposite"},
        {&TenantForm::rent, F::Rent, "TxtRent"},
        {&TenantForm::bookedBy, F::BookedBy, "CmbBookedBy"}};
    for (int i = 7; i >= 0; --i) {
        const auto& [member, field, control] = order[i];
        f.*member = QString();
        const auto missing = admission::firstMissing(f);
        QVERIFY(missing);
        QVERIFY(*missing == field);
        QCOMPARE(admission::controlName(*missing), QString::fromLatin1(control));
    }
    House h;
    const auto saved = admission::save(*h.db, f, false, kToday);
    QVERIFY(!saved.ok());
    QCOMPARE(saved.error(), QStringLiteral("TxtName is required."));
    QCOMPARE(h.count("TenantDetails"), 0);
}

// The refused column names the control save reports, or is empty when the form is stored. Digits
// alone pass, including a leading zero or twelve digits, and an empty WhatsApp number is allowed.
// A plus, letters, a blank, or characters such as & and # are refused.
void TestAdmission::mobilesMustBePhoneNumbers_data() {
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("whatsapp");
    QTest::addColumn<QString>("refused"); // the control, empty when saved
    QTest::newRow("digits") << "9845010000"
                            << ""
                            << "";
    QTest::newRow("leading zero and a WhatsApp number") << "09845010000"
                                                        << "919845010000"
                                                        << "";
    QTest::newRow("a plus in front") << "+919845010000"
                                     << ""
                                     << "TxtPrimaryMobile";
    QTest::newRow("WhatsApp with a plus") << "9845010000"
                                          << "+919845010000"
                                          << "TxtWhatsAppMobile";
    QTest::newRow("gateway parameters") << "9845010000&sid=EVIL&msg=INJECTED#"
                                        << ""
                                        << "TxtPrimaryMobile";
    QTest::newRow("letters") << "98450l0000"
                             << ""
                             << "TxtPrimaryMobile";
    QTest::newRow("WhatsApp with a blank") << "9845010000"
                                           << "98450 10000"
                                           << "TxtWhatsAppMobile";
}

void TestAdmission::mobilesMustBePhoneNumbers() {
    QFETCH(QString, mobile);
    QFETCH(QString, whatsapp);
    QFETCH(QString, refused);
    House h;
    TenantForm f = tenant(QStringLiteral("00001"), QStringLiteral("101 A"));
    f.mobile = mobile;
    f.whatsapp = whatsapp;
    // firstBadMobile and save must agree: the form is stored exactly when no control is named, and
    // a refusal's message carries "is not a phone number".
    const auto bad = admission::firstBadMobile(f);
    QCOMPARE(bad ? admission::controlName(bad->field) : QString(), refused);
    const auto saved = admission::save(*h.db, f, false, kToday);
    QCOMPARE(saved.ok(), refused.isEmpty());
    QCOMPARE(h.count("TenantDetails"), refused.isEmpty() ? 1 : 0);
    if (!refused.isEmpty())
        QVERIFY2(saved.error().contains(QStringLiteral("is not a phone number")), qPrintable(saved.error()));
}

void TestAdmission::saveStoresTheWholeAdmission() {
    House h;
    // Pre-booking bed 101 B for someone else first lets the checks below see the save clear it.
    // RoomGraph stores the bed letter with a leading blank.
    QVERIFY(h.db->run(QStringLiteral(
        "UPDATE RoomGraph SET PreBooked = 'Yes', PreName = 'Someone Else', PReMobile = '9000000000', "
        "WillJoin = '2026-12-20', Amount = '2000' WHERE MasterRoomNo = '101' AND RoomNo = ' B'")));
    QVERIFY(!admission::bedDetails(*h.db, QStringLiteral("101 b"))); // bed keys are exact
    auto notice = admission::bedDetails(*h.db, QStringLiteral("101 B"));
    QVERIFY(notice);
    // The notice names the pre-booker and mobile, then goes on with a date that is not compared.
    QVERIFY(notice->preBookingNotice.startsWith(
        QLatin1String("This room is Pre-Booked by Someone Else | 9000000000 on ")));
    QCOMPARE(notice->rent, QStringLiteral("4500"));
    QCOMPARE(notice->deposit, QStringLiteral("9000"));

    TenantForm f = tenant(QStringLiteral("00001"), QStringLiteral("101 B"));
    f.deposit = QStringLiteral("0"); // a deposit of 0 is accepted
    f.rent = QStringLiteral("5000"); // the agreed rent replaces the listed one
    QVERIFY(admission::save(*h.db, f, false, kToday));
    Statement st = h.db->prepare(QStringLiteral("SELECT * FROM TenantDetails"));
    QVERIFY(st.next());
    // The stored columns; a server's table also shows its row id.
    QCOMPARE(st.columnCount() - (st.columnIndex(u"rowid") >= 0 ? 1 : 0), 58);
    QCOMPARE(st.text(u"Status"), QStringLiteral("Active"));
    QCOMPARE(st.text(u"WhatsappMobile"), QStringLiteral("9900011122"));
    QCOMPARE(st.text(u"Mobile"), QStringLiteral("9845012345"));
    QCOMPARE(st.date(u"DOB"), QDate(2004, 6, 9));
    QCOMPARE(h.count("TempTenantDetails"), 1);
    // The birthday row takes a two-digit day and a short month name from the date of birth, with
    // both flags at No.
    QCOMPARE(h.count("BDayDetails",
                     "BDay = '09' AND BMonth = 'Jun' AND BdayName = 'ASHA RAO' AND BdayMobile = '9845012345' "
                     "AND Wished = 'No' AND RunToday = 'No'"),
             1);
    // Taking the bed clears the pre-booking: WillJoin NULL, Amount 0, and a single blank in
    // PreName and PReMobile.
    QCOMPARE(
        h.count("RoomGraph",
                "MasterRoomNo = '101' AND RoomNo = ' B' AND Vacant = 'No' AND StudentName = 'ASHA RAO' AND "
                "Mobile = '9845012345' AND Rent = '5000' AND SecurityDeposit = '0' AND PreBooked = 'No' AND "
                "Amount = '0' AND WillJoin IS NULL AND PreName = ' ' AND PReMobile = ' '"),
        1);
    // All twelve schedule rows carry the bed key, the mobile and Status Yes; one of them is the
    // zero advance with no SMS mark.
    QCOMPARE(h.count("RepaymentSchedule", "RoomNo = '101 B' AND Mobile = '9845012345' AND Status = 'Yes'"),
             12);
    QCOMPARE(h.count("RepaymentSchedule", "Type = 'Advance' AND Rent = '0' AND SMSSent IS NULL"), 1);
    // The reminders count no day before the schedule was written.
    QCOMPARE(h.count("RepaymentSchedule",
                     "rowid IN (SELECT ScheduleRow FROM ScheduleWritten WHERE WrittenOn = '2026-12-13')"),
             12);
    // Six sample beds less the one taken leaves five, and the F list no longer offers 101 B.
    QCOMPARE(h.count("RoomGraph", "Vacant = 'Yes'"), 5);
    QVERIFY(!admission::freeBeds(*h.db, QStringLiteral("F")).contains(QStringLiteral("101 B")));
}

void TestAdmission::updateReplacesTheForm() {
    House h;
    TenantForm f = tenant(QStringLiteral("00007"), QStringLiteral("102 A"), QStringLiteral("RAVI K"));
    // The form is saved, then read back, changed and saved again as an update on a later day.
    QVERIFY(admission::save(*h.db, f, false, kToday));
    // A stray second row with the same number goes too.
    QVERIFY(
        h.db->run(QStringLiteral("INSERT INTO TenantDetails (FormNo, Status) VALUES ('00007', 'Active')")));
    auto back = admission::retrieve(*h.db, QStringLiteral("00007"));
    QVERIFY(back);
    QCOMPARE(back->name, QStringLiteral("RAVI K"));
    QCOMPARE(back->joining, kToday);
    back->remarks = QStringLiteral("moved in early");
    // After the update one row with this number remains, the stray one gone, and joining stays as
    // retrieved even though the save day is twenty days on.
    QVERIFY(admission::save(*h.db, *back, true, kToday.addDays(20)));
    QCOMPARE(h.count("TenantDetails", "FormNo = '00007'"), 1);
    QCOMPARE(h.count("TenantDetails", "Remarks = 'moved in early'"), 1);
    QCOMPARE(h.count("BDayDetails", "BdayName = 'RAVI K'"), 2); // one birthday row per save
    QCOMPARE(h.count("RepaymentSchedule"), 12);                 // the tenant's earlier schedule is replaced
    QVERIFY(!admission::retrieve(*h.db, QStringLiteral("99999")));
}

// TempTenantDetails holds only the last saved form, the slip's source; FormNo is trimmed before
// comparing. countForms still sees both forms.
void TestAdmission::twoSavesLeaveTheSecondAsSlipSource() {
    House h;
    QVERIFY(admission::save(*h.db, tenant(QStringLiteral("00001"), QStringLiteral("101 A")), false, kToday));
    QVERIFY(admission::save(*h.db,
                            tenant(QStringLiteral("00002"), QStringLiteral("101 C"), QStringLiteral("MEERA")),
                            false, kToday));
    QCOMPARE(rowsText(*h.db, QStringLiteral("SELECT trim(FormNo) FROM TempTenantDetails")),
             QStringLiteral("00002"));
    QCOMPARE(admission::countForms(*h.db), 2);
}

// A second save is made to fail partway through its schedule. The snapshot of row ids, names and
// bed vacancy across all five tables must be unchanged, so everything that save wrote before the
// failure is undone.
void TestAdmission::failureMidSaveLeavesEverythingAsItWas() {
    House h;
    QVERIFY(admission::save(*h.db, tenant(QStringLiteral("00001"), QStringLiteral("101 A")), false, kToday));
    const QStringList tables = {QStringLiteral("TenantDetails"), QStringLiteral("TempTenantDetails"),
                                QStringLiteral("BDayDetails"), QStringLiteral("RoomGraph"),
                                QStringLiteral("RepaymentSchedule")};
    auto snapshot = [&] {
        QStringList all;
        for (const QString& t : tables)
            all << rowsText(*h.db, QStringLiteral("SELECT rowid, StudentName FROM %1 ORDER BY rowid").arg(t));
        all << rowsText(*h.db, QStringLiteral("SELECT Vacant FROM RoomGraph ORDER BY rowid"));
        return all;
    };
    const QStringList before = snapshot();
    // The schedule's seventh row cannot be written.
    QVERIFY(refuseWrites(
        *h.db, QStringLiteral("fail"), QStringLiteral("BEFORE INSERT ON RepaymentSchedule"),
        QStringLiteral("disk full"),
        QStringLiteral("(SELECT count(*) FROM RepaymentSchedule WHERE StudentName = 'MEERA') = 6")));
    const auto s = admission::save(
        *h.db, tenant(QStringLiteral("00002"), QStringLiteral("101 B"), QStringLiteral("MEERA")), false,
        kToday);
    QVERIFY(!s.ok());
    // The trigger's message reaches the caller inside the save's error.
    QVERIFY(s.error().contains(QLatin1String("disk full")));
    QCOMPARE(snapshot(), before);
}

void TestAdmission::activeFormNumberIsRefused() {
    House h;
    QVERIFY(admission::save(*h.db, tenant(QStringLiteral("00012"), QStringLiteral("101 A")), false, kToday));
    QVERIFY(admission::activeFormExists(*h.db, QStringLiteral("00012")));
    // A number held by an active tenant is refused with kFormTaken, and nothing is stored.
    const auto s =
        admission::save(*h.db, tenant(QStringLiteral("00012"), QStringLiteral("101 B")), false, kToday);
    QCOMPARE(s.error(), kFormTaken);
    QCOMPARE(h.count("TenantDetails"), 1);
    // A number of a tenant who has left may be used again.
    QVERIFY(h.db->run(QStringLiteral("UPDATE TenantDetails SET Status = 'De-Activate'")));
    QVERIFY(!admission::activeFormExists(*h.db, QStringLiteral("00012")));
    QVERIFY(admission::save(*h.db, tenant(QStringLiteral("00012"), QStringLiteral("101 B")), false, kToday));
    // An occupied bed cannot be given to a second tenant.
    QVERIFY(!admission::save(*h.db, tenant(QStringLiteral("00013"), QStringLiteral("101 B")), false, kToday)
                 .ok());
}

// Two rooms whose numbers differ only in case, each with one bed ' A', show that room matching
// keeps case. "a1 A" finds a1's bed, and a save for "A1 A" leaves a1 vacant.
void TestAdmission::caseVariantRoomsKeepTheirOwnBeds() {
    House h;
    // A house from before case variants were refused: rooms A1 and a1, one bed each.
    for (const char* room : {"A1", "a1"}) {
        QVERIFY(h.db->run(QStringLiteral("INSERT INTO RoomBasics (MasterRoomNo, RoomNo, Rent, Advance) "
                                         "VALUES (?1, ' A', '4000', '8000')"),
                          {QString::fromLatin1(room)}));
        // The rents differ, 4000 for A1 and 3900 for a1, so the bed a lookup found can be told
        // apart.
        QVERIFY(h.db->run(
            QStringLiteral(
                "INSERT INTO RoomGraph (MasterRoomNo, RoomNo, Rent, Advance, Vacant, Status, Reservedfor) "
                "VALUES (?1, ' A', ?2, '8000', 'Yes', 'Active', 'Yes')"),
            {QString::fromLatin1(room), room[0] == 'A' ? QStringLiteral("4000") : QStringLiteral("3900")}));
    }
    QCOMPARE(admission::bedDetails(*h.db, QStringLiteral("a1 A"))->rent, QStringLiteral("3900"));
    QVERIFY(admission::save(*h.db, tenant(QStringLiteral("00001"), QStringLiteral("A1 A")), false, kToday));
    QCOMPARE(h.count("RoomGraph", "MasterRoomNo = 'A1' AND Vacant = 'No' AND StudentName = 'ASHA RAO'"), 1);
    QCOMPARE(h.count("RoomGraph", "MasterRoomNo = 'a1' AND Vacant = 'Yes' AND StudentName IS NULL"), 1);
    // The other bed still takes its own tenant; the same name and mobile on both beds keep both schedules.
    QVERIFY(admission::save(*h.db, tenant(QStringLiteral("00002"), QStringLiteral("a1 A")), false, kToday));
    QCOMPARE(h.count("RoomGraph", "MasterRoomNo = 'a1' AND Vacant = 'No'"), 1);
    // Schedules are told apart by the bed key in RoomNo, twelve rows each.
    QCOMPARE(h.count("RepaymentSchedule", "RoomNo = 'A1 A'"), 12);
    QCOMPARE(h.count("RepaymentSchedule", "RoomNo = 'a1 A'"), 12);
    // Both beds are taken now; neither is offered nor given again.
    QVERIFY(
        !admission::save(*h.db, tenant(QStringLiteral("00003"), QStringLiteral("A1 A")), false, kToday).ok());
    QVERIFY(!admission::freeBeds(*h.db, std::nullopt).contains(QStringLiteral("a1 A")));
}

// The stored name is the form number given to attach, with '/' and '\' turned into '_', then the
// slot's label, then the last four characters of the chosen file. So "scan.jpeg" ends in "jpeg"
// without a dot. Slot 0 is labelled Photo, slot 1 ID1 and slot 5 Medi. "../x" becomes ".._x", so
// the file stays inside Documents.
void TestAdmission::documents_data() {
    QTest::addColumn<QString>("formNo");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("stored");
    QTest::newRow("photo") << "00012" << 0 << "photo.jpg"
                           << "00012Photo.jpg";
    QTest::newRow("four last characters") << "00012" << 0 << "scan.jpeg"
                                          << "00012Photojpeg";
    // The name uses "13" as attached, not the saved form's "00012".
    QTest::newRow("unpadded proposal") << "13" << 0 << "me.png"
                                       << "13Photo.png";
    QTest::newRow("medical policy") << "00012" << 5 << "policy.bmp"
                                    << "00012Medi.bmp";
    QTest::newRow("form number with a path") << "../x" << 1 << "id.png"
                                             << ".._xID1.png";
}

// For each row, one 30000-byte file goes through attach, save, read back, and a second attach and
// save.
void TestAdmission::documents() {
    QFETCH(QString, formNo);
    QFETCH(int, slot);
    QFETCH(QString, chosen);
    QFETCH(QString, stored);
    House h;
    const QString source = h.home.dir.filePath(chosen);
    const QByteArray picture = pattern(30000);
    writeFile(source, picture);
    const QString key = h.home.config().documentKey;
    admission::DocumentStage stage(h.home.home());
    QVERIFY(stage.attach(key, formNo, slot, source));
    QVERIFY(!QFile::exists(
        h.home.dir.filePath(QStringLiteral("Documents/") + stored))); // nothing is stored before the save
    // The stage is passed to save, which places its files when the form is stored.
    auto saved = admission::save(*h.db, tenant(QStringLiteral("00012"), QStringLiteral("101 A")), false,
                                 kToday, &stage);
    QVERIFY2(saved.ok(), qPrintable(saved.error()));
    // The stored name is recorded in the form's document slot and survives retrieve.
    QCOMPARE(saved->documents[static_cast<std::size_t>(slot)], stored);
    QCOMPARE(admission::retrieve(*h.db, QStringLiteral("00012"))->documents[static_cast<std::size_t>(slot)],
             stored);
    QCOMPARE(documentFiles(h.home), QStringList{stored});
    const QByteArray onDisk = readFile(h.home.dir.filePath(QStringLiteral("Documents/") + stored));
    QCOMPARE(onDisk.size(), picture.size());
    QVERIFY(onDisk.left(20480) != picture.left(20480)); // scrambled
    QCOMPARE(onDisk.mid(20480), picture.mid(20480));    // the tail past the whole blocks stays as it was
    // Identity papers are for the house's own account only.
    QVERIFY(!(QFile::permissions(h.home.dir.filePath(QStringLiteral("Documents/") + stored)) &
              (QFile::ReadGroup | QFile::ReadOther)));
    // readDocument returns the original bytes for the stored name under the same key; a name that
    // leads out of Documents is refused.
    auto shown = admission::readDocument(h.home.home(), key, stored);
    QVERIFY(shown.ok());
    QCOMPARE(*shown, picture);
    QVERIFY(!admission::readDocument(h.home.home(), key, QStringLiteral("../Settings.ini")).ok());

    // Attaching to the same slot of the retrieved form again replaces the stored copy.
    writeFile(source, "second picture");
    QVERIFY(stage.attach(key, formNo, slot, source));
    // Saving the retrieved form as an update with the same stage overwrites the file under the
    // same name, so one file remains.
    saved =
        admission::save(*h.db, *admission::retrieve(*h.db, QStringLiteral("00012")), true, kToday, &stage);
    QVERIFY2(saved.ok(), qPrintable(saved.error()));
    QCOMPARE(saved->documents[static_cast<std::size_t>(slot)], stored);
    QCOMPARE(*admission::readDocument(h.home.home(), key, stored), QByteArray("second picture"));
    QCOMPARE(documentFiles(h.home), QStringList{stored});
}

// Three stages, each in its own scope and gone before the next check, show the stored ID proof
// untouched by a refused save and by a stage dropped without a save.
void TestAdmission::refusedOrLeftFormsKeepStoredDocuments() {
    House h;
    const QString key = h.home.config().documentKey;
    const QString source = h.home.dir.filePath(QStringLiteral("id.png"));
    writeFile(source, pattern(5000));
    {
        admission::DocumentStage stage(h.home.home());
        QVERIFY(stage.attach(key, QStringLiteral("00012"), 1, source));
        QVERIFY(admission::save(*h.db, tenant(QStringLiteral("00012"), QStringLiteral("101 A")), false,
                                kToday, &stage));
    }
    const QString storedPath = h.home.dir.filePath(QStringLiteral("Documents/00012ID1.png"));
    const QByteArray before = readFile(storedPath);
    QVERIFY(!before.isEmpty());

    // A second form typed with the same number attaches its own ID proof; the save refuses it.
    writeFile(source, "someone else's proof");
    {
        admission::DocumentStage stage(h.home.home());
        QVERIFY(stage.attach(key, QStringLiteral("00012"), 1, source));
        const auto refused = admission::save(
            *h.db, tenant(QStringLiteral("00012"), QStringLiteral("101 B"), QStringLiteral("MEERA")), false,
            kToday, &stage);
        // The stored file keeps its bytes, so the refused save placed nothing over it.
        QCOMPARE(refused.error(), kFormTaken);
        QCOMPARE(readFile(storedPath), before);
    }
    // The stored form is retrieved, a new proof attached, and the form left without a save.
    {
        // attach alone writes nothing under the stored name, and when the stage leaves its scope
        // no file of its own remains.
        admission::DocumentStage stage(h.home.home());
        QVERIFY(stage.attach(key, QStringLiteral("00012"), 1, source));
        QCOMPARE(readFile(storedPath), before);
    }
    QCOMPARE(readFile(storedPath), before);
    QCOMPARE(documentFiles(h.home), QStringList{QStringLiteral("00012ID1.png")}); // no temporary file is left
    QCOMPARE(*admission::readDocument(h.home.home(), key, QStringLiteral("00012ID1.png")), pattern(5000));

    // A pipe chosen as a document is refused at once instead of waiting for ever.
    const QString pipe = h.home.dir.filePath(QStringLiteral("pipe.png"));
    // mkfifo returns 0 on success; the pipe has no writer, so reading from it would block.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    admission::DocumentStage stage(h.home.home());
    QVERIFY(!stage.attach(key, QStringLiteral("00013"), 0, pipe).ok());
    QVERIFY(!stage.isStaged(0));
}

// What another layer records with the admission (its messages) is written in the same
// transaction, after the admission's rows: refused, it leaves no form, no schedule, the bed
// free and no document placed; accepted, its row is stored with them.
void TestAdmission::whatGoesAlongStandsOrFallsWithTheAdmission() {
    House h;
    const QString key = h.home.config().documentKey;
    const QString source = h.home.dir.filePath(QStringLiteral("photo.png"));
    writeFile(source, pattern(3000));
    admission::DocumentStage stage(h.home.home());
    QVERIFY(stage.attach(key, QStringLiteral("00012"), 0, source));
    QStringList seen;
    // When save calls the hook, it records the form and bed, whether a transaction is open, and
    // how many schedule rows bed 101 A already has; then it fails.
    const SaveHook<TenantForm> refuse = [&](Database& db, const TenantForm& form) {
        seen << QStringLiteral("%1 %2 in a transaction: %3, schedule rows: %4")
                    .arg(form.formNo, form.bedKey)
                    .arg(db.inTransaction())
                    .arg(*db.scalar(
                        QStringLiteral("SELECT count(*) FROM RepaymentSchedule WHERE RoomNo = '101 A'")));
        return Status::failure(QStringLiteral("The Outbox is full."));
    };
    const auto refused = admission::save(*h.db, tenant(QStringLiteral("00012"), QStringLiteral("101 A")),
                                         false, kToday, &stage, refuse);
    QCOMPARE(refused.error(), QStringLiteral("The Outbox is full."));
    // Seeing 1 and 12 shows the hook runs inside the transaction after all twelve schedule rows
    // are written.
    QCOMPARE(seen, QStringList{QStringLiteral("00012 101 A in a transaction: 1, schedule rows: 12")});
    QCOMPARE(h.count("TenantDetails"), 0);
    QCOMPARE(h.count("BDayDetails"), 0);
    QCOMPARE(h.count("RepaymentSchedule"), 0);
    QCOMPARE(h.count("RoomGraph", "Vacant = 'No'"), 0);
    QVERIFY(!documentFiles(h.home).contains(QStringLiteral("00012Photo.png"))); // still staged, not placed

    // This hook adds its own Outbox row and returns the run's result, so a failed insert would
    // refuse the save.
    const SaveHook<TenantForm> note = [](Database& db, const TenantForm& form) {
        return db.run(
            QStringLiteral("INSERT INTO Outbox (QueuedAt, Kind, Purpose, Recipient, Body, Outcome) VALUES "
                           "('2026-12-13T11:00:00', 'SMS', 'Welcome', ?1, 'hello', 'Queued')"),
            {form.mobile});
    };
    // The same stage is used again: the photo the refused save left staged is placed by this one.
    QVERIFY(admission::save(*h.db, tenant(QStringLiteral("00012"), QStringLiteral("101 A")), false, kToday,
                            &stage, note));
    QCOMPARE(h.count("TenantDetails", "FormNo = '00012'"), 1);
    QCOMPARE(h.count("Outbox", "Purpose = 'Welcome' AND Recipient = '9845012345'"), 1);
    QCOMPARE(documentFiles(h.home), QStringList{QStringLiteral("00012Photo.png")});
}

// Form numbers that clean to the same file name, differ only in letter case, or repeat after the
// first tenant left must not overwrite each other. The second file takes "-2" before its
// extension.
void TestAdmission::collidingDocumentNamesStayApart_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("secondName");
    QTest::newRow("slashes clean up to blanks") << "a/b\\c"
                                                << "a_b_c"
                                                << "a_b_cPhoto.png"
                                                << "a_b_cPhoto-2.png";
    QTest::newRow("letter case") << "F1"
                                 << "f1"
                                 << "F1Photo.png"
                                 << "f1Photo-2.png";
    QTest::newRow("number of a tenant who left") << "00012"
                                                 << "00012"
                                                 << "00012Photo.png"
                                                 << "00012Photo-2.png";
}

void TestAdmission::collidingDocumentNamesStayApart() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, firstName);
    QFETCH(QString, secondName);
    House h;
    const QString key = h.home.config().documentKey;
    const QString source = h.home.dir.filePath(QStringLiteral("me.png"));
    const std::pair<QString, QString> forms[] = {{first, QStringLiteral("101 A")},
                                                 {second, QStringLiteral("101 B")}};
    QStringList names;
    for (const auto& [formNo, bed] : forms) {
        // The file's content is the form number itself, so reading each name back shows whose
        // document it holds.
        writeFile(source, formNo.toUtf8());
        admission::DocumentStage stage(h.home.home());
        QVERIFY(stage.attach(key, formNo, 0, source));
        auto saved = admission::save(*h.db, tenant(formNo, bed), false, kToday, &stage);
        QVERIFY2(saved.ok(), qPrintable(saved.error()));
        names << saved->documents[0];
        // The first tenant leaves, so that the number may be given again.
        QVERIFY(h.db->run(QStringLiteral("UPDATE TenantDetails SET Status = 'De-Activate'")));
    }
    QCOMPARE(names, (QStringList{firstName, secondName}));
    QCOMPARE(*admission::readDocument(h.home.home(), key, firstName), first.toUtf8());
    QCOMPARE(*admission::readDocument(h.home.home(), key, secondName), second.toUtf8());
}

// Empty or all-blank numbers, a blank at either end, and a line break are refused, each with its
// own message. A blank inside, as in "A 1", is accepted.
void TestAdmission::formNumbersMustBeUsableKeys_data() {
    QTest::addColumn<QString>("formNo");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << ""
                           << "Please give the Form No: a form number cannot be blank.";
    QTest::newRow("blank") << " "
                           << "Please give the Form No: a form number cannot be blank.";
    QTest::newRow("two blanks") << "  "
                                << "Please give the Form No: a form number cannot be blank.";
    QTest::newRow("trailing blank")
        << "101 "
        << "Form No \"101 \" begins or ends with a blank. Please type it without that blank.";
    QTest::newRow("leading blank")
        << " 101"
        << "Form No \" 101\" begins or ends with a blank. Please type it without that blank.";
    QTest::newRow("line break") << "10\n1"
                                << "A form number cannot hold a line break.";
}

void TestAdmission::formNumbersMustBeUsableKeys() {
    QFETCH(QString, formNo);
    QFETCH(QString, message);
    House h;
    // checkFormNumber and save give the same message, and the refused save stores no row.
    QCOMPARE(admission::checkFormNumber(formNo).error(), message);
    QCOMPARE(admission::save(*h.db, tenant(formNo, QStringLiteral("101 A")), false, kToday).error(), message);
    QCOMPARE(h.count("TenantDetails"), 0);
    QVERIFY(admission::checkFormNumber(QStringLiteral("A 1")));
}

// The first attach and save under a key write DocumentKey.check, which starts "hmac-sha256 " and
// holds no copy of the key's text. documentKeyUsable, attach and readDocument then refuse another
// key with one message naming DocumentKey. The first key still reads, and the record stays as it
// was. A record overwritten with other text is reported as damaged.
void TestAdmission::aChangedDocumentKeyIsRefused() {
    House h;
    const QString source = h.home.dir.filePath(QStringLiteral("me.png"));
    writeFile(source, pattern(3000));
    const QString home = h.home.home();
    // Nothing recorded yet: any key is accepted, and the first attach records it.
    QVERIFY(admission::documentKeyUsable(home, QStringLiteral("other")));
    admission::DocumentStage stage(home);
    QVERIFY(stage.attach(QStringLiteral("580246135"), QStringLiteral("00001"), 0, source));
    QVERIFY(admission::save(*h.db, tenant(QStringLiteral("00001"), QStringLiteral("101 A")), false, kToday,
                            &stage));
    const QByteArray record = readFile(h.home.dir.filePath(QStringLiteral("Documents/DocumentKey.check")));
    QVERIFY(record.startsWith("hmac-sha256 "));
    QVERIFY(!record.contains("580246135"));

    const Status wrong = admission::documentKeyUsable(home, QStringLiteral("580246136"));
    QVERIFY(!wrong.ok());
    QVERIFY(wrong.error().contains(QLatin1String("DocumentKey")));
    QCOMPARE(stage.attach(QStringLiteral("580246136"), QStringLiteral("00002"), 0, source).error(),
             wrong.error());
    QVERIFY(!stage.isStaged(0));
    QCOMPARE(
        admission::readDocument(home, QStringLiteral("580246136"), QStringLiteral("00001Photo.png")).error(),
        wrong.error());
    // The key in use still works, and the record is never replaced by another key.
    QCOMPARE(*admission::readDocument(home, QStringLiteral("580246135"), QStringLiteral("00001Photo.png")),
             pattern(3000));
    QCOMPARE(readFile(h.home.dir.filePath(QStringLiteral("Documents/DocumentKey.check"))), record);
    // A damaged record is said to be so rather than taken for a match.
    writeFile(h.home.dir.filePath(QStringLiteral("Documents/DocumentKey.check")), "garbage");
    QVERIFY(admission::documentKeyUsable(home, QStringLiteral("580246135"))
                .error()
                .contains(QLatin1String("damaged")));
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application; the moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestAdmission)
#include "tst_admission.moc"
