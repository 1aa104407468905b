#pragma once

#include "core/AppConfig.h"
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/Installation.h"
#include "support/PgCluster.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// With DORUDI_TEST_ENGINE=server, every home's house lives on a PostgreSQL server: a database of
// its own on the cluster the test command started (DORUDI_TEST_CLUSTER names the file that holds
// its folder), or else on one this program starts at its first home and stops at its end.
inline bool onServerEngine() { return qgetenv("DORUDI_TEST_ENGINE") == "server"; }

inline PgCluster& testCluster() {
    static PgCluster cluster = [] {
        QFile shared(qEnvironmentVariable("DORUDI_TEST_CLUSTER"));
        if (!shared.fileName().isEmpty() && shared.open(QIODevice::ReadOnly))
            return PgCluster(PgCluster::Running{}, QString::fromUtf8(shared.readAll()).trimmed());
        return PgCluster(PgCluster::kSharedPassword);
    }();
    if (!cluster.ok())
        qFatal("the test cluster did not start: %s", qPrintable(cluster.problem()));
    return cluster;
}

// A fresh installation in a temporary folder, removed afterwards.
struct TempHome {
    QTemporaryDir dir;
    QString home() const { return dir.path(); }

    TempHome() {
        const dorudi::Status s = dorudi::installation::initialise(dir.path());
        if (!s)
            qFatal("initialise failed: %s", qPrintable(s.error()));
        if (onServerEngine())
            moveToServer();
    }

    // Settings.ini's [Server] section naming `server` (the house stays in its file until a migrate).
    void pointAt(const dorudi::AppConfig::Server& server) const {
        auto ini = dorudi::IniFile::read(dorudi::AppConfig::settingsPath(home()));
        if (!ini)
            qFatal("settings unreadable: %s", qPrintable(ini.error()));
        const QString section = dorudi::AppConfig::kServerSection;
        ini->setValue(section, QStringLiteral("Host"), server.host);
        ini->setValue(section, QStringLiteral("Port"), QString::number(server.port));
        ini->setValue(section, QStringLiteral("Database"), server.database);
        ini->setValue(section, QStringLiteral("User"), server.user);
        ini->setValue(section, QStringLiteral("Password"), QString::fromUtf8(server.password));
        if (const dorudi::Status s = ini->write(dorudi::AppConfig::settingsPath(home())); !s)
            qFatal("settings not written: %s", qPrintable(s.error()));
    }

    // The house, as made, migrated to a new database of the test cluster, as `dorudi migrate` does.
    void moveToServer() {
        static int homes = 0;
        dorudi::AppConfig::Server server = testCluster().settings(PgCluster::kSharedPassword);
        auto admin = dorudi::Database::openServer(server);
        // Programs run side by side on one cluster: each names its own databases.
        server.database = QStringLiteral("house_%1_%2").arg(QCoreApplication::applicationPid()).arg(++homes);
        if (!admin || !(*admin)->execScript(QStringLiteral("CREATE DATABASE %1").arg(server.database)))
            qFatal("no database on the test cluster");
        pointAt(server);
        const auto copied = dorudi::installation::migrateToServer(config());
        if (!copied)
            qFatal("migrate failed: %s", qPrintable(copied.error()));
    }

    dorudi::AppConfig config() const {
        auto c = dorudi::AppConfig::load(home());
        if (!c)
            qFatal("settings unreadable: %s", qPrintable(c.error()));
        return *c;
    }

    std::unique_ptr<dorudi::Database> open() const {
        auto db = dorudi::installation::openDatabase(config());
        if (!db)
            qFatal("open failed: %s", qPrintable(db.error()));
        return std::move(*db);
    }
};
