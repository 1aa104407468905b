#include "safety/ContainerFile.h"
#include "safety/Huffman.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace dorudi;
using he3::Bytes;

namespace {

Bytes bytesOf(const QByteArray& a) { return Bytes(a.begin(), a.end()); }
QByteArray hex(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()))
        .toHex(' ')
        .toUpper();
}

// A bit-at-a-time writer of the compressed form, as plain as the format reads:
// the oracle for the table-driven paths.
Bytes reference(const Bytes& in) {
    he3::detail::Counts counts{};
    for (auto b : in)
        ++counts[b];
    const auto codes = he3::detail::buildCodes(counts);
    Bytes out = {72, 69, 51, 13, 0, 0, 0, 0, 0, 0, 0};
    std::uint8_t sum = 0;
    for (auto b : in)
        sum ^= b;
    out[4] = sum;
    const auto n = static_cast<std::uint32_t>(in.size());
    for (int i = 0; i < 4; ++i)
        out[5 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    int symbols = 0;
    for (int v = 0; v < 256; ++v)
        if (counts[static_cast<std::size_t>(v)]) {
            ++symbols;
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(codes[static_cast<std::size_t>(v)].length);
        }
    out[9] = static_cast<std::uint8_t>(symbols & 0xff);
    out[10] = static_cast<std::uint8_t>(symbols >> 8);
    auto writeBits = [&](auto&& each) {
        int bit = 0;
        std::uint8_t cur = 0;
        each([&](bool b) {
            if (b)
                cur |= static_cast<std::uint8_t>(1u << bit);
            if (++bit == 8) {
                out.push_back(cur);
                cur = 0;
                bit = 0;
            }
        });
        if (bit)
            out.push_back(cur);
    };
    writeBits([&](auto put) {
        for (int v = 0; v < 256; ++v)
            if (counts[static_cast<std::size_t>(v)])
                for (int i = 0; i < codes[static_cast<std::size_t>(v)].length; ++i)
                    put(codes[static_cast<std::size_t>(v)].bit(i));
    });
    writeBits([&](auto put) {
        for (auto b : in)
            for (int i = 0; i < codes[b].length; ++i)
                put(codes[b].bit(i));
    });
    return out;
}

Bytes fibonacciData(int symbols) {
    // Counts 1, 1, 2, 3, 5, ... give the deepest possible tree.
    Bytes out;
    std::uint64_t a = 1, b = 1;
    for (int s = 0; s < symbols; ++s) {
        out.insert(out.end(), a, static_cast<std::uint8_t>(s));
        const std::uint64_t next = a + b;
        a = b;
        b = next;
    }
    return out;
}

Bytes randomBytes(std::size_t n, quint32 seed) {
    Bytes out(n);
    QRandomGenerator gen(seed);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(gen.generate());
    return out;
}

Bytes textLike(std::size_t n) {
    Bytes out;
    out.reserve(n);
    QRandomGenerator gen(7);
    const char* words[] = {"Rent ", "2026-03-15 ", "Advance ", "101 A ", "Yes ", "No ", "Active ", "4500 "};
    while (out.size() < n) {
        const char* w = words[gen.bounded(8)];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(n);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Bytes)

class TestHuffman : public QObject {
    Q_OBJECT
private slots:
    void knownContainers_data();
    void knownContainers();
    void roundTrip_data();
    void roundTrip();
    void fastPathsMatchThePlainWriter_data();
    void fastPathsMatchThePlainWriter();
    void deepCodesBeyondSixtyFourBits();
    void equalWeightsKeepTheLowerIndex();
    void decodeErrors_data();
    void decodeErrors();
    void progressFollowsThePassFormulas_data();
    void progressFollowsThePassFormulas();
    void fileWrappersLeaveDestinationOnFailure();
};

void TestHuffman::knownContainers_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("container");
    QTest::newRow("abc") << QByteArray("abc")
                         << QByteArray("48 45 33 0D 60 03 00 00 00 03 00 61 02 62 02 63 01 0D 0D");
    QTest::newRow("aab") << QByteArray("aab")
                         << QByteArray("48 45 33 0D 62 03 00 00 00 02 00 61 01 62 01 02 04");
    QTest::newRow("abracadabra") << QByteArray("abracadabra")
                                 << QByteArray(
                                        "48 45 33 0D 66 0B 00 00 00 05 00 61 01 62 03 63 03 64 03 72 03 BA "
                                        "07 1A 73 0D");
    QTest::newRow("aaa stored") << QByteArray("aaa") << QByteArray("48 45 30 0D 61 61 61");
    QTest::newRow("empty") << QByteArray() << QByteArray("48 45 30 0D");
}

void TestHuffman::knownContainers() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, container);
    const auto encoded = he3::encode(bytesOf(input));
    QVERIFY(encoded.ok);
    QCOMPARE(hex(encoded.data), container);
    const auto decoded = he3::decode(encoded.data);
    QVERIFY(decoded.ok);
    QCOMPARE(decoded.data, bytesOf(input));
}

