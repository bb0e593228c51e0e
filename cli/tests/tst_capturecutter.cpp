// SPDX-License-Identifier: GPL-3.0-or-later
// The cutter of palvitra-cli capture, fed bytes directly and through the
// program on a pseudo-terminal: the window's cuts where nothing went wrong,
// and after a frame cut short or a false sync pair the intact frames that
// follow, every byte accounted for.

#include "cli/capturecutter.h"

#include "core/capturefile.h"
#include "core/checksum.h"
#include "core/framecutter.h"
#include "core/hextext.h"
#include "cutstream.h"
#include "debugframes.h"
#include "ptypair.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using debugframes::hex;
using debugframes::makeFrame;

// What a stream fed in reads of readSize gave.
struct Cut {
    QList<QByteArray> frames;
    int rejected = 0;
    qint64 frameBytes = 0; // of the frames taken and dropped
    qint64 skipped = 0;
    QByteArray held;
    framecutter::Stop stop = framecutter::Stop::Short;
    int largestHeld = 0;
};

using CutFunction = framecutter::Result (*)(QByteArray &, const QByteArray &, bool, int &);

Cut feed(CutFunction cut, const QList<QByteArray> &reads, bool useCheckSum)
{
    Cut c;
    int count = 0;
    for (const QByteArray &read : reads) {
        const framecutter::Result r = cut(c.held, read, useCheckSum, count);
        for (const QByteArray &f : r.frames)
            c.frames.append(f), c.frameBytes += f.size();
        for (const QByteArray &f : r.rejected)
            c.frameBytes += f.size();
        c.rejected += r.rejected.size();
        c.skipped += r.skippedBytes;
        c.stop = r.stop;
        c.largestHeld = qMax(c.largestHeld, c.held.size());
    }
    return c;
}

// The end of the stream, as palvitra-cli capture cuts it when it stops.
void end(Cut &c, bool useCheckSum)
{
    const framecutter::Result r = capturecutter::cutRest(c.held, useCheckSum);
    for (const QByteArray &f : r.frames)
        c.frames.append(f), c.frameBytes += f.size();
    for (const QByteArray &f : r.rejected)
        c.frameBytes += f.size();
    c.rejected += r.rejected.size();
    c.skipped += r.skippedBytes;
}

QList<QByteArray> inReads(const QByteArray &stream, int readSize)
{
    QList<QByteArray> reads;
    for (int at = 0; at < stream.size(); at += readSize)
        reads.append(stream.mid(at, readSize));
    return reads;
}

// The window's cutter reports each checksum drop on the debug output.
void quiet(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    if (type != QtDebugMsg)
        previous(type, context, message);
}

} // namespace

Q_DECLARE_METATYPE(framecutter::Stop)
Q_DECLARE_METATYPE(cutstream::Mix)

class TestCaptureCutter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qInstallMessageHandler(quiet); }
    void cutting_data();
    void cutting();
    void everyIntactFrame_data();
    void everyIntactFrame();
    void valuesThatLookLikeFrameStarts_data();
    void valuesThatLookLikeFrameStarts();
    void captureKeepsEveryIntactFrame_data();
    void captureKeepsEveryIntactFrame();
};

