/*
 * Settles the stay of a leaving tenant: the operator picks an occupied bed, checks the figures and
 * the cheque, and saves the settlement. loadBed() reads the tenant and notice dates and asks
 * settlement::figures for the deposit, total rent, amount paid and days stayed, then locks the
 * date pickers. A 100 ms timer reruns updatePayout() so that Final Payout and Cheque Amount follow
 * the boxes as they are typed in. save() checks the figures, asks for confirmation, needs the
 * cheque to match the payout, writes through settlement::save and empties the screen for the next
 * bed. Enter moves the focus along a fixed chain through eventFilter() and enterFrom().
 */
#include "payments/ui/SettlementScreen.h"

#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ProgressWindow.h"
#include "core/ui/Widgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

namespace dorudi {
namespace {
// Only upper-case letters are listed, with digits and a few marks found in bank names.
const QString kBankChars = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789. -()");
// A payout is negative when the tenant owes money.
const QString kChequeAmountChars = charset::kDigits + QStringLiteral("-.");
// The limit given to every box made by box().
constexpr int kBoxLength = 250;

// Titles the section in bold through a style sheet.
QGroupBox* group(const QString& title, QWidget* parent) {
    auto* g = new QGroupBox(title, parent);
    g->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));
    return g;
}

QLabel* caption(const char* text, QWidget* parent) { return new QLabel(QString::fromLatin1(text), parent); }

// Read-only figures the operator can still select with the mouse and copy.
QLabel* value(const char* name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}
} // namespace

// Each box passes Enter to eventFilter(), so enterFrom() decides where the focus goes.
QLineEdit* SettlementScreen::box(const char* name, const QString& allowed) {
    auto* e = new RestrictedLineEdit(allowed, kBoxLength, this);
    e->setObjectName(QString::fromLatin1(name));
    e->setMinimumWidth(180);
    e->installEventFilter(this);
    return e;
}

