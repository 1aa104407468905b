/*
 * Tests how a house's folder is set up, read and opened, using temporary folders and TempHome
 * houses. It reads DataPath from Settings.ini and refuses missing, empty, foreign, damaged or
 * self-naming targets in fixed wording. Refusals must leave the folder untouched, and only
 * initialise may create tables. Other cases check private file and folder modes, working folders
 * and key files across repeated starts, and staged files that move only with a committed
 * transaction. Sweeping of leftover work files by age, name, place and lock is checked, along with
 * opening the database ahead of the login and the WorkerThread job queue.
 */
#include "core/AppConfig.h"
#include "core/Credentials.h"
#include "core/Database.h"
#include "core/FileStage.h"
#include "core/Files.h"
#include "core/HouseLock.h"
#include "core/HouseSettings.h"
#include "core/Installation.h"
#include "core/Schema.h"
#include "core/WorkerThread.h"
#include "rooms/Rooms.h"
#include "safety/ContainerFile.h"
#include "support/FolderSnapshot.h"
#include "support/TempHome.h"
#include "tenants/Admission.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

using namespace dorudi;

namespace {
// The folders every installation works in, parents before what they hold.
const QStringList kWorkingFolders = {QStringLiteral("Backup"),
                                     QStringLiteral("RoomImage"),
                                     QStringLiteral("Documents"),
                                     QStringLiteral("Documents/Receipts"),
                                     QStringLiteral("Documents/Applications"),
                                     QStringLiteral("Documents/Settlements"),
                                     QStringLiteral("Documents/Expo")};

// QVERIFY inside a void helper returns from the helper only: a failed open records a failure, and
// the calling test carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
// A file that cannot be opened reads as empty, the same as a file with no bytes.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// The mask keeps the permission bits, including setuid, setgid and sticky, so tests compare
// against octal such as 0600. A path that cannot be examined gives -1, which matches no expected
// mode.
int mode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}
// Writes fixed bytes, decoded from the Base64 text, for the steps that take a picture file.
void writePicture(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="));
}
} // namespace

// QTEST_GUILESS_MAIN runs each private slot in declaration order, once per data row where a _data
// twin exists.
class TestInstallation : public QObject {
    Q_OBJECT
private slots:
    void readDataPath_data();
    void readDataPath();
    void unreadableSettingsIsAnError();
    void everyBrokenSettingsFailsToOpen_data();
    void everyBrokenSettingsFailsToOpen();
    void onlyInitMakesTables_data();
    void onlyInitMakesTables();
    void damagedDatabaseIsRefused();
    void unstampedDatabaseWithTablesIsMigrated();
    void everyFileTheHouseWritesIsPrivate();
    void olderInstallationIsNarrowedAtStart();
    void foldersAndKeyFilesAcrossTwoStarts();
    void initRefusesAnExistingInstallation();
    void initInUnwritableFolderLeavesNothing();
    void settingsDefaultsAndOverrides();
    void safeFileNames_data();
    void safeFileNames();
    void stagedFilesMoveOnlyWithTheCommit();
    void leftoversOfAnInterruptedRunAreRemovedNextDay();
    void leftoversOfEachKind_data();
    void leftoversOfEachKind();
    void workFileOfAKilledRunGoesAtTheNextStart();
    void keyFilesGainOnlyWhatIsNew_data();
    void keyFilesGainOnlyWhatIsNew();
    void earlyOpeningAndWorkerThread();
};

void TestInstallation::readDataPath_data() {
    QTest::addColumn<QByteArray>("ini");   // empty: no Settings.ini at all
    QTest::addColumn<QString>("expected"); // the path read, or "!" and the start of the refusal
    const QString longPath =
        QStringLiteral("/srv/houses/a-rather-long-folder-name-for-the-house/data/tvn.mdb");
    // This row uses CRLF line ends, which the reader must accept just as it accepts plain ones.
    QTest::newRow("plain") << QByteArray("[Options]\r\nDataPath=/data/tvn.mdb\r\n") << "/data/tvn.mdb";
    QTest::newRow("long path is used whole")
        << ("[Options]\nDataPath=" + longPath.toUtf8() + "\n") << longPath;
    // Section and key names match regardless of case, blanks around = are dropped, and the double
    // quotes around the value are removed.
    QTest::newRow("quoted, other case")
        << QByteArray("[options]\ndatapath = \"/d/tvn.mdb\"\n") << "/d/tvn.mdb";
    // A relative path is resolved from the home folder. Through folders, data/../db/tvn.mdb is
    // cleaned to <home>/db/tvn.mdb.
    QTest::newRow("relative: from the home folder")
        << QByteArray("[Options]\nDataPath=tvn.mdb\n") << "<home>/tvn.mdb";
    QTest::newRow("relative, through folders")
        << QByteArray("[Options]\nDataPath=data/../db/tvn.mdb\n") << "<home>/db/tvn.mdb";
    // An empty value and a value of blanks alone both count as empty.
    QTest::newRow("present but empty")
        << QByteArray("[Options]\nDataPath=\n") << "!DataPath in Settings.ini (<self>) is empty. ";
    QTest::newRow("only blanks") << QByteArray("[Options]\nDataPath=   \n")
                                 << "!DataPath in Settings.ini (<self>) is empty. ";
    // A DataPath outside [Options], or a file too garbled to hold one, reads the same as a missing
    // key.
    QTest::newRow("key absent") << QByteArray("[Options]\nOther=1\n")
                                << "!Settings.ini (<self>) has no DataPath. ";
    QTest::newRow("key in another section")
        << QByteArray("[Other]\nDataPath=/x\n") << "!Settings.ini (<self>) has no DataPath. ";
    QTest::newRow("garbled") << QByteArray("\x01\x02garbage[[[\n=\n")
                             << "!Settings.ini (<self>) has no DataPath. ";
    QTest::newRow("no file") << QByteArray() << "!There is no Settings.ini in <home>. ";
    // The path is cleaned before it is compared, so a longer route that ends at the settings file
    // is refused too.
    QTest::newRow("the settings file") << QByteArray("[Options]\nDataPath=Settings.ini\n")
                                       << "!DataPath in Settings.ini (<self>) names Settings.ini itself. ";
    QTest::newRow("the settings file by a longer way")
        << QByteArray("[Options]\nDataPath=Documents/../Settings.ini\n")
        << "!DataPath in Settings.ini (<self>) names Settings.ini itself. ";
}

