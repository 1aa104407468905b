/*
 * Drives the pre-booking screen with real key and mouse events, on a house holding the sample
 * rooms and one tenant in 101 B. Choosing a bed shows its tenant, and Enter moves the focus field
 * by field while typing is filtered. Enter in the amount, or the Save button, stores the booking
 * and clears the screen for the next one. A refused field takes the focus with no message, while a
 * missing bed shows a message and sends the focus back to the bed list. The last test renders the
 * screen inside the main window over the demo house and saves a picture.
 */
#include "app/ui/MainWindow.h"
#include "core/ui/AppContext.h"
#include "support/SampleRooms.h"
#include "support/Tenancy.h"
#include "support/UiFixture.h"
#include "tenants/DemoHouse.h"
#include "tenants/ui/PreBookingScreen.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace dorudi;

namespace {
// The joining date starts at this day, as bookABedByKeyboard checks, so it must equal the fixture
// clock's today.
const QDate kToday(2026, 12, 13);

struct Fixture : UiFixture {
    Fixture() {
        addSampleRooms(*ctx.house());
        // The tenant's joining date of 1 Jun 2026 is what Label5 later shows as 01-Jun-2026.
        occupyBed(*ctx.house(), QStringLiteral("101 B"), QStringLiteral("ASHA RAO"),
                  QStringLiteral("9845012345"), QString(), QDate(2026, 6, 1));
    }
    // Reads only the five booking columns, with NULL spelled out, to compare them whole.
    QString booking(const QString& room, const QString& letter) {
        return *ctx.house()->scalar(
            QStringLiteral("SELECT ifnull(PreBooked,'NULL') || '|' || ifnull(Amount,'NULL') || '|' || "
                           "ifnull(WillJoin,'NULL') || '|' || ifnull(PreName,'NULL') || '|' || "
                           "ifnull(PReMobile,'NULL') FROM RoomGraph WHERE MasterRoomNo = ?1 AND RoomNo = ?2"),
            {room, letter});
    }
    // Counts booked beds, to prove that a refused save wrote nothing.
    int bookings() {
        return ctx.house()
            ->scalar(QStringLiteral("SELECT count(*) FROM RoomGraph WHERE PreBooked = 'Yes'"))
            ->toInt();
    }
};

// Widgets are looked up by object name. Each member is declared after s, so it is initialised once
// the screen exists.
struct Screen {
    PreBookingScreen s;
    QComboBox* beds = child<QComboBox>(&s, "CmballotedRoom");
    QDateEdit* joining = child<QDateEdit>(&s, "DtpToday");
    QLineEdit* name = child<QLineEdit>(&s, "TxtPreName");
    QLineEdit* mobile = child<QLineEdit>(&s, "TxtPreMobile");
    QLineEdit* amount = child<QLineEdit>(&s, "TxtAmountPaid");
    explicit Screen(Fixture& f) : s(f.ctx) {
        s.resize(900, 560);
        s.show();
        s.activateWindow();
        // Focus and key events need an active window. qFatal stops the run, so no test goes on
        // against a screen that cannot take focus.
        if (!QTest::qWaitForWindowActive(&s))
            qFatal("the screen did not come up");
    }
    QString label(const char* name) { return child<QLabel>(&s, name)->text(); }
    // Requires the focus to be in the field already, so each step proves that the preceding Enter
    // moved it there.
    void typeInto(QWidget* field, const QString& text) {
        QVERIFY(field->hasFocus());
        QTest::keyClicks(field, text);
    }
};
} // namespace

class TestPreBookingScreen : public QObject {
    Q_OBJECT
private slots:
    void bookABedByKeyboard();
    void refusedFieldsTakeTheFocus();
    void savingWithoutABedStoresNothing();
    void render();
};

