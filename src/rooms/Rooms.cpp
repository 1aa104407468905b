/*
 * Keeps rooms in two tables, each with one row per bed: RoomBasics carries the room's description
 * and RoomGraph carries vacancy and status. saveNew and saveUpdate check the input and open a
 * Transaction. takePhoto then names any staged photo, the rows are written, and commit either
 * commits plainly or has the PhotoStage's FileStage place the photo as it commits. A photo must be
 * staged before the save that stores it; its copy sits in slot 0, the key takePhoto puts into the
 * name map.
 */
#include "rooms/Rooms.h"

#include "core/BedKey.h"
#include "core/Database.h"
#include "core/Files.h"
#include "core/Installation.h"
#include "core/Money.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dorudi::rooms {

namespace {
// Flags are stored as the text Yes or No; lookUp reads them back by comparing with Yes.
QString yesNo(bool b) { return b ? QStringLiteral("Yes") : QStringLiteral("No"); }

// The typed count, trimmed, whole and positive, else 0: " 3 " gives 3, while "2.5", "-1" and ""
// give 0, and 0 beds means no bed rows.
int personCount(const QString& persons) {
    bool ok = false;
    const int n = persons.trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

const QString kInsertBasics = QStringLiteral(
    "INSERT INTO RoomBasics (MasterRoomNo, RoomNo, RoomType, Rent, Advance, Facilities, Notes, ImageNo, "
    "ReservedforLadies, Negotiable) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");

// One RoomBasics row per bed, lettered by BedKey::letterFor(1..beds), through one statement reset
// before each bind. The first failing row ends the loop; rows already written are left to the
// caller's transaction.
Status insertBasics(Database& db, const RoomInput& r, int beds) {
    Statement st = db.prepare(kInsertBasics);
    for (int i = 1; i <= beds; ++i) {
        st.reset();
        st.bindAll({r.room, BedKey::letterFor(i), r.type, r.rent, r.advance, r.facilities, r.notes,
                    r.imageRef, yesNo(r.ladies), yesNo(r.negotiable)});
        if (Status s = st.run(); !s)
            return s;
    }
    return {};
}

// The caller prepares kInsertBed once and passes it for each bed; Vacant and Status are fixed in
// the SQL, so six values are bound.
Status insertBed(Statement& st, const RoomInput& r, const QString& letter) {
    st.reset();
    st.bindAll({r.room, letter, r.type, r.rent, r.advance, yesNo(r.ladies)});
    return st.run();
}

const QString kInsertBed = QStringLiteral(
    "INSERT INTO RoomGraph (MasterRoomNo, RoomNo, RoomType, Rent, Advance, Reservedfor, Vacant, Status) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'Yes', 'Active')");

QString photoReference(const QString& name) { return QStringLiteral("\\RoomImage\\") + name; }

// Gives a staged photo its stored name: the room number and the picked file's last four
// characters, unless another room's photo has that name or a file of that name that is not
// this room's own photo lies in the folder. Runs inside the save's transaction.
Result<QString> choosePhotoName(Database& db, const QString& room, PhotoStage& photo) {
    // Each RoomBasics row whose ImageNo names the candidate, ignoring case, yields 1 when it is
    // this room's and 0 when another room's.
    Statement users = db.prepare(
        QStringLiteral("SELECT MasterRoomNo = ?2 FROM RoomBasics WHERE ImageNo = ?1 COLLATE NOCASE"));
    QString failure;
    // Another room's use makes a name taken at once. A name used only by this room stays free even
    // if its file exists, so the room keeps its own name. A name no room uses is taken when a file
    // or link of that name is in the folder. A read failure is kept in failure and the name
    // reported free.
    auto taken = [&](const QString& name) {
        users.reset();
        users.bindAll({photoReference(name), room});
        bool own = false;
        while (users.next()) {
            if (users.integer(0) == 0)
                return true;
            own = true;
        }
        if (!users.ok()) {
            failure = users.error();
            return false;
        }
        const QFileInfo file(QDir(photo.files().folder()).filePath(name));
        return !own && (file.exists() || file.isSymLink());
    };
    const QString name = firstFreeFileName(room, photo.tail(), taken);
    // A read failure in any test outweighs the name that came back.
    if (!failure.isEmpty())
        return Error{failure};
    return name;
}

// A type within kMaxTypeLength passes. A longer one passes only on update and only if equal to the
// type on the room's first RoomBasics row; a failed read refuses it. A stored 260-character type
// saved unchanged passes; with one character edited it is refused.
Status checkType(Database& db, const RoomInput& r, bool update) {
    if (r.type.size() <= kMaxTypeLength)
        return {};
    // A longer type stored before the limit existed may be kept as it is.
    if (update) {
        Result<QString> stored = db.scalar(
            QStringLiteral(
                "SELECT RoomType FROM RoomBasics WHERE MasterRoomNo = ?1 ORDER BY RoomNo, rowid LIMIT 1"),
            {r.room});
        if (stored.ok() && *stored == r.type)
            return {};
    }
    return Status::failure(
        QStringLiteral("The room type may be at most %1 characters long.").arg(kMaxTypeLength));
}

// Names the staged photo, if any, and fills the room's photo reference.
Status takePhoto(Database& db, RoomInput& r, PhotoStage* photo, QMap<int, QString>& names) {
    // Without a staged photo the room keeps its incoming reference and the map stays empty, so
    // commit does a plain commit.
    if (!photo || !photo->isStaged())
        return {};
    Result<QString> name = choosePhotoName(db, r.room, *photo);
    if (!name)
        return name.status();
    r.imageRef = photoReference(*name);
    // Key 0 is the slot PhotoStage::stage reserves, so placement moves that staged file to this
    // name.
    names.insert(0, *name);
    return {};
}

Status commit(Transaction& tx, PhotoStage* photo, const QMap<int, QString>& names) {
    return names.isEmpty() ? tx.commit() : photo->files().placeAndCommit(names, tx);
}
} // namespace

PhotoStage::PhotoStage(const QString& home) : m_files(QDir(home).filePath(QStringLiteral("RoomImage"))) {}

// The source must open as a plain file before a slot is reserved, so a refused picture reserves
// nothing. The copy goes in 1 MiB chunks; any failure drops slot 0 and leaves m_tail as it was.
Status PhotoStage::stage(const QString& chosenFile) {
    const QFileInfo source(chosenFile);
    QFile in(chosenFile);
    // Only a plain file: reading a pipe or a device would never end.
    if (!source.isFile() || !in.open(QIODevice::ReadOnly))
        return Status::failure(QStringLiteral("The picture %1 cannot be read.").arg(chosenFile));
    Result<QString> staged = m_files.reserve(0);
    if (!staged)
        return staged.status();
    QFile out(*staged);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // An empty read passes only without a read error, and each write must take the whole
        // chunk.
        ok = (!chunk.isEmpty() || in.error() == QFile::NoError) && out.write(chunk) == chunk.size();
    }
    out.close();
    if (!ok || out.error() != QFile::NoError) {
        m_files.drop(0);
        return Status::failure(
            QStringLiteral("The photo could not be copied into %1.").arg(m_files.folder()));
    }
    // Kept for naming at save time: "a.jpeg" gives "jpeg", "a.png" gives ".png".
    m_tail = source.fileName().right(4);
    return {};
}

