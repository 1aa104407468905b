// The daily command as a scheduler runs it: the program itself, against a gateway on
// a loopback port and a mail server that is down.
#include "core/Database.h"
#include "core/IniFile.h"
#include "messaging/LocalGateway.h"
#include "messaging/Outbox.h"
#include "messaging/SmtpPeer.h"
#include "support/RefusedPort.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace dorudi;

namespace {

struct Run {
    int code = -1;
    QString out, err;
    QDate endedOn; // the system's day when the program had ended
};

Run daily(const QString& home, const QStringList& verb = {QStringLiteral("daily")},
          LocalGateway* releaseAfter2s = nullptr) {
    QProcess p;
    p.start(QStringLiteral(DORUDI_PROGRAM), verb + QStringList{QStringLiteral("--home"), home});
    if (releaseAfter2s)
        QTimer::singleShot(2000, releaseAfter2s, [releaseAfter2s] { releaseAfter2s->release(); });
    QSignalSpy done(&p, &QProcess::finished);
    // The gateway answers on this thread: wait with the event loop running.
    if (!done.wait(120000))
        qFatal("the daily command did not finish");
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError()), QDate::currentDate()};
}

// The program reads the system's day itself, and a house below is written for the day
// its test begins on (a reminder due in seven days, a report due today).
struct Day {
    const QDate date = QDate::currentDate();
    bool turned = false;
    // False once a run has ended on a later day than the house was written for: what it
    // did answers another day, and nothing of it is checked.
    bool held(const Run& run) {
        turned = turned || run.endedOn != date;
        return !turned;
    }
};

// Runs `scenario` on a house written for today; one that met midnight is run again from
// the start, on a new house for the new day (midnight does not come twice in one test).
template <typename Scenario>
void onOneDay(const Scenario& scenario) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        Day day;
        scenario(day);
        if (!day.turned || QTest::currentTestFailed())
            return;
        qInfo("The day turned during the runs: the test starts again on %s.",
              qPrintable(QDate::currentDate().toString(Qt::ISODate)));
    }
    QFAIL("the day turned during both tries");
}

} // namespace

class TestDaily : public QObject {
    Q_OBJECT
private slots:
    void twoRunsOnADaySendOnceAndTheBackupRestores();
    void pastItsBoundTheRestWaitsForTheNextRun();
    void leftoverMailGoesAndTheDesksStaysTheDesks();
    void badSendingBoundIsRefused();
    void dayMessagesNotSentAreCounted();
    void restoredQueueDoesNotGoAgain();
};

// A wish left queued on an earlier day is not sent after its birthday, and a reminder for a
// tenant without a mobile number cannot be: the run says how many of each.
void TestDaily::dayMessagesNotSentAreCounted() {
    onOneDay([](Day& day) {
        TempHome h;
        LocalGateway gateway;
        const QDate today = day.date;
        {
            auto db = h.open();
            QVERIFY(db->run(
                QStringLiteral(
                    "INSERT INTO PGDetails (PGName, SMSSend, SMSUserID, SMSPassword, SenderID, SMSCode, "
                    "Reminder1, Reminder2) VALUES ('Sunrise PG', 'Yes', 'house', 'pw', 'SUNPG', ?1, '7', "
                    "'5')"),
                {gateway.codeTemplate()}));
            QVERIFY(db->run(
                QStringLiteral(
                    "INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Type, Rent, DueDate, "
                    "Status, SMSSent) VALUES ('101 A', 'Asha Rao', '9845012345', 'Rent', '4500', ?1, 'Yes', "
                    "'0'), ('102 A', 'Ravi Kumar', '', 'Rent', '4500', ?1, 'Yes', '0')"),
                {today.addDays(7)}));
            outbox::Entry wish;
            wish.queuedAt = QDateTime(today.addDays(-1), QTime(9, 0));
            wish.purpose = QStringLiteral("Birthday wish");
            wish.recipient = QStringLiteral("9845099999");
            wish.body = QStringLiteral("Dear Meena Many Many Happy Returns of the day");
            QVERIFY(outbox::record(*db, wish));
        }
        const Run run = daily(h.home());
        if (!day.held(run))
            return;
        QVERIFY2(run.out.contains(QStringLiteral("2 first and 0 second reminders")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral(
                     "1 of 1 messages sent; 1 no longer due, not sent; 1 failed with no mobile "
                     "number\n")),
                 qPrintable(run.out));
        QCOMPARE(gateway.lines.size(), 1);
        QCOMPARE(gateway.value(0, QStringLiteral("msisdn")), QStringLiteral("919845012345"));
    });
}

