/*
 * Tests the encrypted Database layer against a real file made fresh in a temporary house by
 * TempHome. Each slot opens its own house, so no rows, stamps or permissions pass from one slot to
 * the next. Data-driven slots pair a _data function, which adds columns and rows, with a body that
 * QFETCHes one row per run. The checks cover what lands on disk, which tables and column names
 * exist, and which keys and files are refused. They also cover how bound text, dates and amounts
 * read back, how transactions end, and how an older or newer user_version stamp is moved forward
 * or refused.
 */
#include "core/BedKey.h"
#include "core/Database.h"
#include "core/Money.h"
#include "core/Schema.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

using namespace dorudi;

// QTEST_GUILESS_MAIN runs each private slot in declaration order; a slot with a _data twin runs
// once per row that twin adds.
class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void fileOnDiskIsEncrypted();
    void elevenTablesWithTheirColumns();
    void wrongKeyAndForeignFilesAreRefused_data();
    void wrongKeyAndForeignFilesAreRefused();
    void awkwardTextRoundTrips();
    void equalityIgnoresCaseOnly_data();
    void equalityIgnoresCaseOnly();
    void transactionRollsBackUnlessCommitted();
    void datesCompareAsIsoText();
    void storedDatesAreRead_data();
    void storedDatesAreRead();
    void bedKeys_data();
    void bedKeys();
    void storedAmountsHaveOneReading_data();
    void storedAmountsHaveOneReading();
    void newerSchemaIsRefused();
    void unwritableFilesAreToldInPlainWords();
    void olderSchemaMovesForwardInOneStep();
    void versionFourGainsTheUpiTable();
};

// A slip reads an amount with Money::fromText, the dues and charts add it up in SQL:
// every stored text, typed or hand-edited, must come out the same both ways.
void TestDatabase::storedAmountsHaveOneReading_data() {
    // Each row pairs one stored text with the paise that both Money::fromText and the SQL
    // expression must give. Leading blanks, a tab and a no-break space are skipped. The third
    // decimal rounds: 1.005 gives 101 and 2.344 gives 234. Reading stops at the first character
    // that cannot continue a plain decimal.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<qint64>("paise");
    QTest::newRow("whole") << "4500" << qint64(450000);
    QTest::newRow("one decimal") << "1.5" << qint64(150);
    QTest::newRow("two decimals") << "99.99" << qint64(9999);
    QTest::newRow("third decimal rounds up") << "1.005" << qint64(101);
    QTest::newRow("third decimal rounds down") << "2.344" << qint64(234);
    QTest::newRow("blanks around") << "  250 " << qint64(25000);
    QTest::newRow("tab before") << "\t70" << qint64(7000);
    QTest::newRow("no-break space before") << QStringLiteral("\u00a0300") << qint64(30000);
    QTest::newRow("plus sign") << "+45" << qint64(4500);
    QTest::newRow("negative") << "-20.25" << qint64(-2025);
    // Reading stops at the e, so only the 1 before it counts: 100 paise, not a thousand rupees.
    QTest::newRow("exponent is not read") << "1e3" << qint64(100);
    // The comma ends the number just as the e does, leaving 1 rupee, so 100 paise.
    QTest::newRow("grouping comma stops") << "1,000" << qint64(100);
    QTest::newRow("trailing words") << "12abc" << qint64(1200);
    // A letter before any digit means no number is read at all, so the amount is zero rather than
    // 500.
    QTest::newRow("currency before the number") << "Rs 500" << qint64(0);
    QTest::newRow("point first") << ".5" << qint64(50);
    QTest::newRow("words") << "nil" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
    // Only ASCII digits are read; these two characters yield nothing, so the amount is zero.
    QTest::newRow("Devanagari digits are not read") << QStringLiteral("\u0967\u0968") << qint64(0);
}