// The checks run in this order, so a number ending in a newline is refused for its line break, not
// as ending in a blank.
Status checkRoomNumber(const QString& room) {
    if (room.trimmed().isEmpty())
        return Status::failure(QStringLiteral("Please provide Room No: a room number cannot be blank."));
    for (QChar c : room)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return Status::failure(QStringLiteral("A room number cannot hold a line break."));
    if (room != room.trimmed())
        return Status::failure(
            QStringLiteral("Room No \"%1\" begins or ends with a blank. Please type it without that blank.")
                .arg(room));
    return {};
}

// Text that parses as a number equal to zero is not a room: "0", "00" and "0.0" are refused; "A1"
// does not parse and "1" is nonzero, so both are rooms.
bool isRoomNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool number = false;
    const double v = t.toDouble(&number);
    return !(number && v == 0);
}

// The first matching row fills the fields; every row adds a grid line whose bed key is the room
// number followed by that row's RoomNo. The bed count is the row count, also written into persons.
// With no exact row, a case-blind count decides between OtherCase and New; a failed count leaves
// New.
LookUpResult lookUp(Database& db, const QString& room) {
    LookUpResult result;
    // The room itself, letter case counting; failing that, whether another case of it exists.
    Statement st =
        db.prepare(QStringLiteral("SELECT * FROM RoomBasics WHERE MasterRoomNo = ?1 ORDER BY RoomNo, rowid"));
    st.bindAll({room});
    while (st.next()) {
        if (result.kind == LookUp::New) {
            result.kind = LookUp::Existing;
            RoomInput& f = result.room.fields;
            f.room = st.text(u"MasterRoomNo");
            f.type = st.text(u"RoomType");
            f.rent = st.text(u"Rent");
            f.advance = st.text(u"Advance");
            f.facilities = st.text(u"Facilities");
            f.notes = st.text(u"Notes");
            f.imageRef = st.text(u"ImageNo");
            f.ladies = st.text(u"ReservedforLadies") == QLatin1String("Yes");
            f.negotiable = st.text(u"Negotiable") == QLatin1String("Yes");
        }
        result.room.grid.append(
            {st.text(u"MasterRoomNo") + st.text(u"RoomNo"), st.text(u"RoomType"), st.text(u"Rent")});
    }
    if (result.kind == LookUp::New) {
        Result<QString> other = db.scalar(
            QStringLiteral("SELECT count(*) FROM RoomBasics WHERE MasterRoomNo = ?1 COLLATE NOCASE"), {room});
        if (other.ok() && other->toInt() > 0)
            result.kind = LookUp::OtherCase;
        return result;
    }
    result.room.beds = static_cast<int>(result.room.grid.size());
    result.room.fields.persons = QString::number(result.room.beds);
    return result;
}

