// SPDX-License-Identifier: GPL-3.0-or-later
// Every file palvitra-cli writes, tried as a reliability trial tries it,
// with the real program: a second user (nobody, through setpriv) plants
// links in a shared folder and watches the saves; write-protected and
// another user's files as that user and as root; hard links; standard input
// as the output; two outputs one file; signals during a long save; kill -9
// of a capture over an earlier file, from the simulated board; names of any
// bytes and with '%' in them. Root (as CI is) is needed for the second
// user; other runs skip those rows with the reason.

#include "clitest.h"
#include "core/filenames.h"
#include "otheruser.h"
#include "ptypair.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCli = QStringLiteral(PALVITRA_CLI_PATH);
const QString kSim = QStringLiteral(TOUCHBOARD_SIM_PATH);

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct Run {
    int code = -1;
    QByteArray out, err;
};

// The program, as root or (asNobody) as the second user.
QStringList command(const QStringList &args, bool asNobody)
{
    if (!asNobody)
        return QStringList{kCli} + args;
    const otheruser::User u = otheruser::nobody();
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(u.uid),
                       QStringLiteral("--regid=%1").arg(u.gid), QStringLiteral("--clear-groups"), kCli}
        + args;
}

Run run(const QStringList &args, bool asNobody = false, const QString &input = QString())
{
    QProcess p;
    if (!input.isEmpty())
        p.setStandardInputFile(input);
    const QStringList c = command(args, asNobody);
    p.start(c.first(), c.mid(1));
    Run r;
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 128 + p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Runs a shell command as nobody: what the second user does.
bool asNobody(const QString &shell)
{
    const otheruser::User u = otheruser::nobody();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=%1").arg(u.uid), QStringLiteral("--regid=%1").arg(u.gid),
             QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-c"), shell + QStringLiteral(" 2>/dev/null")});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString setprivMissing()
{
    if (const QString why = otheruser::missing(); !why.isEmpty())
        return why;
    QProcess setpriv;
    setpriv.start(QStringLiteral("setpriv"), {QStringLiteral("--version")});
    if (!setpriv.waitForFinished() || setpriv.exitStatus() != QProcess::NormalExit || setpriv.exitCode() != 0)
        return QStringLiteral("needs setpriv, to run as a second user");
    return QString();
}

// Watches a folder for new files: when one ending in .part appears, its
// name (or empty after timeoutMs).
class FolderWatch
{
public:
    explicit FolderWatch(const QString &dir) : m_dir(dir)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, QFile::encodeName(dir).constData(), IN_CREATE);
    }
    ~FolderWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_fd >= 0; }
    QString waitForPart(QProcess &p, int timeoutMs = 30000)
    {
        QElapsedTimer t;
        t.start();
        alignas(inotify_event) char buffer[8192];
        while (t.elapsed() < timeoutMs && p.state() != QProcess::NotRunning) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; n > 0 && at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
                const QByteArray name(e->len ? e->name : "");
                if (name.endsWith(".part"))
                    return m_dir + QLatin1Char('/') + QFile::decodeName(name);
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
            if (n <= 0)
                ::usleep(200);
        }
        return QString();
    }

private:
    QString m_dir;
    int m_fd = -1;
};

// The program as a terminal starts it in the foreground: SIGINT and SIGHUP
// at their default, whatever the test was started with (a background job
// of a shell ignores SIGINT, and the program keeps a signal ignored).
class ForegroundProcess : public QProcess
{
protected:
    void setupChildProcess() override
    {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
};

QStringList namesIn(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The simulated board on a pseudo-terminal of its own: its path once it
// says it.
QString startBoard(QProcess *board, const QStringList &options)
{
    board->setProcessChannelMode(QProcess::SeparateChannels);
    board->start(kSim, options);
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains('\n') && t.elapsed() < 20000 && board->state() != QProcess::NotRunning) {
        board->waitForReadyRead(100);
        out += board->readAllStandardOutput();
    }
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^port: (\\S+)")).match(QString::fromLocal8Bit(out));
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

class TestSaves : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void plantedLinks_data();
    void plantedLinks();
    void partUnreadableByOthers();
    void protections_data();
    void protections();
    void hardLinks();
    void inputsStayInputs_data();
    void inputsStayInputs();
    void pictureToStandardOutput();
    void signalLeavesNoPart_data();
    void signalLeavesNoPart();
    void killedCaptureOverEarlier_data();
    void killedCaptureOverEarlier();
    void namesAsGiven_data();
    void namesAsGiven();
    void percentInCaptureName();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    QString m_run;  // a small capture
    QString m_big;  // a capture whose CSV takes a while
};

void TestSaves::initTestCase()
{
    // The test's own names of any bytes reach the program as given.
    filenames::keepEveryByte();
    QVERIFY(m_dir.isValid());
    QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0777) == 0);
    // Four keys of the simulated board's model, untouched.
    const QByteArray bytes = clitest::modelCapture(touchsim::KeyModelConfig(), 200, 50);
    m_run = path(QStringLiteral("run.txt"));
    QVERIFY(writeFile(m_run, bytes));
    const Run check = run(QStringList{QStringLiteral("csv"), m_run});
    QVERIFY2(check.code == 0, check.err.constData());
    m_big = path(QStringLiteral("big.txt"));
    QVERIFY(writeFile(m_big, bytes.repeated(2000)));
    QVERIFY(::chmod(QFile::encodeName(m_run).constData(), 0644) == 0);
    QVERIFY(::chmod(QFile::encodeName(m_big).constData(), 0644) == 0);
}

