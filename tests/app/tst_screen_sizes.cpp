// Every working screen inside the real main window (banner above, status bar below) at
// the two display sizes a desk has: the smallest it must serve and a common large one.
// Each is rendered to build/screenshots/<screen>-<width>.png for a person to look at,
// and its geometry is checked: nothing shown lies outside what holds it, no button is
// squeezed below its caption, and the screens of lists, documents and charts take
// the whole working area.
#include "app/ui/MainWindow.h"
#include "core/ui/AppContext.h"
#include "import/ui/ImportScreen.h"
#include "messaging/Outbox.h"
#include "payments/AccountStay.h"
#include "payments/ui/SlipViewer.h"
#include "reports/ui/ChartsView.h"
#include "rooms/ui/OccupancyBoard.h"
#include "safety/Backup.h"
#include "support/Geometry.h"
#include "support/UiFixture.h"
#include "tenants/DemoHouse.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPdfView>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace dorudi;

namespace {

// What is shown, and how it is reached from the board.
enum class Shot {
    Screen,
    ReportList,
    Charts,
    Slip,
    OwnerReport,
    ImportPreview,
    RunningAccount,
    ClosedAccount,
    Statement
};

struct House : UiFixture {
    House() {
        if (!fillDemoHouse(*ctx.house(), clock.today()))
            qFatal("the demonstration house was not made");
        // The outbox's every kind of line: an SMS that went, an e-mail that failed with its slip.
        outbox::Entry e;
        e.kind = outbox::Kind::Sms;
        e.purpose = QStringLiteral("Rent reminder");
        e.recipient = QStringLiteral("9845000123");
        e.body = QStringLiteral(
            "Dear ASHA RAO, your rent of Rs. 5500 for room 101 A is due on 20-Dec-2026. Shanti Residency PG");
        e.queuedAt = e.lastTriedAt = QDateTime(QDate(2026, 12, 12), QTime(9, 5));
        e.outcome = outbox::Outcome::Sent;
        e.detail = QStringLiteral("HTTP 200");
        e.attempts = 1;
        for (int i = 0; i < 14; ++i) {
            e.queuedAt = e.lastTriedAt = e.queuedAt.addSecs(600);
            if (!outbox::record(*ctx.house(), e))
                qFatal("no outbox line");
        }
        mail::Envelope env;
        env.toAddress = QStringLiteral("meera.iyer@tenant.example");
        env.subject = QStringLiteral("Payment Receipt RR0007 - Shanti Residency PG");
        env.body = QStringLiteral("Dear MEERA IYER,\r\nYour receipt is attached.\r\n");
        env.attachments = {home.dir.filePath(QStringLiteral("Documents/Receipts/RR0007.pdf"))};
        mail::Outcome failed;
        failed.reason = QStringLiteral("Could not connect to the mail server");
        failed.at = QDateTime(QDate(2026, 12, 13), QTime(10, 30));
        if (!outbox::recordEmail(*ctx.house(), QStringLiteral("Receipt"), env, failed, failed.at))
            qFatal("no outbox e-mail");
        // A day's backup, so that the restore screen has a file to list.
        QDir().mkpath(backup::backupFolder(home.home()));
        QFile file(backup::backupFolder(home.home()) + QStringLiteral("/20261212.tvn"));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(2411724, 'x')) < 0)
            qFatal("no backup file");
        ctx.closeHouse(); // the window opens its own
    }
};

struct Window {
    House& house;
    std::unique_ptr<MainWindow> w;

    Window(House& h, QSize display) : house(h), w(std::make_unique<MainWindow>(h.ctx)) {
        if (!w->load())
            qFatal("the main window did not load");
        w->resize(display);
        w->show();
    }
    ~Window() {
        w.reset();
        house.ctx.closeHouse();
    }
    QWidget* screen() const { return w->currentScreen(); }
    bool showing(const QString& name) const { return screen() && screen()->objectName() == name; }
    OccupancyBoard* board() const { return qobject_cast<OccupancyBoard*>(screen()); }
    bool boardReady() const { return board() && !board()->loading() && !board()->data().beds.isEmpty(); }
    QMdiArea* area() const { return w->findChild<QMdiArea*>(QStringLiteral("MdiArea")); }
    QMdiSubWindow* frame() const {
        return screen() ? qobject_cast<QMdiSubWindow*>(screen()->parentWidget()) : nullptr;
    }
};

