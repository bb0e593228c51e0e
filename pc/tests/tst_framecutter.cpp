// SPDX-License-Identifier: GPL-3.0-or-later
// The frame cutter and the checksum routine, fed bytes directly.

#include "core/checksum.h"
#include "debugframes.h"
#include "core/framecutter.h"

#include <QtTest>

namespace {

using debugframes::hex;
using debugframes::makeFrame;

// Shorthand for a frame with a given count and seed. It overloads the imported makeFrame, which
// takes a list of values: makeFrame(32, 7) comes here, makeFrame({0xAA55}) goes there.
QByteArray makeFrame(int count, quint16 seed)
{
    return debugframes::rampFrame(count, seed, 0x0101);
}

// The default fill 0x11 is neither 0xAA nor 0x55, so the run cannot hold or complete a sync pair.
QByteArray garbage(int n, char fill = 0x11)
{
    return QByteArray(n, fill);
}

// Captures Qt's debug output while alive.
class MessageCapture
{
public:
    // The list is shared by all instances and cleared here, so a nested capture would wipe what
    // the outer one had collected. Keep one alive at a time.
    MessageCapture() { s_messages.clear(); m_previous = qInstallMessageHandler(handler); }
    // Puts back the handler that was active before, also when a failed check returns early from
    // the test.
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    QStringList messages() const { return s_messages; }

private:
    // Static because qInstallMessageHandler takes a plain function pointer; that is why the list
    // is static too.
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &msg)
    {
        // Other message types are neither recorded nor passed on while the capture is alive.
        if (type == QtDebugMsg)
            s_messages.append(msg);
    }
    static QStringList s_messages;
    QtMessageHandler m_previous;
};
QStringList MessageCapture::s_messages;

} // namespace

// Lets Stop be used as a test data column and fetched again. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(framecutter::Stop)

class TestFrameCutter : public QObject
{
    Q_OBJECT

private slots:
    void checksum_data();
    void checksum();
    void cutting_data();
    void cutting();
    void watchdogCount();
    void readSizeDoesNotMatter_data();
    void readSizeDoesNotMatter();
    void megabyteStreams_data();
    void megabyteStreams();
};

// The checksum is the low byte of the sum of the bytes before it, sync pair included. In the first
// row AA + 55 + 02 + 12 + 34 + 00 + FF gives 0x246, so the last byte must be 46.
void TestFrameCutter::checksum_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");

    QTest::newRow("one-frequency example") << hex("AA 55 02 12 34 00 FF 46") << 8 << true << QString();
    QTest::newRow("four-frequency example")
        << hex("AA 55 04 01 00 02 00 03 00 04 00 0D") << 12 << true << QString();
    QTest::newRow("empty frame N=0") << hex("AA 55 00 FF") << 4 << true << QString();
    QTest::newRow("sum wraps to 0x00") << hex("80 80 00") << 3 << true << QString();
    QTest::newRow("wrong checksum byte")
        << hex("AA 55 02 12 34 00 FF 47") << 8 << false
        << QString("cksum error: data_cksum=0x47, calc_cksum=0x46");
    // The altered byte raises the sum to 0x247. The message gives the byte found in the frame
    // first and the computed one second.
    QTest::newRow("value byte altered")
        << hex("AA 55 02 12 35 00 FF 46") << 8 << false
        << QString("cksum error: data_cksum=0x46, calc_cksum=0x47");
    QTest::newRow("only the first length bytes count")
        << hex("AA 55 00 FF 99 99") << 4 << true << QString();
    // A length that does not fit the data, or is zero, fails without a message; the empty message
    // column makes the test insist on that silence.
    QTest::newRow("length beyond the frame") << hex("AA 55 00 FF") << 5 << false << QString();
    QTest::newRow("zero length") << QByteArray() << 0 << false << QString();
}

void TestFrameCutter::checksum()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, length);
    QFETCH(bool, ok);
    QFETCH(QString, message);

    MessageCapture capture;
    QCOMPARE(verifyCheckSum(frame, length), ok);
    // The whole list is compared, so an unexpected extra message fails the row as well.
    QCOMPARE(capture.messages(), message.isEmpty() ? QStringList() : QStringList{message});
}

