/*
 * Calls the rooms functions directly against a fresh house database in each test, covering new
 * rooms, updates, lookups, bed rows, room photos, room-number and room-type checks, and rent
 * proposals. Each test opens its own TempHome, so the tables start empty and staged photos land in
 * that home's RoomImage folder. Bed letters are stored in RoomNo with a leading blank and joined
 * to the master number to form bed keys such as "101 B". Several tests write rows straight with
 * SQL to set up states that the save functions themselves would refuse.
 */
#include "rooms/Rooms.h"
#include "support/RefusedWrite.h"
#include "support/TempHome.h"

#include <QtTest>

#include <sys/stat.h>

using namespace dorudi;

namespace {
// A room of the given number and persons: 3 Sharing, an advance of 9000, reserved for ladies, and
// with negotiable left at its default, which the save stores as "No".
RoomInput room(const QString& number, const QString& persons, const QString& rent = QStringLiteral("4500")) {
    RoomInput r;
    r.room = number;
    r.type = QStringLiteral("3 Sharing");
    r.persons = persons;
    r.advance = QStringLiteral("9000");
    r.rent = rent;
    r.facilities = QStringLiteral("Fan, cot");
    r.ladies = true;
    return r;
}
// Truncates any earlier content, so a file staged again holds only the new bytes.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}
// Returns an empty array when the file cannot be opened, so a missing photo compares unequal to
// any written content.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// The first column of each row as text, in the query's own order.
QStringList column(Database& db, const QString& sql) {
    QStringList out;
    Statement st = db.prepare(sql);
    while (st.next())
        out << st.text(0);
    return out;
}
} // namespace

class TestRooms : public QObject {
    Q_OBJECT
private slots:
    void newRoomMakesOneBedPerPerson_data();
    void newRoomMakesOneBedPerPerson();
    void twentySixPersonsAreRefused();
    void updateKeepsTenantsAndPhoto();
    void updateRetiresBedsBeyondTheCount();
    void lettersCaseMakesAnotherRoom();
    void aFailedSaveStoresNothing();
    void photoNamesStayInTheirFolder_data();
    void photoNamesStayInTheirFolder();
    void photosWaitForTheSave();
    void collidingPhotoNamesStayApart();
    void roomNumbersMustBeUsableKeys_data();
    void roomNumbersMustBeUsableKeys();
    void roomTypeHasTheTextLimit();
    void rentProposalAndRoomNumbers();
};

void TestRooms::newRoomMakesOneBedPerPerson_data() {
    QTest::addColumn<QString>("persons");
    QTest::addColumn<QStringList>("letters");
    // 3 persons give beds A, B and C, each stored with a leading blank.
    QTest::newRow("3") << "3"
                       << QStringList{QStringLiteral(" A"), QStringLiteral(" B"), QStringLiteral(" C")};
    QStringList all;
    // i from 1 to 25 gives the letters 'A' to 'Y'.
    for (int i = 1; i <= 25; ++i)
        all << QStringLiteral(" ") + QChar(u'A' + i - 1);
    QTest::newRow("25") << "25" << all;
    // An empty persons field still saves successfully, but with no beds.
    QTest::newRow("none") << "" << QStringList();
}

void TestRooms::newRoomMakesOneBedPerPerson() {
    QFETCH(QString, persons);
    QFETCH(QStringList, letters);
    TempHome h;
    auto db = h.open();
    QVERIFY(rooms::saveNew(*db, room(QStringLiteral("101"), persons)));
    QCOMPARE(column(*db, QStringLiteral("SELECT RoomNo FROM RoomBasics ORDER BY RoomNo")), letters);
    QCOMPARE(column(*db, QStringLiteral("SELECT RoomNo FROM RoomGraph ORDER BY RoomNo")), letters);
    if (!letters.isEmpty()) {
        // The 25th bed letter is Y, not Z.
        QCOMPARE(letters.last(),
                 persons == QLatin1String("25") ? QStringLiteral(" Y") : QStringLiteral(" C"));
        // Every new bed is vacant, active, reserved and at the room's rent, here 4500.
        QCOMPARE(column(*db, QStringLiteral(
                                 "SELECT DISTINCT Vacant || Status || Reservedfor || Rent FROM RoomGraph")),
                 QStringList{QStringLiteral("YesActiveYes4500")});
        QCOMPARE(
            column(*db, QStringLiteral("SELECT DISTINCT ReservedforLadies || Negotiable FROM RoomBasics")),
            QStringList{QStringLiteral("YesNo")});
    }
}

