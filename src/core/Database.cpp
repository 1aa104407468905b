/*
 * Gives the program one database interface over two engines: an encrypted SQLite file opened with
 * a key, or a PostgreSQL server connection. Whether m_server is set decides which engine each
 * Database or Statement method calls. Database::prepare hands out Statements. On the file it
 * reuses idle sqlite3_stmt handles that a Statement gives back through putBack when it ends. On
 * the server it prepares each distinct SQL text once under a generated name and caches the
 * statement's description in m_shapes. Transaction starts a write through beginWrite and rolls it
 * back on destruction unless commit succeeded. A Statement keeps a raw Database pointer and writes
 * into its pool when it ends, so it must end before its Database.
 */
#include "core/Database.h"

#include "core/Money.h"
#include "core/Schema.h"
#include "core/ServerConnection.h"
#include "core/SqlDialect.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace dorudi {

// Copies the data path, the database password and the server settings; open(const HouseAddress&)
// then picks the server only when onServer() says so.
HouseAddress HouseAddress::of(const AppConfig& config) {
    return {config.dataPath, config.databasePassword, config.server};
}

// Only a valid date is stored, as ISO text in the yyyy-MM-dd form. An invalid one leaves the
// variant as default-constructed.
SqlValue::SqlValue(const QDate& d) {
    if (d.isValid())
        m_v = d.toString(Qt::ISODate);
}

namespace {
// paise(text): a stored amount read as the program reads it; NULL is 0.
void storedAmountInPaise(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // sqlite3_value_text is called before sqlite3_value_bytes so the byte count is that of the
    // converted text. Any stored type, number or text, is read as text first and parsed by Money.
    // A NULL gives a null pointer and so 0.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int size = sqlite3_value_bytes(argv[0]);
    sqlite3_result_int64(ctx, text ? Money::fromUtf8(text, size).paise() : 0);
}
} // namespace

// ---------------------------------------------------------------- Statement

Statement::Statement(Database* db, sqlite3_stmt* stmt, QString error, QString sql)
    : m_db(db), m_stmt(stmt), m_error(std::move(error)), m_sql(std::move(sql)) {}

// The server form: served is the name under which the server prepared the SQL. An empty name with
// an error marks a statement that failed to prepare.
Statement::Statement(Database* db, QByteArray served, QString error, QString sql)
    : m_db(db), m_error(std::move(error)), m_sql(std::move(sql)), m_served(std::move(served)) {}

// The source's statement and row set are nulled so its destructor neither gives back, finalizes
// nor clears them. Its m_db stays, which is harmless with m_stmt null.
Statement::Statement(Statement&& o) noexcept
    : m_db(o.m_db), m_stmt(o.m_stmt), m_error(std::move(o.m_error)), m_sql(std::move(o.m_sql)),
      m_columns(std::move(o.m_columns)), m_served(std::move(o.m_served)), m_values(std::move(o.m_values)),
      m_binary(std::move(o.m_binary)), m_rows(o.m_rows), m_row(o.m_row) {
    o.m_stmt = nullptr;
    o.m_rows = nullptr;
}

Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        // The statement being replaced is given back first. putBack nulls m_stmt when it keeps the
        // handle, so the finalize below then gets null and does nothing.
        if (m_db && m_stmt)
            m_db->putBack(*this);
        sqlite3_finalize(m_stmt);
        PQclear(m_rows);
        m_db = o.m_db;
        m_stmt = o.m_stmt;
        m_error = std::move(o.m_error);
        m_sql = std::move(o.m_sql);
        m_columns = std::move(o.m_columns);
        m_served = std::move(o.m_served);
        m_values = std::move(o.m_values);
        m_binary = std::move(o.m_binary);
        m_rows = o.m_rows;
        m_row = o.m_row;
        o.m_stmt = nullptr;
        o.m_rows = nullptr;
    }
    return *this;
}

// Same order as the move assignment: the pool may take the handle, and only a handle it refused is
// finalized. PQclear and sqlite3_finalize both accept null, so either engine's destructor path is
// fine.
Statement::~Statement() {
    if (m_db && m_stmt)
        m_db->putBack(*this);
    sqlite3_finalize(m_stmt);
    PQclear(m_rows);
}

// The first error is kept and later ones do not overwrite it. Without a database the engine's
// generic text for rc is used.
void Statement::fail(int rc) {
    if (m_error.isEmpty())
        m_error = m_db ? m_db->lastEngineError() : QString::fromUtf8(sqlite3_errstr(rc));
}

