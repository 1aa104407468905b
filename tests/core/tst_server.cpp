/*
 * Tests the program's server engine (PostgreSQL) against its local database file (SQLite). It
 * covers reading the [Server] settings, building connection strings, translating file SQL for the
 * server, and checking that expressions and whole statements give identical results on both
 * engines. BothEngines gives a test a fresh file and its own cluster with the compatibility script
 * run, and firstColumn flattens a query's first column into one comparable string. Later tests run
 * the built program's init and migrate commands as an operator would, checking exit codes and
 * messages and that passwords never appear. A threaded test saves receipts from two connections at
 * once on each engine.
 */
#include "core/AppConfig.h"
#include "core/Database.h"
#include "core/Installation.h"
#include "core/Schema.h"
#include "core/ServerConnection.h"
#include "core/ServerSchema.h"
#include "core/SqlDialect.h"
#include "payments/Receipts.h"
#include "support/PgCluster.h"
#include "support/Program.h"
#include "support/TempHome.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <thread>

using namespace dorudi;

namespace {
// A new house's file, and a server cluster of its own with the compatibility script run.
struct BothEngines {
    // One password serves both the cluster and the settings built from it, so the server
    // connection authenticates against the cluster just started.
    static inline const QByteArray kPassword = "house-server";
    TempHome home;
    // Members are initialized in declaration order, so home exists before file is opened from it,
    // and cluster is running before the constructor uses it.
    std::unique_ptr<Database> file = home.open();
    PgCluster cluster{kPassword};
    std::unique_ptr<Database> server;
    // Empty when both engines are ready; otherwise it holds the first failure's text. Each test
    // checks it before using server, because server stays null after an early return.
    QString problem;

    BothEngines() {
        // Each step stops at its first failure. server is therefore set only after opening
        // succeeded, while the script below may still fail with server set.
        if (!cluster.ok()) {
            problem = cluster.problem();
            return;
        }
        auto opened = Database::openServer(cluster.settings(kPassword));
        if (!opened) {
            problem = opened.error();
            return;
        }
        server = std::move(*opened);
        // A constructor cannot use QVERIFY, so the script's failure is recorded in problem for the
        // test to report.
        if (Status s = server->execScript(serverschema::compatibilityScript()); !s)
            problem = s.error();
    }
};

// The first column of each row, joined by "|"; or the error.
QString firstColumn(Database& db, const QString& sql, const QList<SqlValue>& params = {}) {
    // Values bind to positions 1 upward, so the first list entry fills ?1. Errors from prepare or
    // from stepping show up in st.ok() after the loop.
    Statement st = db.prepare(sql);
    for (qsizetype p = 0; p < params.size(); ++p)
        st.bind(static_cast<int>(p + 1), params.at(p));
    QStringList out;
    while (st.next())
        out << st.text(0);
    // An error comes back as text starting "error: ", so a QCOMPARE against the expected value
    // fails and prints the engine's message. Example: rows '100 z' and '101 A' give "100 z|101 A",
    // and no rows give an empty string.
    return st.ok() ? out.join(QLatin1Char('|')) : QStringLiteral("error: ") + st.error();
}
} // namespace

// Each private slot is a Qt test case; a slot ending in _data supplies the rows for the slot of
// the same name.
class TestServer : public QObject {
    Q_OBJECT
private slots:
    void settingsSection();
    void connectionStrings_data();
    void connectionStrings();
    void realServer();
    void sameReadingOnBothEngines();
    void statementsForTheServer_data();
    void statementsForTheServer();
    void sameStatementsOnBothEngines();
    void theSameHouseOnTheServer();
    void initMakesTheHouseOnlyOnce();
    void migrateCopiesTheHouseWhole();
    void twoDesksNumberReceiptsApart_data();
    void twoDesksNumberReceiptsApart();
};

void TestServer::settingsSection() {
    TempHome h;
    QCOMPARE(h.config().server.configured(), false);
    // The section is appended, with CRLF line ends, to the settings file the fresh home already
    // has, so it is parsed from a real file.
    QFile ini(AppConfig::settingsPath(h.home()));
    QVERIFY(ini.open(QIODevice::Append));
    // Host has a trailing blank and Port is above 65535. The checks below expect the blank trimmed
    // and the port replaced by 5432, while the blanks inside Password are kept.
    ini.write("[Server]\r\nHost = db.house.lan \r\nPort = 70000\r\nDatabase=house\r\nUser=desk\r\n"
              "Password=s3cret with blanks\r\nCaFile=/etc/house/ca.pem\r\n");
    ini.close();
    const AppConfig::Server s = h.config().server;
    QVERIFY(s.configured());
    QCOMPARE(s.host, QStringLiteral("db.house.lan"));
    QCOMPARE(s.port, 5432); // out of range: the default
    QCOMPARE(s.database, QStringLiteral("house"));
    QCOMPARE(s.user, QStringLiteral("desk"));
    QCOMPARE(s.password, QByteArray("s3cret with blanks"));
    QCOMPARE(s.caFile, QStringLiteral("/etc/house/ca.pem"));
    // The description leaves out the password: user@host:port/database.
    QCOMPARE(ServerConnection::describe(s), QStringLiteral("desk@db.house.lan:5432/house"));
}

