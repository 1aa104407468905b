/*
 * Tests the mail windows and event follow-ups over a live MailSender and SmtpPeer. A Fixture
 * records every operation text the windows show and gives the context the peer's account. Each
 * test starts a MailSenderWindow of one kind, fires its Timer1 by hand to move the progress on,
 * and waits on the window's finished signal for the Outcome. The checks cover progress values and
 * status text, operation text during and after a send, queued copies, failure reporting per kind,
 * and EventFollowUps opening the intimation window and recording the e-mail in the outbox.
 */
#include "messaging/SmtpPeer.h"

#include "app/ui/EventFollowUps.h"
#include "messaging/Outbox.h"
#include "messaging/ui/MailSenderWindow.h"
#include "support/UiFixture.h"
#include "tenants/Intimation.h"

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>

using namespace dorudi;

namespace {

// peer is declared before sender, so C++ constructs it first and sender's initializer can call
// peer.server(). Swapping the two members would read a peer that is not yet built.
struct Fixture {
    UiFixture ui;
    SmtpPeer peer;
    mail::MailSender sender{peer.server()};
    QStringList operations;

    Fixture() {
        // Panel 3 as the main window keeps it: the last text written, as the screen left it.
        ui.ctx.showOperation = [this](const QString& t) { operations.append(t); };
        // Returns the last recorded text, or an empty string before any text is recorded, since
        // QStringList::value returns a default QString when out of range.
        ui.ctx.operation = [this] { return operations.value(operations.size() - 1); };
        ui.ctx.settings.loaded = true;
        ui.ctx.settings.row.pgName = QStringLiteral("Sai Residency");
        // The house row carries the peer's user name and password, so houseAccount gives an
        // account the peer accepts.
        ui.ctx.settings.row.pgUsername = SmtpPeer::kUser;
        ui.ctx.settings.row.pgPassword = SmtpPeer::kPassword;
    }

    // An event envelope to the tenant from the fixture's settings with a fixed body; files are the
    // attachment paths.
    mail::Envelope envelope(const QString& subject, const QStringList& files = {}) const {
        return mail::eventEnvelope(ui.ctx.settings, QStringLiteral("Ravi Kumar"),
                                   QStringLiteral("ravi@tenant.example"), subject,
                                   QStringLiteral("Dear Ravi Kumar, thank you."), files);
    }
};

// takeFirst removes the outcome it returns, so a later call on the same spy waits for the next
// finished signal rather than rereading this one. On the window's signal, the Outcome is the first
// argument.
mail::Outcome waitFor(QSignalSpy& spy) {
    if (!spy.wait(120000))
        qFatal("no outcome");
    return spy.takeFirst().at(0).value<mail::Outcome>();
}

} // namespace

class TestMailWindows : public QObject {
    Q_OBJECT
private slots:
    void receiptCopyMovesThroughItsSteps();
    void intimationCopyWithoutAttachmentAndItsClosing();
    void failuresAreSaid();
    void eventFollowUpsSendTheCopyOnlyWithAnAccount();
};

// The same Receipt window sends twice. Each start shows the window, starts Timer1 at 1 s, resets
// the bar to 0 and replaces the operation text with the going text. One tick moves the bar to 75
// with the attachment status. When the outcome arrives, the bar is at 100, the window is hidden
// and the timer is stopped.
void TestMailWindows::receiptCopyMovesThroughItsSteps() {
    Fixture f;
    QTemporaryDir docs;
    const QString slip = docs.filePath(QStringLiteral("RR0001.pdf"));
    QFile file(slip);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 slip");
    file.close();

    MailSenderWindow w(f.ui.ctx, MailSenderWindow::Kind::Receipt, f.sender);
    QCOMPARE(w.objectName(), QStringLiteral("FrmEmailReciept"));
    auto* bar = child<QProgressBar>(&w, "XP_ProgressBar1");
    auto* status = child<QLabel>(&w, "Label2");
    auto* timer = child<QTimer>(&w, "Timer1");
    QSignalSpy done(&w, &MailSenderWindow::finished);

    // The screen's own text, which the window must restore after the first round.
    f.ui.ctx.showOperation(QStringLiteral("Reciepts...."));
    for (int round = 0; round < 2; ++round) {
        w.start(f.envelope(QStringLiteral("Receipt Copy"), {slip}), mail::houseAccount(f.ui.ctx.settings));
        QVERIFY(w.isVisible());
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        QCOMPARE(bar->value(), 0); // a bar left at 100 starts again from 0
        QCOMPARE(f.operations.last(), QStringLiteral("Reciept Copy ...Going......"));
        if (round == 1) // Home pressed while the copy goes
            f.ui.ctx.showOperation(QStringLiteral("Gate way of Tarven Vurevore Dorudi D EZ"));
        fire(&w, "Timer1");
        QCOMPARE(bar->value(), 75);
        QCOMPARE(status->text(),
                 QStringLiteral("Please wait while sending email with atttachments . . . . ."));
        if (round == 0) {
            // Resized to its size hint so the saved screenshot shows the whole window.
            w.resize(w.sizeHint());
            QVERIFY(w.grab().save(shotPath(QStringLiteral("mail_sender"))));
        }
        const mail::Outcome out = waitFor(done);
        QVERIFY2(out.sent, qPrintable(out.reason));
        QCOMPARE(bar->value(), 100);
        QVERIFY(!w.isVisible());
        QVERIFY(!timer->isActive());
        // The going text ends with the send: the panel shows the screen's own text again,
        // unless the operator has moved on meanwhile (the second round), whose text stays.
        QCOMPARE(f.operations.last(), round == 0 ? QStringLiteral("Reciepts....")
                                                 : QStringLiteral("Gate way of Tarven Vurevore Dorudi D EZ"));
    }
    QCOMPARE(f.peer.received().size(), 2);
    // Each copy carries its own slip only.
    QCOMPARE(f.peer.message(1).value(QStringLiteral("attachments")).toArray().size(), 1);
}

