#include "core/Database.h"
#include "core/Files.h"
#include "core/HouseLock.h"
#include "core/IniFile.h"
#include "core/Installation.h"
#include "core/Schema.h"
#include "messaging/LocalGateway.h"
#include "safety/Backup.h"
#include "safety/UpdateCheck.h"
#include "support/FolderSnapshot.h"
#include "support/TempHome.h"
#include "tenants/DemoHouse.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dorudi;

namespace {

const QDateTime kNow(QDate(2026, 12, 13), QTime(11, 0));

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray encoded(const QByteArray& plain) {
    const he3::Outcome o =
        he3::encode({reinterpret_cast<const std::uint8_t*>(plain.constData()), static_cast<std::size_t>(plain.size())});
    return QByteArray(reinterpret_cast<const char*>(o.data.data()), static_cast<qsizetype>(o.data.size()));
}

QByteArray decoded(const QByteArray& container) {
    const he3::Outcome o = he3::decode(
        {reinterpret_cast<const std::uint8_t*>(container.constData()), static_cast<std::size_t>(container.size())});
    return o.ok ? QByteArray(reinterpret_cast<const char*>(o.data.data()), static_cast<qsizetype>(o.data.size()))
                : QByteArray();
}

// What the house's screens would read: the rows of every table, in a stable order.
QString fingerprint(Database& db) {
    QStringList out;
    for (const QString& table : schema::tableNames()) {
        Statement st = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
        int rows = 0;
        QCryptographicHash h(QCryptographicHash::Sha1);
        while (st.next()) {
            ++rows;
            for (int c = 0; c < st.columnCount(); ++c)
                h.addData(st.text(c).toUtf8() + '\x1f');
        }
        out << QStringLiteral("%1:%2:%3").arg(table).arg(rows).arg(QString::fromLatin1(h.result().toHex().left(8)));
    }
    return out.join(QLatin1Char(' '));
}

QString fingerprintOf(const QString& path, const QByteArray& key = AppConfig::kDefaultDatabasePassword.toUtf8()) {
    auto db = Database::open(path, key);
    if (!db)
        return QStringLiteral("unreadable: ") + db.error();
    if (Status s = (*db)->checkIntegrity(); !s)
        return QStringLiteral("damaged: ") + s.error();
    return fingerprint(**db);
}

// Readable and writable by its owner, by nobody else.
bool isPrivate(const QString& path) {
    const QFile::Permissions p = QFile::permissions(path);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    return p.testFlags(QFile::ReadOwner | QFile::WriteOwner) && !(p & others);
}

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// Restore work files left beside the database.
QStringList workFilesBeside(const QString& dataPath) {
    return QDir(QFileInfo(dataPath).absolutePath())
        .entryList({restore::workFileFilter(dataPath)}, QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray sha(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

struct House : TempHome {
    House() {
        auto db = open();
        if (!fillDemoHouse(*db, kNow.date()))
            qFatal("the demonstration house could not be filled");
    }
    QString dataPath() const { return config().dataPath; }
    void removeTenants() const {
        auto db = open();
        QVERIFY(db->run(QStringLiteral("DELETE FROM RepaymentSchedule")));
        QVERIFY(db->run(QStringLiteral("DELETE FROM TenantDetails")));
    }
};

// The same bytes with a run of them spoiled in the middle, where rows are.
QByteArray spoiled(QByteArray inside) {
    const qsizetype at = inside.size() / 2;
    for (qsizetype i = at; i < at + 64; ++i)
        inside[i] = static_cast<char>(inside[i] ^ 0x5a);
    return inside;
}

// A backup of the house's database as changed by `script`, run on a copy.
QString backupOfChangedCopy(const House& h, const QString& script, const QString& name) {
    AppConfig copy = h.config();
    copy.dataPath = h.dir.filePath(name + QStringLiteral(".mdb"));
    QFile::remove(copy.dataPath);
    if (!QFile::copy(h.dataPath(), copy.dataPath))
        qFatal("cannot copy the database");
    {
        auto db = Database::open(copy.dataPath, copy.databasePassword);
        if (!db || !(*db)->execScript(script))
            qFatal("cannot change the copy: %s", qPrintable(db ? QString() : db.error()));
    }
    const QString file = h.dir.filePath(name + QStringLiteral(".tvn"));
    if (backup::write(copy, file, kNow))
        qFatal("cannot back up the copy");
    return file;
}

void setHouseName(const QString& dataPath, const QString& name) {
    auto db = Database::open(dataPath, AppConfig::kDefaultDatabasePassword.toUtf8());
    if (!db || !(*db)->run(QStringLiteral("UPDATE PGDetails SET PGName = ?1"), {name}))
        qFatal("cannot name the house");
}

struct Run {
    int code = -1;
    QString out, err;
};

// The program as the operator runs it, from `workingFolder` when given.
Run program(const QStringList& args, const QString& workingFolder = {}) {
    QProcess p;
    if (!workingFolder.isEmpty())
        p.setWorkingDirectory(workingFolder);
    p.start(QStringLiteral(DORUDI_PROGRAM), args);
    if (!p.waitForFinished(120000))
        qFatal("the program did not finish");
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void backupAndRestoreRoundTrip();
    void backupHoldsOnlyCommittedRows_data();
    void backupHoldsOnlyCommittedRows();
    void backupIsTheEncryptedFileItself();
    void backupElsewhereWritesNothingBesideTheDatabase();
    void backupElsewhereWhenTheHomeDiskIsFull();
    void everyCommandClearsLeftoversFirst_data();
    void everyCommandClearsLeftoversFirst();
    void backupClearsItsLeftoversInTheChosenFolder_data();
    void backupClearsItsLeftoversInTheChosenFolder();
    void workFilesAsMadeAreKnownAsLeftovers();
    void foldersAreFlushedOrSaySo();
    void refusedBackupsLeaveTheDatabase_data();
    void refusedBackupsLeaveTheDatabase();
    void twoExitsOnOneDayLeaveOneFile();
    void twoBackupsAtOnceNeverShareAWorkFile();
    void unwritableFolderAndMissingDatabase();
    void listedSizesAndDates_data();
    void listedSizesAndDates();
    void listingAndDeleting();
    void updateCheck_data();
    void updateCheck();
    void restoreKilledMidReplaceLeavesAWholeDatabase_data();
    void restoreKilledMidReplaceLeavesAWholeDatabase();
    void twoRestoresInterleavedAtTheCheck();
    void aWorkFileChangedAfterItsCheckIsNotSwappedIn_data();
    void aWorkFileChangedAfterItsCheckIsNotSwappedIn();
    void backupsCarryDataNotCode_data();
    void backupsCarryDataNotCode();
    void anotherHousesBackupIsSaidSo_data();
    void anotherHousesBackupIsSaidSo();
    void commandLineRefusesAnotherHousesBackup();
    void dataPathIsReadOneWayByEveryCommand_data();
    void dataPathIsReadOneWayByEveryCommand();
    void restoreOverALostDatabaseIsAskedFor();
    void replaceDamagedNeverTakesWhatIsNoDatabase_data();
    void replaceDamagedNeverTakesWhatIsNoDatabase();
    void commandLineRestoreWaitsForTheDeskProgram();
    void restoreAndTheDailyRunNeverOverlap();
    void liveDatabaseIsWholeOrTheCheckedBackup_data();
    void liveDatabaseIsWholeOrTheCheckedBackup();
};

void TestBackup::backupAndRestoreRoundTrip() {
    House h;
    const QString before = fingerprintOf(h.dataPath());
    QVERIFY(before.contains(QStringLiteral("TenantDetails:31:"))); // 30 staying, one settled
    const QString file = backup::manualBackupPath(h.dir.filePath(QStringLiteral("Backup")));
    QVERIFY(!backup::write(h.config(), file, kNow));
    QCOMPARE(filesIn(h.dir.filePath(QStringLiteral("Backup"))), QStringList{QStringLiteral("tvn.tvn")});
    QVERIFY(isPrivate(file));
    const QByteArray container = readAll(file);
    QVERIFY(container.startsWith("HE3\r") || container.startsWith("HE0\r"));
    // Nothing readable leaves the house inside a backup.
    const QByteArray inside = decoded(container);
    QVERIFY(inside.size() > 4096);
    QVERIFY(!inside.startsWith("SQLite format 3"));
    QVERIFY(!inside.contains("Tenant"));

    h.removeTenants();
    const QString broken = fingerprintOf(h.dataPath());
    QVERIFY(broken != before);

    restore::Restore restoring(h.config());
    QVERIFY(!restoring.prepare(file));
    // The work file is the restore's own, beside the database, named after it.
    QCOMPARE(QFileInfo(restoring.workFile()).absolutePath(), QFileInfo(h.dataPath()).absolutePath());
    QVERIFY2(QRegularExpression(QStringLiteral("^tvn\\.mdb\\.restore-[A-Za-z0-9]{6}\\.tmp$"))
                 .match(QFileInfo(restoring.workFile()).fileName())
                 .hasMatch(),
             qPrintable(restoring.workFile()));
    QVERIFY(isPrivate(restoring.workFile()));
    QCOMPARE(workFilesBeside(h.dataPath()), QStringList{QFileInfo(restoring.workFile()).fileName()});
    QCOMPARE(fingerprintOf(h.dataPath()), broken); // nothing replaced before the question
    Result<QString> kept = restoring.replace(kNow);
    QVERIFY2(kept.ok(), qPrintable(kept.error()));
    QCOMPARE(*kept, h.dataPath() + QStringLiteral(".before-restore-20261213-110000"));
    QCOMPARE(fingerprintOf(h.dataPath()), before);
    QCOMPARE(fingerprintOf(*kept), broken);
    QVERIFY(workFilesBeside(h.dataPath()).isEmpty());
    QVERIFY(isPrivate(h.dataPath()));
    QVERIFY(restore::restoredText(*kept).startsWith(restore::kRestored));
    QVERIFY(restore::restoredText(*kept).contains(QStringLiteral("tvn.mdb.before-restore-20261213-110000")));
    // A second restore in the same second keeps both earlier files.
    restore::Restore second(h.config());
    QVERIFY(!second.prepare(file));
    Result<QString> again = second.replace(kNow);
    QVERIFY(again.ok() && *again != *kept && QFileInfo::exists(*kept) && QFileInfo::exists(*again));
}

void TestBackup::backupHoldsOnlyCommittedRows_data() {
    QTest::addColumn<QString>("journal");
    QTest::newRow("rollback journal") << "delete";
    QTest::newRow("write-ahead log") << "wal";
}

void TestBackup::backupHoldsOnlyCommittedRows() {
    QFETCH(QString, journal);
    House h;
    QCOMPARE(*h.open()->scalar(QStringLiteral("PRAGMA journal_mode = ") + journal), journal);
    const QString before = fingerprintOf(h.dataPath());
    auto writer = h.open();
    Transaction tx(*writer);
    QVERIFY(writer->run(QStringLiteral("DELETE FROM RepaymentSchedule")));
    const QString file = h.dir.filePath(QStringLiteral("mid-write.tvn"));
    QVERIFY(!backup::write(h.config(), file, kNow));
    QVERIFY(tx.commit());
    writer.reset();
    restore::Restore restoring(h.config());
    QVERIFY(!restoring.prepare(file));
    QVERIFY(restoring.replace(kNow).ok());
    QCOMPARE(fingerprintOf(h.dataPath()), before);
}

void TestBackup::backupIsTheEncryptedFileItself() {
    House h;
    const QString file = h.dir.filePath(QStringLiteral("house.tvn"));
    QVERIFY(!backup::write(h.config(), file, kNow));
    // The very bytes of the file, encrypted with the house's key: they open with it
    // and with nothing else.
    const QByteArray inside = decoded(readAll(file));
    QCOMPARE(inside, readAll(h.dataPath()));
    QVERIFY(!inside.startsWith("SQLite format 3"));
    const QString copy = h.dir.filePath(QStringLiteral("copy.mdb"));
    writeAll(copy, inside);
    QCOMPARE(fingerprintOf(copy), fingerprintOf(h.dataPath()));
    QVERIFY(fingerprintOf(copy, "not-the-key").startsWith(QStringLiteral("unreadable: ")));
}

namespace {
// The names of everything made, written, renamed or removed in `folder` while `work` runs.
QStringList changesIn(const QString& folder, const std::function<void()>& work) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0 || inotify_add_watch(fd, QFile::encodeName(folder).constData(),
                                    IN_CREATE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_ATTRIB) < 0)
        qFatal("cannot watch %s", qPrintable(folder));
    work();
    QStringList names;
    alignas(inotify_event) char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            names << (e->len ? QFile::decodeName(e->name) : QStringLiteral("(the folder)"));
            p += sizeof(inotify_event) + e->len;
        }
    ::close(fd);
    names.removeDuplicates();
    return names;
}
} // namespace

void TestBackup::backupElsewhereWritesNothingBesideTheDatabase() {
    House h;
    QTemporaryDir stick;
    QStringList changed = changesIn(h.home(), [&] {
        QVERIFY(!backup::write(h.config(), backup::manualBackupPath(stick.path()), kNow));
    });
    QCOMPARE(changed, QStringList());
    QCOMPARE(filesIn(stick.path()), QStringList{QStringLiteral("tvn.tvn")});
    // The day's backup: only its own file in Backup/, nothing beside the database.
    changed = changesIn(h.home(), [&] { QVERIFY(!backup::writeDaily(h.config(), kNow)); });
    QCOMPARE(changed, QStringList());
    QCOMPARE(filesIn(h.dir.filePath(QStringLiteral("Backup"))), QStringList{QStringLiteral("20261213.tvn")});
}

void TestBackup::backupElsewhereWhenTheHomeDiskIsFull() {
    QTemporaryDir parent;
    const QString home = parent.filePath(QStringLiteral("house"));
    QVERIFY(QDir().mkpath(home));
    if (::mount("tmpfs", QFile::encodeName(home).constData(), "tmpfs", 0, "size=2m,mode=0700") != 0)
        QSKIP(qPrintable(QStringLiteral("A small disk for the house cannot be mounted here (%1): it needs root "
                                        "and a system that lets it mount.")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(home)};

    QVERIFY(installation::initialise(home));
    const AppConfig config = *AppConfig::load(home);
    {
        auto db = installation::openDatabase(config);
        QVERIFY(db.ok());
        QVERIFY(fillDemoHouse(**db, kNow.date()));
    }
    const QString before = fingerprintOf(config.dataPath);
    // Every free byte of the house's disk taken.
    {
        QFile filler(QDir(home).filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    QFile probe(QDir(home).filePath(QStringLiteral("probe")));
    QVERIFY(probe.open(QIODevice::WriteOnly));
    QVERIFY(probe.write(QByteArray(4096, 'p')) < 4096 || !probe.flush());
    probe.close();
    probe.remove();

    QTemporaryDir stick;
    QVERIFY(!backup::write(config, backup::manualBackupPath(stick.path()), kNow));
    QFile::remove(backup::manualBackupPath(stick.path()));
    // As the operator runs it.
    QProcess child;
    child.start(QStringLiteral(DORUDI_PROGRAM),
                {QStringLiteral("backup"), QStringLiteral("--home"), home, QStringLiteral("--to"), stick.path()});
    QVERIFY(child.waitForFinished(60000));
    QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
    const QString copy = stick.filePath(QStringLiteral("copy.mdb"));
    writeAll(copy, decoded(readAll(backup::manualBackupPath(stick.path()))));
    QCOMPARE(fingerprintOf(copy), before);
}

void TestBackup::everyCommandClearsLeftoversFirst_data() {
    QTest::addColumn<QStringList>("command");
    QTest::newRow("backup") << QStringList{QStringLiteral("backup")};
    QTest::newRow("backup elsewhere") << QStringList{QStringLiteral("backup"), QStringLiteral("--to"), QStringLiteral("STICK")};
    QTest::newRow("restore") << QStringList{QStringLiteral("restore"), QStringLiteral("STICK/tvn.tvn")};
    QTest::newRow("restore of nothing") << QStringList{QStringLiteral("restore"), QStringLiteral("STICK/none.tvn")};
    QTest::newRow("scramble") << QStringList{QStringLiteral("scramble"), QStringLiteral("STICK/photo.png"),
                                             QStringLiteral("STICK/photo.scrambled")};
}

void TestBackup::everyCommandClearsLeftoversFirst() {
    QFETCH(QStringList, command);
    House h;
    QTemporaryDir stick;
    QVERIFY(!backup::write(h.config(), backup::manualBackupPath(stick.path()), kNow));
    writeAll(stick.filePath(QStringLiteral("photo.png")), "a photo");
    for (QString& arg : command)
        arg.replace(QStringLiteral("STICK"), stick.path());
    const QDir home(h.home());
    // What runs killed yesterday left: a backup's snapshot and work files, a restore's work files.
    const QStringList left = {QStringLiteral(".tvn-snapshot-Q1w2E3"), QStringLiteral("Backup/20261212.tvn0.8751234567"),
                              QStringLiteral("tvn.mdb.restore-a1B2c3.tmp"), QStringLiteral("VOZO1tmpCF.tmp")};
    for (const QString& name : left) {
        writeAll(home.filePath(name), "left behind");
        QFile f(home.filePath(name));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    }
    QProcess child;
    child.start(QStringLiteral(DORUDI_PROGRAM), command + QStringList{QStringLiteral("--home"), h.home()});
    QVERIFY(child.waitForFinished(120000));
    for (const QString& name : left)
        QVERIFY2(!QFileInfo::exists(home.filePath(name)), qPrintable(name));
    QVERIFY(QFileInfo::exists(h.dataPath()));
}

void TestBackup::backupClearsItsLeftoversInTheChosenFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("removed");
    QTest::newRow("work file of a killed backup") << "tvn.tvn0.4583333333333331234567" << 300 << false << true;
    QTest::newRow("snapshot of a killed backup") << ".tvn-snapshot-a1B2c3" << 300 << false << true;
    QTest::newRow("work file another backup is writing") << "tvn.tvn0.51234" << 300 << true << false;
    QTest::newRow("work file made this moment") << "tvn.tvn0.61234" << 5 << false << false;
    QTest::newRow("the operator's file") << "tvn.tvn.old" << 300 << false << false;
}

void TestBackup::backupClearsItsLeftoversInTheChosenFolder() {
    QFETCH(QString, name);
    QFETCH(int, ageSeconds);
    QFETCH(bool, held);
    QFETCH(bool, removed);
    House h;
    QTemporaryDir stick;
    const QString path = stick.filePath(name);
    writeAll(path, "left behind");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    if (held)
        QCOMPARE(::flock(f.handle(), LOCK_EX), 0);
    const Run run = program({QStringLiteral("backup"), QStringLiteral("--to"), stick.path(), QStringLiteral("--home"), h.home()});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QCOMPARE(!QFileInfo::exists(path), removed);
    QVERIFY(QFileInfo(backup::manualBackupPath(stick.path())).size() > 0);
}

// The names the backup and the restore give their work files are the ones a start clears.
void TestBackup::workFilesAsMadeAreKnownAsLeftovers() {
    House h;
    const QDateTime now = QDateTime::currentDateTime();
    QStringList made{backup::workFileFor(backup::dailyBackupPath(h.home(), now.date()), now),
                     backup::workFileFor(backup::manualBackupPath(h.home()), now)};
    for (const QString& name : {restore::workFileTemplate(h.dataPath()), installation::snapshotTemplate(h.home())}) {
        QTemporaryFile file(name);
        QVERIFY(file.open());
        file.setAutoRemove(false);
        made << file.fileName();
    }
    for (const QString& path : std::as_const(made)) {
        writeAll(path, "left behind");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(now.addSecs(-2 * installation::kLeftoverSettleSeconds), QFileDevice::FileModificationTime));
    }
    installation::removeLeftovers(h.home(), h.dataPath(), now);
    for (const QString& path : std::as_const(made))
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    QVERIFY(QFileInfo::exists(h.dataPath()));
}

void TestBackup::foldersAreFlushedOrSaySo() {
    QTemporaryDir dir;
    QVERIFY(files::syncFolder(dir.path()));
    const Status gone = files::syncFolder(dir.filePath(QStringLiteral("gone")));
    QVERIFY(!gone);
    QVERIFY2(gone.error().startsWith(QStringLiteral("Cannot open the folder %1/gone: ").arg(dir.path())),
             qPrintable(gone.error()));
}

void TestBackup::refusedBackupsLeaveTheDatabase_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("refusal");
    using K = restore::Refusal::Kind;
    QTest::newRow("truncated backup") << "truncated" << int(K::Undecodable);
    QTest::newRow("random file") << "random" << int(K::Undecodable);
    QTest::newRow("container of a text") << "text" << int(K::NotThisHouse);
    QTest::newRow("database with another key") << "other key" << int(K::NotThisHouse);
    QTest::newRow("another program's database") << "foreign" << int(K::NotThisHouse);
    QTest::newRow("damaged page") << "damaged" << int(K::Damaged);
}

void TestBackup::refusedBackupsLeaveTheDatabase() {
    QFETCH(QString, kind);
    QFETCH(int, refusal);
    House h;
    const QString good = h.dir.filePath(QStringLiteral("good.tvn"));
    QVERIFY(!backup::write(h.config(), good, kNow));
    const QString bad = h.dir.filePath(QStringLiteral("bad.tvn"));
    const QByteArray key = AppConfig::kDefaultDatabasePassword.toUtf8();
    auto databaseFile = [&](const QByteArray& withKey, const QString& tableSql) {
        const QString path = h.dir.filePath(QStringLiteral("other.db"));
        auto db = Database::open(path, withKey, Database::OpenMode::CreateNew);
        QVERIFY(db.ok());
        if (tableSql.isEmpty())
            QVERIFY(schema::create(**db));
        else
            QVERIFY((*db)->execScript(tableSql));
        db->reset();
        writeAll(bad, encoded(readAll(path)));
    };
    if (kind == QLatin1String("truncated")) {
        const QByteArray whole = readAll(good);
        writeAll(bad, whole.left(whole.size() / 2));
    } else if (kind == QLatin1String("random")) {
        QByteArray noise(100000, '\0');
        QRandomGenerator gen(42);
        for (char& c : noise)
            c = static_cast<char>(gen.bounded(256));
        writeAll(bad, noise);
    } else if (kind == QLatin1String("text")) {
        writeAll(bad, encoded(QByteArray("Room 101 A, Rs. 4500, paid.\n").repeated(400)));
    } else if (kind == QLatin1String("other key")) {
        databaseFile("another-house", {});
    } else if (kind == QLatin1String("foreign")) {
        databaseFile(key, QStringLiteral("CREATE TABLE Songs (Title TEXT); INSERT INTO Songs VALUES ('x');"));
    } else {
        QByteArray inside = decoded(readAll(good));
        const qsizetype at = inside.size() / 2; // a page holding rows, not the first
        for (qsizetype i = at; i < at + 64; ++i)
            inside[i] = static_cast<char>(inside[i] ^ 0x5a);
        writeAll(bad, encoded(inside));
    }

    const QByteArray current = readAll(h.dataPath());
    restore::Restore restoring(h.config());
    const auto refused = restoring.prepare(bad);
    QVERIFY(refused.has_value());
    QCOMPARE(int(refused->kind), refusal);
    QCOMPARE(readAll(h.dataPath()), current);
    QVERIFY(workFilesBeside(h.dataPath()).isEmpty());
    QVERIFY(!restoring.isPrepared());
    const QString text = restore::refusalText(*refused);
    if (refused->kind == restore::Refusal::Kind::Undecodable)
        QCOMPARE(text, QStringLiteral("Unable to get the backup file please choose the drive properly"));
    else
        QVERIFY2(text.contains(QStringLiteral("bad.tvn")) && text.endsWith(restore::kUnchanged), qPrintable(text));
    // Nothing prepared, nothing to put in place.
    QVERIFY(!restoring.replace(kNow).ok());
    QCOMPARE(readAll(h.dataPath()), current);
}

void TestBackup::twoExitsOnOneDayLeaveOneFile() {
    House h;
    QDir(h.dir.filePath(QStringLiteral("Backup"))).removeRecursively(); // made again when missing
    QVERIFY(!backup::writeDaily(h.config(), kNow));
    h.removeTenants();
    const QString later = fingerprintOf(h.dataPath());
    QVERIFY(!backup::writeDaily(h.config(), kNow.addSecs(3600)));
    const QString folder = h.dir.filePath(QStringLiteral("Backup"));
    QCOMPARE(filesIn(folder), QStringList{QStringLiteral("20261213.tvn")});
    QCOMPARE(backup::dailyBackupPath(h.home(), kNow.date()), folder + QStringLiteral("/20261213.tvn"));
    {
        restore::Restore declined(h.config());
        QVERIFY(!declined.prepare(folder + QStringLiteral("/20261213.tvn")));
        declined.discard();
        QVERIFY(workFilesBeside(h.dataPath()).isEmpty());
    }
    QVERIFY(!backup::writeDaily(h.config(), kNow.addDays(1)));
    QCOMPARE(filesIn(folder), (QStringList{QStringLiteral("20261213.tvn"), QStringLiteral("20261214.tvn")}));
    // The day's file is the later exit's.
    restore::Restore restoring(h.config());
    QVERIFY(!restoring.prepare(folder + QStringLiteral("/20261213.tvn")));
    QVERIFY(restoring.replace(kNow).ok());
    QCOMPARE(fingerprintOf(h.dataPath()), later);
}

void TestBackup::twoBackupsAtOnceNeverShareAWorkFile() {
    House h;
    const QString destination = backup::dailyBackupPath(h.home(), kNow.date());
    // Begun in the same millisecond, each writer still has a name of its own.
    QSet<QString> names;
    for (int i = 0; i < 50; ++i)
        names.insert(backup::workFileFor(destination, kNow));
    QCOMPARE(names.size(), 50);
    // A file under a work file's name is another run's: never removed, written or renamed.
    const QString taken = *names.begin();
    writeAll(taken, "another run's half backup");
    QVERIFY(!files::writePrivateDurably(taken, "mine", 4, destination));
    QCOMPARE(readAll(taken), QByteArray("another run's half backup"));
    QVERIFY(!QFileInfo::exists(destination));
}

void TestBackup::unwritableFolderAndMissingDatabase() {
    House h;
    const QString before = h.dir.filePath(QStringLiteral("tvn.tvn"));
    writeAll(before, "an older backup");
    // A folder that is not there (an unplugged drive) and a file where the folder should be.
    for (const QString& folder : {h.dir.filePath(QStringLiteral("usb/none")), h.dir.filePath(QStringLiteral("tvn.tvn"))}) {
        const auto failure = backup::write(h.config(), backup::manualBackupPath(folder), kNow);
        QVERIFY(failure.has_value());
        QCOMPARE(failure->kind, backup::Failure::Kind::FolderNotWritable);
        QVERIFY(backup::failureIsWarning(*failure));
        QVERIFY(backup::failureText(*failure).startsWith(QStringLiteral("The folder ")));
        QVERIFY(backup::failureText(*failure).contains(QStringLiteral("\nPlease insert a disk to backup your data\n")));
    }
    AppConfig config = h.config();
    config.dataPath = h.dir.filePath(QStringLiteral("gone.mdb"));
    const auto missing = backup::write(config, before, kNow);
    QVERIFY(missing.has_value());
    QCOMPARE(backup::failureText(*missing), QStringLiteral("-2147221504\nSource file does not exist"));
    QVERIFY(!backup::failureIsWarning(*missing));
    QCOMPARE(readAll(before), QByteArray("an older backup"));
}

void TestBackup::listedSizesAndDates_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("size");
    QTest::newRow("2,411,724 bytes") << qint64(2411724) << "2.3 MB";
    QTest::newRow("empty") << qint64(0) << "0.0 MB";
    QTest::newRow("one megabyte") << qint64(1048576) << "1.0 MB";
    QTest::newRow("just under 0.05") << qint64(52428) << "0.0 MB";
    QTest::newRow("50 MB house") << qint64(52953088) << "50.5 MB";
}

