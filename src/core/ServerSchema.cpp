/*
 * Makes a PostgreSQL database ready to hold the house, then copies a house file's rows into it.
 * compatibilityScript defines server functions and a nocase collation that imitate what the
 * house's statements use in SQLite. makeHouse runs that script with schema::serverScript in one
 * transaction, but only on an empty database; for one already made under the same house name it
 * reports AlreadyThere. copyHouse reads the tables and columns from the server's catalogue, copies
 * every table the file also has in rowid order inside one server transaction, and moves serial
 * sequences past the copied rows. It commits only when the row counts and money totals of both
 * sides agree.
 */
#include "core/ServerSchema.h"

#include "core/Database.h"
#include "core/Schema.h"

namespace dorudi::serverschema {

// Can be run again: the collation is made only when missing, and every function is CREATE OR
// REPLACE.
QString compatibilityScript() {
    // Worked cases: date('2024-01-31', '+1 month') sets the month to February, keeps day 31 and
    // carries it on to '2024-03-02'; date('2024-01-15', '-1 month') gives mo = -1, so y drops by
    // floor(-1/12) = -1 to 2023 and mo becomes 12. julianday('2000-01-01') is 0 + 2451544.5.
    // paise(' -12.345x') reads 12 rupees and 34 paise, and the third decimal 5 rounds up to -1235;
    // paise('7.5') is 750. dorudi_greatest gives NULL when any argument is NULL, which
    // PostgreSQL's greatest does not.
    return QStringLiteral(R"sql(
DO $$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_collation WHERE collname = 'nocase') THEN
    -- Case-blind and accent-aware: ICU's second strength. Comparison and sorting only.
    CREATE COLLATION nocase (provider = icu, locale = 'und-u-ks-level2', deterministic = false);
  END IF;
END $$;

-- The parts of a text SQLite takes as a date: "YYYY-MM-DD", then perhaps " HH:MM[:SS[.fff]]"
-- (or with a T). NULL for anything else, blanks before it included. A day up to 31 is taken in
-- any month: a modifier carries it on into the next month, as SQLite does.
CREATE OR REPLACE FUNCTION dorudi_day_parts(t text) RETURNS int[] LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE m text[];
BEGIN
  m := regexp_match(t, '^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)?$');
  IF m IS NULL OR m[2]::int NOT BETWEEN 1 AND 12 OR m[3]::int NOT BETWEEN 1 AND 31 THEN
    RETURN NULL;
  END IF;
  RETURN ARRAY[m[1]::int, m[2]::int, m[3]::int,
               COALESCE(m[4]::int, 0) * 3600 + COALESCE(m[5]::int, 0) * 60 + COALESCE(m[6]::int, 0)];
END $f$;

-- SQLite's date(), with the modifiers the house's statements use.
CREATE OR REPLACE FUNCTION date(t text, VARIADIC modifiers text[] DEFAULT '{}') RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
  p int[] := dorudi_day_parts(t);
  y int; mo int; dd int; n int; d date; modifier text; m text[];
BEGIN
  IF p IS NULL THEN RETURN NULL; END IF;
  y := p[1]; mo := p[2]; dd := p[3];
  -- Without a modifier the date is given back as written, 30 February included.
  IF cardinality(modifiers) = 0 THEN
    RETURN to_char(y, 'FM0000') || '-' || to_char(mo, 'FM00') || '-' || to_char(dd, 'FM00');
  END IF;
  FOREACH modifier IN ARRAY modifiers LOOP
    modifier := lower(trim(modifier));
    IF modifier = 'start of month' THEN
      dd := 1;
    ELSIF modifier = 'start of year' THEN
      mo := 1; dd := 1;
    ELSE
      m := regexp_match(modifier, '^([+-]?\d+)\s+(day|days|month|months|year|years)$');
      IF m IS NULL THEN RETURN NULL; END IF;
      n := m[1]::int;
      IF m[2] LIKE 'day%' THEN
        d := make_date(y, mo, 1) + (dd - 1) + n;
        y := extract(year FROM d); mo := extract(month FROM d); dd := extract(day FROM d);
      ELSE
        -- Months move the month alone; the day stays, and carries on past a shorter month's end.
        IF m[2] LIKE 'year%' THEN n := n * 12; END IF;
        mo := mo - 1 + n;
        y := y + floor(mo / 12.0)::int;
        mo := mo - 12 * floor(mo / 12.0)::int + 1;
        d := make_date(y, mo, 1) + (dd - 1);
        y := extract(year FROM d); mo := extract(month FROM d); dd := extract(day FROM d);
      END IF;
    END IF;
  END LOOP;
  RETURN to_char(make_date(y, mo, 1) + (dd - 1), 'YYYY-MM-DD');
END $f$;

-- SQLite's julianday(): the day number, with the time of day as its fraction.
CREATE OR REPLACE FUNCTION julianday(t text) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$
  SELECT (make_date(p[1], p[2], 1) + (p[3] - 1) - DATE '2000-01-01') + 2451544.5 + p[4] / 86400.0
  FROM (SELECT dorudi_day_parts(t) AS p) AS parts
$f$;

-- A stored amount in paise, read as the program reads it: blanks, a sign, the rupees (no more
-- digits once past a trillion), up to two decimals (a third rounds), whatever follows ignored;
-- nothing readable is 0.
CREATE OR REPLACE FUNCTION paise(t text) RETURNS bigint LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
  n int; i int := 1; c text; negative boolean := false; seen boolean := false;
  -- The blanks the program trims: ASCII's and Unicode's spaces and separators.
  blanks text := chr(32) || chr(9) || chr(10) || chr(11) || chr(12) || chr(13) || chr(133) || chr(160) ||
                 chr(5760) || chr(8192) || chr(8193) || chr(8194) || chr(8195) || chr(8196) || chr(8197) ||
                 chr(8198) || chr(8199) || chr(8200) || chr(8201) || chr(8202) || chr(8232) || chr(8233) ||
                 chr(8239) || chr(8287) || chr(12288);
  whole bigint := 0; fraction int := 0; digits int := 0; following int := 0;
BEGIN
  IF t IS NULL THEN RETURN 0; END IF;
  -- Most stored amounts are plain: read at once.
  IF t ~ '^[0-9]{1,12}$' THEN RETURN t::bigint * 100; END IF;
  n := length(t);
  WHILE i <= n AND strpos(blanks, substr(t, i, 1)) > 0 LOOP i := i + 1; END LOOP;
  IF i <= n AND substr(t, i, 1) IN ('-', '+') THEN
    negative := substr(t, i, 1) = '-';
    i := i + 1;
  END IF;
  WHILE i <= n LOOP
    c := substr(t, i, 1);
    EXIT WHEN ascii(c) NOT BETWEEN 48 AND 57;
    whole := whole * 10 + ascii(c) - 48;
    seen := true;
    i := i + 1;
    EXIT WHEN whole > 1000000000000;
  END LOOP;
  IF i <= n AND substr(t, i, 1) = '.' THEN
    i := i + 1;
    WHILE i <= n AND ascii(substr(t, i, 1)) BETWEEN 48 AND 57 LOOP
      IF digits < 2 THEN
        fraction := fraction * 10 + ascii(substr(t, i, 1)) - 48;
      ELSIF digits = 2 THEN
        following := ascii(substr(t, i, 1)) - 48;
      END IF;
      digits := digits + 1;
      seen := true;
      i := i + 1;
    END LOOP;
    IF digits = 1 THEN fraction := fraction * 10; END IF;
    IF digits > 2 AND following >= 5 THEN fraction := fraction + 1; END IF;
  END IF;
  IF NOT seen THEN RETURN 0; END IF;
  RETURN CASE WHEN negative THEN -(whole * 100 + fraction) ELSE whole * 100 + fraction END;
END $f$;

-- The file's CAST(x AS INTEGER): toward zero for a number; for a text, its leading whole
-- number after blanks and a sign, 0 when there is none.
CREATE OR REPLACE FUNCTION dorudi_integer(x double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$
  SELECT trunc(x)::bigint
$f$;
CREATE OR REPLACE FUNCTION dorudi_integer(x text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$
  SELECT CASE WHEN x IS NULL THEN NULL
              ELSE COALESCE((regexp_match(x, '^\s*([+-]?\d{1,18})'))[1]::bigint, 0) END
$f$;

-- The file's typeof() of the values the house's columns hold.
CREATE OR REPLACE FUNCTION typeof(x bigint) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
  SELECT CASE WHEN x IS NULL THEN 'null' ELSE 'integer' END
$f$;
CREATE OR REPLACE FUNCTION typeof(x double precision) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
  SELECT CASE WHEN x IS NULL THEN 'null' ELSE 'real' END
$f$;
CREATE OR REPLACE FUNCTION typeof(x text) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
  SELECT CASE WHEN x IS NULL THEN 'null' ELSE 'text' END
$f$;

-- substr() with the whole numbers the house's expressions give (bigint on the server).
CREATE OR REPLACE FUNCTION substr(t text, s bigint, n bigint) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
  SELECT pg_catalog.substr(t, s::int, n::int)
$f$;
CREATE OR REPLACE FUNCTION substr(t text, s bigint) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
  SELECT pg_catalog.substr(t, s::int)
$f$;

-- The file's MAX and MIN of several values: NULL when any of them is.
CREATE OR REPLACE FUNCTION dorudi_greatest(VARIADIC v anyarray) RETURNS anyelement LANGUAGE sql IMMUTABLE AS $f$
  SELECT CASE WHEN array_position(v, NULL) IS NOT NULL THEN NULL ELSE (SELECT max(x) FROM unnest(v) AS x) END
$f$;
CREATE OR REPLACE FUNCTION dorudi_least(VARIADIC v anyarray) RETURNS anyelement LANGUAGE sql IMMUTABLE AS $f$
  SELECT CASE WHEN array_position(v, NULL) IS NOT NULL THEN NULL ELSE (SELECT min(x) FROM unnest(v) AS x) END
$f$;
)sql");
}

namespace {

// Collects the first column of every row as text. ok() is checked after the loop, so a step that
// fails partway gives the error and never a partial list.
Result<QStringList> column(Database& db, const QString& sql, std::initializer_list<SqlValue> values = {}) {
    Statement st = db.prepare(sql);
    st.bindAll(values);
    QStringList out;
    while (st.next())
        out << st.text(0);
    if (!st.ok())
        return Error{st.error()};
    return out;
}

// The house's tables on the server, with its columns in their order; the version table aside.
Result<QList<std::pair<QString, QStringList>>> serverTables(Database& server) {
    // The tables come back ordered by name, so copyHouse copies them alphabetically and not in the
    // schema's usual order.
    Result<QStringList> tables =
        column(server, QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                      "current_schema() AND table_type = 'BASE TABLE' AND table_name <> "
                                      "'schemaversion' ORDER BY table_name"));
    if (!tables)
        return Error{tables.error()};
    QList<std::pair<QString, QStringList>> out;
    for (const QString& t : *tables) {
        // ?1 is bound to the table name, so the name is never spliced into this query.
        Result<QStringList> columns =
            column(server,
                   QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                                  "current_schema() AND table_name = ?1 ORDER BY ordinal_position"),
                   {t});
        if (!columns)
            return Error{columns.error()};
        out.append({t, *columns});
    }
    return out;
}

} // namespace

