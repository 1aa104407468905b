#pragma once

#include "core/Database.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace dorudi {
class Database;

// One RoomGraph row as the notice and booking screens read it.
struct BedRecord {
    qint64 rowId = 0;
    QString bedKey;
    QString name, mobile;
    bool occupied = false;        // Vacant is "No"
    QDate intimatedOn, leavingOn; // invalid when not recorded
};

namespace beds {

// Said when a save finds no bed chosen in the list.
inline const QString kNoneChosen = QStringLiteral("Please choose the Room No first.");

enum class Which { All, Occupied };
// AsText: sorted as text (101 before 11 before 2), letter case ignored.
// ByRoom: in MasterRoomNo, RoomNo order.
enum class Order { AsText, ByRoom };
QStringList keys(Database& db, Which which, Order order = Order::AsText);
// The bed's row, found by its key ignoring letter case; nothing when there is none.
std::optional<BedRecord> find(Database& db, const QString& bedKey);

// The admission form of a bed's tenant, found by name and mobile, reading `columns`:
// the open form on this bed first, else the last in bed-key order. A tenant who once
// stayed on another bed has a closed form there too, with what was true then.
Statement tenantForm(Database& db, const QString& columns, const QString& name, const QString& mobile,
                     const QString& bedKey);

} // namespace beds
} // namespace dorudi
