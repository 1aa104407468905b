/*
 * Tests the room board against a temporary database: each bed's state, the house's counts and the
 * leaving ticker, the look-ahead window read from settings, the dues ticker and dues window,
 * agreement between the set-based and per-bed dues, the loader that reads off the caller's thread
 * with a cache, and the ticker's glyph and frame arithmetic. House owns a TempHome and the
 * Database it opens, and writes rows into the house's tables with bound parameters so each test
 * builds only the rows it needs. Most tests count leaving and due dates from the fixed kToday.
 * Data-driven tests pair a _data method that adds columns and rows with a test that reads them
 * through QFETCH.
 */
#include "core/BedKey.h"
#include "core/Clock.h"
#include "core/HouseSettings.h"
#include "messaging/Reminders.h"
#include "rooms/Board.h"
#include "rooms/BoardLoader.h"
#include "rooms/Ticker.h"
#include "support/TempHome.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

using namespace dorudi;

// Lets BedState serve as a QTest data column and pass through QFETCH and QCOMPARE;
// addColumn<BedState> needs the metatype.
Q_DECLARE_METATYPE(BedState)

namespace {
// A fixed day so that every kToday.addDays offset gives the same dates on every run.
const QDate kToday(2026, 12, 13);

// home is declared before db, so it is built before db calls home.open() and destroyed after db
// is.
struct House {
    TempHome home;
    std::unique_ptr<Database> db = home.open();
    // The value is bound as text, so tests can store an empty or non-numeric VacantShowDays as
    // well as a number.
    void settings(const char* vacantShowDays) {
        QVERIFY(db->run(QStringLiteral("INSERT INTO PGDetails (PGName, VacantShowDays) VALUES ('H', ?1)"),
                        {QString::fromLatin1(vacantShowDays)}));
    }
    // Room and letter go to separate columns; with letters such as " A" the board's key is room
    // plus letter, "101" + " A" giving "101 A". A null leaving date means none; Mobile is always
    // '98450', which shows up in the leaving ticker.
    void bed(const QString& room, const QString& letter, const QString& vacant, const QDate& leaving = {},
             const QString& preBooked = QStringLiteral("No"), const QString& name = {}) {
        QVERIFY(
            db->run(QStringLiteral(
                        "INSERT INTO RoomGraph (MasterRoomNo, RoomNo, Vacant, Status, LeavingOn, PreBooked, "
                        "StudentName, Mobile) VALUES (?1, ?2, ?3, 'Active', ?4, ?5, ?6, '98450')"),
                    {room, letter, vacant, leaving, preBooked, name}));
    }
    // One Rent row for a bed key; status "Yes" marks it open, and duesTicker treats a "No" row as
    // closed.
    void schedule(const QString& bedKey, const QString& rent, const QDate& due,
                  const QString& status = QStringLiteral("Yes"),
                  const QString& name = QStringLiteral("Ravi")) {
        QVERIFY(db->run(
            QStringLiteral("INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Email, Type, Rent, "
                           "DueDate, Status) VALUES (?1, ?2, '9845012345', 'r@x', 'Rent', ?3, ?4, ?5)"),
            {bedKey, name, rent, due, status}));
    }
    // Receipts are keyed by bed key text; duesTicker shows that an inactive one is not counted.
    void receipt(const QString& bedKey, const QString& amount,
                 const QString& active = QStringLiteral("Yes")) {
        QVERIFY(db->run(QStringLiteral("INSERT INTO Reciepts (RoomNo, Amount, Active) VALUES (?1, ?2, ?3)"),
                        {bedKey, amount, active}));
    }
};
} // namespace

