// The messages that really go out of the desk program, counted at a gateway on a loopback
// port: the event SMS through the follow-ups, the board's reminders, and the queue that
// an Exit leaves for the next start.
#include "app/ui/EventFollowUps.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MessagesWait.h"
#include "core/HouseSettings.h"
#include "messaging/LocalGateway.h"
#include "messaging/Outbox.h"
#include "messaging/Resender.h"
#include "messaging/SmsGateway.h"
#include "messaging/SmtpPeer.h"
#include "messaging/ui/ComposeScreen.h"
#include "payments/ui/ReceiptsScreen.h"
#include "payments/ui/SettlementScreen.h"
#include "rooms/ui/OccupancyBoard.h"
#include "support/PostedEvents.h"
#include "support/SampleRooms.h"
#include "support/UiFixture.h"
#include "tenants/Admission.h"
#include "tenants/Intimation.h"
#include "tenants/ui/AdmissionScreen.h"
#include "tenants/ui/IntimationScreen.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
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
    QVERIFY(db.run(
        QStringLiteral("INSERT INTO PGDetails (PGName, SMSSend, SMSUserID, SMSPassword, SenderID, SMSCode, "
                       "Reminder1, Reminder2, BirthdayReminder) VALUES ('Sunrise PG', 'Yes', 'house', 'pw', "
                       "'SUNPG', ?1, '7', '5', 'No')"),
        {gateway.codeTemplate()}));
    Transaction tx(db);
    for (int i = 0; i < due; ++i)
        QVERIFY(db.run(
            QStringLiteral("INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Type, Rent, DueDate, "
                           "Status, SMSSent) VALUES (?1, ?2, ?3, 'Rent', '4500', ?4, 'Yes', '0')"),
            {QStringLiteral("%1 A").arg(101 + i), QStringLiteral("Tenant %1").arg(i, 3, 10, QLatin1Char('0')),
             QStringLiteral("98450%1").arg(i, 5, 10, QLatin1Char('0')), today.addDays(7)}));
    QVERIFY(tx.commit());
}

int inState(Database& db, outbox::Outcome outcome) { return outbox::count(db, outcome).value(); }

int count(Database& db, const QString& sql) { return db.scalar(sql)->toInt(); }

// Picks a bed from a screen's list and loads it, as Enter on the list does.
void chooseBed(QWidget* screen, const QString& bed) {
    auto* beds = child<QComboBox>(screen, "CmballotedRoom");
    beds->setCurrentIndex(beds->findText(bed));
    QVERIFY(beds->currentIndex() >= 0);
    emit beds->activated(beds->currentIndex());
}

} // namespace

class TestMessageQueue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void eventSms_data();
    void eventSms();
    void boardHandsRemindersToTheGateway_data();
    void boardHandsRemindersToTheGateway();
    void exitLeavesTheQueueForTheNextStart_data();
    void exitLeavesTheQueueForTheNextStart();
    void deskMailIsTheDesksAndExitStopsIt();
    void composedMailLeftOnTheWireIsCountedAtExit();
    void startSendsTheMailAnEarlierRunLeft_data();
    void startSendsTheMailAnEarlierRunLeft();
    void eventAndItsMessagesAreStoredTogether_data();
    void eventAndItsMessagesAreStoredTogether();
    void messagesOfASaveThatFailedNeverGo();
};

