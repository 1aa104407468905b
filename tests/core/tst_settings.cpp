/*
 * Exercises the house-settings core without a window: saving and reloading the PGDetails row in a
 * temporary home, checking mobiles and UPI IDs, reading notice periods, day counts and stored
 * dates, checking SMS templates and filling their placeholders, and deciding on the owner's report
 * and its countdown. Each database test opens a fresh TempHome, so rows from one test never reach
 * another. Each slot ending in _data gives rows to the slot of the same name without it, and
 * QtTest runs that slot once per row. The column helper reads one column of the settings row as
 * text and marks Null and an absent row, so both can be compared as plain strings.
 */
#include "core/HouseSettings.h"
#include "core/OwnerReportCountdown.h"
#include "core/SmsTemplateText.h"
#include "messaging/SmsTemplate.h"
#include "support/TempHome.h"

#include <QtTest>

using namespace dorudi;

namespace {
// Reads the named column of the first row only. Null becomes "<null>" and an empty table becomes
// "<no row>", so one QCOMPARE can tell a missing value from an empty text.
QString column(Database& db, const char* name) {
    // The name goes into the query between double quotes, so it must be a plain column name taken
    // from the test itself.
    Statement st = db.prepare(QStringLiteral("SELECT \"%1\" FROM PGDetails").arg(QString::fromLatin1(name)));
    // isNull is asked by name while text reads index 0; both mean the same column, because the
    // query selects only that one.
    return st.next() ? (st.isNull(QString::fromLatin1(name)) ? QStringLiteral("<null>") : st.text(0))
                     : QStringLiteral("<no row>");
}
} // namespace

// QtTest runs these private slots in the order they are declared.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void firstSaveWritesTheDefaults();
    void laterSaveChangesTheRowAndStampsIt();
    void managersMobilesMustBePhoneNumbers();
    void savingWithSmsOffKeepsTheGatewayAccount();
    void unreadableValuesKeepTheFreshScreen();
    void noticePeriod_data();
    void noticePeriod();
    void cacheIsEmptyWithoutAHouseName_data();
    void cacheIsEmptyWithoutAHouseName();
    void templateCheckOrder_data();
    void templateCheckOrder();
    void placeholderReplacement_data();
    void placeholderReplacement();
    void ownerReportDecision_data();
    void ownerReportDecision();
    void countdownWarnsOnceAndStopsAfterTwoCycles();
    void signatureClosesTheLetters();
    void clockDigitsAndStoredDates();
};

// Starts from loadForEditing on an empty database, so the edit holds the fresh-screen defaults.
// Only the name and the mail account are set, and the save must report a new row.
void TestSettings::firstSaveWritesTheDefaults() {
    TempHome h;
    auto db = h.open();
    auto edit = settings::loadForEditing(*db);
    QVERIFY(edit.ok());
    edit->pgName = QStringLiteral("Shanti PG");
    // The account is set here, yet the table below checks PGEmail: a first save stores the account
    // address as the house mail too.
    edit->pgUsername = QStringLiteral("desk@example.com");
    // Saving with SmsSwitch::No is why SMSSend ends as "No" and SMSCode stays Null in the table
    // below.
    QCOMPARE(*settings::save(*db, *edit, settings::SmsSwitch::No, QDate(2026, 12, 13)),
             settings::Saved::NewRow);
    // Pairs of column and expected text. "<null>" marks a column this save leaves Null, such as
    // UpdateCheckon, which only a later save of a changed row stamps.
    const std::pair<const char*, const char*> expected[] = {
        {"SentEmailDuration", "1"}, {"intimationdays", "30"}, {"reminder1", "7"},
        {"reminder2", "5"},         {"DefaultStay", "11"},    {"VacantShowDays", "15"},
        {"PGSMTP", "SMTP"},         {"PGsmtpport", "25"},     {"PGPOP", "POp"},
        {"PGpopport", "110"},       {"EmailSent", "No"},      {"UpdateCheckon", "<null>"},
        {"SMSSend", "No"},          {"StartFormNo", "0"},     {"PGEmail", "desk@example.com"},
        {"SMSCode", "<null>"}, // the sample template is not stored while SMS is off
    };
    for (const auto& [name, value] : expected)
        QCOMPARE(column(*db, name), QString::fromLatin1(value));
    // Exactly one row after the first save.
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM PGDetails"))->toInt(), 1);
}

