#pragma once

#include "messaging/MailSender.h"
#include "reports/OwnerReport.h"

#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;
class QTimer;

namespace dorudi {
struct AppContext;
class BackgroundJob;

// FrmEmailtoOwner: prepares the eleven reports one at a time (the window stays
// responsive between them), hands the letter to the owner report's sender
// window, shows how it went and goes back to the board.
class OwnerReportScreen : public QWidget {
    Q_OBJECT
public:
    OwnerReportScreen(AppContext& ctx, ownerreport::Trigger trigger, QWidget* parent = nullptr);
    ~OwnerReportScreen() override;

    // The sender window's answer: recorded at once, shown, and Timer4 set to
    // 2000 ms after a success or 3000 ms after a failure.
    void mailFinished(const dorudi::mail::Outcome& outcome);

    int progress() const;
    QString status() const;

signals:
    // The letter is ready: the shell starts the owner report's sender window with it.
    void mailReady(const dorudi::mail::Envelope& envelope, const dorudi::mail::Account& account);
    // The run is over (recorded, or not due); the board is to come back.
    void homeRequested();
    // The outcome is stored: the banner says what became of the report.
    void recorded(bool sent);

private:
    void prepare();     // Timer2's first tick
    void prepareNext(); // one report kind per turn of the event loop
    void sendMail();    // Timer3's first tick
    void finish();      // Timer4's first tick
    void endWithout(const QString& text, int afterMs);

    AppContext& m_ctx;
    ownerreport::Trigger m_trigger;
    std::unique_ptr<ownerreport::Run> m_run;
    QProgressBar* m_bar;
    QLabel* m_status;   // Label11
    QLabel* m_working;  // Label7
    QLabel* m_stillOn;  // Label4
    QTimer* m_showLong; // Timer1
    QTimer* m_start;    // Timer2
    QTimer* m_mail;     // Timer3
    QTimer* m_end;      // Timer4
    QTimer* m_renew;    // keeps the run's claim
    BackgroundJob* m_exportJob;
    int m_step = 0;
    bool m_mailing = false;
    bool m_reportWent = false;
};

} // namespace dorudi