// The last two characters are taken as the bed letter and the rest as the room, so a key under
// three characters has no room and is refused.
Result<std::int64_t> bedRow(Database& db, const QString& bedKey) {
    if (bedKey.size() < 3)
        return Error{QStringLiteral("There is no bed %1.").arg(bedKey)};
    const QString room = bedKey.left(bedKey.size() - 2), letter = bedKey.right(2);
    // The case-blind comparison walks the index; the plain one keeps only the exact key.
    Statement st = db.prepare(
        QStringLiteral("SELECT rowid FROM RoomGraph WHERE MasterRoomNo = ?1 COLLATE NOCASE AND "
                       "RoomNo = ?2 COLLATE NOCASE AND MasterRoomNo = ?1 AND RoomNo = ?2 LIMIT 2"));
    st.bindAll({room, letter});
    if (!st.next())
        return st.ok() ? Result<std::int64_t>(Error{QStringLiteral("There is no bed %1.").arg(bedKey)})
                       : Result<std::int64_t>(Error{st.error()});
    const std::int64_t row = st.integer(0);
    // LIMIT 2 lets a second exact match show here, so a key on two rows is refused rather than one
    // being picked.
    if (st.next())
        return Error{
            QStringLiteral("The bed %1 is listed twice in the room list, so it cannot be told which one "
                           "is meant. Please check the room in Room Details.")
                .arg(bedKey)};
    return row;
}

QStringList roomTypes(Database& db) {
    QStringList types;
    Statement st = db.prepare(QStringLiteral("SELECT DISTINCT RoomType FROM RoomBasics ORDER BY RoomType"));
    while (st.next())
        types << st.text(0);
    return types;
}

