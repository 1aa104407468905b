/*
 * Tests how the credential file guards the desk login: each CredentialFile is given a path plus a
 * default user name and password, and its checkLogin, changeUserName and changePassword calls each
 * return an Outcome. A missing file is rewritten with the defaults; a matching login is Accepted;
 * a wrong one is Rejected; a file that cannot be read is renamed aside, replaced with the
 * defaults, and explained by setAsideNotice. Stored passwords are argon2id hashes in one quoted,
 * comma-separated line ending in CRLF. Each test builds its own object over a temporary folder,
 * and several reopen the same path with a second object to prove the change reached the disk.
 */
#include "core/Credentials.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace dorudi;
using Outcome = CredentialFile::Outcome;

// Registers the enum with the meta-type system so that QTest::addColumn<Outcome> and QFETCH can
// carry it as a data column.
Q_DECLARE_METATYPE(Outcome)

namespace {
// A file that cannot be opened, including a missing one, reads as an empty string.
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class TestCredentials : public QObject {
    Q_OBJECT
private slots:
    void login_data();
    void login();
    void clearPasswordFromOlderFileIsRehashed();
    void quotesAndCommasRoundTrip_data();
    void quotesAndCommasRoundTrip();
    void changeUserNameTwiceInOneRun();
    void emptyNewNameIsStoredAndUsable();
    void changePassword();
    void changeWithoutFileResetsToDefaults();
    void unreadableFileIsKeptAside_data();
    void unreadableFileIsKeptAside();
    void changeWithUnreadableFileKeepsItAside();
    void ownHashIsAcceptable();
    void resetMessages();
};

void TestCredentials::login_data() {
    // A row whose file is "-" leaves the path absent, so the constructor and checkLogin meet a
    // folder with no login file.
    QTest::addColumn<QByteArray>("file"); // "-" means no file
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("no file: defaults written, nothing compared") << QByteArray("-") << "admin"
                                                                 << "quorm" << Outcome::ResetToDefaults;
    QTest::newRow("clear file, right") << QByteArray("\"admin\",\"quorm\"\r\n") << "admin"
                                       << "quorm" << Outcome::Accepted;
    QTest::newRow("user name case counts") << QByteArray("\"admin\",\"quorm\"\r\n") << "Admin"
                                           << "quorm" << Outcome::Rejected;
    QTest::newRow("wrong password") << QByteArray("\"admin\",\"quorm\"\r\n") << "admin"
                                    << "Quorm" << Outcome::Rejected;
    // Reading also accepts plain unquoted fields and a bare LF line ending.
    QTest::newRow("unquoted fields") << QByteArray("desk,secret\n") << "desk"
                                     << "secret" << Outcome::Accepted;
}

void TestCredentials::login() {
    QFETCH(QByteArray, file);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(Outcome, outcome);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twr.wst"));
    if (file != "-")
        writeAll(path, file);
    CredentialFile creds(path, QStringLiteral("admin"), QStringLiteral("quorm"));
    // The defaults passed here are used only when the file is missing; in every row that writes a
    // file, the comparison is against the file's own pair.
    QCOMPARE(creds.checkLogin(user, password), outcome);
    const QString stored = readAll(path);
    // The default password may still appear in clear only after a rejection, because a failed
    // login leaves an old clear-text file untouched; accepted clear passwords are rewritten as
    // hashes.
    QVERIFY2(!stored.contains(QLatin1String("quorm")) || outcome == Outcome::Rejected, qPrintable(stored));
    // Writing the defaults compares nothing, so a second call with the default pair must succeed
    // against the freshly written hash.
    if (outcome == Outcome::ResetToDefaults) {
        QVERIFY(stored.startsWith(QLatin1String("\"admin\",\"$argon2id$")));
        QVERIFY(stored.endsWith(QLatin1String("\"\r\n")));
        QCOMPARE(creds.checkLogin(QStringLiteral("admin"), QStringLiteral("quorm")), Outcome::Accepted);
    }
}

void TestCredentials::clearPasswordFromOlderFileIsRehashed() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twr.wst"));
    writeAll(path, "\"desk\",\"open sesame\"\r\n");
    CredentialFile creds(path, QStringLiteral("admin"), QStringLiteral("quorm"));
    // The rejection comes first so that the next check can prove a failed attempt neither rehashes
    // nor rewrites the file.
    QCOMPARE(creds.checkLogin(QStringLiteral("desk"), QStringLiteral("wrong")), Outcome::Rejected);
    QCOMPARE(readAll(path), QStringLiteral("\"desk\",\"open sesame\"\r\n")); // a failed login changes nothing
    QCOMPARE(creds.checkLogin(QStringLiteral("desk"), QStringLiteral("open sesame")), Outcome::Accepted);
    QVERIFY(!readAll(path).contains(QLatin1String("open sesame")));
    // A second object reading the rewritten file proves the clear password was replaced by a hash
    // that still verifies.
    CredentialFile later(path, QStringLiteral("admin"), QStringLiteral("quorm"));
    QCOMPARE(later.checkLogin(QStringLiteral("desk"), QStringLiteral("open sesame")), Outcome::Accepted);
}

