#pragma once

#include "safety/Backup.h"

#include <QWidget>

#include <memory>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace dorudi {
struct AppContext;
class BackgroundJob;

// frmRestore: picks a backup file, proves it is a whole database of this house,
// and puts it in place of the database. Its end is the end of the program.
class RestoreScreen : public QWidget {
    Q_OBJECT
public:
    explicit RestoreScreen(AppContext& ctx, QWidget* parent = nullptr);
    ~RestoreScreen() override;

    // Fills the list from the backup folder; with nothing to list, says so and closes.
    void listBackupFiles();
    bool isBusy() const;

signals:
    // Cancel, or nothing to restore: back to the board.
    void homeRequested();
    // The restore is over (done, declined or refused): the program should end with this code.
    void programEndRequested(int exitCode);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void next();
    void backToList();
    void deleteSelected();
    void start();
    void prepared();
    void showStep(int step);
    void end(int exitCode);

    AppContext& m_ctx;
    QList<restore::ListedFile> m_files;
    QGroupBox* m_step1;
    QGroupBox* m_chosenBox;
    QGroupBox* m_step2;
    QTreeWidget* m_list;
    QPushButton* m_delete;
    QPushButton* m_next;
    QLabel* m_caption;
    QLineEdit* m_path;
    QPushButton* m_getFile;
    QProgressBar* m_progress;
    QLabel* m_status;
    QPushButton* m_start;
    QPushButton* m_cancel;
    BackgroundJob* m_job;
    // The restore under way: it holds the house's restore lock and its checked file.
    std::shared_ptr<restore::Restore> m_restore;
    std::shared_ptr<std::optional<restore::Refusal>> m_refusal;
    bool m_opened = false;
};

} // namespace dorudi