// A receipt stored as the operator stores it, so that its slip covers the receipts screen.
void saveReceipt(Window& win) {
    const QString bed =
        win.house.ctx.house()
            ->scalar(QStringLiteral("SELECT MasterRoomNo || RoomNo FROM RoomGraph WHERE Vacant = 'No' "
                                    "ORDER BY MasterRoomNo, RoomNo LIMIT 1"),
                     {})
            .value();
    QVERIFY(!bed.isEmpty());
    QWidget* s = win.screen();
    QTest::mouseClick(child<QPushButton>(s, "CmdRent"), Qt::LeftButton);
    auto* beds = child<QComboBox>(s, "CmballotedRoom");
    beds->setCurrentIndex(beds->findText(bed));
    QVERIFY(beds->currentIndex() >= 0);
    beds->setFocus();
    QTest::keyClick(beds, Qt::Key_Return);
    auto* amount = child<QLineEdit>(s, "TxtPayment");
    amount->setFocus();
    QTest::keyClicks(amount, QStringLiteral("5500"));
    QTest::keyClick(amount, Qt::Key_Return);
    auto* narration = child<QLineEdit>(s, "TxtNarration");
    QTest::keyClicks(narration, QStringLiteral("December rent in cash"));
    QTest::keyClick(narration, Qt::Key_Return); // acts as Save
}

// The first row a query answers, its columns as text; empty when none.
QStringList firstRow(Database& db, const QString& sql) {
    Statement st = db.prepare(sql);
    QStringList row;
    if (st.next())
        for (int c = 0; c < st.columnCount(); ++c)
            row << st.text(c);
    return row;
}

} // namespace

Q_DECLARE_METATYPE(dorudi::ScreenId)
Q_DECLARE_METATYPE(Shot)

class TestScreenSizes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        house = std::make_unique<House>();
    }
    void cleanupTestCase() { house.reset(); }
    void everyScreenAtBothSizes_data();
    void everyScreenAtBothSizes();
    void screensFollowTheWindow();

private:
    std::unique_ptr<House> house;
};

void TestScreenSizes::everyScreenAtBothSizes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<ScreenId>("screen");
    QTest::addColumn<Shot>("shot");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<bool>("grows"); // takes the whole working area
    QTest::addColumn<QSize>("display");
    struct Row {
        const char* name;
        ScreenId screen;
        Shot shot;
        const char* objectName;
        bool grows;
    };
    const Row rows[] = {
        {"board", ScreenId::Board, Shot::Screen, "FrmItems", true},
        {"system", ScreenId::System, Shot::Screen, "frmBackup", false},
        {"settings", ScreenId::Settings, Shot::Screen, "FrmUserSetup", false},
        {"change-user-name", ScreenId::ChangeUserName, Shot::Screen, "frmUser", false},
        {"change-password", ScreenId::ChangePassword, Shot::Screen, "frmPass", false},
        {"room-setup", ScreenId::RoomSetup, Shot::Screen, "FrmRoomSetup", false},
        {"admission", ScreenId::Admission, Shot::Screen, "FrmNewParty", false},
        {"receipts", ScreenId::Receipts, Shot::Screen, "FrmReciepts", false},
        {"receipt-slip", ScreenId::Receipts, Shot::Slip, "FrmReciepts", true},
        {"intimation", ScreenId::Intimation, Shot::Screen, "FrmIntimation", false},
        {"prebooking", ScreenId::PreBooking, Shot::Screen, "FrmPreBook", false},
        {"settlement", ScreenId::Settlement, Shot::Screen, "FrmSettlement", false},
        {"restore", ScreenId::Restore, Shot::Screen, "frmRestore", true},
        {"compose", ScreenId::Compose, Shot::Screen, "Main_Form", false},
        {"reports", ScreenId::Reports, Shot::ReportList, "frmReport", true},
        {"charts", ScreenId::Reports, Shot::Charts, "frmReport", true},
        {"outbox", ScreenId::Outbox, Shot::Screen, "FrmOutbox", true},
        {"owner-report", ScreenId::Board, Shot::OwnerReport, "FrmEmailtoOwner", true},
        {"import", ScreenId::Import, Shot::ImportPreview, "frmImport", true},
        {"account", ScreenId::Board, Shot::RunningAccount, "FrmAccount", true},
        {"account-closed", ScreenId::Board, Shot::ClosedAccount, "FrmAccount", true},
        {"statement", ScreenId::Board, Shot::Statement, "FrmAccount", true},
    };
    for (const QSize display : {QSize(1366, 768), QSize(1920, 1080)})
        for (const Row& r : rows)
            QTest::addRow("%s-%d", r.name, display.width())
                << QString::fromLatin1(r.name) << r.screen << r.shot << QString::fromLatin1(r.objectName)
                << r.grows << display;
}

