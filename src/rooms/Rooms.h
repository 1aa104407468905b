#pragma once

#include "core/FileStage.h"
#include "core/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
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
// Longest room type, as for the other text fields.
inline constexpr int kMaxTypeLength = 250;

// A room number that is empty or reads as the number 0 is not a room.
bool isRoomNumber(const QString& text);
// A new room's number must be a usable key: not blank, no blank at either end (a bed key
// is split by trimming), no line break.
Status checkRoomNumber(const QString& room);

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

// The RoomGraph row of a bed key, matched exactly: letter case counts and no blank is
// trimmed, so that a key names one bed even where room numbers differ only in case.
// Fails when no bed or more than one bed carries the key.
Result<std::int64_t> bedRow(Database& db, const QString& bedKey);

// The photo picked for a room: copied under a temporary name into RoomImage/ when it is
// picked, and moved to its stored name by the room's save. A room that is not saved
// leaves every stored photo as it was.
class PhotoStage {
public:
    explicit PhotoStage(const QString& home);
    Status stage(const QString& chosenFile);
    bool isStaged() const { return m_files.has(0); }
    void clear() { m_files.clear(); }
    FileStage& files() { return m_files; }
    // The last four characters of the picked file's name.
    const QString& tail() const { return m_tail; }

private:
    FileStage m_files;
    QString m_tail;
};

// The rows of a new room, inside the caller's transaction: its RoomBasics rows and one
// vacant bed per person. Refused as saveNew refuses.
Status writeNew(Database& db, const RoomInput& room);
// Brings an existing room up to `beds` beds inside the caller's transaction: the missing
// ones are added like the room's first bed, vacant; the beds it has are not touched.
Status addBeds(Database& db, const QString& room, int beds);

// Saves a new room: its RoomBasics rows and one vacant bed per person, in one transaction.
// A number that an existing room already has, in any mix of capital and small letters, is refused.
// A staged photo is stored as "\RoomImage\" + room number + its last four characters, made
// unique when another room's photo already has that name.
Status saveNew(Database& db, const RoomInput& room, PhotoStage* photo = nullptr);
// Saves an existing room: rewrites its RoomBasics rows and brings its beds in step,
// keeping their tenants and bookings. One transaction.
Status saveUpdate(Database& db, const RoomInput& room, PhotoStage* photo = nullptr);

// The rent the screen proposes: the advance shared by the persons, to the nearest rupee
// (a half to the even neighbour); nothing when there are none.
std::optional<QString> proposedRent(const QString& advance, const QString& persons);

// The file a stored reference names, inside the home folder.
QString photoPath(const QString& home, const QString& imageRef);

} // namespace rooms
} // namespace dorudi
