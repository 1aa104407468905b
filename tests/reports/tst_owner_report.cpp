// The owner's report against a real local mail server: the eleven workbooks,
// the envelope, the settings row written after success and after failure, and
// one report a day however often the program starts.
#include "core/Clock.h"
#include "core/Database.h"
#include "core/HouseSettings.h"
#include "messaging/MailSender.h"
#include "messaging/Outbox.h"
#include "messaging/SmtpPeer.h"
#include "reports/OwnerReport.h"
#include "support/RefusedPort.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QtTest>

using namespace dorudi;

namespace {

// The fixed test day, from which the workbook names, the subject and the stored dates are all
// derived.
const QDate kToday(2026, 12, 13);

// Each House owns its own temporary home and database, so cases share no state. The clock is fixed
// at 11:00 on the test day, so claims and stored dates are repeatable.
struct House {
    TempHome home;
    std::unique_ptr<Database> db = home.open();
    Clock clock;

    // The defaults describe a report that went out the day before with a daily period and an Ok
    // outcome. The three arguments become the stored last date, the period in days and the last
    // outcome, which decide whether a scheduled run is due.
    explicit House(const QString& lastSent = QStringLiteral("12-Dec-26"),
                   const QString& everyDays = QStringLiteral("1"),
                   const QString& lastOutcome = QStringLiteral("Ok")) {
        clock.setFixed(QDateTime(kToday, QTime(11, 0)));
        // Writes the settings row with the mail peer's credentials, plus one receipt of 6500,
        // which the mailed summary reports as collected this month.
        const bool ok =
            db->run(QStringLiteral(
                        "INSERT INTO PGDetails (PGName, PGAddress, PGCity, PGTel, PGEmail, PGUsername, "
                        "PGpassword, OwnerEmail, "
                        "SentEmailDuration, Emailsenton, EmailSent) VALUES ('Sai Residency', '12, 4th "
                        "Cross', 'Bangalore', "
                        "'080-2222 3333', 'desk@sai.example', ?1, ?2, 'owner@boss.example', ?3, ?4, ?5)"),
                    {SmtpPeer::kUser, SmtpPeer::kPassword, everyDays, lastSent, lastOutcome})
                .ok() &&
            db->run(QStringLiteral("INSERT INTO Reciepts (Type, SerialNo, RoomNo, RecievedFrom, MobileNo, "
                                   "PaymentDate, Amount, Active) VALUES ('Rent', 'RR0001', '101 A', "
                                   "'Ravi Kumar', '9800000001', '2026-12-14', '6500', 'Yes')"))
                .ok();
        if (!ok)
            qFatal("fixture house not written");
    }

    // Reloads settings from the database on each call, so a run sees whatever an earlier run wrote
    // back.
    SettingsCache settings() { return SettingsCache::load(*db); }

    Result<ownerreport::Summary> run(mail::MailSender& sender, ownerreport::Trigger trigger) {
        return ownerreport::run(*db, home.home(), settings(), clock, sender, trigger);
    }

    // Reads one column of the single settings row as text.
    QString stored(const char* column) {
        return *db->scalar(QStringLiteral("SELECT %1 FROM PGDetails").arg(QString::fromLatin1(column)));
    }

