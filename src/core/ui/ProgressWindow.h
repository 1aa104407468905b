#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace dorudi {

// The small "please wait" windows. The caller shows one, moves its bar from 0 to
// 100 and closes it; after ten seconds a second line says the work goes on.
class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Board, Working, Admission, Backup };
    explicit ProgressWindow(Kind kind, QWidget* parent = nullptr);

    void setValue(int percent);
    int value() const;

protected:
    void showEvent(QShowEvent*) override;

private:
    QProgressBar* m_bar;
    QLabel* m_stillWorking;
    QTimer* m_timer;
};

} // namespace dorudi
