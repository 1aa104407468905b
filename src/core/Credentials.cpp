/*
 * Keeps the house's one login in a file holding two quoted, comma-separated fields: the user name
 * and either an Argon2id string from libsodium or, in older files, the password in the clear. Each
 * operation starts with readFile(). replaceUnusable() writes the default login over a missing file
 * and sets a damaged file aside before doing the same. Only a usable read goes on to the
 * comparison. checkLogin() caches the stored pair in m_memory, which the change methods compare
 * against, and replaces a clear password with a hash after the first successful login.
 */
#include "core/Credentials.h"

#include "core/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <sodium.h>

#include <cstdio>

namespace dorudi {

namespace {
// sodium_init runs once, and its result is reused. A result of 1 means it was already initialised,
// which also counts as ready.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// One line of a name and a hash is about a hundred bytes; anything near this is no login file.
constexpr qint64 kLargestFile = 64 * 1024;

// The file as text, or nothing when it holds bytes no text editor would write.
std::optional<QString> asText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    // Any control character other than CR, LF or tab, such as NUL, marks the bytes as not text.
    for (QChar c : text)
        if (c.category() == QChar::Other_Control && c != u'\r' && c != u'\n' && c != u'\t')
            return std::nullopt;
    return text;
}
} // namespace

CredentialFile::CredentialFile(QString path, QString defaultUser, QString defaultPassword)
    : m_path(std::move(path)), m_defaultUser(std::move(defaultUser)),
      m_defaultPassword(std::move(defaultPassword)) {}

// Quotes inside a field are doubled, so a"b is written as "a""b", and the line ends with CRLF.
QString CredentialFile::encodeLine(const QString& user, const QString& secret) {
    auto quote = [](QString s) {
        s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    };
    return quote(user) + QLatin1Char(',') + quote(secret) + QStringLiteral("\r\n");
}

// A quoted field runs to its closing quote, with "" read as one quote. An unquoted field ends at a
// comma, CR or LF and is trimmed. Newlines only separate fields, so a second line adds more fields
// rather than starting a record; readFile() uses the first two. For example, "ann","x""y" gives
// ann and x"y.
QStringList CredentialFile::parseFields(const QString& text) {
    QStringList fields;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // Skip separators and blanks between fields.
        while (i < n && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n'))
            ++i;
        if (i >= n)
            break;
        QString field;
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            // Anything between a closing quote and the next comma or newline is dropped.
            while (i < n && text[i] != u',' && text[i] != u'\n')
                ++i;
        } else {
            const qsizetype start = i;
            while (i < n && text[i] != u',' && text[i] != u'\n' && text[i] != u'\r')
                ++i;
            field = text.mid(start, i - start).trimmed();
        }
        fields << field;
        if (i < n && text[i] == u',')
            ++i;
    }
    return fields;
}

// Returns empty when the library fails. writeFile() refuses an empty secret, so such a failure
// ends as WriteFailed rather than as a file without a password.
QString CredentialFile::hashPassword(const QString& password) {
    if (!sodiumReady())
        return {};
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool CredentialFile::isHash(const QString& secret) {
    return secret.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX));
}

