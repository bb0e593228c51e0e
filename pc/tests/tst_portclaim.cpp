// SPDX-License-Identifier: GPL-3.0-or-later
// One reader a device: a port name resolves to the device itself, a device
// another reader has is refused naming its holder (by its lock file, by a
// lock on the device, by who has it open), and a lock left by a program that
// ended never blocks. On real pseudo-terminals, with the serial reader itself.
#include <QtTest>

#include "core/platform.h"
#include "core/portclaim.h"
#include "core/serialportex.h"
#include "ptypair.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The pid of a process that has ended.
qint64 deadPid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A program holding on for the length of a test: `sleep`, or `flock` over
// path so that it holds an advisory lock on it.
struct Holder {
    QProcess process;
    bool start(const QStringList &args, const QString &input = QString())
    {
        if (!input.isEmpty())
            process.setStandardInputFile(input);
        process.start(args.first(), args.mid(1));
        return process.waitForStarted();
    }
    qint64 pid() const { return process.processId(); }
    ~Holder()
    {
        process.kill();
        process.waitForFinished();
    }
};

// The lock file the serial port takes for the device at path, in the lock
// directory every system here has.
QString lockFileOf(const QString &path)
{
    QString name = path.mid(5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("/var/lock/LCK..") + name;
}

// The lock files written here go where the serial port looks first.
bool lockDirWritable()
{
    return QFileInfo(QStringLiteral("/var/lock")).isWritable();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

enum class LockKind { QtHeld, QtOfEndedProgram, QtPidReused, AsciiLive, AsciiDead, BinaryLive, DeviceLocked };

} // namespace

Q_DECLARE_METATYPE(LockKind)

class TestPortClaim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void devicePathOfNames();
    void holderNamed_data();
    void holderNamed();
    void userFound();
    void secondReaderRefused_data();
    void secondReaderRefused();
    void staleLockDoesNotBlock();
    void killedReaderOnPseudoTerminal();

private:
    QTemporaryDir dir;
    QString lockFile; // one a test wrote, removed after it
};

void TestPortClaim::initTestCase()
{
    QVERIFY(dir.isValid());
}


void TestPortClaim::cleanup()
{
    if (!lockFile.isEmpty())
        QFile::remove(lockFile);
    lockFile.clear();
}

// Links are followed to the device; a name that reaches nothing stays as
// given, for the port to report it missing.
void TestPortClaim::devicePathOfNames()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    const QString link = dir.filePath(QStringLiteral("by-id-link"));
    const QString chain = dir.filePath(QStringLiteral("link-to-link"));
    QVERIFY(QFile::link(pty.slavePath(), link));
    QVERIFY(QFile::link(link, chain));
    QCOMPARE(platform::devicePath(pty.slavePath()), pty.slavePath());
    QCOMPARE(platform::devicePath(link), pty.slavePath());
    QCOMPARE(platform::devicePath(chain), pty.slavePath());
    QCOMPARE(platform::devicePath(pty.slavePath().mid(5)), pty.slavePath()); // pts/N as a bare name
    QCOMPARE(platform::devicePath(QStringLiteral("ttyPalvitraNone")), QStringLiteral("ttyPalvitraNone"));
    // A character device known to the system by number goes by its kernel
    // name, under any node.
    if (QFileInfo::exists(QStringLiteral("/dev/null")))
        QCOMPARE(platform::devicePath(QStringLiteral("/dev/null")), QStringLiteral("/dev/null"));
}

void TestPortClaim::holderNamed_data()
{
    QTest::addColumn<LockKind>("kind");
    QTest::addColumn<bool>("held");
    QTest::newRow("Qt lock file, locked") << LockKind::QtHeld << true;
    QTest::newRow("Qt lock file of a killed program") << LockKind::QtOfEndedProgram << false;
    QTest::newRow("Qt lock file, its pid alive again but not locked") << LockKind::QtPidReused << false;
    QTest::newRow("pid in ASCII, alive") << LockKind::AsciiLive << true;
    QTest::newRow("pid in ASCII, ended") << LockKind::AsciiDead << false;
    QTest::newRow("pid as four bytes, alive") << LockKind::BinaryLive << true;
    QTest::newRow("no lock file, the device locked") << LockKind::DeviceLocked << true;
}

