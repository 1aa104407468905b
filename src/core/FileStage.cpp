/*
 * Stages files under temporary names in one folder and swaps them in for their stored names
 * together with a database commit. reserve makes one private empty file per key. placeAndCommit
 * moves each staged file onto its target, first setting any existing target aside under another
 * unique name, and then commits. On success keepPlaced deletes the set-aside files; on failure
 * unplace moves everything back. Files still staged when the stage is destroyed are removed.
 */
#include "core/FileStage.h"

#include "core/Database.h"
#include "core/Files.h"
#include "core/Installation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace dorudi {

namespace {

bool moveOver(const QString& from, const QString& to) {
    // rename() replaces the target in one step.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A dangling symlink fails exists() but is still caught by isSymLink(), so it is set aside instead
// of being overwritten.
bool present(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A new empty file with a unique name in `folder`, readable by its owner only.
Result<QString> freshFile(const QString& folder, const QString& prefix) {
    // The house's folders are its own: made private, like every file it writes.
    if (Status s = files::makePrivateFolder(folder); !s)
        return Error{s.error()};
    QTemporaryFile file(QDir(folder).filePath(prefix + QStringLiteral("XXXXXX")));
    // The file must outlive the QTemporaryFile object, because its path is handed out and filled
    // in later.
    file.setAutoRemove(false);
    if (!file.open())
        return Error{QStringLiteral("Cannot write in %1: %2").arg(folder, file.errorString())};
    const QString path = file.fileName();
    file.close();
    return path;
}

} // namespace

FileStage::FileStage(QString folder) : m_folder(std::move(folder)) {}

FileStage::~FileStage() {
    if (!m_moves.isEmpty())
        unplace();
    clear();
}

Result<QString> FileStage::reserve(int key) {
    // The earlier file for this key is deleted first. If making the new one fails, the key is
    // simply left unstaged.
    drop(key);
    Result<QString> path = freshFile(m_folder, QStringLiteral(".staged-"));
    if (path)
        m_staged.insert(key, *path);
    return path;
}

void FileStage::drop(int key) {
    const QString path = m_staged.take(key);
    if (!path.isEmpty())
        QFile::remove(path);
}

void FileStage::clear() {
    for (const QString& path : std::as_const(m_staged))
        QFile::remove(path);
    m_staged.clear();
}

Status FileStage::place(const QMap<int, QString>& names) {
    for (auto it = names.begin(); it != names.end(); ++it) {
        const QString staged = m_staged.value(it.key());
        // Names whose key has nothing staged are skipped, so the stored files they name stay
        // untouched.
        if (staged.isEmpty())
            continue;
        Move move{it.key(), staged, QDir(m_folder).filePath(it.value()), QString()};
        if (present(move.target)) {
            Result<QString> aside = freshFile(m_folder, QStringLiteral(".replaced-"));
            // If this fails, the placeholder is removed and unplace undoes the moves already
            // recorded.
            if (!aside || !moveOver(move.target, *aside)) {
                if (aside)
                    QFile::remove(*aside);
                unplace();
                return Status::failure(QStringLiteral("%1 cannot be replaced.").arg(move.target));
            }
            move.aside = *aside;
        }
        if (!moveOver(move.staged, move.target)) {
            // This move is not yet in m_moves, so unplace would miss it; its old file is restored
            // here first.
            if (!move.aside.isEmpty())
                moveOver(move.aside, move.target);
            unplace();
            return Status::failure(QStringLiteral("%1 cannot be written.").arg(move.target));
        }
        m_moves.append(move);
    }
    return {};
}

Status FileStage::placeAndCommit(const QMap<int, QString>& names, Transaction& tx) {
    if (Status s = place(names); !s)
        return s;
    // If the commit fails, unplace returns the staged files to their temporary names, where the
    // stage still owns them.
    if (Status s = tx.commit(); !s) {
        unplace();
        return s;
    }
    keepPlaced();
    return {};
}

void FileStage::keepPlaced() {
    for (const Move& move : std::as_const(m_moves)) {
        if (!move.aside.isEmpty())
            QFile::remove(move.aside);
        // These paths now name stored files; forgetting the key keeps clear() from deleting them.
        m_staged.remove(move.key);
    }
    m_moves.clear();
}

void FileStage::unplace() {
    // Moves are undone last first, so a target named twice ends up holding the file it had before.
    for (auto it = m_moves.rbegin(); it != m_moves.rend(); ++it) {
        moveOver(it->target, it->staged);
        if (!it->aside.isEmpty())
            moveOver(it->aside, it->target);
    }
    m_moves.clear();
}

QString firstFreeFileName(const QString& stem, const QString& tail,
                          const std::function<bool(const QString&)>& taken) {
    QString name = installation::safeFileName(stem + tail);
    // With stem "report" and tail ".pdf", this tries report.pdf, then report-2.pdf, report-3.pdf
    // and so on, until taken says no.
    for (int n = 2; taken(name); ++n)
        name = installation::safeFileName(stem + QLatin1Char('-') + QString::number(n) + tail);
    return name;
}

} // namespace dorudi
