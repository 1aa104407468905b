#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace dorudi {
class Database;

// Current tenancies ("&Live") or finished ones ("Close&d").
enum class RecordState { Live, Closed };

// A result list: column headers and rows of texts as the list shows them.
// The cells of all rows share one buffer: a house's receipts run to hundreds of
// thousands of rows, and one string object per cell would cost several times more.
class ReportTable {
public:
    ReportTable() = default;
    explicit ReportTable(QStringList headers) : m_headers(std::move(headers)) {}

    const QStringList& headers() const { return m_headers; }
    int columnCount() const { return static_cast<int>(m_headers.size()); }
    qsizetype rowCount() const {
        return columnCount() ? static_cast<qsizetype>(m_ends.size()) / columnCount() : 0;
    }
    QStringView cell(qsizetype row, int column) const;
    QStringList row(qsizetype row) const;

    // Adds a row; missing cells are empty, extra ones are dropped.
    void appendRow(const QStringList& cells);
    // Adds one cell to the row being written, from UTF-8 text; a row is complete after
    // columnCount() cells.
    void appendCell(QByteArrayView utf8);
    void appendCell(QStringView text);
    // Shows the rows in this order (indexes of the rows as appended); rows appended later
    // are not expected.
    void setRowOrder(std::vector<qsizetype> order);
    void reserve(qsizetype rows);

    // The first failure met while filling; the rows read before it stay.
    QString error;

private:
    QStringList m_headers;
    QString m_text;
    std::vector<qsizetype> m_ends;  // end of each cell in m_text, row by row
    std::vector<qsizetype> m_order; // shown row -> appended row; empty: as appended
};

namespace reports {

// The fields of "Search In" and the kinds of "Fast Search", in list order.
const QStringList& searchFields();
const QStringList& reportKinds();

// The column headers of each result layout, exact.
const QStringList& tenantHeaders();
const QStringList& receiptSearchHeaders();
const QStringList& receiptReportHeaders();
const QStringList& birthdayHeaders();
const QStringList& settlementHeaders();
const QStringList& bedHeaders();
const QStringList& duesHeaders();

// The stored tenant state and Yes/No flag of a record state.
QString tenantState(RecordState state);
QString flag(RecordState state);

// "%text%" for a LIKE ... ESCAPE '\' test: the operator's %, _ and \ match as typed.
QString containsPattern(const QString& text);

// The search of one "Search In" field (empty: every tenant of the state, the text unused).
// An unknown field gives an empty table with the error set.
ReportTable search(Database& db, const QString& field, const QString& text, RecordState state);

// The beds in room order as "room" + "bed letter" (101 A): the list "Due" walks.
QStringList bedLabels(Database& db);

// One "Fast Search" report. `from`/`to` is the range (both days included) of the kinds
// that use one; "Due" walks `beds` and sums up to the end of today's month; "Bday" is today's.
ReportTable report(Database& db, const QString& kind, RecordState state, const QDate& from, const QDate& to,
                   const QDate& today, const QStringList& beds);

// The last day the dues report counts, which the screen shows in its To field.
QDate duesWindowEnd(const QDate& today);

} // namespace reports
} // namespace dorudi
