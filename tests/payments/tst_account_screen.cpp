// The account screen as the operator reaches and uses it: from the board's bed menu, with
// figures worked out by hand; charges, a waiver, the statement on paper, by e-mail and on
// WhatsApp; a former tenant's stay read only; the late payment charges on the settings screen.
#include "messaging/SmtpPeer.h"

#include "app/ui/EventFollowUps.h"
#include "app/ui/MainWindow.h"
#include "core/AccountSettings.h"
#include "core/UpiAddress.h"
#include "core/ui/SettingsScreen.h"
#include "messaging/Outbox.h"
#include "payments/Account.h"
#include "payments/ui/AccountScreen.h"
#include "payments/ui/SlipViewer.h"
#include "reports/ui/ReportScreen.h"
#include "rooms/ui/OccupancyBoard.h"
#include "support/BrowserCatcher.h"
#include "support/PdfText.h"
#include "support/SampleRooms.h"
#include "support/Tenancy.h"
#include "support/UiFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QUrlQuery>
#include <QtTest>

using namespace dorudi;

namespace {

// The running tenant's bed key, name, mobile and mail. The board and the reports are searched by
// bed key, and the statement's file name is built from the bed and the name.
const QString kBed = QStringLiteral("101 B");
const QString kName = QStringLiteral("ASHA RAO");
const QString kMobile = QStringLiteral("9845012345");
// The address the mail test expects in the "to" header. Both the schedule rows and the former
// tenant's settlement row are written with it.
const QString kMail = QStringLiteral("asha@tenant.example");

// Today is 13 December 2026. ASHA RAO joined 101 B on 1 October at Rs. 4500 a month with a
// Rs. 9000 deposit and has paid the deposit, October and November. December's rent is
// unpaid and a Rs. 200 late fee stands on it; January's rent is drafted, not yet due.
//   due by 31 December: 9000 + 4500 + 4500 + 4500 + 200 = 22700
//   paid:               9000 + 4500 + 4500              = 18000
//   balance:                                              4700
// RAVI K stayed on 101 C from 15 October to 30 November and is settled: 9000 + 4500 due,
// 13500 paid; the settlement sets the 9000 deposit off against the 9000 paid out: nothing owed.
struct Fixture : UiFixture {
    // Builds the house that every case starts from, in a fixed order: the rooms first, then the
    // settings row, then the cache load, then the tenant, the instalments and the receipts. Any
    // failed insert calls qFatal and stops the whole run, because no case can pass on a partial
    // ledger.
    Fixture() {
        Database& db = *ctx.house();
        addSampleRooms(db);
        // The statement test expects the PG name written in this row to appear in the printed PDF.
        if (!db.run(QStringLiteral(
                "INSERT INTO PGDetails (PGName, PGUsername) VALUES ('Shanti Residency PG', '')")))
            qFatal("no settings row");
        // Loaded only after the insert above, so the cache is read from a table that already holds
        // the settings row.
        ctx.settings = SettingsCache::load(db);
        // Puts the running tenant on the bed. The joining date given here is the one the account
        // screen shows in its joining label.
        occupyBed(db, kBed, kName, kMobile, kMail, QDate(2026, 10, 1));
        // The running stay's instalments, in due-date order. The late fee falls in the same month
        // as the third rent, so it counts as due. The last rent falls after the month's end and
        // becomes the one line marked not yet due. These rows pass "Yes" as their status, where
        // the former tenant's rows pass "No".
        const struct {
            const char* type;
            const char* amount;
            QDate due;
        } rows[] = {{"Deposit", "9000", {2026, 10, 1}}, {"Rent", "4500", {2026, 10, 1}},
                    {"Rent", "4500", {2026, 11, 1}},    {"Rent", "4500", {2026, 12, 1}},
                    {"Late fee", "200", {2026, 12, 7}}, {"Rent", "4500", {2027, 1, 1}}};
        // Each row's type and amount are Latin-1 literals, converted to QString before they reach
        // schedule.
        for (const auto& r : rows)
            schedule(kBed, kName, kMobile, QString::fromLatin1(r.type), QString::fromLatin1(r.amount), r.due,
                     "Yes");
        // Three receipts, one for the deposit and two for rents: 9000 + 4500 + 4500 = 18000 paid.
        // The serials AR 1 and RR 2 are looked for in the printed statement.
        receipt("Advance", 1, "AR 1", kBed, kName, kMobile, "9000", {2026, 10, 1}, "Yes");
        receipt("Rent", 1, "RR 1", kBed, kName, kMobile, "4500", {2026, 10, 2}, "Yes");
        receipt("Rent", 2, "RR 2", kBed, kName, kMobile, "4500", {2026, 11, 3}, "Yes");

        // The former tenant's stay on a neighbouring bed. It exists so the reports can open a
        // closed account.
        const QString former = QStringLiteral("RAVI K"), formerMobile = QStringLiteral("9900011122");
        // Both of this stay's rows pass "No". A single advance receipt of 13500 covers 9000 + 4500
        // exactly.
        schedule(QStringLiteral("101 C"), former, formerMobile, QStringLiteral("Deposit"),
                 QStringLiteral("9000"), {2026, 10, 15}, "No");
        schedule(QStringLiteral("101 C"), former, formerMobile, QStringLiteral("Rent"),
                 QStringLiteral("4500"), {2026, 10, 15}, "No");
        // Advance number 2, so the receipt numbers run on from the running tenant's AR 1 instead
        // of repeating it.
        receipt("Advance", 2, "AR 2", QStringLiteral("101 C"), former, formerMobile, "13500", {2026, 10, 15},
                "No");
        // Settled: the deposit set off, nothing deducted, Rs. 9000 paid out.
        if (!db.run(QStringLiteral(
                        "INSERT INTO Settelements (StudentName, Mobile, Email, RoomNo, JoingDate, LeavingOn, "
                        "SecurityDeposite, TotalRent, AmountPaid, Deduction, Deduction1, FinalPayout) "
                        "VALUES (?1, ?2, ?3, '101 C', ?4, ?5, '9000', '4500', '13500', '0', '0', '9000')"),
                    {former, formerMobile, kMail, QDate(2026, 10, 15), QDate(2026, 11, 30)}))
            qFatal("no settlement");
    }
    // Writes one instalment row with SMSSent set to '0'. The e-mail column is always kMail, and
    // the status is passed through as given.
    void schedule(const QString& bed, const QString& name, const QString& mobile, const QString& type,
                  const QString& amount, const QDate& due, const char* status) {
        // The positional placeholders are filled from the list in order, so the list must follow
        // the column order. The amount is stored as text, as in the settlement row.
        if (!ctx.house()->run(
                QStringLiteral(
                    "INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Email, Type, "
                    "Rent, DueDate, Status, SMSSent) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, '0')"),
                {bed, name, mobile, kMail, type, amount, due, QString::fromLatin1(status)}))
            qFatal("no schedule row");
    }
    // Writes one receipt. The number goes to SerialNumber and the printed serial to SerialNo.
    void receipt(const char* type, int number, const char* serial, const QString& bed, const QString& name,
                 const QString& mobile, const char* amount, const QDate& paid, const char* active) {
        // The parameters take the amount before the payment date, but the columns put PaymentDate
        // at ?7 and Amount at ?8, so the list swaps them. The cast to long long makes the number
        // bind as an integer.
        if (!ctx.house()->run(
                QStringLiteral(
                    "INSERT INTO Reciepts (Type, SerialNumber, SerialNo, RoomNo, RecievedFrom, "
                    "MobileNo, PaymentDate, Amount, Active) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"),
                {QString::fromLatin1(type), static_cast<long long>(number), QString::fromLatin1(serial), bed,
                 name, mobile, paid, QString::fromLatin1(amount), QString::fromLatin1(active)}))
            qFatal("no receipt");
    }
    // Identifies the running stay by the same bed, name and mobile stamped on its rows above. Each
    // case that builds an AccountScreen directly opens it with this stay.
    Stay running() const { return Stay{kBed, kName, kMobile, false}; }
};

// Text of one ledger cell. A cell with no item reads as an empty QString, which is how the draft
// rent's blank running balance is detected.
QString cell(AccountScreen& s, int row, int column) {
    const QTableWidgetItem* item = child<QTableWidget>(&s, "GrdLedger")->item(row, column);
    return item ? item->text() : QString();
}

// Returns the first ledger row whose description starts with the given text, or -1 if none does.
// It scans only as many rows as the account has lines. Matching the start lets a waived late fee
// still be found once its description also says "waived".
int rowOf(AccountScreen& s, const QString& what) {
    for (int row = 0; row < s.account().lines.size(); ++row)
        if (cell(s, row, 1).startsWith(what))
            return row;
    return -1;
}

// The balance label as shown, with thousands grouping and paise, for example "Rs. 4,700.00".
QString balanceShown(AccountScreen& s) { return child<QLabel>(&s, "LblBalance")->text(); }

// Finds a push button under the owner by object name and clicks it with the left button.
void click(QWidget* owner, const char* button) {
    QTest::mouseClick(child<QPushButton>(owner, button), Qt::LeftButton);
}

} // namespace