// A mobile that is not a phone number stops the save with its name; the stored row stays.
void TestSettings::managersMobilesMustBePhoneNumbers() {
    TempHome h;
    auto db = h.open();
    HouseSettings s = HouseSettings::defaults();
    s.pgName = QStringLiteral("Shanti PG");
    // The plus makes the owner's mobile the first bad one, even though the account mobile is well
    // formed.
    s.ownerMobile = QStringLiteral("+919845012345");
    s.accountMobile = QStringLiteral("9845012346");
    // A "+" would reach the gateway behind its "91" as "91%2B91...".
    QCOMPARE(settings::firstBadMobile(s)->control, QStringLiteral("TxtOwnerMobile"));
    QCOMPARE(
        settings::firstBadMobile(s)->message,
        QStringLiteral(
            "The owner's mobile \"+919845012345\" is not a phone number: it may hold only digits (6 to 15 "
            "of them), no \"+\", blanks or other signs; \"91\" is put in front when an SMS goes."));
    // With the plus gone every mobile passes, and this save stores the row that the refused save
    // below must leave alone.
    s.ownerMobile = QStringLiteral("9845012345");
    QVERIFY(!settings::firstBadMobile(s));
    QVERIFY(settings::save(*db, s, settings::SmsSwitch::No, QDate(2026, 12, 13)));
    // Query-string text goes into the maintenance mobile. The city changes in the same edit, so
    // the checks below show that the refusal kept every field, not only the mobile.
    s.maintenanceMobile = QStringLiteral("9845010000&sid=EVIL");
    s.pgCity = QStringLiteral("Pune");
    QCOMPARE(settings::firstBadMobile(s)->control, QStringLiteral("TxtMaintainMobile"));
    // The refused save returns, as its error, the same message that firstBadMobile builds.
    const auto refused = settings::save(*db, s, settings::SmsSwitch::No, QDate(2026, 12, 14));
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error(),
             QStringLiteral("The maintenance manager's mobile \"9845010000&sid=EVIL\" is not a phone number: "
                            "it may hold only digits (6 to 15 of them), no \"+\", blanks or other signs; "
                            "\"91\" is put in front when an SMS goes."));
    // The maintenance mobile and the city are still the defaults from the first save, and the
    // owner's mobile is still the corrected one.
    QCOMPARE(column(*db, "MaintananceManagerMobile"), HouseSettings::defaults().maintenanceMobile);
    QCOMPARE(column(*db, "PGCity"), HouseSettings::defaults().pgCity);
    QCOMPARE(column(*db, "OwnerMobile"), QStringLiteral("9845012345"));
}