    QList<outbox::Entry> outbox() { return *outbox::list(*db); }
};

// The eleven workbook names in name order, each ending with the report day. Both the folder
// listing and the attachment list must match this list.
const QStringList kFiles{
    QStringLiteral("EX - Bday 13-Dec-2026.xlsx"),
    QStringLiteral("EX - Booked 13-Dec-2026.xlsx"),
    QStringLiteral("EX - Collection 13-Dec-2026.xlsx"),
    QStringLiteral("EX - DOJ 13-Dec-2026.xlsx"),
    QStringLiteral("EX - Due 13-Dec-2026.xlsx"),
    QStringLiteral("EX - How Many Bookings 13-Dec-2026.xlsx"),
    QStringLiteral("EX - Intimation 13-Dec-2026.xlsx"),
    QStringLiteral("EX - Leaving 13-Dec-2026.xlsx"),
    QStringLiteral("EX - PreBooking Details 13-Dec-2026.xlsx"),
    QStringLiteral("EX - Settlement 13-Dec-2026.xlsx"),
    QStringLiteral("EX - Vacancy 13-Dec-2026.xlsx"),
};

// Points at a local port supplied by refusedPort, with a 5 second connect limit, so a send fails
// quickly without any outside network.
mail::Server nobodyListening() {
    mail::Server s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = refusedPort();
    s.connectTimeoutSeconds = 5;
    return s;
}

} // namespace

class TestOwnerReport : public QObject {
    Q_OBJECT
private slots:
    void reportArrivesWithElevenWorkbooks();
    void failureIsRecordedForRetry();
    void unwrittenWorkbookStopsTheMail();
    void twoStartsOnOneDaySendOnce();
    void failedReportIsDueUntilOneGoes_data();
    void failedReportIsDueUntilOneGoes();
    void twoStartersSendOnceAndADeadRunIsTakenOver();
    void runThatLostItsClaimStops();
    void mailOnTheWireHasItsOutboxRow();
};

void TestOwnerReport::reportArrivesWithElevenWorkbooks() {
    SmtpPeer peer;
    House house;
    mail::MailSender sender(peer.server());
    // Collects one entry per callback call: the run calls it once for each workbook kind, eleven
    // in all.
    QStringList prepared;
    const auto summary =
        ownerreport::run(*house.db, house.home.home(), house.settings(), house.clock, sender,
                         ownerreport::Trigger::Scheduled, [&](const QString& kind) { prepared << kind; });
    QVERIFY2(summary.ok(), qPrintable(summary.error()));
    QVERIFY(summary->ran);
    QVERIFY2(summary->outcome.sent, qPrintable(summary->outcome.reason));
    QCOMPARE(prepared.size(), 11);

    // The day's files are in Documents/Expo under the names of the report kinds.
    const QDir expo(QDir(house.home.home()).filePath(QStringLiteral("Documents/Expo")));
    // entryList with QDir::Name sorts the names, which is why kFiles is kept in alphabetical
    // order.
    QCOMPARE(expo.entryList(QDir::Files, QDir::Name), kFiles);

    QCOMPARE(peer.received().size(), 1);
    const QJsonObject m = peer.message(0);
    // The raw header set is compared for From and To, which carry a display name; the other set is
    // used for Cc and Subject.
    const auto raw = SmtpPeer::headers(m, true);
    const auto h = SmtpPeer::headers(m);
    QCOMPARE(raw.value(QStringLiteral("from")), QStringLiteral("Tarven Vurevore<house@example.com>"));
    QCOMPARE(raw.value(QStringLiteral("to")), QStringLiteral("Boss<house@example.com>"));
    QCOMPARE(h.value(QStringLiteral("cc")), QStringLiteral("owner@boss.example"));
    QCOMPARE(h.value(QStringLiteral("subject")),
             QStringLiteral("Tarven Vurevore - Daily Report - 13-Dec-2026"));
    // The house is addressee and blind copy; the owner gets the copy.
    QStringList rcpt;
    for (const QJsonValue& v : m.value(QStringLiteral("rcpt_tos")).toArray())
        rcpt << v.toString();
    rcpt.sort();
    QCOMPARE(rcpt, (QStringList{SmtpPeer::kUser, SmtpPeer::kUser, QStringLiteral("owner@boss.example")}));

    // Line endings are turned into newlines and the body trimmed, so only the text is compared.
    // Its three summary lines are the charts figures for this house, which has no beds and one
    // receipt.
    const QString body =
        m.value(QStringLiteral("body")).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(body.trimmed(),
             QStringLiteral(
                 "Dear Sir, \n\nAs per your Order, I had prepared reports and attached with this email. "
                 "please have a look.\n\n In case of any corrections, please contact respective Staff\n\n"
                 "Thank you & Have a Good Day\n\nBeds occupied: 0 / 0\n"
                 "Collected this month (Dec 2026): Rs. 6,500\nOutstanding: Rs. 0\n"
                 "   \nThanking you \nRegards \nSai Residency\n"
                 "12, 4th Cross\nBangalore\nTel: 080-2222 3333 Email: desk@sai.example"));

    const QJsonArray files = m.value(QStringLiteral("attachments")).toArray();
    QStringList names;
    for (const QJsonValue& f : files) {
        names << f[QStringLiteral("name")].toString();
        const QByteArray bytes = QByteArray::fromBase64(f[QStringLiteral("bytes")].toString().toLatin1());
        QVERIFY(bytes.startsWith("PK\x03\x04")); // a workbook, not an empty file
    }
    QCOMPARE(names, kFiles);

    // After success the row holds Ok and the short form of the test day, which later runs read to
    // decide whether a report is due.
    QCOMPARE(house.stored("EmailSent"), QStringLiteral("Ok"));
    QCOMPARE(house.stored("Emailsenton"), QStringLiteral("13-Dec-26"));
    const QList<outbox::Entry> sent = house.outbox();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].purpose, QStringLiteral("Owner report"));
    QCOMPARE(sent[0].outcome, outbox::Outcome::Sent);
    // Kept with their folder, so that the message can be sent again.
    QStringList attached;
    // Each path must sit in this home's Documents/Expo, so the stored outbox row can point at the
    // same files again.
    for (const QString& path : sent[0].attachments) {
        QCOMPARE(QFileInfo(path).absolutePath(),
                 QDir(house.home.home()).filePath(QStringLiteral("Documents/Expo")));
        attached << QFileInfo(path).fileName();
    }
    QCOMPARE(attached, kFiles);
}

