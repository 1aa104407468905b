#pragma once

#include "core/Money.h"
#include "core/Result.h"

#include <QDate>
#include <QString>

namespace dorudi {
class Database;

// Reminders handed to WhatsApp's click-to-chat page, which the operator sends by hand.
namespace whatsapp {

// https://wa.me/91<mobile>?text=…, the text percent-encoded as UTF-8. Empty when the
// mobile is not a ten-digit Indian number (a leading 0 or 91 is dropped first).
QString chatLink(const QString& mobile, const QString& text);

struct BedReminder {
    QString name, mobile;
    Money balance;       // the bed's dues as the board counts them
    QString text;        // the rent reminder, and the payment link on a line of its own when there is one
    QString paymentLink; // empty without a UPI ID
    QString chatLink;    // empty when the mobile cannot be reached
};

// The rent reminder for a bed with dues: the text of its latest instalment due by the end
// of this month (the overdue wording once that date has passed) and, with a UPI ID, the
// link to pay the bed's balance. Fails with a readable message when the bed owes nothing.
Result<BedReminder> bedReminder(Database& db, const QString& bedKey, const QDate& today,
                                const QString& upiAddress, const QString& payeeName);

} // namespace whatsapp
} // namespace dorudi
