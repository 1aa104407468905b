/*
 * Reads a register file into a Sheet of text rows, choosing the reader by the file's suffix: CSV
 * through a callback parser, .xlsx by unpacking zip parts and walking their XML, .xls through a
 * BIFF reader. All readers give cells as text in the same shapes: whole numbers without a decimal
 * part, dates cut to their first ten characters, booleans as TRUE or FALSE. Files over the size
 * limit are refused before they are read, and every failure comes back as an Error naming the
 * file. For .xlsx the order matters: the workbook part gives the first sheet's relationship id,
 * the relationships part gives the sheet and shared-text paths, and the shared texts are read
 * before the sheet because its cells point into them by index.
 */
#include "import/Sheet.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <csv.h>
#include <freexl.h>
#include <zip.h>

#include <cmath>
#include <memory>

namespace dorudi {

// Gives an invalid date for a value that is not finite or lies outside 1 to 2958465. Otherwise it
// counts whole days from the origin of the workbook's date system, so 45000.75 is the origin plus
// 45000 days, with the time of day dropped.
QDate Sheet::serialDate(double serial) const {
    if (!std::isfinite(serial) || serial < 1 || serial > 2958465)
        return {};
    // Day 60 of the 1900 count is a 29 February that never was; the count from 30
    // December 1899 is right for every day after it, which is every day a register holds.
    const QDate origin = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    return origin.addDays(static_cast<qint64>(std::floor(serial)));
}

namespace sheet {
namespace {

// Bigger than any register a house keeps; a file past it is not read into memory.
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
// What one part of a workbook may unpack to: a small file cannot ask for gigabytes.
constexpr zip_uint64_t kMaxPartBytes = 256ULL * 1024 * 1024;

// Only the file's name goes into the message, not its folder.
Error unreadable(const QString& path, const QString& why) {
    return Error{QStringLiteral("The file %1 cannot be read: %2").arg(QFileInfo(path).fileName(), why)};
}

// ---------------------------------------------------------------- CSV

struct CsvState {
    Sheet sheet;
    // The cells of the line being parsed, moved into `sheet` when the line ends.
    QStringList row;
    // Set once any field fails as UTF-8 and is read as Latin-1 instead.
    bool badText = false;
    int lastEnd = 0; // the character that ended the last line
};

// Decodes one field as a whole, so a single bad byte turns the entire field to Latin-1, not just
// that byte.
QString decodeUtf8(const char* data, size_t size, bool& bad) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(data, static_cast<qsizetype>(size)));
    if (utf8.hasError()) {
        // A register saved by an older spreadsheet program in the Western code page.
        bad = true;
        return QString::fromLatin1(data, static_cast<qsizetype>(size));
    }
    return text;
}

void csvField(void* data, size_t size, void* state) {
    auto* s = static_cast<CsvState*>(state);
    // A null data pointer adds an empty cell, so the columns of the row stay in place.
    s->row << (data ? decodeUtf8(static_cast<const char*>(data), size, s->badText) : QString());
}

// Every line ends a row, a blank one too, so that row numbers are the file's line numbers
// as a spreadsheet program shows them; the line feed of a CR LF pair ends nothing more.
void csvRowEnd(int end, void* state) {
    auto* s = static_cast<CsvState*>(state);
    // For "a,b\r\n" the '\r' ends the row [a, b] and the '\n' that follows, with an empty row and
    // '\r' last, is skipped; "\n\n" gives two rows, the second empty.
    const bool pairedFeed = s->row.isEmpty() && end == '\n' && s->lastEnd == '\r';
    s->lastEnd = end;
    if (pairedFeed)
        return;
    s->sheet.rows << s->row;
    s->row.clear();
}

// The separator the header line uses most: a comma, or a semicolon where the comma
// is the decimal sign.
unsigned char separatorOf(const QByteArray& bytes) {
    // Only the first line counts, and a separator between quotes is not counted.
    // "Name;Rent;Deposit" gives two semicolons and no commas, so ';' is chosen; a tie goes to the
    // comma.
    int commas = 0, semicolons = 0;
    bool quoted = false;
    for (char c : bytes) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r'))
            break;
        else if (!quoted && c == ',')
            ++commas;
        else if (!quoted && c == ';')
            ++semicolons;
    }
    return semicolons > commas ? ';' : ',';
}

