#pragma once

#include "core/ui/ProgressWindow.h"
#include "reports/Reports.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QWidget>

#include <memory>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace dorudi {
struct AppContext;
class BackgroundJob;

// The result list's rows, straight from the report's table: a view asks only for
// the cells it draws, so a list of hundreds of thousands of rows shows at once.
class ReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setTable(ReportTable table);
    const ReportTable& table() const { return m_table; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ReportTable m_table;
    mutable QIcon m_icon; // made on first use, once a style is there
};

// frmReport: searches one field of the tenants or receipts, or runs one of the
// ready reports, and exports the list shown to a spreadsheet on a double-click.
class ReportScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportScreen(AppContext& ctx, QWidget* parent = nullptr);

    // "Re&fresh": every field back to its start value, the bed list read again.
    void reopen();
    // Enter in "Search In": the field search.
    void runSearch();
    // Enter in "Fast Search": the chosen report.
    void runReport();
    // Double-click on the list: the list into a workbook under Documents/Expo.
    void exportList();
    // "&Charts": the house's charts in a panel over the screen.
    void showCharts();

    const ReportTable& table() const { return m_model->table(); }
    bool exporting() const { return m_exporting; }

    // "Acc&ount": the selected row's bed, name and mobile, when it has all three; empty otherwise.
    QStringList selectedTenant() const;

signals:
    void homeRequested();
    // The account of the tenant in the selected row is asked for (a former tenant's is read only).
    void accountRequested(const QString& bedKey, const QString& name, const QString& mobile);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    RecordState state() const;
    void showTable(ReportTable table);
    void fitColumns();
    void setBusy(bool busy);
    void selectionChanged();

    AppContext& m_ctx;
    QLineEdit* m_text;
    QComboBox* m_searchIn;
    QComboBox* m_kind;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QRadioButton* m_live;
    QRadioButton* m_closed;
    QTableView* m_list;
    ReportModel* m_model;
    QPushButton* m_refresh;
    QPushButton* m_home;
    QPushButton* m_charts;
    QPushButton* m_account;
    QStringList m_beds;
    QList<int> m_contentWidths; // each column's width for its content, before sharing the room
    bool m_exporting = false;
    BackgroundJob* m_exportJob;
    std::unique_ptr<ProgressWindow> m_progress;
};

} // namespace dorudi