// Accepts only the argon2id form, shorter than the library's string size, with memory and passes
// no higher than the interactive limits hashPassword uses and exactly one lane. verify() therefore
// never runs a hash costlier than the program's own.
bool CredentialFile::isAcceptableHash(const QString& secret) {
    static const QRegularExpression form(QStringLiteral(
        "^\\$argon2id\\$v=19\\$m=(\\d{1,10}),t=(\\d{1,10}),p=(\\d{1,3})\\$[A-Za-z0-9+/]+\\$[A-Za-z0-9+/]+$"));
    if (secret.size() >= static_cast<qsizetype>(crypto_pwhash_STRBYTES))
        return false;
    const QRegularExpressionMatch m = form.match(secret);
    if (!m.hasMatch())
        return false;
    const qulonglong memoryKiB = m.captured(1).toULongLong();
    const qulonglong passes = m.captured(2).toULongLong();
    const qulonglong lanes = m.captured(3).toULongLong();
    if (memoryKiB > crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024 ||
        passes > crypto_pwhash_OPSLIMIT_INTERACTIVE || lanes != 1)
        return false;
    // The library reads the whole string without hashing anything: -1 means it is malformed.
    const QByteArray latin1 = secret.toLatin1();
    return sodiumReady() &&
           crypto_pwhash_str_needs_rehash(latin1.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

bool CredentialFile::verify(const QString& password, const QString& secret) {
    if (!isHash(secret))
        return password == secret; // a clear password from an older file
    if (!isAcceptableHash(secret) || !sodiumReady())
        return false;
    const QByteArray hash = secret.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

CredentialFile::Read CredentialFile::readFile() const {
    Read r;
    const QFileInfo info(m_path);
    // exists() follows links, so a link that points nowhere counts as present and goes on to be
    // reported as damaged.
    if (!info.exists() && !info.isSymLink())
        return r;
    r.state = Read::State::Damaged;
    // A pipe or a device would block the login for ever.
    if (!info.isFile()) {
        r.why = QStringLiteral("it is not an ordinary file");
        return r;
    }
    if (info.size() > kLargestFile) {
        r.why = QStringLiteral("it is far too large");
        return r;
    }
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly)) {
        r.why = QStringLiteral("it cannot be opened: %1").arg(f.errorString());
        return r;
    }
    // The size was checked already. Reading at most one byte past the limit bounds the read even
    // if the file grew since that check.
    const std::optional<QString> text = asText(f.read(kLargestFile + 1));
    if (!text) {
        r.why = QStringLiteral("it holds bytes that are not text");
        return r;
    }
    const QStringList fields = parseFields(*text);
    if (fields.size() < 2) {
        r.why = QStringLiteral("it does not hold a user name and a password");
        return r;
    }
    // A value that looks like an Argon2 string but fails the checks is damaged. Any other value is
    // taken as a clear password.
    if (fields[1].startsWith(QLatin1String("$argon2")) && !isAcceptableHash(fields[1])) {
        r.why = QStringLiteral("its password check is not one this program writes");
        return r;
    }
    r.state = Read::State::Usable;
    r.stored = Stored{fields[0], fields[1]};
    return r;
}

bool CredentialFile::writeFile(const QString& user, const QString& secret) {
    m_writeError.clear();
    if (secret.isEmpty()) {
        m_writeError = QStringLiteral("The password could not be protected.");
        return false;
    }
    if (Status s = files::writePrivate(m_path, encodeLine(user, secret).toUtf8()); !s) {
        m_writeError = s.error();
        return false;
    }
    return true;
}

CredentialFile::Outcome CredentialFile::writeDefaults() {
    return writeFile(m_defaultUser, hashPassword(m_defaultPassword)) ? Outcome::ResetToDefaults
                                                                     : Outcome::WriteFailed;
}

// The damaged file is renamed to its path plus ".damaged-" and a timestamp, with -2, -3 and so on
// added when that name is taken. The clock is m_clock when set, else the system time. After the
// defaults are written, SetAside is reported instead of ResetToDefaults, so the caller can show
// m_setAsideNotice.
CredentialFile::Outcome CredentialFile::setAside(const QString& why) {
    // Kept, not deleted: it may be the only record of the house's login.
    const QDateTime now = m_clock ? m_clock->now() : Clock().now();
    const QString base =
        m_path + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = base;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = base + QStringLiteral("-%1").arg(n);
    const QString shownPath = QDir::toNativeSeparators(m_path);
    const QString shownAside = QDir::toNativeSeparators(aside);
    if (std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData()) != 0) {
        m_writeError =
            QStringLiteral("The login file %1 cannot be read (%2), and it could not be kept aside as %3.")
                .arg(shownPath, why, shownAside);
        return Outcome::WriteFailed;
    }
    m_setAsideNotice = QStringLiteral("The login file %1 could not be read: %2.\r It was kept as %3.")
                           .arg(shownPath, why, shownAside);
    const Outcome written = writeDefaults();
    return written == Outcome::ResetToDefaults ? Outcome::SetAside : written;
}

