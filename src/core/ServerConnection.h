#pragma once

#include "core/AppConfig.h"
#include "core/Result.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>

struct pg_conn;

namespace dorudi {

// Opens a connection to the PostgreSQL server of Settings.ini's [Server] section, through libpq,
// for the house's Database, which runs every statement on it.
class ServerConnection {
public:
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // A Unix socket folder or a loopback address: the traffic never leaves the machine.
    static bool isLocal(const QString& host);
    // libpq's connection string for the settings. A server on another machine is reached over
    // TLS verified against CaFile, and refused without one. Every value is quoted: none can add
    // or change a keyword.
    static Result<QByteArray> connectionString(const AppConfig::Server& server);
    static Result<std::unique_ptr<ServerConnection>> open(const AppConfig::Server& server);

    // "user@host:port/database": for messages and logs, never with the password.
    static QString describe(const AppConfig::Server& server);

    // libpq's message on one line, without its closing line break.
    static QString plain(const char* message);
    // Hands the connection over to its new owner (the house's Database), which closes it.
    pg_conn* release() { return std::exchange(m_connection, nullptr); }

private:
    explicit ServerConnection(pg_conn* connection);

    pg_conn* m_connection;
};

} // namespace dorudi
