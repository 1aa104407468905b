/*
 * Drives the outbox screen through its list model, outcome filter, buttons and status label, with
 * SMS going to a local gateway and mail to a local peer. Each test builds an Outbox fixture, which
 * configures the house and writes three messages straight into the store, then a Senders pair
 * whose resender is given to the screen. The screen reads rows through its model, and clicking
 * Send again hands the chosen row to that resender. Its result arrives later, which is why
 * outcomes are awaited with QTRY checks. The last test only checks that the system screen asks to
 * open the outbox.
 */
#include "messaging/LocalGateway.h"
#include "messaging/SmtpPeer.h"

#include "messaging/Outbox.h"
#include "messaging/Resender.h"
#include "messaging/SmsGateway.h"
#include "messaging/SmsTemplate.h"
#include "messaging/ui/OutboxScreen.h"
#include "safety/ui/SystemScreen.h"
#include "support/Geometry.h"
#include "support/RefusedPort.h"
#include "support/UiFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

using namespace dorudi;

namespace {

// Set as the gateway password so the listing test can search every displayed cell and tooltip for
// it.
const QString kGatewayPassword = QStringLiteral("Gw-Secret-77");

// A house whose SMS go to `gateway` and whose mail goes to `peer`, and three messages:
// an SMS that went, an e-mail and a reminder that failed.
struct Outbox {
    // Holds the context that every other member and the screen read: settings, config, the house
    // database through house(), and the clock.
    UiFixture f;
    // Keeps each request it receives in lines; its status field sets the HTTP code it answers
    // with, which the rows then show as the detail.
    LocalGateway gateway;
    // The mail server that serve() points the config at; received() and message() expose what it
    // was sent.
    SmtpPeer peer;
    // Holds the receipt slip; QTemporaryDir removes the folder and its file when the fixture is
    // destroyed.
    QTemporaryDir files;
    QString slip;
    // Ids of the three rows written by the constructor, so tests can find them again in the store
    // regardless of their position in the list.
    qint64 sentSms = 0, failedMail = 0, failedSms = 0;