void TestSaves::plantedLinks_data()
{
    QTest::addColumn<QString>("command"); // csv, report, capture
    QTest::addColumn<bool>("dangling");
    QTest::addColumn<QString>("reason");
    const QString followed = QStringLiteral("is a link another user made in a shared folder; it is not followed");
    for (const char *c : {"csv", "report", "capture"}) {
        QTest::addRow("%s -o, a link to my file", c) << c << false << followed;
        QTest::addRow("%s -o, a link to a missing file in nobody's folder", c) << c << true << followed;
    }
}

// nobody plants out.csv in a 1777 folder as a link to a file of root's (or
// to a name in a folder of nobody's); the save refuses it and touches
// neither.
void TestSaves::plantedLinks()
{
    QFETCH(QString, command);
    QFETCH(bool, dangling);
    QFETCH(QString, reason);
    if (const QString why = setprivMissing(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString shared = dir.filePath(QStringLiteral("shared"));
    const QString theirs = dir.filePath(QStringLiteral("theirs"));
    QVERIFY(QDir().mkdir(shared) && QDir().mkdir(theirs));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    QVERIFY(otheruser::give(theirs));
    const QString victim = dangling ? theirs + QStringLiteral("/made.csv") : dir.filePath(QStringLiteral("mine.txt"));
    const QByteArray mine("root's own file\n");
    if (!dangling)
        QVERIFY(writeFile(victim, mine));
    const QString out = shared + QStringLiteral("/out.csv");
    QVERIFY(asNobody(QStringLiteral("ln -s '%1' '%2'").arg(victim, out)));

    PtyPair pty;
    QVERIFY(pty.isValid());
    QStringList args{command, m_run, QStringLiteral("-o"), out};
    if (command == QLatin1String("capture"))
        args = QStringList{command, QStringLiteral("--port"), pty.slavePath(), QStringLiteral("--frames"),
                           QStringLiteral("1"), QStringLiteral("-o"), out};
    const Run r = run(args);
    QVERIFY2(r.code == 1, r.err.constData());
    QVERIFY2(QString::fromLocal8Bit(r.err).contains(out + QStringLiteral(": ") + reason), r.err.constData());
    if (dangling)
        QCOMPARE(namesIn(theirs), QStringList());
    else
        QCOMPARE(readAll(victim), mine);
    QCOMPARE(namesIn(shared), QStringList{QStringLiteral("out.csv")});
}

// nobody watches the folder of a save and opens the file beside the name
// the moment it appears: it is 0600 from its creation, nobody reads
// nothing.
void TestSaves::partUnreadableByOthers()
{
    if (const QString why = setprivMissing(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    FolderWatch watch(dir.path());
    QVERIFY(watch.isValid());
    const QString out = dir.filePath(QStringLiteral("big.csv"));
    QProcess p;
    p.start(kCli, {QStringLiteral("csv"), m_big, QStringLiteral("-o"), out});
    const QString part = watch.waitForPart(p);
    QVERIFY2(!part.isEmpty(), "no file beside the name seen");
    struct stat st {};
    const bool there = ::stat(QFile::encodeName(part).constData(), &st) == 0;
    const bool read = asNobody(QStringLiteral("cat '%1' > /dev/null").arg(part));
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    if (there)
        QCOMPARE(int(st.st_mode & 07777), 0600);
    QVERIFY(!read);
    QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("big.csv")});
}

void TestSaves::protections_data()
{
    QTest::addColumn<bool>("asNobody"); // who saves
    QTest::addColumn<bool>("nobodys");  // whose the earlier file is
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("refused");
    QTest::newRow("nobody's 0444, as nobody: Permission denied") << true << true << 0444 << true;
    QTest::newRow("root's 0644, as nobody: Permission denied") << true << false << 0644 << true;
    QTest::newRow("root's 0444, as root: replaced, 0444 kept") << false << false << 0444 << false;
    QTest::newRow("nobody's 2755, as root: mode and owner kept") << false << true << 02755 << false;
    QTest::newRow("nobody's 0640, as root: mode and owner kept") << false << true << 0640 << false;
}

// A file the user may not write is refused as a shell refuses it, with
// the file as it was; one root replaces keeps its mode and owner.
void TestSaves::protections()
{
    QFETCH(bool, asNobody);
    QFETCH(bool, nobodys);
    QFETCH(int, mode);
    QFETCH(bool, refused);
    if (const QString why = setprivMissing(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    QVERIFY(writeFile(out, "earlier\n"));
    if (nobodys)
        QVERIFY(otheruser::give(out));
    QVERIFY(::chmod(QFile::encodeName(out).constData(), mode_t(mode)) == 0);
    struct stat before {};
    QVERIFY(::stat(QFile::encodeName(out).constData(), &before) == 0);

    const Run r = run({QStringLiteral("csv"), m_run, QStringLiteral("-o"), out}, asNobody);
    struct stat after {};
    QVERIFY(::stat(QFile::encodeName(out).constData(), &after) == 0);
    if (refused) {
        QCOMPARE(r.code, 1);
        QCOMPARE(QString::fromLocal8Bit(r.err), QStringLiteral("palvitra-cli: ") + out + QStringLiteral(": ")
                                                     + QString::fromLocal8Bit(std::strerror(EACCES)) + '\n');
        QCOMPARE(readAll(out), QByteArray("earlier\n"));
    } else {
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY(readAll(out).startsWith("frame,time,ch1"));
    }
    QCOMPARE(int(after.st_mode & 07777), mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("out.csv")});
}

// csv -o and capture -o over a file of two names: both names have the new
// content.
void TestSaves::hardLinks()
{
    QTemporaryDir dir;
    const QString one = dir.filePath(QStringLiteral("one.txt"));
    const QString two = dir.filePath(QStringLiteral("two.txt"));
    QVERIFY(writeFile(one, "earlier\n"));
    QVERIFY(::link(QFile::encodeName(one).constData(), QFile::encodeName(two).constData()) == 0);
    const Run r = run({QStringLiteral("csv"), m_run, QStringLiteral("-o"), one});
    QVERIFY2(r.code == 0, r.err.constData());
    QVERIFY(readAll(two).startsWith("frame,time,ch1"));
    QCOMPARE(readAll(one), readAll(two));

    QProcess board;
    const QString port = startBoard(&board, {QStringLiteral("--fast"), QStringLiteral("--frames"), QStringLiteral("40"),
                                             QStringLiteral("--hold-port")});
    QVERIFY(!port.isEmpty());
    const Run c = run({QStringLiteral("capture"), QStringLiteral("--port"), port, QStringLiteral("--frames"),
                       QStringLiteral("40"), QStringLiteral("-o"), two});
    board.terminate();
    board.waitForFinished();
    QVERIFY2(c.code == 0, c.err.constData());
    QCOMPARE(readAll(one).count('\n'), 40);
    QCOMPARE(readAll(one), readAll(two));
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(one).constData(), &st) == 0);
    QCOMPARE(int(st.st_nlink), 2);
    QCOMPARE(namesIn(dir.path()), (QStringList{QStringLiteral("one.txt"), QStringLiteral("two.txt")}));
}

void TestSaves::inputsStayInputs_data()
{
    QTest::addColumn<QStringList>("args"); // IN for the capture's copy
    QTest::addColumn<bool>("stdinIsIn");
    QTest::addColumn<QString>("said");     // after "palvitra-cli: ", IN for its path
    QTest::newRow("csv -o IN - < IN") << QStringList{"csv", "-o", "IN", "-"} << true
                                      << "csv: IN: would overwrite the input (standard input is that file)";
    QTest::newRow("csv -o IN < IN") << QStringList{"csv", "-o", "IN"} << true
                                    << "csv: IN: would overwrite the input (standard input is that file)";
    QTest::newRow("report -o x.png --pdf x.png") << QStringList{"report", "IN", "-o", "x.png", "--pdf", "x.png"}
                                                 << false << "report: x.png: is also x.png, which the command writes";
    QTest::newRow("report -o x.png --pdf ./x.png")
        << QStringList{"report", "IN", "-o", "x.png", "--pdf", "./x.png"} << false
        << "report: ./x.png: is also x.png, which the command writes";
    QTest::newRow("report -o - --pdf -") << QStringList{"report", "IN", "-o", "-", "--pdf", "-"} << false
                                         << "report: standard output: is given twice";
}

// Standard input redirected from a file is that file, and one command's
// two outputs are never one file: refused before anything is written.
void TestSaves::inputsStayInputs()
{
    QFETCH(QStringList, args);
    QFETCH(bool, stdinIsIn);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("s1.txt"));
    QVERIFY(QFile::copy(m_run, in));
    const QByteArray before = readAll(in);
    args.replaceInStrings(QRegularExpression(QStringLiteral("^IN$")), in);
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const Run r = run(args, false, stdinIsIn ? in : QStringLiteral("/dev/null"));
    QDir::setCurrent(cwd);
    QCOMPARE(r.code, 2);
    QCOMPARE(QString::fromLocal8Bit(r.err), QStringLiteral("palvitra-cli: ") + said.replace(QStringLiteral("IN"), in) + '\n');
    QCOMPARE(readAll(in), before);
    QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("s1.txt")});
    QVERIFY(r.out.isEmpty());
}