// A backup holds messages that were still to go when it was taken; they may have gone
// since. Restored, none goes again by itself: each says why, for the operator to send.
void TestDaily::restoredQueueDoesNotGoAgain() {
    TempHome h;
    LocalGateway gateway;
    {
        auto db = h.open();
        QVERIFY(db->run(
            QStringLiteral(
                "INSERT INTO PGDetails (PGName, SMSSend, SMSUserID, SMSPassword, SenderID, SMSCode, "
                "Reminder1, Reminder2) VALUES ('Sunrise PG', 'Yes', 'house', 'pw', 'SUNPG', ?1, '7', '5')"),
            {gateway.codeTemplate()}));
        const char* states[] = {"Queued", "Sending", "Sent", "Unknown"};
        for (const char* state : states)
            QVERIFY(
                db->run(QStringLiteral(
                            "INSERT INTO Outbox (QueuedAt, Kind, Purpose, Recipient, Body, Outcome, Detail) "
                            "VALUES (?1, 'SMS', 'Receipt', '9845012345', ?2, ?2, '')"),
                        {QDateTime::currentDateTime().toString(Qt::ISODate), QString::fromLatin1(state)}));
    }
    const QString folder = QDir(h.home()).filePath(QStringLiteral("kept"));
    QVERIFY(QDir().mkpath(folder));
    const Run saved = daily(h.home(), {QStringLiteral("backup"), QStringLiteral("--to"), folder});
    QCOMPARE(saved.code, 0);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const Run restored = daily(h.home(), {QStringLiteral("restore"), QDir(folder).filePath(files.first())});
    QVERIFY2(restored.code == 0, qPrintable(restored.err));
    {
        auto db = h.open();
        Statement st = db->prepare(QStringLiteral("SELECT Body, Outcome, Detail FROM Outbox ORDER BY Id"));
        QStringList rows;
        while (st.next())
            rows << st.text(0) + QLatin1Char('|') + st.text(1) + QLatin1Char('|') + st.text(2);
        const QString restored =
            QStringLiteral("Not sent: it came back with a restored backup and may have gone since; "
                           "send it again if still wanted");
        QCOMPARE(rows, (QStringList{QStringLiteral("Queued|Failed|") + restored,
                                    QStringLiteral("Sending|Failed|") + restored,
                                    QStringLiteral("Sent|Sent|"), QStringLiteral("Unknown|Unknown|")}));
    }
    // The next run sends none of them.
    const Run next = daily(h.home());
    QVERIFY2(next.out.contains(QStringLiteral("0 of 0 messages sent")), qPrintable(next.out));
    QCOMPARE(gateway.lines.size(), 0);
}

// The daily run sends the e-mails an earlier run left queued, from the house account; the
// ones the open desk program holds (it is sending them now) are not its to take.
void TestDaily::leftoverMailGoesAndTheDesksStaysTheDesks() {
    onOneDay([](Day& day) {
        TempHome h;
        SmtpPeer peer;
        QFile ini(QDir(h.home()).filePath(QStringLiteral("Settings.ini")));
        QVERIFY(ini.open(QIODevice::Append));
        ini.write(QStringLiteral("\r\n[Mail]\r\nHost=127.0.0.1\r\nPort=%1\r\nSecurity=SSL\r\nCaFile=%2\r\n")
                      .arg(peer.port)
                      .arg(peer.cert)
                      .toUtf8());
        ini.close();
        const QDate today = day.date; // the owner report went today: not due again
        qint64 leftover = 0, desks = 0;
        {
            auto db = h.open();
            QVERIFY(db->run(
                QStringLiteral(
                    "INSERT INTO PGDetails (PGName, PGUsername, PGpassword, SentEmailDuration, "
                    "Emailsenton, EmailSent, SMSSend) VALUES ('Sunrise PG', ?1, ?2, '1', ?3, 'Ok', 'No')"),
                {SmtpPeer::kUser, SmtpPeer::kPassword,
                 QLocale::c().toString(today, QStringLiteral("dd-MMM-yy"))}));
            mail::Envelope e;
            e.fromName = QStringLiteral("Sunrise PG");
            e.fromAddress = SmtpPeer::kUser;
            e.toName = QStringLiteral("Asha Rao");
            e.toAddress = QStringLiteral("asha@tenant.example");
            e.subject = QStringLiteral("Receipt Copy");
            e.body = QStringLiteral("left by an earlier run");
            const QDateTime now = QDateTime::currentDateTime();
            leftover = outbox::queueEmail(*db, QStringLiteral("Receipt"), e, now).value();
            e.body = QStringLiteral("the desk is sending it");
            desks = outbox::queueEmail(*db, QStringLiteral("Receipt"), e, now, outbox::Queue::HeldBySender)
                        .value();
        }
        const Run run = daily(h.home());
        if (!day.held(run))
            return;
        QVERIFY2(run.out.contains(QStringLiteral("1 of 1 messages sent\n")), qPrintable(run.out + run.err));
        QCOMPARE(peer.received().size(), 1);
        QCOMPARE(peer.message(0).value(QStringLiteral("body")).toString().trimmed(),
                 QStringLiteral("left by an earlier run"));
        auto db = h.open();
        QCOMPARE(outbox::find(*db, leftover)->outcome, outbox::Outcome::Sent);
        QCOMPARE(outbox::find(*db, desks)->outcome, outbox::Outcome::Sending);
    });
}

