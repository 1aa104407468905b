// FrmEmailtoOwner from its first tick to the board: the bar's steps, the texts,
// the owner report's sender window, and the timer that brings the board back.
#include "messaging/SmtpPeer.h"
#include "messaging/ui/MailSenderWindow.h"
#include "reports/ui/OwnerReportScreen.h"
#include "support/UiFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>

using namespace dorudi;

// Qt Test runs each private slot as a separate test function, in the order they are declared.
class TestOwnerReportScreen : public QObject {
    Q_OBJECT
private slots:
    // Follows a scheduled run from Timer1 to Timer4 with a real mail window wired in. It checks
    // the texts, the bar values, the message sent and the updated PGDetails row.
    void runsToTheBoard();
    void windowKeepsRunningDuringALargeExport();
};

void TestOwnerReportScreen::runsToTheBoard() {
    // The SMTP peer the sender talks to. Its kUser and kPassword are stored below as the house's
    // login, and received() later shows what arrived.
    SmtpPeer peer;
    UiFixture ui;
    // Exactly one PGDetails row, with Emailsenton set to 12-Dec-26 so the final check can see it
    // move to the fixture's day.
    QVERIFY(ui.ctx.house()->run(
        QStringLiteral(
            "INSERT INTO PGDetails (PGName, PGUsername, PGpassword, OwnerEmail, SentEmailDuration, "
            "Emailsenton, EmailSent) VALUES ('Sai Residency', ?1, ?2, 'owner@boss.example', '1', "
            "'12-Dec-26', 'Ok')"),
        {SmtpPeer::kUser, SmtpPeer::kPassword}));
    // Reloaded after the insert, because the cache is read from the house and the screen takes its
    // settings from the context.
    ui.ctx.settings = SettingsCache::load(*ui.ctx.house());
    QString operation;
    // Keeps the latest status text the screen sends, so the test can read it.
    ui.ctx.showOperation = [&](const QString& text) { operation = text; };

    mail::MailSender sender(peer.server());
    MailSenderWindow window(ui.ctx, MailSenderWindow::Kind::Owner, sender);
    OwnerReportScreen screen(ui.ctx, ownerreport::Trigger::Scheduled);
    // The screen only announces the letter. These two connections hand it to the window and bring
    // the outcome back, and that outcome is what later starts Timer4.
    connect(&screen, &OwnerReportScreen::mailReady, &window, &MailSenderWindow::start);
    connect(&window, &MailSenderWindow::finished, &screen,
            [&](const mail::Outcome& outcome, const mail::Envelope&) { screen.mailFinished(outcome); });
    // Counts homeRequested, which must stay at zero until Timer4 fires.
    QSignalSpy home(&screen, &OwnerReportScreen::homeRequested);
    screen.resize(560, 220);
    screen.show();

    QCOMPARE(screen.objectName(), QStringLiteral("FrmEmailtoOwner"));
    QCOMPARE(operation, QStringLiteral("Emailing to Boss.... "));
    auto* bar = child<QProgressBar>(&screen, "ProgBar1");
    auto* label11 = child<QLabel>(&screen, "Label11");
    auto* label4 = child<QLabel>(&screen, "Label4");
    QCOMPARE(label11->text(), QStringLiteral("......"));
    QCOMPARE(child<QLabel>(&screen, "Label7")->text(),
             QStringLiteral("Please wait.... I am Preparing reports.... "));
    QVERIFY(label4->isHidden());
    // Timer1 is the ten-second slow-preparation warning and Timer2 starts the preparing. Timer3
    // and Timer4 wait for later stages.
    QVERIFY(child<QTimer>(&screen, "Timer1")->isActive());
    QCOMPARE(child<QTimer>(&screen, "Timer1")->interval(), 10000);
    QVERIFY(child<QTimer>(&screen, "Timer2")->isActive());
    QVERIFY(!child<QTimer>(&screen, "Timer3")->isActive());
    QVERIFY(!child<QTimer>(&screen, "Timer4")->isActive());

    // Ten seconds in, the slow-preparation line shows.
    fire(&screen, "Timer1");
    QVERIFY(label4->isVisible());
    QCOMPARE(label4->text(), QStringLiteral("I am still working... Its taking long time for prepartion..."));

    QList<int> steps;
    QStringList shown;
    // Each bar value is stored with the label text at that moment, so steps and shown stay
    // index-aligned. Connecting only now leaves out any value set before the preparing began.
    connect(bar, &QProgressBar::valueChanged, this, [&](int v) {
        steps << v;
        shown << label11->text();
    });
    fire(&screen, "Timer2");
    QTRY_COMPARE(label11->text(),
                 QStringLiteral("Preparing of all report is completed, Preparing Email .... "));
    // A step of 9 per kind, and a full bar once the eleven are done.
    QCOMPARE(steps, (QList<int>{9, 18, 27, 36, 45, 54, 63, 72, 81, 90, 99, 100}));
    // Bday is the first kind prepared and Vacancy the eleventh. The twelfth entry, recorded when
    // the bar reaches 100, is not checked.
    QCOMPARE(shown.first(), QStringLiteral("Preparing reports for Bday"));
    QCOMPARE(shown[10], QStringLiteral("Preparing reports for Vacancy"));
    // Once the preparing ends, the slow warning is stopped and Timer3 is armed to send.
    QVERIFY(!child<QTimer>(&screen, "Timer1")->isActive());
    QVERIFY(child<QTimer>(&screen, "Timer3")->isActive());

    // The letter goes to the owner report's sender window.
    fire(&screen, "Timer3");
    QCOMPARE(label4->text(), QStringLiteral("Please Wait"));
    QVERIFY(label11->isHidden());
    QVERIFY(bar->isHidden());
    // Up to 30 seconds are allowed for sending; Timer4 starts only after the window has reported
    // back.
    QTRY_VERIFY_WITH_TIMEOUT(child<QTimer>(&screen, "Timer4")->isActive(), 30000);
    QCOMPARE(child<QTimer>(&screen, "Timer4")->interval(), 2000);
    QCOMPARE(label11->text(), QStringLiteral("All Set, Every thing done properly..."));
    QVERIFY(label11->isVisible());
    QVERIFY2(!operation.contains(QLatin1String("Back to Home")),
             qPrintable(operation)); // the screen still stands
    QCOMPARE(peer.received().size(), 1);
    // The peer saw one message, and it carries every prepared attachment.
    QCOMPARE(peer.message(0).value(QStringLiteral("attachments")).toArray().size(),
             12); // eleven workbooks and the charts
    // A good send writes Ok into EmailSent and moves Emailsenton from 12-Dec-26 to the fixture's
    // day.
    QCOMPARE(*ui.ctx.house()->scalar(QStringLiteral("SELECT EmailSent || ' ' || Emailsenton FROM PGDetails")),
             QStringLiteral("Ok 13-Dec-26"));
    QVERIFY(screen.grab().save(shotPath(QStringLiteral("owner-report-done"))));

    QCOMPARE(home.size(), 0);
    // Timer4 is the two-second pause before the board. Firing it emits homeRequested once and
    // shows the closing text.
    fire(&screen, "Timer4");
    QCOMPARE(home.size(), 1);
    QCOMPARE(operation, QStringLiteral("Daily Report Gone...Back to Home..."));
}

