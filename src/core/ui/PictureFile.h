#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QString>

namespace dorudi {

// The file's bytes when they decode as a picture this program can show. Storing
// these bytes, rather than copying the file again, stores exactly what was checked.
Result<QByteArray> readPicture(const QString& path);

} // namespace dorudi
