/*
 * Drives ReportScreen as a user would, with typed text, Return and Escape keys, button clicks and
 * the combo's popup, over a house of six sample beds of which two are occupied. One helper picks a
 * combo item by text and presses Return, since the screen runs a search on Enter. Another reads a
 * table's first column for comparing room lists. controlsAndFlow is one long sequence in which
 * each step starts from the state the previous one left, such as the chosen state radio or the To
 * date moved by Due, so its steps cannot be freely reordered. exportFailureIsTold puts a plain
 * file where the export folder should be and expects one critical message that names it.
 */
#include "reports/ui/ReportScreen.h"
#include "support/SampleRooms.h"
#include "support/Tenancy.h"
#include "support/UiFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

using namespace dorudi;

namespace {

// Column 0 of every row as text, in row order, so a whole room list can be compared at once.
QStringList firstColumn(const ReportTable& t) {
    QStringList out;
    for (qsizetype r = 0; r < t.rowCount(); ++r)
        out << t.cell(r, 0).toString();
    return out;
}

// Picks the item by its shown text and then presses Return with the combo focused, because
// choosing alone does not run the search. If the text is missing, findText gives -1 and the
// QVERIFY fails; it returns only from this helper, so the caller goes on, but the test is still
// recorded as failed.
void choose(QWidget* screen, const char* combo, const char* item) {
    auto* c = child<QComboBox>(screen, combo);
    c->setCurrentIndex(c->findText(QString::fromLatin1(item)));
    QVERIFY(c->currentIndex() >= 0);
    c->setFocus();
    QTest::keyClick(c, Qt::Key_Return);
}

} // namespace

