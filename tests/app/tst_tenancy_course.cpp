#include "app/ui/MainWindow.h"
#include "core/HouseLock.h"
#include "core/ui/AppContext.h"
#include "core/ui/Banner.h"
#include "core/ui/ProgressWindow.h"
#include "payments/ui/SlipViewer.h"
#include "rooms/Board.h"
#include "rooms/ui/OccupancyBoard.h"
#include "safety/ui/SystemScreen.h"
#include "support/PostedEvents.h"
#include "support/RefusedPort.h"
#include "support/UiFixture.h"
#include "tenants/DemoHouse.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using namespace dorudi;

namespace {
const QDate kToday(2026, 12, 13);

// The demonstration house as `init --demo` leaves it, run by the whole window.
struct Course : UiFixture {
    MainWindow* w = nullptr;

    Course() {
        if (!fillDemoHouse(*ctx.house(), clock.today()))
            qFatal("the demonstration house was not made");
        ctx.closeHouse(); // the window opens its own
    }
    ~Course() { delete w; }

    // The main window on the board, the house read.
    bool openBoard() {
        w = new MainWindow(ctx);
        if (!w->load())
            return false;
        w->resize(1366, 768);
        w->show();
        w->open(ScreenId::Board);
        return QTest::qWaitFor([this] { return boardReady(); });
    }

    QString path(const QString& relative) const { return QDir(home.home()).filePath(relative); }
    int count(const char* table, const QString& where, std::initializer_list<SqlValue> values) {
        return ctx.house()
            ->scalar(
                QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(QString::fromLatin1(table), where),
                values)
            ->toInt();
    }
    QWidget* screen() const { return w->currentScreen(); }
    bool showing(const char* name) const { return screen() && screen()->objectName() == QLatin1String(name); }
    // The board once it has read the house off the window's thread.
    OccupancyBoard* board() const { return qobject_cast<OccupancyBoard*>(screen()); }
    bool boardReady() const { return board() && !board()->loading() && !board()->data().beds.isEmpty(); }
    QString label(const char* name) const { return child<QLabel>(screen(), name)->text(); }
    BedLine line(const QString& bedKey) const {
        for (const BedLine& b : board()->data().beds)
            if (b.bedKey == bedKey)
                return b;
        return {};
    }
    // The progress windows take the activation with them offscreen, where no window manager gives it back.
    bool activate() {
        w->activateWindow();
        return QTest::qWaitForWindowActive(w);
    }
    void click(const char* button) {
        QTest::mouseClick(child<QPushButton>(screen(), button), Qt::LeftButton);
    }
    // Every file and folder of the home that its group or anyone else may read, write or enter.
    QStringList openToOthers() const {
        QStringList open;
        QDirIterator it(home.home(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next();
            struct stat st {};
            if (::lstat(QFile::encodeName(entry).constData(), &st) != 0 || (st.st_mode & 077) != 0)
                open << QStringLiteral("%1 %2").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')).arg(entry);
        }
        return open;
    }
    // The slip covering the screen that stored the event.
    SlipViewer* slip() const {
        return screen() ? screen()->findChild<SlipViewer*>(QStringLiteral("FrmReportL")) : nullptr;
    }
};

// Counts how often a progress window comes up.
struct ProgressShows : QObject {
    int count = 0;
    ProgressShows() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && qobject_cast<ProgressWindow*>(o))
            ++count;
        return false;
    }
};

// Picks a bed from a screen's list as the operator does: arrow keys, then Enter.
void choose(QComboBox* beds, const QString& bedKey) {
    const int target = beds->findText(bedKey);
    QVERIFY2(target >= 0, qPrintable(bedKey));
    beds->setFocus();
    while (beds->currentIndex() < target)
        QTest::keyClick(beds, Qt::Key_Down);
    while (beds->currentIndex() > target)
        QTest::keyClick(beds, Qt::Key_Up);
    QTest::keyClick(beds, Qt::Key_Return);
}

} // namespace

class TestTenancyCourse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        // The loosest mask a desk may have: only the program's own care keeps the house private.
        m_umask = ::umask(0);
    }
    void cleanupTestCase() { ::umask(m_umask); }
    void receiptNoticeSettlementLeaveTheBedVacant();
    void boardTotalRunsTheOwnerReport();

private:
    mode_t m_umask = 022;
};

