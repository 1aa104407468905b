#include "rooms/Rooms.h"
#include "support/TempHome.h"

#include <QtTest>

using namespace dorudi;

namespace {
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
    void rentProposalAndRoomNumbers();
};

void TestRooms::newRoomMakesOneBedPerPerson_data() {
    QTest::addColumn<QString>("persons");
    QTest::addColumn<QStringList>("letters");
    QTest::newRow("3") << "3" << QStringList{QStringLiteral(" A"), QStringLiteral(" B"), QStringLiteral(" C")};
    QStringList all;
    for (int i = 1; i <= 25; ++i)
        all << QStringLiteral(" ") + QChar(u'A' + i - 1);
    QTest::newRow("25") << "25" << all;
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
        QCOMPARE(letters.last(), persons == QLatin1String("25") ? QStringLiteral(" Y") : QStringLiteral(" C"));
        QCOMPARE(column(*db, QStringLiteral("SELECT DISTINCT Vacant || Status || Reservedfor || Rent FROM RoomGraph")),
                 QStringList{QStringLiteral("YesActiveYes4500")});
        QCOMPARE(column(*db, QStringLiteral("SELECT DISTINCT ReservedforLadies || Negotiable FROM RoomBasics")),
                 QStringList{QStringLiteral("YesNo")});
    }
}

void TestRooms::twentySixPersonsAreRefused() {
    TempHome h;
    auto db = h.open();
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
    r.imageRef = QStringLiteral("\\RoomImage\\101.png");
    QVERIFY(rooms::saveNew(*db, r));
    QVERIFY(db->run(QStringLiteral("UPDATE RoomGraph SET StudentName = 'Asha', Mobile = '9876543210', Vacant = 'No', "
                                   "PreBooked = 'No' WHERE RoomNo = ' B'")));
    auto found = rooms::lookUp(*db, QStringLiteral("101"));
    QCOMPARE(found.kind, rooms::LookUp::Existing);
    QCOMPARE(found.room.beds, 3);
    QCOMPARE(found.room.grid[1].bedKey, QStringLiteral("101 B"));
    RoomInput edit = found.room.fields;
    QCOMPARE(edit.imageRef, QStringLiteral("\\RoomImage\\101.png"));
    QCOMPARE(edit.persons, QStringLiteral("3"));
    edit.rent = QStringLiteral("5000");
    QVERIFY(rooms::saveUpdate(*db, edit));
    QCOMPARE(column(*db, QStringLiteral("SELECT DISTINCT Rent FROM RoomBasics")), QStringList{QStringLiteral("5000")});
    QCOMPARE(column(*db, QStringLiteral("SELECT DISTINCT Rent FROM RoomGraph")), QStringList{QStringLiteral("5000")});
    QCOMPARE(column(*db, QStringLiteral("SELECT StudentName || Vacant FROM RoomGraph WHERE RoomNo = ' B'")),
             QStringList{QStringLiteral("AshaNo")});
    QCOMPARE(column(*db, QStringLiteral("SELECT DISTINCT ImageNo FROM RoomBasics")),
             QStringList{QStringLiteral("\\RoomImage\\101.png")});
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM RoomGraph"))->toInt(), 3);
}

void TestRooms::updateRetiresBedsBeyondTheCount() {
    TempHome h;
    auto db = h.open();
    QVERIFY(rooms::saveNew(*db, room(QStringLiteral("7"), QStringLiteral("2"))));
    QVERIFY(db->run(QStringLiteral("INSERT INTO RoomGraph (MasterRoomNo, RoomNo, Vacant, Status) VALUES ('7', ' D', 'Yes', 'Active')")));
    QVERIFY(db->run(QStringLiteral("DELETE FROM RoomGraph WHERE RoomNo = ' B'")));
    RoomInput edit = rooms::lookUp(*db, QStringLiteral("7")).room.fields;
    QVERIFY(rooms::saveUpdate(*db, edit));
    QCOMPARE(column(*db, QStringLiteral("SELECT RoomNo || Status FROM RoomGraph ORDER BY RoomNo")),
             (QStringList{QStringLiteral(" AActive"), QStringLiteral(" BActive"), QStringLiteral(" DDeactivate")}));
}

