#pragma once

#include "core/Database.h"

#include <QString>
#include <QStringList>

// The rows `sql` gives, on either engine: columns joined by '|' (NULL as "<null>"), rows by ';';
// or the error. For before-and-after comparisons of stored rows.
inline QString rowsText(dorudi::Database& db, const QString& sql) {
    dorudi::Statement st = db.prepare(sql);
    QStringList rows;
    while (st.next()) {
        QStringList row;
        for (int c = 0; c < st.columnCount(); ++c)
            row << (st.utf8(c).data() ? st.text(c) : QStringLiteral("<null>"));
        rows << row.join(QLatin1Char('|'));
    }
    return st.ok() ? rows.join(QLatin1Char(';')) : QStringLiteral("error: ") + st.error();
}
