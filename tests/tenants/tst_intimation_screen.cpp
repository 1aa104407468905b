/*
 * Drives the notice of leaving screen the way an operator does, with key clicks, mouse clicks and
 * emitted signals, against a UiFixture whose dialogs record each message, with its text and icon,
 * instead of showing it. A Fixture sets the notice period and occupies three sample beds. A Screen
 * shows an IntimationScreen and finds its combo box and date pickers by object name. The screen
 * runs two timers: a 100 ms single shot that applies the notice period to the proposed leaving
 * date, and a one second timer that checks the intimation date for back-dating. The tests fire
 * both by hand through fire(), so no real tick comes in the middle of a test. A save shows its
 * warnings first, then the confirmation, emits intimationSaved and stops both timers.
 */
#include "app/ui/MainWindow.h"
#include "core/ui/AppContext.h"
#include "support/SampleRooms.h"
#include "support/Tenancy.h"
#include "support/UiFixture.h"
#include "tenants/DemoHouse.h"
#include "tenants/ui/IntimationScreen.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace dorudi;

namespace {
// The fixture's clock reads this day, which the opening test confirms through the intimation
// picker's default date.
const QDate kToday(2026, 12, 13);
using Icon = Dialogs::Icon;

// The notice period defaults to "30". Three beds are occupied: 102 B and 101 A have addresses, and
// 101 C has none. In the sorted list these are 101 A, 101 C, 102 B, and every other sample bed
// stays free.
struct Fixture : UiFixture {
    explicit Fixture(const QString& noticeDays = QStringLiteral("30")) {
        addSampleRooms(*ctx.house());
        setNoticePeriod(*ctx.house(), noticeDays);
        occupyBed(*ctx.house(), QStringLiteral("102 B"), QStringLiteral("RAVI KUMAR"),
                  QStringLiteral("9845010001"), QStringLiteral("ravi@example.com"), QDate(2026, 5, 2));
        occupyBed(*ctx.house(), QStringLiteral("101 A"), QStringLiteral("ASHA RAO"),
                  QStringLiteral("9845012345"), QStringLiteral("asha@example.com"), QDate(2026, 6, 1));
        occupyBed(*ctx.house(), QStringLiteral("101 C"), QStringLiteral("MEERA IYER"),
                  QStringLiteral("9845012346"), QString(), QDate(2026, 7, 1));
    }
    // Mapping NULL to 'NULL' lets a test compare a date that was never written as text.
    QString stored(const char* column, const QString& room, const QString& letter) {
        return *ctx.house()->scalar(
            QStringLiteral("SELECT ifnull(%1, 'NULL') FROM RoomGraph WHERE MasterRoomNo = ?1 AND RoomNo = ?2")
                .arg(QString::fromLatin1(column)),
            {room, letter});
    }
    // The recorded dialog texts in the order they were shown, so a test can compare the whole
    // sequence of warnings and confirmation.
    QStringList shown() const {
        QStringList texts;
        for (const auto& m : dialogs.messages)
            texts << m.text;
        return texts;
    }
};

// The members are built in the order they are declared: f must be bound before s is built from
// f.ctx, and the widget pointers are looked up only after s exists.
struct Screen {
    Fixture& f;
    IntimationScreen s{f.ctx};
    QComboBox* beds = child<QComboBox>(&s, "CmballotedRoom");
    QDateEdit* intimation = child<QDateEdit>(&s, "DtpIntimationDate");
    QDateEdit* leaving = child<QDateEdit>(&s, "DtpLeavingDate");
    // `settle`: let the 100 ms timer do its work now, so that no real tick comes later.
    explicit Screen(Fixture& fixture, bool settle = true) : f(fixture) {
        if (settle)
            fire(&s, "Timer1");
        // The screen is shown and made active so that key clicks and focus changes reach its
        // widgets; if the window never becomes active, the keyboard tests would prove nothing, so
        // the run stops.
        s.resize(900, 500);
        s.show();
        s.activateWindow();
        if (!QTest::qWaitForWindowActive(&s))
            qFatal("the screen did not come up");
    }
    // Picks a bed from the list as the operator does: focus, arrow keys, Enter.
    void choose(const QString& bedKey) {
        beds->setFocus();
        const int target = beds->findText(bedKey);
        while (beds->currentIndex() < target)
            QTest::keyClick(beds, Qt::Key_Down);
        while (beds->currentIndex() > target)
            QTest::keyClick(beds, Qt::Key_Up);
        QTest::keyClick(beds, Qt::Key_Return);
    }
    void clickSave() { QTest::mouseClick(child<QPushButton>(&s, "CmdSave"), Qt::LeftButton); }
};
} // namespace

class TestIntimationScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void openingAndTheNoticePeriod();
    void aNoticePeriodThatIsNotWholeIsSaidOnce();
    void choosingABedShowsItsTenant();
    void save_data();
    void save();
    void backDatingIsResetEachTime();
    void aBoundAfterTodayIsToldOnce();
    void savingWithoutABedStoresNothing();
    void enterWalksTheFormAndSaves();
    void render();
};

// The screen is built but not shown, so its timers can be inspected before any of them fires.
void TestIntimationScreen::openingAndTheNoticePeriod() {
    Fixture f(QStringLiteral("45"));
    QString operation;
    f.ctx.showOperation = [&](const QString& t) { operation = t; };
    IntimationScreen s(f.ctx); // not shown: no timer runs on its own here
    auto* beds = child<QComboBox>(&s, "CmballotedRoom");
    auto* intimation = child<QDateEdit>(&s, "DtpIntimationDate");
    auto* leaving = child<QDateEdit>(&s, "DtpLeavingDate");
    QCOMPARE(operation, QStringLiteral("Intimation Procedure"));
    QCOMPARE(s.objectName(), QStringLiteral("FrmIntimation"));
    // Only the three occupied beds are listed, in text order, and none is selected at first.
    QCOMPARE(beds->count(), 3); // occupied beds only, as text
    QCOMPARE(beds->itemText(0), QStringLiteral("101 A"));
    QCOMPARE(beds->itemText(2), QStringLiteral("102 B"));
    QCOMPARE(beds->currentIndex(), -1);
    QCOMPARE(intimation->date(), kToday);
    // Before the setting is applied, the leaving date is today plus 31 days, 13 Jan 2027: the
    // first day that is not late under a 30 day period.
    QCOMPARE(leaving->date(), QDate(2027, 1, 13)); // thirty days' full notice until the setting is applied
    // The picker shows the date as day, short month name and year, separated by hyphens.
    QCOMPARE(intimation->text(), QStringLiteral("13-Dec-2026"));
    QCOMPARE(child<QPushButton>(&s, "CmdSave")->text(), QStringLiteral("  &Save"));
    QCOMPARE(child<QPushButton>(&s, "CmdExit")->text(), QStringLiteral(" &Home"));
    auto* settle = child<QTimer>(&s, "Timer1");
    auto* guard = child<QTimer>(&s, "Timer2");
    QCOMPARE(settle->interval(), 100);
    QVERIFY(settle->isSingleShot());
    QVERIFY(settle->isActive());
    QCOMPARE(guard->interval(), 1000);
    QVERIFY(guard->isActive());
    fire(&s, "Timer1");
    // With 45 days, the first day that is not late is 46 days on: 13 Dec plus 46 is 28 Jan 2027.
    QCOMPARE(leaving->date(), QDate(2027, 1, 28)); // the first day after 45 days' notice
    QVERIFY(!settle->isActive());
    QVERIFY(f.dialogs.messages.isEmpty());

    // The proposed dates pass the save's own notice check: no warning, only the confirmation.
    s.show();
    // setCurrentIndex does not emit activated, because Qt sends that signal only for the user's
    // own choice, so the test emits it to run the screen's choice of a bed.
    beds->setCurrentIndex(0);
    emit beds->activated(0);
    child<QPushButton>(&s, "CmdSave")->click();
    QCOMPARE(f.shown(), QStringList{QStringLiteral("OK, I have set up the Intimation Date")});

    // The Home button hands the way back to the caller through homeRequested, once for each click.
    QSignalSpy home(&s, &IntimationScreen::homeRequested);
    QTest::mouseClick(child<QPushButton>(&s, "CmdExit"), Qt::LeftButton);
    QCOMPARE(home.count(), 1);
}

// "30.5" is not a whole number, so 30 days are used and the leaving date becomes today plus 31.
// The guard timer fires five times, yet the message is shown only once.
void TestIntimationScreen::aNoticePeriodThatIsNotWholeIsSaidOnce() {
    Fixture f(QStringLiteral("30.5"));
    Screen sc(f);
    fire(&sc.s, "Timer2", 5);
    QCOMPARE(sc.leaving->date(), kToday.addDays(31));
    QCOMPARE(f.shown(), QStringList{QStringLiteral("The notice period in the settings is not a whole number "
                                                   "of days (\"30.5\"): 30 days are used.")});
    QVERIFY(!child<QTimer>(&sc.s, "Timer1")->isActive());
    // The save's notice check counts thirty days too.
    sc.choose(QStringLiteral("101 A"));
    // Exactly 30 days between the two dates is late under the fallback period, so the save warns.
    sc.leaving->setDate(kToday.addDays(30));
    sc.clickSave();
    QVERIFY(f.shown().contains(QStringLiteral("Oppppppssss you are intimating me very late buddy....")));
}

