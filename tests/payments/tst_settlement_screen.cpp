/*
 * Drives the settlement screen as an operator would, through keys, clicks and timer ticks, against
 * a house with two occupied beds. Fixture fills the house in one transaction and records each
 * operation text the screen reports through ctx.showOperation. The dialogs of UiFixture record
 * messages and questions and take their answers from a prepared list. The helpers read a box or
 * label by object name, retype a box key by key so its input filter applies, and wait until the
 * screen is active. The last test runs the screen inside MainWindow on the demonstration house and
 * keeps a screenshot.
 */
#include "app/ui/MainWindow.h"
#include "core/ui/AppContext.h"
#include "payments/ui/SettlementScreen.h"
#include "rooms/Board.h"
#include "support/SampleRooms.h"
#include "support/UiFixture.h"
#include "tenants/DemoHouse.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace dorudi;

namespace {
// Today is 13 December 2026. ASHA RAO on 101 A joined on 10 June, gave notice on
// 1 December to leave on 31 December, and has paid 33500. RAVI KUMAR on 102 A joined
// on 1 November, gave no notice and has paid nothing.
struct Fixture : UiFixture {
    // Collects each text given to ctx.showOperation; openingState expects exactly one, the
    // operation's name.
    QStringList operations;

    Fixture() {
        ctx.showOperation = [this](const QString& text) { operations << text; };
        // The house comes from the context, so a screen later built on f.ctx reads this same data.
        Database& db = *ctx.house();
        addSampleRooms(db);
        Transaction tx(db);
        run("INSERT INTO PGDetails (PGName, intimationdays, BankName) VALUES ('Shanti PG', '30', 'CANARA "
            "BANK')");
        // ASHA's bed gets both notice dates and RAVI's none, so the screen warns only when RAVI is
        // loaded.
        run("UPDATE RoomGraph SET Vacant = 'No', StudentName = 'ASHA RAO', Mobile = '9845012345', DOB = "
            "'2004-06-09', "
            "SecurityDeposit = '9000', IntimatedOn = '2026-12-01', LeavingOn = '2026-12-31' WHERE "
            "MasterRoomNo = '101' "
            "AND RoomNo = ' A'");
        run("UPDATE RoomGraph SET Vacant = 'No', StudentName = 'RAVI KUMAR', Mobile = '9845000009' WHERE "
            "MasterRoomNo = "
            "'102' AND RoomNo = ' A'");
        run("INSERT INTO TenantDetails (FormNo, StudentName, Mobile, EmailID, RoomNo, DOJ, Status) VALUES "
            "('00001', 'ASHA RAO', '9845012345', 'asha@example.com', '101 A', '2026-06-10', 'Active'), "
            "('00002', 'RAVI KUMAR', '9845000009', 'ravi@example.com', '102 A', '2026-11-01', 'Active')");
        // ASHA's first rent is 2000 and RAVI's 4500; both schedules open with a 9000 deposit on
        // the joining date.
        schedule(u"101 A", QDate(2026, 6, 10), u"2000");
        schedule(u"102 A", QDate(2026, 11, 1), u"4500");
        // ASHA's seven receipts total 9000 + 2000 + 5 × 4500 = 33500; RAVI has none.
        for (const char* amount : {"9000", "2000", "4500", "4500", "4500", "4500", "4500"})
            QVERIFY(db.run(
                QStringLiteral("INSERT INTO Reciepts (RoomNo, Amount, Active) VALUES ('101 A', ?1, 'Yes')"),
                {QString::fromLatin1(amount)}));
        // A leftover slip row that the screen is expected to clear on opening.
        run("INSERT INTO TempSettelements (StudentName) VALUES ('EARLIER')");
        QVERIFY(tx.commit());
    }
    void run(const char* sql) { QVERIFY(ctx.house()->run(QString::fromLatin1(sql))); }
    // A deposit row and a first rent on the joining date, then rents on the first of each later
    // month, every row open with Status 'Yes'. Joining 10 June 2026 gives rents due 1 July 2026 to
    // 1 April 2027.
    void schedule(const char16_t* bed, const QDate& joining, const char16_t* first) {
        Statement st =
            ctx.house()->prepare(QStringLiteral("INSERT INTO RepaymentSchedule (RoomNo, Type, Rent, DueDate, "
                                                "Status) VALUES (?1, ?2, ?3, ?4, 'Yes')"));
        for (int i = 0; i < 12; ++i) {
            st.reset();
            st.bindAll({bed, i == 0 ? QStringLiteral("Advance") : QStringLiteral("Rent"),
                        i == 0 ? QStringLiteral("9000")
                               : (i == 1 ? QString::fromUtf16(first) : QStringLiteral("4500")),
                        i < 2 ? joining : QDate(joining.year(), joining.month(), 1).addMonths(i - 1)});
            QVERIFY(st.run());
        }
    }
    // The condition is pasted into the SQL as it stands; '1 = 1' counts every row.
    int count(const char* table, const char* where = "1 = 1") {
        return ctx.house()
            ->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2")
                         .arg(QString::fromLatin1(table), QString::fromLatin1(where)))
            ->toInt();
    }
};

