#pragma once

#include "payments/Receipts.h"

#include <QWidget>

#include <utility>

#include <optional>

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QStringListModel;
class QTimer;

namespace dorudi {
struct AppContext;

// FrmReciepts: money received from the tenant of an occupied bed, as a numbered
// advance or rent receipt; also changes a receipt of a running tenancy.
class ReceiptsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptsScreen(AppContext& ctx, QWidget* parent = nullptr);
    // What the shell records with each save, in its transaction (the event's messages).
    void setAlongWithSave(SaveHook<SavedReceipt> hook) { m_alongWithSave = std::move(hook); }

    // The entry panel's choice: shows the screen for that kind and its next number.
    void chooseKind(ReceiptKind kind);
    void save();
    void enterEditMode();
    // "Re&fresh": everything back to the entry panel, the slip source emptied.
    void reopen();

    std::optional<ReceiptKind> kind() const { return m_kind; }
    bool editMode() const { return m_edit; }
    // A stored receipt is loaded and the save will replace it.
    bool updateMode() const { return m_loaded.has_value(); }
    const BedFigures& figures() const { return m_figures; }
    // The UPI link the payment code carries; empty when none is shown.
    const QString& paymentLink() const { return m_paymentLink; }

signals:
    void homeRequested();
    // Emitted once the receipt is committed: the SMS, the slip and the e-mail follow from here.
    void receiptSaved(const dorudi::SavedReceipt& receipt);
    // The account of the chosen bed's tenant is asked for.
    void accountRequested(const QString& bedKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadBeds();
    void loadBed();
    void showNextNumber();
    void loadReceipt(const QString& serialNo);
    void showWords();
    void setBlinkColour(const QColor& colour);
    void showPaymentCode();

    AppContext& m_ctx;
    QStackedLayout* m_stack;
    QFrame* m_entryPanel;
    QLabel* m_heading;
    QDateEdit* m_date;
    QComboBox* m_beds;
    QLineEdit* m_amount;
    QLineEdit* m_number;
    QComboBox* m_editList;
    QStringListModel* m_editModel;
    QLineEdit* m_narration;
    QLabel* m_receivable;
    QLabel* m_received;
    QLabel* m_balance;
    QLabel* m_name;
    QLabel* m_mobile;
    QLabel* m_words;
    QLabel* m_stored;
    QFrame* m_qrPanel;
    QLabel* m_qr;
    QLabel* m_qrCaption;
    QString m_paymentLink;
    QPushButton* m_saveButton;
    QPushButton* m_account; // CmdAccount: the chosen bed's account
    QLineEdit* m_kindName;  // Text7
    QLineEdit* m_prefix;    // Text6
    QLineEdit* m_editFlag;  // Text2
    QTimer* m_timer1;
    QTimer* m_timer2;

    std::optional<ReceiptKind> m_kind;
    bool m_edit = false;
    bool m_saved = false;
    std::optional<StoredReceipt> m_loaded;
    BedFigures m_figures;
    SaveHook<SavedReceipt> m_alongWithSave;
};

} // namespace dorudi
