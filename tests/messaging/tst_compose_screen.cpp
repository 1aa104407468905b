/*
 * Tests the compose screen against a real SMTP peer from SmtpPeer.h. Each test builds a UiFixture,
 * starts an SmtpPeer, points the context's mail settings at it with serve() and signs the house in
 * with signIn(), then drives the screen's widgets by their object names. A send is started by
 * clicking CommandButton1 and firing the sender window's Timer1. It is awaited through
 * MailSenderWindow::finished with a QSignalSpy, and the outcome is checked both on screen and in
 * the peer's inbox of JSON messages. One test composes and sends twice on the same screen, one
 * deletes the screen mid-send and follows the outbox row, and a data-driven one checks the layout
 * after a sent and a refused send.
 */
#include "messaging/SmtpPeer.h"

#include "core/HouseSettings.h"
#include "messaging/Outbox.h"
#include "messaging/ui/ComposeScreen.h"
#include "messaging/ui/MailSenderWindow.h"
#include "support/Geometry.h"
#include "support/UiFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace dorudi;

class TestComposeScreen : public QObject {
    Q_OBJECT
private slots:
    void composeAttachSendAndSendAgain();
    void leavingMidSendWaitsForNothing();
    void buttonsStayInsideAfterSend_data();
    void buttonsStayInsideAfterSend();
};

