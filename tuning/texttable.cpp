// SPDX-License-Identifier: GPL-3.0-or-later
#include "texttable.h"

#include <cmath>

namespace tuning::texttable {

QString fixed(double v, int decimals)
{
    // Infinities read "-" as well as NaN.
    return std::isfinite(v) ? QString::number(v, 'f', decimals) : QStringLiteral("-");
}

QJsonValue number(double v)
{
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue();
}

// Works in two passes, since no line can be padded before the widest cell of each column is known.
// With left 1, the rows "a", "10" and "bcd", "5" give "  a    10" and "  bcd   5".
QString aligned(const QVector<QStringList> &rows, int left, Note note)
{
    QVector<int> widths;
    for (const QStringList &row : rows)
        for (int i = 0; i < row.size(); ++i) {
            // Rows may differ in length; a column gets its width when a row first reaches it.
            if (widths.size() <= i)
                widths.append(0);
            widths[i] = qMax(widths[i], row[i].size());
        }
    QString out;
    for (const QStringList &row : rows) {
        QString line = QStringLiteral("  ");
        for (int i = 0; i < row.size(); ++i) {
            if (i)
                line += QStringLiteral("  ");
            const bool fromLeft = i < left
                || (note == Note::FromLeft && i == row.size() - 1 && row[i].startsWith(QLatin1String("no ")));
            line += fromLeft ? row[i].leftJustified(widths[i]) : row[i].rightJustified(widths[i]);
        }
        // Padding of a left-aligned last cell, or empty cells at the end, would leave blanks here.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line + QLatin1Char('\n');
    }
    return out;
}

} // namespace tuning::texttable
