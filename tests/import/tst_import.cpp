#include "import/Sheet.h"

#include "support/TempHome.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace dorudi;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Runs a Python fixture writer with Debian's own interpreter (openpyxl, xlwt).
void python(const QString& script, const QStringList& args) {
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    QVERIFY(py.waitForFinished(60000));
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
}

const QStringList kFirstRow = {QStringLiteral("Bed"), QStringLiteral("Name"), QStringLiteral("Mobile"),
                               QStringLiteral("Joining Date"), QStringLiteral("Remarks")};

} // namespace

class TestImport : public QObject {
    Q_OBJECT

private slots:
    void readsEveryFormat_data();
    void readsEveryFormat();
};

// Each format gives the same cells: a text with a line break, a mobile that a workbook
// holds as a number, a date that a workbook holds as a serial day or a date cell.
void TestImport::readsEveryFormat_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("joining"); // how the format hands the date over
    QTest::newRow("csv comma, BOM, quoted line break") << QStringLiteral("csv,") << QStringLiteral("15-03-2026");
    QTest::newRow("csv semicolon") << QStringLiteral("csv;") << QStringLiteral("15-03-2026");
    QTest::newRow("xlsx by openpyxl: shared strings, numbers, date serial")
        << QStringLiteral("xlsx") << QStringLiteral("46096");
    QTest::newRow("xls by xlwt") << QStringLiteral("xls") << QStringLiteral("2026-03-15");
}

void TestImport::readsEveryFormat() {
    QFETCH(QString, kind);
    QFETCH(QString, joining);
    QTemporaryDir dir;
    QString path;
    if (kind.startsWith(QLatin1String("csv"))) {
        const QByteArray sep = kind.endsWith(u';') ? ";" : ",";
        path = dir.filePath(QStringLiteral("register.csv"));
        writeFile(path, "\xEF\xBB\xBF" "Bed" + sep + "Name" + sep + "Mobile" + sep + "Joining Date" + sep + "Remarks\r\n" +
                            "101 A" + sep + "Asha Rao" + sep + "9876543210" + sep + "15-03-2026" + sep +
                            "\"Second floor\nnear the stairs; \"\"quiet\"\"\"\r\n");
    } else if (kind == QLatin1String("xlsx")) {
        path = dir.filePath(QStringLiteral("register.xlsx"));
        python(QStringLiteral("import sys, datetime, openpyxl\n"
                              "wb = openpyxl.Workbook(); ws = wb.active\n"
                              "ws.append(['Bed','Name','Mobile','Joining Date','Remarks'])\n"
                              "ws.append(['101 A','Asha Rao',9876543210,datetime.date(2026,3,15),"
                              "'Second floor\\nnear the stairs; \"quiet\"'])\n"
                              "wb.save(sys.argv[1])\n"),
               {path});
    } else {
        path = dir.filePath(QStringLiteral("register.xls"));
        python(QStringLiteral("import sys, datetime, xlwt\n"
                              "wb = xlwt.Workbook(); ws = wb.add_sheet('Register')\n"
                              "date = xlwt.easyxf(num_format_str='DD-MM-YYYY')\n"
                              "for c, v in enumerate(['Bed','Name','Mobile','Joining Date','Remarks']): ws.write(0, c, v)\n"
                              "ws.write(1, 0, '101 A'); ws.write(1, 1, 'Asha Rao'); ws.write(1, 2, 9876543210)\n"
                              "ws.write(1, 3, datetime.date(2026,3,15), date)\n"
                              "ws.write(1, 4, 'Second floor\\nnear the stairs; \"quiet\"')\n"
                              "wb.save(sys.argv[1])\n"),
               {path});
    }
    Result<Sheet> sheet = sheet::read(path);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
    QCOMPARE(sheet->rows.size(), 2);
    QCOMPARE(sheet->rows[0], kFirstRow);
    QCOMPARE(sheet->rows[1],
             (QStringList{QStringLiteral("101 A"), QStringLiteral("Asha Rao"), QStringLiteral("9876543210"), joining,
                          QStringLiteral("Second floor\nnear the stairs; \"quiet\"")}));
    if (kind == QLatin1String("xlsx"))
        QCOMPARE(sheet->serialDate(joining.toDouble()), QDate(2026, 3, 15));
}

QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
