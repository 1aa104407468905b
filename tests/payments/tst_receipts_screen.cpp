/*
 * Drives the receipts screen through Qt Test as an operator would, with key clicks, mouse clicks
 * and forced timer ticks, then checks both the widgets and the rows the screen leaves in the house
 * database. Each test slot builds its own fixture of two occupied beds, so no receipt, setting or
 * dialog record carries from one slot to the next. The checks follow the screen's flow: choose
 * Rent or Advance on the entry panel, pick a bed to load the tenant's dues, type an amount and
 * narration, then save or update. Dialog texts are read back from the fixture's recorded messages,
 * never from real message boxes, and saved receipts are read from the receiptSaved signal. The UPI
 * slots decode a screenshot with the external zbarimg tool, so that slot fails at its first check
 * when the tool is missing.
 */
#include "core/UpiAddress.h"
#include "core/ui/AppContext.h"
#include "payments/ui/ReceiptsScreen.h"
#include "support/SampleRooms.h"
#include "support/UiFixture.h"
#include "tenants/Admission.h"
#include "tenants/DemoHouse.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace dorudi;

namespace {

// Two rooms of three beds; ASHA RAO joined 101 B and RAVI K 102 A on 13 December 2026.
struct Fixture : UiFixture {
    // Every text the screen passes to ctx.showOperation, in order; the tests count entries to see
    // when the screen announces itself again.
    QStringList operations;

    Fixture() {
        ctx.showOperation = [this](const QString& text) { operations << text; };
        // Rent numbering starts from 100, so with no receipts on file the first rent receipt is RR
        // 101, shown as 0101.
        ctx.settings.row.startRrNo = QStringLiteral("100");
        // Advance numbering starts from 0, so the first advance receipt becomes AR 1, shown as
        // 0001.
        ctx.settings.row.startArNo = QStringLiteral("0");
        // The sample rooms must exist before admit, because each admission names a bed key inside
        // them.
        addSampleRooms(*ctx.house());
        admit(QStringLiteral("00001"), QStringLiteral("101 B"), QStringLiteral("ASHA RAO"),
              QStringLiteral("9845012345"));
        admit(QStringLiteral("00002"), QStringLiteral("102 A"), QStringLiteral("RAVI K"),
              QStringLiteral("9900011122"));
    }
    // Admits one tenant through the same save path the admission screen uses, so the rent schedule
    // the receipts screen reads is filled in as it would be in use.
    void admit(const QString& formNo, const QString& bed, const QString& name, const QString& mobile) {
        TenantForm t;
        t.formNo = formNo;
        // Joining on the fixture clock's today, 13 December 2026, is what makes the first month's
        // rent cover only part of December.
        t.formDate = t.joining = clock.today();
        t.name = name;
        t.email = QStringLiteral("tenant@example.com");
        t.mobile = mobile;
        t.sex = QStringLiteral("F");
        t.bedKey = bed;
        t.deposit = QStringLiteral("9000");
        t.rent = QStringLiteral("4500");
        t.bookedBy = QStringLiteral("Desk");
        // QVERIFY inside a helper only returns from the helper, so a failed admission marks the
        // test failed but the constructor carries on.
        QVERIFY(admission::save(*ctx.house(), t, false, clock.today()));
    }
    // Builds a count query from raw SQL text, and the default condition counts every row; callers
    // pass whole WHERE clauses such as "Active = 'No'".
    int count(const char* table, const char* where = "1 = 1") {
        return ctx.house()
            ->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2")
                         .arg(QString::fromLatin1(table), QString::fromLatin1(where)))
            ->toInt();
    }
    // Writes a receipt row straight to the table, skipping the screen, with a fixed narration of
    // 'old note' and a payment date of 1 December 2026 that the edit tests read back.
    void receipt(const char* serial, qint64 number, const char* bed, const char* amount, const char* active) {
        // The placeholders are numbered, so the bound list runs in ?1 to ?5 order: number goes
        // into SerialNumber and serial into SerialNo, even though the function takes serial first.
        QVERIFY(ctx.house()->run(
            QStringLiteral("INSERT INTO Reciepts (Type, SerialNumber, SerialNo, RoomNo, Amount, "
                           "Narration, PaymentDate, Active) VALUES ('Rent', ?1, ?2, ?3, ?4, "
                           "'old note', '2026-12-01', ?5)"),
            {static_cast<long long>(number), QString::fromLatin1(serial), QString::fromLatin1(bed),
             QString::fromLatin1(amount), QString::fromLatin1(active)}));
    }
};

