// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineindex.h"

void LineIndex::build(const QString &text, const std::function<void(int)> &between)
{
    // Line feeds found by the string's own search, many characters a step.
    constexpr int kStretch = 1 << 22;
    m_marks.clear();
    m_marks.append(0);
    m_total = 1;
    m_size = text.size();
    int stretchEnd = kStretch;
    for (int at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), at + 1)) {
        if (m_total % kEvery == 0)
            m_marks.append(at + 1);
        ++m_total;
        if (at >= stretchEnd && between) {
            between(at);
            stretchEnd = at + kStretch;
        }
    }
    m_marks.squeeze();
}

void LineIndex::clear()
{
    m_marks = QVector<int>();
    m_total = 0;
    m_size = 0;
}

int LineIndex::start(const QString &text, int line) const
{
    if (line >= m_total)
        return m_size;
    int at = m_marks.at(line / kEvery);
    for (int k = line % kEvery; k > 0; --k)
        at = text.indexOf(QLatin1Char('\n'), at) + 1;
    return at;
}

QString LineIndex::lines(const QString &text, int first, int count) const
{
    first = qBound(0, first, lineCount());
    const int end = qBound(first, first + qMax(0, count), lineCount());
    if (end == first)
        return QString();
    const int from = start(text, first);
    // Up to the line feed that ends the run's last line, when it has one.
    const int to = end < lineCount() ? start(text, end) - 1 : m_size;
    return text.mid(from, to - from);
}