void TestBackup::listedSizesAndDates() {
    QFETCH(qint64, bytes);
    QFETCH(QString, size);
    QCOMPARE(restore::sizeText(bytes), size);
    QCOMPARE(restore::dateText(QDate(2024, 3, 5)), QStringLiteral("Mar - 05 - 2024"));
    QCOMPARE(restore::dateText(QDate(2026, 12, 13)), QStringLiteral("Dec - 13 - 2026"));
}

void TestBackup::listingAndDeleting() {
    TempHome h;
    const QString folder = h.dir.filePath(QStringLiteral("Backup"));
    QVERIFY(restore::listBackupFiles(h.home()).isEmpty());
    writeAll(folder + QStringLiteral("/20240305.tvn"), QByteArray(2411724, 'x'));
    writeAll(folder + QStringLiteral("/tvn.tvn"), "manual");
    writeAll(folder + QStringLiteral("/notes.txt"), "any name is listed");
    QFile::setPermissions(folder + QStringLiteral("/notes.txt"), QFile::ReadOwner);
    QFile stamp(folder + QStringLiteral("/20240305.tvn"));
    QVERIFY(stamp.open(QIODevice::ReadWrite));
    QVERIFY(stamp.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(21, 30)), QFileDevice::FileModificationTime));
    stamp.close();

    const QList<restore::ListedFile> files = restore::listBackupFiles(h.home());
    QCOMPARE(files.size(), 3);
    QCOMPARE(files[0].name, QStringLiteral("20240305.tvn"));
    QCOMPARE(files[1].name, QStringLiteral("notes.txt"));
    QCOMPARE(files[2].name, QStringLiteral("tvn.tvn"));
    QCOMPARE(restore::fileCaption(files[0]),
             QStringLiteral("Backup File to restore: 20240305.tvn\nSize: 2.3 MB\nLast Modified: Mar - 05 - 2024"));

    QVERIFY(!restore::deleteFiles(h.home(), {QStringLiteral("../Settings.ini")}));
    QVERIFY(QFileInfo::exists(h.dir.filePath(QStringLiteral("Settings.ini"))));
    QVERIFY(restore::deleteFiles(h.home(), {QStringLiteral("notes.txt"), QStringLiteral("tvn.tvn")}));
    QCOMPARE(filesIn(folder), QStringList{QStringLiteral("20240305.tvn")});
}

