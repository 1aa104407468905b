/*
 * Drives the login window and the credential change window through real key presses and mouse
 * clicks, then checks what they emitted, what they showed and what they left on disk. Each test
 * builds its own Fixture, whose recording dialogs object keeps every message and question and
 * returns queued answers instead of opening boxes. Tests that need a working credential file first
 * call checkLogin with two empty strings to write the defaults. A login check keeps running after
 * the click that starts it, so results that follow it are polled with the QTRY macros.
 */
#include "core/ui/AppContext.h"
#include "core/ui/CredentialChangeWindow.h"
#include "core/ui/LoginWindow.h"
#include "core/ui/Widgets.h"
#include "support/UiFixture.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace dorudi;

namespace {
// The login needs no database.
struct Fixture : UiFixture {
    // The fixed clock makes time-derived output predictable; the damaged file test builds its
    // expected backup name from this exact moment.
    Fixture() : UiFixture(QDateTime(QDate(2026, 12, 13), QTime(9, 0)), false) {}
};
} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name.
class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void keyboardFlowLogsIn();
    void wrongLoginEmptiesFieldsAndWarns();
    void missingFileShowsTheResetMessage();
    void damagedFileIsExplainedOnce();
    void escapeAsksToQuit_data();
    void escapeAsksToQuit();
    void logoFillsDefaultsAndClosePictureQuits();
    void controlsCarryTheirNames();
    void changeWindowsFlow_data();
    void changeWindowsFlow();
};

void TestLogin::keyboardFlowLogsIn() {
    Fixture f;
    f.ctx.credentials.checkLogin({}, {}); // writes the defaults
    // Allocated on the heap because the window closes and deletes itself once the login succeeds.
    auto* w = new LoginWindow(f.ctx);
    w->show();
    // Key events only reach the fields once the window is exposed; without this wait the focus
    // checks below can fail.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QSignalSpy in(w, &LoginWindow::loggedIn);
    auto* user = child<QLineEdit>(w, "txtUser");
    auto* pass = child<QLineEdit>(w, "txtPass");
    user->setFocus();
    QTest::keyClicks(user, QStringLiteral("admin"));
    // Return in the user field moves focus to the password field instead of submitting.
    QTest::keyClick(user, Qt::Key_Return);
    QVERIFY(pass->hasFocus());
    QCOMPARE(pass->echoMode(), QLineEdit::Password);
    QTest::keyClicks(pass, QStringLiteral("quorm"));
    // The keypad Enter key submits the login just as Return does.
    QTest::keyClick(pass, Qt::Key_Enter);
    // Polled, because the check finishes some time after the key press.
    QTRY_COMPARE(in.count(), 1);
    // A successful login shows no message at all.
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestLogin::wrongLoginEmptiesFieldsAndWarns() {
    Fixture f;
    f.ctx.credentials.checkLogin({}, {});
    LoginWindow w(f.ctx);
    w.show();
    QSignalSpy in(&w, &LoginWindow::loggedIn);
    // The user name differs from the default only by its capital letter, so this login fails only
    // if names are compared case-sensitively.
    child<QLineEdit>(&w, "txtUser")->setText(QStringLiteral("Admin"));
    child<QLineEdit>(&w, "txtPass")->setText(QStringLiteral("quorm"));
    QTest::mouseClick(child<QPushButton>(&w, "cmdLogin"), Qt::LeftButton);
    // The click only starts the check; it is still running when mouseClick returns.
    QVERIFY(w.isChecking());
    // While the check runs, Escape asks nothing: its answer would land inside the question.
    QTest::keyClick(child<QLineEdit>(&w, "txtPass"), Qt::Key_Escape);
    QVERIFY(f.dialogs.questions.isEmpty());
    QTRY_VERIFY(!w.isChecking());
    QCOMPARE(in.count(), 0);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("Invalid User Name or Password!"));
    QCOMPARE(f.dialogs.messages[0].title, QStringLiteral("Login Failure"));
    QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::Warning);
    // A failed login clears both fields, not just the password.
    QVERIFY(child<QLineEdit>(&w, "txtUser")->text().isEmpty());
    QVERIFY(child<QLineEdit>(&w, "txtPass")->text().isEmpty());
}