class TestBoard : public QObject {
    Q_OBJECT
private slots:
    void stateOfABed_data();
    void stateOfABed();
    void countsOfAHouse();
    void unreadableBedsAreSaid();
    void lookAheadWithoutSettings_data();
    void lookAheadWithoutSettings();
    void sortedTwiceListsLeaversOnce();
    void duesTicker_data();
    void duesTicker();
    void duesWindowEndsWithTheMonth_data();
    void duesWindowEndsWithTheMonth();
    void setBasedDuesEqualThePerBedDefinition();
    void loaderReadsOffThreadAndSeesEveryWrite();
    void glyphLayoutRules();
    void frameArithmetic_data();
    void frameArithmetic();
};

void TestBoard::stateOfABed_data() {
    QTest::addColumn<QString>("vacant");
    QTest::addColumn<int>("leavingInDays"); // -1000: none
    QTest::addColumn<QString>("preBooked");
    QTest::addColumn<BedState>("state");
    QTest::newRow("occupied") << "No" << -1000 << "No" << BedState::Occupied;
    QTest::newRow("vacant") << "Yes" << -1000 << "No" << BedState::Vacant;
    // With VacantShowDays 15 the window ends at kToday + 15, so leaving on day 15 is inside it and
    // day 16 is not; a date already past still counts as will be vacant.
    QTest::newRow("leaving on the window's last day") << "No" << 15 << "No" << BedState::WillBeVacant;
    QTest::newRow("leaving a day later") << "No" << 16 << "No" << BedState::Occupied;
    QTest::newRow("leaving date past") << "No" << -3 << "No" << BedState::WillBeVacant;
    // Pre-booking changes the state only for a vacant bed or one with neither flag; an occupied or
    // leaving bed keeps its own state.
    QTest::newRow("vacant and pre-booked") << "Yes" << -1000 << "Yes" << BedState::PreBooked;
    QTest::newRow("occupied and pre-booked") << "No" << -1000 << "Yes" << BedState::Occupied;
    QTest::newRow("leaving and pre-booked") << "No" << 2 << "Yes" << BedState::WillBeVacant;
    QTest::newRow("neither flag") << "" << -1000 << "No" << BedState::Plain;
    QTest::newRow("no flag but pre-booked") << "" << -1000 << "Yes" << BedState::PreBooked;
}

void TestBoard::stateOfABed() {
    QFETCH(QString, vacant);
    QFETCH(int, leavingInDays);
    QFETCH(QString, preBooked);
    QFETCH(BedState, state);
    House h;
    h.settings("15");
    // -1000 is stored as a null QDate, meaning no leaving date.
    h.bed(QStringLiteral("101"), QStringLiteral(" A"), vacant,
          leavingInDays == -1000 ? QDate() : kToday.addDays(leavingInDays), preBooked,
          QStringLiteral("Asha"));
    // false asks for the unsorted listing, which keeps the pre-booked state that the sorted
    // listing drops.
    const BoardData d = board::loadBeds(*h.db, kToday, false);
    QCOMPARE(d.beds.size(), 1);
    QCOMPARE(d.beds[0].bedKey, QStringLiteral("101 A"));
    QCOMPARE(d.beds[0].state, state);
    QCOMPARE(d.vacant,
             vacant == QLatin1String("Yes") ? 1 : 0); // pre-booked vacant beds still count as vacant
}

// A read that fails is said, never shown as an empty house.
void TestBoard::unreadableBedsAreSaid() {
    House h;
    h.bed(QStringLiteral("1"), QStringLiteral(" A"), QStringLiteral("Yes"));
    QVERIFY(board::load(*h.db, kToday).error.isEmpty());
    // Renaming the table makes the next read fail, while the load just before shows the same house
    // reads without error.
    QVERIFY(h.db->run(QStringLiteral("ALTER TABLE RoomGraph RENAME TO RoomGraphGone")));
    const BoardData d = board::load(*h.db, kToday);
    QVERIFY2(d.error.startsWith(QStringLiteral("The beds of the house could not be read: ")),
             qPrintable(d.error));
    QVERIFY(d.beds.isEmpty());
}