void TestDaily::badSendingBoundIsRefused() {
    TempHome h;
    const Run run =
        daily(h.home(), {QStringLiteral("daily"), QStringLiteral("--send-for"), QStringLiteral("ten")});
    QCOMPARE(run.code, 2);
    QCOMPARE(run.err, QStringLiteral("Usage: dorudi daily --home DIR [--send-for SECONDS]\n"));
    QCOMPARE(run.out, QString());
}

// A gateway too slow for the run's bound: the messages on the wire get their answers, the
// rest stays queued, the backup is still written; the next run sends the rest, each once.
void TestDaily::pastItsBoundTheRestWaitsForTheNextRun() {
    onOneDay([](Day& day) {
        TempHome h;
        LocalGateway gateway;
        gateway.hold = true;
        const QDate today = day.date;
        {
            auto db = h.open();
            QVERIFY(db->run(
                QStringLiteral(
                    "INSERT INTO PGDetails (PGName, SMSSend, SMSUserID, SMSPassword, SenderID, SMSCode, "
                    "Reminder1, Reminder2) VALUES ('Sunrise PG', 'Yes', 'house', 'pw', 'SUNPG', ?1, '7', "
                    "'5')"),
                {gateway.codeTemplate()}));
            for (int i = 0; i < 10; ++i)
                QVERIFY(db->run(
                    QStringLiteral(
                        "INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Type, Rent, DueDate, "
                        "Status, SMSSent) VALUES ('101 A', ?1, ?2, 'Rent', '4500', ?3, 'Yes', '0')"),
                    {QStringLiteral("Tenant %1").arg(i), QStringLiteral("984501234%1").arg(i),
                     today.addDays(7)}));
        }
        Run first = daily(
            h.home(), {QStringLiteral("daily"), QStringLiteral("--send-for"), QStringLiteral("0")}, &gateway);
        if (!day.held(first))
            return;
        QVERIFY2(first.out.contains(QStringLiteral("10 first and 0 second reminders")),
                 qPrintable(first.out));
        QVERIFY2(first.out.contains(QStringLiteral("6 of 6 messages sent; 4 left queued for the next run")),
                 qPrintable(first.out));
        QVERIFY2(first.out.contains(QStringLiteral("Backup: ")), qPrintable(first.out + first.err));
        QCOMPARE(gateway.lines.size(), 6);

        Run second = daily(h.home());
        if (!day.held(second))
            return;
        QVERIFY2(second.out.contains(QStringLiteral("0 first and 0 second reminders")),
                 qPrintable(second.out));
        QVERIFY2(second.out.contains(QStringLiteral("4 of 4 messages sent\n")), qPrintable(second.out));
        QCOMPARE(gateway.lines.size(), 10);
        QSet<QString> numbers;
        for (int i = 0; i < gateway.lines.size(); ++i)
            numbers.insert(gateway.value(i, QStringLiteral("msisdn")));
        QCOMPARE(numbers.size(), 10);
    });
}

