#include "rooms/ui/OccupancyBoard.h"

#include "core/UpiAddress.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ProgressWindow.h"
#include "core/ui/Widgets.h"
#include "messaging/Reminders.h"
#include "messaging/WhatsApp.h"
#include "rooms/BoardLoader.h"
#include "rooms/ui/ScrollingTicker.h"

#include <algorithm>

#include <QApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace dorudi {
namespace {
const char* const kHeads[9] = {"Room No",       "Name",      "Mobile No",  "Intimated On", "Leaving On",
                               "Pre-Booked By", "Mobile No", "Joining On", "Advance Paid"};
const int kWidths[9] = {155, 250, 150, 160, 160, 160, 160, 160, 160};
constexpr int kColumns = 18; // every second column is a narrow spacer

QString shown(const QDate& d) {
    return d.isValid() ? QLocale(QLocale::C).toString(d, QStringLiteral("dd-MMM-yyyy")) : QString();
}
} // namespace

// ---------------------------------------------------------------- BedListModel

void BedListModel::setBeds(QList<BedLine> beds) {
    beginResetModel();
    m_beds = std::move(beds);
    endResetModel();
}

int BedListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_beds.size());
}

int BedListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QColor BedListModel::background(BedState state) {
    switch (state) {
    case BedState::Occupied:
        return QColor(0, 255, 0);
    case BedState::Vacant:
        return QColor(255, 0, 0);
    case BedState::WillBeVacant:
        return QColor(255, 255, 0);
    case BedState::PreBooked:
        return QColor(255, 0, 255);
    case BedState::Plain:
        break;
    }
    return {};
}

QColor BedListModel::foreground(BedState state) {
    switch (state) {
    case BedState::Vacant:
        return Qt::white;
    case BedState::Plain:
        return {};
    default:
        return Qt::black;
    }
}

QVariant BedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_beds.size())
        return {};
    const BedLine& b = m_beds[index.row()];
    if (role == Qt::BackgroundRole) {
        const QColor c = background(b.state);
        return c.isValid() ? QVariant(c) : QVariant();
    }
    if (role == Qt::ForegroundRole) {
        const QColor c = foreground(b.state);
        return c.isValid() ? QVariant(c) : QVariant();
    }
    if (role != Qt::DisplayRole || index.column() % 2)
        return {};
    switch (index.column() / 2) {
    case 0:
        return b.bedKey;
    case 1:
        return b.name;
    case 2:
        return b.mobile;
    case 3:
        return shown(b.intimatedOn);
    case 4:
        return shown(b.leavingOn);
    case 5:
        return b.preName;
    case 6:
        return b.preMobile;
    case 7:
        return shown(b.willJoin);
    case 8:
        return b.advancePaid;
    }
    return {};
}

QVariant BedListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section % 2 ? QStringLiteral(" ") : QString::fromLatin1(kHeads[section / 2]);
}

namespace {

// A small party picture beside the birthday ticker: a cake, or a bunch of balloons.
QPixmap birthdayPicture(bool cake) {
    QPixmap pm(34, 34);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (cake) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x8d, 0x5a, 0x3b));
        p.drawRoundedRect(QRectF(4, 17, 26, 14), 3, 3);
        p.setBrush(QColor(0xff, 0xb6, 0xd9));
        p.drawRoundedRect(QRectF(4, 15, 26, 6), 3, 3);
        for (int x : {10, 17, 24}) {
            p.setBrush(QColor(0x4f, 0x9d, 0xff));
            p.drawRect(QRectF(x - 1, 8, 2.5, 7));
            p.setBrush(QColor(0xff, 0xc1, 0x07));
            p.drawEllipse(QPointF(x + 0.25, 5.5), 1.8, 2.6);
        }
    } else {
        const struct {
            QPointF centre;
            QColor colour;
        } balloons[] = {{{10, 10}, QColor(0xff, 0x52, 0x52)},
                        {{24, 9}, QColor(0x44, 0x8a, 0xff)},
                        {{17, 15}, QColor(0xff, 0xd7, 0x40)}};
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
        for (const auto& b : balloons)
            p.drawLine(b.centre + QPointF(0, 7), QPointF(17, 33));
        p.setPen(Qt::NoPen);
        for (const auto& b : balloons) {
            p.setBrush(b.colour);
            p.drawEllipse(b.centre, 6, 7.5);
        }
    }
    return pm;
}

} // namespace