void TestBoard::countsOfAHouse() {
    House h;
    h.settings("15");
    // letterFor(1) and letterFor(2) give the letters that the ticker shows as "2 A" and "2 B".
    for (int i = 0; i < 3; ++i)
        h.bed(QStringLiteral("1"), BedKey::letterFor(i + 1), QStringLiteral("Yes"));
    for (int i = 0; i < 2; ++i)
        h.bed(QStringLiteral("2"), BedKey::letterFor(i + 1), QStringLiteral("No"), kToday.addDays(5),
              QStringLiteral("No"), QStringLiteral("Leaver %1").arg(i));
    for (int i = 0; i < 5; ++i)
        h.bed(QStringLiteral("3"), BedKey::letterFor(i + 1), QStringLiteral("No"));
    // Three vacant beds, two leaving in 5 days inside the 15-day window, and five occupied give 10
    // beds: 3 + 2 + 5.
    const BoardData d = board::load(*h.db, kToday);
    QCOMPARE(d.beds.size(), 10);
    QCOMPARE(d.vacant, 3);
    QCOMPARE(d.willBeVacant, 2);
    QCOMPARE(d.occupied(), 5);
    // Each leaver entry starts with four spaces and carries the name, the fixed mobile and the bed
    // key, with one space after the last.
    QCOMPARE(d.leavingTicker,
             QStringLiteral("    Leaver 0 [ Mobile No : 98450 | Room No : 2 A ]     Leaver 1 [ Mobile No : "
                            "98450 | Room No : 2 B ] "));
    // Room numbers sort as text.
    House order;
    // Inserted out of order; as text they sort to 10, 101, 11, 2 rather than by number.
    for (const char* room : {"2", "101", "11", "10"})
        order.bed(QString::fromLatin1(room), QStringLiteral(" A"), QStringLiteral("Yes"));
    QStringList keys;
    for (const BedLine& b : board::loadBeds(*order.db, kToday, false).beds)
        keys << b.bedKey;
    QCOMPARE(keys, (QStringList{QStringLiteral("10 A"), QStringLiteral("101 A"), QStringLiteral("11 A"),
                                QStringLiteral("2 A")}));
}

void TestBoard::lookAheadWithoutSettings_data() {
    QTest::addColumn<QString>("setting"); // "-" no row
    QTest::addColumn<int>("days");
    // A missing row, an empty value or letters all fall back to 15 days; a stored 0 is kept,
    // ending the window on the day itself.
    QTest::newRow("no settings row") << "-" << 15;
    QTest::newRow("empty value") << "" << 15;
    QTest::newRow("letters") << "ab" << 15;
    QTest::newRow("set") << "3" << 3;
    QTest::newRow("zero") << "0" << 0;
}

void TestBoard::lookAheadWithoutSettings() {
    QFETCH(QString, setting);
    QFETCH(int, days);
    House h;
    if (setting != QLatin1String("-"))
        h.settings(setting.toLatin1().constData());
    QCOMPARE(board::loadBeds(*h.db, kToday, false).lookAheadEnd, kToday.addDays(days));
}

void TestBoard::sortedTwiceListsLeaversOnce() {
    House h;
    h.settings("15");
    // Bed A is vacant and pre-booked; bed B leaves tomorrow and so joins the leaving ticker.
    h.bed(QStringLiteral("1"), QStringLiteral(" A"), QStringLiteral("Yes"), {}, QStringLiteral("Yes"));
    h.bed(QStringLiteral("1"), QStringLiteral(" B"), QStringLiteral("No"), kToday.addDays(1),
          QStringLiteral("No"), QStringLiteral("Meera"));
    // Loading twice checks that a sorted load lists the leaver once each time and does not add it
    // again.
    for (int i = 0; i < 2; ++i) {
        const BoardData d = board::loadBeds(*h.db, kToday, true);
        QCOMPARE(d.leavingTicker.count(QLatin1String("Meera")), 1);
        QCOMPARE(d.beds[0].bedKey, QStringLiteral("1 B")); // occupied ("No") before vacant ("Yes")
        QCOMPARE(d.beds[1].state, BedState::Vacant);       // the sorted list skips the booking colour
    }
}

