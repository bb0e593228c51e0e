// SPDX-License-Identifier: GPL-3.0-or-later
// palvitra-cli capture, run as the real program on real pseudo-terminals: the
// test plays the board on the master side and reads the file the program
// writes.

#include "core/capturefile.h"
#include "core/hextext.h"
#include "debugframes.h"
#include "fulldisk.h"
#include "ptypair.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

// A frame that carries its sequence number as its first value.
QByteArray sequenceFrame(int n, bool goodSum = true)
{
    return debugframes::generateFrame(
        4, [n](int k) { return k == 0 ? (n & 0xFFFF) : ((n * 31 + k * 977) & 0xFFFF); }, goodSum);
}

// What Save writes for these frames, taken without time stamps.
QByteArray referenceFile(const QVector<QByteArray> &frames)
{
    QVector<QString> lines;
    for (const QByteArray &f : frames)
        lines.append(frameText(f, false));
    return capturefile::captureBytes(lines);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Status {
    bool found = false;
    qint64 frames = -1, rejected = -1, skipped = -1;
};

// The counts of the last status line on standard error.
Status lastStatus(const QByteArray &stderrBytes)
{
    static const QRegularExpression re(QStringLiteral(
        "^capture: \\d+:\\d\\d:\\d\\d, (\\d+) frames, \\d+ frames/s, (\\d+) dropped by checksum, (\\d+) bytes skipped"));
    Status s;
    for (const QString &line : QString::fromLocal8Bit(stderrBytes).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = re.match(line);
        if (m.hasMatch()) {
            s.found = true;
            s.frames = m.captured(1).toLongLong();
            s.rejected = m.captured(2).toLongLong();
            s.skipped = m.captured(3).toLongLong();
        }
    }
    return s;
}

// Runs the program with a file-size limit, as a nearly full disk gives.
class LimitedProcess : public QProcess
{
public:
    rlim_t fileSizeLimit = RLIM_INFINITY;

protected:
    void setupChildProcess() override
    {
        if (fileSizeLimit != RLIM_INFINITY) {
            const rlimit limit {fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
    }
};

// Hang guard for waiting on a running program: up to timeoutMs until done().
template <typename Done>
bool waitUntil(QProcess &p, Done done, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        p.waitForReadyRead(20);
    }
    return true;
}

// The program must not inherit the test's ends of a terminal: a master held
// open by the program itself would never let its port hang up.
void keepFromChildren(const PtyPair &pty)
{
    ::fcntl(pty.masterFd(), F_SETFD, FD_CLOEXEC);
    ::fcntl(pty.slaveFd(), F_SETFD, FD_CLOEXEC);
}

// Hang guard for the end of a program that may have ended already.
bool ended(QProcess &p)
{
    return p.state() == QProcess::NotRunning || p.waitForFinished(20000);
}

} // namespace

class TestCapture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void usage_data();
    void usage();
    void goodFramesExactly_data();
    void goodFramesExactly();
    void signalLeavesCompleteFile_data();
    void signalLeavesCompleteFile();
    void noFrameHint_data();
    void noFrameHint();
    void portVanishes_data();
    void portVanishes();
    void fullDisk();
    void overEarlierFile_data();
    void overEarlierFile();
    void unopenablePort_data();
    void unopenablePort();

private:
    QTemporaryDir dir;
    QString cli = QStringLiteral(PALVITRA_CLI_PATH);
};

void TestCapture::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QFile::exists(cli));
}

