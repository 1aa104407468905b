#pragma once

#include "tenants/Admission.h"

#include <QHash>
#include <QWidget>

#include <utility>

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
    QLineEdit* text(QGridLayout* grid, int row, int column, const char* caption, const char* name, const QString& allowed,
                    int maxLength = 250);
    QComboBox* combo(QGridLayout* grid, int row, int column, const char* caption, const char* name, bool editable = true);
    QDateEdit* date(QGridLayout* grid, int row, int column, const char* caption, const char* name);
    QWidget* control(const QString& name) const;
    QString value(const char* name) const;
    void setValue(const char* name, const QString& v);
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

    AppContext& m_ctx;
    QTabWidget* m_pages;
    QHash<QString, QWidget*> m_controls;
    QList<QLabel*> m_documentViews;
    std::array<QString, 6> m_documents; // stored names of a retrieved form
    admission::DocumentStage m_stage;   // documents attached since, not yet stored
    bool m_update = false;
    bool m_retrieval = false; // F2 pressed
    SaveHook<TenantForm> m_alongWithSave;
};

} // namespace dorudi