    // Points the config and settings at the peer and the gateway before any Senders exists,
    // because Senders reads both when it is constructed.
    Outbox() {
        peer.serve(f.ctx.config);
        SmtpPeer::signIn(f.ctx.settings);
        HouseSettings& h = f.ctx.settings.row;
        h.pgName = QStringLiteral("Sai Residency");
        h.smsSend = QStringLiteral("Yes");
        h.smsUserId = QStringLiteral("sai");
        h.smsPassword = kGatewayPassword;
        h.senderId = QStringLiteral("SAIPG");
        // The code template comes from the local gateway, so every SMS request in these tests
        // reaches it.
        h.smsCode = gateway.codeTemplate();

        // The slip is written with known bytes so the e-mail test can compare the sent attachment
        // byte for byte; qFatal ends the whole test run if the file cannot be written.
        slip = files.filePath(QStringLiteral("RR-0007.pdf"));
        QFile pdf(slip);
        if (!pdf.open(QIODevice::WriteOnly) || pdf.write("%PDF-1.4 receipt 0007") < 0)
            qFatal("no slip");
        pdf.close();

        // The same entry is reused for the third row, so fields not set again keep their values:
        // kind stays Sms and attempts stays 1, which the listing shows in its last column.
        outbox::Entry e;
        e.kind = outbox::Kind::Sms;
        e.purpose = QStringLiteral("Receipt");
        e.recipient = QStringLiteral("9876543210");
        e.body = QStringLiteral("Recieved Rs. 5000 with thanks.");
        e.queuedAt = e.lastTriedAt = QDateTime(QDate(2026, 12, 12), QTime(10, 0));
        e.outcome = outbox::Outcome::Sent;
        e.detail = QStringLiteral("HTTP 200");
        e.attempts = 1;
        // record returns the new row's id; value() takes it on the assumption that the write
        // succeeded.
        sentSms = outbox::record(*f.ctx.house(), e).value();

        // Recorded through recordEmail with a failed mail outcome, so the envelope and its
        // attachment are kept and the message can be sent again later.
        mail::Envelope env;
        env.toAddress = QStringLiteral("zoya@tenant.example");
        env.subject = QStringLiteral("Payment Receipt");
        env.body = QStringLiteral("Dear Zoya,\r\nYour receipt is attached.\r\n");
        env.attachments = {slip};
        mail::Outcome failed;
        failed.reason = QStringLiteral("Could not connect to the mail server");
        failed.at = QDateTime(QDate(2026, 12, 12), QTime(11, 30));
        failedMail =
            outbox::recordEmail(*f.ctx.house(), QStringLiteral("Receipt"), env, failed, failed.at).value();

        // Queued after the other two, so in the newest-first list this row is at index 0, the
        // e-mail at 1 and the sent SMS at 2.
        e.purpose = QStringLiteral("Rent reminder");
        e.recipient = QStringLiteral("9123456780");
        e.body = QStringLiteral("Dear Tenant,\nYour rent of Rs. 6000 is due on 20/12/2026.");
        e.queuedAt = e.lastTriedAt = QDateTime(QDate(2026, 12, 13), QTime(9, 5));
        e.outcome = outbox::Outcome::Failed;
        e.detail = QStringLiteral("HTTP 500");
        failedSms = outbox::record(*f.ctx.house(), e).value();
    }
};

// Returns the model's value for one cell as text, in the display role unless another role is asked
// for.
QString cell(const OutboxModel* m, int row, int column, int role = Qt::DisplayRole) {
    return m->data(m->index(row, column), role).toString();
}

// Makes a row current the way a click would; the screen enables or disables Send again from the
// current row.
void select(OutboxScreen& s, int row) {
    auto* view = child<QTableView>(&s, "LstOutbox");
    view->setCurrentIndex(s.model()->index(row, 0));
}

// The house's SMS gateway and the resender the screen works through.
struct Senders {
    // The gateway is declared before the resender, so it is built first; the resender takes it by
    // reference. Both take a function returning the house database, so they fetch it when they
    // need it.
    sms::Gateway gateway;
    outbox::Resender resender;
    explicit Senders(Outbox& o)
        : gateway(
              sms::preparedTemplate(o.f.ctx.settings), [&o] { return o.f.ctx.house(); }, o.f.clock),
          resender(
              gateway, mail::Server::fromConfig(o.f.ctx.config), o.f.ctx.settings,
              [&o] { return o.f.ctx.house(); }, o.f.clock) {}
};

} // namespace

class TestOutboxScreen : public QObject {
    Q_OBJECT
private slots:
    void listsNewestFirstAndFilters();
    void sendsFailedMessagesAgainInTheBackground();
    void buttonsStayInsideAfterSendAgain_data();
    void buttonsStayInsideAfterSendAgain();
    void systemScreenOpensIt();
};

