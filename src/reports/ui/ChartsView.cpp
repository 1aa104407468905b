/*
 * Builds the three house charts with Qt Charts from one charts::ChartsData, then shows them in a
 * widget or draws them offscreen into an image or PNG file. Each chart function makes a new QChart
 * with its sets, series and axes. addSeries and addAxis give those to the chart, and QChartView
 * takes the chart, so deleting a view deletes everything it draws. ChartsView puts the three views
 * in a grid. ChartsPanel wraps that grid with a Back button over a parent screen and follows the
 * screen's resizes. renderImage and renderPng reuse ChartsView without showing a window.
 */
#include "reports/ui/ChartsView.h"

#include "core/Files.h"
#include "core/ui/Widgets.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QGridLayout>
#include <QHorizontalBarSeries>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QValueAxis>

namespace dorudi {

namespace {

// Rupees in thousands for the money axis; drawing only, the sums stay in paise.
double thousands(Money m) { return static_cast<double>(m.paise()) / 100000.0; }

// Twelve months have twelve different names; the axis title carries the years.
QString monthLabel(const QDate& d) { return QLocale::c().toString(d, QStringLiteral("MMM")); }

// The C locale keeps month names in English whatever the system locale, giving "MMM yyyy to MMM
// yyyy" from the first and last month of the list.
QString monthSpan(const QDate& first, const QDate& last) {
    const QLocale c = QLocale::c();
    return c.toString(first, QStringLiteral("MMM yyyy")) + QStringLiteral(" to ") +
           c.toString(last, QStringLiteral("MMM yyyy"));
}

// Every chart starts the same way: bold 11-point title, no animation (so an offscreen render shows
// final bars, not a first frame), square corners and tight margins.
QChart* newChart(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    QFont f = chart->titleFont();
    f.setPointSize(11);
    f.setBold(true);
    chart->setTitleFont(f);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(6, 4, 6, 4));
    return chart;
}

// With all-zero data the top would be 0 and the range 0..0 would give no usable axis, so 1 is used
// instead. applyNiceNumbers may then widen the top to a round tick value.
QValueAxis* valueAxis(double top, const QString& title, const QString& format) {
    auto* axis = new QValueAxis;
    axis->setRange(0, top > 0 ? top : 1);
    axis->applyNiceNumbers();
    axis->setLabelFormat(format);
    axis->setTitleText(title);
    return axis;
}

QBarCategoryAxis* categoryAxis(const QStringList& categories) {
    auto* axis = new QBarCategoryAxis;
    axis->append(categories);
    QFont f = axis->labelsFont();
    f.setPointSize(8);
    axis->setLabelsFont(f);
    return axis;
}

// The series and both axes are added to the chart before attachAxis, which links only items
// already in the chart. Both axis titles take the y axis's title font at 8 points, not bold.
void attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
    chart->addSeries(series);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    QFont f = y->titleFont();
    f.setPointSize(8);
    f.setBold(false);
    y->setTitleFont(f);
    x->setTitleFont(f);
    series->attachAxis(x);
    series->attachAxis(y);
}

// One bar per month of the occupancy list, each labelled with its count above the bar; the legend
// is hidden since the title names the single set.
QChart* occupancyChart(const charts::ChartsData& data) {
    QChart* chart = newChart(QStringLiteral("Beds occupied at month end (of %1)").arg(data.beds));
    auto* set = new QBarSet(QStringLiteral("Occupied beds"));
    set->setColor(QColor(0x2e, 0x7d, 0x32));
    QStringList months;
    // The axis always reaches at least one above capacity, so the label above a full bar has room:
    // with 40 beds the top is at least 41. A month showing more occupied beds than that raises it
    // further.
    int top = data.beds + 1; // room above the full bar for its figure
    for (const charts::MonthOccupancy& m : data.occupancy) {
        *set << m.occupied;
        months << monthLabel(m.day);
        top = std::max(top, m.occupied);
    }
    auto* series = new QBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    set->setLabelColor(QColor(0x33, 0x33, 0x33));
    series->setBarWidth(0.75);
    QBarCategoryAxis* x = categoryAxis(months);
    // With no months the axis gets no title, since first() and last() need a non-empty list.
    if (!data.occupancy.isEmpty())
        x->setTitleText(monthSpan(data.occupancy.first().day, data.occupancy.last().day));
    attach(chart, series, x, valueAxis(top, QStringLiteral("Beds"), QStringLiteral("%d")));
    chart->legend()->hide();
    return chart;
}

// Two bars per month, due then collected, side by side. The axis top is the largest value of
// either set, in thousands of rupees: a month due 2,50,000 paise draws as 2.5.
QChart* moneyChart(const charts::ChartsData& data) {
    QChart* chart = newChart(QStringLiteral("Rent due and collected by month"));
    auto* due = new QBarSet(QStringLiteral("Due"));
    auto* collected = new QBarSet(QStringLiteral("Collected"));
    due->setColor(QColor(0xef, 0x6c, 0x00));
    collected->setColor(QColor(0x15, 0x65, 0xc0));
    QStringList months;
    double top = 0;
    for (const charts::MonthMoney& m : data.money) {
        *due << thousands(m.due);
        *collected << thousands(m.collected);
        months << monthLabel(m.month);
        top = std::max({top, thousands(m.due), thousands(m.collected)});
    }
    auto* series = new QBarSeries;
    series->append(due);
    series->append(collected);
    series->setBarWidth(0.8);
    QBarCategoryAxis* x = categoryAxis(months);
    if (!data.money.isEmpty())
        x->setTitleText(monthSpan(data.money.first().month, data.money.last().month));
    attach(chart, series, x, valueAxis(top, QStringLiteral("Rs. thousand"), QStringLiteral("%.0f")));
    chart->legend()->setAlignment(Qt::AlignTop);
    return chart;
}