Result<QByteArray> wholeFile(const QString& path) {
    QFile file(path);
    // The isFile check makes a folder or a missing path fail here, before any read.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return unreadable(path, file.errorString());
    // The size is checked after opening but before readAll, so a large file is never loaded into
    // memory.
    if (file.size() > kMaxFileBytes)
        return unreadable(path,
                          QStringLiteral("it is larger than %1 MB.").arg(kMaxFileBytes / (1024 * 1024)));
    QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError)
        return unreadable(path, file.errorString());
    return bytes;
}

// ---------------------------------------------------------------- xlsx

struct ZipArchive {
    zip_t* archive = nullptr;
    // zip_discard closes the archive without writing anything back, and it runs on every return
    // from readXlsx.
    ~ZipArchive() {
        if (archive)
            zip_discard(archive);
    }
};

// One part of the workbook, unpacked; an empty result with `missing` set when absent.
Result<QByteArray> zipPart(zip_t* archive, const QString& name, bool* missing = nullptr) {
    const QByteArray n = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    // A part that cannot be found is an error only when the caller gave no `missing` flag to set.
    if (zip_stat(archive, n.constData(), 0, &st) != 0) {
        if (missing) {
            *missing = true;
            return QByteArray();
        }
        return Error{QStringLiteral("the workbook has no part %1.").arg(name)};
    }
    // The declared size must be known and within the limit, because it decides the buffer
    // allocated below.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > kMaxPartBytes)
        return Error{QStringLiteral("the part %1 is too large.").arg(name)};
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen(archive, n.constData(), 0),
                                                            &zip_fclose);
    if (!file)
        return Error{QStringLiteral("the part %1 cannot be opened: %2")
                         .arg(name, QString::fromUtf8(zip_strerror(archive)))};
    QByteArray bytes(static_cast<qsizetype>(st.size), Qt::Uninitialized);
    zip_int64_t got = 0;
    // Reads until the declared size is filled; a read that returns 0 or less before that means the
    // part is shorter than declared or broken.
    while (got < static_cast<zip_int64_t>(st.size)) {
        const zip_int64_t n1 =
            zip_fread(file.get(), bytes.data() + got, st.size - static_cast<zip_uint64_t>(got));
        if (n1 <= 0)
            return Error{QStringLiteral("the part %1 is damaged.").arg(name)};
        got += n1;
    }
    return bytes;
}

QStringView attribute(const QXmlStreamReader& xml, QLatin1StringView local) {
    // Matches the local name only, so "r:id" is found when asking for "id"; the first match wins,
    // and an empty view means absent.
    for (const QXmlStreamAttribute& a : xml.attributes())
        if (a.name() == local)
            return a.value();
    return {};
}

// The path of the part a relationship's target names, from the folder of the part that holds it.
QString resolve(const QString& folder, QStringView target) {
    // With folder "xl", target "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml",
    // "/xl/worksheets/sheet1.xml" gives the same path, and "../a.xml" gives "a.xml".
    if (target.startsWith(u'/'))
        return target.mid(1).toString();
    QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    for (const QString& p : target.toString().split(u'/', Qt::SkipEmptyParts)) {
        if (p == QLatin1String(".."))
            parts.removeLast();
        else if (p != QLatin1String("."))
            parts << p;
    }
    return parts.join(u'/');
}

// Column index of a reference such as "AB12" (AB is 27); -1 when there is none.
int columnOf(QStringView ref) {
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i)
        column = column * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
    return i == 0 || column > 16384 ? -1 : column - 1;
}

int rowOf(QStringView ref) {
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter())
        ++i;
    bool ok = false;
    // "AB12" gives 12; "AB" leaves nothing to convert, so it gives -1.
    const int row = ref.mid(i).toInt(&ok);
    return ok ? row : -1;
}

// The text of an <si> or <is> element: its own <t>, or the <t> of each run, leaving
// out the phonetic guides.
QString richText(QXmlStreamReader& xml) {
    QString text;
    const QString end = xml.name().toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

} // namespace