// Each case builds its own Fixture, so charges, waivers and mail from one case never reach
// another.
class TestAccountScreen : public QObject {
    Q_OBJECT
private slots:
    // An English, United Kingdom default locale, so amounts print with comma grouping and months
    // print as English abbreviations, matching the expected strings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void openedFromTheBedMenu();
    void electricityFromReadings_data();
    void electricityFromReadings();
    void namedCharge();
    void waiverNeedsItsReason();
    void closedStayFromTheReports();
    void statementOnPaper();
    void statementByMailAndWhatsApp();
    void statementNeedsAnAccountAndAnAddress();
    void lateFeeSettings_data();
    void lateFeeSettings();
};

void TestAccountScreen::openedFromTheBedMenu() {
    Fixture f;
    f.ctx.closeHouse(); // the window opens its own
    MainWindow w(f.ctx);
    QVERIFY(w.load());
    w.resize(1366, 768);
    w.show();
    w.open(ScreenId::Board);
    // Polls for up to 20 seconds until the board is current and has finished loading, since its
    // ticker and bed list are read straight afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<OccupancyBoard*>(w.currentScreen()) &&
                                 !qobject_cast<OccupancyBoard*>(w.currentScreen())->loading(),
                             20000);
    auto* board = qobject_cast<OccupancyBoard*>(w.currentScreen());
    // The board counts the same 4700 (it lists a balance above one rupee in its ticker).
    QVERIFY2(board->data().duesTicker.contains(QLatin1String("Rs. 4700")),
             qPrintable(board->data().duesTicker));
    // The same balance worked out straight from the database for the fixture clock's day,
    // independent of both screens.
    QCOMPARE(account::duesOfBed(*f.ctx.house(), kBed, f.clock.today()).balance(), Money::rupees(4700));

    // If the bed is listed more than once, the last match wins; the row stays -1 if the bed is
    // absent.
    int row = -1;
    for (int r = 0; r < board->model()->beds().size(); ++r)
        if (board->model()->beds().at(r).bedKey == kBed)
            row = r;
    // The caller owns the returned menu, and the unique_ptr deletes it when the case ends.
    std::unique_ptr<QMenu> menu = board->bedMenu(row);
    QVERIFY(menu);
    QAction* account = menu->findChild<QAction*>(QStringLiteral("MnuAccount"));
    QVERIFY(account);
    // Triggering the action avoids popping the menu up, which would block in a nested event loop.
    account->trigger();
    // Polls until the window has switched to the account screen, found by its object name.
    QTRY_VERIFY(w.currentScreen() && w.currentScreen()->objectName() == QLatin1String("FrmAccount"));
    auto* s = qobject_cast<AccountScreen*>(w.currentScreen());
    QCOMPARE(child<QLabel>(s, "LblBed")->text(), kBed);
    QCOMPARE(child<QLabel>(s, "LblName")->text(), kName);
    QCOMPARE(child<QLabel>(s, "LblJoining")->text(), QStringLiteral("01-Oct-2026"));
    QVERIFY(!s->readOnly());

    // In date order: eight lines due by the month's end (five instalments and fees, three
    // receipts), then the rent drafted ahead, not yet due (the day's run may have carried it on).
    const auto& lines = s->account().lines;
    // At least nine lines: eight due lines and the draft rent, with room for anything the day's
    // run adds after it.
    QVERIFY(lines.size() >= 9);
    for (int i = 1; i < lines.size(); ++i)
        QVERIFY(lines[i - 1].date <= lines[i].date);
    // Only the first eight lines are due; every later one is flagged not due.
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(lines[i].due, i < 8);
    // 22700 due less 18000 paid.
    QCOMPARE(s->account().balance, Money::rupees(4700));
    QCOMPARE(balanceShown(*s), QStringLiteral("Rs. 4,700.00"));
    // The running balance after December's late fee is the balance; January's rent is marked and not in it.
    QCOMPARE(cell(*s, 7, 5), QStringLiteral("4,700.00"));
    // The tests read the ledger columns as 1 for the description, 2 for the note, 3 for the amount
    // charged and 5 for the running balance. The draft line shows its amount but no running
    // balance.
    QVERIFY(cell(*s, 8, 1).contains(QLatin1String("not yet due")));
    QCOMPARE(cell(*s, 8, 3), QStringLiteral("4,500.00"));
    QCOMPARE(cell(*s, 8, 5), QString());
    // Opening the account raises no dialog.
    QCOMPARE(f.dialogs.messages.size(), 0);

    click(s, "CmdExit");
    QTRY_VERIFY(qobject_cast<OccupancyBoard*>(w.currentScreen()));
}

