/*
 * Drives the system, restore and exit-backup screens through their named buttons against a
 * temporary house and checks what they leave behind: files on disk, rows in the database, dialogs
 * recorded by the fixture, and signals the screens emit. Each test builds a UiFixture, or a House
 * that adds the demonstration rows, creates a screen, shows it, clicks child widgets found by
 * object name, and polls with QTRY until background work ends. Dialog answers are queued in
 * f.dialogs.answers before the click that asks, and questions and messages are read back
 * afterwards. Expected file names and stored dates are literal strings, so they rely on the
 * fixture clock reporting one fixed day.
 */
#include "core/BackgroundJob.h"
#include "core/HouseLock.h"
#include "core/Schema.h"
#include "core/ui/ProgressWindow.h"
#include "core/ui/Widgets.h"
#include "safety/Backup.h"
#include "safety/ui/ExitBackup.h"
#include "safety/ui/RestoreScreen.h"
#include "safety/ui/SystemScreen.h"
#include "support/Geometry.h"
#include "support/PostedEvents.h"
#include "support/UiFixture.h"
#include "tenants/DemoHouse.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

using namespace dorudi;

namespace {

// Yields an empty array when the file cannot be opened, so in the comparisons below a missing file
// reads the same as an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates any existing file, which lets a test plant an old file under the name a backup will
// use. A failed open or short write aborts the whole run with qFatal, not just the current test.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The demonstration house, open as the program holds it.
struct House : UiFixture {
    // Fills the already-open house with demonstration rows dated from the fixture clock. The tests
    // built on House count those rows, so a failed fill aborts the run.
    House() {
        if (!fillDemoHouse(*ctx.house(), clock.today()))
            qFatal("the demonstration house could not be filled");
    }
    // The name may contain slashes, so "Backup/old.tvn" reaches a file inside the home's Backup
    // folder.
    QString folder(const char* name) const { return home.dir.filePath(QString::fromLatin1(name)); }
    // Dereferences the scalar result without a check, so the house must be open;
    // restoreScreenRoundTrip reopens it before counting. The table name is spliced into the SQL,
    // so only literal names are passed.
    int count(const char* table) const {
        return ctx.house()
            ->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(table)))
            ->toInt();
    }
};

// A screen shown as it sits in the main window's working area at 1366 x 768.
struct Host {
    // Fixed at 1366 x 640, the working area left in a 1366 x 768 window, and laid out so the
    // centred screen keeps its own size hint.
    QWidget area;
    QWidget* screen;
    // The layout is created with area as its parent, so area owns it and, through it, holds the
    // screen as a child until the destructor detaches it.
    explicit Host(QWidget* s) : screen(s) {
        area.resize(1366, 640);
        auto* l = new QVBoxLayout(&area);
        l->addWidget(screen, 0, Qt::AlignCenter);
        area.show();
    }
    // Members are destroyed after this body runs, and area deletes its children. Each test
    // declares its screen before the Host, so the screen outlives it; without this reparenting the
    // screen would be deleted twice.
    ~Host() { screen->setParent(nullptr); } // the test owns the screen
};

} // namespace

// Each private slot runs as one test case. A slot ending in _data supplies the rows for the slot
// of the same name, which reads them with QFETCH.
class TestBackupScreens : public QObject {
    Q_OBJECT
private slots:
    void systemScreenBacksUpIntoTheChosenFolder();
    void systemScreenTellsWhyABackupFailed();
    void systemScreenKeepsItsLinesClear();
    void systemScreenUpdateCheck_data();
    void systemScreenUpdateCheck();
    void restoreScreenRoundTrip();
    void restoreScreenRefusals_data();
    void restoreScreenRefusals();
    void restoreScreenListAndDelete();
    void restoreScreenSaysAnotherHousesBackup();
    void exitBackupWritesTheDayFileThenEnds();
};