void TestBackup::updateCheck_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("withUpdater");
    QTest::addColumn<bool>("due");
    QTest::addColumn<QString>("storedAfter");
    // Today is 13 Dec 2026.
    QTest::newRow("15 days, updater") << "28-Nov-2026" << true << false << "28-Nov-2026";
    QTest::newRow("16 days, updater") << "27-Nov-2026" << true << true << "13-Dec-2026";
    QTest::newRow("15 days, no updater") << "28-Nov-2026" << false << false << "28-Nov-2026";
    QTest::newRow("16 days, no updater") << "27-Nov-2026" << false << false << "13-Dec-2026";
    QTest::newRow("never checked") << "" << true << false << "13-Dec-2026";
    QTest::newRow("date that cannot be read") << "someday" << true << false << "someday";
    QTest::newRow("a year ago, short form") << "13-Dec-25" << true << true << "13-Dec-2026";
}

void TestBackup::updateCheck() {
    QFETCH(QString, stored);
    QFETCH(bool, withUpdater);
    QFETCH(bool, due);
    QFETCH(QString, storedAfter);
    TempHome h;
    auto db = h.open();
    QVERIFY(db->run(QStringLiteral("INSERT INTO PGDetails (PGName, UpdateCheckon) VALUES ('Shanti PG', ?1)"), {stored}));
    AppConfig config = h.config();
    const QString marker = h.dir.filePath(QStringLiteral("updater-ran"));
    if (withUpdater) {
        const QString script = h.dir.filePath(QStringLiteral("tools/updater.sh"));
        QDir().mkpath(h.dir.filePath(QStringLiteral("tools")));
        writeAll(script, QStringLiteral("#!/bin/sh\npwd > '%1'\n").arg(marker).toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        config.updaterPath = QStringLiteral("tools/updater.sh"); // relative to the home folder
    } else {
        config.updaterPath = QStringLiteral("tools/missing.sh");
    }
    const QString updater = updates::updaterProgram(config);
    QCOMPARE(updater.isEmpty(), !withUpdater);

    const QDate today(2026, 12, 13);
    const updates::Due result = updates::check(*db, today, updater);
    QCOMPARE(result == updates::Due::RunUpdater, due);
    if (due) {
        QVERIFY(updates::runUpdater(*db, today, updater));
        QTRY_VERIFY(QFileInfo::exists(marker));
        QTRY_COMPARE(readAll(marker).trimmed(), QDir(h.dir.filePath(QStringLiteral("tools"))).canonicalPath().toUtf8());
    }
    QCOMPARE(*db->scalar(QStringLiteral("SELECT UpdateCheckon FROM PGDetails")), storedAfter);
    if (!due)
        QVERIFY(!QFileInfo::exists(marker));
}

void TestBackup::restoreKilledMidReplaceLeavesAWholeDatabase_data() {
    QTest::addColumn<QString>("stopAt");
    QTest::addColumn<bool>("restored");
    QTest::newRow("old kept, new not yet in place") << "kept" << false;
    QTest::newRow("new just renamed into place") << "replaced" << true;
}

void TestBackup::restoreKilledMidReplaceLeavesAWholeDatabase() {
    QFETCH(QString, stopAt);
    QFETCH(bool, restored);
    House h;
    const QString file = h.dir.filePath(QStringLiteral("house.tvn"));
    QVERIFY(!backup::write(h.config(), file, kNow));
    const QString whole = fingerprintOf(h.dataPath());
    h.removeTenants();
    const QString changed = fingerprintOf(h.dataPath());

    // A restore in a process of its own, killed at that point of its swap.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--restore-killed-at"), stopAt, file, h.home()});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(fingerprintOf(h.dataPath()), restored ? whole : changed);
    // The next run, the program's own, finishes what the killed one began.
    child.start(QStringLiteral(DORUDI_PROGRAM), {QStringLiteral("restore"), file, QStringLiteral("--home"), h.home()});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(fingerprintOf(h.dataPath()), whole);
    // The killed run's work file went at the start of the next one, young as it was.
    QVERIFY(workFilesBeside(h.dataPath()).isEmpty());
}

void TestBackup::twoRestoresInterleavedAtTheCheck() {
    House h;
    const QString good = h.dir.filePath(QStringLiteral("good.tvn"));
    QVERIFY(!backup::write(h.config(), good, kNow));
    const QByteArray goodInside = decoded(readAll(good));
    const QString bad = h.dir.filePath(QStringLiteral("bad.tvn"));
    writeAll(bad, encoded(spoiled(goodInside)));
    h.removeTenants();
    const QByteArray before = readAll(h.dataPath());

    // Restore B, of a damaged backup, runs while restore A has checked its file and
    // waits for its swap.
    std::optional<restore::Refusal> second;
    bool secondReplaced = true;
    QByteArray checkedByFirst, firstFileAfterSecond, liveAfterSecond;
    restore::Restore* first = nullptr;
    restore::Restore a(h.config(), [&](restore::Step step) {
        if (step != restore::Step::Checked)
            return;
        checkedByFirst = readAll(first->workFile());
        restore::Restore b(h.config());
        second = b.prepare(bad);
        secondReplaced = b.replace(kNow).ok();
        firstFileAfterSecond = readAll(first->workFile());
        liveAfterSecond = readAll(h.dataPath());
    });
    first = &a;
    QVERIFY(!a.prepare(good));
    QVERIFY(second.has_value());
    QCOMPARE(second->kind, restore::Refusal::Kind::Busy);
    QCOMPARE(restore::refusalText(*second),
             QStringLiteral("Another restore of this house's database is under way.\n"
                            "The current database has not been changed."));
    QVERIFY(!secondReplaced);
    QCOMPARE(sha(checkedByFirst), sha(goodInside));
    QCOMPARE(sha(firstFileAfterSecond), sha(goodInside)); // B left A's file alone
    QCOMPARE(sha(liveAfterSecond), sha(before));
    QVERIFY(a.replace(kNow).ok());
    QCOMPARE(sha(readAll(h.dataPath())), sha(goodInside));

    // Once A is done, B is refused for what its file is.
    restore::Restore later(h.config());
    const auto refused = later.prepare(bad);
    QVERIFY(refused.has_value());
    QCOMPARE(refused->kind, restore::Refusal::Kind::Damaged);
    QCOMPARE(sha(readAll(h.dataPath())), sha(goodInside));
    QVERIFY(workFilesBeside(h.dataPath()).isEmpty());
}

void TestBackup::aWorkFileChangedAfterItsCheckIsNotSwappedIn_data() {
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("another file put under its name") << false;
    QTest::newRow("its bytes rewritten") << true;
}

void TestBackup::aWorkFileChangedAfterItsCheckIsNotSwappedIn() {
    QFETCH(bool, inPlace);
    House h;
    const QString good = h.dir.filePath(QStringLiteral("good.tvn"));
    QVERIFY(!backup::write(h.config(), good, kNow));
    const QByteArray damaged = spoiled(decoded(readAll(good)));
    h.removeTenants();
    const QByteArray before = readAll(h.dataPath());
    restore::Restore* self = nullptr;
    restore::Restore r(h.config(), [&](restore::Step step) {
        if (step != restore::Step::Checked)
            return;
        const QString work = self->workFile();
        if (inPlace) {
            QFile f(work);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QCOMPARE(f.write(damaged), damaged.size());
        } else {
            QVERIFY(QFile::remove(work));
            writeAll(work, damaged);
        }
    });
    self = &r;
    QVERIFY(!r.prepare(good));
    const Result<QString> replaced = r.replace(kNow);
    QVERIFY(!replaced.ok());
    QVERIFY2(replaced.error().contains(QStringLiteral("was changed after its check")), qPrintable(replaced.error()));
    QCOMPARE(sha(readAll(h.dataPath())), sha(before));
    QVERIFY(workFilesBeside(h.dataPath()).isEmpty());
}

void TestBackup::backupsCarryDataNotCode_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("refusal"); // empty: the backup is restored
    QTest::newRow("a trigger that deletes the tenants")
        << "CREATE TRIGGER Tidy AFTER INSERT ON Outbox BEGIN DELETE FROM TenantDetails; END;"
        << "it holds the trigger Tidy, which this program never makes";
    QTest::newRow("a view") << "CREATE VIEW Dues AS SELECT RoomNo, Rent FROM RepaymentSchedule;"
                            << "it holds the view Dues, which this program never makes";
    QTest::newRow("another table") << "CREATE TABLE Notes (Line TEXT); INSERT INTO Notes VALUES ('x');"
                                   << "it holds a table Notes, which is not one of the house's";
    QTest::newRow("an index of another name") << "CREATE INDEX TenantMobiles ON TenantDetails (Mobile);"
                                              << "it holds an index TenantMobiles, which this program never makes";
    QTest::newRow("the program's index name over an expression")
        << "DROP INDEX RecieptsBed; CREATE INDEX RecieptsBed ON Reciepts (lower(RoomNo));"
        << "its index RecieptsBed is not one this program makes";
    QTest::newRow("the program's index name with a condition")
        << "DROP INDEX RecieptsBed; CREATE INDEX RecieptsBed ON Reciepts (RoomNo) WHERE Amount > 0;"
        << "its index RecieptsBed is not one this program makes";
    QTest::newRow("the program's index name on another table")
        << "DROP INDEX RecieptsBed; CREATE INDEX RecieptsBed ON RoomGraph (RoomNo);"
        << "it holds an index RecieptsBed, which this program never makes";
    QTest::newRow("a table with a rule of its own")
        << "DROP TABLE BDayDetails; CREATE TABLE BDayDetails (BDay TEXT CHECK (BDay <> '13'), BMonth TEXT, "
           "BdayName TEXT, BdayMobile TEXT, Wished TEXT, RunToday TEXT);"
        << "its table BDayDetails is not laid out as this program makes it";
    QTest::newRow("this version without its outbox") << "DROP TABLE Outbox;" << "it has no table Outbox";
    QTest::newRow("version 3: before the outbox, the UPI ID and later indexes")
        << "DROP TABLE Outbox; DROP TABLE HouseUpi; DROP INDEX RepaymentScheduleDue; DROP INDEX RecieptsPaid; "
           "DROP INDEX RepaymentScheduleReminder; DROP INDEX BDayDetailsRunToday; DROP INDEX TenantDetailsLookUps; "
           "DROP INDEX TenantDetailsFormText; DROP INDEX RepaymentScheduleDueRent; PRAGMA user_version = 3;"
        << "";
    QTest::newRow("an older layout of the program's own index")
        << "DROP INDEX RepaymentScheduleBed; "
           "CREATE INDEX RepaymentScheduleBed ON RepaymentSchedule (RoomNo COLLATE NOCASE, Status, DueDate, Rent);"
        << "";
    QTest::newRow("the engine's statistics after ANALYZE") << "ANALYZE;" << "";
    QTest::newRow("the engine's counters of a table of its own")
        << "CREATE TABLE Counted (Id INTEGER PRIMARY KEY AUTOINCREMENT); INSERT INTO Counted DEFAULT VALUES; "
           "DROP TABLE Counted;"
        << "";
    QTest::newRow("an older installation without a version")
        << "DROP TABLE Outbox; DROP TABLE HouseUpi; PRAGMA user_version = 0;" << "";
}