Result<Made> makeHouse(Database& server, const QString& houseName) {
    Result<QStringList> found =
        column(server, QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                      "current_schema() ORDER BY table_name"));
    if (!found)
        return Error{found.error()};
    // A schemaversion table marks a house this code already made. The house's name is PGDetails'
    // smallest PGName, trimmed, or '' when PGDetails has no rows, and it is compared with
    // houseName without regard to letter case.
    if (found->contains(QLatin1String("schemaversion"))) {
        Result<QString> there =
            server.scalar(QStringLiteral("SELECT trim(COALESCE(MIN(PGName), '')) FROM PGDetails"));
        if (!there)
            return Error{there.error()};
        if (there->compare(houseName, Qt::CaseInsensitive) == 0)
            return Made::AlreadyThere;
        return Error{QStringLiteral("The server's database already holds another house (\"%1\"); "
                                    "nothing was changed.")
                         .arg(*there)};
    }
    // Any other table, of any kind and without schemaversion, refuses the whole step, and nothing
    // is written.
    if (!found->isEmpty())
        return Error{
            QStringLiteral("The server's database is not empty (it holds %1): the house is made only in "
                           "an empty one; nothing was changed.")
                .arg(found->join(QStringLiteral(", ")))};
    // Everything or nothing: the server's definitions are part of its transactions.
    if (Status s = server.execScript(QStringLiteral("BEGIN;\n") + compatibilityScript() +
                                     schema::serverScript() + QStringLiteral("COMMIT;\n"));
        !s) {
        (void)server.execScript(QStringLiteral("ROLLBACK")); // the refusal above is what counts
        return Error{s.error()};
    }
    // Created is reported only after COMMIT has succeeded.
    return Made::Created;
}