void TestCapture::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");

    QTest::newRow("help") << QStringList{"--help"} << 0 << "--seconds S" << "";
    QTest::newRow("no port") << QStringList{"-o", "x.txt"} << 2 << "" << "--port is missing";
    QTest::newRow("no output") << QStringList{"--port", "ttyS0"} << 2 << "" << "-o FILE is missing";
    QTest::newRow("seconds and frames")
        << QStringList{"--port", "p", "-o", "x", "--seconds", "1", "--frames", "2"} << 2 << "" << "not both";
    QTest::newRow("bad baud") << QStringList{"--port", "p", "-o", "x", "--baud", "fast"} << 2 << "" << "--baud";
    QTest::newRow("zero frames") << QStringList{"--port", "p", "-o", "x", "--frames", "0"} << 2 << "" << "--frames";
    QTest::newRow("unknown option") << QStringList{"--port", "p", "-o", "x", "--loud"} << 2 << "" << "'--loud'";
    // An option where a value is due is never taken as the value.
    QTest::newRow("port, then a flag") << QStringList{"--port", "--timestamps", "-o", "x"} << 2 << ""
                                       << "--port needs a port name, not the option '--timestamps'";
    QTest::newRow("port, then an option with its value")
        << QStringList{"--port", "--baud", "2000000", "-o", "x"} << 2 << "" << "not the option '--baud'";
    QTest::newRow("output, then an option") << QStringList{"--port", "p", "-o", "--seconds", "5"} << 2 << ""
                                            << "-o needs a file name, or - for standard output, not the option "
                                               "'--seconds'";
    QTest::newRow("frames, then an option") << QStringList{"--port", "p", "-o", "x", "--frames", "--reconnect"}
                                            << 2 << "" << "not the option '--reconnect'";
    QTest::newRow("around what") << QStringList{"--port", "p", "-o", "x", "--around", "touches"} << 2 << ""
                                 << "--around needs presses or dip:N";
    QTest::newRow("around a dip of nothing") << QStringList{"--port", "p", "-o", "x", "--around", "dip:0"} << 2 << ""
                                             << "--around needs presses or dip:N";
    QTest::newRow("pre without around") << QStringList{"--port", "p", "-o", "x", "--pre", "2"} << 2 << ""
                                        << "--pre and --post are for --around";
    QTest::newRow("keys without around") << QStringList{"--port", "p", "-o", "x", "--keys", "2"} << 2 << ""
                                         << "--keys is for --around";
    QTest::newRow("around, a module refused") << QStringList{"--port", "p", "-o", "x", "--around", "presses", "--keys", "9"}
                                              << 2 << "" << "capture: --around: --keys: expected 1 to 8";
    QTest::newRow("negative number is a value") << QStringList{"--port", "p", "-o", "x", "--seconds", "-5"} << 2
                                                << "" << "--seconds needs a positive number (see";
}

void TestCapture::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);

    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(cli, QStringList{"capture"} + args);
    QVERIFY(ended(p));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), exitCode);
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardOutput()).contains(stdoutHas));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(err.contains(stderrHas), qPrintable(err));
    QCOMPARE(err.count(QLatin1Char('\n')), exitCode == 0 ? 0 : 1);
    // A command line that is refused creates no file.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x"))));
}

void TestCapture::goodFramesExactly_data()
{
    QTest::addColumn<bool>("checksum");
    QTest::addColumn<bool>("timeStamps");
    QTest::addColumn<bool>("toStdout");

    QTest::newRow("checksum on, file") << true << false << false;
    QTest::newRow("checksum off, file") << false << false << false;
    QTest::newRow("checksum on, time stamps") << true << true << false;
    QTest::newRow("checksum on, standard output") << true << false << true;
}

