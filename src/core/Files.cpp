#include "core/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace dorudi::files {
namespace {
constexpr QFile::Permissions kFileMode = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kFolderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
} // namespace

Status makePrivateFolder(const QString& path) {
    // Each level this call creates is private; parents that were there keep their modes.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList missing;
    for (QString p = absolute; !p.isEmpty() && !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).absolutePath();
        if (parent == p)
            break;
        p = parent;
    }
    for (const QString& p : missing) {
        if (!QDir().mkdir(p, kFolderMode) && !QFileInfo(p).isDir())
            return Status::failure(QStringLiteral("Cannot create the folder %1.").arg(QDir::toNativeSeparators(p)));
    }
    if (!QFileInfo(absolute).isDir())
        return Status::failure(
            QStringLiteral("Cannot create the folder %1: a file has that name.").arg(QDir::toNativeSeparators(absolute)));
    return makePrivate(absolute);
}

Status makePrivate(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return Status::failure(QStringLiteral("%1 does not exist.").arg(QDir::toNativeSeparators(path)));
    // Only the group's and others' rights go; the owner's stay as they were.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (!(info.permissions() & others))
        return {};
    if (!QFile::setPermissions(path, info.permissions() & owner))
        return Status::failure(QStringLiteral("Cannot make %1 private.").arg(QDir::toNativeSeparators(path)));
    return {};
}

Status openPrivate(QSaveFile& file) {
    if (!file.open(QIODevice::WriteOnly))
        return Status::failure(QStringLiteral("Cannot write %1: %2")
                                   .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    // The temporary copy carries the mode into the rename.
    if (!file.setPermissions(kFileMode)) {
        file.cancelWriting();
        return Status::failure(QStringLiteral("Cannot make %1 private.").arg(QDir::toNativeSeparators(file.fileName())));
    }
    return {};
}

Status writePrivate(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (Status s = openPrivate(f); !s)
        return s;
    if (f.write(bytes) != bytes.size() || !f.commit())
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    return {};
}

Status appendPrivate(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append, kFileMode) ||
        f.write(bytes) != bytes.size() || !f.flush())
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    return {};
}

Status requireRegularFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return Status::failure(QStringLiteral("The file %1 does not exist.").arg(QDir::toNativeSeparators(path)));
    if (!info.isFile())
        return Status::failure(
            QStringLiteral("%1 cannot be used: it is not an ordinary file.").arg(QDir::toNativeSeparators(path)));
    return {};
}

} // namespace dorudi::files