void TestServer::connectionStrings_data() {
    using namespace Qt::Literals::StringLiterals;
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("expected"); // the string, or the start of the refusal
    // These keywords are the same in every accepted row, so only host, password and the TLS part
    // vary.
    const QString common =
        u" port=5432 dbname='house' user='desk' application_name='Dorudi D EZ' connect_timeout=10"_s;
    // A socket folder, localhost and ::1 count as this machine and get sslmode=prefer with no CA.
    // Any other host needs a readable CaFile and gets verify-full.
    QTest::newRow("socket folder: no TLS asked")
        << u"/run/postgresql"_s << u"house"_s << QByteArray() << QString()
        << u"host='/run/postgresql'"_s + common + u" sslmode=prefer"_s;
    QTest::newRow("loopback by name") << u"localhost"_s << u"house"_s << QByteArray("pw") << QString()
                                      << u"host='localhost'"_s + common + u" password='pw' sslmode=prefer"_s;
    QTest::newRow("loopback IPv6") << u"::1"_s << u"house"_s << QByteArray() << QString()
                                   << u"host='::1'"_s + common + u" sslmode=prefer"_s;
    QTest::newRow("quotes and backslashes cannot add a keyword")
        << u"127.0.0.1"_s << u"house"_s << QByteArray("a' sslmode='disable\\") << QString()
        << u"host='127.0.0.1'"_s + common + u" password='a\\' sslmode=\\'disable\\\\' sslmode=prefer"_s;
    QTest::newRow("another machine without CaFile")
        << u"10.1.2.3"_s << u"house"_s << QByteArray("pw") << QString()
        << u"The server 10.1.2.3 is on another machine: CaFile in Settings.ini, section [Server], must name"_s;
    QTest::newRow("another machine, CaFile unreadable")
        << u"db.house.lan"_s << u"house"_s << QByteArray() << u"/nonexistent/ca.pem"_s
        << u"CaFile in Settings.ini, section [Server], names /nonexistent/ca.pem, which cannot be read."_s;
    // connectionStrings replaces @CA@ with the path of an empty file it creates, so in this row
    // the CaFile exists and can be read.
    QTest::newRow("another machine, verified")
        << u"db.house.lan"_s << u"house"_s << QByteArray() << u"@CA@"_s
        << u"host='db.house.lan'"_s + common + u" sslmode=verify-full sslrootcert='@CA@'"_s;
    // An empty database name is refused even for a local host.
    QTest::newRow("no database named") << u"localhost"_s << QString() << QByteArray() << QString()
                                       << u"Database in Settings.ini, section [Server], is empty"_s;
}

void TestServer::connectionStrings() {
    QFETCH(QString, host);
    QFETCH(QString, database);
    QFETCH(QByteArray, password);
    QFETCH(QString, caFile);
    QFETCH(QString, expected);
    // The CA file is created for every row, though only rows naming @CA@ use its path. An empty
    // file is enough for the verify-full string.
    QTemporaryDir dir;
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    QFile f(ca);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    caFile.replace(QStringLiteral("@CA@"), ca);
    expected.replace(QStringLiteral("@CA@"), ca);
    AppConfig::Server s;
    s.host = host;
    s.database = database;
    s.user = QStringLiteral("desk");
    s.password = password;
    s.caFile = caFile;
    // On failure the expected column holds only the start of a longer message, so refusals are
    // compared by prefix.
    Result<QByteArray> text = ServerConnection::connectionString(s);
    if (text)
        QCOMPARE(QString::fromUtf8(*text), expected);
    else
        QVERIFY2(text.error().startsWith(expected), qPrintable(text.error()));
}

// A real server: the password with blanks, quotes and a backslash reaches it whole; a wrong
// one is refused without being repeated; values and NULLs go as parameters, never as SQL.
void TestServer::realServer() {
    // Blanks, a quote and a backslash check that the password survives quoting in the connection
    // string and reaches the server unchanged.
    const QByteArray password = "pa ss'wo\\rd";
    PgCluster cluster(password);
    QVERIFY2(cluster.ok(), qPrintable(cluster.problem()));

    auto connection = Database::openServer(cluster.settings(password));
    QVERIFY2(connection.ok(), qPrintable(connection.ok() ? QString() : connection.error()));
    Statement row =
        (*connection)
            ->prepare(QStringLiteral(
                "SELECT CAST(?1 AS TEXT) || ' owes' AS a, CAST(?2 AS TEXT) IS NULL AS b, 40 + 2 AS c"));
    // The text holds a quote and a semicolon, and it comes back verbatim with ' owes' appended,
    // showing it was sent as a value. The empty SqlValue binds NULL, so b is true.
    row.bindAll({QStringLiteral("O'Brien; DROP TABLE x"), SqlValue()});
    QVERIFY2(row.next(), qPrintable(row.error()));
    // A truth reads as the file gives it.
    QCOMPARE((QStringList{row.text(0), row.text(1), row.text(2)}),
             (QStringList{QStringLiteral("O'Brien; DROP TABLE x owes"), QStringLiteral("1"),
                          QStringLiteral("42")}));
    const Status refused = (*connection)->run(QStringLiteral("SELECT * FROM NoSuchTable"));
    QVERIFY(!refused);
    // The server folds the unquoted table name to lower case in its message, hence the lower-case
    // search.
    QVERIFY2(refused.error().contains(QLatin1String("nosuchtable")), qPrintable(refused.error()));

    const QByteArray wrong = "not-the-password-42";
    // A wrong password must fail. The message names dorudi@host:5432/postgres and carries the
    // server's reason, but never the password that was tried.
    auto denied = Database::openServer(cluster.settings(wrong));
    QVERIFY(!denied.ok());
    QVERIFY2(
        denied.error().startsWith(QStringLiteral("The house's server dorudi@%1:5432/postgres could not be "
                                                 "reached: ")
                                      .arg(cluster.settings({}).host)),
        qPrintable(denied.error()));
    QVERIFY2(denied.error().contains(QLatin1String("password authentication failed")),
             qPrintable(denied.error()));
    QVERIFY(!denied.error().contains(QString::fromUtf8(wrong)));

    // The server gone: the open connection's next statement fails with a message, no crash.
    cluster.stop();
    QVERIFY(!(*connection)->run(QStringLiteral("SELECT 1")));
}

