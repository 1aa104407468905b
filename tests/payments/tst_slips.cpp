/*
 * Checks the slip makers end to end: how slip file names are built, how rupee amounts and dates
 * are shown, and how receipt, application and settlement slips are rendered into PDFs under the
 * home's Documents folder. It also checks that a house's own HTML template replaces the built-in
 * layout, what the error messages say, and how SlipViewer shows a slip over a screen. Each test
 * builds a fresh House, which stores its rows in a table and in its Temp copy before any render
 * call reads them. Rendered files are checked through their extracted text and through the
 * external pdfinfo, pdftoppm and pdfimages programs, which must be on the path. Progress callbacks
 * collect the reported percentages, so the exact sequence of stages can be compared.
 */
#include "core/HouseSettings.h"
#include "payments/slips/Slips.h"
#include "payments/ui/SlipViewer.h"
#include "support/PdfText.h"
#include "support/SampleRooms.h"
#include "support/TempHome.h"
#include "support/UiFixture.h"
#include "tenants/Admission.h"

#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

using namespace dorudi;

namespace {

// A fixed day, so settings saves and settlement file names never depend on the clock; settlement
// names show it as 05-Mar-2024.
const QDate kToday(2024, 3, 5);

// A house with its settings, logo and two rooms; receipts and settlements are put
// into their copy tables the way their screens store them.
struct House {
    // Members are built in declaration order, so home must come before db, whose initializer opens
    // the database inside it.
    TempHome home;
    std::unique_ptr<Database> db = home.open();
    // Left empty until the constructor has saved the settings, then reloaded from the database so
    // tests print what was actually stored.
    SettingsCache settings;

    // Order matters: the rooms and the logo file exist before the settings that name them are
    // saved, and the cache is loaded last.
    House() {
        addSampleRooms(*db);
        QImage logo(160, 160, QImage::Format_ARGB32);
        logo.fill(Qt::transparent);
        {
            // The painter lives in its own scope so it has finished with the image before the
            // image is saved.
            QPainter p(&logo);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(0x1f, 0x3a, 0x5f));
            p.setPen(Qt::NoPen);
            p.drawEllipse(4, 4, 152, 152);
            p.setPen(Qt::white);
            QFont f(QStringLiteral("DejaVu Sans"), 54, QFont::Bold);
            p.setFont(f);
            p.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("SR"));
        }
        // The file name must match pgLogoName set below, or the slips would have no logo to draw.
        logo.save(QDir(home.home()).filePath(QStringLiteral("logo.png")));
        HouseSettings s = HouseSettings::defaults();
        s.pgName = QStringLiteral("Sunrise Residency for Women");
        s.pgAddress = QStringLiteral("14, 2nd Cross, Koramangala 4th Block");
        s.pgCity = QStringLiteral("Bengaluru");
        s.pgTel = QStringLiteral("080 4123 5678");
        s.pgMobile = QStringLiteral("9845098450");
        s.pgUsername = QStringLiteral("stay@sunrise.example"); // the settings keep the e-mail as the account
        s.pgLogoName = QStringLiteral("logo.png");
        // A failed save aborts the whole run, since no test can go on without a settings row.
        if (!settings::save(*db, s, settings::SmsSwitch::No, kToday))
            qFatal("settings not saved");
        settings = SettingsCache::load(*db);
    }

    // SerialNumber is the digits after the three-character prefix: "RR 12" gives 12 and "RR 0044"
    // gives 44. The same row goes into Reciepts and TempReciepts; the bound values fill ?1 to ?6
    // in list order.
    void addReceipt(const QString& serialNo, const QString& amount,
                    const QString& type = QStringLiteral("Rent"), const QString& words = QString()) {
        const int number = serialNo.mid(3).toInt();
        for (const char* table : {"Reciepts", "TempReciepts"})
            if (!db->run(QStringLiteral(
                             "INSERT INTO %1 (Type, SerialNumber, SerialNo, RoomNo, RecievedFrom, MobileNo, "
                             "PaymentDate, FortheMonth, Amount, AmountinWords, Narration, Active) VALUES "
                             "(?1, ?2, ?3, '101 A', 'Asha D''Souza', '9845012345', ?4, 'Mar-2024', ?5, ?6, "
                             "'Paid by UPI', 'Yes')")
                             .arg(QString::fromLatin1(table)),
                         {type, number, serialNo, QDate(2024, 2, 28), amount, words}))
                qFatal("receipt not stored");
    }

    // Both tables get the same row, except that ChequeDate is stored with a two-digit year in
    // Settelements and a four-digit year in TempSettelements. finalPayout is bound once as ?5 but
    // fills both FinalPayout and ChequeAmount.
    void addSettlement(const QString& bedKey, const QString& finalPayout) {
        for (const auto& [table, chequeDate] :
             {std::pair{"Settelements", "05-Mar-24"}, std::pair{"TempSettelements", "05-Mar-2024"}})
            if (!db->run(QStringLiteral(
                             "INSERT INTO %1 (StudentName, Mobile, Email, RoomNo, JoingDate, Intimatedon, "
                             "LeavingOn, SecurityDeposite, TotalRent, AmountPaid, Deduction, Deduction1, "
                             "FinalPayout, ChequeNo, BankName, ChequeDate, ChequeAmount) VALUES ('Asha "
                             "D''Souza', '9845012345', 'asha@example.com', ?1, ?2, ?3, ?4, '9000', '43500', "
                             "'49500', '1000', '0', ?5, '004512', 'STATE BANK OF INDIA', ?6, ?5)")
                             .arg(QString::fromLatin1(table)),
                         {bedKey, QDate(2023, 6, 1), QDate(2024, 2, 1), QDate(2024, 3, 2), finalPayout,
                          QString::fromLatin1(chequeDate)}))
                qFatal("settlement not stored");
    }

    // The scalar result is dereferenced without a check; this is used to prove that a failed
    // render leaves the stored rows in place.
    int count(const char* table) {
        return db->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(table)))->toInt();
    }
    // Joins a path relative to the temporary home, giving the file locations the tests expect.
    QString path(const char* relative) const {
        return QDir(home.home()).filePath(QString::fromLatin1(relative));
    }
};

