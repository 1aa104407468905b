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

    static inline const QString kSection = QStringLiteral("Options");
    static inline const QString kDefaultDatabasePassword = QStringLiteral("mendolux");
    static inline const QString kDefaultUserName = QStringLiteral("admin");
    static inline const QString kDefaultPassword = QStringLiteral("quorm");
    static inline const QString kDefaultDocumentKey = QStringLiteral("580246135");
    static inline const QString kDefaultHelpLine = QStringLiteral("080-0000 0000");
    static inline const QString kDefaultInternetCheckHost = QStringLiteral("www.google.com:80");

    static QString settingsPath(const QString& home);
    // DataPath: the key's value; "NOTHING" when present but empty; the settings
    // file's own path when the file or the key is absent (the open then fails).
    // An unreadable settings file is an error.
    static Result<QString> readDataPath(const QString& home);
    static Result<AppConfig> load(const QString& home);
};

// The program's own version, shown as "major.minor.revision".
QString versionText();

} // namespace dorudi
