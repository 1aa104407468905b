/*
 * Checks the UPI link builders, the rent payment caption, WhatsApp chat links, the UPI ID shape
 * rule, the stored UPI ID and the rent reminder for one bed. The link builders are pure functions,
 * compared against exact percent-encoded strings. Storage and reminder tests run against a
 * temporary home and database. House admits one tenant, raises her rent row to 4512.50 and stores
 * the 9000 advance, so the reminder finds 4512.50 due.
 */
#include "core/Database.h"
#include "core/UpiAddress.h"
#include "messaging/WhatsApp.h"
#include "payments/Upi.h"
#include "support/SampleRooms.h"
#include "support/TempHome.h"
#include "tenants/Admission.h"

#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

using namespace dorudi;

namespace {

// ASHA RAO in 101 B from 13 December 2026, her deposit paid, her rent Rs. 4512.50 a month.
struct House {
    TempHome home;
    std::unique_ptr<Database> db = home.open();
    // Used both as the admission and joining date and as the "today" the reminders are worked out
    // for.
    const QDate today{2026, 12, 13};

    House() {
        addSampleRooms(*db);
        TenantForm t;
        t.formNo = QStringLiteral("00001");
        t.formDate = t.joining = today;
        t.name = QStringLiteral("ASHA RAO");
        t.mobile = QStringLiteral("9845012345");
        t.email = QStringLiteral("asha@example.com");
        t.sex = QStringLiteral("F");
        t.bedKey = QStringLiteral("101 B");
        t.deposit = QStringLiteral("9000");
        t.rent = QStringLiteral("4500");
        t.bookedBy = QStringLiteral("Desk");
        // A failed admission aborts the run and prints the reason, since every reminder check
        // depends on this tenant.
        auto saved = admission::save(*db, t, false, today);
        if (!saved)
            qFatal("the sample tenant could not be admitted: %s", qPrintable(saved.error()));
        // The deposit paid on joining leaves the first month's rent due.
        if (!db->run(QStringLiteral(
                "UPDATE RepaymentSchedule SET Rent = '4512.50' WHERE RoomNo = '101 B' AND Type = 'Rent'")) ||
            !db->run(
                QStringLiteral("INSERT INTO Reciepts (Type, SerialNumber, SerialNo, RoomNo, Amount, Active) "
                               "VALUES ('Advance', 1, 'AR 1', '101 B', '9000', 'Yes')")))
            qFatal("the rent could not be set");
    }
};

} // namespace

class TestUpi : public QObject {
    Q_OBJECT
private slots:
    void paymentLinks_data();
    void paymentLinks();
    void rentPayments_data();
    void rentPayments();
    void chatLinks_data();
    void chatLinks();
    void addressShapes_data();
    void addressShapes();
    void storedAddressRoundTrip();
    void reminderForABedWithDues();
};

// Paise become rupees with two decimals: 451250 gives 4512.50, 5 gives 0.05 and 450000 gives
// 4500.00. The address is trimmed, while the payee and note are UTF-8 percent-encoded, with space
// as %20, & as %26, = as %3D and + as %2B. An empty note drops tn entirely. No address, a zero
// amount or a negative amount each give an empty link.
void TestUpi::paymentLinks_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("payee");
    QTest::addColumn<qint64>("paise");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("link");
    QTest::newRow("rupees and paise")
        << "sunrisepg@okaxis"
        << "Sunrise PG" << qint64(451250) << "Rent 101 B ASHA RAO"
        << "upi://pay?pa=sunrisepg@okaxis&pn=Sunrise%20PG&am=4512.50&cu=INR&tn=Rent%20101%20B%20ASHA%20RAO";
    QTest::newRow("ampersand and non-ASCII")
        << " shanti.pg@ybl " << QStringLiteral("Shānti Nilaya & Sons") << qint64(5)
        << QStringLiteral("Rent 101 B ಅನಿತಾ")
        << "upi://pay?pa=shanti.pg@ybl&pn=Sh%C4%81nti%20Nilaya%20%26%20Sons&am=0.05&cu=INR"
           "&tn=Rent%20101%20B%20%E0%B2%85%E0%B2%A8%E0%B2%BF%E0%B2%A4%E0%B2%BE";
    QTest::newRow("whole rupees, no note") << "a.b-c_d@icici"
                                           << "PG=1+1" << qint64(450000) << ""
                                           << "upi://pay?pa=a.b-c_d@icici&pn=PG%3D1%2B1&am=4500.00&cu=INR";
    QTest::newRow("no UPI ID") << ""
                               << "Sunrise PG" << qint64(451250) << "Rent"
                               << "";
    QTest::newRow("nothing to pay") << "sunrisepg@okaxis"
                                    << "Sunrise PG" << qint64(0) << "Rent"
                                    << "";
    QTest::newRow("paid ahead") << "sunrisepg@okaxis"
                                << "Sunrise PG" << qint64(-100) << "Rent"
                                << "";
}

