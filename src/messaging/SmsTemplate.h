#pragma once

#include "core/SmsTemplateText.h"

#include <QString>

namespace dorudi {
struct SettingsCache;
}

namespace dorudi::sms {

// Replaces every occurrence, searching from the start each time, but never more
// often than the text was long: a value holding its own placeholder cannot loop.
QString replacePlaceholder(QString text, const QString& placeholder, const QString& value);

// The gateway template with the account filled in; the number and the text stay placeholders.
QString prepareTemplate(const QString& code, const QString& userId, const QString& password,
                        const QString& senderId);

// The template every send of this run starts from, made from the cached settings
// whatever the switch says; empty when the cache is.
QString preparedTemplate(const SettingsCache& cache);

} // namespace dorudi::sms