// m_openedOn keeps the day the screen opened; save() passes it alongside the day of the save.
SettlementScreen::SettlementScreen(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_openedOn(ctx.clock.today()), m_beds(new QComboBox(this)),
      m_joining(datePicker(this, "DtpToday")), m_notice(datePicker(this, "DtpIntimationDate")),
      m_leaving(datePicker(this, "DtpLeavingDate")), m_payoutTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("FrmSettlement"));
    setWindowTitle(QStringLiteral("Settlement"));

    m_beds->setObjectName(QStringLiteral("CmballotedRoom"));
    m_beds->setEditable(false);
    m_beds->setMinimumWidth(180);
    m_beds->installEventFilter(this);
    for (QDateEdit* picker : {m_joining, m_notice, m_leaving}) {
        picker->setMinimumWidth(150);
        picker->installEventFilter(this);
    }

    // The bed and its tenant.
    auto* tenant = group(QStringLiteral("Room and Tenant"), this);
    auto* tg = new QGridLayout(tenant);
    tg->setHorizontalSpacing(12);
    tg->addWidget(caption("Room No", tenant), 0, 0);
    tg->addWidget(m_beds, 0, 1);
    m_name = value("Label11", tenant);
    m_mobile = value("Label12", tenant);
    m_email = value("Label13", tenant);
    tg->addWidget(caption("Name", tenant), 0, 2);
    tg->addWidget(m_name, 0, 3);
    tg->addWidget(caption("Mobile", tenant), 1, 2);
    tg->addWidget(m_mobile, 1, 3);
    tg->addWidget(caption("Email", tenant), 2, 2);
    tg->addWidget(m_email, 2, 3);
    tg->setColumnStretch(3, 1);
    tg->setColumnMinimumWidth(2, 60);

    // The stay.
    auto* stay = group(QStringLiteral("Stay"), this);
    auto* sg = new QGridLayout(stay);
    sg->setVerticalSpacing(4);
    m_advance = value("Label15", stay);
    m_rent = value("Label18", stay);
    m_stay = value("Label19", stay);
    // Each picker has a label under it: the advance under joining, the rent under the notice date
    // and the days stayed under leaving. Each entry takes two grid rows, so the stretch row falls
    // at 6.
    const std::tuple<const char*, QDateEdit*, QLabel*> stayRows[] = {{"Joining Date", m_joining, m_advance},
                                                                     {"Intimated on", m_notice, m_rent},
                                                                     {"Leaving On", m_leaving, m_stay}};
    int row = 0;
    for (const auto& [text, picker, below] : stayRows) {
        sg->addWidget(caption(text, stay), row, 0);
        sg->addWidget(picker, row, 1);
        sg->addWidget(below, row + 1, 1);
        sg->setRowMinimumHeight(row + 1, 26);
        row += 2;
    }
    sg->setRowStretch(row, 1);

    // The account.
    auto* account = group(QStringLiteral("Account"), this);
    auto* ag = new QGridLayout(account);
    // Deposit, rent, paid and both deductions take digits only; only the cheque amount also allows
    // '-' and '.'.
    m_security = box("TxtSecurity", charset::kDigits);
    m_totalRent = box("TxtRent", charset::kDigits);
    m_paid = box("TxtAmtPaid", charset::kDigits);
    m_ded = box("TxtDed", charset::kDigits);
    m_ded1 = box("TxtDed1", charset::kDigits);
    // With no characters allowed and read-only, the payout is written only by updatePayout().
    m_final = box("TxtFinal", QString());
    m_final->setReadOnly(true);
    m_final->setFocusPolicy(Qt::NoFocus);
    QFont bold = m_final->font();
    bold.setBold(true);
    m_final->setFont(bold);
    const std::pair<const char*, QLineEdit*> accountRows[] = {
        {"Security Deposit", m_security}, {"Total Rent", m_totalRent},
        {"Amount Paid", m_paid},          {"Deductions", m_ded},
        {"Deductions", m_ded1},           {"Final Payout", m_final}};
    row = 0;
    for (const auto& [text, edit] : accountRows) {
        ag->addWidget(caption(text, account), row, 0);
        ag->addWidget(edit, row++, 1);
    }
    ag->setRowStretch(row, 1);

    // The cheque.
    auto* cheque = group(QStringLiteral("Cheque"), this);
    auto* cg = new QGridLayout(cheque);
    m_bank = box("TxtBankName", kBankChars);
    m_chequeNo = box("TxtChequeNo", charset::kDigits);
    m_chequeAmount = box("TxtChequeAmount", kChequeAmountChars);
    const std::pair<const char*, QLineEdit*> chequeRows[] = {
        {"Bank Name", m_bank}, {"Cheque No", m_chequeNo}, {"Cheque Amount", m_chequeAmount}};
    row = 0;
    for (const auto& [text, edit] : chequeRows) {
        cg->addWidget(caption(text, cheque), row, 0);
        cg->addWidget(edit, row++, 1);
    }
    cg->setRowStretch(row, 1);

    m_save = new QPushButton(QStringLiteral("  &Save"), this);
    m_save->setObjectName(QStringLiteral("CmdSave"));
    m_home = new QPushButton(QStringLiteral(" &Home"), this);
    m_home->setObjectName(QStringLiteral("CmdExit"));
    for (QPushButton* b : {m_save, m_home}) {
        // With autoDefault off, Enter in a box does not press Save; the event filter handles it.
        b->setAutoDefault(false);
        b->setMinimumSize(120, 34);
    }

    auto* columns = new QHBoxLayout;
    columns->setSpacing(12);
    columns->addWidget(stay, 1);
    columns->addWidget(account, 1);
    columns->addWidget(cheque, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_home);
    auto* body = new QVBoxLayout;
    body->setSpacing(12);
    body->addWidget(tenant);
    body->addLayout(columns);
    body->addLayout(buttons);
    body->addStretch();
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addStretch();
    outer->addLayout(body, 6);
    outer->addStretch();

    // Tab runs from the bed through the figures and cheque to the buttons, skipping the pickers,
    // which Enter links instead.
    setTabOrder(m_beds, m_security);
    setTabOrder(m_security, m_totalRent);
    setTabOrder(m_totalRent, m_paid);
    setTabOrder(m_paid, m_ded);
    setTabOrder(m_ded, m_ded1);
    setTabOrder(m_ded1, m_bank);
    setTabOrder(m_bank, m_chequeNo);
    setTabOrder(m_chequeNo, m_chequeAmount);
    setTabOrder(m_chequeAmount, m_save);
    setTabOrder(m_save, m_home);

    m_payoutTimer->setObjectName(QStringLiteral("Timer1"));
    // Every 100 ms the payout is worked out again from the four figure boxes.
    m_payoutTimer->setInterval(100);
    connect(m_payoutTimer, &QTimer::timeout, this, &SettlementScreen::updatePayout);
    // Runs only on the operator's choice; a programmatic setCurrentIndex does not load a bed.
    connect(m_beds, &QComboBox::activated, this, &SettlementScreen::loadBed);
    connect(m_save, &QPushButton::clicked, this, &SettlementScreen::save);
    connect(m_home, &QPushButton::clicked, this, [this] { emit homeRequested(); });

    // Opening.
    m_ctx.showOperation(settlement::kOperation);
    const QDate today = m_ctx.clock.today();
    for (QDateEdit* picker : {m_joining, m_notice, m_leaving})
        picker->setDate(today);
    // Default deductions of 1000 and 0; clearBed() puts the same values back.
    m_ded->setText(QStringLiteral("1000"));
    m_ded1->setText(QStringLiteral("0"));
    if (m_ctx.house()) {
        Database& db = *m_ctx.house();
        m_settings = settlement::openingSettings(db);
        m_bank->setText(m_settings.bankName);
        fillBeds();
        // Deferred with a zero-delay single shot, the warning appears once the event loop runs
        // rather than inside the constructor. The failed status is copied into the lambda.
        if (Status s = settlement::clearSlipSource(db); !s)
            QTimer::singleShot(0, this, [this, s] {
                m_ctx.dialogs.message(
                    this, QStringLiteral("The last settlement slip could not be cleared: ") + s.error(),
                    QString(), Dialogs::Icon::Warning);
            });
        // The settings then carry the default notice period, and the operator is told which number
        // is used.
        if (m_settings.noticeDaysUnreadable)
            QTimer::singleShot(0, this, [this] {
                m_ctx.dialogs.message(
                    this,
                    QStringLiteral("The notice period in the basic settings is not a whole number of "
                                   "days: %1 days are used.")
                        .arg(settings::kDefaultNoticeDays),
                    QString(), Dialogs::Icon::Information);
            });
    }
    m_beds->setFocus();
}

