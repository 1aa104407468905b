/*
 * Chooses between a command-line run and the windowed program from the arguments. A command that
 * draws charts gets a QApplication and any other command a QCoreApplication, both writing to
 * stdout and stderr. With no command, runProgram loads the settings, builds the shared context and
 * hands control to the startup flow until its finished signal sets the exit code. A build without
 * a UI refuses the window with exit code 2.
 */
#include "app/CommandLine.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#ifndef DORUDI_NO_UI
#include "app/ui/StartupFlow.h"
#include "core/AppConfig.h"
#include "core/Credentials.h"
#include "core/Installation.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QStyleFactory>

namespace {

int runProgram(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dorudi D EZ"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // With quit-on-last-window off, the event loop ends only through the startup flow's finished
    // signal below, so windows can close between steps without ending the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // The home folder is made absolute against the current working folder before anything reads
    // from it.
    const QString home = QDir(dorudi::cli::homeFolder(app.arguments())).absolutePath();
    dorudi::QtDialogs dialogs;
    const std::optional<dorudi::AppConfig> config = dorudi::StartupFlow::loadSettings(home, dialogs);
    // Without settings nothing else is built and the program exits with code 1.
    if (!config)
        return 1;
    dorudi::Clock clock;
    // The credential file lives in the working folder of the process.
    dorudi::CredentialFile credentials(QDir::current().filePath(QStringLiteral("twr.wst")),
                                       config->defaultUserName, config->defaultPassword);
    dorudi::AppContext ctx(*config, clock, dialogs, credentials);

    dorudi::StartupFlow flow(ctx);
    QObject::connect(&flow, &dorudi::StartupFlow::finished, &app,
                     [](int code) { QCoreApplication::exit(code); });
    flow.start();
    return app.exec();
}

} // namespace
#endif

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (!dorudi::cli::wantsWindow(args)) {
#ifndef DORUDI_NO_UI
        // Offscreen is forced only when DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are all
        // empty; a display that exists or a platform already chosen is left alone.
        if (dorudi::cli::drawsPictures(args)) {
            // The owner's charts are drawn off screen when there is no display to draw on.
            if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            // The platform variable must be set before this QApplication is constructed, which is
            // why the check comes first.
            QApplication app(argc, argv);
            QTextStream out(stdout);
            QTextStream err(stderr);
            // An empty result from run, which the header documents for window requests, exits with
            // 0.
            return dorudi::cli::run(args, out, err).value_or(0);
        }
#endif
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return dorudi::cli::run(args, out, err).value_or(0);
    }
#ifdef DORUDI_NO_UI
    std::fputs("This build has no windows; use a command (dorudi help).\n", stderr);
    return 2;
#else
    return runProgram(argc, argv);
#endif
}