// No defaults are written first, so no credential file exists when the login runs.
void TestLogin::missingFileShowsTheResetMessage() {
    Fixture f;
    LoginWindow w(f.ctx);
    w.show();
    child<QLineEdit>(&w, "txtUser")->setText(QStringLiteral("admin"));
    child<QLineEdit>(&w, "txtPass")->setText(QStringLiteral("quorm"));
    // AButton1 starts the same login check as cmdLogin.
    QTest::mouseClick(child<QPushButton>(&w, "AButton1"), Qt::LeftButton);
    QTRY_COMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].title, QStringLiteral("Login Error"));
    QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::Critical);
    QVERIFY(f.dialogs.messages[0].text.startsWith(QLatin1String("An error has occured due to which\r")));
    // The failed login leaves a credential file behind at the expected path.
    QVERIFY(QFile::exists(f.ctx.credentials.path()));
}

void TestLogin::damagedFileIsExplainedOnce() {
    Fixture f; // the fixture's clock reads 13-Dec-2026 09:00
    {
        // The inner scope closes the file, so all bytes are on disk before the window reads it.
        QFile garbage(f.ctx.credentials.path());
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray::fromHex("00ff13377f80c0"));
    }
    auto* w = new LoginWindow(f.ctx); // closes and deletes itself on the login
    w->show();
    child<QLineEdit>(w, "txtUser")->setText(QStringLiteral("admin"));
    child<QLineEdit>(w, "txtPass")->setText(QStringLiteral("quorm"));
    QTest::mouseClick(child<QPushButton>(w, "cmdLogin"), Qt::LeftButton);
    QTRY_VERIFY(!w->isChecking());
    // The backup name is the original path plus the fixture's clock written as year, month and
    // day, a dash, then hours, minutes and seconds.
    const QString aside = f.ctx.credentials.path() + QStringLiteral(".damaged-20261213-090000");
    QVERIFY(QFileInfo(aside).isFile());
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].title, QStringLiteral("Login Error"));
    QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::Critical);
    // The expected text is the damage explanation, naming both the original path and the backup,
    // followed by the same reset message the missing file case shows.
    QCOMPARE(f.dialogs.messages[0].text,
             QStringLiteral(
                 "The login file %1 could not be read: it holds bytes that are not text.\r It was kept as "
                 "%2.\r\r")
                     .arg(f.ctx.credentials.path(), aside) +
                 f.ctx.credentials.loginResetMessage());
    // The rejected login empties the user field here as well.
    QVERIFY(child<QLineEdit>(w, "txtUser")->text().isEmpty());

    // The defaults it names let the operator in.
    QSignalSpy in(w, &LoginWindow::loggedIn);
    child<QLineEdit>(w, "txtUser")->setText(QStringLiteral("admin"));
    child<QLineEdit>(w, "txtPass")->setText(QStringLiteral("quorm"));
    QTest::mouseClick(child<QPushButton>(w, "cmdLogin"), Qt::LeftButton);
    // The rewritten defaults now accept the login.
    QTRY_COMPARE(in.count(), 1);
    // Still one message: the damaged file is reported only on the first attempt.
    QCOMPARE(f.dialogs.messages.size(), 1);
}

void TestLogin::escapeAsksToQuit_data() {
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<QString>("field");
    // The No rows press Escape in different fields to show that either field triggers the
    // question.
    QTest::newRow("No keeps the fields, user") << false << "txtUser";
    QTest::newRow("No keeps the fields, password") << false << "txtPass";
    QTest::newRow("Yes ends") << true << "txtPass";
}

