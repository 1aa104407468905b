/*
 * Shows one stay's account: its details, its balance and its ledger lines, read by account::ledger
 * into m_account. On a running stay the operator can add a charge (electricity worked out from two
 * meter readings and the house's rate, any other charge typed) or waive a selected late fee; each
 * change is written and then the account is read again. reload is the hub: the constructor,
 * Refresh, every successful change and the statement actions go through it, and it redraws through
 * showAccount, which resets the waive form through selectionChanged. m_loaded gates adding
 * charges, drawing statements, mail and WhatsApp; m_followEnd keeps the list at its last line
 * until the operator scrolls.
 */
#include "payments/ui/AccountScreen.h"

#include "core/AccountSettings.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ProgressWindow.h"
#include "core/ui/Widgets.h"
#include "payments/Receipts.h"
#include "payments/slips/Slips.h"
#include "payments/ui/SlipViewer.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace dorudi {
namespace {

// The name shown as the current operation, and the title of the message when the account cannot be
// read.
const QString kOperation = QStringLiteral("Tenant's Account");
const QString kChargeTitle = QStringLiteral("Add a Charge");
const QString kWaiveTitle = QStringLiteral("Waive Late Fee");
// Colours of the balance panel, of lines that are waived or not yet due, and of receipts.
const QColor kPanel(0x1d, 0x2b, 0x4a);
const QColor kMuted(0x7a, 0x87, 0x96);
const QColor kPaid(0x1b, 0x6e, 0x3a);

// Column order must match the header labels set in the constructor; Columns is the count, used for
// the table width and the cells array, and every column from Charged on is right-aligned.
enum Column { Date, What, Note, Charged, Paid, Balance, Columns };

// The C locale keeps month names in English whatever the system locale: 5 March 2024 shows as
// "05-Mar-2024". An invalid date, such as a stay with no leaving date, shows "-".
QString shownDay(const QDate& d) {
    return d.isValid() ? QLocale(QLocale::C).toString(d, QStringLiteral("dd-MMM-yyyy")) : QStringLiteral("-");
}

// The list's figures are all rupees: its headers say so once.
QString figure(Money m) { return inRupees(m).mid(QStringLiteral("Rs. ").size()); }

// A value label with an object name, selectable by mouse so the operator can copy its text.
QLabel* named(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// A receipt's text is prefixed with "Receipt ", and markers are appended in a fixed order: a
// waived line that is also not yet due gets " (waived) (not yet due)"; a "Food" charge not yet due
// reads "Food (not yet due)".
QString lineWhat(const AccountLine& l) {
    QString what = l.kind == AccountLine::Kind::Receipt ? QStringLiteral("Receipt ") + l.text : l.text;
    if (l.waived)
        what += QStringLiteral(" (waived)");
    if (!l.due)
        what += QStringLiteral(" (not yet due)");
    return what;
}

} // namespace

// The figure fields are given the digit-and-point set and a limit of 9, the note and reason fields
// a limit of 150; all three action buttons are made here because the constructor body wires them.
AccountScreen::AccountScreen(AppContext& ctx, const Stay& stay, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_stay(stay), m_bed(named(this, "LblBed")), m_name(named(this, "LblName")),
      m_mobile(named(this, "LblMobile")), m_joining(named(this, "LblJoining")),
      m_leaving(named(this, "LblLeaving")), m_state(named(this, "LblState")),
      m_balanceCaption(named(this, "LblBalanceCaption")), m_balance(named(this, "LblBalance")),
      m_lines(new QTableWidget(0, Columns, this)), m_chargeBox(new QGroupBox(kChargeTitle, this)),
      m_chargeKind(new QComboBox(this)), m_chargeDate(datePicker(this, "DtpCharge")),
      m_previous(new RestrictedLineEdit(charset::kDigits + QStringLiteral("."), 9, this)),
      m_current(new RestrictedLineEdit(charset::kDigits + QStringLiteral("."), 9, this)),
      m_readingsLabel(new QLabel(QStringLiteral("Meter"), this)), m_readings(new QWidget(this)),
      m_rate(named(this, "LblRate")),
      m_amount(new RestrictedLineEdit(charset::kDigits + QStringLiteral("."), 9, this)),
      m_note(new RestrictedLineEdit(QString(), 150, this)), m_waiveBox(new QGroupBox(kWaiveTitle, this)),
      m_waiveWhat(named(this, "LblWaive")), m_reason(new RestrictedLineEdit(QString(), 150, this)),
      m_waive(commandButton(this, "CmdWaive", QStringLiteral("&Waive"))),
      m_email(commandButton(this, "CmdEmailStatement", QStringLiteral("E-&mail Statement"), 150)),
      m_whatsApp(commandButton(this, "CmdWhatsApp", QStringLiteral("Whats&App"))) {
    setObjectName(QStringLiteral("FrmAccount"));
    setWindowTitle(QStringLiteral("Tenant's Account"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 10, 12, 10);

    // The stay, across the top, beside its balance.
    auto* header = new QGroupBox(this);
    header->setObjectName(QStringLiteral("FraStay"));
    auto* hg = new QGridLayout(header);
    hg->setHorizontalSpacing(14);
    QFont bold = m_name->font();
    bold.setBold(true);
    // Each caption goes in its column and its value one column to the right, so columns 1, 3 and 5
    // hold the values.
    const struct {
        const char* caption;
        QLabel* value;
        int row, column;
    } fields[] = {{"Room No", m_bed, 0, 0},        {"Name", m_name, 0, 2},
                  {"Mobile No", m_mobile, 0, 4},   {"Joining On", m_joining, 1, 0},
                  {"Leaving On", m_leaving, 1, 2}, {"Account", m_state, 1, 4}};
    for (const auto& f : fields) {
        hg->addWidget(new QLabel(QString::fromLatin1(f.caption), header), f.row, f.column);
        f.value->setFont(bold);
        hg->addWidget(f.value, f.row, f.column + 1);
    }
    // The value columns share the spare width, the name's column taking twice the share of the
    // others.
    hg->setColumnStretch(1, 1);
    hg->setColumnStretch(3, 2);
    hg->setColumnStretch(5, 1);

    // The balance sits on a dark panel with white text; without autoFillBackground the Window
    // colour would not be painted.
    auto* figurePanel = new QFrame(this);
    figurePanel->setObjectName(QStringLiteral("FigurePanel"));
    figurePanel->setAutoFillBackground(true);
    QPalette dark = figurePanel->palette();
    dark.setColor(QPalette::Window, kPanel);
    dark.setColor(QPalette::WindowText, Qt::white);
    figurePanel->setPalette(dark);
    auto* fg = new QVBoxLayout(figurePanel);
    fg->setContentsMargins(20, 10, 20, 10);
    m_balanceCaption->setFont(bold);
    QFont big = bold;
    big.setPointSize(big.pointSize() + 7);
    m_balance->setFont(big);
    m_balance->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Sized for a seven-digit figure so the panel keeps its width as the balance changes between
    // accounts.
    m_balance->setMinimumWidth(
        m_balance->fontMetrics().horizontalAdvance(QStringLiteral("Rs. 12,34,567.00")));
    fg->addWidget(m_balanceCaption);
    fg->addWidget(m_balance);

    auto* top = new QHBoxLayout;
    top->addWidget(header, 1);
    top->addWidget(figurePanel);
    outer->addLayout(top);

    // The lines, and beside them what the operator may do to a running stay.
    m_lines->setObjectName(QStringLiteral("GrdLedger"));
    m_lines->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Particulars"),
                                        QStringLiteral("Note"), QStringLiteral("Charged (Rs.)"),
                                        QStringLiteral("Paid (Rs.)"), QStringLiteral("Balance (Rs.)")});
    m_lines->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lines->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lines->setAlternatingRowColors(true);
    m_lines->setWordWrap(false);
    m_lines->setShowGrid(false);
    m_lines->verticalHeader()->hide();
    // Rows are a fixed height, the font's height plus 8 pixels.
    m_lines->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_lines->verticalHeader()->setDefaultSectionSize(m_lines->fontMetrics().height() + 8);
    QHeaderView* columns = m_lines->horizontalHeader();
    columns->setHighlightSections(false);
    // Every column fits its contents except Note, which takes what width remains.
    for (int c : {Date, What, Charged, Paid, Balance})
        columns->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    columns->setSectionResizeMode(Note, QHeaderView::Stretch);
    // Watched so that a resize of the list keeps its last line in view (see eventFilter).
    m_lines->viewport()->installEventFilter(this);
    // Any scroll by the operator stops the list following its end until showAccount turns it back
    // on.
    connect(m_lines->verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this] { m_followEnd = false; });