void TestInstallation::readDataPath() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // An empty ini column means no Settings.ini is written at all.
    if (!ini.isEmpty())
        writeFile(AppConfig::settingsPath(dir.path()), ini);
    // The placeholders become this run's real paths, so the expected text can be compared exactly.
    expected.replace(QStringLiteral("<self>"), AppConfig::settingsPath(dir.path()));
    expected.replace(QStringLiteral("<home>"), dir.path());
    auto path = AppConfig::readDataPath(dir.path());
    if (!expected.startsWith(QLatin1Char('!'))) {
        QVERIFY2(path.ok(), qPrintable(path.error()));
        QCOMPARE(*path, expected);
        return;
    }
    QVERIFY(!path.ok());
    // The message starts with the row's own reason and ends with the same closing sentence for
    // every refusal.
    QVERIFY2(path.error().startsWith(expected.mid(1)), qPrintable(path.error()));
    QVERIFY2(path.error().endsWith(QStringLiteral(
                 "DataPath in Settings.ini, section [Options], must name the house's database file.")),
             qPrintable(path.error()));
    // Every reading of the settings refuses the same way.
    auto config = AppConfig::load(dir.path());
    // AppConfig::load must give exactly the message readDataPath gave.
    QVERIFY(!config.ok());
    QCOMPARE(config.error(), path.error());
}

void TestInstallation::unreadableSettingsIsAnError() {
    QTemporaryDir dir;
    // A folder named Settings.ini sits where the file should be, so reading fails, and the message
    // must name the file.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Settings.ini"))); // a folder where the file should be
    auto path = AppConfig::readDataPath(dir.path());
    QVERIFY(!path.ok());
    QVERIFY(path.error().contains(QLatin1String("Settings.ini")));
}

void TestInstallation::everyBrokenSettingsFailsToOpen_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("readable");   // DataPath is read; the file it names is refused
    QTest::addColumn<QString>("refusal"); // how the message starts
    QTest::newRow("no file") << QByteArray() << false << "There is no Settings.ini in @HOME@. ";
    QTest::newRow("empty value") << QByteArray("[Options]\nDataPath=\n") << false
                                 << "DataPath in Settings.ini (@INI@) is empty. ";
    // readDataPath accepts any path. Here the refusal comes only when the file it names is opened.
    QTest::newRow("wrong path") << QByteArray("[Options]\nDataPath=/nowhere/tvn.mdb\n") << true
                                << "DataPath in Settings.ini names /nowhere/tvn.mdb, which does not exist.";
    // DatabasePassword sets the key used to open the file; a wrong one makes the house's own file
    // read as not a database of this house.
    QTest::newRow("wrong password")
        << QByteArray("[Options]\nDataPath=@DB@\nDatabasePassword=guess\n") << true
        << "DataPath in Settings.ini names @DB@, which is not a database of this house (";
    QTest::newRow("the settings file itself")
        << QByteArray("[Options]\nDataPath=@SELF@\n") << false
        << "DataPath in Settings.ini (@INI@) names Settings.ini itself. ";
}

void TestInstallation::everyBrokenSettingsFailsToOpen() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, readable);
    QFETCH(QString, refusal);
    TempHome h;
    const QString db = h.config().dataPath;
    const QString settings = AppConfig::settingsPath(h.home());
    // TempHome's own settings are removed first, so each row starts from its own ini or from none.
    QFile::remove(settings);
    // The same placeholders are filled in the ini and in the expected refusal, so both name this
    // run's paths.
    ini.replace("@DB@", db.toUtf8()).replace("@SELF@", settings.toUtf8());
    if (!ini.isEmpty())
        writeFile(settings, ini);
    refusal.replace(QStringLiteral("@HOME@"), h.home())
        .replace(QStringLiteral("@INI@"), settings)
        .replace(QStringLiteral("@DB@"), db);
    auto config = AppConfig::load(h.home());
    QCOMPARE(config.ok(), readable);
    if (!config.ok()) { // refused where DataPath is read
        QVERIFY2(config.error().startsWith(refusal), qPrintable(config.error()));
        return;
    }
    // openDatabase is only checked for a non-empty error; the exact wording is checked through
    // checkHouseDatabase.
    auto opened = installation::openDatabase(*config);
    QVERIFY(!opened.ok());
    QVERIFY(!opened.error().isEmpty());
    // The commands' check names the setting.
    const Status checked = installation::checkHouseDatabase(*config);
    QVERIFY(!checked.ok());
    QVERIFY2(checked.error().startsWith(refusal), qPrintable(checked.error()));
}

