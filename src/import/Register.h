#pragma once

#include "core/Money.h"
#include "core/Result.h"
#include "import/Sheet.h"
#include "tenants/Admission.h"
#include "tenants/RentSchedule.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace dorudi {
class Database;
struct SettingsCache;
class ReportTable;

// Bringing a house's existing register in: every row is checked first, and only a register
// without a problem is written, in one transaction, as admissions of the tenants it lists.
namespace importer {

enum class Column {
    Bed,
    Name,
    Mobile,
    Email,
    BirthDate,
    Joining,
    Rent,
    Deposit,
    PaidUpTo,
    OpeningDue,
    FormNo,
    Sex,
    Nationality,
    WhatsApp,
    Tele,
    Address,
    City,
    State,
    Pin,
    BookedBy,
    Reference,
    RefMobile,
    Remarks,
    ParentName,
    Relationship,
    ParentMobile,
    ParentEmail,
    ParentAddress,
    ParentCity,
    ParentState,
    ParentPin,
    Guardian,
    GuardianRelation,
    GuardianMobile,
    GuardianEmail,
    GuardianAddress,
    GuardianCity,
    GuardianState,
    GuardianPin,
    Count
};

// The template's headers, in its order; the five a row must fill come first.
QStringList templateHeaders();
QString header(Column column);
// The column a header names, ignoring case, blanks and signs and taking a few common
// other names ("Room No", "DOJ", "Security Deposit"); nothing for an unknown header.
std::optional<Column> columnFor(const QString& header);

// A problem of the file (row 0) or of one cell, in words.
struct Problem {
    int row = 0;     // the sheet's row number as a spreadsheet shows it; 0: the file
    int column = -1; // the sheet's column index; -1: the row or the file
    QString header;  // the column's header as the file writes it
    QString message;
    QString text() const; // "Row 5, Mobile: ..."
};

struct PlannedRoom {
    QString room;
    int bedsBefore = 0; // 0: a new room
    int bedsAfter = 0;
};

struct PlannedTenant {
    int row = 0;
    TenantForm form;
    Money dueToDate;              // the schedule's instalments up to the end of this month
    Money paidAdvance;            // the imported advance receipt (the deposit), 0 for none
    Money paidRent;               // the imported rent receipt, 0 for none
    QString balanceNote;          // "paid up to Mar-2026", "opening due 2000 left open", or empty
    QList<ScheduleRow> laterRent; // months paid up to beyond the drafted schedule, added to it
    Money openingDue() const { return dueToDate - paidAdvance - paidRent; }
};

// What the import would do, and every problem found.
struct Plan {
    QString fileName;
    int headerRow = 0;       // the sheet's row number of the headers
    QStringList headers;     // the header row as written
    QList<int> columnOf;     // Column -> the sheet's column index, -1 when absent
    QList<QStringList> rows; // the data rows as read, with their numbers in rowNumbers
    QList<int> rowNumbers;
    QList<PlannedRoom> rooms;
    QList<PlannedTenant> tenants;
    QList<Problem> problems;
    QStringList notices; // said, but no reason to stop: unknown columns, bookings cleared

    bool ok() const { return problems.isEmpty() && !tenants.isEmpty(); }
    int newBeds() const;
    // The report the screen and the command line show: what will be created, then each problem.
    QStringList report() const;
};

// Checks the sheet against the house as it is now. Reads only.
Plan check(Database& db, const Sheet& sheet, const QString& fileName, const SettingsCache& settings,
           const QDate& today);
Result<Plan> checkFile(Database& db, const QString& path, const SettingsCache& settings, const QDate& today);

struct Outcome {
    int rooms = 0, beds = 0, tenants = 0, receipts = 0;
    QString text() const;
};

// Writes what `checked` planned, in one transaction: the sheet is checked again inside it
// and nothing is written unless the house still gives the same plan. `progress` gets 0..100.
Result<Outcome> write(Database& db, const Sheet& sheet, const Plan& checked, const SettingsCache& settings,
                      const QDate& today, const std::function<void(int)>& progress = {});

// The template: the headers and one example row.
ReportTable templateTable();
// The current tenants in the template's columns, in bed order: exported and imported
// again into an empty house it gives the same tenants.
ReportTable currentTenants(Database& db, const QDate& today);
// A workbook of `table` written by the reports' export (title "Tenant register").
Result<QString> writeWorkbook(const ReportTable& table, const QString& path);

} // namespace importer
} // namespace dorudi