void TestSettings::laterSaveChangesTheRowAndStampsIt() {
    TempHome h;
    auto db = h.open();
    HouseSettings s = HouseSettings::defaults();
    s.pgName = QStringLiteral("Shanti PG");
    QVERIFY(settings::save(*db, s, settings::SmsSwitch::No, QDate(2026, 12, 13)));
    // Sets the report outcome behind the settings' back. A later settings save must carry these
    // two columns over rather than reset them.
    QVERIFY(db->run(QStringLiteral("UPDATE PGDetails SET EmailSent = 'Ok', Emailsenton = '12-Dec-26'")));
    // Reloading takes the stored row, so the next save counts as a changed row, not a new one.
    s = *settings::loadForEditing(*db);
    s.pgCity = QStringLiteral("Pune");
    s.pgUsername = QStringLiteral("new@example.com");
    // A changed row stamps UpdateCheckon with the save day in the four-digit-year form, while
    // Emailsenton keeps the two-digit form it was written in.
    QCOMPARE(*settings::save(*db, s, settings::SmsSwitch::No, QDate(2026, 12, 14)),
             settings::Saved::ChangedRow);
    QCOMPARE(column(*db, "UpdateCheckon"), QStringLiteral("14-Dec-2026"));
    QCOMPARE(column(*db, "EmailSent"), QStringLiteral("Ok"));
    QCOMPARE(column(*db, "Emailsenton"), QStringLiteral("12-Dec-26"));
    QCOMPARE(column(*db, "PGEmail"), QStringLiteral("new@example.com"));
    QCOMPARE(column(*db, "PGCity"), QStringLiteral("Pune"));
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM PGDetails"))->toInt(), 1);
    // An empty name is refused, and the stored name stays.
    s.pgName.clear();
    QVERIFY(!settings::save(*db, s, settings::SmsSwitch::No, QDate(2026, 12, 14)).ok());
    QCOMPARE(column(*db, "PGName"), QStringLiteral("Shanti PG"));

    // The UPI ID goes in the same transaction: a refused one leaves the row as it was.
    s.pgName = QStringLiteral("Shanti PG");
    // The city changes too, so a refused UPI ID can be seen to roll back the whole save and not
    // only the UPI table.
    s.pgCity = QStringLiteral("Nashik");
    QVERIFY(!settings::save(*db, s, settings::SmsSwitch::No, QDate(2026, 12, 15), QStringLiteral("not an id"))
                 .ok());
    QCOMPARE(column(*db, "PGCity"), QStringLiteral("Pune"));
    // With a well-formed ID, both the settings row and HouseUpi are written.
    QVERIFY(settings::save(*db, s, settings::SmsSwitch::No, QDate(2026, 12, 15),
                           QStringLiteral("shanti.pg@okaxis")));
    QCOMPARE(column(*db, "PGCity"), QStringLiteral("Nashik"));
    QCOMPARE(*db->scalar(QStringLiteral("SELECT Vpa FROM HouseUpi")), QStringLiteral("shanti.pg@okaxis"));
}

void TestSettings::savingWithSmsOffKeepsTheGatewayAccount() {
    TempHome h;
    auto db = h.open();
    HouseSettings s = HouseSettings::defaults();
    s.pgName = QStringLiteral("Shanti PG");
    s.smsUserId = QStringLiteral("shanti");
    s.smsPassword = QStringLiteral("pw1");
    s.senderId = QStringLiteral("SHANTI");
    // The template holds all five placeholders. The first save switches SMS on, so the account is
    // stored.
    s.smsCode =
        QStringLiteral("http://gw.example.com/?u=(USERID)&p=(PASSWORD)&to=(USERMOBILE)&s=(SENDERID)&m=(MSG)");
    QVERIFY(settings::save(*db, s, settings::SmsSwitch::Yes, QDate(2026, 12, 13)));
    // Changes the account in the edit, then saves with SMS off. The stored user, password, sender
    // and template must stay as they were first saved.
    s.smsUserId = QStringLiteral("other");
    s.smsCode = QStringLiteral("changed");
    QVERIFY(settings::save(*db, s, settings::SmsSwitch::No, QDate(2026, 12, 13)));
    QCOMPARE(column(*db, "SMSSend"), QStringLiteral("No"));
    QCOMPARE(column(*db, "SMSUserID"), QStringLiteral("shanti"));
    QCOMPARE(column(*db, "SMSPassword"), QStringLiteral("pw1"));
    QCOMPARE(column(*db, "SenderID"), QStringLiteral("SHANTI"));
    QVERIFY(column(*db, "SMSCode").startsWith(QLatin1String("http://gw.example.com/")));
    // The cache prepares the template whatever the switch says.
    SettingsCache cache = SettingsCache::load(*db);
    // The user ID, password and sender are filled in from the cache, while (USERMOBILE) and (MSG)
    // are left for each message.
    QCOMPARE(sms::preparedTemplate(cache),
             QStringLiteral("http://gw.example.com/?u=shanti&p=pw1&to=(USERMOBILE)&s=SHANTI&m=(MSG)"));
    // SMSSend is "No", so the cache reports SMS off even with a prepared template.
    QVERIFY(!cache.smsOn());
}