// The full cycle on one screen: a refused login, then a send that succeeds, then a second send
// without reopening, each checked against the screen, the recorded operations and the peer's
// inbox.
void TestComposeScreen::composeAttachSendAndSendAgain() {
    UiFixture f;
    SmtpPeer peer;
    QStringList operations;
    // Every text shown as the operation is recorded, and operation returns the latest one, or an
    // empty string while none has been shown, since value(-1) gives a default.
    f.ctx.showOperation = [&operations](const QString& t) { operations.append(t); };
    f.ctx.operation = [&operations] { return operations.value(operations.size() - 1); };
    peer.serve(f.ctx.config);
    SmtpPeer::signIn(f.ctx.settings);
    f.ctx.settings.row.pgName = QStringLiteral("Sai Residency");
    // Two rows share the name "Asha Rao" with different addresses, so the name list must fold the
    // duplicate and a lookup must take the first row, asha1.
    for (const auto& [form, name, email] : {std::tuple{"00001", "Zoya Khan", "zoya@tenant.example"},
                                            std::tuple{"00002", "Asha Rao", "asha1@tenant.example"},
                                            std::tuple{"00003", "Asha Rao", "asha2@tenant.example"}})
        QVERIFY(f.ctx.house()->run(
            QStringLiteral("INSERT INTO TenantDetails (FormNo, StudentName, EmailID, Status) VALUES (?1, ?2, "
                           "?3, 'Active')"),
            {QString::fromUtf8(form), QString::fromUtf8(name), QString::fromUtf8(email)}));

    QTemporaryDir docs;
    const QString menu = docs.filePath(QStringLiteral("menu.txt"));
    const QString rules = docs.filePath(QStringLiteral("rules.txt"));
    for (const QString& p : {menu, rules}) {
        QFile file(p);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each file holds its own base name, "menu" or "rules", so neither attachment is empty.
        file.write(QFileInfo(p).baseName().toUtf8());
    }

    ComposeScreen s(f.ctx);
    s.resize(1366, 700);
    s.show();
    QCOMPARE(s.objectName(), QStringLiteral("Main_Form"));
    QCOMPARE(s.windowTitle(), QStringLiteral("Desktop Email (SMTP) Client For Gmail"));
    // Nothing is going while the e-mail is written.
    QCOMPARE(operations, QStringList{QStringLiteral("Desktop Email (SMTP) Client For Gmail")});
    auto* name = child<QComboBox>(&s, "TextBox2");
    auto* address = child<QLineEdit>(&s, "TextBox3");
    auto* subject = child<QLineEdit>(&s, "TextBox8");
    auto* body = child<QPlainTextEdit>(&s, "TextBox1");
    auto* files = child<QListWidget>(&s, "ListBox1");
    auto* count = child<QLabel>(&s, "Label9");
    auto* remove = child<QPushButton>(&s, "CommandButton3");
    auto* sentPicture = child<QLabel>(&s, "ImgSent");
    auto* failPicture = child<QLabel>(&s, "ImgFail");
    QCOMPARE(name->count(), 2); // the same name twice is listed once
    QCOMPARE(name->itemText(0), QStringLiteral("Asha Rao"));
    QCOMPARE(name->itemText(1), QStringLiteral("Zoya Khan"));
    // The signature is compared with its \r\n line ends turned into \n, matching the text the
    // editor holds.
    QCOMPARE(body->toPlainText(),
             settings::signatureBlock(f.ctx.settings).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QCOMPARE(count->text(), QStringLiteral("0 File (s) attached at this time."));
    QVERIFY(remove->isHidden());
    QVERIFY(sentPicture->isHidden());
    QVERIFY(failPicture->isHidden());
    // Both fields start with the signed-in account name, and Label11 shows the port that serve()
    // put into the config.
    QCOMPARE(child<QLineEdit>(&s, "TextBox5")->text(), SmtpPeer::kUser);
    QCOMPARE(child<QLineEdit>(&s, "TextBox7")->text(), SmtpPeer::kUser);
    QCOMPARE(child<QLabel>(&s, "Label11")->text(), QString::number(peer.port));

    // The sender follows the login name.
    child<QLineEdit>(&s, "TextBox9")->setText(QStringLiteral("other@example.com"));
    QCOMPARE(child<QLineEdit>(&s, "TextBox5")->text(), QStringLiteral("other@example.com"));
    // The login name is set back so that later sends sign in with the peer's account.
    child<QLineEdit>(&s, "TextBox9")->setText(SmtpPeer::kUser);

    // A name typed by hand that matches no one leaves the address empty; a known one finds the first row's.
    name->setFocus();
    QTest::keyClicks(name->lineEdit(), QStringLiteral("Nobody"));
    QTest::keyClick(name->lineEdit(), Qt::Key_Return);
    QCOMPARE(address->text(), QString());
    // Lower case still finds the row: the lookup ignores case and takes the first of the two "Asha
    // Rao" rows.
    name->setEditText(QStringLiteral("asha rao"));
    QTest::keyClick(name->lineEdit(), Qt::Key_Return);
    QCOMPARE(address->text(), QStringLiteral("asha1@tenant.example"));
    QCOMPARE(s.focusWidget(), address);
    name->setEditText(QString());
    QTest::keyClick(name->lineEdit(), Qt::Key_Return); // empty: nothing looked up, focus stays
    QCOMPARE(address->text(), QStringLiteral("asha1@tenant.example"));
    // The proper name is restored so that the To header of the sent mail reads "Asha Rao<...>".
    name->setEditText(QStringLiteral("Asha Rao"));

    // Attachments: two added, a chooser cancelled and a vanished file change nothing, one removed.
    f.dialogs.files = {menu, rules, docs.filePath(QStringLiteral("gone.txt"))};
    // Three paths are queued for four clicks: menu and rules are added, gone.txt does not exist,
    // and the fourth click has no path left, so the list ends with 2.
    for (int i = 0; i < 4; ++i)
        child<QPushButton>(&s, "CommandButton2")->click();
    QCOMPARE(files->count(), 2);
    QCOMPARE(count->text(), QStringLiteral("2 File (s) attached at this time."));
    QVERIFY(!remove->isHidden());
    // Removing row 0 takes out menu.txt and leaves rules.txt as the only item.
    files->setCurrentRow(0);
    remove->click();
    QCOMPARE(files->count(), 1);
    QCOMPARE(files->item(0)->text(), rules);
    QCOMPARE(count->text(), QStringLiteral("1 File (s) attached at this time."));
    // A double-click on an attachment shows a message whose text is the file's path.
    emit files->itemDoubleClicked(files->item(0));
    QCOMPARE(f.dialogs.messages.last().text, rules);

    // The surrounding spaces are there so the test can check that the click on Send trims the
    // subject.
    subject->setText(QStringLiteral("  House rules "));
    body->setPlainText(QStringLiteral("Please read the rules.\n") + body->toPlainText());
    QVERIFY(s.grab().save(shotPath(QStringLiteral("compose"))));

    // A wrong password: the error, the fail picture, and everything kept.
    QSignalSpy finished(s.senderWindow(), &MailSenderWindow::finished);
    child<QLineEdit>(&s, "TextBox10")->setText(QStringLiteral("wrong"));
    child<QPushButton>(&s, "CommandButton1")->click();
    QCOMPARE(subject->text(), QStringLiteral("House rules"));
    QVERIFY(!child<QPushButton>(&s, "CommandButton1")->isEnabled());
    // The sender window's Timer1 is fired directly after the click, and then the test waits up to
    // 120 s for finished.
    fire(s.senderWindow(), "Timer1");
    QVERIFY(finished.wait(120000));
    // takeFirst empties the spy, so each later wait counts only the next send's signal.
    QVERIFY(!finished.takeFirst().at(0).value<mail::Outcome>().sent);
    QCOMPARE(f.dialogs.messages.last().title, QStringLiteral("Error"));
    QVERIFY(failPicture->isVisible());
    QVERIFY(sentPicture->isHidden());
    QCOMPARE(files->count(), 1);
    QCOMPARE(address->text(), QStringLiteral("asha1@tenant.example"));
    // The peer refused the login, so nothing reached its inbox and the attachment and address stay
    // in place.
    QCOMPARE(peer.received().size(), 0);
    QVERIFY2(operations.last().startsWith(QStringLiteral("Email not sent: ")), qPrintable(operations.last()));

    // Sent: the sent picture, and the screen cleared for the next e-mail, which starts as the
    // first did: the house's signature in the body and its blind copy.
    child<QLineEdit>(&s, "TextBox10")->setText(SmtpPeer::kPassword);
    child<QPushButton>(&s, "CommandButton1")->click();
    fire(s.senderWindow(), "Timer1");
    QVERIFY(finished.wait(120000));
    QVERIFY(finished.takeFirst().at(0).value<mail::Outcome>().sent);
    QVERIFY(sentPicture->isVisible());
    QVERIFY(failPicture->isHidden());
    QCOMPARE(files->count(), 0);
    QVERIFY(remove->isHidden());
    QCOMPARE(count->text(), QStringLiteral("0 File (s) attached at this time."));
    // The address, the subject and TextBox6 are emptied, while TextBox7 keeps the account name.
    for (const char* cleared : {"TextBox3", "TextBox8", "TextBox6"})
        QCOMPARE(child<QLineEdit>(&s, cleared)->text(), QString());
    QCOMPARE(child<QLineEdit>(&s, "TextBox7")->text(), SmtpPeer::kUser);
    QCOMPARE(name->currentText(), QString());
    // The house's signature as it appears in the body: leading spaces, then the closing lines and
    // the house name set above.
    const QString signature = QStringLiteral("   \nThanking you \nRegards \nSai Residency\n");
    QVERIFY2(body->toPlainText().startsWith(signature), qPrintable(body->toPlainText()));
    QCOMPARE(peer.received().size(), 1);
    // The last two operations are the sending notice and then the window title again.
    QCOMPARE(operations.mid(operations.size() - 2),
             (QStringList{QStringLiteral("Sending Emails...Going......"),
                          QStringLiteral("Desktop Email (SMTP) Client For Gmail")}));
    QJsonObject m = peer.message(0);
    // Raw headers are read so that To and From are checked as sent, with the name directly against
    // the angle-bracketed address.
    auto h = SmtpPeer::headers(m, true);
    QCOMPARE(h.value(QStringLiteral("to")), QStringLiteral("Asha Rao<asha1@tenant.example>"));
    QCOMPARE(h.value(QStringLiteral("from")), QStringLiteral("Sai Residency<house@example.com>"));
    QCOMPARE(h.value(QStringLiteral("subject")), QStringLiteral("House rules"));
    // Two envelope recipients but one To header: the addressee plus the house's own account as a
    // blind copy.
    QCOMPARE(m.value(QStringLiteral("rcpt_tos")).toArray().size(), 2); // the house's blind copy
    QCOMPARE(m.value(QStringLiteral("attachments")).toArray().size(), 1);
    QVERIFY(m.value(QStringLiteral("body")).toString().contains(QStringLiteral("Thanking you")));

    // A second e-mail without reopening: its own text above the same signature, and the blind copy.
    name->setEditText(QStringLiteral("Zoya Khan"));
    QTest::keyClick(name->lineEdit(), Qt::Key_Return);
    subject->setText(QStringLiteral("Hello"));
    body->setPlainText(QStringLiteral("Hi\n") + body->toPlainText());
    child<QPushButton>(&s, "CommandButton1")->click();
    fire(s.senderWindow(), "Timer1");
    QVERIFY(finished.wait(120000));
    QVERIFY(finished.takeFirst().at(0).value<mail::Outcome>().sent);
    m = peer.message(1);
    // The envelope recipients become a QVariantList so contains() can find each address in any
    // order.
    const QVariantList to = m.value(QStringLiteral("rcpt_tos")).toArray().toVariantList();
    QCOMPARE(to.size(), 2);
    QVERIFY(to.contains(QStringLiteral("zoya@tenant.example")) && to.contains(SmtpPeer::kUser));
    // The body is compared with \n line ends, so the new text must sit directly above the same
    // signature.
    const QString second =
        m.value(QStringLiteral("body")).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QVERIFY2(second.startsWith(QStringLiteral("Hi\n") + signature), qPrintable(second));
    QVERIFY(s.senderWindow()->isHidden());
}

// The screen is created with new so it can be deleted while its mail is still going.
void TestComposeScreen::leavingMidSendWaitsForNothing() {
    UiFixture f;
    SmtpPeer peer;
    peer.serve(f.ctx.config);
    SmtpPeer::signIn(f.ctx.settings);
    f.ctx.settings.row.pgName = QStringLiteral("Sai Residency");
    auto* s = new ComposeScreen(f.ctx);
    s->show();
    child<QLineEdit>(s, "TextBox3")->setText(QStringLiteral("zoya@tenant.example"));
    child<QLineEdit>(s, "TextBox8")->setText(QStringLiteral("Menu"));
    child<QPushButton>(s, "CommandButton1")->click();
    fire(s->senderWindow(), "Timer1");
    // Home while the mail is going: the screen goes at once, the send carries on and is recorded.
    delete s;
    // The message has its row from the moment it was asked for; the outcome follows.
    QCOMPARE(outbox::list(*f.ctx.house()).value().size(), 1);
    // Polls for up to 60 s until the single row's outcome turns to Sent.
    QTRY_COMPARE_WITH_TIMEOUT(outbox::list(*f.ctx.house()).value().first().outcome, outbox::Outcome::Sent,
                              60000);
    // Still one row: the outcome is written to the row made when the send was asked for, not added
    // as a new one.
    QCOMPARE(outbox::list(*f.ctx.house()).value().size(), 1);
    const outbox::Entry e = outbox::list(*f.ctx.house()).value().first();
    QCOMPARE(e.purpose, QStringLiteral("Compose"));
    QCOMPARE(e.outcome, outbox::Outcome::Sent);
    QCOMPARE(e.subject, QStringLiteral("Menu"));
    QCOMPARE(peer.received().size(), 1);
}

// One row signs in with the right password and expects a send; the other uses a wrong one and
// expects a refusal.
void TestComposeScreen::buttonsStayInsideAfterSend_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("sent");
    QTest::newRow("sent") << SmtpPeer::kPassword << true;
    QTest::newRow("refused") << QStringLiteral("wrong") << false;
}

