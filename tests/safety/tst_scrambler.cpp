/*
 * Tests the file scrambler against plainScramble, a byte-at-a-time restatement of its rule: add
 * each key byte minus one to a data byte, wrap at 256, and start the key again at its first byte
 * in every file. processedLength decides how many leading bytes a file of a given size gets, which
 * blockRule pins down through its table. filesFollowTheByteRule checks that files scrambled in
 * place match plainScramble over exactly that length, keep their plain tail and come back
 * unchanged. Further cases cover the two-byte key arithmetic, a large sparse file, unscrambling
 * into memory, an empty key, a missing file and paths that are not ordinary files.
 */
#include "core/Files.h"
#include "safety/Scrambler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace dorudi;
using scrambler::Direction;

namespace {
const QString kKey = QStringLiteral("580246135");

// Fills n bytes from a generator seeded with seed, so each row always gets the same bytes and a
// failure can be replayed.
QByteArray randomBytes(qsizetype n, quint32 seed) {
    QByteArray out(n, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char& c : out)
        c = static_cast<char>(gen.generate());
    return out;
}
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}
QByteArray readFile(const QString& path) {
    QFile f(path);
    // Gives an empty array when the file cannot be opened, so a missing file shows up as a failed
    // comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// The byte rule, one byte at a time, with the key position restarting per file.
QByteArray plainScramble(QByteArray data, qsizetype processed, const QByteArray& key) {
    // Only the first processed bytes change; data is taken by value, so the caller's array stays
    // as it was.
    for (qsizetype i = 0; i < processed; ++i) {
        const int k = static_cast<unsigned char>(key[i % key.size()]);
        // Example: with key byte 'A' (65), data byte 0 becomes 64; with 'Z' (90), byte 255 becomes
        // 344, which the wrap below turns into 88.
        int out = static_cast<unsigned char>(data[i]) + k - 1;
        if (out >= 256)
            out -= 256;
        data[i] = static_cast<char>(out);
    }
    return data;
}
} // namespace

class TestScrambler : public QObject {
    Q_OBJECT
private slots:
    void blockRule_data();
    void blockRule();
    void filesFollowTheByteRule_data();
    void filesFollowTheByteRule();
    void twoCharacterKey();
    void keyRestartsForEveryFile();
    void hugeFileProcessesOnlyAHundredthOfItsBlocks();
    void unscrambleIntoMemoryWritesNothing();
    void emptyKeyIsRefused();
    void missingFileIsReported();
    void onlyOrdinaryFilesAreTaken_data();
    void onlyOrdinaryFilesAreTaken();
};

void TestScrambler::blockRule_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("processed");
    QTest::newRow("empty") << qint64(0) << qint64(0);
    QTest::newRow("one byte") << qint64(1) << qint64(1);
    QTest::newRow("10240 whole") << qint64(10240) << qint64(10240);
    QTest::newRow("10241 leaves the last byte") << qint64(10241) << qint64(10240);
    // Only whole blocks of 10240 bytes are taken and a partial last block is not: 25000 bytes give
    // two blocks, 20480 bytes.
    QTest::newRow("25000: two blocks") << qint64(25000) << qint64(20480);
    QTest::newRow("9999 blocks") << qint64(9999) * 10240 + 5 << qint64(9999) * 10240;
    // At 10000 blocks only a hundredth is taken: 102400000 bytes are 10000 blocks, of which 100
    // blocks, 1024000 bytes, change, while 9999 blocks still change whole.
    QTest::newRow("10000 blocks: 100") << qint64(102400000) << qint64(1024000);
    QTest::newRow("25000 blocks: 250") << qint64(256000000) << qint64(2560000);
}

void TestScrambler::blockRule() {
    QFETCH(qint64, size);
    QFETCH(qint64, processed);
    QCOMPARE(scrambler::processedLength(size), processed);
}

void TestScrambler::filesFollowTheByteRule_data() {
    QTest::addColumn<int>("size");
    for (int n : {0, 1, 9, 10240, 10241, 25000, 300000})
        QTest::newRow(qPrintable(QString::number(n))) << n;
}

void TestScrambler::filesFollowTheByteRule() {
    QFETCH(int, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("00012Photo.jpg"));
    // Seed size + 1 gives each row its own bytes and keeps the empty file's seed above zero.
    const QByteArray original = randomBytes(size, static_cast<quint32>(size) + 1);
    writeFile(path, original);

    QVERIFY(scrambler::processFile(Direction::Scramble, path, kKey));
    const QByteArray scrambled = readFile(path);
    QCOMPARE(scrambled.size(), original.size());
    QVERIFY(scrambled == plainScramble(original, scrambler::processedLength(size), kKey.toLatin1()));
    // The tail beyond the processed blocks stays plain.
    const qint64 done = scrambler::processedLength(size);
    QVERIFY(scrambled.mid(done) == original.mid(done));

    // Unscrambling the same path with the same key must restore every byte.
    QVERIFY(scrambler::processFile(Direction::Unscramble, path, kKey));
    QVERIFY(readFile(path) == original);
}

