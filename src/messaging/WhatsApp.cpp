/*
 * Builds WhatsApp click-to-chat links and the rent reminder for a bed that rides in one.
 * bedReminder takes the bed's balance and mobile from the account module and the wording from its
 * latest instalment in the dues window. It then adds a UPI payment link for that balance and wraps
 * the finished text with chatLink.
 */
#include "messaging/WhatsApp.h"

#include "core/Database.h"
#include "messaging/Reminders.h"
#include "payments/Account.h"
#include "payments/Upi.h"

#include <QUrl>

namespace dorudi::whatsapp {

QString chatLink(const QString& mobile, const QString& text) {
    QString digits;
    for (QChar c : mobile)
        if (c.isDigit())
            digits += c;
    // "09876543210" (11 digits, leading 0) and "919876543210" (12 digits, leading 91) both become
    // "9876543210"; any length other than ten afterwards gives no link.
    if (digits.size() == 11 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    else if (digits.size() == 12 && digits.startsWith(QLatin1String("91")))
        digits.remove(0, 2);
    if (digits.size() != 10)
        return {};
    return QStringLiteral("https://wa.me/91") + digits + QStringLiteral("?text=") +
           QString::fromLatin1(QUrl::toPercentEncoding(text));
}

Result<BedReminder> bedReminder(Database& db, const QString& bedKey, const QDate& today,
                                const QString& upiAddress, const QString& payeeName) {
    const BedDues dues = account::duesOfBed(db, bedKey, today);
    // A bed with no schedule, or a balance of zero or less, is refused before the schedule is
    // read.
    if (!dues.scheduled || dues.balance() <= Money())
        return Error{QStringLiteral("The bed %1 has no rent due.").arg(bedKey)};
    Statement st = db.prepare(QStringLiteral(
        "SELECT StudentName, Rent, DueDate FROM RepaymentSchedule WHERE Status = 'Yes' COLLATE NOCASE "
        "AND RoomNo = ?1 COLLATE NOCASE AND Type = 'Rent' AND DueDate BETWEEN ?2 AND ?3 "
        "ORDER BY DueDate DESC, rowid DESC LIMIT 1"));
    st.bindAll({bedKey, account::duesWindowStart(), account::duesWindowEnd(today)});
    if (!st.next())
        return Error{st.ok() ? QStringLiteral("The bed %1 has no rent due.").arg(bedKey) : st.error()};
    BedReminder r;
    r.name = st.text(u"StudentName");
    r.mobile = dues.mobile;
    r.balance = dues.balance();
    const QDate due = st.date(u"DueDate");
    // The overdue wording is chosen only when the instalment's date is before today; on the due
    // day itself the text is still a reminder.
    r.text = reminders::reminderText(r.name, st.text(u"Rent"), due, due < today);
    const upi::RentPayment pay =
        upi::rentPayment(upiAddress, payeeName, r.balance, dues.scheduleBedKey, r.name);
    r.paymentLink = pay.link;
    r.text = pay.after(r.text);
    r.chatLink = chatLink(r.mobile, r.text);
    return r;
}

} // namespace dorudi::whatsapp
