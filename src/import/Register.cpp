/*
 * Reads a tenant register from a spreadsheet, checks each row against the house's rooms, beds,
 * tenants and form numbers, and writes the rows as admissions with their receipts. check runs a
 * Checker that finds the header row, maps headers to columns through folded names and aliases,
 * loads the house from the database, and judges each row into a Plan of tenants, rooms, notices
 * and problems. write refuses a plan with problems, checks the sheet again inside a transaction
 * and compares the two reports, so a house changed in between stops the import. templateTable and
 * currentTenants build sheets in the same column order.
 */
#include "import/Register.h"

#include "core/BedKey.h"
#include "core/Database.h"
#include "core/HouseSettings.h"
#include "core/PhoneNumber.h"
#include "payments/Account.h"
#include "payments/Receipts.h"
#include "reports/Export.h"
#include "reports/Reports.h"
#include "rooms/Rooms.h"
#include "tenants/RentSchedule.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace dorudi::importer {
namespace {

struct ColumnSpec {
    Column column;
    const char* header;
    QStringList otherNames; // already folded: small letters and digits only
};

const QList<ColumnSpec>& specs() {
    auto names = [](std::initializer_list<const char*> list) {
        QStringList out;
        for (const char* n : list)
            out << QString::fromLatin1(n);
        return out;
    };
    // Listed in the order of Column: header() indexes this list by the column's value, and
    // templateHeaders writes the columns in this order.
    static const QList<ColumnSpec> all = {
        {Column::Bed, "Bed",
         names({"bedno", "bedkey", "roomno", "room", "roombed", "roomandbed", "roombedno"})},
        {Column::Name, "Name", names({"tenantname", "tenant", "studentname", "fullname", "nameoftenant"})},
        {Column::Mobile, "Mobile",
         names({"mobileno", "mobilenumber", "phone", "phoneno", "contactno", "cell", "cellno"})},
        {Column::Email, "E-mail", names({"emailid", "emailaddress", "mail", "mailid"})},
        {Column::BirthDate, "Date of Birth", names({"dob", "birthdate", "birthday", "dateofbirth"})},
        {Column::Joining, "Joining Date",
         names({"doj", "dateofjoining", "joinedon", "joiningon", "joined", "joining"})},
        {Column::Rent, "Monthly Rent", names({"rent", "rentpermonth", "monthlyrent", "rentamount"})},
        {Column::Deposit, "Deposit", names({"securitydeposit", "advance", "depositamount"})},
        {Column::PaidUpTo, "Paid Up To",
         names({"paiduptill", "rentpaidupto", "paidtill", "paiduntil", "paidupto"})},
        {Column::OpeningDue, "Opening Due",
         names({"openingbalance", "balance", "balancedue", "due", "dues", "amountdue"})},
        {Column::FormNo, "Form No", names({"formnumber", "form", "admissionno", "formno"})},
        {Column::Sex, "Sex", names({"gender"})},
        {Column::Nationality, "Nationality", {}},
        {Column::WhatsApp, "WhatsApp Mobile", names({"whatsapp", "whatsappno", "whatsappnumber"})},
        {Column::Tele, "Telephone", names({"tele", "tel", "telephoneno", "landline"})},
        {Column::Address, "Address", names({"permanentaddress", "peraddress", "homeaddress"})},
        {Column::City, "City", {}},
        {Column::State, "State", {}},
        {Column::Pin, "Pin", names({"pincode", "pinno", "postcode", "zip"})},
        {Column::BookedBy, "Booked By", {}},
        {Column::Reference, "Reference", names({"ref", "referredby"})},
        {Column::RefMobile, "Reference Mobile", names({"refmobile", "referencemobileno"})},
        {Column::Remarks, "Remarks", names({"remark", "notes", "note"})},
        {Column::ParentName, "Parent Name", names({"fathername", "parent", "familyname"})},
        {Column::Relationship, "Parent Relation", names({"relation", "relationship", "parentrelationship"})},
        {Column::ParentMobile, "Parent Mobile", names({"parentmobileno", "fathermobile", "parentphone"})},
        {Column::ParentEmail, "Parent E-mail", names({"parentemailid"})},
        {Column::ParentAddress, "Parent Address", {}},
        {Column::ParentCity, "Parent City", {}},
        {Column::ParentState, "Parent State", {}},
        {Column::ParentPin, "Parent Pin", names({"parentpincode"})},
        {Column::Guardian, "Guardian Name", names({"localguardian", "guardian"})},
        {Column::GuardianRelation, "Guardian Relation", names({"guardianrelationship"})},
        {Column::GuardianMobile, "Guardian Mobile", names({"guardianmobileno", "guardianphone"})},
        {Column::GuardianEmail, "Guardian E-mail", names({"guardianemailid"})},
        {Column::GuardianAddress, "Guardian Address", {}},
        {Column::GuardianCity, "Guardian City", {}},
        {Column::GuardianState, "Guardian State", {}},
        {Column::GuardianPin, "Guardian Pin", names({"guardianpincode"})},
    };
    return all;
}

// Small letters and digits only; "number" and "no" alike.
QString fold(const QString& header) {
    QString out;
    for (QChar c : header.toLower())
        if (c.isLetterOrNumber())
            out += c;
    // Dropping everything but letters and digits comes first, so "Mobile Number" and "Mobile No."
    // both fold to "mobileno", and "Phone-Number" folds to "phoneno".
    out.replace(QLatin1String("number"), QLatin1String("no"));
    return out;
}

const QLocale& c() {
    // The C locale reads English month names and plain digits whatever the system's language.
    static const QLocale locale = QLocale::c();
    return locale;
}

QString dayText(const QDate& d) { return c().toString(d, QStringLiteral("dd-MM-yyyy")); }
QString monthText(const QDate& d) { return c().toString(d, QStringLiteral("MMM-yyyy")); }

// Dates as a register writes them, day first: 15-03-2026, 15/3/2026, 15.03.2026,
// 15-Mar-2026, 15 March 2026, 2026-03-15; a workbook's serial day number.
QDate parseDate(const QString& text, const Sheet& sheet) {
    const QString t = text.simplified();
    bool number = false;
    const double serial = t.toDouble(&number);
    // A plain number is taken as the sheet's serial day number; a number with a minus sign gives
    // an invalid date.
    if (number)
        return t.contains(u'-') ? QDate() : sheet.serialDate(serial);
    // A date with its time of day, as some programs export a date cell: the day alone counts.
    static const QRegularExpression stamped(QStringLiteral("^([0-9]{4}-[0-9]{2}-[0-9]{2})[T ][0-9:.]+$"));
    // "2026-03-15T10:30:00" and "2026-03-15 00:00:00.000" both give 15 March 2026.
    if (const QRegularExpressionMatch m = stamped.match(t); m.hasMatch())
        return c().toDate(m.captured(1), QStringLiteral("yyyy-MM-dd"));
    // Formats are tried in order and the first valid date wins; with one-letter d and M, both
    // 5-3-2026 and 05-03-2026 read as 5 March 2026.
    for (const char* f : {"yyyy-MM-dd", "d-M-yyyy", "d/M/yyyy", "d.M.yyyy", "d-MMM-yyyy", "d MMM yyyy",
                          "d-MMMM-yyyy", "d MMMM yyyy", "d/MMM/yyyy"}) {
        const QDate d = c().toDate(t, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    return {};
}

// A month as a register writes "paid up to": Mar-2026, March 2026, 03-2026, 2026-03, or any date in it.
QDate parseMonth(const QString& text, const Sheet& sheet) {
    const QString t = text.simplified();
    for (const char* f :
         {"MMM-yyyy", "MMM yyyy", "MMMM yyyy", "MMMM-yyyy", "M-yyyy", "M/yyyy", "yyyy-MM", "MMM-yy"}) {
        QDate d = c().toDate(t, QString::fromLatin1(f));
        if (d.isValid()) {
            // A two-digit year from MMM-yy is read into the 1900s, so any year before 1950 is
            // moved a century on: Mar-26 becomes March 2026, while Mar-99 stays 1999.
            if (d.year() < 1950)
                d = d.addYears(100);
            // Every month comes back as its first day, so months compare directly with one
            // another.
            return QDate(d.year(), d.month(), 1);
        }
    }
    // Falling back to a full date makes 15-03-2026 mean March 2026.
    const QDate d = parseDate(t, sheet);
    return d.isValid() ? QDate(d.year(), d.month(), 1) : QDate();
}

// The first character outside the field's set; `anyLetter` lets in the letters of every script.
std::optional<QString> charactersProblem(const QString& text, const QString& allowed, const QString& what,
                                         bool anyLetter = false) {
    // Only the first character outside the set is reported; with anyLetter, letters of any script
    // pass, which lets a name checked against just blank and full stop hold letters.
    for (QChar ch : text)
        if (!allowed.contains(ch) && !(anyLetter && ch.isLetter()))
            return QStringLiteral("\"%1\" holds the character \"%2\": %3.").arg(text, QString(ch), what);
    return std::nullopt;
}

const QString kDigits = QStringLiteral("0123456789");

// What the sheet holds, the columns found, and the checks of every row.
class Checker {
public:
    Checker(Database& db, const Sheet& sheet, const SettingsCache& settings, const QDate& today)
        : m_db(db), m_sheet(sheet), m_settings(settings), m_today(today) {}

    Plan run(const QString& fileName);

private:
    // A bed as RoomGraph holds it: vacant unless its column says No, active unless it says
    // Deactivate.
    struct Bed {
        QString room;
        QString letter;
        bool vacant = true;
        bool active = true;
        bool preBooked = false;
        QString tenant, preName;
    };
    // beds is the number of RoomBasics rows of the room, or 0 for a room RoomBasics does not list.
    struct Room {
        QString room; // as stored
        int beds = 0;
    };

    bool findHeaders();
    void loadHouse();
    void checkRow(int index);
    QString cell(int index, Column col) const {
        // A missing column (index -1) reads as empty, and so does a row shorter than the column
        // index, through value().
        const int at = m_plan.columnOf[static_cast<int>(col)];
        return at < 0 ? QString() : m_plan.rows[index].value(at).trimmed();
    }
    void problem(int index, Column col, const QString& message) {
        // The problem carries the row's sheet number and column, with the template header when the
        // column is missing, and marks the current row failed so checkRow keeps it out of the
        // plan.
        const int at = m_plan.columnOf[static_cast<int>(col)];
        m_plan.problems.append(
            {m_plan.rowNumbers[index], at, at < 0 ? header(col) : m_plan.headers.value(at), message});
        m_rowFailed = true;
    }
    QString nextFormNumber();

    Database& m_db;
    const Sheet& m_sheet;
    const SettingsCache& m_settings;
    QDate m_today;
    Plan m_plan;
    bool m_rowFailed = false;

    QHash<QString, Bed> m_beds;        // exact bed key
    QHash<QString, Room> m_rooms;      // room folded to small letters
    QHash<QString, QString> m_tenants; // "name|mobile" folded -> bed of the active form
    QSet<QString> m_forms;             // every stored form number, folded
    // Filled as rows pass, so a clash names the earlier row of the sheet.
    QHash<QString, int> m_bedRows;     // bed key -> row of the sheet that takes it
    QHash<QString, int> m_tenantRows;
    QHash<QString, int> m_formRows;
    QSet<QString> m_givenForms;     // every form number the register gives, kept from the automatic ones
    QHash<QString, int> m_roomBeds; // room as written -> highest bed the sheet names (new or grown rooms)
    QStringList m_roomOrder;
    // The next number to try for a row with no form number, starting from the number the admission
    // form proposes.
    qint64 m_nextForm = 0;
};

bool Checker::findHeaders() {
    const int count = static_cast<int>(Column::Count);
    // The first row in which several headers are known is the header row: a title line or a
    // blank line above it, as the export writes, is passed over.
    for (int r = 0; r < std::min<qsizetype>(m_sheet.rows.size(), 20); ++r) {
        int known = 0;
        for (const QString& h : m_sheet.rows[r])
            if (columnFor(h))
                ++known;
        // At least three known headers are needed, so a title line that happens to match one or
        // two names is passed over.
        if (known < 3)
            continue;
        // headerRow is the 1-based number a spreadsheet shows, which is also the index of the
        // first row under the headers, where run starts reading.
        m_plan.headerRow = r + 1;
        m_plan.headers = m_sheet.rows[r];
        m_plan.columnOf = QList<int>(count, -1);
        for (int i = 0; i < m_plan.headers.size(); ++i) {
            const QString& h = m_plan.headers[i];
            if (h.trimmed().isEmpty())
                continue;
            const std::optional<Column> col = columnFor(h);
            if (!col) {
                m_plan.notices << QStringLiteral(
                                      "Column \"%1\" is not one this program knows; what it holds is not "
                                      "brought in.")
                                      .arg(h.trimmed());
                continue;
            }
            int& at = m_plan.columnOf[static_cast<int>(*col)];
            // A second column for the same field is a problem on the header row, and the first one
            // keeps the mapping.
            if (at >= 0) {
                m_plan.problems.append(
                    {m_plan.headerRow, i, h,
                     QStringLiteral("Columns \"%1\" and \"%2\" both give the %3: keep one of them.")
                         .arg(m_plan.headers[at].trimmed(), h.trimmed(), header(*col))});
                continue;
            }
            at = i;
        }
        // A missing required column is a problem, but the header row still counts as found.
        for (Column col : {Column::Bed, Column::Name, Column::Mobile, Column::Joining, Column::Rent})
            if (m_plan.columnOf[static_cast<int>(col)] < 0)
                m_plan.problems.append({m_plan.headerRow, -1, header(col),
                                        QStringLiteral("The column \"%1\" is missing: every tenant needs it.")
                                            .arg(header(col))});
        return true;
    }
    // Row 0 marks a problem of the whole sheet, shown without a row number.
    m_plan.problems.append(
        {0, -1, QString(),
         QStringLiteral("No header row was found: the first row should name the columns, at least "
                        "Bed, Name, Mobile, Joining Date and Monthly Rent.")});
    return false;
}

void Checker::loadHouse() {
    Statement beds = m_db.prepare(QStringLiteral(
        "SELECT MasterRoomNo, RoomNo, Vacant, Status, StudentName, PreBooked, PreName FROM RoomGraph"));
    while (beds.next()) {
        Bed b{beds.text(0),
              beds.text(1),
              beds.text(2) != QLatin1String("No"),
              beds.text(3) != QLatin1String("Deactivate"),
              beds.text(5) == QLatin1String("Yes"),
              beds.text(4),
              beds.text(6)};
        // Each RoomGraph row is one bed, keyed by room and letter; rooms are indexed by their
        // small-letter spelling, so "101a" finds "101A" and its stored spelling can be compared.
        m_beds.insert(BedKey::compose(b.room, b.letter), b);
        Room& room = m_rooms[b.room.toLower()];
        room.room = b.room;
    }
    Statement rooms =
        m_db.prepare(QStringLiteral("SELECT MasterRoomNo, count(*) FROM RoomBasics GROUP BY MasterRoomNo"));
    while (rooms.next()) {
        // These counts replace the zero the RoomGraph pass left, for every room RoomBasics lists.
        Room& room = m_rooms[rooms.text(0).toLower()];
        room.room = rooms.text(0);
        room.beds = static_cast<int>(rooms.integer(1));
    }
    Statement forms =
        m_db.prepare(QStringLiteral("SELECT FormNo, StudentName, Mobile, RoomNo, Status FROM TenantDetails"));
    while (forms.next()) {
        // Every stored form number is taken, whatever its status; only Active forms enter
        // m_tenants, keyed by small-letter name, a bar and the mobile as stored.
        m_forms.insert(forms.text(0).toLower());
        if (forms.text(4).compare(QLatin1String("Active"), Qt::CaseInsensitive) == 0)
            m_tenants.insert(forms.text(1).toLower() + u'|' + forms.text(2), forms.text(3));
    }
    m_nextForm = admission::proposeFormNumber(m_db, m_settings).toLongLong();
}

QString Checker::nextFormNumber() {
    for (;; ++m_nextForm) {
        // Numbers already stored, given by earlier rows, or named anywhere in the sheet are passed
        // over; the counter stops one past the number returned, so with 5 proposed, 5 stored and 6
        // named in the sheet, the call returns 7 (padded) and leaves 8 for the next.
        const QString n = admission::padFormNumber(QString::number(m_nextForm));
        if (!m_forms.contains(n.toLower()) && !m_formRows.contains(n.toLower()) &&
            !m_givenForms.contains(n.toLower())) {
            ++m_nextForm;
            return n;
        }
    }
}

Plan Checker::run(const QString& fileName) {
    m_plan.fileName = fileName;
    if (!findHeaders())
        return m_plan;
    // Reading starts just below the header row; wholly blank rows are dropped, and rowNumbers
    // keeps each kept row's 1-based sheet number for the messages.
    for (int r = m_plan.headerRow; r < m_sheet.rows.size(); ++r) {
        const QStringList& cells = m_sheet.rows[r];
        if (std::all_of(cells.begin(), cells.end(), [](const QString& s) { return s.trimmed().isEmpty(); }))
            continue;
        m_plan.rows << cells;
        m_plan.rowNumbers << r + 1;
    }
    // A register with headers but no tenant rows is a problem too.
    if (m_plan.rows.isEmpty()) {
        m_plan.problems.append(
            {0, -1, QString(), QStringLiteral("The register lists no tenant below its headers.")});
        return m_plan;
    }
    if (!m_plan.problems.isEmpty())
        return m_plan; // without its columns no row can be judged
    // The house is read only once the headers are sound.
    loadHouse();
    // Every form number the sheet names is gathered before any row is checked, so an automatic
    // number for an early row never takes one a later row gives.
    for (int i = 0; i < m_plan.rows.size(); ++i)
        if (const QString given = cell(i, Column::FormNo); !given.isEmpty())
            m_givenForms.insert(admission::padFormNumber(given).toLower());
    for (int i = 0; i < m_plan.rows.size(); ++i)
        checkRow(i);
    // Rooms are listed in the order rows first named them; bedsBefore is 0 for a room the house
    // does not have.
    for (const QString& room : m_roomOrder) {
        const Room existing = m_rooms.value(room.toLower());
        m_plan.rooms.append({room, existing.beds, m_roomBeds.value(room)});
    }
    // The rows that hold no problem are in the plan; a plan with problems is never written.
    return m_plan;
}

void Checker::checkRow(int i) {
    // Each problem() sets m_rowFailed, and the row joins the plan only if it is still false at the
    // end.
    m_rowFailed = false;
    PlannedTenant t;
    t.row = m_plan.rowNumbers[i];
    TenantForm& f = t.form;
    const QString rowText = QStringLiteral("row %1").arg(t.row);

    // Each empty required field is its own problem, and the checks below still run, so a row shows
    // all its problems at once.
    for (Column col : {Column::Bed, Column::Name, Column::Mobile, Column::Joining, Column::Rent})
        if (cell(i, col).isEmpty())
            problem(i, col, QStringLiteral("The %1 is required.").arg(header(col)));

    // The bed: the room number, a blank and the bed letter, as the board shows it.
    const QString bedText = cell(i, Column::Bed).simplified();
    QString room, letter;
    int bedNumber = 0; // the bed's place in its room, once the bed is known good
    if (!bedText.isEmpty()) {
        // The last character is the bed letter and the rest the room: "101 A", "101A", "101-A" and
        // "101/A" all give room 101 and bed A.
        const QChar last = bedText.back();
        room = bedText.left(bedText.size() - 1).trimmed();
        if (room.endsWith(u'-') || room.endsWith(u'/'))
            room = room.left(room.size() - 1).trimmed();
        // The letter's place in the alphabet with A as 1; toUpper lets b mean bed 2.
        const int n = last.toUpper().unicode() - 'A' + 1;
        // Only ASCII letters get past this test, so n lies in 1 to 26 below it.
        if (room.isEmpty() || !last.isLetter() || last.unicode() > 127) {
            problem(i, Column::Bed,
                    QStringLiteral("\"%1\" names no bed: write the room number, a blank and the bed "
                                   "letter, as the board shows it (101 A).")
                        .arg(bedText));
        } else if (n > BedKey::kMaxBeds) {
            problem(i, Column::Bed,
                    QStringLiteral("Bed letter %1 is past Y: a room has at most 25 beds, A to Y.")
                        .arg(last.toUpper()));
        } else if (room.size() > 10) {
            problem(i, Column::Bed,
                    QStringLiteral("The room number \"%1\" is longer than 10 characters.").arg(room));
        } else if (auto bad = charactersProblem(
                       room, rooms::kRoomNumberChars,
                       QStringLiteral("a room number holds letters, digits, blanks and | / ( ) [ ]"));
                   bad) {
            problem(i, Column::Bed, *bad);
        } else if (!rooms::isRoomNumber(room)) {
            problem(i, Column::Bed, QStringLiteral("\"%1\" is not a room number.").arg(room));
        } else {
            // The letter is rebuilt from its number, so the bed key is written the way BedKey
            // writes it whatever case was typed.
            letter = BedKey::letterFor(n);
            f.bedKey = BedKey::compose(room, letter);
            const auto known = m_rooms.constFind(room.toLower());
            // A room the house has must be written in its stored spelling: "101a" against a stored
            // "101A" is a problem that shows the right form.
            if (known != m_rooms.constEnd() && known->room != room) {
                problem(i, Column::Bed,
                        QStringLiteral("The house writes this room as %1: write %2 as the board shows it.")
                            .arg(known->room, BedKey::compose(known->room, letter)));
            } else if (const auto other = m_bedRows.constFind(f.bedKey); other != m_bedRows.constEnd()) {
                problem(i, Column::Bed,
                        QStringLiteral("Bed %1 is also given to the tenant of row %2.")
                            .arg(f.bedKey)
                            .arg(*other));
            } else if (const auto bed = m_beds.constFind(f.bedKey); bed != m_beds.constEnd()) {
                // A bed the house has must be vacant; an inactive bed is refused only within the
                // room's counted beds, so one beyond the count can be taken and the room grown.
                if (!bed->vacant)
                    problem(i, Column::Bed,
                            QStringLiteral("Bed %1 is taken by %2.").arg(f.bedKey, bed->tenant));
                else if (!bed->active && n <= m_rooms.value(room.toLower()).beds)
                    problem(i, Column::Bed,
                            QStringLiteral("Bed %1 is out of use (Room Details).").arg(f.bedKey));
            }
            // m_rowFailed here also covers the required-field problems above, so a row with an
            // empty name does not claim its bed.
            if (!m_rowFailed) {
                m_bedRows.insert(f.bedKey, t.row);
                bedNumber = n;
                const Bed bed = m_beds.value(f.bedKey);
                if (bed.preBooked)
                    m_plan.notices
                        << QStringLiteral(
                               "Row %1: bed %2 is pre-booked by %3; the admission clears the booking.")
                               .arg(t.row)
                               .arg(f.bedKey, bed.preName.trimmed());
            }
        }
    }

    // The name, in capitals as the form turns it.
    f.name = cell(i, Column::Name).simplified().toUpper();
    if (!f.name.isEmpty())
        if (auto bad = charactersProblem(f.name, QStringLiteral(" ."),
                                         QStringLiteral("a name holds letters, blanks and full stops"), true))
            problem(i, Column::Name, *bad);

    f.mobile = cell(i, Column::Mobile);
    if (!f.mobile.isEmpty())
        if (auto bad = phone::mobileProblem(f.mobile, QStringLiteral("mobile number")))
            problem(i, Column::Mobile, *bad);
    f.whatsapp = cell(i, Column::WhatsApp);
    if (f.whatsapp.isEmpty())
        f.whatsapp = f.mobile; // as the form copies it
    else if (auto bad = phone::mobileProblem(f.whatsapp, QStringLiteral("WhatsApp number")))
        problem(i, Column::WhatsApp, *bad);
    // The key is built as loadHouse builds it; a tenant already active in the house is reported
    // before a repeat within the sheet, and only the first row with the key is recorded.
    if (!f.name.isEmpty() && !f.mobile.isEmpty()) {
        const QString who = f.name.toLower() + u'|' + f.mobile;
        if (const auto bed = m_tenants.constFind(who); bed != m_tenants.constEnd())
            problem(i, Column::Name,
                    QStringLiteral("%1 (%2) is already a tenant of the house, on bed %3.")
                        .arg(f.name, f.mobile, *bed));
        else if (const auto other = m_tenantRows.constFind(who); other != m_tenantRows.constEnd())
            problem(
                i, Column::Name,
                QStringLiteral("%1 (%2) is also the tenant of row %3.").arg(f.name, f.mobile).arg(*other));
        else
            m_tenantRows.insert(who, t.row);
    }

    f.email = cell(i, Column::Email);
    if (!f.email.isEmpty() && !admission::emailLooksValid(f.email))
        problem(
            i, Column::Email,
            QStringLiteral("\"%1\" is not an e-mail address: it needs an @ and a full stop.").arg(f.email));

    // Dates: the form's own date is the day of the import.
    f.formDate = m_today;
    const QString joining = cell(i, Column::Joining);
    if (!joining.isEmpty()) {
        f.joining = parseDate(joining, m_sheet);
        // A joining date after today is refused; today itself passes.
        if (!f.joining.isValid())
            problem(i, Column::Joining,
                    QStringLiteral("\"%1\" is not a date: write it day first, as 15-03-2026.").arg(joining));
        else if (f.joining > m_today)
            problem(i, Column::Joining,
                    QStringLiteral("The joining date %1 lies after today: only tenants who live in "
                                   "the house now are brought in.")
                        .arg(dayText(f.joining)));
    }
    const QString born = cell(i, Column::BirthDate);
    if (!born.isEmpty()) {
        f.dob = parseDate(born, m_sheet);
        if (!f.dob.isValid())
            problem(i, Column::BirthDate,
                    QStringLiteral("\"%1\" is not a date: write it day first, as 15-03-2004.").arg(born));
        else if (f.dob >= m_today || (f.joining.isValid() && f.dob >= f.joining))
            problem(i, Column::BirthDate,
                    QStringLiteral("The birth date %1 does not lie before the joining date.")
                        .arg(dayText(f.dob)));
        else
            f.age = QString::number(admission::age(f.dob, f.formDate));
    }

    // Money: digits with at most two decimals, as a receipt takes them.
    f.rent = cell(i, Column::Rent);
    if (!f.rent.isEmpty())
        if (auto bad = receipts::amountProblem(f.rent))
            problem(i, Column::Rent, *bad);
    f.deposit = cell(i, Column::Deposit);
    // A blank deposit counts as 0 rather than a problem.
    if (f.deposit.isEmpty())
        f.deposit = QStringLiteral("0");
    else if (auto bad = receipts::amountProblem(f.deposit))
        problem(i, Column::Deposit, *bad);

    // The form number: as given (padded as the form pads it), or the next free one.
    const QString formNo = cell(i, Column::FormNo);
    if (!formNo.isEmpty()) {
        // The given number is padded before every check, so it is compared with stored and other
        // given numbers in the same padded form.
        f.formNo = admission::padFormNumber(formNo);
        if (Status s = admission::checkFormNumber(f.formNo); !s)
            problem(i, Column::FormNo, s.error());
        else if (m_forms.contains(f.formNo.toLower()))
            problem(i, Column::FormNo,
                    QStringLiteral("Form No %1 is already used in the house.").arg(f.formNo));
        else if (const auto other = m_formRows.constFind(f.formNo.toLower()); other != m_formRows.constEnd())
            problem(i, Column::FormNo,
                    QStringLiteral("Form No %1 is also given in row %2.").arg(f.formNo).arg(*other));
        else
            m_formRows.insert(f.formNo.toLower(), t.row);
    }

    // F, M, FEMALE and MALE in any case are stored as one capital letter; a blank cell leaves the
    // sex blank.
    const QString sex = cell(i, Column::Sex).toUpper();
    if (sex == QLatin1String("F") || sex == QLatin1String("FEMALE"))
        f.sex = QStringLiteral("F");
    else if (sex == QLatin1String("M") || sex == QLatin1String("MALE"))
        f.sex = QStringLiteral("M");
    else if (!sex.isEmpty())
        problem(
            i, Column::Sex,
            QStringLiteral("\"%1\" is not a sex the form knows: write F or M.").arg(cell(i, Column::Sex)));

    // Fields of digits, of capitals, and free text, with the form's defaults.
    const struct {
        Column col;
        QString TenantForm::*member;
        enum { Text, Digits, Pin, Upper, Mobile, Mail } kind;
    } others[] = {
        {Column::Nationality, &TenantForm::nationality, decltype(others[0].kind)::Upper},
        {Column::Tele, &TenantForm::tele, decltype(others[0].kind)::Digits},
        {Column::Address, &TenantForm::perAddress, decltype(others[0].kind)::Text},
        {Column::City, &TenantForm::city, decltype(others[0].kind)::Text},
        {Column::State, &TenantForm::state, decltype(others[0].kind)::Text},
        {Column::Pin, &TenantForm::pin, decltype(others[0].kind)::Pin},
        {Column::BookedBy, &TenantForm::bookedBy, decltype(others[0].kind)::Text},
        {Column::Reference, &TenantForm::reference, decltype(others[0].kind)::Text},
        {Column::RefMobile, &TenantForm::refMobile, decltype(others[0].kind)::Digits},
        {Column::Remarks, &TenantForm::remarks, decltype(others[0].kind)::Text},
        {Column::ParentName, &TenantForm::parentName, decltype(others[0].kind)::Upper},
        {Column::Relationship, &TenantForm::relationship, decltype(others[0].kind)::Upper},
        {Column::ParentMobile, &TenantForm::parentMobile, decltype(others[0].kind)::Digits},
        {Column::ParentEmail, &TenantForm::parentEmail, decltype(others[0].kind)::Mail},
        {Column::ParentAddress, &TenantForm::parentAddress, decltype(others[0].kind)::Text},
        {Column::ParentCity, &TenantForm::parentCity, decltype(others[0].kind)::Text},
        {Column::ParentState, &TenantForm::parentState, decltype(others[0].kind)::Text},
        {Column::ParentPin, &TenantForm::parentPin, decltype(others[0].kind)::Pin},
        {Column::Guardian, &TenantForm::guardian, decltype(others[0].kind)::Upper},
        {Column::GuardianRelation, &TenantForm::guardianRelation, decltype(others[0].kind)::Upper},
        {Column::GuardianMobile, &TenantForm::guardianMobile, decltype(others[0].kind)::Digits},
        {Column::GuardianEmail, &TenantForm::guardianEmail, decltype(others[0].kind)::Mail},
        {Column::GuardianAddress, &TenantForm::guardianAddress, decltype(others[0].kind)::Text},
        {Column::GuardianCity, &TenantForm::guardianCity, decltype(others[0].kind)::Text},
        {Column::GuardianState, &TenantForm::guardianState, decltype(others[0].kind)::Text},
        {Column::GuardianPin, &TenantForm::guardianPin, decltype(others[0].kind)::Pin},
    };
    using Kind = decltype(others[0].kind);
    for (const auto& o : others) {
        QString v = cell(i, o.col);
        if (o.kind == Kind::Upper) {
            // Capitalised before the check, as the name is.
            v = v.toUpper();
            if (auto bad = charactersProblem(
                    v, QStringLiteral(" ."),
                    QStringLiteral("this field holds letters, blanks and full stops"), true))
                problem(i, o.col, *bad);
        } else if (o.kind == Kind::Digits || o.kind == Kind::Pin) {
            // An empty value passes the digits check, and the six-digit rule for a pin applies
            // only to a value that is given.
            if (auto bad = charactersProblem(v, kDigits, QStringLiteral("this field holds digits only")))
                problem(i, o.col, *bad);
            else if (o.kind == Kind::Pin && !v.isEmpty() && v.size() != 6)
                problem(i, o.col,
                        QStringLiteral("A pin code has 6 digits; \"%1\" has %2.").arg(v).arg(v.size()));
        } else if (o.kind == Kind::Mail && !v.isEmpty() && !admission::emailLooksValid(v)) {
            problem(i, o.col,
                    QStringLiteral("\"%1\" is not an e-mail address: it needs an @ and a full stop.").arg(v));
        }
        f.*o.member = v;
    }
    if (f.nationality.isEmpty())
        f.nationality = QStringLiteral("INDIAN");
    f.medical = QStringLiteral("No");

    // The opening balance: "paid up to" a month, or a due left open.
    const QString paidText = cell(i, Column::PaidUpTo), dueText = cell(i, Column::OpeningDue);
    // With both given the row fails, and the Paid Up To cell is the one judged below.
    if (!paidText.isEmpty() && !dueText.isEmpty())
        problem(i, Column::OpeningDue, QStringLiteral("Give either Paid Up To or Opening Due, not both."));
    // Judged whenever the figures it rests on are sound, so that its problems show beside the row's others.
    const bool figuresSound = f.joining.isValid() && f.joining <= m_today && !f.rent.isEmpty() &&
                              !receipts::amountProblem(f.rent) && !receipts::amountProblem(f.deposit);
    if (figuresSound) {
        // dueBy sums the amounts of the drafted schedule rows due on or before the given day.
        const QList<ScheduleRow> rows = schedule::draft(m_today, f.joining, f.deposit, f.rent);
        auto dueBy = [&](const QDate& last) {
            Money sum;
            for (const ScheduleRow& r : rows)
                if (r.due <= last)
                    sum += Money::fromText(r.amount);
            return sum;
        };
        const QDate thisMonth(m_today.year(), m_today.month(), 1);
        const QDate monthEnd = thisMonth.addMonths(1).addDays(-1);
        // dueToDate counts what falls due through the last day of this month: checked on 10 May,
        // that is through 31 May.
        t.dueToDate = dueBy(monthEnd);
        Money paid;
        if (!paidText.isEmpty()) {
            const QDate month = parseMonth(paidText, m_sheet);
            const QDate lastScheduled = rows.last().due;
            if (!month.isValid()) {
                problem(i, Column::PaidUpTo,
                        QStringLiteral("\"%1\" is not a month: write it as Mar-2026.").arg(paidText));
            } else if (month < QDate(f.joining.year(), f.joining.month(), 1)) {
                problem(i, Column::PaidUpTo,
                        QStringLiteral("%1 lies before the joining month %2.")
                            .arg(monthText(month), monthText(f.joining)));
            } else if (month >= thisMonth) {
                // Paid ahead beyond the drafted months: the schedule gets those months too.
                if (month > lastScheduled)
                    t.laterRent = schedule::monthsAfter(lastScheduled, month, f.rent);
                // Paid up to this month or later: paid is everything due through that month's end,
                // plus the months drafted after the schedule's last due date.
                paid = dueBy(month.addMonths(1).addDays(-1));
                for (const ScheduleRow& r : std::as_const(t.laterRent))
                    paid += Money::fromText(r.amount);
            } else {
                // The months after the paid one, up to this one, stay owed at the monthly rent.
                const int owed = (thisMonth.year() - month.year()) * 12 + thisMonth.month() - month.month();
                paid = t.dueToDate - Money::fromPaise(Money::fromText(f.rent).paise() * owed);
                if (paid < Money())
                    paid = Money();
            }
            t.balanceNote =
                QStringLiteral("paid up to %1").arg(month.isValid() ? monthText(month) : paidText);
        } else if (!dueText.isEmpty()) {
            // A due below zero is money paid ahead.
            const bool ahead = dueText.startsWith(u'-');
            const QString amount = ahead ? dueText.mid(1).trimmed() : dueText;
            if (auto bad = receipts::amountProblem(amount)) {
                problem(i, Column::OpeningDue, *bad);
            } else {
                // "-500" gives a due of -500, so paid comes to 500 more than dueToDate.
                const Money due = ahead ? Money() - Money::fromText(amount) : Money::fromText(amount);
                if (due > t.dueToDate)
                    problem(i, Column::OpeningDue,
                            QStringLiteral(
                                "The opening due %1 is more than the tenant's rent and deposit up to this "
                                "month (%2).")
                                .arg(due.toText(), t.dueToDate.toText()));
                // paid is what was due to date less what is still open.
                paid = t.dueToDate - due;
                t.balanceNote = QStringLiteral("opening due %1 left open").arg(due.toText());
            }
        }
        const Money deposit = Money::fromText(f.deposit);
        // Paid money fills the deposit first and the rest counts as rent: with deposit 9000 and
        // paid 13500, the advance is 9000 and the rent 4500; the advance is never below zero.
        t.paidAdvance = std::min(deposit, paid);
        if (t.paidAdvance < Money())
            t.paidAdvance = Money();
        t.paidRent = paid - t.paidAdvance;
    }
    // A failed row stops here, so it gets no automatic form number and stays out of the plan.
    if (m_rowFailed)
        return;
    // Only a row that goes in makes its room or bed.
    const int had = m_rooms.value(room.toLower()).beds;
    // A bed past the room's count grows the room to the highest bed any row names: a room of 3
    // beds with rows for 101 E and 101 D is planned from 3 to 5, and the report lists beds D to E.
    if (bedNumber > had) {
        if (!m_roomBeds.contains(room))
            m_roomOrder << room;
        m_roomBeds[room] = std::max(m_roomBeds.value(room, had), bedNumber);
    }
    if (f.formNo.isEmpty()) {
        // The automatic number is recorded with this row, so a later row that gives the same
        // number is reported as a repeat.
        f.formNo = nextFormNumber();
        m_formRows.insert(f.formNo.toLower(), t.row);
    }
    m_plan.tenants.append(t);
}

QString money(const Money& m) { return QStringLiteral("Rs. ") + m.toText(); }

} // namespace

QStringList templateHeaders() {
    QStringList headers;
    for (const ColumnSpec& s : specs())
        headers << QString::fromLatin1(s.header);
    return headers;
}

QString header(Column column) { return QString::fromLatin1(specs()[static_cast<int>(column)].header); }

std::optional<Column> columnFor(const QString& text) {
    // Built once: every header and alias, folded, maps to its column; for the same folded key a
    // later insert replaces an earlier one.
    static const QHash<QString, Column> names = [] {
        QHash<QString, Column> h;
        for (const ColumnSpec& s : specs()) {
            h.insert(fold(QString::fromLatin1(s.header)), s.column);
            for (const QString& n : s.otherNames)
                h.insert(fold(n), s.column);
        }
        return h;
    }();
    const auto it = names.constFind(fold(text));
    if (it == names.constEnd())
        return std::nullopt;
    return *it;
}

QString Problem::text() const {
    // Row 0 is a problem of the whole sheet and its message stands alone; a row problem with no
    // header names only its row.
    if (row == 0)
        return message;
    if (header.trimmed().isEmpty())
        return QStringLiteral("Row %1: %2").arg(row).arg(message);
    return QStringLiteral("Row %1, %2: %3").arg(row).arg(header.trimmed(), message);
}

// Beds added over all planned rooms; a new room counts all its beds.
int Plan::newBeds() const {
    int n = 0;
    for (const PlannedRoom& r : rooms)
        n += r.bedsAfter - r.bedsBefore;
    return n;
}

namespace {
// "1 new room", "2 new rooms".
QString count(qsizetype n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}
} // namespace

// write compares this report line for line with the one checked earlier, so every figure it holds
// takes part in detecting a changed house.
QStringList Plan::report() const {
    QStringList lines;
    lines << QStringLiteral("Register %1: %2 in %3.")
                 .arg(fileName, count(tenants.size(), "tenant", "tenants"),
                      count(rows.size(), "row", "rows"));
    int newRooms = 0;
    // A room with no beds before is counted as new.
    for (const PlannedRoom& r : rooms)
        newRooms += r.bedsBefore == 0 ? 1 : 0;
    Money advance, rent, open;
    int advanceCount = 0, rentCount = 0;
    for (const PlannedTenant& t : tenants) {
        advance += t.paidAdvance;
        rent += t.paidRent;
        open += t.openingDue();
        advanceCount += t.paidAdvance > Money() ? 1 : 0;
        rentCount += t.paidRent > Money() ? 1 : 0;
    }
    lines << QStringLiteral(
                 "Will create: %1, %2, %3 with their rent schedules, %4 (%5) and %6 (%7) marked as "
                 "imported; dues left open: %8.")
                 .arg(count(newRooms, "new room", "new rooms"), count(newBeds(), "new bed", "new beds"),
                      count(tenants.size(), "tenant", "tenants"),
                      count(advanceCount, "advance receipt", "advance receipts"), money(advance),
                      count(rentCount, "rent receipt", "rent receipts"), money(rent), money(open));
    for (const PlannedRoom& r : rooms) {
        // Beds from the one after the old count to the last planned: 0 to 3 gives "beds A to C",
        // and 3 to 4 gives "bed D".
        const QString first = BedKey::letterFor(r.bedsBefore + 1).trimmed(),
                      last = BedKey::letterFor(r.bedsAfter).trimmed();
        const QString beds =
            first == last ? QStringLiteral("bed ") + first : QStringLiteral("beds %1 to %2").arg(first, last);
        lines << (r.bedsBefore == 0 ? QStringLiteral("Room %1: new, %2.").arg(r.room, beds)
                                    : QStringLiteral("Room %1: %2 added.").arg(r.room, beds));
    }
    const QLocale locale = QLocale::c();
    for (const PlannedTenant& t : tenants)
        lines << QStringLiteral(
                     "Row %1: form %2, %3 on bed %4, joined %5, rent %6, deposit %7%8; due now %9.")
                     .arg(t.row)
                     .arg(t.form.formNo, t.form.name, t.form.bedKey, dayText(t.form.joining), t.form.rent,
                          t.form.deposit,
                          t.balanceNote.isEmpty() ? QString() : QStringLiteral(", ") + t.balanceNote)
                     .arg(money(t.openingDue()));
    for (const QString& n : notices)
        lines << n;
    if (problems.isEmpty()) {
        lines << (tenants.isEmpty() ? QStringLiteral("Nothing to import.")
                                    : QStringLiteral("No problems found."));
    } else {
        lines << QStringLiteral("%1; nothing is written until every one is put right:")
                     .arg(count(problems.size(), "problem", "problems"));
        for (const Problem& p : problems)
            lines << p.text();
    }
    return lines;
}

Plan check(Database& db, const Sheet& sheet, const QString& fileName, const SettingsCache& settings,
           const QDate& today) {
    Checker checker(db, sheet, settings, today);
    Plan plan = checker.run(fileName);
    // Problems are ordered by row, stably, so problems of the same row keep the order they were
    // found in, and those of the whole sheet (row 0) come first.
    std::stable_sort(plan.problems.begin(), plan.problems.end(),
                     [](const Problem& a, const Problem& b) { return a.row < b.row; });
    return plan;
}

Result<Plan> checkFile(Database& db, const QString& path, const SettingsCache& settings, const QDate& today) {
    Result<Sheet> sheet = sheet::read(path);
    // A file that cannot be read gives an error, not a plan; the plan names the file without its
    // folder.
    if (!sheet)
        return Error{sheet.error()};
    return check(db, *sheet, QFileInfo(path).fileName(), settings, today);
}

QString Outcome::text() const {
    return QStringLiteral("Imported %1; %2 and %3; %4 marked as imported.")
        .arg(count(tenants, "tenant", "tenants"), count(rooms, "new room", "new rooms"),
             count(beds, "new bed", "new beds"), count(receipts, "receipt", "receipts"));
}

Result<Outcome> write(Database& db, const Sheet& sheet, const Plan& checked, const SettingsCache& settings,
                      const QDate& today, const std::function<void(int)>& progress) {
    auto step = [&](int percent) {
        if (progress)
            progress(percent);
    };
    // Only a plan that was free of problems is written.
    if (!checked.ok())
        return Error{QStringLiteral("The register has problems; nothing was written.")};
    Transaction tx(db);
    if (!tx.ok())
        return Error{tx.error()};
    // Checked again under the write lock: another desk or the day's run may have changed the house.
    const Plan plan = check(db, sheet, checked.fileName, settings, today);
    if (plan.report() != checked.report())
        return Error{
            QStringLiteral("The house has changed since the register was checked: check it again before "
                           "importing. Nothing was written.")};
    Outcome done;
    for (const PlannedRoom& r : plan.rooms) {
        Status s;
        if (r.bedsBefore == 0) {
            // A new room takes the rent and deposit of the first tenant the register puts in it.
            RoomInput room;
            room.room = r.room;
            // The room is made with its planned number of beds as its persons.
            room.persons = QString::number(r.bedsAfter);
            for (const PlannedTenant& t : plan.tenants)
                if (BedKey::split(t.form.bedKey).room == r.room) {
                    room.rent = t.form.rent;
                    room.advance = t.form.deposit;
                    break;
                }
            s = rooms::writeNew(db, room);
            ++done.rooms;
        } else {
            // An existing room grows to bedsAfter beds.
            s = rooms::addBeds(db, r.room, r.bedsAfter);
        }
        // Every failure from here returns before tx.commit() is reached.
        if (!s)
            return Error{QStringLiteral("Room %1: %2 Nothing was written.").arg(r.room, s.error())};
        done.beds += r.bedsAfter - r.bedsBefore;
    }
    // Rooms take the first 5 percent, the tenants 5 to 99, and the commit brings it to 100.
    step(5);
    admission::WriteOptions options;
    options.slipSource = false; // no slip is made for an imported tenant
    QMap<int, QString> noDocuments;
    const qsizetype count = plan.tenants.size();
    for (qsizetype i = 0; i < count; ++i) {
        const PlannedTenant& t = plan.tenants[i];
        auto failed = [&](const QString& why) {
            return Error{QStringLiteral("Row %1: %2 Nothing was written.").arg(t.row).arg(why)};
        };
        // Each tenant goes through the admission writer with no documents; the form it returns
        // gives the keys the schedule is appended under.
        Result<TenantForm> saved = admission::writeRows(db, t.form, today, options, noDocuments);
        if (!saved)
            return failed(saved.error());
        // laterRent holds the months paid ahead beyond the draft, and is empty when none were.
        if (Status s = schedule::append(db, saved->bedKey, saved->name, saved->mobile, saved->email,
                                        t.laterRent, today);
            !s)
            return failed(s.error());
        for (const auto& [kind, amount] :
             {std::pair{ReceiptKind::Advance, t.paidAdvance}, std::pair{ReceiptKind::Rent, t.paidRent}}) {
            // Each of the advance and the rent receipt is written only when above zero, dated on
            // the joining day and numbered from its own kind's starting setting.
            if (amount <= Money())
                continue;
            ReceiptEntry entry;
            entry.kind = kind;
            entry.bedKey = t.form.bedKey;
            entry.amount = amount.toText();
            entry.narration = QStringLiteral("Brought in by import: ") + t.balanceNote;
            entry.paymentDate = t.form.joining;
            entry.name = t.form.name;
            entry.mobile = t.form.mobile;
            entry.email = t.form.email;
            Result<SavedReceipt> r =
                receipts::writeNew(db, entry, receipts::startNumberSetting(settings, kind), today, false);
            if (!r)
                return failed(r.error());
            ++done.receipts;
        }
        ++done.tenants;
        // Progress goes out on the first tenant, every 64th after it and the last: tenant 65 of
        // 200 gives 5 + 65 * 94 / 200 = 35 percent.
        if (count > 0 && (i % 64 == 0 || i + 1 == count))
            step(5 + static_cast<int>((i + 1) * 94 / count));
    }
    if (Status s = tx.commit(); !s)
        return Error{s.error()};
    step(100);
    return done;
}

ReportTable templateTable() {
    ReportTable table(templateHeaders());
    // One example row under the headers; cells not set stay empty.
    QStringList example(table.columnCount());
    auto set = [&](Column col, const char* text) {
        example[static_cast<int>(col)] = QString::fromLatin1(text);
    };
    set(Column::Bed, "101 A");
    set(Column::Name, "ASHA RAO");
    set(Column::Mobile, "9876543210");
    set(Column::Email, "asha.rao@example.com");
    set(Column::BirthDate, "15-08-2004");
    set(Column::Joining, "01-03-2026");
    set(Column::Rent, "4500");
    set(Column::Deposit, "9000");
    set(Column::PaidUpTo, "Mar-2026");
    set(Column::Sex, "F");
    set(Column::Nationality, "INDIAN");
    set(Column::Address, "12 Temple Street");
    set(Column::City, "Mysuru");
    set(Column::State, "Karnataka");
    set(Column::Pin, "570001");
    set(Column::ParentName, "RAMESH RAO");
    set(Column::Relationship, "FATHER");
    set(Column::ParentMobile, "9845012345");
    table.appendRow(example);
    return table;
}

ReportTable currentTenants(Database& db, const QDate& today) {
    ReportTable table(templateHeaders());
    // The open form of each occupied bed, in bed order.
    Statement st = db.prepare(QStringLiteral(
        "SELECT t.* FROM RoomGraph g JOIN TenantDetails t ON t.RoomNo = g.MasterRoomNo || g.RoomNo AND "
        "t.StudentName = g.StudentName COLLATE NOCASE AND t.Mobile = g.Mobile AND t.Status = 'Active' "
        "COLLATE NOCASE "
        "WHERE g.Vacant = 'No' COLLATE NOCASE ORDER BY g.MasterRoomNo, g.RoomNo, t.rowid"));
    // The join can give more than one Active form for a bed; in rowid order only the first is
    // kept.
    QSet<QString> seen;
    while (st.next()) {
        const QString bed = st.text(u"RoomNo");
        if (seen.contains(bed))
            continue;
        seen.insert(bed);
        QStringList row(table.columnCount());
        auto set = [&](Column col, const QString& v) { row[static_cast<int>(col)] = v; };
        set(Column::Bed, bed);
        set(Column::Name, st.text(u"StudentName"));
        set(Column::Mobile, st.text(u"Mobile"));
        set(Column::Email, st.text(u"EmailID"));
        if (const QDate d = st.date(u"DOB"); d.isValid())
            set(Column::BirthDate, dayText(d));
        set(Column::Joining, dayText(st.date(u"DOJ")));
        set(Column::Rent, st.text(u"Rent"));
        set(Column::Deposit, st.text(u"SecurityDeposit"));
        // The Opening Due column carries the bed's present balance from its account.
        const BedDues dues = account::duesOfBed(db, bed, today);
        set(Column::OpeningDue, dues.balance().toText());
        set(Column::FormNo, st.text(u"FormNo"));
        set(Column::Sex, st.text(u"Sex"));
        set(Column::Nationality, st.text(u"Nationality"));
        // WhatsApp is left blank when it equals the mobile, since the import copies the mobile
        // into a blank WhatsApp cell.
        if (st.text(u"WhatsappMobile") != st.text(u"Mobile"))
            set(Column::WhatsApp, st.text(u"WhatsappMobile"));
        // Columns copied as stored, each paired with its TenantDetails field.
        const std::pair<Column, const char16_t*> plain[] = {{Column::Tele, u"Tele"},
                                                            {Column::Address, u"PerAddress"},
                                                            {Column::City, u"City"},
                                                            {Column::State, u"State"},
                                                            {Column::Pin, u"Pin"},
                                                            {Column::BookedBy, u"BookedBy"},
                                                            {Column::Reference, u"Reference"},
                                                            {Column::RefMobile, u"RefMobile"},
                                                            {Column::Remarks, u"Remarks"},
                                                            {Column::ParentName, u"ParentName"},
                                                            {Column::Relationship, u"Relationship"},
                                                            {Column::ParentMobile, u"ParentMobileNo"},
                                                            {Column::ParentEmail, u"ParentEmail"},
                                                            {Column::ParentAddress, u"ParentAddress"},
                                                            {Column::ParentCity, u"ParentCity"},
                                                            {Column::ParentState, u"ParentState"},
                                                            {Column::ParentPin, u"ParentPin"},
                                                            {Column::Guardian, u"LocalGuardian"},
                                                            {Column::GuardianRelation, u"GuardianRelation"},
                                                            {Column::GuardianMobile, u"GuardinMobileNo"},
                                                            {Column::GuardianEmail, u"GuardianEmail"},
                                                            {Column::GuardianAddress, u"GuardAddress"},
                                                            {Column::GuardianCity, u"GuardianCity"},
                                                            {Column::GuardianState, u"GuardianState"},
                                                            {Column::GuardianPin, u"GuardianPin"}};
        for (const auto& [col, name] : plain)
            set(col, st.text(QStringView(name)));
        table.appendRow(row);
    }
    // A failed query still returns the rows read before it failed, with the error set on the
    // table.
    if (!st.ok())
        table.error = st.error();
    return table;
}

Result<QString> writeWorkbook(const ReportTable& table, const QString& path) {
    const QFileInfo file(path);
    // The table goes out through the report writer under the title "Tenant register", replacing a
    // file of the same name in the chosen folder.
    return reports::exportTable(table, QStringLiteral("Tenant register"), file.absolutePath(),
                                file.fileName(), reports::ExistingFile::Replace);
}

} // namespace dorudi::importer
