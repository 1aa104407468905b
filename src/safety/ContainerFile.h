#pragma once

#include "safety/Huffman.h"

#include <QString>

#include <optional>

namespace dorudi::he3 {

struct FileError {
    qint32 number = kErrorNumber;
    QString source;
    QString description;
};

// Whole-file wrappers. The destination is written whole or not at all.
std::optional<FileError> encodeFile(const QString& source, const QString& destination,
                                    const Progress& progress = {});
std::optional<FileError> decodeFile(const QString& source, const QString& destination,
                                    const Progress& progress = {});

} // namespace dorudi::he3
