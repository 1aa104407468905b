/*
 * Drives the banner, the settings screen and the main window's system hub through real widgets,
 * found by their object names, with the fixed clock and recorded dialogs that UiFixture provides.
 * The local Fixture sets the clock to one second before midnight. Its storeSettings saves a named
 * house with SMS switched on, optionally runs extra SQL over that row, then reloads ctx.settings,
 * so a banner or screen built afterwards is given the new row. storedRow turns the whole settings
 * row into a map from column to text, which lets a test compare every column before and after a
 * save in one step. kNextStart is the tail of the save message that tells a start-up setting has
 * changed.
 */
#include "app/ui/MainWindow.h"
#include "core/HouseSettings.h"
#include "core/UpiAddress.h"
#include "core/ui/AppContext.h"
#include "core/ui/Banner.h"
#include "core/ui/PictureFile.h"
#include "core/ui/SettingsScreen.h"
#include "core/ui/Widgets.h"
#include "support/PostedEvents.h"
#include "support/UiFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

using namespace dorudi;

namespace {
const QString kNextStart =
    QStringLiteral("\n\nThe new settings take effect when the program is next started.");
}

namespace {
struct Fixture : UiFixture {
    // One second before midnight, so the banner's digits read 23:59:59 when it loads.
    Fixture() : UiFixture(QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59))) {}
    void storeSettings(const char* extraSql = nullptr) {
        HouseSettings s = HouseSettings::defaults();
        s.pgName = QStringLiteral("Shanti Ladies PG");
        s.pgAddress = QStringLiteral("12, 4th Cross");
        s.pgCity = QStringLiteral("Bengaluru");
        s.pgTel = QStringLiteral("080 2345 6789");
        s.pgUsername = QStringLiteral("shanti.pg@gmail.com");
        s.smsSend = QStringLiteral("Yes");
        // Saved with the fixture's day as today, so the row's dates follow the fixed clock.
        QVERIFY(settings::save(*ctx.house(), s, settings::SmsSwitch::Yes, clock.today()));
        // The extra SQL runs after the save, so it can overwrite what the save wrote, such as the
        // report date.
        if (extraSql)
            QVERIFY(ctx.house()->run(QString::fromLatin1(extraSql)));
        // ctx.settings is reloaded from the row just written, extra SQL included.
        ctx.settings = SettingsCache::load(*ctx.house());
    }
};
// Every column of the settings row, Null shown as "<null>".
QMap<QString, QString> storedRow(Database& db) {
    QMap<QString, QString> row;
    Statement st = db.prepare(QStringLiteral("SELECT * FROM PGDetails"));
    // An empty table gives an empty map.
    if (st.next())
        for (const auto& f : HouseSettings::fields()) {
            const QString c = QString::fromLatin1(f.column);
            // Null and empty text stay apart, so a Null that is saved back as empty text can be
            // seen.
            row[c] = st.isNull(c) ? QStringLiteral("<null>") : st.text(c);
        }
    return row;
}

// A file that cannot be opened gives "<missing>", so comparing a missing logo with a real one
// fails instead of matching two empty arrays.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

// QTEST_MAIN below gives these slots a full application, because they show windows.
class TestSettingsScreens : public QObject {
    Q_OBJECT
private slots:
    void bannerShowsTheHouseAndTheClock();
    void bannerStatusIcons();
    void bannerCountdownOpensTheReportOnce();
    void bannerWarnsAboutTheSystemDate();
    void settingsScreenDefaultsAndSave();
    void typedCharactersOutsideTheSetNeverAppear();
    void mailAddressCopiesToTheOwner();
    void templateCheckWhenLeavingTheField();
    void smsYesOnOpeningTellsOnce();
    void smsBoxesNeverLoseTheStoredAccount_data();
    void smsBoxesNeverLoseTheStoredAccount();
    void openAndSaveKeepsEveryStoredValue();
    void upiIdRoundTrip();
    void restartNoteOnlyForSettingsReadAtStart_data();
    void restartNoteOnlyForSettingsReadAtStart();
    void logoPickerCopiesOrKeepsTheOldLogo();
    void pictureFilterOffersOnlyWhatLoads();
    void systemHubNavigation();
    void renderBannerAndSettingsScreen();
};

void TestSettingsScreens::bannerShowsTheHouseAndTheClock() {
    Fixture f;
    f.storeSettings();
    Banner b(f.ctx);
    b.load();
    QCOMPARE(b.objectName(), QStringLiteral("FrmLogo"));
    QCOMPARE(child<QLabel>(&b, "Label1")->text(), QStringLiteral("Shanti Ladies PG"));
    // The address and the city are joined by one blank.
    QCOMPARE(child<QLabel>(&b, "Label5")->text(), QStringLiteral("12, 4th Cross Bengaluru"));
    // Telephone and mail share one line, which begins with a blank.
    QCOMPARE(child<QLabel>(&b, "Label6")->text(),
             QStringLiteral(" Tel: 080 2345 6789 Email: shanti.pg@gmail.com"));
    // The date comes from the fixture's clock, not the machine's.
    QCOMPARE(child<QLabel>(&b, "Label3")->text(), QStringLiteral("13 Dec 2026"));
    QCOMPARE(child<QLabel>(&b, "Label4")->text(), QStringLiteral("Pro Ver 1.0"));
    // The digits of 23:59:59 in eight places. -1 marks the two separator places, which are not
    // checked.
    const int expected[8] = {2, 3, -1, 5, 9, -1, 5, 9};
    for (int i = 0; i < 8; ++i)
        if (expected[i] >= 0)
            QCOMPARE(b.findChild<SevenSegmentDigit*>(QStringLiteral("Lbl_Digital(%1)").arg(i))->digit(),
                     expected[i]);
    // The clock moves past midnight and Timer1 ticks by hand, so the last digit shows the new
    // seconds, 4.
    f.clock.setFixed(QDateTime(QDate(2026, 12, 14), QTime(0, 0, 4)));
    fire(&b, "Timer1");
    QCOMPARE(b.findChild<SevenSegmentDigit*>(QStringLiteral("Lbl_Digital(7)"))->digit(), 4);
    // The banner lets mouse events through to whatever lies beneath it.
    QVERIFY(b.testAttribute(Qt::WA_TransparentForMouseEvents));
}

