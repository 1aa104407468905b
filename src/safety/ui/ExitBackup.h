#pragma once

#include "safety/Backup.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QWidget;

namespace dorudi {
struct AppContext;
class BackgroundJob;
class ProgressWindow;

// The backup the board's Exit takes before the program ends: the wait window
// FrmProLoading, a black panel over the board's bed list, the bar moved in
// 100 ms steps, the day's file Backup/yyyymmdd.tvn, then the end at once.
class ExitBackup : public QObject {
    Q_OBJECT
public:
    // `grid` is the widget the panel covers (the board's bed list); it may be null.
    ExitBackup(AppContext& ctx, QWidget* grid, QObject* parent = nullptr);
    ~ExitBackup() override;

    void start();
    ProgressWindow* window() const { return m_window; }
    QLabel* panel() const { return m_panel; }
    // The day's backup file, known once the backup step has begun.
    const QString& fileName() const { return m_fileName; }

signals:
    // The backup is over (written, or its failure shown): the program should end now.
    void finished();

private:
    void backUp();
    void written();
    QTimer* timer(const char* name, int ms);

    AppContext& m_ctx;
    QPointer<QWidget> m_grid;
    QPointer<ProgressWindow> m_window;
    QPointer<QLabel> m_panel;
    BackgroundJob* m_job;
    std::shared_ptr<std::optional<backup::Failure>> m_outcome;
    QString m_fileName;
    bool m_started = false;
};

} // namespace dorudi