// Fills every field the application slip prints, with bed 101 A, deposit 9000 and rent 4500
// joining on kToday; the first document is named after the form number.
TenantForm tenant(const QString& formNo, const QString& name) {
    TenantForm f;
    f.formNo = formNo;
    f.formDate = kToday;
    f.name = name;
    f.nationality = QStringLiteral("INDIAN");
    f.dob = QDate(2003, 6, 9);
    f.age = QStringLiteral("20");
    f.email = QStringLiteral("asha@example.com");
    f.mobile = QStringLiteral("9845012345");
    f.whatsapp = QStringLiteral("9845012345");
    f.sex = QStringLiteral("F");
    f.perAddress = QStringLiteral("House 7, Temple Street");
    f.city = QStringLiteral("MYSURU");
    f.state = QStringLiteral("KARNATAKA");
    f.pin = QStringLiteral("570001");
    f.bedKey = QStringLiteral("101 A");
    f.deposit = QStringLiteral("9000");
    f.rent = QStringLiteral("4500");
    f.joining = kToday;
    f.bookedBy = QStringLiteral("Desk");
    f.parentName = QStringLiteral("RAMESH RAO");
    f.relationship = QStringLiteral("FATHER");
    f.parentMobile = QStringLiteral("9900099000");
    f.guardian = QStringLiteral("LATA MENON");
    f.guardianMobile = QStringLiteral("9880098800");
    f.medical = QStringLiteral("Yes");
    f.insuranceName = QStringLiteral("STAR HEALTH");
    f.policyNo = QStringLiteral("P-123456");
    f.documents[0] = formNo + QStringLiteral("Photo.jpg");
    return f;
}

// Waits up to 30 seconds and returns only standard output, so a missing or failing pdfinfo yields
// an empty string and the checks on it fail.
QString pdfInfo(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A slip of one event fits on one A4 page. Its first page goes to the screenshots
// as a picture, for a person to look at.
void shoot(const QString& pdf, const QString& name) {
    // The pattern requires exactly "Pages:" followed by 1 and a newline, so a two-page slip fails
    // here before any picture is made.
    QVERIFY2(pdfInfo(pdf).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))),
             qPrintable(pdfInfo(pdf)));
    QVERIFY2(pdfInfo(pdf).contains(QRegularExpression(QStringLiteral("Page size:.*\\(A4\\)"))),
             qPrintable(pdfInfo(pdf)));
    // With -singlefile, pdftoppm appends ".png" to the output root itself, so the extension is
    // chopped off first: ".../slip_receipt.png" becomes ".../slip_receipt".
    const QString png = shotPath(name);
    QProcess p;
    // Renders only page 1 (-f 1 -l 1) at 90 dots per inch.
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("90"),
             QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
             QStringLiteral("1"), pdf, png.chopped(4)});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
}

