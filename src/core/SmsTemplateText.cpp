/*
 * Checks an operator's SMS gateway template for the five placeholders, and supplies a sample
 * template for a fresh settings screen.
 */
#include "core/SmsTemplateText.h"

namespace dorudi::sms {

std::optional<QString> checkTemplate(const QString& code) {
    const struct {
        const QString& placeholder;
        const char* message;
    } checks[] = {
        {kUserId, "No User ID mentioned, Please mentions (USERID) in the same format"},
        {kPassword, "No Password is mentioned, Please mentions (PASSWORD) in the same format"},
        {kMobile, "No User Mobile is mentioned, Please mentions (USERMOBILE) in the same format"},
        {kSenderId, "No Sender ID mentioned, Please mentions (SENDERID) in the same format"},
        {kMessage, "No Message is mentioned, Please mentions (MSG) in the same format"},
    };
    // The placeholders are checked in a fixed order and the first missing one wins: a template
    // lacking both (PASSWORD) and (MSG) gets the password advice, and an empty one gets the user
    // ID advice.
    for (const auto& c : checks)
        if (!code.contains(c.placeholder))
            return QString::fromLatin1(c.message);
    // All five are present, in any order.
    return std::nullopt;
}

QString sampleTemplate() {
    return QStringLiteral("http://sms.example.com/api/send?&user=(USERID)&password=\r\n"
                          "(PASSWORD)&msisdn=(USERMOBILE)\r\n"
                          "&sid=(SENDERID)&msg=(MSG)&fl=0\r\n");
}

} // namespace dorudi::sms