// Expressions whose results could differ between the file and the server: dates at month
// ends, carried days, the amounts' one reading, case-blind comparison. Each gives the value
// written here on both engines. A date of one argument reads a column, as stored dates are: the
// server takes date('...') of a bare literal as its own cast.
void TestServer::sameReadingOnBothEngines() {
    using namespace Qt::Literals::StringLiterals;
    // Worked example: 2027-01-31 plus a month names February 31; February 2027 has 28 days, so
    // three days carry into 2027-03-03, while leap 2028 carries two to 2028-03-02. Likewise
    // 2028-02-29 plus a year gives 2029-03-01, and 2027-02-30 read from a column is returned as
    // written.
    const struct {
        QString expression;
        // Amounts are expected in hundredths: paise('12.345') gives 1235 and '12.344' gives 1234.
        // Text whose number does not come first, such as 'Rs 500' or 'v5', gives 0, as do empty
        // text and NULL.
        QString value;
    } cases[] = {
        {u"date('2027-01-31', '+1 month')"_s, u"2027-03-03"_s},
        {u"date('2028-01-31', '+1 month')"_s, u"2028-03-02"_s},
        {u"date('2027-01-31', '+1 month', 'start of month')"_s, u"2027-03-01"_s},
        {u"date('2027-03-31', '-1 month', '-1 month')"_s, u"2027-02-03"_s},
        {u"date('2027-12-15 10:30:00', 'start of month', '+1 month')"_s, u"2028-01-01"_s},
        {u"date('2027-12-01', '+37 days')"_s, u"2028-01-07"_s},
        {u"date('2028-03-01', '-1 days')"_s, u"2028-02-29"_s},
        {u"date('2027-11-30', '-13 month')"_s, u"2026-10-30"_s},
        {u"date('2028-02-29', '+1 year')"_s, u"2029-03-01"_s},
        {u"(SELECT date(t) FROM (SELECT '2027-02-30' AS t) AS v)"_s, u"2027-02-30"_s},
        {u"(SELECT date(t) FROM (SELECT '2027-01-05T08:00' AS t) AS v)"_s, u"2027-01-05"_s},
        {u"(SELECT COALESCE(date(t), 'none') FROM (SELECT ' 2027-01-05' AS t) AS v)"_s, u"none"_s},
        {u"(SELECT COALESCE(date(t), 'none') FROM (SELECT '2027-13-01' AS t) AS v)"_s, u"none"_s},
        {u"COALESCE(date('not a date', '+1 days'), 'none')"_s, u"none"_s},
        {u"CAST(julianday('2028-01-07') - julianday('2027-12-31') AS INTEGER)"_s, u"7"_s},
        {u"CAST((julianday('2027-01-05 12:00') - julianday('2027-01-05')) * 10 AS INTEGER)"_s, u"5"_s},
        {u"paise('4500')"_s, u"450000"_s},
        {u"paise(' 12.345')"_s, u"1235"_s},
        {u"paise('12.344')"_s, u"1234"_s},
        {u"paise('-0.5')"_s, u"-50"_s},
        {u"paise('+7.05 paid')"_s, u"705"_s},
        {u"paise('.5')"_s, u"50"_s},
        {u"paise('12.')"_s, u"1200"_s},
        {u"paise('1e3')"_s, u"100"_s},
        {u"paise('Rs 500')"_s, u"0"_s},
        {u"paise('\u00a0300')"_s, u"30000"_s},
        {u"paise('\u3000\u000b5')"_s, u"500"_s},
        {u"paise('v5')"_s, u"0"_s},
        {u"paise('')"_s, u"0"_s},
        {u"paise(NULL)"_s, u"0"_s},
        {u"CASE WHEN 'Asha Rao' = 'ASHA RAO' COLLATE NOCASE THEN 'same' ELSE 'differ' END"_s, u"same"_s},
        {u"CASE WHEN 'Asha Rao' = 'Asha Ram' COLLATE NOCASE THEN 'same' ELSE 'differ' END"_s, u"differ"_s},
    };

    BothEngines e;
    QVERIFY2(e.problem.isEmpty(), qPrintable(e.problem));
    QVERIFY(e.server->execScript(serverschema::compatibilityScript())); // again: nothing changes

    // Each engine is checked on its own, so a failure says which engine disagreed and what it
    // returned.
    for (const auto& c : cases) {
        const QString sql = u"SELECT "_s + c.expression;
        const QString onFile = firstColumn(*e.file, sql);
        QVERIFY2(onFile == c.value, qPrintable(u"file: %1 gave %2"_s.arg(c.expression, onFile)));
        const QString onServer = firstColumn(*e.server, sql);
        QVERIFY2(onServer == c.value, qPrintable(u"server: %1 gave %2"_s.arg(c.expression, onServer)));
    }
}

