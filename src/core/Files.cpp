/*
 * Wraps Qt and POSIX file calls so that what the program creates loses every group and other
 * right, and turns each failure into a Status with a readable message using native separators.
 * makePrivateFolder creates the missing levels, then narrows the target through makePrivate.
 * writePrivate goes through openPrivate, so a QSaveFile's temporary copy is narrowed before
 * commit. appendLineOnce reads the file and then delegates to appendPrivate. writePrivateDurably
 * writes with raw descriptors under an exclusive flock that heldByARun probes, then fsyncs, may
 * rename, and finally flushes the folder through syncFolder.
 */
#include "core/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorudi::files {
namespace {
// 0600. New files and QSaveFile copies get this.
constexpr QFile::Permissions kFileMode = QFile::ReadOwner | QFile::WriteOwner;
// 0700. A folder also needs the owner's execute bit, or it cannot be entered.
constexpr QFile::Permissions kFolderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
} // namespace

Status makePrivateFolder(const QString& path) {
    // Each level this call creates is private; parents that were there keep their modes.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList missing;
    // Walks up from the target, prepending each level that does not exist yet, so the list runs
    // outermost first. With only /a present, target /a/b/c gives [/a/b, /a/b/c].
    for (QString p = absolute; !p.isEmpty() && !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).absolutePath();
        // At the root, absolutePath returns the same path; without this stop the loop would never
        // end.
        if (parent == p)
            break;
        p = parent;
    }
    for (const QString& p : missing) {
        // A failed mkdir is tolerated when the folder exists anyway, for example because it
        // appeared between the check and the call.
        if (!QDir().mkdir(p, kFolderMode) && !QFileInfo(p).isDir())
            return Status::failure(
                QStringLiteral("Cannot create the folder %1.").arg(QDir::toNativeSeparators(p)));
    }
    // The walk above only looks for absence, so an existing plain file at the target is caught
    // here.
    if (!QFileInfo(absolute).isDir())
        return Status::failure(QStringLiteral("Cannot create the folder %1: a file has that name.")
                                   .arg(QDir::toNativeSeparators(absolute)));
    // This also narrows a target that already existed with wider modes.
    return makePrivate(absolute);
}

Status makePrivate(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return Status::failure(QStringLiteral("%1 does not exist.").arg(QDir::toNativeSeparators(path)));
    // Only the group's and others' rights go; the owner's stay as they were.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // With no group or other bit set, nothing is written.
    if (!(info.permissions() & others))
        return {};
    // Masking keeps exactly the owner's bits: 0755 becomes 0700 and 0644 becomes 0600.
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
        // The target stays untouched, and the temporary copy is discarded rather than committed.
        file.cancelWriting();
        return Status::failure(
            QStringLiteral("Cannot make %1 private.").arg(QDir::toNativeSeparators(file.fileName())));
    }
    return {};
}

Status writePrivate(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (Status s = openPrivate(f); !s)
        return s;
    // commit renames the temporary copy over `path`. A short write or a failed commit leaves the
    // old file in place.
    if (f.write(bytes) != bytes.size() || !f.commit())
        return Status::failure(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    return {};
}

Status appendPrivate(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // kFileMode applies only when open creates the file; an existing file keeps its mode. flush
    // hands Qt's buffer to the system but does not fsync.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append, kFileMode) || f.write(bytes) != bytes.size() ||
        !f.flush())
        return Status::failure(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    return {};
}

Status appendLineOnce(const QString& path, const QString& line) {
    QFile f(path);
    QByteArray before;
    // A missing file reads as empty, so the line is written into a new file.
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly))
            return Status::failure(
                QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
        before = f.readAll();
        f.close();
    }
    const QByteArray wanted = line.toUtf8();
    // One trailing \r is dropped, so LF and CRLF lines both match. "abc\r\n" splits into "abc\r"
    // and "", and "abc\r" matches "abc". An empty `line` always matches the empty piece that split
    // yields, so it is never appended.
    for (const QByteArray& l : before.split('\n'))
        if ((l.endsWith('\r') ? l.chopped(1) : l) == wanted)
            return {};
    // A last line without its break gets one first, so that it stays a line of its own.
    const QByteArray lead =
        before.isEmpty() || before.endsWith('\n') ? QByteArray() : QByteArrayLiteral("\r\n");
    // "a\r\nb" becomes "a\r\nb\r\nline\r\n".
    return appendPrivate(path, lead + wanted + QByteArrayLiteral("\r\n"));
}

