#include "core/Money.h"

namespace dorudi {

Money Money::fromText(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    std::int64_t whole = 0;
    bool any = false;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
        whole = whole * 10 + t[i].digitValue();
        any = true;
        ++i;
        if (whole > 1'000'000'000'000LL)
            break;
    }
    std::int64_t fraction = 0;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        int digits = 0;
        int next = 0;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
            if (digits < 2)
                fraction = fraction * 10 + t[i].digitValue();
            else if (digits == 2)
                next = t[i].digitValue();
            ++digits;
            any = true;
            ++i;
        }
        if (digits == 1)
            fraction *= 10;
        // A third decimal only exists in hand-edited data: the nearest paisa, as the database sums it.
        if (digits > 2 && next >= 5)
            ++fraction;
    }
    if (!any)
        return Money();
    const std::int64_t p = whole * 100 + fraction;
    return Money(negative ? -p : p);
}

QString Money::toText() const {
    const std::int64_t a = m_paise < 0 ? -m_paise : m_paise;
    QString s = QString::number(a / 100);
    const std::int64_t f = a % 100;
    if (f != 0) {
        s += QLatin1Char('.') + QStringLiteral("%1").arg(f, 2, 10, QLatin1Char('0'));
        if (s.endsWith(QLatin1Char('0')))
            s.chop(1);
    }
    return m_paise < 0 ? QLatin1Char('-') + s : s;
}

QString sqlPaise(const QString& column) {
    return QStringLiteral("CAST(round(CAST(%1 AS REAL) * 100) AS INTEGER)").arg(column);
}

} // namespace dorudi