// Two starts before any tick queue two copies on one window. The first tick shows 60 and the plain
// status. After the first outcome, the going text and the shown window remain for the second copy.
// Only the second outcome brings back the screen's own text.
void TestMailWindows::intimationCopyWithoutAttachmentAndItsClosing() {
    Fixture f;
    f.ui.ctx.showOperation(QStringLiteral("Intimation Procedure"));
    MailSenderWindow w(f.ui.ctx, MailSenderWindow::Kind::Intimation, f.sender);
    QCOMPARE(w.objectName(), QStringLiteral("FrmEmailIntimation"));
    QSignalSpy done(&w, &MailSenderWindow::finished);
    w.start(f.envelope(QStringLiteral("Intimation Copy")), mail::houseAccount(f.ui.ctx.settings));
    // A second copy asked for while the first goes waits its turn, it is not lost.
    w.start(f.envelope(QStringLiteral("Intimation Copy")), mail::houseAccount(f.ui.ctx.settings));
    fire(&w, "Timer1");
    QCOMPARE(w.progress(), 60); // no attachment: from 60 straight to the send
    QCOMPARE(w.status(), QStringLiteral("Please wait while sending email . . . . ."));
    QVERIFY(waitFor(done).sent);
    QCOMPARE(f.operations.last(), QStringLiteral("Intimation Copy ...Going......")); // the second goes on
    QVERIFY(w.isVisible());
    fire(&w, "Timer1");
    QVERIFY(waitFor(done).sent);
    // Both gone: the screen stays, and so does its own text; nothing says "Back to Home".
    QCOMPARE(f.operations.last(), QStringLiteral("Intimation Procedure"));
    for (const QString& t : std::as_const(f.operations))
        QVERIFY2(!t.contains(QStringLiteral("Back to Home")), qPrintable(t));
    // busy turns false once no copy is queued or in progress.
    QVERIFY(!w.busy());
    QCOMPARE(f.peer.received().size(), 2);
}

// A wrong password makes both sends fail, but each kind reports differently. A Compose window
// shows one critical Error dialog, ends its bar at 100 and puts the reason after "Email not sent:
// ". A Joining window adds no dialog and reports under its own prefix, without the password text.
// The peer never receives a message.
void TestMailWindows::failuresAreSaid() {
    Fixture f;
    f.ui.ctx.settings.row.pgPassword = QStringLiteral("not it");
    const mail::Account wrong = mail::houseAccount(f.ui.ctx.settings);

    MailSenderWindow compose(f.ui.ctx, MailSenderWindow::Kind::Compose, f.sender);
    QCOMPARE(compose.objectName(), QStringLiteral("Dialog2"));
    QSignalSpy composed(&compose, &MailSenderWindow::finished);
    compose.start(f.envelope(QStringLiteral("Hello")), wrong);
    QCOMPARE(f.operations.last(), QStringLiteral("Sending Emails...Going......"));
    fire(&compose, "Timer1");
    QVERIFY(!waitFor(composed).sent);
    QCOMPARE(f.ui.dialogs.messages.size(), 1);
    QCOMPARE(f.ui.dialogs.messages.first().title, QStringLiteral("Error"));
    QCOMPARE(f.ui.dialogs.messages.first().text,
             QStringLiteral("An error occoured when sending email. Please try again.\n"
                            "And please also check for right gmail address & password."));
    QCOMPARE(f.ui.dialogs.messages.first().icon, Dialogs::Icon::Critical);
    QCOMPARE(compose.progress(), 100);
    QVERIFY2(f.operations.last().startsWith(QStringLiteral("Email not sent: The mail server did not accept")),
             qPrintable(f.operations.last()));

    MailSenderWindow joining(f.ui.ctx, MailSenderWindow::Kind::Joining, f.sender);
    QCOMPARE(joining.objectName(), QStringLiteral("JoiningEmailSender"));
    QSignalSpy joined(&joining, &MailSenderWindow::finished);
    joining.start(f.envelope(QStringLiteral("Welcome to Sai Residency")), wrong);
    QCOMPARE(f.operations.last(), QStringLiteral("Welcome Email Sending ...Going......"));
    fire(&joining, "Timer1");
    const mail::Outcome out = waitFor(joined);
    QVERIFY(!out.sent);
    QCOMPARE(f.ui.dialogs.messages.size(), 1); // an event copy asks nothing
    QVERIFY2(f.operations.last().startsWith(
                 QStringLiteral("Welcome Email not sent: The mail server did not accept")),
             qPrintable(f.operations.last()));
    QVERIFY(!f.operations.last().contains(QStringLiteral("not it")));
    QCOMPARE(f.peer.received().size(), 0);
}