void TestMessageQueue::eventSms_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("smsOn");
    QTest::addColumn<QString>("text");
    QTest::newRow("welcome, whole")
        << "admission" << true
        << "Dear Asha Rao we warmly welcome you to Sunrise PG , your Booking Details are,  "
           "Room no 101 A & Date of Joining is 13/12/2026, Rent Rs. 4500 Per Month & Security "
           "Deposit Rs. 9000 Thank you & have pleasant stay. In case of any issue, please do "
           "contact us for Maintenance : 9000000101 Finance : 9000000102 Owner : 9000000103";
    QTest::newRow("welcome, SMS off") << "admission" << false << "";
    QTest::newRow("intimation")
        << "intimation" << true
        << "We confirmed to have your intimation for room no 101 A Dt. 13/12/2026 Thank You.";
    QTest::newRow("intimation, SMS off") << "intimation" << false << "";
    QTest::newRow("receipt")
        << "receipt" << true
        << "Dear Asha Rao We confirmed to have received a sum of Rs.  4500 , vide Receipt No RR 12 "
           "Dated : 13/12/2026 Thank U.";
    QTest::newRow("receipt, SMS off") << "receipt" << false << "";
    QTest::newRow("settlement")
        << "settlement" << true
        << "Dear Asha Rao , we would like to inform you that, we had settled ur account and ur "
           "full n final amount is Rs. 3500 Thanking you";
    QTest::newRow("settlement, SMS off") << "settlement" << false << "";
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
        QVERIFY(followUps.recordAdmission(*f.ctx.house(), form));
        followUps.admissionSaved(&screen, form);
    } else if (event == QLatin1String("receipt")) {
        SavedReceipt saved;
        saved.serialNumber = 12;
        saved.serialNo = QStringLiteral("RR 12");
        saved.bedKey = QStringLiteral("101 A");
        saved.name = QStringLiteral("Asha Rao");
        saved.mobile = QStringLiteral("9845012345");
        saved.amount = QStringLiteral("4500");
        saved.paymentDate = QDate(2026, 12, 13);
        QVERIFY(followUps.recordReceipt(*f.ctx.house(), saved));
        followUps.receiptSaved(&screen, saved);
    } else if (event == QLatin1String("settlement")) {
        SavedSettlement saved;
        saved.record.bedKey = QStringLiteral("101 A");
        saved.record.name = QStringLiteral("Asha Rao");
        saved.record.mobile = QStringLiteral("9845012345");
        saved.record.finalPayout = QStringLiteral("3500");
        saved.settledOn = saved.screenOpenedOn = QDate(2026, 12, 13);
        QVERIFY(followUps.recordSettlement(*f.ctx.house(), saved));
        followUps.settlementSaved(&screen, saved);
    } else {
        SavedIntimation saved;
        saved.bedKey = QStringLiteral("101 A");
        saved.name = QStringLiteral("Asha Rao");
        saved.mobile = QStringLiteral("9845012345");
        saved.intimatedOn = QDate(2026, 12, 13);
        saved.leavingOn = QDate(2027, 1, 12);
        QVERIFY(followUps.recordIntimation(*f.ctx.house(), saved));
        followUps.intimationSaved(&screen, saved);
    }
    if (!smsOn) { // nothing recorded, so nothing can go
        QCOMPARE(outbox::list(*f.ctx.house())->size(), 0);
        QCOMPARE(followUps.messagesGoing(), 0);
        QCOMPARE(gateway.lines.size(), 0);
        return;
    }
    QTRY_COMPARE(gateway.lines.size(), 1);
    QCOMPARE(gateway.value(0, QStringLiteral("msisdn")), QStringLiteral("919845012345"));
    QCOMPARE(gateway.value(0, QStringLiteral("msg")), text);
    QTRY_COMPARE(inState(*f.ctx.house(), outbox::Outcome::Sent), 1);
}

void TestMessageQueue::boardHandsRemindersToTheGateway_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("statusBar");
    QTest::newRow("sent") << 200 << "Gate way of Tarven Vurevore Dorudi D EZ";
    QTest::newRow("refused: the status bar says so")
        << 500 << "2 message(s) not sent: the Outbox lists them.";
}

void TestMessageQueue::boardHandsRemindersToTheGateway() {
    QFETCH(int, status);
    QFETCH(QString, statusBar);
    UiFixture f;
    LocalGateway gateway;
    gateway.status = status;
    house(*f.ctx.house(), gateway, f.clock.today(), 2);
    f.ctx.closeHouse(); // the window opens its own
    MainWindow w(f.ctx);
    QVERIFY(w.load());
    w.show();
    w.open(ScreenId::Board);
    QTRY_COMPARE_WITH_TIMEOUT(gateway.lines.size(), 2, 20000);
    QSet<QString> numbers{gateway.value(0, QStringLiteral("msisdn")),
                          gateway.value(1, QStringLiteral("msisdn"))};
    QCOMPARE(numbers, (QSet<QString>{QStringLiteral("919845000000"), QStringLiteral("919845000001")}));
    QVERIFY(gateway.value(0, QStringLiteral("msg")).contains(QStringLiteral(" will be duw on 20/12/2026 ")));
    QTRY_COMPARE(inState(*f.ctx.house(), status == 200 ? outbox::Outcome::Sent : outbox::Outcome::Failed), 2);
    QTRY_COMPARE(w.panelText(3), statusBar);
}