void TestServer::statementsForTheServer_data() {
    using namespace Qt::Literals::StringLiterals;
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("server");
    // ?N becomes $N with all its digits taken, so ?12 becomes $12, not $1 followed by 2.
    QTest::newRow("numbered parameters")
        << u"SELECT a FROM t WHERE a = ?1 AND b = ?12"_s << u"SELECT a FROM t WHERE a = $1 AND b = $12"_s;
    // A bare ? takes the number after the highest seen so far: ?, ?5, ? gives $1, $5, $6.
    QTest::newRow("bare parameters follow the highest") << u"VALUES (?, ?5, ?)"_s << u"VALUES ($1, $5, $6)"_s;
    // Question marks inside string literals, double-quoted names and line comments stay as they
    // are; only the final ?1 is translated.
    QTest::newRow("quoted text and names untouched")
        << u"SELECT '?1 LIKE it''s', \"we?ird\" FROM t -- ?2 like\nWHERE x = ?1"_s
        << u"SELECT '?1 LIKE it''s', \"we?ird\" FROM t -- ?2 like\nWHERE x = $1"_s;
    // The first listed column, ScheduleRow, becomes the ON CONFLICT target, and the remaining
    // column is updated from EXCLUDED.
    QTest::newRow("insert or replace: the first column is the key")
        << u"INSERT OR REPLACE INTO ScheduleWritten (ScheduleRow, WrittenOn) SELECT rowid, ?2 FROM "
           u"RepaymentSchedule WHERE rowid > ?1"_s
        << u"INSERT INTO ScheduleWritten (ScheduleRow, WrittenOn) SELECT rowid, $2 FROM RepaymentSchedule "
           u"WHERE rowid > $1 ON CONFLICT (ScheduleRow) DO UPDATE SET WrittenOn = EXCLUDED.WrittenOn"_s;
    QTest::newRow("insert or ignore") << u"insert or ignore into Seen (Mobile) values (?1);"_s
                                      << u"insert into Seen (Mobile) values ($1) ON CONFLICT DO NOTHING"_s;
    // IS and IS NOT against a value become IS [NOT] DISTINCT FROM, while IS NULL and IS NOT NULL
    // stay. The double blank before 'No' is part of the expected text.
    QTest::newRow("is compares any two values")
        << u"WHERE Status IS NOT 'No' AND a IS ?1 AND b IS NULL AND c IS NOT NULL"_s
        << u"WHERE Status IS DISTINCT FROM  'No' AND a IS NOT DISTINCT FROM $1 AND b IS NULL AND c IS NOT NULL"_s;
    // Ascending keys get NULLS FIRST and descending keys NULLS LAST, as the file places NULLs
    // lowest. NOCASE becomes translate of A to Z under the C collation, folding only ASCII letters
    // as the file does.
    QTest::newRow("the file's order")
        << u"SELECT a FROM t WHERE b IN (SELECT b FROM u ORDER BY c DESC LIMIT 1) ORDER BY Name COLLATE NOCASE DESC, rowid"_s
        << u"SELECT a FROM t WHERE b IN (SELECT b FROM u ORDER BY c DESC NULLS LAST LIMIT 1) ORDER BY "
           u"translate(Name, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') COLLATE \"C\" DESC "
           u"NULLS "
           u"LAST, rowid NULLS FIRST"_s;
    // The file's write lock request becomes a plain BEGIN, trailing blank included.
    QTest::newRow("a write begins") << u"BEGIN IMMEDIATE"_s << u"BEGIN "_s;
    QTest::newRow("temp schema and ifnull") << u"DELETE FROM temp.Late WHERE ifnull(x, '') = ''"_s
                                            << u"DELETE FROM pg_temp.Late WHERE COALESCE(x, '') = ''"_s;
    // INTEGER PRIMARY KEY becomes an identity column, so that inserts without Seq still get
    // numbers, and INTEGER becomes bigint.
    QTest::newRow("a temporary table numbers its key")
        << u"CREATE TEMP TABLE IF NOT EXISTS Late (Seq INTEGER PRIMARY KEY, Row INTEGER NOT NULL)"_s
        << u"CREATE TEMP TABLE IF NOT EXISTS Late (Seq bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
           u"Row bigint NOT NULL)"_s;
    // LIKE becomes ILIKE whatever its letter case, since the file's LIKE ignores case.
    QTest::newRow("like ignores letter case") << u"WHERE Name LIKE ?1 AND Note NOT like '%x%'"_s
                                              << u"WHERE Name ILIKE $1 AND Note NOT ILIKE '%x%'"_s;
    // Only a CAST to INTEGER becomes dorudi_integer; the next row shows that other casts are kept.
    QTest::newRow("whole number of a difference")
        << u"CAST(julianday(?3) - julianday(i.DueDate) - ?4 AS INTEGER)"_s
        << u"dorudi_integer(julianday($3) - julianday(i.DueDate) - $4)"_s;
    QTest::newRow("other casts kept") << u"CAST(a AS TEXT)"_s << u"CAST(a AS TEXT)"_s;
    // MAX and min with two arguments become dorudi_greatest and dorudi_least, while one-argument
    // MAX(rowid) stays an aggregate.
    QTest::newRow("max of two values, max of a column")
        << u"SELECT MAX(substr(a, 1, 10), COALESCE(b, '')), MAX(rowid), min(?1, c) FROM t"_s
        << u"SELECT dorudi_greatest(substr(a, 1, 10), COALESCE(b, '')), MAX(rowid), dorudi_least($1, c) FROM t"_s;
}