void TestUpi::paymentLinks() {
    QFETCH(QString, address);
    QFETCH(QString, payee);
    QFETCH(qint64, paise);
    QFETCH(QString, note);
    QFETCH(QString, link);
    QCOMPARE(upi::paymentLink(address, payee, Money::fromPaise(paise), note), link);
}

// The room " 101  B " is trimmed and its inner blanks collapsed, giving "Rent 101 B Asha Rao" in
// tn. The caption shows 4512.50 without a grouping comma. after() adds a newline and the link only
// when there is a link.
void TestUpi::rentPayments_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<qint64>("paise");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("message");
    QTest::newRow("a balance due")
        << " sunrisepg@okaxis " << qint64(451250)
        << "upi://pay?pa=sunrisepg@okaxis&pn=Sunrise%20PG&am=4512.50&cu=INR&tn=Rent%20101%20B%20Asha%20Rao"
        << "Scan to pay Rs. 4512.50 by UPI\nto sunrisepg@okaxis"
        << "Rent "
           "due.\nupi://"
           "pay?pa=sunrisepg@okaxis&pn=Sunrise%20PG&am=4512.50&cu=INR&tn=Rent%20101%20B%20Asha%20Rao";
    QTest::newRow("no UPI ID") << "" << qint64(451250) << ""
                               << ""
                               << "Rent due.";
    QTest::newRow("paid ahead") << "sunrisepg@okaxis" << qint64(-100) << ""
                                << ""
                                << "Rent due.";
}

void TestUpi::rentPayments() {
    QFETCH(QString, address);
    QFETCH(qint64, paise);
    QFETCH(QString, link);
    QFETCH(QString, caption);
    QFETCH(QString, message);
    const upi::RentPayment pay =
        upi::rentPayment(address, QStringLiteral("Sunrise PG"), Money::fromPaise(paise),
                         QStringLiteral(" 101  B "), QStringLiteral("Asha Rao"));
    QCOMPARE(pay.link, link);
    QCOMPARE(pay.caption, caption);
    QCOMPARE(pay.after(QStringLiteral("Rent due.")), message);
}

// The number is reduced to 91 plus ten digits: a leading 0 and blanks are dropped, and +91 is kept
// once. Nine digits or an empty number give no link. The text is encoded in full, so ":", "/",
// "?", "=" and "@" are escaped, a newline becomes %0A, and the % of an already encoded %26 becomes
// %25, giving %2526.
void TestUpi::chatLinks_data() {
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("link");
    const QString text = QStringLiteral("Dear R&D Ānand\nupi://pay?pa=a@b&pn=X%26Y");
    const QString encoded =
        QStringLiteral("Dear%20R%26D%20%C4%80nand%0Aupi%3A%2F%2Fpay%3Fpa%3Da%40b%26pn%3DX%2526Y");
    QTest::newRow("ten digits") << "9845012345" << text
                                << QStringLiteral("https://wa.me/919845012345?text=") + encoded;
    QTest::newRow("leading zero and blanks") << "09845 012345"
                                             << "Hi"
                                             << "https://wa.me/919845012345?text=Hi";
    QTest::newRow("country code kept once") << "+91 98450 12345"
                                            << "Hi"
                                            << "https://wa.me/919845012345?text=Hi";
    QTest::newRow("too short") << "984501234"
                               << "Hi"
                               << "";
    QTest::newRow("no mobile") << ""
                               << "Hi"
                               << "";
}

