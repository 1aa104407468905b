/*
 * Builds the report screen and runs it: a search or a ready report returns a ReportTable,
 * showTable hands it to ReportModel and sizes the columns, and a double-click exports the table
 * shown on a BackgroundJob. Enter in the three search fields and double-clicks and resizes on the
 * list's viewport all go through eventFilter, so the fields need no connections of their own.
 * m_exporting is the shared lock: while it is set, searches, reports, charts, Escape and a second
 * export are all refused, and setBusy disables the controls. m_contentWidths holds the measured
 * widths between showTable and each later refit on resize.
 */
#include "reports/ui/ReportScreen.h"

#include "core/BackgroundJob.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ProgressWindow.h"
#include "core/ui/Widgets.h"
#include "reports/Export.h"
#include "reports/ui/ChartsView.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace dorudi {

namespace {

const QString kOperation = QStringLiteral("Search - Export Reports");
const QString kExportTitle = QStringLiteral("Export");

// Every entry shows without a scroll bar, because the drop-down's visible count equals the item
// count; the object name makes the box findable by name.
QComboBox* fixedList(QWidget* parent, const char* name, const QStringList& items) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setMaxVisibleItems(items.size());
    c->setMinimumWidth(170);
    return c;
}

} // namespace

// The reset tells attached views to drop their cached rows and selection; the constructor's
// modelReset connection then updates the Account button.
void ReportModel::setTable(ReportTable table) {
    beginResetModel();
    m_table = std::move(table);
    endResetModel();
}

// A flat table: any valid parent has no children, which Qt's table views expect.
int ReportModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_table.rowCount());
}

int ReportModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_table.columnCount();
}

QVariant ReportModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return m_table.cell(index.row(), index.column()).toString();
    // Only the first column carries the icon, and every row shares the one cached QIcon.
    if (role == Qt::DecorationRole && index.column() == 0) {
        if (m_icon.isNull())
            m_icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
        return m_icon;
    }
    return {};
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // A section outside the table's columns gets an empty header instead of an out-of-range list
    // read.
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_table.columnCount() ? m_table.headers()[section] : QVariant();
    // Row headers count from 1 (section 0 shows 1), though the constructor hides that header.
    return section + 1;
}

