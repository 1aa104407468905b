/*
 * Tests the input widgets from Widgets.h by driving them as a user would: RestrictedLineEdit
 * filtering typed, pasted and dropped text against an allowed set and a length limit, the date
 * picker's keys, and the sharedWidths column layout. Each check builds and shows its own widget,
 * gives it focus where keys are sent, and feeds it key clicks or hand-built events, so text
 * arrives through the same handlers a user reaches rather than through setText.
 */
#include "core/ui/Widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QMenu>
#include <QMimeData>
#include <QtTest>

using namespace dorudi;

namespace {
// Shared by several cases, so that O'Brien becomes OBrien and Anne-Marie becomes AnneMarie.
QString nameSet() { return charset::kLetters + QStringLiteral(" "); } // no apostrophe, no hyphen

// Puts the text on the system clipboard and presses Ctrl+V, so the paste goes through the widget's
// key handling; the edit must already have focus.
void pasteWithKeys(QLineEdit* edit, const QString& clipboard) {
    QGuiApplication::clipboard()->setText(clipboard);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}
} // namespace

class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void pasteKeepsTheAllowedCharacters_data();
    void pasteKeepsTheAllowedCharacters();
    void contextMenuPasteAndDropAlike();
    void typingAndStoredTextAreUnchanged();
    void datePickerKeys();
    void sharedWidths_data();
    void sharedWidths();
};

// Each row gives the allowed set (an empty set takes anything), the length limit, the text typed
// first, whether it is selected, the clipboard text and the result. In "only what fits",
// "Ravi-Kumar" filters to "RaviKumar" and only 5 of its 9 characters fit after the 3 of "Mr ". In
// "replaces the selection", the 12 digits are cut to 10 and take the place of "12345".
void TestWidgets::pasteKeepsTheAllowedCharacters_data() {
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    QTest::newRow("one character outside the set") << nameSet() << 40 << "" << false << "Asha O'Brien"
                                                   << "Asha OBrien";
    QTest::newRow("only what fits") << nameSet() << 8 << "Mr " << false << "Ravi-Kumar"
                                    << "Mr RaviK";
    QTest::newRow("replaces the selection") << charset::kDigits << 10 << "12345" << true << "+91 98450-12345"
                                            << "9198450123";
    QTest::newRow("nothing allowed leaves the text") << charset::kDigits << 10 << "42" << false << "n/a"
                                                     << "42";
    QTest::newRow("small letters into a capitals field")
        << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ .") << 40 << "" << false << "Suresh Rao"
        << "SURESH RAO";
    QTest::newRow("a field that takes anything") << QString() << 20 << "" << false << "O'Brien-Smith"
                                                 << "O'Brien-Smith";
}

// Focus comes before the key clicks so they reach the edit; the starting text is typed, so it
// passes the same filter.
void TestWidgets::pasteKeepsTheAllowedCharacters() {
    QFETCH(QString, allowed);
    QFETCH(int, maxLength);
    QFETCH(QString, before);
    QFETCH(bool, selectAll);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    RestrictedLineEdit edit(allowed, maxLength);
    edit.show();
    edit.setFocus();
    QTest::keyClicks(&edit, before);
    if (selectAll)
        edit.selectAll();
    pasteWithKeys(&edit, pasted);
    QCOMPARE(edit.text(), after);
}

