#pragma once

#include <QString>

namespace dorudi::words {

// The amount in Indian words, as receipts print it: "Twelve Thousand Three
// Hundred Fourty Five " (one blank after each word), "Zero" for 0, and the empty
// text outside 1..999999999 or for fractions that fall between the ranges.
QString rstowords(double amount);
// "Rupees " + words + "Only."
QString receiptCaption(double amount);

QString n1_to_99(int n);
QString get_word(int n);

} // namespace dorudi::words
