#pragma once

#include "core/Result.h"
#include "reports/Charts.h"
#include "reports/OwnerReport.h"

#include <QFrame>
#include <QImage>
#include <QSize>
#include <QWidget>

namespace dorudi {

// The three charts of the house side by side: occupancy by month, due against
// collected by month, and the outstanding dues by age.
class ChartsView : public QWidget {
    Q_OBJECT
public:
    explicit ChartsView(const charts::ChartsData& data, QWidget* parent = nullptr);
};

// FrmCharts: the charts laid over the report screen (its child, covering it whatever its
// size, so never over the banner), with " &Back" to return to it. Closing deletes it.
class ChartsPanel : public QFrame {
    Q_OBJECT
public:
    ChartsPanel(const charts::ChartsData& data, QWidget* screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

namespace charts {

// The three charts drawn into one picture, without showing a window. Needs a
// QApplication; the offscreen platform (QT_QPA_PLATFORM=offscreen) is enough.
QImage renderImage(const ChartsData& data, QSize size = QSize(1200, 900));

// The same picture as a PNG file at `path`, put in place only once fully written.
Status renderPng(const ChartsData& data, const QString& path, QSize size = QSize(1200, 900));
// renderPng in the owner report's form.
ownerreport::ChartsPainter pngPainter();

} // namespace charts
} // namespace dorudi
