/*
 * Pre-books a bed for an incoming tenant. The operator picks any bed and sees its current
 * occupant's name, mobile, joining and leaving dates, then enters a joining date, name, mobile and
 * amount paid. booking() gathers the entries into a PreBooking, and save checks it field by field,
 * then the mobile, then that a bed is chosen, before storing it in the house. reset both opens the
 * screen and clears it after each successful save, reloading the bed list from the house. Enter
 * moves through bed, joining date, name, mobile and amount, and on the amount it saves.
 */
#include "tenants/ui/PreBookingScreen.h"

#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/Widgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace dorudi {
namespace {
// Captions shown while no bed is chosen. A found bed's view replaces the labels' whole text,
// captions included.
const QString kNameCaption = QStringLiteral("Name : ");
const QString kMobileCaption = QStringLiteral("Mobile : ");
const QString kJoinedCaption = QStringLiteral("Joined On :");
const QString kLeavingCaption = QStringLiteral("Leaving On :");
} // namespace

PreBookingScreen::PreBookingScreen(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_beds(new QComboBox(this)), m_joining(datePicker(this, "DtpToday")),
      m_name(new RestrictedLineEdit(prebooking::kNameChars, prebooking::kNameLength, this)),
      m_mobile(new RestrictedLineEdit(charset::kDigits, prebooking::kMobileLength, this)),
      m_amount(
          new RestrictedLineEdit(charset::kDigits + QStringLiteral("."), prebooking::kAmountLength, this)),
      m_occupant(new QLabel(this)), m_occupantMobile(new QLabel(this)), m_joined(new QLabel(this)),
      m_leaving(new QLabel(this)) {
    setObjectName(QStringLiteral("FrmPreBook"));
    setWindowTitle(QStringLiteral("Pre-Book"));

    m_beds->setObjectName(QStringLiteral("CmballotedRoom"));
    m_beds->setEditable(false);
    m_beds->setMinimumWidth(160);
    // These object names matter: save focuses the field named by firstRefusedField through
    // findChild, so they must match the names that check reports.
    m_name->setObjectName(QStringLiteral("TxtPreName"));
    m_mobile->setObjectName(QStringLiteral("TxtPreMobile"));
    m_amount->setObjectName(QStringLiteral("TxtAmountPaid"));
    // Digits with at most one full stop.
    m_amount->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), m_amount));
    m_name->setMinimumWidth(320);
    m_mobile->setMaximumWidth(160);
    m_amount->setMaximumWidth(160);
    m_occupant->setObjectName(QStringLiteral("Label2"));
    m_occupantMobile->setObjectName(QStringLiteral("Label4"));
    m_joined->setObjectName(QStringLiteral("Label5"));
    m_leaving->setObjectName(QStringLiteral("Label6"));
    // The filters route Enter on these five fields to eventFilter.
    for (QObject* o : std::initializer_list<QObject*>{m_beds, m_joining, m_name, m_mobile, m_amount})
        o->installEventFilter(this);

    auto* bedBox = new QGroupBox(QStringLiteral("Bed"), this);
    auto* b = new QGridLayout(bedBox);
    b->setHorizontalSpacing(12);
    b->setVerticalSpacing(8);
    b->addWidget(new QLabel(QStringLiteral("Room No"), this), 0, 0);
    b->addWidget(m_beds, 0, 1, Qt::AlignLeft);
    b->addWidget(m_occupant, 1, 0, 1, 2);
    b->addWidget(m_occupantMobile, 2, 0, 1, 2);
    b->addWidget(m_joined, 3, 0, 1, 2);
    b->addWidget(m_leaving, 4, 0, 1, 2);
    b->setColumnStretch(1, 1);

    auto* bookingBox = new QGroupBox(QStringLiteral("Booking"), this);
    auto* g = new QGridLayout(bookingBox);
    g->setHorizontalSpacing(12);
    g->setVerticalSpacing(8);
    const std::pair<const char*, QWidget*> rows[] = {
        {"Joining Date", m_joining}, {"Name", m_name}, {"Mobile", m_mobile}, {"Amount Paid", m_amount}};
    int row = 0;
    for (const auto& [caption, field] : rows) {
        g->addWidget(new QLabel(QString::fromLatin1(caption), this), row, 0);
        // Only the name field fills the column's width; the others keep their own width at the
        // left.
        g->addWidget(field, row, 1, field == m_name ? Qt::Alignment() : Qt::AlignLeft);
        ++row;
    }
    g->setColumnStretch(1, 1);

    QPushButton* saveButton = commandButton(this, "CmdSave", QStringLiteral("  &Save"));
    QPushButton* home = commandButton(this, "CmdExit", QStringLiteral(" &Home"));
    centredColumn(this, {bedBox, bookingBox}, buttonRow({saveButton, home}));

    setTabOrder(m_beds, m_joining);
    setTabOrder(m_joining, m_name);
    setTabOrder(m_name, m_mobile);
    setTabOrder(m_mobile, m_amount);
    setTabOrder(m_amount, saveButton);
    setTabOrder(saveButton, home);

    connect(m_beds, &QComboBox::activated, this, &PreBookingScreen::chooseBed);
    connect(saveButton, &QPushButton::clicked, this, &PreBookingScreen::save);
    connect(home, &QPushButton::clicked, this, [this] { emit homeRequested(); });

    m_ctx.showOperation(prebooking::kOperation);
    // reset fills the dates, captions and bed list, so opening and a successful save start from
    // the same state.
    reset();
}