void TestDatabase::storedAmountsHaveOneReading() {
    QFETCH(QString, stored);
    QFETCH(qint64, paise);
    // The C++ reading is checked first, before any database exists, so a mismatch here is Money's
    // alone.
    QCOMPARE(Money::fromText(stored).paise(), paise);
    TempHome h;
    auto db = h.open();
    QVERIFY(db->run(QStringLiteral("CREATE TABLE Amounts (Amount TEXT)")));
    // ?1 is bound once but used twice, so the same text lands in two rows, and the NULL row shows
    // that SUM skips missing amounts. For 4500 the sum must be 900000.
    QVERIFY(db->run(QStringLiteral("INSERT INTO Amounts VALUES (?1), (?1), (NULL)"), {stored}));
    // sqlPaise returns SQL text for the named column, which arg splices into the query; it must
    // turn every stored text into the same integer paise as fromText.
    const auto sum =
        db->scalar(QStringLiteral("SELECT SUM(%1) FROM Amounts").arg(sqlPaise(QStringLiteral("Amount"))));
    // QVERIFY2 prints the engine's message if the spliced expression fails to run.
    QVERIFY2(sum.ok(), qPrintable(sum.error()));
    // Comparing with twice the row's paise catches a reading that is off even on one row.
    QCOMPARE(sum->toLongLong(), 2 * paise);
}

void TestDatabase::fileOnDiskIsEncrypted() {
    TempHome h;
    // The file already exists before any open here, because TempHome wrote it when the house was
    // made.
    const QString path = h.config().dataPath;
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A plain SQLite file begins with this 16-byte header, whose last byte is a NUL. The explicit
    // length keeps that NUL in the comparison instead of stopping at it.
    QVERIFY(f.read(16) != QByteArray("SQLite format 3\0", 16));
    auto db = h.open();
    QVERIFY(!db->scalar(QStringLiteral("PRAGMA cipher_version"))->isEmpty());
}

