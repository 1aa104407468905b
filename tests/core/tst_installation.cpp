#include "core/AppConfig.h"
#include "core/Database.h"
#include "core/FileStage.h"
#include "core/Installation.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace dorudi;

namespace {
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
QStringList lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}
} // namespace

class TestInstallation : public QObject {
    Q_OBJECT
private slots:
    void readDataPath_data();
    void readDataPath();
    void unreadableSettingsIsAnError();
    void everyBrokenSettingsFailsToOpen_data();
    void everyBrokenSettingsFailsToOpen();
    void foldersAndKeyFilesAcrossTwoStarts();
    void initRefusesAnExistingInstallation();
    void initInUnwritableFolderLeavesNothing();
    void settingsDefaultsAndOverrides();
    void safeFileNames_data();
    void safeFileNames();
    void stagedFilesMoveOnlyWithTheCommit();
};

void TestInstallation::readDataPath_data() {
    QTest::addColumn<QByteArray>("ini");  // empty: no Settings.ini at all
    QTest::addColumn<QString>("expected"); // "<self>" stands for the settings file's own path
    const QString longPath = QStringLiteral("/srv/houses/a-rather-long-folder-name-for-the-house/data/tvn.mdb");
    QTest::newRow("plain") << QByteArray("[Options]\r\nDataPath=/data/tvn.mdb\r\n") << "/data/tvn.mdb";
    QTest::newRow("long path is used whole") << ("[Options]\nDataPath=" + longPath.toUtf8() + "\n") << longPath;
    QTest::newRow("quoted, other case") << QByteArray("[options]\ndatapath = \"/d/tvn.mdb\"\n") << "/d/tvn.mdb";
    QTest::newRow("present but empty") << QByteArray("[Options]\nDataPath=\n") << "NOTHING";
    QTest::newRow("key absent") << QByteArray("[Options]\nOther=1\n") << "<self>";
    QTest::newRow("key in another section") << QByteArray("[Other]\nDataPath=/x\n") << "<self>";
    QTest::newRow("garbled") << QByteArray("\x01\x02garbage[[[\n=\n") << "<self>";
    QTest::newRow("no file") << QByteArray() << "<self>";
}

void TestInstallation::readDataPath() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    if (!ini.isEmpty())
        writeFile(AppConfig::settingsPath(dir.path()), ini);
    if (expected == QLatin1String("<self>"))
        expected = AppConfig::settingsPath(dir.path());
    auto path = AppConfig::readDataPath(dir.path());
    QVERIFY(path.ok());
    QCOMPARE(*path, expected);
}

void TestInstallation::unreadableSettingsIsAnError() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Settings.ini"))); // a folder where the file should be
    auto path = AppConfig::readDataPath(dir.path());
    QVERIFY(!path.ok());
    QVERIFY(path.error().contains(QLatin1String("Settings.ini")));
}

void TestInstallation::everyBrokenSettingsFailsToOpen_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::newRow("no file") << QByteArray();
    QTest::newRow("empty value") << QByteArray("[Options]\nDataPath=\n");
    QTest::newRow("wrong path") << QByteArray("[Options]\nDataPath=/nowhere/tvn.mdb\n");
    QTest::newRow("wrong password") << QByteArray("[Options]\nDataPath=@DB@\nDatabasePassword=guess\n");
    QTest::newRow("not a database") << QByteArray("[Options]\nDataPath=@SELF@\n");
}

void TestInstallation::everyBrokenSettingsFailsToOpen() {
    QFETCH(QByteArray, ini);
    TempHome h;
    const QString db = h.config().dataPath;
    QFile::remove(AppConfig::settingsPath(h.home()));
    ini.replace("@DB@", db.toUtf8()).replace("@SELF@", AppConfig::settingsPath(h.home()).toUtf8());
    if (!ini.isEmpty())
        writeFile(AppConfig::settingsPath(h.home()), ini);
    auto config = AppConfig::load(h.home());
    QVERIFY(config.ok());
    auto opened = installation::openDatabase(*config);
    QVERIFY(!opened.ok());
    QVERIFY(!opened.error().isEmpty());
}

void TestInstallation::foldersAndKeyFilesAcrossTwoStarts() {
    QTemporaryDir dir;
    QVERIFY(installation::prepareHome(dir.path()));
    for (const QString& f : installation::workingFolders())
        QVERIFY2(QFileInfo(dir.filePath(f)).isDir(), qPrintable(f));
    QCOMPARE(installation::workingFolders().first(), QStringLiteral("Backup"));
    QCOMPARE(installation::workingFolders().last(), QStringLiteral("Documents/Expo"));
    QVERIFY(installation::prepareHome(dir.path()));
    QCOMPARE(lines(dir.filePath(QStringLiteral("Documents/EncKey.kvq"))),
             QStringList({QStringLiteral("580246135"), QStringLiteral("580246135")}));
    QCOMPARE(lines(dir.filePath(QStringLiteral("Documents/EncList.kvq"))),
             QStringList({QStringLiteral("TVN"), QStringLiteral("TVN")}));
}

