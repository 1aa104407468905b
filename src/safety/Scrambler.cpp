/*
 * Reversibly scrambles stored documents by adding key-derived bytes, modulo 256, to a leading
 * prefix of each file whose length processedLength picks. processCopy and processFile check the
 * key, read that prefix with loadHead, transform it in memory with apply, then writeWithTail
 * writes the prefix followed by the untouched remainder through a QSaveFile. readUnscrambled
 * applies the same prefix transform to a whole file held in memory and returns it instead of
 * writing.
 */
#include "safety/Scrambler.h"

#include "core/Files.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <vector>

namespace dorudi::scrambler {

// Example: 25000 bytes gives 2 blocks, so 20480 bytes are processed; 102400000 bytes gives 10000
// blocks, cut to 100, so 1024000 bytes.
std::int64_t processedLength(std::int64_t n) {
    if (n <= 0)
        return 0;
    // Files of up to exactly one block are processed whole.
    if (n < kBlockSize + 1)
        return n;
    std::int64_t blocks = n / kBlockSize;
    if (blocks >= 10000)
        blocks /= 100;
    return blocks * kBlockSize;
}

void apply(Direction direction, std::span<std::uint8_t> data, std::string_view key, std::int64_t offset) {
    if (key.empty() || data.empty())
        return;
    const std::size_t keyLength = key.size();
    // One period of addends, repeated to a few KiB so the inner loop is a plain
    // byte-wise add over two arrays, which the compiler turns into vector code.
    const std::size_t period = keyLength * std::max<std::size_t>(1, 4096 / keyLength);
    std::vector<std::uint8_t> addend(period);
    for (std::size_t i = 0; i < period; ++i) {
        const auto k = static_cast<std::uint8_t>(key[i % keyLength]);
        const auto delta = static_cast<std::uint8_t>(k - 1);
        // Unscrambling adds the negation modulo 256, so a key byte 'A' adds 64 one way and 192 the
        // other, and the two cancel.
        addend[i] = direction == Direction::Scramble ? delta : static_cast<std::uint8_t>(0u - delta);
    }
    // The period is a whole number of key lengths, so starting at offset modulo the key length
    // keeps each byte on its own key character; a 3-byte key gives a 4095-byte period, and offset
    // 7 starts at addend 1.
    std::size_t phase = static_cast<std::size_t>(offset % static_cast<std::int64_t>(keyLength));
    std::uint8_t* p = data.data();
    std::size_t left = data.size();
    while (left) {
        const std::size_t n = std::min(left, period - phase);
        const std::uint8_t* a = addend.data() + phase;
        for (std::size_t i = 0; i < n; ++i)
            p[i] = static_cast<std::uint8_t>(p[i] + a[i]);
        p += n;
        left -= n;
        // After the first chunk the data lines up with the start of the period.
        phase = 0;
    }
}

Result<QByteArray> checkedKey(const QString& key) {
    const QByteArray bytes = key.toLatin1();
    if (bytes.isEmpty())
        return Error{QStringLiteral("The document key is empty: set DocumentKey in Settings.ini.")};
    return bytes;
}

namespace {

struct Loaded {
    QByteArray head; // the bytes that get processed
    qint64 size = 0;
};

Result<Loaded> loadHead(QFile& file) {
    Loaded l;
    l.size = file.size();
    const qint64 n = processedLength(l.size);
    // Only the processed prefix is read; a short read means the file shrank or failed, and is
    // reported instead of scrambling partial data.
    l.head = file.read(n);
    if (l.head.size() != n)
        return Error{QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString())};
    return l;
}

std::span<std::uint8_t> bytes(QByteArray& a) {
    return {reinterpret_cast<std::uint8_t*>(a.data()), static_cast<std::size_t>(a.size())};
}

Status writeWithTail(const QString& destination, const QByteArray& head, QFile& source) {
    // QSaveFile writes to a temporary file and replaces the destination only on commit, so
    // processFile can keep reading the source while writing the same path.
    QSaveFile out(destination);
    // Stored documents are tenants' papers: private to the house's owner.
    if (Status s = files::openPrivate(out); !s)
        return s;
    bool ok = out.write(head) == head.size();
    // The tail beyond the processed blocks is copied as it is.
    if (!source.seek(head.size()))
        ok = false;
    QByteArray buffer;
    while (ok && !source.atEnd()) {
        buffer = source.read(1 << 20);
        if (buffer.isEmpty() && source.error() != QFile::NoError)
            ok = false;
        else
            ok = out.write(buffer) == buffer.size();
    }
    if (!ok) {
        // Cancelling discards the temporary file, leaving the destination as it was.
        out.cancelWriting();
        return Status::failure(QStringLiteral("Cannot write %1.").arg(destination));
    }
    if (!out.commit())
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(destination, out.errorString()));
    return {};
}

} // namespace

Status processCopy(Direction direction, const QString& source, const QString& destination,
                   const QString& key) {
    // The key is checked before the file is opened, so an empty key leaves the file untouched.
    Result<QByteArray> k = checkedKey(key);
    if (!k)
        return k.status();
    if (Status s = files::requireRegularFile(source); !s)
        return s;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Status::failure(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()));
    Result<Loaded> loaded = loadHead(in);
    if (!loaded)
        return loaded.status();
    apply(direction, bytes(loaded->head),
          std::string_view(k->constData(), static_cast<std::size_t>(k->size())));
    return writeWithTail(destination, loaded->head, in);
}

Status processFile(Direction direction, const QString& path, const QString& key) {
    return processCopy(direction, path, path, key);
}

Result<QByteArray> readUnscrambled(const QString& path, const QString& key) {
    Result<QByteArray> k = checkedKey(key);
    if (!k)
        return Error{k.error()};
    if (Status s = files::requireRegularFile(path); !s)
        return Error{s.error()};
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("Cannot read %1: %2").arg(path, in.errorString())};
    QByteArray all = in.readAll();
    // A short read is refused rather than returning partly unscrambled data.
    if (all.size() != in.size())
        return Error{QStringLiteral("Cannot read %1: %2").arg(path, in.errorString())};
    const qint64 n = processedLength(all.size());
    // The offset stays at its default of zero because the span starts at the file's first byte;
    // bytes past the prefix are returned as read.
    apply(Direction::Unscramble,
          std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(all.data()), static_cast<std::size_t>(n)),
          std::string_view(k->constData(), static_cast<std::size_t>(k->size())));
    return all;
}

} // namespace dorudi::scrambler
