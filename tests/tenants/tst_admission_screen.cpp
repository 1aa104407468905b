/*
 * Drives the admission screen through Qt Test the way a user would: it sets field texts, presses
 * Enter, F2, F5 and buttons, then checks focus, labels, stored forms and the document files on
 * disk. Each test builds a Fixture, which by default adds sample rooms so the bed list has
 * entries. Message boxes are recorded in the fixture's dialog messages, and file pickers take
 * their answers from a queued list of files. Tests that check focus first show the window and wait
 * for it to become active, because key clicks and focus checks need an active window. Tests about
 * stored documents save through one screen, destroy it, then inspect the files or reopen the form
 * through a new screen on the same fixture.
 */
#include "app/ui/MainWindow.h"
#include "core/ui/AppContext.h"
#include "rooms/Rooms.h"
#include "support/SampleRooms.h"
#include "support/UiFixture.h"
#include "tenants/DemoHouse.h"
#include "tenants/ui/AdmissionScreen.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

using namespace dorudi;

namespace {

// What the house is told of a form number an active tenant holds.
const QString kFormTaken =
    QStringLiteral(" Opppppsssssss Wrong Number Dialed...., This form is already filled up by ME....");

// Test fixture whose house, when asked, holds the sample rooms, plus helpers for the document
// folder and for attachment pictures.
struct Fixture : UiFixture {
    // Passing false leaves the house without rooms. noRoomsIsAnnounced needs this for its warning,
    // and renderThePages needs it so the demo house can be filled instead.
    explicit Fixture(bool rooms = true) {
        if (rooms)
            addSampleRooms(*ctx.house());
    }
    QString documentPath(const QString& name) const {
        // Saved attachments are looked for here, named as form number plus slot name, for example
        // 00012ID1.png.
        return home.dir.filePath(QStringLiteral("Documents/") + name);
    }
    // A picture file of one colour, to attach.
    QString picture(const char* name, const QColor& colour) const {
        // The file goes in the fixture's home directory under the given name, so a second call
        // with the same name overwrites the first, as freshFormAfterSaveAndRetrieval does with
        // id.png.
        const QString path = home.dir.filePath(QString::fromLatin1(name));
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(colour);
        img.save(path);
        return path;
    }
};

// Key clicks and hasFocus checks in the calling test depend on the window being active, so this
// waits for activation before returning.
void showActive(QWidget& w) {
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// The required fields of a new form, with a free bed of room 101.
void fillRequired(AdmissionScreen& s, const QString& formNo, const QString& bed) {
    // Texts are set directly, without key events, so the Enter-chain checks never run here; only
    // save sees these values.
    child<QComboBox>(&s, "CmbFormNo")->setEditText(formNo);
    child<QLineEdit>(&s, "TxtName")->setText(QStringLiteral("ASHA RAO"));
    child<QLineEdit>(&s, "TxtEmailID")->setText(QStringLiteral("asha@example.com"));
    child<QLineEdit>(&s, "TxtPrimaryMobile")->setText(QStringLiteral("9845012345"));
    // Sex is chosen before the bed because the bed list is filtered by sex, so the bed name would
    // not be found with no sex chosen.
    auto* sex = child<QComboBox>(&s, "CmbSex");
    sex->setCurrentIndex(sex->findText(QStringLiteral("F")));
    auto* beds = child<QComboBox>(&s, "CmballotedRoom");
    beds->setCurrentIndex(beds->findText(bed));
    child<QLineEdit>(&s, "TxtDeposite")->setText(QStringLiteral("9000"));
    child<QLineEdit>(&s, "TxtRent")->setText(QStringLiteral("4500"));
    child<QComboBox>(&s, "CmbBookedBy")->setEditText(QStringLiteral("Desk"));
}

// F2 then F5 on a form number: update mode.
void retrieveForm(AdmissionScreen& s, const QString& formNo) {
    // The combo gets focus first so both key clicks reach it. F2 must come before F5, because F5
    // alone retrieves nothing, as f5WithoutF2DoesNothing shows.
    auto* form = child<QComboBox>(&s, "CmbFormNo");
    form->setFocus();
    QTest::keyClick(form, Qt::Key_F2);
    form->setEditText(formNo);
    QTest::keyClick(form, Qt::Key_F5);
}

// The field that has the focus, a combo box's or date picker's own editor counting as the field.
QString focused() {
    // An editable combo box or date picker keeps the focus in an inner editor whose parent is the
    // box, so the parent's object name is returned. The result is an empty string when no widget
    // has focus.
    QWidget* w = QApplication::focusWidget();
    if (w && (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QDateEdit*>(w->parentWidget())))
        w = w->parentWidget();
    return w ? w->objectName() : QString();
}
} // namespace

// Qt Test runs each private slot as one test function, in the order they are declared.
class TestAdmissionScreen : public QObject {
    Q_OBJECT
private slots:
    void openingState();
    void noRoomsIsAnnounced();
    void enterChainAndChecks();
    void sexFilterAndBedDetails();
    void saveFocusesTheFirstMissingField();
    void saveAndRetrieveWithDocuments();
    void f5WithoutF2DoesNothing();
    void updateModeEnterChainSkipsLockedFields();
    void freshFormAfterSaveAndRetrieval();
    void refusedOrLeftFormsKeepStoredDocuments();
    void aChangedDocumentKeyIsRefused();
    void datesInEnglishWhateverTheLocale();
    void renderThePages();
};

// A fresh screen over the sample rooms, with no stored forms, opens on form number 1 and loads no
// settings.
void TestAdmissionScreen::openingState() {
    Fixture f;
    AdmissionScreen s(f.ctx);
    QCOMPARE(child<QComboBox>(&s, "CmbFormNo")->currentText(), QStringLiteral("1"));
    QCOMPARE(child<QLineEdit>(&s, "TxtNationality")->text(), QStringLiteral("INDIAN"));
    QCOMPARE(child<QDateEdit>(&s, "DtpFromDate")->date(), QDate(2026, 12, 13));
    // 6600 days is about 18.07 years (6600 / 365.25), which is why enterChainAndChecks expects an
    // age of 18 from the default birth date.
    QCOMPARE(child<QDateEdit>(&s, "DtpDOB")->date(), QDate(2026, 12, 13).addDays(-6600));
    // Before any sex is chosen, the list holds all six sample beds. sexFilterAndBedDetails shows
    // that choosing the first sex entry and leaving the combo empties it.
    QCOMPARE(child<QComboBox>(&s, "CmballotedRoom")->count(), 6);
    QCOMPARE(child<QLabel>(&s, "Label63")->text(), QStringLiteral("0"));
    QCOMPARE(child<QTabWidget>(&s, "BaciDataTab")->tabText(1),
             QStringLiteral("Family / Guardian Info / Medical Details"));
    QCOMPARE(f.ctx.settings.loaded, false);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestAdmissionScreen::noRoomsIsAnnounced() {
    Fixture f(false);
    AdmissionScreen s(f.ctx);
    // A retrying compare is used because the announcement may arrive through the event loop after
    // the constructor returns.
    QTRY_COMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].text,
             QStringLiteral("Please add Room Details, without this you can not enroll any one !!!"));
}

