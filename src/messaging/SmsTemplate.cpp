#include "messaging/SmsTemplate.h"

#include "core/HouseSettings.h"

#include <QUrl>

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
    // The settings screen lets only letters, digits and "/" into these, which go as they stand;
    // a value stored some other way cannot add a parameter of its own to the address.
    const auto encoded = [](const QString& value) {
        return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("/")));
    };
    QString t = replacePlaceholder(code, kUserId, encoded(userId));
    t = replacePlaceholder(t, kPassword, encoded(password));
    return replacePlaceholder(t, kSenderId, encoded(senderId));
}

QString preparedTemplate(const SettingsCache& cache) {
    const HouseSettings& row = cache.row;
    return prepareTemplate(row.smsCode, row.smsUserId, row.smsPassword, row.senderId);
}

} // namespace dorudi::sms