// Each row gives the rate, two meter readings and the expected charge in paise; 0 means the charge
// must be refused.
void TestAccountScreen::electricityFromReadings_data() {
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("current");
    QTest::addColumn<qint64>("paise"); // the charge, worked out by hand; 0: refused
    // 1342 - 1200 = 142 units, and 142 × 8.50 = Rs. 1207.00, which is 120700 paise.
    QTest::newRow("142 units at 8.50") << "8.50"
                                       << "1200"
                                       << "1342" << qint64(120700);
    // 1 - 0 = 1 unit, and 1 × 7.25 = Rs. 7.25, which is 725 paise.
    QTest::newRow("one unit at 7.25") << "7.25"
                                      << "0"
                                      << "1" << qint64(725);
    // The current reading is below the previous one, so the unit count would be negative.
    QTest::newRow("meter read backwards") << "8"
                                          << "1342"
                                          << "1200" << qint64(0);
    // No rate is stored, so no charge can be worked out.
    QTest::newRow("no rate set") << ""
                                 << "1200"
                                 << "1342" << qint64(0);
}

void TestAccountScreen::electricityFromReadings() {
    QFETCH(QString, rate);
    QFETCH(QString, previous);
    QFETCH(QString, current);
    QFETCH(qint64, paise);
    Fixture f;
    // Only the rate is set. It is saved before the screen is built and is expected to be used for
    // the readings typed below.
    AccountSettings settings;
    settings.electricityRatePerUnit = Money::fromText(rate);
    QVERIFY(settings.save(*f.ctx.house()));
    AccountScreen s(f.ctx, f.running());
    s.show();
    QCOMPARE(s.account().balance, Money::rupees(4700));

    auto* kind = child<QComboBox>(&s, "CmbCharge");
    // Choosing Electricity is what makes the reading fields appear.
    kind->setCurrentText(QStringLiteral("Electricity"));
    QVERIFY(child<QLineEdit>(&s, "TxtPrevReading")->isVisible());
    QTest::keyClicks(child<QLineEdit>(&s, "TxtPrevReading"), previous);
    QTest::keyClicks(child<QLineEdit>(&s, "TxtCurrReading"), current);
    // For accepted rows, the amount field is already filled from the readings as they are typed,
    // before Add is pressed.
    if (paise > 0)
        QCOMPARE(Money::fromText(child<QLineEdit>(&s, "TxtChargeAmount")->text()), Money::fromPaise(paise));
    click(&s, "CmdAddCharge");

    // For a refused row paise is 0, so the balance stays at 4700. For the first row it is 4700 +
    // 1207.00 = 5907.00.
    const Money expected = Money::rupees(4700) + Money::fromPaise(paise);
    QCOMPARE(s.account().balance, expected);
    // Checked in the database too, not only in the screen's own copy of the account.
    QCOMPARE(account::duesOfBed(*f.ctx.house(), kBed, f.clock.today()).balance(), expected);
    // A refusal shows exactly one dialog titled after the action and leaves the ledger at its nine
    // lines.
    if (paise == 0) {
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages.first().title, QStringLiteral("Add a Charge"));
        QCOMPARE(s.account().lines.size(), 9);
        return;
    }
    QCOMPARE(f.dialogs.messages.size(), 0);
    const int row = rowOf(s, QStringLiteral("Electricity"));
    QVERIFY(row >= 0);
    // The grouping comma is removed before parsing, since the ledger shows amounts such as
    // "1,207.00".
    QCOMPARE(Money::fromText(cell(s, row, 3).remove(QLatin1Char(','))), Money::fromPaise(paise));
    // The note column records both readings the charge came from.
    QVERIFY2(cell(s, row, 2).contains(previous) && cell(s, row, 2).contains(current),
             qPrintable(cell(s, row, 2)));
}

