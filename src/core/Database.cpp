#include "core/Database.h"

#include "core/Money.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace dorudi {

SqlValue::SqlValue(const QDate& d) {
    if (d.isValid())
        m_v = d.toString(Qt::ISODate);
}

namespace {
// paise(text): a stored amount read as the program reads it; NULL is 0.
void storedAmountInPaise(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int size = sqlite3_value_bytes(argv[0]);
    sqlite3_result_int64(ctx, text ? Money::fromUtf8(text, size).paise() : 0);
}
} // namespace

// ---------------------------------------------------------------- Statement

Statement::Statement(Database* db, sqlite3_stmt* stmt, QString error, QString sql)
    : m_db(db), m_stmt(stmt), m_error(std::move(error)), m_sql(std::move(sql)) {}

Statement::Statement(Statement&& o) noexcept
    : m_db(o.m_db), m_stmt(o.m_stmt), m_error(std::move(o.m_error)), m_sql(std::move(o.m_sql)),
      m_columns(std::move(o.m_columns)) {
    o.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        if (m_db && m_stmt)
            m_db->putBack(*this);
        sqlite3_finalize(m_stmt);
        m_db = o.m_db;
        m_stmt = o.m_stmt;
        m_error = std::move(o.m_error);
        m_sql = std::move(o.m_sql);
        m_columns = std::move(o.m_columns);
        o.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    if (m_db && m_stmt)
        m_db->putBack(*this);
    sqlite3_finalize(m_stmt);
}

void Statement::fail(int rc) {
    if (m_error.isEmpty())
        m_error = m_db ? m_db->lastEngineError() : QString::fromUtf8(sqlite3_errstr(rc));
}

Statement& Statement::bind(int index, const SqlValue& value) {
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

Statement& Statement::bindAll(std::initializer_list<SqlValue> values) {
    int i = 1;
    for (const SqlValue& v : values)
        bind(i++, v);
    return *this;
}

bool Statement::next() {
    if (!m_stmt || !ok())
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail(rc);
    return false;
}

Status Statement::run() {
    while (next()) {
    }
    return ok() ? Status() : Status::failure(m_error);
}

void Statement::reset() {
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

int Statement::columnCount() const { return m_stmt ? sqlite3_column_count(m_stmt) : 0; }

QString Statement::columnName(int i) const {
    return m_stmt ? QString::fromUtf8(sqlite3_column_name(m_stmt, i)) : QString();
}

void Statement::buildColumnIndex() const {
    if (!m_columns.isEmpty() || !m_stmt)
        return;
    const int n = sqlite3_column_count(m_stmt);
    for (int i = 0; i < n; ++i)
        m_columns.insert(columnName(i).toLower(), i);
}

int Statement::columnIndex(QStringView name) const {
    buildColumnIndex();
    return m_columns.value(name.toString().toLower(), -1);
}

bool Statement::isNull(QStringView name) const {
    const int i = columnIndex(name);
    return i < 0 || sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
}

QString Statement::text(int column) const {
    if (!m_stmt || column < 0)
        return {};
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? QString::fromUtf8(p, n) : QString();
}

QString Statement::text(QStringView name) const { return text(columnIndex(name)); }

std::int64_t Statement::integer(QStringView name) const { return integer(columnIndex(name)); }

std::int64_t Statement::integer(int column) const {
    return !m_stmt || column < 0 ? 0 : sqlite3_column_int64(m_stmt, column);
}

QDate Statement::date(QStringView name) const { return date(columnIndex(name)); }

QDate Statement::date(int column) const {
    // Read by hand: a board reads tens of thousands of dates on every load.
    const QByteArrayView t = utf8(column);
    auto digits = [&](qsizetype from, qsizetype n) {
        int v = 0;
        for (qsizetype i = from; i < from + n; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    if (t.size() < 10 || t[4] != '-' || t[7] != '-')
        return {};
    const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    if (year < 0 || month < 0 || day < 0)
        return {};
    return QDate(year, month, day); // invalid when the day does not exist
}

QByteArrayView Statement::utf8(int column) const {
    if (!m_stmt || column < 0)
        return {};
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return p ? QByteArrayView(p, sqlite3_column_bytes(m_stmt, column)) : QByteArrayView();
}

QByteArray Statement::blob(QStringView name) const {
    const int i = columnIndex(name);
    if (i < 0)
        return {};
    const void* p = sqlite3_column_blob(m_stmt, i);
    const int n = sqlite3_column_bytes(m_stmt, i);
    return p ? QByteArray(static_cast<const char*>(p), n) : QByteArray();
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db) : m_db(db) { m_started = db.run(QStringLiteral("BEGIN IMMEDIATE")); }

Transaction::~Transaction() {
    if (m_started.ok() && !m_done)
        if (Status s = m_db.run(QStringLiteral("ROLLBACK")); !s)
            qWarning("A transaction could not be rolled back: %s", qPrintable(s.error()));
}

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

Database::~Database() {
    for (sqlite3_stmt* st : std::as_const(m_idle))
        sqlite3_finalize(st);
    sqlite3_close_v2(m_handle);
}

void Database::putBack(Statement& st) {
    constexpr qsizetype kKept = 256;
    if (m_idle.size() >= kKept || m_idle.contains(st.m_sql))
        return; // the statement's own end finalizes it
    sqlite3_reset(st.m_stmt);
    sqlite3_clear_bindings(st.m_stmt);
    m_idle.insert(st.m_sql, st.m_stmt);
    st.m_stmt = nullptr;
}

bool Database::inTransaction() const { return sqlite3_get_autocommit(m_handle) == 0; }

bool Database::busy() const {
    const int code = sqlite3_errcode(m_handle) & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

Result<std::unique_ptr<Database>> Database::open(const QString& path, const QByteArray& key, OpenMode mode) {
    const QFileInfo info(path);
    if (mode == OpenMode::ExistingOnly && !info.isFile())
        return Error{QStringLiteral("No database file at %1.").arg(path)};
    if (mode == OpenMode::CreateNew && info.exists())
        return Error{QStringLiteral("%1 already exists; it is left as it is.").arg(path)};
    if (key.isEmpty())
        return Error{QStringLiteral("The database password is empty.")};

    sqlite3* handle = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (mode == OpenMode::CreateNew)
        flags |= SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        QString why =
            handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(handle);
        return Error{QStringLiteral("Cannot open %1: %2").arg(path, why)};
    }
    rc = sqlite3_key(handle, key.constData(), static_cast<int>(key.size()));
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(handle);
        return Error{QStringLiteral("Cannot key the database %1.").arg(path)};
    }
    std::unique_ptr<Database> db(new Database(handle, path));
    if (sqlite3_create_function_v2(handle, "paise", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &storedAmountInPaise, nullptr, nullptr, nullptr) != SQLITE_OK)
        return Error{QStringLiteral("Cannot prepare the database %1: %2").arg(path, db->lastEngineError())};
    // Set before the first read: another connection's commit at that moment is waited
    // for, not taken for a file that cannot be read.
    sqlite3_busy_timeout(handle, 5000);
    // A wrong key or a file that is no database shows only at the first read.
    Result<QString> probe = db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (!probe.ok())
        return Error{QStringLiteral("Cannot read the database %1: %2").arg(path, probe.error())};
    // Every page read from disk is decrypted; keep the decrypted pages of a
    // large house in memory so that the board does not decrypt them again.
    // Only a speed-up: without it every read is the same, only slower.
    (void)db->execScript(QStringLiteral("PRAGMA cache_size = -131072; PRAGMA temp_store = MEMORY;"));
    return db;
}

Statement Database::prepare(const QString& sql) {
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
    char* err = nullptr;
    const int rc = sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc == SQLITE_OK)
        return {};
    QString message = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(err);
    return Status::failure(plainWords(rc, message));
}

Result<QString> Database::scalar(const QString& sql, std::initializer_list<SqlValue> values) {
    Statement st = prepare(sql);
    st.bindAll(values);
    Result<QString> value = st.next()
                                ? Result<QString>(st.text(0))
                                : Result<QString>(Error{st.ok() ? QStringLiteral("No row.") : st.error()});
    return value;
}

std::int64_t Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_handle); }

