#pragma once

#include "core/Result.h"
#include "messaging/MailSender.h"
#include "messaging/Outbox.h"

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

// Sends a failed or unknown message of the outbox again when the operator asks, in the
// background: an SMS through the run's gateway, an e-mail from the house account through
// a sender of its own; and sends the e-mails an earlier run left queued. Each e-mail is
// claimed before it is handed to the server, and its outcome is written to its row.
// Lives as long as the run, so an attempt in flight outlives the screen that asked for it.
class Resender : public QObject {
    Q_OBJECT
public:
    using DatabaseAccess = std::function<Database*()>;
    Resender(sms::Gateway& gateway, mail::Server server, const SettingsCache& settings,
             DatabaseAccess database, const Clock& clock, QObject* parent = nullptr);
    ~Resender() override;

    // A message that failed, or one handed over that never got an answer, or an SMS still
    // queued (the queue is drained); never one under way.
    Status sendAgain(qint64 id);
    bool canSendAgain(const Entry& entry) const;
    // Under way here or in the gateway (the board's reminders, an event's SMS).
    bool inFlight(qint64 id) const;
    // Sends the queued e-mails with an id up to `upTo` (all when 0), one after another:
    // those an earlier run left. Without a mail account they stay queued.
    void drainMail(qint64 upTo = 0);
    // Sending the queued e-mails asked for by drainMail.
    bool draining() const { return m_drainUpTo >= 0; }
    // E-mails claimed here and not answered yet.
    bool mailBusy() const { return !m_tickets.isEmpty(); }
    int mailGoing() const { return static_cast<int>(m_tickets.size()); }
    // Claims no more e-mails; those claimed and not handed to the server yet go back to the queue.
    void stop();
    // A claim this old without an outcome belongs to a sender that was ended on the way.
    static constexpr qint64 kAbandonedMailAfterSecs = 1800;
    // Why the last drain stopped short (the outbox could not be read or written); empty when it did not.
    const QString& drainError() const { return m_drainError; }

signals:
    // One attempt's end, after its outcome is stored.
    void finished(qint64 id, bool sent, const QString& detail);

private:
    void mailDone(int ticket, const mail::Outcome& outcome);
    void sendClaimed(const Entry& entry);
    void nextQueued();

    sms::Gateway& m_gateway;
    mail::MailSender m_mail;
    const SettingsCache& m_settings;
    DatabaseAccess m_db;
    const Clock& m_clock;
    QSet<qint64> m_inFlight;
    QHash<int, qint64> m_tickets; // mail ticket -> outbox id
    QSet<qint64> m_draining;      // of those, the queued ones this run took up
    qint64 m_drainUpTo = -1;      // the queued e-mails being sent; -1: none
    bool m_stopped = false;
    QString m_drainError;
};

} // namespace outbox
} // namespace dorudi