void TestSettingsScreens::bannerStatusIcons() {
    Fixture f;
    // Setting BirthdayReminder to 'No' is what should make ImgBdayNo show.
    f.storeSettings("UPDATE PGDetails SET BirthdayReminder = 'No'");
    QTcpServer server; // a real peer on this machine stands for "the internet"
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The internet check is aimed at the local server's port.
    f.ctx.config.internetCheckHost = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    Banner b(f.ctx);
    b.load();
    b.show();
    // Before Timer2 has checked once, the connected icon is not shown.
    QVERIFY(!child<QLabel>(&b, "ImgOk")->isVisible());
    fire(&b, "Timer2");
    // QTRY waits, because the check completes only through the event loop.
    QTRY_VERIFY(child<QLabel>(&b, "ImgOk")->isVisible());
    QVERIFY(!child<QLabel>(&b, "ImgNoConnection")->isVisible());
    // The SMS and mail icons follow the stored row: SMS 'Yes' and a mail account.
    QVERIFY(child<QLabel>(&b, "ImgSMSOK")->isVisible());
    QVERIFY(child<QLabel>(&b, "ImgEmailOK")->isVisible());
    QVERIFY(child<QLabel>(&b, "ImgBdayNo")->isVisible());
    // The tooltip keeps its trailing blank.
    QCOMPARE(child<QLabel>(&b, "ImgMobile")->toolTip(), QStringLiteral("SMS Plugin "));

    server.close(); // the peer goes away: the next check says so, and nothing waits on it
    fire(&b, "Timer2");
    // QTRY again, since the lost connection is noticed asynchronously.
    QTRY_VERIFY(child<QLabel>(&b, "ImgNoConnection")->isVisible());
}

void TestSettingsScreens::bannerCountdownOpensTheReportOnce() {
    Fixture f;
    // Last report the day before today with a 1-day period: due, so the countdown starts on load.
    f.storeSettings("UPDATE PGDetails SET Emailsenton = '12-Dec-26', SentEmailDuration = '1'");
    Banner b(f.ctx);
    // The spy is connected before load, so a signal sent during load would be counted too.
    QSignalSpy due(&b, &Banner::ownerReportDue);
    b.load();
    b.show();
    auto* bar = child<QProgressBar>(&b, "EviProgressBar1");
    QVERIFY(bar->isVisible());
    QVERIFY(!child<QLabel>(&b, "Label7")->isVisible());
    // The banner keeps one height whether its countdown shows or not.
    const int height = b.sizeHint().height();
    QVERIFY(child<QTimer>(&b, "Timer3")->isActive());
    // Sixty ticks of Timer3 fill the bar to 60 and give the one warning message.
    fire(&b, "Timer3", 60);
    QCOMPARE(bar->value(), 60);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].text,
             QStringLiteral("Please close all the work and wait till I send email to Boss, Thank you"));
    // The full bar starts Timer4, whose tick emits ownerReportDue once and empties the bar.
    QVERIFY(child<QTimer>(&b, "Timer4")->isActive());
    fire(&b, "Timer4");
    QCOMPARE(due.count(), 1);
    QCOMPARE(bar->value(), 0);
    // A second full cycle gives neither a second signal nor a second message.
    fire(&b, "Timer3", 60);
    fire(&b, "Timer4");
    QCOMPARE(due.count(), 1);
    // After two cycles the bar is hidden and Timer3 stops.
    QVERIFY(!bar->isVisible());
    QCOMPARE(b.sizeHint().height(), height);
    QVERIFY(!child<QTimer>(&b, "Timer3")->isActive());
    QCOMPARE(f.dialogs.messages.size(), 1);
}

void TestSettingsScreens::bannerWarnsAboutTheSystemDate() {
    Fixture f;
    // A last-sent date a week after today makes the banner warn about the system date on load.
    f.storeSettings("UPDATE PGDetails SET Emailsenton = '20-Dec-26'");
    Banner b(f.ctx);
    b.load();
    b.show();
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(f.dialogs.messages[0].text.startsWith(QLatin1String("Hi... Just remind you")));
    // With that date there is no countdown, only the sent line.
    QVERIFY(!child<QProgressBar>(&b, "EviProgressBar1")->isVisible());
    QCOMPARE(child<QLabel>(&b, "Label7")->text(), QStringLiteral("Today I had sent all reports"));
    // The same banner with the countdown in place of the report line is as high.
    f.storeSettings("UPDATE PGDetails SET Emailsenton = '12-Dec-26', SentEmailDuration = '1'");
    // A second banner is built after the cache has been reloaded with a due report.
    Banner counting(f.ctx);
    counting.load();
    counting.show();
    QVERIFY(child<QProgressBar>(&counting, "EviProgressBar1")->isVisible());
    QVERIFY(!child<QLabel>(&counting, "Label7")->isVisible());
    // Both banners have the same height: the countdown and the report line take the same room.
    QCOMPARE(counting.sizeHint().height(), b.sizeHint().height());
}

