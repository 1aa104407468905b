#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <string_view>

namespace dorudi::scrambler {

enum class Direction { Scramble, Unscramble };

inline constexpr std::int64_t kBlockSize = 10240;

// Status texts the admission screen shows after each run.
inline const QString kScrambledMark = QStringLiteral("Yuppppyyyy");
inline const QString kUnscrambledMark = QStringLiteral("Horreeeeeyyy");

// How many leading bytes of a file of n bytes are processed: all of a small
// file, whole blocks of a larger one, and only a hundredth of the blocks of a
// file of 10000 blocks or more. The rest stays as it is.
std::int64_t processedLength(std::int64_t n);

// Adds (scramble) or subtracts (unscramble) key byte minus one, modulo 256; byte i
// of a file always uses key character i modulo the key's length. `offset` is the
// index of data[0] within its file.
void apply(Direction direction, std::span<std::uint8_t> data, std::string_view key, std::int64_t offset = 0);

// The document key from the settings; an empty key is refused.
Result<QByteArray> checkedKey(const QString& key);

// Processes a stored document in place. The file is replaced whole, so a crash
// leaves either the old or the new content, never half of each.
Status processFile(Direction direction, const QString& path, const QString& key);
// Reads a stored document and returns it unscrambled, writing nothing to disk.
Result<QByteArray> readUnscrambled(const QString& path, const QString& key);
// Processes `source` into `destination`, leaving the source as it is.
Status processCopy(Direction direction, const QString& source, const QString& destination,
                   const QString& key);

} // namespace dorudi::scrambler
