/*
 * Exercises the SMS gateway, the outbox store, the resender and the daily reminder and birthday
 * run against a local HTTP gateway, a local mail peer and a temporary database kept for the whole
 * test case. initTestCase opens that database once, and init empties the message, schedule,
 * receipt, birthday and run-tracking tables before each test, so every test starts with an empty
 * outbox. A message is queued as an Outbox row, claimed by moving it to Sending, handed to the
 * gateway, and settled as Sent, Failed or Unknown. Several tests open a second connection on the
 * same file to check that two senders or two reminder runs never send one row twice. Reminder
 * tests move a separate fixed Clock through chosen days and compare what the gateway received.
 */
#include "../support/TempHome.h"
#include "messaging/LocalGateway.h"
#include "messaging/SmtpPeer.h"

#include "core/Clock.h"
#include "core/HouseSettings.h"
#include "messaging/Outbox.h"
#include "messaging/Reminders.h"
#include "messaging/Resender.h"
#include "messaging/SmsGateway.h"
#include "messaging/SmsTemplate.h"
#include "support/RefusedPort.h"
#include "tenants/RentSchedule.h"

#include <QLocale>
#include <QtTest>

using namespace dorudi;

namespace {

// The gateway password used by every house below; the request line must carry it, and the stored
// outbox must never contain it.
const QString kSecret = QStringLiteral("Pa55word");

// Builds settings that readers treat as already loaded, with SMS and birthday reminders on and
// reminders 7 and 5 days ahead of a due day. code is the gateway template, or empty for a house
// with no gateway set.
SettingsCache houseSettings(const QString& code) {
    SettingsCache c;
    c.loaded = true;
    c.row.pgName = QStringLiteral("Sunrise PG");
    c.row.smsSend = QStringLiteral("Yes");
    c.row.birthdayReminder = QStringLiteral("Yes");
    c.row.smsUserId = QStringLiteral("house");
    c.row.smsPassword = kSecret;
    c.row.senderId = QStringLiteral("SUNPG");
    c.row.smsCode = code;
    c.row.reminder1 = QStringLiteral("7");
    c.row.reminder2 = QStringLiteral("5");
    return c;
}

// Joins every column of every Outbox row with '|' into one string, so a single contains() check
// covers the whole table.
QString dumpOutbox(Database& db) {
    Statement st = db.prepare(QStringLiteral("SELECT * FROM Outbox"));
    QString all;
    while (st.next())
        for (int c = 0; c < st.columnCount(); ++c)
            all += st.text(c) + QLatin1Char('|');
    return all;
}

// One step of a tenancy's days: the day's run, a receipt, the settlement, or the form saved again.
struct Event {
    // Run and Edit use day, Pay uses rupees, and Settle needs neither; the builders below leave
    // unused fields as an invalid date or 0.
    enum Kind { Run, Pay, Settle, Edit } kind = Run;
    QDate day;
    int rupees = 0;
};
Event runOn(int y, int m, int d) { return {Event::Run, QDate(y, m, d), 0}; }
Event pay(int rupees) { return {Event::Pay, QDate(), rupees}; }
Event settle() { return {Event::Settle, QDate(), 0}; }
Event editOn(int y, int m, int d) { return {Event::Edit, QDate(y, m, d), 0}; }

// "will 01/02/2027" for a reminder of the rent due on 1 Feb 2027, "was ..." for the overdue notice.
QString gist(const QString& text) {
    // Takes the ten characters after the due-date marker, a dd/MM/yyyy date, and prefixes "will"
    // when the text is the upcoming form of reminderText, otherwise "was"; the upcoming reminder
    // for a rent due on the 20th becomes "will 20/01/2027".
    const QString date = text.section(QStringLiteral(" duw on "), 1).left(10);
    return (text.contains(QLatin1String(" will be duw on ")) ? QStringLiteral("will ")
                                                             : QStringLiteral("was ")) +
           date;
}

// Turns literal strings into a QStringList so data rows can list expected gists briefly.
QStringList gists(std::initializer_list<const char*> items) {
    QStringList l;
    for (const char* i : items)
        l << QString::fromLatin1(i);
    return l;
}

} // namespace

// Registers Event with the meta-type system so a QList of it can be a test data column.
Q_DECLARE_METATYPE(Event)

class TestSms : public QObject {
    Q_OBJECT

    TempHome m_home;
    // Opened once for the whole case; every gateway reaches it through access().
    std::unique_ptr<Database> m_db;
    // Fixed to the base day in initTestCase; tests that need other days use local Clock objects.
    Clock m_clock;

    // The gateway gets a function rather than a pointer, so it reads m_db each time it needs the
    // database.
    sms::Gateway::DatabaseAccess access() {
        return [this] { return m_db.get(); };
    }
    QByteArray key() const { return m_home.config().databasePassword; }

private slots:
    void initTestCase() {
        // Sets the default locale for the whole run, so text formatted through it does not depend
        // on the machine's settings.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        m_db = m_home.open();
        m_clock.setFixed(QDate(2027, 1, 13));
    }
    void init() {
        // Empties every table these tests write, including run-tracking ones, so no earlier test's
        // runs, claims or wishes affect the next.
        for (const char* t : {"Outbox", "RepaymentSchedule", "BDayDetails", "Reciepts", "RoomGraph",
                              "ReminderRun", "ScheduleWritten", "BirthdayWished", "OutboxInstalment"})
            QVERIFY(m_db->run(QStringLiteral("DELETE FROM ") + QLatin1String(t)));
    }

    // Each row gives a stored mobile, a text, and the msisdn the gateway must receive; the text
    // must arrive exactly as sent.
    void textArrivesWhole_data() {
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("msisdn");
        // Ampersands in the text must not split it into further parameters.
        QTest::newRow("ampersands") << "9876543210"
                                    << "Room no 101 A & Date of Joining is 1/1/27, Rs. 5000 & more"
                                    << "919876543210";
        // The number is not trimmed: 91 goes in front of the leading zero, giving 9109876543210.
        QTest::newRow("leading zero") << "09876543210"
                                      << "Thank U."
                                      << "9109876543210";
        QTest::newRow("non-ASCII and reserved")
            << "9876543210" << QStringLiteral("नमस्ते ₹ 100% = #1 +/?") << "919876543210";
        // A number stored by another way than the screens: still one value, it replaces nothing.
        QTest::newRow("parameters in the mobile") << "9845010000&sid=EVIL&msg=INJECTED#"
                                                  << "Thank U."
                                                  << "919845010000&sid=EVIL&msg=INJECTED#";
        // A placeholder-like token in the number is sent as it is, not replaced with the text.
        QTest::newRow("placeholder in the mobile") << "98(MSG)45"
                                                   << "Thank U."
                                                   << "9198(MSG)45";
    }
    void textArrivesWhole() {
        QFETCH(QString, mobile);
        QFETCH(QString, text);
        QFETCH(QString, msisdn);
        LocalGateway server;
        sms::Gateway gateway(sms::preparedTemplate(houseSettings(server.codeTemplate())), access(), m_clock);
        // send returns at once; the request is made from the event loop, so the test waits for the
        // server to record it.
        gateway.send(QStringLiteral("Receipt"), mobile, text);
        QTRY_COMPARE(server.lines.size(), 1);
        // The leading parameters arrive in this order, with the account values as typed.
        QVERIFY(server.lines[0].startsWith(QLatin1String("GET /send?user=house&password=Pa55word&msisdn=")));
        QCOMPARE(server.value(0, QStringLiteral("msisdn")), msisdn);
        QCOMPARE(server.value(0, QStringLiteral("msg")), text);
        QCOMPARE(server.value(0, QStringLiteral("sid")), QStringLiteral("SUNPG"));
        QCOMPARE(server.value(0, QStringLiteral("fl")), QStringLiteral("0"));
        // The outcome is stored when the gateway has finished, so the test waits for idle before
        // reading the outbox.
        QTRY_VERIFY(gateway.idle());
        const auto sent = outbox::list(*m_db);
        QVERIFY(sent);
        QCOMPARE(sent->size(), 1);
        QCOMPARE(sent->at(0).outcome, outbox::Outcome::Sent);
        QCOMPARE(sent->at(0).detail, QStringLiteral("HTTP 200"));
        // The stored recipient is the mobile as given, without the 91 prefix.
        QCOMPARE(sent->at(0).recipient, mobile);
        QCOMPARE(sent->at(0).body, text);
    }

    // The account values go as typed when the screen's characters are used, and any
    // other character is encoded rather than let loose in the address.
    void accountValuesStayValues() {
        // A slash is accepted in the request line as typed, while & and = are percent-encoded, so
        // the password cannot begin a parameter of its own.
        LocalGateway server;
        SettingsCache settings = houseSettings(server.codeTemplate());
        settings.row.smsUserId = QStringLiteral("house/desk");
        settings.row.smsPassword = QStringLiteral("Pa55&fl=9");
        sms::Gateway gateway(sms::preparedTemplate(settings), access(), m_clock);
        gateway.send(QStringLiteral("Receipt"), QStringLiteral("9876543210"), QStringLiteral("Thank U."));
        QTRY_COMPARE(server.lines.size(), 1);
        QVERIFY2(
            server.lines[0].startsWith(QLatin1String("GET /send?user=house/desk&password=Pa55%26fl%3D9&")),
            qPrintable(server.lines[0]));
        QCOMPARE(server.value(0, QStringLiteral("password")), QStringLiteral("Pa55&fl=9"));
        // Only one fl value arrives, the gateway's own; the password's fl=9 stays inside the
        // password.
        QCOMPARE(server.query(0).allQueryItemValues(QStringLiteral("fl")), QStringList{QStringLiteral("0")});
        QTRY_VERIFY(gateway.idle());
    }