// Waits for the window to become active, because the hasFocus checks and Alt-key mnemonics below
// only work in an active window.
void showAndWait(QWidget& w) {
    w.resize(1200, 600);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// The blink is done by changing each label's palette, so the WindowText colour is what shows
// whether a label is red or white.
QColor colour(QLabel* label) { return label->palette().color(QPalette::WindowText); }

// What a phone's camera would read from the picture: zbarimg's text of the one code in it.
QString scanned(const QString& png) {
    QProcess zbar;
    // With --raw, zbarimg prints only the decoded payload and no symbology prefix; -q drops its
    // summary lines, so the output can be compared with the link directly.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    // A timeout returns a marker text instead of an empty string, so the later comparison fails
    // with a readable value.
    if (!zbar.waitForFinished(30000))
        return QStringLiteral("<zbarimg did not finish>");
    // trimmed removes the newline zbarimg prints after the payload.
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// Picks a bed the way the keyboard flow does: set the entry, then press Return in the focused
// combo so the screen loads that tenant's figures; a name not in the list gives index -1.
void chooseBed(ReceiptsScreen& s, const char* bed) {
    auto* beds = child<QComboBox>(&s, "CmballotedRoom");
    beds->setCurrentIndex(beds->findText(QString::fromLatin1(bed)));
    beds->setFocus();
    QTest::keyClick(beds, Qt::Key_Return);
}

} // namespace

// QtTest runs each private slot as its own test in the order declared; QTEST_MAIN below supplies
// main.
class TestReceiptsScreen : public QObject {
    Q_OBJECT
private slots:
    void openingState();
    void operatorTakesARentReceipt();
    void missingAndBadInputStoreNothing();
    void paidAheadDoesNotBlink();
    void editModeReplacesOnlyActiveReceipts();
    void editedReceiptOfAFreedBed();
    void numberingFailureIsSaid();
    void upiCodeForTheBalance();
    void render();
};

// Covers construction side effects, the entry panel's layout and both ways back home.
void TestReceiptsScreen::openingState() {
    Fixture f;
    // This leftover slip row is there to show that constructing the screen empties TempReciepts.
    QVERIFY(f.ctx.house()->run(QStringLiteral("INSERT INTO TempReciepts (SerialNo) VALUES ('RR 1')")));
    ReceiptsScreen s(f.ctx);
    QSignalSpy home(&s, &ReceiptsScreen::homeRequested);
    QCOMPARE(s.objectName(), QStringLiteral("FrmReciepts"));
    // The screen reports its operation once, on construction.
    QCOMPARE(f.operations, QStringList{QStringLiteral("Reciepts....")});
    QCOMPARE(f.count("TempReciepts"), 0);
    showAndWait(s);
    // Frame1 is the Rent or Advance entry panel; the amount field stays hidden until a kind is
    // chosen.
    QVERIFY(child<QFrame>(&s, "Frame1")->isVisible());
    QVERIFY(!child<QLineEdit>(&s, "TxtPayment")->isVisible());
    QCOMPARE(child<QPushButton>(&s, "CmdAdvance")->text(), QStringLiteral("&Advance"));
    QCOMPARE(child<QPushButton>(&s, "CmdRent")->text(), QStringLiteral("&Rent"));
    QCOMPARE(child<QPushButton>(&s, "AButton1")->text(), QStringLiteral(" &Home"));
    auto* beds = child<QComboBox>(&s, "CmballotedRoom");
    // Each sample room has three beds but only two tenants were admitted.
    QCOMPARE(beds->count(), 2); // occupied beds only
    QCOMPARE(beds->itemText(0), QStringLiteral("101 B"));
    QCOMPARE(beds->itemText(1), QStringLiteral("102 A"));
    // The payment date opens on the fixture clock's today.
    QCOMPARE(child<QDateEdit>(&s, "DtpDate")->date(), QDate(2026, 12, 13));
    QCOMPARE(child<QDateEdit>(&s, "DtpDate")->displayFormat(), QStringLiteral("dd-MMM-yyyy"));
    QTest::mouseClick(child<QPushButton>(&s, "AButton1"), Qt::LeftButton);
    QCOMPARE(home.count(), 1);
    // The Exit button is checked after choosing a kind, and it must emit homeRequested just as the
    // Home button does.
    s.chooseKind(ReceiptKind::Advance);
    QTest::mouseClick(child<QPushButton>(&s, "CmdExit"), Qt::LeftButton);
    QCOMPARE(home.count(), 2);
}

// Walks one rent receipt and one advance receipt through the keyboard path, from the entry panel
// to stored rows.
void TestReceiptsScreen::operatorTakesARentReceipt() {
    Fixture f;
    ReceiptsScreen s(f.ctx);
    QSignalSpy saved(&s, &ReceiptsScreen::receiptSaved);
    showAndWait(s);
    QVERIFY(child<QPushButton>(&s, "CmdAdvance")->hasFocus());
    // The key goes to whichever widget has focus; Alt+R reaches the "&Rent" button through its
    // mnemonic.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier); // "&Rent"
    QTRY_VERIFY(!child<QFrame>(&s, "Frame1")->isVisible());
    // Next rent number 100 + 1, padded to four digits.
    QCOMPARE(child<QLineEdit>(&s, "Text4")->text(), QStringLiteral("0101"));
    QCOMPARE(child<QLineEdit>(&s, "Text7")->text(), QStringLiteral("Rent"));
    QCOMPARE(child<QLineEdit>(&s, "Text6")->text(), QStringLiteral("RR"));
    auto* date = child<QDateEdit>(&s, "DtpDate");
    auto* beds = child<QComboBox>(&s, "CmballotedRoom");
    auto* amount = child<QLineEdit>(&s, "TxtPayment");
    auto* narration = child<QLineEdit>(&s, "TxtNarration");
    QVERIFY(date->hasFocus());
    // A date three days before joining is accepted; the saved receipt keeps it as its payment
    // date.
    date->setDate(QDate(2026, 12, 10));
    QTest::keyClick(date, Qt::Key_Return);
    QVERIFY(beds->hasFocus());
    // Return with no bed chosen must not move on to the amount field.
    QTest::keyClick(beds, Qt::Key_Return);
    QVERIFY(beds->hasFocus()); // nothing chosen: the focus stays
    // From index -1, Down selects the first bed, and that selection alone loads the tenant's name,
    // mobile and dues.
    QTest::keyClick(beds, Qt::Key_Down);
    QCOMPARE(beds->currentText(), QStringLiteral("101 B"));
    QCOMPARE(child<QLabel>(&s, "Label11")->text(), QStringLiteral("ASHA RAO"));
    QCOMPARE(child<QLabel>(&s, "Label12")->text(), QStringLiteral("9845012345"));
    // Joined today: the deposit and 19 days of December (4500 x 12 / 365 x 19 = 2810.96).
    QCOMPARE(child<QLabel>(&s, "Label4")->text(), QStringLiteral("11811"));
    QCOMPARE(child<QLabel>(&s, "Label1")->text(), QStringLiteral("0"));
    // With nothing received, the balance equals the amount due: 9000 deposit + 2810.96 rent =
    // 11810.96, shown as 11811.
    QCOMPARE(child<QLabel>(&s, "Label6")->text(), QStringLiteral("11811"));
    // Money is outstanding: received and balance alternate red and white.
    fire(&s, "Timer1");
    // The first tick turns received and balance red and the amount due white.
    QCOMPARE(colour(child<QLabel>(&s, "Label1")), QColor(0xff, 0x30, 0x30));
    QCOMPARE(colour(child<QLabel>(&s, "Label6")), QColor(0xff, 0x30, 0x30));
    QCOMPARE(colour(child<QLabel>(&s, "Label4")), QColor(Qt::white));
    // Timer1 hands over to Timer2, so only one of the two runs at a time.
    QVERIFY(child<QTimer>(&s, "Timer2")->isActive());
    QVERIFY(!child<QTimer>(&s, "Timer1")->isActive());
    // The second tick turns the labels back to white and restarts Timer1 at half a second, giving
    // the alternation.
    fire(&s, "Timer2");
    QCOMPARE(colour(child<QLabel>(&s, "Label1")), QColor(Qt::white));
    QVERIFY(child<QTimer>(&s, "Timer1")->isActive());
    QCOMPARE(child<QTimer>(&s, "Timer1")->interval(), 500);

    QTest::keyClick(beds, Qt::Key_Return);
    QVERIFY(amount->hasFocus());
    // The field drops every character other than digits and the point as it is typed.
    QTest::keyClicks(amount, QStringLiteral("9a0-00"));
    QCOMPARE(amount->text(), QStringLiteral("9000")); // digits and point only
    // The amount in words is filled only when Return leaves the amount field.
    QVERIFY(child<QLabel>(&s, "Label13")->text().isEmpty());
    QTest::keyClick(amount, Qt::Key_Return);
    QVERIFY(narration->hasFocus());
    QCOMPARE(child<QLabel>(&s, "Label13")->text(), QStringLiteral("Rupees Nine Thousand Only."));
    QTest::keyClicks(narration, QStringLiteral("Deposit, cash"));
    // The comma is dropped from the narration as it is typed.
    QCOMPARE(narration->text(), QStringLiteral("Deposit cash"));
    QTest::keyClick(narration, Qt::Key_Return); // acts as Save

    // The signal carries a SavedReceipt with the tenant's contact details, so a slip or message
    // can be made without reading the database.
    QCOMPARE(saved.count(), 1);
    const auto r = saved[0][0].value<SavedReceipt>();
    QCOMPARE(r.serialNo, QStringLiteral("RR 101"));
    QCOMPARE(r.name, QStringLiteral("ASHA RAO"));
    QCOMPARE(r.mobile, QStringLiteral("9845012345"));
    QCOMPARE(r.email, QStringLiteral("tenant@example.com"));
    QCOMPARE(r.amount, QStringLiteral("9000"));
    QCOMPARE(r.paymentDate, QDate(2026, 12, 10));
    // A single row must hold the bed's tenant as RecievedFrom, the month taken from the payment
    // date and the amount in words.
    QCOMPARE(f.count("Reciepts",
                     "SerialNo = 'RR 101' AND SerialNumber = 101 AND Type = 'Rent' AND RoomNo = '101 B' "
                     "AND Amount = '9000' AND Narration = 'Deposit cash' AND RecievedFrom = 'ASHA RAO' AND "
                     "PaymentDate = '2026-12-10' AND FortheMonth = 'Dec-2026' AND Active = 'Yes' AND "
                     "AmountinWords = 'Rupees Nine Thousand Only.'"),
             1);
    // The saved receipt is also copied to TempReciepts as the source for the printed slip.
    QCOMPARE(f.count("TempReciepts", "SerialNo = 'RR 101'"), 1);
    // The screen keeps the receipt; a second Enter stores nothing more.
    QCOMPARE(child<QLineEdit>(&s, "Text4")->text(), QStringLiteral("0101"));
    // Save is disabled after storing, which is why a second Return in the narration stores
    // nothing.
    QVERIFY(!child<QPushButton>(&s, "CmdSave")->isEnabled());
    QTest::keyClick(narration, Qt::Key_Return);
    QCOMPARE(f.count("Reciepts"), 1);
    QCOMPARE(saved.count(), 1);

    // Refresh starts the next receipt from the entry panel, the slip source emptied.
    QTest::mouseClick(child<QPushButton>(&s, "CmdCan"), Qt::LeftButton);
    // Refresh goes back to the entry panel, empties the slip table, clears the amount and
    // announces the operation once more.
    QVERIFY(child<QFrame>(&s, "Frame1")->isVisible());
    QCOMPARE(f.count("TempReciepts"), 0);
    QVERIFY(amount->text().isEmpty());
    QCOMPARE(f.operations.size(), 2);
    QTest::mouseClick(child<QPushButton>(&s, "CmdRent"), Qt::LeftButton);
    // RR 101 is now on file, so the next rent number is 0102.
    QCOMPARE(child<QLineEdit>(&s, "Text4")->text(), QStringLiteral("0102"));
    QTest::mouseClick(child<QPushButton>(&s, "CmdCan"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&s, "CmdAdvance"), Qt::LeftButton);
    // Advance receipts have their own series, starting after startArNo 0.
    QCOMPARE(child<QLineEdit>(&s, "Text4")->text(), QStringLiteral("0001"));
    beds->setCurrentIndex(1);
    beds->setFocus();
    // Index 1 is 102 A; Return loads RAVI K without going through the Down key.
    QTest::keyClick(beds, Qt::Key_Return);
    QCOMPARE(child<QLabel>(&s, "Label11")->text(), QStringLiteral("RAVI K"));
    QTest::keyClicks(amount, QStringLiteral("9000"));
    // Clicking Save works as well as Return in the narration.
    QTest::mouseClick(child<QPushButton>(&s, "CmdSave"), Qt::LeftButton);
    QCOMPARE(saved.count(), 2);
    QCOMPARE(saved[1][0].value<SavedReceipt>().serialNo, QStringLiteral("AR 1"));
    QCOMPARE(f.count("Reciepts", "SerialNo = 'AR 1' AND Type = 'Advance' AND RoomNo = '102 A'"), 1);
}

// A missing bed or amount only moves the focus; a malformed amount is refused with a dialog, and
// nothing is stored either way.
void TestReceiptsScreen::missingAndBadInputStoreNothing() {
    Fixture f;
    ReceiptsScreen s(f.ctx);
    QSignalSpy saved(&s, &ReceiptsScreen::receiptSaved);
    showAndWait(s);
    s.chooseKind(ReceiptKind::Rent);
    auto* amount = child<QLineEdit>(&s, "TxtPayment");
    auto* save = child<QPushButton>(&s, "CmdSave");
    amount->setText(QStringLiteral("100"));
    QTest::mouseClick(save, Qt::LeftButton);
    // With no bed chosen, save sends the focus to the bed list and shows no dialog.
    QVERIFY(child<QComboBox>(&s, "CmballotedRoom")->hasFocus()); // no bed
    auto* beds = child<QComboBox>(&s, "CmballotedRoom");
    QTest::keyClick(beds, Qt::Key_Down);
    amount->clear();
    QTest::mouseClick(save, Qt::LeftButton);
    // An empty amount likewise only takes the focus, with no message.
    QVERIFY(amount->hasFocus()); // no amount
    QVERIFY(f.dialogs.messages.isEmpty());
    // The key filter lets digits and points through, so "1.2.3" reaches the save check, which
    // rejects it.
    QTest::keyClicks(amount, QStringLiteral("1.2.3"));
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].title, QStringLiteral("Reciept not saved"));
    QCOMPARE(f.dialogs.messages[0].text,
             QStringLiteral("The amount \"1.2.3\" is not a number: type digits with at most one point."));
    QCOMPARE(child<QLabel>(&s, "Label13")->text(), QStringLiteral("Rupees ZeroOnly."));
    QVERIFY(amount->hasFocus());
    QCOMPARE(saved.count(), 0);
    QCOMPARE(f.count("Reciepts"), 0);
}

