/*
 * A screen that reads a chosen register into a Sheet, has importer::check turn it into a Plan,
 * shows the plan's rows in a table with the problem cells marked, and lets Import run
 * importer::write on a BackgroundJob only while a plan exists and reports ok. load sets m_sheet
 * and m_plan, and showPlan draws m_plan. startImport copies the sheet, plan, settings and date
 * into the job's closure, which writes its result into the shared m_outcome. importDone reads that
 * result when the job reports finished. The Template and Export Tenants buttons write a workbook
 * to the export folder whether or not a plan is loaded.
 */
#include "import/ui/ImportScreen.h"

#include "core/BackgroundJob.h"
#include "core/Installation.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/Widgets.h"
#include "reports/Export.h"
#include "reports/Reports.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace dorudi {
namespace {

// The background given to every preview cell that a problem points at.
const QColor kProblemColour(255, 205, 205);

// The preview has word wrap off, so a newline inside a cell becomes a blank and each cell stays on
// one row.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

// m_outcome is a shared pointer so that startImport's closure can hold its own copy of the pointer
// and fill in the result from the job.
ImportScreen::ImportScreen(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_file(new ElidedLabel(this)), m_summary(new QLabel(this)),
      m_preview(new QTableWidget(this)), m_problems(new QListWidget(this)), m_bar(new QProgressBar(this)),
      m_job(new BackgroundJob(this)),
      m_outcome(std::make_shared<std::optional<Result<importer::Outcome>>>()) {
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(QStringLiteral("Import Register"));
    ctx.showOperation(QStringLiteral("Bringing in the house's register. "));

    auto* heading = new QLabel(QStringLiteral("Import Register"), this);
    QFont f = heading->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    heading->setFont(f);
    auto* hint = new QLabel(
        QStringLiteral("Choose the house's register (.xlsx, .xls or .csv). Every row is checked first; "
                       "nothing is written while any row has a problem, and then all of it at once."),
        this);
    hint->setWordWrap(true);

    m_file->setObjectName(QStringLiteral("LblFile"));
    m_summary->setObjectName(QStringLiteral("LblSummary"));
    m_summary->setWordWrap(true);

    m_preview->setObjectName(QStringLiteral("GrdPreview"));
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_preview->setWordWrap(false);
    m_preview->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_preview->horizontalHeader()->setMaximumSectionSize(320);
    m_problems->setObjectName(QStringLiteral("LstProblems"));
    m_problems->setMaximumHeight(140);
    // A problem chosen in the list shows its cell.
    connect(m_problems, &QListWidget::currentRowChanged, this, [this](int i) {
        // The list shows the plan's notices after its problems, so an index past problems.size()
        // is a notice and selects nothing. m_plan may also be gone after a finished import.
        if (!m_plan || i < 0 || i >= m_plan->problems.size())
            return;
        const importer::Problem& p = m_plan->problems[i];
        const int row = static_cast<int>(m_plan->rowNumbers.indexOf(p.row));
        if (row >= 0)
            m_preview->setCurrentCell(row, std::max(0, p.column));
    });

    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    // The job's progress values go straight onto the bar, whose range is 0 to 100.
    connect(m_job, &BackgroundJob::progress, m_bar, &QProgressBar::setValue);
    connect(m_job, &BackgroundJob::finished, this, &ImportScreen::importDone);

    m_choose = commandButton(this, "CmdChoose", QStringLiteral("&Choose File..."), 140);
    connect(m_choose, &QPushButton::clicked, this, &ImportScreen::choose);
    auto* templateButton = commandButton(this, "CmdTemplate", QStringLiteral("&Template"));
    connect(templateButton, &QPushButton::clicked, this, [this] { writeWorkbook(false); });
    auto* exportButton = commandButton(this, "CmdExport", QStringLiteral("E&xport Tenants"), 140);
    connect(exportButton, &QPushButton::clicked, this, [this] { writeWorkbook(true); });
    m_import = commandButton(this, "CmdImport", QStringLiteral("&Import"));
    m_import->setEnabled(false);
    connect(m_import, &QPushButton::clicked, this, &ImportScreen::startImport);
    auto* home = commandButton(this, "CmdExit", QStringLiteral(" &Home"));
    connect(home, &QPushButton::clicked, this, &ImportScreen::homeRequested);
    // m_import stays out of this list because its state also depends on the plan;
    // setButtonsEnabled handles it on its own.
    m_buttons = {m_choose, templateButton, exportButton, home};

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_choose);
    fileRow->addWidget(m_file, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(templateButton);
    buttons->addWidget(exportButton);
    buttons->addWidget(m_bar, 1);
    buttons->addWidget(m_import);
    buttons->addWidget(home);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(heading);
    layout->addWidget(hint);
    layout->addLayout(fileRow);
    layout->addWidget(m_summary);
    layout->addWidget(m_preview, 1);
    layout->addWidget(m_problems);
    layout->addLayout(buttons);
}

ImportScreen::~ImportScreen() = default;

bool ImportScreen::isBusy() const { return m_job->isRunning(); }

void ImportScreen::setButtonsEnabled(bool on) {
    for (QPushButton* b : m_buttons)
        b->setEnabled(on);
    // Import is on only when the other buttons are on and a plan exists that reports ok. This
    // holds after a failed read, after a plan with problems, and after a finished import, which
    // resets the plan.
    m_import->setEnabled(on && m_plan && m_plan->ok());
}

void ImportScreen::choose() {
    const QString path =
        m_ctx.dialogs.openFile(this, QStringLiteral("Choose the register"),
                               QStringLiteral("Registers (*.xlsx *.xls *.csv);;All files (*)"));
    // A cancelled dialog gives an empty path, and then nothing on the screen changes.
    if (!path.isEmpty())
        load(path);
}

// The old plan and sheet are dropped before the read, so a file that cannot be read leaves nothing
// for Import. The read error then stands in the summary, and the preview and problem list are
// emptied.
void ImportScreen::load(const QString& path) {
    m_path = path;
    m_file->setFullText(QDir::toNativeSeparators(path));
    m_bar->setValue(0);
    m_plan.reset();
    m_sheet.reset();
    Result<Sheet> sheet = sheet::read(path);
    if (!sheet) {
        m_summary->setText(sheet.error());
        m_preview->clear();
        m_preview->setRowCount(0);
        m_preview->setColumnCount(0);
        m_problems->clear();
        setButtonsEnabled(true);
        return;
    }
    m_sheet = std::move(*sheet);
    // The check is made against the current house, the file's name without its folder, the
    // settings and today's date.
    m_plan = importer::check(*m_ctx.house(), *m_sheet, QFileInfo(path).fileName(), m_ctx.settings,
                             m_ctx.clock.today());
    showPlan();
}

void ImportScreen::showPlan() {
    const importer::Plan& plan = *m_plan;
    const QStringList report = plan.report();
    // The summary takes the first two lines of the plan's report, plus a line counting the
    // problems when there are any.
    m_summary->setText(report.mid(0, 2).join(u'\n') +
                       (plan.problems.isEmpty()
                            ? QString()
                            : QStringLiteral("\n%1 problems, marked in red: nothing is written until "
                                             "every one is put right.")
                                  .arg(plan.problems.size())));
    m_preview->clear();
    m_preview->setColumnCount(static_cast<int>(plan.headers.size()));
    m_preview->setHorizontalHeaderLabels(plan.headers);
    m_preview->setRowCount(static_cast<int>(plan.rows.size()));
    // The vertical header shows each row's number in the sheet (from rowNumbers), not its place in
    // the table. This matches the row numbers that problems carry.
    QStringList numbers;
    for (int r = 0; r < plan.rows.size(); ++r) {
        numbers << QString::number(plan.rowNumbers[r]);
        // Cells to the right of the last header are not shown.
        for (int c = 0; c < plan.rows[r].size() && c < plan.headers.size(); ++c)
            m_preview->setItem(r, c, new QTableWidgetItem(oneLine(plan.rows[r][c])));
    }
    m_preview->setVerticalHeaderLabels(numbers);
    m_problems->clear();
    for (const importer::Problem& p : plan.problems) {
        m_problems->addItem(p.text());
        const int row = static_cast<int>(plan.rowNumbers.indexOf(p.row));
        if (row < 0)
            continue;
        // A problem with a column marks only that cell, and one with a negative column marks the
        // whole row. For example, column 3 covers only c = 3, while column -1 covers 0 to
        // columnCount() - 1.
        for (int c = p.column >= 0 ? p.column : 0;
             c < (p.column >= 0 ? p.column + 1 : m_preview->columnCount()); ++c) {
            QTableWidgetItem* item = m_preview->item(row, c);
            // An empty cell has no item, so one is made to carry the colour and the tooltip.
            if (!item) {
                item = new QTableWidgetItem;
                m_preview->setItem(row, c, item);
            }
            item->setBackground(kProblemColour);
            // When several problems fall on one cell, their messages are stacked line by line in
            // its tooltip.
            item->setToolTip(item->toolTip().isEmpty() ? p.message : item->toolTip() + u'\n' + p.message);
        }
    }
    // Notices come after every problem, so list index i stays the same as plan.problems[i] for the
    // selection handler.
    for (const QString& n : plan.notices)
        m_problems->addItem(n);
    m_preview->resizeColumnsToContents();
    setButtonsEnabled(true);
}

void ImportScreen::startImport() {
    // This ignores a press with no passing plan, with no sheet, or while a write is already
    // running.
    if (!m_plan || !m_plan->ok() || !m_sheet || m_job->isRunning())
        return;
    setButtonsEnabled(false);
    m_import->setEnabled(false);
    m_bar->setValue(0);
    *m_outcome = std::nullopt;
    // The write runs on its own connection: the window's stays free for painting and reading.
    const AppConfig config = m_ctx.config;
    const Sheet sheet = *m_sheet;
    const importer::Plan plan = *m_plan;
    const SettingsCache settings = m_ctx.settings;
    const QDate today = m_ctx.clock.today();
    // The closure writes through this copy of the shared pointer. The result was cleared just
    // before this, so a job that ends without writing one shows as "did not finish".
    auto outcome = m_outcome;
    m_job->start([=](const BackgroundJob::Report& report) {
        // The job opens its own database from the configuration instead of using the window's.
        Result<std::unique_ptr<Database>> db = installation::openDatabase(config);
        // An open failure becomes the outcome's error, so importDone reports it like any other
        // failed write.
        if (!db) {
            *outcome = Result<importer::Outcome>(Error{db.error()});
            return;
        }
        *outcome = importer::write(**db, sheet, plan, settings, today, report);
    });
}

void ImportScreen::importDone() {
    const std::optional<Result<importer::Outcome>>& outcome = *m_outcome;
    if (outcome && outcome->ok()) {
        m_bar->setValue(100);
        m_summary->setText(outcome->value().text());
        m_ctx.dialogs.message(this, outcome->value().text(), QStringLiteral("Import Register"),
                              Dialogs::Icon::Information);
        m_plan.reset(); // brought in: a second press would find every bed taken
    } else {
        m_bar->setValue(0);
        // No outcome at all means the job ended without storing a result.
        const QString why = outcome ? outcome->error() : QStringLiteral("The import did not finish.");
        m_summary->setText(why);
        m_ctx.dialogs.message(this, why, QStringLiteral("Import Register"), Dialogs::Icon::Critical);
    }
    setButtonsEnabled(true);
}

// With tenants set, this writes the current tenants to a file named with today's date in
// dd-MMM-yyyy form. The C locale keeps the month abbreviations in English. Otherwise it writes the
// fixed register template.
void ImportScreen::writeWorkbook(bool tenants) {
    const QString folder = reports::exportFolder(m_ctx.config.home);
    const QString name =
        tenants ? QStringLiteral("Tenants %1.xlsx")
                      .arg(QLocale::c().toString(m_ctx.clock.today(), QStringLiteral("dd-MMM-yyyy")))
                : QStringLiteral("Register template.xlsx");
    ReportTable table =
        tenants ? importer::currentTenants(*m_ctx.house(), m_ctx.clock.today()) : importer::templateTable();
    // A table that comes back with error text is not written; that text becomes the failure
    // message instead.
    Result<QString> written = table.error.isEmpty()
                                  ? importer::writeWorkbook(table, QDir(folder).filePath(name))
                                  : Result<QString>(Error{table.error});
    if (written)
        m_ctx.dialogs.message(this, QStringLiteral("Saved in %1").arg(QDir::toNativeSeparators(*written)),
                              QStringLiteral("Import Register"), Dialogs::Icon::Information);
    else
        m_ctx.dialogs.message(this, written.error(), QStringLiteral("Import Register"),
                              Dialogs::Icon::Critical);
}

} // namespace dorudi