// Horizontal bars put the categories on the left and the money at the bottom, which is why
// attach() is not used here: it would put the first axis at the bottom.
QChart* agesChart(const charts::ChartsData& data) {
    QChart* chart = newChart(
        QStringLiteral("Outstanding dues by age: %1").arg(inRupees(data.dues.total(), Paise::WhenAny)));
    auto* set = new QBarSet(QStringLiteral("Outstanding"));
    set->setColor(QColor(0xc6, 0x28, 0x28));
    // Oldest at the top; each bar named with its amount, so no figure has to be read off the axis.
    const Money parts[] = {data.dues.upTo30, data.dues.upTo60, data.dues.over60};
    const char* names[] = {"0-30 days", "31-60 days", "Over 60 days"};
    QStringList categories;
    double top = 0;
    // The three parts are added in the same order as their names, so bar i always carries the
    // amount written in category i.
    for (int i = 0; i < 3; ++i) {
        *set << thousands(parts[i]);
        categories << QString::fromLatin1(names[i]) + QStringLiteral(": ") +
                          inRupees(parts[i], Paise::WhenAny);
        top = std::max(top, thousands(parts[i]));
    }
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    series->setBarWidth(0.6);
    chart->addSeries(series);
    QBarCategoryAxis* y = categoryAxis(categories);
    QFont f = y->labelsFont();
    f.setPointSize(9);
    y->setLabelsFont(f);
    QValueAxis* x = valueAxis(top, QStringLiteral("Rs. thousand"), QStringLiteral("%.0f"));
    QFont t = x->titleFont();
    t.setPointSize(8);
    t.setBold(false);
    x->setTitleFont(t);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    chart->legend()->hide();
    return chart;
}

// The minimum size keeps each chart readable when the grid is squeezed; below it the layout cannot
// shrink the view further.
QChartView* viewOf(QChart* chart, QWidget* parent) {
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(320, 240);
    return view;
}

} // namespace

// Occupancy and ages share the top row and money spans both columns below. Stretches 3 and 2 give
// the left column three fifths of the width.
ChartsView::ChartsView(const charts::ChartsData& data, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChartsView"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    QChartView* occupancy = viewOf(occupancyChart(data), this);
    QChartView* money = viewOf(moneyChart(data), this);
    QChartView* ages = viewOf(agesChart(data), this);
    occupancy->setObjectName(QStringLiteral("ChartOccupancy"));
    money->setObjectName(QStringLiteral("ChartDueCollected"));
    ages->setObjectName(QStringLiteral("ChartDuesByAge"));
    grid->addWidget(occupancy, 0, 0);
    grid->addWidget(ages, 0, 1);
    grid->addWidget(money, 1, 0, 1, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
}

// The panel is a child of the screen sized to the screen's rect. The event filter on the screen
// keeps it covering the screen after resizes. Back calls close, which with WA_DeleteOnClose
// deletes the panel.
ChartsPanel::ChartsPanel(const charts::ChartsData& data, QWidget* screen) : QFrame(screen) {
    setObjectName(QStringLiteral("FrmCharts"));
    setWindowTitle(QStringLiteral("Charts"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new ChartsView(data, this), 1);
    QPushButton* back = commandButton(this, "CmdBack", QStringLiteral(" &Back"));
    layout->addLayout(buttonRow({back}));
    connect(back, &QPushButton::clicked, this, &QWidget::close);
    setGeometry(screen->rect());
    screen->installEventFilter(this);
}

// Only resizes of the parent are acted on, and every event still passes on, so the screen's own
// handling is never blocked.
bool ChartsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QFrame::eventFilter(watched, event);
}

namespace charts {

// WA_DontShowOnScreen lets show() run layout and sizing without a visible window; without show()
// the grid would not have placed the views before render. The image is filled white first so any
// area the view does not paint is not left undefined. The view lives on the stack, so its charts
// are freed on return.
QImage renderImage(const ChartsData& data, QSize size) {
    ChartsView view(data);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(size);
    view.show();
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    view.render(&image);
    return image;
}

// QSaveFile writes to a temporary file and renames it into place only on commit. Any earlier
// failure returns before commit, so the file at path is left as it was.
Status renderPng(const ChartsData& data, const QString& path, QSize size) {
    QSaveFile file(path);
    if (Status s = files::openPrivate(file); !s)
        return Status::failure(QStringLiteral("The charts could not be written: %1").arg(s.error()));
    if (!renderImage(data, size).save(&file, "PNG"))
        return Status::failure(QStringLiteral("The charts could not be drawn into %1.").arg(path));
    if (!file.commit())
        return Status::failure(
            QStringLiteral("The charts could not be written to %1: %2").arg(path, file.errorString()));
    return {};
}

// The lambda passes no size, so the owner report's charts are always drawn at the default 1200 by
// 900.
ownerreport::ChartsPainter pngPainter() {
    return [](const ChartsData& data, const QString& path) { return renderPng(data, path); };
}

} // namespace charts
} // namespace dorudi
