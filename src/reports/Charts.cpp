#include "reports/Charts.h"

#include "core/Database.h"
#include "rooms/Board.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <vector>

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
    for (const QDate& first : lastTwelveMonths(today))
        out << MonthOccupancy{std::min(monthEnd(first), today), 0};
    // One pass over the stays for all twelve days. A settled stay without a leaving day
    // is left out rather than counted as lasting for ever.
    Statement st = db.prepare(QStringLiteral(
        "WITH ends(d) AS (VALUES (?1), (?2), (?3), (?4), (?5), (?6), (?7), (?8), (?9), (?10), (?11), (?12)), "
        "stays(j, l) AS (SELECT substr(DOJ, 1, 10), NULL FROM TenantDetails WHERE Status = 'Active' COLLATE NOCASE "
        "UNION ALL SELECT substr(JoingDate, 1, 10), COALESCE(substr(LeavingOn, 1, 10), '') FROM Settelements) "
        "SELECT ends.d, COUNT(stays.j) FROM ends LEFT JOIN stays ON stays.j <= ends.d AND "
        "(stays.l IS NULL OR stays.l > ends.d) GROUP BY ends.d"));
    for (int i = 0; i < out.size(); ++i)
        st.bind(i + 1, out[i].day);
    QHash<QString, int> counts;
    while (st.next())
        counts.insert(st.text(0), static_cast<int>(st.integer(1)));
    for (MonthOccupancy& m : out)
        m.occupied = counts.value(m.day.toString(Qt::ISODate));
    return out;
}

QList<MonthMoney> dueAndCollectedByMonth(Database& db, const QDate& today) {
    const QList<QDate> months = lastTwelveMonths(today);
    const QDate from = months.first(), to = monthEnd(months.last());
    QHash<QString, MonthMoney*> byKey;
    QList<MonthMoney> out;
    out.reserve(months.size());
    for (const QDate& m : months)
        out << MonthMoney{m, {}, {}};
    for (MonthMoney& m : out)
        byKey.insert(monthKey(m.month), &m);

    // A settled schedule keeps all its rows (flagged "No"); only those up to the leaving
    // day were really owed. They are found through the settlement of the same tenant and bed.
    const QString paise = sqlPaise(QStringLiteral("Rent"));
    Statement due = db.prepare(
        QStringLiteral("SELECT substr(DueDate, 1, 7), SUM(p) FROM ("
                       "SELECT DueDate, %1 AS p FROM RepaymentSchedule "
                       "WHERE Status = 'Yes' COLLATE NOCASE AND DueDate BETWEEN ?1 AND ?2 "
                       "UNION ALL SELECT s.DueDate, %2 FROM Settelements AS t JOIN RepaymentSchedule AS s "
                       "ON s.RoomNo = t.RoomNo COLLATE NOCASE AND s.StudentName = t.StudentName COLLATE NOCASE "
                       "AND s.Mobile = t.Mobile COLLATE NOCASE "
                       "WHERE s.Status = 'No' COLLATE NOCASE AND s.DueDate BETWEEN ?1 AND ?2 "
                       "AND s.DueDate >= substr(t.JoingDate, 1, 10) AND s.DueDate <= substr(t.LeavingOn, 1, 10)"
                       ") GROUP BY 1")
            .arg(paise, sqlPaise(QStringLiteral("s.Rent"))));
    due.bindAll({from, to});
    while (due.next())
        if (MonthMoney* m = byKey.value(due.text(0)))
            m->due = Money::fromPaise(due.integer(1));

    Statement paid = db.prepare(QStringLiteral("SELECT substr(PaymentDate, 1, 7), SUM(%1) FROM Reciepts "
                                               "WHERE PaymentDate BETWEEN ?1 AND ?2 GROUP BY 1")
                                    .arg(sqlPaise(QStringLiteral("Amount"))));
    // The end bound takes a stored time of day on the last day too.
    paid.bindAll({from, to.toString(Qt::ISODate) + QStringLiteral("~")});
    while (paid.next())
        if (MonthMoney* m = byKey.value(paid.text(0)))
            m->collected = Money::fromPaise(paid.integer(1));
    return out;
}

DuesByAge duesByAge(Database& db, const QDate& today) {
    const QHash<QString, BedDues> balances = board::loadDues(db, today);
    struct Instalment {
        std::int64_t age; // days overdue; negative when not yet due
        Money amount;
    };
    QHash<QString, std::vector<Instalment>> instalments;
    Statement st = db.prepare(QStringLiteral("SELECT lower(RoomNo), CAST(julianday(?3) - julianday(substr(DueDate, 1, 10)) "
                                             "AS INTEGER), %1 FROM RepaymentSchedule "
                                             "WHERE Status = 'Yes' COLLATE NOCASE AND DueDate BETWEEN ?1 AND ?2")
                                  .arg(sqlPaise(QStringLiteral("Rent"))));
    st.bindAll({board::duesWindowStart(), board::duesWindowEnd(today), today});
    while (st.next())
        instalments[st.text(0)].push_back({st.integer(1), Money::fromPaise(st.integer(2))});

    DuesByAge out;
    for (auto it = balances.cbegin(); it != balances.cend(); ++it) {
        Money left = it->balance();
        if (left <= Money())
            continue;
        std::vector<Instalment>& rows = instalments[it.key()];
        std::sort(rows.begin(), rows.end(), [](const Instalment& a, const Instalment& b) { return a.age < b.age; });
        for (const Instalment& row : rows) {
            if (left <= Money())
                break;
            const Money part = std::min(left, row.amount);
            if (part <= Money())
                continue;
            left = left - part;
            (row.age > 60 ? out.over60 : row.age > 30 ? out.upTo60 : out.upTo30) += part;
        }
        // A balance beyond every instalment (an amount refunded twice, say) counts as the oldest.
        if (left > Money())
            (rows.empty() ? out.upTo30 : rows.back().age > 60 ? out.over60 : rows.back().age > 30 ? out.upTo60 : out.upTo30) +=
                left;
    }
    return out;
}

ChartsData load(Database& db, const QDate& today) {
    ChartsData data;
    data.today = today;
    Statement beds = db.prepare(QStringLiteral("SELECT COUNT(*), SUM(Vacant = 'No' COLLATE NOCASE) FROM RoomGraph "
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

QString rupees(Money amount) {
    std::int64_t p = amount.paise();
    const bool negative = p < 0;
    if (negative)
        p = -p;
    QString whole = QString::number(p / 100);
    // Indian grouping: the last three digits, then pairs.
    if (whole.size() > 3) {
        QString grouped = whole.right(3);
        whole.chop(3);
        while (whole.size() > 2) {
            grouped = whole.right(2) + QLatin1Char(',') + grouped;
            whole.chop(2);
        }
        whole = whole.isEmpty() ? grouped : whole + QLatin1Char(',') + grouped;
    }
    QString text = QStringLiteral("Rs. ") + (negative ? QStringLiteral("-") : QString()) + whole;
    if (p % 100)
        text += QStringLiteral(".%1").arg(p % 100, 2, 10, QLatin1Char('0'));
    return text;
}

QStringList summaryLines(const ChartsData& data) {
    const Money collected = data.money.isEmpty() ? Money() : data.money.last().collected;
    return {QStringLiteral("Beds occupied: %1 / %2").arg(data.occupiedNow).arg(data.beds),
            QStringLiteral("Collected this month (%1): %2")
                .arg(QLocale::c().toString(data.today, QStringLiteral("MMM yyyy")), rupees(collected)),
            QStringLiteral("Outstanding: %1").arg(rupees(data.dues.total()))};
}

} // namespace dorudi::charts
