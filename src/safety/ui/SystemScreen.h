#pragma once

#include "safety/Backup.h"

#include <QWidget>

#include <memory>
#include <optional>

class QFileSystemModel;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeView;

namespace dorudi {
struct AppContext;
class BackgroundJob;
class ElidedLabel;

// frmBackup: the hub of the set-up screens, the manual backup and the way to the restore.
class SystemScreen : public QWidget {
    Q_OBJECT
public:
    explicit SystemScreen(AppContext& ctx, QWidget* parent = nullptr);
    ~SystemScreen() override;

    // The folder chosen in Drive1 for the manual backup.
    QString backupFolder() const;
    void setBackupFolder(const QString& folder);
    bool isBusy() const;

    // Where the hub's buttons lead; the shell opens the screen.
    enum class Destination { ChangeUserName, ChangePassword, Settings, RoomSetup, Outbox, Import, Home };

signals:
    void openRequested(dorudi::SystemScreen::Destination destination);
    // Command3: this screen is done; the restore screen should open.
    void restoreRequested();
    // The update check started the updater: the program should end with this code.
    void programEndRequested(int exitCode);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void backUp();
    void backupDone();
    void checkForUpdates();
    void setButtonsEnabled(bool on);

    AppContext& m_ctx;
    QTreeView* m_folders;
    QFileSystemModel* m_model;
    ElidedLabel* m_chosen; // LblFolder: the chosen folder
    QProgressBar* m_bar;
    ElidedLabel* m_said; // LblBackupDone: how the last backup ended
    QString m_destination;
    QList<QPushButton*> m_buttons;
    BackgroundJob* m_job;
    std::shared_ptr<std::optional<backup::Failure>> m_outcome;
    bool m_opened = false;
};

} // namespace dorudi