// A receipt larger than the amount due must stop the red blink.
void TestReceiptsScreen::paidAheadDoesNotBlink() {
    Fixture f;
    // 12311 received against 11811 due leaves 500 paid ahead.
    f.receipt("RR 1", 1, "101 B", "12311", "Yes");
    ReceiptsScreen s(f.ctx);
    showAndWait(s);
    s.chooseKind(ReceiptKind::Rent);
    auto* beds = child<QComboBox>(&s, "CmballotedRoom");
    beds->setFocus();
    QTest::keyClick(beds, Qt::Key_Down);
    QCOMPARE(child<QLabel>(&s, "Label1")->text(), QStringLiteral("12311"));
    // An overpayment is shown in the balance label as an advance: 12311 - 11811 = 500.
    QCOMPARE(child<QLabel>(&s, "Label6")->text(), QStringLiteral("Advance 500"));
    fire(&s, "Timer1");
    QCOMPARE(colour(child<QLabel>(&s, "Label1")), QColor(Qt::white));
    QCOMPARE(colour(child<QLabel>(&s, "Label6")), QColor(Qt::white));
    // Nothing is outstanding, so a tick leaves both labels white and starts neither timer.
    QVERIFY(!child<QTimer>(&s, "Timer1")->isActive());
    QVERIFY(!child<QTimer>(&s, "Timer2")->isActive());
}