void TestSettings::unreadableValuesKeepTheFreshScreen() {
    TempHome h;
    auto db = h.open();
    // Null cannot be read; an empty text is a value like any other.
    QVERIFY(db->run(
        QStringLiteral("INSERT INTO PGDetails (PGName, SentEmailDuration, VacantShowDays, PGsmtpport, "
                       "SMSUserID, SMSCode) VALUES ('A', NULL, '', '2525', NULL, '')")));
    // A Null column falls back to its fresh-screen value, while an empty text or a stored value is
    // kept as it is.
    const HouseSettings e = *settings::loadForEditing(*db);
    // SentEmailDuration was inserted as Null, so it takes the default 1.
    QCOMPARE(e.sentEmailDuration, QStringLiteral("1"));
    // intimationdays was not in the insert, so it is Null too and takes 30.
    QCOMPARE(e.intimationDays, QStringLiteral("30"));
    // VacantShowDays held an empty text, which is kept rather than replaced with 15.
    QCOMPARE(e.vacantShowDays, QString());
    QCOMPARE(e.pgSmtpPort, QStringLiteral("2525"));
    // SMSSend was not inserted, so it falls back to "No".
    QCOMPARE(e.smsSend, QStringLiteral("No"));
    // SMSUserID was Null and comes out empty, which is its fresh-screen value.
    QCOMPARE(e.smsUserId, QString());
    // An empty SMSCode stays empty: no sample template is put in.
    QCOMPARE(e.smsCode, QString());
    // Once SMSCode is Null, the edit gets the sample template, which can be recognised by its
    // (USERMOBILE) placeholder.
    QVERIFY(db->run(QStringLiteral("UPDATE PGDetails SET SMSCode = NULL")));
    QVERIFY(settings::loadForEditing(*db)->smsCode.contains(QLatin1String("(USERMOBILE)")));
    // The cache reads Null as empty: nothing is switched on by a default.
    QCOMPARE(SettingsCache::load(*db).row.sentEmailDuration, QString());
}

// The notice screen and the settlement read the period through this one rule.
void TestSettings::noticePeriod_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("days"); // -1: not a whole number of days
    QTest::newRow("30") << QStringLiteral("30") << 30;
    // Blanks around the digits are trimmed before the check.
    QTest::newRow("blanks around") << QStringLiteral(" 45 ") << 45;
    QTest::newRow("0") << QStringLiteral("0") << 0;
    // Five digits is the longest accepted; the six-digit row is refused even though it fits an
    // int.
    QTest::newRow("five digits") << QStringLiteral("99999") << 99999;
    QTest::newRow("six digits") << QStringLiteral("123456") << -1;
    // A sign is refused even where the number itself would do.
    QTest::newRow("plus sign") << QStringLiteral("+45") << -1;
    QTest::newRow("negative") << QStringLiteral("-5") << -1;
    QTest::newRow("fraction") << QStringLiteral("30.5") << -1;
    QTest::newRow("empty") << QString() << -1;
    QTest::newRow("words") << QStringLiteral("thirty") << -1;
    // The letter O in place of a zero is refused.
    QTest::newRow("letter O") << QStringLiteral("3O") << -1;
    // Digits from another script are refused, though Unicode counts them as digits.
    QTest::newRow("Devanagari digits") << QStringLiteral("\u0969\u0966") << -1;
}