void TestServer::statementsForTheServer() {
    QFETCH(QString, file);
    QFETCH(QString, server);
    // This only translates text; no engine is involved.
    QCOMPARE(sqldialect::forServer(file), server);
}

// The same statements, written once for the file, run on both engines with the values
// written here: case-blind search, count and order, amounts summed, a key replaced, days
// between dates, the greater of two values with a NULL.
void TestServer::sameStatementsOnBothEngines() {
    using namespace Qt::Literals::StringLiterals;
    BothEngines e;
    QVERIFY2(e.problem.isEmpty(), qPrintable(e.problem));
    Database* file = e.file.get();
    Database* server = e.server.get();

    // Rent and DueDate are TEXT on both engines, so paise and julianday below work on the stored
    // text.
    const QString tables = u"CREATE TABLE Sched (RoomNo TEXT, Rent TEXT, DueDate TEXT, Status TEXT);"
                           u"CREATE TABLE KV (Id INTEGER PRIMARY KEY, V TEXT);"_s;
    QVERIFY(file->execScript(tables));
    QVERIFY(server->execScript(tables));
    const QString insert = u"INSERT INTO Sched (RoomNo, Rent, DueDate, Status) VALUES (?1, ?2, ?3, ?4)"_s;
    // The rooms '101 A' and '101 a' differ only in case. Rents have a leading blank, no number
    // ('Rs 90') and three decimals, and Status varies in case.
    const QStringList rows[] = {{u"101 A"_s, u"4500"_s, u"2027-01-01"_s, u"Yes"_s},
                                {u"101 a"_s, u"4500.50"_s, u"2027-02-01"_s, u"yes"_s},
                                {u"101 B"_s, u" 300"_s, u"2027-01-31"_s, u"Yes"_s},
                                {u"102 A"_s, u"Rs 90"_s, u"2027-03-01"_s, u"No"_s},
                                {u"100 z"_s, u"12.345"_s, u"2026-12-01"_s, u"YES"_s}};
    for (const QStringList& r : rows)
        for (Database* db : {file, server})
            QVERIFY(db->run(insert, {r.at(0), r.at(1), r.at(2), r.at(3)}));

    const struct {
        // In the ordering case, 101 A and 101 a tie when case is ignored, and Rent '4500' sorts
        // before '4500.50'. The day case is 2027-03-02 minus 2027-01-31, which is 30 days.
        QString sql;
        // For the sum: Yes-status rows due in January 2027 are 101 A (450000) and 101 B (' 300',
        // 30000), giving 480000. 101 a falls in February and 100 z in 2026.
        QList<SqlValue> params;
        QString value; // the rows joined by "|"
    } cases[] = {
        {u"SELECT COUNT(*) FROM Sched WHERE RoomNo = ?1 COLLATE NOCASE AND Status = 'Yes' COLLATE NOCASE"_s,
         {u"101 A"_s},
         u"2"_s},
        {u"SELECT SUM(paise(Rent)) FROM Sched WHERE Status = ?1 COLLATE NOCASE AND DueDate BETWEEN ?2 AND ?3"_s,
         {u"YES"_s, u"2027-01-01"_s, u"2027-01-31"_s},
         u"480000"_s},
        {u"SELECT COUNT(*) FROM Sched WHERE RoomNo LIKE ?1"_s, {u"101 b%"_s}, u"1"_s},
        {u"SELECT COUNT(*) FROM Sched WHERE Status IS NOT 'No' AND ?1 IS NULL"_s, {SqlValue()}, u"4"_s},
        {u"SELECT RoomNo FROM Sched WHERE Status = 'yes' COLLATE NOCASE ORDER BY RoomNo COLLATE NOCASE, Rent"_s,
         {},
         u"100 z|101 A|101 a|101 B"_s},
        {u"SELECT CAST(julianday(?1) - julianday(DueDate) AS INTEGER) FROM Sched WHERE Rent = ?2"_s,
         {u"2027-03-02"_s, u" 300"_s},
         u"30"_s},
        {u"SELECT CAST(substr(DueDate, 6, 2) AS INTEGER) FROM Sched WHERE RoomNo = '100 z'"_s, {}, u"12"_s},
        // Toward zero, and a text's leading whole number: the server alone would round and refuse.
        {u"SELECT CAST(?1 AS INTEGER) + CAST(julianday('2027-01-05 18:00') - julianday('2027-01-05') AS INTEGER)"_s,
         {u"-7.9"_s},
         u"-7"_s},
        {u"SELECT COALESCE(MAX(DueDate, ?1), 'none') FROM Sched WHERE RoomNo = ?2"_s,
         {u"2027-01-15"_s, u"101 B"_s},
         u"2027-01-31"_s},
    };
    // Both engines must return the same expected text, so a case that passes on only one of them
    // still fails.
    for (const auto& c : cases)
        for (Database* db : {file, server})
            QCOMPARE(firstColumn(*db, c.sql, c.params), c.value);

    // A key written twice keeps one row, with the second value, on both.
    for (Database* db : {file, server}) {
        for (const QString& v : {u"first"_s, u"second"_s})
            QVERIFY(db->run(u"INSERT OR REPLACE INTO KV (Id, V) VALUES (1, ?1)"_s, {v}));
        // A count of 1 with the value 'second' shows that the replace overwrote the row rather
        // than adding one.
        QCOMPARE(firstColumn(*db, u"SELECT COUNT(*) || ' ' || MAX(V) FROM KV"_s), u"1 second"_s);
    }

    // Rows written are counted, rows read are not, on both.
    for (Database* db : {file, server}) {
        // Status = 'Yes' is compared with case here, so only 101 A and 101 B match, and changes()
        // must be 2.
        QVERIFY(db->run(u"UPDATE Sched SET Status = Status WHERE Status = 'Yes'"_s));
        // Four separators mean five rows read. This read comes between the UPDATE and changes(),
        // which must still report only the written rows.
        QCOMPARE(firstColumn(*db, u"SELECT RoomNo FROM Sched"_s).count(u'|'), 4);
        QCOMPARE(db->changes(), 2);
    }

    // A statement refused inside a write leaves the write usable, on both.
    for (Database* db : {file, server}) {
        // The refused SELECT falls between the start of the transaction and its insert. The insert
        // and the commit must still succeed, and the row must read back afterwards.
        Transaction tx(*db);
        QVERIFY(!db->run(u"SELECT * FROM NoSuchTable"_s));
        QVERIFY(db->run(u"INSERT INTO KV (Id, V) VALUES (2, 'kept')"_s));
        QVERIFY(tx.commit());
        QCOMPARE(firstColumn(*db, u"SELECT V FROM KV WHERE Id = 2"_s), u"kept"_s);
    }
}

