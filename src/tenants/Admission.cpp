/*
 * Admits tenants: it reads and writes admission forms in TenantDetails, proposes and checks form
 * numbers, feeds the form's look-up lists and bed choices from RoomGraph, and stores each
 * admission with all its dependent rows in one transaction. TenantForm::fields() maps every column
 * to a text member, a date member or a document slot, and readForm and insertForm both walk that
 * one list, so the form and the table stay in step. save validates the form, opens a transaction,
 * lets writeRows write the form, birthday, bed, rent schedule and slip rows, runs the caller's
 * hook, then commits. Documents are staged scrambled by DocumentStage::attach before the save.
 * chooseDocumentNames gives them unique stored names inside the save, and the commit places them.
 */
#include "tenants/Admission.h"

#include "core/BedKey.h"
#include "core/Database.h"
#include "core/Files.h"
#include "core/HouseSettings.h"
#include "core/Installation.h"
#include "rooms/Rooms.h"
#include "safety/DocumentKeyCheck.h"
#include "safety/Scrambler.h"
#include "tenants/RentSchedule.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace dorudi {

// Each entry sets exactly one of text, date or document, and readForm and insertForm pick the
// member by testing them in that order. Document indexes 0 to 5 index TenantForm::documents. The
// list is built once, on the first call, and shared by every later call.
const QList<TenantForm::Field>& TenantForm::fields() {
    using T = TenantForm;
    static const QList<Field> all = {
        {"FormNo", &T::formNo},
        {"FormDate", nullptr, &T::formDate},
        {"StudentName", &T::name},
        {"Nationality", &T::nationality},
        {"Age", &T::age},
        {"Sex", &T::sex},
        {"DOB", nullptr, &T::dob},
        {"EmailID", &T::email},
        {"Tele", &T::tele},
        {"Mobile", &T::mobile},
        {"PerAddress", &T::perAddress},
        {"City", &T::city},
        {"State", &T::state},
        {"Pin", &T::pin},
        {"WhatsappMobile", &T::whatsapp},
        {"MobileMACID", &T::mobileMac1},
        {"MobileMACID1", &T::mobileMac2},
        {"LaptopMacID", &T::laptopMac1},
        {"LaptopMacID1", &T::laptopMac2},
        {"Remarks", &T::remarks},
        {"PGNo", &T::pgNo},
        {"RoomNo", &T::bedKey},
        {"Rent", &T::rent},
        {"DOJ", nullptr, &T::joining},
        {"BookedBy", &T::bookedBy},
        {"SecurityDeposit", &T::deposit},
        {"Status", &T::status},
        {"Reference", &T::reference},
        {"RefMobile", &T::refMobile},
        {"ParentName", &T::parentName},
        {"Relationship", &T::relationship},
        {"ParentMobileNo", &T::parentMobile},
        {"ParentAddress", &T::parentAddress},
        {"ParentCity", &T::parentCity},
        {"ParentState", &T::parentState},
        {"ParentPin", &T::parentPin},
        {"ParentEmail", &T::parentEmail},
        {"ParentTele", &T::parentTele},
        {"LocalGuardian", &T::guardian},
        {"GuardinMobileNo", &T::guardianMobile},
        {"GuardianRelation", &T::guardianRelation},
        {"GuardAddress", &T::guardianAddress},
        {"GuardianCity", &T::guardianCity},
        {"GuardianState", &T::guardianState},
        {"GuardianPin", &T::guardianPin},
        {"GuardianEmail", &T::guardianEmail},
        {"GuardianTele", &T::guardianTele},
        {"TenantPhoto", nullptr, nullptr, 0},
        {"IDProof", nullptr, nullptr, 1},
        {"IDProof1", nullptr, nullptr, 2},
        {"ADDProof", nullptr, nullptr, 3},
        {"Addproof1", nullptr, nullptr, 4},
        {"InsurancePhot", nullptr, nullptr, 5},
        {"MedicalInsurance", &T::medical},
        {"MedicalInsuranceName", &T::insuranceName},
        {"NameonCard", &T::nameOnCard},
        {"InsurancePolicyNo", &T::policyNo},
        {"InsuranceCompanyContact", &T::insuranceContact},
    };
    return all;
}