void TestInstallation::initRefusesAnExistingInstallation() {
    TempHome h;
    QFile db(h.config().dataPath);
    const qint64 size = db.size();
    const Status again = installation::initialise(h.home());
    QVERIFY(!again.ok());
    QVERIFY(again.error().contains(QLatin1String("already")));
    QCOMPARE(QFile(h.config().dataPath).size(), size);

    // A database without its Settings.ini is also left alone.
    QFile::remove(AppConfig::settingsPath(h.home()));
    QVERIFY(!installation::initialise(h.home()).ok());
    QVERIFY(!QFile::exists(AppConfig::settingsPath(h.home())));
}

void TestInstallation::initInUnwritableFolderLeavesNothing() {
    if (geteuid() == 0)
        QSKIP("root writes into read-only folders");
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    QVERIFY(!installation::initialise(dir.path()).ok());
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestInstallation::settingsDefaultsAndOverrides() {
    QTemporaryDir dir;
    writeFile(AppConfig::settingsPath(dir.path()),
              "[Options]\nDataPath=/d/tvn.mdb\nDocumentKey=73\nDefaultUserName=desk\n");
    auto c = AppConfig::load(dir.path());
    QVERIFY(c.ok());
    QCOMPARE(c->documentKey, QStringLiteral("73"));
    QCOMPARE(c->defaultUserName, QStringLiteral("desk"));
    QCOMPARE(c->defaultPassword, QStringLiteral("quorm"));
    QCOMPARE(c->databasePassword, QByteArray("mendolux"));
}

void TestInstallation::safeFileNames_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << "101" << "101";
    QTest::newRow("slash") << "12/B" << "12_B";
    QTest::newRow("climbing out") << "../../etc/passwd" << ".._.._etc_passwd";
    QTest::newRow("dot dot") << ".." << "__";
    QTest::newRow("empty") << "" << "_";
    QTest::newRow("backslash") << "a\\b" << "a_b";
}

void TestInstallation::safeFileNames() {
    QFETCH(QString, typed);
    QFETCH(QString, safe);
    QCOMPARE(installation::safeFileName(typed), safe);
}

void TestInstallation::stagedFilesMoveOnlyWithTheCommit() {
    TempHome h;
    auto db = h.open();
    const QString folder = h.dir.filePath(QStringLiteral("Documents"));
    writeFile(folder + QStringLiteral("/kept.png"), "old");
    auto listing = [&] { return QDir(folder).entryList({QStringLiteral("*.png"), QStringLiteral(".*-*")}, QDir::Files | QDir::Hidden, QDir::Name); };
    // A commit that fails: a deferred constraint is broken inside the transaction.
    QVERIFY(db->execScript(QStringLiteral("PRAGMA foreign_keys = ON; CREATE TABLE p (id INTEGER PRIMARY KEY); "
                                          "CREATE TABLE c (pid INTEGER REFERENCES p (id) DEFERRABLE INITIALLY DEFERRED);")));
    {
        FileStage stage(folder);
        for (int key : {0, 1}) {
            auto path = stage.reserve(key);
            QVERIFY(path.ok());
            writeFile(*path, key ? "new b" : "new kept");
        }
        {
            Transaction tx(*db);
            QVERIFY(db->run(QStringLiteral("INSERT INTO c (pid) VALUES (5)")));
            QVERIFY(!stage.placeAndCommit({{0, QStringLiteral("kept.png")}, {1, QStringLiteral("b.png")}}, tx).ok());
        }
        QCOMPARE(readBytes(folder + QStringLiteral("/kept.png")), QByteArray("old"));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/b.png")));
        QCOMPARE(listing().size(), 3); // the old file and the two staged ones, ready for another try
        Transaction tx(*db);
        QVERIFY(stage.placeAndCommit({{0, QStringLiteral("kept.png")}, {1, QStringLiteral("b.png")}}, tx));
        QCOMPARE(readBytes(folder + QStringLiteral("/kept.png")), QByteArray("new kept"));
        QCOMPARE(readBytes(folder + QStringLiteral("/b.png")), QByteArray("new b"));
        QVERIFY(!stage.has(0));
        auto left = stage.reserve(2);
        QVERIFY(left.ok());
    }
    // Nothing staged or set aside is left behind.
    QCOMPARE(listing(), (QStringList{QStringLiteral("b.png"), QStringLiteral("kept.png")}));
    QCOMPARE(firstFreeFileName(QStringLiteral("a/b"), QStringLiteral(".png"),
                               [](const QString& n) { return n == QLatin1String("a_b.png") || n == QLatin1String("a_b-2.png"); }),
             QStringLiteral("a_b-3.png"));
}

QTEST_GUILESS_MAIN(TestInstallation)
#include "tst_installation.moc"
