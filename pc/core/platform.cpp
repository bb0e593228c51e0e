// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QElapsedTimer>
#include <QThread>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace platform {

namespace {
// The tick a test has fixed, or -1 for the system's.
std::atomic<qint64> fixedTick {-1};
} // namespace

void setFixedTick(quint32 tick)
{
    // Every quint32 is 0 or more as a qint64, so -1 stays free to mean the system's tick and a
    // fixed tick of 0 still counts as fixed. Relaxed order is enough, as no other data is handed
    // over with the value.
    fixedTick.store(tick, std::memory_order_relaxed);
}

void useSystemTick()
{
    fixedTick.store(-1, std::memory_order_relaxed);
}

// The tick wraps after 2^32 ms, about 49.7 days. Differences taken as quint32 stay right across
// the wrap: from 4294967290 to 5 is 11 ms.
quint32 tickCount()
{
    const qint64 fixed = fixedTick.load(std::memory_order_relaxed);
    if (fixed >= 0)
        return static_cast<quint32>(fixed);
#ifdef Q_OS_WIN
    return static_cast<quint32>(GetTickCount());
#else
    // Started once, on the first call that needs it, and only read after that. Its reference time
    // plus the time elapsed since is the clock's present reading.
    static const QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // The monotonic clock's own origin is kept so the tick looks like uptime.
    return static_cast<quint32>(static_cast<quint64>(origin.msecsSinceReference() + origin.elapsed()));
#endif
}

qint64 availableMemoryBytes()
{
#ifdef Q_OS_WIN
    MEMORYSTATUSEX status;
    // The call fails unless the structure's size is filled in first.
    status.dwLength = sizeof(status);
    return GlobalMemoryStatusEx(&status) ? qint64(status.ullAvailPhys) : -1;
#else
    QFile info(QStringLiteral("/proc/meminfo"));
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : info.readAll().split('\n')) {
        // The label is 13 characters long and the figure is in units of 1024 bytes: "MemAvailable:
        // 8000000 kB" gives 8192000000. Without such a line the result is -1, as when the file
        // cannot be opened.
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
#endif
}

bool terminalHungUp(qintptr handle)
{
#ifdef Q_OS_WIN
    Q_UNUSED(handle);
    return false;
#else
    pollfd p {int(handle), POLLIN, 0};
    // The timeout of 0 makes this a look, not a wait. Input that is merely ready to read is no
    // hang-up, and a poll that itself fails counts as none.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
#endif
}

void prepareMemory(void *memory, qint64 bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    // Whole pages inside the block only. The contents are not touched, so a
    // block being filled meanwhile, or given back, is safe.
    const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down. With pages of 4096, a block of 10000 bytes at 5000
    // gives 8192 to 12288, one page; a block that holds no whole page gives an end not past the
    // start and is skipped below.
    const quintptr begin = (quintptr(memory) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(memory) + quintptr(qMax<qint64>(0, bytes))) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), size_t(end - begin), MADV_POPULATE_WRITE);
#else
    Q_UNUSED(memory);
    Q_UNUSED(bytes);
#endif
}

void sleepMs(unsigned ms)
{
#ifdef Q_OS_WIN
    Sleep(ms);
#else
    QThread::msleep(ms);
#endif
}

std::unique_ptr<QSettings> userSettings()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\Palvitra"),
                                       QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Palvitra"), QStringLiteral("Palvitra"));
#endif
}

QString deviceFile(const QString &portName)
{
#ifdef Q_OS_WIN
    return portName;
#else
    // "ttyUSB0" becomes "/dev/ttyUSB0"; a name that starts with a slash is already a full path.
    return portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
#endif
}

std::optional<DeviceOwner> deviceOwner(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return std::nullopt;
#else
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    DeviceOwner owner;
    // The lookup returns storage that a later lookup may overwrite, so the name is copied out at
    // once. An id without an entry is shown as its number.
    const passwd *user = ::getpwuid(st.st_uid);
    owner.user = user ? QString::fromLocal8Bit(user->pw_name) : QString::number(st.st_uid);
    const group *grp = ::getgrgid(st.st_gid);
    owner.group = grp ? QString::fromLocal8Bit(grp->gr_name) : QString::number(st.st_gid);
    // Both bits must be set: mode 0660 qualifies, 0640 does not.
    owner.groupMayReadWrite = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    return owner;
#endif
}

int accessError(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return 0;
#else
    // The effective ids, as open() checks them.
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK | W_OK, AT_EACCESS) == 0)
        return 0;
    return errno;
#endif
}