namespace {
// The stored names, written out here as the house's files have always had them.
QStringList words(const char* text) {
    // SkipEmptyParts drops the empty pieces that doubled or trailing blanks in the joined literals
    // would otherwise add as column names.
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// TenantDetails and TempTenantDetails share this list; the test later counts 58 names in it.
const char* const kTenantColumns =
    "FormNo FormDate DOB DOJ Status RoomNo Sex MedicalInsurance TenantPhoto IDProof IDProof1 ADDProof "
    "Addproof1 "
    "InsurancePhot StudentName Nationality Age EmailID Tele Mobile PerAddress City State Pin WhatsappMobile "
    "MobileMACID MobileMACID1 LaptopMacID LaptopMacID1 Remarks PGNo Rent BookedBy SecurityDeposit Reference "
    "RefMobile "
    "ParentName Relationship ParentMobileNo ParentAddress ParentCity ParentState ParentPin ParentEmail "
    "ParentTele "
    "LocalGuardian GuardinMobileNo GuardianRelation GuardAddress GuardianCity GuardianState GuardianPin "
    "GuardianEmail "
    "GuardianTele MedicalInsuranceName NameonCard InsurancePolicyNo InsuranceCompanyContact";
// Reciepts and TempReciepts share this list, so both tables must carry exactly these names.
const char* const kReceiptColumns = "Type SerialNumber SerialNo RoomNo RecievedFrom MobileNo PaymentDate "
                                    "FortheMonth Amount AmountinWords Narration "
                                    "Active";
// Settelements and TempSettelements share this list of seventeen names.
const char* const kSettlementColumns = "StudentName Mobile Email RoomNo JoingDate Intimatedon LeavingOn "
                                       "SecurityDeposite TotalRent AmountPaid Deduction "
                                       "Deduction1 FinalPayout ChequeNo BankName ChequeDate ChequeAmount";

// The map is built once, on the first call, as a function-local static. A QMap keeps its keys
// sorted, which the comparison of table names relies on.
const QMap<QString, QStringList>& storedTables() {
    static const QMap<QString, QStringList> tables = {
        {QStringLiteral("PGDetails"),
         words(
             "PGName PGAddress PGCity PGTel PGFax PGMobile PGWeb PGEmail PGLogoName PGSMTP PGsmtpport PGPOP "
             "PGpopport "
             "PGUsername PGpassword SMSSend SMSUserID SMSPassword SenderID SMSCode MaintananceManagerMobile "
             "RoomReadyManagerMobile AccountManagerMobile OwnerMobile MaintananceManagerEmail "
             "RoomReadyManagerEmail "
             "AccountManagerEmail OwnerEmail SentEmailDuration EmailSent Emailsenton UpdateCheckon "
             "BirthdayReminder "
             "intimationdays reminder1 reminder2 DefaultStay VacantShowDays BankName AccountName AccountNo "
             "Branch "
             "IFSCCode StartFormNo StartARNo StartRRNo")},
        {QStringLiteral("RoomBasics"), words("MasterRoomNo RoomNo RoomType Rent Advance Facilities Notes "
                                             "ImageNo ReservedforLadies Negotiable")},
        {QStringLiteral("RoomGraph"),
         words("MasterRoomNo RoomNo RoomType Rent Advance Reservedfor Vacant Status StudentName Mobile DOB "
               "SecurityDeposit IntimatedOn LeavingOn PreBooked PreName PReMobile WillJoin Amount")},
        {QStringLiteral("TenantDetails"), words(kTenantColumns)},
        {QStringLiteral("TempTenantDetails"), words(kTenantColumns)},
        {QStringLiteral("RepaymentSchedule"),
         words("RoomNo StudentName Mobile Email Type Rent DueDate Status SMSSent")},
        {QStringLiteral("Reciepts"), words(kReceiptColumns)},
        {QStringLiteral("TempReciepts"), words(kReceiptColumns)},
        {QStringLiteral("Settelements"), words(kSettlementColumns)},
        {QStringLiteral("TempSettelements"), words(kSettlementColumns)},
        {QStringLiteral("BDayDetails"), words("BDay BMonth BdayName BdayMobile Wished RunToday")},
    };
    return tables;
}

// The list is taken by value, so sorting never reorders the caller's copy.
QStringList sorted(QStringList l) {
    l.sort();
    return l;
}
} // namespace

void TestDatabase::elevenTablesWithTheirColumns() {
    TempHome h;
    auto db = h.open();
    QStringList tables;
    // The program's own tables sit beside the house's eleven.
    Statement names = db->prepare(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN ('Outbox', 'OutboxEnvelope', "
        "'HouseUpi', 'ReminderRun', 'ScheduleWritten', 'BirthdayWished', 'OwnerReportRun', "
        "'AccountSettings', "
        "'AccountRun', 'LateFeeOf', 'FeeWaiver', 'ChargeNote', 'OutboxInstalment')"));
    // The NOT IN list leaves out the thirteen tables the program adds for itself, so only the
    // house's stored tables remain to be read here.
    while (names.next())
        tables << names.text(0);
    // Sorting the names read makes the comparison independent of the order in which sqlite_master
    // lists the tables.
    QCOMPARE(sorted(tables), storedTables().keys()); // the map's keys are sorted
    // The sorted equality already implies this count; stating it outright fails plainly if the map
    // itself gains or loses a table.
    QCOMPARE(tables.size(), 11);
    // A successful prepare is enough to prove these columns exist, since the table may hold no
    // rows at all.
    QVERIFY(db->prepare(QStringLiteral(
                            "SELECT Id, QueuedAt, Kind, Recipient, Outcome, Detail, Attempts FROM Outbox"))
                .ok());
    QVERIFY(db->prepare(QStringLiteral("SELECT Id, Vpa FROM HouseUpi")).ok());
    for (auto it = storedTables().cbegin(); it != storedTables().cend(); ++it) {
        // SELECT * on an empty table still yields its column names from the prepared statement.
        // The table name is double-quoted so that it is read as an identifier.
        Statement st = db->prepare(QStringLiteral("SELECT * FROM \"%1\"").arg(it.key()));
        // The table's name leads the error text, so a failure shows which table could not be read.
        QVERIFY2(st.ok(), qPrintable(it.key() + st.error()));
        QStringList columns;
        for (int i = 0; i < st.columnCount(); ++i)
            columns << st.columnName(i);
        QCOMPARE(sorted(columns), sorted(it.value())); // names exactly, letter case included
    }
    // This guards the map itself: a lost or doubled name in the joined literal would change the
    // count.
    QCOMPARE(storedTables().value(QStringLiteral("TenantDetails")).size(), 58);
    // A freshly opened database carries user_version 15.
    QCOMPARE(db->userVersion(), 15);
}

void TestDatabase::wrongKeyAndForeignFilesAreRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("wrong key") << "wrongkey";
    QTest::newRow("not a database") << "text";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("empty key") << "emptykey";
}

