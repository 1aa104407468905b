/*
 * Runs a two-step restore screen. Step 0 lists the backup files with Delete and Next, and step 1
 * shows the chosen path with Start. Start runs Restore::prepare on a BackgroundJob whose progress
 * drives the bar. prepared then reports a refusal, asks before overwriting, or closes the house,
 * replaces the database, reopens it and reports. Cancel, or an empty list, emits homeRequested.
 * Every outcome of Start or prepared emits programEndRequested through end(). The worker writes
 * its refusal into a shared optional that prepared reads after finished.
 */
#include "safety/ui/RestoreScreen.h"

#include "core/BackgroundJob.h"
#include "core/Installation.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/Widgets.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace dorudi {

RestoreScreen::RestoreScreen(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx),
      m_step1(new QGroupBox(QStringLiteral("Step 1:    Select Database Backup File to Restore"), this)),
      m_chosenBox(new QGroupBox(this)),
      m_step2(new QGroupBox(QStringLiteral("Step 2:    Extract Data"), this)),
      m_list(new QTreeWidget(m_step1)),
      m_delete(commandButton(m_step1, "cmdDelete", QStringLiteral("&Delete"))),
      m_next(commandButton(m_step1, "cmdNext1", QStringLiteral("&Next"))),
      m_caption(new QLabel(QStringLiteral("Backup File to restore:"), m_chosenBox)),
      m_path(new QLineEdit(m_chosenBox)),
      m_getFile(commandButton(m_chosenBox, "cmdGetBF", QStringLiteral("..."))),
      m_progress(new QProgressBar(m_step2)), m_status(new QLabel(restore::kClickStart, m_step2)),
      m_start(commandButton(m_step2, "cmdStart", QStringLiteral("&Start"))),
      m_cancel(commandButton(this, "cmdCancel", QStringLiteral("&Cancel"))), m_job(new BackgroundJob(this)),
      m_refusal(std::make_shared<std::optional<restore::Refusal>>()) {
    setObjectName(QStringLiteral("frmRestore"));
    setWindowTitle(QStringLiteral("Database Restore"));
    m_step1->setObjectName(QStringLiteral("bgStep(0)"));
    m_step2->setObjectName(QStringLiteral("bgStep(1)"));
    m_chosenBox->setObjectName(QStringLiteral("bgBF"));

    m_list->setObjectName(QStringLiteral("listBF"));
    m_list->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date Modified")});
    m_list->setRootIsDecorated(false);
    // Several rows can be selected for Delete, while Next uses only the current row.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setAllColumnsShowFocus(true);
    m_list->setMinimumSize(560, 240);
    // The Name column takes the spare width; Size and Date Modified keep the fixed widths set
    // below.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->setColumnWidth(1, 110);
    m_list->setColumnWidth(2, 150);
    m_delete->setEnabled(false);
    m_next->setEnabled(false);
    auto* step1Buttons = new QHBoxLayout;
    step1Buttons->addStretch();
    step1Buttons->addWidget(m_delete);
    step1Buttons->addWidget(m_next);
    auto* step1 = new QVBoxLayout(m_step1);
    step1->addWidget(m_list);
    step1->addLayout(step1Buttons);

    m_caption->setObjectName(QStringLiteral("lblBFCaption"));
    m_path->setObjectName(QStringLiteral("txtBF"));
    m_getFile->setMinimumWidth(40);
    m_getFile->setToolTip(QStringLiteral("Back to the list of backup files"));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_getFile);
    auto* chosen = new QVBoxLayout(m_chosenBox);
    chosen->addWidget(m_caption);
    chosen->addLayout(pathRow);

    m_progress->setObjectName(QStringLiteral("progCopy"));
    m_progress->setRange(0, 100);
    m_progress->hide();
    m_status->setObjectName(QStringLiteral("lblStartMsg"));
    auto* step2 = new QVBoxLayout(m_step2);
    step2->addWidget(m_progress);
    step2->addWidget(m_status);
    auto* startRow = new QHBoxLayout;
    startRow->addStretch();
    startRow->addWidget(m_start);
    step2->addLayout(startRow);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_cancel);

    auto* heading = new QLabel(QStringLiteral("Database Restore"), this);
    QFont f = heading->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    heading->setFont(f);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(heading);
    layout->addWidget(m_step1, 1); // the list of files takes the height the window has
    layout->addWidget(m_chosenBox);
    layout->addWidget(m_step2);
    layout->addStretch();
    layout->addLayout(bottom);
    setMinimumWidth(640);
    // The screen opens on the list alone; the chosen-file box and the extract box appear only at
    // step 1.
    showStep(0);

    connect(m_next, &QPushButton::clicked, this, &RestoreScreen::next);
    // A double-click on a row acts as Next.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &RestoreScreen::next);
    connect(m_getFile, &QPushButton::clicked, this, &RestoreScreen::backToList);
    connect(m_delete, &QPushButton::clicked, this, &RestoreScreen::deleteSelected);
    connect(m_start, &QPushButton::clicked, this, &RestoreScreen::start);
    connect(m_cancel, &QPushButton::clicked, this, &RestoreScreen::homeRequested);
    // The job's progress values go straight to the bar, which prepare reports through the Report
    // it receives.
    connect(m_job, &BackgroundJob::progress, m_progress, &QProgressBar::setValue);
    connect(m_job, &BackgroundJob::finished, this, &RestoreScreen::prepared);
}