// Repeats saveNew's input checks because it can be called alone inside another transaction.
// Persons that give 0 beds pass and write no rows. The clash test reads both tables, so a number
// left only in RoomGraph still blocks a new room.
Status writeNew(Database& db, const RoomInput& room) {
    const int beds = personCount(room.persons);
    if (beds > kMaxBeds)
        return Status::failure(kTooManyPersons);
    if (room.room.isEmpty())
        return Status::failure(QStringLiteral("The room number is required."));
    if (Status s = checkRoomNumber(room.room); !s)
        return s;
    if (Status s = checkType(db, room, false); !s)
        return s;
    // Bed keys are compared ignoring case in many places: two rooms whose numbers differ
    // only in case would share their dues, receipts and schedules.
    Statement same = db.prepare(
        QStringLiteral("SELECT MasterRoomNo FROM RoomBasics WHERE MasterRoomNo = ?1 COLLATE NOCASE "
                       "UNION ALL SELECT MasterRoomNo FROM RoomGraph WHERE MasterRoomNo = ?1 "
                       "COLLATE NOCASE LIMIT 1"));
    same.bindAll({room.room});
    // The stored spelling picks the message: identical text is a plain duplicate, a different case
    // gets the longer explanation naming both.
    if (same.next()) {
        const QString existing = same.text(0);
        return Status::failure(
            existing == room.room
                ? QStringLiteral("Room %1 already exists.").arg(room.room)
                : QStringLiteral("Room %1 already exists. A room number that differs from it only in "
                                 "capital and small letters would be taken for it: please choose "
                                 "another number than %2.")
                      .arg(existing, room.room));
    }
    // next() returning false may also mean a failed read, so the state is checked before writing.
    if (!same.ok())
        return Status::failure(same.error());
    if (Status s = insertBasics(db, room, beds); !s)
        return s;
    Statement st = db.prepare(kInsertBed);
    for (int i = 1; i <= beds; ++i)
        if (Status s = insertBed(st, room, BedKey::letterFor(i)); !s)
            return s;
    return {};
}

// Works on a copy of the input because takePhoto fills its photo reference; every refusal after
// the transaction opens returns before commit is reached.
Status saveNew(Database& db, const RoomInput& input, PhotoStage* photo) {
    // Refusals that need no database come before the photo is named.
    if (personCount(input.persons) > kMaxBeds)
        return Status::failure(kTooManyPersons);
    if (input.room.isEmpty())
        return Status::failure(QStringLiteral("The room number is required."));
    if (Status s = checkRoomNumber(input.room); !s)
        return s;
    RoomInput room = input;
    Transaction tx(db);
    if (!tx.ok())
        return Status::failure(tx.error());
    QMap<int, QString> photoNames;
    if (Status s = takePhoto(db, room, photo, photoNames); !s)
        return s;
    if (Status s = writeNew(db, room); !s)
        return s;
    return commit(tx, photo, photoNames);
}

// Unlike saveNew it does not check the room number. RoomBasics rows are deleted and rewritten, but
// RoomGraph rows are updated in place rather than deleted: a room going from 4 beds to 2 has its
// first two bed rows given the new type, rent and advance and the other two set to Deactivate;
// going from 2 to 3 updates two and inserts one.
Status saveUpdate(Database& db, const RoomInput& input, PhotoStage* photo) {
    const int beds = personCount(input.persons);
    if (beds > kMaxBeds)
        return Status::failure(kTooManyPersons);
    if (Status s = checkType(db, input, true); !s)
        return s;
    RoomInput room = input;
    Transaction tx(db);
    if (!tx.ok())
        return Status::failure(tx.error());
    QMap<int, QString> photoNames;
    if (Status s = takePhoto(db, room, photo, photoNames); !s)
        return s;
    // Only this room's rows: a room whose number differs in letter case is another room.
    if (Status s = db.run(QStringLiteral("DELETE FROM RoomBasics WHERE MasterRoomNo = ?1"), {room.room}); !s)
        return s;
    if (Status s = insertBasics(db, room, beds); !s)
        return s;

    QStringList wanted;
    for (int i = 1; i <= beds; ++i)
        wanted << BedKey::letterFor(i);
    QStringList present;
    Statement rows =
        db.prepare(QStringLiteral("SELECT rowid, RoomNo FROM RoomGraph WHERE MasterRoomNo = ?1"));
    rows.bindAll({room.room});
    Statement keep = db.prepare(
        QStringLiteral("UPDATE RoomGraph SET RoomType = ?1, Rent = ?2, Advance = ?3 WHERE rowid = ?4"));
    Statement retire =
        db.prepare(QStringLiteral("UPDATE RoomGraph SET Status = 'Deactivate' WHERE rowid = ?1"));
    // Each bed row is updated when its letter is wanted, else retired; one pointer lets a single
    // run and error check serve both.
    while (rows.next()) {
        const std::int64_t id = rows.integer(u"rowid");
        const QString letter = rows.text(u"RoomNo");
        Statement* change = &retire;
        if (wanted.contains(letter)) {
            keep.reset();
            keep.bindAll({room.type, room.rent, room.advance, id});
            change = &keep;
        } else {
            retire.reset();
            retire.bindAll({id});
        }
        if (Status s = change->run(); !s)
            return s;
        // Letters already present, kept or retired, so the loop below inserts only wanted letters
        // with no row yet.
        present << letter;
    }
    if (!rows.ok())
        return Status::failure(rows.error());
    Statement add = db.prepare(kInsertBed);
    for (const QString& letter : wanted)
        if (!present.contains(letter))
            if (Status s = insertBed(add, room, letter); !s)
                return s;
    return commit(tx, photo, photoNames);
}