void TestRooms::twentySixPersonsAreRefused() {
    TempHome h;
    auto db = h.open();
    // 26 persons are refused before anything is written, so both tables stay empty.
    const Status s = rooms::saveNew(*db, room(QStringLiteral("101"), QStringLiteral("26")));
    QVERIFY(!s.ok());
    QCOMPARE(s.error(), QStringLiteral("Sorry Max person in one Room is allowed only 25"));
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM RoomGraph"))->toInt(), 0);
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM RoomBasics"))->toInt(), 0);
}

void TestRooms::updateKeepsTenantsAndPhoto() {
    TempHome h;
    auto db = h.open();
    RoomInput r = room(QStringLiteral("101"), QStringLiteral("3"));
    // The image reference is set by hand, without staging a photo, and must survive the update
    // unchanged.
    r.imageRef = QStringLiteral("\\RoomImage\\101.png");
    QVERIFY(rooms::saveNew(*db, r));
    // Bed B is made occupied so the test can check that the update keeps its tenant.
    QVERIFY(db->run(
        QStringLiteral("UPDATE RoomGraph SET StudentName = 'Asha', Mobile = '9876543210', Vacant = 'No', "
                       "PreBooked = 'No' WHERE RoomNo = ' B'")));
    auto found = rooms::lookUp(*db, QStringLiteral("101"));
    QCOMPARE(found.kind, rooms::LookUp::Existing);
    QCOMPARE(found.room.beds, 3);
    // grid[1] is the second bed.
    QCOMPARE(found.room.grid[1].bedKey, QStringLiteral("101 B"));
    RoomInput edit = found.room.fields;
    QCOMPARE(edit.imageRef, QStringLiteral("\\RoomImage\\101.png"));
    QCOMPARE(edit.persons, QStringLiteral("3"));
    edit.rent = QStringLiteral("5000");
    // The rent change reaches both RoomBasics and every bed in RoomGraph.
    QVERIFY(rooms::saveUpdate(*db, edit));
    QCOMPARE(column(*db, QStringLiteral("SELECT DISTINCT Rent FROM RoomBasics")),
             QStringList{QStringLiteral("5000")});
    QCOMPARE(column(*db, QStringLiteral("SELECT DISTINCT Rent FROM RoomGraph")),
             QStringList{QStringLiteral("5000")});
    QCOMPARE(column(*db, QStringLiteral("SELECT StudentName || Vacant FROM RoomGraph WHERE RoomNo = ' B'")),
             QStringList{QStringLiteral("AshaNo")});
    QCOMPARE(column(*db, QStringLiteral("SELECT DISTINCT ImageNo FROM RoomBasics")),
             QStringList{QStringLiteral("\\RoomImage\\101.png")});
    // With the person count unchanged, no bed is added or removed.
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM RoomGraph"))->toInt(), 3);
}

void TestRooms::updateRetiresBedsBeyondTheCount() {
    TempHome h;
    auto db = h.open();
    QVERIFY(rooms::saveNew(*db, room(QStringLiteral("7"), QStringLiteral("2"))));
    // A stray bed D lies beyond the count of 2, and bed B is deleted.
    QVERIFY(db->run(QStringLiteral(
        "INSERT INTO RoomGraph (MasterRoomNo, RoomNo, Vacant, Status) VALUES ('7', ' D', 'Yes', 'Active')")));
    QVERIFY(db->run(QStringLiteral("DELETE FROM RoomGraph WHERE RoomNo = ' B'")));
    RoomInput edit = rooms::lookUp(*db, QStringLiteral("7")).room.fields;
    // Updating with 2 persons recreates the missing B and marks D "Deactivate" instead of deleting
    // it.
    QVERIFY(rooms::saveUpdate(*db, edit));
    QCOMPARE(column(*db, QStringLiteral("SELECT RoomNo || Status FROM RoomGraph ORDER BY RoomNo")),
             (QStringList{QStringLiteral(" AActive"), QStringLiteral(" BActive"),
                          QStringLiteral(" DDeactivate")}));
}