RestoreScreen::~RestoreScreen() = default;

bool RestoreScreen::isBusy() const { return m_job->isRunning(); }

void RestoreScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_opened)
        return;
    m_opened = true;
    // Once painted and connected: an empty folder closes the screen at once.
    QTimer::singleShot(0, this, &RestoreScreen::listBackupFiles);
}

void RestoreScreen::showStep(int step) {
    m_step1->setVisible(step == 0);
    m_chosenBox->setVisible(step == 1);
    m_step2->setVisible(step == 1);
}

// Also called after a delete, so the list and m_files are always rebuilt together from the folder.
void RestoreScreen::listBackupFiles() {
    m_list->clear();
    m_files = restore::listBackupFiles(m_ctx.config.home);
    if (m_files.isEmpty()) {
        m_delete->setEnabled(false);
        m_next->setEnabled(false);
        m_ctx.dialogs.message(this, restore::kNoBackupToRestore, QString(), Dialogs::Icon::Warning);
        emit homeRequested();
        return;
    }
    // Rows are appended in the order of m_files, so row i of the tree is m_files[i]; next() relies
    // on this through indexOfTopLevelItem.
    for (const restore::ListedFile& file : m_files) {
        auto* item = new QTreeWidgetItem(
            m_list, {file.name, restore::sizeText(file.size), restore::dateText(file.modified.date())});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The first row is made current so Next works without a click.
    m_list->setCurrentItem(m_list->topLevelItem(0));
    m_delete->setEnabled(true);
    m_next->setEnabled(true);
}

void RestoreScreen::next() {
    // indexOfTopLevelItem returns -1 when there is no current item, and the guard below treats
    // that like an empty list.
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (m_files.isEmpty() || row < 0) {
        m_ctx.dialogs.message(this, restore::kNoBackupToRestore, QString(), Dialogs::Icon::Warning);
        emit homeRequested();
        return;
    }
    const restore::ListedFile& file = m_files.at(row);
    // The path is shown with native separators; start() converts it back and checks it again,
    // since the field stays editable until then.
    m_path->setText(QDir::toNativeSeparators(file.path));
    m_caption->setText(restore::fileCaption(file));
    showStep(1);
    m_start->setFocus();
}

void RestoreScreen::backToList() { showStep(0); }

void RestoreScreen::deleteSelected() {
    if (m_files.isEmpty()) {
        m_ctx.dialogs.message(this, restore::kNoBackupToDelete, QString(), Dialogs::Icon::Warning);
        emit homeRequested();
        return;
    }
    QStringList names;
    // Column 0 holds the file name that deleteFiles receives.
    for (QTreeWidgetItem* item : m_list->selectedItems())
        names << item->text(0);
    // With nothing selected, Delete does nothing and asks nothing.
    if (names.isEmpty())
        return;
    // The last argument false makes No the default answer to the delete question.
    if (!m_ctx.dialogs.askYesNo(this, restore::kDeleteQuestion, QString(), Dialogs::Icon::Question, false))
        return;
    // A failed delete is reported, but the list is reloaded anyway so it shows what is left in the
    // folder.
    if (Status s = restore::deleteFiles(m_ctx.config.home, names); !s)
        m_ctx.dialogs.message(this, s.error(), QString(), Dialogs::Icon::Warning);
    listBackupFiles();
}

void RestoreScreen::start() {
    if (m_job->isRunning())
        return;
    // Unlike Next and Delete, a failure here ends the program with code 1 rather than returning to
    // the board.
    if (m_files.isEmpty()) {
        m_ctx.dialogs.message(this, restore::kNoBackupToRestore, QString(), Dialogs::Icon::Warning);
        end(1);
        return;
    }
    const QString file = QDir::fromNativeSeparators(m_path->text().trimmed());
    // A typed path that is empty or is not an existing file is refused before any job starts.
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        m_ctx.dialogs.message(this, restore::kEnterValidName, QString(), Dialogs::Icon::Warning);
        end(1);
        return;
    }
    // These controls are not turned back on: every branch of prepared ends the program.
    m_cancel->setEnabled(false);
    m_start->setEnabled(false);
    m_getFile->setEnabled(false);
    m_path->setReadOnly(true);
    m_status->hide();
    m_progress->setValue(0);
    m_progress->show();
    // A new Restore is made for each Start. The lambda holds its own shared_ptr copy, so the
    // object lives for as long as the worker uses it.
    m_restore = std::make_shared<restore::Restore>(m_ctx.config);
    auto refusal = m_refusal;
    m_job->start([=, restoring = m_restore](const BackgroundJob::Report& report) {
        *refusal = restoring->prepare(file, report);
    });
}

