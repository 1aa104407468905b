#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace dorudi {
class BackgroundJob;
struct AppConfig;
struct SettingsCache;

namespace mail {

// Where the house's mail goes out.
struct Server {
    QString host;
    int port = 465;
    bool implicitTls = true; // false: plain connect, then STARTTLS (required)
    QString caFile;          // empty: the system's authorities
    int connectTimeoutSeconds = 40;
    // The whole exchange of one message ends within this, plus the time its bytes take
    // at a slow uplink: a server that trickles its answers cannot hold a sender for ever.
    int deadlineSeconds = 120;
    static constexpr qint64 kSlowUplinkBytesPerSecond = 8 * 1024;

    // The deadline of a message of `bytes` (body and files as they go, encoded).
    int deadlineFor(qint64 bytes) const;

    static Server fromConfig(const AppConfig& config);
};

struct Account {
    QString userName;
    QString password; // never logged, never part of an outcome
};

// One message as the sending screen filled it. CC and BCC may hold several
// addresses separated by "," or ";".
struct Envelope {
    QString fromName, fromAddress;
    QString toName, toAddress;
    QString cc, bcc;
    QString subject;
    QString body;            // plain text; lines may end in CR LF or LF
    QStringList attachments; // full paths, in the order added
};

// What a file that cannot be read does to the send.
enum class MissingAttachment {
    SendWithout, // event copies: the message still goes, the file is named in the outcome
    Fail,        // compose and owner report: nothing is sent
};

struct Outcome {
    bool sent = false;
    QString reason;                 // why it failed; empty when sent
    QStringList skippedAttachments; // files left out of a sent message
    QString messageId;              // the Message-ID header written, when sent
    QStringList recipients;         // every address the server was given (To, CC, BCC)
    QDateTime at;                   // when the send was asked for
    // Not sent by what the server said, yet the message had been handed over when the
    // answer failed to come: it may have gone, so it is never sent again unasked.
    bool uncertain = false;
};

// Header text from typed text: control characters (CR, LF, TAB, ...) become
// blanks and the value is trimmed, so typed text can never start a header.
QString headerValue(const QString& typed);

// The addresses of a To/CC/BCC field; empty pieces are dropped. An address
// that could break the SMTP dialogue makes the result empty and sets `bad`.
QStringList addressList(const QString& field, QString* bad = nullptr);

// The house account as the settings row holds it.
Account houseAccount(const SettingsCache& settings);

// Sends one message and waits for the server's answer. Blocking: call it from
// a worker thread (MailSender does).
// About what the message comes to on the wire: the body, and the files as base64.
qint64 bytesOnTheWire(const Envelope& envelope);

// `abort`, when set, breaks the exchange off (checked about once a second).
Outcome sendNow(const Server& server, const Account& account, const Envelope& envelope,
                MissingAttachment missing, const QDateTime& now, const std::atomic<bool>* abort = nullptr);

// The event e-mails' fixed parts: from the house account, a blind copy to it,
// the message above the house's signature, the event's slip attached.
Envelope eventEnvelope(const SettingsCache& settings, const QString& toName, const QString& toAddress,
                       const QString& subject, const QString& message, const QStringList& attachments);

// Runs sends off the calling thread, one after another, and reports each
// outcome on the thread that owns this object.
class MailSender : public QObject {
    Q_OBJECT
public:
    explicit MailSender(Server server, QObject* parent = nullptr);
    // Sends waiting their turn are dropped (their owners gave them back with cancel());
    // a send in flight gets kGraceMs to end, then is broken off: its outcome is not known.
    ~MailSender() override;
    static constexpr int kGraceMs = 5000;

    const Server& server() const { return m_server; }

    // Returns a ticket that `finished` carries back.
    int send(const Account& account, const Envelope& envelope, MissingAttachment missing,
             const QDateTime& now);
    // Takes back a send that is still waiting its turn: true when it was never handed to
    // the server (no `finished` comes for it).
    bool cancel(int ticket);
    bool busy() const { return m_runningJob != nullptr; }

signals:
    void finished(int ticket, const dorudi::mail::Outcome& outcome);

private:
    struct Job;
    void startNext();

    Server m_server;
    QList<Job*> m_queue;
    BackgroundJob* m_running;
    std::shared_ptr<Job> m_runningJob; // none between sends
    int m_nextTicket = 1;
};

} // namespace mail
} // namespace dorudi

Q_DECLARE_METATYPE(dorudi::mail::Outcome)
Q_DECLARE_METATYPE(dorudi::mail::Envelope)