// Checks the columns and their order, that no secret reaches any cell, which rows may be sent
// again, the filter, Refresh and Exit.
void TestOutboxScreen::listsNewestFirstAndFilters() {
    Outbox o;
    Senders senders(o);
    OutboxScreen s(o.f.ctx, senders.resender);
    // A fixed size keeps the screenshot saved below the same from run to run.
    s.resize(1366, 700);
    s.show();
    QCOMPARE(s.objectName(), QStringLiteral("FrmOutbox"));
    const OutboxModel* m = s.model();
    QCOMPARE(m->rowCount(), 3);
    // Expected cells of row 0: the body's line break shows as a space, an SMS has no attachment, a
    // failure reads "Failed:" followed by its detail, and attempts is the reused count of 1.
    const QStringList newest = {QStringLiteral("13-Dec-2026 09:05"),
                                QStringLiteral("SMS"),
                                QStringLiteral("Rent reminder"),
                                QStringLiteral("9123456780"),
                                QStringLiteral("Dear Tenant, Your rent of Rs. 6000 is due on 20/12/2026."),
                                QString(),
                                QStringLiteral("Failed: HTTP 500"),
                                QStringLiteral("1")};
    for (int c = 0; c < OutboxModel::ColumnCount; ++c)
        QCOMPARE(cell(m, 0, c), newest[c]);
    QCOMPARE(cell(m, 1, OutboxModel::Kind), QStringLiteral("E-mail"));
    QCOMPARE(cell(m, 1, OutboxModel::Text), QStringLiteral("Payment Receipt"));
    // The stored attachment is a full path inside the temporary folder; the cell shows only the
    // file name.
    QCOMPARE(cell(m, 1, OutboxModel::Attachments), QStringLiteral("RR-0007.pdf")); // the name, not the folder
    QCOMPARE(cell(m, 1, OutboxModel::Outcome),
             QStringLiteral("Failed: Could not connect to the mail server"));
    // A sent row shows its detail in parentheses after the word Sent.
    QCOMPARE(cell(m, 2, OutboxModel::Outcome), QStringLiteral("Sent (HTTP 200)"));

    // Neither the gateway's address nor any password is ever on the screen.
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < OutboxModel::ColumnCount; ++c)
            for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                for (const QString& secret :
                     {kGatewayPassword, SmtpPeer::kPassword, QStringLiteral("http://")})
                    QVERIFY2(!cell(m, r, c, role).contains(secret, Qt::CaseInsensitive), qPrintable(secret));

    // Only a failed message can go again.
    auto* again = child<QPushButton>(&s, "CmdSendAgain");
    // Nothing is chosen yet, so the button starts disabled.
    QVERIFY(!again->isEnabled());
    select(s, 2);
    // Row 2 is the message that already went, so choosing it leaves the button disabled.
    QVERIFY(!again->isEnabled());
    select(s, 0);
    QVERIFY(again->isEnabled());
    // The resender refuses a sent row on its own as well, not only through the disabled button.
    QVERIFY(!senders.resender.sendAgain(o.sentSms));
    // Refused before any sender took it: nothing is claimed or on the wire, the row is as it was.
    QVERIFY(senders.gateway.idle());
    // The refusal happens before any claim, so neither the SMS nor the mail side holds the row.
    QVERIFY(!senders.resender.inFlight(o.sentSms) && !senders.resender.mailBusy());
    const outbox::Entry untouched = outbox::find(*o.f.ctx.house(), o.sentSms).value();
    QCOMPARE(untouched.outcome, outbox::Outcome::Sent);
    // The row keeps the one attempt it was recorded with; a refused sendAgain does not count as an
    // attempt.
    QCOMPARE(untouched.attempts, 1);
    QVERIFY(o.gateway.lines.isEmpty());

    // Saves an image of the screen for inspection; shotPath chooses where it goes.
    s.grab().save(shotPath(QStringLiteral("outbox")));

    auto* filter = child<QComboBox>(&s, "CmbOutcome");
    // The combo box filters the model by outcome text; the failed SMS still comes before the
    // failed e-mail because it is newer.
    filter->setCurrentText(QStringLiteral("Failed"));
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->entry(0)->id, o.failedSms);
    QCOMPARE(m->entry(1)->id, o.failedMail);
    // Row 0 is still the failed SMS chosen earlier, so the button stays enabled through the filter
    // change.
    QVERIFY(again->isEnabled()); // the chosen message stays chosen
    filter->setCurrentText(QStringLiteral("Sent"));
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(m->entry(0)->id, o.sentSms);

    // Refresh shows what was recorded meanwhile.
    filter->setCurrentText(QStringLiteral("All"));
    (void)sms::queue(*o.f.ctx.house(), o.f.clock, QStringLiteral("Birthday"), QStringLiteral("9000000001"),
                     QStringLiteral("Happy Birthday"));
    // sms::queue writes to the store directly; the model is not read again until Refresh, so it
    // still holds three rows.
    QCOMPARE(m->rowCount(), 3);
    QTest::mouseClick(child<QPushButton>(&s, "CmdRefresh"), Qt::LeftButton);
    QCOMPARE(m->rowCount(), 4);
    // The queued row is the newest and comes first.
    QCOMPARE(cell(m, 0, OutboxModel::Outcome), QStringLiteral("Queued"));
    select(s, 0);
    // A queued row can be sent again as well as a failed one.
    QVERIFY(again->isEnabled()); // left queued by an earlier run: it may go now
    filter->setCurrentText(QStringLiteral("Queued"));
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(cell(m, 0, OutboxModel::Text), QStringLiteral("Happy Birthday"));

    // Exit only emits homeRequested, once per click.
    QSignalSpy home(&s, &OutboxScreen::homeRequested);
    QTest::mouseClick(child<QPushButton>(&s, "CmdExit"), Qt::LeftButton);
    QCOMPARE(home.size(), 1);
}