// The per-read column has one entry for each read. The buffer, stop and noFrameCount columns
// describe the state after the last read only, while frames and rejected add up over all reads.
void TestFrameCutter::cutting_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<bool>("useCheckSum");
    QTest::addColumn<QList<int>>("framesPerRead");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<int>("rejected");
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<framecutter::Stop>("stop");
    QTest::addColumn<int>("noFrameCount");

    using S = framecutter::Stop;
    const QByteArray ex1 = hex("AA 55 02 12 34 00 FF 46");
    const QByteArray ex2 = hex("AA 55 04 01 00 02 00 03 00 04 00 0D");
    const QByteArray empty = hex("AA 55 00 FF");
    const QByteArray full = makeFrame(32, 0x1234);
    // A frame is two sync bytes, a count N, N two-byte values and a checksum, 2 * N + 4 bytes in
    // all: 68 for the largest count, 32.
    QVERIFY(full.size() == 68);

    // After the frame is taken the buffer is empty. Fewer than three bytes end the call as Short
    // without a further pass, so the count stays at the 0 the frame reset it to.
    QTest::newRow("one-frequency example")
        << QList<QByteArray>{ex1} << true << QList<int>{1} << QList<QByteArray>{ex1} << 0
        << QByteArray() << S::Short << 0;
    QTest::newRow("four-frequency example")
        << QList<QByteArray>{ex2} << true << QList<int>{1} << QList<QByteArray>{ex2} << 0
        << QByteArray() << S::Short << 0;
    QTest::newRow("N=0 frame")
        << QList<QByteArray>{empty} << true << QList<int>{1} << QList<QByteArray>{empty} << 0
        << QByteArray() << S::Short << 0;
    QTest::newRow("N=32 accepted")
        << QList<QByteArray>{full} << true << QList<int>{1} << QList<QByteArray>{full} << 0
        << QByteArray() << S::Short << 0;

    // Count 33: the sync pair and what precedes it go, the search resumes at
    // the count byte.
    QTest::newRow("N=33 skipped, next frame taken")
        << QList<QByteArray>{hex("01 02 AA 55 21") + empty} << true << QList<int>{1}
        << QList<QByteArray>{empty} << 0 << QByteArray() << S::Short << 0;
    // 70 bytes are just what a count of 33 would need, and the checksum is off, so only the limit
    // on the count can refuse the frame. One pass skips the sync pair and a second finds no other,
    // hence 2.
    QTest::newRow("N=33 full-length frame not taken")
        << QList<QByteArray>{hex("AA 55 21") + QByteArray(67, 0x01)} << false << QList<int>{0}
        << QList<QByteArray>{} << 0 << hex("21") + QByteArray(67, 0x01) << S::NoSync << 2;
    // The count 0xAA is 170, too big, so only the first AA 55 is removed. Dropping the count byte
    // with it would lose the real frame AA 55 00 FF.
    QTest::newRow("count byte 0xAA starts the next sync pair")
        << QList<QByteArray>{hex("AA 55 AA 55 00 FF")} << true << QList<int>{1}
        << QList<QByteArray>{empty} << 0 << QByteArray() << S::Short << 0;

    QTest::newRow("frame split over three reads")
        << QList<QByteArray>{hex("AA 55 02 12"), hex("34 00 FF"), hex("46")} << true
        << QList<int>{0, 0, 1} << QList<QByteArray>{ex1} << 0 << QByteArray() << S::Short << 0;
    // The first read leaves two bytes, too few for a pass. The 0xAA must survive until its 0x55
    // arrives.
    QTest::newRow("split inside the sync pair")
        << QList<QByteArray>{hex("00 AA"), hex("55 00 FF")} << true << QList<int>{0, 1}
        << QList<QByteArray>{empty} << 0 << QByteArray() << S::Short << 0;
    QTest::newRow("split after the sync pair")
        << QList<QByteArray>{hex("AA 55"), hex("00"), hex("FF")} << true << QList<int>{0, 0, 1}
        << QList<QByteArray>{empty} << 0 << QByteArray() << S::Short << 0;
    QTest::newRow("incomplete frame waits")
        << QList<QByteArray>{ex2.left(11)} << true << QList<int>{0} << QList<QByteArray>{} << 0
        << ex2.left(11) << S::FramePending << 1;
    // The 01 ahead of the sync pair is dropped at once, while the pair stays and waits for its
    // count byte.
    QTest::newRow("count byte not arrived")
        << QList<QByteArray>{hex("01 AA 55")} << true << QList<int>{0} << QList<QByteArray>{} << 0
        << hex("AA 55") << S::CountPending << 1;

    QTest::newRow("two frames in one read")
        << QList<QByteArray>{ex1 + ex2} << true << QList<int>{2} << QList<QByteArray>{ex1, ex2}
        << 0 << QByteArray() << S::Short << 0;
    // Taking the second frame resets the count; the one pass that finds the third frame incomplete
    // brings it to 1.
    QTest::newRow("two frames and the start of a third")
        << QList<QByteArray>{ex1 + empty + ex2.left(5)} << true << QList<int>{2}
        << QList<QByteArray>{ex1, empty} << 0 << ex2.left(5) << S::FramePending << 1;

    QTest::newRow("bytes before the first sync pair")
        << QList<QByteArray>{hex("34 00 FF 46") + ex1} << true << QList<int>{1}
        << QList<QByteArray>{ex1} << 0 << QByteArray() << S::Short << 0;

    // These rows fix the limit: 99 bytes without a sync pair are held in case more follows, and
    // the hundredth clears them.
    QTest::newRow("99 bytes without sync stay")
        << QList<QByteArray>{garbage(99)} << true << QList<int>{0} << QList<QByteArray>{} << 0
        << garbage(99) << S::NoSync << 1;
    QTest::newRow("100 bytes without sync are dropped")
        << QList<QByteArray>{garbage(100)} << true << QList<int>{0} << QList<QByteArray>{} << 0
        << QByteArray() << S::Cleared << 1;
    QTest::newRow("99 bytes then one more")
        << QList<QByteArray>{garbage(99), garbage(1)} << true << QList<int>{0, 0}
        << QList<QByteArray>{} << 0 << QByteArray() << S::Cleared << 2;
    // The buffer reaches 107 bytes here, yet nothing is lost: clearing applies only when no sync
    // pair is found.
    QTest::newRow("99 bytes then a frame")
        << QList<QByteArray>{garbage(99), ex1} << true << QList<int>{0, 1}
        << QList<QByteArray>{ex1} << 0 << QByteArray() << S::Short << 0;
    // A final 0xAA may be half a sync pair: clearing keeps it so the frame
    // whose 0x55 comes in the next read is not lost.
    QTest::newRow("clearing keeps a trailing 0xAA")
        << QList<QByteArray>{garbage(99) + hex("AA"), hex("55 00 FF")} << true
        << QList<int>{0, 1} << QList<QByteArray>{empty} << 0 << QByteArray() << S::Short << 0;
    QTest::newRow("lone 0x55 bytes are no sync")
        << QList<QByteArray>{garbage(120, 0x55)} << true << QList<int>{0} << QList<QByteArray>{}
        << 0 << QByteArray() << S::Cleared << 1;

    const QByteArray bad = hex("AA 55 02 12 34 00 FF 47");
    // All 8 bytes of the bad frame go, and the search resumes right behind it, so the good frame
    // that follows is still taken.
    QTest::newRow("wrong checksum dropped whole")
        << QList<QByteArray>{bad + ex1} << true << QList<int>{1} << QList<QByteArray>{ex1} << 1
        << QByteArray() << S::Short << 0;
    QTest::newRow("checksum off takes a wrong checksum")
        << QList<QByteArray>{bad + ex1} << false << QList<int>{2} << QList<QByteArray>{bad, ex1}
        << 0 << QByteArray() << S::Short << 0;
    // A false frame start inside a dropped frame is not searched again.
    QTest::newRow("dropped frame swallows a frame inside it")
        << QList<QByteArray>{hex("AA 55 02") + empty + hex("00")} << true << QList<int>{0}
        << QList<QByteArray>{} << 1 << QByteArray() << S::Short << 1;

    const QByteArray stuffed = makeFrame({0xAA55, 0x55AA, 0xAAAA});
    QTest::newRow("sync bytes inside values are not stuffed")
        << QList<QByteArray>{stuffed} << true << QList<int>{1} << QList<QByteArray>{stuffed} << 0
        << QByteArray() << S::Short << 0;
    // The cut leaves AA 55 55 AA AA AA and the checksum. The byte after the false sync pair is
    // 0x55, a count of 85, so the pair is skipped and the search reaches the real frame.
    QTest::newRow("started in mid-frame on a value's AA 55, count too big")
        << QList<QByteArray>{stuffed.mid(3) + ex1} << true << QList<int>{1}
        << QList<QByteArray>{ex1} << 0 << QByteArray() << S::Short << 0;
    // Out of step on a value AA 55 followed by 03: a false 10-byte frame that
    // the checksum rejects; it swallows the start of the next real frame.
    const QByteArray tail = makeFrame({0x1234, 0xAA55, 0x0300, 0x0405}).mid(5);
    // The tail is 7 bytes, AA 55 03 00 04 05 54. Its count of 3 asks for 10, so the first 3 bytes
    // of the next frame, AA 55 02, complete it. The byte 02 then stands where the checksum
    // belongs, but the sum gives 5E.
    const QByteArray falseFrame = tail + ex1.left(3);
    QTest::newRow("false frame from a lost step, checksum on")
        << QList<QByteArray>{tail + ex1 + ex1} << true << QList<int>{1}
        << QList<QByteArray>{ex1} << 1 << QByteArray() << S::Short << 0;
    QTest::newRow("false frame from a lost step, checksum off")
        << QList<QByteArray>{tail + ex1 + ex1} << false << QList<int>{2}
        << QList<QByteArray>{falseFrame, ex1} << 0 << QByteArray() << S::Short << 0;
}