std::optional<CredentialFile::Outcome> CredentialFile::replaceUnusable(const Read& read) {
    switch (read.state) {
    case Read::State::Missing:
        return writeDefaults();
    case Read::State::Damaged:
        return setAside(read.why);
    case Read::State::Usable:
        break;
    }
    return std::nullopt;
}

// m_memory is set before the comparison, so even a rejected attempt caches the stored pair.
CredentialFile::Outcome CredentialFile::checkLogin(const QString& user, const QString& password) {
    const Read read = readFile();
    if (std::optional<Outcome> replaced = replaceUnusable(read))
        return *replaced;
    const Stored& stored = read.stored;
    m_memory = stored;
    if (stored.user != user || !verify(password, stored.secret))
        return Outcome::Rejected;
    if (!isHash(stored.secret)) {
        // An older file kept the password in the clear: protect it now.
        const QString hash = hashPassword(password);
        // If this write fails, the login is still accepted; the file keeps the clear password, and
        // the next login tries again.
        if (writeFile(stored.user, hash))
            m_memory->secret = hash;
    }
    return Outcome::Accepted;
}

CredentialFile::Outcome CredentialFile::changeUserName(const QString& currentUser,
                                                       const QString& currentPassword, const QString& newName,
                                                       const QString& retyped) {
    if (std::optional<Outcome> replaced = replaceUnusable(readFile()))
        return *replaced;
    // checkLogin() must have run first. The current user and password are compared with m_memory,
    // not with what readFile() just read. A retyped value that differs is rejected.
    if (!m_memory || retyped != newName || m_memory->user != currentUser ||
        !verify(currentPassword, m_memory->secret))
        return Outcome::Rejected;
    // The stored check is kept as it is. A clear password is hashed before it is written under the
    // new name, and a failed hash comes back empty and ends as WriteFailed.
    QString secret = m_memory->secret;
    if (!isHash(secret))
        secret = hashPassword(secret);
    if (!writeFile(newName, secret))
        return Outcome::WriteFailed;
    m_memory = Stored{newName, secret};
    return Outcome::Accepted;
}

CredentialFile::Outcome CredentialFile::changePassword(const QString& currentUser,
                                                       const QString& currentPassword,
                                                       const QString& newPassword, const QString& retyped) {
    if (std::optional<Outcome> replaced = replaceUnusable(readFile()))
        return *replaced;
    if (!m_memory || retyped != newPassword || m_memory->user != currentUser ||
        !verify(currentPassword, m_memory->secret))
        return Outcome::Rejected;
    const QString hash = hashPassword(newPassword);
    if (!writeFile(currentUser, hash))
        return Outcome::WriteFailed;
    m_memory = Stored{currentUser, hash};
    return Outcome::Accepted;
}

std::optional<QString> CredentialFile::userInMemory() const {
    if (!m_memory)
        return std::nullopt;
    return m_memory->user;
}

QString CredentialFile::loginResetMessage() const {
    return QStringLiteral(
               "An error has occured due to which\r your old user name & password are\r no longer valid. "
               "The default\r User Name : %1\r Password  : %2")
        .arg(m_defaultUser, m_defaultPassword);
}

QString CredentialFile::changeResetMessage() const {
    return QStringLiteral("An error has occured due to which\r your old user name & password are\r no longer "
                          "valid.The default\r User Name : %1\r Password  : %2")
        .arg(m_defaultUser, m_defaultPassword);
}

} // namespace dorudi