void TestHuffman::roundTrip_data() {
    QTest::addColumn<Bytes>("input");
    QTest::newRow("0 bytes") << Bytes{};
    QTest::newRow("1 byte") << Bytes{42};
    QTest::newRow("2 bytes") << Bytes{1, 2};
    QTest::newRow("1000 bytes") << textLike(1000);
    QTest::newRow("10^6 text") << textLike(1000000);
    QTest::newRow("10^6 random") << randomBytes(1000000, 3);
    Bytes all;
    for (int r = 0; r < 3; ++r)
        for (int v = 0; v < 256; ++v)
            all.push_back(static_cast<std::uint8_t>(v));
    QTest::newRow("all 256 values") << all;
    QTest::newRow("codes longer than 32 bits") << fibonacciData(36);
}

void TestHuffman::roundTrip() {
    QFETCH(Bytes, input);
    const auto encoded = he3::encode(input);
    QVERIFY(encoded.ok);
    const auto decoded = he3::decode(encoded.data);
    QVERIFY2(decoded.ok, decoded.error.description.c_str());
    QVERIFY(decoded.data == input);
}

void TestHuffman::fastPathsMatchThePlainWriter_data() {
    QTest::addColumn<Bytes>("input");
    QTest::newRow("8-bit substitution") << randomBytes(300000, 11);
    QTest::newRow("short codes") << textLike(300000);
    QTest::newRow("codes over 32 bits") << fibonacciData(36);
}

void TestHuffman::fastPathsMatchThePlainWriter() {
    QFETCH(Bytes, input);
    he3::detail::Counts counts{};
    for (auto b : input)
        ++counts[b];
    int longest = 0;
    for (const auto& c : he3::detail::buildCodes(counts))
        longest = std::max<int>(longest, c.length);
    if (std::strcmp(QTest::currentDataTag(), "codes over 32 bits") == 0)
        QVERIFY(longest > 32);
    const auto encoded = he3::encode(input);
    QVERIFY(encoded.ok);
    QVERIFY(encoded.data == reference(input));
}

void TestHuffman::deepCodesBeyondSixtyFourBits() {
    // A hand-made prefix code 0, 10, 110, ... reaching 99 bits; real data can
    // never grow a tree that deep, but a container may still carry one.
    he3::detail::Counts counts{};
    he3::detail::CodeTable codes{};
    const int symbols = 100;
    for (int s = 0; s < symbols; ++s) {
        auto& c = codes[static_cast<std::size_t>(s)];
        c.length = static_cast<std::uint8_t>(s == symbols - 1 ? s : s + 1);
        for (int i = 0; i < s; ++i)
            c.setBit(i);
    }
    Bytes input;
    for (int r = 0; r < 50; ++r)
        for (int s = symbols - 1; s >= 0; s -= 1 + r % 3)
            input.push_back(static_cast<std::uint8_t>(s));
    for (auto b : input)
        ++counts[b];
    const Bytes container = he3::detail::writeCompressed(input, counts, codes);
    const auto decoded = he3::decode(container);
    QVERIFY2(decoded.ok, decoded.error.description.c_str());
    QVERIFY(decoded.data == input);
}