    m_chargeBox->setObjectName(QStringLiteral("FraCharge"));
    m_chargeKind->setObjectName(QStringLiteral("CmbCharge"));
    // Editable so any other charge can be typed; NoInsert keeps typed names out of the list while
    // currentText still carries them.
    m_chargeKind->setEditable(true);
    m_chargeKind->setInsertPolicy(QComboBox::NoInsert);
    m_chargeKind->addItems(
        {account::kElectricity, QStringLiteral("Food"), QStringLiteral("Laundry"), QStringLiteral("Damage")});
    m_chargeKind->setToolTip(QStringLiteral("Pick a charge, or type the name of any other"));
    m_previous->setObjectName(QStringLiteral("TxtPrevReading"));
    m_previous->setPlaceholderText(QStringLiteral("previous"));
    m_current->setObjectName(QStringLiteral("TxtCurrReading"));
    m_current->setPlaceholderText(QStringLiteral("current"));
    m_amount->setObjectName(QStringLiteral("TxtChargeAmount"));
    m_note->setObjectName(QStringLiteral("TxtChargeNote"));
    auto* readings = new QHBoxLayout(m_readings);
    readings->setContentsMargins(0, 0, 0, 0);
    readings->addWidget(m_previous);
    readings->addWidget(new QLabel(QStringLiteral("to"), m_readings));
    readings->addWidget(m_current);
    auto* cg = new QGridLayout(m_chargeBox);
    cg->addWidget(new QLabel(QStringLiteral("Charge"), m_chargeBox), 0, 0);
    cg->addWidget(m_chargeKind, 0, 1);
    cg->addWidget(new QLabel(QStringLiteral("Date"), m_chargeBox), 1, 0);
    cg->addWidget(m_chargeDate, 1, 1);
    cg->addWidget(m_readingsLabel, 2, 0);
    cg->addWidget(m_readings, 2, 1);
    m_rate->setWordWrap(true);
    cg->addWidget(m_rate, 3, 1);
    cg->addWidget(new QLabel(QStringLiteral("Amount"), m_chargeBox), 4, 0);
    cg->addWidget(m_amount, 4, 1);
    cg->addWidget(new QLabel(QStringLiteral("Note"), m_chargeBox), 5, 0);
    cg->addWidget(m_note, 5, 1);
    QPushButton* add = commandButton(m_chargeBox, "CmdAddCharge", QStringLiteral("A&dd Charge"));
    cg->addWidget(add, 6, 1, Qt::AlignRight);
    cg->setColumnStretch(1, 1);