// With nothing listening, the call itself still succeeds. The mail failure lives in the outcome,
// the row says Retry with today's date, and the outbox row carries the same reason.
void TestOwnerReport::failureIsRecordedForRetry() {
    House house;
    mail::MailSender sender(nobodyListening());
    const auto summary = house.run(sender, ownerreport::Trigger::Scheduled);
    QVERIFY2(summary.ok(), qPrintable(summary.error()));
    QVERIFY(summary->ran);
    QVERIFY(!summary->outcome.sent);
    QVERIFY(!summary->outcome.reason.isEmpty());
    QCOMPARE(house.stored("EmailSent"), QStringLiteral("Retry"));
    QCOMPARE(house.stored("Emailsenton"), QStringLiteral("13-Dec-26"));
    const QList<outbox::Entry> tried = house.outbox();
    QCOMPARE(tried.size(), 1);
    QCOMPARE(tried[0].outcome, outbox::Outcome::Failed);
    QCOMPARE(tried[0].detail, summary->outcome.reason);
}

void TestOwnerReport::unwrittenWorkbookStopsTheMail() {
    SmtpPeer peer;
    House house;
    // A file where the export folder should be: no workbook can be written.
    const QString expo = QDir(house.home.home()).filePath(QStringLiteral("Documents/Expo"));
    // The folder is removed if present, so that a plain file can take its path.
    QVERIFY(QDir(expo).removeRecursively());
    QVERIFY(QDir().mkpath(QFileInfo(expo).path()));
    QFile blocker(expo);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    mail::MailSender sender(peer.server());
    const auto summary = house.run(sender, ownerreport::Trigger::Asked);
    QVERIFY2(summary.ok(), qPrintable(summary.error()));
    QVERIFY(!summary->outcome.sent);
    // All eleven exports fail, and the reason names the folder. No mail reaches the peer, yet the
    // failure is still recorded as Retry, with a failed outbox row.
    QCOMPARE(summary->failures.size(), 11);
    QVERIFY2(summary->outcome.reason.contains(QStringLiteral("Expo")), qPrintable(summary->outcome.reason));
    QCOMPARE(peer.received().size(), 0);
    QCOMPARE(house.stored("EmailSent"), QStringLiteral("Retry"));
    QCOMPARE(house.outbox().value(0).outcome, outbox::Outcome::Failed);
}

