/*
 * Checks the rupee amount-to-words functions against a fixed table. Each row passes an amount to
 * receiptCaption and compares the whole caption. It then checks that rstowords for the same amount
 * ends in exactly one space and has no doubled spaces anywhere. A separate case pins single
 * entries of the word table and of the 1-to-99 helper, including their blank and empty results.
 */
#include "payments/AmountInWords.h"

#include <QtTest>

using namespace dorudi;

class TestWords : public QObject {
    Q_OBJECT
private slots:
    void amounts_data();
    void amounts();
    void wordTable();
};

void TestWords::amounts_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("caption");
    const struct {
        double amount;
        const char* caption;
    } rows[] = {
        {0, "Rupees ZeroOnly."},
        {1, "Rupees One Only."},
        {2.5, "Rupees Two Only."},
        {3.5, "Rupees Four Only."},
        {21, "Rupees Twenty One Only."},
        {45, "Rupees Fourty Five Only."},
        {99.5, "Rupees Only."},
        {105, "Rupees One Hundred Five Only."},
        {199.6, "Rupees Two Hundred Only."},
        {1005, "Rupees One Thousand Five Only."},
        {5000.75, "Rupees Five Thousand One Only."},
        {12345, "Rupees Twelve Thousand Three Hundred Fourty Five Only."},
        {100500, "Rupees One Lakh Five Hundred Only."},
        {150000, "Rupees One Lakh Fifty Thousand Only."},
        {1234567, "Rupees Twelve Lakh Thirty Four Thousand Five Hundred Sixty Seven Only."},
        {12345678, "Rupees One Crore Twenty Three Lakh Fourty Five Thousand Six Hundred Seventy Eight Only."},
        {999999999,
         "Rupees Ninety Nine Crore Ninety Nine Lakh Ninety Nine Thousand Nine Hundred Ninety Nine Only."},
        {1000000000, "Rupees Only."},
        {0.5, "Rupees Only."},
        {-5, "Rupees Only."},
        {999.4, "Rupees Only."},
        {100, "Rupees One Hundred Only."},
        {10000000, "Rupees One Crore Only."},
        {4000, "Rupees Four Thousand Only."},
        {70, "Rupees Seventy Only."},
    };
    // Each row is named by its amount with two decimals, so a failing row reads as, say, 99.50.
    for (const auto& r : rows)
        QTest::newRow(qPrintable(QString::number(r.amount, 'f', 2)))
            << r.amount << QString::fromLatin1(r.caption);
}

void TestWords::amounts() {
    QFETCH(double, amount);
    QFETCH(QString, caption);
    QCOMPARE(words::receiptCaption(amount), caption);
    const QString w = words::rstowords(amount);
    // Empty results and a bare Zero carry no trailing space, so the spacing checks apply only to
    // other word lists.
    if (!w.isEmpty() && w != QLatin1String("Zero")) {
        QVERIFY(w.endsWith(QLatin1Char(' ')));
        QVERIFY(!w.endsWith(QLatin1String("  ")));
        QVERIFY(!w.contains(QLatin1String("  ")));
    }
}

void TestWords::wordTable() {
    // Index 0 maps to a single space and 21 has no entry, giving an empty QString, while n1_to_99
    // joins tens and units into one string ending in a space.
    QCOMPARE(words::get_word(0), QStringLiteral(" "));
    QCOMPARE(words::get_word(40), QStringLiteral("Fourty "));
    QCOMPARE(words::get_word(21), QString());
    QCOMPARE(words::n1_to_99(99), QStringLiteral("Ninety Nine "));
    QCOMPARE(words::n1_to_99(0), QStringLiteral(" "));
}

QTEST_GUILESS_MAIN(TestWords)
#include "tst_words.moc"