void TestIntimationScreen::choosingABedShowsItsTenant() {
    Fixture f;
    // Bed 102 B already has a notice when the screen opens: 9 Dec, leaving 20 Jan.
    QVERIFY(f.ctx.house()->run(
        QStringLiteral("UPDATE RoomGraph SET IntimatedOn = '2026-12-09', LeavingOn = '2027-01-20' "
                       "WHERE MasterRoomNo = '102' AND RoomNo = ' B'")));
    Screen sc(f);
    auto* name = child<QLabel>(&sc.s, "Label11");
    auto* mobile = child<QLabel>(&sc.s, "Label12");
    auto* email = child<QLabel>(&sc.s, "Label13");
    // The operator's own dates, entered before any bed is chosen; the check further on shows that
    // choosing a bed with a notice does not overwrite them.
    sc.intimation->setDate(kToday.addDays(-2)); // what the operator had entered
    sc.leaving->setDate(kToday.addDays(40));

    sc.beds->setFocus();
    // From no selection, a single Down key selects the first bed, 101 A, and its tenant's details
    // appear at once.
    QTest::keyClick(sc.beds, Qt::Key_Down); // the arrow alone chooses
    QCOMPARE(name->text(), QStringLiteral("ASHA RAO"));
    QCOMPARE(mobile->text(), QStringLiteral("9845012345"));
    QCOMPARE(email->text(), QStringLiteral("asha@example.com"));
    QVERIFY(sc.intimation->isEnabled());

    // A bed with a recorded notice shows it, and its intimation date cannot be changed.
    sc.choose(QStringLiteral("102 B"));
    QCOMPARE(name->text(), QStringLiteral("RAVI KUMAR"));
    QVERIFY(!sc.intimation->isEnabled());
    QCOMPARE(sc.intimation->date(), QDate(2026, 12, 9));
    QCOMPARE(sc.leaving->date(), QDate(2027, 1, 20));
    fire(&sc.s, "Timer2", 2); // not checked: it was recorded before
    QCOMPARE(sc.intimation->date(), QDate(2026, 12, 9));

    // A bed without one: the picker is enabled again with the dates entered before.
    sc.choose(QStringLiteral("101 C"));
    QCOMPARE(name->text(), QStringLiteral("MEERA IYER"));
    QCOMPARE(email->text(), QString()); // no form with an address
    QVERIFY(sc.intimation->isEnabled());
    QCOMPARE(sc.intimation->date(), kToday.addDays(-2));
    QCOMPARE(sc.leaving->date(), kToday.addDays(40));
    QVERIFY(f.dialogs.messages.isEmpty());
}

// The offsets are in days from today, and the rows follow the order of the checks. A date more
// than seven days ahead is moved to today first, and lateness is then counted from the date that
// is saved: moved from +8 to 0 with a leaving date at +30, the notice is 30 days and late. At -7
// with a leaving date at +24 the notice is 31 days and passes, while +23 gives 30 days and is
// late.
void TestIntimationScreen::save_data() {
    QTest::addColumn<int>("intimationOffset"); // days from today
    QTest::addColumn<int>("leavingOffset");    // days from today
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QDate>("storedIntimation");
    const QString moved = QStringLiteral("Intimation Date has been changed to Todays Date");
    const QString late = QStringLiteral("Oppppppssss you are intimating me very late buddy....");
    const QString deduct = QStringLiteral("Please note I may deduct some amount from your security deposite, "
                                          "how much that I will let you know later...");
    const QString ok = QStringLiteral("OK, I have set up the Intimation Date");
    QTest::newRow("31 days' notice") << 0 << 31 << QStringList{ok} << kToday;
    QTest::newRow("30 days' notice is late") << 0 << 30 << QStringList{late, deduct, ok} << kToday;
    QTest::newRow("7 days back stays") << -7 << 24 << QStringList{ok} << kToday.addDays(-7);
    QTest::newRow("7 days back, 30 days' notice")
        << -7 << 23 << QStringList{late, deduct, ok} << kToday.addDays(-7);
    QTest::newRow("7 days ahead stays") << 7 << 40 << QStringList{ok} << kToday.addDays(7);
    QTest::newRow("8 days ahead moves to today") << 8 << 40 << QStringList{moved, ok} << kToday;
    QTest::newRow("moved to today, then late") << 8 << 30 << QStringList{moved, late, deduct, ok} << kToday;
}

