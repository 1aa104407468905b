#pragma once

#include <QString>
#include <QStringList>

namespace dorudi {
class Database;

// The free e-mail's tenant look-up.
namespace compose {

inline const QString kCaption = QStringLiteral("Desktop Email (SMTP) Client For Gmail");
// Nothing is being sent while the operator writes: the screen's name stands in the status bar.
inline const QString kOperation = kCaption;
inline const QString kCountSuffix = QStringLiteral(" File (s) attached at this time.");

// Every tenant name once, sorted.
QStringList tenantNames(Database& db);
// The e-mail address of the first tenant row with this name (letter case
// ignored); empty when there is none.
QString emailOf(Database& db, const QString& name);

} // namespace compose
} // namespace dorudi
