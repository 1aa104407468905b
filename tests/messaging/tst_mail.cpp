/*
 * Drives the mail layer end to end against an SmtpPeer on the local machine. Envelopes are built
 * from house settings and event records and handed to a MailSender, and the peer's JSON record of
 * what arrived is checked: envelope recipients, header lines, body and attachments. Some tests
 * never connect: settings parsing, header and address cleaning, and the address checks in sendNow
 * that refuse before any connection. Each sending test follows the same order: build an Envelope,
 * construct a MailSender on a Server, call send, wait for finished with the matching ticket, then
 * read the Outcome's sent, reason, uncertain and recipients fields.
 */
#include "messaging/SmtpPeer.h"

#include "core/AppConfig.h"
#include "core/HouseSettings.h"
#include "core/IniFile.h"
#include "messaging/EventMail.h"
#include "payments/Settlement.h"
#include "support/RefusedPort.h"
#include "tenants/Admission.h"
#include "tenants/Intimation.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>

using namespace dorudi;
using namespace dorudi::mail;

namespace {

// Settings whose user name and password are the peer's own account. Envelopes built from them
// therefore send from, and blind-copy to, the address the peer accepts logins for. The name,
// address, city, telephone and e-mail fields reappear in the signature that eventmail appends to
// bodies.
SettingsCache house() {
    SettingsCache s;
    s.loaded = true;
    s.row.pgName = QStringLiteral("Sai Residency");
    s.row.pgAddress = QStringLiteral("12, 4th Cross");
    s.row.pgCity = QStringLiteral("Bangalore");
    s.row.pgTel = QStringLiteral("080-2222 3333");
    s.row.pgEmail = QStringLiteral("desk@sai.example");
    s.row.pgUsername = SmtpPeer::kUser;
    s.row.pgPassword = SmtpPeer::kPassword;
    return s;
}

// Sends one envelope and blocks until its outcome arrives. The whole run fails if none comes
// within 120 s, or if finished carries a ticket other than the one send returned. The send time is
// fixed so the Date header can be compared exactly: QTimeZone(19800) is a UTC offset of 19,800 s,
// which is 5.5 h, so the header shows +0530.
Outcome sendAndWait(MailSender& sender, const Account& account, const Envelope& e,
                    MissingAttachment missing = MissingAttachment::SendWithout) {
    QSignalSpy done(&sender, &MailSender::finished);
    const int ticket =
        sender.send(account, e, missing, QDateTime(QDate(2026, 12, 13), QTime(11, 5), QTimeZone(19800)));
    if (!done.wait(120000))
        qFatal("no outcome");
    // finished carries the ticket as its first argument and the Outcome as its second. Only the
    // first emission is read, so each call expects exactly one send on this spy.
    if (done.first().at(0).toInt() != ticket)
        qFatal("wrong ticket");
    return done.first().at(1).value<Outcome>();
}

} // namespace

class TestMail : public QObject {
    Q_OBJECT
private slots:
    void settingsDefaultsAndOverrides_data();
    void settingsDefaultsAndOverrides();
    void headerValuesLoseControlCharacters();
    void eventCopiesFillTheirEnvelopes();
    void receiptCopyArrivesWhole();
    void namesOutsideAsciiArriveWhole();
    void longNamesAreFolded_data();
    void longNamesAreFolded();
    void startTlsUpgradesBeforeLogin();
    void typedLineBreaksAddNoHeader();
    void badAddressesAreRefusedBeforeConnecting();
    void missingAttachment();
    void wrongPasswordFails();
    void serverDownOrSilentFailsWithinTheTimeOut();
    void tricklingServerEndsWithinTheDeadline();
    void deadlineGrowsWithTheMessage();
};

