/*
 * Gives the backup and restore tests a filled demonstration house in a temporary home, byte-level
 * file helpers, and ways to compare databases by their rows instead of their bytes. House fills
 * its database once, when it is built. fingerprintOf opens a database with a key, checks its
 * integrity and reduces each table to a row count and a short hash, so two databases compare equal
 * when their rows match. encoded and decoded wrap he3 so tests can build or unwrap containers by
 * hand. backupOfChangedCopy, spoiled and setHouseName make altered versions of the house's data
 * for restore cases.
 */
#pragma once

// What the backup and restore tests share: a house, its files, and the program run as the
// operator runs it.
#include "core/Database.h"
#include "core/Files.h"
#include "core/HouseLock.h"
#include "core/IniFile.h"
#include "core/Installation.h"
#include "core/Schema.h"
#include "messaging/LocalGateway.h"
#include "safety/Backup.h"
#include "safety/UpdateCheck.h"
#include "support/FolderSnapshot.h"
#include "support/Program.h"
#include "support/TempHome.h"
#include "tenants/DemoHouse.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorudi::backuptest {

// The fixed clock handed to backups and restores, so daily file names and the names of kept files
// are known in advance.
inline const QDateTime kNow(QDate(2026, 12, 13), QTime(11, 0));

// A file that cannot be opened reads as an empty array, the same as an empty file.
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed open or a short write stops the whole test run with qFatal, so no test goes on with
// half-written data.
inline void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Turns plain bytes into an he3 container, converting between QByteArray and the byte span that
// he3 takes.
inline QByteArray encoded(const QByteArray& plain) {
    const he3::Outcome o = he3::encode(
        {reinterpret_cast<const std::uint8_t*>(plain.constData()), static_cast<std::size_t>(plain.size())});
    return QByteArray(reinterpret_cast<const char*>(o.data.data()), static_cast<qsizetype>(o.data.size()));
}

// When he3 reports failure this returns an empty array, which never matches real database bytes in
// a comparison.
inline QByteArray decoded(const QByteArray& container) {
    const he3::Outcome o = he3::decode({reinterpret_cast<const std::uint8_t*>(container.constData()),
                                        static_cast<std::size_t>(container.size())});
    return o.ok ? QByteArray(reinterpret_cast<const char*>(o.data.data()),
                             static_cast<qsizetype>(o.data.size()))
                : QByteArray();
}

// What the house's screens would read: the rows of every table, in a stable order.
inline QString fingerprint(Database& db) {
    QStringList out;
    for (const QString& table : schema::tableNames()) {
        // Ordering by rowid makes each table's hash depend only on its rows, not on the order a
        // query happens to return them in.
        Statement st = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
        int rows = 0;
        QCryptographicHash h(QCryptographicHash::Sha1);
        while (st.next()) {
            ++rows;
            for (int c = 0; c < st.columnCount(); ++c)
                h.addData(st.text(c).toUtf8() + '\x1f');
        }
        // Each table becomes "name:rows:hash", where the hash is the first eight hex digits of the
        // SHA-1, and tables are joined by spaces. A test can then match a prefix such as
        // "TenantDetails:32:".
        out << QStringLiteral("%1:%2:%3")
                   .arg(table)
                   .arg(rows)
                   .arg(QString::fromLatin1(h.result().toHex().left(8)));
    }
    return out.join(QLatin1Char(' '));
}

// The result starts with "unreadable: " when the open fails, for example under a wrong key. It
// starts with "damaged: " when the integrity check fails. Otherwise it is the fingerprint, so
// every outcome compares as a string.
inline QString fingerprintOf(const QString& path,
                             const QByteArray& key = AppConfig::kDefaultDatabasePassword.toUtf8()) {
    auto db = Database::open(path, key);
    if (!db)
        return QStringLiteral("unreadable: ") + db.error();
    if (Status s = (*db)->checkIntegrity(); !s)
        return QStringLiteral("damaged: ") + s.error();
    return fingerprint(**db);
}

// Readable and writable by its owner, by nobody else.
inline bool isPrivate(const QString& path) {
    // The owner needs both read and write, and any group or other bit, execute included, fails the
    // check. Mode 0600 passes and 0640 fails.
    const QFile::Permissions p = QFile::permissions(path);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    return p.testFlags(QFile::ReadOwner | QFile::WriteOwner) && !(p & others);
}