// Edit mode lists both active and inactive receipts but loads only active ones, and an update
// rewrites that row in place.
void TestReceiptsScreen::editModeReplacesOnlyActiveReceipts() {
    Fixture f;
    f.receipt("RR 10", 10, "101 B", "4000", "Yes");
    f.receipt("RR 2", 2, "102 C", "3500", "No"); // a settled tenancy's receipt
    ReceiptsScreen s(f.ctx);
    QSignalSpy saved(&s, &ReceiptsScreen::receiptSaved);
    showAndWait(s);
    s.chooseKind(ReceiptKind::Rent);
    // With RR 10 on file, the next rent number is 0011, not 0101 from the setting.
    QCOMPARE(child<QLineEdit>(&s, "Text4")->text(), QStringLiteral("0011"));
    QTest::mouseClick(child<QPushButton>(&s, "CmdEdit"), Qt::LeftButton);
    auto* list = child<QComboBox>(&s, "CmbPayments");
    QVERIFY(list->isVisible());
    QVERIFY(!child<QLineEdit>(&s, "Text4")->isVisible());
    // Text2 shows how many receipts the edit list holds, the inactive one included.
    QCOMPARE(child<QLineEdit>(&s, "Text2")->text(), QStringLiteral("2"));
    QCOMPARE(list->count(), 2);
    // Serials are sorted as text, so "RR 10" comes before "RR 2".
    QCOMPARE(list->itemText(0), QStringLiteral("RR 10")); // text order
    QCOMPARE(list->itemText(1), QStringLiteral("RR 2"));
    QVERIFY(list->hasFocus());

    // The settled receipt is refused and nothing is loaded.
    list->setCurrentIndex(0);
    // From index 0, Down lands on the inactive RR 2, which is refused.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].text,
             QStringLiteral("Receipt RR 2 belongs to a tenancy that has been settled. It is "
                            "kept as it is and cannot be changed."));
    QVERIFY(!s.updateMode());
    // After a refusal the list goes back to no selection, nothing is loaded and the button keeps
    // its Save caption.
    QCOMPARE(list->currentIndex(), -1);
    QCOMPARE(child<QPushButton>(&s, "CmdSave")->text(), QStringLiteral(" &Save"));

    // From -1, Down selects RR 10, which is active and so is loaded.
    QTest::keyClick(list, Qt::Key_Down);
    QVERIFY(s.updateMode());
    // Loading a receipt switches the screen to update mode and relabels the Save button.
    QCOMPARE(child<QPushButton>(&s, "CmdSave")->text(), QStringLiteral("&Update"));
    // In edit mode Text4 shows the receipt's serial instead of a bare number.
    QCOMPARE(child<QLineEdit>(&s, "Text4")->text(), QStringLiteral("RR 10"));
    QCOMPARE(child<QLineEdit>(&s, "TxtPayment")->text(), QStringLiteral("4000"));
    QCOMPARE(child<QLineEdit>(&s, "TxtNarration")->text(), QStringLiteral("old note"));
    QCOMPARE(child<QDateEdit>(&s, "DtpDate")->date(), QDate(2026, 12, 1));
    QCOMPARE(child<QComboBox>(&s, "CmballotedRoom")->currentText(), QStringLiteral("101 B"));
    QCOMPARE(child<QLabel>(&s, "Label11")->text(), QStringLiteral("ASHA RAO"));
    QCOMPARE(child<QLabel>(&s, "Label13")->text(), QStringLiteral("Rupees Four Thousand Only."));

    // Choosing the settled one now keeps the loaded receipt in place.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentText(), QStringLiteral("RR 10"));
    QVERIFY(s.updateMode());

    auto* amount = child<QLineEdit>(&s, "TxtPayment");
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("4100"));
    QTest::keyClick(amount, Qt::Key_Return);
    // Return in the narration acts as Update here.
    QTest::keyClick(child<QLineEdit>(&s, "TxtNarration"), Qt::Key_Return);
    QCOMPARE(saved.count(), 1);
    QVERIFY(saved[0][0].value<SavedReceipt>().replaced);
    // The row count stays at 2, so the update rewrote RR 10 rather than adding a row.
    QCOMPARE(f.count("Reciepts"), 2);
    QCOMPARE(f.count("Reciepts",
                     "SerialNo = 'RR 10' AND Amount = '4100' AND Active = 'Yes' AND FortheMonth = 'Dec-2026' "
                     "AND AmountinWords = 'Rupees Four Thousand One Hundred Only.'"),
             1);
    QCOMPARE(f.count("Reciepts", "SerialNo = 'RR 2' AND Amount = '3500' AND Active = 'No'"), 1);
}