void TestBoard::duesTicker_data() {
    QTest::addColumn<QString>("rent");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("shown"); // empty: not listed
    // Owing exactly 1 rupee is not listed and owing 1.5 is, so a bed is listed only when its
    // balance is above 1 rupee.
    QTest::newRow("owes 1 exactly") << "4500"
                                    << "4499" << QString();
    QTest::newRow("owes 1.5") << "4500"
                              << "4498.5"
                              << " [ 101 A | Ravi | 9845012345 | Rs. 1.5 ] ";
    QTest::newRow("owes all") << "4500"
                              << ""
                              << " [ 101 A | Ravi | 9845012345 | Rs. 4500 ] ";
    QTest::newRow("paid more") << "4500"
                               << "5000" << QString();
}

void TestBoard::duesTicker() {
    QFETCH(QString, rent);
    QFETCH(QString, paid);
    QFETCH(QString, shown);
    House h;
    h.bed(QStringLiteral("101"), QStringLiteral(" A"), QStringLiteral("No"));
    // Only the first row counts: the second is closed and the third is not due until next month.
    h.schedule(QStringLiteral("101 A"), rent, kToday.addDays(-20));
    h.schedule(QStringLiteral("101 A"), QStringLiteral("9999"), kToday.addDays(-20),
               QStringLiteral("No"));                                                 // closed
    h.schedule(QStringLiteral("101 A"), QStringLiteral("4500"), kToday.addMonths(1)); // not yet due
    if (!paid.isEmpty())
        h.receipt(QStringLiteral("101 a"), paid);
    // Were this inactive receipt counted, its 7000 would clear every row in the table.
    h.receipt(QStringLiteral("101 A"), QStringLiteral("7000"), QStringLiteral("No")); // an earlier tenancy's
    QCOMPARE(board::load(*h.db, kToday).duesTicker, shown);
}

void TestBoard::duesWindowEndsWithTheMonth_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("end");
    // duesWindowEnd gives the last day of today's month, 29 in a leap February and 28 in a common
    // one.
    QTest::newRow("leap February") << QDate(2028, 2, 10) << QDate(2028, 2, 29);
    QTest::newRow("common February") << QDate(2027, 2, 10) << QDate(2027, 2, 28);
    QTest::newRow("December") << QDate(2026, 12, 31) << QDate(2026, 12, 31);
}

void TestBoard::duesWindowEndsWithTheMonth() {
    QFETCH(QDate, today);
    QFETCH(QDate, end);
    QCOMPARE(account::duesWindowEnd(today), end);
    House h;
    h.bed(QStringLiteral("9"), QStringLiteral(" A"), QStringLiteral("No"));
    // The row due on the window's last day and the very old row count while the day after does
    // not: 100 + 7 = 107.
    h.schedule(QStringLiteral("9 A"), QStringLiteral("100"), end);
    h.schedule(QStringLiteral("9 A"), QStringLiteral("50"), end.addDays(1));
    h.schedule(QStringLiteral("9 A"), QStringLiteral("7"), QDate(1800, 1, 1));
    QCOMPARE(account::duesOfBed(*h.db, QStringLiteral("9 A"), today).due, Money::rupees(107));
    // Looking up "9 a" finds the bed, so loadDues keys its map by the case-folded key.
    QCOMPARE(account::loadDues(*h.db, today).value(QStringLiteral("9 a")).due, Money::rupees(107));
}