namespace admission {
namespace {

// Reads the ASCII digits at the start of the trimmed text and stops at the first other character,
// so "00105A" gives 105, and "A12" or "" give 0. Digits outside ASCII stop the scan too. The loop
// stops once the value passes 10^12, so it stays far inside qint64.
qint64 leadingNumber(const QString& text) {
    qint64 n = 0;
    for (QChar c : text.trimmed()) {
        if (!c.isDigit() || c.unicode() > 127)
            break;
        n = n * 10 + c.digitValue();
        if (n > 1'000'000'000'000LL)
            break;
    }
    return n;
}

// Case-insensitive text order, so "10" sorts before "9". std::sort is not stable, so entries that
// differ only in letter case may come out in either order.
QStringList sortedAsText(QStringList items) {
    std::sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return items;
}

// Only these five fixed names ever reach the SQL text of countMatching. A value outside the enum
// falls back to "City".
const char* column(LookUp which) {
    switch (which) {
    case LookUp::City:
        return "City";
    case LookUp::State:
        return "State";
    case LookUp::BookedBy:
        return "BookedBy";
    case LookUp::Reference:
        return "Reference";
    case LookUp::InsuranceCompany:
        return "MedicalInsuranceName";
    }
    return "City";
}

// Columns are read by name, so the column order of a SELECT * does not matter here.
TenantForm readForm(const Statement& st) {
    TenantForm f;
    for (const auto& field : TenantForm::fields()) {
        const QString name = QString::fromLatin1(field.column);
        if (field.text)
            f.*field.text = st.text(name);
        else if (field.date)
            f.*field.date = st.date(name);
        else
            f.documents[static_cast<std::size_t>(field.document)] = st.text(name);
    }
    return f;
}

// The columns and the values come from the same walk over fields(), so the placeholder ?k always
// pairs with the k-th column. Each placeholder number is taken before its mark is appended, giving
// ?1, ?2 and so on.
Status insertForm(Database& db, const QString& table, const TenantForm& f) {
    QStringList columns, marks;
    for (const auto& field : TenantForm::fields()) {
        columns << QString::fromLatin1(field.column);
        marks << QStringLiteral("?%1").arg(marks.size() + 1);
    }
    QList<SqlValue> values;
    values.reserve(TenantForm::fields().size());
    for (const auto& field : TenantForm::fields()) {
        if (field.text)
            values << f.*field.text;
        else if (field.date)
            values << f.*field.date;
        else
            values << f.documents[static_cast<std::size_t>(field.document)];
    }
    return db.run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                  values);
}

} // namespace

// With no stored form, the number comes from the setting instead: a StartFormNo of "100" proposes
// "101". A last form "00105" proposes "106"; the leading zeros are dropped, and padFormNumber can
// restore them.
QString proposeFormNumber(Database& db, const SettingsCache& settings) {
    // The last in text order, read from the end of the form numbers' index.
    Statement st =
        db.prepare(QStringLiteral("SELECT FormNo FROM TenantDetails ORDER BY FormNo DESC LIMIT 1"));
    QString last;
    bool any = false;
    if (st.next()) {
        last = st.text(0);
        any = true;
    }
    const qint64 base = any ? leadingNumber(last) : leadingNumber(settings.row.startFormNo);
    return QString::number(base + 1);
}

// The blank check comes first, so an all-space number gets the "blank" message. Any control
// character, tab included, and the Unicode line and paragraph separators are refused as line
// breaks.
Status checkFormNumber(const QString& formNo) {
    if (formNo.trimmed().isEmpty())
        return Status::failure(QStringLiteral("Please give the Form No: a form number cannot be blank."));
    for (QChar c : formNo)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return Status::failure(QStringLiteral("A form number cannot hold a line break."));
    if (formNo != formNo.trimmed())
        return Status::failure(
            QStringLiteral("Form No \"%1\" begins or ends with a blank. Please type it without that blank.")
                .arg(formNo));
    return {};
}

// "7" becomes "00007". "123456" and "" come back unchanged.
QString padFormNumber(const QString& number) {
    if (number.isEmpty() || number.size() >= 5)
        return number;
    return QString(5 - number.size(), QLatin1Char('0')) + number;
}