void TestDatabase::wrongKeyAndForeignFilesAreRefused() {
    QFETCH(QString, kind);
    TempHome h;
    QString path = h.config().dataPath;
    // Each row starts from the default key, so the only difference from a good open is the one the
    // row makes.
    QByteArray key = AppConfig::kDefaultDatabasePassword.toUtf8();
    if (kind == QLatin1String("wrongkey"))
        key = "mendoluy";
    if (kind == QLatin1String("emptykey"))
        key.clear();
    if (kind == QLatin1String("text")) {
        // The file holds 4096 bytes of the letter x and has no database header.
        path = h.home() + QStringLiteral("/plain.mdb");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    if (kind == QLatin1String("missing"))
        path = h.home() + QStringLiteral("/none.mdb");
    // The path names a folder in the house, not a file.
    if (kind == QLatin1String("folder"))
        path = h.home() + QStringLiteral("/Documents");
    auto db = Database::open(path, key);
    // Every kind must fail with a non-empty message.
    QVERIFY(!db.ok());
    QVERIFY(!db.error().isEmpty());
    // The refusal must not carry the default key's text back to the operator.
    QVERIFY(!db.error().contains(QLatin1String("mendolux")));
    // Checked for every row: opening in the default mode never creates the missing file.
    QVERIFY(!QFile::exists(h.home() + QStringLiteral("/none.mdb")));
}

void TestDatabase::awkwardTextRoundTrips() {
    TempHome h;
    auto db = h.open();
    // The text mixes quotes, a percent sign, underscores, a statement end, comment dashes and a
    // non-Latin letter. Spliced into SQL it would change the statement, so reading it back intact
    // shows values travel only as bound parameters.
    const QString awkward = QStringLiteral("O'Brien 100% _x_ \"quoted\" ; DROP TABLE RoomGraph; -- ब");
    QVERIFY(db->run(
        QStringLiteral("INSERT INTO RoomGraph (MasterRoomNo, RoomNo, StudentName) VALUES (?1, ?2, ?3)"),
        {QStringLiteral("G'1"), QStringLiteral(" A"), awkward}));
    // The WHERE clause compares the column with the bound text, so exactly the one inserted row
    // must match.
    Statement st = db->prepare(QStringLiteral("SELECT * FROM RoomGraph WHERE StudentName = ?1"));
    st.bindAll({awkward});
    QVERIFY(st.next());
    QCOMPARE(st.text(u"studentname"), awkward); // columns are found ignoring case
    QCOMPARE(st.text(u"MasterRoomNo"), QStringLiteral("G'1"));
    // DOB was not named in the INSERT, so it holds NULL, which isNull reports by column name.
    QVERIFY(st.isNull(u"DOB"));
    // After the one row, next() returns false, and ok() shows the end was reached without an
    // error.
    QVERIFY(!st.next());
    QVERIFY(st.ok());
}

void TestDatabase::equalityIgnoresCaseOnly_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("found");
    // With = and COLLATE NOCASE, % and _ are ordinary characters, unlike in LIKE, and only whole
    // values match. So 101 finds nothing, and 10% a finds the row stored as 10% A.
    QTest::newRow("same") << "101 A" << 1;
    QTest::newRow("other case") << "101 a" << 1;
    QTest::newRow("percent is a plain character") << "101%" << 0;
    QTest::newRow("underscore is a plain character") << "101_A" << 0;
    QTest::newRow("prefix only") << "101" << 0;
    QTest::newRow("literal percent row") << "10% a" << 1;
}