// ---------------------------------------------------------------- OccupancyBoard

OccupancyBoard::OccupancyBoard(AppContext& ctx, BoardLoader& loader, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_loader(loader), m_model(new BedListModel(this)),
      m_list(new QTableView(this)), m_total(new QLabel(this)), m_vacant(new QLabel(this)),
      m_leaving(new QLabel(this)), m_occupied(new QLabel(this)), m_dues(new ScrollingTicker(this)),
      m_leavers(new ScrollingTicker(this)), m_birthdays(new ScrollingTicker(this)) {
    setObjectName(QStringLiteral("FrmItems"));
    setWindowTitle(QStringLiteral("Occupancy"));
    setProperty("fillsArea", true);

    // Counters and legend along the top.
    m_total->setObjectName(QStringLiteral("Label6"));
    m_total->setCursor(Qt::PointingHandCursor);
    m_total->setToolTip(QStringLiteral("Send the report to the owner"));
    m_vacant->setObjectName(QStringLiteral("Label7"));
    m_leaving->setObjectName(QStringLiteral("Label8"));
    m_occupied->setObjectName(QStringLiteral("Label9"));
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    const struct {
        QLabel* label;
        QColor ink;
    } counters[] = {{m_total, Qt::white},
                    {m_vacant, QColor(255, 60, 60)},
                    {m_leaving, QColor(255, 255, 0)},
                    {m_occupied, QColor(0, 230, 0)}};
    for (const auto& c : counters) {
        c.label->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: #1b1b1b; padding: 3px 8px; font-weight: bold; }")
                .arg(c.ink.name()));
        top->addWidget(c.label);
    }
    top->addStretch();
    const struct {
        const char* name;
        const char* caption;
        BedState state;
    } legend[] = {{"Label13", "Pre-Booked", BedState::PreBooked},
                  {"Label2", "Vacant", BedState::Vacant},
                  {"Label1", "Will be Vacant", BedState::WillBeVacant},
                  {"Label3", "Occupied", BedState::Occupied}};
    for (const auto& l : legend) {
        auto* swatch = new QLabel(this);
        swatch->setFixedSize(18, 18);
        swatch->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #333;")
                                  .arg(BedListModel::background(l.state).name()));
        auto* caption = new QLabel(QString::fromLatin1(l.caption), this);
        caption->setObjectName(QString::fromLatin1(l.name));
        top->addWidget(swatch);
        top->addWidget(caption);
    }
    findChild<QLabel*>(QStringLiteral("Label2"))->setCursor(Qt::PointingHandCursor);
    findChild<QLabel*>(QStringLiteral("Label2"))->setToolTip(QStringLiteral("List occupied beds first"));
    findChild<QLabel*>(QStringLiteral("Label2"))->installEventFilter(this);
    m_total->installEventFilter(this);

    m_list->setObjectName(QStringLiteral("listEntries"));
    m_list->setModel(m_model);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(22);
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->horizontalHeader()->setMinimumSectionSize(2);
    for (int c = 0; c < kColumns; ++c)
        m_list->setColumnWidth(c, c % 2 ? 2 : kWidths[c / 2] * 2 / 3);
    m_list->viewport()->installEventFilter(this);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        if (std::unique_ptr<QMenu> menu = bedMenu(m_list->indexAt(at).row()))
            menu->exec(m_list->viewport()->mapToGlobal(at));
    });

    m_dues->setObjectName(QStringLiteral("AXScrolling1"));
    m_leavers->setObjectName(QStringLiteral("ScrollLeavinPeople"));
    m_birthdays->setObjectName(QStringLiteral("AxScrollBday"));
    for (ScrollingTicker* t : {m_dues, m_leavers, m_birthdays})
        t->setText(QStringLiteral("  "));
    m_birthdays->setToolTip(QStringLiteral("Today's birthdays"));
    connect(m_birthdays, &ScrollingTicker::clicked, this, [this] {
        const QString text = m_birthdays->text().trimmed();
        m_ctx.dialogs.message(
            this, text.isEmpty() ? QStringLiteral("No Happy Bday Today...:((") : m_birthdays->text(),
            QString(), Dialogs::Icon::None);
    });

    const struct {
        const char* name;
        const char* caption;
        Destination target;
        bool ready;
    } buttons[] = {
        {"AButton2", "&New Addmission", Destination::Admission, true},
        {"CmdReciept", "Re&ciept", Destination::Receipts, true},
        {"AButton6", "&Pre-Book", Destination::PreBooking, true},
        {"AButton3", "Se&ttlements", Destination::Settlement, true},
        {"AButton1", "&Intimation", Destination::Intimation, true},
        {"CmdSearch", "&Reports", Destination::Reports, true},
        {"AButton5", "&Ema&il", Destination::Email, true},
        {"CmdSystem", "Syste&m", Destination::System, true},
    };
    auto* bottom = new QGridLayout;
    bottom->setHorizontalSpacing(6);
    int column = 0;
    for (const auto& b : buttons) {
        auto* button = screenButton(this, b.name, b.caption, b.ready);
        const Destination target = b.target;
        connect(button, &QPushButton::clicked, this, [this, target] { emit openRequested(target); });
        bottom->addWidget(button, 0, column++);
    }
    auto* exitButton = new QPushButton(QStringLiteral("&Exit  "), this);
    exitButton->setObjectName(QStringLiteral("CmdExit"));
    connect(exitButton, &QPushButton::clicked, this, &OccupancyBoard::exitRequested);
    bottom->addWidget(exitButton, 0, column);
    // The ticker between its four pictures, two on either side.
    auto* birthdayRow = new QHBoxLayout;
    birthdayRow->setSpacing(4);
    for (int i = 0; i < 4; ++i) {
        auto* picture = new QLabel(this);
        picture->setObjectName(i == 0 ? QStringLiteral("Imgbday") : QStringLiteral("Imgbday%1").arg(i));
        picture->setPixmap(birthdayPicture(i % 2 == 0));
        picture->setToolTip(QStringLiteral("Today's birthdays"));
        picture->hide();
        m_birthdayPictures << picture;
    }
    birthdayRow->addWidget(m_birthdayPictures[0]);
    birthdayRow->addWidget(m_birthdayPictures[1]);
    birthdayRow->addWidget(m_birthdays, 1);
    birthdayRow->addWidget(m_birthdayPictures[2]);
    birthdayRow->addWidget(m_birthdayPictures[3]);
    bottom->addLayout(birthdayRow, 1, 0, 1, column + 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_dues);
    layout->addWidget(m_leavers);
    layout->addLayout(bottom);

    connect(&m_loader, &BoardLoader::progress, this, [this](quint64 ticket, int value) {
        if ((ticket == m_ticket || ticket == m_dayTicket) && m_progress)
            m_progress->setValue(value);
    });
    connect(&m_loader, &BoardLoader::loaded, this, [this](quint64 ticket, const BoardData& data) {
        if (ticket == m_ticket)
            display(data);
    });
    connect(&m_loader, &BoardLoader::dayRun, this, [this](quint64 ticket, const QVariant& answer) {
        const BoardDay day = answer.value<BoardDay>();
        if (ticket == m_dayTicket)
            showDay(day);
        else if (!day.messages.messages.isEmpty() || day.messages.noMobile > 0) {
            // An earlier load's run: its ticker is stale, its messages are not.
            if (!day.messages.messages.isEmpty())
                emit smsQueued(day.messages.messages);
            if (day.messages.noMobile > 0)
                emit messagesUnsendable(day.messages.noMobile);
        }
    });
    connect(&m_loader, &BoardLoader::failed, this, [this](quint64 ticket, const QString& message) {
        if (ticket != m_ticket && ticket != m_dayTicket)
            return;
        finishLoad();
        // The board stays empty; the operator learns why.
        m_ctx.dialogs.message(this, message, QStringLiteral("Dorudi D EZ"), Dialogs::Icon::Critical);
    });
}

