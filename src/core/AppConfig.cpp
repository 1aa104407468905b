#include "core/AppConfig.h"

#include "core/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace dorudi {

QString AppConfig::settingsPath(const QString& home) { return QDir(home).filePath(QStringLiteral("Settings.ini")); }

Result<QString> AppConfig::readDataPath(const QString& home) {
    const QString path = settingsPath(home);
    if (!QFileInfo::exists(path))
        return path;
    Result<IniFile> ini = IniFile::read(path);
    if (!ini)
        return Error{ini.error()};
    if (!ini->contains(kSection, QStringLiteral("DataPath")))
        return path;
    const QString value = ini->value(kSection, QStringLiteral("DataPath"));
    return value.isEmpty() ? QStringLiteral("NOTHING") : value;
}

Result<AppConfig> AppConfig::load(const QString& home) {
    Result<QString> dataPath = readDataPath(home);
    if (!dataPath)
        return Error{dataPath.error()};
    IniFile ini;
    if (QFileInfo::exists(settingsPath(home))) {
        Result<IniFile> read = IniFile::read(settingsPath(home));
        if (read)
            ini = *read;
    }
    AppConfig c;
    c.home = home;
    c.dataPath = *dataPath;
    c.databasePassword = ini.value(kSection, QStringLiteral("DatabasePassword"), kDefaultDatabasePassword).toUtf8();
    c.defaultUserName = ini.value(kSection, QStringLiteral("DefaultUserName"), kDefaultUserName);
    c.defaultPassword = ini.value(kSection, QStringLiteral("DefaultPassword"), kDefaultPassword);
    c.documentKey = ini.value(kSection, QStringLiteral("DocumentKey"), kDefaultDocumentKey);
    c.helpLine = ini.value(kSection, QStringLiteral("HelpLine"), kDefaultHelpLine);
    c.internetCheckHost = ini.value(kSection, QStringLiteral("InternetCheckHost"), kDefaultInternetCheckHost);
    c.updaterPath = ini.value(kSection, QStringLiteral("UpdaterPath"));
    return c;
}

QString versionText() {
    return QStringLiteral("%1.%2.%3").arg(DORUDI_VERSION_MAJOR).arg(DORUDI_VERSION_MINOR).arg(DORUDI_VERSION_TWEAK);
}

} // namespace dorudi
