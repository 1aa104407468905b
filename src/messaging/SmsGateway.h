#pragma once

#include "core/Database.h"
#include "core/WorkerThread.h"
#include "messaging/Outbox.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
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

// Adds a message to the outbox as queued, inside the caller's transaction when there is one
// (so that it is recorded together with what caused it), and returns it with its id.
Result<Message> record(Database& db, const Clock& clock, const QString& purpose, const QString& mobile,
                       const QString& text);
// The same, best effort: a message the outbox could not take is still sent.
Message queue(Database& db, const Clock& clock, const QString& purpose, const QString& mobile,
              const QString& text);

// The outbox's SMS sender: one HTTP GET per message, in the background on the thread
// that owns it (which needs an event loop). It drains the outbox's queued SMS oldest
// first, and claims each (a committed "Sending") before it hands it to the gateway, so
// that of two senders on one database (the desk program and `dorudi daily`) only one
// sends a message, and a message handed over is never sent again unasked. It claims
// only as many as go on the wire at once: what is queued when it stops stays queued
// for the next sender. Each request has a total deadline; a gateway that keeps silent
// past it leaves the message "Unknown". Only the HTTP status of the answer is read.
// Claims and outcomes are written on a thread of their own over a connection of
// their own: the event loop does not wait for the disk on their account.
class Gateway : public QObject, public Sender {
    Q_OBJECT
public:
    // The outbox's database is asked for at each use (it may be closed and opened
    // again during a run); null records nothing. The outcomes go to the house of the
    // database handed, through a connection of their own.
    using DatabaseAccess = std::function<Database*()>;
    static constexpr int kDeadlineMs = 30000;
    // How long a run that stops sending waits for the answers of the messages on the wire.
    static constexpr int kLastAnswersMs = kDeadlineMs + 5000;
    // A claim this old without an outcome belongs to a sender that was ended on the way.
    static constexpr qint64 kAbandonedAfterSecs = 300;

    Gateway(QString preparedTemplate, DatabaseAccess database, const Clock& clock, QObject* parent = nullptr);
    // Claims nothing more; stores what ended, leaves the messages still on the wire
    // "Unknown" and gives back the claimed ones not handed over yet. Waits only for its
    // own writer, never for the event loop.
    ~Gateway() override;

    // A recorded message is already queued: the queue is drained. One the outbox could
    // not take goes as it is.
    void send(const Message& message) override;
    // Records the message in the outbox, then drains the queue.
    void send(const QString& purpose, const QString& mobile, const QString& text);
    // Sends a failed or unknown message again (claimed here at once); a queued one goes
    // with the queue, which is drained.
    Status sendAgain(qint64 outboxId);
    // Sends the queued SMS of the outbox, those left by an earlier run included.
    void drain();
    // Claims no more: the queue is left for the next sender; messages on the wire go on.
    void stop();
    bool stopped() const { return m_stopped; }
    void setRequestDeadline(int ms) { m_deadlineMs = ms; }

    // Messages claimed or handed over whose outcome is not stored and reported yet.
    int inFlight() const { return m_inFlight; }
    // The outbox message is claimed here and not yet reported.
    bool isPending(qint64 outboxId) const { return m_pending.contains(outboxId); }
    // Nothing claimed, on the wire or to be claimed.
    bool idle() const;

signals:
    // One message's end, once its outcome is stored: `detail` is "HTTP 200" or the kind
    // of failure.
    void finished(qint64 outboxId, bool sent, const QString& detail);
    // A day's message taken from the queue no longer holds (the birthday or the due date
    // passed, the rent is paid, the account settled): stored "Failed" with `detail`, not sent.
    void notSent(qint64 outboxId, const QString& detail);
    // The queue was found empty (or the sender stopped) and every message claimed has
    // its outcome stored.
    void drained();

private:
    // What became of a batch handed to the writer.
    enum class Written { Stored, Later, Never };
    struct Batch {
        quint64 file; // which connection's house, see m_file
        HouseAddress house;
        QList<outbox::Attempt> attempts;
        QList<qint64> released; // claimed, never handed over: queued again
    };
    struct Claim {
        quint64 file;
        HouseAddress house;
        int count;
        QDateTime now;
    };
    struct Claimed {
        Written result = Written::Never;
        QList<Message> messages;
        QList<outbox::Attempt> settled; // found no longer due: settled unsent
    };
    class Writer;

    void pump();
    void claimMore();
    void claimed(const Claimed& claim, int asked);
    void start(const Message& message);
    void done(QNetworkReply* reply, qint64 outboxId);
    void conclude(qint64 outboxId, outbox::Outcome outcome, const QString& detail);
    void storeOutcomes();
    // The writer's work for `ended`; none when nothing of it is to be written.
    std::optional<Batch> batchOf(const QList<outbox::Attempt>& ended, const QList<qint64>& released = {});
    // The current file's number and path; none when the outbox is not open.
    std::optional<std::pair<quint64, HouseAddress>> file();
    void written(Written result);
    void report(const QList<outbox::Attempt>& ended);
    void checkIdle();

    QString m_template;
    DatabaseAccess m_db;
    const Clock& m_clock;
    QNetworkAccessManager* m_network;
    QTimer* m_store;
    QTimer* m_retryClaim;
    std::unique_ptr<Writer> m_writer;
    WorkerThread m_thread;
    // The connection the writer's file belongs to; a new one means a new file.
    Database* m_writingFor = nullptr;
    quint64 m_file = 0;
    QList<Message> m_waiting; // claimed (or never recorded), not on the wire yet
    QHash<QNetworkReply*, qint64> m_onWire;
    QList<outbox::Attempt> m_ended;
    QList<outbox::Attempt> m_writing; // handed to the writer, its answer not in yet
    QSet<qint64> m_pending;
    int m_inFlight = 0;
    int m_deadlineMs = kDeadlineMs;
    bool m_wanted = false;          // the queue may hold more
    bool m_claiming = false;        // a claim is at the writer
    bool m_askedSinceClaim = false; // drained again since that claim was asked for
    bool m_stopped = false;
    bool m_closing = false;
    bool m_wasIdle = true;
};

} // namespace sms
} // namespace dorudi
