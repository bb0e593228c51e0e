#include "stamp.h"

#include "hextext.h"

#include <QDateTime>

namespace timestamp {

namespace {
constexpr qint64 MsPerDay = 86400000LL;
}

qint64 stampMs(const QString &time)
{
    if (time.size() != kTimeStampLength || time[4] != QLatin1Char('-') || time[10] != QLatin1Char(' ')
        || time[13] != QLatin1Char(':') || time[19] != QLatin1Char('.'))
        return -1;
    const auto num = [&](int from, int len, bool *ok) { return time.midRef(from, len).toInt(ok); };
    bool ok[7];
    const QDate date(num(0, 4, &ok[0]), num(5, 2, &ok[1]), num(8, 2, &ok[2]));
    const qint64 ms = ((num(11, 2, &ok[3]) * 60LL + num(14, 2, &ok[4])) * 60 + num(17, 2, &ok[5])) * 1000
        + num(20, 3, &ok[6]);
    for (bool b : ok)
        if (!b)
            return -1;
    return date.isValid() ? date.toJulianDay() * MsPerDay + ms : -1;
}

QString stampText(qint64 ms)
{
    if (ms < 0)
        return QString();
    // UTC only so that no local clock change moves the time of day.
    return QDateTime(QDate::fromJulianDay(ms / MsPerDay), QTime::fromMSecsSinceStartOfDay(int(ms % MsPerDay)), Qt::UTC)
        .toString(QLatin1String(kTimeStampFormat));
}

} // namespace timestamp