void TestLogin::escapeAsksToQuit() {
    QFETCH(bool, answerYes);
    QFETCH(QString, field);
    Fixture f;
    // The recording dialogs object answers the next question with this queued value.
    f.dialogs.answers = {answerYes};
    LoginWindow w(f.ctx);
    w.show();
    QSignalSpy quit(&w, &LoginWindow::quitRequested);
    child<QLineEdit>(&w, "txtUser")->setText(QStringLiteral("someone"));
    child<QLineEdit>(&w, "txtPass")->setText(QStringLiteral("secret"));
    auto* edit = w.findChild<QLineEdit*>(field);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(f.dialogs.questions.size(), 1);
    QCOMPARE(f.dialogs.questions[0].text, QStringLiteral("Do you really want to quit tvn?"));
    QCOMPARE(f.dialogs.questions[0].title, QStringLiteral("ZENTA"));
    QCOMPARE(f.dialogs.questions[0].icon, dorudi::Dialogs::Icon::Question);
    // No is the default button, so pressing Enter at the question keeps the window open.
    QVERIFY(!f.dialogs.questions[0].defaultYes); // No is the default
    QCOMPARE(quit.count(), answerYes ? 1 : 0);
    // Escape never clears the fields, whatever the answer.
    QCOMPARE(child<QLineEdit>(&w, "txtUser")->text(), QStringLiteral("someone"));
    QCOMPARE(child<QLineEdit>(&w, "txtPass")->text(), QStringLiteral("secret"));
}

void TestLogin::logoFillsDefaultsAndClosePictureQuits() {
    Fixture f;
    LoginWindow w(f.ctx);
    w.show();
    QSignalSpy quit(&w, &LoginWindow::quitRequested);
    // Clicking the first picture fills in the default user name and password without starting a
    // login.
    QTest::mouseClick(child<QWidget>(&w, "aicAlphaImage1"), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(&w, "txtUser")->text(), QStringLiteral("admin"));
    QCOMPARE(child<QLineEdit>(&w, "txtPass")->text(), QStringLiteral("quorm"));
    // The second picture requests quitting directly, skipping the question that Escape asks.
    QTest::mouseClick(child<QWidget>(&w, "aicAlphaImage2"), Qt::LeftButton);
    QCOMPARE(quit.count(), 1);
    QVERIFY(f.dialogs.questions.isEmpty()); // no confirmation
}

void TestLogin::controlsCarryTheirNames() {
    // The window is never shown; its object name and child widgets can be read without showing it.
    Fixture f;
    LoginWindow w(f.ctx);
    QCOMPARE(w.objectName(), QStringLiteral("frmLogin"));
    QCOMPARE(child<QLabel>(&w, "Label3")->text(), QStringLiteral("Tarven Vurevore"));
    QCOMPARE(child<QLabel>(&w, "Label1")->text(), QStringLiteral("Dorudi D EZ Management"));
    QCOMPARE(child<QLabel>(&w, "Label5")->text(), QStringLiteral("Professional Version 1.0.1"));
    QCOMPARE(child<QLabel>(&w, "lblUser")->text(), QStringLiteral("User Name "));
    QCOMPARE(child<QLabel>(&w, "Label2")->text(), QStringLiteral("Password "));
    QCOMPARE(child<QLineEdit>(&w, "txtUser")->placeholderText(), QStringLiteral("User Name"));
    // Only checks that the password field's style sheet contains this number.
    QVERIFY(child<QLineEdit>(&w, "txtPass")->styleSheet().contains(QLatin1String("176")));
}

void TestLogin::changeWindowsFlow_data() {
    QTest::addColumn<bool>("names");
    // Row names match the objectName each mode is expected to give its window.
    QTest::newRow("frmUser") << true;
    QTest::newRow("frmPass") << false;
}

