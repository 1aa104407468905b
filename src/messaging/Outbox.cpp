/*
 * Keeps the outbox, one row per outgoing e-mail or SMS, with an e-mail's addresses in
 * OutboxEnvelope and an optional instalment link in OutboxInstalment, all read back through
 * kSelect's joins. A message is first written as Queued, or as Sending with no attempt when its
 * sender holds it. A sender then claims it with a guarded UPDATE that moves it to Sending and
 * counts the attempt, and finally records how the attempt ended. release hands an unsent claim
 * back. settleAbandoned and settleRestored settle rows left in Sending or Queued by a sender that
 * ended or by a restored database. Outcomes and kinds are stored as the text of outcomeText and
 * kindText.
 */
#include "messaging/Outbox.h"

#include "core/Database.h"

#include <QFileInfo>

#include <optional>

namespace dorudi::outbox {
namespace {

// A message with the rest of its envelope, when it has one.
const QString kSelect =
    QStringLiteral("SELECT o.*, e.ToName, e.FromName, e.FromAddress, e.Cc, e.Bcc, "
                   "i.RoomNo AS InstalmentBed, i.DueDate AS InstalmentDue FROM Outbox o "
                   "LEFT JOIN OutboxEnvelope e ON e.Id = o.Id LEFT JOIN OutboxInstalment i ON i.Id = o.Id");

// An invalid time is stored as an empty string. The ISO text is what the SQL later compares with
// <, in settleAbandoned and lastQueuedBefore.
QString stamp(const QDateTime& when) { return when.isValid() ? when.toString(Qt::ISODate) : QString(); }

// Any text other than "E-mail", including an empty or unknown one, reads as SMS.
Kind kindFrom(const QString& text) { return text == QLatin1String("E-mail") ? Kind::Email : Kind::Sms; }

// Matches against outcomeText itself, so the stored words and this reader cannot drift apart. Text
// that matches nothing, "Queued" included, reads as Queued.
Outcome outcomeFrom(const QString& text) {
    for (Outcome o : {Outcome::Sending, Outcome::Sent, Outcome::Failed, Outcome::Unknown})
        if (text == outcomeText(o))
            return o;
    return Outcome::Queued;
}

// Reads one row of kSelect; the envelope and instalment columns come from its LEFT JOINs under the
// names given there.
Entry read(const Statement& st) {
    Entry e;
    e.id = st.integer(u"Id");
    e.queuedAt = QDateTime::fromString(st.text(u"QueuedAt"), Qt::ISODate);
    e.kind = kindFrom(st.text(u"Kind"));
    e.purpose = st.text(u"Purpose");
    e.recipient = st.text(u"Recipient");
    e.subject = st.text(u"Subject");
    e.body = st.text(u"Body");
    const QString files = st.text(u"Attachments");
    // An empty column must give an empty list: splitting an empty string would give one empty
    // path.
    if (!files.isEmpty())
        e.attachments = files.split(QLatin1Char('\n'));
    e.outcome = outcomeFrom(st.text(u"Outcome"));
    e.detail = st.text(u"Detail");
    e.attempts = static_cast<int>(st.integer(u"Attempts"));
    e.lastTriedAt = QDateTime::fromString(st.text(u"LastTriedAt"), Qt::ISODate);
    e.toName = st.text(u"ToName");
    e.fromName = st.text(u"FromName");
    e.fromAddress = st.text(u"FromAddress");
    e.cc = st.text(u"Cc");
    e.bcc = st.text(u"Bcc");
    e.instalmentBed = st.text(u"InstalmentBed");
    e.instalmentDue = st.date(u"InstalmentDue");
    return e;
}

} // namespace

// The inverse of kindFrom: every kind but Email is written as "SMS".
QString kindText(Kind kind) { return kind == Kind::Email ? QStringLiteral("E-mail") : QStringLiteral("SMS"); }

QString outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Sent:
        return QStringLiteral("Sent");
    case Outcome::Failed:
        return QStringLiteral("Failed");
    case Outcome::Sending:
        return QStringLiteral("Sending");
    case Outcome::Unknown:
        return QStringLiteral("Unknown");
    case Outcome::Queued:
        // Queued shares the fall-out return, so any value outside the listed cases is also written
        // as "Queued".
        break;
    }
    return QStringLiteral("Queued");
}