// After "&Send", with a file attached, the outcome's picture shows and the buttons keep
// their place and size, even in a frame no larger than the screen asked for on opening.
void TestComposeScreen::buttonsStayInsideAfterSend() {
    QFETCH(QString, password);
    QFETCH(bool, sent);
    UiFixture f;
    SmtpPeer peer;
    peer.serve(f.ctx.config);
    SmtpPeer::signIn(f.ctx.settings);
    QTemporaryDir docs;
    const QString menu = docs.filePath(QStringLiteral("menu.txt"));
    QFile file(menu);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("menu") == 4);
    file.close();

    // A frame as the main window gives a screen of fixed size: it does not follow the layout.
    QWidget frame;
    // The screen is a child of a plain QWidget, sized once from adjustSize(), so the frame is
    // exactly as large as the screen first asked for.
    auto* s = new ComposeScreen(f.ctx, &frame);
    s->adjustSize();
    frame.resize(s->size());
    frame.show();
    // The geometry is only checked once the frame is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    f.dialogs.files = {menu};
    child<QPushButton>(s, "CommandButton2")->click();
    QVERIFY(child<QPushButton>(s, "CommandButton3")->isVisible());
    child<QLineEdit>(s, "TextBox3")->setText(QStringLiteral("zoya@tenant.example"));
    child<QLineEdit>(s, "TextBox8")->setText(QStringLiteral("Menu"));
    child<QLineEdit>(s, "TextBox10")->setText(password);
    QSignalSpy finished(s->senderWindow(), &MailSenderWindow::finished);
    child<QPushButton>(s, "CommandButton1")->click();
    fire(s->senderWindow(), "Timer1");
    QVERIFY(finished.wait(120000));
    // Only one send happens, so the first recorded signal is read without taking it.
    QCOMPARE(finished.at(0).at(0).value<mail::Outcome>().sent, sent);
    QVERIFY(child<QLabel>(s, sent ? "ImgSent" : "ImgFail")->isVisible());
    // QTRY gives the layout time to settle after the picture appears, and on failure it lists
    // every clipped control.
    QTRY_VERIFY2(clippedControls(s).isEmpty(), qPrintable(clippedControls(s).join(QLatin1Char('\n'))));
    // Each of the three buttons must lie wholly within the screen's own rectangle.
    for (const char* name : {"CommandButton2", "CommandButton1", "AButton1"})
        QVERIFY(s->rect().contains(child<QPushButton>(s, name)->geometry()));
}

// QTEST_MAIN builds the test program, and the moc include supplies the code for the Q_OBJECT class
// defined in this file.
QTEST_MAIN(TestComposeScreen)
#include "tst_compose_screen.moc"