    m_waiveBox->setObjectName(QStringLiteral("FraWaive"));
    m_reason->setObjectName(QStringLiteral("TxtWaiveReason"));
    m_reason->setPlaceholderText(QStringLiteral("why it is waived"));
    m_waiveWhat->setWordWrap(true);
    auto* wg = new QGridLayout(m_waiveBox);
    wg->addWidget(m_waiveWhat, 0, 0, 1, 2);
    wg->addWidget(new QLabel(QStringLiteral("Reason"), m_waiveBox), 1, 0);
    wg->addWidget(m_reason, 1, 1);
    wg->addWidget(m_waive, 2, 1, Qt::AlignRight);
    wg->setColumnStretch(1, 1);

    auto* side = new QVBoxLayout;
    side->addWidget(m_chargeBox);
    side->addWidget(m_waiveBox);
    side->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(m_lines, 1);
    middle->addLayout(side);
    outer->addLayout(middle, 1);

    QPushButton* statement = commandButton(this, "CmdStatement", QStringLiteral("S&tatement"));
    QPushButton* refresh = commandButton(this, "CmdCan", QStringLiteral("Re&fresh"));
    QPushButton* home = commandButton(this, "CmdExit", QStringLiteral(" &Home"));
    outer->addLayout(buttonRow({statement, m_email, m_whatsApp, refresh, home}));