void TestMessageQueue::exitLeavesTheQueueForTheNextStart_data() {
    QTest::addColumn<bool>("byExit");
    QTest::newRow("the board's Exit") << true;
    QTest::newRow("the window closed") << false;
}

// A slow gateway, Exit (or the window closed) half-way: the messages on the wire get their
// answers, the rest stay queued, and the next start sends them; each reaches the gateway once.
void TestMessageQueue::exitLeavesTheQueueForTheNextStart() {
    QFETCH(bool, byExit);
    UiFixture f;
    LocalGateway gateway;
    gateway.hold = true;
    house(*f.ctx.house(), gateway, f.clock.today(), 20);
    f.ctx.closeHouse();
    {
        MainWindow w(f.ctx);
        QSignalSpy ended(&w, byExit ? SIGNAL(endRequested(int)) : SIGNAL(closed()));
        QVERIFY(w.load());
        w.show();
        w.open(ScreenId::Board);
        QTRY_COMPARE_WITH_TIMEOUT(gateway.lines.size(), 6, 20000); // as many as go on the wire at once
        // Claimed only as many as are on the wire: the rest wait in the queue.
        QCOMPARE(inState(*f.ctx.house(), outbox::Outcome::Sending), 6);
        QCOMPARE(inState(*f.ctx.house(), outbox::Outcome::Queued), 14);
        QCOMPARE(gateway.lines.size(), 6);
        auto* board = qobject_cast<OccupancyBoard*>(w.currentScreen());
        QVERIFY(board);
        if (byExit)
            child<QPushButton>(board, "CmdExit")->click();
        else
            w.close();
        MessagesWait* wait = w.findChild<MessagesWait*>();
        QVERIFY(wait);
        QTRY_VERIFY(wait->isVisible());
        QCOMPARE(wait->text(),
                 QStringLiteral("6 message(s) still on their way: waiting for their answers (at most 35 "
                                "seconds).\n14 more stay in the Outbox and go at the next start."));
        QCOMPARE(ended.size(), 0);
        gateway.release();
        QVERIFY(ended.wait(30000)); // after the exit backup, for Exit
        QCOMPARE(gateway.lines.size(), 6);
        QCOMPARE(inState(*f.ctx.house(), outbox::Outcome::Sent), 6);
        QCOMPARE(inState(*f.ctx.house(), outbox::Outcome::Queued), 14);
    }
    f.ctx.closeHouse();
    MainWindow next(f.ctx);
    QVERIFY(next.load());
    next.show();
    next.open(ScreenId::Board);
    QTRY_COMPARE_WITH_TIMEOUT(inState(*f.ctx.house(), outbox::Outcome::Sent), 20, 20000);
    auto* sender = next.findChild<sms::Gateway*>();
    QVERIFY(sender);
    QTRY_VERIFY(sender->idle());
    QCOMPARE(gateway.lines.size(), 20);
    QSet<QString> numbers;
    for (int i = 0; i < gateway.lines.size(); ++i)
        numbers.insert(gateway.value(i, QStringLiteral("msisdn")));
    QCOMPARE(numbers.size(), 20);
}

