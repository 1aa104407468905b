#pragma once

#include "messaging/Outbox.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QThread;
class QTimer;

namespace dorudi {
class Clock;
class Database;

namespace sms {

// One SMS to go out: already recorded in the outbox (outboxId), or not (0).
struct Message {
    qint64 outboxId = 0;
    QString purpose;
    QString mobile; // as stored, without the country prefix
    QString text;
};

// The gateway address for one message: "91" and the stored number, and the text, each
// percent-encoded as a query value, the template's line breaks removed. Empty when the
// template is empty; refused when longer than kMaxUrlLength.
Result<QString> gatewayUrl(const QString& preparedTemplate, const QString& mobile, const QString& text);
// Web servers refuse a request line past 8 KB (Apache 8190 bytes, nginx 8 KB buffers), so a
// longer address would only come back as an error page, or be cut short somewhere on the way.
inline constexpr qsizetype kMaxUrlLength = 8000;

// Whoever takes messages to send. Sending never blocks and reports nothing to the caller.
class Sender {
public:
    virtual ~Sender() = default;
    virtual void send(const Message& message) = 0;
};

// Adds a message to the outbox as queued and returns it with its id; recording is
// best effort: a message the outbox could not take is still sent.
Message queue(Database& db, const Clock& clock, const QString& purpose, const QString& mobile, const QString& text);

// One HTTP GET per message, in the background on the thread that owns it (which
// needs an event loop). Requests never cancel one another; a burst waits its turn
// and a few are on the wire at a time, so handing over a thousand costs the event
// loop next to nothing. The gateway's answer is not read, only its HTTP status,
// which is written to the outbox when the message has an id there: the outcomes
// that end together are written in one transaction, on a thread of their own over
// a connection of their own: the event loop does not wait for the disk on their account.
class Gateway : public QObject, public Sender {
    Q_OBJECT
public:
    // The outbox's database is asked for at each use (it may be closed and opened
    // again during a run); null records nothing. The outcomes go to the file of the
    // database handed, through a connection opened there with `key`.
    using DatabaseAccess = std::function<Database*()>;
    Gateway(QString preparedTemplate, DatabaseAccess database, QByteArray key, const Clock& clock,
            QObject* parent = nullptr);
    // Waits for the outcomes not written yet to be written.
    ~Gateway() override;

    void send(const Message& message) override;
    // Records the message in the outbox, then sends it.
    void send(const QString& purpose, const QString& mobile, const QString& text);
    // Sends a recorded message again (its text and number from the outbox).
    Status sendAgain(qint64 outboxId);

    // Messages handed over whose outcome is not stored and reported yet.
    int inFlight() const { return m_inFlight; }
    // The outbox message is handed over here and not yet reported.
    bool isPending(qint64 outboxId) const { return m_pending.contains(outboxId); }

signals:
    // One message's end, once its outcome is stored: `detail` is "HTTP 200" or the kind
    // of failure.
    void finished(qint64 outboxId, bool sent, const QString& detail);

private:
    // What became of a batch handed to the writer.
    enum class Written { Stored, Later, Never };
    struct Batch {
        quint64 file; // which connection's file, see m_file
        QString path;
        QList<outbox::Attempt> attempts;
    };
    class Writer;

    void pump();
    void start(const Message& message);
    void done(QNetworkReply* reply, qint64 outboxId);
    void conclude(qint64 outboxId, outbox::Outcome outcome, const QString& detail);
    void storeOutcomes();
    // The writer's work for `ended`; none when nothing of it is to be written.
    std::optional<Batch> batchOf(const QList<outbox::Attempt>& ended);
    void written(Written result);
    void report(const QList<outbox::Attempt>& ended);

    QString m_template;
    DatabaseAccess m_db;
    const Clock& m_clock;
    QNetworkAccessManager* m_network;
    QTimer* m_store;
    QThread* m_thread;
    Writer* m_writer;
    // The connection the writer's file belongs to; a new one means a new file.
    Database* m_writingFor = nullptr;
    quint64 m_file = 0;
    QList<Message> m_waiting;
    QList<outbox::Attempt> m_ended;
    QList<outbox::Attempt> m_writing; // handed to the writer, its answer not in yet
    QSet<qint64> m_pending;
    int m_onWire = 0;
    int m_inFlight = 0;
    bool m_closing = false;
};

} // namespace sms
} // namespace dorudi