void TestInstallation::onlyInitMakesTables_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("refusal"); // how the message starts
    const QString notOurs =
        QStringLiteral("DataPath in Settings.ini names @DB@, which is not a database of this house: "
                       "it lacks the tables ");
    QTest::newRow("empty Settings.ini: refused where DataPath is read")
        << "empty settings"
        << "Settings.ini (@INI@) has no DataPath. ";
    QTest::newRow("empty tvn.mdb")
        << "empty database"
        << "DataPath in Settings.ini names @DB@, which is empty: it holds no database.";
    // The missing tables are listed by name, beginning with PGDetails when none of the eleven
    // exist. When only BDayDetails is gone, the list is that one name and a full stop.
    QTest::newRow("database without tables") << "no tables" << notOurs + QStringLiteral("PGDetails, ");
    QTest::newRow("database with other tables only")
        << "foreign tables" << notOurs + QStringLiteral("PGDetails, ");
    QTest::newRow("database lacking one table")
        << "one table dropped" << notOurs + QStringLiteral("BDayDetails.");
}

void TestInstallation::onlyInitMakesTables() {
    QFETCH(QString, damage);
    QFETCH(QString, refusal);
    TempHome h;
    const QString db = h.config().dataPath;
    refusal.replace(QStringLiteral("@DB@"), db)
        .replace(QStringLiteral("@INI@"), AppConfig::settingsPath(h.home()));
    const QByteArray key = AppConfig::kDefaultDatabasePassword.toUtf8();
    // Deletes the file and creates a new encrypted one with CreateNew, then runs the row's script
    // on it.
    auto remake = [&](const QString& script) {
        QFile::remove(db);
        auto fresh = Database::open(db, key, Database::OpenMode::CreateNew);
        QVERIFY(fresh.ok());
        QVERIFY((*fresh)->execScript(script));
    };
    if (damage == QLatin1String("empty settings"))
        writeFile(AppConfig::settingsPath(h.home()), {});
    if (damage == QLatin1String("empty database"))
        writeFile(db, {});
    if (damage == QLatin1String("no tables"))
        remake(QStringLiteral("CREATE TABLE x (a); DROP TABLE x; PRAGMA user_version = 0;"));
    if (damage == QLatin1String("foreign tables"))
        remake(QStringLiteral("CREATE TABLE Other (a); INSERT INTO Other VALUES (1);"));
    if (damage == QLatin1String("one table dropped"))
        QVERIFY(h.open()->execScript(QStringLiteral("DROP TABLE BDayDetails")));
    // Every file's state is recorded before the checks, so any write made while refusing would
    // show afterwards.
    const auto before = folderSnapshot(h.home());
    QTest::qWait(20); // a write would show in the times of change

    auto config = AppConfig::load(h.home());
    QCOMPARE(config.ok(), damage != QLatin1String("empty settings"));
    if (config.ok()) {
        auto opened = installation::openDatabase(*config);
        QVERIFY(!opened.ok());
        QVERIFY(!opened.error().isEmpty());
        const Status checked = installation::checkHouseDatabase(*config);
        QVERIFY2(checked.error().startsWith(refusal), qPrintable(checked.error()));
    } else {
        QVERIFY2(config.error().startsWith(refusal), qPrintable(config.error()));
    }
    // An unchanged snapshot shows that refusing created no table and touched no file; only
    // initialise makes tables.
    QCOMPARE(folderSnapshot(h.home()), before);
}

void TestInstallation::damagedDatabaseIsRefused() {
    TempHome h;
    const QString path = h.config().dataPath;
    {
        auto db = h.open();
        auto tx = db->transaction();
        Statement add = db->prepare(
            QStringLiteral("INSERT INTO RoomBasics (MasterRoomNo, RoomNo, Notes) VALUES (?1, ' A', ?2)"));
        QVERIFY(add.ok());
        // 2000 rows of 200 characters in one transaction spread over many pages, so the middle of
        // the file lies in row data.
        for (int i = 0; i < 2000; ++i) {
            add.reset();
            add.bindAll({QString::number(i), QString(200, QLatin1Char('n'))});
            QVERIFY(add.run());
        }
        QVERIFY(tx.commit());
    }
    {
        // A few bytes in the middle of the rows change, as a failing disk would leave them.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Sixteen bytes at the middle of the file are inverted bit by bit and written back in
        // place.
        const qint64 at = f.size() / 2;
        QVERIFY(f.seek(at));
        QByteArray bytes = f.read(16);
        for (char& c : bytes)
            c = static_cast<char>(~c);
        QVERIFY(f.seek(at));
        f.write(bytes);
    }
    const auto before = folderSnapshot(h.home());
    auto opened = installation::openDatabase(h.config());
    QVERIFY(!opened.ok());
    // The refusal must say the file is damaged, not merely that it cannot be opened.
    QVERIFY2(opened.error().contains(QLatin1String("damaged")), qPrintable(opened.error()));
    // Refusing a damaged file must not write to it or create any file beside it.
    QCOMPARE(folderSnapshot(h.home()), before);
}