// On the server, values are only collected here, as bytes, and sent by runOnServer. Parameters are
// numbered from 1 and checked against the prepared statement's parameter count.
Statement& Statement::bind(int index, const SqlValue& value) {
    if (!m_served.isEmpty()) {
        const pg_result* shape = serverShape();
        if (index < 1 || !shape || index > PQnparams(shape)) {
            if (m_error.isEmpty())
                m_error = QStringLiteral("column index out of range");
            return *this;
        }
        const auto at = static_cast<std::size_t>(index - 1);
        // For example, binding index 3 when one value is held grows both vectors to 3. The unbound
        // slot 2 stays an empty optional and goes as NULL.
        m_values.resize(std::max(m_values.size(), at + 1));
        m_binary.resize(m_values.size(), 0);
        // Cleared first because an earlier bind at this index may have been a blob that set the
        // flag.
        m_binary[at] = 0;
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    m_values[at].reset();
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    m_values[at] = QByteArray::number(static_cast<qlonglong>(v));
                } else if constexpr (std::is_same_v<T, double>) {
                    // Seventeen significant digits are enough to read back the same double.
                    m_values[at] = QByteArray::number(v, 'g', 17);
                } else if constexpr (std::is_same_v<T, QString>) {
                    m_values[at] = v.toUtf8();
                } else {
                    // The remaining alternative is raw bytes. These are sent in binary format, so
                    // they reach the server as they are, with no text escaping.
                    m_values[at] = v;
                    m_binary[at] = 1;
                }
            },
            value.variant());
        return *this;
    }
    // A statement that failed to prepare ignores binds; its error is already recorded and next()
    // returns false.
    if (!m_stmt)
        return *this;
    int rc = SQLITE_OK;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                rc = sqlite3_bind_null(m_stmt, index);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                rc = sqlite3_bind_int64(m_stmt, index, v);
            } else if constexpr (std::is_same_v<T, double>) {
                rc = sqlite3_bind_double(m_stmt, index, v);
            } else if constexpr (std::is_same_v<T, QString>) {
                const QByteArray utf8 = v.toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is destroyed when the
                // lambda returns.
                rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()),
                                       SQLITE_TRANSIENT);
            } else {
                rc = sqlite3_bind_blob(m_stmt, index, v.constData(), static_cast<int>(v.size()),
                                       SQLITE_TRANSIENT);
            }
        },
        value.variant());
    if (rc != SQLITE_OK)
        fail(rc);
    return *this;
}

// Binds in the given order starting at parameter 1. A value beyond the statement's parameters
// fails like any out-of-range bind.
Statement& Statement::bindAll(std::initializer_list<SqlValue> values) {
    int i = 1;
    for (const SqlValue& v : values)
        bind(i++, v);
    return *this;
}

// Executes the prepared statement once with every bound value. It keeps the whole result in m_rows
// and places the cursor before the first row.
bool Statement::runOnServer() {
    const pg_result* shape = serverShape();
    if (!shape) {
        fail(0);
        return false;
    }
    const auto count = static_cast<std::size_t>(PQnparams(shape));
    m_values.resize(count); // values never bound go as NULL, as the file takes them
    m_binary.resize(count, 0);
    // A null pointer with length 0 is how libpq is told a parameter is NULL.
    std::vector<const char*> values(count, nullptr);
    std::vector<int> lengths(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        if (m_values[i]) {
            values[i] = m_values[i]->constData();
            lengths[i] = static_cast<int>(m_values[i]->size());
        }
    // Result format 0 asks for every column as text; servedValue, integer and date parse that
    // text.
    PGresult* rows = PQexecPrepared(m_db->m_server, m_served.constData(), static_cast<int>(count),
                                    values.data(), lengths.data(), m_binary.data(), 0);
    const ExecStatusType status = PQresultStatus(rows);
    // Statements without rows report PGRES_COMMAND_OK, and those with rows report PGRES_TUPLES_OK.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        m_error = m_db->serverFailure(rows);
        PQclear(rows);
        return false;
    }
    // As the file counts them: rows written by the last INSERT, UPDATE or DELETE, not rows read.
    const QByteArrayView command(PQcmdStatus(rows));
    // PQcmdTuples gives the count as text; for example, a status "UPDATE 3" yields "3" and so 3
    // changes. Other commands leave the previous count.
    if (command.startsWith("INSERT") || command.startsWith("UPDATE") || command.startsWith("DELETE"))
        m_db->m_serverChanges = std::atoi(PQcmdTuples(rows));
    // The previous row set of this statement is released only after the new one succeeded.
    PQclear(m_rows);
    m_rows = rows;
    m_row = -1;
    return true;
}

// Yields the description cached by prepare under this statement's name, or null on the file or for
// a statement that failed to prepare.
const pg_result* Statement::serverShape() const {
    return m_db && !m_served.isEmpty() ? m_db->m_shapes.value(m_served) : nullptr;
}

// A null view stands for NULL, for a bad column, and for a cursor before the first row or past the
// last. An empty text value still has a non-null pointer, so empty text and NULL stay apart.
QByteArrayView Statement::servedValue(int column) const {
    if (!m_rows || column < 0 || m_row < 0 || m_row >= PQntuples(m_rows) || column >= PQnfields(m_rows) ||
        PQgetisnull(m_rows, m_row, column))
        return {};
    const char* value = PQgetvalue(m_rows, m_row, column);
    // The file's engine gives a truth as 1 or 0.
    constexpr Oid kBool = 16;
    // The server's text form of a boolean is "t" or "f".
    if (PQftype(m_rows, column) == kBool)
        return *value == 't' ? QByteArrayView("1") : QByteArrayView("0");
    return QByteArrayView(value, PQgetlength(m_rows, m_row, column));
}