void TestLogin::changeWindowsFlow() {
    QFETCH(bool, names);
    Fixture f;
    f.ctx.credentials.checkLogin({}, {});
    // Confirms the defaults are accepted before any change, so a later failure comes from the
    // change itself.
    QCOMPARE(f.ctx.credentials.checkLogin(QStringLiteral("admin"), QStringLiteral("quorm")),
             CredentialFile::Outcome::Accepted);
    CredentialChangeWindow w(f.ctx, names ? CredentialChangeWindow::Mode::UserName
                                          : CredentialChangeWindow::Mode::Password);
    w.show();
    w.activateWindow();
    // Keyboard focus, which the Return chain below relies on, needs the window to be active, not
    // only exposed.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.objectName(), names ? QStringLiteral("frmUser") : QStringLiteral("frmPass"));
    QSignalSpy back(&w, &CredentialChangeWindow::backToSystem);
    // The two new-value fields have different object names in each mode.
    const char* n1 = names ? "txtNU1" : "txtNP1";
    const char* n2 = names ? "txtNU2" : "txtNP2";

    // A mismatched retype: warned, all four fields emptied.
    auto* user = child<QLineEdit>(&w, "txtUser");
    user->setFocus();
    QTest::keyClicks(user, QStringLiteral("admin"));
    QTest::keyClick(user, Qt::Key_Return);
    auto* pass = child<QLineEdit>(&w, "txtPass");
    QVERIFY(pass->hasFocus());
    QTest::keyClicks(pass, QStringLiteral("quorm"));
    QTest::keyClick(pass, Qt::Key_Return);
    auto* new1 = child<QLineEdit>(&w, n1);
    QVERIFY(new1->hasFocus());
    QTest::keyClicks(new1, QStringLiteral("desk"));
    // Return in the first new-value field moves focus to the retype field.
    QTest::keyClick(new1, Qt::Key_Return);
    auto* new2 = child<QLineEdit>(&w, n2);
    QTest::keyClicks(new2, QStringLiteral("dezk"));
    // Return in the retype field submits the form; the retype deliberately differs from the first
    // entry.
    QTest::keyClick(new2, Qt::Key_Return);
    QCOMPARE(f.dialogs.messages.last().title, QStringLiteral("Changes Unsuccessful"));
    // The two modes' failure texts differ only by a comma.
    QCOMPARE(f.dialogs.messages.last().text, names ? QStringLiteral("Changes not successful, Please Retry.")
                                                   : QStringLiteral("Changes not successful Please Retry."));
    for (const char* name : {"txtUser", "txtPass", n1, n2})
        QVERIFY(child<QLineEdit>(&w, name)->text().isEmpty());
    QCOMPARE(back.count(), 0);

    // The fields are refilled directly, this time with a matching retype, and submitted with the
    // save button.
    user->setText(QStringLiteral("admin"));
    pass->setText(QStringLiteral("quorm"));
    new1->setText(QStringLiteral("desk"));
    new2->setText(QStringLiteral("desk"));
    QTest::mouseClick(child<QPushButton>(&w, "cmdSave"), Qt::LeftButton);
    QCOMPARE(f.dialogs.messages.last().title, QStringLiteral("Changes Successful"));
    QCOMPARE(f.dialogs.messages.last().text, names ? QStringLiteral("User Name changed successfully.")
                                                   : QStringLiteral("Password changed successfully."));
    // A successful save emits backToSystem once.
    QCOMPARE(back.count(), 1);
    // Escape also emits backToSystem, with no confirmation question.
    QTest::keyClick(user, Qt::Key_Escape);
    QCOMPARE(back.count(), 2);

    // A separate CredentialFile opened on the same path proves the change was written to disk
    // rather than only held by the window.
    CredentialFile later(f.ctx.credentials.path(), QStringLiteral("admin"), QStringLiteral("quorm"));
    // In user name mode the new name works with the old password; in password mode the old name
    // works with the new password.
    QCOMPARE(later.checkLogin(names ? QStringLiteral("desk") : QStringLiteral("admin"),
                              names ? QStringLiteral("quorm") : QStringLiteral("desk")),
             CredentialFile::Outcome::Accepted);
}

// The moc include below is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