void TestUpi::chatLinks() {
    QFETCH(QString, mobile);
    QFETCH(QString, text);
    QFETCH(QString, link);
    QCOMPARE(whatsapp::chatLink(mobile, text), link);
}

// The rows pin the accepted shape by example: dots, hyphens, underscores and digits may appear
// before the @. A handle containing a dot, a one-letter name, a second @, a blank, or nothing
// after the @ is refused. An empty entry means no UPI ID and is accepted.
void TestUpi::addressShapes_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "sunrisepg@okaxis" << true;
    QTest::newRow("dots and digits") << "shanti.pg-2_b@ybl" << true;
    QTest::newRow("mobile number") << "9845012345@paytm" << true;
    QTest::newRow("empty: none") << "" << true;
    QTest::newRow("no handle") << "sunrisepg" << false;
    QTest::newRow("two at signs") << "a@b@okaxis" << false;
    QTest::newRow("blank inside") << "sunrise pg@okaxis" << false;
    QTest::newRow("handle with a dot") << "sunrisepg@ok.axis" << false;
    QTest::newRow("one letter name") << "a@okaxis" << false;
    QTest::newRow("nothing after @") << "sunrisepg@" << false;
}

void TestUpi::addressShapes() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    // No value means the entry is accepted; any refusal must mention the name@bank form so the
    // user sees the expected shape.
    const std::optional<QString> problem = upi::addressProblem(typed);
    QCOMPARE(!problem.has_value(), accepted);
    if (problem)
        QVERIFY2(problem->contains(QLatin1String("name@bank")), qPrintable(*problem));
}

// A fresh database yields an empty ID. A save trims blanks and replaces the earlier ID, keeping
// one row. A refused ID leaves the stored one untouched, and saving an empty string deletes the
// row.
void TestUpi::storedAddressRoundTrip() {
    TempHome home;
    auto db = home.open();
    QCOMPARE(*upi::loadAddress(*db), QString());
    const Status first = upi::saveAddress(*db, QStringLiteral(" sunrisepg@okaxis "));
    QVERIFY2(first.ok(), qPrintable(first.error()));
    QCOMPARE(*upi::loadAddress(*db), QStringLiteral("sunrisepg@okaxis"));
    QVERIFY(upi::saveAddress(*db, QStringLiteral("sunrise.pg@ybl")));
    QCOMPARE(*upi::loadAddress(*db), QStringLiteral("sunrise.pg@ybl"));
    const Status bad = upi::saveAddress(*db, QStringLiteral("sunrise pg"));
    QVERIFY(!bad);
    QVERIFY(bad.error().contains(QLatin1String("name@bank")));
    QCOMPARE(*upi::loadAddress(*db), QStringLiteral("sunrise.pg@ybl")); // kept
    QCOMPARE(*db->scalar(QStringLiteral("SELECT count(*) FROM HouseUpi")), QStringLiteral("1"));
    QVERIFY(upi::saveAddress(*db, QString()));
    QCOMPARE(*upi::loadAddress(*db), QString());
    QCOMPARE(*db->scalar(QStringLiteral("SELECT count(*) FROM HouseUpi")), QStringLiteral("0"));
}

