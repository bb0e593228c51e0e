// SPDX-License-Identifier: GPL-3.0-or-later
// Captures read piece by piece give exactly the frames the window's loader
// takes from the whole text, also with LF line ends, fail on the same
// first-line faults, and refuse the lines the window would skip or misread,
// with a line naming file, line and reason.

#include "clitest.h"

#include "core/stamp.h"

#include <QtTest>

using clitest::Frame;

namespace {

// What the two readers are compared by: the line in the file, counted from 1, the frame's bytes
// and the text of its stamp, empty when the line has none.
struct Taken {
    qint64 line;
    QByteArray bytes;
    QString time;
    bool operator==(const Taken &o) const { return line == o.line && bytes == o.bytes && time == o.time; }
};

// Collects what next() hands out until it returns false, then copies the stream's error, which is
// empty after a proper end. A frame out of sequence or with a wrong timeMs gives an empty list and
// leaves *error as it was; that fails the callers, which expect either frames or an error text.
QVector<Taken> streamed(const QByteArray &text, QString *error)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    cli::CaptureStream stream(&buffer, QStringLiteral("capture.txt"), true);
    QVector<Taken> out;
    cli::CaptureFrame f;
    qint64 number = 0;
    while (stream.next(&f)) {
        // The stamp read from the line's bytes is the one its text names.
        if (f.number != ++number || f.timeMs != (f.time.isEmpty() ? -1 : timestamp::stampMs(f.time)))
            return {};
        out.append({f.line, f.bytes, f.time});
    }
    *error = stream.error();
    return out;
}

// The window's loader on the whole text: lines at CR LF, the first line's
// token count, the others skipped.
QVector<Taken> windowLoad(const QByteArray &text)
{
    capturefile::CaptureReader reader(capturefile::captureText(text));
    QVector<Taken> out;
    if (reader.check() != capturefile::Check::Ok)
        return out;
    while (reader.nextLine()) {
        if (reader.tokenCount() != reader.firstLineTokenCount())
            continue;
        const QString line = reader.line();
        // The stamp's text begins after the three characters of the separator. lineIndex() counts
        // from 0, Taken from 1.
        const int bar = line.indexOf(QLatin1String(" | "));
        out.append({reader.lineIndex() + 1, reader.lineBytes(), bar >= 0 ? line.mid(bar + 3) : QString()});
    }
    return out;
}

// Values step by 31 from frame to frame and by 1009 from channel to channel, kept to 16 bits, so a
// lost or swapped frame shows: ramp(2, 2) is {0, 1009}, {31, 1040}. As 31 is odd, a channel
// repeats no value within 65536 frames, more than the 30000 used here.
QVector<Frame> ramp(int n, int channels)
{
    QVector<Frame> frames;
    for (int i = 0; i < n; ++i) {
        Frame f;
        for (int c = 0; c < channels; ++c)
            f << (i * 31 + c * 1009) % 65536;
        frames << f;
    }
    return frames;
}

} // namespace

class TestCaptureStream : public QObject
{
    Q_OBJECT

private slots:
    void sameFramesAsTheWindow_data();
    void sameFramesAsTheWindow();
    void fileFaults_data();
    void fileFaults();
    void lineFaults_data();
    void lineFaults();
};

void TestCaptureStream::sameFramesAsTheWindow_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("frames");

    const QVector<Frame> five = ramp(5, 4);
    QTest::newRow("CR LF") << clitest::capture(five) << 5;
    QTest::newRow("CR LF, time stamps") << clitest::capture(five, true) << 5;
    QTest::newRow("no line end after the last line") << clitest::capture(five).chopped(2) << 5;
    // The first token has to be AA in capitals (see the "lower-case aa" row of fileFaults_data),
    // so the start of the frames is put back after toLower().
    QTest::newRow("lower-case hex digits") << clitest::capture(five).toLower().replace("aa 55", "AA 55") << 5;
    // Pieces of a megabyte: lines run across their ends.
    QTest::newRow("several pieces") << clitest::capture(ramp(30000, 16), true) << 30000;
}