void TestRooms::lettersCaseMakesAnotherRoom() {
    TempHome h;
    auto db = h.open();
    QVERIFY(rooms::saveNew(*db, room(QStringLiteral("A1"), QStringLiteral("2"))));
    // lookUp tells a number that matches a stored one except for letter case (OtherCase) from one
    // that is entirely new.
    QCOMPARE(rooms::lookUp(*db, QStringLiteral("a1")).kind, rooms::LookUp::OtherCase);
    QCOMPARE(rooms::lookUp(*db, QStringLiteral("B1")).kind, rooms::LookUp::New);
    // A new room may not differ from an existing one only in letter case, nor repeat it.
    Status refused =
        rooms::saveNew(*db, room(QStringLiteral("a1"), QStringLiteral("1"), QStringLiteral("3000")));
    QVERIFY(!refused.ok());
    QVERIFY2(refused.error().startsWith(QLatin1String("Room A1 already exists.")),
             qPrintable(refused.error()));
    QVERIFY(refused.error().contains(QLatin1String("than a1")));
    // An exact repeat gets the short message on its own.
    refused = rooms::saveNew(*db, room(QStringLiteral("A1"), QStringLiteral("1")));
    QCOMPARE(refused.error(), QStringLiteral("Room A1 already exists."));
    // Only A1's 2 beds are stored; neither refused save wrote anything.
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM RoomGraph"))->toInt(), 2);

    // A house that already holds both: updating one leaves the other exactly as it was.
    QVERIFY(db->run(QStringLiteral("INSERT INTO RoomBasics (MasterRoomNo, RoomNo, RoomType, Rent, Advance) "
                                   "VALUES ('a1', ' A', '3 Sharing', '3000', '9000')")));
    QVERIFY(db->run(QStringLiteral(
        "INSERT INTO RoomGraph (MasterRoomNo, RoomNo, RoomType, Rent, Advance, Vacant, Status) "
        "VALUES ('a1', ' A', '3 Sharing', '3000', '9000', 'Yes', 'Active')")));
    RoomInput edit = rooms::lookUp(*db, QStringLiteral("a1")).room.fields;
    edit.rent = QStringLiteral("3500");
    // Rows are matched on the exact master number, so the update of a1 changes its rent to 3500
    // and leaves A1's rows at 4500.
    QVERIFY(rooms::saveUpdate(*db, edit));
    QCOMPARE(
        column(*db,
               QStringLiteral(
                   "SELECT MasterRoomNo || RoomNo || Rent FROM RoomBasics ORDER BY MasterRoomNo, RoomNo")),
        (QStringList{QStringLiteral("A1 A4500"), QStringLiteral("A1 B4500"), QStringLiteral("a1 A3500")}));
    QCOMPARE(
        column(*db,
               QStringLiteral(
                   "SELECT MasterRoomNo || RoomNo || Rent FROM RoomGraph ORDER BY MasterRoomNo, RoomNo")),
        (QStringList{QStringLiteral("A1 A4500"), QStringLiteral("A1 B4500"), QStringLiteral("a1 A3500")}));
    QCOMPARE(column(*db, QStringLiteral("SELECT DISTINCT Status FROM RoomGraph")),
             QStringList{QStringLiteral("Active")});

    // Each bed key names its own bed, and only that one.
    auto rowOf = [&](const char* room, const char* bed) {
        return db
            ->scalar(QStringLiteral("SELECT rowid FROM RoomGraph WHERE MasterRoomNo = ?1 AND RoomNo = ?2"),
                     {QString::fromLatin1(room), QString::fromLatin1(bed)})
            ->toLongLong();
    };
    QCOMPARE(*rooms::bedRow(*db, QStringLiteral("A1 A")), rowOf("A1", " A"));
    QCOMPARE(*rooms::bedRow(*db, QStringLiteral("a1 A")), rowOf("a1", " A"));
    QCOMPARE(rooms::bedRow(*db, QStringLiteral("a1 B")).error(), QStringLiteral("There is no bed a1 B."));
    // Bed-letter case and a leading blank both matter: "A1 a" and " A1 A" name no bed.
    QVERIFY(!rooms::bedRow(*db, QStringLiteral("A1 a")).ok());
    QVERIFY(!rooms::bedRow(*db, QStringLiteral(" A1 A")).ok());
    // A second ' B' row for A1 makes the key ambiguous, and bedRow refuses it instead of picking
    // one.
    QVERIFY(db->run(
        QStringLiteral("INSERT INTO RoomGraph (MasterRoomNo, RoomNo, Vacant) VALUES ('A1', ' B', 'Yes')")));
    QVERIFY(rooms::bedRow(*db, QStringLiteral("A1 B")).error().contains(QLatin1String("listed twice")));
}

