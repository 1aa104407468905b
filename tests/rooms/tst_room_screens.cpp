/*
 * Drives the room-setup screen, the occupancy board, its scrolling tickers and the main window
 * through Qt Test, with a fixture that fixes the clock and records every dialog. The board tests
 * first fill the house with 30 beds in a repeating pattern of states. They then call reloaded, so
 * that the loader's background read and the day's run finish before any count, row or ticker is
 * read. The room-setup tests either type keys into the fields or set them and call lookUpRoom or
 * save directly, then check the screen's labels and the house tables. The WhatsApp test swaps the
 * https URL handler for a catcher so the opened links can be inspected, and restores the default
 * handler at its end.
 */
#include "app/ui/MainWindow.h"
#include "core/BedKey.h"
#include "core/UpiAddress.h"
#include "core/ui/AppContext.h"
#include "rooms/BoardLoader.h"
#include "rooms/Rooms.h"
#include "rooms/ui/OccupancyBoard.h"
#include "rooms/ui/RoomSetupScreen.h"
#include "rooms/ui/ScrollingTicker.h"
#include "support/BrowserCatcher.h"
#include "support/UiFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

using namespace dorudi;

namespace {
// A load and the day's run after it, to their end.
bool reloaded(OccupancyBoard& b, bool sortedByState = false) {
    // reload only starts the load; loading() stays true until the loader's thread and the day's
    // run have both finished, so counts and the model are not ready when this call returns.
    b.reload(sortedByState);
    // Polls while processing events for up to 20 s; a false result means the board never finished,
    // and the caller's QVERIFY fails.
    return QTest::qWaitFor([&b] { return !b.loading(); }, 20000);
}

struct Fixture : UiFixture {
    // A fixed clock keeps due dates, leaving dates, birthdays and the backup file name the same on
    // every run.
    Fixture() : UiFixture(QDateTime(QDate(2026, 12, 13), QTime(9, 30))) {}
    // The board reads the house as the program does: on the loader's thread, over its own connection.
    BoardLoader loader{HouseAddress::of(ctx.config)};
    // A few dozen beds in every state, with dues and leavers.
    void fillHouse() {
        Database& db = *ctx.house();
        QVERIFY(db.run(QStringLiteral(
            "INSERT INTO PGDetails (PGName, PGAddress, PGCity, PGTel, PGEmail, VacantShowDays) "
            "VALUES ('Shanti Ladies PG', '12, 4th Cross', 'Bengaluru', '080 2345 6789', "
            "'shanti.pg@gmail.com', '15')")));
        // The names are reused round-robin by n % 12, so over 30 beds a name repeats on several
        // beds.
        const char* names[] = {"Asha Rao",  "Meera Iyer", "Fatima Begum", "Priya Nair", "Kavya S", "Divya M",
                               "Lakshmi P", "Ananya K",   "Sneha R",      "Pooja T",    "Neha G",  "Ritu B"};
        int n = 0;
        // Odd rooms get 3 persons and even rooms 2, so rooms 101 to 112 give 6 × 3 + 6 × 2 = 30
        // beds.
        for (int room = 101; room <= 112; ++room) {
            RoomInput r;
            r.room = QString::number(room);
            r.type = room % 2 ? QStringLiteral("3 Sharing") : QStringLiteral("2 Sharing AC");
            r.persons = room % 2 ? QStringLiteral("3") : QStringLiteral("2");
            r.advance = QStringLiteral("9000");
            r.rent = room % 2 ? QStringLiteral("4500") : QStringLiteral("6500");
            QVERIFY(rooms::saveNew(db, r));
        }
        // Beds are read back in rowid order, so n follows insertion order: 101 A is n = 0, 101 B
        // is n = 1, 101 C is n = 2, 102 A is n = 3.
        Statement beds =
            db.prepare(QStringLiteral("SELECT rowid, MasterRoomNo, RoomNo FROM RoomGraph ORDER BY rowid"));
        QList<std::tuple<qint64, QString>> all;
        while (beds.next())
            all.append({beds.integer(u"rowid"), beds.text(u"MasterRoomNo") + beds.text(u"RoomNo")});
        for (const auto& [id, key] : all) {
            // kind cycles 0 to 5. Kinds 0 and 1 are occupied, 2 is occupied but leaving in a week,
            // 3 is pre-booked, and 4 and 5 stay vacant. Over 30 beds each kind gets exactly 5.
            const int kind = n % 6;
            const QString name = QString::fromLatin1(names[n % 12]);
            if (kind <= 2) { // occupied, some leaving soon
                // The mobile is "98450" followed by 10000 + n, so bed n = 1 gets 9845010001.
                QVERIFY(db.run(
                    QStringLiteral("UPDATE RoomGraph SET Vacant = 'No', StudentName = ?1, Mobile = ?2, "
                                   "IntimatedOn = ?3, LeavingOn = ?4 WHERE rowid = ?5"),
                    {name, QStringLiteral("98450%1").arg(10000 + n),
                     kind == 2 ? clock.today().addDays(-10) : QDate(),
                     kind == 2 ? clock.today().addDays(7) : QDate(), id}));
                // Every occupied bed, leavers included, gets one unpaid rent row of 4500 that fell
                // due three days before the fixed day.
                QVERIFY(db.run(
                    QStringLiteral(
                        "INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Type, Rent, DueDate, "
                        "Status) VALUES (?1, ?2, ?3, 'Rent', '4500', ?4, 'Yes')"),
                    {key, name, QStringLiteral("98450%1").arg(10000 + n), clock.today().addDays(-3)}));
                // Only occupied beds whose n is a multiple of 4 get a receipt. 101 A (n = 0) is
                // paid up and 101 B (n = 1) is not, which the WhatsApp test relies on.
                if (n % 4 == 0)
                    QVERIFY(db.run(
                        QStringLiteral(
                            "INSERT INTO Reciepts (RoomNo, Amount, Active) VALUES (?1, '4500', 'Yes')"),
                        {key}));
            } else if (kind == 3) { // pre-booked
                QVERIFY(db.run(
                    QStringLiteral(
                        "UPDATE RoomGraph SET PreBooked = 'Yes', PreName = ?1, PReMobile = '9900112233', "
                        "WillJoin = ?2, Amount = '2000' WHERE rowid = ?3"),
                    {name, clock.today().addDays(9), id}));
            }
            ++n;
        }
    }
};

// Finds a bed's row in the board's model by exact key. It returns -1 when the key is absent, and
// bedMenu answers that with no menu.
int rowOf(OccupancyBoard& b, const char* bed) {
    const auto& beds = b.model()->beds();
    for (int r = 0; r < beds.size(); ++r)
        if (beds[r].bedKey == QLatin1String(bed))
            return static_cast<int>(r);
    return -1;
}

} // namespace

