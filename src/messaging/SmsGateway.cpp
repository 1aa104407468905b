#include "messaging/SmsGateway.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "messaging/SmsTemplate.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

namespace dorudi::sms {
namespace {

constexpr int kTimeoutMs = 30000;
// As many as the network layer opens connections to one host; more would only queue there.
constexpr int kOnWire = 6;
// Outcomes are written at most this often: each write waits for the disk.
constexpr int kStoreEveryMs = 200;
constexpr qsizetype kStoreAtMost = 100;
// Tries at the last outcomes when the gateway goes, each waiting out another write.
constexpr int kLastTries = 3;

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
    const auto encoded = [](const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    QString url = replacePlaceholder(preparedTemplate, kMobile, encoded(QStringLiteral("91") + mobile));
    url = replacePlaceholder(url, kMessage, encoded(text));
    url.remove(QLatin1Char('\r'));
    url.remove(QLatin1Char('\n'));
    if (url.size() > kMaxUrlLength)
        return Error{QStringLiteral("The SMS gateway address would be %1 characters long; at most %2 are sent. "
                                    "Shorten the message.")
                         .arg(url.size())
                         .arg(kMaxUrlLength)};
    return url;
}

Message queue(Database& db, const Clock& clock, const QString& purpose, const QString& mobile, const QString& text) {
    outbox::Entry e;
    e.queuedAt = clock.now();
    e.kind = outbox::Kind::Sms;
    e.purpose = purpose;
    e.recipient = mobile;
    e.body = text;
    Result<qint64> id = outbox::record(db, e);
    return Message{id ? *id : 0, purpose, mobile, text};
}

// Writes batches of outcomes over a connection of its own, opened on the first batch
// (the key's derivation is paid once, here, not on the event loop).
class Gateway::Writer : public QObject {
public:
    explicit Writer(QByteArray key) : m_key(std::move(key)) {}

    Written write(const Batch& batch) {
        if (batch.file != m_file) { // another file since the last batch: let go of the old one
            m_db.reset();
            m_file = batch.file;
        }
        if (!m_db) {
            auto db = Database::open(batch.path, m_key);
            if (!db) {
                qWarning("SMS outcomes not stored: %s", qPrintable(db.error()));
                return Written::Never;
            }
            m_db = std::move(*db);
        }
        const Written result = store(batch.attempts);
        // The engine refuses to write a file that another took the place of (a restore):
        // that batch goes nowhere, and the old file is let go.
        if (result == Written::Never)
            m_db.reset();
        return result;
    }

private:
    Written store(const QList<outbox::Attempt>& attempts) {
        Database& db = *m_db;
        const auto failed = [&db](const QString& why) {
            if (db.busy())
                return Written::Later; // another connection's write: after it
            qWarning("SMS outcomes not stored: %s", qPrintable(why));
            return Written::Never;
        };
        Transaction tx(db);
        if (!tx.ok())
            return failed(tx.error());
        if (Status s = outbox::recordAttempts(db, attempts); !s)
            return failed(s.error());
        if (Status s = tx.commit(); !s)
            return failed(s.error());
        return Written::Stored;
    }

    QByteArray m_key;
    std::unique_ptr<Database> m_db;
    quint64 m_file = 0;
};

Gateway::Gateway(QString preparedTemplate, DatabaseAccess database, QByteArray key, const Clock& clock, QObject* parent)
    : QObject(parent), m_template(std::move(preparedTemplate)), m_db(std::move(database)), m_clock(clock),
      m_network(new QNetworkAccessManager(this)), m_store(new QTimer(this)), m_thread(new QThread(this)),
      m_writer(new Writer(std::move(key))) {
    m_network->setObjectName(QStringLiteral("SmsGatewayNetwork"));
    m_store->setSingleShot(true);
    m_store->setInterval(kStoreEveryMs);
    connect(m_store, &QTimer::timeout, this, &Gateway::storeOutcomes);
    m_thread->setObjectName(QStringLiteral("SmsOutcomes"));
    m_writer->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_writer, &QObject::deleteLater);
    m_thread->start();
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
    send(Message{outboxId, e->purpose, e->recipient, e->body});
    return {};
}

Gateway::~Gateway() {
    m_closing = true;
    m_store->stop();
    // The batch under way is written, and its answer taken in here.
    QMetaObject::invokeMethod(m_writer, [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // The rest in one go. A write of this thread's own connection would hold the file
    // for as long as this waits: then they cannot be stored.
    Database* db = m_db ? m_db() : nullptr;
    if (db && db->inTransaction()) {
        if (!m_ended.isEmpty())
            qWarning("SMS outcomes not stored: the database is in the middle of a write");
    } else {
        for (int tries = 0; tries < kLastTries && !m_ended.isEmpty(); ++tries) {
            Written result = Written::Never;
            if (std::optional<Batch> batch = batchOf(m_ended))
                QMetaObject::invokeMethod(
                    m_writer, [this, &result, &batch] { result = m_writer->write(*batch); }, Qt::BlockingQueuedConnection);
            if (result != Written::Later)
                m_ended.clear();
        }
        if (!m_ended.isEmpty())
            qWarning("SMS outcomes not stored: the database stayed busy");
    }
    m_thread->quit();
    m_thread->wait();
}

void Gateway::send(const Message& message) {
    ++m_inFlight;
    if (message.outboxId > 0)
        m_pending.insert(message.outboxId);
    m_waiting.append(message);
    pump();
}

void Gateway::pump() {
    while (m_onWire < kOnWire && !m_waiting.isEmpty())
        start(m_waiting.takeFirst());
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
        conclude(message.outboxId, outbox::Outcome::Failed, QStringLiteral("The SMS gateway is not a web address"));
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    ++m_onWire;
    // The answer is never read: drop whatever the gateway writes.
    connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, id = message.outboxId] { done(reply, id); });
}

void Gateway::done(QNetworkReply* reply, qint64 outboxId) {
    --m_onWire;
    reply->deleteLater();
    pump();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const int code = status.toInt();
        conclude(outboxId, code >= 200 && code < 400 ? outbox::Outcome::Sent : outbox::Outcome::Failed,
                 QStringLiteral("HTTP %1").arg(code));
        return;
    }
    conclude(outboxId, outbox::Outcome::Failed, failureName(reply->error()));
}

void Gateway::conclude(qint64 outboxId, outbox::Outcome outcome, const QString& detail) {
    m_ended.append({outboxId, outcome, detail, m_clock.now()});
    if (!m_store->isActive() && m_writing.isEmpty())
        m_store->start();
}

std::optional<Gateway::Batch> Gateway::batchOf(const QList<outbox::Attempt>& ended) {
    Database* db = m_db ? m_db() : nullptr;
    if (!db)
        return std::nullopt;
    if (db != m_writingFor) {
        m_writingFor = db;
        ++m_file;
    }
    Batch batch{m_file, db->path(), {}};
    for (const outbox::Attempt& e : ended)
        if (e.id > 0)
            batch.attempts.append(e);
    if (batch.attempts.isEmpty())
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
    QMetaObject::invokeMethod(
        m_writer,
        [this, w = m_writer, batch = std::move(*batch)] {
            const Written result = w->write(batch);
            QMetaObject::invokeMethod(this, [this, result] { written(result); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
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
}

} // namespace dorudi::sms
