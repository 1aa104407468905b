/*
 * Writes a report table to an .xlsx workbook with libxlsxwriter and places it in the export
 * folder; it also builds the folder, title and file names those exports use. exportTable checks
 * the row count and writes the workbook under a temporary name in the target folder. Only after a
 * successful close and permission change does it move the file to its final name. placeKeeping
 * keeps any existing file by choosing a numbered name, while placeReplacing overwrites it.
 * Progress runs from 0 to 95 while writing and reaches 100 only once the file is placed.
 */
#include "reports/Export.h"

#include "core/Files.h"
#include "reports/Reports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dorudi::reports {

namespace {

constexpr int kCellMax = 32767; // the longest text a cell holds
// Row 0 holds the title and row 1 the headers; row 2 stays blank.
constexpr int kFirstRow = 3;    // rows from the fourth, counted from 0
// Column widths are kept between these, in the worksheet's character units.
constexpr double kMinWidth = 4, kMaxWidth = 80;

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// Owns the workbook until it is closed; an abandoned one is closed and its file removed by the caller.
struct Workbook {
    lxw_workbook* wb = nullptr;
    // Closes a workbook that close() has not already closed; close() clears the pointer so the
    // workbook is never closed twice.
    ~Workbook() {
        if (wb)
            workbook_close(wb);
    }
    lxw_error close() {
        lxw_error e = workbook_close(wb);
        wb = nullptr;
        return e;
    }
};

// Truncates before encoding, so the limit counts UTF-16 units of the text, not UTF-8 bytes.
QByteArray cellText(QStringView text) { return text.left(kCellMax).toUtf8(); }

// Moves the finished file to its name without ever replacing a file already there.
Result<QString> placeKeeping(const QString& temp, const QString& folder, const QString& fileName) {
    const QFileInfo name(fileName);
    const QString base = name.completeBaseName(), suffix = name.suffix();
    // Tries the plain name first, then "base (2).suffix" up to "base (999).suffix": with List.xlsx
    // and List (2).xlsx taken, the file becomes List (3).xlsx.
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = QDir(folder).filePath(
            n == 1 ? fileName : QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(suffix));
        const QByteArray from = QFile::encodeName(temp), to = QFile::encodeName(candidate);
        // A hard link fails with EEXIST when the name is taken, so an existing file is never
        // touched; on success the temporary name is dropped and only the new name remains.
        if (::link(from.constData(), to.constData()) == 0) {
            QFile::remove(temp);
            return candidate;
        }
        // Folders without hard links (FAT, some network shares): a rename that refuses
        // to replace, or, where even that is missing, a rename to a name seen free.
        if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) {
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
                return candidate;
            // EINVAL or ENOSYS means the refusing rename is unsupported here; the candidate is
            // then skipped if it exists and otherwise taken by a plain rename.
            if (errno == EINVAL || errno == ENOSYS) {
                if (QFileInfo::exists(candidate))
                    continue;
                if (std::rename(from.constData(), to.constData()) == 0)
                    return candidate;
            }
        }
        // EEXIST moves on to the next number; any other error ends the search with the system's
        // message.
        if (errno != EEXIST)
            return Error{QStringLiteral("Cannot save %1: %2")
                             .arg(native(candidate), QString::fromLocal8Bit(std::strerror(errno)))};
    }
    // Reached once all 999 names were taken.
    return Error{QStringLiteral("Cannot save %1: too many files of that name.").arg(native(fileName))};
}

Result<QString> placeReplacing(const QString& temp, const QString& folder, const QString& fileName) {
    const QString path = QDir(folder).filePath(fileName);
    // The temporary file lies in the same folder, so this is a move within one file system; POSIX
    // rename replaces an existing file of that name.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
        return Error{QStringLiteral("Cannot save %1: %2")
                         .arg(native(path), QString::fromLocal8Bit(std::strerror(errno)))};
    return path;
}

} // namespace

// Documents/Expo under the given home folder.
QString exportFolder(const QString& home) { return QDir(home).filePath(QStringLiteral("Documents/Expo")); }

QString exportTitle(const QString& searchText, const QString& kind) {
    return QStringLiteral("Result for Searched Text -  ") + QStringLiteral(" ") + searchText + kind;
}

// The C locale keeps the digits and the AM/PM marker the same whatever the user's locale; the
// time's fields are separated by dots.
QString screenFileName(const QDateTime& now) {
    const QLocale c = QLocale::c();
    return QStringLiteral("TQ") + c.toString(now.date(), QStringLiteral("dd-MM-yyyy")) +
           QStringLiteral(" - ") + c.toString(now.time(), QStringLiteral("hh.mm.ss AP")) +
           QStringLiteral(".xlsx");
}

// The month is written by name in the C locale, so file names do not change with the user's
// language.
QString ownerFileName(const QString& kind, const QDate& day) {
    return QStringLiteral("EX - ") + kind + QStringLiteral(" ") +
           QLocale::c().toString(day, QStringLiteral("dd-MMM-yyyy")) + QStringLiteral(".xlsx");
}