void TestCaptureStream::sameFramesAsTheWindow()
{
    QFETCH(QByteArray, text);
    QFETCH(int, frames);
    // The loader needs CR LF, so its result on the original text is the reference for both passes
    // below. The count is checked first, or two empty lists would pass as equal.
    const QVector<Taken> window = windowLoad(text);
    QCOMPARE(window.size(), frames);

    QString error;
    QVector<Taken> got = streamed(text, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(got == window);

    // The same file with LF line ends: the same frames on the same lines.
    QByteArray lf = text;
    lf.replace("\r\n", "\n");
    got = streamed(lf, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(got == window);
}

void TestCaptureStream::fileFaults_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("frames"); // handed out before the error; -1: a late piece's, not counted

    const QByteArray good = clitest::capture(ramp(2, 2));
    QTest::newRow("no bytes") << QByteArray() << "capture.txt: empty file" << 0;
    // The control byte is reported ahead of the format error that a first token other than AA
    // would give.
    QTest::newRow("zero byte first") << QByteArray('\0' + good) << "capture.txt: line 1: control byte 0x00 at column 1"
                                     << 0;
    QTest::newRow("CR LF first") << QByteArray("\r\n" + good)
                                 << "capture.txt: line 1: format error (0): the first line is empty" << 0;
    QTest::newRow("LF first") << QByteArray("\n" + good)
                              << "capture.txt: line 1: format error (0): the first line is empty" << 0;
    QTest::newRow("lower-case aa") << QByteArray("aa" + good.mid(2))
                                   << "capture.txt: line 1: format error (1): the first token is not AA" << 0;
    QTest::newRow("leading space") << QByteArray(" " + good)
                                   << "capture.txt: line 1: format error (1): the first token is not AA" << 0;
    QTest::newRow("three tokens") << QByteArray("AA 55 02\r\n" + good)
                                  << "capture.txt: line 1: format error (2): the first line has fewer than 4 tokens" << 0;

    // Lines no capture can have are refused wherever they stand, and a line
    // of megabytes is not read to its end first.
    const QString tooLong = QStringLiteral("format error (3): the line is longer than 4096 characters");
    // No frame is expected although two good lines stand before the long one: the length is
    // checked before any line of the same piece is handed out.
    QTest::newRow("one line over the limit") << QByteArray(good + QByteArray(4097, 'A') + "\r\n" + good)
                                             << "capture.txt: line 3: " + tooLong << 0;
    QTest::newRow("a line at the limit is a line")
        << QByteArray(good + QByteArray(4096, 'A') + "\r\n")
        << "capture.txt: line 3: token 1 'AAAAAAAAAAAAAAAAAAAAAAAA...' is not two hex digits" << 2;
    QTest::newRow("a 10 MB word") << QByteArray("AA 55 01 00 01 " + QByteArray(10 << 20, 'B'))
                                  << "capture.txt: line 1: " + tooLong << 0;
    // The good lines are 30000 times 108 bytes, about 3.2 MB, so frames of earlier pieces are out
    // before the long line is met. How many depends on where the pieces end, hence -1.
    QTest::newRow("in a later piece, with LF line ends")
        << QByteArray(clitest::capture(ramp(30000, 16)).replace("\r\n", "\n") + QByteArray(5000, 'C') + "\n")
        << "capture.txt: line 30001: " + tooLong << -1;
}

// Lines the window's loader skips or reads otherwise (the command-line
// cases are in tst_commands).
void TestCaptureStream::lineFaults_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("frames"); // handed out before the error

    const QVector<Frame> five = ramp(5, 4);
    // Columns count characters as the text has them, not bytes.
    QByteArray accent = clitest::capture(ramp(4, 2), true);
    accent.insert(accent.indexOf("\r\n", accent.indexOf("\r\n") + 2) + 2 + 6, "\xC3\xA9\x07");
    QTest::newRow("control byte after a two-byte character")
        << accent << "capture.txt: line 3: control byte 0x07 at column 8" << 2;
    QByteArray invalid = clitest::capture(ramp(4, 2), true);
    invalid.insert(invalid.indexOf("\r\n", invalid.indexOf("\r\n") + 2) + 2 + 6, "\xFF");
    // The byte is decoded to U+FFFD, which is three bytes in UTF-8. The literal is split before 02
    // because the \x escape would otherwise take in those digits too.
    QTest::newRow("a byte no UTF-8 has")
        << invalid << QString::fromUtf8("capture.txt: line 3: token 3 '\xEF\xBF\xBD" "02' is not two hex digits") << 2;
    QByteArray crOnly = clitest::capture(ramp(4, 2), true);
    crOnly[crOnly.indexOf("\r\n", crOnly.indexOf("\r\n") + 2) + 1] = ' ';
    QTest::newRow("a CR alone ending a line")
        << crOnly << "capture.txt: line 2: a CR alone at column 50 (two lines run together?)" << 1;
    QByteArray unstampedLast = clitest::capture(ramp(3, 2), true) + clitest::capture(ramp(1, 2)).chopped(2);
    QTest::newRow("the last line, without its end, unstamped")
        << unstampedLast << "capture.txt: line 4: no time stamp; the first line has one" << 3;
    QTest::newRow("time stamp lost after line 2")
        << QByteArray(clitest::capture(ramp(2, 4), true) + clitest::capture(ramp(3, 4)))
        << "capture.txt: line 3: no time stamp; the first line has one" << 2;
    QByteArray spaced = clitest::capture(five);
    spaced.insert(spaced.indexOf("\r\n") + 2 + 2, ' ');
    QTest::newRow("two spaces") << spaced << "capture.txt: line 2: token 2 is empty (a space too many)" << 1;
    QByteArray zero = clitest::capture(five);
    zero[zero.indexOf("\r\n", zero.indexOf("\r\n") + 2) + 7] = '\0';
    QTest::newRow("zero byte") << zero << "capture.txt: line 3: control byte 0x00 at column 6" << 2;
    QByteArray padded = clitest::capture(ramp(3, 2));
    // Both later lines get the tab; the first of them is the one reported.
    padded.replace("\r\nAA", "\r\n\tAA");
    QTest::newRow("tab before a line") << padded << "capture.txt: line 2: control byte 0x09 at column 1" << 1;
    QByteArray trailing = clitest::capture(ramp(3, 2));
    trailing.insert(trailing.indexOf("\r\n"), ' ');
    QTest::newRow("space after a line") << trailing << "capture.txt: line 1: token 9 is empty (a space too many)" << 0;
    QTest::newRow("empty line") << QByteArray(clitest::capture(ramp(2, 2)) + "\r\n" + clitest::capture(ramp(1, 2)))
                                << "capture.txt: line 3: empty line" << 2;
    QByteArray stamp = clitest::capture(ramp(2, 2), true);
    stamp.replace("14:07:00.001", "14:07:00,001");
    QTest::newRow("time stamp of another shape")
        << stamp << "capture.txt: line 2: time stamp '2026-03-05 14:07:00,001' is not yyyy-MM-dd hh:mm:ss.zzz" << 1;
    // Right shape, no such moment: refused where it stands, not read as a
    // capture without stamps.
    const QByteArray stamped = clitest::capture(ramp(4, 2), true);
    const QByteArray second("2026-03-05 14:07:00.001");
    for (const char *bad : {"2026-02-30 14:07:00.001", "2026-13-05 14:07:00.001", "2026-03-05 24:07:00.001",
                            "2026-03-05 14:60:00.001", "2026-03-05 14:07:60.001", "0000-03-05 14:07:00.001"}) {
        QTest::newRow(bad) << QByteArray(stamped).replace(second, bad)
                           << QStringLiteral("capture.txt: line 2: time stamp '%1' is not a real date and time").arg(bad)
                           << 1;
    }
    QByteArray sync = clitest::capture(ramp(2, 2));
    sync.replace(sync.indexOf("\r\nAA 55") + 5, 2, "56");
    QTest::newRow("no AA 55") << sync << "capture.txt: line 2: the frame does not start with AA 55" << 1;
}

void TestCaptureStream::lineFaults()
{
    // QFETCH reads the row of the test function being run, so the shared body gets the rows of
    // lineFaults_data() here.
    fileFaults();
}

void TestCaptureStream::fileFaults()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QFETCH(int, frames);
    QString got;
    const QVector<Taken> taken = streamed(text, &got);
    QCOMPARE(got, error);
    if (frames >= 0)
        QCOMPARE(taken.size(), frames);
}

QTEST_GUILESS_MAIN(TestCaptureStream)
#include "tst_capturestream.moc"
