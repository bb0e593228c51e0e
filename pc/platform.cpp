/*
 * Gives callers one interface to the tick, a blocking sleep and the settings store, with the Win32
 * or the Qt way chosen at compile time.
 */
#include "platform.h"

#include <QSettings>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QElapsedTimer>
#include <QThread>
#endif

namespace platform {

quint32 tickCount()
{
#ifdef Q_OS_WIN
    return static_cast<quint32>(GetTickCount());
#else
    // Started once, by the first call. Its reference time plus the time elapsed is the monotonic
    // clock's present value; the cast keeps the low 32 bits, so the tick wraps after about 49.7
    // days.
    static const QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // The monotonic clock's own origin is kept so the tick looks like uptime.
    return static_cast<quint32>(static_cast<quint64>(origin.msecsSinceReference() + origin.elapsed()));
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