// A QLineEdit of that name is tried first; otherwise the name must belong to a QLabel.
QString text(QObject* s, const char* name) {
    if (auto* e = s->findChild<QLineEdit*>(QString::fromLatin1(name)))
        return e->text();
    return child<QLabel>(s, name)->text();
}

// Clears the box with select-all and Backspace, then types one character at a time, so the box's
// filter sees each key as it would an operator's; an empty string leaves the box empty.
void retype(QObject* s, const char* name, const QString& typed) {
    auto* e = child<QLineEdit>(s, name);
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, typed);
}

// The focus checks need an active window, so this waits until the screen is active.
void showAndFocus(QWidget& s) {
    s.show();
    s.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s));
}
} // namespace

class TestSettlementScreen : public QObject {
    Q_OBJECT
private slots:
    void openingState();
    void boxesTakeTheirCharacters_data();
    void boxesTakeTheirCharacters();
    void operatorSettlesABed();
    void savingWithoutABedStoresNothing();
    void demonstrationTenantLeavesTheBoardVacant();
};

void TestSettlementScreen::openingState() {
    Fixture f;
    SettlementScreen s(f.ctx);
    QCOMPARE(s.objectName(), QStringLiteral("FrmSettlement"));
    QCOMPARE(f.operations, QStringList{QStringLiteral("Settelment Procedure")});
    auto* beds = child<QComboBox>(&s, "CmballotedRoom");
    // Only the occupied beds are listed, and none is chosen at first, so no tenant is loaded.
    QCOMPARE(beds->count(), 2);
    QCOMPARE(beds->itemText(0), QStringLiteral("101 A"));
    QCOMPARE(beds->currentIndex(), -1);
    // The deductions start at 1000 and 0, and the bank name comes from PGDetails.
    QCOMPARE(text(&s, "TxtDed"), QStringLiteral("1000"));
    QCOMPARE(text(&s, "TxtDed1"), QStringLiteral("0"));
    QCOMPARE(text(&s, "TxtBankName"), QStringLiteral("CANARA BANK"));
    for (const char* picker : {"DtpToday", "DtpIntimationDate", "DtpLeavingDate"}) {
        // All three pickers start at the clock's today, 13 December 2026, and stay editable until
        // a bed loads.
        QCOMPARE(child<QDateEdit>(&s, picker)->date(), QDate(2026, 12, 13));
        QVERIFY(child<QDateEdit>(&s, picker)->isEnabled());
    }
    QCOMPARE(child<QPushButton>(&s, "CmdSave")->text(), QStringLiteral("  &Save"));
    QCOMPARE(child<QPushButton>(&s, "CmdExit")->text(), QStringLiteral(" &Home"));
    // The 100 ms timer stays idle until a bed is chosen.
    auto* timer = child<QTimer>(&s, "Timer1");
    QCOMPARE(timer->interval(), 100);
    QVERIFY(!timer->isActive());
    QCOMPARE(f.count("TempSettelements"), 0); // the last slip's source is emptied
    QSignalSpy home(&s, &SettlementScreen::homeRequested);
    QTest::mouseClick(child<QPushButton>(&s, "CmdExit"), Qt::LeftButton);
    QCOMPARE(home.count(), 1);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestSettlementScreen::boxesTakeTheirCharacters_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // The deduction keeps only digits, so '12a.-5 ' becomes '125'; the cheque number likewise. The
    // bank name turns letters to capitals, keeps digits, blanks, point, minus and brackets, and
    // drops '!'. The cheque amount keeps a leading minus and a point.
    QTest::newRow("deduction: digits") << "TxtDed"
                                       << "12a.-5 "
                                       << "125";
    QTest::newRow("cheque number: digits") << "TxtChequeNo"
                                           << "00-45x12"
                                           << "004512";
    QTest::newRow("bank: capitals and . - ( )") << "TxtBankName"
                                                << "Sbi (Main)-2.x!"
                                                << "SBI (MAIN)-2.X";
    QTest::newRow("cheque amount: a signed figure") << "TxtChequeAmount"
                                                    << "-150.5x"
                                                    << "-150.5";
}