// COLLATE NOCASE applies to the Status comparison, so "ACTIVE" counts, while FormNo must match
// exactly. A failed query reads as "no such form".
bool activeFormExists(Database& db, const QString& formNo) {
    auto n =
        db.scalar(QStringLiteral("SELECT count(*) FROM TenantDetails WHERE FormNo = ?1 AND Status = 'Active' "
                                 "COLLATE NOCASE"),
                  {formNo});
    return n.ok() && n->toInt() > 0;
}

// A failed query gives 0, the same as an empty table.
int countForms(Database& db) {
    auto n = db.scalar(QStringLiteral("SELECT count(*) FROM TenantDetails"));
    return n.ok() ? n->toInt() : 0;
}

bool anyBeds(Database& db) {
    auto n = db.scalar(QStringLiteral("SELECT count(*) FROM RoomGraph"));
    return n.ok() && n->toInt() > 0;
}

int age(const QDate& dob, const QDate& formDate) {
    if (!dob.isValid() || !formDate.isValid())
        return 0;
    return static_cast<int>(std::nearbyint(static_cast<double>(dob.daysTo(formDate)) / 365.0));
}

bool emailLooksValid(const QString& email) {
    return email.contains(QLatin1Char('@')) && email.contains(QLatin1Char('.'));
}

// DISTINCT applies to whole five-column rows, so each per-column set removes the remaining
// duplicates. For example, rows (Pune, MH) and (Pune, KA) put Pune once in the city list.
std::array<QStringList, 5> lookUpLists(Database& db) {
    // TenantDetailsLookUps holds all five columns: the pass never touches the wide rows.
    Statement st = db.prepare(QStringLiteral(
        "SELECT DISTINCT City, State, BookedBy, Reference, MedicalInsuranceName FROM TenantDetails"));
    std::array<QSet<QString>, 5> seen;
    while (st.next())
        for (int i = 0; i < 5; ++i)
            seen[static_cast<std::size_t>(i)].insert(st.text(i));
    std::array<QStringList, 5> lists;
    // A read error midway discards everything read so far and returns five empty lists.
    if (!st.ok())
        return lists;
    for (std::size_t i = 0; i < lists.size(); ++i)
        lists[i] = sortedAsText(QStringList(seen[i].begin(), seen[i].end()));
    return lists;
}

// Any other value, the empty string included, lists no bed. "F" selects Reservedfor 'Yes' and "M"
// selects 'No', both ignoring case.
QStringList freeBeds(Database& db, const std::optional<QString>& sex) {
    if (sex && *sex != QLatin1String("F") && *sex != QLatin1String("M"))
        return {};
    Statement st =
        db.prepare(sex ? QStringLiteral("SELECT MasterRoomNo, RoomNo FROM RoomGraph WHERE Vacant = 'Yes' "
                                        "COLLATE NOCASE AND Reservedfor = ?1 COLLATE NOCASE")
                       : QStringLiteral("SELECT MasterRoomNo, RoomNo FROM RoomGraph WHERE Vacant = 'Yes' "
                                        "COLLATE NOCASE"));
    if (sex)
        st.bindAll({*sex == QLatin1String("F") ? QStringLiteral("Yes") : QStringLiteral("No")});
    QStringList beds;
    while (st.next())
        beds << BedKey::compose(st.text(0), st.text(1));
    return sortedAsText(beds);
}

QStringList activeFormNumbers(Database& db) {
    QStringList numbers;
    Statement st = db.prepare(QStringLiteral(
        "SELECT FormNo FROM TenantDetails WHERE Status = 'Active' COLLATE NOCASE ORDER BY FormNo, FormDate"));
    while (st.next())
        numbers << st.text(0);
    // The SQL ORDER BY is overridden by the case-insensitive re-sort; only sortedAsText's order
    // reaches the caller.
    return sortedAsText(numbers);
}

