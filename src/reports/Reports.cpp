/*
 * Builds the search and report lists as ReportTable values. A table holds its headers, all cell
 * text packed into one QString with a cumulative end offset per cell, and an optional display
 * order of rows. Most reports go through run, which prepares one query, binds its values and lets
 * fill append each result row, rewriting ISO dates in marked columns as dd-MMM-yyyy. Collection,
 * Settlement and Due have their own builders: collection sorts in memory and sets a row order,
 * settlements filters by a text date parsed in C++, and dues turns per-bed sums from the account
 * code into rows. A failed read leaves its message in the table's error field, next to any rows
 * read before it.
 */
#include "reports/Reports.h"

#include "core/Database.h"
#include "core/HouseSettings.h"
#include "core/Money.h"
#include "payments/Account.h"

#include <QLocale>

#include <algorithm>
#include <numeric>

namespace dorudi {

// Cells are stored row by row, and each cell ends at m_ends[row * columns + column] in m_text,
// beginning where the previous one ends. With 3 columns, cell (1, 2) is index 5 and spans
// m_ends[4] to m_ends[5]. A row order first maps the shown row to the stored one; out-of-range
// positions give an empty view.
QStringView ReportTable::cell(qsizetype row, int column) const {
    if (!m_order.empty() && row >= 0 && row < static_cast<qsizetype>(m_order.size()))
        row = m_order[static_cast<size_t>(row)];
    const qsizetype i = row * columnCount() + column;
    if (row < 0 || column < 0 || column >= columnCount() || i >= static_cast<qsizetype>(m_ends.size()))
        return {};
    const qsizetype begin = i == 0 ? 0 : m_ends[static_cast<size_t>(i - 1)];
    return QStringView(m_text).mid(begin, m_ends[static_cast<size_t>(i)] - begin);
}

// Returns copies, because the views point into m_text, which a later append may reallocate.
QStringList ReportTable::row(qsizetype row) const {
    QStringList out;
    for (int c = 0; c < columnCount(); ++c)
        out << cell(row, c).toString();
    return out;
}

// Missing trailing cells get an end equal to the previous one, so they are empty. Cells past
// columnCount are dropped, so each row keeps the column count.
void ReportTable::appendRow(const QStringList& cells) {
    for (int c = 0; c < columnCount(); ++c) {
        if (c < cells.size())
            m_text += cells[c];
        m_ends.push_back(m_text.size());
    }
}

// Bytes below 0x80 are ASCII, for which Latin-1 widening gives the same text as UTF-8 decoding.
void ReportTable::appendCell(QByteArrayView utf8) {
    // Most of a house's text is ASCII: widened in place, without a string made per cell.
    bool ascii = true;
    for (char c : utf8)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        m_text.append(QLatin1StringView(utf8.data(), utf8.size()));
    else
        m_text.append(QString::fromUtf8(utf8));
    // Each cell adds exactly one end offset, and cell() assumes columnCount of them per row.
    m_ends.push_back(m_text.size());
}

void ReportTable::appendCell(QStringView text) {
    m_text.append(text);
    m_ends.push_back(m_text.size());
}

// order[i] is the stored row shown at position i; an empty vector means stored order.
void ReportTable::setRowOrder(std::vector<qsizetype> order) { m_order = std::move(order); }

// Only a hint: it reserves an end offset per cell and 12 characters per cell, and appends still
// grow past it.
void ReportTable::reserve(qsizetype rows) {
    m_ends.reserve(static_cast<size_t>(rows * columnCount()));
    m_text.reserve(rows * columnCount() * 12); // a short cell's worth each: grown later if need be
}

namespace reports {

namespace {

QStringList words(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* w : list)
        out << QString::fromLatin1(w);
    return out;
}

// A stored ISO date as the lists show dates (dd-MMM-yyyy); anything else as stored.
// Written out by hand: long lists show tens of thousands of dates.
void appendShownDate(ReportTable& table, QByteArrayView stored) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    auto digit = [&](qsizetype i) { return stored.size() > i && stored[i] >= '0' && stored[i] <= '9'; };
    // The first ten bytes must read dddd-dd-dd, followed by nothing, 'T' or a space, so date-times
    // pass too and their time part is dropped.
    const bool iso = digit(0) && digit(1) && digit(2) && digit(3) && stored.size() >= 10 &&
                     stored[4] == '-' && digit(5) && digit(6) && stored[7] == '-' && digit(8) && digit(9) &&
                     (stored.size() == 10 || stored[10] == 'T' || stored[10] == ' ');
    const int month = iso ? (stored[5] - '0') * 10 + (stored[6] - '0') : 0;
    const int day = iso ? (stored[8] - '0') * 10 + (stored[9] - '0') : 0;
    // Month 00 or 13, or day 00 or 32, keeps the stored text unchanged.
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        table.appendCell(stored);
        return;
    }
    // The 11 bytes are day digits, '-', the month's three letters, '-' and the four year digits.
    // Month digits 03 pick kMonths[2], "Mar".
    char out[11];
    out[0] = stored[8];
    out[1] = stored[9];
    out[2] = '-';
    std::copy_n(kMonths[month - 1], 3, out + 3);
    out[6] = '-';
    std::copy_n(stored.data(), 4, out + 7);
    table.appendCell(QByteArrayView(out, 11));
}