QList<double> columnWidths(const ReportTable& table) {
    QList<double> widths;
    for (int c = 0; c < table.columnCount(); ++c) {
        // Widths count characters: a header "Name" gives 5, a longest cell of 10 characters makes
        // 11, and every result is clamped to 4..80.
        qsizetype longest = table.headers()[c].size() + 1; // the header is bold
        for (qsizetype r = 0; r < table.rowCount(); ++r)
            longest = std::max(longest, table.cell(r, c).size());
        widths << std::clamp(static_cast<double>(longest) + 1, kMinWidth, kMaxWidth);
    }
    return widths;
}

Result<QString> exportTable(const ReportTable& table, const QString& title, const QString& folder,
                            const QString& fileName, ExistingFile existing,
                            const std::function<void(int)>& progress) {
    auto step = [&](int percent) {
        if (progress)
            progress(percent);
    };
    // The title, header and blank row take the first three rows, so data may use only the rest of
    // the sheet's rows.
    if (table.rowCount() > LXW_ROW_MAX - kFirstRow)
        return Error{QStringLiteral("The list has %1 rows; a worksheet holds %2 at most.")
                         .arg(table.rowCount())
                         .arg(LXW_ROW_MAX - kFirstRow)};
    if (Status s = files::makePrivateFolder(folder); !s)
        return Error{s.error()};

    // The workbook is written under a private temporary name and takes its own name when complete.
    QString temp;
    {
        // Made in the target folder itself so the later link or rename stays within one file
        // system; the leading dot hides it from ordinary listings.
        QTemporaryFile t(QDir(folder).filePath(QStringLiteral(".export-XXXXXX.xlsx")));
        // The file outlives this scope, where QTemporaryFile closes it; from here fail and the
        // placing functions take care of removing it.
        t.setAutoRemove(false);
        if (!t.open())
            return Error{QStringLiteral("Cannot write in %1: %2").arg(native(folder), t.errorString())};
        temp = t.fileName();
    }
    auto fail = [&](const QString& why) -> Result<QString> {
        QFile::remove(temp);
        return Error{QStringLiteral("The list could not be exported to %1: %2")
                         .arg(native(QDir(folder).filePath(fileName)), why)};
    };

    step(0);
    const QByteArray tempName = QFile::encodeName(temp);
    lxw_workbook_options options{};
    // In constant-memory mode each row is flushed to disk once the next row starts, which is why
    // the title, headers and data are written strictly in row order below.
    options.constant_memory = LXW_TRUE;
    Workbook book;
    book.wb = workbook_new_opt(tempName.constData(), &options);
    if (!book.wb)
        return fail(QStringLiteral("the workbook could not be started."));
    lxw_worksheet* sheet = workbook_add_worksheet(book.wb, "Student Info");
    lxw_format* titleFormat = workbook_add_format(book.wb);
    format_set_bold(titleFormat);
    format_set_font_size(titleFormat, 11);
    lxw_format* headerFormat = workbook_add_format(book.wb);
    format_set_bold(headerFormat);
    format_set_font_size(headerFormat, 10);
    format_set_underline(headerFormat, LXW_UNDERLINE_SINGLE);
    if (!sheet || !titleFormat || !headerFormat)
        return fail(QStringLiteral("the worksheet could not be made."));

    const QList<double> widths = columnWidths(table);
    // Column widths are set before any cell is written.
    for (int c = 0; c < widths.size(); ++c)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c], nullptr);

    lxw_error e = worksheet_write_string(sheet, 0, 0, cellText(title).constData(), titleFormat);
    // Each loop stops at the first write error, which is reported once after the rows.
    for (int c = 0; c < table.columnCount() && e == LXW_NO_ERROR; ++c)
        e = worksheet_write_string(sheet, 1, static_cast<lxw_col_t>(c),
                                   cellText(table.headers()[c]).constData(), headerFormat);
    const qsizetype rows = table.rowCount();
    for (qsizetype r = 0; r < rows && e == LXW_NO_ERROR; ++r) {
        const auto row = static_cast<lxw_row_t>(r + kFirstRow);
        for (int c = 0; c < table.columnCount() && e == LXW_NO_ERROR; ++c) {
            const QStringView text = table.cell(r, c);
            // Empty cells are not written and stay blank.
            if (!text.isEmpty())
                e = worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), cellText(text).constData(),
                                           nullptr);
        }
        // Progress every 1024 rows: with 4096 rows it reports 23, 47, 71 and 94, keeping 95 for
        // the close.
        if ((r & 1023) == 1023)
            step(static_cast<int>(r * 95 / rows));
    }
    if (e != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(e)));
    step(95);
    // The file is complete only after close; an error here still removes the temporary file.
    if (lxw_error closed = book.close(); closed != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(closed)));
    // Permissions are narrowed before the file appears under its final name.
    if (Status s = files::makePrivate(temp); !s)
        return fail(s.error());

    Result<QString> placed = existing == ExistingFile::Keep ? placeKeeping(temp, folder, fileName)
                                                            : placeReplacing(temp, folder, fileName);
    // If placing failed, the temporary file is removed if it is still there; 100 is reported only
    // once the file has its name.
    if (!placed)
        QFile::remove(temp);
    else
        step(100);
    return placed;
}

} // namespace dorudi::reports