// The bed key is first resolved to a RoomGraph rowid by rooms::bedRow. An unknown key or a
// vanished row gives nothing.
std::optional<BedDetails> bedDetails(Database& db, const QString& bedKey) {
    Result<std::int64_t> row = rooms::bedRow(db, bedKey);
    if (!row)
        return std::nullopt;
    Statement st = db.prepare(QStringLiteral("SELECT * FROM RoomGraph WHERE rowid = ?1"));
    st.bindAll({*row});
    if (!st.next())
        return std::nullopt;
    BedDetails d{st.text(u"Advance"), st.text(u"Rent"), st.text(u"RoomType"), QString()};
    // Unlike the SQL filters, this compares "Yes" exactly, letter case included. The notice reads
    // "This room is Pre-Booked by NAME | MOBILE on DATE", with the date in the user's short locale
    // format.
    if (st.text(u"PreBooked") == QLatin1String("Yes"))
        d.preBookingNotice = QStringLiteral("This room is Pre-Booked by ") + st.text(u"PreName") +
                             QStringLiteral(" | ") + st.text(u"PReMobile") + QStringLiteral(" on ") +
                             QLocale().toString(st.date(u"WillJoin"), QLocale::ShortFormat);
    return d;
}

int countMatching(Database& db, LookUp which, const QString& text) {
    auto n = db.scalar(QStringLiteral("SELECT count(*) FROM TenantDetails WHERE \"%1\" = ?1 COLLATE NOCASE")
                           .arg(QString::fromLatin1(column(which))),
                       {text});
    return n.ok() ? n->toInt() : 0;
}

namespace {
// The match and copy column names are interpolated into the SQL, and only the two wrappers below
// supply them, as fixed names. Rows are ordered by the matched value in binary order, then by
// rowid, so among "ABC" and "abc" the "ABC" row comes first.
std::optional<QString> firstOf(Database& db, const char* match, const char* copy, const QString& text) {
    Statement st =
        db.prepare(QStringLiteral("SELECT \"%2\" FROM TenantDetails WHERE \"%1\" = ?1 COLLATE NOCASE "
                                  "ORDER BY \"%1\", rowid LIMIT 1")
                       .arg(QString::fromLatin1(match), QString::fromLatin1(copy)));
    st.bindAll({text});
    if (!st.next())
        return std::nullopt;
    return st.text(0);
}
} // namespace

std::optional<QString> firstReferenceMobile(Database& db, const QString& reference) {
    return firstOf(db, "Reference", "RefMobile", reference);
}

std::optional<QString> firstInsuranceContact(Database& db, const QString& company) {
    return firstOf(db, "MedicalInsuranceName", "InsuranceCompanyContact", company);
}

// A value outside the enum gives an empty name.
QString controlName(Field field) {
    switch (field) {
    case Field::Name:
        return QStringLiteral("TxtName");
    case Field::Email:
        return QStringLiteral("TxtEmailID");
    case Field::Mobile:
        return QStringLiteral("TxtPrimaryMobile");
    case Field::Sex:
        return QStringLiteral("CmbSex");
    case Field::Bed:
        return QStringLiteral("CmballotedRoom");
    case Field::Deposit:
        return QStringLiteral("TxtDeposite");
    case Field::Rent:
        return QStringLiteral("TxtRent");
    case Field::BookedBy:
        return QStringLiteral("CmbBookedBy");
    case Field::WhatsApp:
        return QStringLiteral("TxtWhatsAppMobile");
    }
    return {};
}

// Fields are checked in the array's order, and only the first empty one is reported. isEmpty does
// not trim, so a single space counts as filled.
std::optional<Field> firstMissing(const TenantForm& f) {
    const std::pair<const QString*, Field> required[] = {
        {&f.name, Field::Name}, {&f.email, Field::Email},      {&f.mobile, Field::Mobile},
        {&f.sex, Field::Sex},   {&f.bedKey, Field::Bed},       {&f.deposit, Field::Deposit},
        {&f.rent, Field::Rent}, {&f.bookedBy, Field::BookedBy}};
    for (const auto& [value, field] : required)
        if (value->isEmpty())
            return field;
    return std::nullopt;
}

// The primary mobile is checked before the WhatsApp one. The label passed in names the field
// inside mobileProblem's message.
std::optional<BadMobile> firstBadMobile(const TenantForm& f) {
    const std::pair<const QString*, Field> mobiles[] = {{&f.mobile, Field::Mobile},
                                                        {&f.whatsapp, Field::WhatsApp}};
    for (const auto& [value, field] : mobiles)
        if (auto problem =
                phone::mobileProblem(*value, field == Field::Mobile ? QStringLiteral("mobile number")
                                                                    : QStringLiteral("WhatsApp number")))
            return BadMobile{field, *problem};
    return std::nullopt;
}

