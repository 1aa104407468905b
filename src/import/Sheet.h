#pragma once

#include "core/Result.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace dorudi {

// The first worksheet of a register as rows of cell texts. Numbers are written plainly
// ("9876543210", "4500.5"); a workbook's dates may stay serial numbers, which only the
// columns that hold dates know to read as such.
struct Sheet {
    QList<QStringList> rows; // rows[i] is the sheet's row i + 1; empty rows stay empty
    bool date1904 = false;   // the workbook counts its serial dates from 1904

    QString cell(int row, int column) const {
        return row < rows.size() && column < rows[row].size() ? rows[row][column] : QString();
    }
    // A serial day number of this workbook as a date; invalid outside the years 1900 to 9999.
    QDate serialDate(double serial) const;
};

namespace sheet {

// Reads by the file's ending: .csv and .txt as text (comma or semicolon, UTF-8 with or
// without a byte order mark), .xlsx as an Office Open workbook, .xls as a legacy one.
Result<Sheet> read(const QString& path);

Result<Sheet> readCsv(const QString& path);
Result<Sheet> readXlsx(const QString& path);
Result<Sheet> readXls(const QString& path);

// A number as a cell shows it in a register: whole numbers without a point or exponent.
QString numberText(double value);

} // namespace sheet
} // namespace dorudi
