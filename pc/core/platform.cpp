// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <atomic>
#include <cerrno>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QElapsedTimer>
#include <QThread>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {
// The tick a test has fixed, or -1 for the system's.
std::atomic<qint64> fixedTick {-1};
} // namespace

void setFixedTick(quint32 tick)
{
    fixedTick.store(tick, std::memory_order_relaxed);
}

void useSystemTick()
{
    fixedTick.store(-1, std::memory_order_relaxed);
}

quint32 tickCount()
{
    const qint64 fixed = fixedTick.load(std::memory_order_relaxed);
    if (fixed >= 0)
        return static_cast<quint32>(fixed);
#ifdef Q_OS_WIN
    return static_cast<quint32>(GetTickCount());
#else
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
    status.dwLength = sizeof(status);
    return GlobalMemoryStatusEx(&status) ? qint64(status.ullAvailPhys) : -1;
#else
    QFile info(QStringLiteral("/proc/meminfo"));
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : info.readAll().split('\n')) {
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
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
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
    const passwd *user = ::getpwuid(st.st_uid);
    owner.user = user ? QString::fromLocal8Bit(user->pw_name) : QString::number(st.st_uid);
    const group *grp = ::getgrgid(st.st_gid);
    owner.group = grp ? QString::fromLocal8Bit(grp->gr_name) : QString::number(st.st_gid);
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
    const QString real = QFileInfo(path).canonicalFilePath();
    static const QRegularExpression covered(QStringLiteral("^tty(USB|ACM)[0-9]+$"));
    return covered.match(QFileInfo(real.isEmpty() ? path : real).fileName()).hasMatch();
}

std::optional<QString> permissionReason(int openErrno, const std::optional<DeviceOwner> &owner, bool ruleCovers)
{
    if (openErrno != EACCES && openErrno != EPERM)
        return std::nullopt;
    const QString udev = QStringLiteral("install the package's udev rule");
    if (!owner)
        return QStringLiteral("permission denied — add yourself to the group that owns the port (ls -l shows it) "
                              "and log in again, or ")
               + (ruleCovers ? udev : QStringLiteral("ask the machine's administrator"));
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

} // namespace platform
