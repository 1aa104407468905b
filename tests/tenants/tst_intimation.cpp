/*
 * Tests the rules for a tenant's notice of leaving: which beds can take one, whose contact details
 * a bed shows, the notice period setting, how far back an intimation date may go, when a notice
 * counts as late, and what saving one writes. Each test builds its own House, a temporary home
 * database filled with the sample rooms, and reads or writes RoomGraph through it. A bed key joins
 * the master room number and the letter, which RoomGraph stores with a leading space (' B'), so
 * "101 B" is found as MasterRoomNo '101' and RoomNo ' B'. Every date is fixed against kToday, so
 * the results do not depend on the day the tests run.
 */
#include "rooms/Rooms.h"
#include "support/RowsText.h"
#include "support/SampleRooms.h"
#include "support/TempHome.h"
#include "support/Tenancy.h"
#include "tenants/Intimation.h"

#include <QtTest>

using namespace dorudi;

namespace {
// A fixed today, 13 December 2026: eight days back is 5 December, which is the bound that
// backDatingBound gives when no bed has a notice.
const QDate kToday(2026, 12, 13);

// The members are built in the order they are declared, so the home exists before the database is
// opened in it, and the database is destroyed before the home.
struct House {
    TempHome home;
    std::unique_ptr<Database> db = home.open();
    House() { addSampleRooms(*db); }
    // Reads one RoomGraph column of one bed as text, with NULL turned into the text 'NULL' so that
    // a column that was never set can be compared as a string; the column name goes in with arg()
    // because SQL cannot bind a name as a parameter.
    QString value(const char* column, const QString& room, const QString& letter) {
        return *db->scalar(
            QStringLiteral("SELECT ifnull(%1, 'NULL') FROM RoomGraph WHERE MasterRoomNo = ?1 AND RoomNo = ?2")
                .arg(QString::fromLatin1(column)),
            {room, letter});
    }
    // Writes IntimatedOn directly, without intimation::save, so a test can put a notice on any
    // row, even a free bed, or text that is not a date.
    void notice(const QString& room, const QString& letter, const QString& intimatedOn) {
        QVERIFY(db->run(
            QStringLiteral("UPDATE RoomGraph SET IntimatedOn = ?1 WHERE MasterRoomNo = ?2 AND RoomNo = ?3"),
            {intimatedOn, room, letter}));
    }
};
} // namespace

class TestIntimation : public QObject {
    Q_OBJECT
private slots:
    // Sets a fixed default locale, so text formatted by the locale does not change with the
    // machine that runs the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void occupiedBedsSortedAsText();
    void tenantAndEmail();
    void noticePeriodFromTheSettingsRow();
    void backDatingBound();
    void guard_data();
    void guard();
    void guardHoldsTodayWhenTheBoundIsAhead();
    void windowAndNotice_data();
    void windowAndNotice();
    void saveStoresBothDatesOnThatBedOnly();
    void saveRefusesFreeAndUnknownBeds();
    void confirmationText();
};

// Rooms "2" and "11" are added beside the sample rooms, so the expected list shows that beds sort
// as strings: "101 B" < "102 A" < "11 A" < "2 A", where a numeric sort would put room 2 first.
void TestIntimation::occupiedBedsSortedAsText() {
    House h;
    for (const char* room : {"2", "11"}) {
        RoomInput r;
        r.room = QString::fromLatin1(room);
        r.persons = QStringLiteral("1");
        QVERIFY(rooms::saveNew(*h.db, r));
    }
    for (const char* bed : {"2 A", "102 A", "11 A", "101 B"})
        occupyBed(*h.db, QString::fromLatin1(bed), QStringLiteral("X"), QStringLiteral("1"), QString(),
                  kToday);
    QCOMPARE(intimation::occupiedBeds(*h.db), (QStringList{QStringLiteral("101 B"), QStringLiteral("102 A"),
                                                           QStringLiteral("11 A"), QStringLiteral("2 A")}));
}

