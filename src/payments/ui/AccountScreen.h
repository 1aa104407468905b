#pragma once

#include "payments/Account.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace dorudi {
struct AppContext;
class SlipViewer;

// FrmAccount: one stay's account, every instalment, charge, late fee and receipt in date
// order with its running balance. A running stay takes charges and waivers here; a closed
// one is only read. The statement of it is drawn, shown, e-mailed and shared from here.
class AccountScreen : public QWidget {
    Q_OBJECT
public:
    AccountScreen(AppContext& ctx, const Stay& stay, QWidget* parent = nullptr);

    // Reads the account again and shows it.
    void reload();
    // "&Add Charge": the charge typed in, added to the running stay.
    void addCharge();
    // "&Waive": the late fee selected in the list, with the reason typed.
    void waiveSelected();
    // "S&tatement": draws the statement and shows it over the screen; returns its PDF, empty
    // when none was drawn (the operator has been told why).
    QString showStatement();
    // "E-&mail": draws a fresh statement and asks for it to be sent to the tenant.
    void emailStatement();

    const Account& account() const { return m_account; }
    bool readOnly() const { return m_stay.closed; }

signals:
    void homeRequested();
    // The statement's PDF is drawn: it is to go to the tenant by e-mail with it attached.
    void statementMailRequested(const dorudi::Account& account, const QString& pdf);
    // The balance is to be shared with the tenant on WhatsApp.
    void whatsAppRequested(const dorudi::Account& account);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showAccount();
    void chargeKindChanged();
    void readingsChanged();
    void selectionChanged();
    QString drawStatement();

    AppContext& m_ctx;
    Stay m_stay;
    Account m_account;
    bool m_loaded = false;

    QLabel* m_bed;
    QLabel* m_name;
    QLabel* m_mobile;
    QLabel* m_joining;
    QLabel* m_leaving;
    QLabel* m_state;
    QLabel* m_balanceCaption;
    QLabel* m_balance;
    QTableWidget* m_lines;
    QGroupBox* m_chargeBox;
    QComboBox* m_chargeKind;
    QDateEdit* m_chargeDate;
    QLineEdit* m_previous;
    QLineEdit* m_current;
    QLabel* m_readingsLabel;
    QWidget* m_readings;
    QLabel* m_rate;
    QLineEdit* m_amount;
    QLineEdit* m_note;
    QGroupBox* m_waiveBox;
    QLabel* m_waiveWhat;
    QLineEdit* m_reason;
    QPushButton* m_waive;
    QPushButton* m_email;
    QPushButton* m_whatsApp;
    QPointer<SlipViewer> m_viewer;
    Money m_rateShown;       // the rate per unit read when the readings were last worked out
    bool m_followEnd = true; // the list keeps its last lines in sight until the operator scrolls
};

} // namespace dorudi