int Database::changes() const { return sqlite3_changes(m_handle); }

int Database::userVersion() {
    Result<QString> v = scalar(QStringLiteral("PRAGMA user_version"));
    return v.ok() ? v->toInt() : -1;
}

Status Database::setUserVersion(int version) {
    // PRAGMA takes no bound parameters; the value is our own integer.
    return execScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

Status Database::copyTo(const QString& path, const QByteArray& key) {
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
    do {
        rc = sqlite3_backup_step(copy, 1024);
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++waits < 500)
            sqlite3_sleep(20);
    } while (rc == SQLITE_OK || ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waits < 500));
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE)
        return fail(QString::fromUtf8(sqlite3_errstr(rc)));
    if (sqlite3_close_v2(target) != SQLITE_OK)
        return Status::failure(QStringLiteral("Cannot finish the copy %1.").arg(path));
    return {};
}

bool Database::writeAheadLogged() {
    Result<QString> mode = scalar(QStringLiteral("PRAGMA journal_mode"));
    return mode && mode->compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
}

Status Database::readFileBytes(const std::function<std::uint8_t*(std::size_t)>& place) {
    auto fail = [this](const QString& why) {
        return Status::failure(QStringLiteral("Cannot copy the database %1: %2").arg(m_path, why));
    };
    if (inTransaction())
        return fail(QStringLiteral("a write of this connection is under way"));
    if (writeAheadLogged())
        return fail(QStringLiteral("the file keeps a write-ahead log"));
    // The first read takes the shared lock; inside the transaction it is held until the
    // end, and a writer cannot write the file while any reader holds it.
    if (Status s = execScript(QStringLiteral("BEGIN")); !s)
        return fail(s.error());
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
    const std::int64_t wanted = pages->toLongLong() * pageSize->toLongLong();

    // The connection's own handle on the file: another descriptor opened and closed in
    // this process would drop every lock the process holds on the file.
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(m_handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return fail(QStringLiteral("the file cannot be reached"));
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK || wanted <= 0 || size < wanted)
        return fail(QStringLiteral("the file is shorter than its pages"));
    std::uint8_t* out = place(static_cast<std::size_t>(wanted));
    if (!out)
        return fail(QStringLiteral("no memory for the copy"));
    constexpr std::int64_t kStep = std::int64_t{8} << 20;
    for (std::int64_t at = 0; at < wanted; at += kStep) {
        const int n = static_cast<int>(std::min(kStep, wanted - at));
        if (file->pMethods->xRead(file, out + at, n, at) != SQLITE_OK)
            return fail(QStringLiteral("the file cannot be read"));
    }
    // A file in the clear opens with no key at all: never let one out as the house's copy.
    static constexpr char kPlainHeader[] = "SQLite format 3";
    if (std::memcmp(out, kPlainHeader, sizeof kPlainHeader) == 0)
        return fail(QStringLiteral("the file is not encrypted"));
    return {};
}

Status Database::checkIntegrity() {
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
    return plainWords(sqlite3_errcode(m_handle), QString::fromUtf8(sqlite3_errmsg(m_handle)));
}

QString Database::plainWords(int code, const QString& engineText) const {
    // The operator can act on "which folder, and why"; the engine's own words name neither.
    const QString folder = QDir::toNativeSeparators(QFileInfo(m_path).absolutePath());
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