// Callers check for a house first. Index -1 leaves no bed chosen, so save() reports that none is.
void SettlementScreen::fillBeds() {
    m_beds->clear();
    m_beds->addItems(settlement::occupiedBeds(*m_ctx.house()));
    m_beds->setCurrentIndex(-1);
}

// A bed that can no longer be read is reported, the screen is emptied, and the list is read again.
void SettlementScreen::loadBed() {
    if (!m_ctx.house() || m_beds->currentIndex() < 0)
        return;
    Database& db = *m_ctx.house();
    const QString key = m_beds->currentText();
    auto bed = settlement::loadBed(db, key);
    if (!bed) {
        m_ctx.dialogs.message(this, QStringLiteral("The bed %1 is no longer in the house.").arg(key),
                              QString(), Dialogs::Icon::Warning);
        clearBed();
        fillBeds();
        return;
    }
    // Only the first bed loaded records the joining and leaving dates the operator had set;
    // clearBed() shows them again.
    if (!m_chosenJoining) {
        m_chosenJoining = m_joining->date();
        m_chosenLeaving = m_leaving->date();
    }
    m_bed.reset();
    m_name->setText(bed->name);
    m_mobile->setText(bed->mobile);
    m_email->clear();
    m_advance->setText(QStringLiteral("Advance Rs. ") + bed->advance);
    m_rent->setText(QStringLiteral("Rent Rs. ") + bed->rent);
    m_joining->setDate(*m_chosenJoining);
    // With a notice on record its date is used, and leaving falls back to the notice date when the
    // bed has no valid leaving date. Without one, the notice is today and leaving is the
    // operator's date, with a warning.
    if (bed->intimated()) {
        m_notice->setDate(bed->intimatedOn);
        m_leaving->setDate(bed->leavingOn.isValid() ? bed->leavingOn : bed->intimatedOn);
    } else {
        m_notice->setDate(m_ctx.clock.today());
        m_leaving->setDate(*m_chosenLeaving);
        m_ctx.dialogs.message(this, bed->name + settlement::kNotIntimated, QString(), Dialogs::Icon::Warning);
    }
    // The e-mail and the recorded joining date are taken only when the bed has a tenant name.
    if (!bed->name.isEmpty()) {
        m_email->setText(bed->email);
        if (bed->joining.isValid())
            m_joining->setDate(bed->joining);
    }

    // The figures use the pickers as now set, and settlement::figures may return another leaving
    // date, which is written back.
    const SettlementFigures f = settlement::figures(db, key, m_joining->date(), m_notice->date(),
                                                    m_leaving->date(), m_settings.noticeDays);
    m_leaving->setDate(f.leavingOn);
    m_security->setText(f.deposit.toText());
    m_totalRent->setText(f.totalRent.toText());
    m_paid->setText(f.paid.toText());
    m_bed = *bed;
    // Worked out once now so the boxes fill at once; the timer keeps them current afterwards.
    updatePayout();
    m_payoutTimer->start();
    m_stay->setText(QStringLiteral("Total Staysd for ") + QString::number(f.daysStayed) +
                    QStringLiteral(" Days"));
    // The dates are locked once the figures rest on them; clearBed() unlocks them.
    for (QDateEdit* picker : {m_joining, m_notice, m_leaving})
        picker->setEnabled(false);
}