void TestRooms::aFailedSaveStoresNothing() {
    TempHome h;
    auto db = h.open();
    // The 20th bed cannot be written: the whole room must stay unsaved.
    QVERIFY(refuseWrites(*db, QStringLiteral("fail"), QStringLiteral("AFTER INSERT ON RoomGraph"),
                         QStringLiteral("disk trouble"), QStringLiteral("NEW.RoomNo = ' T'")));
    const Status s = rooms::saveNew(*db, room(QStringLiteral("300"), QStringLiteral("25")));
    QVERIFY(!s.ok());
    QVERIFY(s.error().contains(QLatin1String("disk trouble")));
    // Both tables end empty, so everything the save wrote before the failing bed is undone as
    // well.
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM RoomBasics"))->toInt(), 0);
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM RoomGraph"))->toInt(), 0);
}

void TestRooms::photoNamesStayInTheirFolder_data() {
    QTest::addColumn<QString>("roomNo");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("reference");
    // In these rows the reference is \RoomImage\, then the cleaned room number, then the last four
    // characters of the picked file name, so "scan.jpeg" gives "5jpeg".
    QTest::newRow("plain") << "101"
                           << "room.png"
                           << "\\RoomImage\\101.png";
    // The slash in the number becomes an underscore, so the file cannot fall into a subfolder.
    QTest::newRow("slash in the number") << "12/B"
                                         << "room.jpg"
                                         << "\\RoomImage\\12_B.jpg";
    // Each slash becomes "_" and the dots stay, yet the stored file still lies directly in
    // RoomImage, as checked below.
    QTest::newRow("climbing") << "../.."
                              << "x.png"
                              << "\\RoomImage\\.._...png";
    QTest::newRow("long extension") << "5"
                                    << "scan.jpeg"
                                    << "\\RoomImage\\5jpeg";
}

void TestRooms::photoNamesStayInTheirFolder() {
    QFETCH(QString, roomNo);
    QFETCH(QString, picked);
    QFETCH(QString, reference);
    TempHome h;
    auto db = h.open();
    const QString source = h.dir.filePath(picked);
    writeFile(source, "picture");
    rooms::PhotoStage photo(h.home());
    QVERIFY(photo.stage(source));
    QVERIFY(rooms::saveNew(*db, room(roomNo, QStringLiteral("1")), &photo));
    const QString ref = rooms::lookUp(*db, roomNo).room.fields.imageRef;
    QCOMPARE(ref, reference);
    // photoPath turns the stored reference back into a file path, and that file's folder must be
    // RoomImage itself.
    const QString stored = rooms::photoPath(h.home(), ref);
    QVERIFY(QFileInfo(stored).absolutePath() ==
            QFileInfo(h.dir.filePath(QStringLiteral("RoomImage/x"))).absolutePath());
    QCOMPARE(readFile(stored), QByteArray("picture"));
    // A reference that climbs out of RoomImage gives an empty path.
    QVERIFY(rooms::photoPath(h.home(), QStringLiteral("\\..\\Settings.ini")).isEmpty());
}