    connect(m_chargeKind, &QComboBox::currentTextChanged, this, &AccountScreen::chargeKindChanged);
    connect(m_previous, &QLineEdit::textChanged, this, &AccountScreen::readingsChanged);
    connect(m_current, &QLineEdit::textChanged, this, &AccountScreen::readingsChanged);
    connect(add, &QPushButton::clicked, this, &AccountScreen::addCharge);
    // Enter in the last field of each form acts as its button.
    connect(m_note, &QLineEdit::returnPressed, this, &AccountScreen::addCharge);
    connect(m_reason, &QLineEdit::returnPressed, this, &AccountScreen::waiveSelected);
    connect(m_waive, &QPushButton::clicked, this, &AccountScreen::waiveSelected);
    connect(m_lines, &QTableWidget::itemSelectionChanged, this, &AccountScreen::selectionChanged);
    // Wrapped in a lambda because the button has no use for the PDF path that showStatement
    // returns.
    connect(statement, &QPushButton::clicked, this, [this] { showStatement(); });
    connect(m_email, &QPushButton::clicked, this, &AccountScreen::emailStatement);
    // The button is also disabled in showAccount when the account did not load; this check covers
    // the moment before that.
    connect(m_whatsApp, &QPushButton::clicked, this, [this] {
        if (m_loaded)
            emit whatsAppRequested(m_account);
    });
    connect(refresh, &QPushButton::clicked, this, &AccountScreen::reload);
    connect(home, &QPushButton::clicked, this, &AccountScreen::homeRequested);

    // A closed stay is only read: nothing on it can be charged or waived.
    m_chargeBox->setVisible(!m_stay.closed);
    m_waiveBox->setVisible(!m_stay.closed);
    // The charge date starts at today by the application's clock.
    m_chargeDate->setDate(m_ctx.clock.today());
    // The account is read first; chargeKindChanged then sets the form for the combo's first entry,
    // electricity, whose readings need the house to be open.
    reload();
    chargeKindChanged();
}

// deleteLater lets reload run from the viewer's own closeRequested signal without deleting the
// viewer while it is still emitting.
void AccountScreen::reload() {
    m_ctx.showOperation(kOperation);
    if (m_viewer) {
        m_viewer->deleteLater();
        m_viewer = nullptr;
    }
    // Until the read succeeds the account is empty but for the stay, so the header still shows who
    // it is and m_loaded stays false, blocking charges, statements, mail and WhatsApp.
    m_loaded = false;
    m_account = Account();
    m_account.stay = m_stay;
    // With no house open nothing is read and no message is given; the empty account is shown.
    if (m_ctx.house()) {
        Result<Account> read = account::ledger(*m_ctx.house(), m_stay, m_ctx.clock.today());
        if (read) {
            m_account = *read;
            m_loaded = true;
        } else {
            m_ctx.dialogs.message(this, QStringLiteral("The account could not be read: ") + read.error(),
                                  kOperation, Dialogs::Icon::Critical);
        }
    }
    showAccount();
}