// The same tenant has two older deactivated forms, with his name in other cases and other
// addresses, on beds 101 C and 301 A; one of them sorts before the chosen bed and one after. Only
// the open form on 102 B may give the address.
void TestIntimation::tenantAndEmail() {
    House h;
    occupyBed(*h.db, QStringLiteral("102 B"), QStringLiteral("RAVI KUMAR"), QStringLiteral("9845010001"),
              QStringLiteral("ravi.new@example.com"), kToday);
    // Earlier stays of the same tenant, on beds sorting before and after this one: the
    // tenant's own open form on the chosen bed gives the address, not the last by bed key.
    QVERIFY(h.db->run(QStringLiteral(
        "INSERT INTO TenantDetails (FormNo, StudentName, Mobile, EmailID, RoomNo, Status) VALUES "
        "('00009', 'ravi kumar', '9845010001', 'ravi.old@example.com', '101 C', 'De-Activate'), "
        "('00007', 'Ravi Kumar', '9845010001', 'ravi.older@example.com', '301 A', 'De-Activate')")));
    // Bed 102 C is occupied and its tenant form is then deleted, so that bed has a tenant on
    // RoomGraph but no form to take an email from.
    occupyBed(*h.db, QStringLiteral("102 C"), QStringLiteral("NO FORM"), QStringLiteral("1"), QString(),
              kToday);
    QVERIFY(h.db->run(QStringLiteral("DELETE FROM TenantDetails WHERE StudentName = 'NO FORM'")));
    h.notice(QStringLiteral("102"), QStringLiteral(" C"), QStringLiteral("2026-12-01"));

    // The key is given in lower case and comes back as "102 B", so the lookup does not depend on
    // case.
    auto ravi = intimation::noticeBed(*h.db, QStringLiteral("102 b"));
    QVERIFY(ravi);
    QCOMPARE(ravi->bedKey, QStringLiteral("102 B"));
    QCOMPARE(ravi->name, QStringLiteral("RAVI KUMAR"));
    QCOMPARE(ravi->mobile, QStringLiteral("9845010001"));
    QCOMPARE(ravi->email, QStringLiteral("ravi.new@example.com"));
    QVERIFY(!ravi->hasNotice());
    // The confirmation of a saved notice goes to the same address.
    const auto saved = intimation::save(*h.db, QStringLiteral("102 B"), kToday, kToday.addDays(40));
    QVERIFY2(saved, qPrintable(saved.error()));
    QCOMPARE(saved->email, QStringLiteral("ravi.new@example.com"));
    // With no form, the bed is still found: the email is empty, and the notice date comes from
    // RoomGraph.
    auto none = intimation::noticeBed(*h.db, QStringLiteral("102 C"));
    QVERIFY(none);
    QVERIFY(none->email.isEmpty());
    QCOMPARE(none->intimatedOn, QDate(2026, 12, 1));
    // A bed that does not exist gives a failed result, not an empty record.
    QVERIFY(!intimation::noticeBed(*h.db, QStringLiteral("999 A")));
}

void TestIntimation::noticePeriodFromTheSettingsRow() {
    House h;
    // The stored value is returned as text, just as written, and is empty when the settings row is
    // missing. notWholeMessage quotes a value that is not a whole number, or says "empty", and
    // both cases fall back to 30 days.
    QCOMPARE(intimation::storedNoticePeriod(*h.db), QString()); // no settings row yet
    setNoticePeriod(*h.db, QStringLiteral("45"));
    QCOMPARE(intimation::storedNoticePeriod(*h.db), QStringLiteral("45"));
    QCOMPARE(
        intimation::notWholeMessage(QStringLiteral("30.5")),
        QStringLiteral(
            "The notice period in the settings is not a whole number of days (\"30.5\"): 30 days are used."));
    QCOMPARE(
        intimation::notWholeMessage(QString()),
        QStringLiteral(
            "The notice period in the settings is not a whole number of days (empty): 30 days are used."));
}

// In each case here the bound is the later of eight days before today and the latest IntimatedOn
// that reads as a date. 23 Nov and 10 Dec give 10 Dec, the text "soon" is ignored, and a notice on
// 14 Dec raises the bound past today.
void TestIntimation::backDatingBound() {
    TempHome empty;
    auto db = empty.open();
    QCOMPARE(intimation::backDatingBound(*db, kToday), QDate(2026, 12, 5)); // no beds at all

    House h;
    QCOMPARE(intimation::backDatingBound(*h.db, kToday), QDate(2026, 12, 5)); // no notice anywhere
    h.notice(QStringLiteral("101"), QStringLiteral(" A"), QStringLiteral("2026-11-23"));
    h.notice(QStringLiteral("102"), QStringLiteral(" C"), QStringLiteral("2026-12-10"));
    h.notice(QStringLiteral("102"), QStringLiteral(" A"),
             QStringLiteral("soon")); // not a date: never the bound
    QCOMPARE(intimation::backDatingBound(*h.db, kToday), QDate(2026, 12, 10));
    h.notice(QStringLiteral("101"), QStringLiteral(" B"), QStringLiteral("2026-12-14"));
    QCOMPARE(intimation::backDatingBound(*h.db, kToday), QDate(2026, 12, 14));
}