// Who holds a device, by each way programs claim serial ports, in the words
// the reader shows; a claim whose program has ended is none.
void TestPortClaim::holderNamed()
{
    QFETCH(LockKind, kind);
    QFETCH(bool, held);
    if (kind != LockKind::DeviceLocked && !lockDirWritable())
        QSKIP("the lock directory is not writable here");
    PtyPair pty;
    QVERIFY(pty.isValid());
    const QString device = pty.slavePath();
    lockFile = lockFileOf(device);
    QVERIFY(!QFile::exists(lockFile));
    QVERIFY(!platform::portClaim(device));

    Holder sleeper;
    QVERIFY(sleeper.start({QStringLiteral("sleep"), QStringLiteral("30")}));
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    int lockFd = -1;
    platform::PortHolder expected;
    Holder flocker;
    switch (kind) {
    case LockKind::QtHeld:
        QVERIFY(writeFile(lockFile, self + "\nbench-reader\nhost\n"));
        lockFd = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY);
        QVERIFY(lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) == 0);
        expected = {QCoreApplication::applicationPid(), QStringLiteral("bench-reader")};
        break;
    case LockKind::QtOfEndedProgram:
        QVERIFY(writeFile(lockFile, QByteArray::number(deadPid()) + "\npalvitra-cli\nhost\n"));
        break;
    case LockKind::QtPidReused:
        QVERIFY(writeFile(lockFile, QByteArray::number(sleeper.pid()) + "\nsleep\nhost\n"));
        break;
    case LockKind::AsciiLive:
        QVERIFY(writeFile(lockFile, QByteArray::number(sleeper.pid()).rightJustified(10, ' ') + "\n"));
        expected = {sleeper.pid(), QStringLiteral("sleep")};
        break;
    case LockKind::AsciiDead:
        QVERIFY(writeFile(lockFile, QByteArray::number(deadPid()).rightJustified(10, ' ') + "\n"));
        break;
    case LockKind::BinaryLive: {
        const qint32 pid = qint32(sleeper.pid());
        QVERIFY(writeFile(lockFile, QByteArray(reinterpret_cast<const char *>(&pid), 4)));
        expected = {sleeper.pid(), QStringLiteral("sleep")};
        break;
    }
    case LockKind::DeviceLocked:
        QVERIFY(flocker.start({QStringLiteral("flock"), device, QStringLiteral("sleep"), QStringLiteral("30")}));
        QTRY_VERIFY(platform::portClaim(device));
        expected = {flocker.pid(), QStringLiteral("flock")};
        break;
    }

    const std::optional<platform::PortHolder> holder = platform::portClaim(device);
    QCOMPARE(bool(holder), held);
    if (held) {
        QCOMPARE(holder->pid, expected.pid);
        QCOMPARE(holder->program, expected.program);
        QCOMPARE(*portclaim::claimedBy(device), device + QStringLiteral(" is in use by %1 (process %2)")
                                                             .arg(expected.program)
                                                             .arg(expected.pid));
    }
    if (lockFd >= 0)
        ::close(lockFd);
}

// A device nobody claimed but another program has open: found through /proc,
// this process (which has it open too) left out.
void TestPortClaim::userFound()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    QVERIFY(!platform::deviceUser(pty.slavePath()));
    Holder reader;
    QVERIFY(reader.start({QStringLiteral("sleep"), QStringLiteral("30")}, pty.slavePath()));
    QTRY_VERIFY(platform::deviceUser(pty.slavePath()));
    const platform::PortHolder user = *platform::deviceUser(pty.slavePath());
    QCOMPARE(user.pid, reader.pid());
    QCOMPARE(user.program, QStringLiteral("sleep"));
    QCOMPARE(*portclaim::refusedBy(pty.slavePath()),
             pty.slavePath() + QStringLiteral(" is in use by sleep (process %1)").arg(reader.pid()));
}

