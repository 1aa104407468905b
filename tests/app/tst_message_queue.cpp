// The messages that really go out of the desk program, counted at a gateway on a loopback
// port: the event SMS through the follow-ups, the board's reminders, and the queue that
// an Exit leaves for the next start.
#include "app/ui/EventFollowUps.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MessagesWait.h"
#include "core/HouseSettings.h"
#include "messaging/LocalGateway.h"
#include "messaging/Outbox.h"
#include "rooms/ui/OccupancyBoard.h"
#include "support/UiFixture.h"
#include "tenants/Admission.h"
#include "tenants/Intimation.h"

#include <QPushButton>
#include <QtTest>

using namespace dorudi;

namespace {

void smsAccount(SettingsCache& settings, const LocalGateway& gateway, bool on) {
    settings.loaded = true;
    settings.row.pgName = QStringLiteral("Sunrise PG");
    settings.row.smsSend = on ? QStringLiteral("Yes") : QStringLiteral("No");
    settings.row.smsUserId = QStringLiteral("house");
    settings.row.smsPassword = QStringLiteral("pw");
    settings.row.senderId = QStringLiteral("SUNPG");
    settings.row.smsCode = gateway.codeTemplate();
    settings.row.maintenanceMobile = QStringLiteral("9000000101");
    settings.row.accountMobile = QStringLiteral("9000000102");
    settings.row.ownerMobile = QStringLiteral("9000000103");
}

// The house's settings row with the gateway, and `due` instalments whose first reminder is due today.
void house(Database& db, const LocalGateway& gateway, const QDate& today, int due) {
    QVERIFY(db.run(QStringLiteral("INSERT INTO PGDetails (PGName, SMSSend, SMSUserID, SMSPassword, SenderID, SMSCode, "
                                  "Reminder1, Reminder2, BirthdayReminder) VALUES ('Sunrise PG', 'Yes', 'house', 'pw', "
                                  "'SUNPG', ?1, '7', '5', 'No')"),
                   {gateway.codeTemplate()}));
    Transaction tx(db);
    for (int i = 0; i < due; ++i)
        QVERIFY(db.run(QStringLiteral("INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Type, Rent, DueDate, "
                                      "Status, SMSSent) VALUES (?1, ?2, ?3, 'Rent', '4500', ?4, 'Yes', '0')"),
                       {QStringLiteral("%1 A").arg(101 + i), QStringLiteral("Tenant %1").arg(i, 3, 10, QLatin1Char('0')),
                        QStringLiteral("98450%1").arg(i, 5, 10, QLatin1Char('0')), today.addDays(7)}));
    QVERIFY(tx.commit());
}

int inState(Database& db, outbox::Outcome outcome) { return outbox::count(db, outcome).value(); }

} // namespace

class TestMessageQueue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void eventSms_data();
    void eventSms();
    void boardHandsRemindersToTheGateway_data();
    void boardHandsRemindersToTheGateway();
    void exitLeavesTheQueueForTheNextStart();
};

void TestMessageQueue::eventSms_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("smsOn");
    QTest::addColumn<QString>("text");
    QTest::newRow("welcome, whole") << "admission" << true
                                    << "Dear Asha Rao we warmly welcome you to Sunrise PG , your Booking Details are,  "
                                       "Room no 101 A & Date of Joining is 13/12/2026, Rent Rs. 4500 Per Month & Security "
                                       "Deposit Rs. 9000 Thank you & have pleasant stay. In case of any issue, please do "
                                       "contact us for Maintenance : 9000000101 Finance : 9000000102 Owner : 9000000103";
    QTest::newRow("welcome, SMS off") << "admission" << false << "";
    QTest::newRow("intimation") << "intimation" << true
                                << "We confirmed to have your intimation for room no 101 A Dt. 13/12/2026 Thank You.";
    QTest::newRow("intimation, SMS off") << "intimation" << false << "";
}

void TestMessageQueue::eventSms() {
    QFETCH(QString, event);
    QFETCH(bool, smsOn);
    QFETCH(QString, text);
    UiFixture f;
    LocalGateway gateway;
    smsAccount(f.ctx.settings, gateway, smsOn);
    QWidget screen;
    EventFollowUps followUps(f.ctx);
    if (event == QLatin1String("admission")) {
        TenantForm form;
        form.formNo = QStringLiteral("7");
        form.name = QStringLiteral("asha RAO");
        form.mobile = QStringLiteral("9845012345");
        form.bedKey = QStringLiteral("101 A");
        form.joining = QDate(2026, 12, 13);
        form.rent = QStringLiteral("4500");
        form.deposit = QStringLiteral("9000");
        followUps.admissionSaved(&screen, form);
    } else {
        SavedIntimation saved;
        saved.bedKey = QStringLiteral("101 A");
        saved.name = QStringLiteral("Asha Rao");
        saved.mobile = QStringLiteral("9845012345");
        saved.intimatedOn = QDate(2026, 12, 13);
        saved.leavingOn = QDate(2027, 1, 12);
        followUps.intimationSaved(&screen, saved);
    }
    if (!smsOn) {
        QTest::qWait(300);
        QCOMPARE(gateway.lines.size(), 0);
        QCOMPARE(outbox::list(*f.ctx.database)->size(), 0);
        return;
    }
    QTRY_COMPARE(gateway.lines.size(), 1);
    QCOMPARE(gateway.value(0, QStringLiteral("msisdn")), QStringLiteral("919845012345"));
    QCOMPARE(gateway.value(0, QStringLiteral("msg")), text);
    QTRY_COMPARE(inState(*f.ctx.database, outbox::Outcome::Sent), 1);
}

