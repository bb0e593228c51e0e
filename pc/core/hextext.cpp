// SPDX-License-Identifier: GPL-3.0-or-later
#include "hextext.h"

#include "stamp.h"

#include <QDateTime>
#include <QTimeZone>

QString toHexText(const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    const int n = bytes.size();
    if (n == 0)
        return QString();
    // Two digits for each byte and a space between neighbours: 6 bytes need 3 * 6 - 1 = 17
    // characters, and the loop fills exactly those. An empty array must have returned before this,
    // as its length would come out as -1.
    QString text(3 * n - 1, Qt::Uninitialized);
    QChar *out = text.data();
    for (int i = 0; i < n; ++i) {
        const uchar b = uchar(bytes.at(i));
        if (i > 0)
            *out++ = QLatin1Char(' ');
        *out++ = QLatin1Char(digits[b >> 4]);
        *out++ = QLatin1Char(digits[b & 0x0F]);
    }
    return text;
}

QString frameText(const QByteArray &frame, bool timeStamp)
{
    QString text = toHexText(frame);
    if (timeStamp)
        text += QStringLiteral(" | ") + currentTimeText(QLatin1String(timestamp::kTimeStampFormat));
    return text;
}

QString currentTimeText(const QString &format)
{
    return QDateTime::currentDateTime().toString(format);
}

QString elapsedClockText(quint32 elapsedMs)
{
    // Taken as a moment after the epoch in UTC, so no local offset shifts the hours: 3661000 ms
    // reads 01:01:01.
    return QDateTime::fromMSecsSinceEpoch(qint64(elapsedMs), QTimeZone::utc())
        .toString(QStringLiteral("hh:mm:ss"));
}