void TestFrameCutter::cutting()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(bool, useCheckSum);
    QFETCH(QList<int>, framesPerRead);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(int, rejected);
    QFETCH(QByteArray, buffer);
    QFETCH(framecutter::Stop, stop);
    QFETCH(int, noFrameCount);

    MessageCapture capture; // checksum messages are checked by count only
    // held and count are passed to each cut() call in turn and carry the unfinished bytes and the
    // passes without a frame from one read to the next.
    QByteArray held;
    int count = 0;
    QList<int> perRead;
    QList<QByteArray> got;
    int dropped = 0;
    framecutter::Stop lastStop = framecutter::Stop::Short;
    int fed = 0, accounted = 0; // every byte is a frame's, skipped, or still held
    for (const QByteArray &read : reads) {
        const framecutter::Result r = framecutter::cut(held, read, useCheckSum, count);
        perRead.append(r.frames.size());
        for (const QByteArray &f : r.frames)
            got.append(f), accounted += f.size();
        for (const QByteArray &f : r.rejected)
            accounted += f.size();
        dropped += r.rejected.size();
        lastStop = r.stop;
        fed += read.size();
        accounted += r.skippedBytes;
        QVERIFY(r.skippedBytes >= 0);
        // Checked after each read, so the buffer may not exceed its bound even for a moment
        // between reads.
        QVERIFY(held.size() < framecutter::kClearLimit);
    }
    // No byte may vanish or be counted twice. In the row with the count byte not arrived, 3 bytes
    // are fed: 1 is skipped and 2 are held.
    QCOMPARE(accounted + held.size(), fed);
    QCOMPARE(perRead, framesPerRead);
    QCOMPARE(got, frames);
    QCOMPARE(dropped, rejected);
    // One debug message for each rejected frame, and none for anything else.
    QCOMPARE(capture.messages().size(), rejected);
    // Compared as hex text so that a failure prints readable bytes.
    QCOMPARE(held.toHex(' '), buffer.toHex(' '));
    QCOMPARE(lastStop, stop);
    QCOMPARE(count, noFrameCount);
}