void TestBackupScreens::systemScreenBacksUpIntoTheChosenFolder() {
    House f;
    SystemScreen s(f.ctx);
    Host host(&s);
    // Lets the layout and first paint settle so the screenshot below shows the finished screen.
    QTest::qWait(50);
    QCOMPARE(s.backupFolder(), f.folder("Backup"));
    QVERIFY(s.grab().save(shotPath(QStringLiteral("system-screen"))));
    QSignalSpy restore(&s, &SystemScreen::restoreRequested);
    // Command3 only emits restoreRequested, once per click; this screen does not restore anything
    // itself.
    QTest::mouseClick(child<QPushButton>(&s, "Command3"), Qt::LeftButton);
    QCOMPARE(restore.size(), 1);

    const QString usb = f.folder("usb");
    QDir().mkpath(usb);
    // A stale file under the name the backup will write, to prove it is replaced rather than kept
    // beside.
    writeAll(usb + QStringLiteral("/tvn.tvn"), "last week's backup");
    s.setBackupFolder(usb);
    QCOMPARE(s.backupFolder(), usb);
    auto* bar = child<QProgressBar>(&s, "ProgressBar1");
    QVERIFY(!bar->isVisible());
    QList<int> seen;
    // Records every value the bar passes through, because by the time the wait ends only the last
    // value can be read.
    connect(bar, &QProgressBar::valueChanged, bar, [&](int v) { seen << v; });
    QTest::mouseClick(child<QPushButton>(&s, "Command1"), Qt::LeftButton);
    // Busy state, the visible bar and the disabled exit button are all in place as soon as the
    // click returns, before the background work reports back.
    QVERIFY(s.isBusy());
    QVERIFY(bar->isVisible());
    QVERIFY(!child<QPushButton>(&s, "CmdExit")->isEnabled()); // no leaving mid-backup
    // Polls the busy flag for up to 30 seconds while the backup runs in the background.
    QTRY_VERIFY_WITH_TIMEOUT(!s.isBusy(), 30000);
    // The end is said where the operator looks: a full bar and the file's place, no box.
    QCOMPARE(bar->value(), 100);
    QVERIFY(bar->isVisible());
    QCOMPARE(child<ElidedLabel>(&s, "LblBackupDone")->fullText(),
             QStringLiteral("Backup saved to ") + QDir::toNativeSeparators(usb + QStringLiteral("/tvn.tvn")));
    QVERIFY(seen.contains(100));
    QVERIFY(child<QPushButton>(&s, "CmdExit")->isEnabled());
    QVERIFY(f.dialogs.messages.isEmpty());
    // The older file of that name was replaced by a backup of this house.
    QVERIFY(readAll(usb + QStringLiteral("/tvn.tvn")).startsWith("HE"));
    // Hidden files are listed too, so a leftover temporary or work file from the write would fail
    // this comparison.
    QCOMPARE(QDir(usb).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tvn.tvn")});
    // The file must also prepare as a restore under this house's configuration, where a falsy
    // result means no error.
    QVERIFY(!restore::Restore(f.ctx.config).prepare(usb + QStringLiteral("/tvn.tvn")));
}

void TestBackupScreens::systemScreenTellsWhyABackupFailed() {
    House f;
    SystemScreen s(f.ctx);
    Host host(&s);
    const QString gone = f.folder("usb");
    QDir().mkpath(gone);
    s.setBackupFolder(gone);
    // The folder disappears between choosing it and starting, so the screen's own check of the
    // folder is what gets exercised.
    QDir(gone).removeRecursively(); // the stick was pulled out after it was chosen
    QTest::mouseClick(child<QPushButton>(&s, "Command1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!s.isBusy(), 30000);
    // Exactly one warning dialog is shown, and the same text is left on the done label. The bar is
    // reset to 0, not left partway.
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::Warning);
    QVERIFY(f.dialogs.messages[0].text.contains(QStringLiteral("Please insert a disk to backup your data")));
    QVERIFY(
        child<ElidedLabel>(&s, "LblBackupDone")->fullText().contains(QStringLiteral("Please insert a disk")));
    QCOMPARE(child<QProgressBar>(&s, "ProgressBar1")->value(), 0);

    // The database path now points at a file that does not exist. The error is shown as its code,
    // a newline and its text, with no icon.
    f.ctx.config.dataPath = f.folder("moved.mdb");
    s.setBackupFolder(f.folder("Backup"));
    QTest::mouseClick(child<QPushButton>(&s, "Command1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!s.isBusy(), 30000);
    QCOMPARE(f.dialogs.messages.size(), 2);
    QCOMPARE(f.dialogs.messages[1].text, QStringLiteral("-2147221504\nSource file does not exist"));
    QCOMPARE(f.dialogs.messages[1].icon, Dialogs::Icon::None);
    // A backup whose source is missing leaves no partial file in the destination folder.
    QVERIFY(QDir(f.folder("Backup")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// In a frame of the size the screen asked for on opening, a deep folder and a finished
// backup leave every line in its place: the folder's path under the tree, not over it.
void TestBackupScreens::systemScreenKeepsItsLinesClear() {
    House f;
    // A plain widget with no layout: the screen keeps the size it had on opening and is never
    // enlarged to fit longer texts.
    QWidget frame; // as the main window frames a screen: it does not follow the layout
    auto* s = new SystemScreen(f.ctx, &frame);
    // Takes the screen's size hint as its opening size; the frame is then fixed to it, and every
    // later text must fit inside that size.
    s->adjustSize();
    frame.resize(s->size());
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // A long, deeply nested path, so both the folder label and the done label get texts wider than
    // the screen.
    const QString deep =
        f.folder("removable-media/KINGSTON-DATATRAVELER-64GB/house-backups/december-2026/desk");
    QVERIFY(QDir().mkpath(deep));
    s->setBackupFolder(deep);
    QTest::mouseClick(child<QPushButton>(s, "Command1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!s->isBusy(), 30000);
    QVERIFY(QFileInfo::exists(deep + QStringLiteral("/tvn.tvn")));
    auto* said = child<ElidedLabel>(s, "LblBackupDone");
    QCOMPARE(said->fullText(), QStringLiteral("Backup saved to ") +
                                   QDir::toNativeSeparators(deep + QStringLiteral("/tvn.tvn")));
    // The label may elide what it shows, so the tooltip carries the whole text.
    QCOMPARE(said->toolTip(), said->fullText());
    QCOMPARE(child<ElidedLabel>(s, "LblFolder")->fullText(), QDir::toNativeSeparators(deep));
    // Retried because the relayout after the longer texts arrives through posted events. On
    // failure the message lists the clipped controls.
    QTRY_VERIFY2(clippedControls(s).isEmpty(), qPrintable(clippedControls(s).join(QLatin1Char('\n'))));
    auto* tree = child<QWidget>(s, "Drive1");
    auto* path = child<QWidget>(s, "LblFolder");
    // Both boxes are mapped into the screen's coordinates so that widgets held in different
    // parents can be compared.
    const QRect treeBox(tree->mapTo(s, QPoint(0, 0)), tree->size());
    const QRect pathBox(path->mapTo(s, QPoint(0, 0)), path->size());
    QVERIFY2(!treeBox.intersects(pathBox), qPrintable(describe(tree) + QLatin1Char(' ') + describe(path)));
    QVERIFY(said->isVisible());
    // The done label must lie wholly inside the screen, not pushed past its bottom edge.
    QVERIFY(s->rect().contains(QRect(said->mapTo(s, QPoint(0, 0)), said->size())));
}

void TestBackupScreens::systemScreenUpdateCheck_data() {
    // Days since the last stored check. The 16-day and 15-day rows together show the check fires
    // only after more than 15 days.
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<bool>("withUpdater");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("storable"); // the date of the check can be stored
    QTest::newRow("16 days, updater") << 16 << true << true << true;
    QTest::newRow("15 days, updater") << 15 << true << false << true;
    // With no updater configured, the date is still stored but nothing is shown and the program
    // goes on.
    QTest::newRow("16 days, no updater") << 16 << false << false << true;
    // A trigger makes the date's update fail. The updater must then not start and the program must
    // not end.
    QTest::newRow("16 days, updater, date not stored") << 16 << true << false << false;
}

void TestBackupScreens::systemScreenUpdateCheck() {
    QFETCH(int, daysAgo);
    QFETCH(bool, withUpdater);
    QFETCH(bool, ends);
    QFETCH(bool, storable);
    UiFixture f;
    // The C locale keeps the month abbreviation in English whatever the system locale, matching
    // the dd-MMM-yyyy text the column holds.
    const QString last =
        QLocale::c().toString(f.clock.today().addDays(-daysAgo), QStringLiteral("dd-MMM-yyyy"));
    QVERIFY(f.ctx.house()->run(
        QStringLiteral("INSERT INTO PGDetails (PGName, UpdateCheckon) VALUES ('Shanti PG', ?1)"), {last}));
    // Every UPDATE on PGDetails aborts with this message, which later appears after the colon in
    // the screen's dialog.
    if (!storable)
        QVERIFY(
            f.ctx.house()->run(QStringLiteral("CREATE TRIGGER NoUpdates BEFORE UPDATE ON PGDetails "
                                              "BEGIN SELECT RAISE(ABORT, 'settings are read-only'); END")));
    const QString marker = f.home.dir.filePath(QStringLiteral("ran"));
    if (withUpdater) {
        const QString script = f.home.dir.filePath(QStringLiteral("updater.sh"));
        // The script only creates the marker file, so whether the updater was launched can be
        // checked from outside.
        writeAll(script, QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
        // Owner-only permissions with the execute bit set, so the script can be run directly.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        f.ctx.config.updaterPath = script;
    }
    SystemScreen s(f.ctx);
    QSignalSpy end(&s, &SystemScreen::programEndRequested);
    s.show();
    // Showing the screen posts the update check; this waits until that posted work has been
    // handled.
    QVERIFY(postedEventsHandled()); // the check the showing starts has run
    QCOMPARE(end.size(), ends ? 1 : 0);
    // The fixture clock's day in the column's format. It is expected only when the check was due
    // and the update was allowed.
    const QString today = QStringLiteral("13-Dec-2026");
    QCOMPARE(*f.ctx.house()->scalar(QStringLiteral("SELECT UpdateCheckon FROM PGDetails")),
             daysAgo > 15 && storable ? today : last);
    if (!storable) {
        // Told, and the program goes on; nothing was started.
        QCOMPARE(f.dialogs.messages.size(), 2);
        QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("Checking for Updates"));
        QCOMPARE(f.dialogs.messages[1].text,
                 QStringLiteral("The date of this update check could not be stored, so the "
                                "updater was not started: settings are read-only"));
        QVERIFY(!QFileInfo::exists(marker));
    } else if (ends) {
        // The program is asked to end with exit code 0 so the updater can take over.
        QCOMPARE(end.at(0).at(0).toInt(), 0);
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("Checking for Updates"));
        // The updater runs as a separate process, so its marker appears only after a while.
        QTRY_VERIFY(QFileInfo::exists(marker));
    } else {
        QVERIFY(f.dialogs.messages.isEmpty());
    }
}

void TestBackupScreens::restoreScreenRoundTrip() {
    House f;
    // The desk program holds its lock; its own restore screen is not refused by it.
    auto desk = houselock::holdDesk(f.ctx.config.dataPath, houselock::Holder::DeskProgram);
    QVERIFY(desk.ok());
    const int tenants = f.count("TenantDetails");
    const int schedule = f.count("RepaymentSchedule");
    QVERIFY(tenants > 0 && schedule > 0);
    // Writes the day file of the full house into the Backup folder; a falsy result means no error.
    QVERIFY(!backup::writeDaily(f.ctx.config, f.clock.now()));
    // Emptying both tables after the backup makes a successful restore visible when the rows come
    // back.
    QVERIFY(f.ctx.house()->run(QStringLiteral("DELETE FROM TenantDetails")));
    QVERIFY(f.ctx.house()->run(QStringLiteral("DELETE FROM RepaymentSchedule")));
    // 2411724 bytes is just under 2.3 x 1048576, so the list shows "2.3 MB" with a 1024-based
    // divisor and one decimal.
    writeAll(f.folder("Backup/old.tvn"), QByteArray(2411724, 'x'));
    QFile stamp(f.folder("Backup/old.tvn"));
    QVERIFY(stamp.open(QIODevice::ReadWrite));
    // A fixed modification time, so the date column's format can be compared exactly.
    QVERIFY(stamp.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(9, 0)), QFileDevice::FileModificationTime));
    stamp.close();

    RestoreScreen r(f.ctx);
    QSignalSpy end(&r, &RestoreScreen::programEndRequested);
    QSignalSpy home(&r, &RestoreScreen::homeRequested);
    Host host(&r);
    auto* list = child<QTreeWidget>(&r, "listBF");
    // The day file is listed first and the planted old file second.
    QTRY_COMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(r.windowTitle(), QStringLiteral("Database Restore"));
    QCOMPARE(list->headerItem()->text(2), QStringLiteral("Date Modified"));
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("old.tvn"));
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("2.3 MB"));
    QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("Mar - 05 - 2024"));
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("20261213.tvn"));
    QVERIFY(child<QPushButton>(&r, "cmdNext1")->isEnabled() &&
            child<QPushButton>(&r, "cmdDelete")->isEnabled());
    QTest::qWait(50);
    QVERIFY(host.area.grab().save(shotPath(QStringLiteral("restore-screen-step1"))));

    // Next with a chosen file moves to step 1 and shows that file's caption; cmdGetBF goes back to
    // step 0 with the list.
    list->setCurrentItem(list->topLevelItem(1));
    QTest::mouseClick(child<QPushButton>(&r, "cmdNext1"), Qt::LeftButton);
    QVERIFY(child<QWidget>(&r, "bgStep(1)")->isVisible() && !child<QWidget>(&r, "bgStep(0)")->isVisible());
    QCOMPARE(child<QLabel>(&r, "lblBFCaption")->text(),
             QStringLiteral("Backup File to restore: old.tvn\nSize: 2.3 MB\nLast Modified: Mar - 05 - 2024"));
    QTest::mouseClick(child<QPushButton>(&r, "cmdGetBF"), Qt::LeftButton);
    QVERIFY(child<QWidget>(&r, "bgStep(0)")->isVisible() && !child<QWidget>(&r, "bgBF")->isVisible());
    list->setCurrentItem(list->topLevelItem(0));
    QTest::mouseClick(child<QPushButton>(&r, "cmdNext1"), Qt::LeftButton);
    // The text box shows native separators, so it is converted back before comparing with the
    // forward-slash path.
    QCOMPARE(QDir::fromNativeSeparators(child<QLineEdit>(&r, "txtBF")->text()),
             f.folder("Backup/20261213.tvn"));
    QCOMPARE(child<QLabel>(&r, "lblStartMsg")->text(),
             QStringLiteral("Click 'Start' button to continue restoring file."));
    QTest::qWait(50);
    QVERIFY(host.area.grab().save(shotPath(QStringLiteral("restore-screen-step2"))));

    // One yes, for the overwrite question asked after Start.
    f.dialogs.answers = {true};
    QTest::mouseClick(child<QPushButton>(&r, "cmdStart"), Qt::LeftButton);
    // Cancel is disabled and the copy bar shown while the restore runs.
    QVERIFY(!child<QPushButton>(&r, "cmdCancel")->isEnabled());
    QVERIFY(child<QProgressBar>(&r, "progCopy")->isVisible());
    // A successful restore always ends the program with code 0, never returning home.
    QTRY_COMPARE_WITH_TIMEOUT(end.size(), 1, 30000);
    QCOMPARE(end.at(0).at(0).toInt(), 0);
    QCOMPARE(home.size(), 0);
    QCOMPARE(f.dialogs.questions.size(), 1);
    QCOMPARE(
        f.dialogs.questions[0].text,
        QStringLiteral("Do you want to overwrite the current Database file wth this newly restored file?"));
    QCOMPARE(f.dialogs.questions[0].icon, Dialogs::Icon::Question);
    QVERIFY(f.dialogs.questions[0].defaultYes);
    QCOMPARE(f.dialogs.messages.size(), 2);
    QVERIFY(f.dialogs.messages[0].text.startsWith(
        QStringLiteral("The backup file was successfully restored and it is now ready to use.")));
    // The success message names the copy of the previous database, kept beside it with a suffix
    // built from the clock's date and time.
    QVERIFY(f.dialogs.messages[0].text.contains(QStringLiteral("tvn.mdb.before-restore-20261213-110000")));
    QCOMPARE(f.dialogs.messages[1].text, QStringLiteral("Data Restored"));
    QCOMPARE(f.dialogs.messages[1].icon, Dialogs::Icon::Information);
    // The shared connection stays closed until the program ends; the restored file holds the rows.
    QVERIFY(!f.ctx.house());
    f.ctx.openHouse(std::move(*installation::openDatabase(f.ctx.config)));
    QCOMPARE(f.count("TenantDetails"), tenants);
    QCOMPARE(f.count("RepaymentSchedule"), schedule);
    // The previous database is kept under the named suffix instead of being deleted.
    QVERIFY(QFileInfo::exists(f.ctx.config.dataPath + QStringLiteral(".before-restore-20261213-110000")));
}

void TestBackupScreens::restoreScreenRefusals_data() {
    // Selects how the typed file is prepared; message, exit code and icon are the expected
    // outcome.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("icon");
    using I = Dialogs::Icon;
    // Bytes that are not a backup at all are refused as unreadable, with an Information icon and
    // exit code 1.
    QTest::newRow("random file typed")
        << "random"
        << "Unable to get the backup file please choose the drive properly" << 1 << int(I::Information);
    // A proper backup written under another password cannot be read with this house's key.
    QTest::newRow("another house's key")
        << "key"
        << "The current database has not been changed." << 1 << int(I::Critical);
    // Decoded well, but the database's folder takes no work file: said so, not blamed on the drive.
    QTest::newRow("no room for the work file")
        << "unwritable"
        << "The backup @TYPED@ could not be written beside the database (no work "
           "file can be named there).\nThe current database has not been "
           "changed."
        << 1 << int(I::Critical);
    // A typed path with no file behind it is refused with a Warning.
    QTest::newRow("no such file typed") << "missing"
                                        << "Please enter valid backup file name" << 1 << int(I::Warning);
    // The day file stays selected and the overwrite question is answered No: no message, exit code
    // 0.
    QTest::newRow("declined at the question") << "declined"
                                              << "" << 0 << int(I::None);
}

void TestBackupScreens::restoreScreenRefusals() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(int, exitCode);
    QFETCH(int, icon);
    House f;
    QVERIFY(!backup::writeDaily(f.ctx.config, f.clock.now()));
    const QString typed = f.folder("elsewhere.tvn");
    if (kind == QLatin1String("random")) {
        // 23 bytes repeated 500 times, 11500 bytes with no backup header.
        writeAll(typed, QByteArray("\x01\x02\x03 not a backup at all").repeated(500));
    } else if (kind == QLatin1String("key")) {
        // A copy of this configuration with another password and path, used only to write a backup
        // this house cannot read.
        AppConfig other = f.ctx.config;
        other.databasePassword = "another-house";
        other.dataPath = f.folder("other.mdb");
        auto db = Database::open(other.dataPath, other.databasePassword, Database::OpenMode::CreateNew);
        QVERIFY(db.ok() && schema::create(**db));
        // Closes the other database before its file is backed up.
        db->reset();
        QVERIFY(!backup::write(other, typed, f.clock.now()));
    } else if (kind == QLatin1String("unwritable")) {
        // A readable backup of this house, so only the failure to create the work file can refuse
        // it.
        QVERIFY(!backup::write(f.ctx.config, typed, f.clock.now()));
        // The work file's name beside a database of so long a name is longer than a name may be.
        const QString longName = f.home.dir.filePath(QString(236, QLatin1Char('n')) + QStringLiteral(".mdb"));
        QVERIFY(QFile::copy(f.ctx.config.dataPath, longName));
        f.ctx.config.dataPath = longName;
    }
    // The expected message names the typed path, known only once the row runs.
    message.replace(QStringLiteral("@TYPED@"), typed);
    // A byte snapshot of the database, to prove no refusal touches it.
    const QByteArray current = readAll(f.ctx.config.dataPath);

    RestoreScreen r(f.ctx);
    QSignalSpy end(&r, &RestoreScreen::programEndRequested);
    Host host(&r);
    QTRY_COMPARE(child<QTreeWidget>(&r, "listBF")->topLevelItemCount(), 1);
    // Next with no explicit choice takes the listed day file; every row except declined then types
    // its own path over it.
    QTest::mouseClick(child<QPushButton>(&r, "cmdNext1"), Qt::LeftButton);
    if (kind != QLatin1String("declined")) {
        auto* path = child<QLineEdit>(&r, "txtBF");
        path->clear();
        QTest::keyClicks(path, typed);
    }
    // Only the declined row is asked; the others are refused before the question, so the queued No
    // goes unused.
    f.dialogs.answers = {false};
    QTest::mouseClick(child<QPushButton>(&r, "cmdStart"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(end.size(), 1, 30000);
    QCOMPARE(end.at(0).at(0).toInt(), exitCode);
    if (message.isEmpty()) {
        QCOMPARE(f.dialogs.questions.size(), 1);
        QVERIFY(f.dialogs.messages.isEmpty());
        QCOMPARE(child<QLabel>(&r, "lblStartMsg")->text(),
                 QStringLiteral("Click 'Start' button to continue restoring file."));
        QVERIFY(!child<QProgressBar>(&r, "progCopy")->isVisible());
    } else {
        QVERIFY(f.dialogs.questions.isEmpty());
        QCOMPARE(f.dialogs.messages.size(), 1);
        // The expected text may begin or end the shown message, which may carry more around it.
        QVERIFY2(f.dialogs.messages[0].text.startsWith(message) ||
                     f.dialogs.messages[0].text.endsWith(message),
                 qPrintable(f.dialogs.messages[0].text));
        QCOMPARE(int(f.dialogs.messages[0].icon), icon);
    }
    QCOMPARE(readAll(f.ctx.config.dataPath), current);
    // No work file may be left beside the database after a refusal or a declined question.
    QVERIFY(QDir(f.home.home())
                .entryList({restore::workFileFilter(f.ctx.config.dataPath)}, QDir::Files)
                .isEmpty());
    // The shared connection stays open and still holds the demonstration rows.
    QVERIFY(f.ctx.house());
    QVERIFY(f.count("TenantDetails") > 0);
}

void TestBackupScreens::restoreScreenListAndDelete() {
    {
        UiFixture f; // an empty backup folder: nothing to restore
        RestoreScreen r(f.ctx);
        QSignalSpy home(&r, &RestoreScreen::homeRequested);
        // With no backup file, showing the screen warns once and asks to go home.
        r.show();
        QTRY_COMPARE(home.size(), 1);
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("There is no Backup File to restore."));
        QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::Warning);
    }
    UiFixture f;
    writeAll(f.home.dir.filePath(QStringLiteral("Backup/20261212.tvn")), "one");
    writeAll(f.home.dir.filePath(QStringLiteral("Backup/20261213.tvn")), "two");
    // Only the file's own permissions are reduced; the deletion below still removes it.
    QFile::setPermissions(f.home.dir.filePath(QStringLiteral("Backup/20261213.tvn")), QFile::ReadOwner);
    RestoreScreen r(f.ctx);
    QSignalSpy home(&r, &RestoreScreen::homeRequested);
    r.show();
    auto* list = child<QTreeWidget>(&r, "listBF");
    QTRY_COMPARE(list->topLevelItemCount(), 2);
    list->setCurrentItem(list->topLevelItem(1));
    // Answering No removes nothing. The question defaults to No, unlike the restore question.
    f.dialogs.answers = {false};
    QTest::mouseClick(child<QPushButton>(&r, "cmdDelete"), Qt::LeftButton);
    QCOMPARE(f.dialogs.questions.size(), 1);
    QCOMPARE(f.dialogs.questions[0].text,
             QStringLiteral("Deleting file cannot be undo. Do you want continue deleting Backup File/s"));
    QCOMPARE(f.dialogs.questions[0].icon, Dialogs::Icon::Question);
    QVERIFY(!f.dialogs.questions[0].defaultYes);
    QCOMPARE(list->topLevelItemCount(), 2);
    f.dialogs.answers = {true};
    QTest::mouseClick(child<QPushButton>(&r, "cmdDelete"), Qt::LeftButton);
    // The selected file is gone from both the list and the folder, and no message is shown.
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("20261212.tvn"));
    QVERIFY(f.dialogs.messages.isEmpty());
    // Deleting the last file leaves nothing to restore: the screen says so and closes.
    f.dialogs.answers = {true};
    // The last deletion leaves the Backup folder empty; the screen warns and asks to go home
    // again.
    QTest::mouseClick(child<QPushButton>(&r, "cmdDelete"), Qt::LeftButton);
    QCOMPARE(home.size(), 1);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("There is no Backup File to restore."));
    QVERIFY(QDir(f.home.dir.filePath(QStringLiteral("Backup"))).isEmpty());
}