void TestInstallation::unstampedDatabaseWithTablesIsMigrated() {
    TempHome h;
    {
        auto db = h.open();
        QVERIFY(db->run(QStringLiteral("INSERT INTO RoomBasics (MasterRoomNo) VALUES ('101')")));
        // Stamping 0 with the house's tables still present makes the next open treat the file as
        // an older database.
        QVERIFY(db->setUserVersion(0));
    }
    auto db = h.open();
    QCOMPARE(db->userVersion(), schema::kVersion);
    // The row survives the migration; MasterRoomNo was stored as the text 101, and toInt reads it
    // back as the number.
    QCOMPARE(db->scalar(QStringLiteral("SELECT MasterRoomNo FROM RoomBasics"))->toInt(), 101);
}

void TestInstallation::everyFileTheHouseWritesIsPrivate() {
    QTemporaryDir parent;
    const QString home = parent.filePath(QStringLiteral("house"));
    // The house is made under a temporary parent, so initialise creates the home folder itself.
    QVERIFY(installation::initialise(home));
    QVERIFY(installation::prepareHome(home));
    // The home and every working folder are 0700, and the files initialise writes are 0600.
    QCOMPARE(mode(home), 0700);
    for (const QString& folder : kWorkingFolders)
        QCOMPARE(mode(QDir(home).filePath(folder)), 0700);
    QCOMPARE(mode(AppConfig::settingsPath(home)), 0600);
    QCOMPARE(mode(QDir(home).filePath(QStringLiteral("tvn.mdb"))), 0600);
    QCOMPARE(mode(QDir(home).filePath(QStringLiteral("Documents/EncKey.kvq"))), 0600);
    QCOMPARE(mode(QDir(home).filePath(QStringLiteral("Documents/EncList.kvq"))), 0600);

    // Files written later: the login, a room photo, the logo, a document, a backup.
    const QString picture = parent.filePath(QStringLiteral("chosen.png"));
    writePicture(picture);
    // The chosen picture is made 0644 so that the final check can show the program only reads it.
    QVERIFY(QFile::setPermissions(picture, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                               QFile::ReadOther));
    // With empty values, checkLogin resets the login to the given defaults, which writes the file;
    // the file must then be 0600.
    CredentialFile login(QDir(home).filePath(QStringLiteral("twr.wst")), QStringLiteral("admin"),
                         QStringLiteral("quorm"));
    QCOMPARE(login.checkLogin({}, {}), CredentialFile::Outcome::ResetToDefaults);
    QCOMPARE(mode(login.path()), 0600);
    // Photos and documents wait in their folders until the save; they are private from the first byte.
    auto everyFileIsPrivate = [](const QString& folder) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
        if (files.isEmpty())
            return false;
        for (const QFileInfo& f : files)
            if (mode(f.filePath()) != 0600)
                return false;
        return true;
    };
    // RoomImage is removed so PhotoStage has to create the folder itself, and must create it 0700.
    QVERIFY(QDir(QDir(home).filePath(QStringLiteral("RoomImage"))).removeRecursively());
    rooms::PhotoStage photo(home);
    QVERIFY(photo.stage(picture));
    QCOMPARE(mode(QDir(home).filePath(QStringLiteral("RoomImage"))), 0700);
    QVERIFY(everyFileIsPrivate(QDir(home).filePath(QStringLiteral("RoomImage"))));
    // installLogo returns the logo's path relative to home.
    auto logo = settings::installLogo(home, picture, readBytes(picture));
    QVERIFY(logo.ok());
    QCOMPARE(mode(QDir(home).filePath(*logo)), 0600);
    // Documents is removed for the same reason, so DocumentStage must create it privately.
    QVERIFY(QDir(QDir(home).filePath(QStringLiteral("Documents"))).removeRecursively());
    admission::DocumentStage document(home);
    const Status attached =
        document.attach(AppConfig::kDefaultDocumentKey, QStringLiteral("00001"), 0, picture);
    QVERIFY2(attached.ok(), qPrintable(attached.error()));
    QCOMPARE(mode(QDir(home).filePath(QStringLiteral("Documents"))), 0700);
    QVERIFY(everyFileIsPrivate(QDir(home).filePath(QStringLiteral("Documents"))));
    const QString backup = QDir(home).filePath(QStringLiteral("Backup/20261213.tvn"));
    // The check passes when encodeFile's result tests false, and the backup it writes must be
    // 0600.
    QVERIFY(!he3::encodeFile(QDir(home).filePath(QStringLiteral("tvn.mdb")), backup));
    QCOMPARE(mode(backup), 0600);
    QCOMPARE(mode(picture), 0644); // the operator's own file is only read
}