// An unreadable figure leaves both boxes unchanged. While all four read, each tick sets the cheque
// amount back to the payout. Writing only on a change keeps QLineEdit::setText from moving the
// cursor on every tick.
void SettlementScreen::updatePayout() {
    const auto payout =
        settlement::finalPayout(m_paid->text(), m_totalRent->text(), m_ded->text(), m_ded1->text());
    if (!payout)
        return;
    const QString text = payout->toText();
    if (m_final->text() != text)
        m_final->setText(text);
    if (m_chequeAmount->text() != text)
        m_chequeAmount->setText(text);
}

// Needs m_bed set, since it is dereferenced; save() checks this before calling it.
SettlementRecord SettlementScreen::record() const {
    SettlementRecord r;
    r.bedKey = m_bed->bedKey;
    r.name = m_bed->name;
    r.mobile = m_bed->mobile;
    r.email = m_email->text();
    r.joining = m_joining->date();
    r.intimatedOn = m_notice->date();
    r.leavingOn = m_leaving->date();
    r.deposit = m_security->text();
    r.totalRent = m_totalRent->text();
    r.amountPaid = m_paid->text();
    r.deduction = m_ded->text();
    r.deduction1 = m_ded1->text();
    r.finalPayout = m_final->text();
    r.chequeNo = m_chequeNo->text();
    r.bankName = m_bank->text();
    r.chequeAmount = m_chequeAmount->text();
    return r;
}