ReportScreen::ReportScreen(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_text(new QLineEdit(this)),
      m_searchIn(fixedList(this, "CmbSearchIn", reports::searchFields())),
      m_kind(fixedList(this, "CmbProduct", reports::reportKinds())), m_from(datePicker(this, "DtpFrom")),
      m_to(datePicker(this, "DtpTo")), m_live(new QRadioButton(QStringLiteral("&Live"), this)),
      m_closed(new QRadioButton(QStringLiteral("Close&d"), this)), m_list(new QTableView(this)),
      m_model(new ReportModel(this)), m_refresh(commandButton(this, "CmdCan", QStringLiteral("Re&fresh"))),
      m_home(commandButton(this, "CmdExit", QStringLiteral(" &Home"))),
      m_charts(commandButton(this, "CmdCharts", QStringLiteral("&Charts"))),
      m_account(commandButton(this, "CmdAccount", QStringLiteral("Acc&ount"))),
      m_exportJob(new BackgroundJob(this)) {
    setObjectName(QStringLiteral("frmReport"));
    setWindowTitle(QStringLiteral("Search - Export Reports"));
    m_text->setObjectName(QStringLiteral("TxtPreName"));
    m_live->setObjectName(QStringLiteral("Option2"));
    m_closed->setObjectName(QStringLiteral("Option1"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 10, 12, 10);

    auto* questions = new QGroupBox(this);
    auto* g = new QGridLayout(questions);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(8);
    auto label = [&](const char* caption, QWidget* buddy) {
        auto* l = new QLabel(QString::fromLatin1(caption), questions);
        l->setBuddy(buddy);
        return l;
    };
    g->addWidget(label("Search Text", m_text), 0, 0);
    g->addWidget(m_text, 0, 1);
    g->addWidget(label("Search In", m_searchIn), 0, 2);
    g->addWidget(m_searchIn, 0, 3);
    g->addWidget(label("Fast Search", m_kind), 0, 4);
    g->addWidget(m_kind, 0, 5);
    g->addWidget(label("From", m_from), 1, 0);
    g->addWidget(m_from, 1, 1);
    g->addWidget(label("To", m_to), 1, 2);
    g->addWidget(m_to, 1, 3);
    auto* states = new QHBoxLayout;
    states->addWidget(m_live);
    states->addWidget(m_closed);
    states->addStretch();
    // Live and Closed share the second row's last two columns.
    g->addLayout(states, 1, 4, 1, 2);
    // The search text's column gets twice the spare width of the From/To and list columns.
    g->setColumnStretch(1, 2);
    g->setColumnStretch(3, 1);
    g->setColumnStretch(5, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_home);
    buttons->addWidget(m_charts);
    m_account->setToolTip(QStringLiteral("The account of the tenant in the selected row"));
    // It stays disabled until selectionChanged finds a room, name and mobile in the selected row.
    m_account->setEnabled(false);
    buttons->addWidget(m_account);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(questions, 1);
    top->addLayout(buttons);
    outer->addLayout(top);

    auto* hint = new QLabel(QStringLiteral("Double Click on List to get Report in Excel"), this);
    hint->setObjectName(QStringLiteral("Label10"));
    QFont bold = hint->font();
    bold.setBold(true);
    hint->setFont(bold);
    outer->addWidget(hint);

    m_list->setObjectName(QStringLiteral("lvwData"));
    m_list->setToolTip(QStringLiteral("Double click to Export in Excel"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setAlternatingRowColors(true);
    m_list->setWordWrap(false);
    m_list->setShowGrid(false);
    m_list->verticalHeader()->hide();
    // Fixed row heights and columns sized from the first rows only: long lists stay quick.
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One line of text plus 6 px: with fixed sizes the view never measures rows itself.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    // resizeColumnsToContents in showTable then measures only about 200 rows per column, whatever
    // the row count.
    m_list->horizontalHeader()->setResizeContentsPrecision(200);
    m_list->horizontalHeader()->setHighlightSections(false);
    // Each column as wide as what it holds (see showTable); none is stretched to fill a wide window.
    m_list->horizontalHeader()->setStretchLastSection(false);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Double-clicks and resizes arrive at the viewport, not the table view, so the filter goes
    // there.
    m_list->viewport()->installEventFilter(this);
    outer->addWidget(m_list, 1);

    // Enter in these three is taken by eventFilter before the widgets see it.
    for (QWidget* w :
         {static_cast<QWidget*>(m_text), static_cast<QWidget*>(m_searchIn), static_cast<QWidget*>(m_kind)})
        w->installEventFilter(this);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Active only while focus is inside this screen, not in other windows.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // The shortcut is seen before an open drop-down list: Escape closes only the list.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        // Over the charts, Escape goes back to the list, as " &Back" does.
        if (auto* charts = findChild<ChartsPanel*>(); charts && charts->isVisible()) {
            charts->close();
            return;
        }
        // During an export Escape does nothing, so the screen cannot be left under a running job.
        if (!m_exporting)
            emit homeRequested();
    });
    // Choosing a kind runs it, as Enter does.
    connect(m_kind, &QComboBox::activated, this, &ReportScreen::runReport);
    connect(m_home, &QPushButton::clicked, this, &ReportScreen::homeRequested);
    // Progress can arrive when no export window is open; m_progress is then null and the value is
    // dropped.
    connect(m_exportJob, &BackgroundJob::progress, this, [this](int percent) {
        if (m_progress)
            m_progress->setValue(percent);
    });
    connect(m_refresh, &QPushButton::clicked, this, &ReportScreen::reopen);
    connect(m_charts, &QPushButton::clicked, this, &ReportScreen::showCharts);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReportScreen::selectionChanged);
    // A model reset drops the selection without a selectionChanged signal, so the button is
    // checked again here.
    connect(m_model, &QAbstractItemModel::modelReset, this, &ReportScreen::selectionChanged);
    connect(m_account, &QPushButton::clicked, this, [this] {
        const QStringList tenant = selectedTenant();
        // A non-empty result always has exactly three parts: room, name, mobile.
        if (!tenant.isEmpty())
            emit accountRequested(tenant[0], tenant[1], tenant[2]);
    });

    // The form opens with the same start values Refresh gives.
    reopen();
}

void ReportScreen::reopen() {
    m_ctx.showOperation(kOperation);
    // Example: on the 10th, From shows the 10th and To the 17th.
    const QDate today = m_ctx.clock.today();
    m_text->clear();
    // Index -1 leaves both lists with nothing chosen, which runSearch and runReport treat as no
    // field and no kind.
    m_searchIn->setCurrentIndex(-1);
    m_kind->setCurrentIndex(-1);
    m_from->setDate(today);
    m_to->setDate(today.addDays(7));
    m_live->setChecked(true);
    m_model->setTable(ReportTable());
    // The bed labels are read once here and passed to every runReport; without a house the list is
    // empty.
    m_beds = m_ctx.house() ? reports::bedLabels(*m_ctx.house()) : QStringList();
    m_text->setFocus();
}

RecordState ReportScreen::state() const {
    return m_closed->isChecked() ? RecordState::Closed : RecordState::Live;
}

void ReportScreen::showTable(ReportTable table) {
    // Failures leave what was read; the list shows it without a message.
    m_model->setTable(std::move(table));
    m_list->scrollToTop();
    // Widths are measured before the cap: a column whose content needs 500 px is recorded as 320.
    m_list->resizeColumnsToContents();
    m_contentWidths.clear();
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_contentWidths << std::min(m_list->columnWidth(c), 320);
    fitColumns();
}

// A narrow report's columns share the list's width; a wide one scrolls.
void ReportScreen::fitColumns() {
    // Every column is passed as flexible, and fitColumns runs again on each viewport resize, so
    // the shares follow the window.
    const QList<int> widths =
        sharedWidths(m_contentWidths, QList<bool>(m_contentWidths.size(), true), m_list->viewport()->width());
    for (int c = 0; c < widths.size(); ++c)
        m_list->setColumnWidth(c, widths[c]);
}

QStringList ReportScreen::selectedTenant() const {
    // Only a single selected row can name a tenant; none or several give an empty list.
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.size() != 1)
        return {};
    // The headers name the columns, some with a trailing blank ("Mobile ").
    const QStringList& headers = m_model->table().headers();
    const auto cellOf = [&](QStringView header) -> QString {
        for (int c = 0; c < headers.size(); ++c)
            if (QStringView(headers[c]).trimmed() == header)
                return m_model->table().cell(rows.first().row(), c).trimmed().toString();
        return {};
    };
    const QStringList tenant = {cellOf(u"Room No"), cellOf(u"Name"), cellOf(u"Mobile")};
    // Example: a row with room and name but a blank Mobile cell gives an empty list and keeps
    // Account disabled.
    for (const QString& part : tenant)
        if (part.isEmpty())
            return {};
    return tenant;
}

