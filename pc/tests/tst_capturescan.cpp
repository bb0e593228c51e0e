// SPDX-License-Identifier: GPL-3.0-or-later
// The window's two passes over a capture against the reader of the whole
// text: the scan's verdict, lines and size, and the pieces' lines, for
// awkward texts cut anywhere; and captures larger than any one string,
// from a device that makes its bytes up as they are read, so no such file
// is ever written: past 2 GiB and past 4 GiB, refused up front when they
// cannot fit, read with 64-bit sizes and positions when they are scanned.

#include "captureloader.h"
#include "core/capturepieces.h"
#include "core/capturescan.h"

#include <QBuffer>
#include <QtTest>

#include <cstring>

using capturefile::CaptureReader;
using capturefile::CaptureScan;

Q_DECLARE_METATYPE(capturefile::Check)

namespace {

// A load's listener on a machine with `available` bytes free: its frames
// counted, what it is told (failures, line counts, acceptance) in order.
struct MemoryOf final : LoadListener
{
    explicit MemoryOf(qint64 bytes) : available(bytes) {}
    qint64 availableMemory() const override { return available; }
    Result<QString> beginFrames(const QByteArray &, const capturefile::CaptureScan &, int *first) override
    {
        *first = 0;
        return Result<QString>::success();
    }
    void appendFrame(const QByteArray &, const QString &, int) override { ++frames; }
    void failed(const QString &t) override
    {
        events << t;
        failure = t;
    }
    void lineCount(int n) override { events << QString::number(n); }
    void accepted() override { events << QStringLiteral("accepted"); }

    qint64 available;
    int frames = 0;
    QStringList events;
    QString failure;
};

// A capture of one line repeated to size bytes, made up as it is read.
class MadeUpCapture : public QIODevice
{
public:
    MadeUpCapture(qint64 size, const QByteArray &line) : m_size(size), m_line(line) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    qint64 bytesRead = 0;

protected:
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 n = qMin(max, m_size - pos());
        for (qint64 i = 0; i < n;) {
            const qint64 at = (pos() + i) % m_line.size();
            const qint64 run = qMin(n - i, m_line.size() - at);
            std::memcpy(data + i, m_line.constData() + at, size_t(run));
            i += run;
        }
        bytesRead += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_size;
    QByteArray m_line;
};

const QByteArray kFrameLine = "AA 55 10 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0A 00 0B "
                              "00 0C 00 0D 00 0E 00 0F 00 10 00 11 00 12 00 13 00 14 00 15 00 16 00 17 00 18 "
                              "00 19 00 1A 00 1B 00 1C 00 1D 00 1E 00 1F 00 20 7F\r\n";

CaptureScan scanInPieces(const QByteArray &text, int pieceBytes)
{
    CaptureScan scan;
    for (int at = 0; at < text.size(); at += pieceBytes)
        scan.add(text.constData() + at, qMin(pieceBytes, text.size() - at));
    return scan;
}

} // namespace

class TestCaptureScan : public QObject
{
    Q_OBJECT

private slots:
    void scanEqualsWholeReader_data();
    void scanEqualsWholeReader();
    void piecesJoinToText_data();
    void piecesJoinToText();
    void hugeCaptureRefusedUpFront_data();
    void hugeCaptureRefusedUpFront();
    void scanPastLargeOffsets_data();
    void scanPastLargeOffsets();
    void smallCaptureFitsOrNot();
};