// Walks the first page with Enter, checking that each field's rule holds the focus until its value
// is valid.
void TestAdmissionScreen::enterChainAndChecks() {
    Fixture f;
    AdmissionScreen s(f.ctx);
    s.show();
    s.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s));
    auto* name = child<QLineEdit>(&s, "TxtName");
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Return);
    QVERIFY(name->hasFocus()); // empty name: the focus stays
    QTest::keyClicks(name, QStringLiteral("asha rao-1"));
    // The hyphen and digit typed are dropped as they are typed, not when Enter is pressed.
    QCOMPARE(name->text(), QStringLiteral("asha rao")); // only letters, blank and full stop
    QTest::keyClick(name, Qt::Key_Return);
    // Enter upper-cases the name before passing the focus on.
    QCOMPARE(name->text(), QStringLiteral("ASHA RAO"));
    QVERIFY(child<QLineEdit>(&s, "TxtNationality")->hasFocus());
    QTest::keyClick(child<QLineEdit>(&s, "TxtNationality"), Qt::Key_Return);
    auto* dob = child<QDateEdit>(&s, "DtpDOB");
    QVERIFY(dob->hasFocus());
    QTest::keyClick(dob, Qt::Key_Return);
    // Enter on the birth date fills the age, 18 for the default birth date.
    QCOMPARE(child<QLineEdit>(&s, "TxtAge")->text(), QStringLiteral("18"));
    auto* mail = child<QLineEdit>(&s, "TxtEmailID");
    QVERIFY(child<QLineEdit>(&s, "TxtAge")->hasFocus());
    QTest::keyClick(child<QLineEdit>(&s, "TxtAge"), Qt::Key_Return);
    QVERIFY(mail->hasFocus());
    QTest::keyClicks(mail, QStringLiteral("asha@example"));
    QTest::keyClick(mail, Qt::Key_Tab); // no full stop: the focus comes back
    // The focus comes back after the Tab has been handled, hence the retrying check.
    QTRY_VERIFY(mail->hasFocus());
    QTest::keyClicks(mail, QStringLiteral(".com"));
    QTest::keyClick(mail, Qt::Key_Return);
    QTest::keyClick(child<QLineEdit>(&s, "TxtTele"), Qt::Key_Return);
    auto* mobile = child<QLineEdit>(&s, "TxtPrimaryMobile");
    QVERIFY(mobile->hasFocus());
    QTest::keyClicks(mobile, QStringLiteral("98450"));
    QTest::keyClick(mobile, Qt::Key_Return);
    // Five digits are refused; after five more, the ten-digit number is accepted and copied to the
    // WhatsApp field.
    QVERIFY(mobile->hasFocus()); // not ten digits
    QTest::keyClicks(mobile, QStringLiteral("12345"));
    QTest::keyClick(mobile, Qt::Key_Return);
    QVERIFY(child<QComboBox>(&s, "CmbSex")->hasFocus());
    QCOMPARE(child<QLineEdit>(&s, "TxtWhatsAppMobile")->text(), QStringLiteral("9845012345"));

    // The last field of page 0 leads to page 1.
    auto* refMobile = child<QLineEdit>(&s, "TxtRefMobile");
    refMobile->setFocus();
    QTest::keyClick(refMobile, Qt::Key_Return);
    QCOMPARE(child<QTabWidget>(&s, "BaciDataTab")->currentIndex(), 1);
    QVERIFY(child<QLineEdit>(&s, "TxtParentName")->hasFocus());

    // Typing a number of an active form warns and keeps the focus.
    QVERIFY(f.ctx.house()->run(
        QStringLiteral("INSERT INTO TenantDetails (FormNo, Status) VALUES ('00012', 'Active')")));
    auto* form = child<QComboBox>(&s, "CmbFormNo");
    form->setEditText(QStringLiteral("12"));
    form->setFocus();
    QTest::keyClick(form, Qt::Key_Return);
    // The typed 12 is padded to five digits, 00012, before the lookup that finds the active form.
    QCOMPARE(form->currentText(), QStringLiteral("00012"));
    QCOMPARE(f.dialogs.messages.last().text, kFormTaken);
    QVERIFY(form->hasFocus());
}

