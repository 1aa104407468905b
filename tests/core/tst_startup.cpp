/*
 * Drives the program's startup under Qt Test, from the splash screen through the login to the main
 * window. It also covers the ways startup ends early: a closed window, a broken database,
 * unreadable settings, or a house already held by another program. Most tests build a Fixture,
 * whose UiFixture base supplies a fixed clock, a temporary home folder and scripted dialogs that
 * record each message's text and icon instead of showing it. Timers are triggered by object name
 * through fire rather than by waiting. StartupFlow must be given start() before splash() or
 * login() hold anything. Its finished signal carries the exit code: 0 when the operator closes a
 * window and 1 after a failure.
 */
#include "app/ui/MainWindow.h"
#include "app/ui/StartupFlow.h"
#include "core/HouseLock.h"
#include "core/Installation.h"
#include "core/ui/AppContext.h"
#include "core/ui/LoginWindow.h"
#include "core/ui/ProgressWindow.h"
#include "core/ui/SplashScreen.h"
#include "rooms/ui/OccupancyBoard.h"
#include "support/FolderSnapshot.h"
#include "support/UiFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace dorudi;

namespace {

// The message every failed open of the house's database ends with.
const QString kDatabaseNotFound = QStringLiteral(
    "Database not found in Default Location, Please make sure that Database is present or non currupted. "
    "Software Will Terminate Now");

// The flow opens the database itself after the login.
struct Fixture : UiFixture {
    // The clock is fixed at one second before midnight on 13 Dec 2026; statusBarPanels relies on
    // this for "11:59:59 PM" and for the date rolling over to the next day.
    Fixture() : UiFixture(QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59)), false) {
        ctx.credentials.checkLogin({}, {});
    }
};
} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that QtTest runs through
// the slot of the same name without the suffix.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void splashWaitsThenFadesIn127Steps();
    void keyOrClickStartsTheFadeAtOnce_data();
    void keyOrClickStartsTheFadeAtOnce();
    void splashWithoutPictureStillOpensTheLogin();
    void fullStartReachesTheMainWindow();
    void closingSplashOrLoginEndsTheProgram_data();
    void closingSplashOrLoginEndsTheProgram();
    void brokenDatabaseEndsWithTheMessage_data();
    void brokenDatabaseEndsWithTheMessage();
    void unreadableSettingsEndBeforeAnyWindow_data();
    void unreadableSettingsEndBeforeAnyWindow();
    void houseChangedDuringTheLoginShowsOnTheBoard();
    void secondDeskProgramOnTheHouseIsToldPlainly_data();
    void secondDeskProgramOnTheHouseIsToldPlainly();
    void statusBarPanels();
    void progressWindowsSayTheyAreStillWorking_data();
    void progressWindowsSayTheyAreStillWorking();
};

