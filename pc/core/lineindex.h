// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the lines of a long text start, so that any run of its lines can be
// cut out without scanning it again: the start of every kEvery-th line is
// kept (a few bytes per hundred lines), the rest found from the nearest one.
// Lines are counted as a text document counts its blocks: every line feed
// ends one, and the text after the last line feed (empty when the text ends
// with one) is a line too.

#include <QString>
#include <QVector>

#include <functional>

class LineIndex
{
public:
    static constexpr int kEvery = 64;

    // The lines of text; nothing is kept of the text itself. A long text is
    // read in stretches, between(characters read so far) called after each
    // (it may process events: text must stay alive and unchanged meanwhile).
    void build(const QString &text, const std::function<void(int)> &between = nullptr);
    void clear();
    // At least 1 once built.
    int lineCount() const { return m_total; }
    // Characters of the text indexed.
    int textSize() const { return m_size; }
    // Lines first … first + count - 1 of text (the one indexed), without the
    // last one's line feed; count is clipped to the lines there are.
    QString lines(const QString &text, int first, int count) const;

private:
    // Position of the first character of line (from 0) in text, lineCount()
    // giving the end of the text.
    int start(const QString &text, int line) const;

    QVector<int> m_marks; // the start of lines 0, kEvery, 2 kEvery, …
    int m_total = 0;
    int m_size = 0;
};
