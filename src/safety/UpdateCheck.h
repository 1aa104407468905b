#pragma once

#include "core/AppConfig.h"
#include "core/Result.h"

#include <QDate>
#include <QString>

namespace dorudi {
class Database;

namespace updates {

inline const QString kChecking = QStringLiteral("Checking for Updates");
inline constexpr int kDaysBetweenChecks = 15;

// The updater program of `config` (relative to the home folder), or empty when
// none is set or its file is missing.
QString updaterProgram(const AppConfig& config);

enum class Due { No, RunUpdater };
// Reads the date of the last check, storing today when there is none. More than
// fifteen days later the updater is due; without an updater a due check only
// records today, since ending the program would start nothing. Failures are passed over.
Due check(Database& db, const QDate& today, const QString& updater);
// Records today and starts the updater; a failure says why in words. A check whose date
// cannot be stored starts nothing: every later check would start the updater again.
Status runUpdater(Database& db, const QDate& today, const QString& updater);

} // namespace updates
} // namespace dorudi
