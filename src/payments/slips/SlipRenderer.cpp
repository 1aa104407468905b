/*
 * Turns a slip template into a PDF in the house's folder. Each public entry first checks that its
 * copy table holds the row asked for, or that a stay was chosen. The anonymous render then loads
 * the template, fills it through compose or composeStatement, makes the folder and picks a file
 * name before writePdf draws the pages. Progress values for each kind come from steps, and every
 * failure returns an Error that starts with the kind's "was not made" sentence.
 */
#include "payments/slips/Slips.h"

#include "core/Database.h"
#include "core/Files.h"
#include "core/HouseSettings.h"
#include "payments/Account.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

namespace dorudi::slips {
namespace {

// The document property every slip carries.
const QString kDocumentText = QStringLiteral("KIVO");
// Layout in screen pixels, so that the templates' px sizes read as on a screen.
constexpr int kLayoutDpi = 96;

// The progress values reported at the start, after the template loads, and after the PDF is
// written.
struct Steps {
    int start, opened, exported; // -1: no value at that point
};

Steps steps(Kind kind) {
    switch (kind) {
    case Kind::Application:
        return {50, 55, 65};
    case Kind::Receipt:
        return {50, 55, 65};
    case Kind::Settlement:
        // A settlement reports 65 and 70 and nothing after export, while the other kinds report
        // 50, 55 and 65.
        return {65, 70, -1};
    case Kind::Statement:
        return {50, 55, 65};
    }
    // Only reached for a value outside the enumerators; all -1 means nothing is reported.
    return {-1, -1, -1};
}

QString what(Kind kind) {
    switch (kind) {
    case Kind::Application:
        return QStringLiteral("The application slip was not made: ");
    case Kind::Receipt:
        return QStringLiteral("The receipt slip was not made: ");
    case Kind::Settlement:
        return QStringLiteral("The settlement slip was not made: ");
    case Kind::Statement:
        return QStringLiteral("The statement was not made: ");
    }
    return {};
}

void report(const Progress& progress, int value) {
    // Skips an empty callback and the -1 that marks a step with no value.
    if (progress && value >= 0)
        progress(value);
}

// Draws the HTML onto A4 pages and puts the PDF under `target` in one step: the
// file under that name is either the old one or the whole new one.
Status writePdf(const QString& html, const QString& home, const QString& target) {
    // QSaveFile writes to a temporary file and renames it only on commit, which keeps a
    // half-written PDF from replacing the old one.
    QSaveFile file(target);
    // Tenants' details: for the house's eyes only.
    if (!files::openPrivate(file))
        return Status::failure(QStringLiteral("%1 cannot be written (%2).").arg(target, file.errorString()));
    {
        // The writer lives in its own scope so it ends and flushes its page stream into the file
        // before the commit below.
        QPdfWriter writer(&file);
        writer.setTitle(kDocumentText);
        writer.setCreator(kDocumentText);
        // At 96 dpi one template px is one layout pixel.
        writer.setResolution(kLayoutDpi);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(14, 12, 14, 12), QPageLayout::Millimeter));

        QTextDocument doc;
        // Laying the text out on the writer makes fonts measure at the PDF's resolution rather
        // than the screen's.
        doc.documentLayout()->setPaintDevice(&writer);
        doc.setDocumentMargin(0);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(9.5);
        doc.setDefaultFont(font);
        // A house's own template may show pictures kept beside it (a stamp, a signature).
        doc.setBaseUrl(QUrl::fromLocalFile(QDir(home).absolutePath() + QLatin1Char('/')));
        doc.setHtml(html);
        // The page is A4 less the margins at 96 dpi, so the document breaks pages where the PDF
        // does.
        doc.setPageSize(writer.pageLayout().paintRectPixels(kLayoutDpi).size());
        doc.print(&writer);
    }
    // The error check catches a failed write the painter did not report; an uncommitted QSaveFile
    // discards its temporary file.
    if (file.error() != QFileDevice::NoError || !file.commit())
        return Status::failure(QStringLiteral("%1 cannot be written (%2).").arg(target, file.errorString()));
    return {};
}

using Fill = std::function<Result<QString>(const Template&)>;

