#pragma once

#include "core/Result.h"
#include "messaging/MailSender.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace dorudi {
class Database;

// Every SMS and e-mail the program sends, with what became of it. What is kept is
// what the operator may read: never a gateway address (it carries the account's
// password) and never a password.
namespace outbox {

enum class Kind { Sms, Email };
// Queued: waits for a sender. Sending: claimed by a sender, which hands it to the peer
// only after the claim is committed. Unknown: handed over and no answer came (the
// program ended, or the peer kept silent): it may have gone, so it is never sent
// again without the operator.
enum class Outcome { Queued, Sending, Sent, Failed, Unknown };

struct Entry {
    qint64 id = 0;
    QDateTime queuedAt;
    Kind kind = Kind::Sms;
    QString purpose;         // "Welcome", "Receipt", "Rent reminder", ...
    QString recipient;       // the mobile number as stored, or the e-mail address
    QString subject;         // e-mail only
    QString body;            // the SMS text, or the e-mail's body
    QStringList attachments; // the files as sent (full paths: a failed e-mail can go again); show names only
    // E-mail only: the rest of the envelope, so that a queued e-mail goes later as it was written.
    QString toName, fromName, fromAddress, cc, bcc;
    Outcome outcome = Outcome::Queued;
    QString detail; // "HTTP 200", the reason of a failure
    int attempts = 0;
    QDateTime lastTriedAt;
    // A rent reminder's instalment (its bed and due date), so that a sender can tell whether it still holds.
    QString instalmentBed;
    QDate instalmentDue;
};

struct Attempt {
    qint64 id = 0;
    Outcome outcome = Outcome::Queued;
    QString detail;
    QDateTime when;
};

// The day's timed messages: they belong to the day they were queued on.
namespace purpose {
inline const QString kBirthdayWish = QStringLiteral("Birthday wish");
inline const QString kFirstReminder = QStringLiteral("Rent reminder 1");
inline const QString kSecondReminder = QStringLiteral("Rent reminder 2");
inline const QString kOverdueNotice = QStringLiteral("Overdue notice");
// Typed on the compose screen: it goes from the operator's own account.
inline const QString kComposed = QStringLiteral("Compose");
} // namespace purpose
inline const QString kEndedBeforeItWent = QStringLiteral("Not sent: the program ended before it went");

QString kindText(Kind kind);
QString outcomeText(Outcome outcome);

// Adds the entry (its id is ignored) and returns the new id. Runs inside the caller's
// transaction when there is one, so a message is recorded together with the state that caused it.
Result<qint64> record(Database& db, const Entry& entry);

// One e-mail the program tried to send, as the sender reported it: the addresses, subject,
// body and attached files; never the account or its password.
Result<qint64> recordEmail(Database& db, const QString& purpose, const mail::Envelope& envelope,
                           const mail::Outcome& outcome, const QDateTime& now);

// What the outbox says of a sent or failed e-mail: "Sent", "Sent without <files>", or the reason.
QString mailDetail(const mail::Outcome& outcome);
// Who may send a queued e-mail: any sender that drains the queue, or only the one that
// queued it and is about to send it (recorded as claimed: no other process takes it).
enum class Queue { ForAnySender, HeldBySender };
// One e-mail to go, recorded with its whole envelope (never the account).
Result<qint64> queueEmail(Database& db, const QString& purpose, const mail::Envelope& envelope,
                          const QDateTime& now, Queue queue = Queue::ForAnySender);
// The envelope a queued e-mail was recorded with.
mail::Envelope envelopeOf(const Entry& entry);

// Claims a queued message for this sender: "Sending", one more attempt. False when
// another sender has it already. Runs in the caller's transaction when there is one.
Result<bool> claim(Database& db, qint64 id, const QDateTime& now);
// Why a queued message should no longer go: empty when it still should.
using Vet = std::function<Result<QString>(const Entry&)>;
// Claims up to `count` of the oldest queued messages of `kind` (with an id up to `upTo`
// when it is set) in one transaction and returns them, oldest first. A message `vet`
// gives a reason for is settled "Failed" with it instead, its attempt uncounted, and added
// to `settled`; the claim goes on to the next ones.
Result<QList<Entry>> claimOldest(Database& db, Kind kind, int count, const QDateTime& now, qint64 upTo = 0,
                                 const Vet& vet = {}, QList<Attempt>* settled = nullptr);
// Marks a claim held since queueing as tried, right before the message is handed to the peer.
// False when the claim is no longer this sender's (another settled or took it meanwhile).
Result<bool> renewClaim(Database& db, qint64 id, const QDateTime& now);
// The files of an e-mail this sender holds, as they are to go (its slip was made after it was queued).
Status setAttachments(Database& db, qint64 id, const QStringList& files);
// A claimed message that was never handed to the peer goes back into the queue, its attempt uncounted.
Status release(Database& db, qint64 id);
// A failed or unknown message is claimed for this sender at once (the operator asked for it
// again): one guarded write, so no other sender can take it in between. False when it is neither.
Result<bool> claimAgain(Database& db, qint64 id, const QDateTime& now);
// Messages of `kind` claimed before `before` whose sender never answered (it was ended
// on the way) become Unknown; a held e-mail never handed over goes back into the queue (or
// fails, when only the operator's own account could send it). Returns how many.
Result<int> settleAbandoned(Database& db, Kind kind, const QDateTime& before, const QDateTime& now);
// A restored file's messages still waiting or under way may have gone after its backup was
// taken: they become "Failed", saying so, for the operator to send again if still wanted.
// A file from before the outbox has none. Returns how many.
Result<int> settleRestored(Database& db);
inline const QString kRestoredDetail = QStringLiteral(
    "Not sent: it came back with a restored backup and may have gone since; send it again if still wanted");
// The newest message queued before `when`; 0 when none.
Result<qint64> lastQueuedBefore(Database& db, const QDateTime& when);
// How many messages are in this state.
Result<int> count(Database& db, Outcome outcome);

// What the mail server answered for the e-mail under way at the entry.
Status recordMailOutcome(Database& db, qint64 id, const mail::Outcome& outcome, const QDateTime& when);
// The outcome of the attempt under way at the entry (the claim counted it).
Status recordAttempt(Database& db, qint64 id, Outcome outcome, const QString& detail, const QDateTime& when);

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