class TestReportScreen : public QObject {
    Q_OBJECT

private slots:
    void controlsAndFlow() {
        UiFixture f;
        // Six vacant sample beds, then two tenants: Asha in 101 A and Ravi in 102 C. This leaves
        // four beds vacant.
        addSampleRooms(*f.ctx.house());
        occupyBed(*f.ctx.house(), QStringLiteral("101 A"), QStringLiteral("Asha"),
                  QStringLiteral("9800000001"), QStringLiteral("asha@x.in"), QDate(2026, 12, 1));
        occupyBed(*f.ctx.house(), QStringLiteral("102 C"), QStringLiteral("Ravi"),
                  QStringLiteral("9800000002"), QStringLiteral("ravi@x.in"), QDate(2026, 12, 2));

        ReportScreen s(f.ctx);
        s.resize(1366, 620);
        s.show();
        // The window must be exposed and active, or key clicks and the combo popup would not reach
        // the widgets.
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        s.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s));
        QSignalSpy home(&s, &ReportScreen::homeRequested);

        QCOMPARE(s.objectName(), QStringLiteral("frmReport"));
        auto* text = child<QLineEdit>(&s, "TxtPreName");
        auto* searchIn = child<QComboBox>(&s, "CmbSearchIn");
        auto* kind = child<QComboBox>(&s, "CmbProduct");
        auto* from = child<QDateEdit>(&s, "DtpFrom");
        auto* to = child<QDateEdit>(&s, "DtpTo");
        auto* live = child<QRadioButton>(&s, "Option2");
        auto* closed = child<QRadioButton>(&s, "Option1");
        auto* list = child<QTableView>(&s, "lvwData");
        QCOMPARE(child<QLabel>(&s, "Label10")->text(),
                 QStringLiteral("Double Click on List to get Report in Excel"));
        QCOMPARE(list->toolTip(), QStringLiteral("Double click to Export in Excel"));
        QCOMPARE(child<QPushButton>(&s, "CmdCan")->text(), QStringLiteral("Re&fresh"));
        QCOMPARE(child<QPushButton>(&s, "CmdExit")->text(), QStringLiteral(" &Home"));
        QCOMPARE(live->text(), QStringLiteral("&Live"));
        QCOMPARE(closed->text(), QStringLiteral("Close&d"));
        // Eleven fields to search in, and none chosen at the start.
        QCOMPARE(searchIn->count(), 11);
        QCOMPARE(kind->itemText(5), QStringLiteral("How Many Bookings"));
        // The default range runs from the fixture's day to a week later.
        QCOMPARE(from->date(), QDate(2026, 12, 13));
        QCOMPARE(to->date(), QDate(2026, 12, 20));
        QVERIFY(live->isChecked());
        QCOMPARE(searchIn->currentIndex(), -1);

        // Enter moves from the text to the field; Enter there searches.
        text->setFocus();
        QTest::keyClicks(text, QStringLiteral("ASH"));
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), searchIn);
        choose(&s, "CmbSearchIn", "Name");
        // Typed as ASH but matched against Asha, so the name search ignores case; Ravi does not
        // contain it.
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Form No"));
        QCOMPARE(list->model()->index(0, 2).data().toString(), QStringLiteral("Asha"));

        // Live Vacancy shows the four beds left empty: six sample beds minus 101 A and 102 C.
        choose(&s, "CmbProduct", "Vacancy");
        QCOMPARE(firstColumn(s.table()), QStringList({QStringLiteral("101 B"), QStringLiteral("101 C"),
                                                      QStringLiteral("102 A"), QStringLiteral("102 B")}));
        // Closed turns the same kind into the two occupied beds.
        closed->click();
        choose(&s, "CmbProduct", "Vacancy");
        QCOMPARE(firstColumn(s.table()), QStringList({QStringLiteral("101 A"), QStringLiteral("102 C")}));
        QVERIFY(s.grab().save(shotPath(QStringLiteral("report-vacancy"))));

        // "Due" moves To to the month's end; the kind list stays open for the next choice.
        live->click();
        choose(&s, "CmbProduct", "Due");
        QVERIFY(kind->isEnabled());
        QCOMPARE(to->date(), QDate(2026, 12, 31));
        // Six rows, one for each sample bed, even though only two are occupied.
        QCOMPARE(s.table().rowCount(), 6);

        // A kind chosen from the open list runs at once, without Enter; Escape with the
        // list open closes only the list and keeps the results.
        kind->setFocus();
        kind->showPopup();
        // The popup opens asynchronously, so the test waits until it exists.
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // Escape on the open popup closes only the popup: no homeRequested, and the rows and the
        // window stay as they were.
        QCOMPARE(home.size(), 0);
        QCOMPARE(s.table().rowCount(), 6);
        QVERIFY(s.isVisible());
        kind->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget());
        auto* popupList = QApplication::activePopupWidget()->findChild<QAbstractItemView*>();
        QVERIFY(popupList);
        // The popup's view uses the combo's model, so the index from findText also addresses the
        // popup row.
        const QModelIndex vacancy = popupList->model()->index(kind->findText(QStringLiteral("Vacancy")), 0);
        popupList->setCurrentIndex(vacancy);
        // Return inside the popup is enough to run Vacancy; no Return on the combo itself follows.
        QTest::keyClick(popupList, Qt::Key_Return);
        QTRY_COMPARE(firstColumn(s.table()), QStringList({QStringLiteral("101 B"), QStringLiteral("101 C"),
                                                          QStringLiteral("102 A"), QStringLiteral("102 B")}));
        QCOMPARE(home.size(), 0);
        choose(&s, "CmbProduct", "Due");
        QCOMPARE(list->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Due Amount"));

        // Double-click exports the list and says where it went.
        f.dialogs.answers = {false};
        // The double-click starts the export, and the scripted false answers the one question that
        // follows it.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualRect(list->model()->index(0, 0)).center());
        // The export is still running when the double-click returns. Escape at this point must not
        // send the screen home.
        QVERIFY(s.exporting());
        QTest::keyClick(list, Qt::Key_Escape); // not while the file is being written
        // Wait until the question appears, which happens only once the file has been written.
        QTRY_COMPARE(f.dialogs.questions.size(), 1);
        QCOMPARE(home.size(), 0);
        // The file name comes from the fixture's clock, which reads 13-Dec-2026 at 11.00.00 AM.
        const QString expected =
            QDir(f.home.home()).filePath(QStringLiteral("Documents/Expo/TQ13-12-2026 - 11.00.00 AM.xlsx"));
        QVERIFY2(f.dialogs.questions[0].text.contains(QDir::toNativeSeparators(expected)),
                 qPrintable(f.dialogs.questions[0].text));
        QVERIFY(QFile::exists(expected));
        // Once the export ends, the kind list and the table accept input again.
        QVERIFY(!s.exporting());
        QVERIFY(kind->isEnabled());
        QVERIFY(list->isEnabled());

        // Refresh clears the kind, the text and the list, and puts To back to its default of the
        // 20th, undoing Due's month end.
        child<QPushButton>(&s, "CmdCan")->click();
        QCOMPARE(kind->currentIndex(), -1);
        QCOMPARE(text->text(), QString());
        QCOMPARE(to->date(), QDate(2026, 12, 20));
        QCOMPARE(list->model()->rowCount(), 0);

        // Nothing chosen in "Search In": every live tenant whatever the text.
        text->setText(QStringLiteral("nobody"));
        searchIn->setFocus();
        QTest::keyClick(searchIn, Qt::Key_Return);
        // Both live tenants come back, since no field is chosen and the text nobody is ignored.
        QCOMPARE(list->model()->rowCount(), 2);
        QVERIFY(s.grab().save(shotPath(QStringLiteral("report-tenants"))));
        // Enter in "Fast Search" with no kind chosen clears the list.
        QCOMPARE(kind->currentIndex(), -1);
        kind->setFocus();
        QTest::keyClick(kind, Qt::Key_Return);
        QCOMPARE(list->model()->rowCount(), 0);

        // Escape on the table asks for home; the Home button asks again, so the count reaches two.
        QTest::keyClick(list, Qt::Key_Escape);
        QCOMPARE(home.size(), 1);
        child<QPushButton>(&s, "CmdExit")->click();
        QCOMPARE(home.size(), 2);
    }

    // Plain test slot, so it runs on a fresh fixture with its own home folder.
    void exportFailureIsTold() {
        UiFixture f;
        // A file where the export folder should be.
        QVERIFY(QDir(QDir(f.home.home()).filePath(QStringLiteral("Documents/Expo"))).removeRecursively());
        // Documents must exist, or the blocking file could not be created.
        QDir(f.home.home()).mkpath(QStringLiteral("Documents"));
        QFile blocker(QDir(f.home.home()).filePath(QStringLiteral("Documents/Expo")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ReportScreen s(f.ctx);
        // The export runs on its own, so the test waits for the message rather than reading it at
        // once.
        s.exportList();
        QTRY_COMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::Critical);
        QVERIFY2(f.dialogs.messages[0].text.contains(QStringLiteral("Expo")),
                 qPrintable(f.dialogs.messages[0].text));
    }
};

QTEST_MAIN(TestReportScreen)
#include "tst_report_screen.moc"
