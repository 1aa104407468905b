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
// dialog seam, the login, and the house's database.
struct AppContext {
    AppContext(AppConfig c, Clock& clk, Dialogs& d, CredentialFile creds)
        : config(std::move(c)), clock(clk), dialogs(d), credentials(std::move(creds)) {
        credentials.setClock(&clock);
    }

    AppConfig config;
    Clock& clock;
    Dialogs& dialogs;
    CredentialFile credentials;
    // The settings row as loaded when the main window opened; fixed for the run.
    SettingsCache settings;
    // Panel 3 of the main window's status bar: the operation in progress.
    std::function<void(const QString&)> showOperation = [](const QString&) {};
    // What panel 3 shows now; empty without a main window.
    std::function<QString()> operation = [] { return QString(); };

    // The house's database. None before the main window has opened it, and none once a
    // restore has let go of it: the program ends next, and an answer that comes late must
    // not be written into the restored file. Asked for each time, never kept.
    Database* house() const { return m_house.get(); }
    void openHouse(std::unique_ptr<Database> db) { m_house = std::move(db); }
    void closeHouse() { m_house.reset(); }

private:
    std::unique_ptr<Database> m_house;
};

} // namespace dorudi