void TestBoard::setBasedDuesEqualThePerBedDefinition() {
    House h;
    // A fixed seed makes the random house the same on every run.
    QRandomGenerator gen(2026);
    // Blank, non-numeric, half-numeric and space-led amounts check that both paths read odd
    // amounts the same way.
    const QStringList amounts = {
        QStringLiteral("4500"), QStringLiteral("1.5"),   QStringLiteral("0"),    QString(),
        QStringLiteral("abc"),  QStringLiteral("12abc"), QStringLiteral(" 300"), QStringLiteral("99.99")};
    QStringList keys;
    // One transaction for 90 beds and 1200 inserts; its commit is checked before anything is read.
    Transaction tx(*h.db);
    for (int room = 1; room <= 30; ++room)
        for (int bed = 1; bed <= 3; ++bed) {
            const QString letter = BedKey::letterFor(bed);
            h.bed(QString::number(room), letter,
                  gen.bounded(2) ? QStringLiteral("Yes") : QStringLiteral("No"));
            keys << QString::number(room) + letter;
        }
    for (int i = 0; i < 600; ++i) {
        QString key = keys[gen.bounded(keys.size())];
        if (gen.bounded(5) == 0)
            key = key.toLower();
        // Three in four rows get "Yes", one in eight "No" and one in eight lower-case "yes".
        const QString status = gen.bounded(4)
                                   ? QStringLiteral("Yes")
                                   : (gen.bounded(2) ? QStringLiteral("No") : QStringLiteral("yes"));
        // bounded(120) - 90 gives due dates from 90 days back to 29 days ahead, so rows fall on
        // both sides of the month's end.
        h.schedule(key, amounts[gen.bounded(amounts.size())], kToday.addDays(gen.bounded(120) - 90), status,
                   QStringLiteral("Tenant %1").arg(i));
        // Receipts go to random beds under their exact keys, and two in three are active.
        h.receipt(keys[gen.bounded(keys.size())], amounts[gen.bounded(amounts.size())],
                  gen.bounded(3) ? QStringLiteral("Yes") : QStringLiteral("No"));
    }
    QVERIFY(tx.commit());
    const auto dues = account::loadDues(*h.db, kToday);
    int owing = 0;
    for (const QString& key : keys) {
        const BedDues one = account::duesOfBed(*h.db, key, kToday);
        const BedDues all = dues.value(account::foldKey(key));
        QCOMPARE(all.scheduled, one.scheduled);
        // The other fields are compared only for beds that have a schedule.
        if (!one.scheduled)
            continue;
        QCOMPARE(all.due, one.due);
        QCOMPARE(all.received, one.received);
        QCOMPARE(all.name, one.name);
        QCOMPARE(all.scheduleBedKey, one.scheduleBedKey);
        owing += one.balance() > Money::rupees(1) ? 1 : 0;
    }
    // Guards against a run where few beds owe anything, which would leave the balances barely
    // compared.
    QVERIFY(owing > 10);
}