// A date equal to the bound passes, and only a date before it is reset: with a bound of 5 Dec, the
// 6th and the 5th pass and the 4th is reset.
void TestIntimation::guard_data() {
    QTest::addColumn<QDate>("bound");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("reset");
    QTest::newRow("no notice yet: 7 days back passes") << QDate(2026, 12, 5) << QDate(2026, 12, 6) << false;
    QTest::newRow("no notice yet: 8 days back passes") << QDate(2026, 12, 5) << QDate(2026, 12, 5) << false;
    QTest::newRow("no notice yet: 9 days back is reset") << QDate(2026, 12, 5) << QDate(2026, 12, 4) << true;
    QTest::newRow("before another bed's notice") << QDate(2026, 12, 10) << QDate(2026, 12, 9) << true;
    QTest::newRow("on another bed's notice") << QDate(2026, 12, 10) << QDate(2026, 12, 10) << false;
    QTest::newRow("after it") << QDate(2026, 12, 10) << QDate(2026, 12, 15) << false;
}

// The second call must give the same answer as the first, which shows that a guard whose bound is
// not after today keeps no state between calls.
void TestIntimation::guard() {
    QFETCH(QDate, bound);
    QFETCH(QDate, date);
    QFETCH(bool, reset);
    intimation::BackDatingGuard g(bound, kToday);
    QCOMPARE(g.resetToToday(date), reset);
    QCOMPARE(g.resetToToday(date), reset); // a bound not after today never holds a date
}

// With the bound after today, today itself is reset once. The guard then remembers this and lets
// today stand on later calls, while another date before the bound is reset and reported again. The
// bound date, 14 Dec, passes.
void TestIntimation::guardHoldsTodayWhenTheBoundIsAhead() {
    intimation::BackDatingGuard g(QDate(2026, 12, 14), kToday); // another bed's notice recorded for tomorrow
    QVERIFY(g.resetToToday(kToday));                            // told once ...
    for (int second = 0; second < 5; ++second)
        QVERIFY(!g.resetToToday(kToday));         // ... and today is held
    QVERIFY(g.resetToToday(QDate(2026, 12, 11))); // another back-dated entry is reset again
    QVERIFY(!g.resetToToday(kToday));
    QVERIFY(!g.resetToToday(QDate(2026, 12, 14)));
}

// outsideWindow is true when the intimation date is more than seven days from today, in either
// direction. lateNotice is true when the leaving date comes no more than the given number of days
// after the intimation date: 30 days is late and 31 is not, a leaving date before the notice is
// late, and 1 day against a period of 0 is not late.
void TestIntimation::windowAndNotice_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("intimatedOn");
    QTest::addColumn<QDate>("leavingOn");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("outside");
    QTest::addColumn<bool>("late");
    const QDate t = kToday;
    QTest::newRow("30 days' notice of 30 is late") << t << t << t.addDays(30) << 30 << false << true;
    QTest::newRow("31 days' notice of 30 is not") << t << t << t.addDays(31) << 30 << false << false;
    QTest::newRow("7 days back stays") << t << t.addDays(-7) << t.addDays(40) << 30 << false << false;
    QTest::newRow("8 days back moves") << t << t.addDays(-8) << t.addDays(40) << 30 << true << false;
    QTest::newRow("7 days ahead stays") << t << t.addDays(7) << t.addDays(37) << 30 << false << true;
    QTest::newRow("8 days ahead moves") << t << t.addDays(8) << t.addDays(60) << 30 << true << false;
    QTest::newRow("leaving before the notice") << t << t << t.addDays(-1) << 30 << false << true;
    QTest::newRow("notice period 0") << t << t << t.addDays(1) << 0 << false << false;
    // Across the end of February: a leap year counts the 29th.
    QTest::newRow("leap: 29 Feb is 7 days after 22 Feb")
        << QDate(2028, 2, 22) << QDate(2028, 2, 29) << QDate(2028, 3, 30) << 30 << false << true;
    // In 2028, 22 Feb plus 8 days is 1 March, because the 29th counts. Then 1 March to 1 April is
    // 31 days, which is not late.
    QTest::newRow("leap: 1 Mar is 8 days after 22 Feb")
        << QDate(2028, 2, 22) << QDate(2028, 3, 1) << QDate(2028, 4, 1) << 30 << true << false;
    QTest::newRow("common: 1 Mar is 7 days after 22 Feb")
        << QDate(2027, 2, 22) << QDate(2027, 3, 1) << QDate(2027, 3, 31) << 30 << false << true;
    // In 2027 the span from 30 Jan to 1 Mar is 1 + 28 + 1 = 30 days, which is late. In 2028 the
    // 29th makes the same span 31 days, which is not late.
    QTest::newRow("common: 30 Jan + 30 days is 1 Mar")
        << QDate(2027, 1, 30) << QDate(2027, 1, 30) << QDate(2027, 3, 1) << 30 << false << true;
    QTest::newRow("leap: 30 Jan + 30 days is 29 Feb")
        << QDate(2028, 1, 30) << QDate(2028, 1, 30) << QDate(2028, 3, 1) << 30 << false << false;
}

