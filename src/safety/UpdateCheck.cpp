#include "safety/UpdateCheck.h"

#include "core/Database.h"
#include "core/HouseSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

namespace dorudi::updates {
namespace {

void record(Database& db, const QDate& today) {
    db.run(QStringLiteral("UPDATE PGDetails SET UpdateCheckon = ?1"),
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
        record(db, today);
        return Due::No;
    }
    // A date that cannot be read counts as today's.
    const QDate last = settings::parseStoredDate(stored);
    if (!last.isValid() || last.daysTo(today) <= kDaysBetweenChecks)
        return Due::No;
    if (updater.isEmpty()) {
        record(db, today);
        return Due::No;
    }
    return Due::RunUpdater;
}

bool runUpdater(Database& db, const QDate& today, const QString& updater) {
    const bool started = QProcess::startDetached(updater, {}, QFileInfo(updater).absolutePath());
    record(db, today);
    return started;
}

} // namespace dorudi::updates