// When several rows share the number ignoring case, the first by FormNo in binary order, then by
// rowid, is returned.
std::optional<TenantForm> retrieve(Database& db, const QString& formNo) {
    Statement st = db.prepare(QStringLiteral("SELECT * FROM TenantDetails WHERE FormNo = ?1 COLLATE NOCASE "
                                             "ORDER BY FormNo, rowid"));
    st.bindAll({formNo});
    if (!st.next())
        return std::nullopt;
    return readForm(st);
}

namespace {

QString documentsFolder(const QString& home) { return QDir(home).filePath(QStringLiteral("Documents")); }

// Gives each staged document its stored name: the name it asks for, unless a record that
// this save does not replace names a document so (in any letter case), or a file of that
// name that is not this form's own lies in the folder; then the first free "-2", "-3", ...
Status chooseDocumentNames(Database& db, TenantForm& f, bool update, DocumentStage& stage,
                           QMap<int, QString>& names) {
    // Names held by the rows this save replaces. A file carrying one of these names belongs to
    // this form, so it does not block reuse of that name.
    QStringList own; // names held by the rows this save replaces
    if (update) {
        Statement st =
            db.prepare(QStringLiteral("SELECT * FROM TenantDetails WHERE FormNo = ?1 COLLATE NOCASE"));
        st.bindAll({f.formNo});
        while (st.next()) {
            const TenantForm old = readForm(st);
            for (const QString& name : old.documents)
                if (!name.isEmpty())
                    own << name;
        }
        if (!st.ok())
            return Status::failure(st.error());
    }
    // Names of slots that are not restaged keep their current names, and no new document may take
    // them.
    QStringList chosen; // names this form keeps or has just been given
    for (std::size_t i = 0; i < f.documents.size(); ++i)
        if (!stage.isStaged(static_cast<int>(i)) && !f.documents[i].isEmpty())
            chosen << f.documents[i];
    // ?2 is 1 only in update mode. It then excludes the rows of this form number, which are about
    // to be deleted; ifnull makes a row with a NULL FormNo compare as ''.
    Statement users = db.prepare(QStringLiteral(
        "SELECT count(*) FROM TenantDetails WHERE (TenantPhoto = ?1 COLLATE NOCASE OR IDProof = ?1 COLLATE "
        "NOCASE OR "
        "IDProof1 = ?1 COLLATE NOCASE OR ADDProof = ?1 COLLATE NOCASE OR Addproof1 = ?1 COLLATE NOCASE OR "
        "InsurancePhot = ?1 COLLATE NOCASE) AND NOT (?2 AND ifnull(FormNo, '') = ?3 COLLATE NOCASE)"));
    QString failure;
    // A name is taken if this form already uses it, if another row uses it in any document column,
    // or if a file of that name lies in the folder and is not this form's own. isSymLink catches a
    // dangling link, which exists() reports as absent.
    auto taken = [&](const QString& name) {
        if (chosen.contains(name, Qt::CaseInsensitive))
            return true;
        // The count statement is reused for every candidate, so it must be reset before rebinding.
        users.reset();
        users.bindAll({name, update ? 1 : 0, f.formNo});
        // A query error is recorded and the name reported free, and the loop below turns the
        // recorded error into the save's failure.
        if (!users.next()) {
            failure = users.error();
            return false;
        }
        if (users.integer(0) > 0)
            return true;
        const QFileInfo file(QDir(stage.files().folder()).filePath(name));
        return (file.exists() || file.isSymLink()) && !own.contains(name, Qt::CaseInsensitive);
    };
    for (int slot = 0; slot < static_cast<int>(f.documents.size()); ++slot) {
        if (!stage.isStaged(slot))
            continue;
        const QString name = firstFreeFileName(stage.stem(slot), stage.tail(slot), taken);
        if (!failure.isEmpty())
            return Status::failure(failure);
        f.documents[static_cast<std::size_t>(slot)] = name;
        names.insert(slot, name);
        // Adding the new name makes the next staged slot skip it, so two slots never end up with
        // the same name.
        chosen << name;
    }
    return {};
}

} // namespace

