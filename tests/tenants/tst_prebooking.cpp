/*
 * Checks the pre-booking rules against a scratch database that holds the sample rooms: which field
 * is refused first, which amounts and mobiles pass, what a save writes into a bed's RoomGraph row,
 * and what the bed view reports. Each test builds its own House, so no booking carries over
 * between rows of a data-driven test. A bed is named as "room letter" text, such as "101 A". The
 * stored row is found by MasterRoomNo and by a RoomNo holding the letter after a leading blank, as
 * the row helper's calls show.
 */
#include "rooms/Board.h"
#include "support/SampleRooms.h"
#include "support/TempHome.h"
#include "support/Tenancy.h"
#include "tenants/PreBooking.h"

#include <QtTest>

using namespace dorudi;

namespace {
// A fixed "today" for occupants and for the board, so no result depends on the clock.
const QDate kToday(2026, 12, 13);

// Member order matters: db is initialised from home, so home must be declared and built first.
struct House {
    TempHome home;
    std::unique_ptr<Database> db = home.open();
    House() { addSampleRooms(*db); }
    // The booking and occupant columns of a bed, as stored.
    QString row(const QString& room, const QString& letter) {
        // Joins the columns with '|' and spells NULL out, so a never-booked bed reads differently
        // from a booking stored with empty text. The result is dereferenced, so the bed must
        // exist.
        return *db->scalar(
            QStringLiteral(
                "SELECT ifnull(PreBooked,'NULL') || '|' || ifnull(Amount,'NULL') || '|' || "
                "ifnull(WillJoin,'NULL') || '|' || ifnull(PreName,'NULL') || '|' || "
                "ifnull(PReMobile,'NULL') || '|' || Vacant || '|' || ifnull(StudentName,'') || '|' "
                "|| Status FROM RoomGraph WHERE MasterRoomNo = ?1 AND RoomNo = ?2"),
            {room, letter});
    }
};

// Builds a booking that passes every check. Only the bed and the amount vary, and the amount
// defaults to 3000.
PreBooking booking(const QString& bed, const QString& amount = QStringLiteral("3000")) {
    return PreBooking{bed, QDate(2027, 1, 5), QStringLiteral("NISHA PAUL"), QStringLiteral("9900112233"),
                      amount};
}
} // namespace

class TestPreBooking : public QObject {
    Q_OBJECT
private slots:
    void amounts_data();
    void amounts();
    void fieldsAreCheckedInOrder_data();
    void fieldsAreCheckedInOrder();
    void anOccupiedBedKeepsItsTenant();
    void aMobileThatIsNoPhoneNumberIsRefused_data();
    void aMobileThatIsNoPhoneNumberIsRefused();
    void noBedOrAnUnknownOneStoresNothing();
    void bedView();
};

// Zero, empty, a lone full stop and anything under one paisa (0.001) are refused. A positive
// amount passes even with no leading digit, as ".5" shows.
void TestPreBooking::amounts_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("0") << QStringLiteral("0") << false;
    QTest::newRow("0.00") << QStringLiteral("0.00") << false;
    QTest::newRow("full stop alone") << QStringLiteral(".") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("less than a paisa") << QStringLiteral("0.001") << false;
    QTest::newRow("0.5") << QStringLiteral("0.5") << true;
    QTest::newRow(".5") << QStringLiteral(".5") << true;
    QTest::newRow("3000") << QStringLiteral("3000") << true;
}

void TestPreBooking::amounts() {
    QFETCH(QString, amount);
    QFETCH(bool, accepted);
    House h;
    const PreBooking b = booking(QStringLiteral("101 A"), amount);
    // Shows that firstRefusedField and save agree: a refused amount names TxtAmountPaid and save
    // fails, while an accepted one returns no field and saves.
    QCOMPARE(prebooking::firstRefusedField(b).value_or(QString()),
             accepted ? QString() : QStringLiteral("TxtAmountPaid"));
    QCOMPARE(bool(prebooking::save(*h.db, b)), accepted);
    // Stored as typed, or not at all.
    QCOMPARE(h.row(QStringLiteral("101"), QStringLiteral(" A")),
             accepted ? QStringLiteral("Yes|%1|2027-01-05|NISHA PAUL|9900112233|Yes||Active").arg(amount)
                      : QStringLiteral("NULL|NULL|NULL|NULL|NULL|Yes||Active"));
}