void TestAdmissionScreen::sexFilterAndBedDetails() {
    Fixture f;
    // Marks bed C of room 101 as pre-booked. The bed number is stored with a leading blank, so the
    // WHERE clause matches ' C'.
    QVERIFY(f.ctx.house()->run(
        QStringLiteral("UPDATE RoomGraph SET PreBooked = 'Yes', PreName = 'NISHA', PReMobile = '99', "
                       "WillJoin = '2026-12-20' WHERE MasterRoomNo = '101' AND RoomNo = ' C'")));
    AdmissionScreen s(f.ctx);
    s.show();
    s.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s));
    auto* sex = child<QComboBox>(&s, "CmbSex");
    auto* beds = child<QComboBox>(&s, "CmballotedRoom");
    sex->setFocus();
    sex->setCurrentIndex(sex->findText(QStringLiteral("F")));
    // The bed list is refiltered when focus leaves the sex combo, so the focus is moved away
    // before each count.
    child<QLineEdit>(&s, "TxtPerAdd")->setFocus();
    // With F chosen, three beds of the sample rooms remain, and 101 A comes first.
    QCOMPARE(beds->count(), 3);
    QCOMPARE(beds->itemText(0), QStringLiteral("101 A"));
    sex->setFocus();
    sex->setCurrentIndex(0);
    child<QLineEdit>(&s, "TxtPerAdd")->setFocus();
    QCOMPARE(beds->count(), 0);
    sex->setFocus();
    sex->setCurrentIndex(sex->findText(QStringLiteral("F")));
    beds->setFocus();
    beds->setCurrentIndex(beds->findText(QStringLiteral("101 C")));
    // Leaving the bed combo fills deposit, rent, the sharing label and the pre-booking notice from
    // the chosen bed.
    child<QLineEdit>(&s, "TxtDeposite")->setFocus();
    QCOMPARE(child<QLineEdit>(&s, "TxtDeposite")->text(), QStringLiteral("9000"));
    QCOMPARE(child<QLineEdit>(&s, "TxtRent")->text(), QStringLiteral("4500"));
    QCOMPARE(child<QLabel>(&s, "Label61")->text(), QStringLiteral("3 Sharing"));
    // The pre-booking notice begins with the booker's name and mobile; the join date that follows
    // is not compared.
    QVERIFY(child<QLabel>(&s, "Label66")
                ->text()
                .startsWith(QLatin1String("This room is Pre-Booked by NISHA | 99 on ")));
}

