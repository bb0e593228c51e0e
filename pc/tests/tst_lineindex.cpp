// SPDX-License-Identifier: GPL-3.0-or-later
// The line index under the paged log pane: lines counted and cut as a text
// document splits them, and a long text read in stretches with the window's
// events let through in between.

#include "core/lineindex.h"

#include <QtTest>

class TestLineIndex : public QObject
{
    Q_OBJECT

private slots:
    void linesAsSplit_data();
    void linesAsSplit();
    void longTextInStretches();
};

void TestLineIndex::linesAsSplit_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("one line, no line feed") << QStringLiteral("1: AA 55");
    QTest::newRow("log ending in a line feed") << QStringLiteral("1: AA\n2: BB\n");
    QTest::newRow("empty lines") << QStringLiteral("\n\n3: CC");
}

// Every run of lines equals the same lines of the text split at its line
// feeds, clipped to the lines there are.
void TestLineIndex::linesAsSplit()
{
    QFETCH(QString, text);
    LineIndex index;
    index.build(text);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(index.lineCount(), lines.size());
    QCOMPARE(index.textSize(), text.size());
    for (int first = 0; first <= lines.size(); ++first) {
        for (int count : {0, 1, 2, 5}) {
            const QStringList want = lines.mid(first, count);
            QCOMPARE(index.lines(text, first, count), want.isEmpty() ? QString() : want.join(QLatin1Char('\n')));
        }
    }
}

void TestLineIndex::longTextInStretches()
{
    QString text;
    for (int i = 1; i <= 300000; ++i)
        text += QString::number(i) + QStringLiteral(": AA 55 10 00 64 00 C8\n");
    LineIndex index;
    QList<int> calls;
    index.build(text, [&](int done) { calls << done; });
    QVERIFY(calls.size() >= 2);
    for (int i = 1; i < calls.size(); ++i)
        QVERIFY(calls[i] > calls[i - 1] && calls[i] < text.size());
    QCOMPARE(index.lineCount(), 300001);
    // Lines on either side of the kept starts, and the end.
    const QStringList lines = text.split(QLatin1Char('\n'));
    const int every = LineIndex::kEvery;
    for (int first : {0, every - 1, every, every + 1, 2 * every - 1, 199999, 299998, 300000})
        QCOMPARE(index.lines(text, first, 3), lines.mid(first, 3).join(QLatin1Char('\n')));
}

QTEST_GUILESS_MAIN(TestLineIndex)
#include "tst_lineindex.moc"
