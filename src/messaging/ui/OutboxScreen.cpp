/*
 * Lists the outbox's SMS and e-mail rows in a table and lets the operator try a chosen one again.
 * OutboxModel holds a snapshot of entries and the set of ids the resender has in flight, and turns
 * each entry into display text, tooltips, colours and alignment per column. OutboxScreen reads the
 * rows through outbox::list under the outcome chosen in the combo box, marks those in flight, and
 * selects the same message again by id after each reload. Send Again goes through the Resender,
 * whose finished signal reloads the list and reports the result on the status line.
 */
#include "messaging/ui/OutboxScreen.h"

#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "messaging/Resender.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace dorudi {
namespace {

// Replaces CRLF, LF and CR with spaces, and simplified() then trims and collapses every run of
// whitespace, so "Rent\r\n\r\ndue" shows as "Rent due" in its cell.
QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text.simplified();
}

// Only the attachments' file names, without their folders, joined by commas: "C:/slips/r1.pdf"
// shows as "r1.pdf". An empty list gives an empty cell.
QString fileNames(const QStringList& files) {
    QStringList names;
    for (const QString& f : files)
        names << QFileInfo(f).fileName();
    return names.join(QStringLiteral(", "));
}

// The outcome's own text, with the stored detail added only when it says something more. A failed
// or unknown outcome reads "<outcome>: <detail>" and any other "<outcome> (<detail>)". A detail
// that equals the outcome text is dropped.
QString outcomeShown(const outbox::Entry& e) {
    const QString outcome = outbox::outcomeText(e.outcome);
    if (e.detail.isEmpty() || e.detail == outcome)
        return outcome;
    return e.outcome == outbox::Outcome::Failed || e.outcome == outbox::Outcome::Unknown
               ? outcome + QStringLiteral(": ") + e.detail
               : outcome + QStringLiteral(" (") + e.detail + QLatin1Char(')');
}

} // namespace

// Replaces the whole snapshot inside a model reset. The view's current index does not survive the
// reset, which is why refresh selects the row again by id.
void OutboxModel::setEntries(QList<outbox::Entry> entries, const QSet<qint64>& sending) {
    beginResetModel();
    m_entries = std::move(entries);
    m_sending = sending;
    endResetModel();
}

// Null for any row outside the list, including -1 from an invalid index, so callers can pass the
// view's current row without checking it first.
const outbox::Entry* OutboxModel::entry(int row) const {
    return row >= 0 && row < m_entries.size() ? &m_entries[row] : nullptr;
}

// Linear search by outbox id. It returns -1 when the message is no longer listed, for instance
// after the filter hides it.
int OutboxModel::rowOf(qint64 id) const {
    for (int r = 0; r < m_entries.size(); ++r)
        if (m_entries[r].id == id)
            return r;
    return -1;
}

// A flat table: a valid parent has no children.
int OutboxModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int OutboxModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant OutboxModel::data(const QModelIndex& index, int role) const {
    const outbox::Entry* e = entry(index.row());
    if (!e || !index.isValid())
        return {};
    // The in-flight set overrides the stored outcome. Such a row shows "Sending..." and gets no
    // outcome colour until a reload finds it finished.
    const bool sending = m_sending.contains(e->id);
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case When:
            return e->queuedAt.toString(QStringLiteral("dd-MMM-yyyy hh:mm"));
        case Kind:
            return outbox::kindText(e->kind);
        case Purpose:
            return e->purpose;
        case Recipient:
            return e->recipient;
        case Text:
            // E-mails show their subject and SMS their body, both flattened to one line; the
            // tooltip gives the full text.
            return oneLine(e->kind == outbox::Kind::Email ? e->subject : e->body);
        case Attachments:
            return fileNames(e->attachments);
        case Outcome:
            return sending ? QStringLiteral("Sending...") : outcomeShown(*e);
        case Attempts:
            return e->attempts;
        default:
            break;
        }
    } else if (role == Qt::ToolTipRole) {
        switch (index.column()) {
        case Text:
            return e->kind == outbox::Kind::Email ? e->subject + QStringLiteral("\n\n") + e->body : e->body;
        case Outcome:
            // The time of the last try is added only when one is stored; a message never tried
            // shows just its outcome.
            return e->lastTriedAt.isValid() ? outcomeShown(*e) + QStringLiteral("\nLast tried ") +
                                                  e->lastTriedAt.toString(QStringLiteral("dd-MMM-yyyy hh:mm"))
                                            : outcomeShown(*e);
        default:
            break;
        }
    } else if (role == Qt::ForegroundRole && index.column() == Outcome && !sending) {
        if (e->outcome == outbox::Outcome::Failed)
            return QColor(Qt::darkRed);
        if (e->outcome == outbox::Outcome::Unknown)
            return QColor(Qt::darkYellow);
        if (e->outcome == outbox::Outcome::Sent)
            return QColor(Qt::darkGreen);
    } else if (role == Qt::TextAlignmentRole && index.column() == Attempts) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