// Nothing here commits. Every write lands in the caller's transaction, so a failure at any step
// leaves nothing for the caller to keep.
Result<TenantForm> writeRows(Database& db, const TenantForm& input, const QDate& today,
                             const WriteOptions& options, QMap<int, QString>& documentNames) {
    const bool update = options.update;
    TenantForm f = input;
    f.status = QStringLiteral("Active");
    // Everything is written by the primary mobile except the WhatsApp number itself.
    if (!update && activeFormExists(db, f.formNo))
        return Error{kDuplicateForm};

    // The bed key must resolve to a RoomGraph row before anything is written.
    Result<std::int64_t> bedRow = rooms::bedRow(db, f.bedKey);
    if (!bedRow)
        return Error{bedRow.error()};
    Statement bed = db.prepare(QStringLiteral("SELECT Vacant, PreBooked FROM RoomGraph WHERE rowid = ?1"));
    bed.bindAll({*bedRow});
    if (!bed.next())
        return Error{bed.ok() ? QStringLiteral("There is no bed %1.").arg(f.bedKey) : bed.error()};
    // Only a new admission is refused an occupied bed, and only when Vacant is exactly "No".
    // Update mode skips this check.
    if (!update && bed.text(0) == QLatin1String("No"))
        return Error{QStringLiteral("The bed %1 is not free.").arg(f.bedKey)};
    const bool preBooked = bed.text(1) == QLatin1String("Yes");

    // Names must be chosen before the DELETE below, because chooseDocumentNames reads the rows
    // about to be replaced to learn their own names.
    if (options.documents)
        if (Status s = chooseDocumentNames(db, f, update, *options.documents, documentNames); !s)
            return Error{s.error()};

    auto fail = [](const Status& s) { return Result<TenantForm>(Error{s.error()}); };
    // The update deletes every row with this number, ignoring case, and the insert that follows
    // writes the single new row.
    if (update)
        if (Status s = db.run(QStringLiteral("DELETE FROM TenantDetails WHERE FormNo = ?1 COLLATE NOCASE"),
                              {f.formNo});
            !s)
            return fail(s);
    if (Status s = insertForm(db, QStringLiteral("TenantDetails"), f); !s)
        return fail(s);

    // One birthday row per save: a returning tenant is wished again.
    const QLocale c(QLocale::C);
    // The C locale fixes the text of the birthday row: a date of birth of 7 March 1998 gives "07"
    // and "Mar". An invalid date of birth writes both as empty strings.
    const QString day = f.dob.isValid() ? c.toString(f.dob, QStringLiteral("dd")) : QString();
    const QString month = f.dob.isValid() ? c.toString(f.dob, QStringLiteral("MMM")) : QString();
    if (Status s = db.run(
            QStringLiteral("INSERT INTO BDayDetails (BDay, BMonth, BdayName, BdayMobile, Wished, RunToday) "
                           "VALUES (?1, ?2, ?3, ?4, 'No', 'No')"),
            {day, month, f.name, f.mobile});
        !s)
        return fail(s);

    if (Status s =
            db.run(QStringLiteral(
                       "UPDATE RoomGraph SET StudentName = ?1, DOB = ?2, Mobile = ?3, SecurityDeposit = ?4, "
                       "Rent = ?5, Status = 'Active', Vacant = 'No' WHERE rowid = ?6"),
                   {f.name, f.dob, f.mobile, f.deposit, f.rent, *bedRow});
        !s)
        return fail(s);
    // The pre-booking is cleared only when one was set, and only after the bed was marked
    // occupied.
    if (preBooked)
        if (Status s =
                db.run(QStringLiteral("UPDATE RoomGraph SET PreBooked = 'No', Amount = 0, WillJoin = NULL, "
                                      "PreName = ' ', PReMobile = ' ' WHERE rowid = ?1"),
                       {*bedRow});
            !s)
            return fail(s);

    // The schedule is drafted from today, the joining date, the deposit and the rent, then written
    // for the bed.
    if (Status s = schedule::write(db, f.bedKey, f.name, f.mobile, f.email,
                                   schedule::draft(today, f.joining, f.deposit, f.rent), today);
        !s)
        return fail(s);

    // The slip table is emptied first, so it holds only this form afterwards.
    if (options.slipSource) {
        if (Status s = db.run(QStringLiteral("DELETE FROM TempTenantDetails")); !s)
            return fail(s);
        if (Status s = insertForm(db, QStringLiteral("TempTenantDetails"), f); !s)
            return fail(s);
    }
    return f;
}