void TestSettingsScreens::settingsScreenDefaultsAndSave() {
    Fixture f;
    // There is no stored row, so the screen shows its fresh defaults.
    SettingsScreen s(f.ctx);
    s.show();
    QCOMPARE(child<QLineEdit>(&s, "TxtEmailReport")->text(), QStringLiteral("1"));
    QCOMPARE(child<QLineEdit>(&s, "TxtVacat")->text(), QStringLiteral("15"));
    QCOMPARE(child<QLineEdit>(&s, "TxtFormNo")->text(), QStringLiteral("0"));
    // Check2 is the SMS "No" box and Check1 the "Yes" box.
    QVERIFY(child<QCheckBox>(&s, "Check2")->isChecked());
    QVERIFY(!child<QCheckBox>(&s, "Check1")->isChecked());
    QVERIFY(child<QPlainTextEdit>(&s, "TxtWebSMSCode")->toPlainText().contains(QLatin1String("(MSG)")));
    QVERIFY(!child<QWidget>(&s, "FraBank")->isVisible());
    // TmrBlink runs while no bank name is given.
    QVERIFY(child<QTimer>(&s, "TmrBlink")->isActive()); // no bank name yet

    // No name: nothing stored, the focus goes to the name.
    QTest::mouseClick(child<QPushButton>(&s, "CmdSave"), Qt::LeftButton);
    // The nameless save stored no row.
    QCOMPARE(f.ctx.house()->scalar(QStringLiteral("SELECT count(*) FROM PGDetails"))->toInt(), 0);

    // With a name, the first save makes the new row and a second click updates it.
    child<QLineEdit>(&s, "TxtCompanyName")->setText(QStringLiteral("Shanti PG"));
    QTest::mouseClick(child<QPushButton>(&s, "CmdSave"), Qt::LeftButton);
    QCOMPARE(f.dialogs.messages.last().text, QStringLiteral(" New Data Saved.......") + kNextStart);
    QCOMPARE(child<QLabel>(&s, "LblHelp")->text(),
             QStringLiteral("Hoooorrrreeeeyyyyyy New Data is Saved now and its ready to use...."));
    QTest::mouseClick(child<QPushButton>(&s, "CmdSave"), Qt::LeftButton);
    // The second click goes down the update path and reports it.
    QCOMPARE(f.dialogs.messages.last().text, QStringLiteral(" Data Updation Done .......") + kNextStart);
    // Still a single row after both saves.
    QCOMPARE(f.ctx.house()->scalar(QStringLiteral("SELECT count(*) FROM PGDetails"))->toInt(), 1);

    // The bank link opens its panel; Update hides it again.
    QTest::mouseClick(child<QLabel>(&s, "Label42"), Qt::LeftButton);
    // Label42 opens the bank panel.
    QVERIFY(child<QWidget>(&s, "FraBank")->isVisible());
    // AButton2 closes it again.
    QTest::mouseClick(child<QPushButton>(&s, "AButton2"), Qt::LeftButton);
    QVERIFY(!child<QWidget>(&s, "FraBank")->isVisible());
}

void TestSettingsScreens::typedCharactersOutsideTheSetNeverAppear() {
    Fixture f;
    SettingsScreen s(f.ctx);
    s.show();
    auto* mobile = child<QLineEdit>(&s, "TxtPGMobile");
    // Typed keys that are not digits or "+" are dropped, so of "+91984567890123" only the first 12
    // characters are kept.
    QTest::keyClicks(mobile, QStringLiteral("+91 98x45-67890123"));
    QCOMPARE(mobile->text(), QStringLiteral("+91984567890")); // set and length: 12 of "0-9+"
    auto* bank = child<QLineEdit>(&s, "TxtBankName");
    QTest::keyClicks(bank, QStringLiteral("State bank-(SBI)."));
    // The hyphen is dropped, small letters become capitals, and brackets and the dot are allowed.
    QCOMPARE(bank->text(), QStringLiteral("STATE BANK(SBI).")); // small letters as capitals
    auto* sender = child<QLineEdit>(&s, "TxtWebSMSSID");
    QTest::keyClicks(sender, QStringLiteral("AB/12-345"));
    // Slash and digits are allowed and the hyphen is not. "AB/12345" is then cut to its first six.
    QCOMPARE(sender->text(), QStringLiteral("AB/123"));
    auto* days = child<QLineEdit>(&s, "TxtIntimationDays");
    // Cleared first, since the field starts with its default.
    days->clear();
    QTest::keyClicks(days, QStringLiteral("4a56"));
    // The letter is dropped. Of 4, 5 and 6 the third digit would pass the two-character limit, so
    // 45 remains.
    QCOMPARE(days->text(), QStringLiteral("45"));
}

