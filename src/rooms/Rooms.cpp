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
QString yesNo(bool b) { return b ? QStringLiteral("Yes") : QStringLiteral("No"); }

int personCount(const QString& persons) {
    bool ok = false;
    const int n = persons.trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

Status insertBasics(Database& db, const RoomInput& r, int beds) {
    Statement st = db.prepare(QStringLiteral(
        "INSERT INTO RoomBasics (MasterRoomNo, RoomNo, RoomType, Rent, Advance, Facilities, Notes, ImageNo, "
        "ReservedforLadies, Negotiable) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));
    for (int i = 1; i <= beds; ++i) {
        st.reset();
        st.bindAll({r.room, BedKey::letterFor(i), r.type, r.rent, r.advance, r.facilities, r.notes, r.imageRef,
                    yesNo(r.ladies), yesNo(r.negotiable)});
        if (Status s = st.run(); !s)
            return s;
    }
    return {};
}

Status insertBed(Statement& st, const RoomInput& r, const QString& letter) {
    st.reset();
    st.bindAll({r.room, letter, r.type, r.rent, r.advance, yesNo(r.ladies)});
    return st.run();
}

const QString kInsertBed = QStringLiteral(
    "INSERT INTO RoomGraph (MasterRoomNo, RoomNo, RoomType, Rent, Advance, Reservedfor, Vacant, Status) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'Yes', 'Active')");
} // namespace

bool isRoomNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool number = false;
    const double v = t.toDouble(&number);
    return !(number && v == 0);
}

LookUpResult lookUp(Database& db, const QString& room) {
    LookUpResult result;
    // The room itself, letter case counting; failing that, whether another case of it exists.
    Statement st = db.prepare(QStringLiteral("SELECT * FROM RoomBasics WHERE MasterRoomNo = ?1 ORDER BY RoomNo, rowid"));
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
        result.room.grid.append({st.text(u"MasterRoomNo") + st.text(u"RoomNo"), st.text(u"RoomType"), st.text(u"Rent")});
    }
    if (result.kind == LookUp::New) {
        Result<QString> other =
            db.scalar(QStringLiteral("SELECT count(*) FROM RoomBasics WHERE MasterRoomNo = ?1 COLLATE NOCASE"), {room});
        if (other.ok() && other->toInt() > 0)
            result.kind = LookUp::OtherCase;
        return result;
    }
    result.room.beds = static_cast<int>(result.room.grid.size());
    result.room.fields.persons = QString::number(result.room.beds);
    return result;
}

QStringList roomTypes(Database& db) {
    QStringList types;
    Statement st = db.prepare(QStringLiteral("SELECT DISTINCT RoomType FROM RoomBasics ORDER BY RoomType"));
    while (st.next())
        types << st.text(0);
    return types;
}

Status saveNew(Database& db, const RoomInput& room) {
    const int beds = personCount(room.persons);
    if (beds > kMaxBeds)
        return Status::failure(kTooManyPersons);
    if (room.room.isEmpty())
        return Status::failure(QStringLiteral("The room number is required."));
    Transaction tx(db);
    if (!tx.ok())
        return Status::failure(tx.error());
    if (Status s = insertBasics(db, room, beds); !s)
        return s;
    Statement st = db.prepare(kInsertBed);
    for (int i = 1; i <= beds; ++i)
        if (Status s = insertBed(st, room, BedKey::letterFor(i)); !s)
            return s;
    return tx.commit();
}

Status saveUpdate(Database& db, const RoomInput& room) {
    const int beds = personCount(room.persons);
    if (beds > kMaxBeds)
        return Status::failure(kTooManyPersons);
    Transaction tx(db);
    if (!tx.ok())
        return Status::failure(tx.error());
    // Only this room's rows: a room whose number differs in letter case is another room.
    if (Status s = db.run(QStringLiteral("DELETE FROM RoomBasics WHERE MasterRoomNo = ?1"), {room.room}); !s)
        return s;
    if (Status s = insertBasics(db, room, beds); !s)
        return s;

    QStringList wanted;
    for (int i = 1; i <= beds; ++i)
        wanted << BedKey::letterFor(i);
    QStringList present;
    Statement rows = db.prepare(QStringLiteral("SELECT rowid, RoomNo FROM RoomGraph WHERE MasterRoomNo = ?1"));
    rows.bindAll({room.room});
    Statement keep = db.prepare(
        QStringLiteral("UPDATE RoomGraph SET RoomType = ?1, Rent = ?2, Advance = ?3 WHERE rowid = ?4"));
    Statement retire = db.prepare(QStringLiteral("UPDATE RoomGraph SET Status = 'Deactivate' WHERE rowid = ?1"));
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
        present << letter;
    }
    if (!rows.ok())
        return Status::failure(rows.error());
    Statement add = db.prepare(kInsertBed);
    for (const QString& letter : wanted)
        if (!present.contains(letter))
            if (Status s = insertBed(add, room, letter); !s)
                return s;
    return tx.commit();
}

std::optional<QString> proposedRent(const QString& advance, const QString& persons) {
    const int n = personCount(persons);
    if (n == 0)
        return std::nullopt;
    // The rent field takes whole rupees: the proposal is the whole-rupee share, for the operator to adjust.
    return Money::rupees(Money::fromText(advance).paise() / 100 / n).toText();
}

Result<QString> installPhoto(const QString& home, const QString& room, const QString& chosenFile) {
    const QFileInfo source(chosenFile);
    if (!source.isFile())
        return Error{QStringLiteral("The picture %1 cannot be read.").arg(chosenFile)};
    const QString name = installation::safeFileName(room) + installation::safeFileName(source.fileName().right(4));
    const QDir folder(QDir(home).filePath(QStringLiteral("RoomImage")));
    if (Status s = files::makePrivateFolder(folder.path()); !s)
        return Error{s.error()};
    if (Status s = installation::copyReplacing(chosenFile, folder.filePath(name)); !s)
        return Error{QStringLiteral("The photo could not be copied into %1.").arg(folder.path())};
    return QStringLiteral("\\RoomImage\\") + name;
}

QString photoPath(const QString& home, const QString& imageRef) {
    QString relative = imageRef;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != 2 || parts[0] != QLatin1String("RoomImage") || parts[1] == QLatin1String(".."))
        return {};
    return QDir(home).filePath(QStringLiteral("RoomImage/") + parts[1]);
}

} // namespace dorudi::rooms