// report -o - is the PNG on standard output for a pipe, and refused on a
// terminal; no file called "-" either way.
void TestSaves::pictureToStandardOutput()
{
    QTemporaryDir dir;
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const Run piped = run({QStringLiteral("report"), m_run, QStringLiteral("-o"), QStringLiteral("-")});
    PtyPair pty;
    QVERIFY(pty.isValid());
    QProcess p;
    p.setStandardOutputFile(pty.slavePath());
    p.start(kCli, {QStringLiteral("report"), m_run, QStringLiteral("-o"), QStringLiteral("-")});
    QVERIFY(p.waitForFinished(60000));
    QDir::setCurrent(cwd);
    QVERIFY2(piped.code == 0, piped.err.constData());
    QVERIFY(piped.out.startsWith("\x89PNG\r\n"));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardError().contains("standard output is a terminal"));
    char b[16];
    QCOMPARE(::read(pty.masterFd(), b, sizeof b), ssize_t(-1));
    QCOMPARE(namesIn(dir.path()), QStringList());
}

void TestSaves::signalLeavesNoPart_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// csv -o of a long capture over an earlier file, stopped while its file
// beside grows: the program ends by the signal, the earlier file is as it
// was and nothing is left beside it.
void TestSaves::signalLeavesNoPart()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("big.csv"));
    QVERIFY(writeFile(out, "earlier\n"));
    FolderWatch watch(dir.path());
    QVERIFY(watch.isValid());
    ForegroundProcess p;
    p.start(kCli, {QStringLiteral("csv"), m_big, QStringLiteral("-o"), out});
    QVERIFY(!watch.waitForPart(p).isEmpty());
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    QCOMPARE(readAll(out), QByteArray("earlier\n"));
    QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("big.csv")});
}

