#include "core/Credentials.h"

#include <QFile>
#include <QSaveFile>

#include <sodium.h>

namespace dorudi {

namespace {
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}
} // namespace

CredentialFile::CredentialFile(QString path, QString defaultUser, QString defaultPassword)
    : m_path(std::move(path)), m_defaultUser(std::move(defaultUser)), m_defaultPassword(std::move(defaultPassword)) {}

QString CredentialFile::encodeLine(const QString& user, const QString& secret) {
    auto quote = [](QString s) {
        s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    };
    return quote(user) + QLatin1Char(',') + quote(secret) + QStringLiteral("\r\n");
}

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

bool CredentialFile::verify(const QString& password, const QString& secret) {
    if (!isHash(secret))
        return password == secret; // a clear password from an older file
    if (!sodiumReady())
        return false;
    const QByteArray hash = secret.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

std::optional<CredentialFile::Stored> CredentialFile::readFile() const {
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList fields = parseFields(QString::fromUtf8(f.readAll()));
    if (fields.size() < 2)
        return std::nullopt;
    return Stored{fields[0], fields[1]};
}

bool CredentialFile::writeFile(const QString& user, const QString& secret) {
    m_writeError.clear();
    if (secret.isEmpty()) {
        m_writeError = QStringLiteral("The password could not be protected.");
        return false;
    }
    QSaveFile f(m_path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(encodeLine(user, secret).toUtf8());
        if (f.commit())
            return true;
    }
    m_writeError = QStringLiteral("Cannot write %1: %2").arg(m_path, f.errorString());
    return false;
}

CredentialFile::Outcome CredentialFile::writeDefaults() {
    return writeFile(m_defaultUser, hashPassword(m_defaultPassword)) ? Outcome::ResetToDefaults
                                                                       : Outcome::WriteFailed;
}

CredentialFile::Outcome CredentialFile::checkLogin(const QString& user, const QString& password) {
    std::optional<Stored> stored = readFile();
    if (!stored)
        return writeDefaults();
    m_memory = stored;
    if (stored->user != user || !verify(password, stored->secret))
        return Outcome::Rejected;
    if (!isHash(stored->secret)) {
        // An older file kept the password in the clear: protect it now.
        const QString hash = hashPassword(password);
        if (writeFile(stored->user, hash))
            m_memory->secret = hash;
    }
    return Outcome::Accepted;
}

CredentialFile::Outcome CredentialFile::changeUserName(const QString& currentUser, const QString& currentPassword,
                                                       const QString& newName, const QString& retyped) {
    if (!QFile::exists(m_path) || !readFile())
        return writeDefaults();
    if (!m_memory || retyped != newName || m_memory->user != currentUser ||
        !verify(currentPassword, m_memory->secret))
        return Outcome::Rejected;
    QString secret = m_memory->secret;
    if (!isHash(secret))
        secret = hashPassword(secret);
    if (!writeFile(newName, secret))
        return Outcome::WriteFailed;
    m_memory = Stored{newName, secret};
    return Outcome::Accepted;
}

CredentialFile::Outcome CredentialFile::changePassword(const QString& currentUser, const QString& currentPassword,
                                                       const QString& newPassword, const QString& retyped) {
    if (!QFile::exists(m_path) || !readFile())
        return writeDefaults();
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
    return QStringLiteral("An error has occured due to which\r your old user name & password are\r no longer valid. "
                          "The default\r User Name : %1\r Password  : %2")
        .arg(m_defaultUser, m_defaultPassword);
}

QString CredentialFile::changeResetMessage() const {
    return QStringLiteral("An error has occured due to which\r your old user name & password are\r no longer "
                          "valid.The default\r User Name : %1\r Password  : %2")
        .arg(m_defaultUser, m_defaultPassword);
}

} // namespace dorudi
