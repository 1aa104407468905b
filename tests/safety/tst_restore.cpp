#include "safety/BackupFixture.h"

using namespace dorudi;
using namespace dorudi::backuptest;

class TestRestore : public QObject {
    Q_OBJECT
private slots:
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
    void homesNamingOneDatabaseShareItsLocks();
    void liveDatabaseIsWholeOrTheCheckedBackup_data();
    void liveDatabaseIsWholeOrTheCheckedBackup();
};

void TestRestore::restoreKilledMidReplaceLeavesAWholeDatabase_data() {
    QTest::addColumn<QString>("stopAt");
    QTest::addColumn<bool>("restored");
    QTest::newRow("old kept, new not yet in place") << "kept" << false;
    QTest::newRow("new just renamed into place") << "replaced" << true;
}

void TestRestore::restoreKilledMidReplaceLeavesAWholeDatabase() {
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
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--restore-killed-at"), stopAt, file, h.home()});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(fingerprintOf(h.dataPath()), restored ? whole : changed);
    // The next run, the program's own, finishes what the killed one began.
    child.start(QStringLiteral(DORUDI_PROGRAM),
                {QStringLiteral("restore"), file, QStringLiteral("--home"), h.home()});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(fingerprintOf(h.dataPath()), whole);
    // The killed run's work file went at the start of the next one, young as it was.
    QVERIFY(workFilesBeside(h.dataPath()).isEmpty());
}

void TestRestore::twoRestoresInterleavedAtTheCheck() {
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

void TestRestore::aWorkFileChangedAfterItsCheckIsNotSwappedIn_data() {
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("another file put under its name") << false;
    QTest::newRow("its bytes rewritten") << true;
}

void TestRestore::aWorkFileChangedAfterItsCheckIsNotSwappedIn() {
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
    QVERIFY2(replaced.error().contains(QStringLiteral("was changed after its check")),
             qPrintable(replaced.error()));
    QCOMPARE(sha(readAll(h.dataPath())), sha(before));
    QVERIFY(workFilesBeside(h.dataPath()).isEmpty());
}

void TestRestore::backupsCarryDataNotCode_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("refusal"); // empty: the backup is restored
    QTest::newRow("a trigger that deletes the tenants")
        << "CREATE TRIGGER Tidy AFTER INSERT ON Outbox BEGIN DELETE FROM TenantDetails; END;"
        << "it holds the trigger Tidy, which this program never makes";
    QTest::newRow("a view") << "CREATE VIEW Dues AS SELECT RoomNo, Rent FROM RepaymentSchedule;"
                            << "it holds the view Dues, which this program never makes";
    QTest::newRow("another table") << "CREATE TABLE Notes (Line TEXT); INSERT INTO Notes VALUES ('x');"
                                   << "it holds a table Notes, which is not one of the house's";
    QTest::newRow("an index of another name")
        << "CREATE INDEX TenantMobiles ON TenantDetails (Mobile);"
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
    QTest::newRow("this version without its outbox") << "DROP TABLE Outbox;"
                                                     << "it has no table Outbox";
    QTest::newRow("version 3: before the outbox, the UPI ID and later indexes")
        << "DROP TABLE Outbox; DROP TABLE HouseUpi; DROP INDEX RecieptsPaid; "
           "DROP INDEX RepaymentScheduleReminder; DROP INDEX BDayDetailsRunToday; DROP INDEX "
           "TenantDetailsLookUps; "
           "DROP INDEX TenantDetailsFormText; DROP INDEX RepaymentScheduleDueRent; PRAGMA user_version = 3;"
        << "";
    QTest::newRow("version 14, with the due-date index it still made")
        << "CREATE INDEX RepaymentScheduleDue ON RepaymentSchedule (Status COLLATE NOCASE, DueDate); "
           "PRAGMA user_version = 14;"
        << "";
    QTest::newRow("this version, with an index it no longer makes")
        << "CREATE INDEX RepaymentScheduleDue ON RepaymentSchedule (Status COLLATE NOCASE, DueDate);"
        << "it holds an index RepaymentScheduleDue, which this program never makes";
    QTest::newRow("an older layout of the program's own index")
        << "DROP INDEX RepaymentScheduleBed; "
           "CREATE INDEX RepaymentScheduleBed ON RepaymentSchedule (RoomNo COLLATE NOCASE, Status, DueDate, "
           "Rent);"
        << "";
    QTest::newRow("the engine's statistics after ANALYZE") << "ANALYZE;"
                                                           << "";
    QTest::newRow("the engine's counters of a table of its own")
        << "CREATE TABLE Counted (Id INTEGER PRIMARY KEY AUTOINCREMENT); INSERT INTO Counted DEFAULT VALUES; "
           "DROP TABLE Counted;"
        << "";
    QTest::newRow("an older installation without a version")
        << "DROP TABLE Outbox; DROP TABLE HouseUpi; PRAGMA user_version = 0;"
        << "";
}