// Reads the listed columns of the statement's current row into the table; `dates` marks the
// columns shown as dates. Cells the statement lacks are empty.
void appendCells(const Statement& st, ReportTable& table, const QList<bool>& dates) {
    // Reads only as many columns as both sides have. Table columns beyond the statement's count
    // get empty cells, so the row stays whole.
    const int n = std::min(st.columnCount(), table.columnCount());
    for (int c = 0; c < n; ++c) {
        if (c < dates.size() && dates[c])
            appendShownDate(table, st.utf8(c));
        else
            table.appendCell(st.utf8(c));
    }
    for (int c = n; c < table.columnCount(); ++c)
        table.appendCell(QStringView());
}

// Stops at the first failed step; rows read before it stay in the table and the error is set.
void fill(Statement& st, ReportTable& table, const QList<bool>& dates) {
    while (st.next())
        appendCells(st, table, dates);
    if (!st.ok())
        table.error = st.error();
}

// Each column list follows its headers' order: cell c goes under header c, and the date flags
// index the same positions.
const QString kTenantColumns = QStringLiteral(
    "FormNo, RoomNo, StudentName, DOJ, DOB, EmailID, Mobile, MedicalInsurance, Reference, BookedBy");
// Flags past the list's end count as false, so only DOJ and DOB (positions 3 and 4) are shown as
// dates.
const QList<bool> kTenantDates{false, false, false, true, true};
const QString kReceiptColumns =
    QStringLiteral("SerialNo, PaymentDate, RecievedFrom, MobileNo, RoomNo, Amount");
const QList<bool> kReceiptDates{false, true};
// MasterRoomNo and RoomNo are joined into one Room No cell.
const QString kBedColumns = QStringLiteral(
    "MasterRoomNo || RoomNo, StudentName, Mobile, Rent, Advance, LeavingOn, IntimatedOn, PreBooked, Amount, "
    "PreName, PReMobile, WillJoin");
// LeavingOn, IntimatedOn and WillJoin are the date columns.
const QList<bool> kBedDates{false, false, false, false, false, true, true, false, false, false, false, true};
const QString kSettlementColumns =
    QStringLiteral("RoomNo, StudentName, Mobile, Email, JoingDate, Intimatedon, LeavingOn, SecurityDeposite, "
                   "TotalRent, AmountPaid, "
                   "Deduction, Deduction1, FinalPayout, BankName, ChequeNo, ChequeDate, ChequeAmount");
// JoingDate, Intimatedon and LeavingOn are shown as dates; ChequeDate is stored as dd-MMM-yy text
// and is left as it is.
const QList<bool> kSettlementDates{false, false, false, false, true, true, true};

// Both days included, for ISO dates with or without a time: ?1 is the first day,
// ?2 the day after the last.
QString inRange(const QString& column) { return QStringLiteral("%1 >= ?1 AND %1 < ?2").arg(column); }

// The ISO date as the list shows it (dd-MMM-yyyy), so that "Jan" or "12-Jan" finds it too.
QString shownDateSql(const QString& column) {
    // substr(col, 9, 2) is the day. The month number picks three letters at offset (month − 1) × 3
    // + 1 of the month string, and substr(col, 1, 4) is the year. Month 03 gives offset 7, which
    // is "Mar".
    return QStringLiteral("(substr(%1, 9, 2) || '-' || substr('JanFebMarAprMayJunJulAugSepOctNovDec', "
                          "(CAST(substr(%1, 6, 2) AS INTEGER) - 1) * 3 + 1, 3) || '-' || substr(%1, 1, 4))")
        .arg(column);
}