// Whole values below 1e15 in magnitude lose their ".0", so 1500.0 reads "1500" rather than
// "1.5e+03". Other values keep 15 significant digits, so 1234.5 stays "1234.5". Infinity and NaN
// give empty text.
QString numberText(double value) {
    if (!std::isfinite(value))
        return {};
    if (std::fabs(value) < 1e15 && value == std::floor(value))
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

Result<Sheet> readCsv(const QString& path) {
    Result<QByteArray> bytes = wholeFile(path);
    if (!bytes)
        return Error{bytes.error()};
    QByteArray& data = *bytes;
    // Drops a UTF-8 byte-order mark, which would otherwise stick to the first header.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    csv_parser parser;
    // CSV_REPALL_NL makes the parser report every line end, blank lines included, which csvRowEnd
    // relies on to keep row numbers.
    if (csv_init(&parser, CSV_REPALL_NL) != 0)
        return unreadable(path, QStringLiteral("out of memory."));
    csv_set_delim(&parser, separatorOf(data));
    CsvState state;
    const size_t size = static_cast<size_t>(data.size());
    // csv_parse returns how many bytes it took in; fewer than were given means it stopped on an
    // error.
    const size_t done = csv_parse(&parser, data.constData(), size, csvField, csvRowEnd, &state);
    QString failure;
    if (done != size)
        failure = QString::fromUtf8(csv_strerror(csv_error(&parser)));
    else
        csv_fini(&parser, csvField, csvRowEnd, &state);
    // The error text is read before csv_free, and the parser is freed on both paths.
    csv_free(&parser);
    if (!failure.isEmpty())
        return unreadable(path, failure);
    return state.sheet;
}

Result<Sheet> readXlsx(const QString& path) {
    if (QFileInfo(path).size() > kMaxFileBytes)
        return unreadable(path,
                          QStringLiteral("it is larger than %1 MB.").arg(kMaxFileBytes / (1024 * 1024)));
    int code = 0;
    ZipArchive zip;
    zip.archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!zip.archive)
        return unreadable(path, QStringLiteral("it is not an Excel workbook (.xlsx)."));

    Sheet sheet;
    // The first sheet: the workbook lists the sheets in their order, each by a relationship.
    Result<QByteArray> workbook = zipPart(zip.archive, QStringLiteral("xl/workbook.xml"));
    if (!workbook)
        return unreadable(path, workbook.error());
    QString firstSheetId;
    {
        QXmlStreamReader xml(*workbook);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                const QStringView d = attribute(xml, QLatin1StringView("date1904"));
                // Whether dates count from 1904; serialDate uses this flag.
                sheet.date1904 = d == QLatin1String("1") || d == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet") && firstSheetId.isEmpty()) {
                firstSheetId = attribute(xml, QLatin1StringView("id")).toString();
            }
        }
        if (xml.hasError() || firstSheetId.isEmpty())
            return unreadable(path, QStringLiteral("its list of sheets is damaged."));
    }
    Result<QByteArray> rels = zipPart(zip.archive, QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!rels)
        return unreadable(path, rels.error());
    // The shared texts default to their usual path when no relationship names them.
    QString sheetPart, stringsPart = QStringLiteral("xl/sharedStrings.xml");
    {
        QXmlStreamReader xml(*rels);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement ||
                xml.name() != QLatin1String("Relationship"))
                continue;
            const QStringView target = attribute(xml, QLatin1StringView("Target"));
            if (attribute(xml, QLatin1StringView("Id")) == firstSheetId)
                sheetPart = resolve(QStringLiteral("xl"), target);
            else if (attribute(xml, QLatin1StringView("Type")).endsWith(QLatin1String("/sharedStrings")))
                stringsPart = resolve(QStringLiteral("xl"), target);
        }
        if (xml.hasError() || sheetPart.isEmpty())
            return unreadable(path, QStringLiteral("its first sheet cannot be found."));
    }

    QStringList strings;
    bool noStrings = false;
    // A workbook without shared texts is allowed; its cells then hold only numbers or inline text.
    Result<QByteArray> sst = zipPart(zip.archive, stringsPart, &noStrings);
    if (!sst)
        return unreadable(path, sst.error());
    if (!noStrings) {
        QXmlStreamReader xml(*sst);
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
                strings << richText(xml);
        if (xml.hasError())
            return unreadable(path, QStringLiteral("its list of texts is damaged."));
    }

    Result<QByteArray> part = zipPart(zip.archive, sheetPart);
    if (!part)
        return unreadable(path, part.error());
    QXmlStreamReader xml(*part);
    int row = 0; // 1-based number of the row being read
    int column = -1;
    QString type, value;
    bool inCell = false;
    // Stores a non-empty cell at its 1-based row, filling any gap with empty rows and cells. A
    // lone "x" in C5 leaves five rows, the fifth being ["", "", "x"].
    auto put = [&](const QString& text) {
        if (text.isEmpty() || row < 1 || column < 0)
            return;
        while (sheet.rows.size() < row)
            sheet.rows.append(QStringList());
        QStringList& cells = sheet.rows[row - 1];
        while (cells.size() <= column)
            cells.append(QString());
        cells[column] = text;
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == QLatin1String("row")) {
                const int r = attribute(xml, QLatin1StringView("r")).toInt();
                // A row without an "r" attribute follows the one before, and every new row
                // restarts the column count.
                row = r > 0 ? r : row + 1;
                column = -1;
                // The limit bounds how many empty rows `put` can add for one stated row number.
                if (row > 1'048'576)
                    return unreadable(path, QStringLiteral("its sheet is damaged."));
            } else if (name == QLatin1String("c")) {
                const QStringView ref = attribute(xml, QLatin1StringView("r"));
                const int c = ref.isEmpty() ? -1 : columnOf(ref);
                // A cell without a usable reference takes the column after the previous cell.
                column = c >= 0 ? c : column + 1;
                if (!ref.isEmpty() && rowOf(ref) > 0)
                    row = rowOf(ref);
                type = attribute(xml, QLatin1StringView("t")).toString();
                value.clear();
                inCell = true;
            } else if (inCell && name == QLatin1String("is")) {
                value = richText(xml);
            } else if (inCell && name == QLatin1String("v")) {
                value = xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
            inCell = false;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int i = value.toInt(&ok);
                // A shared-text index out of range gives empty text, and `put` ignores that.
                put(ok && i >= 0 && i < strings.size() ? strings[i] : QString());
            } else if (type == QLatin1String("b")) {
                put(value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            } else if (type == QLatin1String("inlineStr") || type == QLatin1String("str") ||
                       type == QLatin1String("e")) {
                put(value);
            } else if (type == QLatin1String("d")) {
                // An ISO date cell keeps only "YYYY-MM-DD".
                put(value.left(10));
            } else {
                bool ok = false;
                const double v = value.toDouble(&ok);
                // Numbers, date serials among them, come through numberText; a value that does not
                // parse is kept as written.
                put(ok ? numberText(v) : value);
            }
        }
    }
    if (xml.hasError())
        return unreadable(path, QStringLiteral("its first sheet is damaged (%1).").arg(xml.errorString()));
    return sheet;
}