void TestAccountScreen::namedCharge() {
    Fixture f;
    AccountScreen s(f.ctx, f.running());
    s.show();
    // A free-text charge name. Because it is not Electricity, the reading fields stay hidden.
    child<QComboBox>(&s, "CmbCharge")->setCurrentText(QStringLiteral("Mess, December"));
    QVERIFY(!child<QLineEdit>(&s, "TxtPrevReading")->isVisible());
    // Not an amount: refused, nothing added.
    QTest::keyClicks(child<QLineEdit>(&s, "TxtChargeAmount"), QStringLiteral("15.00.5"));
    click(&s, "CmdAddCharge");
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(s.account().balance, Money::rupees(4700));
    // setText replaces the rejected text. keyClicks would have appended to it.
    child<QLineEdit>(&s, "TxtChargeAmount")->setText(QStringLiteral("1500"));
    QTest::keyClicks(child<QLineEdit>(&s, "TxtChargeNote"), QStringLiteral("veg thali, 30 days"));
    click(&s, "CmdAddCharge");
    // Still one dialog: an accepted charge adds no message.
    QCOMPARE(f.dialogs.messages.size(), 1);
    // 4700 + 1500 = 6200.
    QCOMPARE(s.account().balance, Money::rupees(6200));
    QCOMPARE(balanceShown(s), QStringLiteral("Rs. 6,200.00"));
    const int row = rowOf(s, QStringLiteral("Mess, December"));
    QVERIFY(row >= 0);
    QCOMPARE(cell(s, row, 2), QStringLiteral("veg thali, 30 days"));
}