void PreBookingScreen::reset() {
    // The joining date restarts at today, read from the clock again on each reset.
    m_joining->setDate(m_ctx.clock.today());
    for (QLineEdit* e : {m_name, m_mobile, m_amount})
        e->clear();
    m_occupant->setText(kNameCaption);
    m_occupantMobile->setText(kMobileCaption);
    m_joined->setText(kJoinedCaption);
    m_leaving->setText(kLeavingCaption);
    // The bed list is cleared and read again from the house each time, and left with no selection
    // to match the bare captions.
    m_beds->clear();
    if (m_ctx.house())
        m_beds->addItems(prebooking::allBeds(*m_ctx.house()));
    m_beds->setCurrentIndex(-1);
    m_beds->setFocus();
}

void PreBookingScreen::chooseBed() {
    // Enter on the list with nothing selected returns focus there instead of moving on.
    if (m_beds->currentIndex() < 0) {
        m_beds->setFocus();
        return;
    }
    // The name, mobile and joined labels are cleared first, so a bed with no view does not show
    // the previous bed's values in them.
    m_occupant->clear();
    m_occupantMobile->clear();
    m_joined->clear();
    if (m_ctx.house())
        if (auto view = prebooking::bedView(*m_ctx.house(), m_beds->currentText())) {
            m_occupant->setText(view->name);
            m_occupantMobile->setText(view->mobile);
            m_leaving->setText(view->leavingOn);
            m_joined->setText(view->joinedOn);
        }
    // Focus moves on whether or not a view was found.
    m_joining->setFocus();
}

PreBooking PreBookingScreen::booking() const {
    // An unchosen list gives an empty bed key, which save reports only after the field and mobile
    // checks pass. The texts go in exactly as typed.
    return PreBooking{m_beds->currentIndex() >= 0 ? m_beds->currentText() : QString(), m_joining->date(),
                      m_name->text(), m_mobile->text(), m_amount->text()};
}

void PreBookingScreen::save() {
    if (!m_ctx.house())
        return;
    const PreBooking b = booking();
    // The check returns a child's object name, so the first refused field, in the check's own
    // order, gets focus without any message.
    if (auto refused = prebooking::firstRefusedField(b)) {
        findChild<QWidget*>(*refused)->setFocus();
        return;
    }
    // A mobile that passes the field check can still be refused here, with a message of its own.
    if (auto bad = prebooking::badMobile(b)) {
        m_ctx.dialogs.message(this, bad->message, QStringLiteral("Pre-booking not saved"),
                              Dialogs::Icon::Warning);
        m_mobile->setFocus();
        return;
    }
    if (b.bedKey.isEmpty()) {
        m_ctx.dialogs.message(this, beds::kNoneChosen, QString(), Dialogs::Icon::Information);
        m_beds->setFocus();
        return;
    }
    // A failed store keeps every entry, so the operator can correct it and try again.
    if (Status s = prebooking::save(*m_ctx.house(), b); !s) {
        m_ctx.dialogs.message(this, s.error(), QStringLiteral("Pre-booking not saved"),
                              Dialogs::Icon::Warning);
        return;
    }
    m_ctx.dialogs.message(this, prebooking::kUpdated, QString(), Dialogs::Icon::None);
    // Success clears the entries and reloads the beds, ready for the next booking.
    reset();
}

bool PreBookingScreen::eventFilter(QObject* watched, QEvent* event) {
    if (!isEnterKey(event))
        return QWidget::eventFilter(watched, event);
    // On the bed list, chooseBed itself moves focus to the joining date when a bed is selected.
    if (watched == m_beds)
        chooseBed();
    else if (watched == m_joining)
        m_name->setFocus();
    else if (watched == m_name)
        m_mobile->setFocus();
    else if (watched == m_mobile)
        m_amount->setFocus();
    else if (watched == m_amount)
        save();
    else
        return QWidget::eventFilter(watched, event);
    // Enter on any watched field is consumed here, so it does not reach the field's own handling.
    return true;
}

} // namespace dorudi