// Ink on the screen below its first rows: the slip's letters.
int darkPixels(const QImage& shot, int fromY) {
    // Counts pixels whose grey level is below 100 out of 255, from row fromY to the bottom of the
    // image.
    int n = 0;
    for (int y = fromY; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            n += qGray(shot.pixel(x, y)) < 100;
    return n;
}

// Lists every file, hidden and system ones included, not only PDFs, so a leftover partial or
// temporary file would show in the comparisons.
QStringList pdfsIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// Each private slot runs as a test; each slot ending in _data supplies the rows for the slot of
// the same name.
class TestSlips : public QObject {
    Q_OBJECT
private slots:
    void fileNames_data();
    void fileNames();
    void amountsAndDates();
    void receiptSlip();
    void everyReceiptRowIsPrinted();
    void applicationSlip();
    void settlementSlipsOfOneDayKeepEachOther();
    void houseTemplateWins();
    void failuresSayWhatAndWhere_data();
    void failuresSayWhatAndWhere();
    void anotherEventsRowIsNeverPrinted();
    void viewerCoversTheScreen();
};

// receiptName joins the prefix and the number exactly as given, so "RR" with the serial "RR 12"
// gives "RRRR 12". Application and settlement names keep repeated blanks, and slashes and colons
// become underscores, which leaves ".." with no path separator.
void TestSlips::fileNames_data() {
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("expected");
    QTest::newRow("new rent receipt")
        << slips::receiptName(QStringLiteral("RR"), QStringLiteral("0012")) << QStringLiteral("RR0012");
    QTest::newRow("edited receipt") << slips::receiptName(QStringLiteral("RR"), QStringLiteral("RR 12"))
                                    << QStringLiteral("RRRR 12");
    QTest::newRow("advance receipt") << slips::receiptName(QStringLiteral("AR"), QStringLiteral("12345"))
                                     << QStringLiteral("AR12345");
    QTest::newRow("settlement") << slips::settlementName(QStringLiteral("101 A"), QDate(2024, 3, 5))
                                << QStringLiteral("101 A 05-Mar-2024");
    QTest::newRow("name with blanks")
        << slips::applicationName(QStringLiteral("00012"), QStringLiteral("Asha  Devi Rao"))
        << QStringLiteral("00012 Asha  Devi Rao");
    QTest::newRow("typed slash") << slips::applicationName(QStringLiteral("00013"),
                                                           QStringLiteral("A/B ../x"))
                                 << QStringLiteral("00013 A_B .._x");
    QTest::newRow("room with a colon") << slips::settlementName(QStringLiteral("G:1 A"), QDate(2024, 12, 31))
                                       << QStringLiteral("G_1 A 31-Dec-2024");
    // Three bytes a letter: the name stops where a file name would grow too long.
    QTest::newRow("very long name") << slips::applicationName(QStringLiteral("00014"),
                                                              QString(300, QChar(0x0905)))
                                    << QStringLiteral("00014 ") + QString(64, QChar(0x0905));
}

void TestSlips::fileNames() {
    QFETCH(QString, made);
    QFETCH(QString, expected);
    QCOMPARE(made, expected);
    // Every name must stay within 200 UTF-8 bytes; the long row comes to 6 + 64 × 3 = 198 bytes.
    QVERIFY(made.toUtf8().size() <= 200);
}

// Amounts use Indian grouping, with the last three digits and then pairs: 1234567.5 becomes
// 12,34,567.50. There are always two decimals, and a minus sign comes after "Rs. ". shownDate
// turns an ISO date into dd-MMM-yyyy, leaves an already shown date as it is, and keeps an empty
// string empty.
void TestSlips::amountsAndDates() {
    QCOMPARE(inRupees(Money::fromText(QStringLiteral("4500"))), QStringLiteral("Rs. 4,500.00"));
    QCOMPARE(inRupees(Money::fromText(QStringLiteral("1234567.5"))), QStringLiteral("Rs. 12,34,567.50"));
    QCOMPARE(inRupees(Money::fromText(QStringLiteral("999"))), QStringLiteral("Rs. 999.00"));
    QCOMPARE(inRupees(Money::fromText(QStringLiteral("100000"))), QStringLiteral("Rs. 1,00,000.00"));
    QCOMPARE(inRupees(Money::fromText(QStringLiteral("-2000"))), QStringLiteral("Rs. -2,000.00"));
    QCOMPARE(inRupees(Money::fromText(QStringLiteral("123456789"))), QStringLiteral("Rs. 12,34,56,789.00"));
    QCOMPARE(slips::shownDate(QStringLiteral("2024-03-05")), QStringLiteral("05-Mar-2024"));
    QCOMPARE(slips::shownDate(QStringLiteral("05-Mar-2024")), QStringLiteral("05-Mar-2024"));
    QCOMPARE(slips::shownDate(QString()), QString());
}

void TestSlips::receiptSlip() {
    House h;
    h.addReceipt(QStringLiteral("RR 12"), QStringLiteral("4500"), QStringLiteral("Rent"),
                 QStringLiteral("Rupees Four Thousand Five Hundred Only."));
    QList<int> progress;
    // The number "0012" is looked up as the stored serial "RR 12", and the file is named from the
    // prefix plus the number as typed.
    auto pdf = slips::renderReceiptSlip(*h.db, h.settings, h.home.home(), QStringLiteral("RR"),
                                        QStringLiteral("0012"), [&](int v) { progress << v; });
    QVERIFY2(pdf.ok(), qPrintable(pdf.error()));
    QCOMPARE(*pdf, h.path("Documents/Receipts/RR0012.pdf"));
    // The percentages must arrive in exactly this order, with no repeats.
    QCOMPARE(progress, (QList<int>{50, 55, 65}));
    // The mask covers group, other, owner read and owner write, so only owner read and write may
    // be set among those; owner execute is outside the mask and is not checked.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(*pdf) & (others | QFile::ReadOwner | QFile::WriteOwner),
             QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(pdfsIn(h.path("Documents/Receipts")), QStringList{QStringLiteral("RR0012.pdf")}); // no leftovers

    // Every listed piece of text must appear in the extracted text, including the house header,
    // the payer, the formatted amount, the words and the payment date shown as dd-MMM-yyyy.
    const QString text = pdfText(*pdf);
    for (const char* expected :
         {"Sunrise Residency for Women", "Asha D'Souza", "RR 12", "101 A", "Rs. 4,500.00",
          "Rupees Four Thousand Five Hundred Only.", "28-Feb-2024", "Mar-2024", "Paid by UPI", "Rent Receipt",
          "stay@sunrise.example", "080 4123 5678"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    QVERIFY(pdfInfo(*pdf).contains(QStringLiteral("KIVO")));
    shoot(*pdf, QStringLiteral("slip_receipt"));

    // After an edit the number box holds the serial: the name follows it.
    pdf = slips::renderReceiptSlip(*h.db, h.settings, h.home.home(), QStringLiteral("RR"),
                                   QStringLiteral("RR 12"));
    QVERIFY2(pdf.ok(), qPrintable(pdf.error()));
    QCOMPARE(*pdf, h.path("Documents/Receipts/RRRR 12.pdf"));

    // A serial stored in another form is found as it is stored.
    h.addReceipt(QStringLiteral("RR 0044"), QStringLiteral("100"));
    // A serial is not normalized: "RR 0044" is found as stored and names the file "RRRR 0044.pdf".
    pdf = slips::renderReceiptSlip(*h.db, h.settings, h.home.home(), QStringLiteral("RR"),
                                   QStringLiteral("RR 0044"));
    QVERIFY2(pdf.ok(), qPrintable(pdf.error()));
    QCOMPARE(*pdf, h.path("Documents/Receipts/RRRR 0044.pdf"));
}

// Asking for "0007" prints every row in the slip table, both AR 3 and RR 7, one page each. When
// AmountinWords is empty the words are made from the amount: 1234567 becomes "Twelve Lakh Thirty
// Four Thousand Five Hundred Sixty Seven".
void TestSlips::everyReceiptRowIsPrinted() {
    House h;
    // An edit leaves the earlier copy in the table; a row without words still gets them.
    h.addReceipt(QStringLiteral("AR 3"), QStringLiteral("9000"), QStringLiteral("Advance"));
    h.addReceipt(QStringLiteral("RR 7"), QStringLiteral("1234567"));
    // A house without its settings row prints the slip without a header.
    auto pdf = slips::renderReceiptSlip(*h.db, SettingsCache{}, h.home.home(), QStringLiteral("RR"),
                                        QStringLiteral("0007"));
    QVERIFY2(pdf.ok(), qPrintable(pdf.error()));
    const QString text = pdfText(*pdf);
    QVERIFY(text.contains(QStringLiteral("AR 3")));
    QVERIFY(text.contains(QStringLiteral("Advance Receipt")));
    QVERIFY(text.contains(QStringLiteral("Rupees Nine Thousand Only.")));
    QVERIFY(text.contains(QStringLiteral("RR 7")));
    QVERIFY(text.contains(QStringLiteral("Rs. 12,34,567.00")));
    QVERIFY(text.contains(
        QStringLiteral("Rupees Twelve Lakh Thirty Four Thousand Five Hundred Sixty Seven Only.")));
    QVERIFY(pdfInfo(*pdf).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))); // a page each
    QVERIFY(!text.contains(QStringLiteral("Sunrise")));
}

// The double blank in the name survives in the file name but is printed as a single blank. Sex "F"
// is printed as Female, and the birth date and money are shown in slip form.
void TestSlips::applicationSlip() {
    House h;
    const TenantForm f = tenant(QStringLiteral("00012"), QStringLiteral("Asha  Devi Rao"));
    QVERIFY(admission::save(*h.db, f, false, kToday));
    QList<int> progress;
    auto pdf = slips::renderApplicationSlip(*h.db, h.settings, h.home.home(), f.formNo,
                                            [&](int v) { progress << v; });
    QVERIFY2(pdf.ok(), qPrintable(pdf.error()));
    QCOMPARE(*pdf, h.path("Documents/Applications/00012 Asha  Devi Rao.pdf"));
    QCOMPARE(progress, (QList<int>{50, 55, 65}));
    const QString text = pdfText(*pdf);
    for (const char* expected : {"Asha Devi Rao", "00012", "101 A", "Rs. 4,500.00", "Rs. 9,000.00",
                                 "05-Mar-2024", "09-Jun-2003", "RAMESH RAO", "LATA MENON", "STAR HEALTH",
                                 "P-123456", "MYSURU", "Female", "Sunrise Residency for Women"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    shoot(*pdf, QStringLiteral("slip_application"));
}

void TestSlips::settlementSlipsOfOneDayKeepEachOther() {
    House h;
    h.addSettlement(QStringLiteral("101 A"), QStringLiteral("5000"));
    QList<int> progress;
    auto first = slips::renderSettlementSlip(*h.db, h.settings, h.home.home(), QStringLiteral("101 A"),
                                             kToday, [&](int v) { progress << v; });
    QVERIFY2(first.ok(), qPrintable(first.error()));
    QCOMPARE(*first, h.path("Documents/Settlements/101 A 05-Mar-2024.pdf"));
    // A settlement slip reports only two stages, 65 and 70.
    QCOMPARE(progress, (QList<int>{65, 70}));
    const QString text = pdfText(*first);
    for (const char* expected :
         {"Asha D'Souza", "101 A", "Rs. 5,000.00", "Rupees Five Thousand Only.", "Rs. 49,500.00",
          "Rs. 43,500.00", "01-Jun-2023", "02-Mar-2024", "004512", "STATE BANK OF INDIA", "05-Mar-2024"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    shoot(*first, QStringLiteral("slip_settlement"));

    // The bed is let again and settled the same day: the first slip stays as it was.
    QFile f(*first);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // Emptying the Temp table leaves only the new settlement for the renderer, while Settelements
    // keeps both rows.
    QVERIFY(h.db->run(QStringLiteral("DELETE FROM TempSettelements")));
    h.addSettlement(QStringLiteral("101 A"), QStringLiteral("-2000"));
    auto second =
        slips::renderSettlementSlip(*h.db, h.settings, h.home.home(), QStringLiteral("101 A"), kToday);
    QVERIFY2(second.ok(), qPrintable(second.error()));
    // A name already taken gets " (2)", and the next " (3)", even when nothing new was stored
    // between the calls.
    QCOMPARE(*second, h.path("Documents/Settlements/101 A 05-Mar-2024 (2).pdf"));
    auto third =
        slips::renderSettlementSlip(*h.db, h.settings, h.home.home(), QStringLiteral("101 A"), kToday);
    QCOMPARE(*third, h.path("Documents/Settlements/101 A 05-Mar-2024 (3).pdf"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    const QString owed = pdfText(*second);
    // A negative payout keeps its sign in the amount, but the words are made from the size alone.
    QVERIFY(owed.contains(QStringLiteral("Rs. -2,000.00")));
    QVERIFY(owed.contains(QStringLiteral("Rupees Two Thousand Only.")));
}

void TestSlips::houseTemplateWins() {
    House h;
    h.addReceipt(QStringLiteral("RR 12"), QStringLiteral("4500"));
    // Reciepts.html in the home folder replaces the built-in receipt layout. {{#rows}}...{{/rows}}
    // repeats for each row, {{SerialNo}} is a raw column, {{Amount_rs}} is the amount in rupee
    // form and {{house.name}} comes from the settings.
    QFile own(h.path("Reciepts.html"));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.write("<p>OUR OWN LAYOUT {{house.name}} {{#rows}}[{{SerialNo}} {{Amount_rs}}]{{/rows}}</p><img "
              "src=\"stamp.png\">");
    own.close();
    // A picture referenced by a relative src is resolved beside the template, so the stamp saved
    // in the home folder should be drawn.
    QImage stamp(40, 40, QImage::Format_RGB32);
    stamp.fill(Qt::red);
    QVERIFY(stamp.save(h.path("stamp.png")));
    auto pdf = slips::renderReceiptSlip(*h.db, h.settings, h.home.home(), QStringLiteral("RR"),
                                        QStringLiteral("0012"));
    QVERIFY2(pdf.ok(), qPrintable(pdf.error()));
    const QString text = pdfText(*pdf);
    QVERIFY2(text.contains(QStringLiteral("OUR OWN LAYOUT Sunrise Residency for Women [RR 12 Rs. 4,500.00]")),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Rent Receipt")));
    // The picture kept beside the template is on the page.
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), *pdf});
    QVERIFY(images.waitForFinished(30000));
    // Exactly one image in the PDF means the stamp is there and no built-in logo is drawn.
    QCOMPARE(QString::fromUtf8(images.readAllStandardOutput()).count(QStringLiteral(" image ")), 1);
}

// {own} and {folder} are replaced with the real paths in the test. The broken and blocked messages
// are only prefixes, because the code appends further detail after them.
void TestSlips::failuresSayWhatAndWhere_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing template")
        << QStringLiteral("missing")
        << QStringLiteral("The receipt slip was not made: the template {own} is missing.");
    QTest::newRow("broken template") << QStringLiteral("broken")
                                     << QStringLiteral(
                                            "The receipt slip was not made: the template {own} is broken: ");
    QTest::newRow("folder is a file")
        << QStringLiteral("no folder")
        << QStringLiteral("The receipt slip was not made: the folder {folder} cannot be made.");
    QTest::newRow("a folder under the slip's name")
        << QStringLiteral("blocked")
        << QStringLiteral("The receipt slip was not made: {folder}/RR0012.pdf cannot be written");
}

void TestSlips::failuresSayWhatAndWhere() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    House h;
    h.addReceipt(QStringLiteral("RR 12"), QStringLiteral("4500"));
    const QString own = h.path("Reciepts.html");
    const QString folder = h.path("Documents/Receipts");
    if (fault == QLatin1String("missing")) {
        // The house pointed the template at a file that has since gone.
        QVERIFY(QFile::link(h.path("gone.html"), own));
    } else if (fault == QLatin1String("broken")) {
        QFile f(own);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The {{#rows}} section is never closed, which the template parser must reject.
        f.write("<p>{{#rows}}{{SerialNo}}</p>");
    } else if (fault == QLatin1String("no folder")) {
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().mkpath(h.path("Documents")));
        // A plain file now sits where the Receipts folder belongs, so the folder cannot be
        // created.
        QFile f(folder);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else {
        // A directory named like the slip blocks the PDF from being written at its final path.
        QVERIFY(QDir(folder).mkdir(QStringLiteral("RR0012.pdf")));
    }
    auto pdf = slips::renderReceiptSlip(*h.db, h.settings, h.home.home(), QStringLiteral("RR"),
                                        QStringLiteral("0012"));
    QVERIFY(!pdf.ok());
    message.replace(QStringLiteral("{own}"), own).replace(QStringLiteral("{folder}"), folder);
    // Compared with startsWith, since the broken and blocked cases carry extra detail after the
    // prefix.
    QVERIFY2(pdf.error().startsWith(message), qPrintable(pdf.error()));
    // The stored receipt is never undone, and no half slip is left behind.
    QCOMPARE(h.count("Reciepts"), 1);
    QCOMPARE(h.count("TempReciepts"), 1);
    // In the "no folder" case the path is a file, so there is no folder whose contents could be
    // checked.
    if (QFileInfo(folder).isDir())
        QCOMPARE(pdfsIn(folder), QStringList());
}

// A stored RR 11 must not be printed in answer to a request for 0012. A settlement for a bed with
// no row and an application for an unknown form must fail too, and no file may appear in any of
// the three folders.
void TestSlips::anotherEventsRowIsNeverPrinted() {
    House h;
    h.addReceipt(QStringLiteral("RR 11"), QStringLiteral("4500"));
    auto receipt = slips::renderReceiptSlip(*h.db, h.settings, h.home.home(), QStringLiteral("RR"),
                                            QStringLiteral("0012"));
    QVERIFY(!receipt.ok());
    QCOMPARE(receipt.error(),
             QStringLiteral(
                 "The receipt slip was not made: receipt RR0012 is not in the slip table TempReciepts."));
    auto settlement =
        slips::renderSettlementSlip(*h.db, h.settings, h.home.home(), QStringLiteral("102 A"), kToday);
    QVERIFY(!settlement.ok());
    auto application =
        slips::renderApplicationSlip(*h.db, h.settings, h.home.home(), QStringLiteral("00099"));
    QVERIFY(!application.ok());
    QCOMPARE(pdfsIn(h.path("Documents/Receipts")) + pdfsIn(h.path("Documents/Settlements")) +
                 pdfsIn(h.path("Documents/Applications")),
             QStringList());
}

void TestSlips::viewerCoversTheScreen() {
    House h;
    h.addReceipt(QStringLiteral("RR 12"), QStringLiteral("4500"), QStringLiteral("Rent"),
                 QStringLiteral("Rupees Four Thousand Five Hundred Only."));
    auto pdf = slips::renderReceiptSlip(*h.db, h.settings, h.home.home(), QStringLiteral("RR"),
                                        QStringLiteral("0012"));
    QVERIFY(pdf.ok());

    // The screen's object name and size are set before the viewer is attached; the viewer starts
    // hidden until showSlip succeeds.
    QWidget screen;
    screen.setObjectName(QStringLiteral("FrmReciepts"));
    screen.resize(1366, 700);
    auto* viewer = new SlipViewer(&screen);
    screen.show();
    QVERIFY(!viewer->isVisible());
    QList<int> progress;
    QVERIFY(viewer->showSlip(*pdf, [&](int v) { progress << v; }));
    // The viewer reports its own stages, 75 to 100, after the render's 50 to 70.
    QCOMPARE(progress, (QList<int>{75, 85, 90, 95, 100}));
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->geometry(), screen.rect());
    // The child helper finds the PDF view by object name, and the view must hold the slip's single
    // page.
    QCOMPARE(child<QPdfView>(viewer, "CrvDeedFirst")->document()->pageCount(), 1);
    screen.resize(1000, 600);
    // The viewer follows the screen's size after a resize, not only when it is first shown.
    QCOMPARE(viewer->geometry(), screen.rect());
    // Restored to full size, so the picture taken below covers the whole screen.
    screen.resize(1366, 700);
    // The page is drawn off the screen's thread: wait until ink shows in the middle of it.
    QTRY_VERIFY_WITH_TIMEOUT(darkPixels(screen.grab().toImage(), 50) > 2000, 10000);
    QVERIFY(screen.grab().save(shotPath(QStringLiteral("slip_viewer"))));

    QSignalSpy closed(viewer, &SlipViewer::closeRequested);
    // A click on the PicFront child must emit closeRequested exactly once and hide the viewer.
    QTest::mouseClick(child<QWidget>(viewer, "PicFront"), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!viewer->isVisible());

    // A missing file gives a failed Status whose error names the file, and the viewer stays
    // hidden.
    const Status missing = viewer->showSlip(h.path("Documents/Receipts/none.pdf"));
    QVERIFY(!missing);
    QVERIFY(missing.error().contains(QStringLiteral("none.pdf")));
    QVERIFY(!viewer->isVisible());
}

// QTEST_MAIN creates a QApplication, which the widget test needs.
QTEST_MAIN(TestSlips)
#include "tst_slips.moc"
