#pragma once

#include "core/OwnerReportCountdown.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace dorudi {
struct AppContext;
class ConnectivityProbe;
class SevenSegmentDigit;

// FrmLogo: the house's name, address and logo, a clock, the date, the version,
// four status icons and the owner-report countdown, across the top of the main window.
class Banner : public QWidget {
    Q_OBJECT
public:
    explicit Banner(AppContext& ctx, QWidget* parent = nullptr);

    // Fills the banner from the settings cache and decides about the owner report.
    void load();
    // A run of the owner report has stored its outcome: Label7 says what became of it.
    void ownerReportRecorded(bool sent);
    const OwnerReportCountdown& countdown() const { return m_countdown; }
    bool internetReachable() const { return m_reachable; }

signals:
    // The countdown's first cycle is over: the owner report screen should open.
    void ownerReportDue();

private:
    void tickClock();
    void refreshStatus();
    void countdownStep();
    void countdownCycle();
    void setMark(const char* okName, const char* notName, bool ok);

    AppContext& m_ctx;
    QLabel* m_title;
    QLabel* m_address;
    QLabel* m_contacts;
    QLabel* m_logo;
    QLabel* m_date;
    QLabel* m_reportState;
    QProgressBar* m_bar;
    QList<SevenSegmentDigit*> m_digits;
    QTimer* m_clock;
    QTimer* m_status;
    QTimer* m_step;
    QTimer* m_cycle;
    ConnectivityProbe* m_probe;
    OwnerReportCountdown m_countdown;
    bool m_reachable = false;
};

// One digit (or the colon) of the banner's clock, drawn as seven segments.
class SevenSegmentDigit : public QWidget {
    Q_OBJECT
public:
    explicit SevenSegmentDigit(bool colon, QWidget* parent = nullptr);
    void setDigit(int digit);
    int digit() const { return m_digit; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_colon;
    int m_digit = 0;
};

} // namespace dorudi