void TestCredentials::quotesAndCommasRoundTrip_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("quote") << "Ra\"vi"
                           << "pa\"ss";
    QTest::newRow("comma") << "a,b"
                           << "x,,y";
    QTest::newRow("both and blanks") << " \",\" "
                                     << "\"\"";
}

void TestCredentials::quotesAndCommasRoundTrip() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    // Each row mixes quotes, commas and blanks, so the encoder must escape fields in a way
    // parseFields reverses exactly.
    const QString line = CredentialFile::encodeLine(user, password);
    QCOMPARE(CredentialFile::parseFields(line), QStringList({user, password}));
}

void TestCredentials::changeUserNameTwiceInOneRun() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twr.wst"));
    CredentialFile creds(path, QStringLiteral("admin"), QStringLiteral("quorm"));
    // With no file, even an empty pair yields ResetToDefaults, which is how these tests create the
    // default file before logging in.
    QCOMPARE(creds.checkLogin({}, {}), Outcome::ResetToDefaults);
    QCOMPARE(creds.checkLogin(QStringLiteral("admin"), QStringLiteral("quorm")), Outcome::Accepted);
    const auto change = [&](const char* cur, const char* n1, const char* n2) {
        return creds.changeUserName(QString::fromUtf8(cur), QStringLiteral("quorm"), QString::fromUtf8(n1),
                                    QString::fromUtf8(n2));
    };
    // The new name and its retyped copy must match; here they differ by one letter, so nothing is
    // changed.
    QCOMPARE(change("admin", "desk", "dezk"), Outcome::Rejected); // retype differs
    QCOMPARE(change("admin", "desk", "desk"), Outcome::Accepted);
    // After the rename the current name must be the new one, so changing from the old name is
    // refused and the next call starts from the new name.
    QCOMPARE(change("admin", "again", "again"), Outcome::Rejected); // the old name no longer counts
    QCOMPARE(change("desk", "front", "front"), Outcome::Accepted);
    // The in-memory user follows each accepted change, and the reopened file below shows that the
    // second rename was also written.
    QCOMPARE(*creds.userInMemory(), QStringLiteral("front"));
    CredentialFile later(path, QStringLiteral("admin"), QStringLiteral("quorm"));
    QCOMPARE(later.checkLogin(QStringLiteral("front"), QStringLiteral("quorm")), Outcome::Accepted);
}

void TestCredentials::emptyNewNameIsStoredAndUsable() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twr.wst"));
    CredentialFile creds(path, QStringLiteral("admin"), QStringLiteral("quorm"));
    creds.checkLogin({}, {});
    QCOMPARE(creds.checkLogin(QStringLiteral("admin"), QStringLiteral("quorm")), Outcome::Accepted);
    QCOMPARE(creds.changeUserName(QStringLiteral("admin"), QStringLiteral("quorm"), {}, {}),
             Outcome::Accepted);
    // The user name is now empty, so the password change has to name the empty user.
    QCOMPARE(creds.changePassword({}, QStringLiteral("quorm"), {}, {}), Outcome::Accepted);
    CredentialFile later(path, QStringLiteral("admin"), QStringLiteral("quorm"));
    // Once the empty name and empty password are stored, the defaults stop working and only the
    // empty pair logs in.
    QCOMPARE(later.checkLogin(QStringLiteral("admin"), QStringLiteral("quorm")), Outcome::Rejected);
    QCOMPARE(later.checkLogin({}, {}), Outcome::Accepted);
}

