/*
 * Builds what goes to a tenant with their account statement. balanceLine is the shared wording.
 * envelope puts it above a note about the attached PDF for the e-mail. whatsAppShare hands the
 * same line to the UPI helper, which adds the payment link, and then wraps the whole text in a
 * WhatsApp chat link. mailProblem is asked before envelope: it checks the mail switch, then the
 * tenant's address, then that the PDF is a file, and returns the first reason that fails.
 */
#include "messaging/StatementMessages.h"

#include "core/HouseSettings.h"
#include "messaging/WhatsApp.h"
#include "payments/Account.h"
#include "payments/Upi.h"

#include <QFileInfo>
#include <QLocale>

namespace dorudi::statement {
namespace {

// As the texts of the receipts say it: "Rs. 5500", "Rs. 12.5".
QString rupees(Money amount) {
    // A negative amount is shown as its size, so an advance of -1200 reads "Rs. 1200"; the
    // sentence around it tells due from advance.
    return QStringLiteral("Rs. ") + (amount < Money() ? Money() - amount : amount).toText();
}

} // namespace

QString balanceLine(const Account& account, const QDate& today) {
    // The C locale keeps the month abbreviation in English whatever the machine's language, so 14
    // Dec 2026 reads "14-Dec-2026".
    const QString on = QLocale(QLocale::C).toString(today, QStringLiteral("dd-MMM-yyyy"));
    const QString head = QStringLiteral("Dear %1, your account for bed %2 as on %3: ")
                             .arg(account.stay.name, account.stay.bedKey, on);
    // A positive balance is owed by the tenant and a negative one is held in advance; zero falls
    // through to the last line.
    if (account.balance > Money())
        return head + QStringLiteral("balance due %1.").arg(rupees(account.balance));
    if (account.balance < Money())
        return head + QStringLiteral("%1 paid in advance, nothing is due.").arg(rupees(account.balance));
    return head + QStringLiteral("nothing is due.");
}

QString mailProblem(const SettingsCache& settings, const Account& account, const QString& pdf) {
    if (!settings.mailOn())
        return QStringLiteral(
            "No mail account is set on the basic settings screen, so the statement cannot be e-mailed.");
    if (account.email.trimmed().isEmpty())
        return QStringLiteral("%1 has no e-mail address on record, so the statement cannot be e-mailed.")
            .arg(account.stay.name);
    if (pdf.isEmpty() || !QFileInfo(pdf).isFile())
        return QStringLiteral("The statement's PDF is not there, so nothing was e-mailed.");
    return {};
}

mail::Envelope envelope(const SettingsCache& settings, const Account& account, const QDate& today,
                        const QString& pdf) {
    const QString message =
        balanceLine(account, today) + QStringLiteral("\r\nThe statement of your account is attached.");
    return mail::eventEnvelope(settings, account.stay.name, account.email, kSubject, message, {pdf});
}

Share whatsAppShare(const Account& account, const QDate& today, const QString& upiAddress,
                    const QString& payeeName) {
    Share s;
    const upi::RentPayment pay =
        upi::rentPayment(upiAddress, payeeName, account.balance, account.stay.bedKey, account.stay.name);
    s.paymentLink = pay.link;
    s.text = pay.after(balanceLine(account, today));
    s.chatLink = whatsapp::chatLink(account.stay.mobile, s.text);
    return s;
}

} // namespace dorudi::statement
