// SPDX-License-Identifier: GPL-3.0-or-later
#include "clockticker.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// Places the ticks of a frame axis at round clock times by bisecting a list of stamps that never
// falls. The constructors either copy the stamps, raised to the latest so far, or keep the
// caller's vector, and ms() picks between the two. generate turns the visible frames into a time
// span, has stepFor choose a spacing and maps round times back to frame numbers.
constexpr qint64 kMsPerDay = 86400000;

} // namespace

ClockTicker::ClockTicker(const std::vector<qint64> &stamps)
{
    fill(stamps);
}

void ClockTicker::fill(const std::vector<qint64> &stamps)
{
    m_ms.reserve(stamps.size());
    // Frames before the first stamp keep -1: {-1, 500, -1, 700} becomes {-1, 500, 500, 700}.
    qint64 latest = -1;
    for (qint64 ms : stamps) {
        latest = std::max(latest, ms);
        m_ms.push_back(latest);
    }
}

ClockTicker::ClockTicker(std::shared_ptr<const std::vector<qint64>> stamps)
{
    // The pointer must not be null. A -1 after a real stamp counts as a fall and leads to the
    // copy.
    if (std::is_sorted(stamps->begin(), stamps->end()))
        m_shared = std::move(stamps);
    else
        fill(*stamps);
}

// Must stay ascending: stepFor takes the first entry large enough, and generate bisects for the
// next finer one.
static const qint64 kSteps[] = {10,       20,       50,       100,      200,      500,      1000,     2000,     5000,     10000,    15000,    30000,    60000,        120000,
                        300000,   600000,   900000,   1800000,  3600000,  7200000,  10800000,     14400000,
                        21600000, 43200000, kMsPerDay, 2 * kMsPerDay, 7 * kMsPerDay};
static constexpr int kStepCount = int(sizeof kSteps / sizeof kSteps[0]);

qint64 ClockTicker::stepFor(qint64 ms, int count)
{
    const qint64 wanted = ms / std::max(1, count);
    for (qint64 s : kSteps)
        if (s >= wanted)
            return s;
    // Rounds up to whole weeks: 8 days wanted gives 14.
    return 7 * kMsPerDay * ((wanted + 7 * kMsPerDay - 1) / (7 * kMsPerDay));
}

void ClockTicker::generate(const QCPRange &range, const QLocale &locale, QChar formatChar, int precision,
                           QVector<double> &ticks, QVector<double> *subTicks, QVector<QString> *tickLabels)
{
    ticks.clear();
    if (subTicks)
        subTicks->clear();
    if (tickLabels)
        tickLabels->clear();
    if (!stamped()) {
        QCPAxisTicker::generate(range, locale, formatChar, precision, ticks, subTicks, tickLabels);
        return;
    }
    const std::vector<qint64> &stamps = ms();
    const qint64 n = qint64(stamps.size());
    // Clamping keeps the indices valid when the axis runs past the data. A range between two
    // frames, 3.2 to 3.8, gives first 4 and last 3, an empty search and no ticks.
    const qint64 first = std::clamp<qint64>(qint64(std::ceil(range.lower)), 1, n);
    const qint64 last = std::clamp<qint64>(qint64(std::floor(range.upper)), 1, n);
    // The first stamped frame in view on.
    const auto begin = std::lower_bound(stamps.begin() + (first - 1), stamps.begin() + last, qint64(0));
    if (begin == stamps.begin() + last)
        return;
    const qint64 from = *begin, to = stamps[size_t(last - 1)];
    qint64 step = stepFor(to - from, tickCount());
    // At least two ticks where a finer step gives them.
    while (step > kSteps[0] && (to / step) - ((from + step - 1) / step) + 1 < 2)
        step = *std::prev(std::lower_bound(kSteps, kSteps + kStepCount, step));
    qint64 previousDay = -1;
    for (qint64 t = (from + step - 1) / step * step; t <= to; t += step) {
        const auto at = std::lower_bound(begin, stamps.begin() + last, t);
        if (at == stamps.begin() + last)
            break;
        const double key = double(at - stamps.begin()) + 1;
        if (!ticks.isEmpty() && key <= ticks.last())
            continue; // a gap in the stamps: one tick for the times it skips
        ticks.append(key);
        if (!tickLabels)
            continue;
        const qint64 ms = *at;
        const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms % kMsPerDay));
        QString label = time.toString(step < 1000    ? QStringLiteral("hh:mm:ss.zzz")
                                      : step < 60000 ? QStringLiteral("hh:mm:ss")
                                                     : QStringLiteral("hh:mm"));
        // previousDay starts at -1, so the first label carries its date.
        if (ms / kMsPerDay != previousDay)
            label += QLatin1Char('\n') + QDate::fromJulianDay(ms / kMsPerDay).toString(Qt::ISODate);
        previousDay = ms / kMsPerDay;
        tickLabels->append(label);
    }
}

} // namespace report