class TestRoomScreens : public QObject {
    Q_OBJECT
private slots:
    void roomSetupKeyboardFlowAndUpdateMode();
    void roomSetupRefusesTwentySixPersons();
    void roomSetupHomeWorksWhileRoomNoIsZero();
    void roomSetupRefusesCaseVariantsAndKeepsPhotosUntilSaved();
    void boardShowsEveryBedAndItsCounts();
    void boardSortedAndBirthdayTicker();
    void tickerWidget();
    void remindOnWhatsApp();
    void renderBoardAndRoomSetup();
    void exitTakesTheDaysBackupThenEnds();
};

void TestRoomScreens::roomSetupKeyboardFlowAndUpdateMode() {
    Fixture f;
    RoomSetupScreen s(f.ctx);
    s.show();
    s.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s));
    // "0" is the screen's empty room number.
    auto* room = child<QLineEdit>(&s, "TxtRoomNo");
    QCOMPARE(room->text(), QStringLiteral("0"));
    room->clear();
    room->setFocus();
    // Keys typed one at a time pass through the field's character filter, which drops "-" and "#"
    // as they arrive.
    QTest::keyClicks(room, QStringLiteral("G-1#"));
    QCOMPARE(room->text(), QStringLiteral("G1")); // "-" and "#" are not room-number characters
    // Return moves the focus to the next field instead of saving, so the test follows the form's
    // own order.
    QTest::keyClick(room, Qt::Key_Return);
    auto* type = child<QComboBox>(&s, "CmbRoomType");
    QVERIFY(type->hasFocus());
    type->setEditText(QStringLiteral("3 Sharing"));
    QTest::keyClick(type, Qt::Key_Return);
    auto* persons = child<QLineEdit>(&s, "TxtNoofPersons");
    QVERIFY(persons->hasFocus());
    QTest::keyClicks(persons, QStringLiteral("3"));
    QTest::keyClick(persons, Qt::Key_Return);
    auto* advance = child<QLineEdit>(&s, "TxtAdvance");
    advance->setText(QStringLiteral("9000"));
    QTest::keyClick(advance, Qt::Key_Return);
    auto* rent = child<QLineEdit>(&s, "TxtRent");
    QVERIFY(rent->hasFocus());
    // The rent proposal is filled in as the focus reaches Rent: an advance of 9000 shared by 3
    // persons gives 3000.
    QCOMPARE(rent->text(), QStringLiteral("3000")); // the advance shared by the persons
    QCOMPARE(child<QLabel>(&s, "LblHelp")->text(),
             QStringLiteral("How much Rent you want to take from each person in Room No G1"));
    // Return on each of these fields steps on to the next; on ChkNegotiable, the last one, Return
    // saves.
    for (const char* field : {"TxtRent", "TxtFacilities", "TxtNotes", "ChkLadies"})
        QTest::keyClick(child<QWidget>(&s, field), Qt::Key_Return);
    QVERIFY(child<QCheckBox>(&s, "ChkNegotiable")->hasFocus());
    QTest::keyClick(child<QWidget>(&s, "ChkNegotiable"), Qt::Key_Return);
    QCOMPARE(child<QLabel>(&s, "LblHelp")->text(),
             QStringLiteral("Hoooorrrreeeeyyyyyy new data is saved and ready to use. "));
    // One RoomGraph row per person, so 3 persons give beds A, B and C of G1.
    QCOMPARE(f.ctx.house()
                 ->scalar(QStringLiteral("SELECT count(*) FROM RoomGraph WHERE MasterRoomNo = 'G1'"))
                 ->toInt(),
             3);
    // After a successful save the form goes back to empty, with room number "0".
    QCOMPARE(room->text(), QStringLiteral("0"));

    // The same room again: update mode with its beds in the grid.
    room->setText(QStringLiteral("G1"));
    // lookUpRoom is called directly; it finds G1 stored and switches the screen to update mode.
    s.lookUpRoom();
    QVERIFY(s.updateMode());
    QCOMPARE(child<QPushButton>(&s, "CmdSave")->text(), QStringLiteral("&Update"));
    // The number of persons is read-only in update mode, so the bed count of a stored room cannot
    // be changed here.
    QVERIFY(persons->isReadOnly());
    QCOMPARE(child<QTableWidget>(&s, "RouteGrid")->rowCount(), 3);
    // Grid row 2 is the third bed, keyed with the master number and its letter.
    QCOMPARE(child<QTableWidget>(&s, "RouteGrid")->item(2, 0)->text(), QStringLiteral("G1 C"));
    QVERIFY(!child<QPushButton>(&s, "CmdViewImage")->isHidden());
    // The button toggles between photo and grid; after one click its caption offers the grid.
    QTest::mouseClick(child<QPushButton>(&s, "CmdViewImage"), Qt::LeftButton);
    QCOMPARE(child<QPushButton>(&s, "CmdViewImage")->text(), QStringLiteral("View Grid"));
    // Refresh clears the form and leaves update mode.
    QTest::mouseClick(child<QPushButton>(&s, "AButton2"), Qt::LeftButton); // Refresh
    QVERIFY(!s.updateMode());
}

