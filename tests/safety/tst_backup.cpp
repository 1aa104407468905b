/*
 * Checks that backups are encrypted copies of the database file, and that restores vet a backup
 * before swapping it in and keep the file they replace. It also checks that leftovers of killed
 * runs are cleared by name, age and lock, and that the update check stores its date before
 * starting an updater. Most cases build a fresh House, write a backup with the fixed clock kNow,
 * and then inspect files, permissions and fingerprints. Some start the real program through
 * QProcess or program() to test it the way the operator runs it. A restore runs in two steps,
 * prepare then replace, and every refusal must leave the database bytes unchanged.
 */
#include "safety/BackupFixture.h"

using namespace dorudi;
using namespace dorudi::backuptest;

// Each private slot is one test case, and each slot ending in _data supplies the rows for the slot
// of the same name.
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
    void anUpdateCheckThatCannotBeStoredStartsNothing();
};

void TestBackup::backupAndRestoreRoundTrip() {
    House h;
    const QString before = fingerprintOf(h.dataPath());
    QVERIFY(before.contains(QStringLiteral("TenantDetails:32:"))); // 31 staying, one settled
    // manualBackupPath gives the folder's fixed manual backup name, which the next check shows is
    // tvn.tvn.
    const QString file = backup::manualBackupPath(h.dir.filePath(QStringLiteral("Backup")));
    // backup::write returns no failure on success, hence the negation. The Backup folder does not
    // need to exist beforehand.
    QVERIFY(!backup::write(h.config(), file, kNow));
    QCOMPARE(filesIn(h.dir.filePath(QStringLiteral("Backup"))), QStringList{QStringLiteral("tvn.tvn")});
    QVERIFY(isPrivate(file));
    const QByteArray container = readAll(file);
    // Either of the two container headers is accepted.
    QVERIFY(container.startsWith("HE3\r") || container.startsWith("HE0\r"));
    // Nothing readable leaves the house inside a backup.
    const QByteArray inside = decoded(container);
    // The decoded content must be substantial, yet neither a plain SQLite file nor holding table
    // names in clear text.
    QVERIFY(inside.size() > 4096);
    QVERIFY(!inside.startsWith("SQLite format 3"));
    QVERIFY(!inside.contains("Tenant"));

    h.removeTenants();
    const QString broken = fingerprintOf(h.dataPath());
    QVERIFY(broken != before);

    restore::Restore restoring(h.config());
    // prepare returns a refusal only when it refuses, so an empty result means the work file is
    // ready.
    QVERIFY(!restoring.prepare(file));
    // The work file is the restore's own, beside the database, named after it.
    QCOMPARE(QFileInfo(restoring.workFile()).absolutePath(), QFileInfo(h.dataPath()).absolutePath());
    // The work file is named after the database file: its name plus ".restore-", six letters or
    // digits, and ".tmp".
    QVERIFY2(QRegularExpression(QStringLiteral("^tvn\\.mdb\\.restore-[A-Za-z0-9]{6}\\.tmp$"))
                 .match(QFileInfo(restoring.workFile()).fileName())
                 .hasMatch(),
             qPrintable(restoring.workFile()));
    QVERIFY(isPrivate(restoring.workFile()));
    QCOMPARE(workFilesBeside(h.dataPath()), QStringList{QFileInfo(restoring.workFile()).fileName()});
    QCOMPARE(fingerprintOf(h.dataPath()), broken); // nothing replaced before the question
    // replace returns the path under which the replaced database was kept. The suffix is kNow's
    // date and time in yyyyMMdd-hhmmss form.
    Result<QString> kept = restoring.replace(kNow);
    QVERIFY2(kept.ok(), qPrintable(kept.error()));
    QCOMPARE(*kept, h.dataPath() + QStringLiteral(".before-restore-20261213-110000"));
    QCOMPARE(fingerprintOf(h.dataPath()), before);
    // The kept file holds the state from just before the restore, so the operator can go back to
    // it.
    QCOMPARE(fingerprintOf(*kept), broken);
    QVERIFY(workFilesBeside(h.dataPath()).isEmpty());
    QVERIFY(isPrivate(h.dataPath()));
    QVERIFY(restore::restoredText(*kept).startsWith(
        QStringLiteral("The backup file was successfully restored and it is now ready to use.")));
    QVERIFY(restore::restoredText(*kept).contains(QStringLiteral("tvn.mdb.before-restore-20261213-110000")));
    // A second restore in the same second keeps both earlier files.
    restore::Restore second(h.config());
    QVERIFY(!second.prepare(file));
    Result<QString> again = second.replace(kNow);
    // The second kept path must differ from the first even though both replaces use the same kNow,
    // and both files must survive.
    QVERIFY(again.ok() && *again != *kept && QFileInfo::exists(*kept) && QFileInfo::exists(*again));
}