// A receipt whose bed is no longer occupied loads without its bed and cannot be saved until a bed
// is chosen.
void TestReceiptsScreen::editedReceiptOfAFreedBed() {
    Fixture f;
    // Bed 101 C has no tenant, so it is missing from the bed list.
    f.receipt("RR 5", 5, "101 C", "700", "Yes"); // its bed is free: a left-over row
    ReceiptsScreen s(f.ctx);
    showAndWait(s);
    s.chooseKind(ReceiptKind::Rent);
    s.enterEditMode();
    QTest::keyClick(child<QComboBox>(&s, "CmbPayments"), Qt::Key_Down);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("Unable to retrive data"));
    QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::Critical);
    // The other fields are loaded; the save asks for a bed first.
    QCOMPARE(child<QLineEdit>(&s, "TxtPayment")->text(), QStringLiteral("700"));
    // The bed could not be matched in the list, so no bed is selected.
    QCOMPARE(child<QComboBox>(&s, "CmballotedRoom")->currentIndex(), -1);
    s.save();
    QVERIFY(child<QComboBox>(&s, "CmballotedRoom")->hasFocus());
    // The row keeps its old bed because the save stopped at the missing bed.
    QCOMPARE(f.count("Reciepts", "SerialNo = 'RR 5' AND RoomNo = '101 C'"), 1);
}