void TestRoomScreens::roomSetupHomeWorksWhileRoomNoIsZero() {
    Fixture f;
    RoomSetupScreen s(f.ctx);
    s.show();
    s.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s));
    auto* room = child<QLineEdit>(&s, "TxtRoomNo");
    QCOMPARE(room->text(), QStringLiteral("0"));
    room->setFocus();
    // Off to another field: the room number is still wanted, the focus comes back.
    child<QLineEdit>(&s, "TxtAdvance")->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(room->hasFocus());
    // A plain click on Home: the press takes the focus, the release is the click.
    QSignalSpy home(&s, &RoomSetupScreen::homeRequested);
    auto* button = child<QPushButton>(&s, "AButton1");
    // Press and release are split by a pause so that the press's focus move, and any reclaim by
    // the room field, run before the release. The release must still count as exactly one click.
    QTest::mousePress(button, Qt::LeftButton);
    QVERIFY(button->hasFocus());
    QTest::qWait(30);
    QTest::mouseRelease(button, Qt::LeftButton);
    QCOMPARE(home.count(), 1);
    // Refresh too starts again from an empty screen, whatever the room number holds.
    room->setText(QStringLiteral("00"));
    room->setFocus();
    QTest::mouseClick(child<QLineEdit>(&s, "TxtRent"), Qt::LeftButton);
    QTRY_VERIFY(room->hasFocus());
    auto* refresh = child<QPushButton>(&s, "AButton2");
    QTest::mousePress(refresh, Qt::LeftButton);
    QTest::qWait(30);
    QTest::mouseRelease(refresh, Qt::LeftButton);
    // Refresh resets the field to "0" even though "00" was no valid number to start from.
    QCOMPARE(room->text(), QStringLiteral("0"));
}

