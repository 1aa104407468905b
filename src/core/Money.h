#pragma once

#include <QString>

#include <cstdint>

namespace dorudi {

// An amount in whole paise. Amounts are stored as the text typed; they are
// read as the leading number of that text ("4500", "1.5", " 12abc" is 12),
// and added up as integers, never as floating point.
class Money {
public:
    constexpr Money() = default;
    static constexpr Money fromPaise(std::int64_t p) { return Money(p); }
    static constexpr Money rupees(std::int64_t r) { return Money(r * 100); }
    // The leading number of the text, to the paisa; empty or no number is 0.
    static Money fromText(const QString& text);
    // The same reading of UTF-8 text, as the database hands it over.
    static Money fromUtf8(const char* text, qsizetype size);

    constexpr std::int64_t paise() const { return m_paise; }
    // Plain number as the receipts and tickers print it: "4500", "1.5", "-20.25".
    QString toText() const;

    constexpr Money operator+(Money o) const { return Money(m_paise + o.m_paise); }
    constexpr Money operator-(Money o) const { return Money(m_paise - o.m_paise); }
    Money& operator+=(Money o) {
        m_paise += o.m_paise;
        return *this;
    }
    constexpr auto operator<=>(const Money&) const = default;

private:
    constexpr explicit Money(std::int64_t p) : m_paise(p) {}
    std::int64_t m_paise = 0;
};

// The same reading of a stored amount inside SQL, in paise, so that sums run in the
// database and agree with Money::fromText for every stored text: the SQL function
// paise() that each connection is given calls that very reading.
QString sqlPaise(const QString& column);

// An amount as the slips, the account and the charts write it: "Rs. " and the rupees grouped
// the Indian way, thousands then lakhs and crores in pairs ("Rs. 12,34,567.50", "Rs. -2,000.00").
// Whole rupees end in ".00", or, with Paise::WhenAny, in nothing ("Rs. 1,00,000").
enum class Paise { Always, WhenAny };
QString inRupees(Money amount, Paise paise = Paise::Always);

} // namespace dorudi