void TestAccountScreen::waiverNeedsItsReason() {
    Fixture f;
    AccountScreen s(f.ctx, f.running());
    s.show();
    auto* list = child<QTableWidget>(&s, "GrdLedger");
    const int fee = rowOf(s, QStringLiteral("Late fee"));
    QVERIFY(fee >= 0);
    // Waiving is disabled until a line is selected.
    QVERIFY(!child<QPushButton>(&s, "CmdWaive")->isEnabled());
    list->selectRow(fee);
    QVERIFY(child<QPushButton>(&s, "CmdWaive")->isEnabled());

    // Without a reason: refused, said, nothing waived.
    click(&s, "CmdWaive");
    QCOMPARE(f.dialogs.messages.size(), 1);
    // The refusal message names the missing reason.
    QVERIFY(f.dialogs.messages.first().text.contains(QLatin1String("reason")));
    QCOMPARE(s.account().balance, Money::rupees(4700));

    // The fee row is selected again before the second try.
    list->selectRow(fee);
    QTest::keyClicks(child<QLineEdit>(&s, "TxtWaiveReason"), QStringLiteral("First delay, bank holiday"));
    click(&s, "CmdWaive");
    QCOMPARE(f.dialogs.messages.size(), 1);
    // Kept and shown as waived, counted nowhere: 4700 - 200.
    QCOMPARE(s.account().lines.size(), 9);
    const int waived = rowOf(s, QStringLiteral("Late fee"));
    // The line keeps its place and carries the waived flag.
    QVERIFY(s.account().lines.at(waived).waived);
    QVERIFY(cell(s, waived, 1).contains(QLatin1String("waived")));
    QVERIFY(cell(s, waived, 2).contains(QLatin1String("bank holiday")));
    QCOMPARE(s.account().balance, Money::rupees(4500));
    // The waiver is stored, so the balance worked out from the database drops by the same 200.
    QCOMPARE(account::duesOfBed(*f.ctx.house(), kBed, f.clock.today()).balance(), Money::rupees(4500));
    list->selectRow(waived);
    // A line already waived cannot be waived again.
    QVERIFY(!child<QPushButton>(&s, "CmdWaive")->isEnabled());
}

void TestAccountScreen::closedStayFromTheReports() {
    Fixture f;
    // The fixture's connection is closed so the window can open the house itself.
    f.ctx.closeHouse();
    MainWindow w(f.ctx);
    QVERIFY(w.load());
    w.show();
    w.open(ScreenId::Reports);
    QTRY_VERIFY(qobject_cast<ReportScreen*>(w.currentScreen()));
    auto* reports = w.currentScreen();
    auto* account = child<QPushButton>(reports, "CmdAccount");
    // The account button stays disabled until a report row is selected.
    QVERIFY(!account->isEnabled());
    // The closed tenants' dues: the former tenant's row names the bed, the name and the mobile.
    QTest::mouseClick(child<QRadioButton>(reports, "Option1"), Qt::LeftButton);
    auto* kind = child<QComboBox>(reports, "CmbProduct");
    // Pressing Return on the focused combo runs the chosen report.
    kind->setCurrentIndex(kind->findText(QStringLiteral("Due")));
    kind->setFocus();
    QTest::keyClick(kind, Qt::Key_Return);
    auto* list = child<QTableView>(reports, "lvwData");
    int row = -1;
    // Column 0 holds the bed; the former tenant's bed identifies their row.
    for (int r = 0; r < list->model()->rowCount(); ++r)
        if (list->model()->index(r, 0).data().toString() == QLatin1String("101 C"))
            row = r;
    QVERIFY(row >= 0);
    list->selectRow(row);
    QVERIFY(account->isEnabled());
    QTest::mouseClick(account, Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<AccountScreen*>(w.currentScreen()));
    auto* s = qobject_cast<AccountScreen*>(w.currentScreen());
    // A closed stay opens read-only, so both the charge panel and the waiver panel are hidden.
    QVERIFY(s->readOnly());
    QCOMPARE(child<QLabel>(s, "LblName")->text(), QStringLiteral("RAVI K"));
    QVERIFY(!child<QGroupBox>(s, "FraCharge")->isVisible());
    QVERIFY(!child<QGroupBox>(s, "FraWaive")->isVisible());
    // Deposit, rent, the receipt and the settlement.
    QCOMPARE(s->account().lines.size(), 4);
    // The settlement comes last, after the deposit, the rent and the receipt.
    QCOMPARE(s->account().lines.last().kind, AccountLine::Kind::Settlement);
    // Money() is zero. 13500 is due and 13500 was received, and the settlement leaves nothing
    // owed.
    QCOMPARE(s->account().balance, Money());
    QCOMPARE(child<QLabel>(s, "LblLeaving")->text(), QStringLiteral("30-Nov-2026"));
    click(s, "CmdExit");
    QTRY_VERIFY(qobject_cast<ReportScreen*>(w.currentScreen()));
}