void TestScrambler::twoCharacterKey() {
    const QString key = QStringLiteral("AZ"); // codes 65 and 90
    std::uint8_t data[3] = {0, 0, 0};
    // Index 2 wraps back to the key's first byte, so it matches index 0: 0 + 65 - 1 = 64.
    scrambler::apply(Direction::Scramble, data, "AZ");
    QCOMPARE(int(data[0]), 64);
    QCOMPARE(int(data[1]), 89);
    QCOMPARE(int(data[2]), 64);
    scrambler::apply(Direction::Unscramble, data, "AZ");
    QCOMPARE(int(data[0]) + int(data[1]) + int(data[2]), 0);
    // Wrapping both ways: 255 + 89 - 256 and back.
    std::uint8_t high[2] = {255, 255};
    // high[0] becomes 255 + 64 - 256 = 63; only high[1] is checked here, and unscrambling must
    // bring both back to 255.
    scrambler::apply(Direction::Scramble, high, key.toLatin1().toStdString());
    QCOMPARE(int(high[1]), (255 + 89) % 256);
    scrambler::apply(Direction::Unscramble, high, "AZ");
    QCOMPARE(int(high[0]), 255);
    QCOMPARE(int(high[1]), 255);
}

void TestScrambler::keyRestartsForEveryFile() {
    QTemporaryDir dir;
    const QByteArray same(7, 'x');
    for (const char* name : {"a", "b"})
        writeFile(dir.filePath(QString::fromLatin1(name)), same);
    QVERIFY(scrambler::processFile(Direction::Scramble, dir.filePath(QStringLiteral("a")), kKey));
    QVERIFY(scrambler::processFile(Direction::Scramble, dir.filePath(QStringLiteral("b")), kKey));
    // Two files of the same seven bytes end equal only if the key restarts at its first byte for
    // each file.
    QCOMPARE(readFile(dir.filePath(QStringLiteral("a"))), readFile(dir.filePath(QStringLiteral("b"))));
}

void TestScrambler::hugeFileProcessesOnlyAHundredthOfItsBlocks() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bmp"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(102400000)); // sparse: all zero bytes
    }
    QVERIFY(scrambler::processFile(Direction::Scramble, path, kKey));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.size(), qint64(102400000));
    const QByteArray head = f.read(1024000 + 16);
    // Each processed zero byte becomes its key byte minus one, so the first is the key's first
    // character less one.
    QCOMPARE(uchar(head[0]), uchar('5' - 1));
    // Byte 1023999 is the last processed one and uses key position 1023999 % 9 of the
    // nine-character key.
    QCOMPARE(uchar(head[1023999]), uchar(kKey.toLatin1()[1023999 % 9] - 1));
    // The 16 bytes read past the processed part must still be zero.
    QCOMPARE(head.mid(1024000), QByteArray(16, '\0'));
}

void TestScrambler::unscrambleIntoMemoryWritesNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("00012ID1.png"));
    const QByteArray original = randomBytes(30000, 9);
    writeFile(path, original);
    QVERIFY(scrambler::processFile(Direction::Scramble, path, kKey));
    const QByteArray stored = readFile(path);
    auto shown = scrambler::readUnscrambled(path, kKey);
    QVERIFY(shown.ok());
    QVERIFY(*shown == original);
    // The file on disk keeps its scrambled bytes and no second file appears, so the plain bytes
    // exist only in memory.
    QVERIFY(readFile(path) == stored);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

void TestScrambler::emptyKeyIsRefused() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc"));
    writeFile(path, "plain");
    const Status s = scrambler::processFile(Direction::Scramble, path, QString());
    QVERIFY(!s.ok());
    // The refusal names the key, and the file keeps its plain contents.
    QVERIFY(s.error().contains(QLatin1String("key")));
    QCOMPARE(readFile(path), QByteArray("plain"));
}

void TestScrambler::missingFileIsReported() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("none"));
    QVERIFY(!scrambler::processFile(Direction::Scramble, path, kKey).ok());
    // A failed attempt must not create the file it was given.
    QVERIFY(!QFile::exists(path));
}

void TestScrambler::onlyOrdinaryFilesAreTaken_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a pipe, which would block for ever") << "fifo";
    QTest::newRow("an endless device") << "/dev/zero";
    QTest::newRow("a folder") << "folder";
}

void TestScrambler::onlyOrdinaryFilesAreTaken() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString source = dir.filePath(QStringLiteral("chosen"));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("chosen")));
    else
        source = kind;
    const QString out = dir.filePath(QStringLiteral("zero.out"));
    // Both directions must refuse with the exact message and leave no output file behind.
    for (Direction d : {Direction::Scramble, Direction::Unscramble}) {
        const Status s = scrambler::processCopy(d, source, out, kKey);
        QVERIFY(!s.ok());
        QCOMPARE(s.error(), source + QStringLiteral(" cannot be used: it is not an ordinary file."));
        QVERIFY(!QFileInfo::exists(out));
    }
    // requireRegularFile gives the same wording, and readUnscrambled refuses the same source.
    QCOMPARE(files::requireRegularFile(source).error(),
             source + QStringLiteral(" cannot be used: it is not an ordinary file."));
    QVERIFY(!scrambler::readUnscrambled(source, kKey).ok());
}

QTEST_GUILESS_MAIN(TestScrambler)
#include "tst_scrambler.moc"