// Sequence-numbered frames with junk in front of some, wrong checksums on
// others and a quiet gap in the middle: the file holds exactly the frames
// the reader accepts, in order, as Save would write them, and the last status
// line counts exactly what was sent.
void TestCapture::goodFramesExactly()
{
    QFETCH(bool, checksum);
    QFETCH(bool, timeStamps);
    QFETCH(bool, toStdout);

    PtyPair pty;
    QVERIFY(pty.isValid());

    QByteArray firstHalf, secondHalf;
    QVector<QByteArray> accepted;
    int badFrames = 0;
    int junkBytes = 0;
    const int total = 400;
    for (int n = 0; n < total; ++n) {
        QByteArray &out = n < total / 2 ? firstHalf : secondHalf;
        if (n % 7 == 3) {
            // Junk without a sync byte in front of the frame.
            const QByteArray junk = QByteArray::fromHex("0102035507FE11").left(1 + n % 7);
            out += junk;
            junkBytes += junk.size();
        }
        if (n % 11 == 5) {
            const QByteArray bad = sequenceFrame(100000 + n, false);
            out += bad;
            ++badFrames;
            if (!checksum)
                accepted.append(bad);
        }
        const QByteArray good = sequenceFrame(n);
        out += good;
        accepted.append(good);
    }

    const QString path = dir.filePath(QStringLiteral("good.txt"));
    QFile::remove(path);
    QProcess p;
    QStringList args{"capture", "--port", pty.slavePath(), "--baud", "2000000",
                     "--frames", QString::number(accepted.size()), "-o", toStdout ? "-" : path};
    if (!checksum)
        args << "--no-checksum";
    if (timeStamps)
        args << "--timestamps";
    p.start(cli, args);
    QVERIFY(p.waitForStarted());
    QByteArray err;
    // The port is open once the first status line is out.
    QVERIFY(waitUntil(p, [&] { return (err += p.readAllStandardError()).contains("capture: "); }));

    QVERIFY(pty.write(firstHalf));
    // Once the first half is in, the quiet line is reported as such.
    int firstHalfFrames = 0;
    for (const QByteArray &f : accepted)
        firstHalfFrames += firstHalf.contains(f);
    const QRegularExpression quiet(QStringLiteral(", %1 frames, [^\n]*, no data for \\d+ s").arg(firstHalfFrames));
    QVERIFY(waitUntil(p, [&] {
        err += p.readAllStandardError();
        return quiet.match(QString::fromLocal8Bit(err)).hasMatch();
    }));
    // Flushed while it runs: the file already holds the first half.
    if (!toStdout && !timeStamps)
        QCOMPARE(readAll(path), referenceFile(accepted.mid(0, firstHalfFrames)));
    QVERIFY(pty.write(secondHalf));
    QVERIFY(ended(p));
    err += p.readAllStandardError();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, err.constData());

    const QByteArray written = toStdout ? p.readAllStandardOutput() : readAll(path);
    const QByteArray expected = referenceFile(accepted);
    if (timeStamps) {
        // Every line is the frame's text, " | " and a local time of this run.
        const QList<QByteArray> lines = written.split('\n');
        const QList<QByteArray> reference = expected.split('\n');
        QCOMPARE(lines.size(), reference.size());
        const QRegularExpression stamp(QStringLiteral("^ \\| \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\r$"));
        for (int i = 0; i + 1 < lines.size(); ++i) {
            const QByteArray ref = reference.at(i).left(reference.at(i).size() - 1);
            QVERIFY2(lines.at(i).startsWith(ref), lines.at(i).constData());
            QVERIFY2(stamp.match(QString::fromLatin1(lines.at(i).mid(ref.size()))).hasMatch(), lines.at(i).constData());
        }
    } else {
        QCOMPARE(written, expected);
    }

    const Status s = lastStatus(err);
    QVERIFY2(s.found, err.constData());
    QCOMPARE(s.frames, qint64(accepted.size()));
    QCOMPARE(s.rejected, qint64(checksum ? badFrames : 0));
    QCOMPARE(s.skipped, qint64(junkBytes));
}

void TestCapture::signalLeavesCompleteFile_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("boardGoesToo");
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    // Ctrl-C in a terminal that runs the board as well: its port hangs up
    // while the capture ends.
    QTest::newRow("SIGINT, board ends too") << int(SIGINT) << true;
}