// The desk's e-mails are its own from the moment they are queued: another program's sender
// (`dorudi daily`) takes none of them. Exit hands nothing more to the server: the one on
// its way ends, the rest go back to the queue for the next start.
void TestMessageQueue::deskMailIsTheDesksAndExitStopsIt() {
    UiFixture f;
    SmtpPeer peer(false, QStringLiteral("slow:2"));
    peer.serve(f.ctx.config);
    SmtpPeer::signIn(f.ctx.settings);
    f.ctx.settings.row.pgName = QStringLiteral("Sunrise PG");
    f.ctx.settings.row.smsSend = QStringLiteral("No");
    QStringList shown;
    f.ctx.showOperation = [&shown](const QString& text) { shown << text; };
    QWidget screen;
    EventFollowUps followUps(f.ctx);
    SavedIntimation saved;
    saved.bedKey = QStringLiteral("101 A");
    saved.name = QStringLiteral("Asha Rao");
    saved.email = QStringLiteral("asha@tenant.example");
    saved.intimatedOn = QDate(2026, 12, 13);
    saved.leavingOn = QDate(2027, 1, 12);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(followUps.recordIntimation(*f.ctx.house(), saved));
        followUps.intimationSaved(&screen, saved);
    }
    QCOMPARE(followUps.messagesGoing(), 3);

    // Another program drains the queue meanwhile.
    auto other = Database::open(f.ctx.house()->address());
    QVERIFY(other);
    Database* daily = other->get();
    sms::Gateway dailySms(
        QString(), [daily] { return daily; }, f.clock);
    outbox::Resender dailyMail(
        dailySms, peer.server(), f.ctx.settings, [daily] { return daily; }, f.clock);
    dailyMail.drainMail();
    QTRY_VERIFY(!dailyMail.draining());
    QVERIFY(!dailyMail.mailBusy());
    QCOMPARE(inState(*f.ctx.house(), outbox::Outcome::Queued), 0);
    QCOMPARE(inState(*f.ctx.house(), outbox::Outcome::Sending), 3);

    // Exit while the first is with the server.
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FrmEmailIntimation"))
            window = w;
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(child<QProgressBar>(window, "XP_ProgressBar1")->value(), 60, 10000);
    QCOMPARE(followUps.windDown(), 1);
    QCOMPARE(inState(*f.ctx.house(), outbox::Outcome::Queued), 2);
    QTRY_COMPARE_WITH_TIMEOUT(followUps.messagesGoing(), 0, 20000);
    QCOMPARE(inState(*f.ctx.house(), outbox::Outcome::Sent), 1);
    QCOMPARE(inState(*f.ctx.house(), outbox::Outcome::Queued), 2);
    QVERIFY(!child<QTimer>(window, "Timer1")->isActive());
    QCOMPARE(peer.received().size(), 1);
    // Given back uncounted: never handed over.
    const QList<outbox::Entry> back = outbox::list(*f.ctx.house(), {outbox::Outcome::Queued, 10}).value();
    for (const outbox::Entry& e : back)
        QCOMPARE(e.attempts, 0);
    for (const QString& said : shown)
        QVERIFY2(!said.contains(QLatin1String("not sent")), qPrintable(said));
}