OccupancyBoard::~OccupancyBoard() { delete m_progress; }

std::unique_ptr<QMenu> OccupancyBoard::bedMenu(int row) {
    if (!m_ctx.house() || row < 0 || row >= m_model->beds().size())
        return nullptr;
    const BedLine line = m_model->beds().at(row);
    auto menu = std::make_unique<QMenu>(this);
    // Without a readable UPI ID the reminder goes without the payment link.
    Result<QString> address = upi::loadAddress(*m_ctx.house());
    Result<whatsapp::BedReminder> reminder =
        whatsapp::bedReminder(*m_ctx.house(), line.bedKey, m_ctx.clock.today(),
                              address ? *address : QString(), m_ctx.settings.row.pgName);
    if (reminder) {
        QAction* remind = menu->addAction(QStringLiteral("Remind on WhatsApp"));
        remind->setObjectName(QStringLiteral("MnuRemindWhatsApp"));
        connect(remind, &QAction::triggered, this, [this, r = *reminder] {
            if (r.chatLink.isEmpty()) {
                m_ctx.dialogs.message(
                    this,
                    QStringLiteral("The mobile number \"%1\" of %2 is not a ten-digit number: WhatsApp "
                                   "cannot be opened for it.")
                        .arg(r.mobile, r.name),
                    QStringLiteral("Remind on WhatsApp"), Dialogs::Icon::Information);
                return;
            }
            if (!QDesktopServices::openUrl(QUrl::fromEncoded(r.chatLink.toLatin1(), QUrl::StrictMode)))
                m_ctx.dialogs.message(this, QStringLiteral("No browser could be started for WhatsApp."),
                                      QStringLiteral("Remind on WhatsApp"), Dialogs::Icon::Warning);
        });
    }
    // A bed let to a tenant has a running account to show.
    if (!line.vacant) {
        QAction* account = menu->addAction(QStringLiteral("Account"));
        account->setObjectName(QStringLiteral("MnuAccount"));
        connect(account, &QAction::triggered, this,
                [this, bed = line.bedKey] { emit accountRequested(bed); });
    }
    if (menu->actions().isEmpty())
        return nullptr;
    return menu;
}