// The same filtering on two other paths: the context menu's Paste action and a drag and drop.
void TestWidgets::contextMenuPasteAndDropAlike() {
    RestrictedLineEdit edit(nameSet(), 40);
    edit.show();
    QGuiApplication::clipboard()->setText(QStringLiteral("D'Souza"));
    QContextMenuEvent menuAsked(QContextMenuEvent::Mouse, QPoint(5, 5), edit.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&edit, &menuAsked);
    // After the event returns, the menu is looked for among the visible top-level widgets; the
    // Paste entry is matched by its leading "&Paste", since the entry text carries its mnemonic.
    QMenu* menu = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
            menu = m;
    QVERIFY(menu);
    QAction* paste = nullptr;
    for (QAction* a : menu->actions())
        if (a->text().startsWith(QLatin1String("&Paste")))
            paste = a;
    QVERIFY(paste);
    paste->trigger();
    menu->close();
    QCOMPARE(edit.text(), QStringLiteral("DSouza"));

    // Cleared first so the drop is compared against an empty field, not "DSouza".
    edit.clear();
    QMimeData dragged;
    dragged.setText(QStringLiteral("Anne-Marie"));
    // Near the left edge at half height, so the point is inside the text; the enter event goes
    // first so the widget takes the drag before the drop.
    const QPointF at(2, edit.height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &enter);
    QDropEvent drop(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(edit.text(), QStringLiteral("AnneMarie"));
}

void TestWidgets::typingAndStoredTextAreUnchanged() {
    RestrictedLineEdit edit(nameSet(), 40);
    edit.show();
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("O'Neil"));
    QCOMPARE(edit.text(), QStringLiteral("ONeil"));
    // Typed small letters go into a capitals-only field as capitals, and capitals into
    // a field of small letters as small ones; what neither case allows is still dropped.
    RestrictedLineEdit capitals(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ ."), 40);
    capitals.show();
    capitals.setFocus();
    QTest::keyClicks(&capitals, QStringLiteral("Suresh Rao-1"));
    QCOMPARE(capitals.text(), QStringLiteral("SURESH RAO"));
    RestrictedLineEdit mail(charset::kMail, 40);
    mail.show();
    mail.setFocus();
    QTest::keyClicks(&mail, QStringLiteral("Asha.Rao@Mail.in"));
    QCOMPARE(mail.text(), QStringLiteral("asha.rao@mail.in"));
    // A stored value is shown whole, even with characters typing would refuse.
    edit.setText(QStringLiteral("D'Souza-Pinto"));
    QCOMPARE(edit.text(), QStringLiteral("D'Souza-Pinto"));
}

void TestWidgets::datePickerKeys() {
    // Right and Left step through day, month and year; a month is chosen by its name,
    // digits replace the section they are typed in; a day past the new month's end is held at it.
    QWidget w;
    // The picker is a child of w, so showing w shows it; the date is set before focus, and focus
    // lands on the day section.
    QDateEdit* d = datePicker(&w, "DtpTest");
    w.show();
    d->setDate(QDate(2026, 12, 31));
    d->setFocus();
    QCOMPARE(d->currentSection(), QDateTimeEdit::DaySection);
    QTest::keyClick(d, Qt::Key_Right);
    QCOMPARE(d->currentSection(), QDateTimeEdit::MonthSection);
    // From 31 December, "f" picks February and the day drops to 28, the last day of February 2026.
    QTest::keyClicks(d, QStringLiteral("f"));
    QCOMPARE(d->date(), QDate(2026, 2, 28));
    // "Ma" gives March before May, and the day stays 28 rather than going back to 31; adding "y"
    // completes "May".
    QTest::keyClicks(d, QStringLiteral("Ma"));
    QCOMPARE(d->date(), QDate(2026, 3, 28));
    QTest::keyClicks(d, QStringLiteral("y"));
    QCOMPARE(d->date(), QDate(2026, 5, 28));
    QCOMPARE(d->text(), QStringLiteral("28-May-2026"));
    QTest::keyClick(d, Qt::Key_Right);
    QCOMPARE(d->currentSection(), QDateTimeEdit::YearSection);
    QTest::keyClicks(d, QStringLiteral("2027"));
    QCOMPARE(d->date(), QDate(2027, 5, 28));
    QTest::keyClick(d, Qt::Key_Left);
    QTest::keyClick(d, Qt::Key_Left);
    QCOMPARE(d->currentSection(), QDateTimeEdit::DaySection);
    // Two digits fill the day, so focus moves to the month; "ju" then gives June before July, and
    // one more "l" makes "jul", July.
    QTest::keyClicks(d, QStringLiteral("09"));
    QCOMPARE(d->date(), QDate(2027, 5, 9));
    QCOMPARE(d->currentSection(), QDateTimeEdit::MonthSection); // a full day moves on by itself
    QTest::keyClicks(d, QStringLiteral("ju"));
    QCOMPARE(d->date(), QDate(2027, 6, 9));
    QTest::keyClicks(d, QStringLiteral("l"));
    QCOMPARE(d->date(), QDate(2027, 7, 9));
}

// least is each column's smallest width, grows says whether it may widen, and room is the width to
// fill. In "room to share", the spare 400 is split 1:3 by least, giving 200 and 600. In "rounding
// to the last", three columns of 133 leave 1 over, which goes to the last. Columns that don't grow
// keep their least width, and a short room never cuts below least.
void TestWidgets::sharedWidths_data() {
    QTest::addColumn<QList<int>>("least");
    QTest::addColumn<QList<bool>>("grows");
    QTest::addColumn<int>("room");
    QTest::addColumn<QList<int>>("widths");
    QTest::newRow("room to share") << QList<int>{100, 300} << QList<bool>{true, true} << 800
                                   << QList<int>{200, 600};
    QTest::newRow("rounding to the last")
        << QList<int>{100, 100, 100} << QList<bool>{true, true, true} << 400 << QList<int>{133, 133, 134};
    QTest::newRow("rules keep their width")
        << QList<int>{100, 2, 100, 2} << QList<bool>{true, false, true, false} << 404
        << QList<int>{200, 2, 200, 2};
    QTest::newRow("exactly full") << QList<int>{120, 80} << QList<bool>{true, true} << 200
                                  << QList<int>{120, 80};
    QTest::newRow("too narrow: least kept")
        << QList<int>{120, 80} << QList<bool>{true, true} << 150 << QList<int>{120, 80};
    QTest::newRow("nothing grows") << QList<int>{50, 50} << QList<bool>{false, false} << 300
                                   << QList<int>{50, 50};
    QTest::newRow("no columns") << QList<int>{} << QList<bool>{} << 300 << QList<int>{};
}

void TestWidgets::sharedWidths() {
    QFETCH(QList<int>, least);
    QFETCH(QList<bool>, grows);
    QFETCH(int, room);
    QFETCH(QList<int>, widths);
    QCOMPARE(dorudi::sharedWidths(least, grows, room), widths);
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
