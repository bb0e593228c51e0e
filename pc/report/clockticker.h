// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A frame axis labelled in clock time: ticks at round times of day (every
// 10 ms up to every day, as many as the axis holds), each at the first frame
// stamped at or after its time, "hh:mm" (with seconds where the ticks lie
// closer than a minute, milliseconds closer than a second) and the date
// under it where it changes.

#include <qcustomplot.h>

#include <memory>
#include <vector>

namespace report {

class ClockTicker : public QCPAxisTicker
{
public:
    // stamps: each frame's stamp (frame f, from 1, at stamps[f - 1]) as the
    // tuning figures take it, milliseconds with the days counted on; -1 for
    // a frame without one.
    explicit ClockTicker(const std::vector<qint64> &stamps);
    // The same over stamps shared with their owner, who must not change
    // them: read in place where they never fall (a capture's usually do),
    // else copied as above.
    explicit ClockTicker(std::shared_ptr<const std::vector<qint64>> stamps);

    // Whether the stamps can label an axis (some frame has one).
    bool stamped() const { return !ms().empty() && ms().back() >= 0; }

    // The ticks' milliseconds apart for a span of ms across count ticks.
    static qint64 stepFor(qint64 ms, int count);

protected:
    void generate(const QCPRange &range, const QLocale &locale, QChar formatChar, int precision,
                  QVector<double> &ticks, QVector<double> *subTicks, QVector<QString> *tickLabels) override;

private:
    void fill(const std::vector<qint64> &stamps);
    const std::vector<qint64> &ms() const { return m_shared ? *m_shared : m_ms; }
    // Each frame's stamp made never to fall: the latest stamp so far, so
    // the first frame at or after a time is found by bisection; or the
    // shared stamps, which never fall.
    std::vector<qint64> m_ms;
    std::shared_ptr<const std::vector<qint64>> m_shared;
};

} // namespace report
