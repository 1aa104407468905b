#include "safety/ui/SystemScreen.h"

#include "core/ui/AppContext.h"
#include "core/ui/Widgets.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorudi {

SystemScreen::SystemScreen(AppContext& ctx, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmBackup"));
    setWindowTitle(QStringLiteral("Backup Database"));
    ctx.showOperation(QStringLiteral("Basic Setup and Backup & Restore DataBase. "));

    auto* heading = new QLabel(QStringLiteral("System"), this);
    QFont f = heading->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    heading->setFont(f);

    const struct {
        const char* name;
        const char* caption;
        Destination target;
        bool ready;
    } buttons[] = {
        {"Command1", "&Backup Database", Destination::Home, false},
        {"Command3", "&Restore Database", Destination::Restore, false},
        {"Command5", "Change &User Name", Destination::ChangeUserName, true},
        {"Command6", "Change &Password", Destination::ChangePassword, true},
        {"CmdYEarClose", "Basi&c Info", Destination::Settings, true},
        {"AButton1", "R&oom Details", Destination::RoomSetup, true},
        {"CmdExit", " &Home", Destination::Home, true},
    };
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    int i = 0;
    for (const auto& b : buttons) {
        auto* button = screenButton(this, b.name, b.caption, b.ready);
        button->setMinimumSize(200, 40);
        const Destination target = b.target;
        connect(button, &QPushButton::clicked, this, [this, target] { emit openRequested(target); });
        grid->addWidget(button, i / 2, i % 2);
        ++i;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(heading);
    layout->addSpacing(8);
    layout->addLayout(grid);
}

} // namespace dorudi