void TestSettings::noticePeriod() {
    QFETCH(QString, stored);
    QFETCH(int, days);
    // value_or(-1) turns an empty optional into the -1 of the data table.
    QCOMPARE(settings::noticePeriod(stored).value_or(-1), days);
}

void TestSettings::cacheIsEmptyWithoutAHouseName_data() {
    QTest::addColumn<QString>("insert");
    QTest::addColumn<bool>("loaded");
    // An empty insert leaves the table with no row at all.
    QTest::newRow("no row") << QString() << false;
    // These nameless rows still say SMSSend 'Yes', so a false smsOn shows that the missing name
    // keeps both switches off.
    QTest::newRow("empty name") << "INSERT INTO PGDetails (PGName, SMSSend) VALUES ('', 'Yes')" << false;
    QTest::newRow("null name") << "INSERT INTO PGDetails (SMSSend) VALUES ('Yes')" << false;
    // Only a named row loads; it also carries a mail account, and with it both switches come on.
    QTest::newRow("named") << "INSERT INTO PGDetails (PGName, SMSSend, PGUsername) VALUES ('A', 'Yes', 'a@b')"
                           << true;
}

void TestSettings::cacheIsEmptyWithoutAHouseName() {
    QFETCH(QString, insert);
    QFETCH(bool, loaded);
    TempHome h;
    auto db = h.open();
    if (!insert.isEmpty())
        QVERIFY(db->run(insert));
    SettingsCache cache = SettingsCache::load(*db);
    QCOMPARE(cache.loaded, loaded);
    QCOMPARE(cache.smsOn(), loaded);
    QCOMPARE(cache.mailOn(), loaded);
}

void TestSettings::templateCheckOrder_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("advice");
    // The sample template passes, so the check returns no advice.
    QTest::newRow("complete") << sms::sampleTemplate() << QString();
    // Both PASSWORD and MSG are missing, but only the password is named: the check stops at the
    // first missing placeholder in its order.
    QTest::newRow("no password, no message")
        << "x(USERID)(USERMOBILE)(SENDERID)"
        << "No Password is mentioned, Please mentions (PASSWORD) in the same format";
    // With no placeholder at all, the user ID is reported first.
    QTest::newRow("nothing") << "http://x"
                             << "No User ID mentioned, Please mentions (USERID) in the same format";
    // Placeholders match only in capitals: "(userid)" does not count.
    QTest::newRow("lower case does not count")
        << "(userid)(PASSWORD)(USERMOBILE)(SENDERID)(MSG)"
        << "No User ID mentioned, Please mentions (USERID) in the same format";
    // MSG is last in the order, so it is reported only when all the others are there.
    QTest::newRow("only the message missing")
        << "(USERID)(PASSWORD)(USERMOBILE)(SENDERID)"
        << "No Message is mentioned, Please mentions (MSG) in the same format";
}

void TestSettings::templateCheckOrder() {
    QFETCH(QString, code);
    QFETCH(QString, advice);
    // A complete template gives an empty optional, read here as an empty string.
    QCOMPARE(sms::checkTemplate(code).value_or(QString()), advice);
    // This holds for the sample alone and does not depend on the row.
    QVERIFY(!sms::sampleTemplate().contains(QLatin1String("http://www.")));
}

void TestSettings::placeholderReplacement_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("result");
    // Every occurrence is replaced, not only the first.
    QTest::newRow("twice") << "a(USERID)b(USERID)"
                           << "u"
                           << "aubu";
    QTest::newRow("none") << "abc"
                          << "u"
                          << "abc";
    // The value holds the placeholder: replaced again from the start, at most 10 times here.
    QTest::newRow("own placeholder") << "(USERID)xy"
                                     << "(USERID)!"
                                     << "(USERID)!!!!!!!!!!xy";
}

void TestSettings::placeholderReplacement() {
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(QString, result);
    // The rows write the placeholder as "(USERID)", which is what kUserId stands for here.
    QCOMPARE(sms::replacePlaceholder(text, sms::kUserId, value), result);
}

