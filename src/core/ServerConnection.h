#pragma once

#include "core/AppConfig.h"
#include "core/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

struct pg_conn;
struct pg_result;

namespace dorudi {

// One connection to the PostgreSQL server of Settings.ini's [Server] section, through libpq.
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

    // One statement with $1, $2... bound to `params` as text; its rows as text, NULL as a null
    // QString.
    Result<QList<QStringList>> query(const QString& sql, const QStringList& params = {});
    Status run(const QString& sql, const QStringList& params = {});
    // Several statements without parameters, as one: the schema's own scripts.
    Status runScript(const QString& sql);
    bool encrypted() const;
    // libpq's message on one line, without its closing line break.
    static QString plain(const char* message);
    // Hands the connection over to its new owner (the house's Database), which closes it.
    pg_conn* release() { return std::exchange(m_connection, nullptr); }

private:
    ServerConnection(pg_conn* connection, QString where);
    // None when the statement went through; else the server's reason, naming the server.
    Status outcome(pg_result* result) const;

    pg_conn* m_connection;
    QString m_where;
};

} // namespace dorudi