// Joins a transaction the caller already holds and leaves its commit to that caller; otherwise it
// opens one of its own. Any early return leaves that transaction uncommitted. Returns the new row
// id.
Result<qint64> record(Database& db, const Entry& e) {
    // An e-mail is two rows: both or neither.
    std::optional<Transaction> tx;
    if (!db.inTransaction()) {
        tx.emplace(db);
        if (!tx->ok())
            return Error{tx->error()};
    }
    const Status s = db.run(
        QStringLiteral(
            "INSERT INTO Outbox (QueuedAt, Kind, Purpose, Recipient, Subject, Body, Attachments, Outcome, "
            "Detail, Attempts, LastTriedAt) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"),
        {stamp(e.queuedAt), kindText(e.kind), e.purpose, e.recipient, e.subject, e.body,
         e.attachments.join(QLatin1Char('\n')), outcomeText(e.outcome), e.detail, e.attempts,
         stamp(e.lastTriedAt)});
    if (!s)
        return Error{s.error()};
    // Taken right after the Outbox insert, before another insert could change the last row id.
    const auto id = static_cast<qint64>(db.lastInsertRowId());
    // Only e-mails get an envelope row. REPLACE overwrites a row left at a reused id.
    if (e.kind == Kind::Email) {
        if (Status env = db.run(
                QStringLiteral(
                    "INSERT OR REPLACE INTO OutboxEnvelope (Id, ToName, FromName, FromAddress, Cc, Bcc) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
                {static_cast<long long>(id), e.toName, e.fromName, e.fromAddress, e.cc, e.bcc});
            !env)
            return Error{env.error()};
    }
    // An id may come again after the newest rows were removed: no link of an earlier message stays on it.
    if (Status due = e.instalmentDue.isValid()
                         ? db.run(QStringLiteral("INSERT OR REPLACE INTO OutboxInstalment (Id, RoomNo, "
                                                 "DueDate) VALUES (?1, ?2, ?3)"),
                                  {static_cast<long long>(id), e.instalmentBed, e.instalmentDue})
                         : db.run(QStringLiteral("DELETE FROM OutboxInstalment WHERE Id = ?1"),
                                  {static_cast<long long>(id)});
        !due)
        return Error{due.error()};
    // Commits only the transaction this call opened.
    if (tx)
        if (Status done = tx->commit(); !done)
            return Error{done.error()};
    return id;
}

namespace {
// The outbox row of an e-mail: its addresses, subject, body and files, never the account.
Entry emailEntry(const QString& purpose, const mail::Envelope& envelope, const QDateTime& queuedAt) {
    Entry e;
    e.queuedAt = queuedAt;
    e.kind = Kind::Email;
    e.purpose = purpose;
    e.recipient = envelope.toAddress;
    e.subject = envelope.subject;
    e.body = envelope.body;
    e.attachments = envelope.attachments;
    e.toName = envelope.toName;
    e.fromName = envelope.fromName;
    e.fromAddress = envelope.fromAddress;
    e.cc = envelope.cc;
    e.bcc = envelope.bcc;
    return e;
}
} // namespace

// For a message sent at once rather than through the queue: one attempt counted, sent maps to
// Sent, uncertain to Unknown, anything else to Failed. The queued time is when the send was asked
// for, or now when the outcome has no time.
Result<qint64> recordEmail(Database& db, const QString& purpose, const mail::Envelope& envelope,
                           const mail::Outcome& outcome, const QDateTime& now) {
    Entry e = emailEntry(purpose, envelope, outcome.at.isValid() ? outcome.at : now);
    e.outcome = outcome.sent ? Outcome::Sent : outcome.uncertain ? Outcome::Unknown : Outcome::Failed;
    e.detail = mailDetail(outcome);
    e.attempts = 1;
    e.lastTriedAt = now;
    return record(db, e);
}

// Example: sent with skippedAttachments ["/slips/a/slip.pdf"] gives "Sent without slip.pdf". Only
// file names appear, never the folders.
QString mailDetail(const mail::Outcome& outcome) {
    if (!outcome.sent)
        return outcome.uncertain
                   ? outcome.reason + QStringLiteral(" It was handed over whole and may have gone.")
                   : outcome.reason;
    if (outcome.skippedAttachments.isEmpty())
        return QStringLiteral("Sent");
    QStringList names;
    for (const QString& path : outcome.skippedAttachments)
        names << QFileInfo(path).fileName();
    return QStringLiteral("Sent without %1").arg(names.join(QStringLiteral(", ")));
}

Result<qint64> queueEmail(Database& db, const QString& purpose, const mail::Envelope& envelope,
                          const QDateTime& now, Queue queue) {
    Entry e = emailEntry(purpose, envelope, now);
    // A held row is Sending with no attempt. renewClaim counts the attempt at hand-over, and
    // settleAbandoned returns a row still at zero to the queue. Other queues keep the outcome and
    // attempts the Entry starts with.
    if (queue == Queue::HeldBySender) {
        // No attempt yet: it counts from the hand-over, so that a held e-mail the program
        // never handed over is known not to have gone.
        e.outcome = Outcome::Sending;
        e.attempts = 0;
        e.lastTriedAt = now;
    }
    return record(db, e);
}

// The inverse of emailEntry. No account is stored, so whoever sends it supplies one.
mail::Envelope envelopeOf(const Entry& e) {
    mail::Envelope env;
    env.fromName = e.fromName;
    env.fromAddress = e.fromAddress;
    env.toName = e.toName;
    env.toAddress = e.recipient;
    env.cc = e.cc;
    env.bcc = e.bcc;
    env.subject = e.subject;
    env.body = e.body;
    env.attachments = e.attachments;
    return env;
}

namespace {
// The guard makes the claim the one writer's: of two senders after the same row, the
// second changes nothing.
Result<bool> claimFrom(Database& db, qint64 id, const QDateTime& now, const QString& states) {
    if (Status s = db.run(
            QStringLiteral("UPDATE Outbox SET Outcome = 'Sending', Detail = '', Attempts = Attempts + 1, "
                           "LastTriedAt = ?2 WHERE Id = ?1 AND Outcome IN (%1)")
                .arg(states),
            {static_cast<long long>(id), stamp(now)});
        !s)
        return Error{s.error()};
    return db.changes() == 1;
}
} // namespace

// Only a Queued row can be claimed here.
Result<bool> claim(Database& db, qint64 id, const QDateTime& now) {
    return claimFrom(db, id, now, QStringLiteral("'Queued'"));
}

// A retry takes only a Failed or Unknown row. Sent rows and rows another sender holds in Sending
// are left alone.
Result<bool> claimAgain(Database& db, qint64 id, const QDateTime& now) {
    return claimFrom(db, id, now, QStringLiteral("'Failed', 'Unknown'"));
}

// Pages through Queued rows of one kind in id order until `count` are claimed or none are left;
// upTo 0 means no upper bound on ids. A row that vet gives a reason for is settled Failed and
// reported in `settled` without using a place. Example: count 3, page ids 5, 6, 7, with 6 vetted
// out: 5 and 7 are claimed, then the next page asks for one row after id 7.
Result<QList<Entry>> claimOldest(Database& db, Kind kind, int count, const QDateTime& now, qint64 upTo,
                                 const Vet& vet, QList<Attempt>* settled) {
    QList<Entry> ours;
    // Returns before any transaction is opened.
    if (count <= 0)
        return ours;
    // Read and claim under one write lock: no other sender sees these rows as queued.
    std::optional<Transaction> tx;
    if (!db.inTransaction()) {
        tx.emplace(db);
        if (!tx->ok())
            return Error{tx->error()};
    }
    // Messages settled unsent leave room for the next ones.
    for (qint64 after = 0; ours.size() < count;) {
        QList<Entry> next;
        {
            Statement st = db.prepare(
                kSelect + QStringLiteral(" WHERE o.Outcome = 'Queued' AND o.Kind = ?1 "
                                         "AND (?2 = 0 OR o.Id <= ?2) AND o.Id > ?4 ORDER BY o.Id LIMIT ?3"));
            st.bindAll({kindText(kind), static_cast<long long>(upTo), static_cast<int>(count - ours.size()),
                        static_cast<long long>(after)});
            while (st.next())
                next.append(read(st));
            if (!st.ok())
                return Error{st.error()};
        }
        if (next.isEmpty())
            break;
        for (Entry& e : next) {
            // Advances past rejected and lost rows too, so no later page reads them again.
            after = e.id;
            if (vet) {
                Result<QString> why = vet(e);
                if (!why)
                    return Error{why.error()};
                if (!why->isEmpty()) {
                    if (Status s =
                            db.run(QStringLiteral(
                                       "UPDATE Outbox SET Outcome = 'Failed', Detail = ?2, LastTriedAt = ?3 "
                                       "WHERE Id = ?1 AND Outcome = 'Queued'"),
                                   {static_cast<long long>(e.id), *why, stamp(now)});
                        !s)
                        return Error{s.error()};
                    // Reported only when the guarded update changed the row itself.
                    if (db.changes() == 1 && settled)
                        settled->append({e.id, Outcome::Failed, *why, now});
                    continue;
                }
            }
            Result<bool> mine = claim(db, e.id, now);
            if (!mine)
                return Error{mine.error()};
            // Another sender took it first: skipped, not an error.
            if (!*mine)
                continue;
            // Brings the returned copy in line with what claim wrote.
            e.outcome = Outcome::Sending;
            e.attempts += 1;
            e.lastTriedAt = now;
            ours.append(e);
        }
    }
    if (tx)
        if (Status s = tx->commit(); !s)
            return Error{s.error()};
    return ours;
}

// True only for a held row still at zero attempts. Setting it to 1 at hand-over makes
// settleAbandoned call the row Unknown, not Queued.
Result<bool> renewClaim(Database& db, qint64 id, const QDateTime& now) {
    // Held and not yet tried: a row another sender took meanwhile has an attempt of its own.
    if (Status s = db.run(QStringLiteral("UPDATE Outbox SET LastTriedAt = ?2, Attempts = 1 "
                                         "WHERE Id = ?1 AND Outcome = 'Sending' AND Attempts = 0"),
                          {static_cast<long long>(id), stamp(now)});
        !s)
        return Error{s.error()};
    return db.changes() == 1;
}

// Replaces the stored file list, newline-joined, only while the row is in Sending.
Status setAttachments(Database& db, qint64 id, const QStringList& files) {
    return db.run(QStringLiteral("UPDATE Outbox SET Attachments = ?2 WHERE Id = ?1 AND Outcome = 'Sending'"),
                  {static_cast<long long>(id), files.join(QLatin1Char('\n'))});
}

// Undoes a claim: back to Queued, with the attempt the claim counted taken off. A held row at zero
// attempts stays at zero.
Status release(Database& db, qint64 id) {
    return db.run(QStringLiteral("UPDATE Outbox SET Outcome = 'Queued', Attempts = MAX(Attempts - 1, 0) "
                                 "WHERE Id = ?1 AND Outcome = 'Sending'"),
                  {static_cast<long long>(id)});
}

// Settles rows in Sending whose last try is older than `before`. With attempts, a row becomes
// Unknown. A composed one never handed over becomes Failed with kEndedBeforeItWent. Any other row
// goes back to Queued with no detail. Returns how many rows changed.
Result<int> settleAbandoned(Database& db, Kind kind, const QDateTime& before, const QDateTime& now) {
    // Held and never handed over, it did not go: the queue sends it, unless it was to go
    // from the operator's own account, which the queue cannot use.
    if (Status s = db.run(
            QStringLiteral(
                "UPDATE Outbox SET Outcome = CASE WHEN Attempts > 0 THEN 'Unknown' WHEN Purpose = ?5 "
                "THEN 'Failed' ELSE 'Queued' END, Detail = CASE WHEN Attempts > 0 THEN ?3 WHEN "
                "Purpose = ?5 THEN ?6 ELSE '' END, LastTriedAt = ?4 "
                "WHERE Outcome = 'Sending' AND Kind = ?1 AND LastTriedAt < ?2"),
            {kindText(kind), stamp(before), QStringLiteral("No answer: the sender was ended on the way"),
             stamp(now), purpose::kComposed, kEndedBeforeItWent});
        !s)
        return Error{s.error()};
    return db.changes();
}

// A database without an Outbox table yields 0 instead of an error. Otherwise every Queued or
// Sending row becomes Failed, so neither claim nor claimOldest picks it up.
Result<int> settleRestored(Database& db) {
    Result<QString> has = db.scalar(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'Outbox'"));
    if (!has)
        return Error{has.error()};
    if (has->toInt() == 0)
        return 0;
    if (Status s = db.run(
            QStringLiteral(
                "UPDATE Outbox SET Outcome = 'Failed', Detail = ?1 WHERE Outcome IN ('Queued', 'Sending')"),
            {kRestoredDetail});
        !s)
        return Error{s.error()};
    return db.changes();
}

// The highest id queued before `when`, or 0 when no row is that old.
Result<qint64> lastQueuedBefore(Database& db, const QDateTime& when) {
    Result<QString> id = db.scalar(
        QStringLiteral("SELECT COALESCE(MAX(Id), 0) FROM Outbox WHERE QueuedAt < ?1"), {stamp(when)});
    if (!id)
        return Error{id.error()};
    return id->toLongLong();
}

Result<int> count(Database& db, Outcome outcome) {
    Result<QString> n =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM Outbox WHERE Outcome = ?1"), {outcomeText(outcome)});
    if (!n)
        return Error{n.error()};
    return n->toInt();
}

Status recordMailOutcome(Database& db, qint64 id, const mail::Outcome& outcome, const QDateTime& when) {
    return recordAttempt(db, id,
                         outcome.sent        ? Outcome::Sent
                         : outcome.uncertain ? Outcome::Unknown
                                             : Outcome::Failed,
                         mailDetail(outcome), when);
}

Status recordAttempt(Database& db, qint64 id, Outcome outcome, const QString& detail, const QDateTime& when) {
    return recordAttempts(db, {Attempt{id, outcome, detail, when}});
}

// Reuses one prepared statement, reset before each bind, and leaves Attempts as the claim set it.
// It stops at the first failure or unknown id; rows already updated stay written unless the
// caller's transaction is undone.
Status recordAttempts(Database& db, const QList<Attempt>& attempts) {
    // The claim counted the attempt; the answer only says how it ended.
    Statement st = db.prepare(
        QStringLiteral("UPDATE Outbox SET Outcome = ?2, Detail = ?3, LastTriedAt = ?4 WHERE Id = ?1"));
    for (const Attempt& a : attempts) {
        st.reset();
        st.bindAll({static_cast<long long>(a.id), outcomeText(a.outcome), a.detail, stamp(a.when)});
        if (Status s = st.run(); !s)
            return s;
        if (db.changes() == 0)
            return Status::failure(QStringLiteral("The outbox holds no message number %1.").arg(a.id));
    }
    return {};
}

// Newest first, at most filter.limit rows. Without an outcome filter only ?2 is bound.
Result<QList<Entry>> list(Database& db, const Filter& filter) {
    Statement st = db.prepare(
        filter.outcome ? kSelect + QStringLiteral(" WHERE o.Outcome = ?1 ORDER BY o.Id DESC LIMIT ?2")
                       : kSelect + QStringLiteral(" ORDER BY o.Id DESC LIMIT ?2"));
    if (filter.outcome)
        st.bind(1, outcomeText(*filter.outcome));
    st.bind(2, filter.limit);
    QList<Entry> entries;
    while (st.next())
        entries.append(read(st));
    if (!st.ok())
        return Error{st.error()};
    return entries;
}

// Reads the first row only; an id with no row is reported as an error with its number.
Result<Entry> find(Database& db, qint64 id) {
    Statement st = db.prepare(kSelect + QStringLiteral(" WHERE o.Id = ?1"));
    st.bind(1, static_cast<long long>(id));
    if (st.next())
        return read(st);
    if (!st.ok())
        return Error{st.error()};
    return Error{QStringLiteral("The outbox holds no message number %1.").arg(id)};
}

} // namespace dorudi::outbox