void OccupancyBoard::reload(bool sortedByState) {
    m_ctx.showOperation(QStringLiteral("Gate way of Tarven Vurevore Dorudi D EZ"));
    if (!m_ctx.house())
        return;
    if (!m_progress)
        m_progress = new ProgressWindow(ProgressWindow::Kind::Board, window());
    m_progress->show();
    m_progress->setValue(0);
    m_sorted = sortedByState;
    // The window goes on painting (the banner's clock included) while the house is read.
    m_ticket = m_loader.load(m_ctx.clock.today(), sortedByState);
}

void OccupancyBoard::setDatabaseChecked(bool checked) {
    m_checked = checked;
    if (m_checked && m_dayHeld)
        runDay();
}

void OccupancyBoard::display(BoardData data) {
    // The loader's answer again (nothing written since): the list already holds it.
    const bool same =
        data.readNo != 0 && data.readNo == m_data.readNo && m_model->beds().size() == data.beds.size();
    m_data = std::move(data);
    if (!same)
        m_model->setBeds(m_data.beds);
    m_total->setText(QStringLiteral("Total : %1").arg(m_data.beds.size()));
    m_vacant->setText(QString::number(m_data.vacant));
    m_leaving->setText(QString::number(m_data.willBeVacant));
    m_occupied->setText(QString::number(m_data.occupied()));
    m_leavers->setText(QStringLiteral("  ") + m_data.leavingTicker);
    m_leavers->setScrolling(true);
    m_dues->setText(QStringLiteral("  ") + m_data.duesTicker);
    m_dues->setScrolling(true);
    m_ticket = 0;
    if (!m_data.error.isEmpty()) { // read in place: said as the loader's failures are
        finishLoad();
        m_ctx.dialogs.message(this, m_data.error, QStringLiteral("Dorudi D EZ"), Dialogs::Icon::Critical);
        return;
    }
    if (m_refreshing) {
        m_refreshing = false;
        finishLoad();
        return;
    }
    m_dayHeld = true;
    if (m_checked)
        runDay();
}