void TestCredentials::changePassword() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twr.wst"));
    CredentialFile creds(path, QStringLiteral("admin"), QStringLiteral("quorm"));
    creds.checkLogin({}, {});
    QCOMPARE(creds.checkLogin(QStringLiteral("admin"), QStringLiteral("quorm")), Outcome::Accepted);
    QCOMPARE(creds.changePassword(QStringLiteral("admin"), QStringLiteral("wrong"), QStringLiteral("n"),
                                  QStringLiteral("n")),
             Outcome::Rejected);
    QCOMPARE(creds.changePassword(QStringLiteral("admin"), QStringLiteral("quorm"),
                                  QStringLiteral("new, \"one\""), QStringLiteral("new, \"one\"")),
             Outcome::Accepted);
    // Only a hash is written, so no part of the new password appears in the file.
    QVERIFY(!readAll(path).contains(QLatin1String("new")));
    // The old password is refused after the change, which shows the object compares against the
    // updated hash.
    QCOMPARE(creds.changePassword(QStringLiteral("admin"), QStringLiteral("quorm"), QStringLiteral("x"),
                                  QStringLiteral("x")),
             Outcome::Rejected); // the old password no longer counts
    CredentialFile later(path, QStringLiteral("admin"), QStringLiteral("quorm"));
    QCOMPARE(later.checkLogin(QStringLiteral("admin"), QStringLiteral("new, \"one\"")), Outcome::Accepted);
}

void TestCredentials::changeWithoutFileResetsToDefaults() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twr.wst"));
    CredentialFile creds(path, QStringLiteral("admin"), QStringLiteral("quorm"));
    creds.checkLogin({}, {});
    QCOMPARE(creds.checkLogin(QStringLiteral("admin"), QStringLiteral("quorm")), Outcome::Accepted);
    // The file is deleted behind the object's back, and the next change must notice the loss.
    QFile::remove(path);
    // A missing file during a change writes the defaults instead of the requested name, so the
    // defaults still log in afterwards.
    QCOMPARE(creds.changeUserName(QStringLiteral("admin"), QStringLiteral("quorm"), QStringLiteral("z"),
                                  QStringLiteral("z")),
             Outcome::ResetToDefaults);
    CredentialFile later(path, QStringLiteral("admin"), QStringLiteral("quorm"));
    QCOMPARE(later.checkLogin(QStringLiteral("admin"), QStringLiteral("quorm")), Outcome::Accepted);
}

void TestCredentials::unreadableFileIsKeptAside_data() {
    // Besides literal contents, the rows cover paths that exist but are not regular files.
    QTest::addColumn<QByteArray>("file"); // "<fifo>" and "<folder>" make those instead of a file
    QTest::addColumn<QString>("why");
    QTest::newRow("empty") << QByteArray("") << "it does not hold a user name and a password";
    QTest::newRow("short text") << QByteArray("\"admin\"\r\n")
                                << "it does not hold a user name and a password";
    QTest::newRow("binary garbage") << QByteArray::fromHex("89504e470d0a1a0a0000000d49484452012c02fffe")
                                    << "it holds bytes that are not text";
    QTest::newRow("control characters")
        << QByteArray("\"admin\",\"qu\x01orm\"\r\n") << "it holds bytes that are not text";
    // Valid in form, but each login would take gigabytes and many passes.
    QTest::newRow("hash asking for 4 GiB")
        << QByteArray("\"admin\",\"$argon2id$v=19$m=4194304,t=2,p=1$"
                      "c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGg\"\r\n")
        << "its password check is not one this program writes";
    QTest::newRow("hash asking for 1000 passes")
        << QByteArray("\"admin\",\"$argon2id$v=19$m=65536,t=1000,p=1$"
                      "c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGg\"\r\n")
        << "its password check is not one this program writes";
    QTest::newRow("hash with 8 lanes")
        << QByteArray("\"admin\",\"$argon2id$v=19$m=65536,t=2,p=8$"
                      "c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGg\"\r\n")
        << "its password check is not one this program writes";
    QTest::newRow("hash of another kind")
        << QByteArray("\"admin\",\"$argon2i$v=19$m=4096,t=3,p=1$"
                      "c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGg\"\r\n")
        << "its password check is not one this program writes";
    QTest::newRow("a pipe") << QByteArray("<fifo>") << "it is not an ordinary file";
    QTest::newRow("a folder") << QByteArray("<folder>") << "it is not an ordinary file";
}