void TestInstallation::olderInstallationIsNarrowedAtStart() {
    TempHome h;
    const QString db = h.config().dataPath;
    // An older house is set to 0755 for the folder and 0644 for the database and settings.
    QVERIFY(QFile::setPermissions(h.home(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                QFile::ExeOther));
    for (const QString& file : {db, AppConfig::settingsPath(h.home())})
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                QFile::ReadOther));
    QCOMPARE(mode(h.home()), 0755);
    // Opening still works with the wide modes; only prepareHome narrows them.
    QVERIFY(h.open());
    // prepareHome narrows the existing folder to 0700 and both files to 0600.
    QVERIFY(installation::prepareHome(h.home()));
    QCOMPARE(mode(h.home()), 0700);
    QCOMPARE(mode(db), 0600);
    QCOMPARE(mode(AppConfig::settingsPath(h.home())), 0600);
}

void TestInstallation::foldersAndKeyFilesAcrossTwoStarts() {
    QTemporaryDir dir;
    QVERIFY(installation::prepareHome(dir.path()));
    // workingFolders gives the same list in the same order, parents before the folders they hold.
    QCOMPARE(installation::workingFolders(), kWorkingFolders);
    // Those folders and no other.
    QStringList made;
    // Every subfolder, hidden ones included, is walked, so any extra folder would make the lists
    // differ.
    QDirIterator it(dir.path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        made << QDir(dir.path()).relativeFilePath(it.next());
    made.sort();
    QStringList expected = kWorkingFolders;
    expected.sort();
    QCOMPARE(made, expected);
    // A second start must not add a second key line to either file.
    QVERIFY(installation::prepareHome(dir.path()));
    // The second start finds its lines there and adds none.
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("Documents/EncKey.kvq"))), QByteArray("580246135\r\n"));
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("Documents/EncList.kvq"))), QByteArray("TVN\r\n"));
}

void TestInstallation::initRefusesAnExistingInstallation() {
    TempHome h;
    QFile db(h.config().dataPath);
    const qint64 size = db.size();
    // initialise refuses a home that already holds a database, and the database's size stays as it
    // was.
    const Status again = installation::initialise(h.home());
    QVERIFY(!again.ok());
    QVERIFY(again.error().contains(QLatin1String("already")));
    QCOMPARE(QFile(h.config().dataPath).size(), size);

    // A database without its Settings.ini is also left alone.
    QFile::remove(AppConfig::settingsPath(h.home()));
    // The database alone is enough to refuse, and no new Settings.ini is written beside it.
    QVERIFY(!installation::initialise(h.home()).ok());
    QVERIFY(!QFile::exists(AppConfig::settingsPath(h.home())));
}

void TestInstallation::initInUnwritableFolderLeavesNothing() {
    // The root user ignores folder modes, so initialise would succeed here.
    if (geteuid() == 0)
        QSKIP("root writes into read-only folders");
    QTemporaryDir dir;
    // The folder keeps read and search rights but loses write.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    QVERIFY(!installation::initialise(dir.path()).ok());
    // Write rights come back before the listing, so the temporary folder can be removed
    // afterwards.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A failed initialise leaves no partial file or folder behind.
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestInstallation::settingsDefaultsAndOverrides() {
    QTemporaryDir dir;
    writeFile(AppConfig::settingsPath(dir.path()),
              "[Options]\nDataPath=/d/tvn.mdb\nDocumentKey=73\nDefaultUserName=desk\n");
    auto c = AppConfig::load(dir.path());
    QVERIFY(c.ok());
    // DocumentKey and DefaultUserName are taken from the file, while the default password and the
    // database key, not set in it, keep their defaults.
    QCOMPARE(c->documentKey, QStringLiteral("73"));
    QCOMPARE(c->defaultUserName, QStringLiteral("desk"));
    QCOMPARE(c->defaultPassword, QStringLiteral("quorm"));
    QCOMPARE(c->databasePassword, QByteArray("mendolux"));
}

void TestInstallation::safeFileNames_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << "101"
                           << "101";
    // Each slash and backslash becomes an underscore, so no part of the name can climb out of its
    // folder.
    QTest::newRow("slash") << "12/B"
                           << "12_B";
    QTest::newRow("climbing out") << "../../etc/passwd"
                                  << ".._.._etc_passwd";
    // A whole name of .. has each dot replaced, and an empty name becomes a single underscore.
    QTest::newRow("dot dot") << ".."
                             << "__";
    QTest::newRow("empty") << ""
                           << "_";
    QTest::newRow("backslash") << "a\\b"
                               << "a_b";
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
    auto listing = [&] {
        // The listing matches pictures and the hidden work names of the shape .name-suffix, sorted
        // by name.
        return QDir(folder).entryList({QStringLiteral("*.png"), QStringLiteral(".*-*")},
                                      QDir::Files | QDir::Hidden, QDir::Name);
    };
    // A commit that fails: a deferred constraint is broken inside the transaction.
    QVERIFY(db->execScript(
        QStringLiteral("PRAGMA foreign_keys = ON; CREATE TABLE p (id INTEGER PRIMARY KEY); "
                       "CREATE TABLE c (pid INTEGER REFERENCES p (id) DEFERRABLE INITIALLY DEFERRED);")));
    {
        // reserve gives each key the path of a hidden work file in the folder. Leaving this scope
        // removes whatever is still staged, as the final listing shows.
        FileStage stage(folder);
        for (int key : {0, 1}) {
            auto path = stage.reserve(key);
            QVERIFY(path.ok());
            writeFile(*path, key ? "new b" : "new kept");
        }
        {
            Transaction tx(*db);
            // The deferred foreign key lets this insert pass, but the commit must then fail
            // because no p row has id 5.
            QVERIFY(db->run(QStringLiteral("INSERT INTO c (pid) VALUES (5)")));
            // When the commit fails, neither file is placed: kept.png keeps its old bytes and
            // b.png does not exist.
            QVERIFY(!stage.placeAndCommit({{0, QStringLiteral("kept.png")}, {1, QStringLiteral("b.png")}}, tx)
                         .ok());
        }
        QCOMPARE(readBytes(folder + QStringLiteral("/kept.png")), QByteArray("old"));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/b.png")));
        // Three files remain: the old kept.png and the two staged files, ready for another try.
        QCOMPARE(listing().size(), 3); // the old file and the two staged ones, ready for another try
        // The first transaction rolled back its c row, so this one has nothing to break and
        // commits.
        Transaction tx(*db);
        QVERIFY(stage.placeAndCommit({{0, QStringLiteral("kept.png")}, {1, QStringLiteral("b.png")}}, tx));
        QCOMPARE(readBytes(folder + QStringLiteral("/kept.png")), QByteArray("new kept"));
        QCOMPARE(readBytes(folder + QStringLiteral("/b.png")), QByteArray("new b"));
        // A placed key is no longer held by the stage.
        QVERIFY(!stage.has(0));
        // A file reserved but never placed must also be gone once the stage is destroyed.
        auto left = stage.reserve(2);
        QVERIFY(left.ok());
    }
    // Nothing staged or set aside is left behind.
    QCOMPARE(listing(), (QStringList{QStringLiteral("b.png"), QStringLiteral("kept.png")}));
    // The name is made safe first, a/b becoming a_b. The predicate marks a_b.png and a_b-2.png as
    // taken, so the first free name is a_b-3.png.
    QCOMPARE(firstFreeFileName(QStringLiteral("a/b"), QStringLiteral(".png"),
                               [](const QString& n) {
                                   return n == QLatin1String("a_b.png") || n == QLatin1String("a_b-2.png");
                               }),
             QStringLiteral("a_b-3.png"));
}

