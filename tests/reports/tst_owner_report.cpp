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
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QtTest>

using namespace dorudi;

namespace {

const QDate kToday(2026, 12, 13);

struct House {
    TempHome home;
    std::unique_ptr<Database> db = home.open();
    Clock clock;

    explicit House(const QString& lastSent = QStringLiteral("12-Dec-26"), const QString& everyDays = QStringLiteral("1")) {
        clock.setFixed(QDateTime(kToday, QTime(11, 0)));
        const bool ok = db->run(QStringLiteral(
            "INSERT INTO PGDetails (PGName, PGAddress, PGCity, PGTel, PGEmail, PGUsername, PGpassword, OwnerEmail, "
            "SentEmailDuration, Emailsenton, EmailSent) VALUES ('Sai Residency', '12, 4th Cross', 'Bangalore', "
            "'080-2222 3333', 'desk@sai.example', ?1, ?2, 'owner@boss.example', ?3, ?4, 'Ok')"),
                                {SmtpPeer::kUser, SmtpPeer::kPassword, everyDays, lastSent})
                            .ok() &&
                        db->run(QStringLiteral("INSERT INTO Reciepts (Type, SerialNo, RoomNo, RecievedFrom, MobileNo, "
                                               "PaymentDate, Amount, Active) VALUES ('Rent', 'RR0001', '101 A', "
                                               "'Ravi Kumar', '9800000001', '2026-12-14', '6500', 'Yes')"))
                            .ok();
        if (!ok)
            qFatal("fixture house not written");
    }

    SettingsCache settings() { return SettingsCache::load(*db); }

    Result<ownerreport::Summary> run(mail::MailSender& sender, ownerreport::Trigger trigger) {
        return ownerreport::run(*db, home.home(), settings(), clock, sender, trigger);
    }

    QString stored(const char* column) {
        return *db->scalar(QStringLiteral("SELECT %1 FROM PGDetails").arg(QString::fromLatin1(column)));
    }

    QList<outbox::Entry> outbox() { return *outbox::list(*db); }
};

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

mail::Server nobodyListening() {
    mail::Server s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = SmtpPeer::freePort();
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
};

void TestOwnerReport::reportArrivesWithElevenWorkbooks() {
    SmtpPeer peer;
    House house;
    mail::MailSender sender(peer.server());
    QStringList prepared;
    const auto summary = ownerreport::run(*house.db, house.home.home(), house.settings(), house.clock, sender,
                                          ownerreport::Trigger::Scheduled,
                                          [&](const QString& kind) { prepared << kind; });
    QVERIFY2(summary.ok(), qPrintable(summary.error()));
    QVERIFY(summary->ran);
    QVERIFY2(summary->outcome.sent, qPrintable(summary->outcome.reason));
    QCOMPARE(prepared.size(), 11);

    // The day's files are in Documents/Expo under the names of the report kinds.
    const QDir expo(QDir(house.home.home()).filePath(QStringLiteral("Documents/Expo")));
    QCOMPARE(expo.entryList(QDir::Files, QDir::Name), kFiles);

    QCOMPARE(peer.received().size(), 1);
    const QJsonObject m = peer.message(0);
    const auto raw = SmtpPeer::headers(m, true);
    const auto h = SmtpPeer::headers(m);
    QCOMPARE(raw.value(QStringLiteral("from")), QStringLiteral("Tarven Vurevore<house@example.com>"));
    QCOMPARE(raw.value(QStringLiteral("to")), QStringLiteral("Boss<house@example.com>"));
    QCOMPARE(h.value(QStringLiteral("cc")), QStringLiteral("owner@boss.example"));
    QCOMPARE(h.value(QStringLiteral("subject")), QStringLiteral("Tarven Vurevore - Daily Report - 13-Dec-2026"));
    // The house is addressee and blind copy; the owner gets the copy.
    QStringList rcpt;
    for (const QJsonValue& v : m.value(QStringLiteral("rcpt_tos")).toArray())
        rcpt << v.toString();
    rcpt.sort();
    QCOMPARE(rcpt, (QStringList{SmtpPeer::kUser, SmtpPeer::kUser, QStringLiteral("owner@boss.example")}));

    const QString body =
        m.value(QStringLiteral("body")).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(body.trimmed(),
             QStringLiteral("Dear Sir, \n\nAs per your Order, I had prepared reports and attached with this email. "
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

    QCOMPARE(house.stored("EmailSent"), QStringLiteral("Ok"));
    QCOMPARE(house.stored("Emailsenton"), QStringLiteral("13-Dec-26"));
    const QList<outbox::Entry> sent = house.outbox();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].purpose, QStringLiteral("Owner report"));
    QCOMPARE(sent[0].outcome, outbox::Outcome::Sent);
    // Kept with their folder, so that the message can be sent again.
    QStringList attached;
    for (const QString& path : sent[0].attachments) {
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(house.home.home()).filePath(QStringLiteral("Documents/Expo")));
        attached << QFileInfo(path).fileName();
    }
    QCOMPARE(attached, kFiles);
}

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
    QVERIFY(QDir(expo).removeRecursively());
    QVERIFY(QDir().mkpath(QFileInfo(expo).path()));
    QFile blocker(expo);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    mail::MailSender sender(peer.server());
    const auto summary = house.run(sender, ownerreport::Trigger::Asked);
    QVERIFY2(summary.ok(), qPrintable(summary.error()));
    QVERIFY(!summary->outcome.sent);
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

    // A start cut short after claiming the day (the program closed mid-send) is not repeated either,
    // and the row does not claim a success it never had.
    House cut(QStringLiteral("10-Dec-26"));
    ownerreport::Run run(*cut.db, cut.home.home(), cut.settings(), kToday);
    QCOMPARE(*run.claim(ownerreport::Trigger::Scheduled), true);
    QCOMPARE(cut.stored("EmailSent"), QStringLiteral("Retry"));
    QCOMPARE(cut.stored("Emailsenton"), QStringLiteral("13-Dec-26"));
    QVERIFY(cut.run(sender, ownerreport::Trigger::Scheduled)->ran == false);

    // Asked for from the board, it goes again the same day and writes the same date.
    const auto asked = house.run(sender, ownerreport::Trigger::Asked);
    QVERIFY(asked.ok() && asked->ran && asked->outcome.sent);
    QCOMPARE(peer.received().size(), 2);
    QCOMPARE(house.stored("Emailsenton"), QStringLiteral("13-Dec-26"));
}

QTEST_GUILESS_MAIN(TestOwnerReport)
#include "tst_owner_report.moc"
