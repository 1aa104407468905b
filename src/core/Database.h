#pragma once

#include "core/AppConfig.h"
#include "core/Result.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct pg_result;
struct pg_conn;

namespace dorudi {

// A value bound to a statement parameter. An invalid QDate binds as NULL,
// a valid one as ISO text (yyyy-MM-dd) so that ranges compare as text.
class SqlValue {
public:
    SqlValue() = default; // NULL
    SqlValue(std::nullptr_t) {}
    SqlValue(const QString& s) : m_v(s) {}
    SqlValue(const char16_t* s) : m_v(QString::fromUtf16(s)) {}
    SqlValue(QLatin1StringView s) : m_v(QString(s)) {}
    SqlValue(int i) : m_v(static_cast<std::int64_t>(i)) {}
    SqlValue(long i) : m_v(static_cast<std::int64_t>(i)) {}
    SqlValue(long long i) : m_v(static_cast<std::int64_t>(i)) {}
    SqlValue(double d) : m_v(d) {}
    SqlValue(const QDate& d);
    SqlValue(const QByteArray& blob) : m_v(blob) {}

    using Variant = std::variant<std::monostate, std::int64_t, double, QString, QByteArray>;
    const Variant& variant() const { return m_v; }

private:
    Variant m_v;
};

class Database;

// Where a house lives: its encrypted file and key, or the server of the [Server] settings.
struct HouseAddress {
    QString path;
    QByteArray key;
    AppConfig::Server server;
    static HouseAddress of(const AppConfig& config);
    bool onServer() const { return server.holdsHouse(); }
};

// A prepared statement. Parameters are 1-based; columns are read by name,
// ignoring letter case, as the stored column names are compared that way.
class Statement {
public:
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& bind(int index, const SqlValue& value);
    Statement& bindAll(std::initializer_list<SqlValue> values);

    // Steps to the next row: true while a row is there. On failure returns false
    // and ok() turns false.
    bool next();
    // Runs a statement that returns no rows (or ignores them).
    Status run();
    void reset();

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    int columnCount() const;
    QString columnName(int i) const;
    int columnIndex(QStringView name) const; // -1 when absent
    bool isNull(QStringView name) const;
    QString text(QStringView name) const; // NULL reads as empty text
    QString text(int column) const;
    std::int64_t integer(QStringView name) const;
    std::int64_t integer(int column) const;
    QDate date(QStringView name) const; // NULL or garbage reads as an invalid date
    QDate date(int column) const;       // the leading yyyy-MM-dd of the text
    // The text as the engine holds it, valid until the next step: no copy for long lists.
    QByteArrayView utf8(int column) const;
    QByteArray blob(QStringView name) const;

private:
    friend class Database;
    Statement(Database* db, sqlite3_stmt* stmt, QString error, QString sql);
    Statement(Database* db, QByteArray served, QString error, QString sql);
    void fail(int rc);
    void buildColumnIndex() const;
    // On a server: the statement runs at the first step, and its rows are then read one by one.
    bool runOnServer();
    const pg_result* serverShape() const;
    QByteArrayView servedValue(int column) const;

    Database* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_error;
    QString m_sql; // the text it was compiled from: its place among the idle statements
    mutable QHash<QString, int> m_columns; // lower-case name -> index

    // A statement prepared on a server, under this name; the values bound so far (none for NULL,
    // a blob marked as bytes) and, once run, its rows (none before the first step).
    QByteArray m_served;
    std::vector<std::optional<QByteArray>> m_values;
    std::vector<int> m_binary;
    pg_result* m_rows = nullptr;
    int m_row = -1;
};

// One all-or-nothing unit of work. Rolls back unless commit() succeeded.
class Transaction {
public:
    explicit Transaction(Database& db);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    bool ok() const { return m_started.ok(); }
    const QString& error() const { return m_started.error(); }
    Status commit();

private:
    Database& m_db;
    Status m_started;
    bool m_done = false;
};

// The encrypted database file. The only place that speaks to the engine.
class Database {
public:
    enum class OpenMode { ExistingOnly, CreateNew };

