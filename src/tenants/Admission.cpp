#include "tenants/Admission.h"

#include "core/BedKey.h"
#include "core/Database.h"
#include "core/Files.h"
#include "core/HouseSettings.h"
#include "core/Installation.h"
#include "safety/Scrambler.h"
#include "tenants/RentSchedule.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace dorudi {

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

QStringList sortedAsText(QStringList items) {
    std::sort(items.begin(), items.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return items;
}

const char* column(LookUp which) {
    switch (which) {
    case LookUp::City: return "City";
    case LookUp::State: return "State";
    case LookUp::BookedBy: return "BookedBy";
    case LookUp::Reference: return "Reference";
    case LookUp::InsuranceCompany: return "MedicalInsuranceName";
    }
    return "City";
}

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

Status insertForm(Database& db, const QString& table, const TenantForm& f) {
    QStringList columns, marks;
    for (const auto& field : TenantForm::fields()) {
        columns << QString::fromLatin1(field.column);
        marks << QStringLiteral("?%1").arg(marks.size() + 1);
    }
    Statement st = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    int i = 1;
    for (const auto& field : TenantForm::fields()) {
        if (field.text)
            st.bind(i, f.*field.text);
        else if (field.date)
            st.bind(i, f.*field.date);
        else
            st.bind(i, f.documents[static_cast<std::size_t>(field.document)]);
        ++i;
    }
    return st.run();
}

} // namespace

QString proposeFormNumber(Database& db, const SettingsCache& settings) {
    Statement st = db.prepare(QStringLiteral("SELECT DISTINCT FormNo FROM TenantDetails ORDER BY FormNo"));
    QString last;
    bool any = false;
    while (st.next()) {
        last = st.text(0);
        any = true;
    }
    const qint64 base = any ? leadingNumber(last) : leadingNumber(settings.row.startFormNo);
    return QString::number(base + 1);
}

QString padFormNumber(const QString& number) {
    if (number.isEmpty() || number.size() >= 5)
        return number;
    return QString(5 - number.size(), QLatin1Char('0')) + number;
}

bool activeFormExists(Database& db, const QString& formNo) {
    auto n = db.scalar(QStringLiteral("SELECT count(*) FROM TenantDetails WHERE FormNo = ?1 AND Status = 'Active' "
                                      "COLLATE NOCASE"),
                       {formNo});
    return n.ok() && n->toInt() > 0;
}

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

bool emailLooksValid(const QString& email) { return email.contains(QLatin1Char('@')) && email.contains(QLatin1Char('.')); }

QStringList lookUpList(Database& db, LookUp which) {
    QStringList items;
    Statement st = db.prepare(QStringLiteral("SELECT DISTINCT \"%1\" FROM TenantDetails").arg(QString::fromLatin1(column(which))));
    while (st.next())
        items << st.text(0);
    return sortedAsText(items);
}

