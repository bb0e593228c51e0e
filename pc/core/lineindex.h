#pragma once
// Where each line of a long text starts, so that any run of its lines can be
// cut out without scanning it again: 4 bytes a line. Lines are counted as a
// text document counts its blocks: every line feed ends one, and the text
// after the last line feed (empty when the text ends with one) is a line too.

#include <QString>
#include <QVector>

#include <functional>

class LineIndex
{
public:
    // The lines of text; nothing is kept of the text itself. A long text is
    // read in stretches, between(characters read so far) called after each
    // (it may process events: text must stay alive and unchanged meanwhile).
    void build(const QString &text, const std::function<void(int)> &between = nullptr);
    void clear();
    // At least 1 once built.
    int lineCount() const { return starts.size(); }
    // Characters of the text indexed.
    int textSize() const { return size; }
    // Position of the first character of line (from 0), lineCount() giving
    // the end of the text.
    int start(int line) const { return line < starts.size() ? starts.at(line) : size; }
    // Lines first … first + count - 1 of text (the one indexed), without the
    // last one's line feed; count is clipped to the lines there are.
    QString lines(const QString &text, int first, int count) const;

private:
    QVector<int> starts;
    int size = 0;
};