// Every pass of the loop counts, across calls, until a frame is taken: this
// is what ends a worker that reads garbage for too long.
void TestFrameCutter::watchdogCount()
{
    QByteArray held;
    int count = 0;
    // Each read gives exactly one pass: a sync pair with count 33 is skipped
    // and the one byte left waits.
    for (int i = 0; i < 500; ++i)
        framecutter::cut(held, hex("AA 55 21"), true, count);
    // From the second read on the buffer is 21 AA 55 21: the old 21 and the sync pair go, the new
    // 21 stays, and one byte is too short for another pass.
    QCOMPARE(count, 500);

    // Waiting for the rest of a frame is a pass too.
    count = 0;
    // The last 21 of the loop above is still held and would upset the pass count below.
    held.clear();
    const QByteArray frame = makeFrame(32, 7);
    for (int i = 0; i < frame.size() - 1; ++i)
        QVERIFY(framecutter::cut(held, frame.mid(i, 1), true, count).frames.isEmpty());
    // Of the 67 bytes fed, the first two make no pass and the other 65 make one each, which is 68
    // - 3.
    QCOMPARE(count, frame.size() - 3); // no pass while fewer than 3 bytes
    QCOMPARE(framecutter::cut(held, frame.right(1), true, count).frames.size(), 1);
    QCOMPARE(count, 0);

    // A frame dropped by the checksum does not reset the count; a good one does.
    count = 10;
    // The checksum of an empty frame is FF, so FE is wrong. The pass that rejects it still counts,
    // from 10 to 11.
    framecutter::cut(held, hex("AA 55 00 FE"), true, count);
    QCOMPARE(count, 11);
    // The same bytes pass with the check off, and taking them as a frame resets the count.
    framecutter::cut(held, hex("AA 55 00 FE"), false, count);
    QCOMPARE(count, 0);
    // An empty read on an empty buffer makes no pass, so the count must not move.
    framecutter::cut(held, QByteArray(), true, count); // nothing to do
    QCOMPARE(count, 0);
}

