#pragma once

#include <QString>

#include <optional>

// The gateway template as the operator types it on the settings screen. What a
// send does with it (filling the account, the number and the text) is messaging's.
namespace dorudi::sms {

inline const QString kUserId = QStringLiteral("(USERID)");
inline const QString kPassword = QStringLiteral("(PASSWORD)");
inline const QString kSenderId = QStringLiteral("(SENDERID)");
inline const QString kMobile = QStringLiteral("(USERMOBILE)");
inline const QString kMessage = QStringLiteral("(MSG)");

// The advice for the first placeholder the typed template lacks, if any.
std::optional<QString> checkTemplate(const QString& code);

// What a fresh settings screen offers, for the operator to adapt.
QString sampleTemplate();

} // namespace dorudi::sms