// Only grows a room: beds from the current count plus one up to beds are added, so a beds not
// above the count writes nothing. Each new bed copies the first bed's fields; a 2-bed room brought
// to 4 gets rows for beds 3 and 4 in both tables.
Status addBeds(Database& db, const QString& roomNo, int beds) {
    if (beds > kMaxBeds)
        return Status::failure(kTooManyPersons);
    LookUpResult found = lookUp(db, roomNo);
    if (found.kind != LookUp::Existing)
        return Status::failure(QStringLiteral("There is no room %1.").arg(roomNo));
    const RoomInput& room = found.room.fields;
    Statement basics = db.prepare(kInsertBasics);
    Statement bed = db.prepare(kInsertBed);
    for (int i = found.room.beds + 1; i <= beds; ++i) {
        basics.reset();
        basics.bindAll({room.room, BedKey::letterFor(i), room.type, room.rent, room.advance, room.facilities,
                        room.notes, room.imageRef, yesNo(room.ladies), yesNo(room.negotiable)});
        if (Status s = basics.run(); !s)
            return s;
        // A bed row left behind by an earlier, larger room comes back into use.
        if (Status s =
                db.run(QStringLiteral("DELETE FROM RoomGraph WHERE MasterRoomNo = ?1 AND RoomNo = ?2 AND "
                                      "Status = 'Deactivate' AND Vacant = 'Yes'"),
                       {room.room, BedKey::letterFor(i)});
            !s)
            return s;
        if (Status s = insertBed(bed, room, BedKey::letterFor(i)); !s)
            return s;
    }
    return {};
}

// Works in whole paise with integer division: 107000 paise over 4 persons gives 267 with remainder
// 200, exactly half, and 267 is odd, so 268; 105000 over 4 gives 262 with the same half, kept
// since 262 is even. Persons that are not a positive whole number give nothing.
std::optional<QString> proposedRent(const QString& advance, const QString& persons) {
    const int n = personCount(persons);
    if (n == 0)
        return std::nullopt;
    // The rent field takes whole rupees: the share to the nearest rupee, a half going to
    // the even neighbour, as amounts are rounded elsewhere.
    const std::int64_t paise = Money::fromText(advance).paise();
    const std::int64_t per = 100LL * n;
    std::int64_t rupees = paise / per;
    const std::int64_t left = paise % per;
    if (2 * left > per || (2 * left == per && rupees % 2 != 0))
        ++rupees;
    return Money::rupees(rupees).toText();
}

// Backslashes become slashes, empty parts are dropped, and exactly two parts are required, the
// first RoomImage and the second not "..". \RoomImage\101.jpg gives home/RoomImage/101.jpg; a
// deeper or other folder gives an empty path.
QString photoPath(const QString& home, const QString& imageRef) {
    QString relative = imageRef;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != 2 || parts[0] != QLatin1String("RoomImage") || parts[1] == QLatin1String(".."))
        return {};
    return QDir(home).filePath(QStringLiteral("RoomImage/") + parts[1]);
}

} // namespace dorudi::rooms