// The context's mail config is handed to the peer and implicit TLS is switched on. Recording an
// intimation and then reporting it saved opens the intimation window as a top-level widget. One
// tick sends the copy, the operation text returns, and the outbox holds one e-mail entry marked
// Sent. The block destroys that EventFollowUps before the second part.
void TestMailWindows::eventFollowUpsSendTheCopyOnlyWithAnAccount() {
    Fixture f;
    f.peer.serve(f.ui.ctx.config);
    f.ui.ctx.config.mailImplicitTls = true;
    SavedIntimation saved;
    saved.bedKey = QStringLiteral("101 A");
    saved.name = QStringLiteral("Ravi Kumar");
    saved.email = QStringLiteral("ravi@tenant.example");
    saved.intimatedOn = QDate(2026, 12, 13);
    saved.leavingOn = QDate(2027, 1, 12);
    QWidget screen;
    f.ui.ctx.showOperation(QStringLiteral("Intimation Procedure"));

    {
        EventFollowUps followUps(f.ui.ctx);
        QVERIFY(followUps.recordIntimation(*f.ui.ctx.house(), saved));
        followUps.intimationSaved(&screen, saved);
        MailSenderWindow* shown = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("FrmEmailIntimation"))
                shown = qobject_cast<MailSenderWindow*>(w);
        QVERIFY(shown);
        QCOMPARE(shown->kind(), MailSenderWindow::Kind::Intimation);
        QSignalSpy finished(shown, &MailSenderWindow::finished);
        fire(shown, "Timer1");
        QVERIFY(finished.wait(120000));
        QVERIFY(finished.first().at(0).value<mail::Outcome>().sent);
        QCOMPARE(f.peer.received().size(), 1);
        const auto h = SmtpPeer::headers(f.peer.message(0));
        QCOMPARE(h.value(QStringLiteral("subject")), QStringLiteral("Intimation Copy"));
        QCOMPARE(f.operations.last(), QStringLiteral("Intimation Procedure"));
        // The outbox holds the e-mail with its outcome.
        const QList<outbox::Entry> kept = outbox::list(*f.ui.ctx.house()).value();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].kind, outbox::Kind::Email);
        QCOMPARE(kept[0].purpose, QStringLiteral("Intimation"));
        QCOMPARE(kept[0].recipient, QStringLiteral("ravi@tenant.example"));
        QCOMPARE(kept[0].subject, QStringLiteral("Intimation Copy"));
        QCOMPARE(kept[0].outcome, outbox::Outcome::Sent);
    }

    // No account: no window, nothing sent.
    f.ui.ctx.settings.row.pgUsername.clear();
    EventFollowUps followUps(f.ui.ctx);
    QVERIFY(followUps.recordIntimation(*f.ui.ctx.house(), saved));
    followUps.intimationSaved(&screen, saved);
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(w->objectName() != QStringLiteral("FrmEmailIntimation"));
    // Nothing was recorded to go: the outbox holds the first copy alone, sent, so no
    // sender has a message to take.
    const QList<outbox::Entry> after = outbox::list(*f.ui.ctx.house()).value();
    QCOMPARE(after.size(), 1);
    QCOMPARE(after[0].outcome, outbox::Outcome::Sent);
    QCOMPARE(f.peer.received().size(), 1);
}

QTEST_MAIN(TestMailWindows)
#include "tst_mail_windows.moc"