void TestPreBookingScreen::bookABedByKeyboard() {
    Fixture f;
    QString operation;
    // Captures the operation text the screen reports when it opens.
    f.ctx.showOperation = [&](const QString& t) { operation = t; };
    Screen sc(f);
    QSignalSpy home(&sc.s, &PreBookingScreen::homeRequested);
    QCOMPARE(operation, QStringLiteral("Pre-Book Procedure"));
    QCOMPARE(sc.s.objectName(), QStringLiteral("FrmPreBook"));
    QCOMPARE(sc.beds->count(), 6); // free and occupied
    QCOMPARE(sc.beds->currentIndex(), -1);
    QCOMPARE(sc.joining->date(), kToday);
    QCOMPARE(sc.joining->text(), QStringLiteral("13-Dec-2026"));
    QCOMPARE(sc.label("Label2"), QStringLiteral("Name : "));
    QCOMPARE(sc.label("Label4"), QStringLiteral("Mobile : "));
    QCOMPARE(sc.label("Label5"), QStringLiteral("Joined On :"));
    QCOMPARE(sc.label("Label6"), QStringLiteral("Leaving On :"));
    QVERIFY(sc.beds->hasFocus());

    QTest::keyClick(sc.beds, Qt::Key_Return); // nothing chosen yet: the focus stays
    QVERIFY(sc.beds->hasFocus());
    QTest::keyClick(sc.beds, Qt::Key_Down); // choosing moves on to the joining date
    QVERIFY(sc.joining->hasFocus());
    QCOMPARE(sc.beds->currentText(), QStringLiteral("101 A"));
    // The focus has moved to the date, so it is put back on the list to pick the next bed.
    sc.beds->setFocus();
    QTest::keyClick(sc.beds, Qt::Key_Down);
    QCOMPARE(sc.beds->currentText(), QStringLiteral("101 B"));
    // Choosing the occupied bed fills the labels with its tenant. With no leaving date, the last
    // label reads "Leaving on: " with nothing after it.
    QCOMPARE(sc.label("Label2"), QStringLiteral("Name:  ASHA RAO"));
    QCOMPARE(sc.label("Label4"), QStringLiteral("Mobile:  9845012345"));
    QCOMPARE(sc.label("Label5"), QStringLiteral("Joined On :  01-Jun-2026"));
    QCOMPARE(sc.label("Label6"), QStringLiteral("Leaving on: "));
    QVERIFY(sc.joining->hasFocus());

    sc.joining->setDate(QDate(2027, 1, 5));
    QTest::keyClick(sc.joining, Qt::Key_Return);
    // "Nisha 1Paul." becomes "NISHA PAUL": the digit and the full stop are dropped and small
    // letters become capitals.
    sc.typeInto(sc.name, QStringLiteral("Nisha 1Paul."));
    QCOMPARE(sc.name->text(),
             QStringLiteral("NISHA PAUL")); // capitals and the blank only, small letters as capitals
    QTest::keyClick(sc.name, Qt::Key_Return);
    // "99-001122334455": the dash is dropped and the digits stop at ten, giving 9900112233.
    sc.typeInto(sc.mobile, QStringLiteral("99-001122334455"));
    QCOMPARE(sc.mobile->text(), QStringLiteral("9900112233")); // digits, ten at most
    QTest::keyClick(sc.mobile, Qt::Key_Return);
    // "1.2.5x": the second full stop and the x are dropped, leaving 1.25.
    sc.typeInto(sc.amount, QStringLiteral("1.2.5x"));
    QCOMPARE(sc.amount->text(), QStringLiteral("1.25")); // one full stop at most
    QTest::keyClick(sc.amount, Qt::Key_Return);          // Enter in the amount saves

    // One message, "Updated....", with no icon, confirms the save.
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("Updated...."));
    QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::None);
    QCOMPARE(f.booking(QStringLiteral("101"), QStringLiteral(" B")),
             QStringLiteral("Yes|1.25|2027-01-05|NISHA PAUL|9900112233"));
    // The booking leaves the tenant's name untouched.
    QCOMPARE(*f.ctx.house()->scalar(
                 QStringLiteral("SELECT StudentName FROM RoomGraph WHERE MasterRoomNo = '101' AND "
                                "RoomNo = ' B'")),
             QStringLiteral("ASHA RAO"));

    // Open again, empty.
    QCOMPARE(sc.beds->currentIndex(), -1);
    // The bed list keeps all six beds after it is cleared.
    QCOMPARE(sc.beds->count(), 6);
    QCOMPARE(sc.joining->date(), kToday);
    QVERIFY(sc.name->text().isEmpty() && sc.mobile->text().isEmpty() && sc.amount->text().isEmpty());
    QCOMPARE(sc.label("Label2"), QStringLiteral("Name : "));
    QCOMPARE(sc.label("Label5"), QStringLiteral("Joined On :"));
    QCOMPARE(sc.label("Label6"), QStringLiteral("Leaving On :"));
    QVERIFY(sc.beds->hasFocus());

    // Exit only asks to go home; the spy sees homeRequested once.
    QTest::mouseClick(child<QPushButton>(&sc.s, "CmdExit"), Qt::LeftButton);
    QCOMPARE(home.count(), 1);
}