void TestSettingsScreens::mailAddressCopiesToTheOwner() {
    Fixture f;
    SettingsScreen s(f.ctx);
    s.show();
    s.activateWindow();
    // Focus changes only reach the fields of an active window.
    QVERIFY(QTest::qWaitForWindowActive(&s));
    auto* mail = child<QLineEdit>(&s, "TxtCodeIntial");
    auto* owner = child<QLineEdit>(&s, "TxtOwnerEmail");
    const QString note = QStringLiteral(
        "As of now I am supporting only Gmail, if you dont have gmail then please do open and update me");
    // The note is a tip that leaves the keys to the field: nothing typed is lost.
    const qsizetype boxes = f.dialogs.messages.size();
    mail->setFocus(Qt::TabFocusReason);
    QCOMPARE(f.dialogs.messages.size(), boxes);
    QCOMPARE(QToolTip::text(), note);
    QTest::keyClicks(mail, QStringLiteral("Desk.PG@Gmail.com"));
    // Typed capitals become small letters.
    QCOMPARE(mail->text(), QStringLiteral("desk.pg@gmail.com"));
    child<QLineEdit>(&s, "TxtEmailPass")->setFocus(Qt::TabFocusReason);
    // Leaving the field copies the address into the owner's mail field.
    QCOMPARE(owner->text(), QStringLiteral("desk.pg@gmail.com"));
    QToolTip::hideText();
    mail->setFocus(Qt::TabFocusReason); // once per opening
    // A second entry on the same opening shows no tooltip.
    QVERIFY(QToolTip::text().isEmpty() || !QToolTip::isVisible());
    QCOMPARE(f.dialogs.messages.size(), boxes);

    // An owner's own address stays, whether the account's field is only passed through or edited.
    owner->setText(QStringLiteral("owner@gmail.com"));
    mail->setFocus(Qt::TabFocusReason);
    child<QLineEdit>(&s, "TxtEmailPass")->setFocus(Qt::TabFocusReason);
    QCOMPARE(owner->text(), QStringLiteral("owner@gmail.com"));
    mail->setFocus(Qt::TabFocusReason);
    mail->setText(QStringLiteral("frontdesk.pg@gmail.com"));
    child<QLineEdit>(&s, "TxtEmailPass")->setFocus(Qt::TabFocusReason);
    QCOMPARE(owner->text(), QStringLiteral("owner@gmail.com"));

    child<QLineEdit>(&s, "TxtCompanyName")->setText(QStringLiteral("Shanti PG"));
    // save() is called directly, the same as a click on CmdSave.
    s.save();
    Statement st =
        f.ctx.house()->prepare(QStringLiteral("SELECT PGEmail, PGUsername, OwnerEmail FROM PGDetails"));
    QVERIFY(st.next());
    QCOMPARE(st.text(u"PGEmail"), QStringLiteral("frontdesk.pg@gmail.com"));
    // The account and the house mail hold the same address.
    QCOMPARE(st.text(u"PGUsername"), st.text(u"PGEmail"));
    // The owner's own address survives the save.
    QCOMPARE(st.text(u"OwnerEmail"), QStringLiteral("owner@gmail.com"));
}

void TestSettingsScreens::templateCheckWhenLeavingTheField() {
    Fixture f;
    SettingsScreen s(f.ctx);
    s.show();
    s.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s));
    auto* code = child<QPlainTextEdit>(&s, "TxtWebSMSCode");
    code->setFocus(Qt::TabFocusReason);
    // The password and the message placeholders are both missing. The advice names only the
    // password, the first one missing in the check's order.
    code->setPlainText(QStringLiteral("http://gw.example.com/?u=(USERID)&to=(USERMOBILE)&s=(SENDERID)"));
    child<QLineEdit>(&s, "TxtMaintainMobile")->setFocus(Qt::TabFocusReason);
    // QTRY, because the check runs after the focus has moved.
    QTRY_COMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].text,
             QStringLiteral("No Password is mentioned, Please mentions (PASSWORD) in the same format"));
    QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::Information);
    // After the advice, the focus returns to the template field.
    QTRY_VERIFY(code->hasFocus());
    code->setPlainText(QString(300, QLatin1Char('x')));
    // The field holds at most 250 characters, even when the text is set in code.
    QCOMPARE(code->toPlainText().size(), 250);
}

void TestSettingsScreens::smsYesOnOpeningTellsOnce() {
    Fixture f;
    // storeSettings saves SMS 'Yes'.
    f.storeSettings();
    SettingsScreen s(f.ctx);
    QVERIFY(f.dialogs.messages.isEmpty()); // not before the screen is on view
    s.show();
    QTRY_COMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].text,
             QStringLiteral("You must have Internet access to enable software to send SMS to customers"));
    QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::None);
    QVERIFY(f.dialogs.messages[0].overShownWindow); // centred over the screen, not in the corner
    // Hiding and showing the same screen again gives no second note.
    s.hide();
    s.show();
    QVERIFY(postedEventsHandled()); // what the second showing started has run
    QCOMPARE(f.dialogs.messages.size(), 1);
    // The stored 'Yes' ticks Check1 and leaves Check2 clear.
    QVERIFY(child<QCheckBox>(&s, "Check1")->isChecked());
    QVERIFY(!child<QCheckBox>(&s, "Check2")->isChecked());
}

void TestSettingsScreens::smsBoxesNeverLoseTheStoredAccount_data() {
    QTest::addColumn<QString>("stored"); // SMSSend in the database
    QTest::addColumn<QString>("clicks"); // boxes clicked in turn: Y = "Yes", N = "No"
    QTest::addColumn<bool>("yes");       // the boxes afterwards
    QTest::addColumn<bool>("no");
    QTest::addColumn<int>("internetMessages");
    QTest::addColumn<QString>("saved"); // SMSSend after the save
    // Clicking the ticked No clears it, so neither box is ticked; the save keeps the stored "No".
    QTest::newRow("off, click the ticked No") << "No"
                                              << "N" << false << false << 0 << "No";
    // A second click ticks No again.
    QTest::newRow("off, No twice") << "No"
                                   << "NN" << false << true << 0 << "No";
    // Ticking Yes gives the internet note once and stores "Yes".
    QTest::newRow("off, tick Yes") << "No"
                                   << "Y" << true << false << 1 << "Yes";
    // Clicking Yes twice leaves no box ticked, so the stored "No" is kept; the note came once.
    QTest::newRow("off, Yes and back") << "No"
                                       << "YY" << false << false << 1 << "No";
    // Clicking the ticked Yes leaves no box ticked, and the save keeps the stored "Yes". With
    // neither box ticked, the stored value always stays.
    QTest::newRow("on, click the ticked Yes") << "Yes"
                                              << "Y" << false << false << 1 << "Yes";
    // Ticking No from a stored Yes: the one note is the one from opening, and "No" is saved.
    QTest::newRow("on, tick No") << "Yes"
                                 << "N" << false << true << 1 << "No";
}

