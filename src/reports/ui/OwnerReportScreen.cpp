/*
 * Runs the owner report as a sequence of timer steps: claim the day's run, write each report kind
 * in turn on a background job, then hand the mail over through mailReady and wait for
 * mailFinished. m_start fires prepare, prepareNext chains itself through the job's finished
 * signal, m_mail fires sendMail, mailFinished stores the outcome, and m_end fires finish, which
 * emits homeRequested. Every failure in prepare and prepareNext goes through endWithout to the
 * same m_end and finish. From a successful claim until the outcome is recorded, m_renew keeps the
 * claim fresh. m_showLong reveals the "still working" note after ten seconds.
 */
#include "reports/ui/OwnerReportScreen.h"

#include "core/BackgroundJob.h"
#include "core/OwnerReportCountdown.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "reports/ui/ChartsView.h"

#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace dorudi {
namespace {

// The timer is only configured, not started; QTimer repeats by default, which is why each slot
// these timers fire stops its own timer first.
QTimer* namedTimer(QObject* owner, const char* name, int ms) {
    auto* t = new QTimer(owner);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(ms);
    return t;
}

QLabel* namedLabel(QWidget* owner, const char* name, const QString& text) {
    auto* l = new QLabel(text, owner);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    return l;
}

const QString kDone = QStringLiteral("All Set, Every thing done properly...");
const QString kWrong = QStringLiteral("There is some thing wrong with your computer, please check...");

} // namespace

