/*
 * Reads the home folder's Settings.ini into AppConfig. readDataPath() is the strict part: each
 * failure returns an error that names the rule DataPath must follow. load() calls it first and
 * only then reads the other keys leniently, using built-in defaults for keys that are missing,
 * blank or out of range. versionText() builds "major.minor.revision" from the build's version
 * macros.
 */
#include "core/AppConfig.h"

#include "core/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace dorudi {

QString AppConfig::settingsPath(const QString& home) {
    return QDir(home).filePath(QStringLiteral("Settings.ini"));
}

Result<QString> AppConfig::readDataPath(const QString& home) {
    const QString path = settingsPath(home);
    const QString shown = QDir::toNativeSeparators(path);
    const QString rule =
        QStringLiteral("DataPath in Settings.ini, section [Options], must name the house's database file.");
    // Checked before reading, so the message names the folder that lacks the file rather than a
    // read error.
    if (!QFileInfo::exists(path))
        return Error{
            QStringLiteral("There is no Settings.ini in %1. %2").arg(QDir::toNativeSeparators(home), rule)};
    Result<IniFile> ini = IniFile::read(path);
    if (!ini)
        return Error{ini.error()};
    if (!ini->contains(kSection, QStringLiteral("DataPath")))
        return Error{QStringLiteral("Settings.ini (%1) has no DataPath. %2").arg(shown, rule)};
    const QString value = ini->value(kSection, QStringLiteral("DataPath")).trimmed();
    if (value.isEmpty())
        return Error{QStringLiteral("DataPath in Settings.ini (%1) is empty. %2").arg(shown, rule)};
    // A relative value is taken from the home folder: home /srv/house with value data/house.db
    // gives /srv/house/data/house.db. cleanPath folds any "..". An absolute value is kept as it
    // is.
    const QString resolved = QDir::cleanPath(QDir(home).absoluteFilePath(value));
    const QFileInfo target(resolved);
    const QFileInfo settings(path);
    // Absolute paths are compared first because that works for a file that does not exist yet.
    // Canonical paths are compared only when the target exists, because canonicalFilePath is empty
    // for a missing file and two empty strings would match.
    if (target.absoluteFilePath() == settings.absoluteFilePath() ||
        (target.exists() && target.canonicalFilePath() == settings.canonicalFilePath()))
        return Error{
            QStringLiteral("DataPath in Settings.ini (%1) names Settings.ini itself. %2").arg(shown, rule)};
    return resolved;
}

Result<AppConfig> AppConfig::load(const QString& home) {
    Result<QString> dataPath = readDataPath(home);
    if (!dataPath)
        return Error{dataPath.error()};
    IniFile ini;
    // The file is read a second time here. A read failure is ignored, which leaves an empty
    // IniFile so that every key below takes its default.
    if (QFileInfo::exists(settingsPath(home))) {
        Result<IniFile> read = IniFile::read(settingsPath(home));
        if (read)
            ini = *read;
    }
    AppConfig c;
    c.home = home;
    c.dataPath = *dataPath;
    c.databasePassword =
        ini.value(kSection, QStringLiteral("DatabasePassword"), kDefaultDatabasePassword).toUtf8();
    c.defaultUserName = ini.value(kSection, QStringLiteral("DefaultUserName"), kDefaultUserName);
    c.defaultPassword = ini.value(kSection, QStringLiteral("DefaultPassword"), kDefaultPassword);
    c.documentKey = ini.value(kSection, QStringLiteral("DocumentKey"), kDefaultDocumentKey);
    c.helpLine = ini.value(kSection, QStringLiteral("HelpLine"), kDefaultHelpLine);
    c.internetCheckHost = ini.value(kSection, QStringLiteral("InternetCheckHost"), kDefaultInternetCheckHost);
    c.updaterPath = ini.value(kSection, QStringLiteral("UpdaterPath"));
    c.mailHost = ini.value(kMailSection, QStringLiteral("Host"), kDefaultMailHost).trimmed();
    // A Host key that is present but blank also falls back to the default host.
    if (c.mailHost.isEmpty())
        c.mailHost = kDefaultMailHost;
    bool portOk = false;
    const int port = ini.value(kMailSection, QStringLiteral("Port")).trimmed().toInt(&portOk);
    // "587" gives 587, while "0", "70000" or "abc" give the default port.
    c.mailPort = portOk && port > 0 && port < 65536 ? port : kDefaultMailPort;
    const QString security = ini.value(kMailSection, QStringLiteral("Security")).trimmed();
    // An explicit Security value wins; otherwise the port decides. Port 465 means TLS from the
    // start, and any other port, such as 587, means STARTTLS.
    if (security.compare(QLatin1String("SSL"), Qt::CaseInsensitive) == 0)
        c.mailImplicitTls = true;
    else if (security.compare(QLatin1String("STARTTLS"), Qt::CaseInsensitive) == 0)
        c.mailImplicitTls = false;
    else
        c.mailImplicitTls = c.mailPort == 465;
    c.mailCaFile = ini.value(kMailSection, QStringLiteral("CaFile")).trimmed();
    c.server.host = ini.value(kServerSection, QStringLiteral("Host")).trimmed();
    const int serverPort = ini.value(kServerSection, QStringLiteral("Port")).trimmed().toInt(&portOk);
    c.server.port = portOk && serverPort > 0 && serverPort < 65536 ? serverPort : kDefaultServerPort;
    c.server.database = ini.value(kServerSection, QStringLiteral("Database")).trimmed();
    c.server.user = ini.value(kServerSection, QStringLiteral("User")).trimmed();
    // Unlike the other keys, the password is not trimmed, so leading or trailing spaces stay part
    // of it.
    c.server.password = ini.value(kServerSection, QStringLiteral("Password")).toUtf8();
    c.server.caFile = ini.value(kServerSection, QStringLiteral("CaFile")).trimmed();
    // Only "Yes" in any letter case sets InUse; a missing key or any other text leaves it false.
    c.server.inUse = ini.value(kServerSection, QStringLiteral("InUse"))
                         .trimmed()
                         .compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
    return c;
}

QString versionText() {
    return QStringLiteral("%1.%2.%3")
        .arg(DORUDI_VERSION_MAJOR)
        .arg(DORUDI_VERSION_MINOR)
        .arg(DORUDI_VERSION_TWEAK);
}

} // namespace dorudi
