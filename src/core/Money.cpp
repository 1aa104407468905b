/*
 * Reads stored amount text into whole paise and writes amounts back out. fromText and fromUtf8
 * both trim leading blanks and hand the code units to the one leadingPaise template, so UTF-16 and
 * UTF-8 text read alike. toText prints the plain number, and inRupees prints it with Indian
 * grouping.
 */
#include "core/Money.h"

namespace dorudi {

namespace {
// The one reading of a stored amount, over the text's code units (UTF-16 for the
// program, UTF-8 for the database's own sums), so that both always agree.
template <typename Unit>
std::int64_t leadingPaise(const Unit* p, const Unit* end) {
    const auto digit = [](Unit c) { return c >= Unit('0') && c <= Unit('9'); };
    bool negative = false;
    if (p < end && (*p == Unit('-') || *p == Unit('+'))) {
        negative = *p == Unit('-');
        ++p;
    }
    std::int64_t whole = 0;
    bool any = false;
    while (p < end && digit(*p)) {
        whole = whole * 10 + (*p - Unit('0'));
        any = true;
        ++p;
        // Reading stops once the rupees pass 10^12, which keeps whole * 100 inside int64. Digits
        // after that point end the number, so no fraction is read after them.
        if (whole > 1'000'000'000'000LL)
            break;
    }
    std::int64_t fraction = 0;
    if (p < end && *p == Unit('.')) {
        ++p;
        int digits = 0;
        int next = 0;
        while (p < end && digit(*p)) {
            if (digits < 2)
                fraction = fraction * 10 + (*p - Unit('0'));
            else if (digits == 2)
                next = *p - Unit('0');
            ++digits;
            any = true;
            ++p;
        }
        // A single decimal is tenths: "1.5" gives fraction 5, scaled to 50, for 150 paise.
        if (digits == 1)
            fraction *= 10;
        // A third decimal only exists in hand-edited data: the nearest paisa.
        if (digits > 2 && next >= 5)
            ++fraction;
    }
    // Text with no digit at all, such as "-", "." or "abc", reads as 0 whatever its sign.
    if (!any)
        return 0;
    const std::int64_t paise = whole * 100 + fraction;
    return negative ? -paise : paise;
}
} // namespace

Money Money::fromText(const QString& text) {
    const QString t = text.trimmed();
    const char16_t* p = reinterpret_cast<const char16_t*>(t.utf16());
    return Money(leadingPaise(p, p + t.size()));
}

Money Money::fromUtf8(const char* text, qsizetype size) {
    const char* p = text;
    const char* end = text + size;
    // Blanks outside ASCII are rare in stored amounts; they take the program's own trimming.
    for (const char* q = p; q < end; ++q)
        if (static_cast<unsigned char>(*q) >= 0x80)
            return fromText(QString::fromUtf8(text, size));
    // These are the ASCII blanks; non-ASCII text has already gone to trimmed(), so both paths skip
    // the same leading characters.
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    return Money(leadingPaise(p, end));
}

QString Money::toText() const {
    const std::int64_t a = m_paise < 0 ? -m_paise : m_paise;
    QString s = QString::number(a / 100);
    const std::int64_t f = a % 100;
    // The paise are printed as two digits and a trailing zero is then dropped: 150 gives "1.50",
    // then "1.5"; 2025 gives "20.25"; 4500 gives "4500".
    if (f != 0) {
        s += QLatin1Char('.') + QStringLiteral("%1").arg(f, 2, 10, QLatin1Char('0'));
        if (s.endsWith(QLatin1Char('0')))
            s.chop(1);
    }
    return m_paise < 0 ? QLatin1Char('-') + s : s;
}

QString sqlPaise(const QString& column) { return QStringLiteral("paise(%1)").arg(column); }

QString inRupees(Money amount, Paise paise) {
    const std::int64_t p = amount.paise() < 0 ? -amount.paise() : amount.paise();
    QString digits = QString::number(p / 100);
    QString grouped = digits.right(3);
    digits.chop(3);
    // The last three digits stand alone and the rest are taken in pairs from the right: 1234567
    // gives "567", then "34,567", then "12,34,567".
    while (!digits.isEmpty()) {
        grouped.prepend(digits.right(2) + QLatin1Char(','));
        digits.chop(2);
    }
    QString text = QStringLiteral("Rs. ") + (amount.paise() < 0 ? QStringLiteral("-") : QString()) + grouped;
    if (paise == Paise::Always || p % 100 != 0)
        text += QLatin1Char('.') + QStringLiteral("%1").arg(p % 100, 2, 10, QLatin1Char('0'));
    return text;
}

} // namespace dorudi