void TestDaily::twoRunsOnADaySendOnceAndTheBackupRestores() {
    onOneDay([](Day& day) {
        TempHome h;
        LocalGateway gateway;
        QFile ini(QDir(h.home()).filePath(QStringLiteral("Settings.ini")));
        QVERIFY(ini.open(QIODevice::Append));
        ini.write(QStringLiteral("\r\n[Mail]\r\nHost=127.0.0.1\r\nPort=%1\r\nSecurity=STARTTLS\r\n")
                      .arg(refusedPort()) // the mail server is down
                      .toUtf8());
        ini.close();

        // The command works off the real day, like the program.
        const QDate today = day.date;
        {
            auto db = h.open();
            QVERIFY(db->run(
                QStringLiteral(
                    "INSERT INTO PGDetails (PGName, PGUsername, PGpassword, OwnerEmail, SentEmailDuration, "
                    "Emailsenton, EmailSent, SMSSend, SMSUserID, SMSPassword, SenderID, SMSCode, Reminder1, "
                    "Reminder2) VALUES ('Sunrise PG', 'desk@sunrise.example', 'secret', "
                    "'owner@sunrise.example', "
                    "'1', ?1, 'Ok', 'Yes', 'house', 'pw', 'SUNPG', ?2, '7', '5')"),
                {QLocale::c().toString(today.addDays(-1), QStringLiteral("dd-MMM-yy")),
                 gateway.codeTemplate()}));
            QVERIFY(db->run(
                QStringLiteral(
                    "INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Type, Rent, DueDate, "
                    "Status, SMSSent) VALUES ('101 A', 'Asha Rao', '9845012345', 'Rent', '4500', ?1, "
                    "'Yes', '0')"),
                {today.addDays(7)}));
        }

        // First run: the reminder goes, the report fails and is recorded, the backup is written.
        Run first = daily(h.home());
        if (!day.held(first))
            return;
        QCOMPARE(first.code, 1);
        QVERIFY2(first.out.contains(QStringLiteral("1 first and 0 second reminders")), qPrintable(first.out));
        QVERIFY2(first.out.contains(QStringLiteral("1 of 1 messages sent")), qPrintable(first.out));
        QVERIFY2(first.err.contains(QStringLiteral("Owner report: not sent")), qPrintable(first.err));
        QCOMPARE(gateway.lines.size(), 1);
        QCOMPARE(gateway.value(0, QStringLiteral("msisdn")), QStringLiteral("919845012345"));
        // The day's backup, named for the day the run had, as the run says.
        const QString backup = QDir(h.home()).filePath(
            QStringLiteral("Backup/%1.tvn").arg(today.toString(QStringLiteral("yyyyMMdd"))));
        QVERIFY2(first.out.contains(QStringLiteral("Backup: ") + backup + QLatin1Char('\n')),
                 qPrintable(first.out));
        QVERIFY(QFileInfo(backup).size() > 0);
        {
            auto db = h.open();
            QCOMPARE(*db->scalar(QStringLiteral("SELECT EmailSent FROM PGDetails")),
                     QVariant(QStringLiteral("Retry")));
            QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM Outbox WHERE Purpose = 'Owner report'"))
                         ->toInt(),
                     1);
        }

        // Second run on the same day: no message goes twice, and the report that failed is
        // tried again rather than called "not due".
        Run second = daily(h.home());
        if (!day.held(second))
            return;
        QVERIFY2(second.out.contains(QStringLiteral("0 of 0 messages sent")), qPrintable(second.out));
        QVERIFY2(!second.out.contains(QStringLiteral("not due")), qPrintable(second.out));
        QVERIFY2(second.err.contains(QStringLiteral("Owner report: not sent")), qPrintable(second.err));
        QCOMPARE(second.code, 1);
        QCOMPARE(gateway.lines.size(), 1);
        {
            auto db = h.open();
            QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM Outbox WHERE Purpose = 'Owner report'"))
                         ->toInt(),
                     2);
        }

        // The backup it wrote restores.
        Run restored = daily(h.home(), {QStringLiteral("restore"), backup});
        QCOMPARE(restored.code, 0);
        auto db = h.open();
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM RepaymentSchedule"))->toInt(), 1);
    });
}

QTEST_GUILESS_MAIN(TestDaily)
#include "tst_daily.moc"