bool udevRuleCovers(const QString &path)
{
    // Links are resolved first, so a link with another name is judged by the node it leads to. A
    // path that does not exist is judged by its own name.
    const QString real = QFileInfo(path).canonicalFilePath();
    static const QRegularExpression covered(QStringLiteral("^tty(USB|ACM)[0-9]+$"));
    return covered.match(QFileInfo(real.isEmpty() ? path : real).fileName()).hasMatch();
}

std::optional<QString> permissionReason(int openErrno, const std::optional<DeviceOwner> &owner, bool ruleCovers)
{
    // Any other error, and 0 for access granted, is no matter of permission and gets no text.
    if (openErrno != EACCES && openErrno != EPERM)
        return std::nullopt;
    const QString udev = QStringLiteral("install the package's udev rule");
    if (!owner)
        return QStringLiteral("permission denied — add yourself to the group that owns the port (ls -l shows it) "
                              "and log in again, or ")
               + (ruleCovers ? udev : QStringLiteral("ask the machine's administrator"));
    // Tested before the group is suggested: joining it would not help while its mode bits do not
    // grant both reading and writing.
    if (!owner->groupMayReadWrite)
        return QStringLiteral("permission denied — only its owner ") + owner->user
               + QStringLiteral(" may open the port; ") + (ruleCovers ? udev + QStringLiteral(", or ask") : QStringLiteral("ask"))
               + QStringLiteral(" the machine's administrator for access");
    return QStringLiteral("permission denied — the port belongs to group ") + owner->group
           + QStringLiteral("; add yourself with `sudo usermod -aG ") + owner->group
           + QStringLiteral(" $USER` and log in again") + (ruleCovers ? QStringLiteral(", or ") + udev : QString());
}

std::optional<QString> permissionReason(const QString &portName)
{
    const QString path = deviceFile(portName);
    return permissionReason(accessError(path), deviceOwner(path), udevRuleCovers(path));
}

#ifndef Q_OS_WIN
namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened looks the same as an empty one to the callers.
    return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
}

// The command name of a live process, empty when it cannot be read.
QString programOf(qint64 pid)
{
    return QString::fromLocal8Bit(readSmallFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed());
}