void TestBackup::backupsCarryDataNotCode() {
    QFETCH(QString, script);
    QFETCH(QString, refusal);
    House h;
    const QString whole = fingerprintOf(h.dataPath());
    const QString file = backupOfChangedCopy(h, script, QStringLiteral("changed"));
    h.removeTenants();
    const QByteArray before = readAll(h.dataPath());

    restore::Restore r(h.config());
    const auto refused = r.prepare(file);
    if (!refusal.isEmpty()) {
        QVERIFY(refused.has_value());
        QCOMPARE(refused->kind, restore::Refusal::Kind::Foreign);
        QCOMPARE(refused->detail, refusal);
        QCOMPARE(restore::refusalText(*refused),
                 QStringLiteral("The backup %1 holds more than the house's data (%2): it is not restored.\n"
                                "The current database has not been changed.")
                     .arg(file, refusal));
        QCOMPARE(sha(readAll(h.dataPath())), sha(before));
        QVERIFY(workFilesBeside(h.dataPath()).isEmpty());
        return;
    }
    QVERIFY2(!refused.has_value(), qPrintable(refused ? refused->detail : QString()));
    QVERIFY(r.replace(kNow).ok());
    // The house opens on it, brought forward to this version, every row there.
    auto db = installation::openDatabase(h.config());
    QVERIFY2(db.ok(), qPrintable(db.error()));
    QCOMPARE((*db)->userVersion(), schema::kVersion);
    QCOMPARE(fingerprint(**db), whole);
}