// The house's tables, their columns in order and its indexes, as a new file has them, made on
// the server (twice: the script is safe to run again); each table numbers its own rows.
void TestServer::theSameHouseOnTheServer() {
    using namespace Qt::Literals::StringLiterals;
    BothEngines e;
    QVERIFY2(e.problem.isEmpty(), qPrintable(e.problem));
    Database* file = e.file.get();
    // Each of the two runs must succeed, and the checks below see the result of both.
    for (int run = 0; run < 2; ++run) {
        const Status made = e.server->execScript(schema::serverScript());
        QVERIFY2(made, qPrintable(made.error()));
    }

    const auto fileNames = [&](const QString& sql) {
        QStringList names;
        Statement st = file->prepare(sql);
        while (st.next())
            names << st.text(0).toLower();
        names.sort();
        return names;
    };
    const auto serverNames = [&](const QString& sql, const QList<SqlValue>& params = {}) {
        return firstColumn(*e.server, sql, params).split(QLatin1Char('|'));
    };
    QStringList tables = fileNames(u"SELECT name FROM sqlite_master WHERE type = 'table'"_s);
    QCOMPARE(tables.size(), 24); // the eleven, and the thirteen later versions added
    // The server's SchemaVersion table is left out of the table comparison and checked separately
    // below.
    QStringList onServer =
        serverNames(u"SELECT lower(table_name) FROM information_schema.tables WHERE "
                    u"table_schema = 'public' AND table_name <> 'schemaversion' ORDER BY 1"_s);
    QCOMPARE(onServer, tables);
    // The server's primary-key indexes (*_pkey) are excluded, and on the file side only indexes
    // with SQL text count, which leaves out those SQLite makes for itself.
    QCOMPARE(
        serverNames(u"SELECT lower(indexname) FROM pg_indexes WHERE schemaname = 'public' AND indexname NOT "
                    u"LIKE '%\\_pkey' ORDER BY 1"_s),
        fileNames(u"SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"_s));
    // On the server each table begins with rowid, followed by the schema's columns in order,
    // lower-cased.
    for (const QString& t : schema::tableNames()) {
        QStringList expected{u"rowid"_s};
        for (const QString& c : schema::columns(t))
            expected << c.toLower();
        QCOMPARE(serverNames(u"SELECT column_name FROM information_schema.columns WHERE table_name = ?1 "
                             u"ORDER BY ordinal_position"_s,
                             {t.toLower()}),
                 expected);
    }
    QCOMPARE(serverNames(u"SELECT Version FROM SchemaVersion"_s),
             QStringList{QString::number(schema::kVersion)});
    // RETURNING gives 1 and 2, so the table's rowid numbers from 1 on the server.
    QCOMPARE(
        serverNames(u"INSERT INTO RepaymentSchedule (RoomNo) VALUES ('101 A'), ('101 B') RETURNING rowid"_s),
        (QStringList{u"1"_s, u"2"_s}));
}