void TestSettings::ownerReportDecision_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("lastSent"); // as stored
    QTest::addColumn<QString>("outcome");  // EmailSent as stored
    QTest::addColumn<bool>("warning");
    QTest::addColumn<bool>("countdown");
    QTest::addColumn<QString>("label"); // empty: Label7 hidden
    // The line shown while a sent report is still within its period.
    const QString sent = QStringLiteral("Today I had sent all reports");
    // A 1-day period, last sent the day before today: due, so the countdown starts and the label
    // stays hidden.
    QTest::newRow("1 day, sent yesterday") << "a@b"
                                           << "1"
                                           << "12-Dec-26"
                                           << "Ok" << false << true << QString();
    // Sent today with a 1-day period: not due yet, and the sent line shows.
    QTest::newRow("1 day, sent today") << "a@b"
                                       << "1"
                                       << "13-Dec-26"
                                       << "Ok" << false << false << sent;
    // A period of 0 starts nothing and shows nothing, even with a report sent today.
    QTest::newRow("0 days, sent today") << "a@b"
                                        << "0"
                                        << "13-Dec-26"
                                        << "Ok" << false << false << QString();
    // An empty send date with outcome "No" counts as due.
    QTest::newRow("never sent") << "a@b"
                                << "1"
                                << ""
                                << "No" << false << true << QString();
    // A last-sent date after today raises the date warning, starts no countdown and still shows
    // the sent line.
    QTest::newRow("sent in the future") << "a@b"
                                        << "1"
                                        << "20-Dec-26"
                                        << "Ok" << true << false << sent;
    // Without a mail account nothing starts and no label shows.
    QTest::newRow("no account") << ""
                                << "1"
                                << "12-Dec-26"
                                << "Ok" << false << false << QString();
    // Three days into a 7-day period: not due yet.
    QTest::newRow("7 days, sent 3 days ago") << "a@b"
                                             << "7"
                                             << "10-Dec-26"
                                             << "Ok" << false << false << sent;
    // Letters in the period still leave a report sent the day before due.
    QTest::newRow("letters in the day count") << "a@b"
                                              << "ab"
                                              << "12-Dec-26"
                                              << "Ok" << false << true << QString();
    // An empty period with a report sent today starts nothing.
    QTest::newRow("empty day count") << "a@b"
                                     << ""
                                     << "13-Dec-26"
                                     << "Ok" << false << false << QString();
    // A failed report is due again at once, and said plainly, until one goes.
    QTest::newRow("1 day, failed today")
        << "a@b"
        << "1"
        << "13-Dec-26"
        << "Retry" << false << true << "The report of 13-Dec-2026 was NOT sent; I will try again";
    // Three days into a 7-day period, a failure is still due at once.
    QTest::newRow("7 days, failed 3 days ago")
        << "a@b"
        << "7"
        << "10-Dec-26"
        << "Retry" << false << true << "The report of 10-Dec-2026 was NOT sent; I will try again";
    // A failed date after today gives the warning and no countdown, but the label still reports
    // the failure.
    QTest::newRow("failed in the future")
        << "a@b"
        << "1"
        << "20-Dec-26"
        << "Retry" << true << false << "The report of 20-Dec-2026 was NOT sent; I will try again";
    // Without an account even a failure shows nothing.
    QTest::newRow("no account, failed") << ""
                                        << "1"
                                        << "12-Dec-26"
                                        << "Retry" << false << false << QString();
}