void TestIntimation::windowAndNotice() {
    QFETCH(QDate, today);
    QFETCH(QDate, intimatedOn);
    QFETCH(QDate, leavingOn);
    QFETCH(int, days);
    QFETCH(bool, outside);
    QFETCH(bool, late);
    QCOMPARE(intimation::outsideWindow(intimatedOn, today), outside);
    QCOMPARE(intimation::lateNotice(intimatedOn, leavingOn, days), late);
}

// Two beds are occupied, so a save on one could be seen changing the other. Every other RoomGraph
// row is turned into text before the save and compared after it.
void TestIntimation::saveStoresBothDatesOnThatBedOnly() {
    House h;
    occupyBed(*h.db, QStringLiteral("101 B"), QStringLiteral("ASHA RAO"), QStringLiteral("9845012345"),
              QStringLiteral("asha@example.com"), QDate(2026, 6, 1));
    occupyBed(*h.db, QStringLiteral("101 C"), QStringLiteral("MEERA IYER"), QStringLiteral("9845012346"),
              QString(), kToday);
    // Ordered by rowid so that the text before and after lists the rows in the same order.
    const QString others = QStringLiteral("SELECT IntimatedOn, LeavingOn, Vacant, StudentName FROM RoomGraph "
                                          "WHERE RoomNo <> ' B' OR MasterRoomNo <> '101' ORDER BY rowid");
    const QString before = rowsText(*h.db, others);

    auto saved = intimation::save(*h.db, QStringLiteral("101 b"), QDate(2026, 12, 10), QDate(2027, 1, 15));
    QVERIFY2(saved, qPrintable(saved.error()));
    QCOMPARE(saved->bedKey, QStringLiteral("101 B"));
    QCOMPARE(saved->name, QStringLiteral("ASHA RAO"));
    QCOMPARE(saved->mobile, QStringLiteral("9845012345"));
    QCOMPARE(saved->email, QStringLiteral("asha@example.com"));
    QCOMPARE(h.value("IntimatedOn", QStringLiteral("101"), QStringLiteral(" B")),
             QStringLiteral("2026-12-10"));
    QCOMPARE(h.value("LeavingOn", QStringLiteral("101"), QStringLiteral(" B")), QStringLiteral("2027-01-15"));
    // Giving notice leaves the bed occupied: Vacant stays 'No'.
    QCOMPARE(h.value("Vacant", QStringLiteral("101"), QStringLiteral(" B")),
             QStringLiteral("No")); // occupied until settled
    QCOMPARE(rowsText(*h.db, others), before);

    // A second notice for the same bed replaces both dates.
    QVERIFY(intimation::save(*h.db, QStringLiteral("101 B"), QDate(2026, 12, 12), QDate(2027, 2, 1)));
    QCOMPARE(h.value("IntimatedOn", QStringLiteral("101"), QStringLiteral(" B")),
             QStringLiteral("2026-12-12"));
    QCOMPARE(h.value("LeavingOn", QStringLiteral("101"), QStringLiteral(" B")), QStringLiteral("2027-02-01"));
}

// In the sample rooms every bed starts free, so 101 A has no tenant. The three refusals cover a
// free bed, an unknown bed and an empty key, and the free bed is left with a NULL IntimatedOn.
void TestIntimation::saveRefusesFreeAndUnknownBeds() {
    House h;
    auto free = intimation::save(*h.db, QStringLiteral("101 A"), kToday, kToday.addDays(31));
    QVERIFY(!free);
    QCOMPARE(free.error(),
             QStringLiteral("The bed 101 A is not occupied: there is no tenant to give notice."));
    QCOMPARE(h.value("IntimatedOn", QStringLiteral("101"), QStringLiteral(" A")), QStringLiteral("NULL"));
    auto unknown = intimation::save(*h.db, QStringLiteral("909 A"), kToday, kToday.addDays(31));
    QCOMPARE(unknown.error(), QStringLiteral("The bed 909 A does not exist."));
    QCOMPARE(intimation::save(*h.db, QString(), kToday, kToday).error(),
             QStringLiteral("Please choose the Room No first."));
}

// The confirmation names only the bed key and the intimation date, written as day/month/year; the
// tenant's name and the leaving date do not appear in it.
void TestIntimation::confirmationText() {
    SavedIntimation s{QStringLiteral("101 B"),      QStringLiteral("ASHA RAO"),
                      QStringLiteral("9845012345"), QString(),
                      QDate(2026, 12, 10),          QDate(2027, 1, 15)};
    QCOMPARE(
        intimation::confirmationText(s),
        QStringLiteral("We confirmed to have your intimation for room no 101 B Dt. 10/12/2026 Thank You."));
}

QTEST_GUILESS_MAIN(TestIntimation)
#include "tst_intimation.moc"