void TestSettlementScreen::boxesTakeTheirCharacters() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Fixture f;
    SettlementScreen s(f.ctx);
    showAndFocus(s);
    const QByteArray name = box.toLatin1();
    retype(&s, name.constData(), typed);
    QCOMPARE(text(&s, name.constData()), kept);
    // Every tested box is limited to 250 characters.
    QCOMPARE(child<QLineEdit>(&s, name.constData())->maxLength(), 250);
}

void TestSettlementScreen::operatorSettlesABed() {
    Fixture f;
    SettlementScreen s(f.ctx);
    QSignalSpy saved(&s, &SettlementScreen::settlementSaved);
    showAndFocus(s);
    auto* beds = child<QComboBox>(&s, "CmballotedRoom");
    QVERIFY(beds->hasFocus());
    QTest::keyClick(beds, Qt::Key_Return); // nothing chosen: the list keeps the focus
    QVERIFY(beds->hasFocus());

    // Down chooses and loads the first bed: she gave notice in time.
    QTest::keyClick(beds, Qt::Key_Down);
    QCOMPARE(beds->currentText(), QStringLiteral("101 A"));
    QCOMPARE(text(&s, "Label11"), QStringLiteral("ASHA RAO"));
    QCOMPARE(text(&s, "Label12"), QStringLiteral("9845012345"));
    QCOMPARE(text(&s, "Label13"), QStringLiteral("asha@example.com"));
    QCOMPARE(text(&s, "Label15"), QStringLiteral("Advance Rs. 9000"));
    QCOMPARE(text(&s, "Label18"), QStringLiteral("Rent Rs. 4500"));
    // 10 June to 31 December 2026 is 20 + 31 + 31 + 30 + 31 + 30 + 31 = 204 days.
    QCOMPARE(text(&s, "Label19"), QStringLiteral("Total Staysd for 204 Days"));
    // Once a bed loads, DtpToday shows the joining date, and all three pickers are locked.
    QCOMPARE(child<QDateEdit>(&s, "DtpToday")->date(), QDate(2026, 6, 10));
    QCOMPARE(child<QDateEdit>(&s, "DtpIntimationDate")->date(), QDate(2026, 12, 1));
    QCOMPARE(child<QDateEdit>(&s, "DtpLeavingDate")->date(), QDate(2026, 12, 31));
    for (const char* picker : {"DtpToday", "DtpIntimationDate", "DtpLeavingDate"})
        QVERIFY(!child<QDateEdit>(&s, picker)->isEnabled());
    QCOMPARE(text(&s, "TxtSecurity"), QStringLiteral("9000"));
    QCOMPARE(text(&s, "TxtRent"), QStringLiteral("29000")); // 2000 for June, then July to December
    QCOMPARE(text(&s, "TxtAmtPaid"), QStringLiteral("33500"));
    // Loading the bed starts Timer1; its tick fills the payout, 33500 − 29000 − 1000 − 0 = 3500,
    // and copies it into the cheque amount.
    QVERIFY(child<QTimer>(&s, "Timer1")->isActive());
    fire(&s, "Timer1");
    QCOMPARE(text(&s, "TxtFinal"), QStringLiteral("3500"));
    QCOMPARE(text(&s, "TxtChequeAmount"), QStringLiteral("3500"));
    QVERIFY(f.dialogs.messages.isEmpty());

    // The payout follows the deductions; an empty box keeps the last payout.
    retype(&s, "TxtDed", QStringLiteral("1500"));
    fire(&s, "Timer1");
    // 33500 − 29000 − 1500 − 0 = 3000.
    QCOMPARE(text(&s, "TxtFinal"), QStringLiteral("3000"));
    retype(&s, "TxtDed", QString());
    fire(&s, "Timer1");
    QCOMPARE(text(&s, "TxtFinal"), QStringLiteral("3000"));
    QCOMPARE(text(&s, "TxtChequeAmount"), QStringLiteral("3000"));

    // The next bed: no notice, so the warning, and the leaving date is the notice period from today.
    beds->setFocus();
    QTest::keyClick(beds, Qt::Key_Down);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].text,
             QStringLiteral("RAVI KUMAR is not yet intimated me, that he or she want to leave from here..."));
    QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::Warning);
    // RAVI's joining date fills DtpToday; the notice date falls back to today, and leaving is 13
    // December + 30 days = 12 January 2027. The rent covers 1 November, 1 December and 1 January:
    // 3 × 4500 = 13500.
    QCOMPARE(child<QDateEdit>(&s, "DtpToday")->date(), QDate(2026, 11, 1));
    QCOMPARE(child<QDateEdit>(&s, "DtpIntimationDate")->date(), QDate(2026, 12, 13));
    QCOMPARE(child<QDateEdit>(&s, "DtpLeavingDate")->date(), QDate(2027, 1, 12));
    QCOMPARE(text(&s, "TxtSecurity"), QStringLiteral("9000"));
    QCOMPARE(text(&s, "TxtRent"), QStringLiteral("13500"));
    QCOMPARE(text(&s, "TxtAmtPaid"), QStringLiteral("0")); // though the bed before had receipts
    QCOMPARE(text(&s, "Label13"), QStringLiteral("ravi@example.com"));
    retype(&s, "TxtDed", QStringLiteral("1000"));
    fire(&s, "Timer1");
    // 0 − 13500 − 1000 − 0 = −14500.
    QCOMPARE(text(&s, "TxtFinal"), QStringLiteral("-14500"));

    // Back to ASHA with Up; Enter leads through the boxes to the question.
    beds->setFocus();
    QTest::keyClick(beds, Qt::Key_Up);
    QCOMPARE(text(&s, "Label11"), QStringLiteral("ASHA RAO"));
    // Return on a chosen bed moves to TxtDed; each Return then moves to the next box, and Return
    // on the cheque amount asks the question.
    QTest::keyClick(beds, Qt::Key_Return);
    QVERIFY(child<QLineEdit>(&s, "TxtDed")->hasFocus());
    QTest::keyClick(child<QLineEdit>(&s, "TxtDed"), Qt::Key_Return);
    QVERIFY(child<QLineEdit>(&s, "TxtDed1")->hasFocus());
    QTest::keyClick(child<QLineEdit>(&s, "TxtDed1"), Qt::Key_Return);
    QVERIFY(child<QLineEdit>(&s, "TxtBankName")->hasFocus());
    QTest::keyClick(child<QLineEdit>(&s, "TxtBankName"), Qt::Key_Return);
    auto* chequeNo = child<QLineEdit>(&s, "TxtChequeNo");
    QVERIFY(chequeNo->hasFocus());
    QTest::keyClicks(chequeNo, QStringLiteral("004512"));
    QTest::keyClick(chequeNo, Qt::Key_Return);
    auto* chequeAmount = child<QLineEdit>(&s, "TxtChequeAmount");
    QVERIFY(chequeAmount->hasFocus());
    QTest::keyClick(chequeAmount, Qt::Key_Return); // No: nothing is stored
    // No answer is queued for this question, which counts as No.
    QCOMPARE(f.dialogs.questions.size(), 1);
    QCOMPARE(
        f.dialogs.questions[0].text,
        QStringLiteral("Dear.... Are you Sure to settle this account ? You cant undo any changes Please note "
                       "changes done by this process, ?"));
    QCOMPARE(f.dialogs.questions[0].icon, Dialogs::Icon::None); // a plain Yes/No box, Yes first
    QVERIFY(f.dialogs.questions[0].defaultYes);
    QCOMPARE(f.count("Settelements"), 0);

    // Queues a Yes for the next question.
    f.dialogs.answers = {true};
    QTest::keyClick(chequeAmount, Qt::Key_Return);
    QCOMPARE(saved.count(), 1);
    // The saved settlement arrives as the signal's only argument; screenOpenedOn is the day the
    // screen opened, not the joining date shown in DtpToday.
    const auto done = saved[0][0].value<SavedSettlement>();
    QCOMPARE(done.record.bedKey, QStringLiteral("101 A"));
    QCOMPARE(done.record.finalPayout, QStringLiteral("3500"));
    QCOMPARE(done.record.chequeNo, QStringLiteral("004512"));
    QCOMPARE(done.record.email, QStringLiteral("asha@example.com"));
    QCOMPARE(done.screenOpenedOn, QDate(2026, 12, 13));
    QCOMPARE(f.count("Settelements",
                     "StudentName = 'ASHA RAO' AND RoomNo = '101 A' AND JoingDate = '2026-06-10' AND "
                     "Intimatedon = '2026-12-01' AND LeavingOn = '2026-12-31' AND SecurityDeposite = "
                     "'9000' AND TotalRent = '29000' AND AmountPaid = '33500' AND Deduction = '1000' AND "
                     "Deduction1 = '0' AND FinalPayout = '3500' AND ChequeAmount = '3500' AND BankName = "
                     "'CANARA BANK' AND ChequeNo = '004512' AND ChequeDate = '13-Dec-26'"),
             1);
    // The slip table holds only this record, dated with a four-digit year; the EARLIER row was
    // cleared on opening.
    QCOMPARE(f.count("TempSettelements", "ChequeDate = '13-Dec-2026'"), 1);
    // Every receipt in the house was ASHA's, so none stays active, while RAVI's schedule and form
    // stay open.
    QCOMPARE(f.count("Reciepts", "Active = 'Yes'"), 0);
    QCOMPARE(f.count("RepaymentSchedule", "Status = 'Yes'"), 12); // RAVI's
    QCOMPARE(f.count("TenantDetails", "Status = 'Active'"), 1);
    // The bed is vacant, leaves the list, and the screen waits for the next bed.
    const BoardData board = board::loadBeds(*f.ctx.house(), f.clock.today(), false);
    // After the save the board lists 101 A first, and it is vacant.
    QCOMPARE(board.beds[0].bedKey, QStringLiteral("101 A"));
    QCOMPARE(board.beds[0].state, BedState::Vacant);
    QCOMPARE(beds->count(), 1);
    QCOMPARE(beds->currentIndex(), -1);
    QVERIFY(beds->hasFocus());
    QVERIFY(text(&s, "Label11").isEmpty());
    QVERIFY(!child<QTimer>(&s, "Timer1")->isActive());
    QVERIFY(child<QDateEdit>(&s, "DtpLeavingDate")->isEnabled());
}