void TestCaptureCutter::cutting_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<bool>("useCheckSum");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<int>("rejected");
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<framecutter::Stop>("stop");
    QTest::addColumn<bool>("asWindow"); // the window's cutter gives the same

    using S = framecutter::Stop;
    const QByteArray ex1 = hex("AA 55 02 12 34 00 FF 46");
    const QByteArray ex2 = hex("AA 55 04 01 00 02 00 03 00 04 00 0D");
    const QByteArray empty = hex("AA 55 00 FF");
    const QByteArray bad = hex("AA 55 02 12 34 00 FF 47");
    const QByteArray stuffed = makeFrame({0xAA55, 0x55AA, 0xAAAA});
    using L = QList<QByteArray>;

    // Where nothing is cut short, the window's cuts.
    QTest::newRow("two frames in one read") << L{ex1 + ex2} << true << L{ex1, ex2} << 0 << QByteArray() << S::Short << true;
    QTest::newRow("frame split over three reads")
        << L{hex("AA 55 02 12"), hex("34 00 FF"), hex("46")} << true << L{ex1} << 0 << QByteArray() << S::Short << true;
    QTest::newRow("split inside the sync pair") << L{hex("00 AA"), hex("55 00 FF")} << true << L{empty} << 0 << QByteArray() << S::Short << true;
    QTest::newRow("incomplete frame waits") << L{ex2.left(11)} << true << L{} << 0 << ex2.left(11) << S::FramePending << true;
    QTest::newRow("count byte not arrived") << L{hex("01 AA 55")} << true << L{} << 0 << hex("AA 55") << S::CountPending << true;
    QTest::newRow("bytes before the first sync pair") << L{hex("34 00 FF 46") + ex1} << true << L{ex1} << 0 << QByteArray() << S::Short << true;
    QTest::newRow("N=33 skipped, next frame taken") << L{hex("01 02 AA 55 21") + empty} << true << L{empty} << 0 << QByteArray() << S::Short << true;
    QTest::newRow("count byte 0xAA starts the next sync pair") << L{hex("AA 55 AA 55 00 FF")} << true << L{empty} << 0 << QByteArray() << S::Short << true;
    QTest::newRow("99 bytes without sync stay") << L{QByteArray(99, 0x11)} << true << L{} << 0 << QByteArray(99, 0x11) << S::NoSync << true;
    QTest::newRow("100 bytes without sync are dropped") << L{QByteArray(100, 0x11)} << true << L{} << 0 << QByteArray() << S::Cleared << true;
    QTest::newRow("clearing keeps a trailing 0xAA")
        << L{QByteArray(99, 0x11) + hex("AA"), hex("55 00 FF")} << true << L{empty} << 0 << QByteArray() << S::Short << true;
    QTest::newRow("wrong checksum dropped whole") << L{bad + ex1} << true << L{ex1} << 1 << QByteArray() << S::Short << true;
    QTest::newRow("checksum off takes a wrong checksum") << L{bad + ex1} << false << L{bad, ex1} << 0 << QByteArray() << S::Short << true;
    QTest::newRow("sync bytes inside values are not stuffed") << L{stuffed + ex1} << true << L{stuffed, ex1} << 0 << QByteArray() << S::Short << true;
    QTest::newRow("a frame is taken in the read that completes it") << L{ex2} << true << L{ex2} << 0 << QByteArray() << S::Short << true;

    // A failed frame whose end is not yet in sight waits for the two bytes
    // that tell a whole frame with a wrong checksum from a cut one.
    QTest::newRow("failed frame waits for what follows it") << L{bad} << true << L{} << 0 << bad << S::FramePending << false;
    QTest::newRow("failed frame then a frame start") << L{bad, hex("AA 55")} << true << L{} << 1 << hex("AA 55") << S::Short << true;

    // The window loses the frame after a cut one; this cutter keeps it.
    QTest::newRow("a stub of three bytes before a frame") << L{hex("AA 55 04") + ex2 + ex1} << true << L{ex2, ex1} << 0 << QByteArray() << S::Short << false;
    QTest::newRow("a stub before a frame, byte by byte")
        << inReads(ex2.left(7) + ex2 + ex1, 1) << true << L{ex2, ex1} << 0 << QByteArray() << S::Short << false;
    QTest::newRow("dropped frame no longer swallows a frame inside it")
        << L{hex("AA 55 02") + empty + hex("00")} << true << L{empty} << 0 << hex("00") << S::Short << false;
    const QByteArray tail = makeFrame({0x1234, 0xAA55, 0x0300, 0x0405}).mid(5);
    QTest::newRow("false frame from a lost step")
        << L{tail + ex1 + ex1} << true << L{ex1, ex1} << 0 << QByteArray() << S::Short << false;
    // Noise whose false frame has a right checksum by chance, its end inside
    // the next real frame: AA 55 02 01 03 and the real frame's AA 55 04 sum
    // up right. The real frame is the one kept.
    const QByteArray lucky = hex("AA 55 02 01 03") + ex2 + ex1;
    QVERIFY(checkSumOf(lucky.constData(), 7) == quint8(lucky[7]));
    QTest::newRow("a false frame with a right checksum does not win")
        << L{lucky} << true << L{ex2, ex1} << 0 << QByteArray() << S::Short << false;
}