void TestBoard::loaderReadsOffThreadAndSeesEveryWrite() {
    House h;
    h.bed(QStringLiteral("101"), QStringLiteral(" A"), QStringLiteral("Yes"));
    h.bed(QStringLiteral("101"), QStringLiteral(" B"), QStringLiteral("No"), {}, QStringLiteral("No"),
          QStringLiteral("Ravi"));
    const AppConfig config = h.home.config();
    // The loader gets only the house's address and reads through its own connection, so the writes
    // below come from a different connection.
    BoardLoader loader(HouseAddress::of(config));
    QSignalSpy loaded(&loader, &BoardLoader::loaded);
    QSignalSpy progress(&loader, &BoardLoader::progress);
    // The answer to one load, or no beds when it did not come or came for another ticket.
    auto answer = [&](const QDate& day) {
        const quint64 ticket = loader.load(day, false);
        if (!loaded.wait(5000))
            return BoardData{};
        const auto args = loaded.takeLast();
        // An answer carrying another ticket is treated as no answer.
        return args.at(0).value<quint64>() == ticket ? args.at(1).value<BoardData>() : BoardData{};
    };
    BoardData d = answer(kToday);
    QCOMPARE(d.beds.size(), 2);
    QCOMPARE(d.vacant, 1);
    QCOMPARE(progress.size(), 4); // 5, 20, 40, 60: the whole read
    QCOMPARE(progress.last().at(1).toInt(), 60);

    // Nothing written since: the same answer without reading the house again.
    progress.clear();
    d = answer(kToday);
    QCOMPARE(d.vacant, 1);
    // A cached answer reports only one progress step.
    QCOMPARE(progress.size(), 1);

    // A write through the window's own connection is seen at once.
    QVERIFY(h.db->run(QStringLiteral("UPDATE RoomGraph SET Vacant = 'Yes' WHERE RoomNo = ' B'")));
    progress.clear();
    d = answer(kToday);
    QCOMPARE(d.vacant, 2);
    // More than one progress step means the house was read again.
    QVERIFY(progress.size() > 1);

    // So is a new day: a leaving date comes into the window.
    QVERIFY(
        h.db->run(QStringLiteral("UPDATE RoomGraph SET Vacant = 'No', LeavingOn = ?1 WHERE RoomNo = ' B'"),
                  {kToday.addDays(20)}));
    // No settings row, so the window is 15 days: a leaving date at day 20 lies outside it from
    // kToday but inside it from kToday + 6, whose window ends at day 21.
    d = answer(kToday);
    QCOMPARE(d.willBeVacant, 0);
    d = answer(kToday.addDays(6));
    QCOMPARE(d.willBeVacant, 1);

    // The day's run goes on the loader's thread too; one that wrote nothing the board shows
    // leaves its cached answer good.
    QVERIFY(h.db->run(QStringLiteral("INSERT INTO BDayDetails (BdayName, BdayMobile, BMonth, BDay, RunToday) "
                                     "VALUES ('Ravi', '9845000001', 'Dec', '13', 'No')")));
    // readNo names the read behind an answer; it must stay the same after the day's run for the
    // cache to be still in use.
    const quint64 cachedRead = answer(kToday).readNo;
    QVERIFY(cachedRead > 0);
    QSignalSpy day(&loader, &BoardLoader::dayRun);
    Clock clock;
    clock.setFixed(kToday);
    SettingsCache settings;
    settings.loaded = true;
    // The settings row turns birthday reminders on, so the birthday row written above is picked
    // up.
    settings.row.birthdayReminder = QStringLiteral("Yes");
    const quint64 dayTicket =
        loader.runDay([clock, settings](Database& db, const std::function<void(int)>& step) {
            return BoardLoader::JobAnswer{
                QVariant::fromValue(reminders::run(db, clock, settings, nullptr, step)), false};
        });
    QVERIFY(day.wait(5000));
    QCOMPARE(day.last().at(0).value<quint64>(), dayTicket);
    const auto outcome = day.last().at(1).value<reminders::Outcome>();
    QCOMPARE(outcome.ticker, reminders::Ticker::Filled);
    // The birthday row falls on the fixed day, so the ticker holds its name and mobile.
    QCOMPARE(outcome.tickerText, QStringLiteral("Ravi 9845000001 | "));
    progress.clear();
    QCOMPARE(answer(kToday).readNo, cachedRead);
    QCOMPARE(progress.size(), 1);
}