void RestoreScreen::prepared() {
    m_progress->hide();
    m_status->setText(restore::kCopying);
    m_status->show();
    // An Undecodable refusal gets the Information icon, and every other kind gets Critical. Each
    // refusal ends the program with code 1.
    if (const auto& refusal = *m_refusal) {
        m_ctx.dialogs.message(this, restore::refusalText(*refusal), QString(),
                              refusal->kind == restore::Refusal::Kind::Undecodable
                                  ? Dialogs::Icon::Information
                                  : Dialogs::Icon::Critical);
        end(1);
        return;
    }
    // Another house's backup is said so, and Enter then keeps the current database.
    if (!m_ctx.dialogs.askYesNo(this, restore::overwriteQuestion(*m_restore), QString(),
                                Dialogs::Icon::Question, !m_restore->isOtherHouse())) {
        // Declining discards the prepared restore and ends with code 0.
        m_restore->discard();
        m_status->setText(restore::kClickStart);
        end(0);
        return;
    }
    // The shared connection lets go of the old file before it is replaced, and stays
    // closed: the program ends next, and a late answer to a message sent before the
    // restore must not be written into the restored database.
    m_ctx.closeHouse();
    // replace receives the current time. On success its string goes into restoredText, and on
    // failure its error is shown and the program ends with code 1.
    Result<QString> kept = m_restore->replace(m_ctx.clock.now());
    if (!kept) {
        m_ctx.dialogs.message(this, kept.error(), QString(), Dialogs::Icon::Critical);
        end(1);
        return;
    }
    // The database is reopened right after the replace; if it cannot be found, the program ends
    // with code 1.
    if (!installation::openDatabase(m_ctx.config)) {
        m_ctx.dialogs.message(this, installation::kDatabaseNotFound, QString(), Dialogs::Icon::Critical);
        end(1);
        return;
    }
    m_ctx.dialogs.message(this, restore::restoredText(*kept), QString(), Dialogs::Icon::None);
    m_ctx.dialogs.message(this, restore::kDataRestored, QString(), Dialogs::Icon::Information);
    end(0);
}

// end only emits the signal; ending the program is left to whoever receives programEndRequested.
void RestoreScreen::end(int exitCode) { emit programEndRequested(exitCode); }

} // namespace dorudi