// The compose screen closed while its e-mail is with the server: the send goes on in the
// shell, Exit counts it among the messages going, and its outcome reaches its row.
void TestMessageQueue::composedMailLeftOnTheWireIsCountedAtExit() {
    UiFixture f;
    SmtpPeer peer(false, QStringLiteral("slow:2"));
    peer.serve(f.ctx.config);
    SmtpPeer::signIn(f.ctx.settings);
    EventFollowUps followUps(f.ctx);
    auto* s = new ComposeScreen(f.ctx);
    s->setKeepSending([&followUps](std::unique_ptr<mail::MailSender> sender, qint64 id) {
        followUps.keepSending(std::move(sender), id);
    });
    s->show();
    child<QLineEdit>(s, "TextBox3")->setText(QStringLiteral("zoya@tenant.example"));
    child<QLineEdit>(s, "TextBox8")->setText(QStringLiteral("Menu"));
    child<QPushButton>(s, "CommandButton1")->click();
    fire(s->senderWindow(), "Timer1");
    delete s;
    QCOMPARE(followUps.messagesGoing(), 1);
    QCOMPARE(followUps.windDown(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(followUps.messagesGoing(), 0, 20000);
    const QList<outbox::Entry> rows = outbox::list(*f.ctx.house()).value();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().purpose, QStringLiteral("Compose"));
    QCOMPARE(rows.first().outcome, outbox::Outcome::Sent);
    QCOMPARE(peer.received().size(), 1);
}

void TestMessageQueue::startSendsTheMailAnEarlierRunLeft_data() {
    QTest::addColumn<QString>("purpose");
    QTest::addColumn<bool>("held");       // by a desk that ended 40 minutes ago
    QTest::addColumn<bool>("handedOver"); // to the mail server, before the desk ended
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("received");
    QTest::newRow("queued") << "Receipt" << false << false << int(outbox::Outcome::Sent) << 1;
    QTest::newRow("held, never handed over") << "Receipt" << true << false << int(outbox::Outcome::Sent) << 1;
    // It may have gone: the operator decides.
    QTest::newRow("held and handed over") << "Receipt" << true << true << int(outbox::Outcome::Unknown) << 0;
    // Only the operator's own login could send it.
    QTest::newRow("composed, never handed over")
        << "Compose" << true << false << int(outbox::Outcome::Failed) << 0;
}

// An e-mail an earlier run left goes at the next start, from the house account, once; never
// one that may have gone already.
void TestMessageQueue::startSendsTheMailAnEarlierRunLeft() {
    QFETCH(QString, purpose);
    QFETCH(bool, held);
    QFETCH(bool, handedOver);
    QFETCH(int, outcome);
    QFETCH(int, received);
    UiFixture f;
    LocalGateway gateway;
    SmtpPeer peer;
    peer.serve(f.ctx.config);
    house(*f.ctx.house(), gateway, f.clock.today(), 0);
    QVERIFY(f.ctx.house()->run(QStringLiteral("UPDATE PGDetails SET PGUsername = ?1, PGpassword = ?2"),
                               {SmtpPeer::kUser, SmtpPeer::kPassword}));
    mail::Envelope e;
    e.fromName = QStringLiteral("Sunrise PG");
    e.fromAddress = SmtpPeer::kUser;
    e.toName = QStringLiteral("Asha Rao");
    e.toAddress = QStringLiteral("asha@tenant.example");
    e.subject = QStringLiteral("Receipt Copy");
    e.body = QStringLiteral("left queued");
    const QDateTime then = f.clock.now().addSecs(-2400);
    const qint64 id = outbox::queueEmail(*f.ctx.house(), purpose, e, then,
                                         held ? outbox::Queue::HeldBySender : outbox::Queue::ForAnySender)
                          .value();
    if (handedOver)
        QVERIFY(outbox::renewClaim(*f.ctx.house(), id, then.addSecs(5)).value());
    f.ctx.closeHouse();
    MainWindow w(f.ctx);
    QVERIFY(w.load());
    w.show();
    w.open(ScreenId::Board);
    QTRY_COMPARE_WITH_TIMEOUT(int(outbox::find(*f.ctx.house(), id)->outcome), outcome, 30000);
    // The start's drain of what the earlier run left has ended with nothing on its way: a
    // wrong send would have been handed to the server by then.
    auto* followUps = w.findChild<EventFollowUps*>();
    QVERIFY(followUps);
    QTRY_VERIFY(!followUps->resender().draining() && followUps->messagesGoing() == 0);
    QCOMPARE(peer.received().size(), received);
    if (received)
        QCOMPARE(peer.message(0).value(QStringLiteral("body")).toString().trimmed(),
                 QStringLiteral("left queued"));
    else
        QCOMPARE(outbox::find(*f.ctx.house(), id)->attempts, handedOver ? 1 : 0);
}

void TestMessageQueue::eventAndItsMessagesAreStoredTogether_data() {
    QTest::addColumn<int>("screen");
    QTest::addColumn<QString>(
        "refused"); // the kind of message the outbox refuses at first: the one recorded last
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("stored"); // counts the event's rows: 0 before it is stored
    QTest::addColumn<int>("rows");       // and after
    QTest::addColumn<QString>("purpose");
    QTest::newRow("admission")
        << int(ScreenId::Admission) << "SMS"
        << "The SMS to 9845012345 could not be recorded in the Outbox, so nothing was stored: "
           "the Outbox is full"
        << "SELECT (SELECT count(*) FROM TenantDetails WHERE FormNo = '00012') + "
           "(SELECT count(*) > 0 FROM RepaymentSchedule WHERE RoomNo = '101 A') + "
           "(SELECT count(*) FROM RoomGraph WHERE MasterRoomNo = '101' AND RoomNo = ' A' AND "
           "Vacant = 'No')"
        << 3 << "Welcome";
    QTest::newRow("receipt")
        << int(ScreenId::Receipts) << "E-mail"
        << "The e-mail to asha@tenant.example could not be recorded in the Outbox, so nothing "
           "was stored: the Outbox is full"
        << "SELECT count(*) FROM Reciepts WHERE RoomNo = '101 B' AND Amount = '4500'" << 1 << "Receipt";
    QTest::newRow("changed receipt")
        << -int(ScreenId::Receipts) << "E-mail"
        << "The e-mail to asha@tenant.example could not be recorded in the Outbox, so "
           "nothing was stored: the Outbox is full"
        << "SELECT count(*) FROM Reciepts WHERE SerialNo = 'RR 10' AND Amount = '4100'" << 1 << "Receipt";
    QTest::newRow("intimation")
        << int(ScreenId::Intimation) << "E-mail"
        << "The e-mail to asha@tenant.example could not be recorded in the Outbox, so nothing "
           "was stored: the Outbox is full"
        << "SELECT count(*) FROM RoomGraph WHERE MasterRoomNo = '101' AND RoomNo = ' B' AND "
           "IntimatedOn IS NOT NULL"
        << 1 << "Intimation";
    QTest::newRow("settlement")
        << int(ScreenId::Settlement) << "E-mail"
        << "The e-mail to asha@tenant.example could not be recorded in the Outbox, so nothing "
           "was stored: the Outbox is full"
        << "SELECT (SELECT count(*) FROM Settelements WHERE RoomNo = '101 B') + "
           "(SELECT count(*) FROM RoomGraph WHERE MasterRoomNo = '101' AND RoomNo = ' B' AND "
           "Vacant = 'Yes') + (SELECT count(*) FROM TenantDetails WHERE Status = 'De-Activate')"
        << 3 << "Settlement";
}

// An event and its SMS and e-mail are stored together or not at all: an outbox that refuses a
// message leaves no event and no message (and sends nothing); the next save stores the event
// with its two messages, and exactly those go, once each.
void TestMessageQueue::eventAndItsMessagesAreStoredTogether() {
    QFETCH(int, screen);
    QFETCH(QString, refused);
    QFETCH(QString, said);
    QFETCH(QString, stored);
    QFETCH(int, rows);
    QFETCH(QString, purpose);
    UiFixture f;
    LocalGateway gateway;
    SmtpPeer peer;
    peer.serve(f.ctx.config);
    Database& setup = *f.ctx.house();
    addSampleRooms(setup);
    house(setup, gateway, f.clock.today(), 0);
    QVERIFY(setup.run(QStringLiteral("UPDATE PGDetails SET PGUsername = ?1, PGpassword = ?2"),
                      {SmtpPeer::kUser, SmtpPeer::kPassword}));
    TenantForm t; // the tenant the receipts, the notice and the settlement are for
    t.formNo = QStringLiteral("00001");
    t.formDate = t.joining = f.clock.today();
    t.name = QStringLiteral("ASHA RAO");
    t.email = QStringLiteral("asha@tenant.example");
    t.mobile = QStringLiteral("9845012345");
    t.sex = QStringLiteral("F");
    t.bedKey = QStringLiteral("101 B");
    t.deposit = QStringLiteral("9000");
    t.rent = QStringLiteral("4500");
    t.bookedBy = QStringLiteral("Desk");
    QVERIFY(admission::save(setup, t, false, f.clock.today()));
    QVERIFY(setup.run(
        QStringLiteral("INSERT INTO Reciepts (Type, SerialNumber, SerialNo, RoomNo, Amount, PaymentDate, "
                       "Active) VALUES ('Rent', 10, 'RR 10', '101 B', '4000', '2026-12-01', 'Yes')")));
    f.ctx.closeHouse(); // the window opens its own
    MainWindow w(f.ctx);
    QVERIFY(w.load());
    w.show();
    w.open(static_cast<ScreenId>(std::abs(screen)));
    QTRY_VERIFY(w.currentScreen());
    QWidget* s = w.currentScreen();
    Database& db = *f.ctx.house();

    // The operator's entries, then " &Save": the same entries serve the second try.
    switch (static_cast<ScreenId>(std::abs(screen))) {
    case ScreenId::Admission:
        child<QComboBox>(s, "CmbFormNo")->setEditText(QStringLiteral("00012"));
        child<QLineEdit>(s, "TxtName")->setText(QStringLiteral("MEERA N"));
        child<QLineEdit>(s, "TxtEmailID")->setText(QStringLiteral("meera@tenant.example"));
        child<QLineEdit>(s, "TxtPrimaryMobile")->setText(QStringLiteral("9845012345"));
        child<QComboBox>(s, "CmbSex")
            ->setCurrentIndex(child<QComboBox>(s, "CmbSex")->findText(QStringLiteral("F")));
        child<QComboBox>(s, "CmballotedRoom")
            ->setCurrentIndex(child<QComboBox>(s, "CmballotedRoom")->findText(QStringLiteral("101 A")));
        child<QLineEdit>(s, "TxtDeposite")->setText(QStringLiteral("9000"));
        child<QLineEdit>(s, "TxtRent")->setText(QStringLiteral("4500"));
        child<QComboBox>(s, "CmbBookedBy")->setEditText(QStringLiteral("Desk"));
        break;
    case ScreenId::Receipts: {
        auto* r = qobject_cast<ReceiptsScreen*>(s);
        r->chooseKind(ReceiptKind::Rent);
        if (screen < 0) { // a stored receipt changed
            QTest::mouseClick(child<QPushButton>(s, "CmdEdit"), Qt::LeftButton);
            auto* list = child<QComboBox>(s, "CmbPayments");
            list->setCurrentIndex(list->findText(QStringLiteral("RR 10")));
            emit list->activated(list->currentIndex());
            QVERIFY(r->updateMode());
            child<QLineEdit>(s, "TxtPayment")->setText(QStringLiteral("4100"));
        } else {
            chooseBed(s, QStringLiteral("101 B"));
            child<QLineEdit>(s, "TxtPayment")->setText(QStringLiteral("4500"));
        }
        break;
    }
    case ScreenId::Intimation:
        fire(s, "Timer1");
        chooseBed(s, QStringLiteral("101 B"));
        break;
    case ScreenId::Settlement:
        chooseBed(s, QStringLiteral("101 B"));
        fire(s, "Timer1");
        child<QLineEdit>(s, "TxtChequeNo")->setText(QStringLiteral("100234"));
        break;
    default:
        QFAIL("no such event");
    }
    const auto saveNow = [&] {
        f.dialogs.answers = {true}; // the settlement's "Are you Sure"
        if (auto* a = qobject_cast<AdmissionScreen*>(s))
            a->save();
        else if (auto* r = qobject_cast<ReceiptsScreen*>(s))
            r->save();
        else if (auto* i = qobject_cast<IntimationScreen*>(s))
            i->save();
        else if (auto* st = qobject_cast<SettlementScreen*>(s))
            st->save();
    };

    // The outbox refuses the message recorded last: the one recorded before it goes back too.
    QVERIFY(db.run(QStringLiteral("CREATE TRIGGER Refuse BEFORE INSERT ON Outbox WHEN NEW.Kind = '%1' BEGIN "
                                  "SELECT RAISE(ABORT, 'the Outbox is full'); END")
                       .arg(refused)));
    const qsizetype before = f.dialogs.messages.size();
    saveNow();
    const int outboxRows = count(db, QStringLiteral("SELECT count(*) FROM Outbox"));
    QVERIFY2(count(db, stored) == 0,
             qPrintable(QStringLiteral("the event was stored, with %1 of its 2 messages").arg(outboxRows)));
    QCOMPARE(outboxRows, 0);
    QStringList shown;
    for (qsizetype i = before; i < f.dialogs.messages.size(); ++i)
        shown << f.dialogs.messages[i].text;
    QVERIFY2(
        std::any_of(shown.begin(), shown.end(), [&](const QString& text) { return text.endsWith(said); }),
        qPrintable(shown.join(QLatin1Char('\n'))));
    // What the refused save started has run, and no sender has a message on its way (one the
    // outbox did not take would still go, unrecorded).
    QVERIFY(postedEventsHandled());
    QCOMPARE(w.findChild<EventFollowUps*>()->messagesGoing(), 0);
    QCOMPARE(gateway.lines.size(), 0);
    QCOMPARE(peer.received().size(), 0);

    // Room again: the event is stored with its SMS and its e-mail, and each goes once.
    QVERIFY(db.run(QStringLiteral("DROP TRIGGER Refuse")));
    saveNow();
    QCOMPARE(count(db, stored), rows);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM Outbox")), 2);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM Outbox WHERE Purpose = '%1' AND Kind = 'SMS'")
                           .arg(purpose)),
             1);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM Outbox WHERE Purpose = '%1' AND Kind = 'E-mail'")
                           .arg(purpose)),
             1);
    QTRY_COMPARE_WITH_TIMEOUT(inState(db, outbox::Outcome::Sent), 2, 30000);
    QCOMPARE(gateway.lines.size(), 1);
    QCOMPARE(gateway.value(0, QStringLiteral("msisdn")), QStringLiteral("919845012345"));
    QCOMPARE(peer.received().size(), 1);
}