// A failed prepare returns the headers with the error and no rows.
ReportTable run(Database& db, const QStringList& headers, const QString& sql,
                std::initializer_list<SqlValue> values, const QList<bool>& dates) {
    ReportTable table(headers);
    Statement st = db.prepare(sql);
    if (!st.ok()) {
        table.error = st.error();
        return table;
    }
    st.bindAll(values);
    fill(st, table, dates);
    return table;
}

// The settlement screen's "dd-MMM-yy" read quickly; other forms the settings' way.
QDate chequeDate(const QString& text) {
    static const QString kMonths = QStringLiteral("janfebmaraprmayjunjulaugsepoctnovdec");
    // Only the exact nine-character dd-MMM-yy form is parsed here. "mar" is found at index 6 of
    // the lowercase month string, and 6 % 3 == 0, so the month is 6 / 3 + 1 = 3; year 24 becomes
    // 2024. The multiple-of-3 check rejects matches that straddle two names, such as "anf". An
    // impossible day gives an invalid QDate, which settlements skips.
    if (text.size() == 9 && text[2] == u'-' && text[6] == u'-') {
        const int month =
            static_cast<int>(kMonths.indexOf(QStringView(text).mid(3, 3), 0, Qt::CaseInsensitive));
        bool dayOk = false, yearOk = false;
        const int day = QStringView(text).left(2).toInt(&dayOk),
                  year = QStringView(text).right(2).toInt(&yearOk);
        if (month >= 0 && month % 3 == 0 && dayOk && yearOk)
            return QDate(2000 + year, month / 3 + 1, day);
    }
    return settings::parseStoredDate(text);
}

// A date range's receipts in the payer's name order, letter case ignored as the engine's
// NOCASE does (A-Z only), then as stored. Sorted here: the engine's sort of a month's
// receipts took most of the report's time.
ReportTable collection(Database& db, const QString& fromDay, const QString& toDay) {
    // Receipts are read in storage order, with the cells and one sort key per row appended. An
    // index vector is then sorted instead of moving the cells.
    ReportTable table(receiptReportHeaders());
    Statement st = db.prepare(QStringLiteral("SELECT %1, rowid FROM Reciepts WHERE %2")
                                  .arg(kReceiptColumns, inRange(QStringLiteral("PaymentDate"))));
    if (!st.ok()) {
        table.error = st.error();
        return table;
    }
    st.bindAll({fromDay, toDay});
    // The count over the same range only sizes the reservations; a failed count reserves nothing.
    const auto count = db.scalar(
        QStringLiteral("SELECT count(*) FROM Reciepts WHERE %1").arg(inRange(QStringLiteral("PaymentDate"))),
        {fromDay, toDay});
    const qsizetype rows = count ? count->toLongLong() : 0;
    table.reserve(rows);
    struct Key {
        bool hasName; // NULL sorts first
        QByteArray folded;
        std::int64_t rowid;
    };
    // Positions in the SELECT: RecievedFrom is index 2, and rowid comes after the six receipt
    // columns at index 6. appendCells reads only the table's six columns, so rowid is never shown.
    const int cName = 2, cRowid = 6;
    std::vector<Key> keys;
    keys.reserve(static_cast<size_t>(rows));
    while (st.next()) {
        appendCells(st, table, kReceiptDates);
        const QByteArrayView name = st.utf8(cName);
        QByteArray folded(name.data(), name.size());
        // Only A-Z are lowered, byte by byte, so any other character compares by its UTF-8 bytes
        // as stored.
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + ('a' - 'A'));
        keys.push_back({name.data() != nullptr, std::move(folded), st.integer(cRowid)});
    }
    if (!st.ok())
        table.error = st.error();
    // Ties on the folded name fall back to rowid, so no two rows compare equal and the order is
    // repeatable.
    std::vector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        const Key& x = keys[static_cast<size_t>(a)];
        const Key& y = keys[static_cast<size_t>(b)];
        if (x.hasName != y.hasName)
            return !x.hasName;
        if (const int c = x.folded.compare(y.folded); c != 0)
            return c < 0;
        return x.rowid < y.rowid;
    });
    table.setRowOrder(std::move(order));
    return table;
}

