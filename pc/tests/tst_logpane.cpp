// The log pane alone: a long log laid out in pieces ends as setPlainText
// leaves it, the line picked on the plot is selected however it wraps, and
// a pane that holds the log is not laid out again.

#include "logpane.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QtTest>

namespace {

QString makeLog(int lines, int width)
{
    QString log;
    for (int i = 1; i <= lines; ++i)
        log += QString::number(i) + QStringLiteral(": ") + QString(width, QLatin1Char('A')) + QLatin1Char('\n');
    return log;
}

} // namespace

class TestLogPane : public QObject
{
    Q_OBJECT

private slots:
    void wholeLogAsSetPlainText_data();
    void wholeLogAsSetPlainText();
    void selectLine_data();
    void selectLine();
};

void TestLogPane::wholeLogAsSetPlainText_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("short") << 100;
    QTest::newRow("just over one piece") << LogPane::kStepChars / 60 + 10;
    QTest::newRow("several pieces") << 3 * LogPane::kStepChars / 60;
}

void TestLogPane::wholeLogAsSetPlainText()
{
    QFETCH(int, lines);
    const QString log = makeLog(lines, 50);
    QList<QString> recent;
    QPlainTextEdit pane, reference;
    LogPane logPane(&pane, &recent, nullptr);
    QList<int> progress;
    logPane.showWhole(log, [&](int v) { progress << v; });
    reference.setPlainText(log);

    QCOMPARE(pane.toPlainText(), reference.toPlainText());
    QCOMPARE(pane.blockCount(), reference.blockCount());
    QCOMPARE(pane.textCursor().position(), 0);
    QVERIFY(!pane.document()->isUndoAvailable());
    QVERIFY(!pane.document()->isModified());
    for (int v : progress)
        QVERIFY(v >= 0 && v <= 900);
    QCOMPARE(logPane.takesLong(log), false);

    // Held already: not laid out again.
    int changes = 0;
    connect(&pane, &QPlainTextEdit::textChanged, [&] { ++changes; });
    logPane.showWhole(log, [](int) {});
    QCOMPARE(changes, 0);
    // A new line makes it lay out again.
    logPane.lineAdded();
    QCOMPARE(logPane.takesLong(log), log.size() > LogPane::kStepChars);
}

void TestLogPane::selectLine_data()
{
    QTest::addColumn<int>("line");
    QTest::newRow("first") << 1;
    QTest::newRow("middle") << 17;
    QTest::newRow("last") << 40;
}

void TestLogPane::selectLine()
{
    QFETCH(int, line);
    // Lines far wider than the pane wrap onto several rows.
    const QString log = makeLog(40, 400);
    QList<QString> recent;
    QPlainTextEdit pane;
    pane.resize(200, 300);
    pane.show();
    LogPane logPane(&pane, &recent, nullptr);
    logPane.showWhole(log, [](int) {});
    logPane.selectLine(line);
    QCOMPARE(pane.textCursor().selectedText(), QString::number(line) + ": " + QString(400, QLatin1Char('A')));
}

QTEST_MAIN(TestLogPane)
#include "tst_logpane.moc"