void TestIntimationScreen::save() {
    QFETCH(int, intimationOffset);
    QFETCH(int, leavingOffset);
    QFETCH(QStringList, messages);
    QFETCH(QDate, storedIntimation);
    Fixture f;
    Screen sc(f);
    QSignalSpy saved(&sc.s, &IntimationScreen::intimationSaved);
    sc.choose(QStringLiteral("101 A"));
    sc.intimation->setDate(kToday.addDays(intimationOffset));
    sc.leaving->setDate(kToday.addDays(leavingOffset));
    // With the bound at 5 Dec, seven days back (6 Dec) passes.
    fire(&sc.s, "Timer2"); // no notice anywhere yet: seven days back passes the check
    sc.clickSave();
    QCOMPARE(f.shown(), messages);
    // The confirmation is always last and carries the Information icon. When a late warning is
    // shown, it comes third from the end, before the deposit note and the confirmation, and
    // carries the Warning icon.
    QCOMPARE(f.dialogs.messages.last().icon, Icon::Information);
    if (messages.size() >= 3)
        QCOMPARE(f.dialogs.messages[messages.size() - 3].icon, Icon::Warning);
    QCOMPARE(f.stored("IntimatedOn", QStringLiteral("101"), QStringLiteral(" A")),
             storedIntimation.toString(Qt::ISODate));
    QCOMPARE(f.stored("LeavingOn", QStringLiteral("101"), QStringLiteral(" A")),
             kToday.addDays(leavingOffset).toString(Qt::ISODate));
    // The picker keeps the date that was saved, today when it was moved, rather than going back to
    // a default.
    QCOMPARE(sc.intimation->date(), storedIntimation); // the screen stays with its values

    QCOMPARE(saved.count(), 1);
    const auto s = saved.at(0).at(0).value<SavedIntimation>();
    QCOMPARE(s.bedKey, QStringLiteral("101 A"));
    QCOMPARE(s.name, QStringLiteral("ASHA RAO"));
    QCOMPARE(s.mobile, QStringLiteral("9845012345"));
    QCOMPARE(s.email, QStringLiteral("asha@example.com"));
    QCOMPARE(s.intimatedOn, storedIntimation);
    // After a successful save, both timers stop, so no guard message can come after the
    // confirmation.
    QVERIFY(!child<QTimer>(&sc.s, "Timer1")->isActive());
    QVERIFY(!child<QTimer>(&sc.s, "Timer2")->isActive());
}

void TestIntimationScreen::enterWalksTheFormAndSaves() {
    Fixture f;
    // 102 B is given a notice so that the second half of the test can check the locked picker. Its
    // date, 1 Dec, is earlier than 5 Dec, so the house's bound stays at 5 Dec.
    QVERIFY(f.ctx.house()->run(QStringLiteral("UPDATE RoomGraph SET IntimatedOn = '2026-12-01', LeavingOn = "
                                              "'2026-12-31' WHERE MasterRoomNo = '102' "
                                              "AND RoomNo = ' B'")));
    Screen sc(f);
    QSignalSpy saved(&sc.s, &IntimationScreen::intimationSaved);
    sc.choose(QStringLiteral("101 A"));
    // Enter moves along the form from the bed list to the intimation date and on to the leaving
    // date, and Enter on the leaving date saves. The defaults, today and today plus 31, pass both
    // checks.
    QVERIFY(sc.intimation->hasFocus());
    QTest::keyClick(sc.intimation, Qt::Key_Return);
    QVERIFY(sc.leaving->hasFocus());
    QTest::keyClick(sc.leaving, Qt::Key_Return);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).value<SavedIntimation>().bedKey, QStringLiteral("101 A"));
    // A bed with a recorded notice: its notice date is locked, Enter goes to the leaving date.
    sc.choose(QStringLiteral("102 B"));
    QVERIFY(!sc.intimation->isEnabled());
    QVERIFY(sc.leaving->hasFocus());
}