void TestBackup::backupHoldsOnlyCommittedRows_data() {
    // Each row runs the case under one journal mode, because committed and uncommitted rows live
    // in different places under each mode.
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
    // The open transaction has deleted rows but not committed them when the backup runs, so the
    // backup must hold the rows as they were before it.
    Transaction tx(*writer);
    QVERIFY(writer->run(QStringLiteral("DELETE FROM RepaymentSchedule")));
    const QString file = h.dir.filePath(QStringLiteral("mid-write.tvn"));
    QVERIFY(!backup::write(h.config(), file, kNow));
    QVERIFY(tx.commit());
    // The writer's connection is released before the restore swaps the file under it.
    writer.reset();
    restore::Restore restoring(h.config());
    QVERIFY(!restoring.prepare(file));
    QVERIFY(restoring.replace(kNow).ok());
    // Restoring brings back the deleted rows, which proves the backup missed the uncommitted
    // delete.
    QCOMPARE(fingerprintOf(h.dataPath()), before);
}

void TestBackup::backupIsTheEncryptedFileItself() {
    House h;
    const QString file = h.dir.filePath(QStringLiteral("house.tvn"));
    QVERIFY(!backup::write(h.config(), file, kNow));
    // The very bytes of the file, encrypted with the house's key: they open with it
    // and with nothing else.
    const QByteArray inside = decoded(readAll(file));
    // The decoded bytes equal the database file byte for byte, and the next check shows that file
    // is not plain SQLite.
    QCOMPARE(inside, readAll(h.dataPath()));
    QVERIFY(!inside.startsWith("SQLite format 3"));
    const QString copy = h.dir.filePath(QStringLiteral("copy.mdb"));
    writeAll(copy, inside);
    QCOMPARE(fingerprintOf(copy), fingerprintOf(h.dataPath()));
    // Opening the same bytes under another key fails outright rather than reading garbage.
    QVERIFY(fingerprintOf(copy, "not-the-key").startsWith(QStringLiteral("unreadable: ")));
}

namespace {
// The names of everything made, written, renamed or removed in `folder` while `work` runs.
QStringList changesIn(const QString& folder, const std::function<void()>& work) {
    // Non-blocking mode lets the read loop end once the queued events run out. Events raised while
    // work() runs wait on the descriptor until they are read afterwards.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watch covers only the folder's direct entries, not its subfolders.
    if (fd < 0 ||
        inotify_add_watch(fd, QFile::encodeName(folder).constData(),
                          IN_CREATE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_ATTRIB) < 0)
        qFatal("cannot watch %s", qPrintable(folder));
    work();
    QStringList names;
    // The buffer is aligned for inotify_event so that event headers can be read in place.
    alignas(inotify_event) char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            // An event about the watched folder itself carries no name, so it is listed under a
            // placeholder.
            names << (e->len ? QFile::decodeName(e->name) : QStringLiteral("(the folder)"));
            // Each event is a header followed by e->len name bytes, so stepping by both reaches
            // the next event.
            p += sizeof(inotify_event) + e->len;
        }
    ::close(fd);
    // A single file usually raises several events, such as create, modify and attribute changes,
    // so duplicates are dropped.
    names.removeDuplicates();
    return names;
}
} // namespace

