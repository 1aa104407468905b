#pragma once

#include "messaging/MailSender.h"

#include <QLocale>

namespace dorudi {
struct SavedIntimation;
struct SavedReceipt;
struct SavedSettlement;
struct SettingsCache;
struct TenantForm;

// The e-mail copy of each stored event: from the house account to the tenant,
// a blind copy to the house, the event's text above the house's signature, and
// the event's slip (when one was made) attached.
namespace eventmail {

inline const QString kReceiptSubject = QStringLiteral("Receipt Copy");
inline const QString kSettlementSubject = QStringLiteral("Settelment Copy");
inline const QString kIntimationSubject = QStringLiteral("Intimation Copy");

// The welcome letter's lines, without the signature.
QString welcomeLetter(const TenantForm& form, const SettingsCache& settings,
                      const QLocale& locale = QLocale());

// `slip` may be empty: the copy then goes without an attachment.
mail::Envelope joining(const SettingsCache& settings, const TenantForm& form, const QString& slip,
                       const QLocale& locale = QLocale());
mail::Envelope receipt(const SettingsCache& settings, const SavedReceipt& saved, const QString& slip,
                       const QLocale& locale = QLocale());
mail::Envelope settlement(const SettingsCache& settings, const SavedSettlement& saved, const QString& slip);
mail::Envelope intimation(const SettingsCache& settings, const SavedIntimation& saved);

} // namespace eventmail
} // namespace dorudi
