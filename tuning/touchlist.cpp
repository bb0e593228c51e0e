// SPDX-License-Identifier: GPL-3.0-or-later
#include "touchlist.h"

#include <QList>
#include <QRegularExpression>

namespace tuning {

namespace {

// Seconds ("12", "3.25") as milliseconds, or a clock time (hh:mm:ss with
// optional .z to .zzz) as milliseconds of the day.
bool parseTime(const QString &text, bool *clock, qint64 *ms)
{
    // Neither pattern admits a sign, so no time comes out negative, and a colon is in one only, so
    // a text can match at most one of them.
    static const QRegularExpression seconds(QStringLiteral("^\\d+(\\.\\d+)?$"));
    static const QRegularExpression hms(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)(?:\\.(\\d{1,3}))?$"));
    if (seconds.match(text).hasMatch()) {
        // The bound keeps the product below about 1e12 ms, well inside qint64. Adding 0.5 before
        // the cast rounds to the nearest millisecond: "3.25" gives 3250, "0.0006" gives 1.
        const double s = text.toDouble();
        if (!(s < 1e9))
            return false;
        *clock = false;
        *ms = qint64(s * 1000 + 0.5);
        return true;
    }
    const QRegularExpressionMatch m = hms.match(text);
    if (!m.hasMatch())
        return false;
    const int h = m.captured(1).toInt(), mi = m.captured(2).toInt(), s = m.captured(3).toInt();
    if (h > 23 || mi > 59 || s > 59)
        return false;
    const QString frac = m.captured(4);
    // Padding on the right makes the digits a decimal fraction: ".5" becomes "500", so 01:02:03.5
    // is 3723 * 1000 + 500 = 3723500 ms.
    const int z = frac.isEmpty() ? 0 : frac.leftJustified(3, QLatin1Char('0')).toInt();
    *clock = true;
    *ms = ((h * 60LL + mi) * 60 + s) * 1000 + z;
    return true;
}

// Adds one data line to out, and only once every check on it has passed; parseTouchList puts the
// line number before the reason.
Result<QString> parseLine(const QString &line, int keys, TouchList *out)
{
    const QStringList f = line.split(QLatin1Char(','));
    bool ok = false;
    // An empty field fails toInt, so ok has to be tested as well as the range. The key becomes a
    // bit of a uint8_t, which holds keys 0 to 7.
    const int key = f.value(0).trimmed().toInt(&ok);
    if (!ok || key < 0 || key >= keys)
        return Result<QString>::failure(
            QStringLiteral("expected a key 0 to %1 first, not '%2'").arg(keys - 1).arg(f.value(0).trimmed()));
    if (f.size() == 2 && f[1].trimmed() == QLatin1String("none")) {
        out->none |= uint8_t(1u << key);
        return Result<QString>::success();
    }
    if (f.size() != 3)
        return Result<QString>::failure(QStringLiteral("expected key,start,end or key,none"));
    ListedTouch t;
    t.key = key;
    bool endClock = false;
    if (!parseTime(f[1].trimmed(), &t.clock, &t.fromMs) || !parseTime(f[2].trimmed(), &endClock, &t.toMs))
        return Result<QString>::failure(
            QStringLiteral("expected times in seconds or hh:mm:ss.zzz, not '%1,%2'").arg(f[1].trimmed(), f[2].trimmed()));
    if (endClock != t.clock)
        return Result<QString>::failure(QStringLiteral("start and end must both be seconds or both clock times"));
    // Seconds run on from the first frame, so an earlier end is an error here.
    if (!t.clock && t.toMs <= t.fromMs)
        return Result<QString>::failure(QStringLiteral("the end must come after the start"));
    // A clock end before its start is let through, as the touch may cross midnight: 23:59:59 to
    // 00:00:01 lasts two seconds. Only equal times are refused.
    if (t.clock && t.toMs == t.fromMs)
        return Result<QString>::failure(QStringLiteral("the end must come after the start"));
    out->touches.push_back(t);
    return Result<QString>::success();
}

} // namespace

bool TouchList::hasClock() const
{
    for (const ListedTouch &t : touches)
        if (t.clock)
            return true;
    return false;
}

// Keys named none count too, which lets findTruth tell a key listed as untouched from one the list
// leaves out.
uint8_t TouchList::keys() const
{
    uint8_t k = none;
    for (const ListedTouch &t : touches)
        k |= uint8_t(1u << t.key);
    return k;
}

// Stops at the first fault, and out then still holds the lines read before it.
Result<QString> parseTouchList(const QByteArray &text, int keys, TouchList *out)
{
    *out = TouchList();
    const QList<QByteArray> lines = text.split('\n');
    bool header = false;
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also drops the '\r' of CRLF files. Blank lines are skipped but still counted in
        // the reported line number.
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty())
            continue;
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        if (!header) {
            if (QString(line).remove(QLatin1Char(' ')) != QLatin1String("key,start,end"))
                return Result<QString>::failure(where + QStringLiteral("expected the header key,start,end"));
            header = true;
            continue;
        }
        if (const Result<QString> r = parseLine(line, keys, out); !r)
            return Result<QString>::failure(where + r.reason());
    }
    if (!header)
        return Result<QString>::failure(QStringLiteral("line 1: expected the header key,start,end"));
    // Checked after the last line, so a contradiction is found whichever of the two lines comes
    // first.
    for (const ListedTouch &t : out->touches)
        if (out->none & (1u << t.key))
            return Result<QString>::failure(QStringLiteral("key %1 is both touched and named none").arg(t.key));
    return Result<QString>::success();
}

QByteArray touchListText(const TouchList &list)
{
    QByteArray out("key,start,end\n");
    for (int k = 0; k < 8; ++k)
        if (list.none & (1u << k))
            out += QByteArray::number(k) + ",none\n";
    // Three decimals keep each millisecond, so 3250 is written as 3.250 and parses back to 3250.
    for (const ListedTouch &t : list.touches)
        out += QByteArray::number(t.key) + ',' + QByteArray::number(t.fromMs / 1000.0, 'f', 3) + ','
               + QByteArray::number(t.toMs / 1000.0, 'f', 3) + '\n';
    return out;
}

} // namespace tuning