// Name and e-mail are filled, so the primary mobile is the first required field found missing.
void TestAdmissionScreen::saveFocusesTheFirstMissingField() {
    Fixture f;
    AdmissionScreen s(f.ctx);
    s.show();
    s.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s));
    child<QLineEdit>(&s, "TxtName")->setText(QStringLiteral("ASHA"));
    child<QLineEdit>(&s, "TxtEmailID")->setText(QStringLiteral("a@b.c"));
    child<QTabWidget>(&s, "BaciDataTab")->setCurrentIndex(2);
    // Save is pressed while page 2 is showing. The screen moves back to page 0 to focus the
    // missing field and stores nothing.
    QTest::mouseClick(child<QPushButton>(&s, "AButton6"), Qt::LeftButton);
    QVERIFY(child<QLineEdit>(&s, "TxtPrimaryMobile")->hasFocus());
    QCOMPARE(child<QTabWidget>(&s, "BaciDataTab")->currentIndex(), 0);
    QCOMPARE(admission::countForms(*f.ctx.house()), 0);
}

void TestAdmissionScreen::saveAndRetrieveWithDocuments() {
    Fixture f;
    AdmissionScreen s(f.ctx);
    // Counts the admissionSaved signal, which is expected exactly once per successful new save.
    QSignalSpy saved(&s, &AdmissionScreen::admissionSaved);
    s.show();
    child<QComboBox>(&s, "CmbFormNo")->setEditText(QStringLiteral("00012"));
    child<QLineEdit>(&s, "TxtName")->setText(QStringLiteral("ASHA RAO"));
    child<QLineEdit>(&s, "TxtEmailID")->setText(QStringLiteral("asha@example.com"));
    child<QLineEdit>(&s, "TxtPrimaryMobile")->setText(QStringLiteral("9845012345"));
    auto* sex = child<QComboBox>(&s, "CmbSex");
    sex->setCurrentIndex(sex->findText(QStringLiteral("F")));
    auto* beds = child<QComboBox>(&s, "CmballotedRoom");
    beds->setCurrentIndex(beds->findText(QStringLiteral("101 B")));
    child<QLineEdit>(&s, "TxtDeposite")->setText(QStringLiteral("9000"));
    child<QLineEdit>(&s, "TxtRent")->setText(QStringLiteral("4500"));
    child<QComboBox>(&s, "CmbBookedBy")->setEditText(QStringLiteral("Desk"));
    child<QLineEdit>(&s, "TxtParentName")->setText(QStringLiteral("RAO"));

    const QString picture = f.home.dir.filePath(QStringLiteral("photo.png"));
    QImage img(60, 80, QImage::Format_RGB32);
    img.fill(QColor(0x33, 0x66, 0x99));
    QVERIFY(img.save(picture));
    // The next file dialog returns this picture; later dialogs return nothing.
    f.dialogs.files = {picture};
    QTest::mouseClick(child<QPushButton>(&s, "CmdPhoto"), Qt::LeftButton);
    // The label shows this marker once a document has been attached.
    QCOMPARE(child<QLabel>(&s, "Label59")->text(), QStringLiteral("Yuppppyyyy"));
    QTest::mouseClick(child<QPushButton>(&s, "CmdID1"), Qt::LeftButton); // cancelled: nothing changes
    // An attachment is held only in the screen until save; nothing is written to Documents yet.
    QVERIFY(!QFile::exists(
        f.home.dir.filePath(QStringLiteral("Documents/00012Photo.png")))); // stored by the save

    s.save();
    QVERIFY(QFile::exists(f.home.dir.filePath(QStringLiteral("Documents/00012Photo.png"))));
    // The ID1 slot was never given a file, so no file is stored for it.
    QVERIFY(!QFile::exists(f.home.dir.filePath(QStringLiteral("Documents/00012ID1.png"))));
    QCOMPARE(saved.count(), 1);
    QCOMPARE(f.dialogs.messages.last().title, QStringLiteral("Saved"));
    QCOMPARE(admission::countForms(*f.ctx.house()), 1);
    // After a save the screen starts a fresh form. Its number is the next one, 13, shown unpadded.
    QCOMPARE(child<QComboBox>(&s, "CmbFormNo")->currentText(), QStringLiteral("13")); // a fresh form follows
    // The booked-by list is read again from the stored forms, so the value just saved is now
    // offered.
    QVERIFY(child<QComboBox>(&s, "CmbBookedBy")->findText(QStringLiteral("Desk")) >=
            0); // the lists read again

    // F2 then F5 brings the form back, in update mode, with its photo shown.
    auto* form = child<QComboBox>(&s, "CmbFormNo");
    form->setFocus();
    QTest::keyClick(form, Qt::Key_F2);
    // After F2, the combo lists the stored forms, and just one exists.
    QCOMPARE(form->count(), 1);
    form->setEditText(QStringLiteral("00012"));
    QTest::keyClick(form, Qt::Key_F5);
    QVERIFY(s.updateMode());
    QCOMPARE(child<QLineEdit>(&s, "TxtName")->text(), QStringLiteral("ASHA RAO"));
    QCOMPARE(child<QLineEdit>(&s, "TxtParentName")->text(), QStringLiteral("RAO"));
    QCOMPARE(beds->currentText(), QStringLiteral("101 B"));
    // In update mode, the bed cannot be changed, and the save button reads Update.
    QVERIFY(!beds->isEnabled());
    QCOMPARE(child<QPushButton>(&s, "cmdSave")->text(), QStringLiteral("&Update"));
    // The stored photo is read back from Documents and shown.
    QVERIFY(!child<QLabel>(&s, "PGPhoto")->pixmap().isNull());
    QCOMPARE(child<QLabel>(&s, "Label59")->text(),
             QStringLiteral("Yuppppyyyy")); // scrambled again at the end
    child<QLineEdit>(&s, "TxtRemark")->setText(QStringLiteral("updated"));
    s.save();
    // An update rewrites the stored form rather than adding a second one.
    QCOMPARE(admission::countForms(*f.ctx.house()), 1);
    QCOMPARE(admission::retrieve(*f.ctx.house(), QStringLiteral("00012"))->remarks,
             QStringLiteral("updated"));
    // Slot 0 of the stored documents holds the photo's file name.
    QCOMPARE(admission::retrieve(*f.ctx.house(), QStringLiteral("00012"))->documents[0],
             QStringLiteral("00012Photo.png"));

    // A number with no stored form says so and stays in new mode.
    form->setFocus();
    QTest::keyClick(form, Qt::Key_F2);
    form->setEditText(QStringLiteral("00099"));
    QTest::keyClick(form, Qt::Key_F5);
    // An unknown number leaves the screen in new mode, with a message naming that number.
    QVERIFY(!s.updateMode());
    QCOMPARE(f.dialogs.messages.last().text,
             QStringLiteral("No admission form is stored under number 00099."));
}