void TestDatabase::equalityIgnoresCaseOnly() {
    QFETCH(QString, search);
    QFETCH(int, found);
    TempHome h;
    auto db = h.open();
    // Three rooms: the plain one, one holding a literal percent, and a longer one that shares the
    // 101 prefix.
    for (const char* key : {"101 A", "10% A", "1011 A"})
        QVERIFY(
            db->run(QStringLiteral("INSERT INTO Reciepts (RoomNo) VALUES (?1)"), {QString::fromLatin1(key)}));
    auto n = db->scalar(QStringLiteral("SELECT count(*) FROM Reciepts WHERE RoomNo = ?1 COLLATE NOCASE"),
                        {search});
    // Each row expects either zero or exactly one match among the three stored rooms.
    QCOMPARE(n->toInt(), found);
}

void TestDatabase::transactionRollsBackUnlessCommitted() {
    TempHome h;
    auto db = h.open();
    {
        // The Transaction begins in its constructor. As shown next, it rolls back when destroyed
        // without a commit.
        Transaction tx(*db);
        QVERIFY(tx.ok());
        QVERIFY(db->run(QStringLiteral("INSERT INTO BDayDetails (BdayName) VALUES ('a')")));
        // leaves without commit
    }
    // Zero rows remain, so the insert made inside the abandoned scope was undone.
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM BDayDetails"))->toInt(), 0);
    {
        Transaction tx(*db);
        QVERIFY(db->run(QStringLiteral("INSERT INTO BDayDetails (BdayName) VALUES ('b')")));
        // A failing statement inside the transaction gives a failing Status but leaves the earlier
        // insert in place. The commit still succeeds and keeps b, so the count is 1.
        QVERIFY(!db->run(QStringLiteral("INSERT INTO NoSuchTable VALUES (1)")));
        QVERIFY(tx.commit());
    }
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM BDayDetails"))->toInt(), 1);
}

void TestDatabase::datesCompareAsIsoText() {
    TempHome h;
    auto db = h.open();
    // The invalid QDate gives the row that holds no date, which must never fall inside the range.
    const QDate dates[] = {QDate(2026, 2, 28), QDate(2026, 3, 1), QDate(2026, 12, 31), QDate()};
    for (const QDate& d : dates)
        QVERIFY(db->run(QStringLiteral("INSERT INTO RoomGraph (LeavingOn) VALUES (?1)"), {d}));
    // Both ends are included; NULL never falls in a range.
    auto n = db->scalar(QStringLiteral("SELECT count(*) FROM RoomGraph WHERE LeavingOn BETWEEN ?1 AND ?2"),
                        {QDate(2026, 2, 28), QDate(2026, 3, 1)});
    // Dates are bound as ISO text, so BETWEEN compares strings; year-month-day order makes text
    // order match date order. Both bounds are inclusive, so the two end days count, the later day
    // does not, and the row without a date is excluded: 2.
    QCOMPARE(n->toInt(), 2);
    // The column written as Intimatedon is the same column as IntimatedOn.
    QVERIFY(db->run(QStringLiteral("UPDATE RoomGraph SET Intimatedon = ?1"), {QDate(2026, 1, 5)}));
    Statement st =
        db->prepare(QStringLiteral("SELECT IntimatedOn, LeavingOn FROM RoomGraph ORDER BY IntimatedOn"));
    // Every row got the same IntimatedOn from the UPDATE above, so the first row returned carries
    // it.
    QVERIFY(st.next());
    QCOMPARE(st.date(u"IntimatedOn"), QDate(2026, 1, 5));
}

void TestDatabase::storedDatesAreRead_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QDate>("read");
    // Only a zero-padded yyyy-MM-dd at the start of the text is read, and a time after it is
    // ignored. An impossible day, a month of 13, day-first order, one-digit parts, empty text and
    // NULL all read as an invalid QDate.
    QTest::newRow("day") << QVariant(QStringLiteral("2026-12-13")) << QDate(2026, 12, 13);
    QTest::newRow("with a time") << QVariant(QStringLiteral("2026-02-28T10:15:00")) << QDate(2026, 2, 28);
    QTest::newRow("leap day") << QVariant(QStringLiteral("2028-02-29")) << QDate(2028, 2, 29);
    QTest::newRow("no such day") << QVariant(QStringLiteral("2026-02-30")) << QDate();
    QTest::newRow("month 13") << QVariant(QStringLiteral("2026-13-01")) << QDate();
    QTest::newRow("day first") << QVariant(QStringLiteral("13-12-2026")) << QDate();
    QTest::newRow("one digit") << QVariant(QStringLiteral("2026-1-05")) << QDate();
    QTest::newRow("short") << QVariant(QStringLiteral("2026-12-1")) << QDate();
    QTest::newRow("empty") << QVariant(QString()) << QDate();
    QTest::newRow("null") << QVariant() << QDate();
}