// A negative balance is money paid ahead: a balance of minus 500 rupees shows 500 under "Paid in
// advance".
void AccountScreen::showAccount() {
    const Account& a = m_account;
    m_bed->setText(a.stay.bedKey);
    m_name->setText(a.stay.name);
    m_mobile->setText(a.stay.mobile);
    m_joining->setText(shownDay(a.joining));
    m_leaving->setText(shownDay(a.leavingOn));
    m_state->setText(m_stay.closed ? QStringLiteral("Closed (read only)") : QStringLiteral("Running"));
    m_balanceCaption->setText(a.balance < Money() ? QStringLiteral("Paid in advance")
                                                  : QStringLiteral("Balance"));
    m_balance->setText(inRupees(a.balance < Money() ? Money() - a.balance : a.balance));

    // Emptying the table first removes every old item, so no cell of the previous account survives
    // into the new rows.
    m_lines->setRowCount(0);
    m_lines->setRowCount(static_cast<int>(a.lines.size()));
    QFont struck = m_lines->font();
    struck.setStrikeOut(true);
    QFont later = m_lines->font();
    later.setItalic(true);
    for (int row = 0; row < a.lines.size(); ++row) {
        const AccountLine& l = a.lines.at(row);
        // Charged and paid figures of zero are left blank, so each line shows only the side it
        // moves.
        const QString cells[Columns] = {shownDay(l.date), lineWhat(l), l.note,
                                        l.charged == Money() ? QString() : figure(l.charged),
                                        l.paid == Money() ? QString() : figure(l.paid),
                                        // A line not yet due is not in the balance: none is shown beside it.
                                        l.due ? figure(l.balance) : QString()};
        for (int c = 0; c < Columns; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c >= Charged)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Muted wins over green: a waived receipt or one not yet due is grey, not the paid
            // colour.
            if (l.waived || !l.due)
                item->setForeground(kMuted);
            else if (l.kind == AccountLine::Kind::Receipt)
                item->setForeground(kPaid);
            if (!l.due)
                item->setFont(later);
            // Only the charged figure of a waived line is struck through; its other cells are just
            // muted.
            if (l.waived && c == Charged)
                item->setFont(struck);
            if (c == What && !l.due)
                item->setToolTip(QStringLiteral("Falls due later; not in the balance yet"));
            m_lines->setItem(row, c, item);
        }
    }
    // The latest lines are the ones asked about: the list shows them, at whatever size it is
    // laid out, until the operator scrolls.
    m_followEnd = true;
    // Scrolled here and again on each resize of the viewport while m_followEnd holds, since the
    // final size may not be laid out yet.
    m_lines->scrollToBottom();
    // Mail and WhatsApp need a loaded account; a failed read leaves both disabled.
    m_email->setEnabled(m_loaded);
    m_whatsApp->setEnabled(m_loaded);
    // The rows were replaced, so the waive form is set again from whatever row is now current.
    selectionChanged();
}

// The match ignores case and surrounding spaces: typing " Electricity " counts as the electricity
// charge.
void AccountScreen::chargeKindChanged() {
    const bool electricity =
        m_chargeKind->currentText().trimmed().compare(account::kElectricity, Qt::CaseInsensitive) == 0;
    m_readingsLabel->setVisible(electricity);
    m_readings->setVisible(electricity);
    m_rate->setVisible(electricity);
    // The amount of electricity follows from the readings; any other charge is typed.
    m_amount->setReadOnly(electricity);
    // NoFocus lets Tab skip the read-only amount.
    m_amount->setFocusPolicy(electricity ? Qt::NoFocus : Qt::StrongFocus);
    if (electricity)
        readingsChanged();
    else
        m_amount->clear();
}

// m_rateShown falls to zero whenever the rate cannot be read; addCharge uses it right after
// calling this method.
void AccountScreen::readingsChanged() {
    // Read at each use: a rate changed on the settings screen applies at once.
    Result<AccountSettings> settings =
        m_ctx.house() ? AccountSettings::load(*m_ctx.house()) : Result<AccountSettings>(AccountSettings());
    m_rateShown = settings ? settings->electricityRatePerUnit : Money();
    if (!settings) {
        m_rate->setText(QStringLiteral("The rate per unit could not be read: ") + settings.error());
        m_amount->clear();
        return;
    }
    // A rate of zero or below leaves the amount empty rather than working out a charge of nothing.
    if (m_rateShown <= Money()) {
        m_rate->setText(QStringLiteral("No rate per unit is set on the basic settings screen."));
        m_amount->clear();
        return;
    }
    m_rate->setText(QStringLiteral("Units used at %1 per unit").arg(inRupees(m_rateShown)));
    // Until both readings are typed there is no figure.
    if (m_previous->text().isEmpty() || m_current->text().isEmpty()) {
        m_amount->clear();
        return;
    }
    Result<Charge> charge =
        account::electricityCharge(m_previous->text(), m_current->text(), m_rateShown, m_chargeDate->date());
    // A failed calculation just leaves the amount empty here; its reason is shown only when the
    // operator presses Add.
    m_amount->setText(charge ? charge->amount.toText() : QString());
}

