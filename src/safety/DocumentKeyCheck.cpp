/*
 * Guards the document key with a record file in the documents folder. recordKey writes a single
 * line "hmac-sha256 <salt hex> <mac hex>" using a fresh 16-byte random salt. checkKey reads that
 * line back, recomputes the HMAC with the configured key and fails with an operator message when
 * the two differ. Both functions take the key as its Latin-1 bytes and start libsodium before
 * hashing. A folder without a record passes the check, so a key is only checked once a record has
 * been written.
 */
#include "safety/DocumentKeyCheck.h"

#include "core/Files.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sodium.h>

namespace dorudi::scrambler {

namespace {

const QByteArray kScheme = QByteArrayLiteral("hmac-sha256");
const QByteArray kFixedText = QByteArrayLiteral("Dorudi D EZ document key");

// HMAC-SHA256 keyed with the document key over the fixed text followed by the salt; the random
// salt makes two folders with the same key hold different records.
QByteArray mac(const QByteArray& key, const QByteArray& salt) {
    QByteArray out(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.constData()),
                                static_cast<std::size_t>(key.size()));
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(kFixedText.constData()),
                                  static_cast<unsigned long long>(kFixedText.size()));
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(salt.constData()),
                                  static_cast<unsigned long long>(salt.size()));
    crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

QString recordPath(const QString& folder) { return QDir(folder).filePath(kKeyCheckFile); }

const QString kMismatch = QStringLiteral("The document key set in Settings.ini (DocumentKey) is not the key "
                                         "the stored documents were scrambled with. "
                                         "With it they would be read as garbage, so documents cannot be "
                                         "attached or shown. Please set the key that was "
                                         "in use back in Settings.ini and start again.");

} // namespace

Status checkKey(const QString& documentsFolder, const QString& key) {
    QFile file(recordPath(documentsFolder));
    // With no record there is nothing to compare against, so the check succeeds.
    if (!file.exists())
        return {};
    if (sodium_init() < 0)
        return Status::failure(
            QStringLiteral("The document key cannot be checked: the hashing library did not start."));
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(QStringLiteral("The document key cannot be checked: %1 cannot be read (%2).")
                                   .arg(file.fileName(), file.errorString()));
    // Only the first line is read, capped at 1024 bytes. It must split on single spaces into
    // exactly the scheme, the salt and the mac.
    const QList<QByteArray> parts = file.readLine(1024).trimmed().split(' ');
    if (parts.size() != 3 || parts[0] != kScheme)
        return Status::failure(
            QStringLiteral("The document key cannot be checked: %1 is damaged.").arg(file.fileName()));
    const QByteArray salt = QByteArray::fromHex(parts[1]);
    const QByteArray stored = QByteArray::fromHex(parts[2]);
    const QByteArray mine = mac(key.toLatin1(), salt);
    // The size test comes first because sodium_memcmp compares a fixed length. The comparison
    // itself takes the same time whichever byte differs.
    if (stored.size() != mine.size() ||
        sodium_memcmp(stored.constData(), mine.constData(), static_cast<std::size_t>(mine.size())) != 0)
        return Status::failure(kMismatch);
    return {};
}

Status recordKey(const QString& documentsFolder, const QString& key) {
    const QString path = recordPath(documentsFolder);
    // An existing record, matching or not, is left alone and success is returned, so recording
    // never replaces the key the documents were scrambled with.
    if (QFile::exists(path))
        return {};
    if (sodium_init() < 0)
        return Status::failure(
            QStringLiteral("The document key cannot be recorded: the hashing library did not start."));
    QByteArray salt(16, Qt::Uninitialized);
    randombytes_buf(salt.data(), static_cast<std::size_t>(salt.size()));
    // QSaveFile keeps a half-written record from ever appearing at path; on any failure nothing is
    // left there.
    QSaveFile out(path);
    if (Status s = files::openPrivate(out); !s)
        return s;
    out.write(kScheme + ' ' + salt.toHex() + ' ' + mac(key.toLatin1(), salt).toHex() + '\n');
    if (!out.commit())
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()));
    return {};
}

} // namespace dorudi::scrambler
