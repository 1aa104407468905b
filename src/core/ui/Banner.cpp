/*
 * Builds the main window's top banner: the house's name, address, contacts and logo from the
 * loaded settings, plugin and internet status marks, and a seven-segment clock with the date, the
 * owner-report countdown bar and its label. After load(), four timers drive it: the clock every
 * 950 ms, the status marks every 10 s, the countdown step every 700 ms and the countdown cycle
 * each minute. Status pictures are found again by object name through findChild, so every name
 * looked up must be one created here. The banner only shows what OwnerReportDecision and
 * OwnerReportCountdown decide, and raises ownerReportDue.
 */
#include "core/ui/Banner.h"

#include "core/AppConfig.h"
#include "core/ConnectivityProbe.h"
#include "core/HouseSettings.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace dorudi {
namespace {

enum class Glyph { Globe, Phone, Mail, Cake, Tick, Cross };

// The banner's small pictures, drawn here so that nothing outside the program is needed.
QPixmap glyph(Glyph g, int size = 22) {
    // Each picture is drawn on a transparent size-by-size pixmap inside a 2-pixel margin. Lines
    // use the ink pen unless a case sets its own.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(2, 2, size - 4, size - 4);
    const QColor ink(0x1f, 0x3b, 0x5a);
    p.setPen(QPen(ink, 1.6));
    switch (g) {
    case Glyph::Globe:
        p.drawEllipse(r);
        p.drawEllipse(r.adjusted(r.width() / 4, 0, -r.width() / 4, 0));
        p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        break;
    case Glyph::Phone:
        p.drawRoundedRect(r.adjusted(r.width() / 4, 0, -r.width() / 4, 0), 2, 2);
        p.drawLine(QPointF(r.center().x() - 1.5, r.bottom() - 2.5),
                   QPointF(r.center().x() + 1.5, r.bottom() - 2.5));
        break;
    case Glyph::Mail: {
        const QRectF env = r.adjusted(0, r.height() / 5, 0, -r.height() / 5);
        p.drawRect(env);
        p.drawLine(env.topLeft(), QPointF(env.center().x(), env.center().y()));
        p.drawLine(env.topRight(), QPointF(env.center().x(), env.center().y()));
        break;
    }
    case Glyph::Cake:
        p.drawRect(QRectF(r.left(), r.center().y(), r.width(), r.height() / 2));
        p.drawLine(QPointF(r.center().x(), r.top() + 2), QPointF(r.center().x(), r.center().y()));
        p.setBrush(QColor(0xf2, 0xa9, 0x3b));
        p.drawEllipse(QPointF(r.center().x(), r.top() + 2), 1.8, 2.4);
        break;
    case Glyph::Tick:
        p.setPen(QPen(QColor(0x2e, 0x9d, 0x3b), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + 2, r.center().y()), QPointF(r.center().x() - 1, r.bottom() - 3));
        p.drawLine(QPointF(r.center().x() - 1, r.bottom() - 3), QPointF(r.right() - 1, r.top() + 3));
        break;
    case Glyph::Cross:
        p.setPen(QPen(QColor(0xc6, 0x28, 0x28), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(r.topLeft() + QPointF(3, 3), r.bottomRight() - QPointF(3, 3));
        p.drawLine(r.topRight() + QPointF(-3, 3), r.bottomLeft() + QPointF(3, -3));
        break;
    }
    return pm;
}

// The object name is the key the banner later uses to show or hide this picture.
QLabel* pictureLabel(QWidget* parent, const char* name, Glyph g, const QString& tip = {}) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setPixmap(glyph(g));
    l->setToolTip(tip);
    return l;
}

} // namespace

// ---------------------------------------------------------------- SevenSegmentDigit

SevenSegmentDigit::SevenSegmentDigit(bool colon, QWidget* parent) : QWidget(parent), m_colon(colon) {
    // With a fixed size policy the digit always takes its sizeHint, so the clock row never
    // stretches.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A colon is narrower than a digit; both are 36 pixels high.
QSize SevenSegmentDigit::sizeHint() const { return m_colon ? QSize(10, 36) : QSize(22, 36); }

void SevenSegmentDigit::setDigit(int digit) {
    // Setting the digit already shown skips the repaint, so per-tick calls for unchanged digits
    // cost nothing.
    if (digit < 0 || digit > 9 || digit == m_digit)
        return; // an unreadable digit keeps the one shown
    m_digit = digit;
    update();
}

void SevenSegmentDigit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Unlit segments are painted in the same colour at low alpha, so the faint outline of every
    // segment always shows behind the digit.
    const QColor on(0xff, 0x5a, 0x36), off(0xff, 0x5a, 0x36, 28);
    const double w = width(), h = height(), t = 3.2; // segment thickness
    if (m_colon) {
        p.setPen(Qt::NoPen);
        p.setBrush(on);
        p.drawEllipse(QPointF(w / 2, h * 0.32), 1.9, 1.9);
        p.drawEllipse(QPointF(w / 2, h * 0.68), 1.9, 1.9);
        return;
    }
    // Segments a..g: top, upper right, lower right, bottom, lower left, upper left, middle.
    static const int lit[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
    // Segments sit 3 pixels inside the widget, and ym splits the height between the upper and
    // lower vertical pairs.
    const double x0 = 3, x1 = w - 3, y0 = 3, ym = h / 2, y1 = h - 3;
    // A horizontal segment is a six-sided bar from x0 to x1, t thick, with pointed ends;
    // vertical() draws the same shape along a column.
    auto horizontal = [&](double y) {
        QPainterPath s;
        s.moveTo(x0 + t / 2, y);
        s.lineTo(x0 + t, y - t / 2);
        s.lineTo(x1 - t, y - t / 2);
        s.lineTo(x1 - t / 2, y);
        s.lineTo(x1 - t, y + t / 2);
        s.lineTo(x0 + t, y + t / 2);
        s.closeSubpath();
        return s;
    };
    auto vertical = [&](double x, double ya, double yb) {
        QPainterPath s;
        s.moveTo(x, ya + t / 2);
        s.lineTo(x + t / 2, ya + t);
        s.lineTo(x + t / 2, yb - t);
        s.lineTo(x, yb - t / 2);
        s.lineTo(x - t / 2, yb - t);
        s.lineTo(x - t / 2, ya + t);
        s.closeSubpath();
        return s;
    };
    // The array order must match the bit order of lit: segment i is element i and bit i.
    const QPainterPath segments[7] = {horizontal(y0), vertical(x1, y0, ym), vertical(x1, ym, y1),
                                      horizontal(y1), vertical(x0, ym, y1), vertical(x0, y0, ym),
                                      horizontal(ym)};
    p.setPen(Qt::NoPen);
    // Bit i of lit[m_digit] decides whether segment i is lit.
    for (int i = 0; i < 7; ++i) {
        p.setBrush((lit[m_digit] >> i) & 1 ? on : off);
        p.drawPath(segments[i]);
    }
}

// ---------------------------------------------------------------- Banner

Banner::Banner(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_title(new QLabel(this)), m_address(new QLabel(this)),
      m_contacts(new QLabel(this)), m_logo(new QLabel(this)), m_date(new QLabel(this)),
      m_reportState(new QLabel(this)), m_bar(new QProgressBar(this)), m_clock(new QTimer(this)),
      m_status(new QTimer(this)), m_step(new QTimer(this)), m_cycle(new QTimer(this)),
      m_probe(new ConnectivityProbe(ctx.config.internetCheckHost, 5000, this)) {
    setObjectName(QStringLiteral("FrmLogo"));
    // The banner only shows: no clicks, no keys.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xf7, 0xf3, 0xe8));
    setPalette(pal);

    m_title->setObjectName(QStringLiteral("Label1"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont big = m_title->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    m_title->setFont(big);
    m_address->setObjectName(QStringLiteral("Label5"));
    m_contacts->setObjectName(QStringLiteral("Label6"));
    m_logo->setObjectName(QStringLiteral("PGPICS"));
    m_logo->setFixedSize(96, 72);
    m_logo->setAlignment(Qt::AlignCenter);
    m_date->setObjectName(QStringLiteral("Label3"));
    m_date->setAlignment(Qt::AlignCenter);
    auto* version =
        new QLabel(QStringLiteral("Pro Ver %1.%2").arg(DORUDI_VERSION_MAJOR).arg(DORUDI_VERSION_MINOR), this);
    version->setObjectName(QStringLiteral("Label4"));
    m_bar->setObjectName(QStringLiteral("EviProgressBar1"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(10);
    m_bar->hide();
    m_reportState->setObjectName(QStringLiteral("Label7"));
    m_reportState->setAlignment(Qt::AlignCenter);
    m_reportState->setMinimumHeight(m_reportState->fontMetrics().height());
    m_reportState->hide();
    // The countdown and the report line keep their room while hidden: the banner's
    // height never changes, so the screens below never jump.
    for (QWidget* w : {static_cast<QWidget*>(m_bar), static_cast<QWidget*>(m_reportState)}) {
        QSizePolicy keep = w->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        w->setSizePolicy(keep);
    }

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    lines->addWidget(m_address);
    lines->addWidget(m_contacts);
    auto* linesRow = new QHBoxLayout;
    linesRow->addStretch(1);
    linesRow->addLayout(lines);
    linesRow->addStretch(1);
    texts->addLayout(linesRow);

    auto* icons = new QHBoxLayout;
    icons->setSpacing(2);
    const struct {
        const char* icon;
        Glyph glyph;
        const char* tip;
        const char* ok;
        const char* no;
    } plugins[] = {{"Imgbday", Glyph::Cake, "BDay Plugin", "ImgBdayOk", "ImgBdayNo"},
                   {"imgEmail", Glyph::Mail, "Email Plugin", "ImgEmailOK", "imgemailNo"},
                   {"ImgMobile", Glyph::Phone, "SMS Plugin ", "ImgSMSOK", "ImgSMSNot"}};
    // Each plugin gets its picture plus a tick and a cross, and setMark later shows exactly one of
    // the pair.
    for (const auto& pl : plugins) {
        icons->addWidget(pictureLabel(this, pl.icon, pl.glyph, QString::fromLatin1(pl.tip)));
        icons->addWidget(pictureLabel(this, pl.ok, Glyph::Tick));
        icons->addWidget(pictureLabel(this, pl.no, Glyph::Cross));
        icons->addSpacing(8);
    }
    // The internet gets the same pairing, switched by the probe's answers.
    auto* internetOk = pictureLabel(this, "ImgOk", Glyph::Globe, QStringLiteral("Internet"));
    auto* internetNo = pictureLabel(this, "ImgNoConnection", Glyph::Cross, QStringLiteral("No Internet"));
    icons->addWidget(internetOk);
    icons->addWidget(internetNo);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addLayout(icons);
    middle->addWidget(version, 0, Qt::AlignRight);
    middle->addStretch();

    auto* digits = new QHBoxLayout;
    digits->setSpacing(1);
    // There are eight places, with positions 2 and 5 as colons; tickClock fills the other six.
    for (int i = 0; i < 8; ++i) {
        auto* d = new SevenSegmentDigit(i == 2 || i == 5, this);
        d->setObjectName(QStringLiteral("Lbl_Digital(%1)").arg(i));
        digits->addWidget(d);
        m_digits << d;
    }
    auto* clock = new QVBoxLayout;
    clock->setSpacing(2);
    clock->addLayout(digits);
    clock->addWidget(m_date);
    clock->addWidget(m_bar);
    clock->addWidget(m_reportState);
    auto* clockFrame = new QWidget(this);
    clockFrame->setLayout(clock);
    clockFrame->setFixedWidth(200);
    clockFrame->setAutoFillBackground(true);
    QPalette dark = clockFrame->palette();
    dark.setColor(QPalette::Window, QColor(0x1b, 0x1b, 0x1b));
    dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    clockFrame->setPalette(dark);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->addWidget(m_logo);
    row->addLayout(texts, 1);
    row->addLayout(middle);
    row->addSpacing(10);
    row->addWidget(clockFrame);

    m_clock->setObjectName(QStringLiteral("Timer1"));
    // The interval is just under a second, so each change of the second reaches the digits within
    // one tick.
    m_clock->setInterval(950);
    connect(m_clock, &QTimer::timeout, this, &Banner::tickClock);
    m_status->setObjectName(QStringLiteral("Timer2"));
    m_status->setInterval(10000);
    connect(m_status, &QTimer::timeout, this, &Banner::refreshStatus);
    m_step->setObjectName(QStringLiteral("Timer3"));
    // The 700 ms step moves the countdown bar, and the 60 s cycle timer ends each round.
    m_step->setInterval(700);
    connect(m_step, &QTimer::timeout, this, &Banner::countdownStep);
    m_cycle->setObjectName(QStringLiteral("Timer4"));
    m_cycle->setInterval(60000);
    connect(m_cycle, &QTimer::timeout, this, &Banner::countdownCycle);
    // The probe answers later through finished, and only then do the reachable flag and the
    // internet mark change.
    connect(m_probe, &ConnectivityProbe::finished, this, [this](bool reachable) {
        m_reachable = reachable;
        setMark("ImgOk", "ImgNoConnection", reachable);
    });
    // Until the first answer the banner shows no connection. The plugin pictures stay hidden until
    // the first refreshStatus, 10 seconds after load() starts that timer.
    setMark("ImgOk", "ImgNoConnection", false);
    for (const char* name : {"ImgMobile", "imgEmail", "Imgbday", "ImgSMSOK", "ImgSMSNot", "ImgEmailOK",
                             "imgemailNo", "ImgBdayOk", "ImgBdayNo"})
        findChild<QLabel*>(QString::fromLatin1(name))->hide();
    // Fills the digits at once, so the time shows before load() runs.
    tickClock();
}

// Shows okName and hides notName when ok, and the other way round otherwise. Both names must be
// ones made in the constructor.
void Banner::setMark(const char* okName, const char* notName, bool ok) {
    findChild<QLabel*>(QString::fromLatin1(okName))->setVisible(ok);
    findChild<QLabel*>(QString::fromLatin1(notName))->setVisible(!ok);
}

void Banner::load() {
    const QDate today = m_ctx.clock.today();
    // The C locale keeps the month abbreviation the same whatever the system's language.
    m_date->setText(QLocale(QLocale::C).toString(today, QStringLiteral("dd MMM yyyy")));
    tickClock();
    m_clock->start();
    m_status->start();

    // Without a loaded settings row the texts and logo stay as they were, but the report decision
    // below still runs on the cache.
    const SettingsCache& cache = m_ctx.settings;
    if (cache.loaded) {
        const HouseSettings& s = cache.row;
        m_title->setText(s.pgName);
        m_address->setText(s.pgAddress + QLatin1Char(' ') + s.pgCity);
        m_contacts->setText(QStringLiteral(" Tel: ") + s.pgTel + QStringLiteral(" Email: ") + s.pgEmail);
        showPicture(m_logo, QPixmap(settings::logoPath(m_ctx.config.home, s.pgLogoName)));
    }

    // decide() settles in one go whether to warn about the date, what the report label says and
    // whether the countdown starts.
    const OwnerReportDecision d = OwnerReportDecision::decide(cache, today);
    if (d.dateWarning)
        m_ctx.dialogs.message(this, kDateWarning, QString(), Dialogs::Icon::Information);
    m_reportState->setVisible(d.showLabel);
    m_reportState->setText(d.label);
    // The bar starts from 0 on each load. Only the step timer is started here; the first step
    // starts the minute cycle.
    m_bar->setVisible(d.startCountdown);
    m_bar->setValue(0);
    if (d.startCountdown)
        m_step->start();
}

void Banner::ownerReportRecorded(bool sent) {
    // Replaces the label with the outcome of the report run, sent or not, for today's date.
    m_reportState->setText(OwnerReportDecision::labelAfterRun(sent, m_ctx.clock.today()));
    m_reportState->show();
}

void Banner::tickClock() {
    const auto digits = clockDigits(m_ctx.clock.now().time());
    // clockDigits gives six digits, and they fill the places around the colons at 2 and 5.
    const int positions[6] = {0, 1, 3, 4, 6, 7};
    for (int i = 0; i < 6; ++i)
        m_digits[positions[i]]->setDigit(digits[static_cast<std::size_t>(i)]);
}

void Banner::refreshStatus() {
    // probe() only starts the check; its answer arrives through the finished connection made in
    // the constructor.
    m_probe->probe();
    for (const char* name : {"ImgMobile", "imgEmail", "Imgbday"})
        findChild<QLabel*>(QString::fromLatin1(name))->show();
    // Each mark reflects the matching switch in the settings cache on every refresh.
    setMark("ImgSMSOK", "ImgSMSNot", m_ctx.settings.smsOn());
    setMark("ImgEmailOK", "imgemailNo", m_ctx.settings.mailOn());
    setMark("ImgBdayOk", "ImgBdayNo", m_ctx.settings.birthdayWishesOn());
}

void Banner::countdownStep() {
    // step() advances the countdown and says whether the close-work warning is due now.
    const bool warn = m_countdown.step();
    // bar() may go past 100, while the bar's range stops there.
    m_bar->setValue(qMin(m_countdown.bar(), 100));
    // The cycle timer is started only when idle, so the minute counts from the first step of a
    // round and is not restarted by every step.
    if (!m_cycle->isActive())
        m_cycle->start();
    if (warn)
        m_ctx.dialogs.message(this, kCloseWorkWarning, QString(), Dialogs::Icon::Information);
}

void Banner::countdownCycle() {
    m_cycle->stop();
    // cycle() ends a round. Stop ends the countdown and hides the bar, whose space stays reserved;
    // any other result asks for the owner report, and the next step begins a new minute.
    const auto result = m_countdown.cycle();
    m_bar->setValue(0);
    if (result == OwnerReportCountdown::CycleResult::Stop) {
        m_step->stop();
        m_bar->hide();
        return;
    }
    emit ownerReportDue();
}

} // namespace dorudi