void TestDatabase::storedDatesAreRead() {
    QFETCH(QVariant, stored);
    QFETCH(QDate, read);
    TempHome h;
    auto db = h.open();
    QVERIFY(db->run(QStringLiteral("INSERT INTO RoomGraph (LeavingOn) VALUES (?1)"),
                    {stored.isNull() ? SqlValue() : SqlValue(stored.toString())}));
    Statement st = db->prepare(QStringLiteral("SELECT LeavingOn FROM RoomGraph"));
    QVERIFY(st.next());
    // Reading by index and reading by column name must give the same date.
    QCOMPARE(st.date(0), read);
    QCOMPARE(st.date(u"LeavingOn"), read);
}

void TestDatabase::bedKeys_data() {
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("key");
    // The letter always carries its leading blank, so a key is simply the room followed by that
    // letter.
    QTest::newRow("plain") << "101"
                           << " A"
                           << "101 A";
    // The room itself contains a blank, so split must take the letter from the end rather than
    // cutting at the first blank.
    QTest::newRow("room with a blank") << "G 1"
                                       << " A"
                                       << "G 1 A";
    QTest::newRow("room with a slash") << "12/B"
                                       << " Y"
                                       << "12/B Y";
}

void TestDatabase::bedKeys() {
    QFETCH(QString, room);
    QFETCH(QString, letter);
    QFETCH(QString, key);
    // Composing and then splitting must give back the room and the letter unchanged.
    QCOMPARE(BedKey::compose(room, letter), key);
    QCOMPARE(BedKey::split(key).room, room);
    QCOMPARE(BedKey::split(key).letter, letter);
    // letterFor counts from 1, so 1 gives A and 25 gives Y, each with its leading blank. These
    // checks do not depend on the row.
    QCOMPARE(BedKey::letterFor(1), QStringLiteral(" A"));
    QCOMPARE(BedKey::letterFor(25), QStringLiteral(" Y"));
}

void TestDatabase::newerSchemaIsRefused() {
    TempHome h;
    {
        auto db = h.open();
        // The file is stamped one version beyond schema::kVersion. The inner scope closes the
        // connection before it is opened again.
        QVERIFY(db->setUserVersion(schema::kVersion + 1));
    }
    auto again = installation::openDatabase(h.config());
    QVERIFY(!again.ok());
    // The refusal must say the file is newer rather than fail in some later step.
    QVERIFY(again.error().contains(QLatin1String("newer")));
}

void TestDatabase::unwritableFilesAreToldInPlainWords() {
    TempHome h;
    const QString folder = QFileInfo(h.config().dataPath).absolutePath();
    // Both failures below must produce exactly this sentence, naming the folder that holds the
    // database.
    const QString plain = QStringLiteral("The house's files cannot be written: ") + folder;
    {
        // The engine answers "attempt to write a readonly database" here, as for a read-only file.
        auto db = h.open();
        // query_only makes every write on this connection fail, while reads still work.
        QVERIFY(db->execScript(QStringLiteral("PRAGMA query_only = 1")));
        const Status insert = db->run(QStringLiteral("INSERT INTO BDayDetails (BdayName) VALUES ('a')"));
        QVERIFY(!insert.ok());
        QCOMPARE(insert.error(), plain);
        // execScript must turn the engine's answer into the same plain sentence that run gives.
        QCOMPARE(db->execScript(QStringLiteral("DELETE FROM BDayDetails")).error(), plain);
    }
    // The root user ignores file modes, so the writes below would succeed and the test could not
    // fail as intended.
    if (geteuid() == 0)
        QSKIP("root writes into read-only files");
    auto db = h.open();
    // The file becomes read-only, and the folder keeps read and search rights but loses write, so
    // it cannot take new files.
    QVERIFY(QFile::setPermissions(h.config().dataPath, QFile::ReadOwner));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    auto ro = installation::openDatabase(h.config());
    // If the open itself is refused, its status is checked instead, so either path must give the
    // plain sentence.
    const Status write =
        ro ? (*ro)->run(QStringLiteral("INSERT INTO BDayDetails (BdayName) VALUES ('a')")) : ro.status();
    // Write rights come back before the checks, so the temporary house can still be removed even
    // when a check fails.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!write.ok());
    QCOMPARE(write.error(), plain);
}