// Returns silently with no house, a closed stay or an unread account; those states already hide or
// disable the form.
void AccountScreen::addCharge() {
    if (!m_ctx.house() || m_stay.closed || !m_loaded)
        return;
    const QString name = m_chargeKind->currentText().trimmed();
    if (name.isEmpty()) {
        m_ctx.dialogs.message(
            this, QStringLiteral("Name the charge: electricity, food, laundry, damage or any other."),
            kChargeTitle, Dialogs::Icon::Warning);
        m_chargeKind->setFocus();
        return;
    }
    Charge charge;
    if (name.compare(account::kElectricity, Qt::CaseInsensitive) == 0) {
        // Reads the rate again so the charge uses the rate as it stands now and not the one last
        // displayed.
        readingsChanged();
        Result<Charge> worked = account::electricityCharge(m_previous->text(), m_current->text(), m_rateShown,
                                                           m_chargeDate->date());
        if (!worked) {
            m_ctx.dialogs.message(this, worked.error(), kChargeTitle, Dialogs::Icon::Warning);
            m_previous->setFocus();
            return;
        }
        charge = *worked;
        // What the operator typed goes with the meter's readings.
        if (!m_note->text().trimmed().isEmpty())
            charge.note = charge.note.isEmpty()
                              ? m_note->text().trimmed()
                              : charge.note + QStringLiteral("; ") + m_note->text().trimmed();
    } else {
        if (m_amount->text().trimmed().isEmpty()) {
            m_ctx.dialogs.message(this, QStringLiteral("Enter the amount of the charge."), kChargeTitle,
                                  Dialogs::Icon::Warning);
            m_amount->setFocus();
            return;
        }
        // amountProblem gives a message only when the typed amount is unacceptable.
        if (auto problem = receipts::amountProblem(m_amount->text())) {
            m_ctx.dialogs.message(this, *problem, kChargeTitle, Dialogs::Icon::Warning);
            m_amount->setFocus();
            return;
        }
        charge.name = name;
        charge.date = m_chargeDate->date();
        charge.amount = Money::fromText(m_amount->text());
        charge.note = m_note->text().trimmed();
    }
    // Checked for both kinds; for electricity the amount field is read-only, so focus goes to the
    // current reading instead.
    if (charge.amount <= Money()) {
        m_ctx.dialogs.message(this, QStringLiteral("A charge needs an amount above nothing."), kChargeTitle,
                              Dialogs::Icon::Warning);
        (m_amount->isReadOnly() ? static_cast<QWidget*>(m_current) : m_amount)->setFocus();
        return;
    }
    // On failure the fields keep what was typed, so the operator can try again.
    if (Status s = account::addCharge(*m_ctx.house(), m_stay, charge); !s) {
        m_ctx.dialogs.message(this, QStringLiteral("The charge was not added: ") + s.error(), kChargeTitle,
                              Dialogs::Icon::Warning);
        return;
    }
    // reload resets the operation text to kOperation, so the confirmation is shown after it or it
    // would be overwritten.
    for (QLineEdit* e : {m_previous, m_current, m_amount, m_note})
        e->clear();
    reload();
    m_ctx.showOperation(QStringLiteral("%1 of Rs. %2 added to %3's account")
                            .arg(charge.name, charge.amount.toText(), m_stay.name));
}

// Only a late fee that is not yet waived and has a schedule row above 0 can be waived; the form's
// label says why otherwise.
void AccountScreen::selectionChanged() {
    const int row = m_lines->currentRow();
    // currentRow can remain set after the selection is cleared, so both are checked, along with
    // the row being inside the account's lines.
    const bool picked = m_lines->selectionModel()->hasSelection() && row >= 0 && row < m_account.lines.size();
    const AccountLine* line = picked ? &m_account.lines.at(row) : nullptr;
    const bool waivable =
        line && line->kind == AccountLine::Kind::LateFee && !line->waived && line->scheduleRow > 0;
    if (waivable)
        m_waiveWhat->setText(
            QStringLiteral("Late fee of %1, Rs. %2").arg(shownDay(line->date), line->charged.toText()));
    else if (line && line->waived)
        m_waiveWhat->setText(QStringLiteral("This late fee is waived already."));
    else
        m_waiveWhat->setText(QStringLiteral("Select a late fee in the list."));
    m_reason->setEnabled(waivable);
    m_waive->setEnabled(waivable);
}