// The splash waits on Timer1 for 5000 ms and then fades on Timer2. After 126 Timer2 ticks the
// opacity level is 3 and finished has still not fired; only the 127th tick ends the splash and
// emits it.
void TestStartup::splashWaitsThenFadesIn127Steps() {
    Fixture f;
    SplashScreen s(QStringLiteral(":/dorudi/slogo.png"));
    QSignalSpy done(&s, &SplashScreen::finished);
    s.show();
    QCOMPARE(s.objectName(), QStringLiteral("frmSplash"));
    QCOMPARE(s.findChild<QTimer*>(QStringLiteral("Timer1"))->interval(), 5000);
    QVERIFY(s.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
    QVERIFY(!s.fading());
    fire(&s, "Timer1");
    QVERIFY(s.fading());
    // Firing 126 ticks here and one more below pins the exact step on which the fade completes.
    fire(&s, "Timer2", 126);
    QCOMPARE(s.opacityLevel(), 3);
    QCOMPARE(done.count(), 0);
    fire(&s, "Timer2");
    QCOMPARE(done.count(), 1);
}

void TestStartup::keyOrClickStartsTheFadeAtOnce_data() {
    QTest::addColumn<bool>("key");
    QTest::newRow("key") << true;
    QTest::newRow("click") << false;
}

// Both a key press and a mouse click skip the 5 s wait. Timer1 must be stopped as well, or its
// later timeout would start the fade a second time.
void TestStartup::keyOrClickStartsTheFadeAtOnce() {
    QFETCH(bool, key);
    SplashScreen s(QStringLiteral(":/dorudi/slogo.png"));
    s.show();
    if (key)
        QTest::keyClick(&s, Qt::Key_Space);
    else
        QTest::mouseClick(&s, Qt::LeftButton);
    QVERIFY(s.fading());
    QVERIFY(!s.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
}

// With slogo.png deleted from the home folder, the flow still builds a splash that fades normally,
// and the login window still opens after it.
void TestStartup::splashWithoutPictureStillOpensTheLogin() {
    Fixture f;
    QFile::remove(f.home.dir.filePath(QStringLiteral("slogo.png")));
    StartupFlow flow(f.ctx);
    flow.start();
    QVERIFY(flow.splash());
    fire(flow.splash(), "Timer1");
    // 127 ticks is the full fade, after which the flow replaces the splash with the login.
    fire(flow.splash(), "Timer2", 127);
    QVERIFY(flow.login());
    QVERIFY(flow.login()->isVisible());
}

// This follows the normal path: splash, fade, login with a valid user, then the main window. No
// message is shown, the flow does not finish, a house is opened, and the Documents/Expo folder is
// created.
void TestStartup::fullStartReachesTheMainWindow() {
    Fixture f;
    StartupFlow flow(f.ctx);
    QSignalSpy finished(&flow, &StartupFlow::finished);
    flow.start();
    fire(flow.splash(), "Timer1");
    fire(flow.splash(), "Timer2", 127);
    // A QPointer is used so the last check still works if the flow deletes the login window rather
    // than only hiding it.
    QPointer<LoginWindow> login = flow.login();
    QVERIFY(login);
    login->findChild<QLineEdit*>(QStringLiteral("txtUser"))->setText(QStringLiteral("admin"));
    login->findChild<QLineEdit*>(QStringLiteral("txtPass"))->setText(QStringLiteral("quorm"));
    login->checkLogin();
    // The main window appears after the login is accepted, so the test polls for it instead of
    // checking at once.
    QTRY_VERIFY(flow.mainWindow());
    QVERIFY(flow.mainWindow()->isVisible());
    QCOMPARE(flow.mainWindow()->windowTitle(), QStringLiteral("Tarven Vurevore Dorudi D EZ"));
    QVERIFY(f.ctx.house());
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(finished.count(), 0);
    QVERIFY(QFileInfo(f.home.dir.filePath(QStringLiteral("Documents/Expo"))).isDir());
    // The first screen, FrmItems, is opened after the main window is shown, so this also polls.
    QTRY_VERIFY(flow.mainWindow()->currentScreen());
    QCOMPARE(flow.mainWindow()->currentScreen()->objectName(), QStringLiteral("FrmItems"));
    QCOMPARE(flow.mainWindow()->panelText(3), QStringLiteral("Gate way of Tarven Vurevore Dorudi D EZ"));
    QVERIFY(flow.mainWindow()->banner());
    QTRY_VERIFY(login.isNull() || !login->isVisible());
}

void TestStartup::closingSplashOrLoginEndsTheProgram_data() {
    QTest::addColumn<bool>("atLogin");
    QTest::newRow("splash") << false;
    QTest::newRow("login") << true;
}

// Closing either the splash or the login ends the flow exactly once with exit code 0, and no main
// window is built.
void TestStartup::closingSplashOrLoginEndsTheProgram() {
    QFETCH(bool, atLogin);
    Fixture f;
    StartupFlow flow(f.ctx);
    QSignalSpy finished(&flow, &StartupFlow::finished);
    flow.start();
    if (atLogin) {
        fire(flow.splash(), "Timer1");
        fire(flow.splash(), "Timer2", 127);
        QVERIFY(flow.login());
        QCOMPARE(finished.count(), 0);
        flow.login()->close(); // as the window manager's close button does
    } else {
        flow.splash()->close();
    }
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QVERIFY(!flow.mainWindow());
}

// Each row names a kind of damage, applied in the test body, and the start the message must have.
// The notOurs rows end at "(", so the detail that follows is not checked.
void TestStartup::brokenDatabaseEndsWithTheMessage_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason"); // how the message starts; @DB@ is DataPath
    const QString setting = QStringLiteral("DataPath in Settings.ini names @DB@, ");
    const QString notOurs = setting + QStringLiteral("which is not a database of this house (");
    QTest::newRow("file missing") << "missing" << setting + QStringLiteral("which does not exist.\n");
    QTest::newRow("wrong password") << "password" << notOurs;
    QTest::newRow("not a database") << "garbage" << notOurs;
    QTest::newRow("a text file") << "text" << notOurs;
    QTest::newRow("a link to the database")
        << "link"
        << setting + QStringLiteral("which is a link, not the house's database "
                                    "file itself.\n");
    QTest::newRow("a folder") << "folder"
                              << setting +
                                     QStringLiteral("which is a folder, not the house's database file.\n");
    QTest::newRow("empty Settings.ini") << "empty settings"
                                        << setting + QStringLiteral("which is empty: it holds no "
                                                                    "database.\n");
    QTest::newRow("empty tvn.mdb") << "empty database"
                                   << setting + QStringLiteral("which is empty: it holds no "
                                                               "database.\n");
    QTest::newRow("database without tables") << "no tables" << notOurs;
    QTest::newRow("damaged database") << "damaged"
                                      << "The database @DB@ is damaged: ";
}

// Each branch damages the configured database in one way before a normal start and login. Every
// case must end with one Critical message, exit code 1, no open house, and the home folder left
// exactly as it was.
void TestStartup::brokenDatabaseEndsWithTheMessage() {
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    Fixture f;
    if (damage == QLatin1String("missing"))
        QFile::remove(f.ctx.config.dataPath);
    if (damage == QLatin1String("password"))
        f.ctx.config.databasePassword = "not-it";
    if (damage == QLatin1String("garbage")) {
        QFile db(f.ctx.config.dataPath);
        QVERIFY(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 8192 copies of a single byte replace the file's content, so it is no longer a database.
        db.write(QByteArray(8192, '\x5a'));
    }
    if (damage == QLatin1String("text")) {
        f.ctx.config.dataPath = f.home.dir.filePath(QStringLiteral("notes.txt"));
        QFile notes(f.ctx.config.dataPath);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        // A plain text file of 200 identical lines is named as the database.
        notes.write(QByteArray("Room 101 A: the tap leaks.\n").repeated(200));
    }
    if (damage == QLatin1String("link")) {
        const QString link = f.home.dir.filePath(QStringLiteral("linked.mdb"));
        // DataPath now names a symbolic link to the real database rather than the file itself.
        QVERIFY(QFile::link(f.ctx.config.dataPath, link));
        f.ctx.config.dataPath = link;
    }
    if (damage == QLatin1String("folder"))
        f.ctx.config.dataPath = f.home.dir.filePath(QStringLiteral("Backup"));
    // The settings file is emptied, and the program's own reader is shown to reject it. DataPath
    // is then pointed at that empty file so the flow meets an empty file where a database should
    // be.
    if (damage == QLatin1String("empty settings")) {
        QFile ini(AppConfig::settingsPath(f.home.home()));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.close();
        // The program's own reading refuses it before any window opens; a flow given the
        // settings file for a database still touches nothing.
        QVERIFY(!AppConfig::readDataPath(f.home.home()).ok());
        f.ctx.config.dataPath = AppConfig::settingsPath(f.home.home());
    }
    if (damage == QLatin1String("empty database"))
        QVERIFY(QFile::resize(f.ctx.config.dataPath, 0));
    if (damage == QLatin1String("no tables")) {
        // The file is recreated as a new database in which one table is made and then dropped, so
        // it opens but holds no tables.
        QVERIFY(QFile::remove(f.ctx.config.dataPath));
        auto empty = Database::open(f.ctx.config.dataPath, f.ctx.config.databasePassword,
                                    Database::OpenMode::CreateNew);
        QVERIFY((*empty)->execScript(QStringLiteral("CREATE TABLE t (a); DROP TABLE t;")));
    }
    if (damage == QLatin1String("damaged")) {
        {
            auto db = f.home.open();
            // 3000 rows, each with notes zero-padded to 200 characters, make the file large enough
            // that its middle lies inside table data.
            QVERIFY(db->run(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                "INSERT INTO RoomBasics (MasterRoomNo, Notes) SELECT i, printf('%0200d', i) "
                "FROM n")));
        }
        QFile db(f.ctx.config.dataPath);
        QVERIFY(db.open(QIODevice::ReadWrite));
        QVERIFY(db.seek(db.size() / 2));
        // 32 zero bytes written at the file's midpoint damage one page without touching the
        // header.
        db.write(QByteArray(32, '\0'));
    }
    // The folder snapshot is taken after the damage is done, so the final comparison checks only
    // what the flow itself did.
    const auto before = folderSnapshot(f.home.home());
    StartupFlow flow(f.ctx);
    QSignalSpy finished(&flow, &StartupFlow::finished);
    flow.start();
    fire(flow.splash(), "Timer1");
    fire(flow.splash(), "Timer2", 127);
    flow.login()->findChild<QLineEdit*>(QStringLiteral("txtUser"))->setText(QStringLiteral("admin"));
    flow.login()->findChild<QLineEdit*>(QStringLiteral("txtPass"))->setText(QStringLiteral("quorm"));
    flow.login()->checkLogin();
    // A damaged page shows only once every page has been read, behind the board.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(f.dialogs.messages.size(), 1);
    // The reason first, naming the setting where it lies; then the classic message.
    const QString text = f.dialogs.messages[0].text;
    // @DB@ is replaced with dataPath as it stands after the damage, which may now name the link,
    // the folder or the text file.
    reason.replace(QStringLiteral("@DB@"), f.ctx.config.dataPath);
    QVERIFY2(text.startsWith(reason), qPrintable(text));
    QVERIFY2(text.endsWith(QLatin1Char('\n') + kDatabaseNotFound), qPrintable(text));
    QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::Critical);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].toInt(), 1);
    QVERIFY(!f.ctx.house());
    QCOMPARE(folderSnapshot(f.home.home()), before); // no file made, changed or removed
}