    // An address past the cap never goes out: the outbox says why.
    void overlongAddressIsRefused() {
        // A text of 4500 spaces makes the request address longer than the gateway accepts; the
        // message is recorded as failed and never sent.
        LocalGateway server;
        sms::Gateway gateway(sms::preparedTemplate(houseSettings(server.codeTemplate())), access(), m_clock);
        QSignalSpy done(&gateway, &sms::Gateway::finished);
        gateway.send(QStringLiteral("Welcome"), QStringLiteral("9876543210"),
                     QString(4500, QLatin1Char(' ')));
        QTRY_COMPARE(done.size(), 1);
        // finished carries the row id and then whether the message went; false here.
        QCOMPARE(done[0][1].toBool(), false);
        const auto tried = outbox::list(*m_db);
        QVERIFY(tried);
        QCOMPARE(tried->size(), 1);
        QCOMPARE(tried->at(0).outcome, outbox::Outcome::Failed);
        // The detail gives the address length, checked only by its leading digits, and names the
        // 8000 limit.
        QVERIFY2(tried->at(0).detail.startsWith(QStringLiteral("The SMS gateway address would be 13")),
                 qPrintable(tried->at(0).detail));
        QVERIFY2(tried->at(0).detail.contains(QStringLiteral("at most 8000")),
                 qPrintable(tried->at(0).detail));
        // A short one right after it still goes.
        gateway.send(QStringLiteral("Receipt"), QStringLiteral("9876543210"), QStringLiteral("Thank U."));
        QTRY_COMPARE(server.lines.size(), 1);
        QCOMPARE(server.value(0, QStringLiteral("msg")), QStringLiteral("Thank U."));
        QTRY_VERIFY(gateway.idle());
    }

    // Sends 60 messages back to back to numbers 9845000000 through 9845000059 and expects every
    // one to arrive once, with every one stored as sent.
    void burstArrivesCompletely() {
        LocalGateway server;
        sms::Gateway gateway(sms::preparedTemplate(houseSettings(server.codeTemplate())), access(), m_clock);
        const int n = 60;
        for (int i = 0; i < n; ++i)
            gateway.send(QStringLiteral("Test"), QStringLiteral("98450%1").arg(i, 5, 10, QLatin1Char('0')),
                         QStringLiteral("message %1").arg(i));
        QTRY_COMPARE_WITH_TIMEOUT(server.lines.size(), n, 20000);
        QTRY_VERIFY(gateway.idle());
        QSet<QString> texts;
        for (int i = 0; i < n; ++i)
            texts.insert(server.value(i, QStringLiteral("msg")));
        // 60 distinct texts mean no message was lost or sent twice in place of another.
        QCOMPARE(texts.size(), n);
        QVERIFY(texts.contains(QStringLiteral("message 0")) && texts.contains(QStringLiteral("message 59")));
        // The second argument filters by outcome and caps the rows at 1000, well above n.
        const auto sent = outbox::list(*m_db, {outbox::Outcome::Sent, 1000});
        QVERIFY(sent);
        QCOMPARE(sent->size(), n);
    }

    // Failures are recorded with their kind; the gateway's address and password never are.
    void outboxRecordsOutcomes() {
        // Three failure kinds on one database: an HTTP 500 answer, a gateway with no template, and
        // a port where nothing listens.
        LocalGateway server;
        server.status = 500;
        const SettingsCache settings = houseSettings(server.codeTemplate());
        sms::Gateway refused(sms::preparedTemplate(settings), access(), m_clock);
        sms::Gateway answering(sms::preparedTemplate(settings), access(), m_clock);
        // An empty template means no gateway is set; the message is claimed and fails without any
        // request.
        sms::Gateway unset(QString(), access(), m_clock);
        QSignalSpy done(&answering, &sms::Gateway::finished);
        answering.send(QStringLiteral("Receipt"), QStringLiteral("9000000001"), QStringLiteral("one"));
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done[0][1].toBool(), false);
        unset.send(QStringLiteral("Receipt"), QStringLiteral("9000000002"), QStringLiteral("two"));
        // Gateways drain one queue: each takes its own message only when the others are done.
        QTRY_VERIFY(unset.idle() && answering.idle());
        {
            // The gateway is down: its port is held, and nothing listens there.
            SettingsCache s = settings;
            // Swapping the local gateway's port for a refused one in the template keeps every
            // other part of the request the same.
            s.row.smsCode.replace(QString::number(server.port()), QString::number(refusedPort()));
            sms::Gateway down(sms::preparedTemplate(s), access(), m_clock);
            down.send(QStringLiteral("Receipt"), QStringLiteral("9000000003"), QStringLiteral("three"));
            QTRY_VERIFY(down.idle());
        }
        const auto all = outbox::list(*m_db);
        QVERIFY(all);
        QCOMPARE(all->size(), 3);
        // Newest first.
        QCOMPARE(all->at(0).body, QStringLiteral("three"));
        QCOMPARE(all->at(0).outcome, outbox::Outcome::Failed);
        // A failed connection is recorded by its socket error's name.
        QCOMPARE(all->at(0).detail, QStringLiteral("ConnectionRefusedError"));
        QCOMPARE(all->at(1).detail, QStringLiteral("No SMS gateway is set"));
        QCOMPARE(all->at(2).detail, QStringLiteral("HTTP 500"));
        QCOMPARE(all->at(2).attempts, 1);
        // The stored rows must contain neither the password nor the gateway's host.
        const QString stored = dumpOutbox(*m_db);
        QVERIFY(!stored.contains(kSecret));
        QVERIFY(!stored.contains(QLatin1String("127.0.0.1")));

