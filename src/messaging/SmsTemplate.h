#pragma once

#include <QString>

#include <optional>

namespace dorudi::sms {

inline const QString kUserId = QStringLiteral("(USERID)");
inline const QString kPassword = QStringLiteral("(PASSWORD)");
inline const QString kSenderId = QStringLiteral("(SENDERID)");
inline const QString kMobile = QStringLiteral("(USERMOBILE)");
inline const QString kMessage = QStringLiteral("(MSG)");

// Replaces every occurrence, searching from the start each time, but never more
// often than the text was long: a value holding its own placeholder cannot loop.
QString replacePlaceholder(QString text, const QString& placeholder, const QString& value);

// The gateway template with the account filled in; the number and the text stay placeholders.
QString prepareTemplate(const QString& code, const QString& userId, const QString& password,
                        const QString& senderId);

// The advice for the first placeholder the typed template lacks, if any.
std::optional<QString> checkTemplate(const QString& code);

// What a fresh settings screen offers, for the operator to adapt.
QString sampleTemplate();

} // namespace dorudi::sms