// Only horizontal display text is given here. Other orientations and roles fall back to the base
// class.
QVariant OutboxModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case When:
        return QStringLiteral("When");
    case Kind:
        return QStringLiteral("Kind");
    case Purpose:
        return QStringLiteral("For");
    case Recipient:
        return QStringLiteral("To");
    case Text:
        return QStringLiteral("Subject / Text");
    case Attachments:
        return QStringLiteral("Attachments");
    case Outcome:
        return QStringLiteral("Outcome");
    case Attempts:
        return QStringLiteral("Attempts");
    default:
        break;
    }
    return {};
}

// Builds the screen and loads the list at once. Opening it also replaces the application's
// operation line.
OutboxScreen::OutboxScreen(AppContext& ctx, outbox::Resender& resender, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_resender(resender), m_model(new OutboxModel(this)),
      m_view(new QTableView(this)), m_filter(new QComboBox(this)),
      m_sendAgain(new QPushButton(QStringLiteral("Send &Again"), this)), m_status(new QLabel(this)) {
    setObjectName(QStringLiteral("FrmOutbox"));
    setWindowTitle(QStringLiteral("Outbox"));
    ctx.showOperation(QStringLiteral("SMS and E-mails sent. "));

    auto* heading = new QLabel(QStringLiteral("Outbox"), this);
    QFont f = heading->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    heading->setFont(f);

    m_filter->setObjectName(QStringLiteral("CmbOutcome"));
    m_filter->addItem(QStringLiteral("All"));
    m_filter->addItem(QStringLiteral("Sent"));
    m_filter->addItem(QStringLiteral("Failed"));
    m_filter->addItem(QStringLiteral("Queued"));
    m_filter->addItem(QStringLiteral("Unknown"));
    auto* filterLabel = new QLabel(QStringLiteral("&Show:"), this);
    filterLabel->setBuddy(m_filter);
    connect(m_filter, &QComboBox::currentIndexChanged, this, &OutboxScreen::refresh);

    m_view->setObjectName(QStringLiteral("LstOutbox"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(true);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    QHeaderView* header = m_view->horizontalHeader();
    // Columns as wide as what they hold (a long failure stops at a third of a small display);
    // the text takes the rest.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(OutboxModel::Text, QHeaderView::Stretch);
    // Content-sized columns stop at 420 pixels, and only 200 rows are measured when sizing, so a
    // long list lays out quickly.
    header->setMaximumSectionSize(420);
    header->setResizeContentsPrecision(200);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &OutboxScreen::updateButtons);
    // A double-click acts as Send Again only when the button is enabled for the current row, so
    // both paths keep the resender's rule.
    connect(m_view, &QTableView::doubleClicked, this, [this] {
        if (m_sendAgain->isEnabled())
            sendAgain();
    });

    m_sendAgain->setObjectName(QStringLiteral("CmdSendAgain"));
    connect(m_sendAgain, &QPushButton::clicked, this, &OutboxScreen::sendAgain);
    auto* refreshButton = new QPushButton(QStringLiteral("Re&fresh"), this);
    refreshButton->setObjectName(QStringLiteral("CmdRefresh"));
    connect(refreshButton, &QPushButton::clicked, this, &OutboxScreen::refresh);
    auto* home = new QPushButton(QStringLiteral(" &Home"), this);
    home->setObjectName(QStringLiteral("CmdExit"));
    connect(home, &QPushButton::clicked, this, &OutboxScreen::homeRequested);
    for (QPushButton* b : {m_sendAgain, refreshButton, home})
        b->setMinimumSize(120, 34);

    m_status->setObjectName(QStringLiteral("LblStatus"));
    // On its own line, wrapped: a long failure never pushes the buttons out of the frame.
    m_status->setWordWrap(true);

    auto* top = new QHBoxLayout;
    top->addWidget(heading);
    top->addStretch();
    top->addWidget(filterLabel);
    top->addWidget(m_filter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_sendAgain);
    buttons->addWidget(refreshButton);
    buttons->addWidget(home);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    // Each finished resend reloads the list and reports its result on the status line.
    connect(&m_resender, &outbox::Resender::finished, this, &OutboxScreen::attemptDone);
    refresh();
}

// 0 stands for no selection; sendAgain does nothing with it.
qint64 OutboxScreen::currentId() const {
    const outbox::Entry* e = m_model->entry(m_view->currentIndex().row());
    return e ? e->id : 0;
}

// Remembers the selected id before the reset and selects it again afterwards. If the message no
// longer appears under the filter, no row is current. A listing error leaves the table empty and
// shows the error on the status line; otherwise the status line is left as it was.
void OutboxScreen::refresh() {
    const qint64 keep = currentId();
    outbox::Filter filter;
    // In the order of the list's entries after "All".
    const outbox::Outcome shown[] = {outbox::Outcome::Sent, outbox::Outcome::Failed, outbox::Outcome::Queued,
                                     outbox::Outcome::Unknown};
    // Combo index 0 is All and leaves filter.outcome unset. Indexes 1 to 4 map onto shown[]: index
    // 2, Failed, picks shown[1].
    if (const int i = m_filter->currentIndex(); i >= 1 && i <= 4)
        filter.outcome = shown[i - 1];
    QList<outbox::Entry> entries;
    if (m_ctx.house()) {
        Result<QList<outbox::Entry>> listed = outbox::list(*m_ctx.house(), filter);
        if (listed)
            entries = *listed;
        else
            m_status->setText(listed.error());
    }
    // The resender is asked about each listed row, so the in-flight marks belong to this snapshot
    // only.
    QSet<qint64> sending;
    for (const outbox::Entry& e : entries)
        if (m_resender.inFlight(e.id))
            sending.insert(e.id);
    m_model->setEntries(std::move(entries), sending);
    const int row = keep ? m_model->rowOf(keep) : -1;
    if (row >= 0)
        m_view->setCurrentIndex(m_model->index(row, 0));
    updateButtons();
}

// Enabled only when a row is current and the resender accepts it for a second try. It runs after
// every reload and every change of the current row.
void OutboxScreen::updateButtons() {
    const outbox::Entry* e = m_model->entry(m_view->currentIndex().row());
    m_sendAgain->setEnabled(e && m_resender.canSendAgain(*e));
}

void OutboxScreen::sendAgain() {
    const qint64 id = currentId();
    if (!id)
        return;
    // Before the attempt: one that cannot start reports its end at once.
    m_status->setText(QStringLiteral("Sending again..."));
    const Status s = m_resender.sendAgain(id);
    // A refused attempt clears the "Sending again..." text and says why in a dialog. Either way
    // the list is reloaded, so the row shows its new state.
    if (!s) {
        m_status->clear();
        m_ctx.dialogs.message(this, s.error(), QStringLiteral("Outbox"), Dialogs::Icon::Warning);
    }
    refresh();
}

// The id is not used: the status line speaks of the last attempt, and the reload shows each row's
// own outcome.
void OutboxScreen::attemptDone(qint64, bool sent, const QString& detail) {
    m_status->setText(sent ? QStringLiteral("Sent again.")
                           : QStringLiteral("Sending again failed: ") + detail);
    refresh();
}

} // namespace dorudi