void TestIntimationScreen::backDatingIsResetEachTime() {
    Fixture f;
    // The notice is set on every RoomGraph row of room 102, free beds included, so the house's
    // bound becomes 10 Dec.
    QVERIFY(f.ctx.house()->run(
        QStringLiteral("UPDATE RoomGraph SET IntimatedOn = '2026-12-10' WHERE MasterRoomNo = '102'")));
    Screen sc(f);
    sc.choose(QStringLiteral("101 A"));
    sc.intimation->setDate(QDate(2026, 12, 11)); // after the latest notice of the house: fine
    fire(&sc.s, "Timer2");
    QVERIFY(f.dialogs.messages.isEmpty());
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Unlike a bound that lies ahead of today, a date before a bound that has already passed
        // is reset and reported on every try, so the number of messages grows by one each time.
        sc.intimation->setDate(QDate(2026, 12, 9)); // before it: back to today, every time
        fire(&sc.s, "Timer2");
        QCOMPARE(sc.intimation->date(), kToday);
        QCOMPARE(f.dialogs.messages.size(), attempt + 1);
        QCOMPARE(f.dialogs.messages.last().text,
                 QStringLiteral("Heyyyyy Dear... Dont make me fool... this is not allowed"));
        QCOMPARE(f.dialogs.messages.last().icon, Icon::Critical);
    }
}

void TestIntimationScreen::aBoundAfterTodayIsToldOnce() {
    Fixture f;
    // A notice on 14 Dec, the day after today, puts the bound ahead of today, so today itself
    // falls before it.
    QVERIFY(f.ctx.house()->run(
        QStringLiteral("UPDATE RoomGraph SET IntimatedOn = '2026-12-14' WHERE MasterRoomNo = '102'")));
    Screen sc(f);
    // Six ticks give only one Critical message, and the picker is then held at today.
    fire(&sc.s, "Timer2", 6);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].icon, Icon::Critical);
    QCOMPARE(sc.intimation->date(), kToday);
    sc.choose(QStringLiteral("101 A"));
    sc.leaving->setDate(kToday.addDays(40));
    // The save stores the held date, today, 2026-12-13, even though it is earlier than the bound.
    sc.clickSave();
    QCOMPARE(f.stored("IntimatedOn", QStringLiteral("101"), QStringLiteral(" A")),
             QStringLiteral("2026-12-13"));
}

// Save is clicked while no bed is chosen; the refusal has to give focus back to the bed list.
void TestIntimationScreen::savingWithoutABedStoresNothing() {
    Fixture f;
    Screen sc(f);
    QSignalSpy saved(&sc.s, &IntimationScreen::intimationSaved);
    child<QPushButton>(&sc.s, "CmdSave")->setFocus();
    sc.clickSave();
    QCOMPARE(f.shown(), QStringList{QStringLiteral("Please choose the Room No first.")});
    QVERIFY(sc.beds->hasFocus());
    QCOMPARE(saved.count(), 0);
    QCOMPARE(*f.ctx.house()->scalar(
                 QStringLiteral("SELECT count(*) FROM RoomGraph WHERE IntimatedOn IS NOT NULL")),
             QStringLiteral("0"));
    // The guard timer is stopped only by a save that succeeds, so here it is still running.
    QVERIFY(child<QTimer>(&sc.s, "Timer2")->isActive()); // nothing was saved: the check goes on
}

void TestIntimationScreen::render() {
    UiFixture f;
    // Fills the demo house for the day that the fixture's clock reports, then loads the main
    // window over it and opens the screen inside it.
    QVERIFY(fillDemoHouse(*f.ctx.house(), f.clock.today()));
    f.ctx.closeHouse();
    MainWindow w(f.ctx);
    QVERIFY(w.load());
    w.resize(1366, 768);
    w.show();
    auto* s = new IntimationScreen(f.ctx);
    w.showScreen(s);
    QCOMPARE(w.panelText(3), QStringLiteral("Intimation Procedure"));
    auto* beds = child<QComboBox>(s, "CmballotedRoom");
    // The second bed in the demo house's list is chosen, which must fill the tenant name label.
    beds->setCurrentIndex(1);
    emit beds->activated(1);
    QVERIFY(!child<QLabel>(s, "Label11")->text().isEmpty());
    // A short wait lets the window paint before it is grabbed and saved as a screenshot.
    QTest::qWait(50);
    QVERIFY(w.grab().save(shotPath(QStringLiteral("intimation"))));
}

// A widget application is needed here because the tests create windows and screens.
QTEST_MAIN(TestIntimationScreen)
#include "tst_intimation_screen.moc"
