#pragma once

#include "core/AppConfig.h"
#include "core/Clock.h"
#include "core/Credentials.h"
#include "core/Database.h"
#include "core/HouseSettings.h"

#include <functional>
#include <memory>

namespace dorudi {
class Dialogs;

// What every screen is handed: the installation's settings, the clock, the
// dialog seam, the login, and the database once the main window has opened it.
struct AppContext {
    AppContext(AppConfig c, Clock& clk, Dialogs& d, CredentialFile creds)
        : config(std::move(c)), clock(clk), dialogs(d), credentials(std::move(creds)) {
        credentials.setClock(&clock);
    }

    AppConfig config;
    Clock& clock;
    Dialogs& dialogs;
    CredentialFile credentials;
    std::unique_ptr<Database> database;
    // The settings row as loaded when the main window opened; fixed for the run.
    SettingsCache settings;
    // Panel 3 of the main window's status bar: the operation in progress.
    std::function<void(const QString&)> showOperation = [](const QString&) {};
    // What panel 3 shows now; empty without a main window.
    std::function<QString()> operation = [] { return QString(); };
};

} // namespace dorudi