ReportTable settlements(Database& db, const QDate& from, const QDate& to) {
    // The cheque date is stored as "dd-MMM-yy" text: read it as a date, never compare the text.
    ReportTable table(settlementHeaders());
    // Every settlement is read and filtered here, because comparing dd-MMM-yy text would not
    // follow time order.
    Statement st =
        db.prepare(QStringLiteral("SELECT %1 FROM Settelements ORDER BY RoomNo COLLATE NOCASE, rowid")
                       .arg(kSettlementColumns));
    // ChequeDate is the sixteenth column of kSettlementColumns, at index 15.
    const int cCheque = 15;
    while (st.next()) {
        const QDate d = chequeDate(st.text(cCheque));
        // An unreadable cheque date leaves the settlement out; both from and to are included.
        if (!d.isValid() || d < from || d > to)
            continue;
        appendCells(st, table, kSettlementDates);
    }
    if (!st.ok())
        table.error = st.error();
    return table;
}

// Gives one row per bed label, in the given order, whether or not the bed has dues. Lookups go
// through foldKey, so a label finds its entry under the account code's key.
ReportTable dues(Database& db, const QStringList& beds, RecordState state, const QDate& today) {
    ReportTable table(duesHeaders());
    const QHash<QString, BedDues> all = account::loadDues(db, today, flag(state));
    table.reserve(beds.size());
    // Beds missing from the hash use a default-constructed BedDues.
    const BedDues none;
    for (const QString& bed : beds) {
        const auto it = all.constFind(account::foldKey(bed));
        const BedDues& d = it == all.cend() ? none : *it;
        // A bed without schedule rows shows no tenant.
        table.appendCell(d.scheduled ? QStringView(d.scheduleBedKey) : QStringView());
        table.appendCell(d.scheduled ? QStringView(d.name) : QStringView());
        table.appendCell(d.scheduled ? QStringView(d.mobile) : QStringView());
        // Six cells per bed, matching duesHeaders; the balance is computed by BedDues.
        table.appendCell(d.due.toText());
        table.appendCell(d.received.toText());
        table.appendCell(d.balance().toText());
    }
    return table;
}

} // namespace

const QStringList& searchFields() {
    static const QStringList l = words({"AR No", "Booked By", "DOJ", "Email", "Form No", "Insurance",
                                        "Mobile", "Name", "Ref", "Room No", "RR No"});
    return l;
}

// This order is the order of the owner run's exports and of its attachments.
const QStringList& reportKinds() {
    static const QStringList l =
        words({"Bday", "Booked", "Collection", "DOJ", "Due", "How Many Bookings", "Intimation", "Leaving",
               "PreBooking Details", "Settlement", "Vacancy"});
    return l;
}

const QStringList& tenantHeaders() {
    static const QStringList l = words(
        {"Form No", "Room No", "Name", "DOJ", "DOB", "Email", "Mobile", "Insurance", "Ref", "Booked By"});
    return l;
}
const QStringList& receiptSearchHeaders() {
    static const QStringList l = words({"AR No", "Date", "Name", "Mobile ", "Room No", "Amount"});
    return l;
}
// Differs from the search headers only in the first column's label.
const QStringList& receiptReportHeaders() {
    static const QStringList l = words({"AR/RR No", "Date", "Name", "Mobile ", "Room No", "Amount"});
    return l;
}
const QStringList& birthdayHeaders() {
    static const QStringList l = words({"Name", "Mobile", "Date", "Wished by Me ?"});
    return l;
}
const QStringList& settlementHeaders() {
    static const QStringList l =
        words({"Room No", "Name", "Mobile ", "Email", "Joined On", "Intimated By", "Left By", "Deposit Paid",
               "Rent Due", "Amount Paid", "Deduction ", "Deduction ", "Final Payout", "Bank Name",
               "Cheque No", "Cheque Date", "Cheque Amount"});
    return l;
}
const QStringList& bedHeaders() {
    static const QStringList l =
        words({"Room No", "Name", "Mobile", "Rent", "Deposit", "Leaving On", "Intimated On", "Prebooked ",
               "Amount", "Name", "Mobile", "Joing From"});
    return l;
}
const QStringList& duesHeaders() {
    static const QStringList l = words({"Room No", "Name", "Mobile ", "Due Amount", "Recieved", "Balance"});
    return l;
}