// A signal mid-capture, while frames keep coming: exit 0, a file of whole
// lines, the first k frames sent, and a last status line that counts them.
void TestCapture::signalLeavesCompleteFile()
{
    QFETCH(int, signal);
    QFETCH(bool, boardGoesToo);
    auto board = std::make_unique<PtyPair>();
    PtyPair &pty = *board;
    QVERIFY(pty.isValid());
    keepFromChildren(pty);
    const QString path = dir.filePath(QStringLiteral("signal.txt"));
    QFile::remove(path);

    QProcess p;
    p.start(cli, QStringList{"capture", "--port", pty.slavePath(), "-o", path});
    QVERIFY(p.waitForStarted());
    QByteArray err;
    QVERIFY(waitUntil(p, [&] { return (err += p.readAllStandardError()).contains("capture: "); }));

    QVector<QByteArray> sent;
    QElapsedTimer guard;
    guard.start();
    while (QFileInfo(path).size() < 2000 && guard.elapsed() < 20000) {
        for (int i = 0; i < 20; ++i) {
            sent.append(sequenceFrame(sent.size()));
            QVERIFY(pty.write(sent.last()));
        }
        QTest::qWait(5);
    }
    ::kill(pid_t(p.processId()), signal);
    if (boardGoesToo)
        board.reset();
    // Frames keep coming while it ends.
    for (int i = 0; i < 50 && board && p.state() != QProcess::NotRunning; ++i) {
        sent.append(sequenceFrame(sent.size()));
        pty.write(sent.last(), 100);
        p.waitForFinished(5);
    }
    QVERIFY(ended(p));
    err += p.readAllStandardError();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, err.constData());

    const QByteArray written = readAll(path);
    const int lines = written.count('\n');
    QVERIFY(lines > 0);
    QCOMPARE(written, referenceFile(sent.mid(0, lines)));
    QCOMPARE(lastStatus(err).frames, qint64(lines));
    QVERIFY2(!err.contains("disappeared"), err.constData());
}

void TestCapture::noFrameHint_data()
{
    QTest::addColumn<QByteArray>("noise");
    QTest::addColumn<int>("rejected");
    // What a wrong baud rate gives: bytes, never a sync pair.
    QByteArray junk;
    for (int i = 0; i < 40; ++i)
        junk += char(i * 37 % 0xAA);
    QTest::newRow("bytes without a frame") << junk << 0;
    // Frames of a board that sums another way: each dropped by the checksum.
    QTest::newRow("frames of wrong checksum") << sequenceFrame(7, false) << 1;
}

// Bytes keep coming and none forms a frame: after 5 s the status line says
// what to check, and the program keeps reading: the frames that follow are
// all in the file and the hint goes.
void TestCapture::noFrameHint()
{
    QFETCH(QByteArray, noise);
    QFETCH(int, rejected);
    PtyPair pty;
    QVERIFY(pty.isValid());
    const QString path = dir.filePath(QStringLiteral("hint.txt"));
    QFile::remove(path);
    QVector<QByteArray> good;
    for (int n = 0; n < 30; ++n)
        good.append(sequenceFrame(n));

    QProcess p;
    p.start(cli, QStringList{"capture", "--port", pty.slavePath(), "--frames", QString::number(good.size()), "-o", path});
    QVERIFY(p.waitForStarted());
    QByteArray err;
    QVERIFY(waitUntil(p, [&] { return (err += p.readAllStandardError()).contains("capture: "); }));
    const QByteArray hint = "check the baud rate, --no-checksum and the wiring";
    int sentNoise = 0;
    QVERIFY(waitUntil(p, [&] {
        sentNoise += pty.write(noise);
        QTest::qWait(50);
        return (err += p.readAllStandardError()).contains(hint);
    }));
    QVERIFY2(QRegularExpression(QStringLiteral(", bytes but no frame for [5-9] s: check the baud rate"))
                 .match(QString::fromLocal8Bit(err)).hasMatch(), err.constData());
    QCOMPARE(p.state(), QProcess::Running);
    QVERIFY(pty.write(good.toList().join()));
    QVERIFY(ended(p));
    err += p.readAllStandardError();
    QVERIFY2(p.exitCode() == 0, err.constData());
    QCOMPARE(readAll(path), referenceFile(good));
    const QByteArray last = err.trimmed().split('\n').last();
    QVERIFY2(!last.contains(hint), last.constData());
    QCOMPARE(lastStatus(err).rejected, qint64(rejected * sentNoise));
}

