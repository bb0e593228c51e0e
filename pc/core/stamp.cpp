// SPDX-License-Identifier: GPL-3.0-or-later
#include "stamp.h"


#include <QDateTime>

namespace timestamp {

bool hasTimeStampShape(const QChar *text, int n)
{
    if (n != kTimeStampLength)
        return false;
    for (int i = 0; i < n; ++i) {
        const ushort c = text[i].unicode();
        const char f = kTimeStampFormat[i];
        const bool letter = (f >= 'a' && f <= 'z') || (f >= 'A' && f <= 'Z');
        if (letter ? !(c >= '0' && c <= '9') : c != ushort(f))
            return false;
    }
    return true;
}

int timeStampStart(const QChar *line, int size)
{
    for (int i = 0; i + 2 < size; ++i) {
        if (line[i].unicode() == ' ' && line[i + 1].unicode() == '|' && line[i + 2].unicode() == ' ')
            return i + 3;
    }
    return -1;
}

QString lineTimeStamp(const QString &line)
{
    const int start = timeStampStart(line.constData(), line.size());
    if (start < 0 || line.indexOf(QLatin1String(" | "), start) >= 0)
        return QString();
    return line.mid(start);
}


namespace {
constexpr qint64 MsPerDay = 86400000LL;
}

qint64 stampMs(const QString &time)
{
    return stampMs(time.constData(), time.size());
}

qint64 stampMs(const QChar *text, int n)
{
    if (!hasTimeStampShape(text, n))
        return -1;
    // The shape holds digits where the format has letters.
    const auto num = [text](int from, int len) {
        int v = 0;
        for (int i = from; i < from + len; ++i)
            v = v * 10 + (text[i].unicode() - '0');
        return v;
    };
    const QDate date(num(0, 4), num(5, 2), num(8, 2));
    const QTime time(num(11, 2), num(14, 2), num(17, 2), num(20, 3));
    if (!date.isValid() || !time.isValid())
        return -1;
    return date.toJulianDay() * MsPerDay + time.msecsSinceStartOfDay();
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
