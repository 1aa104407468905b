/*
 * Builds the admission welcome SMS as a single line from the tenant form and the house settings,
 * with the tenant's name in proper case.
 */
#include "messaging/EventTexts.h"

#include "core/HouseSettings.h"
#include "tenants/Admission.h"

#include <QLocale>

namespace dorudi::sms {

// Everything is lowercased first. Then a letter is capitalised only when it follows whitespace or
// starts the text, and any other first character uses up the word's start. So "1st floor" gives
// "1st Floor", and "o'neil-SMITH" gives "O'neil-smith".
QString properCase(const QString& name) {
    QString out = name.toLower();
    bool start = true;
    for (QChar& c : out) {
        if (start && c.isLetter())
            c = c.toUpper();
        start = c.isSpace();
    }
    return out;
}

QString welcomeText(const TenantForm& form, const SettingsCache& settings) {
    const HouseSettings& h = settings.row;
    // The date uses the default QLocale, where welcomeLetter takes its locale as an argument.
    return QStringLiteral("Dear ") + properCase(form.name) + QStringLiteral(" we warmly welcome you to ") +
           h.pgName + QStringLiteral(" , your Booking Details are,  Room no ") + form.bedKey +
           QStringLiteral(" & Date of Joining is ") + QLocale().toString(form.joining, QLocale::ShortFormat) +
           QStringLiteral(", Rent Rs. ") + form.rent + QStringLiteral(" Per Month & Security Deposit Rs. ") +
           form.deposit + QStringLiteral(" Thank you & have pleasant stay. ") +
           QStringLiteral("In case of any issue, please do contact us for Maintenance : ") +
           h.maintenanceMobile + QStringLiteral(" Finance : ") + h.accountMobile +
           QStringLiteral(" Owner : ") + h.ownerMobile;
}

} // namespace dorudi::sms
