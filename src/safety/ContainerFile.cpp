/*
 * Runs the HE3 codec over whole files. encodeFile and decodeFile share one helper that reads the
 * source fully into memory, encodes or decodes it in a single call, and writes the result through
 * a QSaveFile, so the destination changes only on a successful commit. Codec failures come back as
 * a FileError carrying the codec's own number, source and description. File trouble gives the
 * error number with a source that names the encode or decode step.
 */
#include "safety/ContainerFile.h"

#include "core/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace dorudi::he3 {
namespace {

std::optional<FileError> transform(const QString& source, const QString& destination,
                                   const Progress& progress, bool encoding) {
    const QString where =
        encoding ? QStringLiteral("clsHuffman.EncodeFile()") : QStringLiteral("clsHuffman.DecodeFile()");
    QFile in(source);
    // A missing path, a directory and an unreadable file all give the same "Source file does not
    // exist" error before anything is read.
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return FileError{kErrorNumber, where, QStringLiteral("Source file does not exist")};
    const QByteArray bytes = in.readAll();
    // readAll can stop short on a read error; comparing its length with the file's size catches a
    // partial picture before it is coded.
    if (bytes.size() != in.size())
        return FileError{kErrorNumber, where,
                         QStringLiteral("Cannot read %1: %2").arg(source, in.errorString())};
    in.close();
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                             static_cast<std::size_t>(bytes.size()));
    Outcome result = encoding ? encode(view, progress) : decode(view, progress);
    if (!result.ok)
        return FileError{result.error.number, QString::fromStdString(result.error.source),
                         QString::fromStdString(result.error.description)};
    // QSaveFile writes to a temporary file and renames it only in commit, so an early return
    // without commit leaves any older destination as it was.
    QSaveFile out(destination);
    // A backup is the whole house's data.
    if (Status s = files::openPrivate(out); !s)
        return FileError{kErrorNumber, where, s.error()};
    const auto size = static_cast<qint64>(result.data.size());
    // A short write and a failed commit both end here; the message joins the destination with Qt's
    // error text.
    if (out.write(reinterpret_cast<const char*>(result.data.data()), size) != size || !out.commit())
        return FileError{kErrorNumber, where,
                         QStringLiteral("Cannot write %1: %2").arg(destination, out.errorString())};
    return std::nullopt;
}

} // namespace

std::optional<FileError> encodeFile(const QString& source, const QString& destination,
                                    const Progress& progress) {
    return transform(source, destination, progress, true);
}

std::optional<FileError> decodeFile(const QString& source, const QString& destination,
                                    const Progress& progress) {
    return transform(source, destination, progress, false);
}

} // namespace dorudi::he3
