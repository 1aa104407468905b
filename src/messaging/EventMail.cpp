/*
 * Builds the e-mail envelope for each stored event by handing the tenant's name and address, a
 * subject and the event's text to mail::eventEnvelope, which adds the sender, the blind copy and
 * the signature. Each text comes from the subsystem that owns that event; only the welcome letter
 * is written here.
 */
#include "messaging/EventMail.h"

#include "core/HouseSettings.h"
#include "payments/Receipts.h"
#include "payments/Settlement.h"
#include "tenants/Admission.h"
#include "tenants/Intimation.h"

#include <QStringList>

namespace dorudi::eventmail {
namespace {

// An empty slip gives an empty list. eventEnvelope then gets no attachment at all, instead of an
// empty path that sendNow would treat as a missing file.
QStringList present(const QString& slip) { return slip.isEmpty() ? QStringList{} : QStringList{slip}; }

} // namespace

// The lines are joined with CRLF, and each empty string becomes an empty line. Rent and deposit go
// in as their stored text. The date uses the given locale's short format. eventEnvelope adds
// another CRLF and the signature after the last line.
QString welcomeLetter(const TenantForm& form, const SettingsCache& settings, const QLocale& locale) {
    const HouseSettings& s = settings.row;
    return QStringList{QStringLiteral("Dear ") + form.name,
                       QStringLiteral("Welcome to ") + s.pgName,
                       QStringLiteral("Here are your booking details "),
                       QString(),
                       QStringLiteral("Room Number - ") + form.bedKey,
                       QStringLiteral("Date of Joining - ") +
                           locale.toString(form.joining, QLocale::ShortFormat),
                       QStringLiteral("Rent Rs. ") + form.rent + QStringLiteral(" Per Month"),
                       QStringLiteral("Security Deposit Rs. ") + form.deposit,
                       QStringLiteral("Thank you & have Pleasant Stay."),
                       QString(),
                       QString(),
                       QStringLiteral("In case of any issue, please do contact us for"),
                       QStringLiteral("Maintenance : ") + s.maintenanceMobile,
                       QStringLiteral("Finance : ") + s.accountMobile,
                       QStringLiteral("Owner : ") + s.ownerMobile}
        .join(QStringLiteral("\r\n"));
}

mail::Envelope joining(const SettingsCache& settings, const TenantForm& form, const QString& slip,
                       const QLocale& locale) {
    return mail::eventEnvelope(settings, form.name, form.email,
                               QStringLiteral("Welcome to ") + settings.row.pgName,
                               welcomeLetter(form, settings, locale), present(slip));
}

// The receipt's mail body is the same text as its SMS, from receipts::smsText.
mail::Envelope receipt(const SettingsCache& settings, const SavedReceipt& saved, const QString& slip,
                       const QLocale& locale) {
    return mail::eventEnvelope(settings, saved.name, saved.email, kReceiptSubject,
                               receipts::smsText(saved, locale), present(slip));
}

mail::Envelope settlement(const SettingsCache& settings, const SavedSettlement& saved, const QString& slip) {
    return mail::eventEnvelope(settings, saved.record.name, saved.record.email, kSettlementSubject,
                               settlement::smsText(saved), present(slip));
}

// An intimation has no slip, so its copy never carries an attachment.
mail::Envelope intimation(const SettingsCache& settings, const SavedIntimation& saved) {
    return mail::eventEnvelope(settings, saved.name, saved.email, kIntimationSubject,
                               intimation::confirmationText(saved), {});
}

} // namespace dorudi::eventmail