// On the server, the first next() executes the statement and later calls only move m_row over the
// buffered rows. m_row starts at -1, so the first call reaches row 0.
bool Statement::next() {
    if (!m_served.isEmpty()) {
        if (!ok() || (!m_rows && !runOnServer()))
            return false;
        return ++m_row < PQntuples(m_rows);
    }
    // Once an error is recorded, next() stays false, so run() and loops stop.
    if (!m_stmt || !ok())
        return false;
    // SQLITE_DONE ends the rows normally; any other code is recorded as the error.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail(rc);
    return false;
}

// Steps through every row and discards them, for statements whose rows are not read; the outcome
// is the recorded error, if any.
Status Statement::run() {
    while (next()) {
    }
    return ok() ? Status() : Status::failure(m_error);
}

void Statement::reset() {
    // Dropping the rows makes the next next() execute afresh, and the cleared values go as NULL
    // unless bound again.
    if (!m_served.isEmpty()) {
        PQclear(m_rows);
        m_rows = nullptr;
        m_row = -1;
        m_values.clear();
        m_binary.clear();
        return;
    }
    if (m_stmt) {
        // Rewinds the statement so it can run again and clears its bindings.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

int Statement::columnCount() const {
    // On the server the column count comes from the prepared description, so it is known before
    // the statement runs.
    if (const pg_result* shape = serverShape())
        return PQnfields(shape);
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString Statement::columnName(int i) const {
    // Server column names pass through schema::storedName; the file's names are used as SQLite
    // reports them.
    if (const pg_result* shape = serverShape())
        return i >= 0 && i < PQnfields(shape) ? schema::storedName(QString::fromUtf8(PQfname(shape, i)))
                                              : QString();
    return m_stmt ? QString::fromUtf8(sqlite3_column_name(m_stmt, i)) : QString();
}

// The index is built once, on the first lookup by name. Keys are lowercased, so lookups by name
// ignore case.
void Statement::buildColumnIndex() const {
    if (!m_columns.isEmpty() || (!m_stmt && !serverShape()))
        return;
    const int n = columnCount();
    for (int i = 0; i < n; ++i)
        m_columns.insert(columnName(i).toLower(), i);
}

int Statement::columnIndex(QStringView name) const {
    buildColumnIndex();
    // Gives -1 for an unknown name, and every reader treats a negative column as absent.
    return m_columns.value(name.toString().toLower(), -1);
}

bool Statement::isNull(QStringView name) const {
    const int i = columnIndex(name);
    if (!m_served.isEmpty())
        return servedValue(i).data() == nullptr;
    // On the file an unknown column also counts as NULL.
    return i < 0 || sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
}

QString Statement::text(int column) const {
    if (!m_served.isEmpty()) {
        const QByteArrayView v = servedValue(column);
        // NULL gives a null QString; empty text gives an empty one.
        return v.data() ? QString::fromUtf8(v) : QString();
    }
    if (!m_stmt || column < 0)
        return {};
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? QString::fromUtf8(p, n) : QString();
}

QString Statement::text(QStringView name) const { return text(columnIndex(name)); }

std::int64_t Statement::integer(QStringView name) const { return integer(columnIndex(name)); }

std::int64_t Statement::integer(int column) const {
    if (!m_served.isEmpty()) {
        // A whole number as it stands; a decimal toward zero, as the file's engine reads one.
        const QByteArrayView v = servedValue(column);
        bool whole = false;
        const qlonglong n = v.toLongLong(&whole);
        return whole ? n : static_cast<std::int64_t>(v.toDouble());
    }
    return !m_stmt || column < 0 ? 0 : sqlite3_column_int64(m_stmt, column);
}

QDate Statement::date(QStringView name) const { return date(columnIndex(name)); }

// Expects yyyy-MM-dd in the first ten bytes and ignores anything after them, such as a time.
QDate Statement::date(int column) const {
    // Read by hand: a board reads tens of thousands of dates on every load.
    const QByteArrayView t = utf8(column);
    // Gives -1 for any byte that is not a digit, so signs and spaces reject the date.
    auto digits = [&](qsizetype from, qsizetype n) {
        int v = 0;
        for (qsizetype i = from; i < from + n; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    // The length check comes before any indexing, so digits never reads past the end; NULL has
    // size 0 and gives an invalid date.
    if (t.size() < 10 || t[4] != '-' || t[7] != '-')
        return {};
    const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    if (year < 0 || month < 0 || day < 0)
        return {};
    // QDate rejects a month 13 or a day 31 in a thirty-day month, and these come back invalid
    // rather than being moved into range.
    return QDate(year, month, day); // invalid when the day does not exist
}

// Gives the column's bytes without converting them to QString, for readers that parse text
// themselves; on the server the view lives until the next next() or reset().
QByteArrayView Statement::utf8(int column) const {
    if (!m_served.isEmpty())
        return servedValue(column);
    if (!m_stmt || column < 0)
        return {};
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return p ? QByteArrayView(p, sqlite3_column_bytes(m_stmt, column)) : QByteArrayView();
}

QByteArray Statement::blob(QStringView name) const {
    const int i = columnIndex(name);
    if (i < 0)
        return {};
    // The server sends bytea in its escaped text form, and PQunescapeBytea decodes it into the
    // stored bytes. Columns of other types are given back as their text bytes.
    if (!m_served.isEmpty()) {
        const QByteArrayView v = servedValue(i);
        constexpr Oid kBytes = 17;
        if (!v.data() || PQftype(m_rows, i) != kBytes)
            return v.toByteArray();
        std::size_t size = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v.data()), &size);
        QByteArray out(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
        PQfreemem(bytes);
        return out;
    }
    const void* p = sqlite3_column_blob(m_stmt, i);
    const int n = sqlite3_column_bytes(m_stmt, i);
    // On the file, a NULL or a zero-length blob both come back as an empty array.
    return p ? QByteArray(static_cast<const char*>(p), n) : QByteArray();
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db) : m_db(db) { m_started = db.beginWrite(); }

// Rolls back only when BEGIN succeeded and no commit ended the transaction. A destructor cannot
// report failure, so a failed rollback is only warned about.
Transaction::~Transaction() {
    if (m_started.ok() && !m_done)
        if (Status s = m_db.run(QStringLiteral("ROLLBACK")); !s)
            qWarning("A transaction could not be rolled back: %s", qPrintable(s.error()));
}

// A COMMIT that fails leaves m_done false, so the destructor still tries the rollback.
Status Transaction::commit() {
    if (!m_started.ok())
        return m_started;
    if (m_done)
        return Status::failure(QStringLiteral("The transaction has already ended."));
    Status s = m_db.run(QStringLiteral("COMMIT"));
    if (s.ok())
        m_done = true;
    return s;
}

// ---------------------------------------------------------------- Database

Database::Database(sqlite3* handle, QString path) : m_handle(handle), m_path(std::move(path)) {}

// For a server, m_path holds ServerConnection::describe's text, which the messages show in place
// of a file path.
Database::Database(pg_conn* server, QString where) : m_path(std::move(where)), m_server(server) {}

// Idle statements are finalized before the handle closes. sqlite3_close_v2 and PQfinish accept
// null, so one destructor serves both engines.
Database::~Database() {
    for (sqlite3_stmt* st : std::as_const(m_idle))
        sqlite3_finalize(st);
    sqlite3_close_v2(m_handle);
    for (pg_result* shape : std::as_const(m_shapes))
        PQclear(shape);
    PQfinish(m_server);
}

// Records the SQLSTATE for busy() and keeps the text for lastEngineError. PQstatus tells a
// statement the server refused from a connection that is lost.
QString Database::serverFailure(const pg_result* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    m_serverState = state ? QByteArray(state) : QByteArray();
    const QString why = ServerConnection::plain(
        result && *PQresultErrorMessage(result) ? PQresultErrorMessage(result) : PQerrorMessage(m_server));
    m_serverError = PQstatus(m_server) == CONNECTION_OK
                        ? QStringLiteral("The house's server %1 refused a statement: %2").arg(m_path, why)
                        : QStringLiteral("The house's server %1 cannot be reached: %2").arg(m_path, why);
    return m_serverError;
}

// BEGIN IMMEDIATE takes the file's write lock at once, so a competing writer shows as busy at the
// start and not midway through the writes.
Status Database::beginWrite() {
    if (!m_server)
        return run(QStringLiteral("BEGIN IMMEDIATE"));
    // Every desk's writes take the one lock in turn, held to the commit: a number read as the
    // highest inside a write stays the highest, as in the file.
    return execScript(QStringLiteral("BEGIN; SELECT pg_advisory_xact_lock(7306086164063183906);"));
}

// At most 256 idle statements are kept, one per SQL text. A second copy of the same text, or one
// past the cap, stays with the Statement, which finalizes it.
void Database::putBack(Statement& st) {
    constexpr qsizetype kKept = 256;
    if (m_idle.size() >= kKept || m_idle.contains(st.m_sql))
        return; // the statement's own end finalizes it
    // The handle is rewound and its bindings cleared so the next prepare of this text starts
    // clean. Nulling st.m_stmt hands ownership to the pool.
    sqlite3_reset(st.m_stmt);
    sqlite3_clear_bindings(st.m_stmt);
    m_idle.insert(st.m_sql, st.m_stmt);
    st.m_stmt = nullptr;
}

bool Database::inTransaction() const {
    if (m_server) {
        const PGTransactionStatusType t = PQtransactionStatus(m_server);
        // An active command or a failed but unfinished transaction both count as being inside one.
        return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
    }
    // Autocommit is off only between BEGIN and its end.
    return sqlite3_get_autocommit(m_handle) == 0;
}

bool Database::busy() const {
    if (m_server)
        // A serialization failure, a deadlock, or a lock not granted within lock_timeout.
        return m_serverState == "40001" || m_serverState == "40P01" || m_serverState == "55P03";
    // Extended codes are reduced to their primary code. For example, 517 & 0xff is 5, SQLITE_BUSY,
    // so every busy variant counts.
    const int code = sqlite3_errcode(m_handle) & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

Result<std::unique_ptr<Database>> Database::open(const QString& path, const QByteArray& key, OpenMode mode) {
    const QFileInfo info(path);
    // ExistingOnly needs a regular file, and CreateNew refuses any existing path; both checks come
    // before the engine touches the path.
    if (mode == OpenMode::ExistingOnly && !info.isFile())
        return Error{QStringLiteral("No database file at %1.").arg(path)};
    if (mode == OpenMode::CreateNew && info.exists())
        return Error{QStringLiteral("%1 already exists; it is left as it is.").arg(path)};
    if (key.isEmpty())
        return Error{QStringLiteral("The database password is empty.")};

    sqlite3* handle = nullptr;
    // FULLMUTEX opens the connection in serialized mode, so SQLite locks it around each call.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (mode == OpenMode::CreateNew)
        flags |= SQLITE_OPEN_CREATE;
    // SQLite may hand back a handle even when opening fails, so it is closed on that path too.
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        QString why =
            handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(handle);
        return Error{QStringLiteral("Cannot open %1: %2").arg(path, why)};
    }
    // The key is applied before any page is read.
    rc = sqlite3_key(handle, key.constData(), static_cast<int>(key.size()));
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(handle);
        return Error{QStringLiteral("Cannot key the database %1.").arg(path)};
    }
    // From here the Database owns the handle, so the early returns below close it through its
    // destructor.
    std::unique_ptr<Database> db(new Database(handle, path));
    db->m_address = HouseAddress{path, key, {}};
    // Registers paise() so SQL can compare and sum stored amounts with the same parsing as Money.
    if (sqlite3_create_function_v2(handle, "paise", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &storedAmountInPaise, nullptr, nullptr, nullptr) != SQLITE_OK)
        return Error{QStringLiteral("Cannot prepare the database %1: %2").arg(path, db->lastEngineError())};
    // Set before the first read: another connection's commit at that moment is waited
    // for, not taken for a file that cannot be read.
    sqlite3_busy_timeout(handle, 5000);
    // A wrong key or a file that is no database shows only at the first read.
    Result<QString> probe = db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    // An error here means a wrong key or a file that is not a database; the probe is the first
    // read.
    if (!probe.ok())
        return Error{QStringLiteral("Cannot read the database %1: %2").arg(path, probe.error())};
    // Every page read from disk is decrypted; keep the decrypted pages of a
    // large house in memory so that the board does not decrypt them again.
    // Only a speed-up: without it every read is the same, only slower.
    (void)db->execScript(QStringLiteral("PRAGMA cache_size = -131072; PRAGMA temp_store = MEMORY;"));
    return db;
}

Result<std::unique_ptr<Database>> Database::openServer(const AppConfig::Server& server) {
    // release() hands over the raw connection, which the Database then owns and finishes in its
    // destructor.
    auto connection = ServerConnection::open(server);
    if (!connection)
        return Error{connection.error()};
    std::unique_ptr<Database> db(new Database((*connection)->release(), ServerConnection::describe(server)));
    db->m_address.server = server;
    // PQsetClientEncoding returns 0 on success, and UTF-8 matches the toUtf8 and fromUtf8
    // conversions used throughout.
    if (PQsetClientEncoding(db->m_server, "UTF8") != 0)
        return Error{QStringLiteral("The house's server %1 cannot speak UTF-8.").arg(db->m_path)};
    // A write waits for another desk's as long as the file's engine would wait, then is told busy.
    if (Status s = db->execScript(QStringLiteral("SET lock_timeout = '5s'")); !s)
        return Error{s.error()};
    return db;
}

Result<std::unique_ptr<Database>> Database::open(const HouseAddress& address) {
    return address.onServer() ? openServer(address.server) : open(address.path, address.key);
}

Statement Database::prepare(const QString& sql) {
    if (m_server) {
        // The same SQL text always reuses the name it was first prepared under, so the server
        // parses it once per connection.
        if (const QByteArray name = m_prepared.value(sql); !name.isEmpty())
            return Statement(this, name, QString(), sql);
        const QByteArray text = sqldialect::forServer(sql).toUtf8();
        // Names are d1, d2 and so on, from the count of statements prepared so far. A prepare that
        // fails is not recorded, so its name is tried again next time.
        const QByteArray name = "d" + QByteArray::number(m_prepared.size() + 1);
        // A refused statement leaves a write under way usable, as in the file.
        const bool inWrite = inTransaction();
        // A failed statement inside a server transaction would abort the whole transaction.
        // Rolling back to this savepoint undoes only the failed prepare.
        if (inWrite)
            PQclear(PQexec(m_server, "SAVEPOINT dorudi_prepare"));
        // A parameter whose type the server cannot infer (one never read, or only tested for NULL)
        // is taken as text, as the file takes any value; the server names one at a time.
        std::vector<Oid> types;
        QString error;
        // Each pass retries with one more parameter typed as text. For example, the primary
        // message "could not determine data type of parameter $2" with SQLSTATE 42P18 gives types
        // {0, 25}, and type 0 leaves the server to infer.
        for (;;) {
            PGresult* made =
                PQprepare(m_server, name.constData(), text.constData(), static_cast<int>(types.size()),
                          types.empty() ? nullptr : types.data());
            if (PQresultStatus(made) == PGRES_COMMAND_OK) {
                PQclear(made);
                error.clear();
                break;
            }
            error = serverFailure(made);
            const char* why = PQresultErrorField(made, PG_DIAG_MESSAGE_PRIMARY);
            const QByteArray said = why ? QByteArray(why) : QByteArray();
            PQclear(made);
            // The savepoint is rolled back after every failure so the retry runs in a usable
            // transaction.
            if (inWrite)
                PQclear(PQexec(m_server, "ROLLBACK TO SAVEPOINT dorudi_prepare"));
            // "parameter $" is 11 characters, so mid(at + 11) starts at the digits.
            const qsizetype at = said.lastIndexOf("parameter $");
            const int number = at < 0 ? 0 : said.mid(at + 11).toInt();
            constexpr Oid kText = 25;
            // The loop stops on any other error, on a number outside 1 to 999, or when that
            // parameter is already text. This last case keeps a repeated complaint from looping
            // forever.
            if (m_serverState != "42P18" || number < 1 || number > 999 ||
                (static_cast<std::size_t>(number) <= types.size() && types[number - 1] == kText))
                break;
            types.resize(std::max(types.size(), static_cast<std::size_t>(number)), 0);
            types[static_cast<std::size_t>(number - 1)] = kText;
        }
        // Released whether the prepare succeeded or failed; a rollback to it leaves the savepoint
        // in place.
        if (inWrite)
            PQclear(PQexec(m_server, "RELEASE SAVEPOINT dorudi_prepare"));
        if (!error.isEmpty())
            return Statement(this, QByteArray(), error, sql);
        // The description gives the parameter count and the result columns that bind, columnCount
        // and columnName read later.
        PGresult* shape = PQdescribePrepared(m_server, name.constData());
        if (PQresultStatus(shape) != PGRES_COMMAND_OK) {
            error = serverFailure(shape);
            PQclear(shape);
            return Statement(this, QByteArray(), error, sql);
        }
        m_prepared.insert(sql, name);
        m_shapes.insert(name, shape);
        return Statement(this, name, QString(), sql);
    }
    // take removes the handle from the pool, so two live Statements never share one sqlite3_stmt.
    if (sqlite3_stmt* idle = m_idle.take(sql))
        return Statement(this, idle, QString(), sql);
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc =
        sqlite3_prepare_v2(m_handle, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr);
    QString error;
    if (rc != SQLITE_OK) {
        error = lastEngineError();
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    return Statement(this, stmt, error, sql);
}

// Prepares, binds in order and steps to the end; the outcome is the first error recorded.
Status Database::run(const QString& sql, std::initializer_list<SqlValue> values) {
    Statement st = prepare(sql);
    st.bindAll(values);
    return st.run();
}

Status Database::run(const QString& sql, const QList<SqlValue>& values) {
    Statement st = prepare(sql);
    int i = 1;
    for (const SqlValue& v : values)
        st.bind(i++, v);
    return st.run();
}

Status Database::execScript(const QString& sql) {
    if (m_server) {
        // The file's engine settings (cache, journal) mean nothing to a server.
        if (sql.trimmed().startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive))
            return {};
        PGresult* done = PQexec(m_server, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(done);
        Status out = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK
                         ? Status()
                         : Status::failure(serverFailure(done));
        PQclear(done);
        return out;
    }
    char* err = nullptr;
    // sqlite3_exec runs every statement in the text and allocates err itself, so err is freed with
    // sqlite3_free.
    const int rc = sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc == SQLITE_OK)
        return {};
    QString message = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(err);
    return Status::failure(plainWords(rc, message));
}

// Streams the rows of from into a server table with COPY. The columns of from are taken by
// position, 0 to n-1, in the order of columns.
Result<qint64> Database::copyRowsFrom(Statement& from, const QString& table, const QStringList& columns) {
    if (!m_server)
        return Error{QStringLiteral("Rows are copied in only on a server.")};
    // The names are the server's own (read from its catalogue), quoted all the same.
    QStringList names;
    // Each name is quoted and any quote inside it doubled, so a name with a quote cannot end the
    // identifier early.
    for (const QString& c : columns)
        names << QLatin1Char('"') + QString(c).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
                     QLatin1Char('"');
    const QString copy = QStringLiteral("COPY \"%1\" (%2) FROM STDIN")
                             .arg(QString(table).replace(QLatin1Char('"'), QLatin1String("\"\"")),
                                  names.join(QStringLiteral(", ")));
    PGresult* started = PQexec(m_server, copy.toUtf8().constData());
    if (PQresultStatus(started) != PGRES_COPY_IN) {
        const QString why = serverFailure(started);
        PQclear(started);
        return Error{why};
    }
    PQclear(started);
    qint64 rows = 0;
    QByteArray chunk;
    // Sends the buffered text and empties it; false means PQputCopyData could not queue the data.
    auto send = [&] {
        const bool sent = PQputCopyData(m_server, chunk.constData(), static_cast<int>(chunk.size())) == 1;
        chunk.clear();
        return sent;
    };
    bool sent = true;
    const int n = static_cast<int>(columns.size());
    // Rows are gathered into a chunk that is sent once it passes 1 << 20, or 1048576, bytes.
    while (sent && from.next()) {
        for (int c = 0; c < n; ++c) {
            if (c > 0)
                chunk += '\t';
            const QByteArrayView v = from.utf8(c);
            if (!v.data()) {
                // \N is the COPY text form of NULL.
                chunk += "\\N";
                continue;
            }
            // COPY's text form: a backslash, tab or line break inside a value is escaped.
            for (char ch : v) {
                switch (ch) {
                case '\\':
                    chunk += "\\\\";
                    break;
                case '\t':
                    chunk += "\\t";
                    break;
                case '\n':
                    chunk += "\\n";
                    break;
                case '\r':
                    chunk += "\\r";
                    break;
                default:
                    chunk += ch;
                }
            }
        }
        chunk += '\n';
        ++rows;
        if (chunk.size() > (1 << 20))
            sent = send();
    }
    if (sent && !chunk.isEmpty())
        sent = send();
    // A message passed to PQputCopyEnd makes the server abort the COPY; null ends it normally.
    const QString stopped = !from.ok() ? from.error() : sent ? QString() : QStringLiteral("the stream broke");
    PQputCopyEnd(m_server, stopped.isEmpty() ? nullptr : stopped.toUtf8().constData());
    Result<qint64> out = rows;
    // Every result is drained so the connection is free again. The first failure is kept, and the
    // source's own error is preferred so it names the cause.
    while (PGresult* end = PQgetResult(m_server)) {
        if (PQresultStatus(end) != PGRES_COMMAND_OK && out)
            out = Error{stopped.isEmpty() ? serverFailure(end) : stopped};
        PQclear(end);
    }
    return out;
}

// Gives the first column of the first row as text, and the error "No row." when the statement
// succeeds without rows.
Result<QString> Database::scalar(const QString& sql, std::initializer_list<SqlValue> values) {
    Statement st = prepare(sql);
    st.bindAll(values);
    Result<QString> value = st.next()
                                ? Result<QString>(st.text(0))
                                : Result<QString>(Error{st.ok() ? QStringLiteral("No row.") : st.error()});
    return value;
}

std::int64_t Database::lastInsertRowId() const {
    if (m_server) {
        // Each table's row id is numbered from its own sequence: the one drawn last is the row's.
        PGresult* last = PQexec(m_server, "SELECT lastval()");
        const std::int64_t id = PQresultStatus(last) == PGRES_TUPLES_OK && PQntuples(last) == 1
                                    ? std::atoll(PQgetvalue(last, 0, 0))
                                    : 0;
        PQclear(last);
        return id;
    }
    return sqlite3_last_insert_rowid(m_handle);
}

// The server count comes from runOnServer and changes only on INSERT, UPDATE or DELETE.
int Database::changes() const { return m_server ? m_serverChanges : sqlite3_changes(m_handle); }

// Gives -1 when the version cannot be read, for example a server without the SchemaVersion row.
int Database::userVersion() {
    Result<QString> v = scalar(m_server ? QStringLiteral("SELECT Version FROM SchemaVersion WHERE Id = 1")
                                        : QStringLiteral("PRAGMA user_version"));
    return v.ok() ? v->toInt() : -1;
}

Status Database::setUserVersion(int version) {
    if (m_server)
        return run(QStringLiteral("UPDATE SchemaVersion SET Version = ?1 WHERE Id = 1"), {version});
    // PRAGMA takes no bound parameters; the value is our own integer.
    return execScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// Copies the open file into a new file under the given key, using SQLite's online backup.
Status Database::copyTo(const QString& path, const QByteArray& key) {
    if (m_server)
        return Status::failure(
            QStringLiteral("The house on the server %1 is not a file to copy.").arg(m_path));
    if (key.isEmpty())
        return Status::failure(QStringLiteral("The database password is empty."));
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    auto fail = [&](const QString& why) {
        sqlite3_close_v2(target);
        return Status::failure(QStringLiteral("Cannot copy the database into %1: %2").arg(path, why));
    };
    if (rc != SQLITE_OK)
        return fail(target ? QString::fromUtf8(sqlite3_errmsg(target))
                           : QString::fromUtf8(sqlite3_errstr(rc)));
    // Keyed before the first page is written, or the copy would come out in the clear.
    if (sqlite3_key(target, key.constData(), static_cast<int>(key.size())) != SQLITE_OK)
        return fail(QStringLiteral("the copy cannot be keyed"));
    sqlite3_backup* copy = sqlite3_backup_init(target, "main", m_handle, "main");
    if (!copy)
        return fail(QString::fromUtf8(sqlite3_errmsg(target)));
    // Small steps let writers in between; a write by another connection starts the copy over.
    int waits = 0;
    // Each step copies 1024 pages. A busy or locked step waits 20 ms, up to 500 waits, about 10
    // seconds in all; the loop ends at SQLITE_DONE, any other error, or the last wait.
    do {
        rc = sqlite3_backup_step(copy, 1024);
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++waits < 500)
            sqlite3_sleep(20);
    } while (rc == SQLITE_OK || ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waits < 500));
    // finish runs on every path to free the backup, and the last step's code decides the outcome.
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE)
        return fail(QString::fromUtf8(sqlite3_errstr(rc)));
    // A failing close can mean the last pages never reached the copy, so it is reported.
    if (sqlite3_close_v2(target) != SQLITE_OK)
        return Status::failure(QStringLiteral("Cannot finish the copy %1.").arg(path));
    return {};
}

bool Database::writeAheadLogged() {
    if (m_server)
        return false;
    // A server has no journal mode, hence false there.
    Result<QString> mode = scalar(QStringLiteral("PRAGMA journal_mode"));
    return mode && mode->compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
}

// Hands back the file's encrypted bytes as they lie on disk, into memory supplied by place for the
// size asked.
Status Database::readFileBytes(const std::function<std::uint8_t*(std::size_t)>& place) {
    auto fail = [this](const QString& why) {
        return Status::failure(QStringLiteral("Cannot copy the database %1: %2").arg(m_path, why));
    };
    if (m_server)
        return fail(QStringLiteral("the house is on a server, not in a file"));
    if (inTransaction())
        return fail(QStringLiteral("a write of this connection is under way"));
    if (writeAheadLogged())
        return fail(QStringLiteral("the file keeps a write-ahead log"));
    // The first read takes the shared lock; inside the transaction it is held until the
    // end, and a writer cannot write the file while any reader holds it.
    if (Status s = execScript(QStringLiteral("BEGIN")); !s)
        return fail(s.error());
    // End commits on every return below, releasing the shared lock the reads took.
    struct End {
        sqlite3* handle;
        ~End() { sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr); }
    } end{m_handle};
    Result<QString> pages = scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (pages)
        pages = scalar(QStringLiteral("PRAGMA page_count"));
    Result<QString> pageSize = pages ? scalar(QStringLiteral("PRAGMA page_size")) : pages;
    if (!pages || !pageSize)
        return fail(pages ? pageSize.error() : pages.error());
    // For example, 1000 pages of 4096 bytes give 4096000 bytes wanted.
    const std::int64_t wanted = pages->toLongLong() * pageSize->toLongLong();

    // The connection's own handle on the file: another descriptor opened and closed in
    // this process would drop every lock the process holds on the file.
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(m_handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return fail(QStringLiteral("the file cannot be reached"));
    sqlite3_int64 size = 0;
    // A file longer than its pages is allowed, and only the counted pages are copied.
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK || wanted <= 0 || size < wanted)
        return fail(QStringLiteral("the file is shorter than its pages"));
    std::uint8_t* out = place(static_cast<std::size_t>(wanted));
    if (!out)
        return fail(QStringLiteral("no memory for the copy"));
    // The file is read in steps of 8 << 20, or 8388608, bytes because xRead takes an int length.
    constexpr std::int64_t kStep = std::int64_t{8} << 20;
    for (std::int64_t at = 0; at < wanted; at += kStep) {
        const int n = static_cast<int>(std::min(kStep, wanted - at));
        if (file->pMethods->xRead(file, out + at, n, at) != SQLITE_OK)
            return fail(QStringLiteral("the file cannot be read"));
    }
    // A file in the clear opens with no key at all: never let one out as the house's copy.
    static constexpr char kPlainHeader[] = "SQLite format 3";
    // sizeof includes the terminating zero, so all 16 bytes of the plain header are compared.
    if (std::memcmp(out, kPlainHeader, sizeof kPlainHeader) == 0)
        return fail(QStringLiteral("the file is not encrypted"));
    return {};
}

