#pragma once

#include "core/Result.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace dorudi {

// The one login of the house, kept in "twr.wst": one line of two quoted fields,
// the user name and the password's slow salted hash (Argon2id).
class CredentialFile {
public:
    enum class Outcome {
        Accepted,        // login let in, or change stored
        Rejected,        // wrong name, password or retype
        ResetToDefaults, // no usable file: the defaults were written
        WriteFailed,     // the file could not be written; see writeError()
    };

    CredentialFile(QString path, QString defaultUser, QString defaultPassword);

    const QString& path() const { return m_path; }
    const QString& defaultUser() const { return m_defaultUser; }
    const QString& defaultPassword() const { return m_defaultPassword; }

    Outcome checkLogin(const QString& user, const QString& password);
    Outcome changeUserName(const QString& currentUser, const QString& currentPassword, const QString& newName,
                           const QString& retyped);
    Outcome changePassword(const QString& currentUser, const QString& currentPassword, const QString& newPassword,
                           const QString& retyped);

    // The user name held since the last login or change.
    std::optional<QString> userInMemory() const;
    const QString& writeError() const { return m_writeError; }

    // File form, exposed for the tests: fields are double-quoted, a quote inside
    // a field is doubled; commas and line breaks split unquoted fields.
    static QString encodeLine(const QString& user, const QString& secret);
    static QStringList parseFields(const QString& text);
    static QString hashPassword(const QString& password);
    static bool isHash(const QString& secret);
    static bool verify(const QString& password, const QString& secret);

    // The messages shown when the file had to be recreated with the defaults.
    QString loginResetMessage() const;
    QString changeResetMessage() const;

private:
    struct Stored {
        QString user;
        QString secret; // hash, or a clear password from an older file
    };
    std::optional<Stored> readFile() const;
    bool writeFile(const QString& user, const QString& secret);
    Outcome writeDefaults();

    QString m_path;
    QString m_defaultUser;
    QString m_defaultPassword;
    std::optional<Stored> m_memory;
    QString m_writeError;
};

} // namespace dorudi
