/*
 * Declares the screen that reserves a bed for a person who joins later, holding the bed list,
 * entry fields and labels that its private helpers fill and read.
 */
#pragma once

#include "tenants/PreBooking.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace dorudi {
struct AppContext;

// FrmPreBook: a bed reserved for a person who joins later.
class PreBookingScreen : public QWidget {
    Q_OBJECT
public:
    explicit PreBookingScreen(AppContext& ctx, QWidget* parent = nullptr);

    void save();

signals:
    void homeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reset(); // as freshly opened
    void chooseBed();
    PreBooking booking() const;

    // A reference member, so the context must outlive this screen.
    AppContext& m_ctx;
    QComboBox* m_beds;
    QDateEdit* m_joining;
    QLineEdit* m_name;
    QLineEdit* m_mobile;
    QLineEdit* m_amount;
    QLabel* m_occupant;
    QLabel* m_occupantMobile;
    QLabel* m_joined;
    QLabel* m_leaving;
};

} // namespace dorudi