void TestInstallation::leftoversOfAnInterruptedRunAreRemovedNextDay() {
    TempHome h;
    const QDir home(h.home());
    // A fixed now, with files set 25 hours earlier, makes the ages exact rather than tied to the
    // clock.
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
    // Staged files, backup snapshots and half-written exports of that age are removed.
    const QStringList old = {
        QStringLiteral("Documents/.staged-a1B2c3"), QStringLiteral("RoomImage/.staged-x9Y8z7"),
        QStringLiteral("Backup/.tvn-snapshot-q1w2e3"), QStringLiteral("Documents/Expo/.export-k3j4h5.xlsx")};
    // Replaced documents set aside, ordinary documents, finished exports and backups are kept at
    // any age.
    const QStringList kept = {
        QStringLiteral("Documents/.replaced-r1s2t3"), QStringLiteral("Documents/1001-Photo.png"),
        QStringLiteral("Documents/Expo/EX - Due 12-Dec-2026.xlsx"), QStringLiteral("Backup/20261212.tvn")};
    for (const QString& name : old + kept) {
        writeFile(home.filePath(name), "x");
        QFile f(home.filePath(name));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(now.addSecs(-25 * 3600), QFileDevice::FileModificationTime));
    }
    // A staged file of a form still open in another window is an hour old.
    const QString young = home.filePath(QStringLiteral("Documents/.staged-n0w000"));
    writeFile(young, "in use");
    {
        QFile f(young);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(now.addSecs(-3600), QFileDevice::FileModificationTime));
    }
    installation::removeLeftovers(h.home(), h.config().dataPath, now);
    for (const QString& name : old)
        QVERIFY2(!QFile::exists(home.filePath(name)), qPrintable(name));
    for (const QString& name : kept)
        QVERIFY2(QFile::exists(home.filePath(name)), qPrintable(name));
    QVERIFY(QFile::exists(young));
    // The database named in the config is never swept.
    QVERIFY(QFile::exists(h.config().dataPath));
}