void TestPortClaim::secondReaderRefused_data()
{
    QTest::addColumn<bool>("byLink");
    QTest::newRow("the same name") << false;
    QTest::newRow("a link to it") << true;
}

// A second reader in this very process, by the device's name or another: refused
// at once with this process named, reading nothing, while the first reads on;
// once the first has closed, it opens.
void TestPortClaim::secondReaderRefused()
{
    QFETCH(bool, byLink);
    PtyPair pty;
    QVERIFY(pty.isValid());
    const QString link = dir.filePath(QStringLiteral("second-name"));
    QFile::remove(link);
    QVERIFY(QFile::link(pty.slavePath(), link));

    auto first = std::make_unique<SerialPortEx>();
    QVERIFY(first->OpenPort(pty.slavePath(), 115200));
    SerialPortEx second;
    QVERIFY(!second.OpenPort(byLink ? link : pty.slavePath(), 115200));
    QCOMPARE(second.openError, pty.slavePath()
                                   + QStringLiteral(" is in use by %1 (process %2)")
                                         .arg(QCoreApplication::applicationName())
                                         .arg(QCoreApplication::applicationPid()));
    second.ClosePort();

    const QByteArray frame = QByteArray::fromHex("AA5502123400FF46");
    QVERIFY(pty.write(frame));
    QTRY_COMPARE(first->counts.frames.load(), quint64(1));
    first.reset();
    QVERIFY2(second.OpenPort(link, 115200), qPrintable(second.openError));
    QVERIFY(second.openError.isEmpty());
}

// A lock file of a reader that was killed, and the same device reached by a
// link: the next reader opens it and reads.
void TestPortClaim::staleLockDoesNotBlock()
{
    if (!lockDirWritable())
        QSKIP("the lock directory is not writable here");
    PtyPair pty;
    QVERIFY(pty.isValid());
    lockFile = lockFileOf(pty.slavePath());
    QVERIFY(writeFile(lockFile, QByteArray::number(deadPid()) + "\npalvitra-cli\n" + QSysInfo::machineHostName().toUtf8()
                                    + "\n"));
    const QString link = dir.filePath(QStringLiteral("stale-link"));
    QFile::remove(link);
    QVERIFY(QFile::link(pty.slavePath(), link));
    SerialPortEx reader;
    QVERIFY2(reader.OpenPort(link, 115200), qPrintable(reader.openError));
    QVERIFY(pty.write(QByteArray::fromHex("AA5500FF")));
    QTRY_COMPARE(reader.counts.frames.load(), quint64(1));
}

// A reader killed on a pseudo-terminal leaves it in exclusive mode while its
// other side is open; an ordinary user is refused, with what happened rather
// than the system's bare "busy".
void TestPortClaim::killedReaderOnPseudoTerminal()
{
    if (::geteuid() != 0)
        QSKIP("needs root to read the port as an ordinary user");
    PtyPair pty;
    QVERIFY(pty.isValid());
    const QByteArray path = QFile::encodeName(pty.slavePath());
    QVERIFY(::chmod(path.constData(), 0666) == 0);
    int ready[2];
    QVERIFY(::pipe(ready) == 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
        const char done = fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0 ? 'y' : 'n';
        if (::write(ready[1], &done, 1) == 1)
            ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char done = 0;
    QVERIFY(::read(ready[0], &done, 1) == 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    QCOMPARE(done, 'y');

    SerialPortEx reader;
    bool opened = false;
    {
        // The effective ids only, taken back at once.
        QVERIFY(::setegid(65534) == 0 && ::seteuid(65534) == 0);
        opened = reader.OpenPort(pty.slavePath(), 115200);
        reader.ClosePort();
        QVERIFY(::seteuid(0) == 0 && ::setegid(0) == 0);
    }
    QVERIFY(!opened);
    QCOMPARE(reader.openError, *portclaim::leftExclusive(pty.slavePath(), QString::fromLocal8Bit(std::strerror(EBUSY))));
    QVERIFY(reader.openError.contains(QLatin1String("no program holding it was found")));
}

QTEST_GUILESS_MAIN(TestPortClaim)
#include "tst_portclaim.moc"
