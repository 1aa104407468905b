#pragma once

#include "core/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace dorudi {
class Database;

// One room as the room setup screen edits it. Money and counts stay the text typed.
struct RoomInput {
    QString room;
    QString type;
    QString persons; // number of beds
    QString advance;
    QString rent;
    QString facilities;
    QString notes;
    bool ladies = false;
    bool negotiable = false;
    QString imageRef; // "\RoomImage\<room><ext>", or empty
};

struct BedRow {
    QString bedKey;
    QString type;
    QString rent;
};

namespace rooms {

inline constexpr int kMaxBeds = 25;
inline const QString kTooManyPersons = QStringLiteral("Sorry Max person in one Room is allowed only 25");
// Characters a room number may hold.
inline const QString kRoomNumberChars =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz1234567890 |/()[]");

// A room number that is empty or reads as the number 0 is not a room.
bool isRoomNumber(const QString& text);

struct Existing {
    RoomInput fields; // from the room's first bed
    int beds = 0;
    QList<BedRow> grid;
};
enum class LookUp { New, Existing, OtherCase };
struct LookUpResult {
    LookUp kind = LookUp::New;
    Existing room;
};
// An existing room is one whose number matches exactly, letter case counting.
LookUpResult lookUp(Database& db, const QString& room);

QStringList roomTypes(Database& db);

// Saves a new room: its RoomBasics rows and one vacant bed per person, in one transaction.
Status saveNew(Database& db, const RoomInput& room);
// Saves an existing room: rewrites its RoomBasics rows and brings its beds in step,
// keeping their tenants and bookings. One transaction.
Status saveUpdate(Database& db, const RoomInput& room);

// The rent the screen proposes: the advance shared by the persons, in whole rupees; nothing when there are none.
std::optional<QString> proposedRent(const QString& advance, const QString& persons);

// Copies the chosen photo into RoomImage/ as the room number (made safe for a file
// name) with the last four characters of the picked name; returns the reference
// to store, "\RoomImage\" + that name.
Result<QString> installPhoto(const QString& home, const QString& room, const QString& chosenFile);
// The file a stored reference names, inside the home folder.
QString photoPath(const QString& home, const QString& imageRef);

} // namespace rooms
} // namespace dorudi