void TestStartup::unreadableSettingsEndBeforeAnyWindow_data() {
    QTest::addColumn<QString>("line"); // the DataPath line; "-" for none
    QTest::addColumn<QString>("reason");
    QTest::newRow("no DataPath") << "-"
                                 << "Settings.ini (@INI@) has no DataPath. ";
    QTest::newRow("empty DataPath") << "DataPath="
                                    << "DataPath in Settings.ini (@INI@) is empty. ";
    QTest::newRow("the settings file") << "DataPath=Settings.ini"
                                       << "DataPath in Settings.ini (@INI@) names Settings.ini itself. ";
}

// Each row writes a Settings.ini holding an [Options] section with CRLF line endings and the given
// DataPath line, or no such line. loadSettings must then return no value, show one Critical
// message naming the file, and change nothing on disk.
void TestStartup::unreadableSettingsEndBeforeAnyWindow() {
    QFETCH(QString, line);
    QFETCH(QString, reason);
    TempHome home;
    const QString ini = AppConfig::settingsPath(home.home());
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Options]\r\n");
    if (line != QLatin1String("-"))
        file.write(line.toUtf8() + "\r\n");
    file.close();
    const auto before = folderSnapshot(home.home());
    ScriptedDialogs dialogs;
    QVERIFY(!StartupFlow::loadSettings(home.home(), dialogs).has_value());
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY2(dialogs.messages[0].text.startsWith(reason.replace(QStringLiteral("@INI@"), ini)),
             qPrintable(dialogs.messages[0].text));
    QVERIFY(dialogs.messages[0].text.endsWith(QLatin1Char('\n') + kDatabaseNotFound));
    QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Critical);
    QCOMPARE(folderSnapshot(home.home()), before);
    // A readable one opens no window either: it only reads.
    QVERIFY(installation::initialise(QDir(home.home()).filePath(QStringLiteral("other"))));
    QVERIFY(
        StartupFlow::loadSettings(QDir(home.home()).filePath(QStringLiteral("other")), dialogs).has_value());
    QCOMPARE(dialogs.messages.size(), 1);
}

