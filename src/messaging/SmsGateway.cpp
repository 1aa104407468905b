#include "messaging/SmsGateway.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "messaging/SmsTemplate.h"
#include "messaging/Timely.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

namespace dorudi::sms {
namespace {

// As many as the network layer opens connections to one host; more would only queue there.
constexpr int kOnWire = 6;
// Outcomes are written at most this often: each write waits for the disk.
constexpr int kStoreEveryMs = 200;
constexpr qsizetype kStoreAtMost = 100;
// Tries at the last outcomes when the gateway goes, each waiting out another write.
constexpr int kLastTries = 3;

// Failures that come before the gateway could have read the request: the message did not go.
bool neverReached(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return true;
    default:
        return false;
    }
}

// The name of a network failure; an error's own text may quote the address, password and all.
QString failureName(QNetworkReply::NetworkError error) {
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QStringLiteral("NetworkError %1").arg(static_cast<int>(error));
}

} // namespace

Result<QString> gatewayUrl(const QString& preparedTemplate, const QString& mobile, const QString& text) {
    if (preparedTemplate.isEmpty())
        return QString();
    // Encoded, a value can neither add a parameter ("&sid=") nor end the query ("#"),
    // nor hold a placeholder that a later replacement would fill.
    const auto encoded = [](const QString& value) {
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    QString url = replacePlaceholder(preparedTemplate, kMobile, encoded(QStringLiteral("91") + mobile));
    url = replacePlaceholder(url, kMessage, encoded(text));
    url.remove(QLatin1Char('\r'));
    url.remove(QLatin1Char('\n'));
    if (url.size() > kMaxUrlLength)
        return Error{
            QStringLiteral("The SMS gateway address would be %1 characters long; at most %2 are sent. "
                           "Shorten the message.")
                .arg(url.size())
                .arg(kMaxUrlLength)};
    return url;
}

Result<Message> record(Database& db, const Clock& clock, const QString& purpose, const QString& mobile,
                       const QString& text) {
    outbox::Entry e;
    e.queuedAt = clock.now();
    e.kind = outbox::Kind::Sms;
    e.purpose = purpose;
    e.recipient = mobile;
    e.body = text;
    Result<qint64> id = outbox::record(db, e);
    if (!id)
        return Error{id.error()};
    return Message{*id, purpose, mobile, text};
}

Message queue(Database& db, const Clock& clock, const QString& purpose, const QString& mobile,
              const QString& text) {
    Result<Message> recorded = record(db, clock, purpose, mobile, text);
    return recorded ? *recorded : Message{0, purpose, mobile, text};
}

// Writes claims and batches of outcomes over a connection of its own, opened on the
// first job (the key's derivation is paid once, here, not on the event loop). Only the
// work posted to the gateway's thread touches it, until that thread has ended.
class Gateway::Writer {
public:
    Writer() = default;

    Written write(const Batch& batch) {
        Database* db = open(batch.file, batch.house);
        if (!db)
            return m_last = Written::Never;
        m_last = store(*db, batch);
        // The engine refuses to write a file that another took the place of (a restore):
        // that batch goes nowhere, and the old file is let go.
        if (m_last == Written::Never)
            m_db.reset();
        return m_last;
    }

    Claimed claim(const Claim& job) {
        Claimed out;
        m_lastClaim.clear();
        Database* db = open(job.file, job.house);
        if (!db)
            return out;
        out.result = take(*db, job, out);
        if (out.result != Written::Stored) {
            out.messages.clear();
            out.settled.clear();
        }
        if (out.result == Written::Never)
            m_db.reset();
        for (const Message& m : out.messages)
            m_lastClaim.append(m.outboxId);
        return out;
    }

    // What the last batch and the last claim came to, for an owner that can no longer
    // take the answers posted to it.
    Written lastWritten() const { return m_last; }
    const QList<qint64>& lastClaim() const { return m_lastClaim; }

private:
    Database* open(quint64 file, const HouseAddress& house) {
        if (file != m_file) { // another file since the last job: let go of the old one
            m_db.reset();
            m_file = file;
        }
        if (!m_db) {
            auto db = Database::open(house);
            if (!db) {
                qWarning("SMS outbox not open: %s", qPrintable(db.error()));
                return nullptr;
            }
            m_db = std::move(*db);
        }
        return m_db.get();
    }

    static Written failed(Database& db, const QString& why) {
        if (db.busy())
            return Written::Later; // another connection's write: after it
        qWarning("SMS outbox not written: %s", qPrintable(why));
        return Written::Never;
    }

    static Written store(Database& db, const Batch& batch) {
        Transaction tx(db);
        if (!tx.ok())
            return failed(db, tx.error());
        if (Status s = outbox::recordAttempts(db, batch.attempts); !s)
            return failed(db, s.error());
        for (qint64 id : batch.released)
            if (Status s = outbox::release(db, id); !s)
                return failed(db, s.error());
        if (Status s = tx.commit(); !s)
            return failed(db, s.error());
        return Written::Stored;
    }

    static Written take(Database& db, const Claim& job, Claimed& claimed) {
        Transaction tx(db);
        if (!tx.ok())
            return failed(db, tx.error());
        // Claims that no sender answered for this long were left by one ended on the way.
        const QDateTime abandoned = job.now.addSecs(-kAbandonedAfterSecs);
        if (Result<int> n = outbox::settleAbandoned(db, outbox::Kind::Sms, abandoned, job.now); !n)
            return failed(db, n.error());
        // A day's message is checked as it is taken, in the claim's transaction: a tenant who
        // has paid or left since it was queued never gets it.
        const QDate today = job.now.date();
        QList<outbox::Attempt> settled;
        Result<QList<outbox::Entry>> taken = outbox::claimOldest(
            db, outbox::Kind::Sms, job.count, job.now, 0,
            [&db, today](const outbox::Entry& e) { return timely::whyNotNow(db, e, today); }, &settled);
        if (!taken)
            return failed(db, taken.error());
        if (Status s = tx.commit(); !s)
            return failed(db, s.error());
        for (const outbox::Entry& e : *taken)
            claimed.messages.append({e.id, e.purpose, e.recipient, e.body});
        claimed.settled = settled;
        return Written::Stored;
    }

    std::unique_ptr<Database> m_db;
    quint64 m_file = 0;
    Written m_last = Written::Stored;
    QList<qint64> m_lastClaim;
};

Gateway::Gateway(QString preparedTemplate, DatabaseAccess database, const Clock& clock, QObject* parent)
    : QObject(parent), m_template(std::move(preparedTemplate)), m_db(std::move(database)), m_clock(clock),
      m_network(new QNetworkAccessManager(this)), m_store(new QTimer(this)), m_retryClaim(new QTimer(this)),
      m_writer(std::make_unique<Writer>()), m_thread(QStringLiteral("SmsOutcomes")) {
    m_network->setObjectName(QStringLiteral("SmsGatewayNetwork"));
    m_store->setSingleShot(true);
    m_store->setInterval(kStoreEveryMs);
    connect(m_store, &QTimer::timeout, this, &Gateway::storeOutcomes);
    m_retryClaim->setSingleShot(true);
    m_retryClaim->setInterval(kStoreEveryMs);
    connect(m_retryClaim, &QTimer::timeout, this, &Gateway::pump);
}

void Gateway::send(const QString& purpose, const QString& mobile, const QString& text) {
    Database* db = m_db ? m_db() : nullptr;
    send(db ? queue(*db, m_clock, purpose, mobile, text) : Message{0, purpose, mobile, text});
}

Status Gateway::sendAgain(qint64 outboxId) {
    Database* db = m_db ? m_db() : nullptr;
    if (!db)
        return Status::failure(QStringLiteral("The outbox is not open."));
    Result<outbox::Entry> e = outbox::find(*db, outboxId);
    if (!e)
        return e.status();
    if (e->kind != outbox::Kind::Sms)
        return Status::failure(QStringLiteral("Message %1 is not an SMS.").arg(outboxId));
    if (e->outcome == outbox::Outcome::Queued) { // it goes with the queue
        drain();
        return {};
    }
    // Claimed here at once: no other sender can take it between the asking and the sending.
    Result<bool> mine = outbox::claimAgain(*db, outboxId, m_clock.now());
    if (!mine)
        return mine.status();
    if (!*mine)
        return Status::failure(
            QStringLiteral("Only a message that failed or never got an answer can be sent again."));
    ++m_inFlight;
    m_wasIdle = false;
    m_pending.insert(outboxId);
    m_waiting.append({outboxId, e->purpose, e->recipient, e->body});
    pump();
    return {};
}

Gateway::~Gateway() {
    m_closing = true;
    m_stopped = true;
    m_store->stop();
    m_retryClaim->stop();
    // Handed over without an answer: it may have gone, so it is never sent again unasked.
    const QList<QNetworkReply*> replies = m_onWire.keys();
    for (QNetworkReply* reply : replies) {
        reply->disconnect(this);
        conclude(m_onWire.take(reply), outbox::Outcome::Unknown,
                 QStringLiteral("No answer before the program ended"));
        reply->abort();
    }
    // Claimed and never handed over: queued again for the next sender.
    QList<qint64> released;
    for (const Message& m : std::as_const(m_waiting))
        if (m.outboxId > 0)
            released.append(m.outboxId);
    m_waiting.clear();
    // The jobs handed over run to their end; what they came to is read here (their answers,
    // posted to this object, would never be taken in). The writer is this thread's from now.
    m_thread.finish();
    if (m_claiming)
        released += m_writer->lastClaim();
    if (!m_writing.isEmpty() && m_writer->lastWritten() == Written::Later)
        m_ended = m_writing + m_ended;
    m_writing.clear();
    // The rest in one go. A write of this thread's own connection would hold the file
    // for as long as this waits: then they cannot be stored.
    Database* db = m_db ? m_db() : nullptr;
    if (db && db->inTransaction()) {
        if (!m_ended.isEmpty() || !released.isEmpty())
            qWarning("SMS outcomes not stored: the database is in the middle of a write");
    } else {
        for (int tries = 0; tries < kLastTries && (!m_ended.isEmpty() || !released.isEmpty()); ++tries) {
            Written result = Written::Never;
            if (std::optional<Batch> batch = batchOf(m_ended, released))
                result = m_writer->write(*batch);
            if (result != Written::Later) {
                m_ended.clear();
                released.clear();
            }
        }
        if (!m_ended.isEmpty() || !released.isEmpty())
            qWarning("SMS outcomes not stored: the database stayed busy");
    }
}

void Gateway::send(const Message& message) {
    if (message.outboxId > 0) {
        drain();
        return;
    }
    ++m_inFlight;
    m_wasIdle = false;
    m_waiting.append(message);
    pump();
}

void Gateway::drain() {
    if (m_stopped)
        return;
    m_wanted = true;
    m_askedSinceClaim = true;
    m_wasIdle = false;
    pump();
}

void Gateway::stop() {
    m_stopped = true;
    m_wanted = false;
    m_retryClaim->stop();
    checkIdle();
}

bool Gateway::idle() const { return !m_wanted && !m_claiming && m_waiting.isEmpty() && m_inFlight == 0; }

void Gateway::checkIdle() {
    if (!idle() || m_wasIdle || m_closing)
        return;
    m_wasIdle = true;
    emit drained();
}

void Gateway::pump() {
    while (m_onWire.size() < kOnWire && !m_waiting.isEmpty())
        start(m_waiting.takeFirst());
    claimMore();
}

std::optional<std::pair<quint64, HouseAddress>> Gateway::file() {
    Database* db = m_db ? m_db() : nullptr;
    if (!db)
        return std::nullopt;
    if (db != m_writingFor) {
        m_writingFor = db;
        ++m_file;
    }
    return std::make_pair(m_file, db->address());
}

void Gateway::claimMore() {
    if (!m_wanted || m_stopped || m_claiming || m_retryClaim->isActive())
        return;
    // Only as many as go on the wire now: the rest stays queued, free for any sender.
    const int count = kOnWire - static_cast<int>(m_onWire.size() + m_waiting.size());
    if (count <= 0)
        return;
    const auto at = file();
    if (!at) {
        m_wanted = false;
        checkIdle();
        return;
    }
    m_claiming = true;
    m_askedSinceClaim = false;
    m_thread.post([this, w = m_writer.get(), job = Claim{at->first, at->second, count, m_clock.now()}] {
        const Claimed result = w->claim(job);
        QMetaObject::invokeMethod(
            this, [this, result, count = job.count] { claimed(result, count); }, Qt::QueuedConnection);
    });
}

void Gateway::claimed(const Claimed& claim, int asked) {
    m_claiming = false;
    for (const outbox::Attempt& a : claim.settled)
        emit notSent(a.id, a.detail);
    for (const Message& m : claim.messages) {
        ++m_inFlight;
        m_pending.insert(m.outboxId);
        m_waiting.append(m);
    }
    if (claim.result == Written::Later)
        m_retryClaim->start(); // another connection's write: after it
    else if (claim.result == Written::Never || (claim.messages.size() < asked && !m_askedSinceClaim))
        m_wanted = false; // nothing more queued for now (a message queued since is asked for again)
    pump();
    checkIdle();
}

void Gateway::start(const Message& message) {
    const Result<QString> built = gatewayUrl(m_template, message.mobile, message.text);
    if (!built) {
        conclude(message.outboxId, outbox::Outcome::Failed, built.error());
        return;
    }
    const QString& address = built.value();
    if (address.isEmpty()) {
        conclude(message.outboxId, outbox::Outcome::Failed, QStringLiteral("No SMS gateway is set"));
        return;
    }
    const QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        conclude(message.outboxId, outbox::Outcome::Failed,
                 QStringLiteral("The SMS gateway is not a web address"));
        return;
    }
    QNetworkRequest request(url);
    QNetworkReply* reply = m_network->get(request);
    m_onWire.insert(reply, message.outboxId);
    // One deadline for the whole request: a gateway that trickles its answer does not
    // earn more time with each byte.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply] {
        reply->setProperty("pastDeadline", true);
        reply->abort();
    });
    deadline->start(m_deadlineMs);
    // The answer is never read: drop whatever the gateway writes.
    connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, id = message.outboxId] { done(reply, id); });
}

