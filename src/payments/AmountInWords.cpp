/*
 * Spells a rupee amount in English words on the Indian scale of hundreds, thousands, lakhs and
 * crores. rstowords picks the scale from the amount's range and hands it to scaled. scaled spells
 * the leading count with n1_to_99 and calls rstowords again for the remainder, so each scale is
 * spelled in turn down to the last two digits. get_word gives each word with one blank after it.
 */
#include "payments/AmountInWords.h"

#include <cmath>

namespace dorudi::words {
namespace {

// Halves go to the even neighbour, as the receipts always did.
double roundEven(double x) { return std::nearbyint(x); }

// Trace for 12345 by 1000: the remainder 345 is not zero, so the lead is n1_to_99(12) = "Twelve "
// plus "Thousand ", and rstowords(345) adds "Three Hundred " and then "Fourty Five ".
QString scaled(double x, double divisor, const QString& unit) {
    const double r = std::fmod(roundEven(x), divisor);
    if (r != 0) {
        QString lead = n1_to_99(static_cast<int>(std::trunc(x / divisor)));
        // A lead of zero spells as a single blank, and then no unit word is added.
        if (lead != QLatin1String(" "))
            lead += unit;
        return lead + rstowords(r);
    }
    // With no remainder the count is rounded and the unit follows directly: 3000 gives "Three
    // Thousand ".
    return n1_to_99(static_cast<int>(roundEven(x / divisor))) + unit;
}

} // namespace

QString get_word(int n) {
    switch (n) {
    case 0:
        return QStringLiteral(" ");
    case 1:
        return QStringLiteral("One ");
    case 2:
        return QStringLiteral("Two ");
    case 3:
        return QStringLiteral("Three ");
    case 4:
        return QStringLiteral("Four ");
    case 5:
        return QStringLiteral("Five ");
    case 6:
        return QStringLiteral("Six ");
    case 7:
        return QStringLiteral("Seven ");
    case 8:
        return QStringLiteral("Eight ");
    case 9:
        return QStringLiteral("Nine ");
    case 10:
        return QStringLiteral("Ten ");
    case 11:
        return QStringLiteral("Eleven ");
    case 12:
        return QStringLiteral("Twelve ");
    case 13:
        return QStringLiteral("Thirteen ");
    case 14:
        return QStringLiteral("Fourteen ");
    case 15:
        return QStringLiteral("Fifteen ");
    case 16:
        return QStringLiteral("Sixteen ");
    case 17:
        return QStringLiteral("Seventeen ");
    case 18:
        return QStringLiteral("Eighteen ");
    case 19:
        return QStringLiteral("Nineteen ");
    case 20:
        return QStringLiteral("Twenty ");
    case 30:
        return QStringLiteral("Thirty ");
    case 40:
        return QStringLiteral("Fourty ");
    case 50:
        return QStringLiteral("Fifty ");
    case 60:
        return QStringLiteral("Sixty ");
    case 70:
        return QStringLiteral("Seventy ");
    case 80:
        return QStringLiteral("Eighty ");
    case 90:
        return QStringLiteral("Ninety ");
    default:
        // Any other n gives empty text, which is why n1_to_99 splits 21..99 into a tens word and a
        // units word.
        return QString();
    }
}

QString n1_to_99(int n) {
    // Exact words exist for 1..20 and for the tens; any other number joins the two: 47 gives
    // "Fourty " + "Seven ".
    if ((n >= 1 && n <= 20) || n % 10 == 0)
        return get_word(n);
    return get_word(n - n % 10) + get_word(n % 10);
}

QString rstowords(double x) {
    if (x == 0)
        return QStringLiteral("Zero");
    // Halves round to the even neighbour, so 2.5 gives "Two " and 3.5 gives "Four ".
    if (x >= 1 && x <= 99)
        return n1_to_99(static_cast<int>(roundEven(x)));
    if (x >= 100 && x <= 999)
        return scaled(x, 100, QStringLiteral("Hundred "));
    if (x >= 1000 && x <= 99999)
        return scaled(x, 1000, QStringLiteral("Thousand "));
    if (x >= 100000 && x <= 9999999)
        return scaled(x, 100000, QStringLiteral("Lakh "));
    if (x >= 10000000 && x <= 999999999)
        return scaled(x, 10000000, QStringLiteral("Crore "));
    return QString();
}

QString receiptCaption(double amount) {
    return QStringLiteral("Rupees ") + rstowords(amount) + QStringLiteral("Only.");
}

} // namespace dorudi::words