// Checks run in order: a bed, readable figures, the operator's confirmation, then the cheque
// amount against the payout. A cheque that does not match just moves the focus to it.
void SettlementScreen::save() {
    if (!m_ctx.house())
        return;
    if (!m_bed) {
        m_ctx.dialogs.message(this, settlement::kNoBedChosen, QString(), Dialogs::Icon::Information);
        m_beds->setFocus();
        return;
    }
    // The payout is worked out from what the boxes hold now, not at the timer's last tick.
    updatePayout();
    // Each box that holds an unreadable number is named in the message and given focus.
    const std::pair<QLineEdit*, const char*> figures[] = {
        {m_paid, "Amount Paid"}, {m_totalRent, "Total Rent"}, {m_ded, "Deductions"}, {m_ded1, "Deductions"}};
    for (const auto& [edit, text] : figures)
        if (!settlement::readAmount(edit->text())) {
            m_ctx.dialogs.message(
                this, QStringLiteral("Please enter a number in %1.").arg(QString::fromLatin1(text)),
                QString(), Dialogs::Icon::Information);
            edit->setFocus();
            return;
        }
    if (!m_ctx.dialogs.askYesNo(this, settlement::kConfirm, QString(), Dialogs::Icon::None, true))
        return;
    if (m_final->text() != m_chequeAmount->text()) {
        m_chequeAmount->setFocus();
        return;
    }

    // The window stays up through the follow-ups, which carry its bar on to 100.
    ProgressWindow progress(ProgressWindow::Kind::Working, window());
    progress.show();
    // m_openedOn and the day of the save go in separately; the lambda moves the progress bar.
    Result<SavedSettlement> saved = settlement::save(
        *m_ctx.house(), record(), m_ctx.clock.today(), m_openedOn,
        [&progress](int v) { progress.setValue(v); }, m_alongWithSave);
    // On failure everything typed stays in place for another try.
    if (!saved) {
        progress.close();
        m_ctx.dialogs.message(this, QStringLiteral("The settlement is not saved: ") + saved.error(),
                              QStringLiteral("Settlement not saved"), Dialogs::Icon::Warning);
        return;
    }
    // The settled bed leaves the list; the slip's source keeps this settlement.
    clearBed();
    fillBeds();
    m_beds->setFocus();
    emit settlementSaved(*saved);
}

// Empties the bed's figures, stops the payout timer and restores the default deductions and the
// bank from the settings. Forgetting the remembered dates lets the next first bed record them
// again.
void SettlementScreen::clearBed() {
    m_bed.reset();
    m_payoutTimer->stop();
    for (QLabel* l : {m_name, m_mobile, m_email, m_advance, m_rent, m_stay})
        l->clear();
    for (QLineEdit* e : {m_security, m_totalRent, m_paid, m_final, m_chequeNo, m_chequeAmount})
        e->clear();
    m_ded->setText(QStringLiteral("1000"));
    m_ded1->setText(QStringLiteral("0"));
    m_bank->setText(m_settings.bankName);
    // The pickers show again what the operator had set before the first bed.
    const QDate today = m_ctx.clock.today();
    m_joining->setDate(m_chosenJoining.value_or(today));
    m_notice->setDate(today);
    m_leaving->setDate(m_chosenLeaving.value_or(today));
    m_chosenJoining.reset();
    m_chosenLeaving.reset();
    for (QDateEdit* picker : {m_joining, m_notice, m_leaving})
        picker->setEnabled(true);
}

// Returns true when Enter has been dealt with. A chosen bed is loaded, with focus moving to the
// first deduction only if it loaded. Enter in the cheque amount saves. Other fields step to the
// next in the chain, and leaving goes back to the bed list. Any other field returns false.
bool SettlementScreen::enterFrom(QObject* field) {
    if (field == m_beds) {
        if (m_beds->currentIndex() < 0)
            return true; // nothing chosen: the list keeps the focus
        loadBed();
        if (m_bed)
            m_ded->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (field == m_chequeAmount) {
        save();
        return true;
    }
    const std::pair<QObject*, QWidget*> next[] = {{m_joining, m_notice}, {m_notice, m_leaving},
                                                  {m_leaving, m_beds},   {m_security, m_totalRent},
                                                  {m_totalRent, m_paid}, {m_paid, m_ded},
                                                  {m_ded, m_ded1},       {m_ded1, m_bank},
                                                  {m_bank, m_chequeNo},  {m_chequeNo, m_chequeAmount}};
    for (const auto& [from, to] : next)
        if (field == from) {
            to->setFocus(Qt::TabFocusReason);
            return true;
        }
    return false;
}

// Only Enter is intercepted; every other event takes the usual path.
bool SettlementScreen::eventFilter(QObject* watched, QEvent* event) {
    if (isEnterKey(event))
        return enterFrom(watched);
    return QWidget::eventFilter(watched, event);
}

} // namespace dorudi
