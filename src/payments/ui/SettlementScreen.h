#pragma once

#include "payments/Settlement.h"

#include <QWidget>

#include <utility>

#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace dorudi {
struct AppContext;

// FrmSettlement: closes the stay of an occupied bed and frees it.
class SettlementScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettlementScreen(AppContext& ctx, QWidget* parent = nullptr);
    // What the shell records with each save, in its transaction (the event's messages).
    void setAlongWithSave(SaveHook<SavedSettlement> hook) { m_alongWithSave = std::move(hook); }

    void loadBed(); // the bed chosen in the list
    void save();

signals:
    void homeRequested();
    // The settlement is committed: the slip, the SMS and the e-mail follow from here.
    void settlementSaved(const dorudi::SavedSettlement& settlement);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* box(const char* name, const QString& allowed);
    void fillBeds();
    void clearBed();
    void updatePayout();
    bool enterFrom(QObject* field);
    SettlementRecord record() const;

    AppContext& m_ctx;
    settlement::OpeningSettings m_settings;
    QDate m_openedOn;
    std::optional<SettlementBed> m_bed;
    // What the operator set before the first bed locked the pickers: the values shown for a
    // tenant without a form or without notice, whichever bed is chosen after.
    std::optional<QDate> m_chosenJoining, m_chosenLeaving;

    QComboBox* m_beds;
    QDateEdit *m_joining, *m_notice, *m_leaving;
    QLabel *m_name, *m_mobile, *m_email, *m_advance, *m_rent, *m_stay;
    QLineEdit *m_security, *m_totalRent, *m_paid, *m_ded, *m_ded1, *m_final;
    QLineEdit *m_bank, *m_chequeNo, *m_chequeAmount;
    QPushButton *m_save, *m_home;
    QTimer* m_payoutTimer;
    SaveHook<SavedSettlement> m_alongWithSave;
};

} // namespace dorudi
