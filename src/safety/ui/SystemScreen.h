#pragma once

#include "core/ui/Navigation.h"

#include <QWidget>

namespace dorudi {
struct AppContext;

// frmBackup: the hub of the set-up screens, backup and restore.
class SystemScreen : public QWidget {
    Q_OBJECT
public:
    explicit SystemScreen(AppContext& ctx, QWidget* parent = nullptr);

signals:
    void navigate(dorudi::ScreenId screen);
};

} // namespace dorudi