void TestBackup::anotherHousesBackupIsSaidSo_data() {
    QTest::addColumn<QString>("inBackup");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("other");
    QTest::newRow("the same house") << "Shanti Residency PG" << "Shanti Residency PG" << false;
    QTest::newRow("the same name, other case and blanks") << "Shanti Residency PG" << " shanti residency pg " << false;
    QTest::newRow("another house") << "Shanti Residency PG" << "Green Nest PG" << true;
    QTest::newRow("a new installation, not yet named") << "Shanti Residency PG" << "" << false;
    QTest::newRow("a backup of a house never named") << "" << "Green Nest PG" << false;
}

void TestBackup::anotherHousesBackupIsSaidSo() {
    QFETCH(QString, inBackup);
    QFETCH(QString, current);
    QFETCH(bool, other);
    House h;
    setHouseName(h.dataPath(), inBackup);
    const QString file = h.dir.filePath(QStringLiteral("house.tvn"));
    QVERIFY(!backup::write(h.config(), file, kNow));
    setHouseName(h.dataPath(), current);
    restore::Restore r(h.config());
    QVERIFY(!r.prepare(file));
    QCOMPARE(r.backupHouse(), inBackup.trimmed());
    QCOMPARE(r.currentHouse(), current.trimmed());
    QCOMPARE(r.isOtherHouse(), other);
    if (other)
        QCOMPARE(restore::overwriteQuestion(r),
                 QStringLiteral("This backup is of another house: \"Shanti Residency PG\" (this house is \"Green Nest "
                                "PG\").\nDo you want to overwrite the current Database file wth this newly restored "
                                "file?"));
    else
        QCOMPARE(restore::overwriteQuestion(r),
                 QStringLiteral("Do you want to overwrite the current Database file wth this newly restored file?"));
}

