#pragma once

#include "tenants/Admission.h"

#include <QList>
#include <QWidget>

#include <array>
#include <utility>
#include <variant>

class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace dorudi {
struct AppContext;

// FrmNewParty: the three-page admission form.
class AdmissionScreen : public QWidget {
    Q_OBJECT
public:
    explicit AdmissionScreen(AppContext& ctx, QWidget* parent = nullptr);
    // What the shell records with each save, in its transaction (the event's messages).
    void setAlongWithSave(SaveHook<TenantForm> hook) { m_alongWithSave = std::move(hook); }

    TenantForm form() const;
    void save();
    bool updateMode() const { return m_update; }
    void attachDocument(int slot);
    void retrieve();  // F5
    void listForms(); // F2

signals:
    // Home: the operator leaves the screen.
    void homeRequested();
    // The admission is stored: the slip, the e-mail and the SMS follow from here.
    void admissionSaved(const dorudi::TenantForm& form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A field that holds one of the form's texts.
    using TextField = std::variant<QLineEdit*, QComboBox*>;
    // The blocks of a parent and of a local guardian.
    struct PersonFields {
        QLineEdit* name = nullptr;
        QLineEdit* relation = nullptr;
        QLineEdit* mobile = nullptr;
        QLineEdit* email = nullptr;
        QLineEdit* tele = nullptr;
        QLineEdit* address = nullptr;
        QComboBox* city = nullptr;
        QComboBox* state = nullptr;
        QLineEdit* pin = nullptr;
    };

    QLineEdit* text(QGridLayout* grid, int row, int column, const char* caption, const char* name,
                    const QString& allowed, int maxLength = 250);
    QComboBox* combo(QGridLayout* grid, int row, int column, const char* caption, const char* name,
                     bool editable = true);
    QDateEdit* date(QGridLayout* grid, int row, int column, const char* caption, const char* name);
    // The control that shows the field a check of the form names.
    QWidget* control(admission::Field field) const;
    void showPageOf(QWidget* field);
    void fill(const TenantForm& f);
    void reset();
    void refillBeds(bool filterBySex);
    void showBedDetails();
    void countBookedBy();
    void countReference();
    void fillInsuranceContact();
    bool checkFormNumber(); // false when an active form has the number
    void computeAge();
    bool enterFrom(QObject* field);
    void leave(QObject* field);

    AppContext& m_ctx;
    QTabWidget* m_pages;

    // Page 0: form, tenant, contact, devices, bed and money, booking.
    QComboBox* m_formNo = nullptr;   // CmbFormNo
    QDateEdit* m_formDate = nullptr; // DtpFromDate
    QLineEdit* m_name = nullptr;     // TxtName
    QLineEdit* m_nationality = nullptr;
    QDateEdit* m_dob = nullptr;
    QLineEdit* m_age = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_tele = nullptr;
    QLineEdit* m_mobile = nullptr; // TxtPrimaryMobile
    QComboBox* m_sex = nullptr;
    QLineEdit* m_perAddress = nullptr;
    QComboBox* m_city = nullptr;
    QComboBox* m_state = nullptr;
    QLineEdit* m_pin = nullptr;
    QLineEdit* m_whatsapp = nullptr;
    QLineEdit* m_laptopMac1 = nullptr;
    QLineEdit* m_laptopMac2 = nullptr;
    QLineEdit* m_mobileMac1 = nullptr;
    QLineEdit* m_mobileMac2 = nullptr;
    QLineEdit* m_remarks = nullptr;
    QLineEdit* m_pgNo = nullptr;
    QLabel* m_roomType = nullptr;  // Label61
    QComboBox* m_beds = nullptr;   // CmballotedRoom
    QLabel* m_bedNotice = nullptr; // Label66: the bed's pre-booking
    QLineEdit* m_deposit = nullptr;
    QLineEdit* m_rent = nullptr;
    QDateEdit* m_joining = nullptr;
    QComboBox* m_bookedBy = nullptr;
    QLabel* m_bookedByCount = nullptr;  // Label62
    QComboBox* m_reference = nullptr;   // CmbRef
    QLabel* m_referenceCount = nullptr; // Label65
    QLineEdit* m_refMobile = nullptr;
    QLabel* m_formCount = nullptr;       // Label63
    QPushButton* m_saveButton = nullptr; // cmdSave
    // Page 1: family, local guardian, medical insurance.
    PersonFields m_parent;
    PersonFields m_guardian;
    QComboBox* m_medical = nullptr;
    QComboBox* m_insurer = nullptr; // CmbInsuranceCompany
    QLineEdit* m_cardName = nullptr;
    QLineEdit* m_policyNo = nullptr;
    QLineEdit* m_insuranceContact = nullptr;
    // Page 2: the six documents.
    QPushButton* m_firstBrowse = nullptr; // CmdPhoto
    QLabel* m_documentMark = nullptr;     // Label59
    QList<QLabel*> m_documentViews;

    // Which field edits which stored value, and the order Enter walks.
    QList<std::pair<TextField, QString TenantForm::*>> m_texts;
    std::array<std::pair<QDateEdit*, QDate TenantForm::*>, 3> m_dates{};
    QList<QWidget*> m_enterChain;

    std::array<QString, 6> m_documents; // stored names of a retrieved form
    admission::DocumentStage m_stage;   // documents attached since, not yet stored
    bool m_update = false;
    bool m_retrieval = false; // F2 pressed
    SaveHook<TenantForm> m_alongWithSave;
};

} // namespace dorudi