void TestBackup::backupElsewhereWritesNothingBesideTheDatabase() {
    House h;
    QTemporaryDir stick;
    // The backup goes to a separate temporary folder, so an empty change list means nothing was
    // made in the home folder, not even for a moment.
    QStringList changed = changesIn(
        h.home(), [&] { QVERIFY(!backup::write(h.config(), backup::manualBackupPath(stick.path()), kNow)); });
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
    // Mounts a 2 MB tmpfs over the home folder. This needs privileges, and the case is skipped
    // without them.
    if (::mount("tmpfs", QFile::encodeName(home).constData(), "tmpfs", 0, "size=2m,mode=0700") != 0)
        QSKIP(
            qPrintable(QStringLiteral("A small disk for the house cannot be mounted here (%1): it needs root "
                                      "and a system that lets it mount.")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    // The destructor detaches the mount on every way out of the test, including a failed QVERIFY
    // that returns early. MNT_DETACH works even while files on the mount are still open.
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
        // Writes 4096-byte blocks until a write comes up short or a flush fails, taking the disk's
        // free space.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    QFile probe(QDir(home).filePath(QStringLiteral("probe")));
    QVERIFY(probe.open(QIODevice::WriteOnly));
    // The probe proves that 4096 bytes no longer fit; a short write or a failing flush both count.
    QVERIFY(probe.write(QByteArray(4096, 'p')) < 4096 || !probe.flush());
    probe.close();
    probe.remove();

    QTemporaryDir stick;
    // An in-process backup to another disk must succeed with the home disk full, so it needs no
    // space beside the database.
    QVERIFY(!backup::write(config, backup::manualBackupPath(stick.path()), kNow));
    // Removed so that the file decoded later is the one the child program wrote.
    QFile::remove(backup::manualBackupPath(stick.path()));
    // As the operator runs it.
    QProcess child;
    child.start(QStringLiteral(DORUDI_PROGRAM), {QStringLiteral("backup"), QStringLiteral("--home"), home,
                                                 QStringLiteral("--to"), stick.path()});
    // Waits up to 60 seconds for the child program to finish.
    QVERIFY(child.waitForFinished(60000));
    QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
    const QString copy = stick.filePath(QStringLiteral("copy.mdb"));
    // Decodes the child's backup and compares its rows with the house as filled, before the disk
    // was taken.
    writeAll(copy, decoded(readAll(backup::manualBackupPath(stick.path()))));
    QCOMPARE(fingerprintOf(copy), before);
}

void TestBackup::everyCommandClearsLeftoversFirst_data() {
    // STICK stands in the arguments for the temporary folder's path and is replaced before the
    // run.
    QTest::addColumn<QStringList>("command");
    QTest::newRow("backup") << QStringList{QStringLiteral("backup")};
    QTest::newRow("backup elsewhere")
        << QStringList{QStringLiteral("backup"), QStringLiteral("--to"), QStringLiteral("STICK")};
    QTest::newRow("restore") << QStringList{QStringLiteral("restore"), QStringLiteral("STICK/tvn.tvn")};
    // A restore of a file that does not exist fails, yet it must still clear leftovers before
    // failing.
    QTest::newRow("restore of nothing")
        << QStringList{QStringLiteral("restore"), QStringLiteral("STICK/none.tvn")};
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
    const QStringList left = {QStringLiteral("Backup/.tvn-snapshot-Q1w2E3"),
                              QStringLiteral("Backup/20261212.tvn0.8751234567"),
                              QStringLiteral("tvn.mdb.restore-a1B2c3.tmp"), QStringLiteral("VOZO1tmpCF.tmp")};
    for (const QString& name : left) {
        writeAll(home.filePath(name), "left behind");
        QFile f(home.filePath(name));
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Each leftover's modification time is set two days back, so any age-based rule sees it as
        // old.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    }
    QProcess child;
    child.start(QStringLiteral(DORUDI_PROGRAM), command + QStringList{QStringLiteral("--home"), h.home()});
    // The exit code is not checked, since some rows are meant to fail. Only the clearing of
    // leftovers and the survival of the database matter.
    QVERIFY(child.waitForFinished(120000));
    for (const QString& name : left)
        QVERIFY2(!QFileInfo::exists(home.filePath(name)), qPrintable(name));
    QVERIFY(QFileInfo::exists(h.dataPath()));
}

void TestBackup::backupClearsItsLeftoversInTheChosenFolder_data() {
    // ageSeconds sets the file's modification time in the past, held means the test holds an
    // exclusive flock on the file, and removed is the expected outcome.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("removed");
    QTest::newRow("work file of a killed backup")
        << "tvn.tvn0.4583333333333339876543200012345" << 300 << false << true;
    QTest::newRow("snapshot of a killed backup") << ".tvn-snapshot-a1B2c3" << 300 << false << true;
    // Old enough to clear, but locked, so it counts as a live run's work file and stays.
    QTest::newRow("work file another backup is writing")
        << "tvn.tvn0.5123459876543200012345" << 300 << true << false;
    // Only five seconds old, so it may still be in use and stays.
    QTest::newRow("work file made this moment") << "tvn.tvn0.6123459876543200012345" << 5 << false << false;
    QTest::newRow("the operator's file") << "tvn.tvn.old" << 300 << false << false;
    // Two hours old, and shaped like a work file, but not as the program makes one.
    QTest::newRow("the operator's second copy") << "tvn.tvn01" << 7200 << false << false;
    QTest::newRow("the operator's numbered day") << "20240305.tvn00" << 7200 << false << false;
    QTest::newRow("a snapshot's name made longer") << ".tvn-snapshot-a1B2c3.bak" << 7200 << false << false;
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
    QVERIFY(
        f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    // The lock is held on f's descriptor for as long as f stays open, which lasts until the
    // program run below has finished.
    if (held)
        QCOMPARE(::flock(f.handle(), LOCK_EX), 0);
    const Run run = program(
        {QStringLiteral("backup"), QStringLiteral("--to"), stick.path(), QStringLiteral("--home"), h.home()});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QCOMPARE(!QFileInfo::exists(path), removed);
    // Whatever happens to leftovers, the backup itself is still written.
    QVERIFY(QFileInfo(backup::manualBackupPath(stick.path())).size() > 0);
}

// The names the backup and the restore give their work files are the ones a start clears.
void TestBackup::workFilesAsMadeAreKnownAsLeftovers() {
    House h;
    const QDateTime now = QDateTime::currentDateTime();
    // The names the backup gives its work files for the daily and the manual destinations.
    QStringList made{backup::workFileFor(backup::dailyBackupPath(h.home(), now.date()), now),
                     backup::workFileFor(backup::manualBackupPath(backup::backupFolder(h.home())), now)};
    // Each template becomes a real name through QTemporaryFile. Turning off auto-remove keeps the
    // file after the object goes.
    for (const QString& name : {restore::workFileTemplate(h.dataPath()),
                                installation::snapshotTemplate(backup::backupFolder(h.home()))}) {
        QTemporaryFile file(name);
        QVERIFY(file.open());
        file.setAutoRemove(false);
        made << file.fileName();
    }
    for (const QString& path : std::as_const(made)) {
        writeAll(path, "left behind");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Twice the settle age in the past, so each file is old enough to count as a leftover.
        QVERIFY(f.setFileTime(now.addSecs(-2 * installation::kLeftoverSettleSeconds),
                              QFileDevice::FileModificationTime));
    }
    // Passes the same now that was used to age the files, so the age comparison is exact.
    installation::removeLeftovers(h.home(), h.dataPath(), now);
    for (const QString& path : std::as_const(made))
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    QVERIFY(QFileInfo::exists(h.dataPath()));
}

void TestBackup::foldersAreFlushedOrSaySo() {
    QTemporaryDir dir;
    // syncFolder succeeds on an existing folder and reports failure on a missing one.
    QVERIFY(files::syncFolder(dir.path()));
    const Status gone = files::syncFolder(dir.filePath(QStringLiteral("gone")));
    QVERIFY(!gone);
    // The failure text names the folder and is followed by the reason.
    QVERIFY2(gone.error().startsWith(QStringLiteral("Cannot open the folder %1/gone: ").arg(dir.path())),
             qPrintable(gone.error()));
}

void TestBackup::refusedBackupsLeaveTheDatabase_data() {
    // Each kind of bad input maps to a refusal: a container that does not decode, a decoded file
    // that is not this house's database, or this house's database with a damaged page.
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
    // Creates a fresh database at other.db under the given key, holding either the house's schema
    // or the given SQL. It then releases the handle and wraps the raw file bytes in a container as
    // the bad backup.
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
        // The fixed seed makes the noise the same on every run.
        QRandomGenerator gen(42);
        for (char& c : noise)
            c = static_cast<char>(gen.bounded(256));
        writeAll(bad, noise);
    } else if (kind == QLatin1String("text")) {
        // A valid container whose content is text rather than a database.
        writeAll(bad, encoded(QByteArray("Room 101 A, Rs. 4500, paid.\n").repeated(400)));
    } else if (kind == QLatin1String("other key")) {
        // The house's schema, but under a different key.
        databaseFile("another-house", {});
    } else if (kind == QLatin1String("foreign")) {
        // The house's key, but tables that belong to no house.
        databaseFile(key, QStringLiteral("CREATE TABLE Songs (Title TEXT); INSERT INTO Songs VALUES ('x');"));
    } else {
        QByteArray inside = decoded(readAll(good));
        const qsizetype at = inside.size() / 2; // a page holding rows, not the first
        for (qsizetype i = at; i < at + 64; ++i)
            inside[i] = static_cast<char>(inside[i] ^ 0x5a);
        writeAll(bad, encoded(inside));
    }

    // The live database's bytes, for proving that a refusal changed nothing.
    const QByteArray current = readAll(h.dataPath());
    restore::Restore restoring(h.config());
    const auto refused = restoring.prepare(bad);
    QVERIFY(refused.has_value());
    QCOMPARE(int(refused->kind), refusal);
    QCOMPARE(readAll(h.dataPath()), current);
    // A refusal leaves no work file beside the database.
    QVERIFY(workFilesBeside(h.dataPath()).isEmpty());
    QVERIFY(!restoring.isPrepared());
    const QString text = restore::refusalText(*refused);
    // An undecodable file gets a fixed message. The other refusals name the file and end by saying
    // the database is unchanged.
    if (refused->kind == restore::Refusal::Kind::Undecodable)
        QCOMPARE(text, QStringLiteral("Unable to get the backup file please choose the drive properly"));
    else
        QVERIFY2(text.contains(QStringLiteral("bad.tvn")) &&
                     text.endsWith(QStringLiteral("The current database has not been changed.")),
                 qPrintable(text));
    // Nothing prepared, nothing to put in place.
    QVERIFY(!restoring.replace(kNow).ok());
    QCOMPARE(readAll(h.dataPath()), current);
}

void TestBackup::twoExitsOnOneDayLeaveOneFile() {
    House h;
    // Removing Backup/ first shows that writeDaily makes the folder again.
    QDir(h.dir.filePath(QStringLiteral("Backup"))).removeRecursively(); // made again when missing
    QVERIFY(!backup::writeDaily(h.config(), kNow));
    h.removeTenants();
    const QString later = fingerprintOf(h.dataPath());
    // A second exit an hour later on the same day overwrites that day's file instead of adding
    // another.
    QVERIFY(!backup::writeDaily(h.config(), kNow.addSecs(3600)));
    const QString folder = h.dir.filePath(QStringLiteral("Backup"));
    QCOMPARE(filesIn(folder), QStringList{QStringLiteral("20261213.tvn")});
    QCOMPARE(backup::dailyBackupPath(h.home(), kNow.date()), folder + QStringLiteral("/20261213.tvn"));
    {
        // Preparing and then discarding must remove the work file, as when the operator declines
        // the restore.
        restore::Restore declined(h.config());
        QVERIFY(!declined.prepare(folder + QStringLiteral("/20261213.tvn")));
        declined.discard();
        QVERIFY(workFilesBeside(h.dataPath()).isEmpty());
    }
    // The next day's backup gets a file of its own.
    QVERIFY(!backup::writeDaily(h.config(), kNow.addDays(1)));
    QCOMPARE(filesIn(folder), (QStringList{QStringLiteral("20261213.tvn"), QStringLiteral("20261214.tvn")}));
    // The day's file is the later exit's.
    restore::Restore restoring(h.config());
    QVERIFY(!restoring.prepare(folder + QStringLiteral("/20261213.tvn")));
    QVERIFY(restoring.replace(kNow).ok());
    // Restoring the day's file gives the rows as they were at the later exit.
    QCOMPARE(fingerprintOf(h.dataPath()), later);
}

void TestBackup::twoBackupsAtOnceNeverShareAWorkFile() {
    House h;
    const QString destination = backup::dailyBackupPath(h.home(), kNow.date());
    // Begun in the same millisecond, each writer still has a name of its own.
    QSet<QString> names;
    // Fifty names for the same destination and the same moment must all differ.
    for (int i = 0; i < 50; ++i)
        names.insert(backup::workFileFor(destination, kNow));
    QCOMPARE(names.size(), 50);
    // A file under a work file's name is another run's: never removed, written or renamed.
    const QString taken = *names.begin();
    writeAll(taken, "another run's half backup");
    // A file already under the work file's name makes the write fail. The file's contents stay as
    // they were, and the destination is never created.
    QVERIFY(!files::writePrivateDurably(taken, "mine", 4, destination));
    QCOMPARE(readAll(taken), QByteArray("another run's half backup"));
    QVERIFY(!QFileInfo::exists(destination));
}

void TestBackup::unwritableFolderAndMissingDatabase() {
    House h;
    const QString before = h.dir.filePath(QStringLiteral("tvn.tvn"));
    writeAll(before, "an older backup");
    // A folder that is not there (an unplugged drive) and a file where the folder should be.
    for (const QString& folder :
         {h.dir.filePath(QStringLiteral("usb/none")), h.dir.filePath(QStringLiteral("tvn.tvn"))}) {
        const auto failure = backup::write(h.config(), backup::manualBackupPath(folder), kNow);
        QVERIFY(failure.has_value());
        QCOMPARE(failure->kind, backup::Failure::Kind::FolderNotWritable);
        // A folder that cannot be written counts as a warning, and its text asks for a disk.
        QVERIFY(backup::failureIsWarning(*failure));
        QVERIFY(backup::failureText(*failure).startsWith(QStringLiteral("The folder ")));
        QVERIFY(backup::failureText(*failure).contains(
            QStringLiteral("\nPlease insert a disk to backup your data\n")));
    }
    AppConfig config = h.config();
    config.dataPath = h.dir.filePath(QStringLiteral("gone.mdb"));
    // A missing database gives a fixed error text that does not count as a warning. The older
    // backup at the destination is left unchanged.
    const auto missing = backup::write(config, before, kNow);
    QVERIFY(missing.has_value());
    QCOMPARE(backup::failureText(*missing), QStringLiteral("-2147221504\nSource file does not exist"));
    QVERIFY(!backup::failureIsWarning(*missing));
    QCOMPARE(readAll(before), QByteArray("an older backup"));
}

void TestBackup::listedSizesAndDates_data() {
    // The size is bytes divided by 1048576, rounded to one decimal. For example, 2411724 gives
    // about 2.30, shown as "2.3 MB"; 52428 gives about 0.04999, shown as "0.0 MB"; and 52953088 is
    // exactly 50.5.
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
    // Dates are shown as a three-letter month, a two-digit day and a four-digit year, separated by
    // " - ".
    QCOMPARE(restore::dateText(QDate(2024, 3, 5)), QStringLiteral("Mar - 05 - 2024"));
    QCOMPARE(restore::dateText(QDate(2026, 12, 13)), QStringLiteral("Dec - 13 - 2026"));
}

void TestBackup::listingAndDeleting() {
    TempHome h;
    const QString folder = h.dir.filePath(QStringLiteral("Backup"));
    QVERIFY(restore::listBackupFiles(h.home()).isEmpty());
    writeAll(folder + QStringLiteral("/20240305.tvn"), QByteArray(2411724, 'x'));
    writeAll(folder + QStringLiteral("/tvn.tvn"), "manual");
    // Any name in Backup/ is listed, not only .tvn files.
    writeAll(folder + QStringLiteral("/notes.txt"), "any name is listed");
    // A read-only file is still listed, and it is still deleted further down.
    QFile::setPermissions(folder + QStringLiteral("/notes.txt"), QFile::ReadOwner);
    QFile stamp(folder + QStringLiteral("/20240305.tvn"));
    QVERIFY(stamp.open(QIODevice::ReadWrite));
    // This modification time is what the caption shows as Last Modified.
    QVERIFY(
        stamp.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(21, 30)), QFileDevice::FileModificationTime));
    stamp.close();

    const QList<restore::ListedFile> files = restore::listBackupFiles(h.home());
    // The list is sorted by name, and sizes come from the files themselves.
    QCOMPARE(files.size(), 3);
    QCOMPARE(files[0].name, QStringLiteral("20240305.tvn"));
    QCOMPARE(files[1].name, QStringLiteral("notes.txt"));
    QCOMPARE(files[2].name, QStringLiteral("tvn.tvn"));
    QCOMPARE(
        restore::fileCaption(files[0]),
        QStringLiteral("Backup File to restore: 20240305.tvn\nSize: 2.3 MB\nLast Modified: Mar - 05 - 2024"));

    // A name that leads out of Backup/ makes deleteFiles fail, and the file it points at survives.
    QVERIFY(!restore::deleteFiles(h.home(), {QStringLiteral("../Settings.ini")}));
    QVERIFY(QFileInfo::exists(h.dir.filePath(QStringLiteral("Settings.ini"))));
    QVERIFY(restore::deleteFiles(h.home(), {QStringLiteral("notes.txt"), QStringLiteral("tvn.tvn")}));
    QCOMPARE(filesIn(folder), QStringList{QStringLiteral("20240305.tvn")});
}

void TestBackup::updateCheck_data() {
    // Each row gives the stored check date, whether an updater exists, whether a run is due, and
    // the stored date after the check and any run. The rows place the limit between 15 and 16
    // days. An empty date is replaced by today without a run, and an unreadable date is left
    // alone. A due check with no updater still moves the date to today.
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
    QVERIFY(db->run(QStringLiteral("INSERT INTO PGDetails (PGName, UpdateCheckon) VALUES ('Shanti PG', ?1)"),
                    {stored}));
    AppConfig config = h.config();
    // The updater script writes its working directory into this marker file.
    const QString marker = h.dir.filePath(QStringLiteral("updater-ran"));
    if (withUpdater) {
        const QString script = h.dir.filePath(QStringLiteral("tools/updater.sh"));
        QDir().mkpath(h.dir.filePath(QStringLiteral("tools")));
        writeAll(script, QStringLiteral("#!/bin/sh\npwd > '%1'\n").arg(marker).toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The updater path is relative to the home folder. updaterProgram returns an empty string
        // when the script is missing.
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
        const Status ran = updates::runUpdater(*db, today, updater);
        QVERIFY2(ran.ok(), qPrintable(ran.error()));
        // The updater runs as a separate process, so the check polls until the marker appears.
        QTRY_VERIFY(QFileInfo::exists(marker));
        // The working directory equals the canonical tools folder, so the updater starts in its
        // own folder.
        QTRY_COMPARE(readAll(marker).trimmed(),
                     QDir(h.dir.filePath(QStringLiteral("tools"))).canonicalPath().toUtf8());
    }
    QCOMPARE(*db->scalar(QStringLiteral("SELECT UpdateCheckon FROM PGDetails")), storedAfter);
    // When no run is due, the updater must never have started.
    if (!due)
        QVERIFY(!QFileInfo::exists(marker));
}

// Started without its date stored, the updater would be started again at every later check.
void TestBackup::anUpdateCheckThatCannotBeStoredStartsNothing() {
    TempHome h;
    auto db = h.open();
    QVERIFY(db->run(
        QStringLiteral("INSERT INTO PGDetails (PGName, UpdateCheckon) VALUES ('Shanti PG', '27-Nov-2026')")));
    // The trigger aborts any update of PGDetails, so storing the check date fails.
    QVERIFY(db->run(QStringLiteral("CREATE TRIGGER NoUpdates BEFORE UPDATE ON PGDetails "
                                   "BEGIN SELECT RAISE(ABORT, 'settings are read-only'); END")));
    const QString marker = h.dir.filePath(QStringLiteral("updater-ran"));
    const QString updater = h.dir.filePath(QStringLiteral("updater.sh"));
    writeAll(updater, QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QDate today(2026, 12, 13);
    QVERIFY(updates::check(*db, today, updater) == updates::Due::RunUpdater);
    const Status ran = updates::runUpdater(*db, today, updater);
    // runUpdater reports the storage failure, leaves the old date in place, and the absent marker
    // shows the updater never started.
    QVERIFY(!ran.ok());
    QCOMPARE(ran.error(),
             QStringLiteral("The date of this update check could not be stored, so the updater was not "
                            "started: settings are read-only"));
    QCOMPARE(*db->scalar(QStringLiteral("SELECT UpdateCheckon FROM PGDetails")),
             QStringLiteral("27-Nov-2026"));
    QVERIFY(!QFileInfo::exists(marker));
}

int main(int argc, char** argv) {
    // A QCoreApplication gives QProcess and the QTRY macros an event loop to run on.
    QCoreApplication app(argc, argv);
    TestBackup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backup.moc"