bool processLives(qint64 pid)
{
    // Signal 0 is not delivered, it only checks that the process exists; EPERM means it does but
    // belongs to another user. Zero and negative numbers are kept out because kill takes them for
    // groups of processes.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// The kernel's name of a character device by its number, as /dev holds it.
QString kernelDeviceName(dev_t rdev)
{
    const QByteArray uevent
        = readSmallFile(QStringLiteral("/sys/dev/char/%1:%2/uevent").arg(major(rdev)).arg(minor(rdev)));
    for (const QByteArray &line : uevent.split('\n')) {
        if (line.startsWith("DEVNAME="))
            return QStringLiteral("/dev/") + QString::fromLocal8Bit(line.mid(8));
    }
    return QString();
}

// The holders of advisory locks (flock, POSIX, open file description) on
// the file with this device and inode, by /proc/locks; waiters left out.
std::optional<PortHolder> lockHolder(const struct stat &st)
{
    // Built as /proc/locks spells it, the device numbers in hexadecimal with at least two digits
    // and the inode in decimal: major 0, minor 26, inode 1234 gives "00:1a:1234".
    const QByteArray want = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':'
                            + QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':'
                            + QByteArray::number(quint64(st.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : locks.readAll().split('\n')) {
        // "1: FLOCK  ADVISORY  WRITE 2520 00:1a:1234 0 EOF"
        const QList<QByteArray> f = line.simplified().split(' ');
        // A waiter has "->" in field 1, which moves its other fields along by one.
        if (f.size() < 6 || f.value(1) == "->" || f.value(5) != want)
            continue;
        PortHolder h;
        h.pid = f.value(4).toLongLong();
        // A lock of an open file description is listed with pid -1. It is still returned as a
        // holder, only without a program name.
        if (h.pid > 0)
            h.program = programOf(h.pid);
        return h;
    }
    return std::nullopt;
}

// The lock file names of the device at path in the directories that serial
// ports keep them in.
QStringList lockFilesOf(const QString &path)
{
    // "/dev/ttyUSB0" gives "LCK..ttyUSB0" and "/dev/pts/3" gives "LCK..pts_3". The name follows
    // the spelling of path, so a link leads to other lock files than its target does.
    QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QStringList dirs{QStringLiteral("/var/lock"),       QStringLiteral("/etc/locks"),
                     QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"),
                     QStringLiteral("/tmp"),             QStringLiteral("/var/tmp"),
                     QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock"),
                     QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    QStringList files;
    for (const QString &dir : dirs)
        files.append(dir + QStringLiteral("/LCK..") + name);
    return files;
}

// The holder a lock file names, while it holds the device.
std::optional<PortHolder> lockFileHolder(const QString &file)
{
    struct stat st {};
    // Tested before reading, as opening a FIFO of that name would wait for a writer. The same st
    // finds the lock on this file further down.
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const QByteArray bytes = readSmallFile(file);
    const QList<QByteArray> lines = bytes.split('\n');
    PortHolder h;
    // "pid\nprogram\nhost\n...", or one pid in ASCII, or four bytes of one.
    bool ascii = false;
    // Text is tried before binary, so a file holding just "1234" means pid 1234 although it is
    // four bytes long.
    h.pid = lines.value(0).trimmed().toLongLong(&ascii);
    if (!ascii && bytes.size() == 4) {
        qint32 binary = 0;
        std::memcpy(&binary, bytes.constData(), 4);
        h.pid = binary;
    }
    // "pid\nprogram\nhost\n" splits into four parts, a lone "2520\n" into two.
    const bool qtForm = lines.size() > 2;
    if (qtForm) {
        // Qt's lock file is locked as long as its process has it; otherwise
        // it is a killed program's, which the next opener removes.
        const std::optional<PortHolder> locker = lockHolder(st);
        if (!locker)
            return std::nullopt;
        // The pid the kernel reports goes before the one written in the file, which stays only
        // when the kernel gives none.
        if (locker->pid > 0)
            h.pid = locker->pid;
        h.program = QString::fromLocal8Bit(lines.value(1).trimmed());
    } else if (!processLives(h.pid)) {
        // The short forms are not checked for a lock, so a live process must stand behind the pid.
        // Contents that are no number leave a pid of 0 and end here too.
        return std::nullopt;
    }
    if (h.program.isEmpty() && h.pid > 0)
        h.program = programOf(h.pid);
    return h;
}

} // namespace
#endif

QString devicePath(const QString &portName)
{
#ifdef Q_OS_WIN
    return portName;
#else
    const QString file = deviceFile(portName);
    const QString real = QFileInfo(file).canonicalFilePath();
    // A port that is not there keeps the name it was given, without "/dev/" put in front.
    if (real.isEmpty())
        return portName;
    struct stat st {};
    if (::stat(QFile::encodeName(real).constData(), &st) == 0 && S_ISCHR(st.st_mode)) {
        // A node made elsewhere for the device goes by the kernel's name,
        // when that is a node of the same device.
        const QString kernel = kernelDeviceName(st.st_rdev);
        struct stat kst {};
        // The kernel's name is used only if that node exists here and has the same device number;
        // otherwise the resolved path is returned.
        if (!kernel.isEmpty() && ::stat(QFile::encodeName(kernel).constData(), &kst) == 0 && S_ISCHR(kst.st_mode)
            && kst.st_rdev == st.st_rdev)
            return kernel;
    }
    return real;
#endif
}

std::optional<PortHolder> portClaim(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return std::nullopt;
#else
    // Lock files are asked first, then the kernel's list of locks on the device node itself, which
    // also finds a program that only locks the node, as claimDevice does.
    for (const QString &file : lockFilesOf(path)) {
        if (auto h = lockFileHolder(file))
            return h;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return lockHolder(st);
#endif
}

std::optional<PortHolder> deviceUser(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return std::nullopt;
#else
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0 || !S_ISCHR(target.st_mode))
        return std::nullopt;
    const qint64 self = ::getpid();
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        // This process is left out, so a port it has open itself is not reported as in use by
        // another.
        if (!isPid || pid == self)
            continue;
        const QDir fds(proc.filePath(entry + QStringLiteral("/fd")));
        // The entries are links, and those that lead to devices are listed only with QDir::System.
        // The folder of a process that may not be read lists as empty, so finding no user does not
        // prove there is none.
        for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat st {};
            // Compared by device number, so a descriptor opened through another node of the same
            // device matches too.
            if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &st) == 0 && S_ISCHR(st.st_mode)
                && st.st_rdev == target.st_rdev)
                return PortHolder{pid, programOf(pid)};
        }
    }
    return std::nullopt;
#endif
}

int claimDevice(qintptr handle)
{
#ifdef Q_OS_WIN
    Q_UNUSED(handle);
    return 0;
#else
    const int fd = int(handle);
    // Not every device is a terminal (a test's plain file); the lock holds
    // for any.
    ::ioctl(fd, TIOCEXCL);
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting. The lock belongs to the
    // open file description and ends when that is closed, so the claim needs no release of its
    // own.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno;
    return 0;
#endif
}

} // namespace platform