// Saving with no bed shows a message, returns focus to the bed list and asks nothing.
void TestSettlementScreen::savingWithoutABedStoresNothing() {
    Fixture f;
    SettlementScreen s(f.ctx);
    QSignalSpy saved(&s, &SettlementScreen::settlementSaved);
    showAndFocus(s);
    child<QLineEdit>(&s, "TxtChequeNo")->setFocus();
    QTest::mouseClick(child<QPushButton>(&s, "CmdSave"), Qt::LeftButton);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("Please choose the Room No to settle."));
    QVERIFY(child<QComboBox>(&s, "CmballotedRoom")->hasFocus());
    QVERIFY(f.dialogs.questions.isEmpty());

    // A bed with an empty deduction box: the payout shown is stale, so nothing is asked or stored.
    auto* beds = child<QComboBox>(&s, "CmballotedRoom");
    QTest::keyClick(beds, Qt::Key_Down);
    // An empty second deduction on a loaded bed gives no payout to save.
    retype(&s, "TxtDed1", QString());
    // A Yes is queued, so only the missing number stops the save; the question is never asked.
    f.dialogs.answers = {true};
    QTest::mouseClick(child<QPushButton>(&s, "CmdSave"), Qt::LeftButton);
    QCOMPARE(f.dialogs.messages.last().text, QStringLiteral("Please enter a number in Deductions."));
    QVERIFY(child<QLineEdit>(&s, "TxtDed1")->hasFocus());
    QVERIFY(f.dialogs.questions.isEmpty());
    QCOMPARE(saved.count(), 0);
    QCOMPARE(f.count("Settelements"), 0);
    // Both beds are still occupied.
    QCOMPARE(f.count("RoomGraph", "Vacant = 'No'"), 2);
}

