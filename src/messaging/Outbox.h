#pragma once

#include "core/Result.h"
#include "messaging/MailSender.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace dorudi {
class Database;

// Every SMS and e-mail the program sends, with what became of it. What is kept is
// what the operator may read: never a gateway address (it carries the account's
// password) and never a password.
namespace outbox {

enum class Kind { Sms, Email };
enum class Outcome { Queued, Sent, Failed };

struct Entry {
    qint64 id = 0;
    QDateTime queuedAt;
    Kind kind = Kind::Sms;
    QString purpose;     // "Welcome", "Receipt", "Rent reminder", ...
    QString recipient;   // the mobile number as stored, or the e-mail address
    QString subject;     // e-mail only
    QString body;        // the SMS text, or the e-mail's body
    QStringList attachments; // the files as sent (full paths: a failed e-mail can go again); show names only
    Outcome outcome = Outcome::Queued;
    QString detail;      // "HTTP 200", the reason of a failure
    int attempts = 0;
    QDateTime lastTriedAt;
};

QString kindText(Kind kind);
QString outcomeText(Outcome outcome);

// Adds the entry (its id is ignored) and returns the new id. Runs inside the caller's
// transaction when there is one, so a message is recorded together with the state that caused it.
Result<qint64> record(Database& db, const Entry& entry);

// One e-mail the program tried to send, as the sender reported it: the addresses, subject,
// body and attached files; never the account or its password.
Result<qint64> recordEmail(Database& db, const QString& purpose, const mail::Envelope& envelope,
                           const mail::Outcome& outcome, const QDateTime& now);

// One more attempt at the entry, with its outcome.
Status recordAttempt(Database& db, qint64 id, Outcome outcome, const QString& detail, const QDateTime& when);

struct Attempt {
    qint64 id = 0;
    Outcome outcome = Outcome::Queued;
    QString detail;
    QDateTime when;
};
// Several attempts through one statement; the caller holds the transaction. Stops at the first failure.
Status recordAttempts(Database& db, const QList<Attempt>& attempts);

struct Filter {
    std::optional<Outcome> outcome; // all when unset
    int limit = 1000;
};
// Newest first.
Result<QList<Entry>> list(Database& db, const Filter& filter = {});
Result<Entry> find(Database& db, qint64 id);

} // namespace outbox
} // namespace dorudi