void TestCaptureCutter::cutting()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(bool, useCheckSum);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(int, rejected);
    QFETCH(QByteArray, held);
    QFETCH(framecutter::Stop, stop);
    QFETCH(bool, asWindow);

    const Cut c = feed(capturecutter::cut, reads, useCheckSum);
    qint64 fed = 0;
    for (const QByteArray &r : reads)
        fed += r.size();
    QCOMPARE(c.frames, frames);
    QCOMPARE(c.rejected, rejected);
    QCOMPARE(c.held.toHex(' '), held.toHex(' '));
    QCOMPARE(c.stop, stop);
    QCOMPARE(c.frameBytes + c.skipped + c.held.size(), fed);

    const Cut w = feed(framecutter::cut, reads, useCheckSum);
    QCOMPARE(w.frames == frames && w.rejected == rejected && w.held == held && w.skipped == c.skipped, asWindow);
}

void TestCaptureCutter::everyIntactFrame_data()
{
    QTest::addColumn<cutstream::Mix>("mix");
    QTest::addColumn<bool>("useCheckSum");
    QTest::addColumn<int>("readSize");

    cutstream::Mix stubs;
    stubs.noisePercent = stubs.badPercent = 0;
    cutstream::Mix noise;
    noise.stubPercent = noise.badPercent = 0;
    cutstream::Mix all;
    cutstream::Mix eight = all; // 8 keys at four frequencies: the largest frame
    eight.count = 32;
    eight.seed = 2;
    cutstream::Mix sensitivity = all; // 4 keys at one frequency: a frame shorter than a stub
    sensitivity.count = 4;
    sensitivity.seed = 3;
    for (const int readSize : {1, 13, 64, 1 << 30}) {
        const QByteArray size = QByteArray::number(readSize);
        QTest::newRow("stubs before 5 % of frames, reads of " + size) << stubs << true << readSize;
        QTest::newRow("false syncs in noise before 5 %, reads of " + size) << noise << true << readSize;
        QTest::newRow("stubs, noise, bad frames, reads of " + size) << all << true << readSize;
        QTest::newRow("the same, checksum off, reads of " + size) << all << false << readSize;
        QTest::newRow("32 values, reads of " + size) << eight << true << readSize;
        QTest::newRow("4 values, reads of " + size) << sensitivity << true << readSize;
    }
}

// The intact frames, all and in order; only the whole frames with a wrong
// checksum dropped by it; every other byte counted as skipped.
void TestCaptureCutter::everyIntactFrame()
{
    QFETCH(cutstream::Mix, mix);
    QFETCH(bool, useCheckSum);
    QFETCH(int, readSize);

    const cutstream::Stream s = cutstream::make(mix);
    QVERIFY(s.stubs > 0 || mix.stubPercent == 0);
    QVERIFY(s.falseSyncs > 0 || mix.noisePercent == 0);
    Cut c = feed(capturecutter::cut, inReads(s.bytes, readSize), useCheckSum);
    end(c, useCheckSum);

    if (useCheckSum) {
        QCOMPARE(c.frames.size(), s.intact.size());
        QCOMPARE(c.frames, s.intact.toList());
        QCOMPARE(c.rejected, s.badFrames);
    } else {
        // Unchecked, a frame with a wrong checksum is a frame like any, and
        // so is a stub with the noise after it: every whole frame is there,
        // in order, among them.
        int next = 0;
        for (const QByteArray &f : c.frames)
            next += next < s.allWhole.size() && f == s.allWhole[next];
        QCOMPARE(next, s.allWhole.size());
        QCOMPARE(c.rejected, 0);
    }
    QCOMPARE(c.held, QByteArray());
    QCOMPARE(c.frameBytes + c.skipped, qint64(s.bytes.size()));
    QVERIFY(c.largestHeld < framecutter::kClearLimit + framecutter::frameLength(framecutter::kMaxCount));
}

void TestCaptureCutter::valuesThatLookLikeFrameStarts_data()
{
    QTest::addColumn<int>("readSize");
    for (const int readSize : {1, 5, 64, 1 << 30})
        QTest::newRow(QByteArray::number(readSize).constData()) << readSize;
}