Result<Copied> copyHouse(Database& file, Database& server) {
    Result<QList<std::pair<QString, QStringList>>> tables = serverTables(server);
    if (!tables)
        return Error{tables.error()};
    // Everything written below stays in this server transaction until tx.commit at the very end.
    Transaction tx(server);
    if (!tx.ok())
        return Error{tx.error()};
    for (const auto& [table, columns] : *tables) {
        // The names come from the server's catalogue, so quoting them finds them exactly. A single
        // row in any table refuses the copy.
        Result<QString> there = server.scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
        if (!there)
            return Error{there.error()};
        if (there->toLongLong() != 0)
            return Error{QStringLiteral("The server's house already holds rows (%1 in %2): a house is copied "
                                        "only into an empty one; nothing was changed.")
                             .arg(*there, table)};
    }
    // The file read as one picture: a desk's save meanwhile waits, never half copied.
    if (Status s = file.execScript(QStringLiteral("BEGIN")); !s)
        return Error{s.error()};
    // Ends the file's read transaction on every way out of copyHouse, error returns included.
    struct EndRead {
        Database& file;
        ~EndRead() { (void)file.execScript(QStringLiteral("COMMIT")); } // it only read
    } endRead{file};
    Copied copied;
    // The file's table names are folded to lower case to match the server's catalogue names, which
    // serverTables gives unquoted and therefore lower case.
    const Result<QStringList> fileTables =
        column(file, QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'table'"));
    if (!fileTables)
        return Error{fileTables.error()};
    for (const auto& [table, columns] : *tables) {
        if (!fileTables->contains(table))
            continue; // a table of a later version than the file's: it starts empty
        // The names come from the server's catalogue, and are the house's own.
        Statement rows = file.prepare(QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid")
                                          .arg(columns.join(QStringLiteral(", ")), table));
        if (!rows.ok())
            return Error{rows.error()};
        // n is the number of rows copyRowsFrom reports written, checked against both counts below.
        Result<qint64> n = server.copyRowsFrom(rows, table, columns);
        if (!n)
            return Error{QStringLiteral("The table %1 could not be copied: %2").arg(table, n.error())};
        copied.rows.insert(table, *n);
        Result<QString> count = file.scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
        Result<QString> there = server.scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
        // The file's count, the server's count and n must all agree. A failed count also ends up
        // here, with its error text shown in place of the number.
        if (!count || !there || count->toLongLong() != there->toLongLong() || *n != count->toLongLong())
            return Error{QStringLiteral("The table %1 did not arrive whole (%2 rows in the file, %3 on the "
                                        "server); nothing was changed.")
                             .arg(table, count ? *count : count.error(), there ? *there : there.error())};
        // Rows added later are numbered after the copied ones.
        for (const QString& c : columns) {
            // The query names a sequence only for a serial or identity column; any other column
            // gives nothing and is passed over. Example: MAX 120 gives setval(seq, 121, false), so
            // the next row gets 121; an empty table starts at 1.
            Result<QString> identity =
                server.scalar(QStringLiteral("SELECT pg_get_serial_sequence(?1, ?2)"), {table, c});
            if (identity && !identity->isEmpty())
                if (Status s = server.run(
                        QStringLiteral(
                            "SELECT setval(?1, COALESCE((SELECT MAX(%1) FROM \"%2\"), 0) + 1, false)")
                            .arg(c, table),
                        {*identity});
                    !s)
                    return Error{s.error()};
        }
    }
    // The money on both sides, summed as the program reads an amount.
    auto sums = [](Database& db, Copied& into) -> Status {
        // The same statements run on the file and on the server, so each side sums through its own
        // paise() and its own tables.
        Result<QString> rent =
            db.scalar(QStringLiteral("SELECT COALESCE(SUM(paise(Rent)), 0) FROM RepaymentSchedule"));
        Result<QString> paid =
            db.scalar(QStringLiteral("SELECT COALESCE(SUM(paise(Amount)), 0) FROM Reciepts"));
        if (!rent || !paid)
            return Status::failure(rent ? paid.error() : rent.error());
        into.schedulePaise = rent->toLongLong();
        into.receiptPaise = paid->toLongLong();
        return {};
    };
    Copied inFile;
    if (Status s = sums(file, inFile); !s)
        return Error{s.error()};
    if (Status s = sums(server, copied); !s)
        return Error{s.error()};
    // Both totals must match to the paisa, or the transaction is left without a commit.
    if (inFile.schedulePaise != copied.schedulePaise || inFile.receiptPaise != copied.receiptPaise)
        return Error{
            QStringLiteral("The money did not arrive whole (schedule %1 / %2 paise, receipts %3 / %4 "
                           "paise); nothing was changed.")
                .arg(inFile.schedulePaise)
                .arg(copied.schedulePaise)
                .arg(inFile.receiptPaise)
                .arg(copied.receiptPaise)};
    // Reached only once every table's counts and both money totals have matched.
    if (Status s = tx.commit(); !s)
        return Error{s.error()};
    // copied holds the rows per table and the server's sums, which equal the file's.
    return copied;
}

} // namespace dorudi::serverschema