namespace {
QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
} // namespace

Status writePrivateDurably(const QString& path, const char* data, qint64 size, const QString& renameTo) {
    // encodeName gives the bytes the file system expects. O_NOFOLLOW below refuses a symbolic link
    // as the last component.
    const QByteArray name = QFile::encodeName(path);
    // A file of that name is another run's: it is never removed or written here.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Status::failure(systemError(errno));
    // Held from its first byte to its rename. A file system without locks refuses
    // (ENOLCK, EINVAL): there the file's age tells a leftover from a run at work.
    int locked;
    // Only EINTR is retried. Any other refusal falls through, and the file is written unlocked.
    do
        locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    // errno is read when fail(errno) is called, before unlink and close can change it. The partial
    // file is unlinked while still locked.
    auto fail = [&](int error) {
        ::unlink(name.constData());
        ::close(fd);
        return Status::failure(systemError(error));
    };
    // open's mode is cut by the umask; fchmod sets exactly 0600 whatever the umask is.
    if (::fchmod(fd, 0600) != 0)
        return fail(errno);
    // Writes in chunks of at most 2^30 bytes and advances by what each write took. Three GiB plus
    // five bytes takes four writes.
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done,
                                  static_cast<std::size_t>(std::min<qint64>(size - done, qint64{1} << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write with bytes still left counts as ENOSPC, so the loop cannot spin.
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    // The data reaches the disk before the rename, so the new name never points at unflushed
    // bytes.
    if (::fsync(fd) != 0)
        return fail(errno);
    if (!renameTo.isEmpty()) {
        // POSIX rename replaces an existing `renameTo` atomically. On failure, fail unlinks the
        // work file under its own name.
        if (std::rename(name.constData(), QFile::encodeName(renameTo).constData()) != 0)
            return fail(errno);
        ::close(fd);
        // The file is whole under its name; only a power cut could still undo the rename.
        return syncFolder(QFileInfo(renameTo).absolutePath());
    }
    ::close(fd);
    return {};
}

bool heldByARun(const QString& path) {
    // O_NONBLOCK keeps the open from blocking on a pipe.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    // A shared lock conflicts only with an exclusive one. A missing file, or a refusal other than
    // EWOULDBLOCK, counts as not held.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

Status syncFolder(const QString& folder) {
    // O_DIRECTORY refuses anything that is not a folder.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Status::failure(QStringLiteral("Cannot open the folder %1: %2")
                                   .arg(QDir::toNativeSeparators(folder), systemError(errno)));
    const int synced = ::fsync(fd);
    // errno is saved before close can overwrite it.
    const int error = errno;
    ::close(fd);
    // Some file systems cannot flush a folder at all; that is no failure of this write.
    if (synced != 0 && error != EINVAL && error != EROFS)
        return Status::failure(QStringLiteral("Cannot flush the folder %1: %2")
                                   .arg(QDir::toNativeSeparators(folder), systemError(error)));
    return {};
}

Status requireRegularFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return Status::failure(
            QStringLiteral("The file %1 does not exist.").arg(QDir::toNativeSeparators(path)));
    // isFile follows symbolic links, so a link to an ordinary file passes.
    if (!info.isFile())
        return Status::failure(QStringLiteral("%1 cannot be used: it is not an ordinary file.")
                                   .arg(QDir::toNativeSeparators(path)));
    return {};
}

} // namespace dorudi::files