// Sends the failed SMS twice and the failed e-mail once through the screen, checking the interim
// and final cells, the stored row and what the gateway and peer received.
void TestOutboxScreen::sendsFailedMessagesAgainInTheBackground() {
    Outbox o;
    Senders senders(o);
    OutboxScreen s(o.f.ctx, senders.resender);
    s.resize(1366, 700);
    s.show();
    const OutboxModel* m = s.model();
    auto* again = child<QPushButton>(&s, "CmdSendAgain");
    // A fixed clock makes the stored lastTriedAt predictable.
    o.f.clock.setFixed(QDateTime(QDate(2026, 12, 13), QTime(15, 40)));

    // The gateway still refuses: the click returns at once, the new failure is counted.
    o.gateway.status = 503;
    select(s, 0);
    // The click returns before the request is made: the row shows "Sending..." at once, the button
    // is disabled and the gateway has not yet received anything.
    QTest::mouseClick(again, Qt::LeftButton);
    QCOMPARE(cell(m, 0, OutboxModel::Outcome), QStringLiteral("Sending..."));
    QVERIFY(!again->isEnabled()); // no second attempt while one is under way
    QVERIFY(o.gateway.lines.isEmpty());
    QTRY_COMPARE(cell(m, 0, OutboxModel::Outcome), QStringLiteral("Failed: HTTP 503"));
    // Two attempts: the one recorded by the fixture plus this click.
    QCOMPARE(cell(m, 0, OutboxModel::Attempts), QStringLiteral("2"));
    QVERIFY(again->isEnabled());

    // Now it takes the message: the same number and text, the row says sent after three attempts.
    o.gateway.status = 200;
    // Row 0 is still current, so the same message is sent a third time.
    QTest::mouseClick(again, Qt::LeftButton);
    QTRY_COMPARE(cell(m, 0, OutboxModel::Outcome), QStringLiteral("Sent (HTTP 200)"));
    QCOMPARE(o.gateway.lines.size(), 2);
    QCOMPARE(o.gateway.value(1, QStringLiteral("msisdn")), QStringLiteral("919123456780"));
    QCOMPARE(o.gateway.value(1, QStringLiteral("msg")),
             QStringLiteral("Dear Tenant,\nYour rent of Rs. 6000 is due on 20/12/2026."));
    const outbox::Entry sms = outbox::find(*o.f.ctx.house(), o.failedSms).value();
    QCOMPARE(sms.attempts, 3);
    QCOMPARE(sms.outcome, outbox::Outcome::Sent);
    // lastTriedAt takes the fixed clock while queuedAt keeps its old value, so the row stays at
    // index 0 in the newest-first list.
    QCOMPARE(sms.lastTriedAt, QDateTime(QDate(2026, 12, 13), QTime(15, 40)));
    QCOMPARE(sms.queuedAt, QDateTime(QDate(2026, 12, 13), QTime(9, 5))); // stays in its place in the list
    // The row is now sent, so the button turns off again.
    QVERIFY(!again->isEnabled());
    QCOMPARE(child<QLabel>(&s, "LblStatus")->text(), QStringLiteral("Sent again."));

    // The e-mail goes from the house account with its slip, byte for byte.
    select(s, 1);
    QTest::mouseClick(again, Qt::LeftButton);
    QCOMPARE(cell(m, 1, OutboxModel::Outcome), QStringLiteral("Sending..."));
    // An SMTP exchange takes longer than a single HTTP request, hence the 30-second wait.
    QTRY_COMPARE_WITH_TIMEOUT(cell(m, 1, OutboxModel::Outcome), QStringLiteral("Sent"), 30000);
    QCOMPARE(o.peer.received().size(), 1);
    const QJsonObject msg = o.peer.message(0);
    const auto headers = SmtpPeer::headers(msg);
    QCOMPARE(headers.value(QStringLiteral("to")), QStringLiteral("zoya@tenant.example"));
    QCOMPARE(headers.value(QStringLiteral("subject")), QStringLiteral("Payment Receipt"));
    // The From header carries the signed-in account's user, not an address stored with the row.
    QVERIFY(headers.value(QStringLiteral("from")).contains(SmtpPeer::kUser));
    const QJsonArray files = msg.value(QStringLiteral("attachments")).toArray();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("RR-0007.pdf"));
    // The attachment arrives base64-encoded; once decoded it must equal the slip's bytes exactly.
    QCOMPARE(
        QByteArray::fromBase64(files.at(0).toObject().value(QStringLiteral("bytes")).toString().toLatin1()),
        QByteArray("%PDF-1.4 receipt 0007"));
    // Two attempts: the one stored with the failure plus this send.
    QCOMPARE(outbox::find(*o.f.ctx.house(), o.failedMail).value().attempts, 2);
    s.grab().save(shotPath(QStringLiteral("outbox_sent_again")));
}

