#include "messaging/SmsGateway.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "messaging/SmsTemplate.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace dorudi::sms {
namespace {

constexpr int kTimeoutMs = 30000;
// As many as the network layer opens connections to one host; more would only queue there.
constexpr int kOnWire = 6;
// Outcomes are written at most this often: each write waits for the disk.
constexpr int kStoreEveryMs = 200;
constexpr qsizetype kStoreAtMost = 100;

// The name of a network failure; an error's own text may quote the address, password and all.
QString failureName(QNetworkReply::NetworkError error) {
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QStringLiteral("NetworkError %1").arg(static_cast<int>(error));
}

} // namespace

QString gatewayUrl(const QString& preparedTemplate, const QString& mobile, const QString& text) {
    if (preparedTemplate.isEmpty())
        return {};
    QString url = replacePlaceholder(preparedTemplate, kMobile, QStringLiteral("91") + mobile);
    url = replacePlaceholder(url, kMessage, QString::fromLatin1(QUrl::toPercentEncoding(text)));
    url.remove(QLatin1Char('\r'));
    url.remove(QLatin1Char('\n'));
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

Gateway::Gateway(QString preparedTemplate, DatabaseAccess database, const Clock& clock, QObject* parent)
    : QObject(parent), m_template(std::move(preparedTemplate)), m_db(std::move(database)), m_clock(clock),
      m_network(new QNetworkAccessManager(this)), m_store(new QTimer(this)) {
    m_network->setObjectName(QStringLiteral("SmsGatewayNetwork"));
    m_store->setSingleShot(true);
    m_store->setInterval(kStoreEveryMs);
    connect(m_store, &QTimer::timeout, this, &Gateway::storeOutcomes);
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

Gateway::~Gateway() { (void)writeOutcomes(m_ended); }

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
    const QString address = gatewayUrl(m_template, message.mobile, message.text);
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
    if (!m_store->isActive())
        m_store->start();
}

bool Gateway::writeOutcomes(const QList<Ended>& ended) {
    Database* db = m_db ? m_db() : nullptr;
    if (!db)
        return true;
    if (db->inTransaction())
        return false;
    QList<outbox::Attempt> attempts;
    for (const Ended& e : ended)
        if (e.outboxId > 0)
            attempts.append({e.outboxId, e.outcome, e.detail, e.at});
    if (attempts.isEmpty())
        return true;
    // One commit for the lot: a write each would keep the event loop on the disk.
    Transaction tx(*db);
    (void)outbox::recordAttempts(*db, attempts);
    if (tx.ok())
        (void)tx.commit();
    return true;
}

void Gateway::storeOutcomes() {
    // A bounded batch per turn: the event loop is kept at most one short write.
    const QList<Ended> batch = m_ended.mid(0, kStoreAtMost);
    if (!writeOutcomes(batch)) { // another screen's write is under way: after it
        m_store->start();
        return;
    }
    m_ended.remove(0, batch.size());
    if (!m_ended.isEmpty())
        m_store->start();
    for (const Ended& e : batch) {
        --m_inFlight;
        m_pending.remove(e.outboxId);
        emit finished(e.outboxId, e.outcome == outbox::Outcome::Sent, e.detail);
    }
}

} // namespace dorudi::sms