void TestPreBookingScreen::refusedFieldsTakeTheFocus() {
    Fixture f;
    Screen sc(f);
    // Down picks 101 A and moves on. Each Enter then walks an empty field on to the next, ending
    // in the amount.
    QTest::keyClick(sc.beds, Qt::Key_Down);
    QTest::keyClick(sc.joining, Qt::Key_Return);
    QTest::keyClick(sc.name, Qt::Key_Return);
    QTest::keyClick(sc.mobile, Qt::Key_Return);
    QTest::keyClicks(sc.amount, QStringLiteral("."));
    QTest::keyClick(sc.amount, Qt::Key_Return); // no name: the focus goes there
    QVERIFY(sc.name->hasFocus());
    QTest::keyClicks(sc.name, QStringLiteral("NISHA"));
    // Save checks the same way Enter does, so the next field refused, the mobile, takes the focus.
    QTest::mouseClick(child<QPushButton>(&sc.s, "CmdSave"), Qt::LeftButton);
    QVERIFY(sc.mobile->hasFocus());
    QTest::keyClicks(sc.mobile, QStringLiteral("9900112233"));
    QTest::mouseClick(child<QPushButton>(&sc.s, "CmdSave"), Qt::LeftButton);
    QVERIFY(sc.amount->hasFocus()); // "." alone is no amount
    QTest::keyClick(sc.amount, Qt::Key_Backspace);
    // "0.00" is refused as well, so the focus stays in the amount.
    QTest::keyClicks(sc.amount, QStringLiteral("0.00"));
    QTest::keyClick(sc.amount, Qt::Key_Return);
    QVERIFY(sc.amount->hasFocus());
    QVERIFY(f.dialogs.messages.isEmpty()); // refused without a word
    QCOMPARE(f.bookings(), 0);
    QCOMPARE(sc.name->text(), QStringLiteral("NISHA")); // nothing typed is lost
}

// Fields are filled without choosing a bed. The save names the bed as missing, moves the focus to
// the list, and keeps what was typed.
void TestPreBookingScreen::savingWithoutABedStoresNothing() {
    Fixture f;
    Screen sc(f);
    sc.name->setText(QStringLiteral("NISHA"));
    sc.mobile->setText(QStringLiteral("9900112233"));
    sc.amount->setText(QStringLiteral("500"));
    sc.amount->setFocus();
    QTest::keyClick(sc.amount, Qt::Key_Return);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("Please choose the Room No first."));
    QVERIFY(sc.beds->hasFocus());
    QCOMPARE(f.bookings(), 0);
    QCOMPARE(sc.amount->text(), QStringLiteral("500"));
}

void TestPreBookingScreen::render() {
    UiFixture f;
    // Fills the house with the demo data as of the fixture's today, so the picture shows a
    // populated house.
    QVERIFY(fillDemoHouse(*f.ctx.house(), f.clock.today()));
    f.ctx.closeHouse();
    MainWindow w(f.ctx);
    QVERIFY(w.load());
    w.resize(1366, 768);
    w.show();
    auto* s = new PreBookingScreen(f.ctx);
    w.showScreen(s);
    QCOMPARE(w.panelText(3), QStringLiteral("Pre-Book Procedure"));
    auto* beds = child<QComboBox>(s, "CmballotedRoom");
    // The first occupied bed, with its tenant shown.
    int occupied = -1;
    // Tries each bed until Label5 shows a joining date, since which beds the demo house fills is
    // not fixed here. activated is emitted by hand because setCurrentIndex alone does not emit it.
    for (int i = 0; i < beds->count() && occupied < 0; ++i) {
        beds->setCurrentIndex(i);
        emit beds->activated(i);
        if (child<QLabel>(s, "Label5")->text().startsWith(QLatin1String("Joined On :  ")))
            occupied = i;
    }
    QVERIFY(occupied >= 0);
    child<QLineEdit>(s, "TxtPreName")->setText(QStringLiteral("NISHA PAUL"));
    child<QLineEdit>(s, "TxtPreMobile")->setText(QStringLiteral("9900112233"));
    child<QLineEdit>(s, "TxtAmountPaid")->setText(QStringLiteral("3000"));
    // A short wait lets pending paint events run before the window is grabbed.
    QTest::qWait(50);
    QVERIFY(w.grab().save(shotPath(QStringLiteral("prebooking"))));
}

// Widgets need a full application, so this uses QTEST_MAIN rather than the GUI-less main.
QTEST_MAIN(TestPreBookingScreen)
#include "tst_prebooking_screen.moc"