void TestBoard::glyphLayoutRules() {
    // 223 widths cycling from 5 to 11; the checks below start the layout at code 33 and end it at
    // code 255.
    std::array<int, 223> widths{};
    for (int i = 0; i < 223; ++i)
        widths[static_cast<std::size_t>(i)] = 5 + i % 7;
    const auto l = ticker::GlyphLayout::fromWidths(widths);
    QCOMPARE(l.glyph(33).left, 0);
    QCOMPARE(l.glyph(34).left, widths[0]);
    // Codes 151 and 173 start where the glyph before them starts, and 198 overlaps the glyph
    // before it by one pixel.
    QCOMPARE(l.glyph(151).left, l.glyph(150).left);
    QCOMPARE(l.glyph(152).left, l.glyph(151).left + l.glyph(151).width);
    QCOMPARE(l.glyph(173).left, l.glyph(172).left);
    QCOMPARE(l.glyph(198).left, l.glyph(197).left + l.glyph(197).width - 1);
    QCOMPARE(l.stripWidth(), l.glyph(255).left + l.glyph(255).width);
    // An empty text is 2 wide and a single space 10, while "!\t" is the width of '!' plus 2.
    QCOMPARE(ticker::imageWidth(QString(), l), 2);
    QCOMPARE(ticker::imageWidth(QStringLiteral(" "), l), 10);
    QCOMPARE(ticker::imageWidth(QStringLiteral("!\t"), l), widths[0] + 2); // codes below 32 are skipped
    // A strip number outside the valid range, such as 7 or -1, maps to 0; 6 is kept.
    QCOMPARE(ticker::stripFor(7), 0);
    QCOMPARE(ticker::stripFor(-1), 0);
    QCOMPARE(ticker::stripFor(6), 6);
    QCOMPARE(ticker::displayWidth(104), 100);
    // A character without a glyph falls back to '?'.
    QCOMPARE(ticker::codeOf(QChar(0x2014)), 151);
    QCOMPARE(ticker::codeOf(QChar(0x0905)), int('?'));
}

void TestBoard::frameArithmetic_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("image");
    QTest::addColumn<QList<int>>("frames"); // destX, srcX, copyWidth per frame, for the first frames
    QTest::addColumn<int>("framesUntilRestart");
    // Display 20 wide. Leftwards: enters at 18 and leaves when the picture's end has passed x = 0.
    QTest::newRow("left, short text") << 0 << 6 << QList<int>{18, 0, 2, 16, 0, 4, 14, 0, 6, 12, 0, 6} << 12;
    // The empty picture, 2 wide, enters and leaves in a single frame.
    QTest::newRow("left, empty text") << 0 << 2 << QList<int>{18, 0, 2} << 1;
    QTest::newRow("left, wide text") << 0 << 40 << QList<int>{18, 0, 2, 16, 0, 4} << 29;
    // Rightwards: the picture's right part grows in from x = 0, then travels on.
    QTest::newRow("right, short text") << 1 << 6 << QList<int>{0, 4, 2, 0, 2, 4, 0, 0, 6, 2, 0, 6} << 12;
    QTest::newRow("right, wide text") << 1 << 40 << QList<int>{0, 38, 2, 0, 36, 4} << 29;
}

void TestBoard::frameArithmetic() {
    QFETCH(int, mode);
    QFETCH(int, image);
    QFETCH(QList<int>, frames);
    QFETCH(int, framesUntilRestart);
    // Display 20 wide, the picture's width and the direction, as the _data comments lay out.
    ticker::Motion m(20, image, mode);
    // Each triple checks one frame, and no frame writes past the display's right edge.
    for (int i = 0; i + 2 < frames.size(); i += 3) {
        const ticker::Frame f = m.next();
        QCOMPARE(QList<int>({f.destX, f.srcX, f.copyWidth}), frames.mid(i, 3));
        QVERIFY(f.destX + f.copyWidth <= 20);
    }
    ticker::Motion again(20, image, mode);
    int n = 0;
    // Counts frames up to and including the one that restarts, stopping at 1000 so a motion that
    // never restarts fails the count instead of looping forever.
    do {
        const ticker::Frame f = again.next();
        QVERIFY(f.srcX >= 0 && f.srcX + f.copyWidth <= image);
        ++n;
    } while (!again.restarting() && n < 1000);
    QCOMPARE(n, framesUntilRestart);
}

// The class is declared in this file with Q_OBJECT, so its moc output has to be included here.
QTEST_GUILESS_MAIN(TestBoard)
#include "tst_board.moc"