    static Result<std::unique_ptr<Database>> open(const QString& path, const QByteArray& key,
                                                  OpenMode mode = OpenMode::ExistingOnly);
    // The house on the PostgreSQL server of the settings' [Server] section. Every statement is
    // read there as the file reads it (sqldialect::forServer); path() names the server.
    static Result<std::unique_ptr<Database>> openServer(const AppConfig::Server& server);
    // The house where it lives (never made here): another connection to it, for a worker.
    static Result<std::unique_ptr<Database>> open(const HouseAddress& address);
    const HouseAddress& address() const { return m_address; }
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return m_path; }
    bool onServer() const { return m_server != nullptr; }

    Statement prepare(const QString& sql);
    // One statement with bound values and no rows to read.
    Status run(const QString& sql, std::initializer_list<SqlValue> values = {});
    Status run(const QString& sql, const QList<SqlValue>& values);
    // Several statements without parameters (schema scripts), each engine's own: on a server
    // the text runs as written; the file's engine settings (PRAGMA) are skipped there.
    Status execScript(const QString& sql);
    // On a server only: the rows `from` steps through (a statement of another database, its
    // columns in the order of `columns`), added to `table` in one stream. Gives how many.
    Result<qint64> copyRowsFrom(Statement& from, const QString& table, const QStringList& columns);
    // First column of the first row, or an invalid result when there is none.
    Result<QString> scalar(const QString& sql, std::initializer_list<SqlValue> values = {});

    Transaction transaction() { return Transaction(*this); }
    // Starts a write: one writer at a time, as the file allows, on either engine, so that a
    // number read as the highest is still the highest when the write commits.
    Status beginWrite();
    // A transaction is open on this connection (a write under way).
    bool inTransaction() const;
    // The last statement failed because another connection held the file past the
    // wait: the same write may go through later.
    bool busy() const;
    std::int64_t lastInsertRowId() const;
    int changes() const;

    int userVersion();
    Status setUserVersion(int version);

    // Copies the whole database, as one consistent picture of what was committed,
    // into a new file at `path` encrypted with `key` (the engine's online copy).
    Status copyTo(const QString& path, const QByteArray& key);
    // The file keeps recent commits in a side log (write-ahead mode): its own bytes
    // alone are then not the whole database.
    bool writeAheadLogged();
    // The file's own bytes, exactly as they lie on the disk and so still encrypted with
    // its key, read through this connection inside a read transaction: no writer can
    // commit meanwhile, so they are one consistent picture of what was committed.
    // `place` is given the size and returns where the bytes go (null gives up).
    // Refused in write-ahead mode and for a file that would come out in the clear.
    Status readFileBytes(const std::function<std::uint8_t*(std::size_t)>& place);
    // The engine's full integrity check (every page, every index): ok, or what is wrong.
    Status checkIntegrity();

    // The engine's last error; failures to write the house's files are told in plain
    // words with their folder, whatever screen met them.
    QString lastEngineError() const;

private:
    QString plainWords(int code, const QString& engineText) const;
    Database(sqlite3* handle, QString path);
    Database(pg_conn* server, QString where);
    // The server's reason for a failed result, and its SQLSTATE kept for busy().
    QString serverFailure(const pg_result* result);
    // A statement at its end goes back compiled, reset and without its values, under its
    // text: a bulk write repeats a few texts thousands of times. A statement in use is never
    // among them, so none is shared.
    void putBack(Statement& st);
    friend class Statement;
    friend class Transaction;

    sqlite3* m_handle = nullptr;
    QString m_path;
    HouseAddress m_address;
    QHash<QString, sqlite3_stmt*> m_idle;

    pg_conn* m_server = nullptr;
    QHash<QString, QByteArray> m_prepared;          // statement text -> its name on the server
    mutable QHash<QByteArray, pg_result*> m_shapes; // name -> its columns, when asked before a run
    int m_serverChanges = 0;
    QByteArray m_serverState; // SQLSTATE of the last failure
    QString m_serverError;
};

} // namespace dorudi