void TestTenancyCourse::receiptNoticeSettlementLeaveTheBedVacant() {
    Course f;
    // The desk program's lock, held for the whole course as the program holds it.
    auto desk = houselock::holdDesk(f.ctx.config.dataPath, houselock::Holder::DeskProgram);
    QVERIFY(desk.ok());
    QVERIFY(f.openBoard());
    MainWindow& w = *f.w;

    // 15 rooms, 45 beds, 31 tenants of whom one leaves in five days; one free bed is pre-booked.
    QCOMPARE(f.board()->data().beds.size(), 45);
    QCOMPARE(f.label("Label6"), QStringLiteral("Total : 45"));
    QCOMPARE(f.label("Label7"), QStringLiteral("14"));
    QCOMPARE(f.label("Label8"), QStringLiteral("1"));
    QCOMPARE(f.label("Label9"), QStringLiteral("30"));
    QString bed, tenant;
    for (const BedLine& b : f.board()->data().beds)
        if (b.state == BedState::Occupied && !b.intimatedOn.isValid()) {
            bed = b.bedKey;
            tenant = b.name;
            break;
        }
    QVERIFY(!bed.isEmpty());
    QVERIFY(!tenant.isEmpty());
    qInfo("The course follows %s on %s", qPrintable(tenant), qPrintable(bed));

    // Receipt: 6500 of rent, numbered after the house's earlier rent receipts.
    const int earlier = f.count("Reciepts", QStringLiteral("Type = 'Rent'"), {});
    // What the tenant had paid before: the deposit and the rents of the house's history.
    const int paidBefore =
        f.ctx.house()
            ->scalar(QStringLiteral("SELECT CAST(total(Amount) AS INTEGER) FROM Reciepts WHERE "
                                    "RoomNo = ?1 AND Active = 'Yes'"),
                     {bed})
            ->toInt();
    QVERIFY(paidBefore > 0);
    const QString paid = QString::number(paidBefore + 6500);
    QVERIFY(earlier > 150);
    const QString number = QStringLiteral("%1").arg(earlier + 1, 4, 10, QLatin1Char('0'));
    f.click("CmdReciept");
    QTRY_VERIFY(f.showing("FrmReciepts"));
    QVERIFY(f.activate());
    QPointer<QWidget> receipts = f.screen();
    f.click("CmdRent");
    QCOMPARE(child<QLineEdit>(receipts, "Text4")->text(), number);
    choose(child<QComboBox>(receipts, "CmballotedRoom"), bed);
    QCOMPARE(child<QLabel>(receipts, "Label11")->text(), tenant);
    auto* amount = child<QLineEdit>(receipts, "TxtPayment");
    QVERIFY(amount->hasFocus());
    QTest::keyClicks(amount, QStringLiteral("6500"));
    QTest::keyClick(amount, Qt::Key_Return);
    auto* narration = child<QLineEdit>(receipts, "TxtNarration");
    QVERIFY(narration->hasFocus());
    QTest::keyClicks(narration, QStringLiteral("December rent in cash"));
    auto shows = std::make_unique<ProgressShows>();
    QTest::keyClick(narration, Qt::Key_Return); // acts as Save
    QCOMPARE(shows->count, 1);                  // one bar from the save through the slip
    shows.reset();
    QCOMPARE(f.dialogs.messages.size(), 0);
    QCOMPARE(
        f.count("Reciepts",
                QStringLiteral("SerialNo = ?3 AND Type = 'Rent' AND RoomNo = ?1 AND RecievedFrom = ?2 AND "
                               "Amount = '6500' AND PaymentDate = '2026-12-13' AND Active = 'Yes'"),
                {bed, tenant, QStringLiteral("RR %1").arg(earlier + 1)}),
        1);
    QCOMPARE(f.count("Reciepts", QStringLiteral("Type = 'Rent'"), {}), earlier + 1);
    // The slip is filed and covers the screen; closing it opens the screen again, empty.
    const QString receiptSlip =
        f.path(QStringLiteral("Documents/Receipts/RR") + number + QStringLiteral(".pdf"));
    QVERIFY(QFileInfo(receiptSlip).size() > 0);
    QVERIFY(f.slip());
    QVERIFY(f.slip()->isVisible());
    QCOMPARE(f.slip()->shownPath(), receiptSlip);
    QCOMPARE(f.slip()->geometry(), receipts->rect());
    QTest::mouseClick(child<QWidget>(f.slip(), "PicFront"), Qt::LeftButton);
    QTRY_VERIFY(!receipts);
    QTRY_VERIFY(f.showing("FrmReciepts"));
    QVERIFY(f.activate());
    QVERIFY(child<QFrame>(f.screen(), "Frame1")->isVisible());
    QVERIFY(!f.slip());
    f.click("AButton1"); // Home
    QTRY_VERIFY(f.boardReady());
    QCOMPARE(f.line(bed).state, BedState::Occupied);

    // Notice: given today, leaving in ten days, which is short of the thirty days' notice.
    f.click("AButton1");
    QTRY_VERIFY(f.showing("FrmIntimation"));
    QVERIFY(f.activate());
    QWidget* intimation = f.screen();
    fire(intimation, "Timer1");
    choose(child<QComboBox>(intimation, "CmballotedRoom"), bed);
    QCOMPARE(child<QLabel>(intimation, "Label11")->text(), tenant);
    QCOMPARE(child<QDateEdit>(intimation, "DtpIntimationDate")->date(), kToday);
    child<QDateEdit>(intimation, "DtpLeavingDate")->setDate(kToday.addDays(10));
    f.click("CmdSave");
    QCOMPARE(f.dialogs.messages.size(), 3);
    QCOMPARE(f.dialogs.messages[0].text,
             QStringLiteral("Oppppppssss you are intimating me very late buddy...."));
    QCOMPARE(f.dialogs.messages[2].text, QStringLiteral("OK, I have set up the Intimation Date"));
    QCOMPARE(
        f.count("RoomGraph",
                QStringLiteral("MasterRoomNo || RoomNo = ?1 AND IntimatedOn = '2026-12-13' AND LeavingOn = "
                               "'2026-12-23' AND Vacant = 'No' AND StudentName = ?2"),
                {bed, tenant}),
        1);
    f.click("CmdExit"); // Home
    QTRY_VERIFY(f.boardReady());
    QCOMPARE(f.line(bed).state, BedState::WillBeVacant);
    QCOMPARE(f.line(bed).leavingOn, QDate(2026, 12, 23));
    QCOMPARE(f.label("Label7"), QStringLiteral("14"));
    QCOMPARE(f.label("Label8"), QStringLiteral("2"));
    QCOMPARE(f.label("Label9"), QStringLiteral("29"));

    // Settlement: the notice was given, so no warning; the receipt counts as paid.
    f.dialogs.messages.clear();
    f.click("AButton3");
    QTRY_VERIFY(f.showing("FrmSettlement"));
    QVERIFY(f.activate());
    QPointer<QWidget> settlement = f.screen();
    choose(child<QComboBox>(settlement, "CmballotedRoom"), bed);
    QCOMPARE(child<QLabel>(settlement, "Label11")->text(), tenant);
    QCOMPARE(f.dialogs.messages.size(), 0);
    QCOMPARE(child<QDateEdit>(settlement, "DtpIntimationDate")->date(), kToday);
    // Short notice: the stay runs to the end of the thirty days' notice.
    QCOMPARE(child<QDateEdit>(settlement, "DtpLeavingDate")->date(), QDate(2027, 1, 12));
    QCOMPARE(child<QLineEdit>(settlement, "TxtAmtPaid")->text(), paid);
    fire(settlement, "Timer1");
    const QString payout = child<QLineEdit>(settlement, "TxtFinal")->text();
    QVERIFY(!payout.isEmpty());
    QCOMPARE(child<QLineEdit>(settlement, "TxtChequeAmount")->text(), payout);
    auto* chequeNo = child<QLineEdit>(settlement, "TxtChequeNo");
    chequeNo->setFocus();
    QTest::keyClicks(chequeNo, QStringLiteral("100234"));
    f.dialogs.answers = {true};
    f.click("CmdSave");
    QCOMPARE(f.dialogs.questions.size(), 1);
    QCOMPARE(f.dialogs.messages.size(), 0);
    QCOMPARE(f.count("Settelements",
                     QStringLiteral(
                         "RoomNo = ?1 AND StudentName = ?2 AND Intimatedon = '2026-12-13' AND LeavingOn = "
                         "'2027-01-12' AND AmountPaid = ?4 AND FinalPayout = ?3 AND ChequeNo = '100234'"),
                     {bed, tenant, payout, paid}),
             1);
    QCOMPARE(f.count("Reciepts", QStringLiteral("RoomNo = ?1 AND Active = 'Yes'"), {bed}), 0);
    QCOMPARE(f.count("RoomGraph",
                     QStringLiteral("MasterRoomNo || RoomNo = ?1 AND Vacant = 'Yes' AND StudentName = '' AND "
                                    "IntimatedOn IS NULL AND LeavingOn IS NULL"),
                     {bed}),
             1);
    const QString settlementSlip =
        f.path(QStringLiteral("Documents/Settlements/%1 13-Dec-2026.pdf").arg(bed));
    QVERIFY(QFileInfo(settlementSlip).size() > 0);
    QVERIFY(f.slip());
    QVERIFY(f.slip()->isVisible());
    QCOMPARE(f.slip()->shownPath(), settlementSlip);
    QCOMPARE(f.slip()->geometry(), settlement->rect());
    QTest::mouseClick(child<QWidget>(f.slip(), "PicFront"), Qt::LeftButton);
    QTRY_VERIFY(!settlement);
    QTRY_VERIFY(f.showing("FrmSettlement"));
    QVERIFY(f.activate());
    QCOMPARE(child<QComboBox>(f.screen(), "CmballotedRoom")->findText(bed),
             -1); // settled beds leave the list
    QVERIFY(child<QLabel>(f.screen(), "Label11")->text().isEmpty());
    f.click("CmdExit"); // Home

    // The board shows the bed vacant: one more free bed, one fewer leaving.
    QTRY_VERIFY(f.boardReady());
    QCOMPARE(f.board()->data().beds.size(), 45);
    QCOMPARE(f.line(bed).state, BedState::Vacant);
    QVERIFY(f.line(bed).name.isEmpty());
    QCOMPARE(f.label("Label7"), QStringLiteral("15"));
    QCOMPARE(f.label("Label8"), QStringLiteral("1"));
    QCOMPARE(f.label("Label9"), QStringLiteral("29"));
    QTest::qWait(30);
    QVERIFY(w.grab().save(shotPath(QStringLiteral("tenancy-course-board"))));

    // The day ends with a backup by hand and the one at Exit.
    f.click("CmdSystem");
    QTRY_VERIFY(f.showing("frmBackup"));
    auto* system = qobject_cast<SystemScreen*>(f.screen());
    QVERIFY(system);
    f.click("Command1");
    QTRY_VERIFY_WITH_TIMEOUT(!system->isBusy(), 30000);
    QVERIFY(QFileInfo::exists(f.path(QStringLiteral("Backup/tvn.tvn"))));
    f.click("CmdExit"); // Home
    QTRY_VERIFY(f.boardReady());
    QSignalSpy end(&w, &MainWindow::endRequested);
    f.click("CmdExit");
    QTRY_COMPARE_WITH_TIMEOUT(end.size(), 1, 30000);
    QVERIFY(QFileInfo::exists(f.path(QStringLiteral("Backup/20261213.tvn"))));
    // Slips, backups, key files, the splash picture, the desk's lock: all the house's own.
    QVERIFY(QFileInfo::exists(houselock::deskPath(f.ctx.config.dataPath)));
    QCOMPARE(f.openToOthers(), QStringList());
}