// A rent starting number that is not a whole number is reported when the kind is chosen and again
// when saving, and stores nothing.
void TestReceiptsScreen::numberingFailureIsSaid() {
    Fixture f;
    f.ctx.settings.row.startRrNo = QStringLiteral("abc");
    ReceiptsScreen s(f.ctx);
    showAndWait(s);
    s.chooseKind(ReceiptKind::Rent);
    QVERIFY(child<QLineEdit>(&s, "Text4")->text().isEmpty());
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].title, QStringLiteral("Reciept number"));
    QVERIFY(f.dialogs.messages[0].text.contains(QLatin1String("\"abc\", is not a whole number")));
    auto* beds = child<QComboBox>(&s, "CmballotedRoom");
    beds->setFocus();
    QTest::keyClick(beds, Qt::Key_Down);
    child<QLineEdit>(&s, "TxtPayment")->setText(QStringLiteral("500"));
    // The bed and amount are valid, so the second dialog comes from the numbering alone.
    s.save();
    QCOMPARE(f.dialogs.messages.size(), 2);
    QCOMPARE(f.dialogs.messages[1].title, QStringLiteral("Reciept not saved"));
    QCOMPARE(f.count("Reciepts"), 0);
    QVERIFY(child<QPushButton>(&s, "CmdSave")->isEnabled()); // usable once the setting is mended
}

