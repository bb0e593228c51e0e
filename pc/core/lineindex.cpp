#include "lineindex.h"

void LineIndex::build(const QString &text)
{
    starts.clear();
    starts.append(0);
    const QChar *data = text.constData();
    size = text.size();
    for (int i = 0; i < size; ++i) {
        if (data[i] == QLatin1Char('\n'))
            starts.append(i + 1);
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