void TestFrameCutter::readSizeDoesNotMatter_data()
{
    QTest::addColumn<int>("readSize");
    QTest::newRow("one byte") << 1;
    QTest::newRow("two bytes") << 2;
    QTest::newRow("seven bytes") << 7;
    QTest::newRow("64 bytes") << 64;
    // Larger than the stream, and mid() clips to what is there, so the loop runs once.
    QTest::newRow("all at once") << (1 << 30);
}

// The same stream gives the same frames however the port chops it up.
void TestFrameCutter::readSizeDoesNotMatter()
{
    QFETCH(int, readSize);

    QByteArray stream;
    QList<QByteArray> expected;
    for (int i = 0; i < 400; ++i) {
        // The counts run through 0 to 32 again and again, so each legal frame length occurs. The
        // seed is meant to wrap at 16 bits.
        const QByteArray f = makeFrame(i % 33, quint16(i * 0x3A5));
        expected.append(f);
        stream += f;
        // After the frames with i = 3, 10, 17 and so on. Once the sync pair is skipped, the 0x30
        // left over is a stray byte ahead of the next frame.
        if (i % 7 == 3)
            stream += hex("AA 55 30"); // count 48: no frame start
    }

    MessageCapture quiet;
    QByteArray held;
    int count = 0;
    QList<QByteArray> got;
    for (int at = 0; at < stream.size(); at += readSize) {
        const auto r = framecutter::cut(held, stream.mid(at, readSize), true, count);
        for (const QByteArray &f : r.frames)
            got.append(f);
        // The junk cannot form a false frame, so a rejected frame would mean the cutter lost its
        // step.
        QVERIFY(r.rejected.isEmpty());
        QVERIFY(held.size() < framecutter::kClearLimit);
    }
    // The sizes are compared first, so a lost or extra frame shows up as a plain number.
    QCOMPARE(got.size(), expected.size());
    QCOMPARE(got, expected);
}

