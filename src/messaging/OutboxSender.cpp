/*
 * Sends an outbox message again when the operator asks. An SMS goes back to the shared gateway,
 * which stores its own outcome. An e-mail is rebuilt from the stored row with the house account's
 * current sender and goes through this object's own mail sender; mailDone then writes its attempt.
 * m_inFlight holds each id asked for here until its end is reported, so a second request is
 * refused, and m_tickets maps each mail ticket back to its outbox id.
 */
#include "messaging/OutboxSender.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/HouseSettings.h"
#include "messaging/Outbox.h"
#include "messaging/SmsGateway.h"

#include <QFileInfo>

namespace dorudi::outbox {
namespace {

// A free e-mail or the owner's report goes whole or not at all, as when first sent;
// an event's copy goes without a slip that is gone.
mail::MissingAttachment missingRule(const QString& purpose) {
    // So a "Compose" or "Owner report" e-mail fails when one of its files is gone, while a
    // "Receipt" goes without the missing file.
    return purpose == QLatin1String("Compose") || purpose == QLatin1String("Owner report")
               ? mail::MissingAttachment::Fail
               : mail::MissingAttachment::SendWithout;
}

} // namespace

Resender::Resender(sms::Gateway& gateway, mail::Server server, const SettingsCache& settings, DatabaseAccess database,
                   const Clock& clock, QObject* parent)
    : QObject(parent), m_gateway(gateway), m_mail(std::move(server)), m_settings(settings), m_db(std::move(database)),
      m_clock(clock) {
    connect(&m_gateway, &sms::Gateway::finished, this, [this](qint64 id, bool sent, const QString& detail) {
        // The gateway has stored the outcome; only the attempts asked for here are reported.
        if (m_inFlight.remove(id))
            emit finished(id, sent, detail);
    });
    connect(&m_mail, &mail::MailSender::finished, this, &Resender::mailDone);
}

Resender::~Resender() = default;

bool Resender::inFlight(qint64 id) const { return m_inFlight.contains(id) || m_gateway.isPending(id); }

bool Resender::canSendAgain(const Entry& e) const {
    if (inFlight(e.id))
        return false;
    // A queued SMS qualifies but a queued e-mail does not; Sending, Sent and Unknown never do.
    return e.outcome == Outcome::Failed || (e.outcome == Outcome::Queued && e.kind == Kind::Sms);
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
        return Status::failure(QStringLiteral("Only a message that failed or never went can be sent again."));
    // Marked before handing over so inFlight refuses a repeat; each branch that fails removes it
    // again so the message can be asked for once more.
    m_inFlight.insert(id);
    if (e->kind == Kind::Sms) {
        const Status s = m_gateway.sendAgain(id);
        if (!s)
            m_inFlight.remove(id);
        return s;
    }
    if (!m_settings.mailOn()) {
        m_inFlight.remove(id);
        return Status::failure(QStringLiteral("The house has no mail account; it is set on the Basic Info screen."));
    }
    // The house account as it is now; the stored body already carries the signature.
    const HouseSettings& house = m_settings.row;
    mail::Envelope envelope;
    envelope.fromName = house.pgName.trimmed();
    envelope.fromAddress = house.pgUsername.trimmed();
    envelope.toAddress = e->recipient;
    // The house's own address gets a blind copy.
    envelope.bcc = house.pgUsername.trimmed();
    envelope.subject = e->subject;
    envelope.body = e->body;
    envelope.attachments = e->attachments;
    const int ticket = m_mail.send(mail::houseAccount(m_settings), envelope, missingRule(e->purpose), m_clock.now());
    // The ticket is how mailDone finds the row again; nothing is written to the outbox until then.
    m_tickets.insert(ticket, id);
    return {};
}

void Resender::mailDone(int ticket, const mail::Outcome& outcome) {
    // take returns 0 for a ticket not started here, so that outcome is ignored.
    const qint64 id = m_tickets.take(ticket);
    if (id == 0)
        return;
    m_inFlight.remove(id);
    QString detail = outcome.sent ? QStringLiteral("Sent") : outcome.reason;
    // For example, a skipped "/slips/r12.pdf" gives the detail "Sent without r12.pdf".
    if (outcome.sent && !outcome.skippedAttachments.isEmpty()) {
        QStringList names;
        for (const QString& path : outcome.skippedAttachments)
            names << QFileInfo(path).fileName();
        detail = QStringLiteral("Sent without %1").arg(names.join(QStringLiteral(", ")));
    }
    Database* db = m_db ? m_db() : nullptr;
    // With no database open the outcome is not stored, but finished is still emitted.
    if (db)
        (void)recordAttempt(*db, id, outcome.sent ? Outcome::Sent : Outcome::Failed, detail, m_clock.now());
    emit finished(id, outcome.sent, detail);
}

} // namespace dorudi::outbox
