#include "messaging/Outbox.h"

#include "core/Database.h"

namespace dorudi::outbox {
namespace {

QString stamp(const QDateTime& when) { return when.isValid() ? when.toString(Qt::ISODate) : QString(); }

Kind kindFrom(const QString& text) { return text == QLatin1String("E-mail") ? Kind::Email : Kind::Sms; }

Outcome outcomeFrom(const QString& text) {
    if (text == QLatin1String("Sent"))
        return Outcome::Sent;
    if (text == QLatin1String("Failed"))
        return Outcome::Failed;
    return Outcome::Queued;
}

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
    if (!files.isEmpty())
        e.attachments = files.split(QLatin1Char('\n'));
    e.outcome = outcomeFrom(st.text(u"Outcome"));
    e.detail = st.text(u"Detail");
    e.attempts = static_cast<int>(st.integer(u"Attempts"));
    e.lastTriedAt = QDateTime::fromString(st.text(u"LastTriedAt"), Qt::ISODate);
    return e;
}

} // namespace

QString kindText(Kind kind) { return kind == Kind::Email ? QStringLiteral("E-mail") : QStringLiteral("SMS"); }

QString outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Sent: return QStringLiteral("Sent");
    case Outcome::Failed: return QStringLiteral("Failed");
    case Outcome::Queued: break;
    }
    return QStringLiteral("Queued");
}

Result<qint64> record(Database& db, const Entry& e) {
    const Status s = db.run(
        QStringLiteral("INSERT INTO Outbox (QueuedAt, Kind, Purpose, Recipient, Subject, Body, Attachments, Outcome, "
                       "Detail, Attempts, LastTriedAt) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"),
        {stamp(e.queuedAt), kindText(e.kind), e.purpose, e.recipient, e.subject, e.body,
         e.attachments.join(QLatin1Char('\n')), outcomeText(e.outcome), e.detail, e.attempts, stamp(e.lastTriedAt)});
    if (!s)
        return Error{s.error()};
    return static_cast<qint64>(db.lastInsertRowId());
}

Result<qint64> recordEmail(Database& db, const QString& purpose, const mail::Envelope& envelope,
                           const mail::Outcome& outcome, const QDateTime& now) {
    Entry e;
    e.queuedAt = outcome.at.isValid() ? outcome.at : now;
    e.kind = Kind::Email;
    e.purpose = purpose;
    e.recipient = envelope.toAddress;
    e.subject = envelope.subject;
    e.body = envelope.body;
    e.attachments = envelope.attachments;
    e.outcome = outcome.sent ? Outcome::Sent : Outcome::Failed;
    e.detail = outcome.sent ? QStringLiteral("Sent") : outcome.reason;
    e.attempts = 1;
    e.lastTriedAt = now;
    return record(db, e);
}

Status recordAttempt(Database& db, qint64 id, Outcome outcome, const QString& detail, const QDateTime& when) {
    return recordAttempts(db, {Attempt{id, outcome, detail, when}});
}

Status recordAttempts(Database& db, const QList<Attempt>& attempts) {
    Statement st = db.prepare(QStringLiteral("UPDATE Outbox SET Outcome = ?2, Detail = ?3, Attempts = Attempts + 1, "
                                             "LastTriedAt = ?4 WHERE Id = ?1"));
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

Result<QList<Entry>> list(Database& db, const Filter& filter) {
    Statement st = db.prepare(filter.outcome
                                  ? QStringLiteral("SELECT * FROM Outbox WHERE Outcome = ?1 ORDER BY Id DESC LIMIT ?2")
                                  : QStringLiteral("SELECT * FROM Outbox ORDER BY Id DESC LIMIT ?2"));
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

Result<Entry> find(Database& db, qint64 id) {
    Statement st = db.prepare(QStringLiteral("SELECT * FROM Outbox WHERE Id = ?1"));
    st.bind(1, static_cast<long long>(id));
    if (st.next())
        return read(st);
    if (!st.ok())
        return Error{st.error()};
    return Error{QStringLiteral("The outbox holds no message number %1.").arg(id)};
}

} // namespace dorudi::outbox
