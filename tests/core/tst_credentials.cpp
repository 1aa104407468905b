#include "core/Credentials.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace dorudi;
using Outcome = CredentialFile::Outcome;

Q_DECLARE_METATYPE(Outcome)

namespace {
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
    void resetMessages();
};

void TestCredentials::login_data() {
    QTest::addColumn<QByteArray>("file"); // "-" means no file
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("no file: defaults written, nothing compared") << QByteArray("-") << "admin" << "quorm"
                                                                 << Outcome::ResetToDefaults;
    QTest::newRow("one field counts as missing") << QByteArray("\"admin\"\r\n") << "admin" << "quorm"
                                                 << Outcome::ResetToDefaults;
    QTest::newRow("empty file counts as missing") << QByteArray("") << "admin" << "quorm" << Outcome::ResetToDefaults;
    QTest::newRow("clear file, right") << QByteArray("\"admin\",\"quorm\"\r\n") << "admin" << "quorm"
                                       << Outcome::Accepted;
    QTest::newRow("user name case counts") << QByteArray("\"admin\",\"quorm\"\r\n") << "Admin" << "quorm"
                                           << Outcome::Rejected;
    QTest::newRow("wrong password") << QByteArray("\"admin\",\"quorm\"\r\n") << "admin" << "Quorm" << Outcome::Rejected;
    QTest::newRow("unquoted fields") << QByteArray("desk,secret\n") << "desk" << "secret" << Outcome::Accepted;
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
    QCOMPARE(creds.checkLogin(user, password), outcome);
    const QString stored = readAll(path);
    QVERIFY2(!stored.contains(QLatin1String("quorm")) || outcome == Outcome::Rejected, qPrintable(stored));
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
    QCOMPARE(creds.checkLogin(QStringLiteral("desk"), QStringLiteral("wrong")), Outcome::Rejected);
    QCOMPARE(readAll(path), QStringLiteral("\"desk\",\"open sesame\"\r\n")); // a failed login changes nothing
    QCOMPARE(creds.checkLogin(QStringLiteral("desk"), QStringLiteral("open sesame")), Outcome::Accepted);
    QVERIFY(!readAll(path).contains(QLatin1String("open sesame")));
    CredentialFile later(path, QStringLiteral("admin"), QStringLiteral("quorm"));
    QCOMPARE(later.checkLogin(QStringLiteral("desk"), QStringLiteral("open sesame")), Outcome::Accepted);
}

void TestCredentials::quotesAndCommasRoundTrip_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("quote") << "Ra\"vi" << "pa\"ss";
    QTest::newRow("comma") << "a,b" << "x,,y";
    QTest::newRow("both and blanks") << " \",\" " << "\"\"";
}

void TestCredentials::quotesAndCommasRoundTrip() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    const QString line = CredentialFile::encodeLine(user, password);
    QCOMPARE(CredentialFile::parseFields(line), QStringList({user, password}));
}

void TestCredentials::changeUserNameTwiceInOneRun() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twr.wst"));
    CredentialFile creds(path, QStringLiteral("admin"), QStringLiteral("quorm"));
    QCOMPARE(creds.checkLogin({}, {}), Outcome::ResetToDefaults);
    QCOMPARE(creds.checkLogin(QStringLiteral("admin"), QStringLiteral("quorm")), Outcome::Accepted);
    const auto change = [&](const char* cur, const char* n1, const char* n2) {
        return creds.changeUserName(QString::fromUtf8(cur), QStringLiteral("quorm"), QString::fromUtf8(n1),
                                    QString::fromUtf8(n2));
    };
    QCOMPARE(change("admin", "desk", "dezk"), Outcome::Rejected); // retype differs
    QCOMPARE(change("admin", "desk", "desk"), Outcome::Accepted);
    QCOMPARE(change("admin", "again", "again"), Outcome::Rejected); // the old name no longer counts
    QCOMPARE(change("desk", "front", "front"), Outcome::Accepted);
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
    QCOMPARE(creds.changeUserName(QStringLiteral("admin"), QStringLiteral("quorm"), {}, {}), Outcome::Accepted);
    QCOMPARE(creds.changePassword({}, QStringLiteral("quorm"), {}, {}), Outcome::Accepted);
    CredentialFile later(path, QStringLiteral("admin"), QStringLiteral("quorm"));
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
    QCOMPARE(creds.changePassword(QStringLiteral("admin"), QStringLiteral("quorm"), QStringLiteral("new, \"one\""),
                                  QStringLiteral("new, \"one\"")),
             Outcome::Accepted);
    QVERIFY(!readAll(path).contains(QLatin1String("new")));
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
    QFile::remove(path);
    QCOMPARE(creds.changeUserName(QStringLiteral("admin"), QStringLiteral("quorm"), QStringLiteral("z"),
                                  QStringLiteral("z")),
             Outcome::ResetToDefaults);
    CredentialFile later(path, QStringLiteral("admin"), QStringLiteral("quorm"));
    QCOMPARE(later.checkLogin(QStringLiteral("admin"), QStringLiteral("quorm")), Outcome::Accepted);
}

void TestCredentials::resetMessages() {
    CredentialFile creds(QStringLiteral("unused"), QStringLiteral("admin"), QStringLiteral("quorm"));
    QCOMPARE(creds.loginResetMessage(),
             QStringLiteral("An error has occured due to which\r your old user name & password are\r no longer "
                            "valid. The default\r User Name : admin\r Password  : quorm"));
    QVERIFY(creds.changeResetMessage().contains(QLatin1String("\r no longer valid.The default\r")));
}

QTEST_GUILESS_MAIN(TestCredentials)
#include "tst_credentials.moc"