void TestCaptureScan::scanEqualsWholeReader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray frames = QByteArray("AA 55 01 00 7F 7F\r\n").repeated(50);
    QTest::newRow("frames") << frames;
    QTest::newRow("frames without the last line end") << frames + "AA 55 01 00 7F 7F";
    QTest::newRow("empty lines") << QByteArray("AA 55 01 00 7F 7F\r\n\r\n\r\n\r\n");
    QTest::newRow("LF alone") << QByteArray("AA 55 01 00 7F 7F\nAA 55 01 00 7F 7F\n").repeated(200);
    QTest::newRow("CR alone and CR CR LF") << QByteArray("AA 55 01 00\r7F 7F\r\r\nAA 55\r\n");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "AA 55 01 00 7F 7F\r\n") + frames;
    QTest::newRow("byte-order mark after a line end") << frames + "\xEF\xBB\xBF" "AA 55 01 00 7F 7F\r\n";
    QTest::newRow("non-ASCII at the limit") << frames + QString(4096, QChar(0x00E9)).toUtf8() + "\r\n" + frames;
    QTest::newRow("non-ASCII past the limit") << frames + QString(4097, QChar(0x4E2D)).toUtf8() + "\r\n" + frames;
    QTest::newRow("four-byte characters") << frames + QByteArray("\xF0\x9F\x98\x80").repeated(2049) + "\r\n";
    QTest::newRow("first line too long") << QByteArray("AA 55 01 00 ") + QByteArray(5000, 'F') + "\r\n" + frames;
    QTest::newRow("first token aa") << QByteArray("aa 55 01 00 7F 7F\r\n") + frames;
    QTest::newRow("first token AA5") << QByteArray("AA5 55 01 00 7F 7F\r\n") + frames;
    QTest::newRow("only AA") << QByteArray("AA");
    QTest::newRow("AA and a line end") << QByteArray("AA\r\n");
    QTest::newRow("three tokens") << QByteArray("AA 55 01\r\n") + frames;
    QTest::newRow("empty first line") << QByteArray("\r\n") + frames;
    QTest::newRow("A then a line end") << QByteArray("A\r\nAA 55 01 00\r\n");
}

void TestCaptureScan::scanEqualsWholeReader()
{
    QFETCH(QByteArray, bytes);
    const CaptureReader whole(QString::fromUtf8(bytes));
    for (int pieceBytes : {1, 2, 3, 7, 64, 1 << 20}) {
        const CaptureScan scan = scanInPieces(bytes, pieceBytes);
        QCOMPARE(scan.check(), whole.check());
        QCOMPARE(scan.lineCount(), qint64(whole.lineCount()));
        QCOMPARE(scan.textSize(), qint64(whole.textSize()));
        QCOMPARE(scan.firstLineTokenCount(), whole.firstLineTokenCount());
        if (whole.check() == capturefile::Check::LineTooLong)
            QCOMPARE(scan.longestLineIndex(), qint64(whole.longestLineIndex()));
    }
}

void TestCaptureScan::piecesJoinToText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pieceBytes");
    const QByteArray frames = QByteArray("AA 55 01 00 7F 7F | 2024-05-01 10:00:00.000\r\n").repeated(300);
    QTest::newRow("frames, small pieces") << frames << 100;
    QTest::newRow("frames, a piece a line") << frames << 45;
    QTest::newRow("frames and a last line") << frames + "AA 55" << 64;
    QTest::newRow("empty lines at the end") << frames + "\r\n\r\n" << 64;
    QTest::newRow("non-ASCII after line ends") << QByteArray("AA 55\r\n\xC3\xA9\r\n\xEF\xBB\xBF" "x\r\n").repeated(100) << 16;
    QTest::newRow("a zero byte ends the text") << frames + QByteArray("AA\0 55\r\n", 8) + frames << 64;
    QTest::newRow("one piece") << frames << (1 << 20);
}

void TestCaptureScan::piecesJoinToText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, pieceBytes);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    capturefile::CapturePieces pieces(&buffer, pieceBytes);
    QStringList got;
    QString piece;
    while (pieces.next(&piece))
        got << piece;
    QVERIFY(got.size() > 1 || bytes.size() < 4 * capturefile::kMaxLineBytes);
    QVERIFY(pieces.status().ok());
    QVERIFY(pieces.atLast());
    const QString text = capturefile::captureText(bytes);
    QCOMPARE(got.join(QStringLiteral("\r\n")), text);
    // Each piece is read as the whole text's reader reads those lines.
    int lines = 0;
    for (const QString &p : got)
        lines += CaptureReader(p).lineCount();
    QCOMPARE(lines, CaptureReader(text).lineCount());
}

void TestCaptureScan::hugeCaptureRefusedUpFront_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("available");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<QString>("why");
    const qint64 gib = 1LL << 30;
    QTest::newRow("past 2 GiB, 1 GiB free") << 2 * gib + 100 << gib << "2.15 GB" << "可用内存只有 1.07 GB";
    QTest::newRow("past 2 GiB, free memory unknown") << 2 * gib + 100 << qint64(-1) << "2.15 GB" << "超过窗口";
    QTest::newRow("past 4 GiB, a terabyte free") << 4 * gib + 100 << 1000 * gib << "4.29 GB" << "超过窗口";
    QTest::newRow("1.25 GB, 4 GiB free") << qint64(1250000000) << 4 * gib << "1.25 GB" << "可用内存只有 4.29 GB";
}