void TestScreenSizes::everyScreenAtBothSizes() {
    QFETCH(QString, name);
    QFETCH(ScreenId, screen);
    QFETCH(Shot, shot);
    QFETCH(QString, objectName);
    QFETCH(bool, grows);
    QFETCH(QSize, display);

    Window win(*house, display);
    QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
    win.w->open(ScreenId::Board);
    QTRY_VERIFY_WITH_TIMEOUT(win.boardReady(), 20000);
    house->dialogs.messages.clear();
    if (screen != ScreenId::Board)
        win.w->open(screen);
    const bool fromBoard = shot == Shot::OwnerReport || shot == Shot::RunningAccount ||
                           shot == Shot::ClosedAccount || shot == Shot::Statement;
    QTRY_VERIFY(win.showing(fromBoard ? QStringLiteral("FrmItems") : objectName));
    switch (shot) {
    case Shot::Screen:
        break;
    case Shot::ReportList: {
        auto* kind = child<QComboBox>(win.screen(), "CmbProduct");
        kind->setCurrentIndex(kind->findText(QStringLiteral("Booked")));
        kind->setFocus();
        QTest::keyClick(kind, Qt::Key_Return);
        QVERIFY(child<QTableView>(win.screen(), "lvwData")->model()->rowCount() > 20);
        break;
    }
    case Shot::Charts:
        QTest::mouseClick(child<QPushButton>(win.screen(), "CmdCharts"), Qt::LeftButton);
        QTRY_VERIFY(win.screen()->findChild<ChartsPanel*>(QStringLiteral("FrmCharts")));
        break;
    case Shot::Slip:
        win.w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win.w.get()));
        saveReceipt(win);
        QTRY_VERIFY(win.screen()->findChild<SlipViewer*>(QStringLiteral("FrmReportL")));
        QTRY_VERIFY(win.screen()->findChild<SlipViewer*>(QStringLiteral("FrmReportL"))->isVisible());
        break;
    case Shot::ImportPreview: {
        // A register with a row to bring in, a bed the house has let, and a mobile with blanks.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("register.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Bed,Name,Mobile,E-mail,Joining Date,Monthly Rent,Deposit,Paid Up To,City,Remarks\r\n"
                   "901 A,Kavya "
                   "Nair,9876500011,kavya@example.com,01-11-2026,5200,10400,Dec-2026,Kochi,Second floor\r\n"
                   "101 A,Farah Khan,9876500012,,15-11-2026,5000,10000,,Pune,\r\n"
                   "901 B,Gita Pai,98765 00013,,01-12-2026,5200,,,Udupi,\"Quiet room\nplease\"\r\n");
        file.close();
        auto* screen = qobject_cast<ImportScreen*>(win.screen());
        QVERIFY(screen);
        screen->load(path);
        QVERIFY(child<QTableWidget>(win.screen(), "GrdPreview")->rowCount() == 3);
        QVERIFY(!child<QPushButton>(win.screen(), "CmdImport")->isEnabled());
        break;
    }
    case Shot::RunningAccount:
    case Shot::Statement: {
        // The let bed with the longest account: the most instalments and receipts.
        const QStringList bed =
            firstRow(*win.house.ctx.house(),
                     QStringLiteral("SELECT RoomNo FROM RepaymentSchedule s "
                                    "WHERE Status = 'Yes' GROUP BY RoomNo ORDER BY count(*) + "
                                    "(SELECT count(*) FROM Reciepts r WHERE r.RoomNo = s.RoomNo AND "
                                    "r.Active = 'Yes') DESC LIMIT 1"));
        QCOMPARE(bed.size(), 1);
        win.w->openRunningAccount(bed[0], ScreenId::Board, win.screen());
        QTRY_VERIFY(win.showing(objectName));
        QVERIFY(child<QTableWidget>(win.screen(), "GrdLedger")->rowCount() > 12);
        if (shot == Shot::Statement) {
            QTest::mouseClick(child<QPushButton>(win.screen(), "CmdStatement"), Qt::LeftButton);
            QTRY_VERIFY(win.screen()->findChild<SlipViewer*>(QStringLiteral("FrmReportL")));
            QTRY_VERIFY(win.screen()->findChild<SlipViewer*>(QStringLiteral("FrmReportL"))->isVisible());
        }
        break;
    }
    case Shot::ClosedAccount: {
        // A former tenant, as the reports list them.
        const QStringList former = firstRow(
            *win.house.ctx.house(),
            QStringLiteral("SELECT RoomNo, StudentName, Mobile FROM Settelements ORDER BY rowid LIMIT 1"));
        QCOMPARE(former.size(), 3);
        Result<Stay> stay = account::stayOf(*win.house.ctx.house(), former[0], former[1], former[2]);
        QVERIFY(stay && stay->closed);
        win.w->openAccount(*stay, ScreenId::Reports);
        QTRY_VERIFY(win.showing(objectName));
        break;
    }
    case Shot::OwnerReport: {
        // Shown with its longest lines: the slow-preparation line and the finished preparation.
        QTest::mouseClick(child<QLabel>(win.screen(), "Label6"), Qt::LeftButton);
        QTRY_VERIFY(win.showing(objectName));
        QWidget* report = win.screen();
        fire(report, "Timer1");
        fire(report, "Timer2");
        QTRY_VERIFY_WITH_TIMEOUT(child<QTimer>(report, "Timer3")->isActive(), 30000);
        QCOMPARE(child<QProgressBar>(report, "ProgBar1")->value(), 100);
        break;
    }
    }
    QTRY_VERIFY(win.showing(objectName));
    QTest::qWait(200); // the slip's page and the charts are drawn off the window's first paint
    QVERIFY(win.w->grab().save(shotPath(QStringLiteral("%1-%2").arg(name).arg(display.width()))));
    QCOMPARE(house->dialogs.messages.size(), 0);

    // The frame stands inside the working area; a screen of a list, a document or charts fills it.
    QMdiSubWindow* frame = win.frame();
    QVERIFY(frame);
    const QRect area = win.area()->viewport()->rect();
    QVERIFY2(area.contains(frame->geometry()), qPrintable(describe(frame)));
    if (grows)
        QCOMPARE(frame->geometry(), area);
    const QStringList faults = clippedControls(frame);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

    // What each screen is for, readable at once.
    const int minimumRows = display.height() >= 1080 ? 20 : 10;
    if (name == QLatin1String("outbox") || name == QLatin1String("reports")) {
        auto* list = win.screen()->findChild<QTableView*>(
            name == QLatin1String("outbox") ? QStringLiteral("LstOutbox") : QStringLiteral("lvwData"));
        QVERIFY(list);
        QVERIFY2(list->viewport()->height() >= minimumRows * list->verticalHeader()->defaultSectionSize(),
                 qPrintable(describe(list)));
        if (name == QLatin1String("outbox")) // every column in sight, none cut
            QVERIFY(!list->horizontalScrollBar()->isVisible());
        // No width of the list is left unused: the columns fill it, or a wide report scrolls.
        int columns = 0;
        for (int c = 0; c < list->model()->columnCount(); ++c)
            columns += list->columnWidth(c);
        QVERIFY2(columns >= list->viewport()->width(),
                 qPrintable(QStringLiteral("%1 of %2").arg(columns).arg(list->viewport()->width())));
    }
    if (name == QLatin1String("board")) {
        // The bed list's columns share the whole width of the list: none is left unused, none cut.
        auto* list = win.screen()->findChild<QTableView*>(QStringLiteral("listEntries"));
        QVERIFY(list);
        int columns = 0;
        for (int c = 0; c < list->model()->columnCount(); ++c)
            columns += list->columnWidth(c);
        QCOMPARE(columns, list->viewport()->width());
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        QVERIFY2(list->columnWidth(2) >= 166, qPrintable(QString::number(list->columnWidth(2)))); // the names
    }
    if (shot == Shot::Slip || shot == Shot::Statement) {
        // The page at its width: the slip reads at a size near paper's, not a quarter of it.
        auto* view = win.screen()->findChild<QPdfView*>(QStringLiteral("CrvDeedFirst"));
        QVERIFY(view);
        QVERIFY2(view->zoomFactor() > 0.99, qPrintable(QString::number(view->zoomFactor())));
    }
    if (shot == Shot::Charts) {
        auto* panel = win.screen()->findChild<ChartsPanel*>(QStringLiteral("FrmCharts"));
        QVERIFY(!panel->isWindow()); // over the report screen, never over the banner
        QCOMPARE(panel->geometry(), win.screen()->rect());
        const QStringList inside = clippedControls(panel);
        QVERIFY2(inside.isEmpty(), qPrintable(inside.join(QLatin1Char('\n'))));
    }
}