void Gateway::done(QNetworkReply* reply, qint64 outboxId) {
    m_onWire.remove(reply);
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const int code = status.toInt();
        conclude(outboxId, code >= 200 && code < 400 ? outbox::Outcome::Sent : outbox::Outcome::Failed,
                 QStringLiteral("HTTP %1").arg(code));
    } else if (reply->property("pastDeadline").toBool()) {
        conclude(outboxId, outbox::Outcome::Unknown,
                 QStringLiteral("No answer within %1 s").arg(static_cast<double>(m_deadlineMs) / 1000.0));
    } else {
        conclude(outboxId, neverReached(reply->error()) ? outbox::Outcome::Failed : outbox::Outcome::Unknown,
                 failureName(reply->error()));
    }
    pump();
}

void Gateway::conclude(qint64 outboxId, outbox::Outcome outcome, const QString& detail) {
    m_ended.append({outboxId, outcome, detail, m_clock.now()});
    if (!m_closing && !m_store->isActive() && m_writing.isEmpty())
        m_store->start();
}

std::optional<Gateway::Batch> Gateway::batchOf(const QList<outbox::Attempt>& ended,
                                               const QList<qint64>& released) {
    const auto at = file();
    if (!at)
        return std::nullopt;
    Batch batch{at->first, at->second, {}, released};
    for (const outbox::Attempt& e : ended)
        if (e.id > 0)
            batch.attempts.append(e);
    if (batch.attempts.isEmpty() && batch.released.isEmpty())
        return std::nullopt;
    return batch;
}