void TestCredentials::unreadableFileIsKeptAside() {
    QFETCH(QByteArray, file);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twr.wst"));
    // The pipe is made with owner-only access, so the set-aside must come from its file type and
    // not from its permissions.
    if (file == "<fifo>")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (file == "<folder>")
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("twr.wst")));
    else
        writeAll(path, file);
    Clock clock;
    // The fixed clock sets the set-aside suffix: its date and time, written as yyyyMMdd-hhmmss,
    // become ".damaged-" plus those digits.
    clock.setFixed(QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7)));
    CredentialFile creds(path, QStringLiteral("admin"), QStringLiteral("quorm"));
    creds.setClock(&clock);
    QCOMPARE(creds.checkLogin(QStringLiteral("admin"), QStringLiteral("quorm")), Outcome::SetAside);

    const QString aside = path + QStringLiteral(".damaged-20261213-090507");
    // QDir::System is needed for the pipe to be listed; the two entries are the new defaults file
    // and the kept original.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList({QStringLiteral("twr.wst"), QStringLiteral("twr.wst.damaged-20261213-090507")}));
    // Only a kept regular file can be read back and compared byte for byte; a kept pipe or folder
    // is checked by name alone.
    if (QFileInfo(aside).isFile()) {
        QFile kept(aside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), file); // kept as it was
    }
    // The notice uses a bare carriage return as its line break and names the path, the reason
    // given by the row, and the kept name.
    QCOMPARE(creds.setAsideNotice(),
             QStringLiteral("The login file %1 could not be read: %2.\r It was kept as %3.")
                 .arg(path, why, aside));
    // The replacement holds the default user and an argon2id hash with the parameters the program
    // writes itself.
    QVERIFY(readAll(path).startsWith(QLatin1String("\"admin\",\"$argon2id$v=19$m=65536,t=2,p=1$")));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The replacement is readable and writable by its owner alone, whatever the original entry
    // was.
    QCOMPARE(st.st_mode & 0777, 0600u);
}

void TestCredentials::changeWithUnreadableFileKeepsItAside() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twr.wst"));
    Clock clock;
    clock.setFixed(QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7)));
    CredentialFile creds(path, QStringLiteral("admin"), QStringLiteral("quorm"));
    creds.setClock(&clock);
    // The damage is written after construction, so the file is read at each call and not when the
    // object is made.
    writeAll(path, "x");
    QCOMPARE(creds.checkLogin({}, {}), Outcome::SetAside);
    // The set-aside wrote the defaults, so the default pair works at once.
    QCOMPARE(creds.checkLogin(QStringLiteral("admin"), QStringLiteral("quorm")), Outcome::Accepted);
    // Four NUL bytes are not text, which is the reason the notice must give.
    writeAll(path, QByteArray("\0\0\0\0", 4));
    QCOMPARE(creds.changePassword(QStringLiteral("admin"), QStringLiteral("quorm"), QStringLiteral("n"),
                                  QStringLiteral("n")),
             Outcome::SetAside);
    QVERIFY(creds.setAsideNotice().contains(QLatin1String("it holds bytes that are not text")));
    // The same damage in the same second is kept under a second name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             QStringList({QStringLiteral("twr.wst"), QStringLiteral("twr.wst.damaged-20261213-090507"),
                          QStringLiteral("twr.wst.damaged-20261213-090507-2")}));
    // The requested password was not stored; a new object still logs in with the defaults written
    // by the set-aside.
    QCOMPARE(CredentialFile(path, QStringLiteral("admin"), QStringLiteral("quorm"))
                 .checkLogin(QStringLiteral("admin"), QStringLiteral("quorm")),
             Outcome::Accepted);
}

void TestCredentials::ownHashIsAcceptable() {
    const QString hash = CredentialFile::hashPassword(QStringLiteral("quorm"));
    QVERIFY(CredentialFile::isAcceptableHash(hash));
    QVERIFY(CredentialFile::verify(QStringLiteral("quorm"), hash));
    // Replacing the last three characters makes the hash unacceptable, so the check covers the
    // whole string and not only its prefix.
    QVERIFY(!CredentialFile::isAcceptableHash(hash.left(hash.size() - 3) + QStringLiteral("!!!")));
}

void TestCredentials::resetMessages() {
    // The messages do not read the file, so the path is never opened; they embed the defaults
    // passed to the constructor.
    CredentialFile creds(QStringLiteral("unused"), QStringLiteral("admin"), QStringLiteral("quorm"));
    QCOMPARE(
        creds.loginResetMessage(),
        QStringLiteral("An error has occured due to which\r your old user name & password are\r no longer "
                       "valid. The default\r User Name : admin\r Password  : quorm"));
    // The change message is checked only for its middle, where it differs from the login message
    // by having no space after "valid.".
    QVERIFY(creds.changeResetMessage().contains(QLatin1String("\r no longer valid.The default\r")));
}

QTEST_GUILESS_MAIN(TestCredentials)
#include "tst_credentials.moc"
