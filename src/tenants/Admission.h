#pragma once

#include "core/FileStage.h"
#include "core/PhoneNumber.h"
#include "core/Result.h"
#include "core/SaveHook.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace dorudi {
class Database;
struct SettingsCache;

// One admission form: the TenantDetails row as the screen edits it. Text
// columns hold what was typed; the three dates are dates.
struct TenantForm {
    QString formNo;
    QDate formDate;
    QString name, nationality;
    QDate dob;
    QString age, email, tele, mobile, sex, perAddress, city, state, pin, whatsapp;
    QString mobileMac1, mobileMac2, laptopMac1, laptopMac2, remarks, pgNo, bedKey, rent;
    QDate joining;
    QString bookedBy, deposit, status, reference, refMobile;
    QString parentName, relationship, parentMobile, parentAddress, parentCity, parentState, parentPin,
        parentEmail, parentTele;
    QString guardian, guardianMobile, guardianRelation, guardianAddress, guardianCity, guardianState,
        guardianPin, guardianEmail, guardianTele;
    std::array<QString, 6> documents; // stored names: photo, ID 1, ID 2, address 1, address 2, medical policy
    QString medical, insuranceName, nameOnCard, policyNo, insuranceContact;

    // Column and member, in the stored order of the 58 columns.
    struct Field {
        const char* column;
        QString TenantForm::*text = nullptr;
        QDate TenantForm::*date = nullptr;
        int document = -1;
    };
    static const QList<Field>& fields();
};

// The document slots of page 2.
struct DocumentSlot {
    const char* part; // name part of the stored file
    const char* caption;
};
inline constexpr std::array<DocumentSlot, 6> kDocumentSlots = {{{"Photo", "Photo"},
                                                                {"ID1", "ID Proof"},
                                                                {"ID2", "ID Proof"},
                                                                {"ADD1", "Address Proof"},
                                                                {"ADD2", "Address Proof"},
                                                                {"Medi", "Medical Policy"}}};

namespace admission {

inline const QString kDuplicateForm =
    QStringLiteral(" Opppppsssssss Wrong Number Dialed...., This form is already filled up by ME....");
inline const QString kNoRooms =
    QStringLiteral("Please add Room Details, without this you can not enroll any one !!!");

// A new form's number must be a usable key and file name: not blank, no blank at either
// end, no line break.
Status checkFormNumber(const QString& formNo);
// A new form's number: the last stored one (in text order) plus one, or StartFormNo plus one.
QString proposeFormNumber(Database& db, const SettingsCache& settings);
// One to four characters get zeros in front up to five; others stay as they are.
QString padFormNumber(const QString& number);
bool activeFormExists(Database& db, const QString& formNo);
int countForms(Database& db);
bool anyBeds(Database& db);

// Whole days from birth to the form date over 365, rounded half to even.
int age(const QDate& dob, const QDate& formDate);
// At least one "@" and one "." anywhere.
bool emailLooksValid(const QString& email);

enum class LookUp { City, State, BookedBy, Reference, InsuranceCompany };
// The distinct values of the five look-up columns, each sorted as text, indexed by
// LookUp; read together in one pass over the index that holds them. Empty on failure.
std::array<QStringList, 5> lookUpLists(Database& db);
// Free beds as bed keys sorted as text. `sex` "F" lists the ladies' beds, "M" the others,
// an empty choice none; with no filter (nullopt) every free bed.
QStringList freeBeds(Database& db, const std::optional<QString>& sex);
QStringList activeFormNumbers(Database& db);

struct BedDetails {
    QString deposit, rent, type;
    QString preBookingNotice; // empty unless the bed is pre-booked
};
std::optional<BedDetails> bedDetails(Database& db, const QString& bedKey);
// Rows whose column equals the text, ignoring case; and the first such row's value of `copy`.
int countMatching(Database& db, LookUp which, const QString& text);
std::optional<QString> firstReferenceMobile(Database& db, const QString& reference);
std::optional<QString> firstInsuranceContact(Database& db, const QString& company);

// The fields of the form that a save can refuse, each shown on the screen by one control.
enum class Field { Name, Email, Mobile, Sex, Bed, Deposit, Rent, BookedBy, WhatsApp };
// The name of the field's control ("TxtName"), as the messages name the field.
QString controlName(Field field);
// The first empty required field; nothing when all are there.
std::optional<Field> firstMissing(const TenantForm& form);
// A mobile the save refuses, and why.
struct BadMobile {
    Field field;
    QString message;
};
// The first mobile that is not a phone number (the primary one, then the WhatsApp one).
std::optional<BadMobile> firstBadMobile(const TenantForm& form);

std::optional<TenantForm> retrieve(Database& db, const QString& formNo);

// Documents attached to a form that is not stored yet: each is scrambled at once into a
// temporary file of Documents/ and moved to its stored name by the save, so that a form that
// is refused or left leaves every stored document as it was.
class DocumentStage {
public:
    explicit DocumentStage(const QString& home);

    // Refuses when `key` is not the key the stored documents were scrambled with, and
    // records it when nothing is recorded yet.
    Status attach(const QString& key, const QString& formNo, int slot, const QString& chosenFile);
    bool isStaged(int slot) const { return m_files.has(slot); }
    void clear() { m_files.clear(); }

    // The name the slot's document asks for: the form number as it stood when attaching,
    // the name part and the chosen file's last four characters. The save makes it unique.
    QString stem(int slot) const { return m_stems[static_cast<std::size_t>(slot)]; }
    QString tail(int slot) const { return m_tails[static_cast<std::size_t>(slot)]; }
    FileStage& files() { return m_files; }

private:
    QString m_home;
    FileStage m_files;
    std::array<QString, 6> m_stems, m_tails;
};

struct WriteOptions {
    bool update = false;    // replace the stored form of the same number
    bool slipSource = true; // rewrite the admission slip's source row
    DocumentStage* documents = nullptr;
};
// The rows of an admission, written inside the caller's transaction, which the caller
// commits: the form, its birthday row, the bed occupied and its pre-booking cleared, the
// rent schedule and (as asked) the slip's source row. Staged documents get their stored
// names in `documentNames`; placing them belongs to the commit.
Result<TenantForm> writeRows(Database& db, const TenantForm& form, const QDate& today,
                             const WriteOptions& options, QMap<int, QString>& documentNames);

// Stores an admission in one transaction: the form (replacing the stored one in update
// mode), its birthday row, the bed occupied and its pre-booking cleared, the rent schedule
// and the slip's source row, and the staged documents under their stored names. A failure
// leaves every table and every stored document as it was. Returns the form as stored.
// `alongWith` runs inside the transaction with the form as stored; its failure stores nothing.
Result<TenantForm> save(Database& db, const TenantForm& form, bool update, const QDate& today,
                        DocumentStage* documents = nullptr, const SaveHook<TenantForm>& alongWith = {});

// Whether the stored documents can be read with `key`; a message for the operator if not.
Status documentKeyUsable(const QString& home, const QString& key);
// The document unscrambled in memory; nothing plain is written.
Result<QByteArray> readDocument(const QString& home, const QString& key, const QString& storedName);

} // namespace admission
} // namespace dorudi