void TestRooms::photosWaitForTheSave() {
    TempHome h;
    auto db = h.open();
    const QString source = h.dir.filePath(QStringLiteral("room.png"));
    writeFile(source, "first");
    rooms::PhotoStage photo(h.home());
    QVERIFY(photo.stage(source));
    // The staged photo is copied under the room's name only by this save.
    QVERIFY(rooms::saveNew(*db, room(QStringLiteral("101"), QStringLiteral("2")), &photo));
    const QString stored = h.dir.filePath(QStringLiteral("RoomImage/101.png"));
    QCOMPARE(readFile(stored), QByteArray("first"));

    // A new photo picked for the room and left without a save changes nothing.
    writeFile(source, "second");
    {
        // A second stage destroyed without a save leaves the stored photo untouched.
        rooms::PhotoStage left(h.home());
        QVERIFY(left.stage(source));
        QCOMPARE(readFile(stored), QByteArray("first"));
    }
    // Nor does one whose save is refused.
    RoomInput edit = rooms::lookUp(*db, QStringLiteral("101")).room.fields;
    edit.persons = QStringLiteral("26");
    // Staging again on the same PhotoStage replaces what it held; the refused update with 26
    // persons copies nothing.
    QVERIFY(photo.stage(source));
    QVERIFY(!rooms::saveUpdate(*db, edit, &photo).ok());
    QCOMPARE(readFile(stored), QByteArray("first"));
    // Saved, it replaces the room's own photo under the same name.
    edit.persons = QStringLiteral("2");
    // The stored 101.png is replaced under the same name, and the folder holds only that file,
    // with no staged leftovers.
    QVERIFY(rooms::saveUpdate(*db, edit, &photo));
    QCOMPARE(readFile(stored), QByteArray("second"));
    QCOMPARE(QDir(h.dir.filePath(QStringLiteral("RoomImage"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("101.png")});
    QVERIFY(!photo.stage(h.dir.path()).ok()); // a folder is not a picture
    const QString pipe = h.dir.filePath(QStringLiteral("pipe.png"));
    // mkfifo creates a named pipe with a picture's file extension.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(!photo.stage(pipe).ok()); // nor is a pipe, which would never end
}

void TestRooms::collidingPhotoNamesStayApart() {
    TempHome h;
    auto db = h.open();
    const QString source = h.dir.filePath(QStringLiteral("room.png"));
    // "a/b" and "a|b" both clean up to a_b; a room saved before the check may even hold "A/B".
    const char* numbers[] = {"a/b", "a|b", "A/B"};
    for (const char* number : numbers) {
        writeFile(source, number);
        rooms::PhotoStage photo(h.home());
        QVERIFY(photo.stage(source));
        // "A/B" is written with SQL as an existing room and then given its photo through an
        // update.
        if (QLatin1String(number) == QLatin1String("A/B")) {
            QVERIFY(db->run(QStringLiteral(
                "INSERT INTO RoomBasics (MasterRoomNo, RoomNo, ImageNo) VALUES ('A/B', ' A', '')")));
            RoomInput edit = rooms::lookUp(*db, QStringLiteral("A/B")).room.fields;
            QVERIFY(rooms::saveUpdate(*db, edit, &photo));
        } else {
            QVERIFY(rooms::saveNew(*db, room(QString::fromLatin1(number), QStringLiteral("1")), &photo));
        }
    }
    // Suffixes count on in save order (-2, then -3); the third gets -3 even though "A_B" differs
    // from "a_b" only in letter case.
    QCOMPARE(
        column(*db, QStringLiteral("SELECT MasterRoomNo || '=' || ImageNo FROM RoomBasics ORDER BY rowid")),
        (QStringList{QStringLiteral("a/b=\\RoomImage\\a_b.png"), QStringLiteral("a|b=\\RoomImage\\a_b-2.png"),
                     QStringLiteral("A/B=\\RoomImage\\A_B-3.png")}));
    QCOMPARE(readFile(h.dir.filePath(QStringLiteral("RoomImage/a_b.png"))), QByteArray("a/b"));
    QCOMPARE(readFile(h.dir.filePath(QStringLiteral("RoomImage/a_b-2.png"))), QByteArray("a|b"));
    QCOMPARE(readFile(h.dir.filePath(QStringLiteral("RoomImage/A_B-3.png"))), QByteArray("A/B"));
}

void TestRooms::roomNumbersMustBeUsableKeys_data() {
    QTest::addColumn<QString>("roomNo");
    QTest::addColumn<QString>("message");
    // One blank and two blanks give the same message.
    QTest::newRow("blank") << " "
                           << "Please provide Room No: a room number cannot be blank.";
    QTest::newRow("two blanks") << "  "
                                << "Please provide Room No: a room number cannot be blank.";
    // A blank at either end is refused, and the message quotes the number as it was typed.
    QTest::newRow("trailing blank")
        << "101 "
        << "Room No \"101 \" begins or ends with a blank. Please type it without that blank.";
    QTest::newRow("leading blank")
        << " 101"
        << "Room No \" 101\" begins or ends with a blank. Please type it without that blank.";
    QTest::newRow("line break") << "10\n1"
                                << "A room number cannot hold a line break.";
}

void TestRooms::roomNumbersMustBeUsableKeys() {
    QFETCH(QString, roomNo);
    QFETCH(QString, message);
    TempHome h;
    auto db = h.open();
    QVERIFY(rooms::saveNew(*db, room(QStringLiteral("101"), QStringLiteral("1"))));
    QCOMPARE(rooms::saveNew(*db, room(roomNo, QStringLiteral("2"))).error(), message);
    // The count stays at 1, the single bed of room 101.
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM RoomGraph"))->toInt(), 1);
    // A blank inside the number is allowed.
    QVERIFY(rooms::checkRoomNumber(QStringLiteral("G 1")));
}

void TestRooms::roomTypeHasTheTextLimit() {
    TempHome h;
    auto db = h.open();
    RoomInput r = room(QStringLiteral("101"), QStringLiteral("1"));
    // 251 characters are refused; after chop(1), 250 are accepted.
    r.type = QString(251, QLatin1Char('x'));
    QCOMPARE(rooms::saveNew(*db, r).error(),
             QStringLiteral("The room type may be at most 250 characters long."));
    r.type.chop(1);
    QVERIFY(rooms::saveNew(*db, r));
    // A longer type stored before the limit is kept by an update, but not lengthened.
    QVERIFY(
        db->run(QStringLiteral("UPDATE RoomBasics SET RoomType = ?1"), {QString(10000, QLatin1Char('y'))}));
    RoomInput edit = rooms::lookUp(*db, QStringLiteral("101")).room.fields;
    QCOMPARE(edit.type.size(), 10000);
    // The stored length passes the update unchanged, but one more character is refused, and
    // RoomGraph keeps its 10000.
    QVERIFY(rooms::saveUpdate(*db, edit));
    edit.type += QLatin1Char('y');
    QVERIFY(!rooms::saveUpdate(*db, edit).ok());
    QCOMPARE(db->scalar(QStringLiteral("SELECT length(RoomType) FROM RoomGraph"))->toInt(), 10000);
}

void TestRooms::rentProposalAndRoomNumbers() {
    // 5000 shared by 2 gives 2500 exactly.
    QCOMPARE(rooms::proposedRent(QStringLiteral("5000"), QStringLiteral("2")).value_or(QString()),
             QStringLiteral("2500"));
    // To the nearest rupee, a half to the even neighbour.
    QCOMPARE(rooms::proposedRent(QStringLiteral("5000"), QStringLiteral("3")).value_or(QString()),
             QStringLiteral("1667"));
    QCOMPARE(rooms::proposedRent(QStringLiteral("2000"), QStringLiteral("3")).value_or(QString()),
             QStringLiteral("667"));
    QCOMPARE(rooms::proposedRent(QStringLiteral("1000"), QStringLiteral("3")).value_or(QString()),
             QStringLiteral("333"));
    // 5 / 2 = 2.5 rounds to 2 and 15 / 2 = 7.5 rounds to 8, the even neighbour each time; 5000 / 3
    // = 1666.67 gives 1667.
    QCOMPARE(rooms::proposedRent(QStringLiteral("5"), QStringLiteral("2")).value_or(QString()),
             QStringLiteral("2"));
    QCOMPARE(rooms::proposedRent(QStringLiteral("15"), QStringLiteral("2")).value_or(QString()),
             QStringLiteral("8"));
    // Zero or empty persons give no proposal at all instead of a division.
    QVERIFY(!rooms::proposedRent(QStringLiteral("5000"), QStringLiteral("0")));
    QVERIFY(!rooms::proposedRent(QStringLiteral("5000"), QString()));
    // Empty, zeros and blanks around a zero are no room number; "0A" is one.
    for (const char* no : {"", "0", "00", " 0 "})
        QVERIFY2(!rooms::isRoomNumber(QString::fromLatin1(no)), no);
    for (const char* yes : {"A", "101", "G 1", "0A"})
        QVERIFY2(rooms::isRoomNumber(QString::fromLatin1(yes)), yes);
}

QTEST_GUILESS_MAIN(TestRooms)
#include "tst_rooms.moc"
