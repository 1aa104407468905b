/*
 * Builds UPI payment links and the QR codes that carry them. amountField turns the paise held in a
 * Money into rupees with two decimals. paymentLink joins the percent-encoded address, payee and
 * note around that amount, and rentPayment wraps the link with a caption for a bed's balance.
 * qrCode hands the text's UTF-8 bytes to libqrencode and copies out one byte per module.
 */
#include "payments/Upi.h"

#include <QUrl>

#include <qrencode.h>

namespace dorudi::upi {
namespace {

// Encodes the UTF-8 bytes and keeps "@" and the unreserved characters, so "house@bank" passes
// through unchanged while a space becomes "%20".
QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("@")));
}

} // namespace

QString amountField(Money amount) {
    const std::int64_t p = amount.paise();
    // Works on the magnitude so the sign is written once and the paise always pad to two digits:
    // -45050 paise gives "-450.50" and 5 paise gives "0.05".
    const std::int64_t whole = (p < 0 ? -p : p);
    return QStringLiteral("%1%2.%3")
        .arg(p < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 100)
        .arg(whole % 100, 2, 10, QLatin1Char('0'));
}

QString paymentLink(const QString& address, const QString& payeeName, Money amount, const QString& note) {
    // A zero or negative amount gives no link, and rentPayment then leaves the caption empty too.
    if (address.trimmed().isEmpty() || amount <= Money())
        return {};
    QString link = QStringLiteral("upi://pay?pa=") + encoded(address.trimmed()) + QStringLiteral("&pn=") +
                   encoded(payeeName.trimmed()) + QStringLiteral("&am=") + amountField(amount) +
                   QStringLiteral("&cu=INR");
    if (!note.trimmed().isEmpty())
        link += QStringLiteral("&tn=") + encoded(note.trimmed());
    return link;
}

QString rentNote(const QString& bedKey, const QString& tenant) {
    // simplified collapses inner whitespace runs; the outer trimmed drops the trailing space that
    // an empty tenant name would leave.
    return (QStringLiteral("Rent ") + bedKey.simplified() + QLatin1Char(' ') + tenant.simplified()).trimmed();
}

RentPayment rentPayment(const QString& address, const QString& payeeName, Money balance,
                        const QString& bedKey, const QString& tenant) {
    RentPayment p;
    p.link = paymentLink(address, payeeName, balance, rentNote(bedKey, tenant));
    if (!p.link.isEmpty())
        p.caption =
            QStringLiteral("Scan to pay Rs. %1 by UPI\nto %2").arg(amountField(balance), address.trimmed());
    return p;
}

QString RentPayment::after(const QString& message) const {
    return link.isEmpty() ? message : message + QLatin1Char('\n') + link;
}

QrModules qrCode(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    QrModules out;
    if (bytes.isEmpty())
        return out;
    // Version 0 lets libqrencode choose the smallest symbol that fits; a null result leaves size
    // 0.
    QRcode* code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    if (!code)
        return out;
    out.size = code->width;
    out.dark.resize(static_cast<qsizetype>(code->width) * code->width);
    for (qsizetype i = 0; i < out.dark.size(); ++i)
        out.dark[i] = static_cast<char>(code->data[i] & 1);
    QRcode_free(code);
    return out;
}

} // namespace dorudi::upi