void TestOwnerReport::twoStartsOnOneDaySendOnce() {
    SmtpPeer peer;
    House house;
    mail::MailSender sender(peer.server());
    const auto first = house.run(sender, ownerreport::Trigger::Scheduled);
    QVERIFY(first.ok() && first->ran && first->outcome.sent);
    // The second start of the day reads the stored row, not the one loaded at start-up.
    const auto second = ownerreport::run(*house.db, house.home.home(), house.settings(), house.clock, sender,
                                         ownerreport::Trigger::Scheduled);
    QVERIFY(second.ok());
    QVERIFY(!second->ran);
    QCOMPARE(peer.received().size(), 1);
    QCOMPARE(house.outbox().size(), 1);

    // A start cut short after claiming the run (the window closed mid-run) writes no outcome it
    // never had: the stored row still says when the last report really went, and it is tried again.
    House cut(QStringLiteral("10-Dec-26"));
    {
        // Drives a Run by hand through the claim and one export only; leaving the scope ends it
        // with no outcome. The stored last date is three days old against a one-day period, so the
        // scheduled claim is taken.
        ownerreport::Run run(*cut.db, cut.home.home(), cut.settings(), kToday);
        QCOMPARE(*run.claim(ownerreport::Trigger::Scheduled, cut.clock.now()), ownerreport::Claim::Taken);
        run.exportNext();
        QCOMPARE(cut.stored("EmailSent"), QStringLiteral("Ok"));
        QCOMPARE(cut.stored("Emailsenton"), QStringLiteral("10-Dec-26"));
    }
    // The abandoned claim does not block this run: it is due, it sends, and the stored date moves
    // to the test day.
    const auto retried = cut.run(sender, ownerreport::Trigger::Scheduled);
    QVERIFY(retried.ok() && retried->ran && retried->outcome.sent);
    QCOMPARE(cut.stored("Emailsenton"), QStringLiteral("13-Dec-26"));
    QCOMPARE(peer.received().size(), 2);

    // Asked for from the board, it goes again the same day and writes the same date.
    const auto asked = house.run(sender, ownerreport::Trigger::Asked);
    QVERIFY(asked.ok() && asked->ran && asked->outcome.sent);
    QCOMPARE(peer.received().size(), 3);
    QCOMPARE(house.stored("Emailsenton"), QStringLiteral("13-Dec-26"));
}

// Both rows start from a Retry outcome. One failed earlier the same day with a daily period, the
// other three days into a seven-day period. Neither period has passed, yet both must run.
void TestOwnerReport::failedReportIsDueUntilOneGoes_data() {
    QTest::addColumn<QString>("lastTried");
    QTest::addColumn<QString>("everyDays");
    QTest::newRow("failed earlier today") << "13-Dec-26"
                                          << "1";
    QTest::newRow("7 days, failed 3 days ago") << "10-Dec-26"
                                               << "7";
}