void TestAccountScreen::statementOnPaper() {
    Fixture f;
    AccountScreen s(f.ctx, f.running());
    s.resize(1200, 700);
    s.show();
    // The statement is written as a PDF and shown in a SlipViewer child of the screen.
    click(&s, "CmdStatement");
    auto* viewer = s.findChild<SlipViewer*>(QStringLiteral("FrmReportL"));
    QVERIFY(viewer && viewer->isVisible());
    const QString pdf = viewer->shownPath();
    // The statement is filed under a Statements folder, named from the bed, the name and the day.
    QCOMPARE(QFileInfo(pdf).dir().dirName(), QStringLiteral("Statements"));
    QCOMPARE(QFileInfo(pdf).fileName(), QStringLiteral("101 B ASHA RAO 13-Dec-2026.pdf"));
    // The text extracted from the PDF is searched for headings, serials, amounts and the balance
    // in words. 22,700.00 and 18,000.00 are the fixture's due and paid totals.
    const QString text = pdfText(pdf);
    for (const char* piece : {"Statement of Account",
                              "Shanti Residency PG",
                              "ASHA RAO",
                              "101 B",
                              "13-Dec-2026",
                              "01-Oct-2026",
                              "Deposit",
                              "9,000.00",
                              "AR 1",
                              "RR 2",
                              "07-Dec-2026",
                              "Late fee",
                              "200.00",
                              "01-Jan-2027",
                              "not yet due",
                              "Balance due",
                              "Rs. 4,700.00",
                              "22,700.00",
                              "18,000.00",
                              "Four Thousand Seven Hundred"})
        QVERIFY2(text.contains(QLatin1String(piece)), piece);
    QCOMPARE(f.dialogs.messages.size(), 0);
    // Its page, for a person to look at.
    QProcess page;
    // Renders the page to a PNG at 90 dpi. With -singlefile, pdftoppm adds the extension itself,
    // so chopped(4) drops the last four characters of the shot path.
    page.start(QStringLiteral("pdftoppm"),
               {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("90"),
                QStringLiteral("-singlefile"), pdf, shotPath(QStringLiteral("statement-page")).chopped(4)});
    // Fails if the renderer does not finish within 30 seconds or exits non-zero.
    QVERIFY(page.waitForFinished(30000));
    QCOMPARE(page.exitCode(), 0);
    // Closing it shows the account again.
    QTest::mouseClick(child<QLabel>(viewer, "PicFront"), Qt::LeftButton);
    // Either outcome is accepted: the viewer may be deleted or only hidden.
    QTRY_VERIFY(!s.findChild<SlipViewer*>(QStringLiteral("FrmReportL")) ||
                !s.findChild<SlipViewer*>(QStringLiteral("FrmReportL"))->isVisible());
}

