#pragma once

#include "core/Result.h"

#include <QDate>
#include <QList>
#include <QString>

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
    bool loaded = false;       // a row with a house name was found
    QString preparedTemplate;  // SMS template with the account filled in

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

// The row for the settings screen: the stored one, or the defaults when there is none.
Result<HouseSettings> loadForEditing(Database& db);

enum class Saved { NewRow, ChangedRow };
// Stores the settings screen. With SMS off, the stored gateway account and template are kept.
Result<Saved> save(Database& db, const HouseSettings& edited, bool smsYes, const QDate& today);

// The house logo's file in the home folder; empty when no logo was chosen.
QString logoPath(const QString& home, const QString& logoName);

// Copies the chosen picture into the home folder as "logo" followed by the last
// four characters of its name, replacing an earlier one; returns that name.
Result<QString> installLogo(const QString& home, const QString& chosenFile);

} // namespace settings
} // namespace dorudi
