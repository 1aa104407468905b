#pragma once

#include <QWidget>

namespace dorudi {
struct AppContext;

// frmBackup: the hub of the set-up screens, backup and restore.
class SystemScreen : public QWidget {
    Q_OBJECT
public:
    explicit SystemScreen(AppContext& ctx, QWidget* parent = nullptr);

    // Where the hub's buttons lead; the shell opens the screen.
    enum class Destination { Restore, ChangeUserName, ChangePassword, Settings, RoomSetup, Home };

signals:
    void openRequested(dorudi::SystemScreen::Destination destination);
};

} // namespace dorudi
