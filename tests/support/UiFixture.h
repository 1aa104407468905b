#pragma once

#include "core/ui/AppContext.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"

#include <QDir>
#include <QTimer>
#include <QtTest>

// A fresh installation with its database open, a fixed clock, scripted dialogs
// and a login file of its own: what a screen needs to run in a test.
struct UiFixture {
    TempHome home;
    dorudi::Clock clock;
    ScriptedDialogs dialogs;
    dorudi::AppContext ctx{home.config(), clock, dialogs,
                           dorudi::CredentialFile(home.dir.filePath(QStringLiteral("twr.wst")),
                                                  QStringLiteral("admin"), QStringLiteral("quorm"))};

    explicit UiFixture(const QDateTime& now = QDateTime(QDate(2026, 12, 13), QTime(11, 0)),
                       bool openDatabase = true) {
        clock.setFixed(now);
        ctx.config.internetCheckHost = QStringLiteral("127.0.0.1:1"); // never leave this machine
        if (openDatabase)
            ctx.openHouse(home.open());
    }
};

// A control found by its documented name; the test stops when it is missing.
template <typename T>
T* child(QObject* owner, const char* name) {
    T* c = owner->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Fires a named timer as if its interval had passed.
inline void fire(QObject* owner, const char* timerName, int times = 1) {
    auto* t = child<QTimer>(owner, timerName);
    for (int i = 0; i < times; ++i)
        QMetaObject::invokeMethod(t, "timeout");
}

// Where the rendered screens go, under the build folder.
inline QString shotPath(const QString& name) {
    const QString dir =
        qEnvironmentVariable("DORUDI_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}
