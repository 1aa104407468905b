/*
 * Records a tenant's notice of leaving against an occupied bed. The constructor lists the occupied
 * beds, sets both pickers from today and starts two timers. The operator then picks a bed, adjusts
 * the dates and saves. A single-shot timer replaces the default leaving date with one computed
 * from the house's stored notice period, and a one-second timer keeps undoing back-dated notice
 * dates until a save stops it. Choosing a bed that already has a notice locks the notice picker on
 * its recorded date and parks the operator's own dates in m_entered; they are put back when a bed
 * without a notice is chosen.
 */
#include "tenants/ui/IntimationScreen.h"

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
#include <QTimer>

namespace dorudi {

IntimationScreen::IntimationScreen(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_beds(new QComboBox(this)), m_leaving(datePicker(this, "DtpLeavingDate")),
      m_intimation(datePicker(this, "DtpIntimationDate")), m_name(new QLabel(this)),
      m_mobile(new QLabel(this)), m_email(new QLabel(this)), m_settle(new QTimer(this)),
      m_guardTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("FrmIntimation"));
    setWindowTitle(QStringLiteral("Intimation"));

    // Not editable, so the text handed to noticeBed, and the bed key saved from it, always comes
    // from the list of occupied beds loaded at opening.
    m_beds->setObjectName(QStringLiteral("CmballotedRoom"));
    m_beds->setEditable(false);
    m_beds->setMinimumWidth(160);
    // These three filters feed eventFilter, which turns Enter into moving on to the next field or
    // saving.
    m_beds->installEventFilter(this);
    m_intimation->installEventFilter(this);
    m_leaving->installEventFilter(this);
    m_name->setObjectName(QStringLiteral("Label11"));
    m_mobile->setObjectName(QStringLiteral("Label12"));
    m_email->setObjectName(QStringLiteral("Label13"));
    for (QLabel* l : {m_name, m_mobile, m_email}) {
        l->setMinimumWidth(280);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }

