/*
 * Records money received from the tenant of an occupied bed as a numbered advance or rent receipt,
 * and can reopen a stored receipt to change it. A stacked layout first shows an entry panel where
 * the operator picks the kind, then the receipt page for that kind. Choosing a bed loads its
 * figures, starts a half-second red/white blink of the received and balance figures while anything
 * is outstanding, and shows a UPI code for the balance when an address is set up. Edit mode swaps
 * the number box for a list of stored receipts, and a loaded receipt turns the save into an
 * update. After a save the screen holds the receipt until reopen() resets every field and flag.
 */
#include "payments/ui/ReceiptsScreen.h"

#include "core/UpiAddress.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ProgressWindow.h"
#include "core/ui/Widgets.h"
#include "payments/Upi.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QStackedLayout>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

namespace dorudi {
namespace {

const QString kOperation = QStringLiteral("Reciepts....");
const QString kNotSaved = QStringLiteral("Reciept not saved");
const QColor kPanel(0x1d, 0x2b, 0x4a);
const QColor kWhite(Qt::white);
const QColor kRed(0xff, 0x30, 0x30);
// Modules of blank border the scanners want around a QR code.
const int kQuietZone = 4;
// Target side of the QR picture in pixels; the whole-number scale keeps the result at or under it
// unless the code alone is wider.
const int kQrPixels = 220;

// Draws one image pixel per module, leaving a white border of kQuietZone modules, then enlarges it
// by a whole factor.
QPixmap qrPicture(const upi::QrModules& code) {
    // For example, a 25-module code gives a side of 25 + 8 = 33, and 220 / 33 scales it by 6 to
    // 198 × 198 pixels.
    const int side = code.size + 2 * kQuietZone;
    QImage image(side, side, QImage::Format_RGB32);
    // The white fill supplies both the quiet zone and every light module; only the dark ones are
    // set afterwards.
    image.fill(Qt::white);
    for (int y = 0; y < code.size; ++y)
        for (int x = 0; x < code.size; ++x)
            if (code.isDark(x, y))
                image.setPixel(x + kQuietZone, y + kQuietZone, qRgb(0, 0, 0));
    // Whole pixels per module keep the edges sharp for the camera.
    const int scale = qMax(1, kQrPixels / side);
    // FastTransformation copies each pixel into a solid block without blending, so each module
    // stays one flat square.
    return QPixmap::fromImage(
        image.scaled(side * scale, side * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

// Creates a label carrying an object name so it can be found by name, as reopen() does for a
// button.
QLabel* named(QWidget* parent, const char* name, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Changes only the label's own WindowText colour; the blink and the resets in reopen() go through
// here.
void setTextColour(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace

// Builds both pages and the blink timers, connects the buttons, and ends in reopen() so the screen
// always opens on the entry panel. The amount box is given digits and '.' with a limit of 9, and
// the narration box letters, digits and space with a limit of 150.
ReceiptsScreen::ReceiptsScreen(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_stack(new QStackedLayout(this)), m_entryPanel(new QFrame(this)),
      m_heading(new QLabel(this)), m_date(datePicker(this, "DtpDate")), m_beds(new QComboBox(this)),
      m_amount(new RestrictedLineEdit(charset::kDigits + QStringLiteral("."), 9, this)),
      m_number(new QLineEdit(this)), m_editList(new QComboBox(this)), m_editModel(new QStringListModel(this)),
      m_narration(
          new RestrictedLineEdit(charset::kLetters + charset::kDigits + QStringLiteral(" "), 150, this)),
      m_receivable(named(this, "Label4")), m_received(named(this, "Label1")),
      m_balance(named(this, "Label6")), m_name(named(this, "Label11")), m_mobile(named(this, "Label12")),
      m_words(named(this, "Label13")), m_stored(named(this, "LblStored")), m_qrPanel(new QFrame(this)),
      m_qr(named(this, "ImgUpiQr")), m_qrCaption(named(this, "LblUpiQr")),
      m_saveButton(commandButton(this, "CmdSave", QStringLiteral(" &Save"))),
      m_account(commandButton(this, "CmdAccount", QStringLiteral("Acc&ount"))),
      m_kindName(new QLineEdit(this)), m_prefix(new QLineEdit(this)), m_editFlag(new QLineEdit(this)),
      m_timer1(new QTimer(this)), m_timer2(new QTimer(this)) {
    setObjectName(QStringLiteral("FrmReciepts"));
    setWindowTitle(QStringLiteral("Reciepts"));

    // The entry panel covers the screen until a kind is chosen.
    m_entryPanel->setObjectName(QStringLiteral("Frame1"));
    m_entryPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* entry = new QVBoxLayout(m_entryPanel);
    auto* title = new QLabel(QStringLiteral("Reciept"), m_entryPanel);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    auto* kinds = new QHBoxLayout;
    kinds->addStretch();
    QPushButton* advance = commandButton(m_entryPanel, "CmdAdvance", QStringLiteral("&Advance"));
    QPushButton* rent = commandButton(m_entryPanel, "CmdRent", QStringLiteral("&Rent"));
    QPushButton* home = commandButton(m_entryPanel, "AButton1", QStringLiteral(" &Home"));
    QFont large = advance->font();
    large.setPointSize(large.pointSize() + 4);
    // The three kind buttons share the enlarged font and a fixed minimum size so the entry panel
    // reads as one row.
    for (QPushButton* b : {advance, rent, home}) {
        b->setFont(large);
        b->setMinimumSize(180, 56);
        kinds->addWidget(b);
    }
    kinds->addStretch();
    entry->addStretch(2);
    entry->addWidget(title);
    entry->addSpacing(24);
    entry->addLayout(kinds);
    entry->addStretch(3);

    // The receipt itself.
    auto* page = new QWidget(this);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(16, 12, 16, 12);
    QFont headingFont = m_heading->font();
    headingFont.setPointSize(headingFont.pointSize() + 6);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    outer->addWidget(m_heading);

    auto* body = new QHBoxLayout;
    outer->addLayout(body);
    auto* form = new QGroupBox(page);
    auto* g = new QGridLayout(form);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(8);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    // The number is filled in from receipts::nextNumber, a loaded receipt or the save, and is
    // never typed, so the box takes no focus.
    m_number->setObjectName(QStringLiteral("Text4"));
    m_number->setReadOnly(true);
    m_number->setFocusPolicy(Qt::NoFocus);
    m_editList->setObjectName(QStringLiteral("CmbPayments"));
    m_editList->setModel(m_editModel);
    if (auto* view = qobject_cast<QListView*>(m_editList->view()))
        view->setUniformItemSizes(true); // a busy house has many thousands of numbers
    m_editList->hide();
    g->addWidget(new QLabel(QStringLiteral("No"), form), 0, 0);
    g->addWidget(m_number, 0, 1);
    // The edit list shares the number's grid cell; enterEditMode() shows the list and hides the
    // number, and reopen() does the reverse.
    g->addWidget(m_editList, 0, 1);

    g->addWidget(new QLabel(QStringLiteral("Date"), form), 0, 2);
    g->addWidget(m_date, 0, 3);

    m_beds->setObjectName(QStringLiteral("CmballotedRoom"));
    m_beds->setMinimumWidth(160);
    if (auto* view = qobject_cast<QListView*>(m_beds->view()))
        view->setUniformItemSizes(true);
    g->addWidget(new QLabel(QStringLiteral("Room No"), form), 1, 0);
    g->addWidget(m_beds, 1, 1);
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    m_mobile->setFont(bold);
    g->addWidget(m_name, 1, 2, 1, 2);
    g->addWidget(m_mobile, 2, 2, 1, 2);

    m_amount->setObjectName(QStringLiteral("TxtPayment"));
    g->addWidget(new QLabel(QStringLiteral("Recieved Amount"), form), 3, 0);
    g->addWidget(m_amount, 3, 1);
    m_words->setWordWrap(true);
    m_words->setFont(bold);
    // Two lines are reserved for the amount in words, so a long caption wraps without pushing the
    // form about.
    m_words->setMinimumHeight(m_words->fontMetrics().height() * 2);
    g->addWidget(m_words, 4, 0, 1, 4);
    m_narration->setObjectName(QStringLiteral("TxtNarration"));
    g->addWidget(new QLabel(QStringLiteral("Narration"), form), 5, 0);
    g->addWidget(m_narration, 5, 1, 1, 3);
    body->addWidget(form, 3);

    // The bed's three figures, light on dark so that the blinking shows.
    auto* panel = new QFrame(page);
    panel->setObjectName(QStringLiteral("FigurePanel"));
    panel->setAutoFillBackground(true);
    QPalette dark = panel->palette();
    dark.setColor(QPalette::Window, kPanel);
    dark.setColor(QPalette::WindowText, kWhite);
    panel->setPalette(dark);
    auto* figures = new QGridLayout(panel);
    figures->setContentsMargins(20, 16, 20, 16);
    figures->setVerticalSpacing(14);
    QFont figureFont = bold;
    figureFont.setPointSize(figureFont.pointSize() + 5);
    // Caption and value pairs in display order; each value is right-aligned in the bold, larger
    // figure font.
    const std::pair<const char*, QLabel*> rows[] = {
        {"Recievable", m_receivable}, {"Recieved", m_received}, {"Balance", m_balance}};
    int row = 0;
    for (const auto& [caption, value] : rows) {
        auto* c = new QLabel(QString::fromLatin1(caption), panel);
        c->setFont(bold);
        value->setFont(figureFont);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(160);
        figures->addWidget(c, row, 0);
        figures->addWidget(value, row, 1);
        ++row;
    }
    body->addWidget(panel, 2, Qt::AlignTop);

    // The balance as a UPI payment code the tenant scans at the desk.
    m_qrPanel->setObjectName(QStringLiteral("UpiPanel"));
    m_qrPanel->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_qrPanel->setAutoFillBackground(true);
    QPalette white = m_qrPanel->palette();
    white.setColor(QPalette::Window, kWhite);
    white.setColor(QPalette::WindowText, Qt::black);
    m_qrPanel->setPalette(white);
    auto* qrColumn = new QVBoxLayout(m_qrPanel);
    qrColumn->setContentsMargins(8, 8, 8, 8);
    m_qr->setAlignment(Qt::AlignCenter);
    m_qrCaption->setAlignment(Qt::AlignCenter);
    m_qrCaption->setWordWrap(true);
    m_qrCaption->setFont(bold);
    qrColumn->addWidget(m_qr);
    qrColumn->addWidget(m_qrCaption);
    m_qrPanel->hide();
    body->addWidget(m_qrPanel, 0, Qt::AlignTop);

    outer->addWidget(m_stored);
    outer->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* edit = commandButton(page, "CmdEdit", QStringLiteral(" &Edit"));
    QPushButton* refresh = commandButton(page, "CmdCan", QStringLiteral("Re&fresh"));
    QPushButton* exit = commandButton(page, "CmdExit", QStringLiteral(" &Home"));
    m_account->setToolTip(QStringLiteral("The chosen bed's account: every instalment, charge and receipt"));
    for (QPushButton* b : {m_account, edit, m_saveButton, refresh, exit})
        buttons->addWidget(b);
    outer->addLayout(buttons);

    // The screen's state, under the names it has always had.
    const std::pair<QLineEdit*, const char*> hidden[] = {
        {m_kindName, "Text7"}, {m_prefix, "Text6"}, {m_editFlag, "Text2"}};
    // These line edits hold the kind's name, its prefix and the edit flag; they are never shown,
    // and reopen() clears them.
    for (const auto& [field, name] : hidden) {
        field->setObjectName(QString::fromLatin1(name));
        field->hide();
    }

    // The entry panel is index 0 and the receipt page index 1; chooseKind() switches by index, so
    // this order matters.
    m_stack->addWidget(m_entryPanel);
    m_stack->addWidget(page);

    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    for (QTimer* t : {m_timer1, m_timer2})
        t->setInterval(500);
    // Blink cycle: timer1 ends a white half-second, turns the figures red only if something is
    // outstanding and hands over to timer2. Each timer stops itself, so only one runs at a time.
    // Once nothing is outstanding the figures stay white and both timers stay stopped.
    connect(m_timer1, &QTimer::timeout, this, [this] {
        m_timer1->stop();
        if (!m_figures.outstanding()) {
            setBlinkColour(kWhite);
            return;
        }
        setBlinkColour(kRed);
        m_timer2->start();
    });
    // Ends the red half-second and starts the next white one, so the figures alternate every 500
    // ms.
    connect(m_timer2, &QTimer::timeout, this, [this] {
        m_timer2->stop();
        setBlinkColour(kWhite);
        m_timer1->start();
    });

    // Tab goes date, bed, amount, narration, Save, the same path that Enter follows in
    // eventFilter().
    setTabOrder(m_date, m_beds);
    setTabOrder(m_beds, m_amount);
    setTabOrder(m_amount, m_narration);
    setTabOrder(m_narration, m_saveButton);
    // Enter in these four fields moves to the next step through eventFilter() instead of reaching
    // the widget.
    for (QWidget* w : {static_cast<QWidget*>(m_date), static_cast<QWidget*>(m_beds),
                       static_cast<QWidget*>(m_amount), static_cast<QWidget*>(m_narration)})
        w->installEventFilter(this);

    connect(advance, &QPushButton::clicked, this, [this] { chooseKind(ReceiptKind::Advance); });
    connect(rent, &QPushButton::clicked, this, [this] { chooseKind(ReceiptKind::Rent); });
    connect(home, &QPushButton::clicked, this, &ReceiptsScreen::homeRequested);
    connect(exit, &QPushButton::clicked, this, &ReceiptsScreen::homeRequested);
    connect(refresh, &QPushButton::clicked, this, &ReceiptsScreen::reopen);
    connect(edit, &QPushButton::clicked, this, &ReceiptsScreen::enterEditMode);
    connect(m_saveButton, &QPushButton::clicked, this, &ReceiptsScreen::save);
    // The button is also disabled without a bed key, but the check here stops an empty key from
    // being sent.
    connect(m_account, &QPushButton::clicked, this, [this] {
        if (!m_figures.bedKey.isEmpty())
            emit accountRequested(m_figures.bedKey);
    });
    // activated is emitted only on the operator's choice, not on setCurrentIndex, so loadReceipt()
    // calls loadBed() itself.
    connect(m_beds, &QComboBox::activated, this, &ReceiptsScreen::loadBed);
    // Each list row's text is a stored receipt's serial number.
    connect(m_editList, &QComboBox::activated, this,
            [this](int index) { loadReceipt(m_editModel->index(index).data().toString()); });

    reopen();
}

// Puts every flag, field and figure back to a fresh state and returns to the entry panel. The
// timers stop before the figures are emptied so no tick acts on cleared data.
void ReceiptsScreen::reopen() {
    m_ctx.showOperation(kOperation);
    m_timer1->stop();
    m_timer2->stop();
    m_kind.reset();
    m_edit = false;
    m_saved = false;
    m_loaded.reset();
    m_figures = BedFigures();
    for (QLineEdit* e : {m_kindName, m_prefix, m_editFlag, m_number, m_amount, m_narration})
        e->clear();
    for (QLabel* l : {m_receivable, m_received, m_balance, m_name, m_mobile, m_words, m_stored, m_heading})
        l->clear();
    setBlinkColour(kWhite);
    // setBlinkColour() leaves the receivable figure alone, so it is set back to white separately.
    setTextColour(m_receivable, kWhite);
    // showPaymentCode() always clears the link and hides the code panel first.
    showPaymentCode();
    m_editModel->setStringList({});
    m_editList->hide();
    m_number->show();
    m_saveButton->setText(QStringLiteral(" &Save"));
    m_saveButton->setEnabled(true);
    m_account->setEnabled(false);
    // The bed list is read again so beds occupied or freed since the last receipt are current.
    loadBeds();
    m_date->setDate(m_ctx.clock.today());
    m_stack->setCurrentWidget(m_entryPanel);
    // A failure to empty the slip source is reported, and the screen still opens.
    if (m_ctx.house())
        if (Status s = receipts::clearSlipSource(*m_ctx.house()); !s)
            m_ctx.dialogs.message(this,
                                  QStringLiteral("The last receipt slip could not be cleared: ") + s.error(),
                                  QString(), Dialogs::Icon::Warning);
    // Found by the object name given at construction; focus starts on the first kind button.
    findChild<QPushButton*>(QStringLiteral("CmdAdvance"))->setFocus();
}

// With no house the list stays empty. Index -1 leaves no bed chosen, and save() refuses until one
// is picked.
void ReceiptsScreen::loadBeds() {
    m_beds->clear();
    if (m_ctx.house())
        m_beds->addItems(receipts::occupiedBeds(*m_ctx.house()));
    m_beds->setCurrentIndex(-1);
}

// Fills the hidden kind name and prefix and the heading, switches to the receipt page, and only
// then shows the next number for the kind.
void ReceiptsScreen::chooseKind(ReceiptKind kind) {
    m_kind = kind;
    m_kindName->setText(receipts::kindName(kind));
    m_prefix->setText(receipts::prefix(kind));
    m_heading->setText(receipts::kindName(kind) + QStringLiteral(" Reciept"));
    m_stack->setCurrentIndex(1);
    showNextNumber();
    m_date->setFocus();
}

// Does nothing without a house or a kind; each kind has its own start-number setting.
void ReceiptsScreen::showNextNumber() {
    if (!m_ctx.house() || !m_kind)
        return;
    auto next =
        receipts::nextNumber(*m_ctx.house(), *m_kind, receipts::startNumberSetting(m_ctx.settings, *m_kind));
    if (!next) {
        // No number is shown rather than one that may be taken; the save says why again.
        m_number->clear();
        m_ctx.dialogs.message(this, next.error(), QStringLiteral("Reciept number"), Dialogs::Icon::Warning);
        return;
    }
    m_number->setText(receipts::displayNumber(*next));
}

// An empty choice or no house leaves the shown figures as they were. Otherwise the bed's figures
// fill the labels, the account button and the payment code. The blink restarts from white:
// stopping timer2 ends any red half and timer1 starts a new cycle.
void ReceiptsScreen::loadBed() {
    const QString bed = m_beds->currentText();
    if (bed.isEmpty() || !m_ctx.house())
        return;
    m_figures = receipts::figures(*m_ctx.house(), bed);
    m_name->setText(m_figures.name);
    m_mobile->setText(m_figures.mobile);
    m_received->setText(m_figures.received.toText());
    m_receivable->setText(m_figures.receivable.toText());
    m_balance->setText(m_figures.balanceText());
    m_account->setEnabled(!m_figures.bedKey.isEmpty());
    showPaymentCode();
    m_timer2->stop();
    setBlinkColour(kWhite);
    m_timer1->start();
}

void ReceiptsScreen::setBlinkColour(const QColor& colour) {
    setTextColour(m_received, colour);
    setTextColour(m_balance, colour);
}

// Everything is cleared and hidden first, so each early return leaves no code and an empty
// paymentLink().
void ReceiptsScreen::showPaymentCode() {
    m_paymentLink.clear();
    m_qr->clear();
    m_qrCaption->clear();
    m_qrPanel->hide();
    if (!m_ctx.house() || !m_figures.outstanding())
        return;
    // Read each time: a UPI ID saved in the settings applies from the next bed chosen.
    Result<QString> address = upi::loadAddress(*m_ctx.house());
    if (!address || address->isEmpty())
        return;
    // The code asks for what is still owed; for example, 5000 receivable and 3000 received gives a
    // code for 2000.
    const Money balance = m_figures.receivable - m_figures.received;
    const upi::RentPayment pay =
        upi::rentPayment(*address, m_ctx.settings.row.pgName, balance, m_figures.bedKey, m_figures.name);
    const upi::QrModules code = upi::qrCode(pay.link);
    // A size of zero means no code could be made from the link, so nothing is shown.
    if (code.size == 0)
        return;
    // The link is kept only once a code is shown, so paymentLink() is empty whenever the panel is
    // hidden.
    m_paymentLink = pay.link;
    m_qr->setPixmap(qrPicture(code));
    m_qrCaption->setText(pay.caption);
    m_qrPanel->show();
}

// Works from the raw text; it runs when the amount loses focus, when a receipt is loaded and
// before each save.
void ReceiptsScreen::showWords() { m_words->setText(receipts::wordsCaption(m_amount->text())); }

// Needs a chosen kind. The list holds that kind's stored receipts, and the receipt already loaded,
// if any, is preselected; findText gives -1 when it is absent.
void ReceiptsScreen::enterEditMode() {
    if (!m_kind || !m_ctx.house())
        return;
    m_edit = true;
    // The hidden edit flag holds "2" while in edit mode; reopen() clears it.
    m_editFlag->setText(QStringLiteral("2"));
    m_editModel->setStringList(receipts::editList(*m_ctx.house(), *m_kind));
    m_editList->setCurrentIndex(m_loaded ? m_editList->findText(m_loaded->serialNo) : -1);
    m_number->hide();
    m_editList->show();
    m_editList->setFocus();
}

// On success the receipt's amount, narration, date and bed replace the fields, and the save
// becomes an update of it.
void ReceiptsScreen::loadReceipt(const QString& serialNo) {
    if (!m_ctx.house() || serialNo.isEmpty())
        return;
    auto found = receipts::loadForEdit(*m_ctx.house(), serialNo);
    if (!found) {
        // Nothing is loaded and nothing will be replaced: the list goes back to what the fields hold.
        m_ctx.dialogs.message(this, found.error(), QStringLiteral("Reciept"), Dialogs::Icon::Information);
        // Selects the loaded receipt's row again, or no row when none is loaded.
        m_editList->setCurrentIndex(m_loaded ? m_editList->findText(m_loaded->serialNo) : -1);
        return;
    }
    m_loaded = *found;
    // Clearing m_saved and re-enabling Save lets a receipt be loaded and updated after a save.
    m_saved = false;
    m_saveButton->setEnabled(true);
    m_stored->clear();
    m_amount->setText(found->amount);
    m_narration->setText(found->narration);
    if (found->paymentDate.isValid())
        m_date->setDate(found->paymentDate);
    // MatchFixedString compares case-insensitively; -1 means the bed is not among the occupied
    // beds listed.
    const int bed = m_beds->findText(found->bedKey, Qt::MatchFixedString);
    m_beds->setCurrentIndex(bed);
    // With no listed bed, the figures, code and blink are all cleared, and the bed list has no
    // choice, so save() waits for a bed to be picked.
    if (bed < 0) {
        m_figures = BedFigures();
        m_account->setEnabled(false);
        for (QLabel* l : {m_receivable, m_received, m_balance, m_name, m_mobile})
            l->clear();
        showPaymentCode();
        m_timer1->stop();
        m_timer2->stop();
        m_ctx.dialogs.message(this, QStringLiteral("Unable to retrive data"), QString(),
                              Dialogs::Icon::Critical);
    } else {
        loadBed();
    }
    showWords();
    m_saveButton->setText(QStringLiteral("&Update"));
    // Set last, after loadBed(), so the loaded serial number is what stays in the number box.
    m_number->setText(found->serialNo);
}

// Does nothing without a house or a kind, or once this receipt has been saved. A missing bed or
// amount just moves the focus there; an amount the receipts code rejects is explained first.
void ReceiptsScreen::save() {
    if (!m_ctx.house() || !m_kind || m_saved)
        return;
    if (m_beds->currentIndex() < 0 || m_beds->currentText().isEmpty()) {
        m_beds->setFocus();
        return;
    }
    if (m_amount->text().isEmpty()) {
        m_amount->setFocus();
        return;
    }
    if (auto problem = receipts::amountProblem(m_amount->text())) {
        m_ctx.dialogs.message(this, *problem, kNotSaved, Dialogs::Icon::Warning);
        m_amount->setFocus();
        return;
    }
    showWords();
    // The tenant written is always the chosen bed's.
    if (m_figures.bedKey != m_beds->currentText())
        loadBed();
    // Name, mobile and e-mail come from the bed's figures, not from anything typed.
    ReceiptEntry entry;
    entry.kind = *m_kind;
    entry.bedKey = m_beds->currentText();
    entry.amount = m_amount->text();
    entry.narration = m_narration->text();
    entry.paymentDate = m_date->date();
    entry.name = m_figures.name;
    entry.mobile = m_figures.mobile;
    entry.email = m_figures.email;

    // The window stays up through the follow-ups, which carry its bar on to 100.
    ProgressWindow progress(ProgressWindow::Kind::Working, window());
    progress.show();
    progress.setValue(0);
    // m_loaded decides between replacing a stored receipt and writing a new one; the lambda moves
    // the bar, and m_alongWithSave runs with the save.
    Result<SavedReceipt> saved = receipts::save(
        *m_ctx.house(), entry, receipts::startNumberSetting(m_ctx.settings, *m_kind), m_ctx.clock.today(),
        m_loaded, [&progress](int v) { progress.setValue(v); }, m_alongWithSave);
    // On failure the screen is left as it was, so the operator can correct the fields and save
    // again.
    if (!saved) {
        progress.close();
        m_ctx.dialogs.message(this, saved.error(), kNotSaved, Dialogs::Icon::Warning);
        return;
    }
    // The screen keeps the receipt; Refresh starts the next one.
    m_saved = true;
    m_saveButton->setEnabled(false);
    // A replaced receipt keeps its stored serial text; a new one shows its number formatted by
    // displayNumber.
    m_number->setText(saved->replaced ? saved->serialNo : receipts::displayNumber(saved->serialNumber));
    m_stored->setText(
        QStringLiteral("Stored as receipt %1. Press Refresh for the next receipt.").arg(saved->serialNo));
    // The code asked for the balance before this receipt: never shown once it is paid in.
    m_paymentLink.clear();
    m_qrPanel->hide();
    // Emitted after the screen is locked, so anything it triggers sees the saved state.
    emit receiptSaved(*saved);
}

// Losing focus in the amount refreshes the words. Any other non-Enter event goes on as usual.
// Enter moves date, bed, amount, narration, then saves. It is always consumed so the widget does
// not act on it too.
bool ReceiptsScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_amount && event->type() == QEvent::FocusOut)
        showWords();
    if (!isEnterKey(event))
        return QWidget::eventFilter(watched, event);
    if (watched == m_date) {
        m_beds->setFocus();
    } else if (watched == m_beds) {
        // With no bed chosen, Enter is swallowed and the focus stays on the list.
        if (m_beds->currentIndex() < 0 || m_beds->currentText().isEmpty())
            return true;
        loadBed();
        m_amount->setFocus();
    } else if (watched == m_amount) {
        m_narration->setFocus();
    } else if (watched == m_narration) {
        save();
    }
    return true;
}

} // namespace dorudi
