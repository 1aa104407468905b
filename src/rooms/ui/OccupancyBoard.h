#pragma once

#include "core/Clock.h"
#include "core/HouseSettings.h"
#include "core/ui/ProgressWindow.h"
#include "messaging/Reminders.h"
#include "messaging/SmsGateway.h"
#include "rooms/Board.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include <functional>

#include <memory>

class QLabel;
class QMenu;
class QTableView;

namespace dorudi {
struct AppContext;
class BoardLoader;
class ScrollingTicker;

// The bed list's rows and colours; the spacer columns stay empty.
class BedListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setBeds(QList<BedLine> beds);
    const QList<BedLine>& beds() const { return m_beds; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QColor background(BedState state);
    static QColor foreground(BedState state);

private:
    QList<BedLine> m_beds;
};

// What the day's run tells the board: its messages, and whether it wrote rows the dues count.
struct BoardDay {
    reminders::Outcome messages;
    bool duesChanged = false;
};

// FrmItems: every bed of the house with its state, the counts, the tickers and
// the buttons to every working screen.
class OccupancyBoard : public QWidget {
    Q_OBJECT
public:
    // With a loader the data is read off the window's thread; without one, in place.
    // The house is read, and the day's run written, on the loader's thread: the window goes on painting.
    OccupancyBoard(AppContext& ctx, BoardLoader& loader, QWidget* parent = nullptr);
    ~OccupancyBoard() override;

    // Loads everything afresh; the sorted variant lists occupied beds first.
    void reload(bool sortedByState = false);
    bool loading() const { return m_ticket != 0 || m_dayTicket != 0 || m_dayHeld; }
    // Until the database file has passed its check, a load shows the house but holds
    // back the day's reminders and wishes, which write; they run once it is set.
    void setDatabaseChecked(bool checked);
    // The day's run, composed by the shell; run after each load on the loader's thread when
    // there is one. Without it a load runs nothing for the day.
    using DayRun = std::function<BoardDay(Database& db, const Clock& clock, const SettingsCache& settings,
                                          const std::function<void(int)>& progress)>;
    void setDayRun(DayRun run) { m_dayRun = std::move(run); }
    const BoardData& data() const { return m_data; }
    BedListModel* model() const { return m_model; }
    // The bed list's context menu for a row: "Remind on WhatsApp" for a bed with dues and
    // "Account" for a let bed. Null when the row offers nothing.
    std::unique_ptr<QMenu> bedMenu(int row);

    // The screens the bottom row of buttons opens; the shell opens them.
    enum class Destination {
        Admission,
        Receipts,
        PreBooking,
        Settlement,
        Intimation,
        Reports,
        Email,
        System
    };

signals:
    void openRequested(dorudi::OccupancyBoard::Destination destination);
    void ownerReportRequested();
    // The running account of the tenant on the bed is asked for.
    void accountRequested(const QString& bedKey);
    void exitRequested();
    // The day's reminders and wishes, recorded in the outbox, for the run's SMS gateway.
    void smsQueued(const QList<dorudi::sms::Message>& messages);
    // The day's messages recorded as failed at once: no mobile number to send them to.
    void messagesUnsendable(int count);
    // A load has ended, shown or failed.
    void loadFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void display(BoardData data);
    void runDay();
    void showDay(const BoardDay& day);
    void finishLoad();
    void fitColumns();

    AppContext& m_ctx;
    BoardLoader& m_loader;
    quint64 m_ticket = 0;
    quint64 m_dayTicket = 0;
    bool m_checked = true;
    bool m_dayHeld = false;
    bool m_sorted = false;
    bool m_refreshing = false; // re-reading after the day's run wrote dues: no second run
    DayRun m_dayRun;
    QPointer<ProgressWindow> m_progress;
    BoardData m_data;
    BedListModel* m_model;
    QTableView* m_list;
    QLabel* m_total;
    QLabel* m_vacant;
    QLabel* m_leaving;
    QLabel* m_occupied;
    ScrollingTicker* m_dues;
    ScrollingTicker* m_leavers;
    ScrollingTicker* m_birthdays;
    QList<QLabel*> m_birthdayPictures; // Imgbday, Imgbday1..3: shown on a day with birthdays
};

} // namespace dorudi