// `dorudi init --server`, run as the operator runs it: the house made on an empty database, left
// as it is the second time, refused over another house or another program's tables; the
// password never printed.
void TestServer::initMakesTheHouseOnlyOnce() {
    using namespace Qt::Literals::StringLiterals;
    const QByteArray password = "init-Pass 7";
    PgCluster cluster(password);
    QVERIFY2(cluster.ok(), qPrintable(cluster.problem()));
    const AppConfig::Server s = cluster.settings(password);
    // Writes the cluster's settings into a home with the database name changed; s itself is left
    // as it is.
    const auto point = [&](const TempHome& h, const QString& database) {
        AppConfig::Server there = s;
        there.database = database;
        h.pointAt(there);
    };
    // Runs the built program as a separate process, as an operator would, with --home and
    // --server.
    const auto init = [](const TempHome& h) {
        return program({u"init"_s, u"--home"_s, h.home(), u"--server"_s});
    };

    // A home whose settings have no [Server] section gets exit code 2.
    TempHome unset;
    Run r = init(unset);
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(u"names no server: write its [Server] section first"_s), qPrintable(r.err));

    // Pointed at the empty postgres database, the first init makes the tables and the second
    // reports the house already there, both with exit code 0.
    TempHome h;
    point(h, u"postgres"_s);
    r = init(h);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.out, u"The house's tables are made on dorudi@%1:5432/postgres\n"_s.arg(s.host));
    r = init(h);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.out, u"The server already holds this house: dorudi@%1:5432/postgres\n"_s.arg(s.host));

    auto server = Database::openServer(s);
    QVERIFY(server.ok());
    // Once PGDetails holds a named house, init exits with 1 and quotes that name.
    QVERIFY((*server)->run(u"INSERT INTO PGDetails (PGName) VALUES ('Lotus Gents PG')"_s));
    r = init(h);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith(
                 u"The server's database already holds another house (\"Lotus Gents PG\"); nothing was "
                 u"changed."_s),
             qPrintable(r.err));

    // The second database holds only an unrelated table. The table count below shows that the
    // refused init added nothing there.
    QVERIFY((*server)->execScript(u"CREATE DATABASE other"_s));
    AppConfig::Server otherDb = s;
    otherDb.database = u"other"_s;
    auto other = Database::openServer(otherDb);
    QVERIFY(other.ok());
    QVERIFY((*other)->run(u"CREATE TABLE accounts (id int)"_s));
    TempHome elsewhere;
    point(elsewhere, u"other"_s);
    r = init(elsewhere);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith(u"The server's database is not empty (it holds accounts)"_s),
             qPrintable(r.err));
    QCOMPARE(firstColumn(**other,
                         u"SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'"_s),
             u"1"_s);
    QVERIFY(!(r.out + r.err).contains(QString::fromUtf8(password)));
}