void TestAccountScreen::statementByMailAndWhatsApp() {
    Fixture f;
    // A local SMTP peer, served on the context's config. signIn puts a mail account into the
    // settings, which the later test shows is needed before anything can be sent.
    SmtpPeer peer;
    peer.serve(f.ctx.config);
    SmtpPeer::signIn(f.ctx.settings);
    // The saved UPI address is the payee in the WhatsApp pay link checked below.
    QVERIFY(upi::saveAddress(*f.ctx.house(), QStringLiteral("shanti.pg@okaxis")));
    EventFollowUps followUps(f.ctx);
    AccountScreen s(f.ctx, f.running());
    // The screen only emits its requests. The test connects them to EventFollowUps itself, and
    // EventFollowUps does the sending and the sharing.
    connect(&s, &AccountScreen::statementMailRequested, &followUps,
            [&](const Account& a, const QString& pdf) { followUps.sendStatement(&s, a, pdf); });
    connect(&s, &AccountScreen::whatsAppRequested, &followUps,
            [&](const Account& a) { followUps.shareOnWhatsApp(&s, a); });
    s.show();

    click(&s, "CmdEmailStatement");
    // Sending is awaited for up to 60 seconds, polling until the peer has one message.
    QTRY_COMPARE_WITH_TIMEOUT(peer.received().size(), 1, 60000);
    const QJsonObject m = peer.message(0);
    const auto headers = SmtpPeer::headers(m);
    QCOMPARE(headers.value(QStringLiteral("subject")), QStringLiteral("Statement of Account"));
    QVERIFY(headers.value(QStringLiteral("to")).contains(kMail));
    const QJsonArray files = m.value(QStringLiteral("attachments")).toArray();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.at(0).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("101 B ASHA RAO 13-Dec-2026.pdf"));
    // The attachment arrives base64-encoded, and once decoded it begins with the PDF signature.
    QVERIFY(
        QByteArray::fromBase64(files.at(0).toObject().value(QStringLiteral("bytes")).toString().toLatin1())
            .startsWith("%PDF"));
    // In the mail body the balance is written in plain rupees, without grouping or paise.
    QVERIFY(m.value(QStringLiteral("body")).toString().contains(QLatin1String("balance due Rs. 4700")));
    // The outbox keeps it under its own purpose, with its file.
    QTRY_VERIFY(outbox::list(*f.ctx.house())->first().outcome == outbox::Outcome::Sent);
    const outbox::Entry sent = outbox::list(*f.ctx.house())->first();
    QCOMPARE(sent.purpose, QStringLiteral("Statement"));
    QCOMPARE(sent.attachments.size(), 1);

    // WhatsApp: the balance and the link to pay it.
    BrowserCatcher browser;
    // Opening https links is diverted to the catcher, so no browser starts. The handler is removed
    // right after the click so later code opens links normally.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    click(&s, "CmdWhatsApp");
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(browser.opened.size(), 1);
    // The country code 91 is put in front of the ten-digit mobile.
    QCOMPARE(browser.opened.first().path(), QStringLiteral("/919845012345"));
    const QString text =
        QUrlQuery(browser.opened.first()).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
    // The pay link sits inside the message text. Its amount has two decimals, and its payee name
    // and note are percent-encoded within the text.
    QCOMPARE(text, QStringLiteral(
                       "Dear ASHA RAO, your account for bed 101 B as on 13-Dec-2026: balance due Rs. 4700.\n"
                       "upi://pay?pa=shanti.pg@okaxis&pn=Shanti%20Residency%20PG&am=4700.00&cu=INR"
                       "&tn=Rent%20101%20B%20ASHA%20RAO"));
    QCOMPARE(f.dialogs.messages.size(), 0);
}

void TestAccountScreen::statementNeedsAnAccountAndAnAddress() {
    Fixture f;
    EventFollowUps followUps(f.ctx);
    AccountScreen s(f.ctx, f.running());
    connect(&s, &AccountScreen::statementMailRequested, &followUps,
            [&](const Account& a, const QString& pdf) { followUps.sendStatement(&s, a, pdf); });
    s.show();
    // No mail account: said, nothing queued.
    click(&s, "CmdEmailStatement");
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(f.dialogs.messages.last().text.contains(QLatin1String("No mail account")));
    // No address on record: said, nothing queued.
    SmtpPeer::signIn(f.ctx.settings);
    // Clears the e-mail address of every tenant row.
    QVERIFY(f.ctx.house()->run(QStringLiteral("UPDATE TenantDetails SET EmailID = ''")));
    click(&s, "CmdEmailStatement");
    QCOMPARE(f.dialogs.messages.size(), 2);
    QVERIFY(f.dialogs.messages.last().text.contains(QLatin1String("no e-mail address")));
    // Both refusals leave the outbox empty.
    QCOMPARE(outbox::list(*f.ctx.house())->size(), 0);
    // A statement that is not there is never sent.
    followUps.sendStatement(&s, s.account(),
                            f.home.dir.filePath(QStringLiteral("Documents/Statements/gone.pdf")));
    // Sending a statement whose file does not exist adds nothing to the outbox.
    QCOMPARE(outbox::list(*f.ctx.house())->size(), 0);
}