// A clean line whose values hold AA 55 and a possible count anywhere: every
// frame is taken as it is, nothing dropped or skipped, and none waits for
// the next once the line has ended.
void TestCaptureCutter::valuesThatLookLikeFrameStarts()
{
    QFETCH(int, readSize);
    QByteArray stream;
    QList<QByteArray> sent;
    for (int n = 0; n < 2000; ++n) {
        const int count = 4 + n % 29;
        sent.append(debugframes::generateFrame(count, [n, count](int k) {
            // AA 55 as a value, or across two, then a count of 0 to 32.
            if (k == (n / 3) % count)
                return n % 2 ? 0xAA55 : 0x00AA;
            if (k == (n / 3) % count + 1)
                return n % 2 ? (n % 33) << 8 : 0x5500 | (n % 33);
            return (n * 37 + k * 1009) & 0xFFFF;
        }));
        stream += sent.last();
    }
    Cut c = feed(capturecutter::cut, inReads(stream, readSize), true);
    end(c, true);
    QCOMPARE(c.frames.size(), sent.size());
    QCOMPARE(c.frames, sent);
    QCOMPARE(c.rejected, 0);
    QCOMPARE(c.skipped, 0);
}

void TestCaptureCutter::captureKeepsEveryIntactFrame_data()
{
    QTest::addColumn<int>("stubPercent");
    QTest::addColumn<int>("noisePercent");
    QTest::addColumn<int>("badPercent");
    QTest::newRow("stubs before 5 % of frames") << 5 << 0 << 0;
    QTest::newRow("false syncs in noise before 5 %") << 0 << 5 << 0;
    QTest::newRow("stubs, noise and bad frames") << 5 << 5 << 2;
}

// palvitra-cli capture on a pseudo-terminal fed such a stream: the file holds
// every intact frame in order, and the last status line's frames, drops and
// skipped bytes add up to every byte sent.
void TestCaptureCutter::captureKeepsEveryIntactFrame()
{
    QFETCH(int, stubPercent);
    QFETCH(int, noisePercent);
    QFETCH(int, badPercent);
    cutstream::Mix mix;
    mix.stubPercent = stubPercent;
    mix.noisePercent = noisePercent;
    mix.badPercent = badPercent;
    const cutstream::Stream s = cutstream::make(mix);

    QTemporaryDir dir;
    PtyPair pty;
    QVERIFY(pty.isValid());
    const QString path = dir.filePath(QStringLiteral("cut.txt"));
    QProcess p;
    p.start(QStringLiteral(PALVITRA_CLI_PATH),
            QStringList{"capture", "--port", pty.slavePath(), "--baud", "2000000", "--frames",
                        QString::number(s.intact.size()), "-o", path});
    QVERIFY(p.waitForStarted());
    QByteArray err;
    // The port is open once the first status line is out.
    QVERIFY(QTest::qWaitFor([&] { return (err += p.readAllStandardError()).contains("capture: "); }, 20000));
    for (int at = 0; at < s.bytes.size(); at += 1000)
        QVERIFY(pty.write(s.bytes.mid(at, 1000)));
    QVERIFY(p.waitForFinished(30000));
    err += p.readAllStandardError();
    QVERIFY2(p.exitCode() == 0, err.constData());

    QVector<QString> lines;
    for (const QByteArray &f : s.intact)
        lines.append(frameText(f, false));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), capturefile::captureBytes(lines));

    static const QRegularExpression last(QStringLiteral(
        "capture: [^\n]*, (\\d+) frames, \\d+ frames/s, (\\d+) dropped by checksum, (\\d+) bytes skipped[^\n]*\n$"));
    const QRegularExpressionMatch m = last.match(QString::fromLocal8Bit(err));
    QVERIFY2(m.hasMatch(), err.constData());
    const qint64 frames = m.captured(1).toLongLong(), dropped = m.captured(2).toLongLong(),
                 skipped = m.captured(3).toLongLong();
    QCOMPARE(frames, qint64(s.intact.size()));
    QCOMPARE(dropped, qint64(s.badFrames));
    QCOMPARE((frames + dropped) * framecutter::frameLength(mix.count) + skipped, qint64(s.bytes.size()));
}

QTEST_GUILESS_MAIN(TestCaptureCutter)
#include "tst_capturecutter.moc"