// The window made smaller or larger: a list keeps the whole area, a form stays in the middle;
// a form whose layout comes to need more room (a long line written into it) gets it.
void TestScreenSizes::screensFollowTheWindow() {
    Window win(*house, QSize(1920, 1080));
    QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
    win.w->open(ScreenId::Outbox);
    QTRY_VERIFY(win.showing(QStringLiteral("FrmOutbox")));
    QCOMPARE(win.frame()->geometry(), win.area()->viewport()->rect());
    win.w->resize(1366, 768);
    QTRY_COMPARE(win.frame()->geometry(), win.area()->viewport()->rect());
    QVERIFY(win.area()->viewport()->width() == 1366);

    auto* form = new QWidget;
    auto* line = new QLabel(QStringLiteral("Ready."), form);
    line->setObjectName(QStringLiteral("LblLine"));
    (new QVBoxLayout(form))->addWidget(line);
    win.w->showScreen(form);
    QMdiSubWindow* frame = win.frame();
    const QRect area = win.area()->viewport()->rect();
    QVERIFY(frame->width() < 400);
    QCOMPARE(frame->geometry().center().x(), area.center().x());
    line->setText(QString(60, QLatin1Char('W')));
    QTRY_VERIFY(frame->width() >= line->fontMetrics().horizontalAdvance(line->text()));
    QVERIFY(area.contains(frame->geometry()));
    QVERIFY(qAbs(frame->geometry().center().x() - area.center().x()) <= 1);
    QVERIFY2(clippedControls(frame).isEmpty(), qPrintable(clippedControls(frame).join(QLatin1Char('\n'))));
    // Never past the area: a line wider than the window is cut, the frame stays inside.
    line->setText(QString(400, QLatin1Char('W')));
    QTRY_COMPARE(frame->width(), area.width());
    QVERIFY(area.contains(frame->geometry()));
}

QTEST_MAIN(TestScreenSizes)
#include "tst_screen_sizes.moc"
