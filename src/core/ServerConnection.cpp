/*
 * Builds libpq connection strings from the [Server] settings and opens PostgreSQL connections held
 * by ServerConnection. connectionString checks the required settings, quotes every value, and
 * chooses the TLS mode: prefer for a host on this machine, verify-full against a readable CaFile
 * for any other. open turns either a settings error or a failed attempt into a message that names
 * the server through describe, and wipes the string once libpq has it. The destructor closes
 * whatever connection is still held; release hands it to a new owner instead.
 */
#include "core/ServerConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

#include <libpq-fe.h>

namespace dorudi {

namespace {

// A value in single quotes, its quotes and backslashes escaped, as libpq reads them.
QByteArray quoted(const QByteArray& value) {
    // Example: O'Brien becomes 'O\'Brien' and a backslash is doubled, so a value with blanks,
    // quotes or '=' stays a single value.
    QByteArray out = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '\'';
}

// Example: "Host in Settings.ini, section [Server],"; callers go on with their own words after the
// comma.
QString setting(const QString& key) {
    return QStringLiteral("%1 in Settings.ini, section [Server],").arg(key);
}

} // namespace

ServerConnection::ServerConnection(pg_conn* connection) : m_connection(connection) {}

ServerConnection::~ServerConnection() { PQfinish(m_connection); }

bool ServerConnection::isLocal(const QString& host) {
    if (host.startsWith(QLatin1Char('/')) ||
        host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString ServerConnection::describe(const AppConfig::Server& server) {
    return QStringLiteral("%1@%2:%3/%4").arg(server.user, server.host).arg(server.port).arg(server.database);
}

Result<QByteArray> ServerConnection::connectionString(const AppConfig::Server& server) {
    if (!server.configured())
        return Error{QStringLiteral("%1 is empty: the house is the file of DataPath.")
                         .arg(setting(QStringLiteral("Host")))};
    // Database is checked before User, and only the first empty one is reported.
    for (const auto& [key, value] : {std::pair{QStringLiteral("Database"), server.database},
                                     std::pair{QStringLiteral("User"), server.user}})
        if (value.isEmpty())
            return Error{QStringLiteral("%1 is empty: the server's house cannot be named without it.")
                             .arg(setting(key))};
    // The port is a number and needs no quotes; connect_timeout bounds the wait in PQconnectdb to
    // ten seconds.
    QByteArray text = "host=" + quoted(server.host.toUtf8()) + " port=" + QByteArray::number(server.port) +
                      " dbname=" + quoted(server.database.toUtf8()) +
                      " user=" + quoted(server.user.toUtf8()) +
                      " application_name='Dorudi D EZ' connect_timeout=10";
    // With no password set, the string carries no password keyword at all.
    if (!server.password.isEmpty())
        text += " password=" + quoted(server.password);
    if (isLocal(server.host)) {
        // prefer uses TLS when the server offers it and plain traffic otherwise, which stays on
        // this machine.
        text += " sslmode=prefer";
    } else {
        if (server.caFile.isEmpty())
            return Error{QStringLiteral("The server %1 is on another machine: %2 must name the authority its "
                                        "certificate is checked against.")
                             .arg(server.host, setting(QStringLiteral("CaFile")))};
        const QFileInfo ca(server.caFile);
        if (!ca.isFile() || !ca.isReadable())
            return Error{QStringLiteral("%1 names %2, which cannot be read.")
                             .arg(setting(QStringLiteral("CaFile")), server.caFile)};
        // verify-full checks the certificate's chain against this authority and its name against
        // the host. The absolute path in file-system encoding works whatever the working directory
        // is.
        text += " sslmode=verify-full sslrootcert=" + quoted(QFile::encodeName(ca.absoluteFilePath()));
    }
    return text;
}

Result<std::unique_ptr<ServerConnection>> ServerConnection::open(const AppConfig::Server& server) {
    Result<QByteArray> conninfo = connectionString(server);
    if (!conninfo)
        return Error{conninfo.error()};
    PGconn* connection = PQconnectdb(conninfo->constData());
    // Overwrites the string, the password included, as soon as libpq has read it.
    conninfo->fill('\0');
    const QString where = describe(server);
    if (!connection)
        return Error{QStringLiteral("The house's server %1 could not be reached: out of memory.").arg(where)};
    if (PQstatus(connection) != CONNECTION_OK) {
        // The message is read before PQfinish, which frees the connection and the message with it.
        const QString why = plain(PQerrorMessage(connection));
        PQfinish(connection);
        return Error{QStringLiteral("The house's server %1 could not be reached: %2").arg(where, why)};
    }
    return std::unique_ptr<ServerConnection>(new ServerConnection(connection));
}

QString ServerConnection::plain(const char* message) {
    // Example: "could not connect\nis the server running?\n" becomes "could not connect is the
    // server running?".
    return QString::fromUtf8(message).trimmed().replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace dorudi
