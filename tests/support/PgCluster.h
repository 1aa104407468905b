#pragma once

#include "core/AppConfig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include <pwd.h>
#include <unistd.h>

// A PostgreSQL cluster of the test's own, in a temporary folder (or the folder given), listening
// only on a Unix socket there; stopped when the test ends, also when it fails, unless told to keep
// running for other programs. PostgreSQL refuses to run as root: then every step runs as the
// postgres user, who owns the folder.
class PgCluster {
public:
    static inline const QString kUser = QStringLiteral("dorudi");
    // The one password of the clusters the test command shares between its programs.
    static inline const QByteArray kSharedPassword = QByteArrayLiteral("test cluster");

    explicit PgCluster(const QByteArray& password, const QString& folder = {}) {
        if (folder.isEmpty()) {
            m_dir = std::make_unique<QTemporaryDir>();
            m_root = m_dir->path();
        } else {
            m_root = folder;
        }
        if (!findPrograms())
            return;
        const QString root = m_root;
        if (!m_runAs.isEmpty()) {
            if (::chown(root.toLocal8Bit().constData(), m_uid, m_gid) != 0) {
                m_problem = QStringLiteral("the cluster's folder cannot be handed to postgres");
                return;
            }
        }
        QFile pw(root + QStringLiteral("/pw"));
        if (!pw.open(QIODevice::WriteOnly) || pw.write(password + '\n') < 0) {
            m_problem = QStringLiteral("the password file cannot be written");
            return;
        }
        pw.close();
        if (!m_runAs.isEmpty() && ::chown(pw.fileName().toLocal8Bit().constData(), m_uid, m_gid) != 0) {
            m_problem = QStringLiteral("the password file cannot be handed to postgres");
            return;
        }
        if (!step(QStringLiteral("initdb"),
                  {QStringLiteral("-D"), data(), QStringLiteral("-U"), kUser,
                   QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--pwfile"), pw.fileName(),
                   QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-locale")}))
            return;
        QFile::remove(pw.fileName());
        const QString options = QStringLiteral("-k '%1' -c listen_addresses='' -p %2").arg(root).arg(kPort);
        if (!step(QStringLiteral("pg_ctl"),
                  {QStringLiteral("-D"), data(), QStringLiteral("-l"), root + QStringLiteral("/log"),
                   QStringLiteral("-o"), options, QStringLiteral("-w"), QStringLiteral("start")}))
            return;
        m_started = true;
    }

    // One already running in `folder` (started by another program, which stops it).
    struct Running {};
    PgCluster(Running, const QString& folder) : m_root(folder), m_keep(true) { m_started = findPrograms(); }

    ~PgCluster() {
        if (!m_keep)
            stop();
    }
    // Left running when this ends: another program stops it.
    void keepRunning() { m_keep = true; }

    // Stops the server at once, as a power cut would.
    void stop() {
        if (m_started)
            step(QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("immediate"),
                  QStringLiteral("-w"), QStringLiteral("stop")});
        m_started = false;
    }

    bool ok() const { return m_started; }
    QString problem() const { return m_problem; }

    // The [Server] settings that reach it, with the given password.
    dorudi::AppConfig::Server settings(const QByteArray& password) const {
        dorudi::AppConfig::Server s;
        s.host = m_root;
        s.port = kPort;
        s.database = QStringLiteral("postgres");
        s.user = kUser;
        s.password = password;
        return s;
    }

private:
    static constexpr int kPort = 5432; // a socket in the cluster's own folder: no other server sees it

    static QString binFolder() {
        QDir versions(QStringLiteral("/usr/lib/postgresql"));
        QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(found.begin(), found.end(),
                  [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
        for (const QString& v : found)
            if (QFile::exists(versions.filePath(v + QStringLiteral("/bin/initdb"))))
                return versions.filePath(v + QStringLiteral("/bin"));
        return {};
    }

    QString data() const { return m_root + QStringLiteral("/data"); }

    bool findPrograms() {
        m_bin = binFolder();
        if (m_bin.isEmpty()) {
            m_problem = QStringLiteral("no PostgreSQL server programs under /usr/lib/postgresql");
            return false;
        }
        if (geteuid() == 0) {
            const passwd* pg = getpwnam("postgres");
            if (!pg) {
                m_problem =
                    QStringLiteral("running as root, and there is no postgres user to run the server");
                return false;
            }
            m_runAs = QStringLiteral("postgres");
            m_uid = pg->pw_uid;
            m_gid = pg->pw_gid;
        }
        return true;
    }

    bool step(const QString& name, const QStringList& args) {
        const QString program = m_bin + QLatin1Char('/') + name;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (!m_runAs.isEmpty())
            p.start(QStringLiteral("/usr/sbin/runuser"),
                    QStringList{QStringLiteral("-u"), m_runAs, QStringLiteral("--"), program} + args);
        else
            p.start(program, args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            m_problem = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAll()));
            return false;
        }
        return true;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    bool m_keep = false;
    QString m_bin;
    QString m_runAs;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    QString m_problem;
    bool m_started = false;
};
