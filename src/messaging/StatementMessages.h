#pragma once

#include "messaging/MailSender.h"

#include <QDate>
#include <QString>

namespace dorudi {
struct Account;
struct SettingsCache;

// What goes to the tenant with the statement of their account: the e-mail that carries its
// PDF, and the WhatsApp text with the balance and, with a UPI ID, the link to pay it.
namespace statement {

inline const QString kSubject = QStringLiteral("Statement of Account");

// "Dear ASHA RAO, your account for bed 101 A as on 14-Dec-2026: balance due Rs. 5500."
// (or the amount the house holds in advance, or that nothing is due).
QString balanceLine(const Account& account, const QDate& today);

// Why the statement cannot be e-mailed (no mail account, no address on record, no file); empty when it can.
QString mailProblem(const SettingsCache& settings, const Account& account, const QString& pdf);
// From the house account to the tenant, a blind copy to the house, the PDF attached.
mail::Envelope envelope(const SettingsCache& settings, const Account& account, const QDate& today,
                        const QString& pdf);

struct Share {
    QString text;        // the balance line and, when there is one, the payment link on a line of its own
    QString paymentLink; // empty without a UPI ID or without a balance due
    QString chatLink;    // empty when the mobile cannot be reached
};
Share whatsAppShare(const Account& account, const QDate& today, const QString& upiAddress,
                    const QString& payeeName);

} // namespace statement
} // namespace dorudi