// The form exists and is active, yet F5 without a preceding F2 fills no field and stays in new
// mode.
void TestAdmissionScreen::f5WithoutF2DoesNothing() {
    Fixture f;
    QVERIFY(f.ctx.house()->run(QStringLiteral(
        "INSERT INTO TenantDetails (FormNo, StudentName, Status) VALUES ('00001', 'X', 'Active')")));
    AdmissionScreen s(f.ctx);
    s.show();
    auto* form = child<QComboBox>(&s, "CmbFormNo");
    form->setEditText(QStringLiteral("00001"));
    form->setFocus();
    QTest::keyClick(form, Qt::Key_F5);
    QVERIFY(!s.updateMode());
    QVERIFY(child<QLineEdit>(&s, "TxtName")->text().isEmpty());
}

void TestAdmissionScreen::updateModeEnterChainSkipsLockedFields() {
    Fixture f;
    {
        // The first screen is destroyed at the end of the block, before the form is retrieved on a
        // new one.
        AdmissionScreen first(f.ctx);
        fillRequired(first, QStringLiteral("00012"), QStringLiteral("101 B"));
        first.save();
        QCOMPARE(admission::countForms(*f.ctx.house()), 1);
    }
    AdmissionScreen s(f.ctx);
    showActive(s);
    // Retrieval shows the stored form in update mode, with the form number, sex and bed locked.
    retrieveForm(s, QStringLiteral("00012"));
    QVERIFY(s.updateMode());
    // Form number, sex and bed are locked: Enter passes over them to the next field that takes input.
    const QStringList expected = {QStringLiteral("TxtName"),
                                  QStringLiteral("TxtNationality"),
                                  QStringLiteral("DtpDOB"),
                                  QStringLiteral("TxtAge"),
                                  QStringLiteral("TxtEmailID"),
                                  QStringLiteral("TxtTele"),
                                  QStringLiteral("TxtPrimaryMobile"),
                                  QStringLiteral("TxtPerAdd"),
                                  QStringLiteral("CmbCity"),
                                  QStringLiteral("CmbState"),
                                  QStringLiteral("TxtPincode"),
                                  QStringLiteral("TxtWhatsAppMobile"),
                                  QStringLiteral("TxtLapMac1"),
                                  QStringLiteral("TxtLapMac2"),
                                  QStringLiteral("TxtMobMac1"),
                                  QStringLiteral("TxtMobMac2"),
                                  QStringLiteral("TxtRemark"),
                                  QStringLiteral("TxtPGNo"),
                                  QStringLiteral("TxtDeposite"),
                                  QStringLiteral("TxtRent"),
                                  QStringLiteral("DTPJoiningDATE"),
                                  QStringLiteral("CmbBookedBy"),
                                  QStringLiteral("CmbRef"),
                                  QStringLiteral("TxtRefMobile"),
                                  QStringLiteral("TxtParentName"),
                                  QStringLiteral("TxtParentRetion"),
                                  QStringLiteral("TxtParentMobile"),
                                  QStringLiteral("TxtParentEmailID"),
                                  QStringLiteral("TxtParentTele"),
                                  QStringLiteral("TxtParentAddress"),
                                  QStringLiteral("cmbParentCity"),
                                  QStringLiteral("CmbParentState"),
                                  QStringLiteral("TxtParentPin"),
                                  QStringLiteral("TxtGuardianName"),
                                  QStringLiteral("TxtGuardianRelation"),
                                  QStringLiteral("TxtGuardianMobile"),
                                  QStringLiteral("TxtGuardianEmailId"),
                                  QStringLiteral("TxtGuardianTele"),
                                  QStringLiteral("TxtGuardianAddress"),
                                  QStringLiteral("cmbGuardianCity"),
                                  QStringLiteral("CmbGuardianState"),
                                  QStringLiteral("TxtGuardianPin"),
                                  QStringLiteral("CmbMedical"),
                                  QStringLiteral("CmbInsuranceCompany"),
                                  QStringLiteral("TxtCardName"),
                                  QStringLiteral("TxtPolicyNo"),
                                  QStringLiteral("TxtInsuranceContact"),
                                  QStringLiteral("CmdPhoto")};
    // The walk starts from the from-date picker, just before the name field.
    child<QDateEdit>(&s, "DtpFromDate")->setFocus();
    QCOMPARE(focused(), QStringLiteral("DtpFromDate"));
    QStringList walked;
    for (int i = 0; i < expected.size(); ++i) {
        // Each Enter goes to whatever holds the focus. A field that kept the focus would show up
        // twice in walked, and the list compare would fail.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        walked << focused();
    }
    // 48 presses end on the photo button. CmbSex and CmballotedRoom are skipped between the
    // primary mobile and the permanent address.
    QCOMPARE(walked, expected);
    // The chain has crossed pages 0 and 1 and ends on page 2.
    QCOMPARE(child<QTabWidget>(&s, "BaciDataTab")->currentIndex(), 2);
}

