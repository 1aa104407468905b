#pragma once

#include "core/AccountSettings.h"
#include "core/PhoneNumber.h"
#include "core/Result.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace dorudi {
class Database;

// The house's one settings row, as stored: every value is the text typed on
// the settings screen.
struct HouseSettings {
    QString pgName, pgAddress, pgCity, pgTel, pgFax, pgMobile, pgWeb, pgEmail, pgLogoName;
    QString pgSmtp, pgSmtpPort, pgPop, pgPopPort, pgUsername, pgPassword;
    QString smsSend, smsUserId, smsPassword, senderId, smsCode;
    QString maintenanceMobile, roomReadyMobile, accountMobile, ownerMobile;
    QString maintenanceEmail, roomReadyEmail, accountEmail, ownerEmail;
    QString sentEmailDuration, emailSent, emailSentOn, updateCheckOn, birthdayReminder;
    QString intimationDays, reminder1, reminder2, defaultStay, vacantShowDays;
    QString bankName, accountName, accountNo, branch, ifscCode;
    QString startFormNo, startArNo, startRrNo;

    // Column name and member, in stored order.
    struct Field {
        const char* column;
        QString HouseSettings::*member;
    };
    static const QList<Field>& fields();

    // What a fresh settings screen shows.
    static HouseSettings defaults();
};

// The settings as the rest of the program reads them for one run: loaded once
// at start-up. No row, or a row without a house name, leaves everything off.
struct SettingsCache {
    HouseSettings row;
    bool loaded = false; // a row with a house name was found

    bool smsOn() const { return loaded && row.smsSend == QLatin1String("Yes"); }
    bool mailOn() const { return loaded && !row.pgUsername.isEmpty(); }
    bool birthdayWishesOn() const { return loaded && row.birthdayReminder == QLatin1String("Yes"); }
    QDate lastOwnerReport() const; // invalid when never sent

    static SettingsCache load(Database& db);
};

namespace settings {

// Reads "dd-MMM-yy", "dd-MMM-yyyy" or ISO dates, as the settings row stores them.
QDate parseStoredDate(const QString& text);
// A day count typed as text: leading digits, 0 when there are none.
int dayCount(const QString& text);
// The notice period as stored: a whole number of days (digits only, at most five),
// or nothing when it is not one; every reader then uses kDefaultNoticeDays.
std::optional<int> noticePeriod(const QString& stored);
inline constexpr int kDefaultNoticeDays = 30;

// The row for the settings screen: the stored one, or the defaults when there is none.
// A Null column cannot be read and keeps what a fresh screen shows; an empty text is a value.
Result<HouseSettings> loadForEditing(Database& db);

// The SMS switch as the two boxes left it; both may be unticked.
enum class SmsSwitch { Yes, No, Neither };
enum class Saved { NewRow, ChangedRow };
// The first of the house's and the managers' mobiles that is not a phone number.
std::optional<phone::Refusal> firstBadMobile(const HouseSettings& edited);
// Stores the settings screen. Only "Yes" writes the gateway account and template;
// "No" writes the switch alone, and with neither box ticked the switch stays as stored too.
// `upiAddress`, when given, is written in the same transaction (empty removes it); so are the
// late payment charges and the electricity rate, when given, refused whole when they cannot be.
Result<Saved> save(Database& db, const HouseSettings& edited, SmsSwitch sms, const QDate& today,
                   const std::optional<QString>& upiAddress = std::nullopt,
                   const std::optional<AccountSettings>& account = std::nullopt);

// Whether a change from `before` to `after` waits for the next start: most settings are
// read once, when the program starts; the look-ahead days, the notice period and the
// settlement's bank are read each time they are used.
bool changeWaitsForRestart(const HouseSettings& before, const HouseSettings& after);

// The house logo's file in the home folder; empty when no logo was chosen.
QString logoPath(const QString& home, const QString& logoName);

// Stores the picture's bytes in the home folder as "logo" followed by the last four
// characters of the chosen file's name, replacing an earlier one in one step; returns
// that name. The caller has made sure the bytes are a picture it can show.
Result<QString> installLogo(const QString& home, const QString& chosenFile, const QByteArray& picture);

// The closing lines of the house's letters: its name, address and how to reach it.
QString signatureBlock(const SettingsCache& settings);

} // namespace settings
} // namespace dorudi