void TestFrameCutter::megabyteStreams_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("known");            // expected holds every frame
    QTest::addColumn<QList<QByteArray>>("expected");

    const int mib = 1 << 20;
    // A fixed seed gives the same streams on each run. The three rows draw from this one generator
    // in turn, so a change to an earlier stream alters the later ones.
    QRandomGenerator rng(20240611);

    QByteArray noise(4 * mib, Qt::Uninitialized);
    for (char &c : noise)
        c = char(rng.bounded(256));
    // Random bytes may happen to contain a valid frame, so no list is given; this row only checks
    // that frames are well formed and that the read sizes agree.
    QTest::newRow("random bytes") << noise << false << QList<QByteArray>{};

    // The counts are 33 + 0..222, thus 33 to 255. The stream is full of sync pairs, but none may
    // lead to a frame.
    QByteArray badSyncs;
    while (badSyncs.size() < 4 * mib)
        badSyncs.append(char(0xAA)).append(char(0x55)).append(char(33 + rng.bounded(223)));
    QTest::newRow("AA 55 with counts above 32") << badSyncs << true << QList<QByteArray>{};

    // Frames between runs of bytes that hold no 0xAA, so nothing else can
    // pose as a frame start.
    QByteArray mixed;
    QList<QByteArray> frames;
    while (mixed.size() < 4 * mib) {
        // Gaps run from 0 to 299 bytes, so frames may touch, and long gaps in small reads pass the
        // 100-byte limit and get cleared.
        const int gap = int(rng.bounded(300));
        for (int i = 0; i < gap; ++i)
            mixed.append(char(rng.bounded(0xAA)));
        frames << makeFrame(int(rng.bounded(33)), quint16(rng.bounded(65536)));
        mixed += frames.last();
    }
    QTest::newRow("frames among noise") << mixed << true << frames;
}

// Big streams in one read, in 64-byte reads and a megabyte of them one byte
// at a time: the buffer stays small and no frame goes missing.
void TestFrameCutter::megabyteStreams()
{
    QFETCH(QByteArray, stream);
    QFETCH(bool, known);
    QFETCH(QList<QByteArray>, expected);

    // Frames that fail the checksum in the random row each give a debug message; the capture keeps
    // them out of the test log.
    MessageCapture quiet;
    QList<QByteArray> first;
    // The order matters: the single large read comes first and its frames are the reference for
    // the smaller reads.
    for (const int readSize : {1 << 30, 64, 1}) {
        const QByteArray input = readSize == 1 ? stream.left(1 << 20) : stream;
        QByteArray held;
        int count = 0;
        QList<QByteArray> got;
        // Tracks the peak over the run, since a buffer that grew and shrank again would not show
        // at the end.
        int maxHeld = 0;
        for (int at = 0; at < input.size(); at += readSize) {
            const auto r = framecutter::cut(held, input.mid(at, readSize), true, count);
            for (const QByteArray &f : r.frames)
                got.append(f);
            maxHeld = qMax(maxHeld, held.size());
        }
        QVERIFY2(maxHeld < framecutter::kClearLimit, qPrintable(QString::number(maxHeld)));
        // Checks each frame on its own, which is all that vouches for the frames of the random row
        // in the first pass: sync pair, length according to the count byte, and checksum.
        for (const QByteArray &f : got) {
            QCOMPARE(quint8(f[0]), quint8(0xAA));
            QCOMPARE(quint8(f[1]), quint8(0x55));
            QCOMPARE(f.size(), framecutter::frameLength(quint8(f[2])));
            QVERIFY(verifyCheckSum(f, f.size()));
        }
        if (readSize == 1) {
            // The shortened input may end inside a frame, so fewer frames are fine, but those
            // found must equal the start of the reference list.
            QVERIFY(got.size() <= first.size());
            QCOMPARE(got, first.mid(0, got.size()));
        } else if (first.isEmpty()) {
            // Where no frame is expected, first stays empty after the large read and the 64-byte
            // result is stored here as well; the comparison with expected after the loop then
            // covers it.
            first = got;
        } else {
            QCOMPARE(got, first);
        }
    }
    if (known)
        QCOMPARE(first, expected);
}

// No GUI is involved, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestFrameCutter)
#include "tst_framecutter.moc"