void TestHuffman::equalWeightsKeepTheLowerIndex() {
    // Four equal weights: a and b join first, then c and d, then (a b) left of (c d).
    he3::detail::Counts counts{};
    for (char c : {'a', 'b', 'c', 'd'})
        counts[static_cast<std::uint8_t>(c)] = 3;
    const auto codes = he3::detail::buildCodes(counts);
    auto bits = [&](char ch) {
        QString s;
        const auto& c = codes[static_cast<std::uint8_t>(ch)];
        for (int i = 0; i < c.length; ++i)
            s += c.bit(i) ? u'1' : u'0';
        return s;
    };
    QCOMPARE(bits('a'), QStringLiteral("00"));
    QCOMPARE(bits('b'), QStringLiteral("01"));
    QCOMPARE(bits('c'), QStringLiteral("10"));
    QCOMPARE(bits('d'), QStringLiteral("11"));
}

void TestHuffman::decodeErrors_data() {
    QTest::addColumn<QByteArray>("container"); // hex
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("description"); // a part of it
    const QString decode = QStringLiteral("clsHuffman.Decode()");
    QTest::newRow("neither HE0 nor HE3") << QByteArray("48 45 34 0D 00") << "HuffmanDecode()"
                                         << "The data either was not compressed with HE3 or is corrupt "
                                            "(identification string not found)";
    QTest::newRow("too short to say") << QByteArray("48 45") << "HuffmanDecode()"
                                      << "identification";
    QTest::newRow("checksum flipped")
        << QByteArray("48 45 33 0D 67 0B 00 00 00 05 00 61 01 62 03 63 03 64 03 72 03 "
                      "BA 07 1A 73 0D")
        << decode << "The data might be corrupted (checksum did not match expected value)";
    QTest::newRow("data cut short")
        << QByteArray("48 45 33 0D 66 0B 00 00 00 05 00 61 01 62 03 63 03 64 03 72 03 BA "
                      "07 1A 73")
        << decode << "cut short";
    QTest::newRow("header cut short") << QByteArray("48 45 33 0D 66 0B 00") << decode << "cut short";
    QTest::newRow("pairs cut short") << QByteArray("48 45 33 0D 66 0B 00 00 00 05 00 61 01 62") << decode
                                     << "cut short";
    QTest::newRow("N is 0") << QByteArray("48 45 33 0D 00 01 00 00 00 00 00") << decode << "out of range";
    QTest::newRow("N is 300") << QByteArray("48 45 33 0D 00 01 00 00 00 2C 01") << decode << "out of range";
    QTest::newRow("negative length") << QByteArray("48 45 33 0D 00 FF FF FF FF 02 00 61 01 62 01 02 04")
                                     << decode << "out of range";
    QTest::newRow("length near 2^31")
        << QByteArray("48 45 33 0D 00 F0 FF FF 7F 02 00 61 01 62 01 02 04") << decode << "cut short";
    // codes 0 and 01: the first is a prefix of the second
    QTest::newRow("not a prefix code")
        << QByteArray("48 45 33 0D 00 02 00 00 00 02 00 61 01 62 02 04 00") << decode << "prefix";
    QTest::newRow("zero code length")
        << QByteArray("48 45 33 0D 00 02 00 00 00 02 00 61 00 62 01 00 00") << decode << "length is 0";
    QTest::newRow("a value twice") << QByteArray("48 45 33 0D 00 02 00 00 00 02 00 61 01 61 01 02 00")
                                   << decode << "two codes";
    // codes 0 (a) and 10 (b); data bits 1,1 lead nowhere
    QTest::newRow("code outside the tree")
        << QByteArray("48 45 33 0D 00 04 00 00 00 02 00 61 01 62 02 02 FF") << decode << "outside the tree";
}