void TestRestore::backupsCarryDataNotCode() {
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

void TestRestore::anotherHousesBackupIsSaidSo_data() {
    QTest::addColumn<QString>("inBackup");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("said"); // what the question says first; empty: the plain question
    QTest::newRow("the same house") << "Shanti Residency PG"
                                    << "Shanti Residency PG"
                                    << "";
    QTest::newRow("the same name, other case and blanks") << "Shanti Residency PG"
                                                          << " shanti residency pg "
                                                          << "";
    QTest::newRow("neither named") << ""
                                   << ""
                                   << "";
    QTest::newRow("another house")
        << "Shanti Residency PG"
        << "Green Nest PG"
        << "This backup is of another house: \"Shanti Residency PG\" (this house is \"Green Nest PG\").";
    // Every installation has the same key: a name on one side only proves nothing.
    QTest::newRow("a new installation, not yet named")
        << "Shanti Residency PG"
        << ""
        << "This backup is of another house: \"Shanti Residency PG\" (this house has no name).";
    QTest::newRow("a backup of a house never named")
        << ""
        << "Green Nest PG"
        << "This backup is of another house: one with no name (this house is \"Green Nest PG\").";
}

void TestRestore::anotherHousesBackupIsSaidSo() {
    QFETCH(QString, inBackup);
    QFETCH(QString, current);
    QFETCH(QString, said);
    House h;
    setHouseName(h.dataPath(), inBackup);
    const QString file = h.dir.filePath(QStringLiteral("house.tvn"));
    QVERIFY(!backup::write(h.config(), file, kNow));
    setHouseName(h.dataPath(), current);
    restore::Restore r(h.config());
    QVERIFY(!r.prepare(file));
    QCOMPARE(r.backupHouse(), inBackup.trimmed());
    QCOMPARE(r.currentHouse(), current.trimmed());
    QCOMPARE(r.isOtherHouse(), !said.isEmpty());
    const QString question =
        QStringLiteral("Do you want to overwrite the current Database file wth this newly restored file?");
    QCOMPARE(restore::overwriteQuestion(r), said.isEmpty() ? question : said + QLatin1Char('\n') + question);
}

void TestRestore::commandLineRefusesAnotherHousesBackup() {
    House h;
    const QString file = h.dir.filePath(QStringLiteral("house.tvn"));
    QVERIFY(!backup::write(h.config(), file, kNow));
    const QByteArray theirs = decoded(readAll(file));
    setHouseName(h.dataPath(), QStringLiteral("Green Nest PG"));
    const QByteArray ours = readAll(h.dataPath());

    const Run refused = program({QStringLiteral("restore"), file, QStringLiteral("--home"), h.home()});
    QCOMPARE(refused.code, 1);
    QCOMPARE(refused.err,
             QStringLiteral("%1 is a backup of another house: \"Shanti Residency PG\" (this house is "
                            "\"Green Nest PG\").\nThe current database has not been changed.\n"
                            "To restore it all the same, add --other-house.\n")
                 .arg(file));
    QCOMPARE(sha(readAll(h.dataPath())), sha(ours));
    QVERIFY(workFilesBeside(h.dataPath()).isEmpty());

    const Run asked = program({QStringLiteral("restore"), file, QStringLiteral("--other-house"),
                               QStringLiteral("--home"), h.home()});
    QCOMPARE(asked.code, 0);
    QCOMPARE(sha(readAll(h.dataPath())), sha(theirs));
}

void TestRestore::dataPathIsReadOneWayByEveryCommand_data() {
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
        {"the settings file", "DataPath=Settings.ini",
         "DataPath in Settings.ini (@INI@) names Settings.ini itself. "},
        {"the settings file by its full path", "DataPath=@HOME@/Settings.ini",
         "DataPath in Settings.ini (@INI@) names Settings.ini itself. "},
        {"a folder", "DataPath=Backup",
         "DataPath in Settings.ini names @HOME@/Backup, which is a folder, not the "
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

void TestRestore::dataPathIsReadOneWayByEveryCommand() {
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
        QVERIFY2(run.out.contains(QStringLiteral("Backup: %1/Backup/").arg(h.home())),
                 qPrintable(run.out + run.err));
        QVERIFY2(!run.err.contains(QStringLiteral("DataPath")), qPrintable(run.err));
    }
}

void TestRestore::restoreOverALostDatabaseIsAskedFor() {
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
    // A lost one too, whose crash left its journal behind: the old pages of a smaller
    // file, which played back into the restored one would spoil it.
    h.removeTenants();
    QByteArray journal;
    {
        auto db = h.open();
        QVERIFY(db->execScript(QStringLiteral("VACUUM; PRAGMA cache_size = 2; BEGIN;")));
        for (const QString& table : schema::tableNames())
            QVERIFY(db->run(QStringLiteral("DELETE FROM %1").arg(table)));
        journal = readAll(h.dataPath() + QStringLiteral("-journal"));
        QVERIFY(db->execScript(QStringLiteral("ROLLBACK")));
    }
    QVERIFY2(journal.size() > 4096, qPrintable(QString::number(journal.size())));
    QVERIFY(QFile::remove(h.dataPath()));
    writeAll(h.dataPath() + QStringLiteral("-journal"), journal);
    QCOMPARE(program(args).code, 1);
    const Run overLost = program(args + QStringList{QStringLiteral("--replace-damaged")});
    QCOMPARE(overLost.code, 0);
    QCOMPARE(sha(readAll(h.dataPath())), sha(inside));
    // The journal went with the lost file, never beside the new one.
    QVERIFY(!QFileInfo::exists(h.dataPath() + QStringLiteral("-journal")));
    const QStringList keptJournal =
        QDir(h.home()).entryList({QStringLiteral("tvn.mdb.before-restore-*-journal")});
    QCOMPARE(keptJournal.size(), 1);
    QCOMPARE(sha(readAll(h.dir.filePath(keptJournal[0]))), sha(journal));
    // The first open finds the backup's house, whole: the 32 tenant rows the backup holds.
    const QString check = h.dir.filePath(QStringLiteral("check.mdb"));
    writeAll(check, inside);
    QCOMPARE(fingerprintOf(h.dataPath()), fingerprintOf(check));
    auto db = h.open();
    QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM TenantDetails")).value(), QStringLiteral("32"));
}

void TestRestore::replaceDamagedNeverTakesWhatIsNoDatabase_data() {
    QTest::addColumn<QByteArray>("content"); // of the file DataPath names
    QTest::addColumn<QString>("refusal");    // empty: a lost database, which the restore replaces
    QByteArray binary(3000, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i * 7);
    QTest::newRow("notes") << QByteArray("Room 101 A: the tap leaks.\n").repeated(100)
                           << "which holds text, not a database";
    QTest::newRow("a PDF") << QByteArray("%PDF-1.4\n") + binary << "which is a PDF document";
    QTest::newRow("a spreadsheet") << QByteArray("PK\x03\x04") + binary
                                   << "which is a ZIP archive or an office document";
    QTest::newRow("a picture") << QByteArray("\x89PNG\r\n\x1a\n") + binary << "which is a PNG picture";
    QTest::newRow("a backup") << encoded(binary)
                              << "which is a backup, not a database (restore that file instead)";
    QTest::newRow("an unencrypted database")
        << QByteArray("SQLite format 3", 16) + binary << "which is an unencrypted database, not the house's";
    QTest::newRow("a scrap") << binary.left(100)
                             << "which holds only 100 bytes, less than one page of a database";
    QTest::newRow("zeros left by a power cut") << QByteArray(8192, '\0') << "";
    QTest::newRow("random bytes of a broken disk") << binary.repeated(4) << "";
}

void TestRestore::replaceDamagedNeverTakesWhatIsNoDatabase() {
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
    QCOMPARE(asked.err,
             QStringLiteral("DataPath in Settings.ini names %1, %2: a restore does not replace it.\n")
                 .arg(h.dataPath(), refusal));
    QCOMPARE(folderSnapshot(h.home()), before);
}

void TestRestore::commandLineRestoreWaitsForTheDeskProgram() {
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
    const QString refusal =
        QStringLiteral("The desk program is open on this house (%1): close it before restoring, "
                       "or restore from its System screen.\nThe current database has not been "
                       "changed.\n")
            .arg(h.home());
    {
        // The lock as the desk program holds it, in this process.
        auto desk = houselock::holdDesk(h.dataPath(), houselock::Holder::DeskProgram);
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
        auto again = houselock::holdDesk(h.dataPath(), houselock::Holder::DeskProgram);
        QVERIFY(!again.ok());
        QCOMPARE(again.error(),
                 QStringLiteral("Dorudi D EZ is already open on this house (%1). Use the window that "
                                "is open, or close it before starting the program again.")
                     .arg(h.home()));
    }

    // Held by another process, which then dies: its lock file stays behind, stale.
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-desk-lock"), h.dataPath()});
    QVERIFY(holder.waitForReadyRead(30000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
    const Run whileHeld = program(restoreArgs);
    QCOMPARE(whileHeld.code, 1);
    QCOMPARE(whileHeld.err, refusal);
    QCOMPARE(sha(readAll(h.dataPath())), sha(before));
    holder.kill();
    QVERIFY(holder.waitForFinished(30000));
    QVERIFY(QFileInfo::exists(houselock::deskPath(h.dataPath())));
    const Run afterCrash = program(restoreArgs);
    QCOMPARE(afterCrash.code, 0);
    QCOMPARE(sha(readAll(h.dataPath())), sha(inside));
    QVERIFY(!QFileInfo::exists(houselock::deskPath(h.dataPath())));
    QVERIFY(!QFileInfo::exists(houselock::restorePath(h.dataPath())));
}

void TestRestore::restoreAndTheDailyRunNeverOverlap() {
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
    const QString busy =
        QStringLiteral("A daily run or a backup is under way on this house; try again when it ends.");

    // The day's run is sending: a restore from the command line or from the desk is refused.
    gateway.hold = true;
    QProcess daily;
    daily.start(QStringLiteral(DORUDI_PROGRAM),
                {QStringLiteral("daily"), QStringLiteral("--home"), h.home()});
    QTRY_VERIFY_WITH_TIMEOUT(gateway.held() == 1, 60000);
    const ino_t live = inodeOf(dataPath);
    const Run refused = program(restoreArgs);
    QCOMPARE(refused.code, 1);
    QCOMPARE(refused.err, busy + QStringLiteral("\nThe current database has not been changed.\n"));
    restore::Restore fromTheDesk(h.config());
    const auto deskRefusal = fromTheDesk.prepare(file);
    QVERIFY(deskRefusal.has_value());
    QCOMPARE(deskRefusal->kind, restore::Refusal::Kind::Busy);
    QCOMPARE(restore::refusalText(*deskRefusal),
             busy + QStringLiteral("\nThe current database has not been changed."));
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
    // The house's own register, which an import would bring in again.
    const QString reg = h.dir.filePath(QStringLiteral("register.xlsx"));
    QCOMPARE(program({QStringLiteral("import"), QStringLiteral("--home"), h.home(),
                      QStringLiteral("--export"), reg})
                 .code,
             0);
    Run dailyDuring, backupDuring, importDuring;
    restore::Restore restoring(h.config(), [&](restore::Step step) {
        if (step != restore::Step::Checked)
            return;
        dailyDuring = program({QStringLiteral("daily"), QStringLiteral("--home"), h.home()});
        backupDuring = program({QStringLiteral("backup"), QStringLiteral("--home"), h.home()});
        importDuring = program({QStringLiteral("import"), QStringLiteral("--home"), h.home(), reg});
    });
    QVERIFY(!restoring.prepare(file));
    const QString underWay =
        QStringLiteral("A restore of this house's database is under way; try again when it ends.\n");
    QCOMPARE(dailyDuring.code, 1);
    QCOMPARE(dailyDuring.err, underWay);
    QCOMPARE(backupDuring.code, 1);
    QCOMPARE(backupDuring.err, underWay);
    QCOMPARE(importDuring.code, 1);
    QCOMPARE(importDuring.err, underWay);
    QVERIFY(!QFileInfo::exists(dayFile));
    QCOMPARE(gateway.lines.size(), 1);
    QVERIFY(restoring.replace(kNow).ok());
    QCOMPARE(sha(readAll(dataPath)), sha(decoded(readAll(file))));
    // Once it has ended, the house is free again.
    QCOMPARE(program({QStringLiteral("backup"), QStringLiteral("--home"), h.home()}).code, 0);
}

void TestRestore::homesNamingOneDatabaseShareItsLocks() {
    House h;
    const QString file = h.dir.filePath(QStringLiteral("house.tvn"));
    QVERIFY(!backup::write(h.config(), file, kNow));
    h.removeTenants();
    const QByteArray before = readAll(h.dataPath());
    // A copy of the home: its settings still name the first home's database.
    QTemporaryDir copy;
    const QString h2 = copy.path();
    QVERIFY(installation::createWorkingFolders(h2));
    QVERIFY(QFile::copy(AppConfig::settingsPath(h.home()), AppConfig::settingsPath(h2)));
    QCOMPARE(AppConfig::load(h2)->dataPath, h.dataPath());
    {
        auto desk = houselock::holdDesk(h.dataPath(), houselock::Holder::DeskProgram);
        QVERIFY(desk.ok());
        QVERIFY(isPrivate(houselock::deskPath(h.dataPath())));
        const Run run = program({QStringLiteral("restore"), file, QStringLiteral("--home"), h2});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err,
                 QStringLiteral("The desk program is open on this house (%1): close it before restoring, "
                                "or restore from its System screen.\nThe current database has not been "
                                "changed.\n")
                     .arg(h.home()));
        QCOMPARE(sha(readAll(h.dataPath())), sha(before));
        // A second desk program through the other home is one on the same house.
        QVERIFY(!houselock::holdDesk(AppConfig::load(h2)->dataPath, houselock::Holder::DeskProgram).ok());
    }
    {
        // A restore of the house between its check and its swap: a backup through the
        // other home waits for it.
        restore::Restore r(h.config());
        QVERIFY(!r.prepare(file));
        const Run backupRun = program({QStringLiteral("backup"), QStringLiteral("--home"), h2});
        QCOMPARE(backupRun.code, 1);
        QVERIFY2(backupRun.err.contains(QStringLiteral(
                     "A restore of this house's database is under way; try again when it ends.")),
                 qPrintable(backupRun.err));
    }
    // With no one holding it, the restore through the other home goes through.
    QCOMPARE(program({QStringLiteral("restore"), file, QStringLiteral("--home"), h2}).code, 0);
    QCOMPARE(sha(readAll(h.dataPath())), sha(decoded(readAll(file))));
    QVERIFY(!QFileInfo::exists(QDir(h2).filePath(houselock::kDeskFileName)));
}

void TestRestore::liveDatabaseIsWholeOrTheCheckedBackup_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("second"); // a restore started while the first waits for its swap
    QTest::addColumn<bool>("restored");
    QTest::newRow("a good backup") << "good"
                                   << "" << true;
    QTest::newRow("cut short") << "truncated"
                               << "" << false;
    QTest::newRow("random bytes") << "random"
                                  << "" << false;
    QTest::newRow("a foreign file in a container") << "foreign"
                                                   << "" << false;
    QTest::newRow("a hostile schema") << "hostile"
                                      << "" << false;
    QTest::newRow("a damaged page") << "damaged"
                                    << "" << false;
    QTest::newRow("a good backup, a damaged one started at its check") << "good"
                                                                       << "damaged" << true;
    QTest::newRow("a good backup, another good one started at its check") << "good"
                                                                          << "other" << true;
    QTest::newRow("a good backup, a hostile one started at its check") << "good"
                                                                       << "hostile" << true;
}

void TestRestore::liveDatabaseIsWholeOrTheCheckedBackup() {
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
            writeAll(file,
                     encoded(QByteArray("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n").repeated(300)));
        } else if (what == QLatin1String("hostile")) {
            return backupOfChangedCopy(h,
                                       QStringLiteral("CREATE TRIGGER Tidy AFTER INSERT ON Outbox BEGIN "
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
        // A second restore let through fails the test below; its swap runs so the live file shows the harm.
        if (!secondRefusal)
            (void)b.replace(kNow);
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

// Run as a child by the lock test: holds the desk program's lock on the database DATAPATH until killed.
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
        if ((step == restore::Step::OldKept && at == "kept") ||
            (step == restore::Step::Replaced && at == "replaced"))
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
    TestRestore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_restore.moc"
