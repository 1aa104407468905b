#pragma once

#include "core/Result.h"

#include <QString>

namespace dorudi::scrambler {

// Which key scrambled the stored documents, recorded beside them as a keyed hash of a
// fixed text (never the key itself), so that a changed DocumentKey is caught before it
// turns the documents into garbage. The record travels with the Documents folder.
inline const QString kKeyCheckFile = QStringLiteral("DocumentKey.check");

// Fails with a message for the operator when a record exists and `key` does not match it.
Status checkKey(const QString& documentsFolder, const QString& key);
// Records `key` unless a record is already there (an existing record is never replaced).
Status recordKey(const QString& documentsFolder, const QString& key);

} // namespace dorudi::scrambler
