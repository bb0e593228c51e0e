// SPDX-License-Identifier: GPL-3.0-or-later
// The log pane alone: a long log laid out in pieces ends as setPlainText
// leaves it, the line picked on the plot is selected however it wraps, and
// a pane that holds the log is not laid out again; a log too long to lay
// out whole is shown a page at a time under a scroll bar over all of it.

#include "display/logpane.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QWheelEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

namespace {

QString logLine(int n, int width)
{
    return QString::number(n) + QStringLiteral(": ") + QString(width, QLatin1Char('A'));
}

QString makeLog(int lines, int width)
{
    QString log;
    for (int i = 1; i <= lines; ++i)
        log += logLine(i, width) + QLatin1Char('\n');
    return log;
}

// Log line the pane shows at its top (from 1).
int shownLine(const QPlainTextEdit &pane)
{
    return pane.cursorForPosition(QPoint(0, 0)).block().text().section(QLatin1Char(':'), 0, 0).toInt();
}

// The pane in a window as the main window has it: a parent whose layout
// takes the whole log's scroll bar beside it.
QHBoxLayout *holding(QWidget *widget, QWidget *parent)
{
    auto *layout = new QHBoxLayout(parent);
    layout->addWidget(widget);
    return layout;
}

struct PanedWindow
{
    QWidget window;
    QPlainTextEdit *pane = new QPlainTextEdit(&window);
    QHBoxLayout *layout = holding(pane, &window);
    QList<QString> recent;
    LogPane logPane{pane, &recent, nullptr};

    PanedWindow()
    {
        window.resize(400, 300);
        window.show();
    }
};

} // namespace

class TestLogPane : public QObject
{
    Q_OBJECT

private slots:
    void wholeLogAsSetPlainText_data();
    void wholeLogAsSetPlainText();
    void selectLine_data();
    void selectLine();
    void longLogPaged();
    void pagedFollowsScrolling_data();
    void pagedFollowsScrolling();
    void pagedSelectsAnyLine_data();
    void pagedSelectsAnyLine();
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

// Past kWholeLines lines the pane holds one page, not the log: the bar
// beside it spans the whole log, and a new line ends the paging.
void TestLogPane::longLogPaged()
{
    const int lines = LogPane::kWholeLines + 5000;
    const QString log = makeLog(lines, 60);
    PanedWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.logPane.showWhole(log, [](int) {});

    QVERIFY(w.logPane.paged());
    QPlainTextEdit &pane = *w.pane;
    QCOMPARE(pane.blockCount(), LogPane::kPageLines);
    QCOMPARE(pane.document()->firstBlock().text(), logLine(1, 60));
    QCOMPARE(pane.textCursor().position(), 0);
    QVERIFY(!pane.document()->isUndoAvailable());
    QScrollBar *bar = w.logPane.wholeLogBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->parentWidget(), &w.window);
    QCOMPARE(bar->maximum(), lines);
    QCOMPARE(pane.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Held already: no page laid out again.
    int changes = 0;
    connect(&pane, &QPlainTextEdit::textChanged, [&] { ++changes; });
    w.logPane.showWhole(log, [](int) {});
    QCOMPARE(changes, 0);

    // The last page ends as the whole log would: its last line, then the
    // empty block after the final line feed.
    bar->setValue(bar->maximum());
    QCOMPARE(pane.document()->lastBlock().text(), QString());
    QCOMPARE(pane.document()->lastBlock().previous().text(), logLine(lines, 60));

    w.logPane.lineAdded();
    QVERIFY(!w.logPane.paged());
    QVERIFY(!bar->isVisible());
    QCOMPARE(pane.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

void TestLogPane::pagedFollowsScrolling_data()
{
    QTest::addColumn<int>("line");
    QTest::newRow("within the first page") << 300;
    QTest::newRow("middle") << 60000;
    QTest::newRow("near the end") << LogPane::kWholeLines + 4000;
}

// The bar dragged to a line shows that line at the top, laid out in a page
// around it; the pane scrolled by the wheel moves the bar with it, across
// the page's edge too.
void TestLogPane::pagedFollowsScrolling()
{
    QFETCH(int, line);
    const QString log = makeLog(LogPane::kWholeLines + 5000, 60);
    PanedWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.logPane.showWhole(log, [](int) {});
    QScrollBar *bar = w.logPane.wholeLogBar();

    bar->setValue(line - 1);
    QCOMPARE(shownLine(*w.pane), line);
    QVERIFY(w.logPane.pageStart() <= line - 1 && line - 1 < w.logPane.pageStart() + LogPane::kPageLines);

    // The wheel turned over the pane, well past the page it started on.
    QWidget *viewport = w.pane->viewport();
    const QPoint at = viewport->rect().center();
    for (int i = 0; i < LogPane::kPageLines / QApplication::wheelScrollLines(); ++i) {
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    const int shown = shownLine(*w.pane);
    QVERIFY2(shown > line, qPrintable(QString::number(shown)));
    QCOMPARE(bar->value(), shown - 1);
    QVERIFY(w.logPane.pageStart() <= shown - 1 && shown - 1 < w.logPane.pageStart() + LogPane::kPageLines);
}

void TestLogPane::pagedSelectsAnyLine_data()
{
    QTest::addColumn<int>("line");
    QTest::newRow("first") << 1;
    QTest::newRow("on the first page") << 1500;
    QTest::newRow("far off") << 77777;
    QTest::newRow("last") << LogPane::kWholeLines + 5000;
}

// The frame picked on the plot is selected whichever page it is on.
void TestLogPane::pagedSelectsAnyLine()
{
    QFETCH(int, line);
    const QString log = makeLog(LogPane::kWholeLines + 5000, 60);
    PanedWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.logPane.showWhole(log, [](int) {});
    w.logPane.selectLine(line);
    QCOMPARE(w.pane->textCursor().selectedText(), logLine(line, 60));
    QCOMPARE(w.logPane.wholeLogBar()->value() <= line - 1, true);
}

QTEST_MAIN(TestLogPane)
#include "tst_logpane.moc"