// Checking stops at the first bad field, taken in screen order: name, then mobile, then amount.
void TestPreBooking::fieldsAreCheckedInOrder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("refused");
    QTest::newRow("all missing: the name first")
        << QString() << QString() << QString() << QStringLiteral("TxtPreName");
    QTest::newRow("blanks are no name") << QStringLiteral("  ") << QStringLiteral("99") << QStringLiteral("1")
                                        << QStringLiteral("TxtPreName");
    QTest::newRow("then the mobile") << QStringLiteral("NISHA") << QString() << QStringLiteral("0")
                                     << QStringLiteral("TxtPreMobile");
    QTest::newRow("then the amount") << QStringLiteral("NISHA") << QStringLiteral("99") << QStringLiteral("0")
                                     << QStringLiteral("TxtAmountPaid");
    // "99" passes here even though badMobile refuses it below. So firstRefusedField only asks
    // whether a mobile is present, and its form is judged by badMobile.
    QTest::newRow("a short mobile passes")
        << QStringLiteral("NISHA") << QStringLiteral("99") << QStringLiteral("1") << QString();
}

void TestPreBooking::fieldsAreCheckedInOrder() {
    QFETCH(QString, name);
    QFETCH(QString, mobile);
    QFETCH(QString, amount);
    QFETCH(QString, refused);
    // No database is opened, because firstRefusedField looks only at the booking's own fields.
    const PreBooking b{QStringLiteral("101 A"), kToday, name, mobile, amount};
    QCOMPARE(prebooking::firstRefusedField(b).value_or(QString()), refused);
}

// Only a plain run of digits of phone length passes. Ten digits pass, while two or sixteen digits
// fail, and so does a plus, a blank or any other character.
void TestPreBooking::aMobileThatIsNoPhoneNumberIsRefused_data() {
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ten digits") << QStringLiteral("9900112233") << true;
    QTest::newRow("a plus in front") << QStringLiteral("+919900112233") << false;
    QTest::newRow("gateway parameters") << QStringLiteral("9845010000&sid=EVIL&msg=INJECTED#") << false;
    QTest::newRow("a blank inside") << QStringLiteral("99001 12233") << false;
    QTest::newRow("two digits") << QStringLiteral("99") << false;
    QTest::newRow("sixteen digits") << QStringLiteral("9900112233445566") << false;
}

// Refused with a message that names the number; the bed's row keeps what it had.
void TestPreBooking::aMobileThatIsNoPhoneNumberIsRefused() {
    QFETCH(QString, mobile);
    QFETCH(bool, accepted);
    House h;
    PreBooking b = booking(QStringLiteral("101 A"));
    b.mobile = mobile;
    // badMobile gives a value only for a bad mobile. That value names the control to refuse.
    QCOMPARE(prebooking::badMobile(b).has_value(), !accepted);
    const Status saved = prebooking::save(*h.db, b);
    QCOMPARE(saved.ok(), accepted);
    if (!accepted) {
        QCOMPARE(prebooking::badMobile(b)->control, QStringLiteral("TxtPreMobile"));
        QVERIFY2(saved.error().contains(QStringLiteral("\"%1\" is not a phone number").arg(mobile)),
                 qPrintable(saved.error()));
        // After a refusal, the bed's row must be exactly as the sample rooms left it.
        QCOMPARE(h.row(QStringLiteral("101"), QStringLiteral(" A")),
                 QStringLiteral("NULL|NULL|NULL|NULL|NULL|Yes||Active"));
    }
}