// Row 0 is the SMS the gateway refuses with 503; row 1 is the e-mail to a port where no mail
// server listens. Only the prefix is fixed for row 1, because the reason comes from the failed
// connection.
void TestOutboxScreen::buttonsStayInsideAfterSendAgain_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("said");
    QTest::newRow("SMS refused") << 0 << QStringLiteral("Sending again failed: HTTP 503");
    QTest::newRow("mail server away") << 1 << QStringLiteral("Sending again failed: ");
}

// The outcome line is written after the attempt; the buttons keep their place and size,
// even in a frame no larger than the screen first asked for.
void TestOutboxScreen::buttonsStayInsideAfterSendAgain() {
    QFETCH(int, row);
    QFETCH(QString, said);
    Outbox o;
    // A port nothing listens on, so the e-mail fails quickly instead of reaching the peer.
    o.f.ctx.config.mailPort = refusedPort(); // no mail server listens there
    o.gateway.status = 503;
    Senders senders(o);
    // A frame as the main window gives a screen of fixed size: it does not follow the layout.
    QWidget frame;
    // The screen sits in a plain frame sized once from its size hint; the frame does not resize
    // when the layout changes, so a longer status line must fit inside the original size.
    auto* s = new OutboxScreen(o.f.ctx, senders.resender, &frame);
    s->adjustSize();
    frame.resize(s->size());
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // clippedControls lists controls that are cut off; the joined list becomes the failure
    // message.
    QVERIFY2(clippedControls(s).isEmpty(), qPrintable(clippedControls(s).join(QLatin1Char('\n'))));
    select(*s, row);
    QTest::mouseClick(child<QPushButton>(s, "CmdSendAgain"), Qt::LeftButton);
    auto* status = child<QLabel>(s, "LblStatus");
    // "Sending again failed: " is 22 characters, so the length test waits until a reason follows
    // the prefix.
    QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(said) && status->text().size() > 22, 30000);
    QTRY_VERIFY2(clippedControls(s).isEmpty(), qPrintable(clippedControls(s).join(QLatin1Char('\n'))));
    // Each button's geometry must lie entirely within the screen's own rectangle.
    for (const char* name : {"CmdSendAgain", "CmdRefresh", "CmdExit"})
        QVERIFY(s->rect().contains(child<QPushButton>(s, name)->geometry()));
    QVERIFY(status->isVisible());
}

// Checks only the outbox button on the system screen: its text and the destination it asks for.
void TestOutboxScreen::systemScreenOpensIt() {
    UiFixture f;
    SystemScreen s(f.ctx);
    QSignalSpy open(&s, &SystemScreen::openRequested);
    auto* button = child<QPushButton>(&s, "CmdOutbox");
    // The ampersand makes T the button's keyboard mnemonic.
    QCOMPARE(button->text(), QStringLiteral("Ou&tbox"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(open.size(), 1);
    // openRequested carries the destination as its first argument.
    QCOMPARE(open.at(0).at(0).value<SystemScreen::Destination>(), SystemScreen::Destination::Outbox);
}

// QTEST_MAIN builds the application object for a test that creates widgets.
QTEST_MAIN(TestOutboxScreen)
#include "tst_outbox_screen.moc"