// Validation runs before the transaction opens, so a refused form never touches the database. Form
// number rules apply only to new forms.
Result<TenantForm> save(Database& db, const TenantForm& input, bool update, const QDate& today,
                        DocumentStage* documents, const SaveHook<TenantForm>& alongWith) {
    if (auto missing = firstMissing(input))
        return Error{QStringLiteral("%1 is required.").arg(controlName(*missing))};
    if (auto bad = firstBadMobile(input))
        return Error{bad->message};
    if (!update)
        if (Status s = checkFormNumber(input.formNo); !s)
            return Error{s.error()};
    Transaction tx(db);
    // Every early return after this line leaves tx uncommitted.
    if (!tx.ok())
        return Error{tx.error()};
    QMap<int, QString> documentNames;
    WriteOptions options;
    options.update = update;
    options.documents = documents;
    Result<TenantForm> written = writeRows(db, input, today, options, documentNames);
    if (!written)
        return written;
    // The hook sees the form as stored, status "Active" and document names included, inside the
    // same transaction.
    if (Status s = runHook(alongWith, db, *written); !s)
        return Error{s.error()};
    // documentNames is filled only when documents is non-null, so the dereference happens only
    // with a stage present. placeAndCommit moves the staged files under their names as part of the
    // commit.
    if (Status s =
            documentNames.isEmpty() ? tx.commit() : documents->files().placeAndCommit(documentNames, tx);
        !s)
        return Error{s.error()};
    return written;
}

DocumentStage::DocumentStage(const QString& home) : m_home(home), m_files(documentsFolder(home)) {}

Status DocumentStage::attach(const QString& key, const QString& formNo, int slot, const QString& chosenFile) {
    // Valid slots are 0 to 5, matching kDocumentSlots and TenantForm::documents.
    if (slot < 0 || slot >= static_cast<int>(kDocumentSlots.size()))
        return Status::failure(QStringLiteral("There is no document slot %1.").arg(slot));
    // Only a plain file: reading a pipe or a device would never end.
    if (Status s = files::requireRegularFile(chosenFile); !s)
        return s;
    // The key is checked before a slot is reserved, so a wrong key stages nothing.
    if (Status s = documentKeyUsable(m_home, key); !s)
        return s;
    Result<QString> staged = m_files.reserve(slot);
    if (!staged)
        return staged.status();
    // The copy is written scrambled in one step: no plain copy ever lies on disk.
    if (Status s = scrambler::processCopy(scrambler::Direction::Scramble, chosenFile, *staged, key); !s) {
        // Dropping the slot on each later failure means no partly written or unrecorded file stays
        // staged.
        m_files.drop(slot);
        return s;
    }
    if (Status s = scrambler::recordKey(m_files.folder(), key); !s) {
        m_files.drop(slot);
        return s;
    }
    const auto i = static_cast<std::size_t>(slot);
    // For example, form "00101" and slot 0 ask for the stem "00101Photo". The tail is the last
    // four characters of the chosen name, so "scan.jpeg" gives "jpeg" and "id.pdf" gives ".pdf".
    m_stems[i] = formNo + QString::fromLatin1(kDocumentSlots[i].part);
    m_tails[i] = QFileInfo(chosenFile).fileName().right(4);
    return {};
}

// The key's own form is checked before it is compared with the key recorded for the Documents
// folder.
Status documentKeyUsable(const QString& home, const QString& key) {
    if (Result<QByteArray> k = scrambler::checkedKey(key); !k)
        return k.status();
    return scrambler::checkKey(documentsFolder(home), key);
}

Result<QByteArray> readDocument(const QString& home, const QString& key, const QString& storedName) {
    // Only a non-empty name that safeFileName leaves unchanged is read. Any other name is refused
    // before the key is checked or the folder is touched.
    const QString safe = installation::safeFileName(storedName);
    if (storedName.isEmpty() || safe != storedName)
        return Error{QStringLiteral("No document is stored under %1.").arg(storedName)};
    if (Status s = documentKeyUsable(home, key); !s)
        return Error{s.error()};
    return scrambler::readUnscrambled(QDir(documentsFolder(home)).filePath(safe), key);
}

} // namespace admission
} // namespace dorudi