void TestSettlementScreen::demonstrationTenantLeavesTheBoardVacant() {
    UiFixture f;
    QVERIFY(fillDemoHouse(*f.ctx.house(), f.clock.today()));
    // The first of the demonstration's notices.
    const QString bed = *f.ctx.house()->scalar(QStringLiteral(
        "SELECT MasterRoomNo || RoomNo FROM RoomGraph WHERE IntimatedOn IS NOT NULL ORDER BY rowid LIMIT 1"));
    f.ctx.closeHouse();
    MainWindow w(f.ctx);
    QVERIFY(w.load());
    w.resize(1366, 768);
    w.show();
    // The screen is created with new and handed to the window; QTRY_VERIFY waits until the window
    // shows it.
    auto* s = new SettlementScreen(f.ctx);
    QSignalSpy saved(s, &SettlementScreen::settlementSaved);
    w.showScreen(s);
    QTRY_VERIFY(w.currentScreen() == s);
    // The screen's operation name appears in panel 3 of the main window.
    QCOMPARE(w.panelText(3), QStringLiteral("Settelment Procedure"));
    auto* beds = child<QComboBox>(s, "CmballotedRoom");
    beds->setCurrentIndex(beds->findText(bed));
    QVERIFY(beds->currentIndex() >= 0);
    // setCurrentIndex does not emit activated, which only a user's choice emits, so the test emits
    // it to load the bed.
    emit beds->activated(beds->currentIndex());
    // One tick computes the payout and copies it into the cheque amount.
    fire(s, "Timer1");
    QVERIFY(f.dialogs.messages.isEmpty()); // noticed in time: no warning
    QVERIFY(!text(s, "TxtFinal").isEmpty());
    QCOMPARE(text(s, "TxtChequeAmount"), text(s, "TxtFinal"));
    child<QLineEdit>(s, "TxtChequeNo")->setText(QStringLiteral("100234"));
    // A short wait lets pending events run before the window is grabbed and saved to the shot
    // path.
    QTest::qWait(20);
    QVERIFY(w.grab().save(shotPath(QStringLiteral("settlement"))));
    // The whole screen must lie inside the 1366 × 768 window.
    QVERIFY(w.rect().contains(QRect(s->mapTo(&w, QPoint(0, 0)), s->size())));

    f.dialogs.answers = {true};
    QTest::mouseClick(child<QPushButton>(s, "CmdSave"), Qt::LeftButton);
    QCOMPARE(saved.count(), 1);
    const BoardData board = board::loadBeds(*f.ctx.house(), f.clock.today(), false);
    // After the save, the board shows this bed vacant with no name.
    auto line =
        std::find_if(board.beds.begin(), board.beds.end(), [&](const BedLine& b) { return b.bedKey == bed; });
    QVERIFY(line != board.beds.end());
    QCOMPARE(line->state, BedState::Vacant);
    QVERIFY(line->name.isEmpty());
}

// QTEST_MAIN creates a QApplication, which the shown widgets need.
QTEST_MAIN(TestSettlementScreen)
#include "tst_settlement_screen.moc"