void TestBackupScreens::restoreScreenSaysAnotherHousesBackup() {
    House f; // "Shanti Residency PG"
    // The day file keeps the house's first name; the rename below makes the names differ.
    QVERIFY(!backup::writeDaily(f.ctx.config, f.clock.now()));
    QVERIFY(f.ctx.house()->run(QStringLiteral("UPDATE PGDetails SET PGName = 'Green Nest PG'")));
    const QByteArray current = readAll(f.ctx.config.dataPath);

    RestoreScreen r(f.ctx);
    QSignalSpy end(&r, &RestoreScreen::programEndRequested);
    Host host(&r);
    QTRY_COMPARE(child<QTreeWidget>(&r, "listBF")->topLevelItemCount(), 1);
    QTest::mouseClick(child<QPushButton>(&r, "cmdNext1"), Qt::LeftButton);
    // An empty queue takes the question's default answer, which here is No, so nothing is
    // replaced. The program still ends with code 0.
    f.dialogs.answers = {}; // Enter: the default answer
    QTest::mouseClick(child<QPushButton>(&r, "cmdStart"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(end.size(), 1, 30000);
    QCOMPARE(end.at(0).at(0).toInt(), 0);
    QCOMPARE(f.dialogs.questions.size(), 1);
    QCOMPARE(
        f.dialogs.questions[0].text,
        QStringLiteral(
            "This backup is of another house: \"Shanti Residency PG\" (this house is \"Green Nest PG\").\n"
            "Do you want to overwrite the current Database file wth this newly restored file?"));
    QVERIFY(!f.dialogs.questions[0].defaultYes);
    QVERIFY(f.dialogs.messages.isEmpty());
    // Declining leaves the database bytes unchanged and no work file behind.
    QCOMPARE(readAll(f.ctx.config.dataPath), current);
    QVERIFY(QDir(f.home.home())
                .entryList({restore::workFileFilter(f.ctx.config.dataPath)}, QDir::Files)
                .isEmpty());
    QVERIFY(f.ctx.house());
}

void TestBackupScreens::exitBackupWritesTheDayFileThenEnds() {
    House f;
    QWidget board;
    board.resize(1366, 640);
    auto* grid = new QTableView(&board);
    grid->setObjectName(QStringLiteral("listEntries"));
    auto* layout = new QVBoxLayout(&board);
    layout->addWidget(grid);
    board.show();
    QTest::qWait(20);

    // Two exits an hour apart on the same day write the same day file.
    for (int exit = 0; exit < 2; ++exit) {
        f.clock.setFixed(QDateTime(QDate(2026, 12, 13), QTime(18 + exit, 0)));
        if (exit == 1)
            QVERIFY(f.ctx.house()->run(QStringLiteral("DELETE FROM RepaymentSchedule")));
        ExitBackup e(f.ctx, grid);
        QSignalSpy finished(&e, &ExitBackup::finished);
        // The end follows the written file at once: by the time the backup's work reports
        // back, the program has been told to end, with no timer left to wait on.
        int endedWithTheWork = -1;
        // The job is a child created by the constructor, so it can be found and connected to
        // before start.
        auto* work = e.findChild<BackgroundJob*>();
        QVERIFY(work);
        // Records how many times finished had fired when the job reports back, and asserts no
        // child timer is still active then.
        connect(work, &BackgroundJob::finished, &e, [&] {
            endedWithTheWork = static_cast<int>(finished.size());
            for (const QTimer* t : e.findChildren<QTimer*>())
                QVERIFY2(!t->isActive(), qPrintable(t->objectName()));
        });
        e.start();
        // start shows the progress window named FrmProLoading and puts the wait text on the panel
        // at once.
        QCOMPARE(e.window()->objectName(), QStringLiteral("FrmProLoading"));
        QVERIFY(e.window()->isVisible());
        QCOMPARE(e.panel()->text(), QStringLiteral("Please Wait While System Takes Backup of Your Database"));
        QCOMPARE(e.panel()->geometry(), grid->geometry());
        // Once written, the panel names the file's path after the arrow.
        QTRY_VERIFY(e.panel()->text().contains(QStringLiteral("Backup File Name and Path ->   ")));
        QVERIFY(e.panel()->text().endsWith(QDir::toNativeSeparators(f.folder("Backup/20261213.tvn"))));
        if (exit == 0) {
            QVERIFY(board.grab().save(shotPath(QStringLiteral("exit-backup-panel"))));
            QVERIFY(e.window()->grab().save(shotPath(QStringLiteral("exit-backup-window"))));
        }
        // finished may already have fired while the panel text was polled; otherwise waits up to
        // 15 seconds.
        QVERIFY(finished.size() == 1 || finished.wait(15000));
        QCOMPARE(endedWithTheWork, 1);
        QCOMPARE(e.window()->value(), 100);
        QVERIFY(f.dialogs.messages.isEmpty());
    }
    // Two exits on one day: one file, the later one.
    QCOMPARE(QDir(f.folder("Backup")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("20261213.tvn")});
    // The house is closed before its file is replaced by the restore.
    f.ctx.closeHouse();
    restore::Restore restoring(f.ctx.config);
    QVERIFY(!restoring.prepare(f.folder("Backup/20261213.tvn")));
    // prepare returns falsy on success; replace is stamped with the clock's time and must report
    // ok.
    QVERIFY(restoring.replace(f.clock.now()).ok());
    f.ctx.openHouse(f.home.open());
    // An empty schedule after the restore proves the second, later backup overwrote the first.
    QCOMPARE(f.count("RepaymentSchedule"), 0);
    QVERIFY(f.count("TenantDetails") > 0);
}

// Creates the application object the widgets need and runs each private slot as a test.
QTEST_MAIN(TestBackupScreens)
#include "tst_backup_screens.moc"