void TestSaves::killedCaptureOverEarlier_data()
{
    QTest::addColumn<bool>("killed"); // kill -9, or SIGTERM
    QTest::newRow("kill -9: the frames under the name, the earlier file as NAME~") << true;
    QTest::newRow("SIGTERM: the capture replaces the earlier file") << false;
}

// capture -o EXISTING from the simulated board: killed with kill -9 the
// frames are under the name and the earlier file beside it as NAME~, no
// hidden file; ended well, NAME~ is gone.
void TestSaves::killedCaptureOverEarlier()
{
    QFETCH(bool, killed);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("ex.txt"));
    const QByteArray earlier = readAll(m_run);
    QVERIFY(writeFile(out, earlier));
    QVERIFY(::chmod(QFile::encodeName(out).constData(), 0640) == 0);
    QProcess board;
    const QString port = startBoard(&board, {QStringLiteral("--rate"), QStringLiteral("500")});
    QVERIFY(!port.isEmpty());
    QProcess p;
    p.start(kCli, {QStringLiteral("capture"), QStringLiteral("--port"), port, QStringLiteral("-o"), out});
    QVERIFY(p.waitForStarted());
    // Until a status line counts frames and some are on the disk.
    QByteArray err;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000 && p.state() == QProcess::Running
           && (QFileInfo(out).size() < 2000 || !err.contains(" frames,")) ) {
        p.waitForReadyRead(50);
        err += p.readAllStandardError();
    }
    QVERIFY2(QFileInfo(out).size() >= 2000, err.constData());
    ::kill(pid_t(p.processId()), killed ? SIGKILL : SIGTERM);
    QVERIFY(p.waitForFinished(30000));
    board.terminate();
    board.waitForFinished();
    const QByteArray frames = readAll(out);
    const QList<QByteArray> lines = frames.left(frames.lastIndexOf('\n') + 1).split('\n');
    QVERIFY(lines.size() > 10);
    for (int i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(lines[i].startsWith("AA 55 ") && lines[i].endsWith('\r'), lines[i].constData());
    QVERIFY(frames != earlier);
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(out).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), 0640);
    if (killed) {
        QCOMPARE(namesIn(dir.path()), (QStringList{QStringLiteral("ex.txt"), QStringLiteral("ex.txt~")}));
        QCOMPARE(readAll(out + QLatin1Char('~')), earlier);
    } else {
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("ex.txt")});
        // The last status line counts what the file holds.
        err += p.readAllStandardError();
        QRegularExpressionMatchIterator each =
            QRegularExpression(QStringLiteral("capture: \\d+:\\d\\d:\\d\\d, (\\d+) frames,")).globalMatch(QString::fromLocal8Bit(err));
        qint64 counted = -1;
        while (each.hasNext())
            counted = each.next().captured(1).toLongLong();
        QCOMPARE(counted, qint64(frames.count('\n')));
    }
}

