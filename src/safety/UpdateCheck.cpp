#include "safety/UpdateCheck.h"

#include "core/Database.h"
#include "core/HouseSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

namespace dorudi::updates {
namespace {

Status record(Database& db, const QDate& today) {
    return db.run(QStringLiteral("UPDATE PGDetails SET UpdateCheckon = ?1"),
                  {QLocale::c().toString(today, QStringLiteral("dd-MMM-yyyy"))});
}

} // namespace

QString updaterProgram(const AppConfig& config) {
    const QString set = config.updaterPath.trimmed();
    if (set.isEmpty())
        return {};
    const QFileInfo file(QDir(config.home).filePath(set)); // an absolute setting stays as it is
    return file.isFile() ? file.absoluteFilePath() : QString();
}

Due check(Database& db, const QDate& today, const QString& updater) {
    Result<QString> read = db.scalar(QStringLiteral("SELECT UpdateCheckon FROM PGDetails"));
    if (!read)
        return Due::No; // no settings row yet
    const QString stored = read->trimmed();
    if (stored.isEmpty()) {
        (void)record(db, today); // not stored: the next check only stores it again
        return Due::No;
    }
    // A date that cannot be read counts as today's.
    const QDate last = settings::parseStoredDate(stored);
    if (!last.isValid() || last.daysTo(today) <= kDaysBetweenChecks)
        return Due::No;
    if (updater.isEmpty()) {
        (void)record(db, today); // not stored: the next check is due at once and only stores it again
        return Due::No;
    }
    return Due::RunUpdater;
}

Status runUpdater(Database& db, const QDate& today, const QString& updater) {
    if (Status s = record(db, today); !s)
        return Status::failure(
            QStringLiteral(
                "The date of this update check could not be stored, so the updater was not started: %1")
                .arg(s.error()));
    if (!QProcess::startDetached(updater, {}, QFileInfo(updater).absolutePath()))
        return Status::failure(
            QStringLiteral("The updater %1 could not be started.").arg(QDir::toNativeSeparators(updater)));
    return {};
}

} // namespace dorudi::updates