void TestSettingsScreens::smsBoxesNeverLoseTheStoredAccount() {
    QFETCH(QString, stored);
    QFETCH(QString, clicks);
    QFETCH(bool, yes);
    QFETCH(bool, no);
    QFETCH(int, internetMessages);
    QFETCH(QString, saved);
    Fixture f;
    f.storeSettings();
    // The template contains a CR LF, and ?1 binds the stored switch for this row.
    QVERIFY(f.ctx.house()->run(
        QStringLiteral("UPDATE PGDetails SET SMSSend = ?1, SMSUserID = 'shanti', SMSPassword = 'pw1', "
                       "SenderID = 'SHANTI', "
                       "SMSCode = 'http://gw.example.com/?u=(USERID)&p=(PASSWORD)' || char(13, 10) || "
                       "'&to=(USERMOBILE)&s=(SENDERID)&m=(MSG)'"),
        {SqlValue(stored)}));
    // The row as stored, before the screen has touched it.
    const auto before = storedRow(*f.ctx.house());
    SettingsScreen s(f.ctx);
    s.show();
    // A stored "Yes" gives its note once the screen is on view.
    QTRY_COMPARE(f.dialogs.messages.size(), stored == QLatin1String("Yes") ? 1 : 0);
    // The account shows as stored, whichever box is ticked.
    QCOMPARE(child<QLineEdit>(&s, "TxtWebSMSUID")->text(), QStringLiteral("shanti"));
    QVERIFY(child<QPlainTextEdit>(&s, "TxtWebSMSCode")
                ->toPlainText()
                .startsWith(QLatin1String("http://gw.example.com/")));
    // Y clicks Check1 and N clicks Check2, in the order given.
    for (QChar c : clicks)
        QTest::mouseClick(child<QCheckBox>(&s, c == u'Y' ? "Check1" : "Check2"), Qt::LeftButton);
    QCOMPARE(child<QCheckBox>(&s, "Check1")->isChecked(), yes);
    QCOMPARE(child<QCheckBox>(&s, "Check2")->isChecked(), no);
    QCOMPARE(f.dialogs.messages.size(), internetMessages);
    s.save();
    // The switch is read at the start: only a change of it waits for the next one.
    QCOMPARE(f.dialogs.messages.last().text,
             QStringLiteral(" Data Updation Done .......") + (saved != stored ? kNextStart : QString()));
    // The save message has no icon.
    QCOMPARE(f.dialogs.messages.last().icon, Dialogs::Icon::None);
    auto after = storedRow(*f.ctx.house());
    QCOMPARE(after.value(QStringLiteral("SMSSend")), saved);
    // Whatever the boxes did, the account, password, sender and template are exactly as before,
    // the CR LF included.
    for (const char* c : {"SMSUserID", "SMSPassword", "SenderID", "SMSCode"})
        QCOMPARE(after.value(QString::fromLatin1(c)), before.value(QString::fromLatin1(c)));
}