Result<Sheet> readXls(const QString& path) {
    if (!QFileInfo(path).isFile())
        return unreadable(path, QStringLiteral("there is no such file."));
    const void* handle = nullptr;
    // Holds a pointer to `handle`, so the destructor sees the value freexl_open stores and closes
    // it on every return.
    struct Close {
        const void** h;
        ~Close() {
            if (*h)
                freexl_close(*h);
        }
    } close{&handle};
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK)
        return unreadable(path, QStringLiteral("it is not an Excel 97-2003 workbook (.xls)."));
    unsigned int protectedBook = 0;
    // A password-protected workbook is refused before any sheet is selected.
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &protectedBook) == FREEXL_OK &&
        protectedBook == FREEXL_BIFF_OBFUSCATED)
        return unreadable(path, QStringLiteral("it is protected by a password."));
    unsigned int rows = 0;
    unsigned short columns = 0;
    // Selects sheet 0, the first worksheet.
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        return unreadable(path, QStringLiteral("its first sheet cannot be found."));
    Sheet sheet;
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList cells;
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) {
                // An unreadable cell still takes its place, so later columns keep their index.
                cells << QString();
                continue;
            }
            switch (v.type) {
            case FREEXL_CELL_INT:
                cells << QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                cells << numberText(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_TIME:
                cells << QString::fromUtf8(v.value.text_value);
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
                cells << QString::fromUtf8(v.value.text_value).left(10);
                break;
            default:
                cells << QString();
                break;
            }
        }
        // Trailing empty cells are trimmed, but a row that ends up empty is still kept so row
        // numbers match the sheet.
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        sheet.rows << cells;
    }
    return sheet;
}

Result<Sheet> read(const QString& path) {
    // The suffix alone decides the reader, in any letter case: .xlsm is read as .xlsx and .txt as
    // CSV.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm"))
        return readXlsx(path);
    if (suffix == QLatin1String("xls"))
        return readXls(path);
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
        return readCsv(path);
    return Error{
        QStringLiteral("The file %1 is not a register this program reads: choose a .csv, .xlsx or .xls file.")
            .arg(QFileInfo(path).fileName())};
}

} // namespace sheet
} // namespace dorudi