void ReportScreen::selectionChanged() { m_account->setEnabled(!selectedTenant().isEmpty()); }

void ReportScreen::runSearch() {
    if (!m_ctx.house() || m_exporting)
        return;
    // With no field chosen an empty field name goes to reports::search.
    const QString field = m_searchIn->currentIndex() < 0 ? QString() : m_searchIn->currentText();
    // The read runs on the GUI thread, so the wait cursor is all the feedback until it returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    showTable(reports::search(*m_ctx.house(), field, m_text->text(), state()));
    QApplication::restoreOverrideCursor();
}

void ReportScreen::runReport() {
    if (!m_ctx.house() || m_exporting)
        return;
    if (m_kind->currentIndex() < 0) {
        showTable(ReportTable{}); // no kind, no list
        return;
    }
    const QString kind = m_kind->currentText();
    const QDate today = m_ctx.clock.today();
    // The kind list stays open after "Due": another kind can be chosen without a refresh.
    if (kind == QLatin1String("Due"))
        m_to->setDate(reports::duesWindowEnd(today));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    showTable(reports::report(*m_ctx.house(), kind, state(), m_from->date(), m_to->date(), today, m_beds));
    QApplication::restoreOverrideCursor();
}

void ReportScreen::showCharts() {
    if (!m_ctx.house() || m_exporting)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const charts::ChartsData data = charts::load(*m_ctx.house(), m_ctx.clock.today());
    QApplication::restoreOverrideCursor();
    // The panel is a child of this screen, so it goes with it and the Escape shortcut can find it.
    auto* panel = new ChartsPanel(data, this);
    panel->show();
    panel->raise();
    // Focus goes to Back, when the panel has one, so the keyboard can leave the charts at once.
    if (auto* back = panel->findChild<QPushButton*>(QStringLiteral("CmdBack")))
        back->setFocus();
}

