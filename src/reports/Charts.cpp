#include "reports/Charts.h"

#include "core/Database.h"
#include "payments/Account.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace dorudi::charts {

namespace {

QString monthKey(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM")); }

QDate monthEnd(const QDate& first) { return QDate(first.year(), first.month(), first.daysInMonth()); }

} // namespace

QList<QDate> lastTwelveMonths(const QDate& today) {
    const QDate first(today.year(), today.month(), 1);
    QList<QDate> months;
    for (int i = 11; i >= 0; --i)
        months << first.addMonths(-i);
    return months;
}

QList<MonthOccupancy> occupancyByMonth(Database& db, const QDate& today) {
    QList<MonthOccupancy> out;
    QStringList ends;
    for (const QDate& first : lastTwelveMonths(today)) {
        out << MonthOccupancy{std::min(monthEnd(first), today), 0};
        ends << out.last().day.toString(Qt::ISODate);
    }
    // The stays are few beside the schedule and receipts: read once, counted here for
    // all twelve days. A settled stay without a leaving day is left out rather than
    // counted as lasting for ever.
    Statement st = db.prepare(QStringLiteral(
        "SELECT substr(DOJ, 1, 10) AS j, NULL AS l FROM TenantDetails WHERE Status = 'Active' COLLATE NOCASE "
        "UNION ALL SELECT substr(JoingDate, 1, 10), COALESCE(substr(LeavingOn, 1, 10), '') FROM "
        "Settelements"));
    while (st.next()) {
        const QString joined = st.text(0);
        if (joined.isEmpty())
            continue;
        const bool running = st.isNull(u"l");
        const QString left = running ? QString() : st.text(1);
        for (int i = 0; i < ends.size(); ++i)
            if (joined <= ends[i] && (running || left > ends[i]))
                ++out[i].occupied;
    }
    return out;
}

QList<MonthMoney> dueAndCollectedByMonth(Database& db, const QDate& today) {
    const QList<QDate> months = lastTwelveMonths(today);
    QHash<QString, MonthMoney*> byKey;
    QList<MonthMoney> out;
    out.reserve(months.size());
    for (const QDate& m : months)
        out << MonthMoney{m, {}, {}};
    for (MonthMoney& m : out)
        byKey.insert(monthKey(m.month), &m);

    // Month by month along the due-day and payment-day indexes: no sorting of the rows.
    Statement sums = db.prepare(
        QStringLiteral(
            "WITH m(a) AS (VALUES (?1), (?2), (?3), (?4), (?5), (?6), (?7), (?8), (?9), (?10), (?11), (?12)) "
            "SELECT substr(a, 1, 7), "
            "(SELECT SUM(%1) FROM RepaymentSchedule WHERE Status = 'Yes' COLLATE NOCASE "
            "AND DueDate >= m.a AND DueDate < date(m.a, '+1 month')), "
            "(SELECT SUM(%2) FROM Reciepts WHERE PaymentDate >= m.a AND PaymentDate < date(m.a, '+1 month')) "
            "FROM m")
            .arg(sqlPaise(QStringLiteral("Rent")), sqlPaise(QStringLiteral("Amount"))));
    for (int i = 0; i < months.size(); ++i)
        sums.bind(i + 1, months[i]);
    while (sums.next())
        if (MonthMoney* m = byKey.value(sums.text(0))) {
            m->due = Money::fromPaise(sums.integer(1));
            m->collected = Money::fromPaise(sums.integer(2));
        }

    // A settled schedule keeps all its rows (flagged "No"); only those up to the leaving
    // day were really owed. They are found through the settlement of the same tenant and bed.
    Statement settled = db.prepare(
        QStringLiteral(
            "SELECT substr(s.DueDate, 1, 7), SUM(%1) FROM Settelements AS t JOIN RepaymentSchedule AS s "
            "ON s.RoomNo = t.RoomNo COLLATE NOCASE AND s.StudentName = t.StudentName COLLATE NOCASE "
            "AND s.Mobile = t.Mobile COLLATE NOCASE "
            "WHERE s.Status = 'No' COLLATE NOCASE AND s.DueDate BETWEEN ?1 AND ?2 "
            "AND s.DueDate >= substr(t.JoingDate, 1, 10) AND s.DueDate <= substr(t.LeavingOn, 1, 10) GROUP "
            "BY 1")
            .arg(sqlPaise(QStringLiteral("s.Rent"))));
    settled.bindAll({months.first(), monthEnd(months.last())});
    while (settled.next())
        if (MonthMoney* m = byKey.value(settled.text(0)))
            m->due += Money::fromPaise(settled.integer(1));
    return out;
}

DuesByAge duesByAge(Database& db, const QDate& today) {
    // The board's dues (open instalments due by the month's end, less the tenancy's
    // receipts), with each bed's instalments summed in three bands of due days.
    // Payments settle the oldest first, so what is owed lies in the newest bands.
    QHash<QString, Money> received;
    Statement paid =
        db.prepare(QStringLiteral("SELECT lower(MIN(RoomNo)), SUM(%1) FROM Reciepts "
                                  "WHERE Active = 'Yes' COLLATE NOCASE GROUP BY RoomNo COLLATE NOCASE")
                       .arg(sqlPaise(QStringLiteral("Amount"))));
    while (paid.next())
        received.insert(paid.text(0), Money::fromPaise(paid.integer(1)));

    const QString p = sqlPaise(QStringLiteral("Rent"));
    Statement due =
        db.prepare(QStringLiteral("SELECT lower(RoomNo), SUM(CASE WHEN DueDate > ?3 THEN %1 ELSE 0 END), "
                                  "SUM(CASE WHEN DueDate > ?4 AND DueDate <= ?3 THEN %1 ELSE 0 END), "
                                  "SUM(CASE WHEN DueDate <= ?4 THEN %1 ELSE 0 END) FROM RepaymentSchedule "
                                  "WHERE Status = 'Yes' COLLATE NOCASE AND +DueDate BETWEEN ?1 AND ?2 GROUP "
                                  "BY RoomNo COLLATE NOCASE")
                       .arg(p));
    // The due-day range is kept off the index ("+"): walking the open rows bed by bed
    // along the board's index needs no sort. Up to 30 days overdue: due on or after today - 30; up to 60: on
    // or after today - 60.
    due.bindAll(
        {account::duesWindowStart(), account::duesWindowEnd(today), today.addDays(-31), today.addDays(-61)});
    DuesByAge out;
    while (due.next()) {
        const Money recent = Money::fromPaise(due.integer(1)), middle = Money::fromPaise(due.integer(2)),
                    old = Money::fromPaise(due.integer(3));
        Money left = recent + middle + old - received.value(due.text(0));
        if (left <= Money())
            continue;
        const Money a = std::min(left, recent);
        left = left - a;
        const Money b = std::min(left, middle);
        out.upTo30 += a;
        out.upTo60 += b;
        out.over60 += left - b; // beyond every instalment too (a refund booked as a negative receipt)
    }
    return out;
}

ChartsData load(Database& db, const QDate& today) {
    ChartsData data;
    data.today = today;
    Statement beds =
        db.prepare(QStringLiteral("SELECT COUNT(*), SUM(Vacant = 'No' COLLATE NOCASE) FROM RoomGraph "
                                  "WHERE Status IS NOT 'Deactivate' COLLATE NOCASE"));
    if (beds.next()) {
        data.beds = static_cast<int>(beds.integer(0));
        data.occupiedNow = static_cast<int>(beds.integer(1));
    }
    data.occupancy = occupancyByMonth(db, today);
    data.money = dueAndCollectedByMonth(db, today);
    data.dues = duesByAge(db, today);
    return data;
}

QStringList summaryLines(const ChartsData& data) {
    const Money collected = data.money.isEmpty() ? Money() : data.money.last().collected;
    return {QStringLiteral("Beds occupied: %1 / %2").arg(data.occupiedNow).arg(data.beds),
            QStringLiteral("Collected this month (%1): %2")
                .arg(QLocale::c().toString(data.today, QStringLiteral("MMM yyyy")),
                     inRupees(collected, Paise::WhenAny)),
            QStringLiteral("Outstanding: %1").arg(inRupees(data.dues.total(), Paise::WhenAny))};
}

} // namespace dorudi::charts