// The workbooks are written off the window's thread: while the long "Collection" list is
// still being written, the window's own timers go on firing.
void TestOwnerReportScreen::windowKeepsRunningDuringALargeExport() {
    UiFixture ui;
    QVERIFY(ui.ctx.house()->run(
        QStringLiteral(
            "INSERT INTO PGDetails (PGName, PGUsername, PGpassword, OwnerEmail, SentEmailDuration, "
            "Emailsenton, EmailSent) VALUES ('Sai Residency', ?1, ?2, 'owner@boss.example', '1', "
            "'12-Dec-26', 'Ok')"),
        {SmtpPeer::kUser, SmtpPeer::kPassword}));
    // Forty thousand receipts dated on the fixture's day make the Collection workbook slow to
    // write, so the event loop can be watched while it is written.
    QVERIFY(ui.ctx.house()->run(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
        "INSERT INTO Reciepts (Type, SerialNo, RoomNo, RecievedFrom, MobileNo, PaymentDate, Amount, Active) "
        "SELECT 'Rent', 'RR' || i, '101 A', 'Tenant number ' || i, '98000' || i, '2026-12-14', '6500', 'Yes' "
        "FROM n")));
    ui.ctx.settings = SettingsCache::load(*ui.ctx.house());
    // Asked trigger with no mail window connected, so only the preparing stage is exercised.
    OwnerReportScreen screen(ui.ctx, ownerreport::Trigger::Asked);
    screen.show();
    auto* label11 = child<QLabel>(&screen, "Label11");
    const QString collection =
        QDir(ui.ctx.config.home).filePath(QStringLiteral("Documents/Expo/EX - Collection 13-Dec-2026.xlsx"));

    // Zero-interval timer, so it runs on each pass of the event loop. It counts only the passes
    // that fall after the label names Collection but before that file exists.
    int ticksWhileWriting = 0;
    QTimer tick;
    tick.setInterval(0);
    connect(&tick, &QTimer::timeout, this, [&] {
        if (label11->text() == QLatin1String("Preparing reports for Collection") &&
            !QFileInfo::exists(collection))
            ++ticksWhileWriting;
    });
    tick.start();
    fire(&screen, "Timer2");
    // Two minutes, enough for all the workbooks including the large Collection list.
    QTRY_COMPARE_WITH_TIMEOUT(label11->text(),
                              QStringLiteral("Preparing of all report is completed, Preparing Email .... "),
                              120000);
    // A positive count means the loop kept turning while the Collection file was still being
    // written.
    QVERIFY(ticksWhileWriting > 0);
    QVERIFY(QFileInfo::exists(collection));
}

// QTEST_MAIN builds a QApplication, which these widget tests need.
QTEST_MAIN(TestOwnerReportScreen)
#include "tst_owner_report_screen.moc"