// The whole road of one slip: template, HTML, folder, PDF.
Result<QString> render(const Fill& fill, const QString& home, Kind kind, const QString& baseName,
                       bool keepEarlier, const Progress& progress) {
    const Steps at = steps(kind);
    report(progress, at.start);
    Result<Template> tmpl = loadTemplate(home, kind);
    if (!tmpl)
        return Error{what(kind) + tmpl.error()};
    report(progress, at.opened);
    Result<QString> html = fill(*tmpl);
    if (!html)
        return Error{what(kind) + html.error()};

    // The kind's folder lies under home, for example home/Documents/Settlements.
    const QDir dir(QDir(home).filePath(folder(kind)));
    if (!dir.exists() && !files::makePrivateFolder(dir.path()))
        return Error{what(kind) + QStringLiteral("the folder %1 cannot be made.").arg(dir.path())};
    QString target = dir.filePath(baseName + QStringLiteral(".pdf"));
    if (keepEarlier) {
        // With keepEarlier a taken name becomes "base (2).pdf", then "base (3).pdf" and so on; a
        // dangling link also counts as taken, since exists() follows the link and reports false.
        for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
            // Stops at 999 instead of searching on.
            if (n > 999)
                return Error{
                    what(kind) +
                    QStringLiteral("%1 already holds 999 slips named %2.").arg(dir.path(), baseName)};
            target = dir.filePath(QStringLiteral("%1 (%2).pdf").arg(baseName).arg(n));
        }
    }
    if (Status s = writePdf(*html, home, target); !s)
        return Error{what(kind) + s.error()};
    report(progress, at.exported);
    return target;
}

Result<QString> render(Database& db, const SettingsCache& settings, const QString& home, Kind kind,
                       const QString& baseName, bool keepEarlier, const Progress& progress) {
    return render([&](const Template& t) { return compose(db, settings, home, kind, t); }, home, kind,
                  baseName, keepEarlier, progress);
}

} // namespace

Result<QString> renderApplicationSlip(Database& db, const SettingsCache& settings, const QString& home,
                                      const QString& formNo, const Progress& progress) {
    // The tenant's name is fetched only to name the file; the form number matches whatever its
    // case.
    Statement st = db.prepare(
        QStringLiteral("SELECT StudentName FROM TempTenantDetails WHERE FormNo = ?1 COLLATE NOCASE"));
    st.bind(1, formNo);
    // A missing row and a failed query both land here; ok() tells them apart so the message names
    // the right one.
    if (!st.next())
        return Error{what(Kind::Application) +
                     (st.ok()
                          ? QStringLiteral("form %1 is not in the slip table TempTenantDetails.").arg(formNo)
                          : st.error())};
    return render(db, settings, home, Kind::Application, applicationName(formNo, st.text(0)), false,
                  progress);
}

Result<QString> renderReceiptSlip(Database& db, const SettingsCache& settings, const QString& home,
                                  const QString& prefix, const QString& numberShown,
                                  const Progress& progress) {
    // A new receipt's box shows its number ("0012" is "RR 12"); an edited one's box shows
    // the serial as it is stored, whatever its form ("RR 12", "RR 0012").
    bool ok = false;
    // "0012" parses to 12 and searches "RR 12"; "RR 0012" does not parse and is searched as it
    // stands.
    const qint64 number = numberShown.toLongLong(&ok);
    const QString serialNo = ok ? prefix + QLatin1Char(' ') + QString::number(number) : numberShown;
    auto found = db.scalar(
        QStringLiteral("SELECT count(*) FROM TempReciepts WHERE SerialNo = ?1 COLLATE NOCASE"), {serialNo});
    if (!found)
        return Error{what(Kind::Receipt) + found.error()};
    // An empty box would search for an empty serial, so it is refused whatever the count says.
    if (numberShown.isEmpty() || found->toInt() == 0)
        return Error{
            what(Kind::Receipt) +
            QStringLiteral("receipt %1 is not in the slip table TempReciepts.").arg(prefix + numberShown)};
    return render(db, settings, home, Kind::Receipt, receiptName(prefix, numberShown), false, progress);
}

Result<QString> renderSettlementSlip(Database& db, const SettingsCache& settings, const QString& home,
                                     const QString& bedKey, const QDate& openedOn, const Progress& progress) {
    auto found = db.scalar(
        QStringLiteral("SELECT count(*) FROM TempSettelements WHERE RoomNo = ?1 COLLATE NOCASE"), {bedKey});
    if (!found)
        return Error{what(Kind::Settlement) + found.error()};
    if (found->toInt() == 0)
        return Error{what(Kind::Settlement) +
                     QStringLiteral("bed %1 is not in the slip table TempSettelements.").arg(bedKey)};
    // Settlement slips keep earlier files, so settling the same bed twice on one screen date adds
    // a numbered file instead of overwriting.
    return render(db, settings, home, Kind::Settlement, settlementName(bedKey, openedOn), true, progress);
}

} // namespace dorudi::slips

namespace dorudi::slips {

Result<QString> renderStatement(const Account& account, const SettingsCache& settings, const QString& home,
                                const QDate& today, const Progress& progress) {
    if (account.stay.bedKey.isEmpty())
        return Error{what(Kind::Statement) + QStringLiteral("no stay was chosen.")};
    return render([&](const Template& t) { return composeStatement(account, settings, home, today, t); },
                  home, Kind::Statement, statementName(account.stay.bedKey, account.stay.name, today), false,
                  progress);
}

} // namespace dorudi::slips
