#pragma once

#include "core/Result.h"
#include "messaging/Outbox.h"
#include "messaging/MailSender.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>

namespace dorudi {
class Clock;
class Database;
struct SettingsCache;
namespace sms {
class Gateway;
}

namespace outbox {

// Sends a failed message of the outbox again, in the background: an SMS through the
// run's gateway, an e-mail from the house account through a sender of its own. Each
// attempt's outcome is written to the message's row, which counts the attempts.
// Lives as long as the run, so an attempt in flight outlives the screen that asked for it.
class Resender : public QObject {
    Q_OBJECT
public:
    using DatabaseAccess = std::function<Database*()>;
    Resender(sms::Gateway& gateway, mail::Server server, const SettingsCache& settings, DatabaseAccess database,
             const Clock& clock, QObject* parent = nullptr);
    ~Resender() override;

    // A failed message, or an SMS the program never got out (left queued when it ended);
    // never one under way.
    Status sendAgain(qint64 id);
    bool canSendAgain(const Entry& entry) const;
    // Under way here or in the gateway (the board's reminders, an event's SMS).
    bool inFlight(qint64 id) const;

signals:
    // One attempt's end, after its outcome is stored.
    void finished(qint64 id, bool sent, const QString& detail);

private:
    void mailDone(int ticket, const mail::Outcome& outcome);

    sms::Gateway& m_gateway;
    mail::MailSender m_mail;
    const SettingsCache& m_settings;
    DatabaseAccess m_db;
    const Clock& m_clock;
    QSet<qint64> m_inFlight;
    QHash<int, qint64> m_tickets; // mail ticket -> outbox id
};

} // namespace outbox
} // namespace dorudi