// A report that failed is tried at the next start, not after the period, and the next
// scheduled start after a success finds it done.
void TestOwnerReport::failedReportIsDueUntilOneGoes() {
    QFETCH(QString, lastTried);
    QFETCH(QString, everyDays);
    SmtpPeer peer;
    House house(lastTried, everyDays, QStringLiteral("Retry"));
    mail::MailSender sender(peer.server());
    const auto again = house.run(sender, ownerreport::Trigger::Scheduled);
    QVERIFY2(again.ok(), qPrintable(again.error()));
    QVERIFY(again->ran);
    QVERIFY2(again->outcome.sent, qPrintable(again->outcome.reason));
    QCOMPARE(peer.received().size(), 1);
    QCOMPARE(house.stored("EmailSent"), QStringLiteral("Ok"));
    QCOMPARE(house.stored("Emailsenton"), QStringLiteral("13-Dec-26"));
    // A scheduled run straight after a success reports NotDue and sends nothing.
    const auto done = house.run(sender, ownerreport::Trigger::Scheduled);
    QVERIFY(done.ok() && !done->ran);
    QCOMPARE(done->claim, ownerreport::Claim::NotDue);
    QCOMPARE(peer.received().size(), 1);
}

// Two programs on one database file: while one prepares the report, the other sends
// nothing; a run whose program died stops holding it once its claim has gone stale.
void TestOwnerReport::twoStartersSendOnceAndADeadRunIsTakenOver() {
    SmtpPeer peer;
    House house;
    // A second connection, opened on the same database file with the same password, acts as the
    // other program.
    auto other = Database::open(house.home.config().dataPath, house.home.config().databasePassword);
    QVERIFY2(other.ok(), qPrintable(other.error()));
    mail::MailSender sender(peer.server());
    {
        ownerreport::Run first(*house.db, house.home.home(), house.settings(), kToday);
        QCOMPARE(*first.claim(ownerreport::Trigger::Scheduled, house.clock.now()), ownerreport::Claim::Taken);
        // While the first run holds the claim, the other connection's run, even when asked,
        // reports Elsewhere with the first's claim time and sends nothing.
        const auto second = ownerreport::run(**other, house.home.home(), house.settings(), house.clock,
                                             sender, ownerreport::Trigger::Asked);
        QVERIFY2(second.ok(), qPrintable(second.error()));
        QVERIFY(!second->ran);
        QCOMPARE(second->claim, ownerreport::Claim::Elsewhere);
        QCOMPARE(second->elsewhereSince, house.clock.now());
        QCOMPARE(peer.received().size(), 0);
    } // the first ends without an outcome: its claim goes with it

    // A program killed mid-run leaves its claim behind, renewed for the last time at 10:55.
    QVERIFY(house.db->run(
        QStringLiteral("INSERT INTO OwnerReportRun (Id, Holder, ClaimedAt) VALUES (1, 'killed', ?1)"),
        {QDateTime(kToday, QTime(10, 55)).toString(Qt::ISODateWithMs)}));
    // The stale claim was last renewed at 10:55. At 11:04, nine minutes later, it still blocks; at
    // 11:06, eleven minutes later, it is taken over. The staleness limit therefore lies between
    // those two gaps.
    house.clock.setFixed(QDateTime(kToday, QTime(11, 4)));
    QCOMPARE(house.run(sender, ownerreport::Trigger::Scheduled)->claim, ownerreport::Claim::Elsewhere);
    QCOMPARE(peer.received().size(), 0);
    house.clock.setFixed(QDateTime(kToday, QTime(11, 6)));
    const auto taken = house.run(sender, ownerreport::Trigger::Scheduled);
    QVERIFY(taken.ok() && taken->ran && taken->outcome.sent);
    QCOMPARE(peer.received().size(), 1);
    // A finished run removes its claim row, leaving the table empty.
    QCOMPARE(house.db->scalar(QStringLiteral("SELECT count(*) FROM OwnerReportRun"))->toInt(), 0);
}