void TestSaves::namesAsGiven_data()
{
    QTest::addColumn<QByteArray>("input");  // the capture's name, as bytes
    QTest::addColumn<QByteArray>("output"); // csv -o's
    QTest::newRow("Latin-1 input, UTF-8 output") << QByteArray("in\xff.txt") << QByteArray("x-\xc3\xa9.csv");
    QTest::newRow("bytes that are no text at all") << QByteArray("\xfe\xff\x80.txt") << QByteArray("x\xff\xfey");
    QTest::newRow("'%' in both") << QByteArray("run%2%1.txt") << QByteArray("out%1%2.csv");
}

// Names of any bytes are read and written as given, and messages quote
// them whole.
void TestSaves::namesAsGiven()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    QVERIFY(QFile::copy(m_run, QFile::decodeName(folder + input)));
    const QString in = QFile::decodeName(folder + input);
    const QString out = QFile::decodeName(folder + output);
    QCOMPARE(QFile::encodeName(in), folder + input);

    const Run verify = run({QStringLiteral("stats"), in});
    QVERIFY2(verify.code == 0, verify.err.constData());
    QVERIFY2(verify.out.startsWith("capture " + folder + input + ": 200 frames"), verify.out.left(200).constData());
    const Run csv = run({QStringLiteral("csv"), in, QStringLiteral("-o"), out});
    QVERIFY2(csv.code == 0, csv.err.constData());
    QVERIFY(::access((folder + output).constData(), F_OK) == 0);
    QVERIFY(readAll(out).startsWith("frame,time,ch1"));
    const Run missing = run({QStringLiteral("csv"), in + QStringLiteral(".gone")});
    QCOMPARE(missing.code, 1);
    QCOMPARE(missing.err, QByteArray("palvitra-cli: ") + folder + input + ".gone: " + QByteArray(std::strerror(ENOENT)) + '\n');
}

// A capture named with "%2" that loses its port names its file whole.
void TestSaves::percentInCaptureName()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("run%2.txt"));
    QProcess board;
    const QString port = startBoard(&board, {QStringLiteral("--rate"), QStringLiteral("500")});
    QVERIFY(!port.isEmpty());
    QProcess p;
    p.start(kCli, {QStringLiteral("capture"), QStringLiteral("--port"), port, QStringLiteral("-o"), out});
    QVERIFY(p.waitForStarted());
    QByteArray err;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000 && p.state() == QProcess::Running && !err.contains(" frames,")) {
        p.waitForReadyRead(50);
        err += p.readAllStandardError();
    }
    board.terminate();
    QVERIFY(board.waitForFinished(30000));
    QVERIFY(p.waitForFinished(30000));
    err += p.readAllStandardError();
    QVERIFY2(p.exitCode() == 3, err.constData());
    const qint64 kept = readAll(out).count('\n');
    QVERIFY2(QString::fromLocal8Bit(err).endsWith(QStringLiteral("palvitra-cli: capture: ") + out
                                                  + QStringLiteral(" keeps the %1 frames received before\n").arg(kept)),
             err.constData());
}

QTEST_GUILESS_MAIN(TestSaves)
#include "tst_saves.moc"