void TestBackup::commandLineRefusesAnotherHousesBackup() {
    House h;
    const QString file = h.dir.filePath(QStringLiteral("house.tvn"));
    QVERIFY(!backup::write(h.config(), file, kNow));
    const QByteArray theirs = decoded(readAll(file));
    setHouseName(h.dataPath(), QStringLiteral("Green Nest PG"));
    const QByteArray ours = readAll(h.dataPath());

    const Run refused = program({QStringLiteral("restore"), file, QStringLiteral("--home"), h.home()});
    QCOMPARE(refused.code, 1);
    QCOMPARE(refused.err, QStringLiteral("%1 is a backup of another house: \"Shanti Residency PG\" (this house is "
                                         "\"Green Nest PG\").\nThe current database has not been changed.\n"
                                         "To restore it all the same, add --other-house.\n")
                              .arg(file));
    QCOMPARE(sha(readAll(h.dataPath())), sha(ours));
    QVERIFY(workFilesBeside(h.dataPath()).isEmpty());

    const Run asked = program(
        {QStringLiteral("restore"), file, QStringLiteral("--other-house"), QStringLiteral("--home"), h.home()});
    QCOMPARE(asked.code, 0);
    QCOMPARE(sha(readAll(h.dataPath())), sha(theirs));
}

void TestBackup::dataPathIsReadOneWayByEveryCommand_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("line");    // the DataPath line of Settings.ini; "-" for none
    QTest::addColumn<QString>("message"); // what the command says; empty: it works on the house's database
    struct Case {
        const char* name;
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"no DataPath", "-", "Settings.ini (@INI@) has no DataPath. " /* the rule follows */},
        {"empty DataPath", "DataPath=", "DataPath in Settings.ini (@INI@) is empty. "},
        {"the settings file", "DataPath=Settings.ini", "DataPath in Settings.ini (@INI@) names Settings.ini itself. "},
        {"the settings file by its full path", "DataPath=@HOME@/Settings.ini",
         "DataPath in Settings.ini (@INI@) names Settings.ini itself. "},
        {"a folder", "DataPath=Backup", "DataPath in Settings.ini names @HOME@/Backup, which is a folder, not the "
                                        "house's database file.\n"},
        {"a file that is no database", "DataPath=notes.txt",
         "DataPath in Settings.ini names @HOME@/notes.txt, which is not a database of this house ("},
        {"a file that is not there", "DataPath=gone.mdb",
         "DataPath in Settings.ini names @HOME@/gone.mdb, which does not exist.\n"},
        {"relative to the home folder", "DataPath=tvn.mdb", ""},
    };
    for (const char* command : {"backup", "restore", "daily"})
        for (const Case& c : cases)
            QTest::addRow("%s, %s", command, c.name) << command << c.line << c.message;
}

void TestBackup::dataPathIsReadOneWayByEveryCommand() {
    QFETCH(QString, command);
    QFETCH(QString, line);
    QFETCH(QString, message);
    TempHome h;
    const QString dataPath = h.config().dataPath;
    QTemporaryDir outside; // the backup to restore, and the folder the command is started in
    const QString file = QDir(outside.path()).filePath(QStringLiteral("house.tvn"));
    QVERIFY(!backup::write(h.config(), file, kNow));
    const QString cwd = QDir(outside.path()).filePath(QStringLiteral("cwd"));
    QVERIFY(QDir().mkpath(cwd));
    writeAll(h.dir.filePath(QStringLiteral("notes.txt")), "Room 101 A: tap leaks.\n");
    const QString ini = AppConfig::settingsPath(h.home());
    QString text = QStringLiteral("[Options]\r\n");
    if (line != QLatin1String("-"))
        text += line.replace(QStringLiteral("@HOME@"), h.home()) + QStringLiteral("\r\n");
    text += QStringLiteral("DatabasePassword=mendolux\r\n[Mail]\r\nHost=127.0.0.1\r\nPort=1\r\n");
    writeAll(ini, text.toUtf8());
    message.replace(QStringLiteral("@INI@"), ini).replace(QStringLiteral("@HOME@"), h.home());

    QStringList args{command};
    if (command == QLatin1String("restore"))
        args << file;
    args << QStringLiteral("--home") << h.home();
    const auto homeBefore = folderSnapshot(h.home());
    const auto outsideBefore = folderSnapshot(outside.path());
    QTest::qWait(20); // a write would show in the times of change
    const Run run = program(args, cwd);
    QCOMPARE(folderSnapshot(outside.path()), outsideBefore); // nothing made where the command started
    if (!message.isEmpty()) {
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.startsWith(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(folderSnapshot(h.home()), homeBefore);
        return;
    }
    // A relative DataPath is the home folder's file, whatever folder the command starts in.
    if (command == QLatin1String("backup")) {
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.startsWith(QStringLiteral("Backed up %1 into ").arg(dataPath)), qPrintable(run.out));
    } else if (command == QLatin1String("restore")) {
        QCOMPARE(run.code, 0);
        QCOMPARE(QDir(h.home()).entryList({QStringLiteral("tvn.mdb.before-restore-*")}).size(), 1);
        QCOMPARE(sha(readAll(dataPath)), sha(decoded(readAll(file))));
    } else {
        QVERIFY2(run.out.contains(QStringLiteral("Backup: %1/Backup/").arg(h.home())), qPrintable(run.out + run.err));
        QVERIFY2(!run.err.contains(QStringLiteral("DataPath")), qPrintable(run.err));
    }
}