void TestSettingsScreens::openAndSaveKeepsEveryStoredValue() {
    Fixture f;
    f.storeSettings();
    // Values beyond the typing limits, a Null and an empty text, a template with CR LF.
    const QString longTemplate =
        QStringLiteral("http://gw.example.com/send?u=(USERID)&p=(PASSWORD)\r\n&to=(USERMOBILE)"
                       "&s=(SENDERID)&m=(MSG)&note=") +
        QString(220, QLatin1Char('z'));
    // intimationdays '100' is three digits where typing allows two, and the template runs past 250
    // characters. BankName is Null and IFSCCode is empty text.
    QVERIFY(f.ctx.house()->run(
        QStringLiteral(
            "UPDATE PGDetails SET PGsmtpport = '2525', PGpopport = '1995', intimationdays = '100', "
            "PGMobile = '919845012345', OwnerMobile = '919845012345', SenderID = 'SHANTIPG', "
            "BankName = NULL, IFSCCode = '', SMSCode = ?1"),
        {SqlValue(longTemplate)}));
    const auto before = storedRow(*f.ctx.house());
    // The template is over the typing limit, so the round trip below shows that loading and saving
    // do not cut it.
    QVERIFY(longTemplate.size() > 250);
    SettingsScreen s(f.ctx);
    s.show();
    s.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s));
    // Leaving the house mobile copies it whole into the owner's mobile.
    child<QLineEdit>(&s, "TxtPGMobile")->setFocus(Qt::TabFocusReason);
    child<QLineEdit>(&s, "TxtCompanyName")->setFocus(Qt::TabFocusReason);
    QCOMPARE(child<QLineEdit>(&s, "TxtOwnerMobile")->text(), QStringLiteral("919845012345"));
    s.save();
    auto after = storedRow(*f.ctx.house());
    // The save stamps today's date. That column and the Null bank name are set aside, and every
    // other column must match the earlier snapshot.
    QCOMPARE(after.value(QStringLiteral("UpdateCheckon")), QStringLiteral("13-Dec-2026"));
    after[QStringLiteral("UpdateCheckon")] = before.value(QStringLiteral("UpdateCheckon"));
    after[QStringLiteral("BankName")] =
        before.value(QStringLiteral("BankName")); // Null shows, and is saved, empty
    QCOMPARE(after, before);

    // Typing still cannot lengthen a field beyond its limit, nor an over-long one.
    auto* days = child<QLineEdit>(&s, "TxtIntimationDays");
    days->setFocus();
    // The cursor goes to the end. Another digit is refused, because the text is already past the
    // two-character limit.
    days->end(false);
    QTest::keyClicks(days, QStringLiteral("7"));
    QCOMPARE(days->text(), QStringLiteral("100"));
    // After Backspace the text is "10", which is at the limit, so the 7 is still refused.
    QTest::keyClick(days, Qt::Key_Backspace);
    QTest::keyClicks(days, QStringLiteral("7"));
    QCOMPARE(days->text(), QStringLiteral("10"));
    auto* code = child<QPlainTextEdit>(&s, "TxtWebSMSCode");
    QTextCursor c = code->textCursor();
    // Typing inside the over-long template is refused as well.
    c.setPosition(10);
    code->setTextCursor(c);
    code->setFocus();
    QTest::keyClicks(code, QStringLiteral("abc"));
    // The only difference from the stored text is that the editor keeps the line feed without the
    // CR.
    QCOMPARE(code->toPlainText(), QString(longTemplate).remove(QLatin1Char('\r')));
    code->selectAll();
    // Replacing the selection with 260 characters keeps the first 250.
    QTest::keyClicks(code, QString(260, QLatin1Char('q')));
    QCOMPARE(code->toPlainText(), QString(250, QLatin1Char('q')));
}

void TestSettingsScreens::upiIdRoundTrip() {
    Fixture f;
    f.storeSettings();
    // Reads HouseUpi straight from the database, not through the screen.
    auto stored = [&f] { return *upi::loadAddress(*f.ctx.house()); };
    {
        SettingsScreen s(f.ctx);
        auto* upiField = child<QLineEdit>(&s, "TxtUpiId");
        QVERIFY(upiField->text().isEmpty());
        QCOMPARE(child<QLineEdit>(&s, "TxtEmailPass")->nextInFocusChain(),
                 upiField); // after the mail password
        // A blank is not taken as typed; an address without a handle is refused whole.
        QTest::keyClicks(upiField, QStringLiteral("sunrise pg"));
        QCOMPARE(upiField->text(), QStringLiteral("sunrisepg"));
        const auto before = storedRow(*f.ctx.house());
        // The city changes in the same save, to show that a refused UPI ID keeps the settings row
        // unchanged too.
        child<QLineEdit>(&s, "TxtAdd2")->setText(QStringLiteral("Mysuru"));
        s.save();
        // The message names the expected name@bank form.
        QCOMPARE(f.dialogs.messages.last().title, QStringLiteral("UPI ID"));
        QVERIFY(f.dialogs.messages.last().text.contains(QLatin1String("name@bank")));
        QCOMPARE(storedRow(*f.ctx.house()), before); // nothing saved, nothing lost
        // The field keeps what was typed, so it can be completed.
        QCOMPARE(upiField->text(), QStringLiteral("sunrisepg"));
        // With the handle added the save goes through, and the changed city brings the restart
        // note.
        QTest::keyClicks(upiField, QStringLiteral("@okaxis"));
        s.save();
        QCOMPARE(f.dialogs.messages.last().text, QStringLiteral(" Data Updation Done .......") + kNextStart);
        QCOMPARE(stored(), QStringLiteral("sunrisepg@okaxis"));
        QCOMPARE(storedRow(*f.ctx.house()).value(QStringLiteral("PGCity")), QStringLiteral("Mysuru"));
    }
    {
        // Shown again on opening; saving other fields keeps it; emptying it removes it.
        SettingsScreen s(f.ctx);
        auto* upiField = child<QLineEdit>(&s, "TxtUpiId");
        QCOMPARE(upiField->text(), QStringLiteral("sunrisepg@okaxis"));
        child<QLineEdit>(&s, "TxtAdd2")->setText(QStringLiteral("Bengaluru"));
        s.save();
        // Saving other fields leaves the stored ID as it was.
        QCOMPARE(stored(), QStringLiteral("sunrisepg@okaxis"));
        upiField->clear();
        s.save();
        // An emptied field removes the stored ID.
        QCOMPARE(stored(), QString());
    }
    {
        // A UPI ID the screen could not read is never written over.
        QVERIFY(f.ctx.house()->run(QStringLiteral("ALTER TABLE HouseUpi RENAME TO HouseUpiAside")));
        SettingsScreen s(f.ctx);
        QVERIFY(!child<QLineEdit>(&s, "TxtUpiId")->isEnabled());
        QVERIFY(f.ctx.house()->run(QStringLiteral("ALTER TABLE HouseUpiAside RENAME TO HouseUpi")));
        // Back under its name, the table gets a different ID, written outside the screen.
        QVERIFY(upi::saveAddress(*f.ctx.house(), QStringLiteral("owner@ybl")));
        // The save leaves that ID in place. With nothing else changed, the message has no restart
        // note.
        s.save();
        QCOMPARE(f.dialogs.messages.last().text, QStringLiteral(" Data Updation Done ......."));
        QCOMPARE(stored(), QStringLiteral("owner@ybl"));
    }
}