// Checks that totals, attachment previews and pending attachments never carry over from one form
// to the next.
void TestAdmissionScreen::freshFormAfterSaveAndRetrieval() {
    Fixture f;
    AdmissionScreen s(f.ctx);
    showActive(s);
    fillRequired(s, QStringLiteral("00012"), QStringLiteral("101 B"));
    child<QComboBox>(&s, "CmbRef")->setEditText(QStringLiteral("Notice board"));
    s.save();
    fillRequired(s, QStringLiteral("00013"), QStringLiteral("101 C"));
    child<QComboBox>(&s, "CmbRef")->setEditText(QStringLiteral("Notice board"));
    auto* booked = child<QComboBox>(&s, "CmbBookedBy");
    booked->setFocus();
    // Moving the focus from booked-by to the reference field is what updates the booked-by total.
    // At this point, only the first saved form carries the same value.
    child<QComboBox>(&s, "CmbRef")->setFocus(); // leaving the field counts
    QCOMPARE(child<QLabel>(&s, "Label62")->text(), QStringLiteral("Total: 1"));
    child<QLineEdit>(&s, "TxtRefMobile")->setFocus();
    // Leaving the reference field updates its own total in the same way.
    QCOMPARE(child<QLabel>(&s, "Label65")->text(), QStringLiteral("Total: 1"));
    f.dialogs.files = {f.picture("id.png", Qt::red)};
    QTest::mouseClick(child<QPushButton>(&s, "CmdID1"), Qt::LeftButton);
    QVERIFY(!child<QLabel>(&s, "PGID1")->pixmap().isNull());
    s.save();
    // The fresh form shows nothing of the saved one.
    QCOMPARE(child<QLabel>(&s, "Label62")->text(), QStringLiteral("Total: 0"));
    QCOMPARE(child<QLabel>(&s, "Label65")->text(), QStringLiteral("Total: 0"));
    QVERIFY(child<QLabel>(&s, "PGID1")->pixmap().isNull());

    // A slot of a retrieved form with no stored document shows no earlier picture.
    f.dialogs.files = {f.picture("id.png", Qt::blue)};
    QTest::mouseClick(child<QPushButton>(&s, "CmdID2"), Qt::LeftButton);
    QVERIFY(!child<QLabel>(&s, "PGID2")->pixmap().isNull());
    retrieveForm(s, QStringLiteral("00013"));
    QVERIFY(s.updateMode());
    // Form 00013 was stored with an ID1 picture, so that slot shows it. ID2 and the photo have
    // nothing stored and show nothing.
    QVERIFY(!child<QLabel>(&s, "PGID1")->pixmap().isNull());
    QVERIFY(child<QLabel>(&s, "PGID2")->pixmap().isNull());
    QVERIFY(child<QLabel>(&s, "PGPhoto")->pixmap().isNull());
    QCOMPARE(child<QLabel>(&s, "Label59")->text(), QStringLiteral("Yuppppyyyy"));
    // The blue picture attached before F5 is not stored with the retrieved form.
    s.save();
    // Saving the retrieved form leaves the stored slot at index 2 empty; the picture attached
    // before F5 was discarded.
    QCOMPARE(admission::retrieve(*f.ctx.house(), QStringLiteral("00013"))->documents[2], QString());
}