void OccupancyBoard::runDay() {
    m_dayHeld = false;
    m_birthdays->setText(QStringLiteral("  "));
    m_birthdays->show();
    if (!m_dayRun || !m_ctx.house()) {
        showDay(BoardDay{});
        return;
    }
    // Off the window's thread: on a due day the run writes thousands of rows.
    m_dayTicket = m_loader.runDay([run = m_dayRun, clock = m_ctx.clock, settings = m_ctx.settings](
                                      Database& db, const std::function<void(int)>& progress) {
        BoardDay day = run(db, clock, settings, progress);
        const bool changed = day.duesChanged;
        return BoardLoader::JobAnswer{QVariant::fromValue(std::move(day)), changed};
    });
}

void OccupancyBoard::showDay(const BoardDay& day) {
    m_dayTicket = 0;
    const reminders::Outcome& messages = day.messages;
    if (messages.ticker == reminders::Ticker::Emptied) {
        m_birthdays->setText(QString());
        m_birthdays->hide();
    } else if (messages.ticker == reminders::Ticker::Filled) {
        m_birthdays->setText(QStringLiteral("  ") + messages.tickerText);
    }
    m_birthdays->setScrolling(messages.ticker != reminders::Ticker::AsDesigned);
    for (QLabel* picture : std::as_const(m_birthdayPictures))
        picture->setVisible(messages.ticker == reminders::Ticker::Filled);
    if (!messages.messages.isEmpty())
        emit smsQueued(messages.messages);
    if (messages.noMobile > 0)
        emit messagesUnsendable(messages.noMobile);
    if (day.duesChanged && m_ctx.house()) {
        // Rent carried forward or late fees added: the dues shown are read again.
        m_refreshing = true;
        m_ticket = m_loader.load(m_ctx.clock.today(), m_sorted);
        return;
    }
    if (m_progress)
        m_progress->setValue(100);
    finishLoad();
}

void OccupancyBoard::finishLoad() {
    m_ticket = 0;
    m_dayTicket = 0;
    m_dayHeld = false;
    if (m_progress)
        m_progress->close();
    emit loadFinished();
}

void OccupancyBoard::fitColumns() {
    // The designed widths are the least each column gets; a wider list shares the rest among
    // them in the same proportions, so that no width of the window is left unused. The thin
    // rules between the columns keep their width.
    QList<int> least;
    QList<bool> grows;
    for (int c = 0; c < kColumns; ++c) {
        least << (c % 2 ? 2 : kWidths[c / 2] * 2 / 3);
        grows << (c % 2 == 0);
    }
    const QList<int> widths = sharedWidths(least, grows, m_list->viewport()->width());
    for (int c = 0; c < kColumns; ++c)
        m_list->setColumnWidth(c, widths[c]);
}

bool OccupancyBoard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == m_total) {
            emit ownerReportRequested();
            return true;
        }
        if (watched->objectName() == QLatin1String("Label2")) {
            reload(true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dorudi