void TestCapture::portVanishes_data()
{
    QTest::addColumn<bool>("reconnect");
    QTest::newRow("without --reconnect") << false;
    QTest::newRow("with --reconnect") << true;
}

// The device goes away mid-capture (its pseudo-terminal closes). Without
// --reconnect the program says so and ends with 3, keeping the file; with it,
// it waits for the port to come back (a new terminal under the same name)
// and goes on.
void TestCapture::portVanishes()
{
    QFETCH(bool, reconnect);
    // The port's name is a link, so a new terminal can take it over.
    const QString port = dir.filePath(QStringLiteral("ttyBoard%1").arg(reconnect));
    const QString path = dir.filePath(QStringLiteral("vanish.txt"));
    QFile::remove(path);
    QFile::remove(port);
    auto pty = std::make_unique<PtyPair>();
    QVERIFY(pty->isValid());
    keepFromChildren(*pty);
    QVERIFY(QFile::link(pty->slavePath(), port));

    QVector<QByteArray> before, after;
    for (int n = 0; n < 50; ++n)
        before.append(sequenceFrame(n));
    for (int n = 50; n < 80; ++n)
        after.append(sequenceFrame(n));

    QProcess p;
    QStringList args{"capture", "--port", port, "-o", path};
    if (reconnect)
        args << "--reconnect" << "--frames" << QString::number(before.size() + after.size());
    p.start(cli, args);
    QVERIFY(p.waitForStarted());
    QByteArray err;
    QVERIFY(waitUntil(p, [&] { return (err += p.readAllStandardError()).contains("capture: "); }));
    QVERIFY(pty->write(before.toList().join()));
    // Everything sent has been taken before the device goes.
    const QByteArray taken = QByteArray::number(before.size()) + " frames,";
    QVERIFY(waitUntil(p, [&] { return (err += p.readAllStandardError()).contains(taken); }));
    // An unplugged adapter takes its device node along. The link goes
    // before the terminal: once the terminal is gone its number is free, and
    // any program that opens a terminal meanwhile (a busy machine runs many)
    // may take it; a link still there would lead the capture to that
    // terminal, whatever the test's timing.
    QFile::remove(port);
    pty.reset();
    QVERIFY(waitUntil(p, [&] { return (err += p.readAllStandardError()).contains("disappeared"); }));

    if (!reconnect) {
        QVERIFY(ended(p));
        err += p.readAllStandardError();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 3);
        QCOMPARE(readAll(path), referenceFile(before));
        return;
    }

    // Gone for a while, then back under the same name.
    QTest::qWait(700);
    QCOMPARE(p.state(), QProcess::Running);
    pty = std::make_unique<PtyPair>();
    QVERIFY(pty->isValid());
    QVERIFY(QFile::link(pty->slavePath(), port));
    QVERIFY(waitUntil(p, [&] { return (err += p.readAllStandardError()).contains("is back"); }));
    QVERIFY(pty->write(after.toList().join()));
    QVERIFY(ended(p));
    err += p.readAllStandardError();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, err.constData());
    QCOMPARE(readAll(path), referenceFile(before + after));
    QCOMPARE(lastStatus(err).frames, qint64(before.size() + after.size()));
}

// A disk that fills (here a file-size limit, as a nearly full disk gives):
// the program says so, ends with 4 and the file keeps every whole line that
// fitted, never half a line.
void TestCapture::fullDisk()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    const QString path = dir.filePath(QStringLiteral("full.txt"));
    QFile::remove(path);
    const int limit = 10000;

    LimitedProcess p;
    p.fileSizeLimit = limit;
    p.start(cli, QStringList{"capture", "--port", pty.slavePath(), "-o", path});
    QVERIFY(p.waitForStarted());
    QByteArray err;
    QVERIFY(waitUntil(p, [&] { return (err += p.readAllStandardError()).contains("capture: "); }));

    QVector<QByteArray> sent;
    QElapsedTimer guard;
    guard.start();
    while (p.state() != QProcess::NotRunning && guard.elapsed() < 20000) {
        for (int i = 0; i < 20; ++i) {
            sent.append(sequenceFrame(sent.size()));
            if (!pty.write(sent.last(), 100))
                break;
        }
        p.waitForFinished(5);
    }
    QVERIFY(ended(p));
    err += p.readAllStandardError();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 4, err.constData());
    QVERIFY2(err.contains("disk full"), err.constData());

    const QByteArray written = readAll(path);
    const int lineBytes = referenceFile({sent.first()}).size();
    QCOMPARE(written.size(), limit / lineBytes * lineBytes);
    QCOMPARE(written, referenceFile(sent.mid(0, written.count('\n'))));
    QVERIFY2(err.contains(QByteArray("keeps the ") + QByteArray::number(limit / lineBytes) + " frames"),
             err.constData());
}