// The TenantDetails Status text that search compares, ignoring case.
QString tenantState(RecordState state) {
    return state == RecordState::Live ? QStringLiteral("Active") : QStringLiteral("De-Activate");
}

// The Yes/No flag matched against Reciepts.Active, RoomGraph.Vacant and PreBooked, and passed to
// loadDues.
QString flag(RecordState state) {
    return state == RecordState::Live ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Puts a backslash before %, _ and backslash itself, to match ESCAPE '\\' in search, and wraps the
// text in %. For example, a_b becomes %a\_b%, so the text is found anywhere and its own wildcards
// match literally.
QString containsPattern(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    out += QLatin1Char('%');
    for (QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('%');
    return out;
}

ReportTable search(Database& db, const QString& field, const QString& text, RecordState state) {
    const QString tenantSelect =
        QStringLiteral("SELECT %1 FROM TenantDetails WHERE %2 Status = ?2 COLLATE NOCASE "
                       "ORDER BY StudentName COLLATE NOCASE, rowid");
    // With no field, %2 is empty and ?1 is bound but unused, so the list holds every tenant of
    // that status.
    if (field.isEmpty())
        return run(db, tenantHeaders(), tenantSelect.arg(kTenantColumns, QString()),
                   {QString(), tenantState(state)}, kTenantDates);

    // An empty text finds every value that is there; otherwise the text anywhere, case ignored.
    auto match = [&](const QString& column, bool isDate) {
        // Each fragment ends in AND because it is spliced in just before the status test.
        if (text.isEmpty())
            return QStringLiteral("COALESCE(%1, '') <> '' AND").arg(column);
        QString m = QStringLiteral("%1 LIKE ?1 ESCAPE '\\'").arg(column);
        // A DOJ search also matches the shown form, so typing Mar finds stored ISO dates in March.
        if (isDate)
            m = QStringLiteral("(%1 OR %2 LIKE ?1 ESCAPE '\\')").arg(m, shownDateSql(column));
        return m + QStringLiteral(" AND");
    };
    const QString pattern = containsPattern(text);

    // AR No and RR No both search the receipts' SerialNo.
    if (field == QLatin1String("AR No") || field == QLatin1String("RR No"))
        return run(db, receiptSearchHeaders(),
                   QStringLiteral("SELECT %1 FROM Reciepts WHERE %2 Active = ?2 COLLATE NOCASE "
                                  "ORDER BY SerialNo COLLATE NOCASE, rowid")
                       .arg(kReceiptColumns, match(QStringLiteral("SerialNo"), false)),
                   {pattern, flag(state)}, kReceiptDates);

    static const QHash<QString, QString> columns{
        {QStringLiteral("Booked By"), QStringLiteral("BookedBy")},
        {QStringLiteral("DOJ"), QStringLiteral("DOJ")},
        {QStringLiteral("Email"), QStringLiteral("EmailID")},
        {QStringLiteral("Form No"), QStringLiteral("FormNo")},
        {QStringLiteral("Insurance"), QStringLiteral("MedicalInsurance")},
        {QStringLiteral("Mobile"), QStringLiteral("Mobile")},
        {QStringLiteral("Name"), QStringLiteral("StudentName")},
        {QStringLiteral("Ref"), QStringLiteral("Reference")},
        {QStringLiteral("Room No"), QStringLiteral("RoomNo")},
    };
    const auto it = columns.constFind(field);
    // An unknown field returns the tenant headers with an error and runs no query.
    if (it == columns.constEnd()) {
        ReportTable none(tenantHeaders());
        none.error = QStringLiteral("There is no field \"%1\" to search in.").arg(field);
        return none;
    }
    return run(db, tenantHeaders(),
               tenantSelect.arg(kTenantColumns, match(*it, field == QLatin1String("DOJ"))),
               {pattern, tenantState(state)}, kTenantDates);
}

// Labels join MasterRoomNo and RoomNo the same way as the bed reports' Room No cell, in the same
// order.
QStringList bedLabels(Database& db) {
    QStringList beds;
    Statement st = db.prepare(
        QStringLiteral("SELECT MasterRoomNo, RoomNo FROM RoomGraph ORDER BY MasterRoomNo, RoomNo"));
    while (st.next())
        beds << st.text(0) + st.text(1);
    return beds;
}

QDate duesWindowEnd(const QDate& today) { return account::duesWindowEnd(today); }

ReportTable report(Database& db, const QString& kind, RecordState state, const QDate& from, const QDate& to,
                   const QDate& today, const QStringList& beds) {
    const QString k = kind;
    // toDay is the day after `to`, so inRange's < ?2 includes the whole last day. With `to` on the
    // 7th, ?2 is the 8th, and stored date-times on the 7th stay in.
    const QString fromDay = from.toString(Qt::ISODate), toDay = to.addDays(1).toString(Qt::ISODate);
    // Leaves %2 for the filter and %3 for the order.
    const QString bedSelect =
        QStringLiteral("SELECT %1 FROM RoomGraph WHERE %2 ORDER BY %3").arg(kBedColumns);
    const QString tenantRange = QStringLiteral("SELECT %1 FROM TenantDetails WHERE %2 ORDER BY %3")
                                    .arg(kTenantColumns, inRange(QStringLiteral("DOJ")));

    // Birthdays ignore from and to: they match today's month abbreviation and two-digit day
    // against BMonth and BDay.
    if (k == QLatin1String("Bday")) {
        const QLocale c = QLocale::c();
        return run(db, birthdayHeaders(),
                   QStringLiteral("SELECT BdayName, BdayMobile, BDay || BMonth, Wished FROM BDayDetails "
                                  "WHERE BMonth = ?1 COLLATE NOCASE AND BDay = ?2 COLLATE NOCASE "
                                  "ORDER BY BdayName COLLATE NOCASE, rowid"),
                   {c.toString(today, QStringLiteral("MMM")), c.toString(today, QStringLiteral("dd"))}, {});
    }
    if (k == QLatin1String("How Many Bookings"))
        return run(db, tenantHeaders(), tenantRange.arg(QStringLiteral("BookedBy COLLATE NOCASE, rowid")),
                   {fromDay, toDay}, kTenantDates);
    if (k == QLatin1String("DOJ"))
        return run(db, tenantHeaders(), tenantRange.arg(QStringLiteral("StudentName COLLATE NOCASE, rowid")),
                   {fromDay, toDay}, kTenantDates);
    if (k == QLatin1String("Settlement"))
        return settlements(db, from, to);
    if (k == QLatin1String("Collection"))
        return collection(db, fromDay, toDay);
    // Booked has no range and no state: it lists every bed that is not vacant.
    if (k == QLatin1String("Booked"))
        return run(db, bedHeaders(),
                   bedSelect.arg(QStringLiteral("Vacant = 'No' COLLATE NOCASE"),
                                 QStringLiteral("MasterRoomNo, RoomNo")),
                   {}, kBedDates);
    // Vacancy binds Yes for live records and No otherwise against Vacant.
    if (k == QLatin1String("Vacancy"))
        return run(db, bedHeaders(),
                   bedSelect.arg(QStringLiteral("Vacant = ?1 COLLATE NOCASE"),
                                 QStringLiteral("MasterRoomNo, RoomNo")),
                   {flag(state)}, kBedDates);
    if (k == QLatin1String("Intimation") || k == QLatin1String("Leaving")) {
        const QString column =
            k == QLatin1String("Intimation") ? QStringLiteral("IntimatedOn") : QStringLiteral("LeavingOn");
        return run(db, bedHeaders(),
                   bedSelect.arg(inRange(column), column + QStringLiteral(", MasterRoomNo, RoomNo")),
                   {fromDay, toDay}, kBedDates);
    }
    // PreBooked is bound as ?3, so ?1 and ?2 stay the range used by inRange.
    if (k == QLatin1String("PreBooking Details"))
        return run(db, bedHeaders(),
                   bedSelect.arg(QStringLiteral("PreBooked = ?3 COLLATE NOCASE AND ") +
                                     inRange(QStringLiteral("WillJoin")),
                                 QStringLiteral("WillJoin, MasterRoomNo, RoomNo")),
                   {fromDay, toDay, flag(state)}, kBedDates);
    if (k == QLatin1String("Due"))
        return dues(db, beds, state, today);

    // An unknown kind gives a table with no headers and an error, which PendingExport::write turns
    // into a failure naming the kind.
    ReportTable none;
    none.error = QStringLiteral("There is no report \"%1\".").arg(kind);
    return none;
}

} // namespace reports
} // namespace dorudi