OwnerReportScreen::OwnerReportScreen(AppContext& ctx, ownerreport::Trigger trigger, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_trigger(trigger), m_bar(new QProgressBar(this)),
      m_status(namedLabel(this, "Label11", QStringLiteral("......"))),
      m_working(namedLabel(this, "Label7", QStringLiteral("Please wait.... I am Preparing reports.... "))),
      m_stillOn(namedLabel(this, "Label4",
                           QStringLiteral("I am still working... Its taking long time for prepartion..."))),
      m_showLong(namedTimer(this, "Timer1", 10000)), m_start(namedTimer(this, "Timer2", 2000)),
      m_mail(namedTimer(this, "Timer3", 2000)), m_end(namedTimer(this, "Timer4", 3000)),
      m_renew(new QTimer(this)), m_exportJob(new BackgroundJob(this)) {
    setObjectName(QStringLiteral("FrmEmailtoOwner"));
    setWindowTitle(QStringLiteral("Emailing to Boss"));

    m_bar->setObjectName(QStringLiteral("ProgBar1"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setMinimumWidth(460);
    QFont bold = m_working->font();
    bold.setBold(true);
    m_working->setFont(bold);
    m_stillOn->hide();

    auto* box = new QFrame(this);
    box->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(m_working);
    column->addWidget(m_bar);
    column->addWidget(m_status);
    column->addWidget(m_stillOn);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->addWidget(box, 0, Qt::AlignCenter); // the window may be large; the box stays its size

    connect(m_showLong, &QTimer::timeout, m_stillOn, &QWidget::show);
    connect(m_start, &QTimer::timeout, this, &OwnerReportScreen::prepare);
    connect(m_mail, &QTimer::timeout, this, &OwnerReportScreen::sendMail);
    connect(m_end, &QTimer::timeout, this, &OwnerReportScreen::finish);
    // The run's claim stays fresh while the mail is out, however long the server takes.
    m_renew->setInterval(ownerreport::kRenewSeconds * 1000);
    connect(m_renew, &QTimer::timeout, this, [this] {
        // m_run is empty until prepare creates it, so a renewal before then does nothing.
        if (m_run)
            m_run->renewClaim(m_ctx.clock.now());
    });

    // prepare runs two seconds after construction, when m_start first fires.
    m_ctx.showOperation(QStringLiteral("Emailing to Boss.... "));
    m_showLong->start();
    m_start->start();
}

OwnerReportScreen::~OwnerReportScreen() = default;

int OwnerReportScreen::progress() const { return m_bar->value(); }

QString OwnerReportScreen::status() const { return m_status->text(); }

void OwnerReportScreen::prepare() {
    // The m_run check makes a repeated call a no-op once a run exists. An error, NotDue and
    // Elsewhere each end the screen without sending; only a granted claim goes on.
    m_start->stop();
    if (m_run)
        return;
    if (!m_ctx.house()) {
        endWithout(kWrong, 3000);
        return;
    }
    m_run = std::make_unique<ownerreport::Run>(*m_ctx.house(), m_ctx.config.home, m_ctx.settings,
                                               m_ctx.clock.today());
    const Result<ownerreport::Claim> claimed = m_run->claim(m_trigger, m_ctx.clock.now());
    if (!claimed) {
        endWithout(claimed.error(), 3000);
        return;
    }
    if (claimed.value() == ownerreport::Claim::NotDue) {
        // Another start has sent today's report since this one was counted down.
        endWithout(kReportsSent, 2000);
        return;
    }
    if (claimed.value() == ownerreport::Claim::Elsewhere) {
        endWithout(
            QStringLiteral("The report is being prepared by another run of the program (since %1); "
                           "it is not sent twice.")
                .arg(QLocale::c().toString(m_run->elsewhereSince().time(), QStringLiteral("hh:mm:ss"))),
            3000);
        return;
    }
    m_renew->start();
    // The bar advances by an equal share per kind: with 11 kinds 100/11 rounds to 9.
    m_step = static_cast<int>(std::lround(100.0 / ownerreport::Run::kindCount()));
    m_bar->setValue(0);
    prepareNext();
}

void OwnerReportScreen::prepareNext() {
    // The claim is renewed before each kind, so a run that has lost it stops before writing more.
    if (!m_run->renewClaim(m_ctx.clock.now())) {
        endWithout(ownerreport::kClaimLost, 3000);
        return;
    }
    if (!m_run->done()) {
        m_status->setText(QStringLiteral("Preparing reports for ") + m_run->nextKind());
        m_bar->setValue(std::min(100, m_bar->value() + m_step));
        // The report is read here; its workbook is written on a worker, so the window
        // keeps drawing and its timers keep running however long the list.
        auto pending = std::make_shared<const ownerreport::PendingExport>(m_run->takeNext());
        auto written = std::make_shared<Result<QString>>(QString());
        // The single-shot connection makes each finished signal run only its own export's
        // continuation; a lasting connection would pile up and call prepareNext once per earlier
        // export. The shared pointers keep the export and its result alive for both the worker and
        // the continuation, and the result is read only after finished.
        connect(
            m_exportJob, &BackgroundJob::finished, this,
            [this, pending, written] {
                m_run->exportDone(*pending, *written);
                prepareNext();
            },
            Qt::SingleShotConnection);
        m_exportJob->start([pending, written](const BackgroundJob::Report&) { *written = pending->write(); });
        return;
    }
    // Eleven steps of 9 come to 99: the finished run shows a full bar.
    m_bar->setValue(100);
    m_status->setText(QStringLiteral("Preparing of all report is completed, Preparing Email .... "));
    m_showLong->stop();
    m_start->stop();
    m_mail->start();
}

void OwnerReportScreen::sendMail() {
    // m_mailing stops a second hand-over if the timer fires again. The progress widgets are hidden
    // while the mail is out.
    m_mail->stop();
    if (m_mailing)
        return;
    m_mailing = true;
    m_stillOn->setText(QStringLiteral("Please Wait"));
    m_stillOn->show();
    m_status->hide();
    m_working->hide();
    m_bar->hide();
    // An outcome from notSendable is recorded like a real send. Charts are prepared before the
    // hand-over. A failed hand-over becomes an outcome with a reason, so it is stored and shown
    // like any other.
    if (std::optional<mail::Outcome> blocked = m_run->notSendable(m_ctx.clock.now())) {
        mailFinished(*blocked);
        return;
    }
    m_run->prepareCharts(charts::pngPainter());
    if (Status s = m_run->handOver(m_ctx.clock.now()); !s) {
        mail::Outcome notRecorded;
        notRecorded.at = m_ctx.clock.now();
        notRecorded.reason =
            QStringLiteral("It could not be recorded in the Outbox (%1), so it was not sent.").arg(s.error());
        mailFinished(notRecorded);
        return;
    }
    emit mailReady(m_run->envelope(), m_run->account());
}

void OwnerReportScreen::mailFinished(const mail::Outcome& outcome) {
    // Outcomes are taken only while a mail is out, and only the first one; later calls are ignored
    // while m_end runs. recorded is emitted only when storing succeeded. The screen ends after 2
    // seconds when sent and 3 otherwise.
    if (!m_mailing || m_end->isActive())
        return;
    m_renew->stop();
    const Status stored = m_run->record(outcome, m_ctx.clock.now());
    if (stored)
        emit recorded(outcome.sent);
    m_status->setText(outcome.sent ? kDone : kWrong);
    m_reportWent = outcome.sent;
    // The outcome stays readable until the board comes back.
    m_stillOn->show();
    m_status->show();
    m_working->show();
    m_bar->show();
    if (!stored)
        m_ctx.dialogs.message(this,
                              QStringLiteral("The report's outcome could not be stored: ") + stored.error(),
                              QStringLiteral("Dorudi D EZ"), Dialogs::Icon::Critical);
    m_end->setInterval(outcome.sent ? 2000 : 3000);
    m_end->start();
}

// m_reportWent stays false on these paths, so finish shows no banner.
void OwnerReportScreen::endWithout(const QString& text, int afterMs) {
    m_showLong->stop();
    m_renew->stop();
    m_status->setText(text);
    m_end->setInterval(afterMs);
    m_end->start();
}

void OwnerReportScreen::finish() {
    m_end->stop();
    // Said as the board comes back, not while this screen still stands.
    if (m_reportWent)
        m_ctx.showOperation(QStringLiteral("Daily Report Gone...Back to Home..."));
    emit homeRequested();
}

} // namespace dorudi