// Each row names the lock file that is already held and the exact Warning text expected; @HOME@ is
// replaced with the home folder.
void TestStartup::secondDeskProgramOnTheHouseIsToldPlainly_data() {
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("message");
    QTest::newRow("another desk program")
        << houselock::kDeskFileName
        << "Dorudi D EZ is already open on this house (@HOME@). Use the window "
           "that is open, or close it before starting the program again.";
    QTest::newRow("a command-line restore")
        << houselock::kRestoreFileName
        << "A restore of this house's database is under way. Start the program "
           "again once it has finished.";
}

// While another holder has the house, start shows no splash and finishes with code 1 and a Warning
// message. Once the locks are released, a new flow holds the desk lock for as long as it runs and
// gives it up when it finishes.
void TestStartup::secondDeskProgramOnTheHouseIsToldPlainly() {
    QFETCH(QString, holder);
    QFETCH(QString, message);
    Fixture f;
    // A command-line restore holds both locks.
    QLockFile desk(houselock::deskPath(f.ctx.config.dataPath));
    QLockFile restoring(houselock::restorePath(f.ctx.config.dataPath));
    // A timeout of 0 makes tryLock return at once instead of waiting.
    QVERIFY(desk.tryLock(0));
    if (holder == houselock::kRestoreFileName)
        QVERIFY(restoring.tryLock(0));
    {
        // The first flow lives in its own scope, so it is destroyed before the second flow is
        // started.
        StartupFlow flow(f.ctx);
        QSignalSpy finished(&flow, &StartupFlow::finished);
        flow.start();
        QVERIFY(!flow.splash());
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].toInt(), 1);
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].text, message.replace(QStringLiteral("@HOME@"), f.home.home()));
        QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::Warning);
    }
    // Once the first one has gone, the house opens; the flow holds it until it ends.
    desk.unlock();
    restoring.unlock();
    StartupFlow flow(f.ctx);
    QSignalSpy finished(&flow, &StartupFlow::finished);
    flow.start();
    QVERIFY(flow.splash());
    // While the second flow runs, another desk holder is refused.
    QVERIFY(!houselock::holdDesk(f.ctx.config.dataPath, houselock::Holder::DeskProgram).ok());
    flow.splash()->close();
    QTRY_COMPARE(finished.count(), 1);
    // After finished, the same request succeeds, which shows the flow released the lock when it
    // ended.
    QVERIFY(houselock::holdDesk(f.ctx.config.dataPath, houselock::Holder::DeskProgram).ok());
}