void TestSettingsScreens::restartNoteOnlyForSettingsReadAtStart_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("waits");
    // Read each time they are used: the board's look-ahead, the notice period, the settlement's bank.
    QTest::newRow("leaving days") << "TxtVacat"
                                  << "20" << false;
    QTest::newRow("intimation days") << "TxtIntimationDays"
                                     << "45" << false;
    QTest::newRow("bank name") << "TxtBankName"
                               << "Canara Bank" << false;
    // Typing the stored city again is no change at all.
    QTest::newRow("nothing changed") << "TxtAdd2"
                                     << "Bengaluru" << false;
    // Read once, at the start.
    QTest::newRow("city") << "TxtAdd2"
                          << "Mysuru" << true;
    QTest::newRow("report days") << "TxtEmailReport"
                                 << "7" << true;
    QTest::newRow("reminder days") << "TxtDueReminder1"
                                   << "3" << true;
    QTest::newRow("form number") << "TxtFormNo"
                                 << "500" << true;
}

void TestSettingsScreens::restartNoteOnlyForSettingsReadAtStart() {
    QFETCH(QString, control);
    QFETCH(QString, typed);
    QFETCH(bool, waits);
    Fixture f;
    f.storeSettings();
    SettingsScreen s(f.ctx);
    // The object name is passed as a C string, hence toLatin1.
    child<QLineEdit>(&s, control.toLatin1().constData())->setText(typed);
    s.save();
    QCOMPARE(f.dialogs.messages.last().text,
             QStringLiteral(" Data Updation Done .......") + (waits ? kNextStart : QString()));
    // Only the city rows change PGCity; every other row leaves it at the stored city.
    QCOMPARE(storedRow(*f.ctx.house()).value(QStringLiteral("PGCity")),
             control == QLatin1String("TxtAdd2") ? typed : QStringLiteral("Bengaluru"));
}

void TestSettingsScreens::logoPickerCopiesOrKeepsTheOldLogo() {
    Fixture f;
    // A real picture, made in the test's home.
    const QString picture = f.home.dir.filePath(QStringLiteral("house.png"));
    QImage img(40, 30, QImage::Format_ARGB32);
    img.fill(Qt::darkGreen);
    QVERIFY(img.save(picture));
    SettingsScreen s(f.ctx);
    // The file dialog is set up to answer with this path.
    f.dialogs.files = {picture};
    s.browseLogo();
    const QString logo = f.home.dir.filePath(QStringLiteral("logo.png"));
    // The picture is copied byte for byte as logo.png in the home.
    QCOMPARE(fileBytes(logo), fileBytes(picture));
    // The edit records only the file name.
    QCOMPARE(s.edited().pgLogoName, QStringLiteral("logo.png"));
    QVERIFY(child<QLabel>(&s, "PGLogo")->pixmap().width() > 0);

    // Not a picture, under the same extension as the logo: the logo is not touched.
    const QString broken = f.home.dir.filePath(QStringLiteral("broken.png"));
    QFile b(broken);
    QVERIFY(b.open(QIODevice::WriteOnly));
    // Bytes that make no picture, under a .png name.
    b.write("\x89PNG\r\n\x1a\n but then no picture at all");
    b.close();
    const QByteArray before = fileBytes(logo);
    f.dialogs.files = {broken};
    s.browseLogo();
    // One warning message, and the logo's file and name are left as they were.
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages.last().icon, Dialogs::Icon::Warning);
    QVERIFY(f.dialogs.messages.last().text.endsWith(QLatin1String(" The logo stays as it was.")));
    QCOMPARE(fileBytes(logo), before);
    QCOMPARE(s.edited().pgLogoName, QStringLiteral("logo.png"));
    // No second logo file appears beside logo.png.
    QCOMPARE(QDir(f.home.home()).entryList({QStringLiteral("logo*")}, QDir::Files),
             QStringList{QStringLiteral("logo.png")});

    // A cancelled choice takes the last good picture again, never the refused one.
    s.browseLogo();
    QCOMPARE(f.dialogs.messages.size(), 1);
    // The logo's bytes are still those of the first good picture.
    QCOMPARE(fileBytes(logo), before);

    // A picture of another kind becomes logo.jpg, and the save stores that name.
    const QString photo = f.home.dir.filePath(QStringLiteral("front.jpg"));
    QVERIFY(img.save(photo));
    f.dialogs.files = {photo};
    // A .jpg is copied as logo.jpg and keeps its own extension.
    s.browseLogo();
    QCOMPARE(fileBytes(f.home.dir.filePath(QStringLiteral("logo.jpg"))), fileBytes(photo));
    child<QLineEdit>(&s, "TxtCompanyName")->setText(QStringLiteral("Shanti PG"));
    s.save();
    // The save stores the new logo name.
    QCOMPARE(storedRow(*f.ctx.house()).value(QStringLiteral("PGLogoName")), QStringLiteral("logo.jpg"));
}