// Repeats selectionChanged's tests because the list may have been reloaded since, and Enter in the
// reason field reaches here as well as the button.
void AccountScreen::waiveSelected() {
    if (!m_ctx.house() || m_stay.closed)
        return;
    const int row = m_lines->currentRow();
    if (row < 0 || row >= m_account.lines.size())
        return;
    const AccountLine& line = m_account.lines.at(row);
    if (line.kind != AccountLine::Kind::LateFee || line.waived || line.scheduleRow <= 0)
        return;
    // A waiver needs a reason; an empty one stops here and nothing is written.
    const QString reason = m_reason->text().trimmed();
    if (reason.isEmpty()) {
        m_ctx.dialogs.message(
            this,
            QStringLiteral("Type the reason for waiving this late fee; it is kept with the fee. "
                           "Nothing was waived."),
            kWaiveTitle, Dialogs::Icon::Warning);
        m_reason->setFocus();
        return;
    }
    // The waiver is recorded against the fee's schedule row and dated today.
    if (Status s = account::waiveLateFee(*m_ctx.house(), line.scheduleRow, reason, m_ctx.clock.today()); !s) {
        m_ctx.dialogs.message(this, QStringLiteral("The late fee was not waived: ") + s.error(), kWaiveTitle,
                              Dialogs::Icon::Warning);
        return;
    }
    m_reason->clear();
    // Reload before the confirmation, since reload replaces the operation text.
    reload();
    m_ctx.showOperation(QStringLiteral("Late fee waived on %1's account").arg(m_stay.name));
}

// Keeps the last line in view as the list's viewport changes size, until the operator scrolls.
bool AccountScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_lines->viewport() && event->type() == QEvent::Resize && m_followEnd)
        m_lines->scrollToBottom();
    return QWidget::eventFilter(watched, event);
}

// An empty result means nothing was drawn: the account was not loaded or rendering failed, the
// latter already reported to the operator.
QString AccountScreen::drawStatement() {
    if (!m_loaded)
        return {};
    // The progress window is closed before any error message, so the message is not shown under
    // it.
    ProgressWindow progress(ProgressWindow::Kind::Working, window());
    progress.show();
    progress.setValue(0);
    Result<QString> pdf =
        slips::renderStatement(m_account, m_ctx.settings, m_ctx.config.home, m_ctx.clock.today(),
                               [&progress](int v) { progress.setValue(v); });
    progress.close();
    if (!pdf) {
        m_ctx.dialogs.message(this, pdf.error(), QStringLiteral("Statement"), Dialogs::Icon::Critical);
        return {};
    }
    return *pdf;
}

// Returns the PDF path, or empty when nothing was drawn; a viewer that fails to show the file is
// still followed by the path being returned.
QString AccountScreen::showStatement() {
    // Drawn from the account as it stands now, not as it was first shown.
    reload();
    const QString pdf = drawStatement();
    if (pdf.isEmpty())
        return {};
    // Remembered so the next reload removes it; closing it asks for that reload.
    auto* viewer = new SlipViewer(this);
    m_viewer = viewer;
    connect(viewer, &SlipViewer::closeRequested, this, &AccountScreen::reload);
    if (Status shown = viewer->showSlip(pdf); !shown) {
        viewer->deleteLater();
        m_ctx.dialogs.message(this, shown.error(), QStringLiteral("Statement"), Dialogs::Icon::Critical);
    }
    return pdf;
}

// Reloads first so the mailed statement matches the account as it stands.
void AccountScreen::emailStatement() {
    reload();
    // The statement goes only with its file: a statement that was not drawn is not sent.
    const QString pdf = drawStatement();
    if (!pdf.isEmpty())
        emit statementMailRequested(m_account, pdf);
}

} // namespace dorudi