void TestDatabase::olderSchemaMovesForwardInOneStep() {
    TempHome h;
    auto indexes = [](Database& db) {
        // The three index names are read in sorted order and joined with commas, so one string
        // comparison checks all three at once.
        return *db.scalar(QStringLiteral(
            "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE "
            "type = 'index' AND name IN ('RecieptsKind', 'RecieptsPaid', 'RecieptsSerial') ORDER BY name)"));
    };
    {
        auto db = h.open();
        QCOMPARE(indexes(*db), QStringLiteral("RecieptsKind,RecieptsPaid,RecieptsSerial"));
        // A version 1 database: without the receipt-number and payment-date indexes, one of whose names is
        // taken.
        QVERIFY(db->execScript(
            QStringLiteral("DROP INDEX RecieptsKind; DROP INDEX RecieptsSerial; DROP INDEX RecieptsPaid; "
                           "CREATE TABLE RecieptsSerial (x TEXT);")));
        // Stamping 1 makes the next open run every step from 1. The table named RecieptsSerial
        // takes an index's name, so the step that creates that index fails.
        QVERIFY(db->setUserVersion(1));
    }
    auto refused = installation::openDatabase(h.config());
    QVERIFY(!refused.ok());
    // The refusal carries this fixed opening before the engine's own reason.
    QVERIFY(refused.error().startsWith(QLatin1String("The database could not be brought up to date: ")));
    {
        // Database::open is used here because it opens without migrating, which leaves the file as
        // the failed attempt left it.
        auto db = Database::open(h.config().dataPath, h.config().databasePassword);
        QVERIFY(db.ok());
        QCOMPARE((*db)->userVersion(), 1); // nothing of the failed step stays
        // RecieptsKind is gone as well, even though its creation does not clash, so the whole
        // failed step was undone together.
        QVERIFY((*db)
                    ->scalar(QStringLiteral(
                        "SELECT group_concat(name) FROM sqlite_master WHERE name = 'RecieptsKind'"))
                    ->isEmpty());
        // Removing the clashing table lets the next open go all the way.
        QVERIFY((*db)->run(QStringLiteral("DROP TABLE RecieptsSerial")));
    }
    auto db = h.open();
    // A single open carries the file from 1 to 15 and recreates all three indexes.
    QCOMPARE(db->userVersion(), 15);
    QCOMPARE(indexes(*db), QStringLiteral("RecieptsKind,RecieptsPaid,RecieptsSerial"));
    // Made on the way at version 4 and retired at 15.
    QCOMPARE(
        *db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'RepaymentScheduleDue'")),
        QStringLiteral("0"));
}

void TestDatabase::versionFourGainsTheUpiTable() {
    TempHome h;
    {
        auto db = h.open();
        // The table is dropped and the file stamped 4, so the step after version 4 must create
        // HouseUpi again.
        QVERIFY(db->execScript(QStringLiteral("DROP TABLE HouseUpi;")));
        QVERIFY(db->setUserVersion(4));
    }
    auto db = h.open();
    QCOMPARE(db->userVersion(), 15);
    // A row with Id 1 is accepted.
    QVERIFY(db->run(QStringLiteral("INSERT INTO HouseUpi (Id, Vpa) VALUES (1, 'sunrisepg@okaxis')")));
    // A second Id is refused, so the recreated table keeps the house to a single UPI row.
    QVERIFY(!db->run(
        QStringLiteral("INSERT INTO HouseUpi (Id, Vpa) VALUES (2, 'other@okaxis')"))); // one row only
}

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
