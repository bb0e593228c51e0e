#include "lineindex.h"

void LineIndex::build(const QString &text, const std::function<void(int)> &between)
{
    // Line feeds found by the string's own search, many characters a step.
    constexpr int kStretch = 1 << 22;
    starts.clear();
    starts.append(0);
    size = text.size();
    int stretchEnd = kStretch;
    for (int at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), at + 1)) {
        starts.append(at + 1);
        if (at >= stretchEnd && between) {
            between(at);
            stretchEnd = at + kStretch;
        }
    }
    starts.squeeze();
}

void LineIndex::clear()
{
    starts = QVector<int>();
    size = 0;
}

QString LineIndex::lines(const QString &text, int first, int count) const
{
    first = qBound(0, first, lineCount());
    const int end = qBound(first, first + qMax(0, count), lineCount());
    if (end == first)
        return QString();
    const int from = start(first);
    // Up to the line feed that ends the run's last line, when it has one.
    const int to = end < lineCount() ? start(end) - 1 : size;
    return text.mid(from, to - from);
}