void TestTenancyCourse::boardTotalRunsTheOwnerReport() {
    Course f;
    // No mail server listens here: the report fails, is stored for a retry, and the board comes back.
    f.ctx.config.mailHost = QStringLiteral("127.0.0.1");
    f.ctx.config.mailPort = refusedPort();
    QVERIFY(f.openBoard());
    MainWindow& w = *f.w;

    QTest::mouseClick(child<QLabel>(f.screen(), "Label6"), Qt::LeftButton);
    QTRY_VERIFY(f.showing("FrmEmailtoOwner"));
    QPointer<QWidget> report = f.screen();
    fire(report, "Timer2");
    QTRY_VERIFY(child<QTimer>(report, "Timer3")->isActive());
    fire(report, "Timer3");
    QTRY_VERIFY_WITH_TIMEOUT(child<QTimer>(report, "Timer4")->isActive(), 30000);
    QCOMPARE(child<QLabel>(report, "Label11")->text(),
             QStringLiteral("There is some thing wrong with your computer, please check..."));
    QCOMPARE(f.count("PGDetails", QStringLiteral("EmailSent = 'Retry' AND Emailsenton = '13-Dec-26'"), {}),
             1);
    // The charts went with the workbooks as a picture.
    QVERIFY(!QImage(f.path(QStringLiteral("Documents/Expo/EX - Charts 13-Dec-2026.png"))).isNull());
    fire(report, "Timer4");
    QTRY_VERIFY(f.boardReady());
    QVERIFY(!report);

    // The countdown running out on a screen the operator works in waits for the board.
    f.click("CmdReciept");
    QTRY_VERIFY(f.showing("FrmReciepts"));
    emit w.findChild<Banner*>()->ownerReportDue();
    QVERIFY(postedEventsHandled()); // a report to open would have been shown by now
    QVERIFY(f.showing("FrmReciepts"));
    f.click("AButton1"); // Home
    QTRY_VERIFY(f.showing("FrmEmailtoOwner"));
    // The workbooks and the charts of the report: the house's own.
    QCOMPARE(f.openToOthers(), QStringList());
}

QTEST_MAIN(TestTenancyCourse)
#include "tst_tenancy_course.moc"
