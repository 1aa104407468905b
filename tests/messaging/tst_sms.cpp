#include "../support/TempHome.h"
#include "messaging/LocalGateway.h"

#include "core/Clock.h"
#include "core/HouseSettings.h"
#include "messaging/Outbox.h"
#include "messaging/Reminders.h"
#include "messaging/SmsGateway.h"
#include "messaging/SmsTemplate.h"

#include <QLocale>
#include <QtTest>

using namespace dorudi;

namespace {

const QString kSecret = QStringLiteral("Pa55word");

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

QString dumpOutbox(Database& db) {
    Statement st = db.prepare(QStringLiteral("SELECT * FROM Outbox"));
    QString all;
    while (st.next())
        for (int c = 0; c < st.columnCount(); ++c)
            all += st.text(c) + QLatin1Char('|');
    return all;
}

} // namespace

class TestSms : public QObject {
    Q_OBJECT

    TempHome m_home;
    std::unique_ptr<Database> m_db;
    Clock m_clock;

    sms::Gateway::DatabaseAccess access() { return [this] { return m_db.get(); }; }
    QByteArray key() const { return m_home.config().databasePassword; }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        m_db = m_home.open();
        m_clock.setFixed(QDate(2027, 1, 13));
    }
    void init() {
        for (const char* t : {"Outbox", "RepaymentSchedule", "BDayDetails"})
            QVERIFY(m_db->run(QStringLiteral("DELETE FROM ") + QLatin1String(t)));
    }

    void textArrivesWhole_data() {
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("msisdn");
        QTest::newRow("ampersands") << "9876543210" << "Room no 101 A & Date of Joining is 1/1/27, Rs. 5000 & more"
                                    << "919876543210";
        QTest::newRow("leading zero") << "09876543210" << "Thank U." << "9109876543210";
        QTest::newRow("non-ASCII and reserved") << "9876543210" << QStringLiteral("नमस्ते ₹ 100% = #1 +/?") << "919876543210";
        // A number stored by another way than the screens: still one value, it replaces nothing.
        QTest::newRow("parameters in the mobile") << "9845010000&sid=EVIL&msg=INJECTED#" << "Thank U."
                                                  << "919845010000&sid=EVIL&msg=INJECTED#";
        QTest::newRow("placeholder in the mobile") << "98(MSG)45" << "Thank U." << "9198(MSG)45";
    }
    void textArrivesWhole() {
        QFETCH(QString, mobile);
        QFETCH(QString, text);
        QFETCH(QString, msisdn);
        LocalGateway server;
        sms::Gateway gateway(sms::preparedTemplate(houseSettings(server.codeTemplate())), access(), key(), m_clock);
        gateway.send(QStringLiteral("Receipt"), mobile, text);
        QTRY_COMPARE(server.lines.size(), 1);
        QVERIFY(server.lines[0].startsWith(QLatin1String("GET /send?user=house&password=Pa55word&msisdn=")));
        QCOMPARE(server.value(0, QStringLiteral("msisdn")), msisdn);
        QCOMPARE(server.value(0, QStringLiteral("msg")), text);
        QCOMPARE(server.value(0, QStringLiteral("sid")), QStringLiteral("SUNPG"));
        QCOMPARE(server.value(0, QStringLiteral("fl")), QStringLiteral("0"));
        QTRY_COMPARE(gateway.inFlight(), 0);
        const auto sent = outbox::list(*m_db);
        QVERIFY(sent);
        QCOMPARE(sent->size(), 1);
        QCOMPARE(sent->at(0).outcome, outbox::Outcome::Sent);
        QCOMPARE(sent->at(0).detail, QStringLiteral("HTTP 200"));
        QCOMPARE(sent->at(0).recipient, mobile);
        QCOMPARE(sent->at(0).body, text);
    }

    // The account values go as typed when the screen's characters are used, and any
    // other character is encoded rather than let loose in the address.
    void accountValuesStayValues() {
        LocalGateway server;
        SettingsCache settings = houseSettings(server.codeTemplate());
        settings.row.smsUserId = QStringLiteral("house/desk");
        settings.row.smsPassword = QStringLiteral("Pa55&fl=9");
        sms::Gateway gateway(sms::preparedTemplate(settings), access(), key(), m_clock);
        gateway.send(QStringLiteral("Receipt"), QStringLiteral("9876543210"), QStringLiteral("Thank U."));
        QTRY_COMPARE(server.lines.size(), 1);
        QVERIFY2(server.lines[0].startsWith(QLatin1String("GET /send?user=house/desk&password=Pa55%26fl%3D9&")),
                 qPrintable(server.lines[0]));
        QCOMPARE(server.value(0, QStringLiteral("password")), QStringLiteral("Pa55&fl=9"));
        QCOMPARE(server.query(0).allQueryItemValues(QStringLiteral("fl")), QStringList{QStringLiteral("0")});
        QTRY_COMPARE(gateway.inFlight(), 0);
    }

    // An address past the cap never goes out: the outbox says why.
    void overlongAddressIsRefused() {
        LocalGateway server;
        sms::Gateway gateway(sms::preparedTemplate(houseSettings(server.codeTemplate())), access(), key(), m_clock);
        QSignalSpy done(&gateway, &sms::Gateway::finished);
        gateway.send(QStringLiteral("Welcome"), QStringLiteral("9876543210"), QString(4500, QLatin1Char(' ')));
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done[0][1].toBool(), false);
        const auto tried = outbox::list(*m_db);
        QVERIFY(tried);
        QCOMPARE(tried->size(), 1);
        QCOMPARE(tried->at(0).outcome, outbox::Outcome::Failed);
        QVERIFY2(tried->at(0).detail.startsWith(QStringLiteral("The SMS gateway address would be 13")),
                 qPrintable(tried->at(0).detail));
        QVERIFY2(tried->at(0).detail.contains(QStringLiteral("at most 8000")), qPrintable(tried->at(0).detail));
        // A short one right after it still goes.
        gateway.send(QStringLiteral("Receipt"), QStringLiteral("9876543210"), QStringLiteral("Thank U."));
        QTRY_COMPARE(server.lines.size(), 1);
        QCOMPARE(server.value(0, QStringLiteral("msg")), QStringLiteral("Thank U."));
        QTRY_COMPARE(gateway.inFlight(), 0);
    }

    void burstArrivesCompletely() {
        LocalGateway server;
        sms::Gateway gateway(sms::preparedTemplate(houseSettings(server.codeTemplate())), access(), key(), m_clock);
        const int n = 60;
        for (int i = 0; i < n; ++i)
            gateway.send(QStringLiteral("Test"), QStringLiteral("98450%1").arg(i, 5, 10, QLatin1Char('0')),
                         QStringLiteral("message %1").arg(i));
        QTRY_COMPARE_WITH_TIMEOUT(server.lines.size(), n, 20000);
        QTRY_COMPARE(gateway.inFlight(), 0);
        QSet<QString> texts;
        for (int i = 0; i < n; ++i)
            texts.insert(server.value(i, QStringLiteral("msg")));
        QCOMPARE(texts.size(), n);
        QVERIFY(texts.contains(QStringLiteral("message 0")) && texts.contains(QStringLiteral("message 59")));
        const auto sent = outbox::list(*m_db, {outbox::Outcome::Sent, 1000});
        QVERIFY(sent);
        QCOMPARE(sent->size(), n);
    }

    // Failures are recorded with their kind; the gateway's address and password never are.
    void outboxRecordsOutcomes() {
        LocalGateway server;
        server.status = 500;
        const SettingsCache settings = houseSettings(server.codeTemplate());
        sms::Gateway refused(sms::preparedTemplate(settings), access(), key(), m_clock);
        sms::Gateway answering(sms::preparedTemplate(settings), access(), key(), m_clock);
        sms::Gateway unset(QString(), access(), key(), m_clock);
        QSignalSpy done(&answering, &sms::Gateway::finished);
        answering.send(QStringLiteral("Receipt"), QStringLiteral("9000000001"), QStringLiteral("one"));
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done[0][1].toBool(), false);
        unset.send(QStringLiteral("Receipt"), QStringLiteral("9000000002"), QStringLiteral("two"));
        {
            // A port nobody listens on.
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
            const quint16 port = gone.serverPort();
            gone.close();
            SettingsCache s = settings;
            s.row.smsCode.replace(QString::number(server.port()), QString::number(port));
            sms::Gateway down(sms::preparedTemplate(s), access(), key(), m_clock);
            down.send(QStringLiteral("Receipt"), QStringLiteral("9000000003"), QStringLiteral("three"));
            QTRY_COMPARE(down.inFlight(), 0);
        }
        const auto all = outbox::list(*m_db);
        QVERIFY(all);
        QCOMPARE(all->size(), 3);
        // Newest first.
        QCOMPARE(all->at(0).body, QStringLiteral("three"));
        QCOMPARE(all->at(0).outcome, outbox::Outcome::Failed);
        QCOMPARE(all->at(0).detail, QStringLiteral("ConnectionRefusedError"));
        QCOMPARE(all->at(1).detail, QStringLiteral("No SMS gateway is set"));
        QCOMPARE(all->at(2).detail, QStringLiteral("HTTP 500"));
        QCOMPARE(all->at(2).attempts, 1);
        const QString stored = dumpOutbox(*m_db);
        QVERIFY(!stored.contains(kSecret));
        QVERIFY(!stored.contains(QLatin1String("127.0.0.1")));

        // Sending again counts the attempt and records the new outcome.
        server.status = 200;
        QVERIFY(answering.sendAgain(all->at(2).id));
        QTRY_COMPARE(done.size(), 2);
        const auto again = outbox::find(*m_db, all->at(2).id);
        QVERIFY(again);
        QCOMPARE(again->outcome, outbox::Outcome::Sent);
        QCOMPARE(again->attempts, 2);
        const auto failed = outbox::list(*m_db, {outbox::Outcome::Failed, 10});
        QVERIFY(failed);
        QCOMPARE(failed->size(), 2);
    }

    // The outcomes are written by a connection of the gateway's own (this connection's
    // data_version moves only when another commits), and each is in the table by the
    // time it is reported.
    void outcomeStoredBeforeFinished() {
        LocalGateway server;
        const QString versionBefore = *m_db->scalar(QStringLiteral("PRAGMA data_version"));
        QStringList seen;
        sms::Gateway gateway(sms::preparedTemplate(houseSettings(server.codeTemplate())), access(), key(), m_clock);
        connect(&gateway, &sms::Gateway::finished, this, [&](qint64 id, bool sent, const QString& detail) {
            const auto row = outbox::find(*m_db, id);
            const bool byAnother = *m_db->scalar(QStringLiteral("PRAGMA data_version")) != versionBefore;
            seen << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(sent)
                        .arg(detail, row && row->outcome == outbox::Outcome::Sent ? QStringLiteral("Sent") : QStringLiteral("-"))
                        .arg(row ? row->detail : row.error())
                        .arg(byAnother);
        });
        for (int i = 0; i < 3; ++i)
            gateway.send(QStringLiteral("Receipt"), QStringLiteral("900000001%1").arg(i), QStringLiteral("hello"));
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(seen, QStringList(3, QStringLiteral("1 HTTP 200 Sent HTTP 200 1")));
        QCOMPARE(gateway.inFlight(), 0);
    }

    // What has ended when the gateway goes is stored before it is gone.
    void destructionStoresWhatEnded() {
        {
            sms::Gateway unset(QString(), access(), key(), m_clock);
            for (int i = 0; i < 3; ++i)
                unset.send(QStringLiteral("Receipt"), QStringLiteral("900000002%1").arg(i), QStringLiteral("ended"));
            QCOMPARE(unset.inFlight(), 3);
            // No event loop has run: nothing is written yet.
            const auto queued = outbox::list(*m_db, {outbox::Outcome::Queued, 10});
            QVERIFY(queued);
            QCOMPARE(queued->size(), 3);
        }
        auto all = outbox::list(*m_db);
        QVERIFY(all);
        QCOMPARE(all->size(), 3);
        for (const outbox::Entry& e : *all) {
            QCOMPARE(e.outcome, outbox::Outcome::Failed);
            QCOMPARE(e.detail, QStringLiteral("No SMS gateway is set"));
            QCOMPARE(e.attempts, 1);
        }
    }

    // A file put in the place of the open one, as a restore does, takes no outcome of a
    // message sent before; nor does the file it replaced, which is no longer the house's.
    void replacedFileTakesNoOutcome() {
        TempHome home;
        std::unique_ptr<Database> db = home.open();
        sms::Gateway unset(QString(), [&db] { return db.get(); }, home.config().databasePassword, m_clock);
        QSignalSpy done(&unset, &sms::Gateway::finished);
        unset.send(QStringLiteral("Receipt"), QStringLiteral("9000000031"), QStringLiteral("before"));
        QTRY_COMPARE(done.size(), 1); // stored: the gateway's connection is open on the file
        unset.send(QStringLiteral("Receipt"), QStringLiteral("9000000032"), QStringLiteral("during"));
        const qint64 during = db->lastInsertRowId();
        const QString copy = home.home() + QStringLiteral("/copy.mdb");
        QVERIFY(db->copyTo(copy, home.config().databasePassword));
        QVERIFY(installation::copyReplacing(copy, db->path()));
        QTRY_COMPARE(done.size(), 2);

        auto replacement = Database::open(db->path(), home.config().databasePassword);
        QVERIFY(replacement);
        for (Database* file : {replacement->get(), db.get()}) {
            const auto row = outbox::find(*file, during);
            QVERIFY(row);
            QCOMPARE(row->outcome, outbox::Outcome::Queued);
            QCOMPARE(row->attempts, 0);
        }
    }

    // Each row: the settings, one instalment, the days (from 13 Jan 2027) on which the
    // board is loaded, and what the tenant receives over those loads.
    void rentReminders_data() {
        QTest::addColumn<QString>("reminder1");
        QTest::addColumn<QString>("reminder2");
        QTest::addColumn<bool>("smsOn");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<QList<int>>("loads");
        QTest::addColumn<QStringList>("received");
        QTest::addColumn<QString>("finalState");

        const QDate d20(2027, 1, 20);
        const QString r1 = QStringLiteral("Rent reminder 1"), r2 = QStringLiteral("Rent reminder 2"),
                      od = QStringLiteral("Overdue notice");
        QTest::newRow("twice a day sends once") << "7" << "5" << true << "Yes" << "0" << d20 << QList<int>{0, 0}
                                                << QStringList{r1} << "1";
        QTest::newRow("7/5: the 13th and the 15th") << "7" << "5" << true << "Yes" << "0" << d20
                                                    << QList<int>{-1, 0, 1, 2, 3} << QStringList{r1, r2} << "2";
        QTest::newRow("then overdue the day after") << "7" << "5" << true << "Yes" << "2" << d20
                                                    << QList<int>{7, 8, 9} << QStringList{od} << "3";
        QTest::newRow("reminder1 = reminder2 sends one") << "5" << "5" << true << "Yes" << "0" << d20.addDays(-2)
                                                         << QList<int>{0, 0} << QStringList{r2} << "2";
        QTest::newRow("settled rows never") << "7" << "5" << true << "No" << "0" << d20
                                            << QList<int>{0, 2, 8} << QStringList{} << "0";
        QTest::newRow("SMS switch off still reminds") << "7" << "5" << false << "Yes" << "0" << d20 << QList<int>{0}
                                                      << QStringList{r1} << "1";
        QTest::newRow("missed first day made up next day") << "7" << "5" << true << "Yes" << "0" << d20
                                                           << QList<int>{1} << QStringList{r1} << "1";
        QTest::newRow("both days missed: one reminder") << "7" << "5" << true << "Yes" << "0" << d20
                                                        << QList<int>{4, 5} << QStringList{r2} << "2";
        QTest::newRow("reminders missed: the overdue notice") << "7" << "5" << true << "Yes" << "0" << d20
                                                              << QList<int>{10, 11} << QStringList{od} << "3";
        QTest::newRow("long overdue not chased") << "7" << "5" << true << "Yes" << "2" << d20
                                                 << QList<int>{7 + reminders::kOverdueDays + 1} << QStringList{} << "2";
        QTest::newRow("overdue sent once") << "7" << "5" << true << "Yes" << "3" << d20 << QList<int>{8, 9}
                                           << QStringList{} << "3";
        QTest::newRow("empty first setting: second only") << "" << "5" << true << "Yes" << "0" << d20
                                                          << QList<int>{0, 1, 2} << QStringList{r2} << "2";
        QTest::newRow("empty second setting: first, then overdue") << "7" << "" << true << "Yes" << "0" << d20
                                                                   << QList<int>{0, 2, 6, 7, 8} << QStringList{r1, od}
                                                                   << "3";
        QTest::newRow("both settings empty: the overdue notice only") << "" << "" << true << "Yes" << "0" << d20
                                                                      << QList<int>{0, 7, 8} << QStringList{od} << "3";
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
        QVERIFY(m_db->run(QStringLiteral("INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Type, Rent, DueDate, "
                                         "Status, SMSSent) VALUES ('101 A', 'Asha Rao', '9845012345', 'Rent', '4500', "
                                         "?1, ?2, ?3)"),
                          {due, status, state}));
        // An advance row of the same tenancy is never reminded.
        QVERIFY(m_db->run(QStringLiteral("INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Type, Rent, DueDate, "
                                         "Status) VALUES ('101 A', 'Asha Rao', '9845012345', 'Advance', '9000', ?1, 'Yes')"),
                          {due}));
        sms::Gateway gateway(sms::preparedTemplate(settings), access(), key(), m_clock);
        Clock clock;
        for (int day : loads) {
            clock.setFixed(QDate(2027, 1, 13).addDays(day));
            const reminders::Outcome out = reminders::run(*m_db, clock, settings, &gateway);
            QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
            QTRY_COMPARE(gateway.inFlight(), 0);
        }
        QCOMPARE(server.lines.size(), received.size());
        const auto sent = outbox::list(*m_db);
        QVERIFY(sent);
        QStringList purposes;
        for (auto it = sent->crbegin(); it != sent->crend(); ++it)
            purposes << it->purpose;
        QCOMPARE(purposes, received);
        QCOMPARE(*m_db->scalar(QStringLiteral("SELECT SMSSent FROM RepaymentSchedule WHERE Type = 'Rent'")), finalState);
        for (int i = 0; i < server.lines.size(); ++i)
            QCOMPARE(server.value(i, QStringLiteral("msisdn")), QStringLiteral("919845012345"));
    }

    void reminderTexts() {
        QCOMPARE(reminders::reminderText(QStringLiteral("Asha Rao"), QStringLiteral("4500"), QDate(2027, 1, 20), false),
                 QStringLiteral("Dear Asha Rao Your Rent of Rs. 4500 will be duw on 20/01/2027 Please pay in time to "
                                "avoid Late Payment Charges."));
        QCOMPARE(reminders::reminderText(QStringLiteral("Asha Rao"), QStringLiteral("4500"), QDate(2027, 1, 20), true),
                 QStringLiteral("Dear Asha Rao Your Rent of Rs. 4500 was duw on 20/01/2027 Please pay Immediately to "
                                "avoid Late Payment Charges, ignore if already paid."));
    }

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
        QTest::newRow("ticker off: wishes only") << false << true << int(reminders::Ticker::AsDesigned) << "" << 2;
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
        for (const char* row : {"'13', 'Jan', 'Chitra', '9000000003'", "'13', 'Jan', 'Bina', '9000000002'",
                                "'14', 'Jan', 'Anil', '9000000001'"})
            QVERIFY(m_db->run(QStringLiteral("INSERT INTO BDayDetails (BDay, BMonth, BdayName, BdayMobile, Wished, "
                                             "RunToday) VALUES (%1, 'No', 'No')")
                                  .arg(QLatin1String(row))));
        sms::Gateway gateway(sms::preparedTemplate(settings), access(), key(), m_clock);
        Clock clock;
        clock.setFixed(QDate(2027, 1, 13));
        for (int load = 0; load < 2; ++load) {
            const reminders::Outcome out = reminders::run(*m_db, clock, settings, &gateway);
            QCOMPARE(int(out.ticker), ticker);
            QCOMPARE(out.tickerText, tickerText);
            QCOMPARE(out.wishes, load == 0 ? wishes : 0);
        }
        QTRY_COMPARE(server.lines.size(), wishes);
        if (wishes)
            QCOMPARE(server.value(0, QStringLiteral("msg")),
                     QStringLiteral("Dear Bina Many Many Happy Returns of the day, Have Wonderful Year ahead... From Sunrise PG"));
        // The next day Anil's birthday; no one else wished again.
        clock.setFixed(QDate(2027, 1, 14));
        const reminders::Outcome next = reminders::run(*m_db, clock, settings, &gateway);
        QCOMPARE(next.wishes, wishes ? 1 : 0);
        if (tickerOn)
            QCOMPARE(next.tickerText, QStringLiteral("Anil 9000000001 | "));
        // A year on, Bina and Chitra are wished again.
        clock.setFixed(QDate(2028, 1, 13));
        QCOMPARE(reminders::run(*m_db, clock, settings, &gateway).wishes, wishes);
        QTRY_COMPARE(server.lines.size(), wishes ? 2 * wishes + 1 : 0);
    }

    void noBirthdayEmptiesTicker() {
        const reminders::Outcome out = reminders::run(*m_db, m_clock, houseSettings(QString()));
        QCOMPARE(out.ticker, reminders::Ticker::Emptied);
        QVERIFY(out.tickerText.isEmpty());
        QVERIFY(out.messages.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSms)
#include "tst_sms.moc"