void Gateway::storeOutcomes() {
    if (!m_writing.isEmpty()) // the writer's answer starts the next round
        return;
    // A bounded batch per transaction: another connection's write waits for it at most that long.
    const QList<outbox::Attempt> ended = m_ended.mid(0, kStoreAtMost);
    m_ended.remove(0, ended.size());
    std::optional<Batch> batch = batchOf(ended);
    if (!batch) { // nothing to write: reported as stored
        report(ended);
        if (!m_ended.isEmpty())
            m_store->start();
        return;
    }
    m_writing = ended;
    m_thread.post([this, w = m_writer.get(), batch = std::move(*batch)] {
        const Written result = w->write(batch);
        QMetaObject::invokeMethod(
            this, [this, result] { written(result); }, Qt::QueuedConnection);
    });
}

void Gateway::written(Written result) {
    const QList<outbox::Attempt> batch = std::exchange(m_writing, {});
    if (result == Written::Later)
        m_ended = batch + m_ended;
    else
        report(batch); // a batch that cannot be stored is not kept for ever either
    if (!m_closing && !m_ended.isEmpty())
        m_store->start();
}

void Gateway::report(const QList<outbox::Attempt>& ended) {
    for (const outbox::Attempt& e : ended) {
        --m_inFlight;
        m_pending.remove(e.id);
        if (!m_closing)
            emit finished(e.id, e.outcome == outbox::Outcome::Sent, e.detail);
    }
    checkIdle();
}

} // namespace dorudi::sms
