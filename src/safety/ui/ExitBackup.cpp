/*
 * Shows a wait window and, when the grid has a parent, a black panel over the grid, then runs a
 * chain of six single-shot timers. The first five timers each set a fixed bar value, and the sixth
 * calls backUp, which writes the day's backup on a BackgroundJob. When the job finishes, written
 * shows any failure in a dialog, fills the bar to 100 and emits finished. The worker stores its
 * result in a shared optional, which written reads after the job has ended.
 */
#include "safety/ui/ExitBackup.h"

#include "core/BackgroundJob.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ProgressWindow.h"

#include <QDir>
#include <QLabel>
#include <QTimer>

namespace dorudi {

ExitBackup::ExitBackup(AppContext& ctx, QWidget* grid, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_grid(grid), m_job(new BackgroundJob(this)),
      m_outcome(std::make_shared<std::optional<backup::Failure>>()) {
    setObjectName(QStringLiteral("ExitBackup"));
    // written is only reached through the job's finished signal, so it runs once the worker's
    // result is in m_outcome.
    connect(m_job, &BackgroundJob::finished, this, &ExitBackup::written);

    // Five steps 100 ms apart move the bar while the window paints, then the sixth backs up.
    const int steps[] = {5, 15, 25, 35, 45};
    QTimer* previous = nullptr;
    for (int i = 0; i < 6; ++i) {
        // The timers are named Timer1 to Timer6, and start() looks up Timer1 by this exact name.
        QTimer* t = timer(QStringLiteral("Timer%1").arg(i + 1).toLatin1().constData(), 100);
        if (i < 5) {
            const int value = steps[i];
            connect(t, &QTimer::timeout, this, [this, value] {
                if (m_window)
                    m_window->setValue(value);
            });
        } else {
            connect(t, &QTimer::timeout, this, &ExitBackup::backUp);
        }
        // Each timeout starts the next timer, so start() only starts Timer1: the bar reaches 5,
        // 15, 25, 35 and 45 at 100 to 500 ms, and backUp runs at 600 ms.
        if (previous)
            connect(previous, &QTimer::timeout, t, qOverload<>(&QTimer::start));
        previous = t;
    }
}

// The window and the panel have other widgets as parents, not this object, so they are deleted
// here; a QPointer whose widget is already gone yields null, and deleting null does nothing.
ExitBackup::~ExitBackup() {
    delete m_window;
    delete m_panel;
}

QTimer* ExitBackup::timer(const char* name, int ms) {
    auto* t = new QTimer(this);
    t->setObjectName(QString::fromLatin1(name));
    t->setSingleShot(true);
    t->setInterval(ms);
    return t;
}

// m_started makes a second call a no-op, so a repeated Exit starts no second window or chain.
void ExitBackup::start() {
    if (m_started)
        return;
    m_started = true;
    m_window = new ProgressWindow(ProgressWindow::Kind::Backup, m_grid ? m_grid->window() : nullptr);
    m_window->setValue(0);
    m_window->show();
    // The panel takes the grid's geometry inside the grid's own parent, so it lies exactly over
    // the grid.
    if (m_grid && m_grid->parentWidget()) {
        m_panel = new QLabel(backup::kExitPanelText, m_grid->parentWidget());
        m_panel->setObjectName(QStringLiteral("LblBackup"));
        m_panel->setAlignment(Qt::AlignCenter);
        m_panel->setWordWrap(true);
        m_panel->setAutoFillBackground(true);
        QPalette p = m_panel->palette();
        p.setColor(QPalette::Window, Qt::black);
        p.setColor(QPalette::WindowText, Qt::white);
        m_panel->setPalette(p);
        QFont f = m_panel->font();
        f.setPointSize(f.pointSize() + 4);
        f.setBold(true);
        m_panel->setFont(f);
        m_panel->setGeometry(m_grid->geometry());
        m_panel->raise();
        m_panel->show();
    }
    findChild<QTimer*>(QStringLiteral("Timer1"))->start();
}

void ExitBackup::backUp() {
    if (m_job->isRunning())
        return;
    auto set = [this](int value) {
        if (m_window)
            m_window->setValue(value);
    };
    set(55);
    set(65);
    set(70);
    const QDateTime now = m_ctx.clock.now();
    m_fileName = backup::dailyBackupPath(m_ctx.config.home, now.date());
    if (m_panel)
        m_panel->setText(backup::kExitPanelText + QStringLiteral("\n\n") + backup::kExitFileLine +
                         QDir::toNativeSeparators(m_fileName));
    set(75);
    // The worker lambda uses only copies of config, now and the shared outcome pointer, not this
    // object's members.
    const AppConfig config = m_ctx.config;
    auto outcome = m_outcome;
    m_job->start([=](const BackgroundJob::Report&) { *outcome = backup::writeDaily(config, now); });
}

void ExitBackup::written() {
    if (m_window) {
        m_window->setValue(80);
        m_window->setValue(85);
    }
    // The failure's own kind picks the icon: Warning when failureIsWarning says so, otherwise
    // none.
    if (const auto& failure = *m_outcome)
        m_ctx.dialogs.message(m_window, backup::failureText(*failure), QString(),
                              backup::failureIsWarning(*failure) ? Dialogs::Icon::Warning
                                                                 : Dialogs::Icon::None);
    if (m_window) {
        m_window->setValue(90);
        m_window->setValue(95);
        m_window->setValue(100);
    }
    // The file is written (or its failure answered): nothing is left to wait for.
    emit finished();
}

} // namespace dorudi