void TestUpi::reminderForABedWithDues() {
    House h;
    // The due date is formatted with the default locale's short format, so the expected text
    // matches on any machine.
    const QString date = QLocale().toString(QDate(2026, 12, 13), QLocale::ShortFormat);
    const QString text = QStringLiteral("Dear ASHA RAO Your Rent of Rs. 4512.50 will be duw on ") + date +
                         QStringLiteral(" Please pay in time to avoid Late Payment Charges.");

    // Without a UPI ID: the reminder alone.
    Result<whatsapp::BedReminder> plain = whatsapp::bedReminder(*h.db, QStringLiteral("101 b"), h.today,
                                                                QString(), QStringLiteral("Sunrise PG"));
    QVERIFY2(plain.ok(), qPrintable(plain.error()));
    QCOMPARE(plain->balance, Money::fromPaise(451250));
    QCOMPARE(plain->text, text);
    QVERIFY(plain->paymentLink.isEmpty());
    QVERIFY(plain->chatLink.startsWith(
        QLatin1String("https://wa.me/919845012345?text=Dear%20ASHA%20RAO%20Your%20Rent")));

    // With one: the link to pay the balance on a line of its own, encoded once more inside the chat link.
    Result<whatsapp::BedReminder> paid =
        whatsapp::bedReminder(*h.db, QStringLiteral("101 B"), h.today, QStringLiteral("sunrisepg@okaxis"),
                              QStringLiteral("Sunrise & Sons PG"));
    QVERIFY(paid.ok());
    const QString link = QStringLiteral("upi://"
                                        "pay?pa=sunrisepg@okaxis&pn=Sunrise%20%26%20Sons%20PG&am=4512.50&cu="
                                        "INR&tn=Rent%20101%20B%20ASHA%20RAO");
    QCOMPARE(paid->paymentLink, link);
    QCOMPARE(paid->text, text + QLatin1Char('\n') + link);
    QVERIFY(paid->chatLink.contains(
        QLatin1String("%0Aupi%3A%2F%2Fpay%3Fpa%3Dsunrisepg%40okaxis%26pn%3DSunrise%2520%2526")));
    const QUrl opened = QUrl::fromEncoded(paid->chatLink.toLatin1(), QUrl::StrictMode);
    QVERIFY(opened.isValid());
    QCOMPARE(QUrlQuery(opened).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), paid->text);

    // Once the due date has passed, the overdue wording.
    Result<whatsapp::BedReminder> late =
        whatsapp::bedReminder(*h.db, QStringLiteral("101 B"), QDate(2026, 12, 20), QString(), QString());
    QVERIFY(late.ok());
    QCOMPARE(
        late->text,
        QStringLiteral("Dear ASHA RAO Your Rent of Rs. 4512.50 was duw on ") + date +
            QStringLiteral(" Please pay Immediately to avoid Late Payment Charges, ignore if already paid."));

    // A late fee falling due after the rent is no rent: the reminder still names the rent.
    QVERIFY(h.db->run(
        QStringLiteral("INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Email, Type, Rent, "
                       "DueDate, Status) VALUES ('101 B', 'ASHA RAO', '9845012345', '', 'Late fee', '200', "
                       "'2026-12-19', 'Yes')")));
    Result<whatsapp::BedReminder> fee =
        whatsapp::bedReminder(*h.db, QStringLiteral("101 B"), QDate(2026, 12, 20), QString(), QString());
    QVERIFY(fee.ok());
    // The 200-rupee fee adds 20000 paise, so 451250 becomes 471250, yet the text still names only
    // the rent amount.
    QCOMPARE(fee->balance, Money::fromPaise(471250));
    QCOMPARE(fee->text, late->text);
    QVERIFY(h.db->run(QStringLiteral("DELETE FROM RepaymentSchedule WHERE Type = 'Late fee'")));

    // Paid in full, or never let: nothing to remind.
    QVERIFY(h.db->run(
        QStringLiteral("INSERT INTO Reciepts (Type, SerialNumber, SerialNo, RoomNo, Amount, Active) "
                       "VALUES ('Rent', 1, 'RR 1', '101 B', '4512.5', 'Yes')")));
    QVERIFY(!whatsapp::bedReminder(*h.db, QStringLiteral("101 B"), h.today, QString(), QString()).ok());
    QVERIFY(!whatsapp::bedReminder(*h.db, QStringLiteral("102 A"), h.today, QString(), QString()).ok());
}

// No widgets are used here, so the test runs with a plain core application.
QTEST_GUILESS_MAIN(TestUpi)
#include "tst_upi.moc"
