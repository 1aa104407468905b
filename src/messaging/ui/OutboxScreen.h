#pragma once

#include "messaging/Outbox.h"

#include <QAbstractTableModel>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace dorudi {
struct AppContext;
namespace outbox {
class Resender;
}

// The outbox's rows as the screen lists them, newest first.
class OutboxModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { When, Kind, Purpose, Recipient, Text, Attachments, Outcome, Attempts, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;
    void setEntries(QList<outbox::Entry> entries, const QSet<qint64>& sending);
    const outbox::Entry* entry(int row) const;
    int rowOf(qint64 id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<outbox::Entry> m_entries;
    QSet<qint64> m_sending;
};

// FrmOutbox: every SMS and e-mail the program has sent or tried, with its outcome,
// and a second try for one that failed. Opened from the System screen.
class OutboxScreen : public QWidget {
    Q_OBJECT
public:
    OutboxScreen(AppContext& ctx, outbox::Resender& resender, QWidget* parent = nullptr);

    OutboxModel* model() const { return m_model; }
    // Lists the outbox again under the chosen filter, keeping the chosen message.
    void refresh();

signals:
    void homeRequested();

private:
    void sendAgain();
    void attemptDone(qint64 id, bool sent, const QString& detail);
    void updateButtons();
    qint64 currentId() const;

    AppContext& m_ctx;
    outbox::Resender& m_resender;
    OutboxModel* m_model;
    QTableView* m_view;       // LstOutbox
    QComboBox* m_filter;      // CmbOutcome
    QPushButton* m_sendAgain; // CmdSendAgain
    QLabel* m_status;         // LblStatus
};

} // namespace dorudi