// A run that went quiet too long and was taken over by another stops before it mails,
// and writes no outcome over the other's.
void TestOwnerReport::runThatLostItsClaimStops() {
    SmtpPeer peer;
    House house;
    mail::MailSender sender(peer.server());
    const QString lostText = QStringLiteral(
        "Another run of the program has taken over the report; this one stopped without sending it.");
    // Stands for another program taking over by rewriting Holder on the claim row; changes()
    // confirms that exactly one row existed.
    const auto takeOver = [&house] {
        QVERIFY(house.db->run(QStringLiteral("UPDATE OwnerReportRun SET Holder = 'newer run'")));
        QCOMPARE(house.db->changes(), 1);
    };
    // The callback, called for each workbook kind, takes over the claim during the exports. The
    // run must then return an error instead of a summary, send nothing and leave the stored row
    // untouched.
    const auto lost = ownerreport::run(*house.db, house.home.home(), house.settings(), house.clock, sender,
                                       ownerreport::Trigger::Asked, [&](const QString&) { takeOver(); });
    QVERIFY(!lost.ok());
    QCOMPARE(lost.error(), lostText);
    QCOMPARE(peer.received().size(), 0);
    QCOMPARE(house.stored("EmailSent"), QStringLiteral("Ok"));
    QCOMPARE(house.stored("Emailsenton"), QStringLiteral("12-Dec-26"));
    QCOMPARE(*house.db->scalar(QStringLiteral("SELECT Holder FROM OwnerReportRun")),
             QStringLiteral("newer run"));

    // Taken over while the mail was out: the outcome is not this run's to write.
    QVERIFY(house.db->run(QStringLiteral("DELETE FROM OwnerReportRun")));
    ownerreport::Run run(*house.db, house.home.home(), house.settings(), kToday);
    QCOMPARE(*run.claim(ownerreport::Trigger::Asked, house.clock.now()), ownerreport::Claim::Taken);
    takeOver();
    // renewClaim fails once the holder has changed. record then refuses to write the outcome or
    // add an outbox row, and returns the same lost-claim error.
    QVERIFY(!run.renewClaim(house.clock.now()));
    mail::Outcome failed;
    failed.reason = QStringLiteral("The mail server did not answer in time.");
    const Status stored = run.record(failed, house.clock.now());
    QVERIFY(!stored);
    QCOMPARE(stored.error(), lostText);
    QCOMPARE(house.stored("EmailSent"), QStringLiteral("Ok"));
    QCOMPARE(house.outbox().size(), 0);
    QCOMPARE(*house.db->scalar(QStringLiteral("SELECT Holder FROM OwnerReportRun")),
             QStringLiteral("newer run"));
}

// A run ended while the server still holds the e-mail leaves a row that says so: the
// outbox never lacks an e-mail that may have gone.
void TestOwnerReport::mailOnTheWireHasItsOutboxRow() {
    SmtpPeer peer(false, QStringLiteral("slow:3"));
    House house;
    mail::MailSender sender(peer.server());
    QList<outbox::Entry> midway;
    // A single-shot timer reads the outbox 1.5 seconds into the run, while the mail is still going
    // out. midway fills only if the event loop keeps running during the send.
    QTimer look;
    look.setSingleShot(true);
    connect(&look, &QTimer::timeout, &look, [&] { midway = house.outbox(); });
    look.start(1500);
    const auto done = house.run(sender, ownerreport::Trigger::Asked);
    QVERIFY2(done.ok() && done->outcome.sent, qPrintable(done.ok() ? done->outcome.reason : done.error()));
    QCOMPARE(midway.size(), 1);
    QCOMPARE(midway[0].purpose, QStringLiteral("Owner report"));
    // Midway, the row already exists as Sending with one attempt. The final answer then updates
    // that same row, matched by id, rather than adding another.
    QCOMPARE(midway[0].outcome, outbox::Outcome::Sending);
    QCOMPARE(midway[0].attempts, 1);
    // Its answer goes into the same row.
    const QList<outbox::Entry> after = house.outbox();
    QCOMPARE(after.size(), 1);
    QCOMPARE(after[0].id, midway[0].id);
    QCOMPARE(after[0].outcome, outbox::Outcome::Sent);
    QCOMPARE(peer.received().size(), 1);
}

QTEST_GUILESS_MAIN(TestOwnerReport)
#include "tst_owner_report.moc"