// Each row pairs a Mail section with the Server it should yield. Implicit TLS follows the port
// unless Security says otherwise: port 587 gives false, Security=ssl on 2465 gives true, and
// STARTTLS on 465 gives false. The last row shows an unparsable port and an empty Host both
// falling back to the default host and 465.
void TestMail::settingsDefaultsAndOverrides_data() {
    QTest::addColumn<QString>("mailSection");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("implicitTls");
    QTest::addColumn<QString>("caFile");
    const QString gmail = QStringLiteral("smtp.gmail.com");
    QTest::newRow("none") << QString() << gmail << 465 << true << QString();
    QTest::newRow("starttls port") << QStringLiteral("Host=mail.example.in\nPort=587\n")
                                   << QStringLiteral("mail.example.in") << 587 << false << QString();
    QTest::newRow("ssl on another port")
        << QStringLiteral("Port=2465\nSecurity=ssl\nCaFile=/etc/house-ca.pem\n") << gmail << 2465 << true
        << QStringLiteral("/etc/house-ca.pem");
    QTest::newRow("starttls on 465") << QStringLiteral("Security=STARTTLS\n") << gmail << 465 << false
                                     << QString();
    QTest::newRow("bad port") << QStringLiteral("Port=seventy\nHost=\n") << gmail << 465 << true << QString();
}

