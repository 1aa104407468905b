#pragma once

#include "core/AppConfig.h"
#include "core/HouseSettings.h"
#include "messaging/MailSender.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// A real SMTP server on a loopback port (aiosmtpd with TLS from the start and one
// login), its certificate made here and trusted through the CA file setting. The
// server binds a port the system gives it and says which: no other test can take
// it in between. Every message it accepts lands as JSON in `inbox`.
struct SmtpPeer {
    QTemporaryDir dir;
    QString inbox;
    QString cert;
    int port = 0;
    QProcess process;

    static inline const QString kUser = QStringLiteral("house@example.com");
    static inline const QString kPassword = QStringLiteral("s3cret pass");

    bool startTls = false;

    // The house's mail goes here, through the house's own account on this server.
    void serve(dorudi::AppConfig& config) const {
        config.mailHost = QStringLiteral("127.0.0.1");
        config.mailPort = port;
        config.mailCaFile = cert;
    }
    static void signIn(dorudi::SettingsCache& settings) {
        settings.loaded = true;
        settings.row.pgUsername = kUser;
        settings.row.pgPassword = kPassword;
    }

    // `behaviour`: "" (answers at once), "trickle" or "slow:SECONDS" (see smtp_peer.py).
    explicit SmtpPeer(bool useStartTls = false, const QString& behaviour = {}) : startTls(useStartTls) {
        inbox = dir.filePath(QStringLiteral("inbox"));
        QDir().mkpath(inbox);
        cert = dir.filePath(QStringLiteral("cert.pem"));
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.setStandardOutputFile(QProcess::nullDevice());
        openssl.setStandardErrorFile(QProcess::nullDevice());
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                       QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            qFatal("openssl failed");
        const QString script =
            qEnvironmentVariable("DORUDI_SOURCE_DIR") + QStringLiteral("/tests/messaging/smtp_peer.py");
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-W"), QStringLiteral("ignore"), script, cert, key, kUser, kPassword,
                       inbox, startTls ? QStringLiteral("starttls") : QStringLiteral("tls"), behaviour});
        if (!process.waitForStarted(10000))
            qFatal("smtp peer did not start");
        // "ready PORT" once it accepts connections.
        QByteArray said;
        while (!said.contains('\n') && process.waitForReadyRead(20000))
            said += process.readAllStandardOutput();
        const QList<QByteArray> words = said.trimmed().split(' ');
        bool ok = false;
        if (words.size() == 2 && words[0] == "ready")
            port = words[1].toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            qFatal("smtp peer not ready: %s", said.constData());
    }

    ~SmtpPeer() {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    dorudi::mail::Server server() const {
        dorudi::mail::Server s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.implicitTls = !startTls;
        s.caFile = cert;
        return s;
    }

    dorudi::mail::Account account() const { return {kUser, kPassword}; }

    QStringList received() const {
        return QDir(inbox).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    }

    QJsonObject message(int index) const {
        QFile f(QDir(inbox).filePath(received().value(index)));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    // Header name -> value (decoded, or as sent when `raw`); a name that appears
    // twice keeps both, joined by "|".
    static QMap<QString, QString> headers(const QJsonObject& m, bool raw = false) {
        QMap<QString, QString> h;
        for (const QJsonValue& pair :
             m.value(raw ? QStringLiteral("raw_headers") : QStringLiteral("headers")).toArray()) {
            const QString name = pair.toArray().at(0).toString().toLower();
            const QString value = pair.toArray().at(1).toString();
            h[name] = h.contains(name) ? h[name] + QLatin1Char('|') + value : value;
        }
        return h;
    }
};