void TestInstallation::leftoversOfEachKind_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("held");      // a run holds the file itself
    QTest::addColumn<bool>("restoring"); // a restore holds the house
    QTest::addColumn<bool>("removed");
    // Ages are given in seconds; these two names keep the rows readable.
    const int minutes = 60, hours = 3600;
    // Backup work files with no lock are removed at two minutes old, but kept when a run holds
    // them or when only seconds old.
    QTest::newRow("day's backup work file, no run holds it")
        << "Backup/20261213.tvn0.4583333333333339876543200012345" << 2 * minutes << false << false << true;
    QTest::newRow("work file of the day's first second")
        << "Backup/20261213.tvn1.15740740740741e-059876543200012345" << 2 * minutes << false << false << true;
    QTest::newRow("manual backup work file")
        << "Backup/tvn.tvn0.5987654321098779876543200012345" << 2 * minutes << false << false << true;
    QTest::newRow("snapshot of the day's backup")
        << "Backup/.tvn-snapshot-q1w2e3" << 2 * minutes << false << false << true;
    QTest::newRow("backup work file a run is writing")
        << "Backup/20261213.tvn0.5123459876543200012345" << 2 * hours << true << false << false;
    QTest::newRow("backup work file made this moment")
        << "Backup/20261213.tvn0.5123459876543200012345" << 5 << false << false << false;
    // A restore work file goes whenever no restore holds the house, even a minute old; while a
    // restore holds the house it stays, even after a day.
    QTest::newRow("restore work file of yesterday")
        << "tvn.mdb.restore-Ab3dE9.tmp" << 25 * hours << false << false << true;
    QTest::newRow("restore work file waiting for the question")
        << "tvn.mdb.restore-Ab3dE9.tmp" << 2 * hours << false << true << false;
    QTest::newRow("restore work file of a restore under way for a day")
        << "tvn.mdb.restore-Ab3dE9.tmp" << 25 * hours << false << true << false;
    QTest::newRow("restore work file of a restore killed a minute ago")
        << "tvn.mdb.restore-Ab3dE9.tmp" << 1 * minutes << false << false << true;
    QTest::newRow("old fixed restore work file") << "VOZO1tmpCF.tmp" << 25 * hours << false << false << true;
    QTest::newRow("staged document") << "Documents/.staged-a1B2c3" << 25 * hours << false << false << true;
    QTest::newRow("half-written export")
        << "Documents/Expo/.export-k3j4h5.xlsx" << 25 * hours << false << false << true;
    // Not the program's work files, however old.
    QTest::newRow("a day's backup") << "Backup/20261213.tvn" << 25 * hours << false << false << false;
    QTest::newRow("the operator's copy of a backup")
        << "Backup/20261213.tvn.copy" << 25 * hours << false << false << false;
    QTest::newRow("a name like a work file's")
        << "Backup/notes.tvn012" << 25 * hours << false << false << false;
    QTest::newRow("another database's restore file")
        << "shop.mdb.restore-Ab3dE9.tmp" << 25 * hours << false << false << false;
    QTest::newRow("the kept database")
        << "tvn.mdb.before-restore-20261212-110000" << 25 * hours << false << false << false;
    QTest::newRow("the program's lock") << "dorudi.lock" << 25 * hours << false << false << false;
    QTest::newRow("a replaced document set aside")
        << "Documents/.replaced-r1s2t3" << 25 * hours << false << false << false;
    // The operator's own files, shaped like a work file but not as the program makes it,
    // or in a folder where the program makes no such file.
    QTest::newRow("a second copy of a backup") << "Backup/tvn.tvn01" << 2 * hours << false << false << false;
    QTest::newRow("a day's backup, numbered")
        << "Backup/20240305.tvn00" << 2 * hours << false << false << false;
    QTest::newRow("a backup work file's shape beside the database")
        << "tvn.tvn0.5123459876543200012345" << 2 * hours << false << false << false;
    QTest::newRow("a snapshot's shape beside the database")
        << ".tvn-snapshot-q1w2e3" << 2 * hours << false << false << false;
    QTest::newRow("a restore file's shape in Backup")
        << "Backup/tvn.mdb.restore-Ab3dE9.tmp" << 25 * hours << false << false << false;
    QTest::newRow("a staged name in the home") << ".staged-a1B2c3" << 25 * hours << false << false << false;
    QTest::newRow("a staged name too long")
        << "Documents/.staged-a1B2c3-old" << 25 * hours << false << false << false;
    QTest::newRow("an export's shape in Documents")
        << "Documents/.export-k3j4h5.xlsx" << 25 * hours << false << false << false;
}

void TestInstallation::leftoversOfEachKind() {
    QFETCH(QString, name);
    QFETCH(int, ageSeconds);
    QFETCH(bool, held);
    QFETCH(bool, restoring);
    QFETCH(bool, removed);
    TempHome h;
    Result<houselock::WorkHeld> restore =
        restoring ? houselock::holdForRestore(h.config().dataPath) : houselock::WorkHeld();
    QVERIFY(restore.ok());
    const QString path = QDir(h.home()).filePath(name);
    const QDateTime now = QDateTime::currentDateTime();
    writeFile(path, "work");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Age is judged from the modification time, set here to the row's number of seconds before
    // now.
    QVERIFY(f.setFileTime(now.addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    // An exclusive flock on the open file makes it count as held by a run.
    if (held)
        QCOMPARE(::flock(f.handle(), LOCK_EX), 0);
    installation::removeLeftovers(h.home(), h.config().dataPath, now);
    // The database itself must survive every row.
    QCOMPARE(!QFileInfo::exists(path), removed);
    QVERIFY(QFileInfo::exists(h.config().dataPath));
}

void TestInstallation::workFileOfAKilledRunGoesAtTheNextStart() {
    TempHome h;
    const QString work = QDir(h.home()).filePath(QStringLiteral("Backup/20261213.tvn0.8759876543200012345"));
    writeFile(work, "half a backup");
    {
        QFile f(work);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Five minutes old, which is past the two-minute age for backup work files.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-300), QFileDevice::FileModificationTime));
    }
    // Another process writes it, and is killed.
    QProcess run;
    // A separate python3 process takes an exclusive flock on the work file and sleeps, so the lock
    // belongs to another process.
    run.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral("-c"),
               QStringLiteral("import fcntl, sys, time\nf = open(sys.argv[1], 'rb')\nfcntl.flock(f, "
                              "fcntl.LOCK_EX)\ntime.sleep(60)"),
               work});
    QVERIFY(run.waitForStarted());
    // QTRY_VERIFY polls until the child process has taken the lock.
    QTRY_VERIFY(files::heldByARun(work));
    installation::removeLeftovers(h.home(), h.config().dataPath, QDateTime::currentDateTime());
    // A file held by a live process is kept.
    QVERIFY(QFileInfo::exists(work));
    // Once the process is killed, the system releases its flock, so the next sweep removes the
    // file.
    run.kill();
    QVERIFY(run.waitForFinished());
    installation::removeLeftovers(h.home(), h.config().dataPath, QDateTime::currentDateTime());
    QVERIFY(!QFileInfo::exists(work));
}