void TestMessageQueue::boardHandsRemindersToTheGateway_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("statusBar");
    QTest::newRow("sent") << 200 << "Gate way of Tarven Vurevore Dorudi D EZ";
    QTest::newRow("refused: the status bar says so") << 500 << "2 message(s) not sent: the Outbox lists them.";
}

void TestMessageQueue::boardHandsRemindersToTheGateway() {
    QFETCH(int, status);
    QFETCH(QString, statusBar);
    UiFixture f;
    LocalGateway gateway;
    gateway.status = status;
    house(*f.ctx.database, gateway, f.clock.today(), 2);
    f.ctx.database.reset(); // the window opens its own
    MainWindow w(f.ctx);
    QVERIFY(w.load());
    w.show();
    w.open(ScreenId::Board);
    QTRY_COMPARE_WITH_TIMEOUT(gateway.lines.size(), 2, 20000);
    QSet<QString> numbers{gateway.value(0, QStringLiteral("msisdn")), gateway.value(1, QStringLiteral("msisdn"))};
    QCOMPARE(numbers, (QSet<QString>{QStringLiteral("919845000000"), QStringLiteral("919845000001")}));
    QVERIFY(gateway.value(0, QStringLiteral("msg")).contains(QStringLiteral(" will be duw on 20/12/2026 ")));
    QTRY_COMPARE(inState(*f.ctx.database, status == 200 ? outbox::Outcome::Sent : outbox::Outcome::Failed), 2);
    QTRY_COMPARE(w.panelText(3), statusBar);
}

// A slow gateway, Exit half-way: the messages on the wire get their answers, the rest stay
// queued, and the next start sends them; each reaches the gateway once.
void TestMessageQueue::exitLeavesTheQueueForTheNextStart() {
    UiFixture f;
    LocalGateway gateway;
    gateway.hold = true;
    house(*f.ctx.database, gateway, f.clock.today(), 20);
    f.ctx.database.reset();
    {
        MainWindow w(f.ctx);
        QSignalSpy ended(&w, &MainWindow::endRequested);
        QVERIFY(w.load());
        w.show();
        w.open(ScreenId::Board);
        QTRY_COMPARE_WITH_TIMEOUT(gateway.lines.size(), 6, 20000); // as many as go on the wire at once
        QTest::qWait(200);
        QCOMPARE(gateway.lines.size(), 6);
        auto* board = qobject_cast<OccupancyBoard*>(w.currentScreen());
        QVERIFY(board);
        child<QPushButton>(board, "CmdExit")->click();
        MessagesWait* wait = w.findChild<MessagesWait*>();
        QVERIFY(wait);
        QTRY_VERIFY(wait->isVisible());
        QCOMPARE(wait->text(), QStringLiteral("6 message(s) still on their way: waiting for their answers (at most 35 "
                                              "seconds).\n14 more stay in the Outbox and go at the next start."));
        QCOMPARE(ended.size(), 0);
        gateway.release();
        QVERIFY(ended.wait(30000)); // after the exit backup
        QCOMPARE(gateway.lines.size(), 6);
        QCOMPARE(inState(*f.ctx.database, outbox::Outcome::Sent), 6);
        QCOMPARE(inState(*f.ctx.database, outbox::Outcome::Queued), 14);
    }
    f.ctx.database.reset();
    MainWindow next(f.ctx);
    QVERIFY(next.load());
    next.show();
    next.open(ScreenId::Board);
    QTRY_COMPARE_WITH_TIMEOUT(inState(*f.ctx.database, outbox::Outcome::Sent), 20, 20000);
    QTest::qWait(300);
    QCOMPARE(gateway.lines.size(), 20);
    QSet<QString> numbers;
    for (int i = 0; i < gateway.lines.size(); ++i)
        numbers.insert(gateway.value(i, QStringLiteral("msisdn")));
    QCOMPARE(numbers.size(), 20);
}

QTEST_MAIN(TestMessageQueue)
#include "tst_message_queue.moc"