// A capture too large for the window is refused before a byte of it is
// read, with one message: its size, the memory it needs, palvitra-cli.
void TestCaptureScan::hugeCaptureRefusedUpFront()
{
    QFETCH(qint64, size);
    QFETCH(qint64, available);
    QFETCH(QString, sizeText);
    QFETCH(QString, why);
    MadeUpCapture device(size, kFrameLine);
    QVERIFY(device.open(QIODevice::ReadOnly));
    CaptureLoader loader;
    MemoryOf target(available);
    loader.load(&device, QStringLiteral("/data/night.txt"), &target);
    const QStringList &events = target.events;
    QCOMPARE(events.size(), 1);
    const QString text = events.first();
    QVERIFY2(text.startsWith(QStringLiteral("/data/night.txt 有 ") + sizeText), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("载入窗口约需")) && text.contains(QStringLiteral(" GB 内存")),
             qPrintable(text));
    QVERIFY2(text.contains(why), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("palvitra-cli stats /data/night.txt")), qPrintable(text));
    // Only its first bytes, looked at for the length of a line.
    QVERIFY(device.bytesRead <= 65536);
}

void TestCaptureScan::scanPastLargeOffsets_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("start");
    const qint64 gib = 1LL << 30;
    QTest::newRow("a whole 2.2 GB capture") << qint64(2200000000) << qint64(0);
    QTest::newRow("across 4 GiB") << 4 * gib + (48LL << 20) << 4 * gib - (48LL << 20) - 40;
}

// Sizes, positions and counts past what an int holds: the scan counts the
// lines and characters of what it reads, and the pieces after it read on
// from the same place.
void TestCaptureScan::scanPastLargeOffsets()
{
    QFETCH(qint64, size);
    QFETCH(qint64, start);
    MadeUpCapture device(size, kFrameLine);
    QVERIFY(device.open(QIODevice::ReadOnly));
    // Where a line begins.
    const qint64 from = start - start % kFrameLine.size();
    QVERIFY(device.seek(from));
    CaptureScan scan;
    int steps = 0;
    QVERIFY(capturefile::scanCapture(&device, &scan, [&] { return ++steps > 0; }).ok());
    const qint64 bytes = size - from;
    QCOMPARE(device.pos(), size);
    QCOMPARE(scan.textSize(), bytes);
    QCOMPARE(scan.lineCount(), bytes / kFrameLine.size() + 1);
    QCOMPARE(scan.check(), capturefile::Check::Ok);
    QVERIFY(steps > 1);

    // The second pass starts where the first did and reads whole lines.
    QVERIFY(device.seek(from));
    capturefile::CapturePieces pieces(&device);
    QString piece;
    QVERIFY(pieces.next(&piece));
    QVERIFY(piece.startsWith(QLatin1String("AA 55 10 ")));
    QVERIFY(piece.endsWith(QLatin1String(" 20 7F")));
}

// Below what the memory holds a capture loads; above it, it is refused
// with the memory the system has free.
void TestCaptureScan::smallCaptureFitsOrNot()
{
    for (const qint64 available : {qint64(1) << 40, qint64(10) << 20}) {
        MadeUpCapture device(kFrameLine.size() * 1000, kFrameLine);
        QVERIFY(device.open(QIODevice::ReadOnly));
        CaptureLoader loader;
        MemoryOf target(available);
        loader.load(&device, QStringLiteral("c.txt"), &target);
        const int frames = target.frames;
        const QString &failure = target.failure;
        if (available > (qint64(1) << 30)) {
            QCOMPARE(failure, QString());
            QCOMPARE(frames, 1000);
        } else {
            QVERIFY2(failure.contains(QStringLiteral("可用内存只有 10.49 MB")), qPrintable(failure));
            QCOMPARE(frames, 0);
        }
    }
}

QTEST_GUILESS_MAIN(TestCaptureScan)
#include "tst_capturescan.moc"
