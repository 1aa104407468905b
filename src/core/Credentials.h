#pragma once

#include "core/Clock.h"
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
        ResetToDefaults, // no file: the defaults were written
        SetAside,        // a file that is no login file was kept aside and the defaults written; see
                         // setAsideNotice()
        WriteFailed,     // the file could not be written; see writeError()
    };

    CredentialFile(QString path, QString defaultUser, QString defaultPassword);
    // Dates the name of a damaged file kept aside; the system time when none is set.
    void setClock(const Clock* clock) { m_clock = clock; }

    const QString& path() const { return m_path; }
    const QString& defaultUser() const { return m_defaultUser; }
    const QString& defaultPassword() const { return m_defaultPassword; }

    Outcome checkLogin(const QString& user, const QString& password);
    Outcome changeUserName(const QString& currentUser, const QString& currentPassword, const QString& newName,
                           const QString& retyped);
    Outcome changePassword(const QString& currentUser, const QString& currentPassword,
                           const QString& newPassword, const QString& retyped);

    // The user name held since the last login or change.
    std::optional<QString> userInMemory() const;
    const QString& writeError() const { return m_writeError; }

    // File form, exposed for the tests: fields are double-quoted, a quote inside
    // a field is doubled; commas and line breaks split unquoted fields.
    static QString encodeLine(const QString& user, const QString& secret);
    static QStringList parseFields(const QString& text);
    static QString hashPassword(const QString& password);
    static bool isHash(const QString& secret);
    // A hash this program could have written: well formed, and asking no more time or
    // memory than the program's own setting (a crafted file must not freeze the login).
    static bool isAcceptableHash(const QString& secret);
    static bool verify(const QString& password, const QString& secret);

    // The messages shown when the file had to be recreated with the defaults.
    QString loginResetMessage() const;
    QString changeResetMessage() const;
    // Why the last damaged file was kept aside, and under which name.
    const QString& setAsideNotice() const { return m_setAsideNotice; }

private:
    struct Stored {
        QString user;
        QString secret; // hash, or a clear password from an older file
    };
    struct Read {
        enum class State { Missing, Damaged, Usable } state = State::Missing;
        Stored stored;
        QString why; // Damaged: what is wrong, in plain words
    };
    Read readFile() const;
    bool writeFile(const QString& user, const QString& secret);
    Outcome writeDefaults();
    Outcome setAside(const QString& why);
    // The outcome for a file that is missing or damaged; nothing when it is usable.
    std::optional<Outcome> replaceUnusable(const Read& read);

    QString m_path;
    QString m_defaultUser;
    QString m_defaultPassword;
    const Clock* m_clock = nullptr;
    std::optional<Stored> m_memory;
    QString m_writeError;
    QString m_setAsideNotice;
};

} // namespace dorudi