// `dorudi migrate`, run as the operator runs it: every table arrives row for row (awkward texts,
// NULLs and a gap in the row ids kept), the settings switch to the server, new rows are numbered
// after the copied ones; a second migrate, or one into a server that holds rows, changes nothing.
void TestServer::migrateCopiesTheHouseWhole() {
    using namespace Qt::Literals::StringLiterals;
    const QByteArray password = "migrate-Pass 9";
    PgCluster cluster(password);
    QVERIFY2(cluster.ok(), qPrintable(cluster.problem()));
    AppConfig::Server s = cluster.settings(password);
    auto admin = Database::openServer(s);
    QVERIFY(admin.ok());
    // The house moves into a new database, moved, created through a connection to the default one;
    // s then names moved for the home.
    QVERIFY((*admin)->execScript(u"CREATE DATABASE moved"_s));
    s.database = u"moved"_s;
    const auto migrate = [](const TempHome& h) { return program({u"migrate"_s, u"--home"_s, h.home()}); };

    TempHome h;
    {
        // The inner block ends this connection's lifetime before the separate migrate process
        // runs.
        auto file = h.open();
        // These get rowids 1 to 4. The tab, the backslash with a newline, the quote with
        // Devanagari text and the NULL rent must all arrive unchanged.
        for (const auto& [name, rent] : {std::pair{u"Ravi\tKumar"_s, u"4500"_s},
                                         {u"gone"_s, u"1"_s},
                                         {u"back\\slash\nline"_s, u"12.5"_s},
                                         {u"O'Brien \u0930\u0935\u093f"_s, QString()}})
            QVERIFY(file->run(
                u"INSERT INTO RepaymentSchedule (RoomNo, StudentName, Rent, Status) VALUES ('101 A', ?1, ?2, 'Yes')"_s,
                {name, rent}));
        // Deleting 'gone' (rowid 2) and adding Asha (rowid 5) leaves rowids 1, 3, 4 and 5.
        QVERIFY(file->run(u"DELETE FROM RepaymentSchedule WHERE StudentName = 'gone'"_s));
        QVERIFY(file->run(
            u"INSERT INTO RepaymentSchedule (RoomNo, StudentName, Rent) VALUES ('101 B', 'Asha', '300')"_s));
        QVERIFY(file->run(
            u"INSERT INTO Reciepts (RoomNo, Amount, Active, SerialNumber) VALUES ('101 A', '4512.5', 'Yes', 7)"_s));
    }
    h.pointAt(s);
    Run r = migrate(h);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Schedule total: 4500 + 12.5 + 300 = 4812.50, with the NULL rent adding nothing. The receipt
    // totals 4512.5.
    QVERIFY2(
        r.out.contains(u"the schedule's Rs. 4,812.50 and the receipts' Rs. 4,512.50 checked on both sides"_s),
        qPrintable(r.out));
    QVERIFY(!(r.out + r.err).contains(QString::fromUtf8(password)));
    QVERIFY(h.config().server.holdsHouse());

    // With inUse turned off, openDatabase opens the file; the unchanged config opens the server.
    AppConfig fileOnly = h.config();
    fileOnly.server.inUse = false;
    auto file = installation::openDatabase(fileOnly);
    auto server = installation::openDatabase(h.config());
    QVERIFY2(file.ok() && server.ok(), qPrintable(file ? server.error() : file.error()));
    QVERIFY(!(*file)->onServer() && (*server)->onServer());
    // Each row is its rowid and then the schema's columns joined by '|'. A null utf8 pointer is
    // written as <null>, so NULL and empty text stay distinct.
    const auto rows = [](Database& db, const QString& table) {
        QStringList out;
        const QStringList columns = schema::columns(table);
        Statement st =
            db.prepare(u"SELECT rowid, %1 FROM %2 ORDER BY rowid"_s.arg(columns.join(u", "_s), table));
        while (st.next()) {
            QStringList row;
            // The bound is <= because column 0 is rowid and the schema's columns follow it.
            for (int c = 0; c <= columns.size(); ++c)
                row << (st.utf8(c).data() ? st.text(c) : u"<null>"_s);
            out << row.join(u'|');
        }
        return st.ok() ? out : QStringList{st.error()};
    };
    for (const QString& t : schema::tableNames())
        QCOMPARE(rows(**server, t), rows(**file, t));
    QCOMPARE(rows(**server, u"RepaymentSchedule"_s).value(3).section(u'|', 0, 0), u"5"_s); // the gap kept
    QVERIFY((*server)->run(u"INSERT INTO RepaymentSchedule (RoomNo, Rent) VALUES ('101 C', '10')"_s));
    // A new row gets 6, one past the highest copied rowid, so server numbering continues after the
    // copied rows.
    QCOMPARE((*server)->lastInsertRowId(), 6);

    // Again: the settings already name the server.
    r = migrate(h);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith(u"The house is already on the server"_s), qPrintable(r.err));

    // Another desk's file into the server that now holds rows: refused, nothing changed anywhere.
    TempHome other;
    other.pointAt(s);
    // The settings file is read as raw bytes before the refused migrate, so the check afterwards
    // proves not a byte changed.
    const QByteArray settingsBefore = [&] {
        QFile f(AppConfig::settingsPath(other.home()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    r = migrate(other);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(u"already holds rows"_s), qPrintable(r.err));
    QVERIFY(!other.config().server.inUse);
    // Five rows: the four copied (rowids 1, 3, 4, 5) and 101 C. The other desk's migrate added
    // none.
    QCOMPARE(*(*server)->scalar(u"SELECT count(*) FROM RepaymentSchedule"_s), u"5"_s);
    QFile settingsAfter(AppConfig::settingsPath(other.home()));
    QVERIFY(settingsAfter.open(QIODevice::ReadOnly));
    QCOMPARE(settingsAfter.readAll(), settingsBefore);
}

void TestServer::twoDesksNumberReceiptsApart_data() {
    QTest::addColumn<bool>("onServer");
    QTest::newRow("file") << false;
    QTest::newRow("server") << true;
}

// Two desks, each with its own connection, save 60 receipts at the same moment: every save is
// kept, and the numbers run from the start number on with no number twice and none skipped.
void TestServer::twoDesksNumberReceiptsApart() {
    using namespace Qt::Literals::StringLiterals;
    QFETCH(bool, onServer);
    const QByteArray password = "desks-Pass 3";
    // Created only for the server row; the file row never starts a cluster.
    std::unique_ptr<PgCluster> cluster;
    TempHome h;
    if (onServer) {
        cluster = std::make_unique<PgCluster>(password);
        QVERIFY2(cluster->ok(), qPrintable(cluster->problem()));
        AppConfig::Server s = cluster->settings(password);
        QVERIFY((*Database::openServer(s))->execScript(u"CREATE DATABASE desks"_s));
        s.database = u"desks"_s;
        h.pointAt(s);
        // Moves the fresh house into desks and switches h's settings to the server, so h.open()
        // below returns server connections.
        const auto moved = installation::migrateToServer(h.config());
        QVERIFY2(moved.ok(), qPrintable(moved.ok() ? QString() : moved.error()));
    }
    constexpr int kEach = 60;
    // Two separate connections from the same home, one for each thread.
    std::unique_ptr<Database> desks[2] = {h.open(), h.open()};
    QCOMPARE(desks[1]->onServer(), onServer);
    // Each thread appends only to its own slot, chosen by d.
    QStringList failures[2];
    std::thread runs[2];
    for (int d = 0; d < 2; ++d)
        runs[d] = std::thread([&, d] {
            for (int i = 0; i < kEach; ++i) {
                ReceiptEntry e;
                e.bedKey = u"101 A"_s;
                // The amount 100 + d records which desk saved the receipt, and it is read back
                // below.
                e.amount = QString::number(100 + d);
                e.paymentDate = QDate(2026, 12, 10);
                e.name = u"ASHA RAO"_s;
                // The start number is "100", and the checks below expect serial numbers 101
                // through 220 for the 120 saves.
                const auto saved = receipts::save(*desks[d], e, u"100"_s, QDate(2026, 12, 13));
                if (!saved)
                    failures[d] << saved.error();
            }
        });
    for (std::thread& t : runs)
        t.join();
    QVERIFY2(failures[0].isEmpty() && failures[1].isEmpty(),
             qPrintable((failures[0] + failures[1]).join(u'\n')));
    Statement st = desks[0]->prepare(u"SELECT SerialNumber, Amount FROM Reciepts ORDER BY SerialNumber"_s);
    QList<qint64> numbers;
    int fromEach[2] = {0, 0};
    while (st.next()) {
        numbers << st.integer(0);
        // The amount minus 100 gives the desk index, 0 or 1.
        ++fromEach[st.integer(1) - 100];
    }
    QVERIFY2(st.ok(), qPrintable(st.error()));
    QCOMPARE(numbers.size(), 2 * kEach);
    // The numbers are read in order and each must equal 101 + i, so any repeated or skipped number
    // fails.
    for (qsizetype i = 0; i < numbers.size(); ++i)
        QCOMPARE(numbers.at(i), 101 + i);
    QCOMPARE(fromEach[0], kEach);
    QCOMPARE(fromEach[1], kEach);
}

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