void TestRoomScreens::roomSetupRefusesTwentySixPersons() {
    Fixture f;
    RoomSetupScreen s(f.ctx);
    // The screen is never shown; save works from the field values alone.
    child<QLineEdit>(&s, "TxtRoomNo")->setText(QStringLiteral("300"));
    child<QLineEdit>(&s, "TxtNoofPersons")->setText(QStringLiteral("26"));
    s.save();
    // The refusal reaches the fixture's recorded dialogs as exactly one Critical message, and
    // RoomBasics stays empty.
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("Sorry Max person in one Room is allowed only 25"));
    QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::Critical);
    QCOMPARE(f.ctx.house()->scalar(QStringLiteral("SELECT count(*) FROM RoomBasics"))->toInt(), 0);
}

void TestRoomScreens::roomSetupRefusesCaseVariantsAndKeepsPhotosUntilSaved() {
    Fixture f;
    const QString picture = f.home.dir.filePath(QStringLiteral("room.png"));
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QVERIFY(img.save(picture));
    const QString stored = f.home.dir.filePath(QStringLiteral("RoomImage/G1.png"));
    {
        RoomSetupScreen s(f.ctx);
        child<QLineEdit>(&s, "TxtRoomNo")->setText(QStringLiteral("G1"));
        child<QLineEdit>(&s, "TxtNoofPersons")->setText(QStringLiteral("2"));
        // f.dialogs.files answers the file picker that AButton3 opens.
        f.dialogs.files = {picture};
        QTest::mouseClick(child<QPushButton>(&s, "AButton3"), Qt::LeftButton);
        // The preview appears at once, but the file is copied into RoomImage only when the room is
        // saved.
        QVERIFY(!child<QLabel>(&s, "PGLogo")->pixmap().isNull());
        QVERIFY(!QFile::exists(stored)); // stored by the save only
        s.save();
        QVERIFY(QFile::exists(stored));
        // The stored reference uses backslashes and begins with \RoomImage\, whatever the
        // platform's separator.
        QCOMPARE(*f.ctx.house()->scalar(QStringLiteral("SELECT DISTINCT ImageNo FROM RoomBasics")),
                 QStringLiteral("\\RoomImage\\G1.png"));

        // The same number in small letters is another room's: refused, naming the stored one.
        child<QLineEdit>(&s, "TxtRoomNo")->setText(QStringLiteral("g1"));
        // "g1" differs from the stored "G1" only in letter case. The lookup does not enter update
        // mode, and the save is refused with a message naming G1.
        s.lookUpRoom();
        QVERIFY(!s.updateMode());
        child<QLineEdit>(&s, "TxtNoofPersons")->setText(QStringLiteral("1"));
        s.save();
        QVERIFY2(f.dialogs.messages.last().text.contains(QLatin1String("Room G1 already exists.")),
                 qPrintable(f.dialogs.messages.last().text));
        // Still only G1's 2 beds: the refused save wrote no bed.
        QCOMPARE(f.ctx.house()->scalar(QStringLiteral("SELECT count(*) FROM RoomGraph"))->toInt(), 2);
    }
    // A new photo picked for G1 and left with Home changes nothing.
    QFile file(stored);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The stored photo's bytes are kept so that any later overwrite would show up.
    const QByteArray before = file.readAll();
    file.close();
    // A different fill colour makes the new picture's bytes differ from the stored one's.
    img.fill(Qt::magenta);
    QVERIFY(img.save(picture));
    {
        RoomSetupScreen s(f.ctx);
        child<QLineEdit>(&s, "TxtRoomNo")->setText(QStringLiteral("G1"));
        s.lookUpRoom();
        QVERIFY(s.updateMode());
        f.dialogs.files = {picture};
        QTest::mouseClick(child<QPushButton>(&s, "AButton3"), Qt::LeftButton);
        // Home leaves without saving, and the block's end destroys the screen together with its
        // staged photo.
        QTest::mouseClick(child<QPushButton>(&s, "AButton1"), Qt::LeftButton); // Home
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // Hidden files are listed too, so a leftover staged copy would make this list longer than one
    // entry.
    QCOMPARE(QDir(f.home.dir.filePath(QStringLiteral("RoomImage"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("G1.png")});
}

void TestRoomScreens::boardShowsEveryBedAndItsCounts() {
    Fixture f;
    f.fillHouse();
    OccupancyBoard b(f.ctx, f.loader);
    b.setDayRun(MainWindow::boardDayRun());
    b.show();
    QVERIFY(reloaded(b));
    // Thirty beds taken in turn as occupied, occupied, leaving in a week (within the 15 days
    // shown), pre-booked, vacant, vacant: 15 vacant (the pre-booked counted with them), 5 will
    // be vacant, 10 occupied.
    QCOMPARE(child<QLabel>(&b, "Label6")->text(), QStringLiteral("Total : 30"));
    QCOMPARE(child<QLabel>(&b, "Label7")->text(), QStringLiteral("15"));
    QCOMPARE(child<QLabel>(&b, "Label8")->text(), QStringLiteral("5"));
    QCOMPARE(child<QLabel>(&b, "Label9")->text(), QStringLiteral("10"));
    auto* model = b.model();
    // 18 model columns, and column 1's header is a single blank.
    QCOMPARE(model->columnCount(), 18);
    QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Room No"));
    QCOMPARE(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral(" "));
    // Gathers the background of column 0 for every row.
    QSet<QRgb> colours;
    for (int r = 0; r < model->rowCount(); ++r)
        colours << model->data(model->index(r, 0), Qt::BackgroundRole).value<QColor>().rgb();
    // The 30 rows use exactly these four colours, no more and no fewer.
    QCOMPARE(colours, (QSet<QRgb>{qRgb(0, 255, 0), qRgb(255, 0, 0), qRgb(255, 255, 0), qRgb(255, 0, 255)}));
    // The ticker texts are built from the loaded data: the rent amount of dues in one, the
    // leavers' mobile numbers in the other.
    QVERIFY(child<ScrollingTicker>(&b, "AXScrolling1")->text().contains(QLatin1String("| Rs. 4500 ]")));
    QVERIFY(
        child<ScrollingTicker>(&b, "ScrollLeavinPeople")->text().contains(QLatin1String("[ Mobile No : ")));
    QVERIFY(child<ScrollingTicker>(&b, "AXScrolling1")->scrolling());
    QVERIFY(child<QPushButton>(&b, "AButton2")->isEnabled());
    // Every one of these buttons is enabled once the load has finished.
    for (const char* button :
         {"AButton2", "CmdReciept", "AButton6", "AButton3", "AButton1", "CmdSearch", "AButton5"})
        QVERIFY2(child<QPushButton>(&b, button)->isEnabled(), button);
    QVERIFY(child<QPushButton>(&b, "CmdSystem")->isEnabled());
}

void TestRoomScreens::boardSortedAndBirthdayTicker() {
    Fixture f;
    f.fillHouse();
    OccupancyBoard b(f.ctx, f.loader);
    b.setDayRun(MainWindow::boardDayRun());
    b.show();
    QVERIFY(reloaded(b));
    // Clicking Label2 sorts the beds by state. The order is already in place when the click
    // returns, since beds() is read right after it.
    QTest::mouseClick(child<QLabel>(&b, "Label2"), Qt::LeftButton);
    const auto& beds = b.model()->beds();
    // Occupied beds come first and vacant ones last, and the first row carries no pre-booking
    // name.
    QVERIFY(!beds.first().vacant);
    QVERIFY(beds.last().vacant);
    QVERIFY(beds.first().preName.isEmpty());
    // With no birthdays, clicking the ticker reports that in a message, and all four pictures stay
    // hidden.
    QTest::mouseClick(child<ScrollingTicker>(&b, "AxScrollBday"), Qt::LeftButton);
    QCOMPARE(f.dialogs.messages.last().text, QStringLiteral("No Happy Bday Today...:(("));
    const char* pictures[] = {"Imgbday", "Imgbday1", "Imgbday2", "Imgbday3"};
    for (const char* p : pictures)
        QVERIFY2(child<QLabel>(&b, p)->isHidden(), p);

    // Two birthdays today (13 Dec): the ticker names both in name order and the pictures show.
    f.ctx.settings.loaded = true;
    f.ctx.settings.row.birthdayReminder = QStringLiteral("Yes");
    // The names are inserted out of name order, so it is the ticker's sorting that puts the
    // earlier name first.
    for (const char* name : {"Zoya Khan", "Asha Rao"})
        QVERIFY(f.ctx.house()->run(
            QStringLiteral("INSERT INTO BDayDetails (BDay, BMonth, BdayName, BdayMobile, Wished, "
                           "RunToday) VALUES ('13', 'Dec', ?1, '9845000000', 'No', 'No')"),
            {QString::fromLatin1(name)}));
    QVERIFY(reloaded(b));
    auto* ticker = child<ScrollingTicker>(&b, "AxScrollBday");
    // The text starts with two blanks, then each entry gives the name and mobile followed by " |
    // ".
    QCOMPARE(ticker->text(), QStringLiteral("  Asha Rao 9845000000 | Zoya Khan 9845000000 | "));
    QVERIFY(ticker->isVisible());
    for (const char* p : pictures)
        QVERIFY2(child<QLabel>(&b, p)->isVisible(), p);
    // A fixed size keeps the saved screenshot comparable between runs.
    b.resize(1366, 700);
    b.grab().save(shotPath(QStringLiteral("board_birthdays")));

    // Next day, nobody's birthday: ticker and pictures go.
    f.clock.setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    QVERIFY(reloaded(b));
    QVERIFY(ticker->isHidden());
    for (const char* p : pictures)
        QVERIFY2(child<QLabel>(&b, p)->isHidden(), p);
}

void TestRoomScreens::remindOnWhatsApp() {
    Fixture f;
    f.fillHouse();
    // The "&" in the name tests the encoding twice: once inside the payment link, and again when
    // that link is placed inside the chat link.
    f.ctx.settings.row.pgName = QStringLiteral("Shanti & Sons PG");
    QVERIFY(upi::saveAddress(*f.ctx.house(), QStringLiteral("shanti.pg@okaxis")));
    BrowserCatcher browser;
    // Links opened with the https scheme go to the catcher instead of a browser. The handler is
    // unset at the end so later tests get the default.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    OccupancyBoard b(f.ctx, f.loader);
    b.setDayRun(MainWindow::boardDayRun());
    b.show();
    QVERIFY(reloaded(b));

    // 101 B (Meera Iyer) owes the rent that fell due three days ago.
    std::unique_ptr<QMenu> menu = b.bedMenu(rowOf(b, "101 B"));
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Remind on WhatsApp"));
    QCOMPARE(menu->actions().last()->text(), QStringLiteral("Account"));
    menu->actions().first()->trigger();
    QCOMPARE(browser.opened.size(), 1);
    const QUrl url = browser.opened.first();
    QCOMPARE(url.host(), QStringLiteral("wa.me"));
    // The mobile 9845010001 gets the country code 91 put before it.
    QCOMPARE(url.path(), QStringLiteral("/919845010001"));
    const QString link =
        QStringLiteral("upi://pay?pa=shanti.pg@okaxis&pn=Shanti%20%26%20Sons%20PG&am=4500.00&cu=INR"
                       "&tn=Rent%20101%20B%20Meera%20Iyer");
    // The due date is written in the default locale's short format, so the expected text follows
    // the machine's locale.
    const QString due = QLocale().toString(QDate(2026, 12, 10), QLocale::ShortFormat);
    // The text is the reminder, a line break and then the UPI payment link; FullyDecoded undoes
    // the chat link's encoding.
    QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
             QStringLiteral("Dear Meera Iyer Your Rent of Rs. 4500 was duw on ") + due +
                 QStringLiteral(
                     " Please pay Immediately to avoid Late Payment Charges, ignore if already paid.\n") +
                 link);
    // The payment link's own encoding survives inside the chat link.
    QVERIFY(url.toEncoded().contains(
        "%0Aupi%3A%2F%2Fpay%3Fpa%3Dshanti.pg%40okaxis%26pn%3DShanti%2520%2526%2520Sons"));

    // Paid up (101 A): only the account; vacant (102 B) or no row: no menu.
    QSignalSpy account(&b, &OccupancyBoard::accountRequested);
    std::unique_ptr<QMenu> paidUp = b.bedMenu(rowOf(b, "101 A"));
    QVERIFY(paidUp);
    QCOMPARE(paidUp->actions().size(), 1);
    // The single action is recognised by its object name rather than its caption.
    QCOMPARE(paidUp->actions().first()->objectName(), QStringLiteral("MnuAccount"));
    paidUp->actions().first()->trigger();
    QCOMPARE(account.size(), 1);
    // accountRequested carries the bed key of the row.
    QCOMPARE(account.first().first().toString(), QStringLiteral("101 A"));
    QVERIFY(!b.bedMenu(rowOf(b, "102 B")));
    QVERIFY(!b.bedMenu(-1));

    // Without a UPI ID the reminder goes alone; a mobile WhatsApp cannot take is said, not opened.
    QVERIFY(upi::saveAddress(*f.ctx.house(), QString()));
    b.bedMenu(rowOf(b, "101 B"))->actions().first()->trigger();
    QCOMPARE(browser.opened.size(), 2);
    const QString plain =
        QUrlQuery(browser.opened.last()).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
    QVERIFY(plain.endsWith(QLatin1String("ignore if already paid.")));
    // A five-digit mobile, too short for a chat link.
    QVERIFY(f.ctx.house()->run(
        QStringLiteral("UPDATE RepaymentSchedule SET Mobile = '98450' WHERE RoomNo = '101 B'")));
    b.bedMenu(rowOf(b, "101 B"))->actions().first()->trigger();
    // The count stays at 2 because nothing was opened; instead a dialog names the quoted number
    // and the tenant.
    QCOMPARE(browser.opened.size(), 2);
    QCOMPARE(f.dialogs.messages.last().title, QStringLiteral("Remind on WhatsApp"));
    QVERIFY(f.dialogs.messages.last().text.contains(QLatin1String("\"98450\" of Meera Iyer")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void TestRoomScreens::tickerWidget() {
    ScrollingTicker t;
    t.resize(404, 30);
    t.show();
    QCOMPARE(t.height(), 30);
    // A widget 404 px wide leaves a display width of 400.
    QCOMPARE(t.displayWidth(), 400);
    // Frames are driven by a 25 ms timer found by its object name.
    QCOMPARE(t.findChild<QTimer*>(QStringLiteral("tmrScroll"))->interval(), 25);
    QCOMPARE(t.text(), QStringLiteral("Scrolling"));
    t.setText(QString());
    t.setScrolling(true);
    // Even an empty text lays out to a width of 2.
    QCOMPARE(t.textImageWidth(), 2);

    t.setText(QStringLiteral("Rs. 4500"));
    const int w = t.textImageWidth();
    const QImage plain = t.textImage(0, w);
    // Colour numbers 7 and -1 draw the same pixels as the default, while 2 changes them.
    t.setForeColor(7);
    QCOMPARE(t.textImage(0, w), plain);
    t.setForeColor(-1);
    QCOMPARE(t.textImage(0, w), plain);
    t.setForeColor(2);
    QVERIFY(t.textImage(0, w) != plain);
    // The width set by setText matches the free function applied to the shared layout.
    QCOMPARE(t.textImageWidth(), ticker::imageWidth(QStringLiteral("Rs. 4500"), ScrollingTicker::layout()));
    // Any band of the picture is the same pixels as that part of the whole picture,
    // including bands that start inside a glyph or a blank.
    const QImage whole = t.textImage(0, w);
    // Bands 7 px wide and 30 high; the start at w - 7 is the last full band.
    for (int from : {0, 1, 5, 13, w - 7})
        QCOMPARE(t.textImage(from, 7), whole.copy(from, 0, 7, 30));
    // Past the end of the text nothing is drawn.
    const QImage beyond = t.textImage(w, 10);
    // A band starting at w lies wholly past the text, and its pixels stay transparent.
    QCOMPARE(beyond.pixelColor(3, 10).alpha(), 0);
    // A text a million pixels wide lays out without a picture of its size.
    t.setText(QString(100000, QLatin1Char('W')));
    QVERIFY(t.textImageWidth() > 1000000);
    const QImage far = t.textImage(t.textImageWidth() - 40, 40);
    QCOMPARE(far.width(), 40);
    QVERIFY(far.pixelColor(20, 15).alpha() > 0); // glyph background drawn
    t.setText(QStringLiteral("Rs. 4500"));

    // A few frames move the text in; setting the same text starts it again from the edge.
    auto* timer = t.findChild<QTimer*>(QStringLiteral("tmrScroll"));
    // Invoking timeout directly steps one frame at a time without waiting 25 ms. From 398 each
    // frame moves 2 px, so five frames give 398 - 10.
    for (int i = 0; i < 5; ++i)
        QMetaObject::invokeMethod(timer, "timeout");
    QCOMPARE(t.motion().position(), 398 - 10);
    // Setting the same text again restarts the motion from the edge, so the next frame lands at
    // 398 - 2.
    t.setText(QStringLiteral("Rs. 4500"));
    QVERIFY(t.motion().restarting());
    QMetaObject::invokeMethod(timer, "timeout");
    QCOMPARE(t.motion().position(), 398 - 2);
    // Stopping the scrolling also stops the frame timer.
    t.setScrolling(false);
    QVERIFY(!timer->isActive());
}

void TestRoomScreens::renderBoardAndRoomSetup() {
    Fixture f;
    f.fillHouse();
    // The house is closed so that MainWindow::load opens it itself, as at program start.
    f.ctx.closeHouse();
    MainWindow w(f.ctx);
    QVERIFY(w.load());
    w.resize(1366, 768);
    w.show();
    w.open(ScreenId::Board);
    // FrmItems is the board's object name.
    QTRY_VERIFY(w.currentScreen() && w.currentScreen()->objectName() == QLatin1String("FrmItems"));
    auto* board = qobject_cast<OccupancyBoard*>(w.currentScreen());
    // Waits until all 30 beds from fillHouse have arrived through the loader.
    QTRY_COMPARE(board->data().beds.size(), 30);
    // 40 frames per ticker at 2 px each move the text 80 px in before the screenshot.
    for (int i = 0; i < 40; ++i) // let the tickers move in a little
        for (const char* t : {"AXScrolling1", "ScrollLeavinPeople"})
            QMetaObject::invokeMethod(
                child<ScrollingTicker>(board, t)->findChild<QTimer*>(QStringLiteral("tmrScroll")), "timeout");
    QTest::qWait(30);
    QVERIFY(w.grab().save(shotPath(QStringLiteral("board"))));
    // Every button of the board is on screen at 1366 x 768.
    for (QPushButton* b : board->findChildren<QPushButton*>())
        QVERIFY2(w.rect().contains(QRect(b->mapTo(&w, QPoint(0, 0)), b->size())),
                 qPrintable(b->objectName()));

    // CmdSystem opens frmBackup, whose AButton1 leads on to FrmRoomSetup.
    QTest::mouseClick(child<QPushButton>(board, "CmdSystem"), Qt::LeftButton);
    QTRY_VERIFY(w.currentScreen() && w.currentScreen()->objectName() == QLatin1String("frmBackup"));
    QTest::mouseClick(child<QPushButton>(w.currentScreen(), "AButton1"), Qt::LeftButton);
    QTRY_VERIFY(w.currentScreen() && w.currentScreen()->objectName() == QLatin1String("FrmRoomSetup"));
    auto* room = child<QLineEdit>(w.currentScreen(), "TxtRoomNo");
    room->setText(QStringLiteral("103"));
    // Room 103 is odd, so it was stored with 3 beds, and the lookup shows it in update mode.
    qobject_cast<RoomSetupScreen*>(w.currentScreen())->lookUpRoom();
    QTest::qWait(30);
    QVERIFY(w.grab().save(shotPath(QStringLiteral("room-setup"))));
    QWidget* screen = w.currentScreen();
    // The whole room-setup screen must fit inside the window.
    QVERIFY(w.rect().contains(QRect(screen->mapTo(&w, QPoint(0, 0)), screen->size())));
}

void TestRoomScreens::exitTakesTheDaysBackupThenEnds() {
    Fixture f;
    f.fillHouse();
    f.ctx.closeHouse();
    MainWindow w(f.ctx);
    QVERIFY(w.load());
    w.show();
    w.open(ScreenId::Board);
    QTRY_VERIFY(w.currentScreen() && w.currentScreen()->objectName() == QLatin1String("FrmItems"));
    auto* board = qobject_cast<OccupancyBoard*>(w.currentScreen());
    // The board's load is allowed to finish first, so the exit starts from an idle board.
    QTRY_VERIFY(!board->loading());
    QSignalSpy end(&w, &MainWindow::endRequested);
    QTest::mouseClick(child<QPushButton>(board, "CmdExit"), Qt::LeftButton);
    // Exit takes the backup before it emits endRequested, which may take up to 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(end.size() == 1, 20000);
    QCOMPARE(end.at(0).at(0).toInt(), 0);
    // The day's backup of the house, written before the end.
    const QString backup = f.home.dir.filePath(QStringLiteral("Backup/20261213.tvn"));
    QVERIFY(QFileInfo(backup).isFile());
    QVERIFY(QFileInfo(backup).size() > 0);

    // The System screen's restore button leads to the restore screen, whose Cancel leads home.
    w.open(ScreenId::System);
    QTRY_VERIFY(w.currentScreen() && w.currentScreen()->objectName() == QLatin1String("frmBackup"));
    // Command3 on frmBackup opens frmRestore.
    QTest::mouseClick(child<QPushButton>(w.currentScreen(), "Command3"), Qt::LeftButton);
    QTRY_VERIFY(w.currentScreen() && w.currentScreen()->objectName() == QLatin1String("frmRestore"));
}

QTEST_MAIN(TestRoomScreens)
#include "tst_room_screens.moc"