void TestSettingsScreens::pictureFilterOffersOnlyWhatLoads() {
    // Every pattern the chooser offers is read by this Qt, and a file of that kind passes the check.
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    TempHome h;
    QStringList offered;
    // Collects each extension that kPictureFilter names as "*.ext", once each, in the order it
    // appears.
    for (const auto& m : QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).globalMatch(kPictureFilter))
        if (!offered.contains(m.captured(1)))
            offered << m.captured(1);
    // The exact list and order that the chooser offers.
    QCOMPARE(offered, (QStringList{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("gif"),
                                   QStringLiteral("bmp"), QStringLiteral("ico")}));
    for (const QString& ext : offered) {
        // This Qt build must be able to read each offered kind.
        QVERIFY2(readable.contains(ext.toLatin1()), qPrintable(ext));
        const QString file = h.dir.filePath(QStringLiteral("p.") + ext);
        // Qt writes no GIF: a small one written out by hand stands for it.
        if (ext == QLatin1String("gif")) {
            QFile g(file);
            QVERIFY(g.open(QIODevice::WriteOnly));
            g.write(QByteArray::fromHex(
                "47494638396101000100800000000000ffffff21f90401000000002c000000000100010000020144003b"));
        } else {
            QVERIFY2(img.save(file), qPrintable(ext));
        }
        // readPicture accepts the file written for each kind.
        QVERIFY2(readPicture(file).ok(), qPrintable(ext));
    }
    // A file that does not exist is refused.
    QVERIFY(!readPicture(h.dir.filePath(QStringLiteral("none.png"))).ok());
}

void TestSettingsScreens::systemHubNavigation() {
    Fixture f;
    f.ctx.closeHouse();
    MainWindow w(f.ctx);
    QVERIFY(w.load());
    w.resize(1366, 768);
    w.show();
    // System opens frmBackup. QTRY, because the change of screen can arrive later.
    w.open(ScreenId::System);
    QTRY_COMPARE(w.currentScreen() ? w.currentScreen()->objectName() : QString(),
                 QStringLiteral("frmBackup"));
    // The hub's help line, trailing blank included.
    QCOMPARE(w.panelText(3), QStringLiteral("Basic Setup and Backup & Restore DataBase. "));
    QVERIFY(child<QPushButton>(w.currentScreen(), "Command1")->isEnabled());
    QVERIFY(child<QPushButton>(w.currentScreen(), "Command3")->isEnabled());
    // Each route names a button on the hub, the screen it opens, and the button that comes back.
    const struct {
        const char* button;
        const char* screen;
        const char* back;
    } routes[] = {{"Command5", "frmUser", "cmdCancel"},
                  {"Command6", "frmPass", "cmdCancel"},
                  {"CmdYEarClose", "FrmUserSetup", "AButton1"}};
    // Every route must end back on frmBackup, because the next button is looked up on the current
    // screen.
    for (const auto& r : routes) {
        QTest::mouseClick(child<QPushButton>(w.currentScreen(), r.button), Qt::LeftButton);
        QTRY_COMPARE(w.currentScreen() ? w.currentScreen()->objectName() : QString(),
                     QString::fromLatin1(r.screen));
        QTest::mouseClick(child<QPushButton>(w.currentScreen(), r.back), Qt::LeftButton);
        QTRY_COMPARE(w.currentScreen() ? w.currentScreen()->objectName() : QString(),
                     QStringLiteral("frmBackup"));
    }
}

void TestSettingsScreens::renderBannerAndSettingsScreen() {
    Fixture f;
    // A report sent the day before, so the banner counts down, with an empty bank name, a logo
    // name and an SMS account set.
    f.storeSettings(
        "UPDATE PGDetails SET Emailsenton = '12-Dec-26', BankName = '', PGLogoName = 'logo.png', "
        "SMSUserID = 'shanti', SMSPassword = 'pw1', SenderID = 'SHANTI', OwnerMobile = '9845012345'");
    // Draws a logo file for the banner to show.
    QImage logo(160, 96, QImage::Format_RGB32);
    logo.fill(QColor(0x2e, 0x7d, 0x32));
    QPainter paint(&logo);
    paint.setPen(Qt::white);
    paint.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("SHANTI PG"));
    paint.end();
    QVERIFY(logo.save(f.home.dir.filePath(QStringLiteral("logo.png"))));
    f.ctx.closeHouse();
    MainWindow w(f.ctx);
    QVERIFY(w.load());
    w.resize(1366, 768);
    w.show();
    w.open(ScreenId::Settings);
    QTRY_VERIFY(w.currentScreen());
    // A short wait lets layout and painting settle before the grab.
    QTest::qWait(50);
    // The grabs are saved under shotPath; the checks below are on the geometry only.
    QVERIFY(w.grab().save(shotPath(QStringLiteral("settings-screen"))));
    // The whole settings screen fits below the banner at 1366 x 768.
    QWidget* screen = w.currentScreen();
    // The screen's rectangle in window coordinates must lie wholly inside the window.
    const QRect onMain(screen->mapTo(&w, QPoint(0, 0)), screen->size());
    // On failure the screen's size is printed.
    QVERIFY2(w.rect().contains(onMain),
             qPrintable(QStringLiteral("%1x%2").arg(screen->width()).arg(screen->height())));
    QVERIFY(w.banner()->grab().save(shotPath(QStringLiteral("banner"))));
    // With both hidden panels open the screen still fits.
    QTest::mouseClick(child<QLabel>(screen, "Label42"), Qt::LeftButton);
    QTest::mouseClick(child<QLabel>(screen, "Label44"), Qt::LeftButton);
    QTest::qWait(50);
    QVERIFY(w.grab().save(shotPath(QStringLiteral("settings-screen-panels"))));
    const QRect opened(screen->mapTo(&w, QPoint(0, 0)), screen->size());
    QVERIFY2(w.rect().contains(opened),
             qPrintable(QStringLiteral("%1x%2").arg(screen->width()).arg(screen->height())));
}

// A full application, because these tests show windows.
QTEST_MAIN(TestSettingsScreens)
#include "tst_settings_screens.moc"