// Writes a settings file into a temporary directory, then loads it through AppConfig and derives
// the Server. The file holds an Options section naming a data path and, when the row has one, the
// Mail section. No row sets the connect time-out, so 40 is the default in every case.
void TestMail::settingsDefaultsAndOverrides() {
    QFETCH(QString, mailSection);
    QTemporaryDir dir;
    QFile f(AppConfig::settingsPath(dir.path()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Options]\nDataPath=" + dir.filePath(QStringLiteral("tvn.mdb")).toUtf8() + "\n");
    if (!mailSection.isEmpty())
        f.write("[Mail]\n" + mailSection.toUtf8());
    f.close();
    Result<AppConfig> config = AppConfig::load(dir.path());
    QVERIFY(config);
    const Server s = Server::fromConfig(*config);
    QTEST(s.host, "host");
    QTEST(s.port, "port");
    QTEST(s.implicitTls, "implicitTls");
    QTEST(s.caFile, "caFile");
    QCOMPARE(s.connectTimeoutSeconds, 40);
}

// headerValue trims both ends and turns each control or line-separating character into one space
// rather than deleting it. CR LF becomes two spaces, and tab, U+0085 and U+2028 each become one,
// so a typed line break can never start a new header line. addressList splits on both ';' and ',',
// trims each part and drops empty ones. A list holding a line break yields no addresses at all and
// names the problem in bad.
void TestMail::headerValuesLoseControlCharacters() {
    QCOMPARE(headerValue(QStringLiteral("  Receipt Copy\r\nBcc: spy@evil.example ")),
             QStringLiteral("Receipt Copy  Bcc: spy@evil.example"));
    QCOMPARE(headerValue(QStringLiteral("A\tB\u0085C\u2028D")), QStringLiteral("A B C D"));
    QCOMPARE(addressList(QStringLiteral(" a@x.in ; b@y.in,,c@z.in ")),
             (QStringList{QStringLiteral("a@x.in"), QStringLiteral("b@y.in"), QStringLiteral("c@z.in")}));
    QString bad;
    QVERIFY(addressList(QStringLiteral("a@x.in\r\nRCPT TO:<spy@evil.example>"), &bad).isEmpty());
    QVERIFY(!bad.isEmpty());
}

// Checks the three event envelopes field by field. The recipient name and address are trimmed,
// while the body greets with the form's name untouched, trailing space included. The house account
// is both sender and blind copy, and cc stays empty. Every body ends with the same signature built
// from the house name, address, city, telephone and e-mail, each line ending in CR LF.
void TestMail::eventCopiesFillTheirEnvelopes() {
    SettingsCache h = house();
    h.row.maintenanceMobile = QStringLiteral("9000000001");
    h.row.accountMobile = QStringLiteral("9000000002");
    h.row.ownerMobile = QStringLiteral("9000000003");
    const QString signature =
        QStringLiteral("\r\n   \r\nThanking you \r\nRegards \r\nSai Residency\r\n12, 4th Cross\r\n"
                       "Bangalore\r\nTel: 080-2222 3333 Email: desk@sai.example");
    TenantForm form;
    form.name = QStringLiteral("Ravi Kumar ");
    form.email = QStringLiteral(" ravi@tenant.example");
    form.bedKey = QStringLiteral("101 A");
    form.joining = QDate(2026, 12, 1);
    form.rent = QStringLiteral("6500");
    form.deposit = QStringLiteral("13000");
    // The joining date is printed with the C locale as "1 Dec 2026", rent and deposit appear as
    // typed, and the application PDF path is the single attachment.
    const mail::Envelope joining = eventmail::joining(
        h, form, QStringLiteral("/h/Documents/Applications/00042 Ravi Kumar.pdf"), QLocale::c());
    QCOMPARE(joining.fromName, QStringLiteral("Sai Residency"));
    QCOMPARE(joining.fromAddress, SmtpPeer::kUser);
    QCOMPARE(joining.toName, QStringLiteral("Ravi Kumar"));
    QCOMPARE(joining.toAddress, QStringLiteral("ravi@tenant.example"));
    QCOMPARE(joining.cc, QString());
    QCOMPARE(joining.bcc, SmtpPeer::kUser);
    QCOMPARE(joining.subject, QStringLiteral("Welcome to Sai Residency"));
    QCOMPARE(joining.attachments,
             QStringList{QStringLiteral("/h/Documents/Applications/00042 Ravi Kumar.pdf")});
    QCOMPARE(joining.body,
             QStringLiteral("Dear Ravi Kumar \r\nWelcome to Sai Residency\r\nHere are your booking details "
                            "\r\n\r\nRoom Number - 101 A\r\nDate of Joining - 1 Dec 2026\r\n"
                            "Rent Rs. 6500 Per Month\r\nSecurity Deposit Rs. 13000\r\n"
                            "Thank you & have Pleasant Stay.\r\n\r\n\r\n"
                            "In case of any issue, please do contact us for\r\nMaintenance : 9000000001"
                            "\r\nFinance : 9000000002\r\nOwner : 9000000003") +
                 signature);

    SavedSettlement settled;
    settled.record.name = QStringLiteral("Ravi Kumar");
    settled.record.email = QStringLiteral("ravi@tenant.example");
    settled.record.finalPayout = QStringLiteral("4200");
    const mail::Envelope settlement = eventmail::settlement(h, settled, QString());
    QCOMPARE(settlement.subject, QStringLiteral("Settelment Copy"));
    QVERIFY(settlement.attachments.isEmpty()); // no slip made: the copy goes without one
    QCOMPARE(settlement.body,
             QStringLiteral("Dear Ravi Kumar , we would like to inform you that, we had settled ur "
                            "account and ur full n final amount is Rs. 4200 Thanking you") +
                 signature);

    SavedIntimation notice;
    notice.name = QStringLiteral("Ravi Kumar");
    notice.email = QStringLiteral("ravi@tenant.example");
    notice.bedKey = QStringLiteral("101 A");
    notice.intimatedOn = QDate(2026, 12, 13);
    // Only the two ends of the intimation body are fixed here; the date text after "Dt. " is left
    // unchecked.
    const mail::Envelope intimation = eventmail::intimation(h, notice);
    QCOMPARE(intimation.subject, QStringLiteral("Intimation Copy"));
    QVERIFY(intimation.attachments.isEmpty());
    QVERIFY(intimation.body.startsWith(
        QStringLiteral("We confirmed to have your intimation for room no 101 A Dt. ")));
    QVERIFY(intimation.body.endsWith(signature));
}

// A receipt copy with a 70,009-byte binary attachment must arrive byte for byte once the peer's
// base64 is decoded. That size is a 9-byte PDF header placed before 70,000 generated bytes. The
// outcome lists the tenant's address first and the house account second, and the peer saw the same
// envelope recipients in the same order.
void TestMail::receiptCopyArrivesWhole() {
    SmtpPeer peer;
    QTemporaryDir docs;
    const QString slip = docs.filePath(QStringLiteral("RR0012.pdf"));
    QByteArray bytes;
    for (int i = 0; i < 70000; ++i)
        bytes.append(static_cast<char>((i * 7919) % 256));
    bytes.prepend("%PDF-1.4\n");
    {
        QFile f(slip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString text =
        QStringLiteral("Dear Ravi Kumar, received Rs. 6500 towards rent of 101 A. Receipt RR0012.");
    // eventEnvelope trims the padded name and address. The name's trim is checked on the next
    // line; the address's trim shows in the recipient list below.
    const Envelope e =
        eventEnvelope(house(), QStringLiteral(" Ravi Kumar "), QStringLiteral("ravi@tenant.example "),
                      QStringLiteral("Receipt Copy"), text, {slip});
    QCOMPARE(e.toName, QStringLiteral("Ravi Kumar"));

    MailSender sender(peer.server());
    const Outcome out = sendAndWait(sender, peer.account(), e);
    QVERIFY2(out.sent, qPrintable(out.reason));
    QVERIFY(out.reason.isEmpty());
    QVERIFY(out.skippedAttachments.isEmpty());
    QCOMPARE(out.recipients, (QStringList{QStringLiteral("ravi@tenant.example"), SmtpPeer::kUser}));

    QCOMPARE(peer.received().size(), 1);
    const QJsonObject m = peer.message(0);
    QVERIFY(m.value(QStringLiteral("authenticated")).toBool());
    QCOMPARE(m.value(QStringLiteral("mail_from")).toString(), SmtpPeer::kUser);
    QCOMPARE(m.value(QStringLiteral("rcpt_tos")).toArray().toVariantList(),
             (QVariantList{QStringLiteral("ravi@tenant.example"), SmtpPeer::kUser}));
    // h is the peer's plain header map and sent is its second view. From and To are compared in
    // the second view, where the display name sits directly before the angle-bracketed address.
    const auto h = SmtpPeer::headers(m);
    const auto sent = SmtpPeer::headers(m, true);
    QCOMPARE(sent.value(QStringLiteral("from")), QStringLiteral("Sai Residency<house@example.com>"));
    QCOMPARE(sent.value(QStringLiteral("to")), QStringLiteral("Ravi Kumar<ravi@tenant.example>"));
    QCOMPARE(h.value(QStringLiteral("subject")), QStringLiteral("Receipt Copy"));
    QVERIFY(!h.contains(QStringLiteral("bcc"))); // the blind copy is in the envelope only
    QVERIFY(!h.contains(QStringLiteral("cc")));
    // The Date header renders the fixed time that sendAndWait handed to send, including its +0530
    // offset.
    QCOMPARE(h.value(QStringLiteral("date")), QStringLiteral("Sun, 13 Dec 2026 11:05:00 +0530"));
    // The Message-ID header is the one the Outcome reports, and its domain matches the domain of
    // the From address above.
    QCOMPARE(h.value(QStringLiteral("message-id")), out.messageId);
    QVERIFY(out.messageId.endsWith(QStringLiteral("@example.com>")));

    // Lines travel as CR LF; compare the lines.
    const QString body =
        m.value(QStringLiteral("body")).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The body is the given text followed by the house signature. trimmed drops any trailing line
    // break, so only the lines themselves are compared.
    QCOMPARE(body.trimmed(),
             QStringLiteral("Dear Ravi Kumar, received Rs. 6500 towards rent of 101 A. Receipt RR0012.\n"
                            "   \nThanking you \nRegards \nSai Residency\n12, 4th Cross\nBangalore\n"
                            "Tel: 080-2222 3333 Email: desk@sai.example"));

    const QJsonArray files = m.value(QStringLiteral("attachments")).toArray();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.at(0)[QStringLiteral("name")].toString(), QStringLiteral("RR0012.pdf"));
    QCOMPARE(QByteArray::fromBase64(files.at(0)[QStringLiteral("bytes")].toString().toLatin1()), bytes);
}

// Every part must come back unchanged through the peer: a display name with non-ASCII letters, a
// comma and an apostrophe; a subject with a dash and a rupee sign; and a Devanagari body. The cc
// address reaches both the Cc header and the envelope. That gives three RCPT TO entries: the
// recipient, the cc and the house blind copy.
void TestMail::namesOutsideAsciiArriveWhole() {
    SmtpPeer peer;
    Envelope e =
        eventEnvelope(house(), QStringLiteral("Sébastien D'Souza, Jr."), QStringLiteral("seb@tenant.example"),
                      QStringLiteral("Welcome to Sai Residency — ₹ ok"), QStringLiteral("नमस्ते"), {});
    e.cc = QStringLiteral("owner@sai.example");
    MailSender sender(peer.server());
    const Outcome out = sendAndWait(sender, peer.account(), e);
    QVERIFY2(out.sent, qPrintable(out.reason));
    const QJsonObject m = peer.message(0);
    const auto h = SmtpPeer::headers(m);
    QVERIFY2(h.value(QStringLiteral("to")).contains(QStringLiteral("Sébastien D'Souza, Jr.")),
             qPrintable(h.value(QStringLiteral("to"))));
    QVERIFY(h.value(QStringLiteral("to")).endsWith(QStringLiteral("<seb@tenant.example>")));
    QCOMPARE(h.value(QStringLiteral("subject")), QStringLiteral("Welcome to Sai Residency — ₹ ok"));
    QCOMPARE(h.value(QStringLiteral("cc")), QStringLiteral("owner@sai.example"));
    QVERIFY(
        m.value(QStringLiteral("body")).toString().startsWith(QStringLiteral("नमस्ते\r\n   \r\nThanking you")));
    QCOMPARE(m.value(QStringLiteral("rcpt_tos")).toArray().size(), 3);
}

// The word each row repeats: plain words, a single letter with no space to fold at, a name that
// needs quoting, and letters outside ASCII.
void TestMail::longNamesAreFolded_data() {
    QTest::addColumn<QString>("word");
    QTest::newRow("words") << QStringLiteral("Venkata Subramanya ");
    QTest::newRow("one word") << QStringLiteral("A");
    QTest::newRow("quoted") << QStringLiteral("D'Souza, Jr. ");
    QTest::newRow("outside ASCII") << QStringLiteral("सुब्रमण्य Sébastien ");
}

// A 4,500-character name in the address and the subject: every header line stays within
// what a server takes, and the name comes out whole.
void TestMail::longNamesAreFolded() {
    // The word is repeated to at least 4,500 characters, cut to 4,500 and trimmed, so a trailing
    // space from the word never ends the name. The name goes into both the To display name and the
    // subject. Cut into lines of at most 78, each of these two headers already needs at least 58
    // lines, well over the 50 required below.
    QFETCH(QString, word);
    QString name;
    while (name.size() < 4500)
        name += word;
    name = name.left(4500).trimmed();
    SmtpPeer peer;
    Envelope e = eventEnvelope(house(), name, QStringLiteral("ravi@tenant.example"),
                               QStringLiteral("Receipt Copy ") + name, QStringLiteral("text"), {});
    MailSender sender(peer.server());
    const Outcome out = sendAndWait(sender, peer.account(), e);
    QVERIFY2(out.sent, qPrintable(out.reason));
    const QJsonObject m = peer.message(0);
    QMap<QString, QString> h;
    // Header names are lowercased for lookup; values are as the peer decoded them, so To may carry
    // the name in quotes.
    for (const QJsonValue& pair : m.value(QStringLiteral("rfc2047_headers")).toArray())
        h.insert(pair.toArray().at(0).toString().toLower(), pair.toArray().at(1).toString());
    const QString to = h.value(QStringLiteral("to"));
    QVERIFY2(to.startsWith(name) || to.startsWith(QLatin1Char('"') + name + QLatin1Char('"')),
             qPrintable(to.left(300)));
    QVERIFY(to.endsWith(QStringLiteral("<ravi@tenant.example>")));
    QCOMPARE(h.value(QStringLiteral("subject")), QStringLiteral("Receipt Copy ") + name);
    // Every line within the 78 the standard asks for; the multipart line is the mail library's.
    QStringList longLines;
    const QJsonArray lines = m.value(QStringLiteral("header_lines")).toArray();
    for (const QJsonValue& line : lines)
        if (line.toString().size() > 78 &&
            !line.toString().startsWith(QLatin1String("Content-Type: multipart/")))
            longLines << line.toString();
    QVERIFY2(lines.size() > 50, "the headers are folded");
    QVERIFY2(longLines.isEmpty(), qPrintable(longLines.join(QLatin1Char('\n'))));
}

// Sends through a peer built with true. Success, with the message marked authenticated, shows that
// login completed on that kind of peer.
void TestMail::startTlsUpgradesBeforeLogin() {
    SmtpPeer peer(true);
    MailSender sender(peer.server());
    const Envelope e = eventEnvelope(house(), QStringLiteral("Ravi"), QStringLiteral("ravi@tenant.example"),
                                     QStringLiteral("Receipt Copy"), QStringLiteral("t"), {});
    const Outcome out = sendAndWait(sender, peer.account(), e);
    QVERIFY2(out.sent, qPrintable(out.reason));
    QVERIFY(peer.message(0).value(QStringLiteral("authenticated")).toBool());
}

// Line breaks typed into the recipient name, subject and sender name must not create headers or
// recipients. No X-Injected, Bcc or Reply-To header appears, and the subject keeps its text with
// CR LF turned into two spaces. To holds exactly one angle-bracketed address, and no envelope
// recipient contains the text after a break.
void TestMail::typedLineBreaksAddNoHeader() {
    SmtpPeer peer;
    Envelope e = eventEnvelope(house(), QStringLiteral("Ravi\r\nBcc: spy@evil.example"),
                               QStringLiteral("ravi@tenant.example"),
                               QStringLiteral("Receipt Copy\r\nX-Injected: yes"), QStringLiteral("text"), {});
    e.fromName = QStringLiteral("Sai\nReply-To: spy@evil.example");
    MailSender sender(peer.server());
    const Outcome out = sendAndWait(sender, peer.account(), e);
    QVERIFY2(out.sent, qPrintable(out.reason));
    const QJsonObject m = peer.message(0);
    const auto h = SmtpPeer::headers(m);
    QVERIFY(!h.contains(QStringLiteral("x-injected")));
    QVERIFY(!h.contains(QStringLiteral("bcc")));
    QVERIFY(!h.contains(QStringLiteral("reply-to")));
    QCOMPARE(h.value(QStringLiteral("subject")), QStringLiteral("Receipt Copy  X-Injected: yes"));
    QCOMPARE(h.value(QStringLiteral("to")).count(QLatin1Char('<')), 1);
    for (const QJsonValue& r : m.value(QStringLiteral("rcpt_tos")).toArray())
        QVERIFY(!r.toString().contains(QStringLiteral("evil")));
}

// Calls sendNow directly with an empty account and a fixed time. Any reason other than a
// connection failure therefore comes from the address check. An empty address and one carrying CR
// LF with a second RCPT command get different reasons. The second reason stays on one line even
// though its input did not.
void TestMail::badAddressesAreRefusedBeforeConnecting() {
    // Nothing listens on this port: a refusal here must come before any connection.
    Server nowhere;
    nowhere.host = QStringLiteral("127.0.0.1");
    nowhere.port = refusedPort();
    const QDateTime now(QDate(2026, 12, 13), QTime(11, 0));
    Envelope e = eventEnvelope(house(), QStringLiteral("Ravi"), QString(), QStringLiteral("s"),
                               QStringLiteral("b"), {});
    Outcome out = sendNow(nowhere, {}, e, MissingAttachment::SendWithout, now);
    QVERIFY(!out.sent);
    QCOMPARE(out.reason, QStringLiteral("There is no recipient e-mail address."));
    e.toAddress = QStringLiteral("ravi@tenant.example>\r\nRCPT TO:<spy@evil.example");
    out = sendNow(nowhere, {}, e, MissingAttachment::SendWithout, now);
    QVERIFY(!out.sent);
    QVERIFY(out.reason.startsWith(QStringLiteral("The recipient's e-mail address is not usable")));
    QVERIFY(!out.reason.contains(QLatin1Char('\n')));
}

// With Fail, one missing file stops the send before anything reaches the peer, and the reason
// names the missing path. The same sender then sends with SendWithout. The message goes with the
// file that exists, and the missing one is listed in skippedAttachments. The present file is
// written and closed before either send.
void TestMail::missingAttachment() {
    SmtpPeer peer;
    QTemporaryDir docs;
    const QString here = docs.filePath(QStringLiteral("AR0001.pdf"));
    const QString gone = docs.filePath(QStringLiteral("gone.pdf"));
    QFile f(here);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("slip");
    f.close();
    const Envelope e = eventEnvelope(house(), QStringLiteral("Ravi"), QStringLiteral("ravi@tenant.example"),
                                     QStringLiteral("Receipt Copy"), QStringLiteral("t"), {gone, here});
    MailSender sender(peer.server());
    Outcome out = sendAndWait(sender, peer.account(), e, MissingAttachment::Fail);
    QVERIFY(!out.sent);
    QVERIFY(out.reason.contains(gone));
    QCOMPARE(peer.received().size(), 0);

    out = sendAndWait(sender, peer.account(), e, MissingAttachment::SendWithout);
    QVERIFY2(out.sent, qPrintable(out.reason));
    QCOMPARE(out.skippedAttachments, QStringList{gone});
    const QJsonArray files = peer.message(0).value(QStringLiteral("attachments")).toArray();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.at(0)[QStringLiteral("name")].toString(), QStringLiteral("AR0001.pdf"));
}

void TestMail::wrongPasswordFails() {
    SmtpPeer peer;
    MailSender sender(peer.server());
    const Envelope e = eventEnvelope(house(), QStringLiteral("Ravi"), QStringLiteral("ravi@tenant.example"),
                                     QStringLiteral("Receipt Copy"), QStringLiteral("t"), {});
    // The right user with a wrong password. The reason must explain the refusal without repeating
    // the password.
    const Outcome out = sendAndWait(sender, {SmtpPeer::kUser, QStringLiteral("wrong horse")}, e);
    QVERIFY(!out.sent);
    QVERIFY2(
        out.reason.startsWith(QStringLiteral("The mail server did not accept the user name or password.")),
        qPrintable(out.reason));
    QVERIFY(!out.reason.contains(QStringLiteral("wrong horse")));
    QCOMPARE(peer.received().size(), 0);

    // And a certificate nobody vouches for is refused, not trusted blindly.
    Server untrusted = peer.server();
    // The peer's Server carries the CA file for its certificate. With that file cleared, the
    // certificate cannot be verified, and the send must stop before any message is delivered.
    untrusted.caFile.clear();
    MailSender strict(untrusted);
    const Outcome refused = sendAndWait(strict, peer.account(), e);
    QVERIFY(!refused.sent);
    QVERIFY2(
        refused.reason.startsWith(QStringLiteral("The mail server's certificate could not be verified.")),
        qPrintable(refused.reason));
    QCOMPARE(peer.received().size(), 0);
}

// Two kinds of silence. First, a port where nothing listens: the connection is refused and the
// reason names the host and port. Then a QTcpServer listens on a port the system picks but never
// reads or writes. With a 2 s connect time-out, the send must fail as unanswered well inside 30 s.
void TestMail::serverDownOrSilentFailsWithinTheTimeOut() {
    const Envelope e = eventEnvelope(house(), QStringLiteral("Ravi"), QStringLiteral("ravi@tenant.example"),
                                     QStringLiteral("Receipt Copy"), QStringLiteral("t"), {});
    Server down;
    down.host = QStringLiteral("127.0.0.1");
    down.port = refusedPort();
    MailSender sender(down);
    Outcome out = sendAndWait(sender, {SmtpPeer::kUser, SmtpPeer::kPassword}, e);
    QVERIFY(!out.sent);
    QVERIFY2(out.reason.startsWith(QStringLiteral("Could not connect to the mail server 127.0.0.1:")),
             qPrintable(out.reason));

    // A server that takes the connection and never greets: the time-out ends it.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    // Keeps the refused server's host and takes the silent server's port instead.
    Server mute = down;
    mute.port = silent.serverPort();
    mute.connectTimeoutSeconds = 2;
    MailSender waiting(mute);
    QElapsedTimer clock;
    clock.start();
    out = sendAndWait(waiting, {SmtpPeer::kUser, SmtpPeer::kPassword}, e);
    QVERIFY(!out.sent);
    QVERIFY2(out.reason.startsWith(QStringLiteral("The mail server did not answer in time.")),
             qPrintable(out.reason));
    QVERIFY2(clock.elapsed() < 30000, "the connection time-out did not end the send");
    QVERIFY(!out.uncertain); // nothing of the message went
}

// A server that keeps the exchange alive a line at a time after the message: the send
// ends at its total deadline, and a sender closed meanwhile does not wait for it.
void TestMail::tricklingServerEndsWithinTheDeadline() {
    // The peer in its trickle mode. A 2 s connect time-out and a 3 s total deadline keep the first
    // send short.
    SmtpPeer peer(false, QStringLiteral("trickle"));
    Server s = peer.server();
    s.connectTimeoutSeconds = 2;
    s.deadlineSeconds = 3;
    const Envelope e = eventEnvelope(house(), QStringLiteral("Ravi"), QStringLiteral("ravi@tenant.example"),
                                     QStringLiteral("Receipt Copy"), QStringLiteral("t"), {});
    QElapsedTimer clock;
    clock.start();
    {
        MailSender sender(s);
        QSignalSpy done(&sender, &MailSender::finished);
        sender.send(peer.account(), e, MissingAttachment::SendWithout, QDateTime::currentDateTime());
        QVERIFY2(done.wait(20000), "the send did not end at its deadline");
        const Outcome out = done.first().at(1).value<Outcome>();
        QVERIFY(!out.sent);
        QVERIFY2(out.reason.startsWith(QStringLiteral("The mail server did not answer in time.")),
                 qPrintable(out.reason));
        QVERIFY(out.uncertain); // the whole message was with the server
        QVERIFY2(clock.elapsed() < 15000, "the deadline did not end the send");
    }
    // Closed in the middle of a send, with another waiting its turn.
    s.deadlineSeconds = 600;
    clock.restart();
    {
        MailSender sender(s);
        sender.send(peer.account(), e, MissingAttachment::SendWithout, QDateTime::currentDateTime());
        const int waiting =
            sender.send(peer.account(), e, MissingAttachment::SendWithout, QDateTime::currentDateTime());
        QTest::qWait(1500);
        QVERIFY(sender.cancel(waiting));
        QVERIFY(!sender.cancel(waiting));
    }
    QVERIFY2(clock.elapsed() < MailSender::kGraceMs + 6000, "closing the sender waited for the server");
    // Neither block delivered a message: the first ended at its deadline and the second was closed
    // mid-send.
    QCOMPARE(peer.received().size(), 0);
}

// deadlineFor adds one second per 8 KB to the base deadline. For 0 bytes it gives 120. For 8 ×
// 1024 × 100 = 819,200 bytes it gives 120 + 819,200 / 8,192 = 220.
void TestMail::deadlineGrowsWithTheMessage() {
    Server s;
    QCOMPARE(s.deadlineSeconds, 120);
    QCOMPARE(s.deadlineFor(0), 120);
    QCOMPARE(s.deadlineFor(8 * 1024 * 100), 220); // 800 KB at 8 KB a second
}

QTEST_GUILESS_MAIN(TestMail)
#include "tst_mail.moc"
