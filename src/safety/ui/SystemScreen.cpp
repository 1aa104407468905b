/*
 * Builds a hub screen: a two-column grid of nine buttons, a folder tree for choosing where a
 * manual backup goes, a progress bar and a result line. Backup runs backup::write on a
 * BackgroundJob whose progress drives the bar. backupDone restores the cursor, turns the controls
 * back on and states the result on screen, and a failure also in a dialog. On first show the
 * update check runs once; it may start the updater and then emit programEndRequested. The wait
 * cursor set by backUp is undone in backupDone, or in the destructor if the screen goes away
 * during a job.
 */
#include "safety/ui/SystemScreen.h"

#include "core/BackgroundJob.h"
#include "core/Files.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/Widgets.h"
#include "safety/UpdateCheck.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace dorudi {

SystemScreen::SystemScreen(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_folders(new QTreeView(this)), m_model(new QFileSystemModel(this)),
      m_chosen(new ElidedLabel(this)), m_bar(new QProgressBar(this)), m_said(new ElidedLabel(this)),
      m_job(new BackgroundJob(this)), m_outcome(std::make_shared<std::optional<backup::Failure>>()) {
    setObjectName(QStringLiteral("frmBackup"));
    setProperty("topAtThird", true);
    setWindowTitle(QStringLiteral("Backup Database"));
    ctx.showOperation(QStringLiteral("Basic Setup and Backup & Restore DataBase. "));

    auto* heading = new QLabel(QStringLiteral("System"), this);
    QFont f = heading->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    heading->setFont(f);

    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    // The n-th placed button goes to row n/2, column n%2: Backup (0) is at (0,0), Restore (1) at
    // (0,1), Command5 (2) at (1,0), and Home (8) at (4,0).
    auto place = [&](QPushButton* button) {
        button->setMinimumSize(200, 40);
        grid->addWidget(button, static_cast<int>(m_buttons.size()) / 2,
                        static_cast<int>(m_buttons.size()) % 2);
        m_buttons << button;
    };
    auto* backupButton = screenButton(this, "Command1", "&Backup Database", true);
    connect(backupButton, &QPushButton::clicked, this, &SystemScreen::backUp);
    place(backupButton);
    auto* restoreButton = screenButton(this, "Command3", "&Restore Database", true);
    connect(restoreButton, &QPushButton::clicked, this, &SystemScreen::restoreRequested);
    place(restoreButton);
    const struct {
        const char* name;
        const char* caption;
        Destination target;
    } screens[] = {
        {"Command5", "Change &User Name", Destination::ChangeUserName},
        {"Command6", "Change &Password", Destination::ChangePassword},
        {"CmdYEarClose", "Basi&c Info", Destination::Settings},
        {"AButton1", "R&oom Details", Destination::RoomSetup},
        {"CmdOutbox", "Ou&tbox", Destination::Outbox},
        {"CmdImport", "&Import Register", Destination::Import},
        {"CmdExit", " &Home", Destination::Home},
    };
    for (const auto& b : screens) {
        auto* button = screenButton(this, b.name, b.caption, true);
        // The destination is captured by value, so each button emits its own target.
        const Destination target = b.target;
        connect(button, &QPushButton::clicked, this, [this, target] { emit openRequested(target); });
        place(button);
    }

    // Drive1: the folder tree of the manual backup.
    auto* saveIn = new QGroupBox(QStringLiteral("Save In..."), this);
    // Only folders and drives are shown, without . and .., starting from the file system root.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setRootPath(QDir::rootPath());
    m_folders->setObjectName(QStringLiteral("Drive1"));
    m_folders->setModel(m_model);
    m_folders->setHeaderHidden(true);
    // Only the name column stays visible.
    for (int c = 1; c < m_model->columnCount(); ++c)
        m_folders->hideColumn(c);
    m_folders->setMinimumSize(320, 260);
    // One line under the tree, whatever the depth of the folder: a long path is shortened in the middle.
    m_chosen->setObjectName(QStringLiteral("LblFolder"));
    connect(m_folders->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { m_chosen->setFullText(QDir::toNativeSeparators(backupFolder())); });
    // The tree fills in as folders are read: keep the chosen one in sight meanwhile.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        // The model reads folders in the background. When a folder whose path is a prefix of the
        // chosen one has loaded, the current index is scrolled back to the middle.
        if (backupFolder().startsWith(loaded))
            m_folders->scrollTo(m_folders->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    auto* saveInLayout = new QVBoxLayout(saveIn);
    saveInLayout->addWidget(m_folders);
    saveInLayout->addWidget(m_chosen);

    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->hide();
    // The bar and the line that says how the backup ended keep their room: showing them moves nothing.
    QSizePolicy keep = m_bar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_bar->setSizePolicy(keep);
    m_said->setObjectName(QStringLiteral("LblBackupDone"));
    connect(m_job, &BackgroundJob::progress, m_bar, &QProgressBar::setValue);
    connect(m_job, &BackgroundJob::finished, this, &SystemScreen::backupDone);

    auto* buttonsColumn = new QVBoxLayout;
    buttonsColumn->addLayout(grid);
    buttonsColumn->addStretch();
    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    row->addLayout(buttonsColumn);
    row->addWidget(saveIn, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(heading);
    layout->addSpacing(8);
    layout->addLayout(row);
    layout->addWidget(m_bar);
    layout->addWidget(m_said);

    // Made only so the tree can show it chosen; a backup into a folder that cannot be made says so itself.
    (void)files::makePrivateFolder(backup::backupFolder(ctx.config.home));
    // If the model cannot map the folder to an index, nothing is selected and backupFolder() falls
    // back to the default backup folder.
    setBackupFolder(backup::backupFolder(ctx.config.home));
}

// A job still running here means backupDone has not run, so the wait cursor pushed by backUp is
// popped here instead.
SystemScreen::~SystemScreen() {
    if (m_job->isRunning())
        QApplication::restoreOverrideCursor();
}

QString SystemScreen::backupFolder() const {
    const QString path = m_model->filePath(m_folders->currentIndex());
    // With no current index, filePath is empty and the default backup folder is used.
    return path.isEmpty() ? backup::backupFolder(m_ctx.config.home) : path;
}

void SystemScreen::setBackupFolder(const QString& folder) {
    const QModelIndex index = m_model->index(QDir(folder).absolutePath());
    if (!index.isValid())
        return;
    m_folders->setCurrentIndex(index);
    // Every ancestor is expanded so the chosen folder is visible in the tree.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        m_folders->expand(up);
    m_folders->scrollTo(index, QAbstractItemView::PositionAtCenter);
    m_chosen->setFullText(QDir::toNativeSeparators(backupFolder()));
}

bool SystemScreen::isBusy() const { return m_job->isRunning(); }

void SystemScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_opened)
        return;
    m_opened = true;
    // After the screen is painted and its signals are connected.
    QTimer::singleShot(0, this, &SystemScreen::checkForUpdates);
}

void SystemScreen::checkForUpdates() {
    // Without an open house there is nothing to read the last check date from.
    if (!m_ctx.house())
        return;
    const QString updater = updates::updaterProgram(m_ctx.config);
    const QDate today = m_ctx.clock.today();
    // check returns RunUpdater only when more than kDaysBetweenChecks (15) days have passed and an
    // updater exists. A last check on the 1st gives 16 days on the 17th, so the updater is due; on
    // the 16th the gap is 15 days and it is not.
    if (updates::check(*m_ctx.house(), today, updater) != updates::Due::RunUpdater)
        return;
    m_ctx.dialogs.message(this, updates::kChecking, QString(), Dialogs::Icon::None);
    // runUpdater stores today's date before starting the updater. If either step fails, the reason
    // is shown and the program keeps running.
    if (Status s = updates::runUpdater(*m_ctx.house(), today, updater); !s) {
        m_ctx.dialogs.message(this, s.error(), QString(), Dialogs::Icon::Warning);
        return;
    }
    emit programEndRequested(0);
}

void SystemScreen::setButtonsEnabled(bool on) {
    // During a backup all nine buttons and the folder tree are turned off, so no second backup or
    // other screen can start and the folder cannot change.
    for (QPushButton* b : m_buttons)
        b->setEnabled(on);
    m_folders->setEnabled(on);
}

void SystemScreen::backUp() {
    if (m_job->isRunning())
        return;
    m_bar->setValue(0);
    m_bar->show();
    m_said->setFullText(QString());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setButtonsEnabled(false);
    const AppConfig config = m_ctx.config;
    // The target is taken from the folder chosen at the moment of the click and kept for the
    // success line.
    const QString destination = backup::manualBackupPath(backupFolder());
    m_destination = destination;
    const QDateTime now = m_ctx.clock.now();
    auto outcome = m_outcome;
    m_job->start([=](const BackgroundJob::Report& report) {
        *outcome = backup::write(config, destination, now, report);
    });
}

void SystemScreen::backupDone() {
    // This pairs with the setOverrideCursor in backUp; every finished job passes here exactly
    // once.
    QApplication::restoreOverrideCursor();
    setButtonsEnabled(true);
    // The end is said on the screen, where it stays: the full bar and the file's place, or why not.
    if (const auto& failure = *m_outcome) {
        // On a failure the bar returns to 0. The line gets the text with its whitespace collapsed
        // to fit on one line, while the dialog gets the full text.
        m_bar->setValue(0);
        const QString text = backup::failureText(*failure);
        m_said->setFullText(text.simplified());
        m_ctx.dialogs.message(this, text, QString(),
                              backup::failureIsWarning(*failure) ? Dialogs::Icon::Warning
                                                                 : Dialogs::Icon::None);
        return;
    }
    m_bar->setValue(100);
    // The full bar and the saved path stay on screen until the next backup clears them.
    m_said->setFullText(QStringLiteral("Backup saved to ") + QDir::toNativeSeparators(m_destination));
}

} // namespace dorudi
