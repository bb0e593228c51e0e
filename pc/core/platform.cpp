#include "platform.h"

#include <QFile>
#include <QSettings>

#include <atomic>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QElapsedTimer>
#include <QThread>
#include <poll.h>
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

} // namespace platform
