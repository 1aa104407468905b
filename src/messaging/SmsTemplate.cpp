#include "messaging/SmsTemplate.h"

#include "core/HouseSettings.h"

namespace dorudi::sms {

QString replacePlaceholder(QString text, const QString& placeholder, const QString& value) {
    if (placeholder.isEmpty())
        return text;
    const qsizetype limit = text.size();
    for (qsizetype done = 0; done < limit; ++done) {
        const qsizetype at = text.indexOf(placeholder);
        if (at < 0)
            break;
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

QString prepareTemplate(const QString& code, const QString& userId, const QString& password,
                        const QString& senderId) {
    QString t = replacePlaceholder(code, kUserId, userId);
    t = replacePlaceholder(t, kPassword, password);
    return replacePlaceholder(t, kSenderId, senderId);
}

QString preparedTemplate(const SettingsCache& cache) {
    const HouseSettings& row = cache.row;
    return prepareTemplate(row.smsCode, row.smsUserId, row.smsPassword, row.senderId);
}

} // namespace dorudi::sms