void TestCapture::overEarlierFile_data()
{
    QTest::addColumn<bool>("full");
    QTest::newRow("room: replaced at the end") << false;
    QTest::newRow("full disk: kept as it was") << true;
}

// A file of the name given is replaced only by a capture that ended well;
// on a real full disk it stays as it was, and nothing is left beside it.
void TestCapture::overEarlierFile()
{
    QFETCH(bool, full);
    PtyPair pty;
    QVERIFY(pty.isValid());
    keepFromChildren(pty);
    FullDisk disk;
    QVERIFY(disk.isValid());
    const QString path = disk.path(QStringLiteral("run.txt"));
    const QByteArray earlier("AA 55 00 FF\r\n");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(earlier) == earlier.size());
    f.close();
    if (full)
        QVERIFY(disk.fill());

    QVector<QByteArray> sent;
    for (int n = 0; n < 50; ++n)
        sent.append(sequenceFrame(n));
    QProcess p;
    p.start(cli, QStringList{"capture", "--port", pty.slavePath(), "--frames", "50", "-o", path});
    QVERIFY(p.waitForStarted());
    QByteArray err;
    QVERIFY(waitUntil(p, [&] { return (err += p.readAllStandardError()).contains("capture: "); }));
    QByteArray bytes;
    for (const QByteArray &frame : sent)
        bytes += frame;
    QVERIFY(pty.write(bytes));
    QVERIFY(ended(p));
    disk.unfill();
    err += p.readAllStandardError();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    if (full) {
        QVERIFY2(p.exitCode() == 4, err.constData());
        const QString said = QStringLiteral("palvitra-cli: capture: %1: disk full (%2); it is as it was before the "
                                            "capture, whose 50 frames are dropped\n")
                                 .arg(path, disk.reason());
        QVERIFY2(QString::fromLocal8Bit(err).endsWith(said), err.constData());
        QCOMPARE(readAll(path), earlier);
        // The last status line counts what the file holds: none of them.
        QCOMPARE(lastStatus(err).frames, qint64(0));
    } else {
        QVERIFY2(p.exitCode() == 0, err.constData());
        QCOMPARE(readAll(path), referenceFile(sent));
    }
    QCOMPARE(disk.names(), QStringList{QStringLiteral("run.txt")});
}

void TestCapture::unopenablePort_data()
{
    QTest::addColumn<QString>("port");
    QTest::newRow("no such device") << dir.filePath(QStringLiteral("ttyNothere"));
    QTest::newRow("not a terminal") << dir.filePath(QStringLiteral("plain-file"));
}

// One line with the port's own error text, exit 1, and no file.
void TestCapture::unopenablePort()
{
    QFETCH(QString, port);
    if (port.endsWith(QLatin1String("plain-file"))) {
        QFile f(port);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QSerialPort probe;
    probe.setPortName(port);
    QVERIFY(!probe.open(QIODevice::ReadWrite));
    const QString portError = probe.errorString();

    const QString path = dir.filePath(QStringLiteral("never.txt"));
    QProcess p;
    p.start(cli, QStringList{"capture", "--port", port, "-o", path});
    QVERIFY(ended(p));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY2(err.contains(port) && err.contains(portError), qPrintable(err));
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestCapture)
#include "tst_capture.moc"