        // Sending again counts the attempt and records the new outcome.
        server.status = 200;
        // With the server answering 200 now, sending the oldest row again counts a second attempt;
        // done gets its second signal.
        QVERIFY(answering.sendAgain(all->at(2).id));
        QTRY_COMPARE(done.size(), 2);
        const auto again = outbox::find(*m_db, all->at(2).id);
        QVERIFY(again);
        QCOMPARE(again->outcome, outbox::Outcome::Sent);
        QCOMPARE(again->attempts, 2);
        // Two rows stay failed: the one with no gateway and the one sent to the refused port.
        const auto failed = outbox::list(*m_db, {outbox::Outcome::Failed, 10});
        QVERIFY(failed);
        QCOMPARE(failed->size(), 2);
    }

    // Sending again claims the message in the one write that takes it from "Failed": it is
    // never "Queued" on the way, where another process's sender could take it first.
    void sendAgainIsOneClaim_data() {
        // The same claim rule is checked for both kinds of message.
        QTest::addColumn<bool>("email");
        QTest::newRow("SMS") << false;
        QTest::newRow("e-mail") << true;
    }
    void sendAgainIsOneClaim() {
        QFETCH(bool, email);
        LocalGateway server;
        SmtpPeer peer;
        SettingsCache settings = houseSettings(server.codeTemplate());
        SmtpPeer::signIn(settings);
        // A row stored already failed with one attempt, as if an earlier send had been refused;
        // the mail fields are filled for the e-mail case.
        outbox::Entry e;
        e.queuedAt = m_clock.now();
        e.kind = email ? outbox::Kind::Email : outbox::Kind::Sms;
        e.purpose = QStringLiteral("Receipt");
        e.recipient = email ? QStringLiteral("asha@example.com") : QStringLiteral("9000000061");
        e.subject = QStringLiteral("Receipt Copy");
        e.body = QStringLiteral("again");
        e.fromName = QStringLiteral("Sunrise PG");
        e.fromAddress = SmtpPeer::kUser;
        e.outcome = outbox::Outcome::Failed;
        e.attempts = 1;
        const qint64 id = outbox::record(*m_db, e).value();
        // A temporary trigger records every Outcome change made through this connection, in order,
        // so the test can see whether the row ever passed through Queued.
        QVERIFY(m_db->run(QStringLiteral("CREATE TEMP TABLE seen (Outcome TEXT)")));
        QVERIFY(m_db->run(QStringLiteral("CREATE TEMP TRIGGER watch AFTER UPDATE OF Outcome ON Outbox "
                                         "BEGIN INSERT INTO seen VALUES (NEW.Outcome); END")));
        sms::Gateway gateway(sms::preparedTemplate(settings), access(), m_clock);
        outbox::Resender resender(gateway, peer.server(), settings, access(), m_clock);
        QSignalSpy done(&resender, &outbox::Resender::finished);
        // sendAgain returns true once it has claimed the row; the send itself finishes later.
        QVERIFY(resender.sendAgain(id));
        QVERIFY(done.wait(20000));
        QTRY_COMPARE(outbox::find(*m_db, id)->outcome, outbox::Outcome::Sent);
        QCOMPARE(outbox::find(*m_db, id)->attempts, 2);
        QStringList seen;
        Statement st = m_db->prepare(QStringLiteral("SELECT Outcome FROM temp.seen ORDER BY rowid"));
        while (st.next())
            seen << st.text(0);
        QVERIFY(m_db->run(QStringLiteral("DROP TRIGGER temp.watch")));
        QVERIFY(m_db->run(QStringLiteral("DROP TABLE temp.seen")));
        // The SMS outcome is written by the gateway's own connection, which this trigger does not see.
        const QStringList expected = email ? QStringList{QStringLiteral("Sending"), QStringLiteral("Sent")}
                                           : QStringList{QStringLiteral("Sending")};
        QCOMPARE(seen, expected);
        // Exactly one delivery, to the peer for e-mail and to the gateway for SMS.
        QCOMPARE(email ? peer.received().size() : server.lines.size(), 1);
        QVERIFY(!resender.inFlight(id));
    }

    // A wish left queued (the program ended before it went) goes no more after its day, nor a
    // reminder queued before it named its instalment: each is settled "Failed" with the day it
    // was queued. An event's message still goes.
    void outOfDateWishesAndRemindersDoNotGo() {
        // Six rows are queued, four dated the day before and two today; a drain must settle the
        // out-of-date wishes and reminders as failed and send the rest.
        LocalGateway server;
        const QDateTime yesterday = m_clock.now().addDays(-1);
        const struct {
            const char* purpose;
            QDateTime queuedAt;
        } rows[] = {{"Birthday wish", yesterday},       {"Rent reminder 1", yesterday},
                    {"Overdue notice", yesterday},      {"Receipt", yesterday},
                    {"Rent reminder 2", m_clock.now()}, {"Birthday wish", m_clock.now()}};
        // n grows after each recipient is formed, so bodies end in 1 to 6: "Birthday wish1", "Rent
        // reminder 12", "Overdue notice3", "Receipt4", "Rent reminder 25", "Birthday wish6".
        int n = 0;
        for (const auto& r : rows) {
            outbox::Entry e;
            e.queuedAt = r.queuedAt;
            e.purpose = QString::fromLatin1(r.purpose);
            e.recipient = QStringLiteral("900000007%1").arg(n++);
            e.body = e.purpose + QString::number(n);
            QVERIFY(outbox::record(*m_db, e));
        }
        sms::Gateway gateway(sms::preparedTemplate(houseSettings(server.codeTemplate())), access(), m_clock);
        QSignalSpy notSent(&gateway, &sms::Gateway::notSent);
        // drain takes whatever is queued, without any new send.
        gateway.drain();
        QTRY_VERIFY(gateway.idle());
        QSet<QString> went;
        for (int i = 0; i < server.lines.size(); ++i)
            went.insert(server.value(i, QStringLiteral("msg")));
        // The old receipt still goes, because an event's message does not expire; the second
        // reminder and the wish queued today go as well.
        QCOMPARE(went, (QSet<QString>{QStringLiteral("Receipt4"), QStringLiteral("Rent reminder 25"),
                                      QStringLiteral("Birthday wish6")}));
        // notSent fires once for each message settled without sending.
        QCOMPARE(notSent.size(), 3);
        QMap<QString, QString> failed;
        const QList<outbox::Entry> settled = outbox::list(*m_db, {outbox::Outcome::Failed, 10}).value();
        for (const outbox::Entry& e : settled) {
            failed.insert(e.body, e.detail);
            // Settled rows have zero attempts: nothing was handed to the gateway.
            QCOMPARE(e.attempts, 0);
        }
        QCOMPARE(failed, (QMap<QString, QString>{
                             {QStringLiteral("Birthday wish1"),
                              QStringLiteral("Not sent: the birthday has passed (queued 12/01/2027)")},
                             {QStringLiteral("Rent reminder 12"),
                              QStringLiteral("Not sent: out of date (queued 12/01/2027)")},
                             {QStringLiteral("Overdue notice3"),
                              QStringLiteral("Not sent: out of date (queued 12/01/2027)")}}));
        // The operator may still send one.
        const qint64 wish = settled.constLast().id;
        // A settled row can still be sent on request; sendAgain does not apply the out-of-date
        // rule.
        QVERIFY(gateway.sendAgain(wish));
        QTRY_COMPARE(outbox::find(*m_db, wish)->outcome, outbox::Outcome::Sent);
    }

    // A day's reminder left queued is taken as it stands when a sender claims it: a tenant who
    // paid or left since gets nothing; a "will be due" goes until its due date, an overdue
    // notice for as long as it holds. Tenancy of 10 Jan as the admission writes it (deposit
    // 5000, rent 4500, 3255 for January, 8255 paid at joining), reminders 7 and 5 days ahead:
    // the rent of 1 Feb is reminded on 25 and 27 Jan and overdue from 2 Feb.
    void queuedReminderStillHolds_data() {
        // Each row: the runs before sending, where only the last run's message is left queued;
        // what happens after it; the day of the drain; and either the gist received or the detail
        // stored for a message not sent.
        QTest::addColumn<QList<QDate>>("runs"); // the last run's message stays queued
        QTest::addColumn<QList<Event>>("since");
        QTest::addColumn<QDate>("sentOn");
        QTest::addColumn<QString>("received"); // gist, or empty
        QTest::addColumn<QString>("detail");   // of a message not sent

        const QDate jan25(2027, 1, 25), jan27(2027, 1, 27), feb2(2027, 2, 2);
        // Paying the full 4500 after the first reminder was queued means the queued reminder is
        // settled as paid instead of sent.
        QTest::newRow("paid since") << QList<QDate>{jan25} << QList<Event>{pay(4500)} << jan25 << QString()
                                    << "Not sent: the rent due on 01/02/2027 is paid";
        QTest::newRow("settled since") << QList<QDate>{jan25} << QList<Event>{settle()} << jan25 << QString()
                                       << "Not sent: the tenant's account is settled";
        // 4499 is one rupee short of the rent, so the reminder still goes.
        QTest::newRow("part paid since")
            << QList<QDate>{jan25} << QList<Event>{pay(4499)} << jan25 << "will 01/02/2027" << QString();
        QTest::newRow("goes the next day")
            << QList<QDate>{jan25} << QList<Event>{} << jan25.addDays(1) << "will 01/02/2027" << QString();
        // The second reminder queued two days before the due day still goes on the due day itself.
        QTest::newRow("goes on the due day") << QList<QDate>{jan25, jan27} << QList<Event>{}
                                             << QDate(2027, 2, 1) << "will 01/02/2027" << QString();
        QTest::newRow("not after the due day") << QList<QDate>{jan25, jan27} << QList<Event>{} << feb2
                                               << QString() << "Not sent: the rent was due on 01/02/2027";
        // An overdue notice queued the day after the due day still goes weeks later while the rent
        // stays unpaid.
        QTest::newRow("overdue goes days later") << QList<QDate>{jan25, jan27, feb2} << QList<Event>{}
                                                 << QDate(2027, 2, 20) << "was 01/02/2027" << QString();
        QTest::newRow("overdue paid since")
            << QList<QDate>{jan25, jan27, feb2} << QList<Event>{pay(4500)} << feb2 << QString()
            << "Not sent: the rent due on 01/02/2027 is paid";
    }
    void queuedReminderStillHolds() {
        QFETCH(QList<QDate>, runs);
        QFETCH(QList<Event>, since);
        QFETCH(QDate, sentOn);
        QFETCH(QString, received);
        QFETCH(QString, detail);

        LocalGateway server;
        const SettingsCache settings = houseSettings(server.codeTemplate());
        Clock clock;
        const QDate jan10(2027, 1, 10);
        clock.setFixed(jan10);
        // A first run on the joining day gives the later runs an earlier day to work from.
        QVERIFY(reminders::run(*m_db, clock, settings).error.isEmpty());
        {
            // The schedule is written inside a transaction, as the admission does.
            Transaction tx(*m_db);
            QVERIFY(schedule::write(
                *m_db, QStringLiteral("101 A"), QStringLiteral("Asha Rao"), QStringLiteral("9845012345"),
                QString(), schedule::draft(jan10, jan10, QStringLiteral("5000"), QStringLiteral("4500")),
                jan10));
            QVERIFY(tx.commit());
        }
        int receipt = 0;
        // Inserts an active Rent receipt for the room with the next serial number each time.
        const auto payRupees = [&](int rupees) {
            ++receipt;
            QVERIFY(m_db->run(
                QStringLiteral("INSERT INTO Reciepts (Type, SerialNumber, SerialNo, RoomNo, Amount, Active) "
                               "VALUES ('Rent', ?1, 'RR ' || ?1, '101 A', ?2, 'Yes')"),
                {receipt, QString::number(rupees)}));
        };
        // 8255 is the 5000 deposit plus 3255 for January, so only February's rent is outstanding.
        payRupees(8255);
        for (const QDate& day : runs) {
            // What earlier runs queued went then.
            QVERIFY(m_db->run(QStringLiteral("UPDATE Outbox SET Outcome = 'Sent'")));
            clock.setFixed(day);
            const reminders::Outcome out = reminders::run(*m_db, clock, settings);
            QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
            // Each run must queue exactly one message for this tenancy.
            QCOMPARE(out.messages.size(), 1);
        }
        // The only queued row; its id must be valid.
        const qint64 queued = outbox::list(*m_db, {outbox::Outcome::Queued, 10}).value().value(0).id;
        QVERIFY(queued > 0);
        for (const Event& e : since) {
            if (e.kind == Event::Pay) {
                payRupees(e.rupees);
            } else {
                // Settling makes the room's schedule rows and receipts inactive, as the Settle
                // event does in tenancyReminders.
                QVERIFY(m_db->run(
                    QStringLiteral("UPDATE RepaymentSchedule SET Status = 'No' WHERE RoomNo = '101 A'")));
                QVERIFY(
                    m_db->run(QStringLiteral("UPDATE Reciepts SET Active = 'No' WHERE RoomNo = '101 A'")));
            }
        }
        clock.setFixed(sentOn);
        // The gateway is built only now, with the clock at sentOn, so the drain judges the queued
        // row on that day.
        sms::Gateway gateway(sms::preparedTemplate(settings), access(), clock);
        QSignalSpy notSent(&gateway, &sms::Gateway::notSent);
        gateway.drain();
        QTRY_VERIFY(gateway.idle());
        QStringList got;
        for (int i = 0; i < server.lines.size(); ++i)
            got << gist(server.value(i, QStringLiteral("msg")));
        QCOMPARE(got, received.isEmpty() ? QStringList() : QStringList{received});
        const outbox::Entry row = outbox::find(*m_db, queued).value();
        // A message that went is stored as Sent with the HTTP detail; one that did not is Failed
        // with the expected reason, and notSent fires once.
        QCOMPARE(row.outcome, received.isEmpty() ? outbox::Outcome::Failed : outbox::Outcome::Sent);
        QCOMPARE(row.detail, received.isEmpty() ? detail : QStringLiteral("HTTP 200"));
        QCOMPARE(notSent.size(), received.isEmpty() ? 1 : 0);
    }

    // A queued e-mail is its row and its envelope: when the envelope cannot be written,
    // nothing of it stays behind for a sender to find half-made.
    void queuedEmailIsWholeOrAbsent() {
        // A temporary trigger makes every envelope insert fail, as a full disk would.
        QVERIFY(
            m_db->run(QStringLiteral("CREATE TEMP TRIGGER refuse_envelope BEFORE INSERT ON OutboxEnvelope "
                                     "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
        mail::Envelope e;
        e.fromName = QStringLiteral("Sunrise PG");
        e.fromAddress = QStringLiteral("house@example.com");
        e.toName = QStringLiteral("Asha");
        e.toAddress = QStringLiteral("asha@example.com");
        e.subject = QStringLiteral("Receipt Copy");
        e.body = QStringLiteral("body");
        const Result<qint64> queued = outbox::queueEmail(*m_db, QStringLiteral("Receipt"), e, m_clock.now());
        QVERIFY(m_db->run(QStringLiteral("DROP TRIGGER temp.refuse_envelope")));
        // The row and its envelope are written together: when the envelope fails, no Outbox row is
        // left and no transaction is left open.
        QVERIFY(!queued);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM Outbox")).value(), QStringLiteral("0"));
        QVERIFY(!m_db->inTransaction());
        // Written whole when nothing stands in the way.
        QVERIFY(outbox::queueEmail(*m_db, QStringLiteral("Receipt"), e, m_clock.now()));
        const auto rows = outbox::list(*m_db);
        QCOMPARE(rows->size(), 1);
        QCOMPARE(rows->first().fromAddress, QStringLiteral("house@example.com"));
    }

    // The outcomes are written by a connection of the gateway's own (this connection's
    // data_version moves only when another commits), and each is in the table by the
    // time it is reported.
    void outcomeStoredBeforeFinished() {
        // SQLite's data_version on this connection changes only when another connection commits,
        // so a change proves the gateway wrote through its own.
        LocalGateway server;
        const QString versionBefore = *m_db->scalar(QStringLiteral("PRAGMA data_version"));
        QStringList seen;
        sms::Gateway gateway(sms::preparedTemplate(houseSettings(server.codeTemplate())), access(), m_clock);
        // The handler reads the row through m_db at the moment finished is emitted, so it sees
        // only what has already been committed.
        connect(&gateway, &sms::Gateway::finished, this, [&](qint64 id, bool sent, const QString& detail) {
            const auto row = outbox::find(*m_db, id);
            const bool byAnother = *m_db->scalar(QStringLiteral("PRAGMA data_version")) != versionBefore;
            seen << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(sent)
                        .arg(detail, row && row->outcome == outbox::Outcome::Sent ? QStringLiteral("Sent")
                                                                                  : QStringLiteral("-"))
                        .arg(row ? row->detail : row.error())
                        .arg(byAnother);
        });
        for (int i = 0; i < 3; ++i)
            gateway.send(QStringLiteral("Receipt"), QStringLiteral("900000001%1").arg(i),
                         QStringLiteral("hello"));
        QTRY_COMPARE(seen.size(), 3);
        // Each entry reads: sent as 1, the reported detail, Sent from the stored outcome, the
        // stored detail, and 1 for a write made by another connection.
        QCOMPARE(seen, QStringList(3, QStringLiteral("1 HTTP 200 Sent HTTP 200 1")));
        // Nothing is left in flight once all three have been reported.
        QCOMPARE(gateway.inFlight(), 0);
    }

    // What has ended when the gateway goes is stored before it is gone.
    void destructionStoresWhatEnded() {
        {
            // With no gateway set, each send is claimed and fails straight away; their outcomes
            // may still be unwritten when the gateway is destroyed.
            sms::Gateway unset(QString(), access(), m_clock);
            for (int i = 0; i < 3; ++i)
                unset.send(QStringLiteral("Receipt"), QStringLiteral("900000002%1").arg(i),
                           QStringLiteral("ended"));
            // Claimed and ended at once (there is no gateway to hand them to); their outcome may not be
            // written yet.
            QTRY_COMPARE(unset.inFlight(), 3);
        }
        // Destruction wrote all three: each is Failed with the no-gateway detail and one attempt.
        auto all = outbox::list(*m_db);
        QVERIFY(all);
        QCOMPARE(all->size(), 3);
        for (const outbox::Entry& e : *all) {
            QCOMPARE(e.outcome, outbox::Outcome::Failed);
            QCOMPARE(e.detail, QStringLiteral("No SMS gateway is set"));
            QCOMPARE(e.attempts, 1);
        }
    }

    // A sender that ends before it took messages from the queue leaves them queued, those
    // it had claimed but not handed over included; the next sender sends each once.
    void leftQueuedGoesWithTheNextSender() {
        LocalGateway server;
        const QString code = sms::preparedTemplate(houseSettings(server.codeTemplate()));
        {
            // Without an event loop no request is ever made; destroying the gateway must return
            // its claims to the queue.
            sms::Gateway first(code, access(), m_clock);
            for (int i = 0; i < 20; ++i)
                first.send(QStringLiteral("Rent reminder 1"),
                           QStringLiteral("98450%1").arg(i, 5, 10, QLatin1Char('0')),
                           QStringLiteral("left %1").arg(i));
            // No event loop: a claim may be under way, never a request.
        }
        // Nothing reached the server, and all 20 rows are queued with zero attempts.
        QCOMPARE(server.lines.size(), 0);
        auto queued = outbox::list(*m_db, {outbox::Outcome::Queued, 100});
        QVERIFY(queued);
        QCOMPARE(queued->size(), 20);
        for (const outbox::Entry& e : *queued)
            QCOMPARE(e.attempts, 0);

        // A new gateway's drain sends each of the 20 exactly once.
        sms::Gateway next(code, access(), m_clock);
        next.drain();
        QTRY_COMPARE_WITH_TIMEOUT(outbox::list(*m_db, {outbox::Outcome::Sent, 100})->size(), 20, 20000);
        QTRY_VERIFY(next.idle());
        QCOMPARE(server.lines.size(), 20);
        QSet<QString> texts;
        for (int i = 0; i < 20; ++i)
            texts.insert(server.value(i, QStringLiteral("msg")));
        QCOMPARE(texts.size(), 20);
    }

    // Two senders on one outbox, each over a connection of its own (the desk program and
    // `dorudi daily`), claim in turns: a row taken by one is never the other's.
    void claimsInterleaved() {
        // A second connection to the same file, as a second process would have.
        auto other = Database::open(m_db->address());
        QVERIFY(other);
        Database& a = *m_db;
        Database& b = **other;
        for (int i = 0; i < 8; ++i)
            sms::queue(a, m_clock, QStringLiteral("Test"), QStringLiteral("900000000%1").arg(i),
                       QStringLiteral("m%1").arg(i));
        // Both saw the same queue before either claimed.
        const auto seenByA = outbox::list(a, {outbox::Outcome::Queued, 10}),
                   seenByB = outbox::list(b, {outbox::Outcome::Queued, 10});
        QCOMPARE(seenByA->size(), 8);
        QCOMPARE(seenByB->size(), 8);
        // The list is newest first, so its last entry is the oldest row.
        const qint64 oldest = seenByA->last().id;
        QCOMPARE(*outbox::claim(a, oldest, m_clock.now()), true);
        // Once one connection has claimed a row, the other's claim on it returns false.
        QCOMPARE(*outbox::claim(b, oldest, m_clock.now()), false);
        // In batches, one after the other: 3, then the rest.
        const auto takenByB = outbox::claimOldest(b, outbox::Kind::Sms, 3, m_clock.now());
        const auto takenByA = outbox::claimOldest(a, outbox::Kind::Sms, 10, m_clock.now());
        QCOMPARE(takenByB->size(), 3);
        // B takes the three oldest that remain; A asked for ten but gets only the other four,
        // since 8 - 1 - 3 = 4.
        QCOMPARE(takenByA->size(), 4);
        QSet<qint64> ids{oldest};
        for (const auto* taken : {&takenByA.value(), &takenByB.value()})
            for (const outbox::Entry& e : *taken)
                ids.insert(e.id);
        QCOMPARE(ids.size(), 8);
        // Batches are taken oldest first, so B's first row is the one after the row A claimed
        // alone.
        QCOMPARE(takenByB->first().id, oldest + 1); // oldest first
        QCOMPARE(outbox::claimOldest(b, outbox::Kind::Sms, 10, m_clock.now())->size(), 0);
        // All eight are now claimed, and nothing is left for a further claimOldest.
        QCOMPARE(*outbox::count(a, outbox::Outcome::Sending), 8);
    }

    // Two gateways on one file draining one queue, as two runs at once: each message
    // reaches the gateway once.
    void twoSendersSendEachOnce() {
        LocalGateway server;
        const QString code = sms::preparedTemplate(houseSettings(server.codeTemplate()));
        auto other = Database::open(m_db->address());
        QVERIFY(other);
        Database* second = other->get();
        const int n = 40;
        {
            // One transaction queues all 40 rows, so both gateways see the whole queue when they
            // start.
            Transaction tx(*m_db);
            for (int i = 0; i < n; ++i)
                sms::queue(*m_db, m_clock, QStringLiteral("Rent reminder 1"),
                           QStringLiteral("98451%1").arg(i, 5, 10, QLatin1Char('0')),
                           QStringLiteral("once %1").arg(i));
            QVERIFY(tx.commit());
        }
        sms::Gateway desk(code, access(), m_clock);
        // The second gateway works through the second connection, as a separate daily run would.
        sms::Gateway daily(
            code, [second] { return second; }, m_clock);
        desk.drain();
        daily.drain();
        QTRY_COMPARE_WITH_TIMEOUT(outbox::list(*m_db, {outbox::Outcome::Sent, 100})->size(), n, 20000);
        QTRY_VERIFY(desk.idle() && daily.idle());
        // 40 requests with 40 distinct texts: each message went once, none went twice.
        QCOMPARE(server.lines.size(), n);
        QSet<QString> texts;
        for (int i = 0; i < n; ++i)
            texts.insert(server.value(i, QStringLiteral("msg")));
        QCOMPARE(texts.size(), n);
    }

    // A message handed over that never got an answer may have gone: it is "Unknown",
    // and no sender takes it up again unasked.
    void unansweredIsUnknown_data() {
        // The program ending while it waits, a deadline passed, and an answer too slow overall all
        // leave a row whose fate is unknown.
        QTest::addColumn<bool>("programEnds");
        QTest::addColumn<bool>("trickle");
        QTest::addColumn<QString>("detail");
        QTest::newRow("the program ends") << true << false << "No answer before the program ended";
        QTest::newRow("past the deadline") << false << false << "No answer within 0.3 s";
        // Every byte in time for an idle time-out; the deadline is for the whole answer.
        QTest::newRow("an answer trickling in") << false << true << "No answer within 0.3 s";
    }
    void unansweredIsUnknown() {
        QFETCH(bool, programEnds);
        QFETCH(bool, trickle);
        QFETCH(QString, detail);
        LocalGateway server;
        // hold keeps the answer back entirely; trickle sends it slowly enough to beat an idle
        // timeout but not the whole-answer deadline.
        server.hold = !trickle;
        server.trickle = trickle;
        const QString code = sms::preparedTemplate(houseSettings(server.codeTemplate()));
        {
            sms::Gateway gateway(code, access(), m_clock);
            // The 300 ms deadline applies only in the rows where the program keeps running.
            if (!programEnds)
                gateway.setRequestDeadline(300);
            gateway.send(QStringLiteral("Receipt"), QStringLiteral("9000000041"), QStringLiteral("silent"));
            QTRY_COMPARE(server.lines.size(), 1);
            // The row was marked Sending before the request left, so a row on the wire is never
            // Queued.
            QCOMPARE(*outbox::count(*m_db, outbox::Outcome::Sending), 1); // marked before it was handed over
            // After the deadline the row turns Unknown while the gateway still exists.
            if (!programEnds)
                QTRY_COMPARE(*outbox::count(*m_db, outbox::Outcome::Unknown), 1);
        }
        const auto row = outbox::list(*m_db);
        QCOMPARE(row->size(), 1);
        QCOMPARE(row->first().outcome, outbox::Outcome::Unknown);
        QCOMPARE(row->first().detail, detail);
        // Releasing the server before the next drain would let a resent message get through, so an
        // unchanged count of one line shows the drain left the Unknown row alone.
        server.trickle = false;
        server.release();
        sms::Gateway next(code, access(), m_clock);
        next.drain();
        QTRY_VERIFY(next.idle());
        QCOMPARE(server.lines.size(), 1);
        // The operator may send it again.
        QVERIFY(next.sendAgain(row->first().id));
        QTRY_COMPARE(server.lines.size(), 2);
        QTRY_COMPARE(outbox::find(*m_db, row->first().id)->outcome, outbox::Outcome::Sent);
        QCOMPARE(outbox::find(*m_db, row->first().id)->attempts, 2);
    }

    // A sender ended on the way (killed) leaves its claims "Sending": the next start shows
    // them "Unknown" once they are older than any request could last, and sends the queued rest.
    void abandonedClaimIsUnknown() {
        // One row is claimed and left Sending, as by a sender killed mid-send; the other is only
        // queued.
        LocalGateway server;
        sms::queue(*m_db, m_clock, QStringLiteral("Rent reminder 1"), QStringLiteral("9000000051"),
                   QStringLiteral("handed over"));
        const qint64 handed = m_db->lastInsertRowId();
        sms::queue(*m_db, m_clock, QStringLiteral("Rent reminder 1"), QStringLiteral("9000000052"),
                   QStringLiteral("never handed"));
        QVERIFY(*outbox::claim(*m_db, handed, m_clock.now()));
        Clock later;
        // A clock past the abandonment age, with 60 seconds to spare, makes the old claim count as
        // abandoned.
        later.setFixed(m_clock.now().addSecs(sms::Gateway::kAbandonedAfterSecs + 60));
        sms::Gateway next(sms::preparedTemplate(houseSettings(server.codeTemplate())), access(), later);
        next.drain();
        QTRY_VERIFY(next.idle());
        // Only the queued message goes; the abandoned claim is marked Unknown and is not resent.
        QCOMPARE(server.lines.size(), 1);
        QCOMPARE(server.value(0, QStringLiteral("msg")), QStringLiteral("never handed"));
        QCOMPARE(outbox::find(*m_db, handed)->outcome, outbox::Outcome::Unknown);
    }

    // A file put in the place of the open one, as a restore does, takes no outcome of a
    // message sent before; nor does the file it replaced, which is no longer the house's.
    void replacedFileTakesNoOutcome() {
        // A database of its own, so replacing the file does not touch m_db.
        TempHome home;
        std::unique_ptr<Database> db = home.open();
        LocalGateway server;
        sms::Gateway gateway(
            sms::preparedTemplate(houseSettings(server.codeTemplate())), [&db] { return db.get(); }, m_clock);
        QSignalSpy done(&gateway, &sms::Gateway::finished);
        gateway.send(QStringLiteral("Receipt"), QStringLiteral("9000000031"), QStringLiteral("before"));
        // The first send is stored once finished, which shows the gateway's connection to the file
        // is open.
        QTRY_COMPARE(done.size(), 1); // stored: the gateway's connection is open on the file
        // The server now holds its answer, so the next request stays in flight while the file is
        // replaced.
        server.hold = true;
        gateway.send(QStringLiteral("Receipt"), QStringLiteral("9000000032"), QStringLiteral("during"));
        // The id of the row that send just queued.
        const qint64 during = db->lastInsertRowId();
        QTRY_COMPARE(server.lines.size(), 2); // claimed and on the wire
        const QString copy = home.home() + QStringLiteral("/copy.mdb");
        // The copy is made while that row is Sending; copyReplacing then puts it in place of the
        // open file.
        QVERIFY(db->copyTo(copy, home.config().databasePassword));
        QVERIFY(installation::copyReplacing(copy, db->path()));
        // The held answer is released and finished is still emitted.
        server.release();
        QTRY_COMPARE(done.size(), 2);

        auto replacement = Database::open(db->path(), home.config().databasePassword);
        QVERIFY(replacement);
        // Both the replacement and the replaced file still show the row as Sending with one
        // attempt: the late outcome was written to neither.
        for (Database* file : {replacement->get(), db.get()}) {
            const auto row = outbox::find(*file, during);
            QVERIFY(row);
            QCOMPARE(row->outcome, outbox::Outcome::Sending);
            QCOMPARE(row->attempts, 1);
        }
    }

    // Each row: the settings, one instalment, the days (from 13 Jan 2027) on which the
    // board is loaded, and what the tenant receives over those loads.
    void rentReminders_data() {
        // The state column is the schedule row's SMSSent value: in finalState, 1 follows a first
        // reminder, 2 a second and 3 an overdue notice.
        QTest::addColumn<QString>("reminder1");
        QTest::addColumn<QString>("reminder2");
        QTest::addColumn<bool>("smsOn");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<QList<int>>("loads");
        QTest::addColumn<QStringList>("received");
        QTest::addColumn<QString>("finalState");

        // The rent is due seven days after the base day, so with settings 7 and 5 the first
        // reminder falls at offset 0, the second at offset 2 and the overdue notice at offset 8.
        const QDate d20(2027, 1, 20);
        const QString r1 = QStringLiteral("Rent reminder 1"), r2 = QStringLiteral("Rent reminder 2"),
                      od = QStringLiteral("Overdue notice");
        // Two loads on the same day send the first reminder once.
        QTest::newRow("twice a day sends once") << "7"
                                                << "5" << true << "Yes"
                                                << "0" << d20 << QList<int>{0, 0} << QStringList{r1} << "1";
        QTest::newRow("7/5: the 13th and the 15th")
            << "7"
            << "5" << true << "Yes"
            << "0" << d20 << QList<int>{-1, 0, 1, 2, 3} << QStringList{r1, r2} << "2";
        // Starting at state 2, loads on offsets 7, 8 and 9 send only the notice at offset 8.
        QTest::newRow("then overdue the day after")
            << "7"
            << "5" << true << "Yes"
            << "2" << d20 << QList<int>{7, 8, 9} << QStringList{od} << "3";
        // Both settings are 5 and the rent is due five days ahead, so the one reminder sent counts
        // as the second and the state ends at 2.
        QTest::newRow("reminder1 = reminder2 sends one")
            << "5"
            << "5" << true << "Yes"
            << "0" << d20.addDays(-2) << QList<int>{0, 0} << QStringList{r2} << "2";
        // A row with Status No is never reminded.
        QTest::newRow("settled rows never") << "7"
                                            << "5" << true << "No"
                                            << "0" << d20 << QList<int>{0, 2, 8} << QStringList{} << "0";
        // The SMS switch does not stop reminders: one is still sent.
        QTest::newRow("SMS switch off still reminds")
            << "7"
            << "5" << false << "Yes"
            << "0" << d20 << QList<int>{0} << QStringList{r1} << "1";
        // Offset -2 is the day before the previous run; the first reminder missed at offset 0 is
        // sent at offset 1.
        QTest::newRow("missed first day made up next day")
            << "7"
            << "5" << true << "Yes"
            << "0" << d20 << QList<int>{-2, 1} << QStringList{r1} << "1";
        // Offset -1 precedes both reminder days; by offset 4 both have passed, and only the second
        // is sent.
        QTest::newRow("both days missed: one reminder")
            << "7"
            << "5" << true << "Yes"
            << "0" << d20 << QList<int>{-1, 4, 5} << QStringList{r2} << "2";
        // Runs at -1, 10 and 11 miss both reminders and the notice day; the notice alone is sent
        // at offset 10.
        QTest::newRow("reminders missed: the overdue notice")
            << "7"
            << "5" << true << "Yes"
            << "0" << d20 << QList<int>{-1, 10, 11} << QStringList{od} << "3";
        // The very first run knows of no day before it: only today's messages.
        QTest::newRow("first run ever: no earlier day made up")
            << "7"
            << "5" << true << "Yes"
            << "0" << d20 << QList<int>{1, 4, 10} << QStringList{} << "0";
        // A notice missed by more than kOverdueDays is dropped; the state stays 2.
        QTest::newRow("long overdue not chased")
            << "7"
            << "5" << true << "Yes"
            << "2" << d20 << QList<int>{7 + reminders::kOverdueDays + 1} << QStringList{} << "2";
        QTest::newRow("overdue sent once") << "7"
                                           << "5" << true << "Yes"
                                           << "3" << d20 << QList<int>{8, 9} << QStringList{} << "3";
        // With no first setting, only the second reminder at offset 2 is sent.
        QTest::newRow("empty first setting: second only")
            << ""
            << "5" << true << "Yes"
            << "0" << d20 << QList<int>{0, 1, 2} << QStringList{r2} << "2";
        // With no second setting, the first reminder goes at offset 0 and the notice at offset 8;
        // offsets 2, 6 and 7 send nothing.
        QTest::newRow("empty second setting: first, then overdue")
            << "7"
            << "" << true << "Yes"
            << "0" << d20 << QList<int>{0, 2, 6, 7, 8} << QStringList{r1, od} << "3";
        QTest::newRow("both settings empty: the overdue notice only")
            << ""
            << "" << true << "Yes"
            << "0" << d20 << QList<int>{0, 7, 8} << QStringList{od} << "3";
    }
    void rentReminders() {
        QFETCH(QString, reminder1);
        QFETCH(QString, reminder2);
        QFETCH(bool, smsOn);
        QFETCH(QString, status);
        QFETCH(QString, state);
        QFETCH(QDate, due);
        QFETCH(QList<int>, loads);
        QFETCH(QStringList, received);
        QFETCH(QString, finalState);

        LocalGateway server;
        SettingsCache settings = houseSettings(server.codeTemplate());
        settings.row.reminder1 = reminder1;
        settings.row.reminder2 = reminder2;
        settings.row.smsSend = smsOn ? QStringLiteral("Yes") : QStringLiteral("No");
        // The rent row to remind, with the row's due day, Status and SMSSent.
        QVERIFY(m_db->run(
            QStringLiteral("INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Type, Rent, DueDate, "
                           "Status, SMSSent) VALUES ('101 A', 'Asha Rao', '9845012345', 'Rent', '4500', "
                           "?1, ?2, ?3)"),
            {due, status, state}));
        // An advance row of the same tenancy is never reminded.
        QVERIFY(
            m_db->run(QStringLiteral(
                          "INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Type, Rent, DueDate, "
                          "Status) VALUES ('101 A', 'Asha Rao', '9845012345', 'Advance', '9000', ?1, 'Yes')"),
                      {due}));
        sms::Gateway gateway(sms::preparedTemplate(settings), access(), m_clock);
        Clock clock;
        for (int day : loads) {
            clock.setFixed(QDate(2027, 1, 13).addDays(day));
            // Each load runs with the day's clock and sends through the gateway; the test waits
            // for it to go idle before the next load.
            const reminders::Outcome out = reminders::run(*m_db, clock, settings, &gateway);
            QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
            QTRY_VERIFY(gateway.idle());
        }
        QCOMPARE(server.lines.size(), received.size());
        const auto sent = outbox::list(*m_db);
        QVERIFY(sent);
        QStringList purposes;
        // The outbox is newest first, so reading it backwards gives the purposes in the order
        // sent.
        for (auto it = sent->crbegin(); it != sent->crend(); ++it)
            purposes << it->purpose;
        QCOMPARE(purposes, received);
        // The row's final state shows which message was the last it received.
        QCOMPARE(*m_db->scalar(QStringLiteral("SELECT SMSSent FROM RepaymentSchedule WHERE Type = 'Rent'")),
                 finalState);
        for (int i = 0; i < server.lines.size(); ++i)
            QCOMPARE(server.value(i, QStringLiteral("msisdn")), QStringLiteral("919845012345"));
    }

    // Fixes both wordings: the upcoming form and the overdue form, with its "ignore if already
    // paid".
    void reminderTexts() {
        QCOMPARE(reminders::reminderText(QStringLiteral("Asha Rao"), QStringLiteral("4500"),
                                         QDate(2027, 1, 20), false),
                 QStringLiteral(
                     "Dear Asha Rao Your Rent of Rs. 4500 will be duw on 20/01/2027 Please pay in time to "
                     "avoid Late Payment Charges."));
        QCOMPARE(reminders::reminderText(QStringLiteral("Asha Rao"), QStringLiteral("4500"),
                                         QDate(2027, 1, 20), true),
                 QStringLiteral(
                     "Dear Asha Rao Your Rent of Rs. 4500 was duw on 20/01/2027 Please pay Immediately to "
                     "avoid Late Payment Charges, ignore if already paid."));
    }

    // The birthday ticker and the SMS wishes are switched separately; each row gives the ticker
    // result and text expected and the wishes sent on the first load.
    void birthdays_data() {
        QTest::addColumn<bool>("tickerOn");
        QTest::addColumn<bool>("smsOn");
        QTest::addColumn<int>("ticker");
        QTest::addColumn<QString>("tickerText");
        QTest::addColumn<int>("wishes");
        QTest::newRow("both on") << true << true << int(reminders::Ticker::Filled)
                                 << "Bina 9000000002 | Chitra 9000000003 | " << 2;
        QTest::newRow("SMS off: ticker only") << true << false << int(reminders::Ticker::Filled)
                                              << "Bina 9000000002 | Chitra 9000000003 | " << 0;
        QTest::newRow("ticker off: wishes only")
            << false << true << int(reminders::Ticker::AsDesigned) << "" << 2;
    }
    void birthdays() {
        QFETCH(bool, tickerOn);
        QFETCH(bool, smsOn);
        QFETCH(int, ticker);
        QFETCH(QString, tickerText);
        QFETCH(int, wishes);
        LocalGateway server;
        SettingsCache settings = houseSettings(server.codeTemplate());
        settings.row.birthdayReminder = tickerOn ? QStringLiteral("Yes") : QStringLiteral("No");
        settings.row.smsSend = smsOn ? QStringLiteral("Yes") : QStringLiteral("No");
        // Two birthdays on the base day and one on the day after.
        for (const char* row : {"'13', 'Jan', 'Chitra', '9000000003'", "'13', 'Jan', 'Bina', '9000000002'",
                                "'14', 'Jan', 'Anil', '9000000001'"})
            QVERIFY(m_db->run(
                QStringLiteral("INSERT INTO BDayDetails (BDay, BMonth, BdayName, BdayMobile, Wished, "
                               "RunToday) VALUES (%1, 'No', 'No')")
                    .arg(QLatin1String(row))));
        // All three are staying.
        for (const char* bed :
             {"' A', 'Chitra', '9000000003'", "' B', 'Bina', '9000000002'", "' C', 'Anil', '9000000001'"})
            QVERIFY(m_db->run(
                QStringLiteral("INSERT INTO RoomGraph (MasterRoomNo, RoomNo, StudentName, Mobile, Vacant) "
                               "VALUES ('101', %1, 'No')")
                    .arg(QLatin1String(bed))));
        sms::Gateway gateway(sms::preparedTemplate(settings), access(), m_clock);
        Clock clock;
        clock.setFixed(QDate(2027, 1, 13));
        // A second load the same day fills the ticker the same way but sends no wish again.
        for (int load = 0; load < 2; ++load) {
            const reminders::Outcome out = reminders::run(*m_db, clock, settings, &gateway);
            QCOMPARE(int(out.ticker), ticker);
            QCOMPARE(out.tickerText, tickerText);
            QCOMPARE(out.wishes, load == 0 ? wishes : 0);
        }
        QTRY_COMPARE(server.lines.size(), wishes);
        if (wishes)
            QCOMPARE(server.value(0, QStringLiteral("msg")),
                     QStringLiteral("Dear Bina Many Many Happy Returns of the day, Have Wonderful Year "
                                    "ahead... From Sunrise PG"));
        // The next day Anil's birthday; no one else wished again.
        clock.setFixed(QDate(2027, 1, 14));
        // The next day only the third tenant has a birthday: one wish when SMS is on.
        const reminders::Outcome next = reminders::run(*m_db, clock, settings, &gateway);
        QCOMPARE(next.wishes, wishes ? 1 : 0);
        if (tickerOn)
            QCOMPARE(next.tickerText, QStringLiteral("Anil 9000000001 | "));
        // A year on, Bina and Chitra are wished again.
        clock.setFixed(QDate(2028, 1, 13));
        QCOMPARE(reminders::run(*m_db, clock, settings, &gateway).wishes, wishes);
        // Two wishes on the first day, one the next and two a year later make 2 * 2 + 1 = 5 lines.
        QTRY_COMPARE(server.lines.size(), wishes ? 2 * wishes + 1 : 0);
    }

    // A form saved again adds a birthday row of its own; the tenant is still wished once a
    // day, and once a year while staying. A former tenant's row gives the one wish it has.
    void birthdayOncePerMobile() {
        LocalGateway server;
        const SettingsCache settings = houseSettings(server.codeTemplate());
        // Adds a row for the base day with Wished and RunToday still No.
        auto addBirthday = [this](const char* name, const char* mobile) {
            QVERIFY(m_db->run(
                QStringLiteral(
                    "INSERT INTO BDayDetails (BDay, BMonth, BdayName, BdayMobile, Wished, RunToday) "
                    "VALUES ('13', 'Jan', ?1, ?2, 'No', 'No')"),
                {QString::fromLatin1(name), QString::fromLatin1(mobile)}));
        };
        addBirthday("Asha Rao", "9000000001");
        // A duplicate row for the same mobile, as saving the form twice makes.
        addBirthday("Asha Rao", "9000000001");   // the form saved twice
        addBirthday("Ravi Kumar", "9000000002"); // left the house
        // Only the first tenant holds a bed; the other row is a former tenant's.
        QVERIFY(m_db->run(
            QStringLiteral("INSERT INTO RoomGraph (MasterRoomNo, RoomNo, StudentName, Mobile, Vacant) "
                           "VALUES ('101', ' A', 'Asha Rao', '9000000001', 'No')")));
        sms::Gateway gateway(sms::preparedTemplate(settings), access(), m_clock);
        Clock clock;
        auto wishesOn = [&](const QDate& day) {
            clock.setFixed(day);
            const reminders::Outcome out = reminders::run(*m_db, clock, settings, &gateway);
            [&] { QVERIFY2(out.error.isEmpty(), qPrintable(out.error)); }();
            return out.wishes;
        };
        // Two wishes: one for the two duplicate rows together, one for the former tenant.
        QCOMPARE(wishesOn(QDate(2027, 1, 13)), 2);
        QCOMPARE(wishesOn(QDate(2027, 1, 13)), 0);
        addBirthday("Asha Rao", "9000000001"); // and once more on the day itself
        // A row added later the same day for a mobile already wished sends nothing.
        QCOMPARE(wishesOn(QDate(2027, 1, 13)), 0);
        QCOMPARE(wishesOn(QDate(2027, 1, 14)), 0);
        // A year later only the tenant still staying is wished again.
        QCOMPARE(wishesOn(QDate(2028, 1, 13)), 1);
        QCOMPARE(wishesOn(QDate(2028, 1, 13)), 0);
        QTRY_VERIFY(gateway.idle());
        QStringList to;
        for (int i = 0; i < server.lines.size(); ++i)
            to << server.value(i, QStringLiteral("msisdn"));
        // The requests went to the first mobile, then the second, then the first again.
        QCOMPARE(to, (QStringList{QStringLiteral("919000000001"), QStringLiteral("919000000002"),
                                  QStringLiteral("919000000001")}));
        // Each row was wished: none waits for a wish.
        QCOMPARE(*m_db->scalar(QStringLiteral("SELECT group_concat(RunToday) FROM BDayDetails")),
                 QStringLiteral("Yes,Yes,Yes,Yes"));
    }

    // The desk's board and the day's command work off one file at once. Whichever of them
    // gets in between the other's steps, each due message goes once.
    void overlappingRunsSendOnce_data() {
        // The outer run reports progress values through its callback; the inner run starts when
        // the given value is reported, at the point named by the row.
        QTest::addColumn<int>("between");
        QTest::newRow("after the ticker") << 75;
        QTest::newRow("after the wishes") << 85;
        QTest::newRow("after the reminders") << 95;
    }
    void overlappingRunsSendOnce() {
        QFETCH(int, between);
        LocalGateway server;
        const SettingsCache settings = houseSettings(server.codeTemplate());
        // On 13 Jan 2027: the first reminder of the rent due on the 20th, the second of the one due on
        // the 18th, and a birthday.
        QVERIFY(m_db->run(
            QStringLiteral("INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Type, Rent, DueDate, "
                           "Status, SMSSent) VALUES "
                           "('101 A', 'Asha Rao', '9845012345', 'Rent', '4500', '2027-01-20', 'Yes', '0'), "
                           "('102 A', 'Bina Das', '9845054321', 'Rent', '5200', '2027-01-18', 'Yes', '1')")));
        QVERIFY(m_db->run(
            QStringLiteral("INSERT INTO BDayDetails (BDay, BMonth, BdayName, BdayMobile, Wished, RunToday) "
                           "VALUES ('13', 'Jan', 'Chitra', '9000000003', 'No', 'No')")));
        // A second connection, as the daily command would use.
        std::unique_ptr<Database> other = m_home.open();
        sms::Gateway gateway(sms::preparedTemplate(settings), access(), m_clock);
        reminders::Outcome inner;
        bool ran = false;
        // The inner run starts only once, at the chosen progress value, so it lands between two of
        // the outer run's steps.
        const reminders::Outcome outer = reminders::run(*m_db, m_clock, settings, &gateway, [&](int value) {
            if (value == between && !ran) {
                ran = true;
                inner = reminders::run(*other, m_clock, settings, &gateway);
            }
        });
        QVERIFY(ran);
        QVERIFY2(outer.error.isEmpty(), qPrintable(outer.error));
        QVERIFY2(inner.error.isEmpty(), qPrintable(inner.error));
        // Between them the two runs must queue exactly three messages: one wish, one first
        // reminder and one second reminder.
        QCOMPARE(outer.messages.size() + inner.messages.size(), 3);
        QCOMPARE(outer.wishes + inner.wishes, 1);
        QCOMPARE(outer.firstReminders + inner.firstReminders, 1);
        QCOMPARE(outer.secondReminders + inner.secondReminders, 1);
        QTRY_VERIFY(gateway.idle());
        QStringList to;
        for (int i = 0; i < server.lines.size(); ++i)
            to << server.value(i, QStringLiteral("msisdn"));
        // Which run sent which message depends on the interleaving, so the numbers are compared
        // sorted.
        to.sort();
        QCOMPARE(to, (QStringList{QStringLiteral("919000000003"), QStringLiteral("919845012345"),
                                  QStringLiteral("919845054321")}));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Outbox"))->toInt(), 3);
    }

    // A tenancy as the admission writes it (deposit 5000, rent 4500, reminders 7 and 5 days
    // ahead), the board's run just before the admission (none when invalid), then the runs,
    // receipts and settlement that follow, and what the tenant receives over them.
    void tenancyReminders_data() {
        QTest::addColumn<QDate>("written");
        QTest::addColumn<QDate>("joining");
        QTest::addColumn<QDate>("runBefore");
        QTest::addColumn<QList<Event>>("events");
        QTest::addColumn<QStringList>("received");

        const QDate jan10(2027, 1, 10), jan13(2027, 1, 13);
        // Joining on 10 Jan: deposit 5000 and 3255 for the 22 days left in January, both due that day.
        QTest::newRow("defaults 7 and 5") << jan10 << jan10 << jan10
                                          << QList<Event>{pay(8255), runOn(2027, 1, 10), runOn(2027, 1, 25),
                                                          runOn(2027, 1, 27), runOn(2027, 2, 2)}
                                          << gists({"will 01/02/2027", "will 01/02/2027", "was 01/02/2027"});
        // A tenancy starting today owes nothing due within these days, so nothing is sent.
        QTest::newRow("joining today")
            << jan13 << jan13 << jan13
            << QList<Event>{runOn(2027, 1, 13), runOn(2027, 1, 14), runOn(2027, 1, 15)} << QStringList{};
        QTest::newRow("joining today, first run ever")
            << jan13 << jan13 << QDate() << QList<Event>{runOn(2027, 1, 13), runOn(2027, 1, 14)}
            << QStringList{};
        QTest::newRow("joining in the past")
            << jan13 << QDate(2027, 1, 5) << jan13 << QList<Event>{runOn(2027, 1, 13), runOn(2027, 1, 14)}
            << QStringList{};
        QTest::newRow("joining in the past, days missed before")
            << jan13 << QDate(2027, 1, 5) << QDate(2026, 12, 30) << QList<Event>{runOn(2027, 1, 13)}
            << QStringList{};
        // The rent of 1 Feb is reminded on 25 and 27 Jan: a tenancy written after those days
        // starts with the next month's, even when the program was closed on them.
        for (int day : {28, 29, 30, 31})
            QTest::newRow(qPrintable(QStringLiteral("joining on the %1%2, closed since the 24th")
                                         .arg(day)
                                         .arg(day == 31 ? QStringLiteral("st") : QStringLiteral("th"))))
                << QDate(2027, 1, day) << QDate(2027, 1, day) << QDate(2027, 1, 24)
                << QList<Event>{runOn(2027, 1, day), runOn(2027, 2, 2), runOn(2027, 2, 22),
                                runOn(2027, 2, 24)}
                << gists({"will 01/03/2027", "will 01/03/2027"});
        // The first reminder's day came before the tenancy, so the second is not sent on its own.
        QTest::newRow("joining on the 26th: no second reminder without the first")
            << QDate(2027, 1, 26) << QDate(2027, 1, 26) << QDate(2027, 1, 26)
            << QList<Event>{runOn(2027, 1, 26), runOn(2027, 1, 27), runOn(2027, 2, 2)} << QStringList{};
        // The run on the 26th makes up the first reminder missed on the 25th, and the second goes
        // on the 27th.
        QTest::newRow("a day skipped")
            << jan10 << jan10 << jan10
            << QList<Event>{pay(8255), runOn(2027, 1, 24), runOn(2027, 1, 26), runOn(2027, 1, 27)}
            << gists({"will 01/02/2027", "will 01/02/2027"});
        // Both reminders and the due day are missed; the run after them sends only the overdue
        // notice.
        QTest::newRow("reminder days and due day skipped")
            << jan10 << jan10 << jan10
            << QList<Event>{pay(8255), runOn(2027, 1, 24), runOn(2027, 2, 3), runOn(2027, 2, 4)}
            << gists({"was 01/02/2027"});
        QTest::newRow("skipped too long: not chased")
            << jan10 << jan10 << jan10 << QList<Event>{pay(8255), runOn(2027, 1, 24), runOn(2027, 2, 12)}
            << QStringList{};
        // 8255 at joining and 4500 for February cover everything up to 1 Feb, not 1 Mar.
        QTest::newRow("paid") << jan10 << jan10 << jan10
                              << QList<Event>{pay(8255),          pay(4500),         runOn(2027, 1, 25),
                                              runOn(2027, 1, 27), runOn(2027, 2, 2), runOn(2027, 2, 22),
                                              runOn(2027, 2, 24)}
                              << gists({"will 01/03/2027", "will 01/03/2027"});
        QTest::newRow("part paid") << jan10 << jan10 << jan10
                                   << QList<Event>{pay(8255), pay(4499), runOn(2027, 1, 25),
                                                   runOn(2027, 1, 27), runOn(2027, 2, 2)}
                                   << gists({"will 01/02/2027", "will 01/02/2027", "was 01/02/2027"});
        // 4500 paid after the first reminder covers February, so the second reminder and the
        // notice are not sent.
        QTest::newRow("paid by a later receipt")
            << jan10 << jan10 << jan10
            << QList<Event>{pay(8255), runOn(2027, 1, 25), pay(4500), runOn(2027, 1, 27), runOn(2027, 2, 2)}
            << gists({"will 01/02/2027"});
        // 7755 is the January rent and February's, but the deposit comes first: February is not covered.
        QTest::newRow("oldest first: deposit unpaid")
            << jan10 << jan10 << jan10
            << QList<Event>{pay(3255), pay(4500), runOn(2027, 1, 25), runOn(2027, 1, 27)}
            << gists({"will 01/02/2027", "will 01/02/2027"});
        // After settlement the tenant receives nothing more.
        QTest::newRow("settled tenant")
            << jan10 << jan10 << jan10
            << QList<Event>{runOn(2027, 1, 25), settle(), runOn(2027, 1, 27), runOn(2027, 2, 2)}
            << gists({"will 01/02/2027"});
        // Saving the form again writes the schedule again: what was sent stays sent.
        QTest::newRow("form saved after the day's run")
            << jan10 << jan10 << jan10
            << QList<Event>{pay(8255),          runOn(2027, 1, 25), editOn(2027, 1, 25),
                            runOn(2027, 1, 25), runOn(2027, 1, 27), runOn(2027, 2, 2)}
            << gists({"will 01/02/2027", "will 01/02/2027", "was 01/02/2027"});
        QTest::newRow("form saved on the second reminder's day")
            << jan10 << jan10 << jan10
            << QList<Event>{pay(8255), runOn(2027, 1, 25), editOn(2027, 1, 27), runOn(2027, 1, 27),
                            runOn(2027, 2, 2)}
            << gists({"will 01/02/2027", "will 01/02/2027", "was 01/02/2027"});
        QTest::newRow("form saved before any reminder")
            << jan10 << jan10 << jan10
            << QList<Event>{pay(8255), editOn(2027, 1, 20), runOn(2027, 1, 25), runOn(2027, 1, 27)}
            << gists({"will 01/02/2027", "will 01/02/2027"});
    }
    void tenancyReminders() {
        QFETCH(QDate, written);
        QFETCH(QDate, joining);
        QFETCH(QDate, runBefore);
        QFETCH(QList<Event>, events);
        QFETCH(QStringList, received);

        LocalGateway server;
        const SettingsCache settings = houseSettings(server.codeTemplate());
        sms::Gateway gateway(sms::preparedTemplate(settings), access(), m_clock);
        Clock clock;
        // Each run's messages must equal the sum of its reminders and notices: the wish count does
        // not enter this tenancy.
        auto runOnDay = [&](const QDate& day) {
            clock.setFixed(day);
            const reminders::Outcome out = reminders::run(*m_db, clock, settings, &gateway);
            QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
            QCOMPARE(out.messages.size(), out.firstReminders + out.secondReminders + out.overdueNotices);
        };
        // An invalid runBefore stands for no earlier run at all.
        if (runBefore.isValid())
            runOnDay(runBefore);
        // As the admission writes it, on saving and on every save of the form after.
        const auto writeSchedule = [&](const QDate& on) {
            Transaction tx(*m_db);
            QVERIFY(schedule::write(
                *m_db, QStringLiteral("101 A"), QStringLiteral("Asha Rao"), QStringLiteral("9845012345"),
                QString(), schedule::draft(on, joining, QStringLiteral("5000"), QStringLiteral("4500")), on));
            QVERIFY(tx.commit());
        };
        writeSchedule(written);
        int receipt = 0;
        for (const Event& e : events) {
            if (e.kind == Event::Edit) {
                writeSchedule(e.day);
            } else if (e.kind == Event::Run) {
                runOnDay(e.day);
            } else if (e.kind == Event::Pay) {
                ++receipt;
                QVERIFY(m_db->run(
                    QStringLiteral(
                        "INSERT INTO Reciepts (Type, SerialNumber, SerialNo, RoomNo, Amount, Active) "
                        "VALUES ('Rent', ?1, 'RR ' || ?1, '101 A', ?2, 'Yes')"),
                    {receipt, QString::number(e.rupees)}));
            } else {
                QVERIFY(m_db->run(
                    QStringLiteral("UPDATE RepaymentSchedule SET Status = 'No' WHERE RoomNo = '101 A'")));
                QVERIFY(
                    m_db->run(QStringLiteral("UPDATE Reciepts SET Active = 'No' WHERE RoomNo = '101 A'")));
            }
            // Waits until everything sent so far has been stored before the next event.
            QTRY_VERIFY(gateway.idle());
        }
        QStringList got;
        for (int i = 0; i < server.lines.size(); ++i) {
            QCOMPARE(server.value(i, QStringLiteral("msisdn")), QStringLiteral("919845012345"));
            got << gist(server.value(i, QStringLiteral("msg")));
        }
        QCOMPARE(got, received);
        // The outbox holds exactly the messages received, so no row was queued for a message that
        // never went.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Outbox"))->toInt(), received.size());
    }

    // An empty outbox and no birthdays: the ticker is emptied and no message is queued.
    void noBirthdayEmptiesTicker() {
        const reminders::Outcome out = reminders::run(*m_db, m_clock, houseSettings(QString()));
        QCOMPARE(out.ticker, reminders::Ticker::Emptied);
        QVERIFY(out.tickerText.isEmpty());
        QVERIFY(out.messages.isEmpty());
    }
};

// QTEST_GUILESS_MAIN gives an event loop without a widget application, which is enough for these
// tests.
QTEST_GUILESS_MAIN(TestSms)
#include "tst_sms.moc"