void TestBackup::restoreOverALostDatabaseIsAskedFor() {
    House h;
    const QString file = h.dir.filePath(QStringLiteral("house.tvn"));
    QVERIFY(!backup::write(h.config(), file, kNow));
    const QByteArray inside = decoded(readAll(file));
    // A power cut left the first page as zeros: the file opens no more.
    QByteArray broken = readAll(h.dataPath());
    broken.replace(0, 4096, QByteArray(4096, '\0'));
    writeAll(h.dataPath(), broken);
    const auto before = folderSnapshot(h.home());
    QTest::qWait(20);
    const QStringList args{QStringLiteral("restore"), file, QStringLiteral("--home"), h.home()};
    const Run refused = program(args);
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("add --replace-damaged")), qPrintable(refused.err));
    QCOMPARE(folderSnapshot(h.home()), before);
    const Run asked = program(args + QStringList{QStringLiteral("--replace-damaged")});
    QCOMPARE(asked.code, 0);
    QCOMPARE(sha(readAll(h.dataPath())), sha(inside));
    // The file it replaced is kept.
    const QStringList kept = QDir(h.home()).entryList({QStringLiteral("tvn.mdb.before-restore-*")});
    QCOMPARE(kept.size(), 1);
    QCOMPARE(sha(readAll(h.dir.filePath(kept[0]))), sha(broken));
    // A lost one too.
    QVERIFY(QFile::remove(h.dataPath()));
    QCOMPARE(program(args).code, 1);
    QCOMPARE(program(args + QStringList{QStringLiteral("--replace-damaged")}).code, 0);
    QCOMPARE(sha(readAll(h.dataPath())), sha(inside));
}

void TestBackup::replaceDamagedNeverTakesWhatIsNoDatabase_data() {
    QTest::addColumn<QByteArray>("content"); // of the file DataPath names
    QTest::addColumn<QString>("refusal");    // empty: a lost database, which the restore replaces
    QByteArray binary(3000, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i * 7);
    QTest::newRow("notes") << QByteArray("Room 101 A: the tap leaks.\n").repeated(100) << "which holds text, not a database";
    QTest::newRow("a PDF") << QByteArray("%PDF-1.4\n") + binary << "which is a PDF document";
    QTest::newRow("a spreadsheet") << QByteArray("PK\x03\x04") + binary << "which is a ZIP archive or an office document";
    QTest::newRow("a picture") << QByteArray("\x89PNG\r\n\x1a\n") + binary << "which is a PNG picture";
    QTest::newRow("a backup") << encoded(binary) << "which is a backup, not a database (restore that file instead)";
    QTest::newRow("an unencrypted database") << QByteArray("SQLite format 3", 16) + binary
                                             << "which is an unencrypted database, not the house's";
    QTest::newRow("a scrap") << binary.left(100) << "which holds only 100 bytes, less than one page of a database";
    QTest::newRow("zeros left by a power cut") << QByteArray(8192, '\0') << "";
    QTest::newRow("random bytes of a broken disk") << binary.repeated(4) << "";
}

void TestBackup::replaceDamagedNeverTakesWhatIsNoDatabase() {
    QFETCH(QByteArray, content);
    QFETCH(QString, refusal);
    House h;
    const QString file = h.dir.filePath(QStringLiteral("house.tvn"));
    QVERIFY(!backup::write(h.config(), file, kNow));
    writeAll(h.dataPath(), content);
    const auto before = folderSnapshot(h.home());
    QTest::qWait(20);
    const QStringList args{QStringLiteral("restore"), file, QStringLiteral("--home"), h.home()};
    const QString hint = QStringLiteral("add --replace-damaged");
    // Without the option: refused, and the option is offered only for what may be a database.
    const Run plain = program(args);
    QCOMPARE(plain.code, 1);
    QCOMPARE(plain.err.contains(hint), refusal.isEmpty());
    const Run asked = program(args + QStringList{QStringLiteral("--replace-damaged")});
    if (refusal.isEmpty()) {
        QCOMPARE(asked.code, 0);
        QCOMPARE(sha(readAll(h.dataPath())), sha(decoded(readAll(file))));
        return;
    }
    QCOMPARE(asked.code, 1);
    QCOMPARE(asked.err, QStringLiteral("DataPath in Settings.ini names %1, %2: a restore does not replace it.\n")
                            .arg(h.dataPath(), refusal));
    QCOMPARE(folderSnapshot(h.home()), before);
}

void TestBackup::commandLineRestoreWaitsForTheDeskProgram() {
    House h;
    const QString file = h.dir.filePath(QStringLiteral("house.tvn"));
    QVERIFY(!backup::write(h.config(), file, kNow));
    const QByteArray inside = decoded(readAll(file));
    h.removeTenants();
    QByteArray before = readAll(h.dataPath());
    // The day's run talks to no mail server outside this machine.
    QFile ini(AppConfig::settingsPath(h.home()));
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("\r\n[Mail]\r\nHost=127.0.0.1\r\nPort=1\r\n");
    ini.close();
    const QStringList restoreArgs{QStringLiteral("restore"), file, QStringLiteral("--home"), h.home()};
    const QString refusal = QStringLiteral("The desk program is open on this house (%1): close it before restoring, "
                                           "or restore from its System screen.\nThe current database has not been "
                                           "changed.\n")
                                .arg(h.home());
    {
        // The lock as the desk program holds it, in this process.
        auto desk = houselock::holdDesk(h.home(), houselock::Holder::DeskProgram);
        QVERIFY(desk.ok());
        const Run run = program(restoreArgs);
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, refusal);
        QCOMPARE(sha(readAll(h.dataPath())), sha(before));
        // The backup and the day's run stay allowed beside the program.
        QCOMPARE(program({QStringLiteral("backup"), QStringLiteral("--home"), h.home()}).code, 0);
        const Run daily = program({QStringLiteral("daily"), QStringLiteral("--home"), h.home()});
        QVERIFY2(daily.out.contains(QStringLiteral("Backup: ")), qPrintable(daily.out + daily.err));
        before = readAll(h.dataPath()); // the day's run notes its date in the house
        // A second desk program on the house is told plainly.
        auto again = houselock::holdDesk(h.home(), houselock::Holder::DeskProgram);
        QVERIFY(!again.ok());
        QCOMPARE(again.error(), QStringLiteral("Dorudi D EZ is already open on this house (%1). Use the window that "
                                               "is open, or close it before starting the program again.")
                                    .arg(h.home()));
    }

    // Held by another process, which then dies: its lock file stays behind, stale.
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-desk-lock"), h.home()});
    QVERIFY(holder.waitForReadyRead(30000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
    const Run whileHeld = program(restoreArgs);
    QCOMPARE(whileHeld.code, 1);
    QCOMPARE(whileHeld.err, refusal);
    QCOMPARE(sha(readAll(h.dataPath())), sha(before));
    holder.kill();
    QVERIFY(holder.waitForFinished(30000));
    QVERIFY(QFileInfo::exists(houselock::deskPath(h.home())));
    const Run afterCrash = program(restoreArgs);
    QCOMPARE(afterCrash.code, 0);
    QCOMPARE(sha(readAll(h.dataPath())), sha(inside));
    QVERIFY(!QFileInfo::exists(houselock::deskPath(h.home())));
    QVERIFY(!QFileInfo::exists(houselock::restorePath(h.home())));
}

// The file behind a name: a restore's swap gives the name another one.
ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A rent reminder that the next day's run sends through `gateway`.
void queueReminder(const TempHome& h, const LocalGateway& gateway, const QString& mobile) {
    auto db = h.open();
    QVERIFY(db->run(QStringLiteral("UPDATE PGDetails SET SMSSend = 'Yes', SMSUserID = 'house', SMSPassword = 'pw', "
                                   "SenderID = 'SUNPG', SMSCode = ?1, Reminder1 = '7', Reminder2 = '5'"),
                    {gateway.codeTemplate()}));
    QVERIFY(db->run(QStringLiteral("INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Type, Rent, DueDate, "
                                   "Status, SMSSent) VALUES ('101 A', 'Asha Rao', ?1, 'Rent', '4500', ?2, 'Yes', '0')"),
                    {mobile, QDate::currentDate().addDays(7)}));
}

void TestBackup::restoreAndTheDailyRunNeverOverlap() {
    TempHome h;
    {
        auto db = h.open();
        QVERIFY(db->run(QStringLiteral("INSERT INTO PGDetails (PGName) VALUES ('Sunrise PG')")));
    }
    QFile ini(AppConfig::settingsPath(h.home()));
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("\r\n[Mail]\r\nHost=127.0.0.1\r\nPort=1\r\n"); // no mail leaves this machine
    ini.close();
    const QString file = h.dir.filePath(QStringLiteral("house.tvn"));
    QVERIFY(!backup::write(h.config(), file, kNow));
    const QString dataPath = h.config().dataPath;
    LocalGateway gateway;
    queueReminder(h, gateway, QStringLiteral("9845012345"));
    const QStringList restoreArgs{QStringLiteral("restore"), file, QStringLiteral("--home"), h.home()};
    const QString busy = QStringLiteral("A daily run or a backup is under way on this house; try again when it ends.");

    // The day's run is sending: a restore from the command line or from the desk is refused.
    gateway.hold = true;
    QProcess daily;
    daily.start(QStringLiteral(DORUDI_PROGRAM), {QStringLiteral("daily"), QStringLiteral("--home"), h.home()});
    QTRY_VERIFY_WITH_TIMEOUT(gateway.held() == 1, 60000);
    const ino_t live = inodeOf(dataPath);
    const Run refused = program(restoreArgs);
    QCOMPARE(refused.code, 1);
    QCOMPARE(refused.err, busy + QStringLiteral("\nThe current database has not been changed.\n"));
    restore::Restore fromTheDesk(h.config());
    const auto deskRefusal = fromTheDesk.prepare(file);
    QVERIFY(deskRefusal.has_value());
    QCOMPARE(deskRefusal->kind, restore::Refusal::Kind::Busy);
    QCOMPARE(restore::refusalText(*deskRefusal), busy + QStringLiteral("\nThe current database has not been changed."));
    QCOMPARE(inodeOf(dataPath), live);
    QVERIFY(workFilesBeside(dataPath).isEmpty());
    // A backup runs beside the day's run.
    const Run beside = program({QStringLiteral("backup"), QStringLiteral("--home"), h.home()});
    QVERIFY2(beside.code == 0, qPrintable(beside.err));
    gateway.release();
    QVERIFY(daily.waitForFinished(120000));
    const QString dailyOut = QString::fromUtf8(daily.readAllStandardOutput());
    // Its one message went to the gateway once (answered in time or not, on a busy machine).
    QVERIFY2(dailyOut.contains(QStringLiteral(" of 1 messages sent")), qPrintable(dailyOut));
    QVERIFY2(dailyOut.contains(QStringLiteral("Backup: ")), qPrintable(dailyOut));
    QCOMPARE(gateway.lines.size(), 1);

    // A restore holds the house from its check to its swap: the day's run and a backup
    // started meanwhile refuse, and send nothing.
    queueReminder(h, gateway, QStringLiteral("9845099999"));
    const QString dayFile = backup::dailyBackupPath(h.home(), QDate::currentDate());
    QVERIFY(QFile::remove(dayFile));
    Run dailyDuring, backupDuring;
    restore::Restore restoring(h.config(), [&](restore::Step step) {
        if (step != restore::Step::Checked)
            return;
        dailyDuring = program({QStringLiteral("daily"), QStringLiteral("--home"), h.home()});
        backupDuring = program({QStringLiteral("backup"), QStringLiteral("--home"), h.home()});
    });
    QVERIFY(!restoring.prepare(file));
    const QString underWay = QStringLiteral("A restore of this house's database is under way; try again when it ends.\n");
    QCOMPARE(dailyDuring.code, 1);
    QCOMPARE(dailyDuring.err, underWay);
    QCOMPARE(backupDuring.code, 1);
    QCOMPARE(backupDuring.err, underWay);
    QVERIFY(!QFileInfo::exists(dayFile));
    QCOMPARE(gateway.lines.size(), 1);
    QVERIFY(restoring.replace(kNow).ok());
    QCOMPARE(sha(readAll(dataPath)), sha(decoded(readAll(file))));
    // Once it has ended, the house is free again.
    QCOMPARE(program({QStringLiteral("backup"), QStringLiteral("--home"), h.home()}).code, 0);
}

void TestBackup::liveDatabaseIsWholeOrTheCheckedBackup_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("second"); // a restore started while the first waits for its swap
    QTest::addColumn<bool>("restored");
    QTest::newRow("a good backup") << "good" << "" << true;
    QTest::newRow("cut short") << "truncated" << "" << false;
    QTest::newRow("random bytes") << "random" << "" << false;
    QTest::newRow("a foreign file in a container") << "foreign" << "" << false;
    QTest::newRow("a hostile schema") << "hostile" << "" << false;
    QTest::newRow("a damaged page") << "damaged" << "" << false;
    QTest::newRow("a good backup, a damaged one started at its check") << "good" << "damaged" << true;
    QTest::newRow("a good backup, another good one started at its check") << "good" << "other" << true;
    QTest::newRow("a good backup, a hostile one started at its check") << "good" << "hostile" << true;
}

