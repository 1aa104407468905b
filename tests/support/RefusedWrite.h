#pragma once

#include "core/Database.h"

#include <QString>

// Makes the writes `when` names ("BEFORE INSERT ON RoomGraph") fail with `message` while `condition`
// holds (an expression over NEW; empty: always), on whichever engine `db` runs: the file's trigger,
// or the server's trigger and its function. A disk that fills half-way through a save, on demand.
inline dorudi::Status refuseWrites(dorudi::Database& db, const QString& name, const QString& when,
                                   const QString& message, const QString& condition = {}) {
    if (!db.onServer())
        return db.execScript(QStringLiteral("CREATE TRIGGER %1 %2 %3 BEGIN SELECT RAISE(ABORT, '%4'); END")
                                 .arg(name, when,
                                      condition.isEmpty() ? QString() : QStringLiteral("WHEN ") + condition,
                                      message));
    return db.execScript(
        QStringLiteral("CREATE FUNCTION %1_refuses() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                       "IF %3 THEN RAISE EXCEPTION '%4'; END IF; "
                       "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $f$; "
                       "CREATE TRIGGER %1 %2 FOR EACH ROW EXECUTE FUNCTION %1_refuses();")
            .arg(name, when, condition.isEmpty() ? QStringLiteral("true") : condition, message));
}

// Takes away what refuseWrites made on `table`.
inline dorudi::Status allowWrites(dorudi::Database& db, const QString& name, const QString& table) {
    if (!db.onServer())
        return db.execScript(QStringLiteral("DROP TRIGGER %1").arg(name));
    return db.execScript(
        QStringLiteral("DROP TRIGGER %1 ON %2; DROP FUNCTION %1_refuses();").arg(name, table));
}