void TestAdmissionScreen::refusedOrLeftFormsKeepStoredDocuments() {
    Fixture f;
    {
        AdmissionScreen s(f.ctx);
        fillRequired(s, QStringLiteral("00012"), QStringLiteral("101 A"));
        f.dialogs.files = {f.picture("id.png", Qt::green)};
        QTest::mouseClick(child<QPushButton>(&s, "CmdID1"), Qt::LeftButton);
        s.save();
    }
    // The stored proof's bytes are kept to prove that later screens never overwrite it.
    QFile stored(f.documentPath(QStringLiteral("00012ID1.png")));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray before = stored.readAll();
    stored.close();
    // Returns an empty array if the file is gone, so a deleted proof also fails the compare.
    auto storedNow = [&] {
        QFile file(f.documentPath(QStringLiteral("00012ID1.png")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // Another tenant typed under the same number: the save is refused and the first tenant's proof stays.
    {
        AdmissionScreen s(f.ctx);
        // Same form number, different bed. The save is refused as a taken form, and the yellow
        // proof must not replace the stored one.
        fillRequired(s, QStringLiteral("00012"), QStringLiteral("101 B"));
        f.dialogs.files = {f.picture("other.png", Qt::yellow)};
        QTest::mouseClick(child<QPushButton>(&s, "CmdID1"), Qt::LeftButton);
        s.save();
        QCOMPARE(f.dialogs.messages.last().text, kFormTaken);
        QCOMPARE(storedNow(), before);
    }
    // The stored form retrieved, a new proof attached, and Home pressed.
    {
        AdmissionScreen s(f.ctx);
        QSignalSpy home(&s, &AdmissionScreen::homeRequested);
        showActive(s);
        retrieveForm(s, QStringLiteral("00012"));
        QVERIFY(s.updateMode());
        f.dialogs.files = {f.picture("other.png", Qt::yellow)};
        QTest::mouseClick(child<QPushButton>(&s, "CmdID1"), Qt::LeftButton);
        // Home emits homeRequested and leaves with the new proof still pending; nothing is
        // written.
        QTest::mouseClick(child<QPushButton>(&s, "CmdExit"), Qt::LeftButton);
        QCOMPARE(home.count(), 1);
        QCOMPARE(storedNow(), before);
    }
    QCOMPARE(storedNow(), before);
    // Listing hidden and dot-files as well checks that Documents holds only the one proof and no
    // other file.
    QCOMPARE(QDir(f.home.dir.filePath(QStringLiteral("Documents")))
                 .entryList({QStringLiteral("*.png"), QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("00012ID1.png")});
}

void TestAdmissionScreen::aChangedDocumentKeyIsRefused() {
    Fixture f;
    {
        AdmissionScreen s(f.ctx);
        fillRequired(s, QStringLiteral("00012"), QStringLiteral("101 A"));
        f.dialogs.files = {f.picture("me.png", Qt::green)};
        QTest::mouseClick(child<QPushButton>(&s, "CmdPhoto"), Qt::LeftButton);
        s.save();
    }
    // The document key is changed after the photo was stored under the old key.
    f.ctx.config.documentKey = QStringLiteral("123456789");
    AdmissionScreen s(f.ctx);
    showActive(s);
    // The form still loads in update mode; only its documents cannot be read.
    retrieveForm(s, QStringLiteral("00012"));
    QVERIFY(s.updateMode());
    QVERIFY(child<QLabel>(&s, "PGPhoto")->pixmap().isNull()); // garbage is never shown
    // Reading with the wrong key raises a critical message that names the DocumentKey setting.
    QVERIFY(f.dialogs.messages.last().text.contains(QLatin1String("(DocumentKey) is not the key")));
    QCOMPARE(f.dialogs.messages.last().icon, Dialogs::Icon::Critical);
    f.dialogs.files = {f.picture("me.png", Qt::red)};
    // Attaching a new document under the changed key also fails, and no preview appears.
    QTest::mouseClick(child<QPushButton>(&s, "CmdID1"), Qt::LeftButton);
    QVERIFY(f.dialogs.messages.last().text.startsWith(
        QLatin1String("The document could not be attached: The document key")));
    QVERIFY(child<QLabel>(&s, "PGID1")->pixmap().isNull());
}

// Sets German as the default locale for the length of the test and restores the previous one
// afterwards.
void TestAdmissionScreen::datesInEnglishWhateverTheLocale() {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        Fixture f;
        AdmissionScreen s(f.ctx);
        // All three date pickers still show a day, English month abbreviation and year, separated
        // by hyphens.
        QCOMPARE(child<QDateEdit>(&s, "DtpFromDate")->text(), QStringLiteral("13-Dec-2026"));
        QCOMPARE(child<QDateEdit>(&s, "DTPJoiningDATE")->text(), QStringLiteral("13-Dec-2026"));
        // The birth date shown is the default one, 6600 days before the from-date.
        QCOMPARE(child<QDateEdit>(&s, "DtpDOB")->text(), QStringLiteral("17-Nov-2008"));
    }
    QLocale::setDefault(before);
}

// Opens the admission screen inside the main window over the demo house and saves a picture of
// each page.
void TestAdmissionScreen::renderThePages() {
    Fixture f(false);
    // The demo house is filled using the fixture clock's day.
    QVERIFY(fillDemoHouse(*f.ctx.house(), f.clock.today()));
    // The house is closed before the main window is built and loaded.
    f.ctx.closeHouse();
    MainWindow w(f.ctx);
    QVERIFY(w.load());
    w.resize(1366, 768);
    w.show();
    w.open(ScreenId::Admission);
    // Opening a screen may finish through the event loop, so the object name is polled.
    QTRY_VERIFY(w.currentScreen() && w.currentScreen()->objectName() == QLatin1String("FrmNewParty"));
    auto* s = qobject_cast<AdmissionScreen*>(w.currentScreen());
    auto* form = child<QComboBox>(s, "CmbFormNo");
    form->setFocus();
    QTest::keyClick(form, Qt::Key_F2);
    form->setEditText(QStringLiteral("00105"));
    // Form 00105 is retrieved so the pages show a full stored form.
    QTest::keyClick(form, Qt::Key_F5);
    QVERIFY(s->updateMode());
    auto* pages = child<QTabWidget>(s, "BaciDataTab");
    for (int i = 0; i < 3; ++i) {
        pages->setCurrentIndex(i);
        // A short wait lets the newly chosen page paint before the window is grabbed.
        QTest::qWait(20);
        QVERIFY(w.grab().save(shotPath(QStringLiteral("admission-page%1").arg(i))));
        // At 1366 by 768, the whole screen must lie within the window's rectangle on every page.
        QVERIFY(w.rect().contains(QRect(s->mapTo(&w, QPoint(0, 0)), s->size())));
    }
}

// Creates the QApplication the widgets need and runs every test slot. The moc include is required
// because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestAdmissionScreen)
#include "tst_admission_screen.moc"
