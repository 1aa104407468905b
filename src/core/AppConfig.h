#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QString>

namespace dorudi {

// Everything read from the home folder's Settings.ini. Only DataPath has
// always been there; the others are installation settings whose defaults are
// the values every installation used to have built in.
struct AppConfig {
    QString home;
    QString dataPath;
    QByteArray databasePassword;
    QString defaultUserName;
    QString defaultPassword;
    QString documentKey;
    QString helpLine;
    QString internetCheckHost; // "host:port" the banner tries to reach
    QString updaterPath;       // the program the update check starts; none when empty

    // Section [Mail]: the house's SMTP account server. Port 465 speaks TLS from
    // the start; any other port upgrades with STARTTLS unless Security says SSL.
    // CaFile, when set, is trusted in place of the system's authorities.
    QString mailHost;
    int mailPort = 465;
    bool mailImplicitTls = true;
    QString mailCaFile;

    // Section [Server]: the PostgreSQL server that holds the house once `dorudi migrate` has
    // copied it there and set InUse (else the house is the file of DataPath, and with no Host
    // nothing is read from a server). Password is never logged or shown. CaFile is the authority
    // a server on another machine is verified against; a Unix socket or loopback goes without.
    struct Server {
        QString host;
        int port = 5432;
        QString database;
        QString user;
        QByteArray password;
        QString caFile;
        bool inUse = false;
        bool configured() const { return !host.isEmpty(); }
        bool holdsHouse() const { return configured() && inUse; }
    };
    Server server;

    static inline const QString kSection = QStringLiteral("Options");
    static inline const QString kDefaultDatabasePassword = QStringLiteral("mendolux");
    static inline const QString kDefaultUserName = QStringLiteral("admin");
    static inline const QString kDefaultPassword = QStringLiteral("quorm");
    static inline const QString kDefaultDocumentKey = QStringLiteral("580246135");
    static inline const QString kDefaultHelpLine = QStringLiteral("080-0000 0000");
    static inline const QString kDefaultInternetCheckHost = QStringLiteral("www.google.com:80");
    static inline const QString kMailSection = QStringLiteral("Mail");
    static inline const QString kDefaultMailHost = QStringLiteral("smtp.gmail.com");
    static constexpr int kDefaultMailPort = 465;
    static inline const QString kServerSection = QStringLiteral("Server");
    static constexpr int kDefaultServerPort = 5432;

    static QString settingsPath(const QString& home);
    // DataPath, the one reading every command and the desk program use: a relative
    // value is taken from the home folder. A missing Settings.ini or key, an empty
    // value and a value naming Settings.ini itself are errors that name the setting.
    // Whether the file is the house's database is installation::checkHouseDatabase's.
    static Result<QString> readDataPath(const QString& home);
    static Result<AppConfig> load(const QString& home);
};

// The program's own version, shown as "major.minor.revision".
QString versionText();

} // namespace dorudi