QStringList freeBeds(Database& db, const std::optional<QString>& sex) {
    if (sex && *sex != QLatin1String("F") && *sex != QLatin1String("M"))
        return {};
    Statement st = db.prepare(sex ? QStringLiteral("SELECT MasterRoomNo, RoomNo FROM RoomGraph WHERE Vacant = 'Yes' "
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
    Statement st = db.prepare(
        QStringLiteral("SELECT FormNo FROM TenantDetails WHERE Status = 'Active' COLLATE NOCASE ORDER BY FormNo, FormDate"));
    while (st.next())
        numbers << st.text(0);
    return sortedAsText(numbers);
}

std::optional<BedDetails> bedDetails(Database& db, const QString& bedKey) {
    const BedKey key = BedKey::split(bedKey);
    Statement st = db.prepare(QStringLiteral("SELECT * FROM RoomGraph WHERE MasterRoomNo = ?1 COLLATE NOCASE AND "
                                             "RoomNo = ?2 COLLATE NOCASE ORDER BY RoomNo, rowid"));
    st.bindAll({key.room, key.letter});
    if (!st.next())
        return std::nullopt;
    BedDetails d{st.text(u"Advance"), st.text(u"Rent"), st.text(u"RoomType"), QString()};
    if (st.text(u"PreBooked") == QLatin1String("Yes"))
        d.preBookingNotice = QStringLiteral("This room is Pre-Booked by ") + st.text(u"PreName") + QStringLiteral(" | ") +
                             st.text(u"PReMobile") + QStringLiteral(" on ") +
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
std::optional<QString> firstOf(Database& db, const char* match, const char* copy, const QString& text) {
    Statement st = db.prepare(QStringLiteral("SELECT \"%2\" FROM TenantDetails WHERE \"%1\" = ?1 COLLATE NOCASE "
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

std::optional<QString> firstMissing(const TenantForm& f) {
    const std::pair<const QString*, const char*> required[] = {
        {&f.name, "TxtName"},         {&f.email, "TxtEmailID"}, {&f.mobile, "TxtPrimaryMobile"},
        {&f.sex, "CmbSex"},           {&f.bedKey, "CmballotedRoom"}, {&f.deposit, "TxtDeposite"},
        {&f.rent, "TxtRent"},         {&f.bookedBy, "CmbBookedBy"}};
    for (const auto& [value, control] : required)
        if (value->isEmpty())
            return QString::fromLatin1(control);
    return std::nullopt;
}

std::optional<TenantForm> retrieve(Database& db, const QString& formNo) {
    Statement st = db.prepare(QStringLiteral("SELECT * FROM TenantDetails WHERE FormNo = ?1 COLLATE NOCASE "
                                             "ORDER BY FormNo, rowid"));
    st.bindAll({formNo});
    if (!st.next())
        return std::nullopt;
    return readForm(st);
}

Status save(Database& db, const TenantForm& input, bool update, const QDate& today) {
    if (auto missing = firstMissing(input))
        return Status::failure(QStringLiteral("%1 is required.").arg(*missing));
    TenantForm f = input;
    f.status = QStringLiteral("Active");
    // Everything is written by the primary mobile except the WhatsApp number itself.
    Transaction tx(db);
    if (!tx.ok())
        return Status::failure(tx.error());
    if (!update && activeFormExists(db, f.formNo))
        return Status::failure(kDuplicateForm);

    const BedKey key = BedKey::split(f.bedKey);
    Statement bed = db.prepare(QStringLiteral("SELECT rowid, Vacant, PreBooked FROM RoomGraph WHERE MasterRoomNo = ?1 "
                                              "COLLATE NOCASE AND RoomNo = ?2 COLLATE NOCASE ORDER BY RoomNo, rowid"));
    bed.bindAll({key.room, key.letter});
    if (!bed.next())
        return Status::failure(QStringLiteral("The bed %1 does not exist.").arg(f.bedKey));
    const qint64 bedRow = bed.integer(0);
    if (!update && bed.text(1) == QLatin1String("No"))
        return Status::failure(QStringLiteral("The bed %1 is not free.").arg(f.bedKey));
    const bool preBooked = bed.text(2) == QLatin1String("Yes");

    if (update)
        if (Status s = db.run(QStringLiteral("DELETE FROM TenantDetails WHERE FormNo = ?1 COLLATE NOCASE"), {f.formNo}); !s)
            return s;
    if (Status s = insertForm(db, QStringLiteral("TenantDetails"), f); !s)
        return s;

    // One birthday row per tenant and birthday: an update must not wish twice.
    const QLocale c(QLocale::C);
    const QString day = f.dob.isValid() ? c.toString(f.dob, QStringLiteral("dd")) : QString();
    const QString month = f.dob.isValid() ? c.toString(f.dob, QStringLiteral("MMM")) : QString();
    auto known = db.scalar(QStringLiteral("SELECT count(*) FROM BDayDetails WHERE BdayName = ?1 COLLATE NOCASE AND "
                                          "BdayMobile = ?2 COLLATE NOCASE AND BDay = ?3 AND BMonth = ?4 COLLATE NOCASE"),
                           {f.name, f.mobile, day, month});
    if (!known)
        return known.status();
    if (known->toInt() == 0)
        if (Status s = db.run(QStringLiteral("INSERT INTO BDayDetails (BDay, BMonth, BdayName, BdayMobile, Wished, RunToday) "
                                             "VALUES (?1, ?2, ?3, ?4, 'No', 'No')"),
                              {day, month, f.name, f.mobile});
            !s)
            return s;

    if (Status s = db.run(QStringLiteral("UPDATE RoomGraph SET StudentName = ?1, DOB = ?2, Mobile = ?3, SecurityDeposit = ?4, "
                                         "Rent = ?5, Status = 'Active', Vacant = 'No' WHERE rowid = ?6"),
                          {f.name, f.dob, f.mobile, f.deposit, f.rent, bedRow});
        !s)
        return s;
    if (preBooked)
        if (Status s = db.run(QStringLiteral("UPDATE RoomGraph SET PreBooked = 'No', Amount = 0, WillJoin = NULL, "
                                             "PreName = ' ', PReMobile = ' ' WHERE rowid = ?1"),
                              {bedRow});
            !s)
            return s;

    if (Status s = schedule::write(db, f.bedKey, f.name, f.mobile, f.email,
                                   schedule::draft(today, f.joining, f.deposit, f.rent));
        !s)
        return s;

    if (Status s = db.run(QStringLiteral("DELETE FROM TempTenantDetails")); !s)
        return s;
    if (Status s = insertForm(db, QStringLiteral("TempTenantDetails"), f); !s)
        return s;
    return tx.commit();
}

QString documentName(const QString& formNo, int slot, const QString& chosenFile) {
    const QString part = QString::fromLatin1(kDocumentSlots[static_cast<std::size_t>(slot)].part);
    return installation::safeFileName(formNo + part + QFileInfo(chosenFile).fileName().right(4));
}

Result<QString> attachDocument(const QString& home, const QString& key, const QString& formNo, int slot,
                               const QString& chosenFile) {
    if (slot < 0 || slot >= static_cast<int>(kDocumentSlots.size()))
        return Error{QStringLiteral("There is no document slot %1.").arg(slot)};
    const QString name = documentName(formNo, slot, chosenFile);
    const QDir docs(QDir(home).filePath(QStringLiteral("Documents")));
    if (Status s = files::makePrivateFolder(docs.path()); !s)
        return Error{s.error()};
    // The copy is written scrambled in one step: no plain copy ever lies on disk.
    if (Status s = scrambler::processCopy(scrambler::Direction::Scramble, chosenFile, docs.filePath(name), key); !s)
        return Error{s.error()};
    return name;
}

Result<QByteArray> readDocument(const QString& home, const QString& key, const QString& storedName) {
    const QString safe = installation::safeFileName(storedName);
    if (storedName.isEmpty() || safe != storedName)
        return Error{QStringLiteral("No document is stored under %1.").arg(storedName)};
    return scrambler::readUnscrambled(QDir(home).filePath(QStringLiteral("Documents/") + safe), key);
}

QString signatureBlock(const SettingsCache& settings) {
    const HouseSettings& s = settings.row;
    return QStringList{QStringLiteral("   "), QStringLiteral("Thanking you "), QStringLiteral("Regards "), s.pgName,
                       s.pgAddress, s.pgCity, QStringLiteral("Tel: ") + s.pgTel + QStringLiteral(" Email: ") + s.pgEmail}
        .join(QStringLiteral("\r\n"));
}

} // namespace admission
} // namespace dorudi