void TestSettings::ownerReportDecision() {
    QFETCH(QString, account);
    QFETCH(QString, duration);
    QFETCH(QString, lastSent);
    QFETCH(QString, outcome);
    QFETCH(bool, warning);
    QFETCH(bool, countdown);
    QFETCH(QString, label);
    // The cache is built by hand and marked loaded with a name, so only the report fields in each
    // row change the outcome.
    SettingsCache cache;
    cache.loaded = true;
    cache.row.pgName = QStringLiteral("House");
    cache.row.pgUsername = account;
    cache.row.sentEmailDuration = duration;
    cache.row.emailSentOn = lastSent;
    cache.row.emailSent = outcome;
    // Today is passed in as a fixed date, so each row's date relates to it and not to the
    // machine's clock.
    const auto d = OwnerReportDecision::decide(cache, QDate(2026, 12, 13));
    QCOMPARE(d.dateWarning, warning);
    QCOMPARE(d.startCountdown, countdown);
    QCOMPARE(d.showLabel, !label.isEmpty());
    QCOMPARE(d.label, label);
}

void TestSettings::countdownWarnsOnceAndStopsAfterTwoCycles() {
    // On a fresh countdown, step returns true only on the step that should warn.
    OwnerReportCountdown c;
    int warnings = 0;
    for (int i = 0; i < 86; ++i) // one minute of 700 ms steps
        warnings += c.step() ? 1 : 0;
    QCOMPARE(warnings, 1);
    // The first full minute asks for the report to open and empties the bar. warningState 2 marks
    // the warning as given, which is why the next minute passes the mark quietly.
    QCOMPARE(c.cycle(), OwnerReportCountdown::CycleResult::OpenReport);
    QCOMPARE(c.bar(), 0);
    QCOMPARE(c.cycles(), 1);
    QCOMPARE(c.warningState(), 2);
    for (int i = 0; i < 86; ++i)
        warnings += c.step() ? 1 : 0;
    QCOMPARE(warnings, 1); // the second minute passes the 50 mark quietly
    // After the second minute the countdown stops.
    QCOMPARE(c.cycle(), OwnerReportCountdown::CycleResult::Stop);
}

// The block begins with three blanks and separates its lines with CR LF. Telephone and mail share
// the last line, with no line break after it.
void TestSettings::signatureClosesTheLetters() {
    SettingsCache cache;
    cache.row.pgName = QStringLiteral("Shanti PG");
    cache.row.pgAddress = QStringLiteral("12, 4th Cross");
    cache.row.pgCity = QStringLiteral("Bengaluru");
    cache.row.pgTel = QStringLiteral("080 1");
    cache.row.pgEmail = QStringLiteral("pg@example.com");
    QCOMPARE(settings::signatureBlock(cache),
             QStringLiteral("   \r\nThanking you \r\nRegards \r\nShanti PG\r\n12, 4th Cross\r\nBengaluru\r\n"
                            "Tel: 080 1 Email: pg@example.com"));
}

void TestSettings::clockDigitsAndStoredDates() {
    // The time splits into hour, minute and second, each as two digits.
    QCOMPARE(clockDigits(QTime(23, 59, 59)), (std::array<int, 6>{2, 3, 5, 9, 5, 9}));
    // Single-digit parts get a leading 0.
    QCOMPARE(clockDigits(QTime(0, 5, 7)), (std::array<int, 6>{0, 0, 0, 5, 0, 7}));
    // Stored dates are read in the two-digit-year, four-digit-year and ISO forms; here the
    // two-digit year falls in the 2000s.
    QCOMPARE(settings::parseStoredDate(QStringLiteral("13-Dec-26")), QDate(2026, 12, 13));
    QCOMPARE(settings::parseStoredDate(QStringLiteral("13-Dec-2026")), QDate(2026, 12, 13));
    QCOMPARE(settings::parseStoredDate(QStringLiteral("2026-12-13")), QDate(2026, 12, 13));
    // Text that is not a date gives an invalid QDate, not today.
    QVERIFY(!settings::parseStoredDate(QStringLiteral("soon")).isValid());
    QCOMPARE(settings::dayCount(QStringLiteral("15")), 15);
    // A count that is not a number reads as 0.
    QCOMPARE(settings::dayCount(QStringLiteral("x")), 0);
}

// Runs without a GUI application, since none of these tests shows a widget.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