    auto* tenantBox = new QGroupBox(QStringLiteral("Tenant"), this);
    auto* g = new QGridLayout(tenantBox);
    g->setHorizontalSpacing(12);
    g->setVerticalSpacing(8);
    g->addWidget(new QLabel(QStringLiteral("Room No"), this), 0, 0);
    g->addWidget(m_beds, 0, 1, Qt::AlignLeft);
    g->addWidget(new QLabel(QStringLiteral("Name"), this), 1, 0);
    g->addWidget(m_name, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Mobile"), this), 2, 0);
    g->addWidget(m_mobile, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Email"), this), 3, 0);
    g->addWidget(m_email, 3, 1);
    g->setColumnStretch(1, 1);

    auto* datesBox = new QGroupBox(QStringLiteral("Notice"), this);
    auto* d = new QGridLayout(datesBox);
    d->setHorizontalSpacing(12);
    d->setVerticalSpacing(8);
    d->addWidget(new QLabel(QStringLiteral("Intimation Date"), this), 0, 0);
    d->addWidget(m_intimation, 0, 1, Qt::AlignLeft);
    d->addWidget(new QLabel(QStringLiteral("Leaving On"), this), 1, 0);
    d->addWidget(m_leaving, 1, 1, Qt::AlignLeft);
    d->setColumnStretch(1, 1);

    QPushButton* saveButton = commandButton(this, "CmdSave", QStringLiteral("  &Save"));
    QPushButton* home = commandButton(this, "CmdExit", QStringLiteral(" &Home"));
    centredColumn(this, {tenantBox, datesBox}, buttonRow({saveButton, home}));

    setTabOrder(m_beds, m_intimation);
    setTabOrder(m_intimation, m_leaving);
    setTabOrder(m_leaving, saveButton);
    setTabOrder(saveButton, home);

    connect(m_beds, &QComboBox::activated, this, &IntimationScreen::chooseBed);
    connect(saveButton, &QPushButton::clicked, this, &IntimationScreen::save);
    connect(home, &QPushButton::clicked, this, [this] { emit homeRequested(); });

    // Opening, in order: status text, notice period, beds, dates, back-dating bound, timers.
    m_ctx.showOperation(intimation::kOperation);
    // Today is read once. The default dates, the back-dating bound and the window check in save
    // all measure from this value, even if the screen stays open past midnight.
    m_today = m_ctx.clock.today();
    if (m_ctx.house()) {
        m_storedDays = intimation::storedNoticePeriod(*m_ctx.house());
        // m_noticeDays stays empty when the stored text gives no whole period, or when there is no
        // house. applyNoticePeriod then reports it, and noticeDays() falls back to the default.
        m_noticeDays = settings::noticePeriod(m_storedDays);
        m_beds->addItems(intimation::occupiedBeds(*m_ctx.house()));
    }
    // No bed is chosen at first, so the labels stay empty and save refuses until the operator
    // picks one.
    m_beds->setCurrentIndex(-1);
    m_intimation->setDate(m_today);
    // A provisional leaving date from the default period. applyNoticePeriod replaces it a moment
    // later when the stored period is whole.
    m_leaving->setDate(intimation::firstTimelyLeavingDate(m_today, settings::kDefaultNoticeDays));
    // Without a house the bound is set kWindowDays + 1 days before today. The guard gets that
    // bound and today, and resetToToday decides from them whether a picked notice date goes back
    // too far.
    m_guard = intimation::BackDatingGuard(m_ctx.house() ? intimation::backDatingBound(*m_ctx.house(), m_today)
                                                        : m_today.addDays(-(intimation::kWindowDays + 1)),
                                          m_today);

    m_settle->setObjectName(QStringLiteral("Timer1"));
    m_settle->setSingleShot(true);
    m_settle->setInterval(100);
    connect(m_settle, &QTimer::timeout, this, &IntimationScreen::applyNoticePeriod);
    m_guardTimer->setObjectName(QStringLiteral("Timer2"));
    m_guardTimer->setInterval(1000);
    connect(m_guardTimer, &QTimer::timeout, this, &IntimationScreen::checkBackDating);
    // Both timers start only after every date is set, so neither the notice-period pass nor the
    // back-dating check sees a picker before it is filled.
    m_settle->start();
    m_guardTimer->start();
}

void IntimationScreen::applyNoticePeriod() {
    m_settle->stop();
    if (!m_noticeDays) {
        // Said once; the leaving date keeps its thirty days.
        m_ctx.dialogs.message(this, intimation::notWholeMessage(m_storedDays), QString(),
                              Dialogs::Icon::Information);
        return;
    }
    // Counts from whatever notice date the picker holds when the timer fires.
    m_leaving->setDate(intimation::firstTimelyLeavingDate(m_intimation->date(), *m_noticeDays));
}

void IntimationScreen::checkBackDating() {
    // A recorded notice date is shown, not entered: it is not checked again.
    if (!m_intimation->isEnabled())
        return;
    // Runs every second, so a notice date picked too far back is put back to today within about a
    // second, and the operator is told why.
    if (m_guard.resetToToday(m_intimation->date())) {
        m_intimation->setDate(m_today);
        m_ctx.dialogs.message(this, intimation::kBackDated, QString(), Dialogs::Icon::Critical);
    }
}

void IntimationScreen::chooseBed() {
    // Enter on the list with nothing selected also lands here, so a missing selection or house is
    // ignored quietly.
    if (!m_ctx.house() || m_beds->currentIndex() < 0)
        return;
    // m_bed is looked up again from the house on every choice. When the lookup finds nothing, the
    // labels are cleared and save refuses.
    m_bed = intimation::noticeBed(*m_ctx.house(), m_beds->currentText());
    m_name->setText(m_bed ? m_bed->name : QString());
    m_mobile->setText(m_bed ? m_bed->mobile : QString());
    m_email->setText(m_bed ? m_bed->email : QString());
    if (m_bed && m_bed->hasNotice()) {
        // The recorded notice date stays as it was given: its locked picker shows it, so a save
        // keeps it; the leaving date can still be moved.
        if (!m_entered)
            m_entered = std::pair{m_intimation->date(), m_leaving->date()};
        m_intimation->setEnabled(false);
        m_intimation->setDate(m_bed->intimatedOn);
        // An invalid recorded leaving date leaves the picker's current leaving date in place.
        if (m_bed->leavingOn.isValid())
            m_leaving->setDate(m_bed->leavingOn);
    } else {
        m_intimation->setEnabled(true);
        // Restoring and clearing together means the parked dates come back once, on moving from a
        // noticed bed to one without a notice.
        if (m_entered) {
            m_intimation->setDate(m_entered->first);
            m_leaving->setDate(m_entered->second);
            m_entered.reset();
        }
    }
}

void IntimationScreen::save() {
    if (!m_ctx.house())
        return;
    // A selection whose lookup found no bed is refused the same way as no selection at all.
    if (m_beds->currentIndex() < 0 || !m_bed) {
        m_ctx.dialogs.message(this, beds::kNoneChosen, QString(), Dialogs::Icon::Information);
        m_beds->setFocus();
        return;
    }
    // Both timers stop before any dialog, so neither can rewrite a date while the checks below and
    // the store read it. Only a failed store restarts the back-dating check.
    m_settle->stop();
    m_guardTimer->stop();
    // The window check applies only to an entered date. A locked recorded date is stored as it
    // stands.
    if (m_intimation->isEnabled() && intimation::outsideWindow(m_intimation->date(), m_today)) {
        m_intimation->setDate(m_today);
        m_ctx.dialogs.message(this, intimation::kMovedToToday, QString(), Dialogs::Icon::Information);
    }
    // A late notice brings two messages but does not stop the save. With no whole stored period,
    // the default number of days decides lateness.
    if (intimation::lateNotice(m_intimation->date(), m_leaving->date(), noticeDays())) {
        m_ctx.dialogs.message(this, intimation::kLate, QString(), Dialogs::Icon::Warning);
        m_ctx.dialogs.message(this, intimation::kDeduction, QString(), Dialogs::Icon::Information);
    }
    auto saved = intimation::save(*m_ctx.house(), m_bed->bedKey, m_intimation->date(), m_leaving->date(),
                                  m_alongWithSave);
    if (!saved) {
        m_ctx.dialogs.message(this, saved.error(), QStringLiteral("Intimation not saved"),
                              Dialogs::Icon::Warning);
        m_guardTimer->start(); // nothing was stored: the check goes on
        return;
    }
    // The bed's notice is now recorded: choosing it again shows these dates.
    m_bed->intimatedOn = saved->intimatedOn;
    m_bed->leavingOn = saved->leavingOn;
    m_ctx.dialogs.message(this, intimation::kStored, QString(), Dialogs::Icon::Information);
    // After a successful save the back-dating timer stays stopped for the rest of the screen's
    // life.
    emit intimationSaved(*saved);
}

bool IntimationScreen::eventFilter(QObject* watched, QEvent* event) {
    // Enter walks the form: bed, notice date (when it can be changed), leaving date, save.
    if (!isEnterKey(event))
        return QWidget::eventFilter(watched, event);
    // Enter on the bed list both chooses and moves on. If no bed is found, focus stays put, and
    // the key is swallowed either way.
    if (watched == m_beds) {
        chooseBed();
        if (m_bed)
            (m_intimation->isEnabled() ? static_cast<QWidget*>(m_intimation) : m_leaving)->setFocus();
        return true;
    }
    if (watched == m_intimation) {
        m_leaving->setFocus();
        return true;
    }
    // Enter on the leaving date saves directly, without going through the Save button.
    if (watched == m_leaving) {
        save();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dorudi