// A save that fails after its messages were recorded takes them back with it: what the
// follow-ups kept of them never goes, not even under the ids the outbox gives out again.
void TestMessageQueue::messagesOfASaveThatFailedNeverGo() {
    UiFixture f;
    LocalGateway gateway;
    SmtpPeer peer;
    peer.serve(f.ctx.config);
    smsAccount(f.ctx.settings, gateway, true);
    SmtpPeer::signIn(f.ctx.settings);
    Database& db = *f.ctx.house();
    QWidget screen;
    EventFollowUps followUps(f.ctx);
    SavedIntimation saved;
    saved.bedKey = QStringLiteral("101 A");
    saved.name = QStringLiteral("Asha Rao");
    saved.mobile = QStringLiteral("9845012345");
    saved.email = QStringLiteral("asha@tenant.example");
    saved.intimatedOn = QDate(2026, 12, 13);
    saved.leavingOn = QDate(2027, 1, 12);
    {
        Transaction tx(db);
        QVERIFY(followUps.recordIntimation(db, saved));
        QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM Outbox")), 2);
    } // the save failed after recording: rolled back
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM Outbox")), 0);
    // Other messages take the freed ids, waiting for a sender of their own.
    QCOMPARE(sms::record(db, f.clock, QStringLiteral("Rent reminder 1"), QStringLiteral("9000000001"),
                         QStringLiteral("someone else's"))
                 ->outboxId,
             1);
    mail::Envelope other;
    other.toAddress = QStringLiteral("other@tenant.example");
    other.subject = QStringLiteral("Receipt Copy");
    other.body = QStringLiteral("someone else's");
    QCOMPARE(outbox::queueEmail(db, QStringLiteral("Receipt"), other, f.clock.now()).value(), 2);

    followUps.intimationSaved(&screen, saved);
    QVERIFY(postedEventsHandled()); // what the follow-ups start "at once" has started
    QCOMPARE(gateway.lines.size(), 0);
    QCOMPARE(peer.received().size(), 0);
    QCOMPARE(followUps.messagesGoing(), 0);
    QCOMPARE(inState(db, outbox::Outcome::Queued), 2);

    // The next save records its own: its e-mail goes, and its SMS with the queue it joins.
    QVERIFY(followUps.recordIntimation(db, saved));
    followUps.intimationSaved(&screen, saved);
    QTRY_COMPARE_WITH_TIMEOUT(peer.received().size(), 1, 30000);
    QVERIFY(SmtpPeer::headers(peer.message(0))
                .value(QStringLiteral("to"))
                .contains(QLatin1String("asha@tenant.example")));
    QTRY_COMPARE_WITH_TIMEOUT(gateway.lines.size(), 2, 20000);
    QCOMPARE((QSet<QString>{gateway.value(0, QStringLiteral("msisdn")),
                            gateway.value(1, QStringLiteral("msisdn"))}),
             (QSet<QString>{QStringLiteral("919845012345"), QStringLiteral("919000000001")}));
    QTRY_COMPARE(inState(db, outbox::Outcome::Sent), 3);
    QCOMPARE(outbox::find(db, 2)->outcome,
             outbox::Outcome::Queued); // the other e-mail waits for its own sender
}

QTEST_MAIN(TestMessageQueue)
#include "tst_message_queue.moc"