// Checks that the UPI code appears only when an address is set and money is due, and that its
// picture decodes to the exact payment link.
void TestReceiptsScreen::upiCodeForTheBalance() {
    // QVERIFY2 fails the test at once with this hint when zbarimg is not on PATH.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty(),
             "zbarimg (zbar-tools) is needed: run scripts/install-deps.sh");
    Fixture f;
    // The non-ASCII letter, the ampersand and the spaces test the name's percent-encoding in the
    // link: ā becomes %C4%81 and & becomes %26.
    f.ctx.settings.row.pgName = QStringLiteral("Shānti & Sons PG");
    // ASHA RAO has paid her deposit; her first month is due at Rs. 4512.50.
    QVERIFY(f.ctx.house()->run(
        QStringLiteral("UPDATE RepaymentSchedule SET Rent = '4512.50' WHERE RoomNo = '101 B' AND "
                       "Type = 'Rent'")));
    // The AR 1 receipt of 9000 covers the deposit, so only the 4512.50 rent is left due.
    QVERIFY(f.ctx.house()->run(
        QStringLiteral("INSERT INTO Reciepts (Type, SerialNumber, SerialNo, RoomNo, Amount, Active) "
                       "VALUES ('Advance', 1, 'AR 1', '101 B', '9000', 'Yes')")));

    // No UPI ID: the figures alone.
    ReceiptsScreen s(f.ctx);
    s.resize(1366, 620);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    s.chooseKind(ReceiptKind::Rent);
    chooseBed(s, "101 B");
    // The balance label drops the trailing zero; the link below keeps two decimals.
    QCOMPARE(child<QLabel>(&s, "Label6")->text(), QStringLiteral("4512.5"));
    QVERIFY(!child<QFrame>(&s, "UpiPanel")->isVisible());
    QVERIFY(s.paymentLink().isEmpty());

    // With one, the balance as a code beside the figures, which reads back as the exact link.
    QVERIFY(upi::saveAddress(*f.ctx.house(), QStringLiteral("shanti.pg@okaxis")));
    // The bed is chosen again because the figures and the code are built only when a bed is
    // loaded.
    chooseBed(s, "101 B");
    const QString link =
        QStringLiteral("upi://pay?pa=shanti.pg@okaxis&pn=Sh%C4%81nti%20%26%20Sons%20PG&am=4512.50&cu=INR"
                       "&tn=Rent%20101%20B%20ASHA%20RAO");
    QCOMPARE(s.paymentLink(), link);
    QVERIFY(child<QFrame>(&s, "UpiPanel")->isVisible());
    QCOMPARE(child<QLabel>(&s, "LblUpiQr")->text(),
             QStringLiteral("Scan to pay Rs. 4512.50 by UPI\nto shanti.pg@okaxis"));
    // The short wait lets the panel paint before grab takes the picture.
    QTest::qWait(20);
    const QString shot = shotPath(QStringLiteral("receipts-upi"));
    QVERIFY(s.grab().save(shot));
    // The picture must decode to the same string that paymentLink returns.
    QCOMPARE(scanned(shot), link);

    // Paid up: no code.
    QVERIFY(f.ctx.house()->run(
        QStringLiteral("INSERT INTO Reciepts (Type, SerialNumber, SerialNo, RoomNo, Amount, Active) "
                       "VALUES ('Rent', 100, 'RR 100', '101 B', '4512.50', 'Yes')")));
    chooseBed(s, "101 B");
    QVERIFY(!child<QFrame>(&s, "UpiPanel")->isVisible());
    QVERIFY(s.paymentLink().isEmpty());
    // Another bed with dues has its own, for the balance shown; Refresh clears it.
    chooseBed(s, "102 A");
    QCOMPARE(child<QLabel>(&s, "Label6")->text(),
             QStringLiteral("11811")); // deposit and the rest of December
    // 11811 due becomes am=11811.00, and the note names this bed and tenant.
    QVERIFY(s.paymentLink().endsWith(QLatin1String("&am=11811.00&cu=INR&tn=Rent%20102%20A%20RAVI%20K")));
    // Refresh clears the code and the link.
    s.reopen();
    QVERIFY(!child<QFrame>(&s, "UpiPanel")->isVisible());
    QVERIFY(s.paymentLink().isEmpty());
}

