#pragma once

#include "tenants/Intimation.h"

#include <QWidget>

#include <utility>

#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QTimer;

namespace dorudi {
struct AppContext;

// FrmIntimation: a tenant's notice of leaving.
class IntimationScreen : public QWidget {
    Q_OBJECT
public:
    explicit IntimationScreen(AppContext& ctx, QWidget* parent = nullptr);
    // What the shell records with each save, in its transaction (the event's messages).
    void setAlongWithSave(SaveHook<SavedIntimation> hook) { m_alongWithSave = std::move(hook); }

    void save();

signals:
    void homeRequested();
    // The notice is stored: its SMS and e-mail follow from here.
    void intimationSaved(const dorudi::SavedIntimation& saved);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseBed();
    void applyNoticePeriod(); // 100 ms after opening
    void checkBackDating();   // once a second until a save
    int noticeDays() const { return m_noticeDays.value_or(settings::kDefaultNoticeDays); }

    AppContext& m_ctx;
    QComboBox* m_beds;
    QDateEdit* m_leaving;
    QDateEdit* m_intimation;
    QLabel* m_name;
    QLabel* m_mobile;
    QLabel* m_email;
    QTimer* m_settle;
    QTimer* m_guardTimer;

    QDate m_today;
    QString m_storedDays;
    std::optional<int> m_noticeDays;
    intimation::BackDatingGuard m_guard;
    std::optional<NoticeBed> m_bed;
    // The dates entered before a bed with a recorded notice put its own dates in the pickers.
    std::optional<std::pair<QDate, QDate>> m_entered;
    SaveHook<SavedIntimation> m_alongWithSave;
};

} // namespace dorudi
