#pragma once

#include "core/Money.h"
#include "core/UpiAddress.h"

#include <QByteArray>
#include <QString>

namespace dorudi {

// Payment by UPI: the link the payment apps open and the QR code that carries it.
namespace upi {

// "4512.50": rupees and always two decimals of paise, as the "am" field wants.
QString amountField(Money amount);

// upi://pay?pa=…&pn=…&am=…&cu=INR&tn=…, every value percent-encoded as UTF-8 (RFC 3986;
// "@" is left as it is, which a query allows). Empty when there is no address or nothing to pay.
QString paymentLink(const QString& address, const QString& payeeName, Money amount, const QString& note);

// The note of a rent payment: the bed and the tenant.
QString rentNote(const QString& bedKey, const QString& tenant);

// A bed's rent paid by UPI, as every place that offers it shows it.
struct RentPayment {
    QString link;    // to `balance`, noted with the bed and the tenant; empty without an address or a balance
    QString caption; // under the link's QR code: "Scan to pay Rs. 4512.50 by UPI\nto house@bank"; empty with
                     // no link
    // `message` with the link on a line of its own after it; `message` alone without a link.
    QString after(const QString& message) const;
};
RentPayment rentPayment(const QString& address, const QString& payeeName, Money balance,
                        const QString& bedKey, const QString& tenant);

// A QR code's modules, row by row: `size` x `size` bytes, 1 for a dark module.
struct QrModules {
    int size = 0;
    QByteArray dark;
    bool isDark(int x, int y) const { return dark.at(y * size + x) != 0; }
};
// The QR code of a text (byte mode, medium error correction); size 0 when it cannot be made.
QrModules qrCode(const QString& text);

} // namespace upi
} // namespace dorudi