void TestBackup::liveDatabaseIsWholeOrTheCheckedBackup() {
    QFETCH(QString, kind);
    QFETCH(QString, second);
    QFETCH(bool, restored);
    House h;
    const QString good = h.dir.filePath(QStringLiteral("good.tvn"));
    QVERIFY(!backup::write(h.config(), good, kNow));
    const QByteArray goodInside = decoded(readAll(good));
    auto make = [&](const QString& what) {
        const QString file = h.dir.filePath(what + QStringLiteral(".tvn"));
        if (what == QLatin1String("good"))
            return good;
        if (what == QLatin1String("truncated")) {
            const QByteArray whole = readAll(good);
            writeAll(file, whole.left(whole.size() * 2 / 3));
        } else if (what == QLatin1String("random")) {
            QByteArray noise(200000, '\0');
            QRandomGenerator gen(7);
            for (char& c : noise)
                c = static_cast<char>(gen.bounded(256));
            writeAll(file, noise);
        } else if (what == QLatin1String("foreign")) {
            writeAll(file, encoded(QByteArray("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n").repeated(300)));
        } else if (what == QLatin1String("hostile")) {
            return backupOfChangedCopy(h, QStringLiteral("CREATE TRIGGER Tidy AFTER INSERT ON Outbox BEGIN "
                                                         "DELETE FROM TenantDetails; END;"),
                                       what);
        } else if (what == QLatin1String("damaged")) {
            writeAll(file, encoded(spoiled(goodInside)));
        } else { // another good backup: the house without its tenants
            if (backup::write(h.config(), file, kNow))
                qFatal("cannot write the other backup");
        }
        return file;
    };
    const QString first = make(kind);
    h.removeTenants();
    const QString other = second.isEmpty() ? QString() : make(second);
    const QByteArray before = readAll(h.dataPath());

    QByteArray checked; // what the restore had checked when it came to its swap
    std::optional<restore::Refusal> secondRefusal;
    restore::Restore* self = nullptr;
    restore::Restore r(h.config(), [&](restore::Step step) {
        if (step != restore::Step::Checked)
            return;
        checked = readAll(self->workFile());
        if (other.isEmpty())
            return;
        restore::Restore b(h.config());
        secondRefusal = b.prepare(other);
        if (!secondRefusal)
            b.replace(kNow);
    });
    self = &r;
    const auto refusal = r.prepare(first);
    QCOMPARE(!refusal.has_value(), restored);
    if (!refusal)
        QVERIFY(r.replace(kNow).ok());
    if (!other.isEmpty())
        QVERIFY(secondRefusal.has_value());

    const QByteArray live = readAll(h.dataPath());
    if (restored) {
        QCOMPARE(sha(live), sha(checked));
        QCOMPARE(sha(live), sha(goodInside));
    } else {
        QCOMPARE(sha(live), sha(before));
    }
    QVERIFY(workFilesBeside(h.dataPath()).isEmpty());
}

// Run as a child by the lock test: holds the desk program's lock until killed.
static int holdDeskLock(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto lock = houselock::holdDesk(QString::fromLocal8Bit(argv[2]), houselock::Holder::DeskProgram);
    QTextStream out(stdout);
    out << (lock ? "held" : "refused") << Qt::endl;
    return app.exec();
}

// Run as a child by the test of a killed restore: restores FILE into the house at HOME
// and kills itself when the swap reaches the named point.
static int restoreKilledAt(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray at = argv[2];
    Result<AppConfig> config = AppConfig::load(QString::fromLocal8Bit(argv[4]));
    if (!config)
        return 2;
    restore::Restore restoring(*config, [at](restore::Step step) {
        if ((step == restore::Step::OldKept && at == "kept") || (step == restore::Step::Replaced && at == "replaced"))
            ::kill(::getpid(), SIGKILL);
    });
    if (restoring.prepare(QString::fromLocal8Bit(argv[3])))
        return 1;
    return restoring.replace(QDateTime::currentDateTime()) ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--hold-desk-lock") == 0)
        return holdDeskLock(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--restore-killed-at") == 0)
        return restoreKilledAt(argc, argv);
    QCoreApplication app(argc, argv);
    TestBackup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backup.moc"