// Saves screenshots of the entry, filled, saved and edit states using the demo house; each check
// only confirms the state a picture shows.
void TestReceiptsScreen::render() {
    UiFixture f;
    QVERIFY(fillDemoHouse(*f.ctx.house(), f.clock.today()));
    // The settings are reloaded from the demo house so the screen uses its values, not the fixture
    // defaults.
    f.ctx.settings = SettingsCache::load(*f.ctx.house());
    QVERIFY(upi::saveAddress(*f.ctx.house(), QStringLiteral("sunrisepg@okaxis")));
    ReceiptsScreen s(f.ctx);
    s.resize(1366, 620); // the main window's working area below the banner
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QVERIFY(s.grab().save(shotPath(QStringLiteral("receipts-entry"))));
    s.chooseKind(ReceiptKind::Rent);
    auto* beds = child<QComboBox>(&s, "CmballotedRoom");
    QVERIFY(beds->count() > 0);
    // The next bed's tenant has not paid the deposit yet: the payment panel asks for it.
    const QString next = beds->itemText(beds->currentIndex() + 1);
    // Removing the bed's advance receipts leaves its deposit unpaid, so the UPI panel has a
    // balance to ask for.
    QVERIFY(f.ctx.house()->run(QStringLiteral("DELETE FROM Reciepts WHERE RoomNo = ?1 AND Type = 'Advance'"),
                               {next}));
    QVERIFY(receipts::figures(*f.ctx.house(), next).outstanding());
    beds->setFocus();
    QTest::keyClick(beds, Qt::Key_Down);
    QCOMPARE(beds->currentText(), next);
    auto* amount = child<QLineEdit>(&s, "TxtPayment");
    amount->setFocus();
    QTest::keyClicks(amount, QStringLiteral("12345"));
    QTest::keyClick(amount, Qt::Key_Return);
    QTest::keyClicks(child<QLineEdit>(&s, "TxtNarration"), QStringLiteral("December rent paid in cash"));
    QVERIFY(!child<QLabel>(&s, "Label11")->text().isEmpty());
    // One tick sets the red colours, so the filled screenshot shows the blink state.
    fire(&s, "Timer1");
    QTest::qWait(20);
    QVERIFY(s.grab().save(shotPath(QStringLiteral("receipts-filled"))));
    QVERIFY(child<QFrame>(&s, "UpiPanel")->isVisible());
    s.save();
    QVERIFY(!child<QLabel>(&s, "LblStored")->text().isEmpty());
    // After saving, the code is hidden because the balance it encoded no longer holds.
    QVERIFY(!child<QFrame>(&s, "UpiPanel")->isVisible()); // the balance it asked for is out of date
    QVERIFY(s.paymentLink().isEmpty());
    QTest::qWait(20);
    QVERIFY(s.grab().save(shotPath(QStringLiteral("receipts-saved"))));
    s.enterEditMode();
    QTest::qWait(20);
    QVERIFY(s.grab().save(shotPath(QStringLiteral("receipts-edit"))));
}

// The moc output is included here because the Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(TestReceiptsScreen)
#include "tst_receipts_screen.moc"