// EarlyStart reads the board while the operator is still typing at the login. A room inserted
// through a separate connection after that read must still appear on the board once the main
// window loads the early result.
void TestStartup::houseChangedDuringTheLoginShowsOnTheBoard() {
    Fixture f;
    MainWindow::EarlyStart early = MainWindow::EarlyStart::begin(f.ctx.config, f.clock.today());
    QSignalSpy read(early.boardLoader.get(), &BoardLoader::loaded);
    // The first read sees the empty house, and the test waits for it before changing the database.
    QTRY_COMPARE(read.count(), 1); // the empty house, read while the operator types
    {
        auto other = installation::openDatabase(f.ctx.config);
        QVERIFY(other);
        QVERIFY(
            (*other)->run(QStringLiteral("INSERT INTO RoomGraph (MasterRoomNo, RoomNo, Vacant, StudentName) "
                                         "VALUES ('901', 'A', 'No', 'Late Arrival')")));
    }
    MainWindow w(f.ctx);
    QVERIFY(w.load(std::move(early)));
    w.show();
    w.open(ScreenId::Board);
    QTRY_VERIFY(qobject_cast<OccupancyBoard*>(w.currentScreen()));
    auto* board = qobject_cast<OccupancyBoard*>(w.currentScreen());
    QTRY_COMPARE(board->model()->rowCount(), 1);
    QVERIFY(board->model()->index(0, 0).data().toString().contains(QLatin1String("901")));
}