void ReportScreen::setBusy(bool busy) {
    // The flag is set with the controls, so every handler that checks m_exporting agrees with what
    // is enabled.
    m_exporting = busy;
    for (QWidget* w :
         {static_cast<QWidget*>(m_text), static_cast<QWidget*>(m_searchIn), static_cast<QWidget*>(m_kind),
          static_cast<QWidget*>(m_from), static_cast<QWidget*>(m_to), static_cast<QWidget*>(m_live),
          static_cast<QWidget*>(m_closed), static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_refresh),
          static_cast<QWidget*>(m_home), static_cast<QWidget*>(m_charts)})
        w->setEnabled(!busy);
}

void ReportScreen::exportList() {
    if (m_exporting)
        return;
    // Folder, title and file name are worked out on the GUI thread; the worker gets only plain
    // values.
    const QString folder = reports::exportFolder(m_ctx.config.home);
    const QString title =
        reports::exportTitle(m_text->text(), m_kind->currentIndex() < 0 ? QString() : m_kind->currentText());
    const QString name = reports::screenFileName(m_ctx.clock.now());
    setBusy(true);
    m_progress = std::make_unique<ProgressWindow>(ProgressWindow::Kind::Working, window());
    m_progress->show();
    // The rows are written on a worker: the window keeps painting and the controls stay locked.
    auto written = std::make_shared<Result<QString>>(QString());
    m_exportJob->start(
        [table = m_model->table(), title, folder, name, written](const BackgroundJob::Report& report) {
            *written = reports::exportTable(table, title, folder, name, reports::ExistingFile::Keep, report);
        });
    // A single-shot connection: each export attaches its own handler, and it is dropped after one
    // finish, so handlers do not pile up over repeated exports.
    connect(
        m_exportJob, &BackgroundJob::finished, this,
        [this, folder, written] {
            // The progress window closes and the controls unlock before any dialog is shown.
            m_progress.reset();
            setBusy(false);
            if (!*written) {
                m_ctx.dialogs.message(this, written->error(), kExportTitle, Dialogs::Icon::Critical);
                return;
            }
            if (m_ctx.dialogs.askYesNo(this,
                                       QStringLiteral("The list is saved as\n%1\n\nOpen the folder?")
                                           .arg(QDir::toNativeSeparators(written->value())),
                                       kExportTitle, Dialogs::Icon::Information, false))
                QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        },
        Qt::SingleShotConnection);
}

// Escape that no control took (the shortcut covers the rest).
void ReportScreen::keyPressEvent(QKeyEvent* event) {
    // Escape during an export is passed on to QWidget like any other key.
    if (event->key() == Qt::Key_Escape && !m_exporting) {
        emit homeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ReportScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::Resize)
            fitColumns();
        if (event->type() == QEvent::MouseButtonDblClick) {
            exportList();
            // The double-click is consumed so the view does not act on it as well.
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // Any other event on the three fields passes on unchanged.
    if (!isEnterKey(event))
        return QWidget::eventFilter(watched, event);
    // Enter moves from the text to Search In, runs the search from Search In and the report from
    // Fast Search, and is consumed in each case.
    if (watched == m_text)
        m_searchIn->setFocus();
    else if (watched == m_searchIn)
        runSearch();
    else if (watched == m_kind)
        runReport();
    return true;
}

} // namespace dorudi
