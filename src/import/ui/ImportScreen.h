#pragma once

#include "import/Register.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace dorudi {
struct AppContext;
class BackgroundJob;
class ElidedLabel;

// frmImport: a house's register chosen, every row checked and shown with its problems,
// and then brought in whole, off the window's thread.
class ImportScreen : public QWidget {
    Q_OBJECT
public:
    explicit ImportScreen(AppContext& ctx, QWidget* parent = nullptr);
    ~ImportScreen() override;

    // Reads and checks the file as the chooser would hand it over.
    void load(const QString& path);
    bool isBusy() const;

signals:
    void homeRequested();

private:
    void choose();
    void showPlan();
    void startImport();
    void importDone();
    void writeWorkbook(bool tenants);
    void setButtonsEnabled(bool on);

    AppContext& m_ctx;
    ElidedLabel* m_file;
    QLabel* m_summary;
    QTableWidget* m_preview;
    QListWidget* m_problems;
    QProgressBar* m_bar;
    QPushButton* m_choose;
    QPushButton* m_import;
    QList<QPushButton*> m_buttons;
    BackgroundJob* m_job;
    QString m_path;
    std::optional<Sheet> m_sheet;
    std::optional<importer::Plan> m_plan;
    std::shared_ptr<std::optional<Result<importer::Outcome>>> m_outcome;
};

} // namespace dorudi