inline QStringList filesIn(const QString& folder) {
    // Hidden files are included so dot-named snapshot files show up. Sorting by name lets tests
    // compare against literal lists.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Restore work files left beside the database.
inline QStringList workFilesBeside(const QString& dataPath) {
    // Uses the restore's own filter, so the test sees exactly the names a restore gives its work
    // files.
    return QDir(QFileInfo(dataPath).absolutePath())
        .entryList({restore::workFileFilter(dataPath)}, QDir::Files | QDir::Hidden, QDir::Name);
}

// Hex SHA-256 of the bytes.
inline QByteArray sha(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A temporary home whose database holds the demonstration house. Construction aborts the run if
// filling fails.
struct House : TempHome {
    House() {
        auto db = open();
        if (!fillDemoHouse(*db, kNow.date()))
            qFatal("the demonstration house could not be filled");
    }
    QString dataPath() const { return config().dataPath; }
    // Empties two tables so that a later fingerprint differs from the one taken before, making a
    // restore's effect visible.
    void removeTenants() const {
        auto db = open();
        QVERIFY(db->run(QStringLiteral("DELETE FROM RepaymentSchedule")));
        QVERIFY(db->run(QStringLiteral("DELETE FROM TenantDetails")));
    }
};

// The same bytes with a run of them spoiled in the middle, where rows are.
inline QByteArray spoiled(QByteArray inside) {
    // Flips the bits of 64 bytes starting at the midpoint with 0x5a, so every one of them changes.
    // The input must hold at least 128 bytes for the run to stay in range.
    const qsizetype at = inside.size() / 2;
    for (qsizetype i = at; i < at + 64; ++i)
        inside[i] = static_cast<char>(inside[i] ^ 0x5a);
    return inside;
}

// A backup of the house's database as changed by `script`, run on a copy.
inline QString backupOfChangedCopy(const House& h, const QString& script, const QString& name) {
    // Works on a copy of the config with its own data path, so the house's real database is never
    // touched.
    AppConfig copy = h.config();
    copy.dataPath = h.dir.filePath(name + QStringLiteral(".mdb"));
    // QFile::copy does not overwrite, so an earlier copy under this name is removed first.
    QFile::remove(copy.dataPath);
    if (!QFile::copy(h.dataPath(), copy.dataPath))
        qFatal("cannot copy the database");
    {
        // The inner scope ends the handle's lifetime before backup::write reads the file.
        auto db = Database::open(copy.dataPath, copy.databasePassword);
        if (!db || !(*db)->execScript(script))
            qFatal("cannot change the copy: %s", qPrintable(db ? QString() : db.error()));
    }
    const QString file = h.dir.filePath(name + QStringLiteral(".tvn"));
    // backup::write yields a value only when it fails, so a value here means the backup was not
    // written.
    if (backup::write(copy, file, kNow))
        qFatal("cannot back up the copy");
    return file;
}

inline void setHouseName(const QString& dataPath, const QString& name) {
    auto db = Database::open(dataPath, AppConfig::kDefaultDatabasePassword.toUtf8());
    // The UPDATE has no WHERE clause, so every PGDetails row gets the name.
    if (!db || !(*db)->run(QStringLiteral("UPDATE PGDetails SET PGName = ?1"), {name}))
        qFatal("cannot name the house");
}

// The file behind a name: a restore's swap gives the name another one.
inline ino_t inodeOf(const QString& path) {
    struct stat st {};
    // Returns 0 when stat fails, so a missing name never matches a real inode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A rent reminder that the next day's run sends through `gateway`.
inline void queueReminder(const TempHome& h, const LocalGateway& gateway, const QString& mobile) {
    auto db = h.open();
    // The code template comes from the gateway, so the message is built in a form the gateway
    // understands.
    QVERIFY(db->run(
        QStringLiteral("UPDATE PGDetails SET SMSSend = 'Yes', SMSUserID = 'house', SMSPassword = 'pw', "
                       "SenderID = 'SUNPG', SMSCode = ?1, Reminder1 = '7', Reminder2 = '5'"),
        {gateway.codeTemplate()}));
    QVERIFY(db->run(
        QStringLiteral("INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Type, Rent, DueDate, "
                       "Status, SMSSent) VALUES ('101 A', 'Asha Rao', ?1, 'Rent', '4500', ?2, 'Yes', '0')"),
        {mobile, QDate::currentDate().addDays(7)}));
}

} // namespace dorudi::backuptest