// Occupying 101 B first shows that a booking sits beside a tenant: Vacant stays No and StudentName
// keeps ASHA RAO.
void TestPreBooking::anOccupiedBedKeepsItsTenant() {
    House h;
    occupyBed(*h.db, QStringLiteral("101 B"), QStringLiteral("ASHA RAO"), QStringLiteral("9845012345"),
              QString(), kToday);
    // The lower-case "101 b" still reaches bed B, so bed keys are matched without regard to case.
    QVERIFY(prebooking::save(*h.db, booking(QStringLiteral("101 b"))));
    QCOMPARE(h.row(QStringLiteral("101"), QStringLiteral(" B")),
             QStringLiteral("Yes|3000|2027-01-05|NISHA PAUL|9900112233|No|ASHA RAO|Active"));
    // Booked again: the earlier reservation is replaced without a word.
    QVERIFY(prebooking::save(*h.db, PreBooking{QStringLiteral("101 B"), QDate(2027, 2, 1),
                                               QStringLiteral("RIYA SEN"), QStringLiteral("9811111111"),
                                               QStringLiteral("1500.50")}));
    // The amount is kept as typed, "1500.50", and not reformatted.
    QCOMPARE(h.row(QStringLiteral("101"), QStringLiteral(" B")),
             QStringLiteral("Yes|1500.50|2027-02-01|RIYA SEN|9811111111|No|ASHA RAO|Active"));

    // The board colours the booking only on a free bed.
    QVERIFY(prebooking::save(*h.db, booking(QStringLiteral("102 A"))));
    // Collects each bed's board state, keyed by bed, with kToday as the board's date.
    QHash<QString, BedState> states;
    for (const BedLine& line : board::loadBeds(*h.db, kToday, false).beds)
        states.insert(line.bedKey, line.state);
    QCOMPARE(states.value(QStringLiteral("101 B")), BedState::Occupied);
    QCOMPARE(states.value(QStringLiteral("102 A")), BedState::PreBooked);
    // allBeds lists all six sample beds, whether free or occupied.
    QCOMPARE(prebooking::allBeds(*h.db).size(), 6); // free and occupied alike
}

void TestPreBooking::noBedOrAnUnknownOneStoresNothing() {
    House h;
    // An empty bed key and an unknown bed each give their own message. The count below proves that
    // neither call wrote anything.
    QCOMPARE(prebooking::save(*h.db, booking(QString())).error(),
             QStringLiteral("Please choose the Room No first."));
    QCOMPARE(prebooking::save(*h.db, booking(QStringLiteral("909 A"))).error(),
             QStringLiteral("The bed 909 A does not exist."));
    QCOMPARE(*h.db->scalar(QStringLiteral("SELECT count(*) FROM RoomGraph WHERE PreBooked IS NOT NULL")),
             QStringLiteral("0"));
}

void TestPreBooking::bedView() {
    House h;
    occupyBed(*h.db, QStringLiteral("102 C"), QStringLiteral("RAVI KUMAR"), QStringLiteral("9845010001"),
              QString(), QDate(2026, 5, 2));
    // The leaving date is written directly, so the view has one to show.
    QVERIFY(h.db->run(QStringLiteral(
        "UPDATE RoomGraph SET LeavingOn = '2027-01-20' WHERE MasterRoomNo = '102' AND RoomNo = ' C'")));
    auto v = prebooking::bedView(*h.db, QStringLiteral("102 C"));
    QVERIFY(v);
    QCOMPARE(v->name, QStringLiteral("Name:  RAVI KUMAR"));
    QCOMPARE(v->mobile, QStringLiteral("Mobile:  9845010001"));
    QCOMPARE(v->joinedOn, QStringLiteral("Joined On :  02-May-2026"));
    QCOMPARE(v->leavingOn, QStringLiteral("Leaving on: 20-Jan-2027"));
    // A bed that never had a tenant still gets its label text with blanks behind it, but joinedOn
    // stays wholly empty. An unknown bed gives no view at all.
    auto never = prebooking::bedView(*h.db, QStringLiteral("101 A"));
    QVERIFY(never);
    QCOMPARE(never->name, QStringLiteral("Name:  "));
    QCOMPARE(never->joinedOn, QString()); // never had a tenant
    QCOMPARE(never->leavingOn, QStringLiteral("Leaving on: "));
    QVERIFY(!prebooking::bedView(*h.db, QStringLiteral("909 A")));
}

// Needs no widgets, so it runs without a GUI application.
QTEST_GUILESS_MAIN(TestPreBooking)
#include "tst_prebooking.moc"
