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
    // From bar to bar, which the string search finds many characters at a
    // time: a line holds one, before its stamp.
    const QStringView text(line, size);
    for (int bar = text.indexOf(QLatin1Char('|'), 1); bar >= 0 && bar + 1 < size;
         bar = text.indexOf(QLatin1Char('|'), bar + 1)) {
        if (line[bar - 1].unicode() == ' ' && line[bar + 1].unicode() == ' ')
            return bar + 2;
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
constexpr qint64 kMsPerDay = 86400000LL;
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
    const QTime time(num(11, 2), num(14, 2), num(17, 2), num(20, 3));
    if (!time.isValid())
        return -1;
    // The frames of a capture share their date for a day at a time: the
    // day is worked out once a date.
    thread_local ushort lastDate[10] = {};
    thread_local qint64 lastDayMs = -1;
    bool same = lastDayMs >= 0;
    for (int i = 0; i < 10 && same; ++i)
        same = lastDate[i] == text[i].unicode();
    if (!same) {
        const QDate date(num(0, 4), num(5, 2), num(8, 2));
        if (!date.isValid())
            return -1;
        for (int i = 0; i < 10; ++i)
            lastDate[i] = text[i].unicode();
        lastDayMs = date.toJulianDay() * kMsPerDay;
    }
    return lastDayMs + time.msecsSinceStartOfDay();
}

qint64 lineStampMs(const QChar *line, int size)
{
    // A stamp's shape holds no " | ", so the one that starts it is the
    // line's only one.
    const int start = timeStampStart(line, size);
    return start < 0 ? -1 : stampMs(line + start, size - start);
}

QString stampText(qint64 ms)
{
    if (ms < 0)
        return QString();
    // UTC only so that no local clock change moves the time of day.
    return QDateTime(QDate::fromJulianDay(ms / kMsPerDay), QTime::fromMSecsSinceStartOfDay(int(ms % kMsPerDay)), Qt::UTC)
        .toString(QLatin1String(kTimeStampFormat));
}

} // namespace timestamp