void TestInstallation::keyFilesGainOnlyWhatIsNew_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // The line is appended only when no line of the file holds it, whatever its line ending.
    // Another last line without a break gets one first; new lines end in CRLF.
    QTest::newRow("missing") << QByteArray() << QByteArray("580246135\r\n");
    QTest::newRow("earlier starts' lines")
        << QByteArray("580246135\r\n580246135\r\n") << QByteArray("580246135\r\n580246135\r\n");
    QTest::newRow("the line without its break") << QByteArray("580246135") << QByteArray("580246135");
    QTest::newRow("written with plain breaks")
        << QByteArray("x\n580246135\n") << QByteArray("x\n580246135\n");
    QTest::newRow("other lines only") << QByteArray("123\r\n") << QByteArray("123\r\n580246135\r\n");
    QTest::newRow("other line without its break") << QByteArray("123") << QByteArray("123\r\n580246135\r\n");
}

void TestInstallation::keyFilesGainOnlyWhatIsNew() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    // Documents must exist before the key file can be written inside it.
    QVERIFY(installation::createWorkingFolders(dir.path()));
    const QString keyFile = dir.filePath(QStringLiteral("Documents/EncKey.kvq"));
    // Only the null value of the missing row means no file; every other row writes its bytes.
    if (!before.isNull())
        writeFile(keyFile, before);
    QVERIFY(installation::appendKeyLines(dir.path()));
    QCOMPARE(readBytes(keyFile), after);
    // A second call must add nothing, so the result matches after both calls.
    QVERIFY(installation::appendKeyLines(dir.path()));
    QCOMPARE(readBytes(keyFile), after);
    // The list file is written with a single TVN line.
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("Documents/EncList.kvq"))), QByteArray("TVN\r\n"));
}

// The connection opened ahead of the login is the house's own, or the reason there is none; a
// worker's thread runs every job posted to it, in order, before it ends, and none after.
void TestInstallation::earlyOpeningAndWorkerThread() {
    TempHome h;
    // openEarly starts opening the database before the login, and begun reports that it has
    // started.
    installation::EarlyOpening early = installation::openEarly(h.config());
    QVERIFY(early.begun());
    // The early opening is moved into openDatabase, which takes over its connection and checks it
    // at once.
    auto opened = installation::openDatabase(h.config(), installation::Check::Now, std::move(early));
    QVERIFY2(opened.ok(), qPrintable(opened.ok() ? QString() : opened.error()));
    QCOMPARE((*opened)->userVersion(), schema::kVersion);

    AppConfig elsewhere = h.config();
    elsewhere.dataPath = h.home() + QStringLiteral("/missing.mdb");
    // Built directly on a missing path, it must end in a failure once wait returns.
    installation::EarlyOpening missing(elsewhere);
    missing.wait();
    QVERIFY(!missing.take().ok());
    QVERIFY(!QFile::exists(elsewhere.dataPath)); // opening never makes a file

    QList<int> done; // touched only by the jobs until finish() returns
    QSet<Qt::HANDLE> threads;
    WorkerThread worker(QStringLiteral("TestWorker"));
    // 500 jobs each record their number and the thread that ran them.
    for (int i = 0; i < 500; ++i)
        worker.post([&done, &threads, i] {
            done.append(i);
            threads.insert(QThread::currentThreadId());
        });
    // finish returns after every posted job has run, so done is read here with no race.
    worker.finish();
    QCOMPARE(done.size(), 500);
    QCOMPARE(done.first(), 0);
    QCOMPARE(done.last(), 499);
    QVERIFY(std::is_sorted(done.begin(), done.end()));
    // One worker thread ran them all, in posting order, and never the test's own thread.
    QCOMPARE(threads.size(), 1);
    QVERIFY(!threads.contains(QThread::currentThreadId()));
    // A job posted after finish never runs, so the count stays at 500.
    worker.post([&done] { done.append(-1); });
    QCOMPARE(done.size(), 500);
}

QTEST_GUILESS_MAIN(TestInstallation)

#include "tst_installation.moc"
