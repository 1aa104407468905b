#pragma once

#include "core/HouseSettings.h"

#include <QWidget>
#include <vector>

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace dorudi {
struct AppContext;
class RestrictedLineEdit;

// FrmUserSetup: the house's details, accounts, contacts, day counts, bank and numbering.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(AppContext& ctx, QWidget* parent = nullptr);

    void save();
    void checkTemplate();
    void browseLogo();
    // The edited values as they would be stored.
    HouseSettings edited() const;
    // The late payment charges and the electricity rate as typed; an error names the field
    // that does not hold an amount or a day count.
    Result<AccountSettings> editedCharges() const;

signals:
    // Home: the operator leaves the screen.
    void homeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    struct Field {
        QString HouseSettings::*member;
        QLineEdit* edit;
        int limit; // what typing may reach
    };
    RestrictedLineEdit* addField(const char* name, QString HouseSettings::*member, const QString& allowed,
                                 int maxLength);
    QLineEdit* field(QString HouseSettings::*member) const;
    void showText(QLineEdit* edit, const QString& text);
    void limitTemplateTyping();
    void fill(const HouseSettings& s);
    void tickSmsYes();
    void tellAboutInternet();
    settings::SmsSwitch smsSwitch() const;
    QGroupBox* buildCharges();
    void fillCharges(const AccountSettings& s);
    void enableCharges();

    AppContext& m_ctx;
    HouseSettings m_loaded;
    std::vector<Field> m_fields;
    QPlainTextEdit* m_template;
    QString m_shownTemplate; // stored as it was unless the operator edits the field
    QString m_templateText;  // the field's text after the last accepted change
    QCheckBox* m_smsYes;
    QCheckBox* m_smsNo;
    QCheckBox* m_birthday;
    QLabel* m_logo;
    QLabel* m_help;
    QLabel* m_bankLink;
    QGroupBox* m_bankPanel;
    QGroupBox* m_serialPanel;
    QTimer* m_blink;
    QString m_logoName;
    QString m_chosenLogo;
    // The note on ticking "Yes" waits until the screen is shown: a box over a
    // window not yet placed opens in the corner of the screen.
    bool m_internetNoteDue = false;
    // The account's note is shown once per opening, as a tip: a box would take the keys typed next.
    bool m_mailNoteShown = false;
    // What the account's address and mobile held when the operator entered them: the
    // owner's fields follow only a change made there, and only while they followed before.
    QString m_usernameOnEntry, m_mobileOnEntry;
    QLineEdit* m_upi;       // TxtUpiId
    QString m_shownUpi;     // the stored UPI ID as shown on opening
    bool m_upiRead = false; // false: the stored one could not be read, and is never written over
    // Late payment charges and the electricity rate (FraLateFees), read at each use elsewhere.
    QGroupBox* m_charges = nullptr;
    QCheckBox* m_lateFeesOn = nullptr;
    QLineEdit* m_graceDays = nullptr;
    QRadioButton* m_flat = nullptr;
    QRadioButton* m_perDay = nullptr;
    QLineEdit* m_flatFee = nullptr;
    QLineEdit* m_feePerDay = nullptr;
    QLineEdit* m_feeCap = nullptr;
    QLineEdit* m_rate = nullptr;
    AccountSettings m_shownCharges;
    bool m_chargesRead = false; // false: the stored ones could not be read, and are never written over
};

} // namespace dorudi