Status Database::checkIntegrity() {
    if (m_server)
        return {}; // the server keeps its own pages whole
    // integrity_check yields the single row "ok" when the file is whole, and otherwise one row per
    // problem.
    Statement st = prepare(QStringLiteral("PRAGMA integrity_check"));
    QStringList problems;
    while (st.next()) {
        const QString line = st.text(0);
        if (line != QLatin1String("ok"))
            problems << line;
    }
    if (!st.ok())
        return Status::failure(st.error());
    if (!problems.isEmpty())
        return Status::failure(problems.mid(0, 3).join(QStringLiteral("; ")));
    return {};
}

QString Database::lastEngineError() const {
    // The server's last message is the one serverFailure kept.
    if (m_server)
        return m_serverError;
    return plainWords(sqlite3_errcode(m_handle), QString::fromUtf8(sqlite3_errmsg(m_handle)));
}

QString Database::plainWords(int code, const QString& engineText) const {
    // The operator can act on "which folder, and why"; the engine's own words name neither.
    const QString folder = QDir::toNativeSeparators(QFileInfo(m_path).absolutePath());
    // Extended codes map to their primary code, so SQLITE_IOERR_WRITE, for one, reads as a disk
    // error.
    switch (code & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return QStringLiteral("The house's files cannot be written: %1").arg(folder);
    case SQLITE_FULL:
        return QStringLiteral("The disk that holds the house's files is full: %1").arg(folder);
    case SQLITE_IOERR:
        return QStringLiteral("The house's files cannot be read or written (disk error): %1").arg(folder);
    default:
        return engineText;
    }
}

} // namespace dorudi