// Panels are numbered from 1. The fixed clock gives the time panel "11:59:59 PM" and the date
// panel "13-Dec-2026". Only the first five panels have their tooltips checked.
void TestStartup::statusBarPanels() {
    Fixture f;
    MainWindow w(f.ctx);
    QVERIFY(w.load());
    w.show();
    QCOMPARE(w.objectName(), QStringLiteral("Parent"));
    const QStringList texts = {QStringLiteral("Dorudi D EZ"),
                               f.ctx.config.helpLine,
                               QStringLiteral("Selected Operation Name"),
                               QStringLiteral("CAPS"),
                               QStringLiteral("NUM"),
                               QStringLiteral("INS"),
                               QStringLiteral("11:59:59 PM"),
                               QStringLiteral("13-Dec-2026")};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(w.panelText(i + 1), texts[i]);
    const QStringList tips = {QStringLiteral("Application Name"), QStringLiteral("Help Line"),
                              QStringLiteral("Selected Operation Name"), QStringLiteral("CAPS Lock"),
                              QStringLiteral("Nums Lock")};
    for (int i = 0; i < tips.size(); ++i)
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("Panel%1").arg(i + 1))->toolTip(), tips[i]);

    // Live lock and insert states follow the keys pressed in the window.
    auto* caps = w.findChild<QLabel*>(QStringLiteral("Panel4"));
    QVERIFY(!caps->isEnabled());
    // Pressing Caps Lock enables the CAPS panel.
    QTest::keyClick(w.windowHandle(), Qt::Key_CapsLock);
    QVERIFY(caps->isEnabled());
    // A lowercase 'a' typed with no modifier turns the panel off again, so the window infers the
    // lock state from the letters it receives.
    QTest::keyClick(w.windowHandle(), Qt::Key_A, Qt::NoModifier); // 'a' typed: Caps Lock is off after all
    QVERIFY(!caps->isEnabled());
    // Insert switches the INS panel to overwrite, shown as "OVR".
    QTest::keyClick(w.windowHandle(), Qt::Key_Insert);
    QCOMPARE(w.panelText(6), QStringLiteral("OVR"));

    // The clock is moved two seconds forward, past midnight, and TmrClock is fired so that the
    // date panel rolls over to 14-Dec-2026.
    f.clock.setFixed(QDateTime(QDate(2026, 12, 14), QTime(0, 0, 1)));
    fire(&w, "TmrClock");
    QCOMPARE(w.panelText(8), QStringLiteral("14-Dec-2026"));
}

// The kind is stored as an int and cast back to ProgressWindow::Kind in the test. Each kind has
// its own object name; every kind except Backup shows the same caption.
void TestStartup::progressWindowsSayTheyAreStillWorking_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    const QString working = QStringLiteral("Please wait.... I am working on your request....");
    QTest::newRow("board") << int(ProgressWindow::Kind::Board) << "FrmProgress123" << working;
    QTest::newRow("working") << int(ProgressWindow::Kind::Working) << "FrmProgress" << working;
    QTest::newRow("admission") << int(ProgressWindow::Kind::Admission) << "FrmProgresss" << working;
    QTest::newRow("backup") << int(ProgressWindow::Kind::Backup) << "FrmProLoading"
                            << "Please wait.... I am taking Backup of your data.....";
}

// Label2 stays hidden until Timer1 fires after 10 s, then shows the still-working text. setValue
// must read back unchanged through value().
void TestStartup::progressWindowsSayTheyAreStillWorking() {
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    ProgressWindow w(static_cast<ProgressWindow::Kind>(kind));
    w.show();
    QCOMPARE(w.objectName(), name);
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("Label1"))->text(), caption);
    auto* late = w.findChild<QLabel*>(QStringLiteral("Label2"));
    QVERIFY(!late->isVisible());
    QCOMPARE(w.findChild<QTimer*>(QStringLiteral("Timer1"))->interval(), 10000);
    fire(&w, "Timer1");
    QVERIFY(late->isVisible());
    QCOMPARE(late->text(), QStringLiteral("I am still working... Its taking long time to load..."));
    w.setValue(35);
    QCOMPARE(w.value(), 35);
}

// QTEST_MAIN supplies main and runs every private slot. The moc include is required because
// TestStartup is declared with Q_OBJECT inside this .cpp file.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
