// SPDX-License-Identifier: GPL-3.0-or-later
// The capture loader on real files: what it signals for files it refuses,
// the frames it hands on and the lines it skips, a refusal at the first
// frame, and progress on a long file.

#include "captureloader.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each test writes its bytes to a temporary file, runs the loader over it and compares what the
// listener heard. The listener turns each call into text or a number in one Run, so order and
// content are checked with plain list comparisons. Failures, line counts, acceptance, begin and
// finish share one list, which fixes their order; frames and progress are kept apart.
struct Run
{
    QStringList events; // in the order the loader gave them
    QStringList frames; // "firstChannel:hex|text"
    QList<int> progress;
    // Filled only by finished(), so it keeps its default after a failed load.
    capturefile::SkippedLines skipped;
};

// Loads bytes written to a real file; the first frame is refused with
// refusal when that is not empty.
Run load(const QByteArray &bytes, const QString &refusal = QString())
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("c.txt"));
    QFile out(name);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
    // Closing flushes QFile's write buffer, so the second QFile below reads the complete bytes.
    out.close();

    // Every step the loader tells, in the order it tells them.
    struct Recorder final : LoadListener
    {
        Run &run;
        const QString &name;
        const QString &refusal;
        // Holds references only: the three objects must outlive every call the loader makes.
        Recorder(Run &r, const QString &n, const QString &f) : run(r), name(n), refusal(f) {}
        Result<QString> beginFrames(const QByteArray &frame, const capturefile::CaptureScan &scan,
                                    int *first) override
        {
            run.events << QStringLiteral("begin %1 of %2").arg(QString::fromLatin1(frame.toHex())).arg(scan.lineCount());
            *first = 7;
            // A failure here must stop the load before any appendFrame; refusalAtFirstFrame relies
            // on it.
            return refusal.isEmpty() ? Result<QString>::success() : Result<QString>::failure(refusal);
        }
        void appendFrame(const QByteArray &frame, const QString &text, int first) override
        {
            // The last two values go in through one arg() call, so a percent sign in the hex or
            // text is not taken for a placeholder. The leading number is the 7 set in beginFrames,
            // which shows that the loader passes it on with each frame.
            run.frames << QStringLiteral("%1:%2|%3").arg(first).arg(QString::fromLatin1(frame.toHex()), text);
        }
        void lineCount(int n) override { run.events << QStringLiteral("lines %1").arg(n); }
        void accepted() override { run.events << QStringLiteral("accepted"); }
        void progress(int i) override { run.progress << i; }
        // The temporary path differs on each run, so it is cut out of a copy of the message;
        // "<path> 是空文件" is recorded as "failed 是空文件".
        void failed(const QString &t) override { run.events << QStringLiteral("failed") + QString(t).remove(name); }
        void finished(int n, const capturefile::SkippedLines &s) override
        {
            run.events << QStringLiteral("finished %1").arg(n);
            run.skipped = s;
        }
    };
    Run run;
    Recorder recorder(run, name, refusal);
    CaptureLoader loader;
    QFile in(name);
    if (!in.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(name));
    loader.load(&in, name, &recorder);
    return run;
}

} // namespace

class TestCaptureLoader : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with refusedFiles by its _data suffix and runs that test once for each
    // row.
    void refusedFiles_data();
    void refusedFiles();
    void framesAndSkippedLines();
    void refusalAtFirstFrame();
    void progressOnLongFile();
};

void TestCaptureLoader::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("empty") << QByteArray() << QStringList{"failed 是空文件"};
    // The explicit length 6 keeps the bytes after the zero; without it the literal would end there
    // and repeat the row above.
    QTest::newRow("only a zero byte") << QByteArray("\0AA 55", 6) << QStringList{"failed 是空文件"};
    // Two CR LF give three lines, the last one empty.
    QTest::newRow("empty first line") << QByteArray("\r\nAA 55 01 00 01 00\r\n")
                                      << QStringList{"lines 3", "failed 格式不正确(0)"};
    QTest::newRow("not a frame") << QByteArray("hello world\r\n") << QStringList{"lines 2", "failed 格式不正确(1)"};
    QTest::newRow("too few tokens") << QByteArray("AA 55\r\n") << QStringList{"lines 2", "failed 格式不正确(2)"};
    QTest::newRow("line too long") << "AA 55 01 00 01 00\r\n" + QByteArray(5000, 'A') + "\r\n"
                                   << QStringList{"lines 3", "failed 格式不正确(3) 第2行过长"};
}

void TestCaptureLoader::refusedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, events);
    const Run run = load(bytes);
    // Comparing the whole list also proves that no "accepted", "begin" or "finished" came.
    QCOMPARE(run.events, events);
    QVERIFY(run.frames.isEmpty());
}

void TestCaptureLoader::framesAndSkippedLines()
{
    // Line 3 has another token count and is skipped; the file's end piece
    // after the last CR LF is not counted as skipped.
    const Run run = load("AA 55 01 00 05 00 | 2024-05-01 10:00:00.000\r\n"
                         "AA 55 01 00 06 00 | 2024-05-01 10:00:00.010\r\n"
                         "AA 55 02 00 07 00 08 00\r\n"
                         " AA 55 01 00 09 00 | 2024-05-01 10:00:00.030 \r\n");
    // The 5 counts lines, not frames: four CR LF leave an empty fifth piece.
    QCOMPARE(run.events, (QStringList{"lines 5", "accepted", "begin aa5501000500 of 5", "finished 5"}));
    // The fourth line's outer spaces are gone from its text, and the hex holds only the bytes
    // before the bar.
    QCOMPARE(run.frames, (QStringList{"7:aa5501000500|AA 55 01 00 05 00 | 2024-05-01 10:00:00.000",
                                      "7:aa5501000600|AA 55 01 00 06 00 | 2024-05-01 10:00:00.010",
                                      "7:aa5501000900|AA 55 01 00 09 00 | 2024-05-01 10:00:00.030"}));
    QCOMPARE(run.skipped.count, 1);
    QCOMPARE(run.skipped.firstLine, 3);
}

void TestCaptureLoader::refusalAtFirstFrame()
{
    const Run run = load("AA 55 01 00 05 00\r\nAA 55 01 00 06 00\r\n", QStringLiteral("too many"));
    // Acceptance comes before beginFrames, so a failure can still follow "accepted". This message
    // holds no path, hence no space after "failed".
    QCOMPARE(run.events, (QStringList{"lines 3", "accepted", "begin aa5501000500 of 3", "failedtoo many"}));
    QVERIFY(run.frames.isEmpty());
}

void TestCaptureLoader::progressOnLongFile()
{
    QByteArray bytes;
    for (int i = 0; i < 25001; ++i)
        bytes += "AA 55 01 00 05 00\r\n";
    const Run run = load(bytes);
    QCOMPARE(run.frames.size(), 25001);
    // One report for each 10000 lines, starting at 0; the next would be 30000, past the end.
    QCOMPARE(run.progress, (QList<int>{0, 10000, 20000}));
    // 25001 frame lines plus the empty piece after the last CR LF.
    QCOMPARE(run.events.last(), QStringLiteral("finished 25002"));
}

QTEST_GUILESS_MAIN(TestCaptureLoader)
#include "tst_captureloader.moc"