void TestRooms::lettersCaseMakesAnotherRoom() {
    TempHome h;
    auto db = h.open();
    QVERIFY(rooms::saveNew(*db, room(QStringLiteral("A1"), QStringLiteral("2"))));
    QCOMPARE(rooms::lookUp(*db, QStringLiteral("a1")).kind, rooms::LookUp::OtherCase);
    QCOMPARE(rooms::lookUp(*db, QStringLiteral("B1")).kind, rooms::LookUp::New);
    QVERIFY(rooms::saveNew(*db, room(QStringLiteral("a1"), QStringLiteral("1"), QStringLiteral("3000"))));
    // Updating one leaves the other exactly as it was.
    RoomInput edit = rooms::lookUp(*db, QStringLiteral("a1")).room.fields;
    edit.rent = QStringLiteral("3500");
    QVERIFY(rooms::saveUpdate(*db, edit));
    QCOMPARE(column(*db, QStringLiteral("SELECT MasterRoomNo || RoomNo || Rent FROM RoomBasics ORDER BY MasterRoomNo, RoomNo")),
             (QStringList{QStringLiteral("A1 A4500"), QStringLiteral("A1 B4500"), QStringLiteral("a1 A3500")}));
    QCOMPARE(column(*db, QStringLiteral("SELECT DISTINCT Status FROM RoomGraph")), QStringList{QStringLiteral("Active")});
}

void TestRooms::aFailedSaveStoresNothing() {
    TempHome h;
    auto db = h.open();
    // The 20th bed cannot be written: the whole room must stay unsaved.
    QVERIFY(db->run(QStringLiteral("CREATE TRIGGER fail AFTER INSERT ON RoomGraph WHEN NEW.RoomNo = ' T' "
                                   "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END")));
    const Status s = rooms::saveNew(*db, room(QStringLiteral("300"), QStringLiteral("25")));
    QVERIFY(!s.ok());
    QVERIFY(s.error().contains(QLatin1String("disk trouble")));
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM RoomBasics"))->toInt(), 0);
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM RoomGraph"))->toInt(), 0);
}

void TestRooms::photoNamesStayInTheirFolder_data() {
    QTest::addColumn<QString>("roomNo");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("reference");
    QTest::newRow("plain") << "101" << "room.png" << "\\RoomImage\\101.png";
    QTest::newRow("slash in the number") << "12/B" << "room.jpg" << "\\RoomImage\\12_B.jpg";
    QTest::newRow("climbing") << "../.." << "x.png" << "\\RoomImage\\.._...png";
    QTest::newRow("long extension") << "5" << "scan.jpeg" << "\\RoomImage\\5jpeg";
}

void TestRooms::photoNamesStayInTheirFolder() {
    QFETCH(QString, roomNo);
    QFETCH(QString, picked);
    QFETCH(QString, reference);
    TempHome h;
    const QString source = h.dir.filePath(picked);
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("picture");
    f.close();
    auto ref = rooms::installPhoto(h.home(), roomNo, source);
    QVERIFY2(ref.ok(), qPrintable(ref.error()));
    QCOMPARE(*ref, reference);
    const QString stored = rooms::photoPath(h.home(), *ref);
    QVERIFY(QFileInfo(stored).absolutePath() == QFileInfo(h.dir.filePath(QStringLiteral("RoomImage/x"))).absolutePath());
    QVERIFY(QFile::exists(stored));
    QVERIFY(rooms::photoPath(h.home(), QStringLiteral("\\..\\Settings.ini")).isEmpty());
}

void TestRooms::rentProposalAndRoomNumbers() {
    QCOMPARE(rooms::proposedRent(QStringLiteral("5000"), QStringLiteral("2")).value_or(QString()), QStringLiteral("2500"));
    QCOMPARE(rooms::proposedRent(QStringLiteral("5000"), QStringLiteral("3")).value_or(QString()), QStringLiteral("1666"));
    QVERIFY(!rooms::proposedRent(QStringLiteral("5000"), QStringLiteral("0")));
    QVERIFY(!rooms::proposedRent(QStringLiteral("5000"), QString()));
    for (const char* no : {"", "0", "00", " 0 "})
        QVERIFY2(!rooms::isRoomNumber(QString::fromLatin1(no)), no);
    for (const char* yes : {"A", "101", "G 1", "0A"})
        QVERIFY2(rooms::isRoomNumber(QString::fromLatin1(yes)), yes);
}

QTEST_GUILESS_MAIN(TestRooms)
#include "tst_rooms.moc"