// Each row gives the fee kind, the typed fields, the electricity rate, and whether the save should
// be stored.
void TestAccountScreen::lateFeeSettings_data() {
    QTest::addColumn<bool>("perDay");
    QTest::addColumn<QString>("grace");
    QTest::addColumn<QString>("flat");
    QTest::addColumn<QString>("perDayFee");
    QTest::addColumn<QString>("cap");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("stored");
    // A flat fee of 250 after 5 grace days.
    QTest::newRow("flat") << false << "5"
                          << "250"
                          << ""
                          << ""
                          << "8.5" << true;
    // 20 a day after 3 grace days, capped at 300 an instalment.
    QTest::newRow("per day with a cap") << true << "3"
                                        << ""
                                        << "20"
                                        << "300"
                                        << "9" << true;
    // A per-day fee without a cap is refused.
    QTest::newRow("per day without a cap") << true << "3"
                                           << ""
                                           << "20"
                                           << ""
                                           << "9" << false;
    // A flat fee that is not an amount is refused.
    QTest::newRow("not an amount") << false << "5"
                                   << "2.5.0"
                                   << ""
                                   << ""
                                   << "8" << false;
}

void TestAccountScreen::lateFeeSettings() {
    QFETCH(bool, perDay);
    QFETCH(QString, grace);
    QFETCH(QString, flat);
    QFETCH(QString, perDayFee);
    QFETCH(QString, cap);
    QFETCH(QString, rate);
    QFETCH(bool, stored);
    Fixture f;
    // What was stored before: a rate of Rs. 6, fees off.
    AccountSettings before;
    before.electricityRatePerUnit = Money::rupees(6);
    QVERIFY(before.save(*f.ctx.house()));

    SettingsScreen s(f.ctx);
    // The screen opens showing the stored values.
    QCOMPARE(child<QLineEdit>(&s, "TxtElectricityRate")->text(), QStringLiteral("6"));
    QVERIFY(!child<QCheckBox>(&s, "ChkLateFees")->isChecked());
    child<QCheckBox>(&s, "ChkLateFees")->setChecked(true);
    child<QRadioButton>(&s, perDay ? "OptFeePerDay" : "OptFlatFee")->setChecked(true);
    // All five fields are set on every row, so fields the chosen kind does not use are overwritten
    // too.
    const std::pair<const char*, QString> typed[] = {{"TxtGraceDays", grace},
                                                     {"TxtFlatFee", flat},
                                                     {"TxtFeePerDay", perDayFee},
                                                     {"TxtFeeCap", cap},
                                                     {"TxtElectricityRate", rate}};
    for (const auto& [name, text] : typed)
        child<QLineEdit>(&s, name)->setText(text);
    s.save();

    // Exactly one dialog either way: a confirmation or a refusal.
    QCOMPARE(f.dialogs.messages.size(), 1);
    const Result<AccountSettings> after = AccountSettings::load(*f.ctx.house());
    QVERIFY(after);
    // A refused save stores nothing at all. The newly typed electricity rate is dropped along with
    // the fee settings.
    if (!stored) {
        QCOMPARE(f.dialogs.messages.first().title, QStringLiteral("Late Payment Charges"));
        QVERIFY(f.dialogs.messages.first().text.endsWith(QLatin1String("Nothing was saved.")));
        QVERIFY(!after->lateFeesOn);
        QCOMPARE(after->electricityRatePerUnit, Money::rupees(6));
        return;
    }
    // Saved with the rest, and read at each use: no restart is asked for.
    QCOMPARE(f.dialogs.messages.first().text, QStringLiteral(" Data Updation Done ......."));
    QVERIFY(after->lateFeesOn);
    // The unused fields are compared with what Money::fromText makes of the text typed into them.
    QCOMPARE(after->graceDays, grace.toInt());
    QCOMPARE(after->kind, perDay ? AccountSettings::LateFeeKind::PerDay : AccountSettings::LateFeeKind::Flat);
    QCOMPARE(after->flatFee, Money::fromText(flat));
    QCOMPARE(after->feePerDay, Money::fromText(perDayFee));
    QCOMPARE(after->capPerInstalment, Money::fromText(cap));
    QCOMPARE(after->electricityRatePerUnit, Money::fromText(rate));
    // Opened again, the screen shows what is stored.
    SettingsScreen again(f.ctx);
    // The field is compared with the stored amount as toText shows it, not with the raw typed
    // text.
    QCOMPARE(child<QLineEdit>(&again, "TxtElectricityRate")->text(), Money::fromText(rate).toText());
    QVERIFY(child<QRadioButton>(&again, perDay ? "OptFeePerDay" : "OptFlatFee")->isChecked());
}

// Creates the application and runs the private slots in order, initTestCase first.
QTEST_MAIN(TestAccountScreen)
#include "tst_account_screen.moc"