void TestHuffman::decodeErrors() {
    QFETCH(QByteArray, container);
    QFETCH(QString, source);
    QFETCH(QString, description);
    const auto result = he3::decode(bytesOf(QByteArray::fromHex(container)));
    QVERIFY(!result.ok);
    QCOMPARE(result.error.number, -2147221504);
    QCOMPARE(QString::fromStdString(result.error.source), source);
    QVERIFY2(QString::fromStdString(result.error.description).contains(description),
             result.error.description.c_str());
}

void TestHuffman::progressFollowsThePassFormulas_data() {
    QTest::addColumn<Bytes>("input");
    QTest::addColumn<bool>("decoding");
    QTest::addColumn<QList<int>>("expected");
    // Worked by hand. Encoding: counting at every 1000th index, i/n*7; checksum at
    // every 10000th, i/n*5+7; coding at every 10000th, i/n*88+12; then 100. Halves go
    // to the even number; a value equal to the last one raised is not raised again.
    QTest::newRow("20000 bytes of text, encoded")
        << textLike(20000) << false << QList<int>{1, 2, 3, 4, 5, 6, 7, 10, 12, 56, 100};
    // 80000 a and 80000 b: one-bit codes, a container of 11 + 4 + 1 + 20000 = 20016 bytes.
    Bytes ab(160000);
    for (std::size_t i = 0; i < ab.size(); ++i)
        ab[i] = i % 2 ? 'b' : 'a';
    QTest::newRow("160000 bytes of a and b, encoded")
        << ab << false << QList<int>{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 18, 23,
                                     28, 34, 40, 45, 50, 56, 62, 67, 72, 78, 84, 89, 94, 100};
    // Decoding: reading at every 10000th container position (from 1), p/20016*89;
    // the checksum at every 10000th output index, i/160000*11+89; then 100.
    QTest::newRow("the same, decoded")
        << ab << true << QList<int>{44, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100};
}

void TestHuffman::progressFollowsThePassFormulas() {
    QFETCH(Bytes, input);
    QFETCH(bool, decoding);
    QFETCH(QList<int>, expected);
    QList<int> seen;
    const auto record = [&](int p) { seen << p; };
    const auto encoded = he3::encode(input, decoding ? he3::Progress() : record);
    QVERIFY(encoded.ok);
    if (decoding) {
        QCOMPARE(encoded.data.size(), std::size_t{20016});
        const auto decoded = he3::decode(encoded.data, record);
        QVERIFY(decoded.ok);
        QVERIFY(decoded.data == input);
    }
    QCOMPARE(seen, expected);
}

void TestHuffman::fileWrappersLeaveDestinationOnFailure() {
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("data.bin"));
    const QString packed = dir.filePath(QStringLiteral("tvn.tvn"));
    const QString back = dir.filePath(QStringLiteral("back.bin"));
    {
        QFile f(src);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("abracadabra, abracadabra");
    }
    QVERIFY(!he3::encodeFile(src, packed));
    QVERIFY(!he3::decodeFile(packed, back));
    QFile b(back);
    QVERIFY(b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), QByteArray("abracadabra, abracadabra"));
    b.close();

    const auto missing = he3::encodeFile(dir.filePath(QStringLiteral("none")), packed);
    QVERIFY(missing);
    QCOMPARE(missing->source, QStringLiteral("clsHuffman.EncodeFile()"));
    QCOMPARE(missing->description, QStringLiteral("Source file does not exist"));
    QCOMPARE(he3::decodeFile(dir.filePath(QStringLiteral("none")), back)->source,
             QStringLiteral("clsHuffman.DecodeFile()"));

    // A corrupt container leaves an existing destination as it was.
    const auto corrupt = he3::decodeFile(src, back);
    QVERIFY(corrupt);
    QVERIFY(b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), QByteArray("abracadabra, abracadabra"));
}

QTEST_GUILESS_MAIN(TestHuffman)
#include "tst_huffman.moc"
