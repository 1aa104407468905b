#include "tenants/RentSchedule.h"

#include "core/Database.h"

#include <QHash>

#include <cmath>

namespace dorudi::schedule {

std::int64_t proratedRent(double monthlyRent, const QDate& today, const QDate& joining) {
    const QDate start(today.year(), today.month(), 1);
    const qint64 d = start.daysTo(joining);
    const qint64 m = start.daysInMonth() - d;
    return static_cast<std::int64_t>(std::nearbyint(monthlyRent * 12.0 / 365.0 * static_cast<double>(m)));
}

QList<ScheduleRow> draft(const QDate& today, const QDate& joining, const QString& deposit,
                         const QString& rent) {
    QList<ScheduleRow> rows;
    rows.append({QStringLiteral("Advance"), deposit, joining, QString()});
    const double monthly = rent.trimmed().toDouble();
    rows.append({QStringLiteral("Rent"), QString::number(proratedRent(monthly, today, joining)), joining,
                 QStringLiteral("0")});
    QDate due(today.year(), today.month(), 1);
    for (int i = 0; i < kRows - 2; ++i) {
        due = due.addDays(due.daysInMonth());
        rows.append({QStringLiteral("Rent"), rent, due, QStringLiteral("0")});
    }
    return rows;
}

namespace {
// What a schedule row's reminders reached and the day it was first written, by type and due date.
struct Kept {
    QString smsSent;
    QDate writtenOn;
};
using KeptStates = QHash<QString, Kept>;

Status appendKeeping(Database& db, const QString& bedKey, const QString& name, const QString& mobile,
                     const QString& email, const QList<ScheduleRow>& rows, const QDate& writtenOn,
                     const KeptStates& kept) {
    Statement add = db.prepare(QStringLiteral("INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, "
                                              "Email, Type, Rent, DueDate, Status, SMSSent) "
                                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'Yes', ?8)"));
    for (const ScheduleRow& r : rows) {
        const auto before = kept.constFind(r.type + QLatin1Char('|') + r.due.toString(Qt::ISODate));
        const bool again = before != kept.constEnd() && !r.smsSent.isEmpty();
        const QString smsSent = again && !before->smsSent.isEmpty() ? before->smsSent : r.smsSent;
        add.reset();
        add.bindAll({bedKey, name, mobile, email, r.type, r.amount, r.due,
                     smsSent.isEmpty() ? SqlValue() : SqlValue(smsSent)});
        if (Status s = add.run(); !s)
            return s;
        // A row of unknown age stays so: the reminders then count from their last run.
        if (again && !before->writtenOn.isValid())
            continue;
        if (Status s =
                db.run(QStringLiteral(
                           "INSERT OR REPLACE INTO ScheduleWritten (ScheduleRow, WrittenOn) VALUES (?1, ?2)"),
                       {static_cast<long long>(db.lastInsertRowId()), again ? before->writtenOn : writtenOn});
            !s)
            return s;
    }
    return {};
}
} // namespace

Status write(Database& db, const QString& bedKey, const QString& name, const QString& mobile,
             const QString& email, const QList<ScheduleRow>& rows, const QDate& writtenOn) {
    // The running tenancy's drafted rows alone, by the bed key exactly (the case-blind match
    // only walks the index): another room's bed whose number differs in letter case keeps its
    // schedule. Charges and late fees are the account's own and stay, as do the rows of a
    // settled stay of the same tenant, which its closed account still reads.
    const QString tenantRows =
        QStringLiteral("FROM RepaymentSchedule WHERE RoomNo = ?1 COLLATE NOCASE AND RoomNo = ?1 AND "
                       "StudentName = ?2 COLLATE NOCASE AND Mobile = ?3 COLLATE NOCASE AND "
                       "Status = 'Yes' COLLATE NOCASE AND Type IN ('Advance', 'Rent')");
    // A row written again keeps what its reminders reached and the day it was first written:
    // saving the form again neither sends a reminder twice nor skips one.
    KeptStates kept;
    {
        Statement st = db.prepare(
            QStringLiteral("SELECT s.Type, s.DueDate, s.SMSSent, w.WrittenOn FROM RepaymentSchedule AS s "
                           "LEFT JOIN ScheduleWritten AS w ON w.ScheduleRow = s.rowid WHERE s.rowid IN "
                           "(SELECT rowid %1)")
                .arg(tenantRows));
        st.bindAll({bedKey, name, mobile});
        while (st.next())
            kept.insert(st.text(0) + QLatin1Char('|') + st.date(1).toString(Qt::ISODate),
                        Kept{st.text(2), st.date(3)});
        if (!st.ok())
            return Status::failure(st.error());
    }
    // A late fee follows its instalment to the row written again on the same day; a fee whose
    // instalment is folded into another row keeps its amount and stops growing.
    struct FeeLink {
        qint64 fee;
        QString type;
        QDate due;
    };
    QList<FeeLink> links;
    {
        Statement st = db.prepare(
            QStringLiteral("SELECT f.FeeRow, i.Type, i.DueDate FROM LateFeeOf AS f JOIN RepaymentSchedule "
                           "AS i ON i.rowid = f.Instalment WHERE i.rowid IN (SELECT rowid %1)")
                .arg(tenantRows));
        st.bindAll({bedKey, name, mobile});
        while (st.next())
            links.append({st.integer(0), st.text(1), st.date(2)});
        if (!st.ok())
            return Status::failure(st.error());
    }
    // What is kept beside the rows goes with them: a row id written again must not inherit it.
    for (const char* side :
         {"DELETE FROM ScheduleWritten WHERE ScheduleRow IN (SELECT rowid %1)",
          "DELETE FROM ChargeNote WHERE ScheduleRow IN (SELECT rowid %1)",
          "DELETE FROM FeeWaiver WHERE ScheduleRow IN (SELECT rowid %1)",
          "DELETE FROM LateFeeOf WHERE FeeRow IN (SELECT rowid %1) OR Instalment IN (SELECT rowid %1)"})
        if (Status s = db.run(QString::fromLatin1(side).arg(tenantRows), {bedKey, name, mobile}); !s)
            return s;
    if (Status s = db.run(QStringLiteral("DELETE ") + tenantRows, {bedKey, name, mobile}); !s)
        return s;
    // Taken after the delete: the rows written next may take the ids of those just deleted.
    const auto before = db.scalar(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM RepaymentSchedule"));
    if (!before)
        return Status::failure(before.error());
    if (Status s = appendKeeping(db, bedKey, name, mobile, email, rows, writtenOn, kept); !s)
        return s;
    for (const FeeLink& l : links)
        if (Status s =
                db.run(QStringLiteral("INSERT INTO LateFeeOf (FeeRow, Instalment) SELECT ?1, rowid FROM "
                                      "RepaymentSchedule WHERE rowid > ?2 AND Type = ?3 AND DueDate = ?4 "
                                      "ORDER BY rowid LIMIT 1"),
                       {l.fee, before->toLongLong(), l.type, l.due});
            !s)
            return s;
    return {};
}

QList<ScheduleRow> monthsAfter(const QDate& after, const QDate& through, const QString& rent) {
    QList<ScheduleRow> rows;
    const QDate last(through.year(), through.month(), 1);
    for (QDate due = QDate(after.year(), after.month(), 1).addMonths(1); due <= last; due = due.addMonths(1))
        rows.append({QStringLiteral("Rent"), rent, due, QStringLiteral("0")});
    return rows;
}

Status append(Database& db, const QString& bedKey, const QString& name, const QString& mobile,
              const QString& email, const QList<ScheduleRow>& rows, const QDate& writtenOn) {
    return appendKeeping(db, bedKey, name, mobile, email, rows, writtenOn, {});
}

} // namespace dorudi::schedule
