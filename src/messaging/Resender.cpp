/*
 * Resends outbox messages when the operator asks, and works through e-mails left queued by an
 * earlier run. An SMS goes through the shared gateway, which stores its outcome and emits
 * finished; only ids this object put in m_inFlight are passed on. An e-mail is claimed in the
 * outbox and handed to this object's own mail sender, and the returned ticket is mapped to its
 * outbox id. mailDone stores the outcome, emits finished and, for a drained e-mail, claims the
 * next one. stop and the destructor give back or settle the claims not yet answered.
 */
#include "messaging/Resender.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/HouseSettings.h"
#include "messaging/Outbox.h"
#include "messaging/SmsGateway.h"

#include <algorithm>
#include <limits>

namespace dorudi::outbox {
namespace {

// A free e-mail, the owner's report or a statement goes whole or not at all, as when first
// sent; an event's copy goes without a slip that is gone.
mail::MissingAttachment missingRule(const QString& purpose) {
    // Exact, case-sensitive matches only: any other purpose, an empty one included, is sent
    // without a missing attachment.
    const bool whole = purpose == QLatin1String("Compose") || purpose == QLatin1String("Owner report") ||
                       purpose == QLatin1String("Statement");
    return whole ? mail::MissingAttachment::Fail : mail::MissingAttachment::SendWithout;
}

} // namespace

Resender::Resender(sms::Gateway& gateway, mail::Server server, const SettingsCache& settings,
                   DatabaseAccess database, const Clock& clock, QObject* parent)
    : QObject(parent), m_gateway(gateway), m_mail(std::move(server)), m_settings(settings),
      m_db(std::move(database)), m_clock(clock) {
    // The gateway reports every message it ends, including ones other code started; remove returns
    // true only for ids inserted here.
    connect(&m_gateway, &sms::Gateway::finished, this, [this](qint64 id, bool sent, const QString& detail) {
        // The gateway has stored the outcome; only the attempts asked for here are reported.
        if (m_inFlight.remove(id))
            emit finished(id, sent, detail);
    });
    connect(&m_mail, &mail::MailSender::finished, this, &Resender::mailDone);
}

Resender::~Resender() {
    // stop first requeues whatever the mail sender could still cancel; every ticket left had
    // already reached the server, so it is stored as Unknown.
    stop();
    // With the server still: it may have gone, so it is never sent again unasked.
    if (Database* db = m_db ? m_db() : nullptr)
        for (qint64 id : std::as_const(m_tickets))
            (void)recordAttempt(*db, id, Outcome::Unknown,
                                QStringLiteral("No answer before the program ended"), m_clock.now());
}

void Resender::stop() {
    m_stopped = true;
    m_drainUpTo = -1;
    Database* db = m_db ? m_db() : nullptr;
    for (auto it = m_tickets.begin(); it != m_tickets.end();) {
        // A false return means the message is already with the server: it stays in m_tickets so
        // that mailDone or the destructor settles it.
        if (!m_mail.cancel(it.key())) {
            ++it;
            continue;
        }
        if (db)
            (void)release(*db, it.value());
        m_inFlight.remove(it.value());
        m_draining.remove(it.value());
        it = m_tickets.erase(it);
    }
}

bool Resender::inFlight(qint64 id) const { return m_inFlight.contains(id) || m_gateway.isPending(id); }

bool Resender::canSendAgain(const Entry& e) const {
    if (inFlight(e.id))
        return false;
    // A queued SMS goes with the queue; asking for it only drains the queue now.
    return e.outcome == Outcome::Failed || e.outcome == Outcome::Unknown ||
           (e.outcome == Outcome::Queued && e.kind == Kind::Sms);
}

Status Resender::sendAgain(qint64 id) {
    Database* db = m_db ? m_db() : nullptr;
    if (!db)
        return Status::failure(QStringLiteral("The outbox is not open."));
    if (inFlight(id))
        return Status::failure(QStringLiteral("This message is being sent already."));
    Result<Entry> e = find(*db, id);
    if (!e)
        return e.status();
    if (!canSendAgain(*e))
        return Status::failure(
            QStringLiteral("Only a message that failed or never got an answer can be sent again."));
    if (e->kind == Kind::Sms) {
        if (e->outcome == Outcome::Queued) { // it goes with the queue, by whichever sender claims it
            m_gateway.drain();
            return {};
        }
        // Marked before the call so inFlight refuses a second request at once; unmarked again if
        // the gateway refuses this one.
        m_inFlight.insert(id);
        const Status s = m_gateway.sendAgain(id);
        if (!s)
            m_inFlight.remove(id);
        return s;
    }
    if (!m_settings.mailOn())
        return Status::failure(
            QStringLiteral("The house has no mail account; it is set on the Basic Info screen."));
    // False means the row is no longer Failed or Unknown, for example because another sender
    // claimed it first.
    Result<bool> mine = claimAgain(*db, id, m_clock.now());
    if (!mine)
        return mine.status();
    if (!*mine)
        return Status::failure(QStringLiteral("This message is being sent already."));
    m_inFlight.insert(id);
    e->attempts += 1;
    sendClaimed(*e);
    return {};
}

void Resender::sendClaimed(const Entry& e) {
    // The stored envelope; a message recorded without one goes from the house account as it is now.
    mail::Envelope envelope = envelopeOf(e);
    const HouseSettings& house = m_settings.row;
    // With no stored sender, the house account's name and address are used, and the house address
    // also gets a blind copy.
    if (envelope.fromAddress.isEmpty()) {
        envelope.fromName = house.pgName.trimmed();
        envelope.fromAddress = house.pgUsername.trimmed();
        envelope.bcc = house.pgUsername.trimmed();
    }
    const int ticket =
        m_mail.send(mail::houseAccount(m_settings), envelope, missingRule(e.purpose), m_clock.now());
    m_tickets.insert(ticket, e.id);
}

void Resender::drainMail(qint64 upTo) {
    if (m_stopped || !m_settings.mailOn())
        return;
    const bool running = m_drainUpTo >= 0;
    // 0 means no limit. Taking the maximum lets a later call widen a running drain but never
    // narrow it. For example, a drain running up to 50 stays at 50 after a call with 30, and
    // becomes unlimited after a call with 0.
    m_drainUpTo = std::max(m_drainUpTo, upTo == 0 ? std::numeric_limits<qint64>::max() : upTo);
    // While a drain runs, nextQueued picks up the wider limit on its own; only the first call
    // settles stale claims and starts the chain.
    if (!running) {
        m_drainError.clear();
        if (Database* db = m_db ? m_db() : nullptr) {
            const QDateTime now = m_clock.now();
            // Claims older than 1800 s, i.e. 30 minutes before now, are settled before new ones
            // are taken.
            if (Result<int> n = settleAbandoned(*db, Kind::Email, now.addSecs(-kAbandonedMailAfterSecs), now);
                !n) {
                m_drainError = n.error();
                qWarning("Outbox: e-mails left by an ended sender not settled: %s", qPrintable(n.error()));
            }
        }
        nextQueued();
    }
}

void Resender::nextQueued() {
    Database* db = m_db ? m_db() : nullptr;
    // One drained e-mail at a time: while one is outstanding this returns and leaves the limit
    // set, so that mailDone continues the chain.
    if (m_stopped || !db || m_drainUpTo < 0 || !m_draining.isEmpty()) {
        if (!db || m_stopped)
            m_drainUpTo = -1;
        return;
    }
    Result<QList<Entry>> next = claimOldest(*db, Kind::Email, 1, m_clock.now(), m_drainUpTo);
    if (!next) { // not an empty queue: what is queued stays for the next drain
        m_drainError = next.error();
        qWarning("Outbox: queued e-mails not taken: %s", qPrintable(next.error()));
    }
    if (!next || next->isEmpty()) {
        m_drainUpTo = -1;
        return;
    }
    const Entry& e = next->first();
    m_inFlight.insert(e.id);
    m_draining.insert(e.id);
    sendClaimed(e);
}

void Resender::mailDone(int ticket, const mail::Outcome& outcome) {
    const qint64 id = m_tickets.take(ticket);
    // take returns 0 for a ticket no longer mapped, such as one that stop cancelled.
    if (id == 0)
        return;
    m_inFlight.remove(id);
    Database* db = m_db ? m_db() : nullptr;
    // The outcome is stored before finished is emitted, so listeners reading the outbox see it.
    if (db)
        if (Status s = recordMailOutcome(*db, id, outcome, m_clock.now()); !s)
            qWarning("E-mail outcome not stored: %s", qPrintable(s.error()));
    emit finished(id, outcome.sent, mailDetail(outcome));
    // Only an e-mail taken by the drain continues it; an operator's resend does not.
    if (m_draining.remove(id))
        nextQueued();
}

} // namespace dorudi::outbox
