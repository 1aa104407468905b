#pragma once

#include "core/AppConfig.h"
#include "core/Database.h"
#include "core/Installation.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A fresh installation in a temporary folder, removed afterwards.
struct TempHome {
    QTemporaryDir dir;
    QString home() const { return dir.path(); }

    TempHome() {
        const dorudi::Status s = dorudi::installation::initialise(dir.path());
        if (!s)
            qFatal("initialise failed: %s", qPrintable(s.error()));
    }

    dorudi::AppConfig config() const {
        auto c = dorudi::AppConfig::load(home());
        if (!c)
            qFatal("settings unreadable: %s", qPrintable(c.error()));
        return *c;
    }

    std::unique_ptr<dorudi::Database> open() const {
        auto db = dorudi::installation::openDatabase(config());
        if (!db)
            qFatal("open failed: %s", qPrintable(db.error()));
        return std::move(*db);
    }
};
