// SPDX-License-Identifier: GPL-3.0-or-later
#include "logpane.h"

#include "eventstep.h"
#include "panerefresh.h"

#include <QBoxLayout>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

namespace {

// Lines kept above and below what a paged pane shows before the next page is
// laid out: room for a page up or down of any pane.
constexpr int kPageMargin = LogPane::kPageLines / 4;

} // namespace

LogPane::LogPane(QPlainTextEdit *pane, const QList<QString> *recentLines, QObject *parent)
    : QObject(parent)
    , pane(pane)
    , refresh(new PaneRefresh(pane, recentLines, this))
    , bar(new QScrollBar(Qt::Vertical, pane->parentWidget() ? pane->parentWidget() : pane))
{
    connect(pane, &QPlainTextEdit::textChanged, this, [this] {
        if (!paging)
            holdsLog = false;
    });
    bar->setObjectName(QStringLiteral("scrollBarLog"));
    bar->setToolTip(QString::fromUtf8("整个日志 Whole log: drag to any line; the pane lays out the lines around it"));
    bar->hide();
    if (auto *layout = qobject_cast<QBoxLayout *>(pane->parentWidget() ? pane->parentWidget()->layout() : nullptr)) {
        const int at = layout->indexOf(pane);
        if (at >= 0)
            layout->insertWidget(at + 1, bar);
    }
    connect(bar, &QScrollBar::valueChanged, this, &LogPane::barMoved);
    connect(pane->verticalScrollBar(), &QScrollBar::valueChanged, this, &LogPane::paneScrolled);
}

void LogPane::lineAdded()
{
    holdsLog = false;
    leavePages();
    refresh->lineAdded();
}

void LogPane::clear()
{
    refresh->cancel();
    leavePages();
    pane->setPlainText(QString());
}

bool LogPane::takesLong(const QString &log) const
{
    return !holdsLog && log.size() > kStepChars;
}

void LogPane::showWhole(const QString &logText, const std::function<void(int)> &progress)
{
    // The whole log replaces the recent lines, pending or not.
    refresh->cancel();
    if (holdsLog)
        return;
    leavePages();
    if (logText.size() <= kStepChars) {
        pane->setPlainText(logText);
        holdsLog = true;
        return;
    }
    {
        // Shared, so a Reset meanwhile cannot free what is being read.
        const QString reading = logText;
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        index.build(reading, [&](int done) {
            if (sinceEvents.elapsed() >= eventstep::kMs) {
                progress(int(qint64(done) * 900 / reading.size()));
                sinceEvents.restart();
            }
        });
        if (!logText.isSharedWith(reading)) {
            // The log was replaced while it was read: it is shown anew.
            index.clear();
            return;
        }
    }
    if (index.lineCount() - 1 > kWholeLines) {
        log = &logText;
        pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        bar->setRange(0, index.lineCount() - 1);
        bar->setValue(0);
        bar->show();
        showPage(0);
        holdsLog = true;
        return;
    }
    index.clear();

    // A long log goes in whole lines at a time, with the window repainting
    // and the progress window moving in between.
    const QString log = logText; // shared, not copied
    const auto pieceEnd = [&log](int from) {
        const int cut = log.indexOf(QLatin1Char('\n'), qMin(log.size() - 1, from + kStepChars));
        return cut < 0 ? log.size() : cut + 1;
    };
    int done = pieceEnd(0);
    pane->setPlainText(log.left(done));
    QTextDocument *doc = pane->document();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor end(doc);
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    while (done < log.size()) {
        const int next = pieceEnd(done);
        end.movePosition(QTextCursor::End);
        end.insertText(QString::fromRawData(log.constData() + done, next - done));
        done = next;
        if (sinceEvents.elapsed() >= eventstep::kMs) {
            // Nine tenths of the progress for the pane, the rest for the plot.
            progress(int(qint64(done) * 900 / log.size()));
            sinceEvents.restart();
        }
    }
    doc->setUndoRedoEnabled(undo);
    doc->setModified(false);
    // Unless something replaced the log meanwhile.
    holdsLog = logText.isSharedWith(log);
}

void LogPane::selectLine(int n)
{
    // Log line n is block n - 1 of the pane, or of its page.
    if (paged() && n >= 1 && n <= index.lineCount() && (n - 1 < top || n - 1 >= top + kPageLines)) {
        showPage(n - 1 - kPageLines / 2);
        scrollTo(n - 1);
    }
    const int offset = paged() ? top : 0;
    QTextDocument *doc = pane->document();
    const int start = doc->findBlockByNumber(n - 1 - offset).position();
    int end = doc->findBlockByNumber(n - offset).position();
    if (end < 1)
        end = 1;
    QTextCursor cursor = pane->textCursor();
    cursor.setPosition(start, QTextCursor::MoveAnchor);
    cursor.setPosition(end - 1, QTextCursor::KeepAnchor);
    pane->setTextCursor(cursor);
}

void LogPane::showPage(int first)
{
    // A log changed behind the pane's back is not cut by a stale index.
    if (log->size() != index.textSize()) {
        leavePages();
        return;
    }
    top = qBound(0, first, qMax(0, index.lineCount() - kPageLines));
    paging = true;
    pane->setPlainText(index.lines(*log, top, kPageLines));
    paging = false;
}

void LogPane::leavePages()
{
    if (!paged())
        return;
    log = nullptr;
    index.clear();
    top = 0;
    bar->hide();
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void LogPane::barMoved(int line)
{
    if (!paged() || paging)
        return;
    const bool inPage = line >= top + kPageMargin || top == 0;
    const bool belowEnd = line + visibleRows() <= top + kPageLines - kPageMargin
                          || top + kPageLines >= index.lineCount();
    if (!inPage || !belowEnd)
        showPage(line - kPageLines / 2);
    scrollTo(line);
}

void LogPane::paneScrolled()
{
    if (!paged() || paging)
        return;
    const int line = topLine();
    const int inPage = line - top;
    const bool nearTop = inPage < kPageMargin && top > 0;
    const bool nearEnd = inPage + visibleRows() > kPageLines - kPageMargin && top + kPageLines < index.lineCount();
    if (nearTop || nearEnd) {
        showPage(line - kPageLines / 2);
        scrollTo(line);
    }
    paging = true;
    bar->setValue(line);
    paging = false;
}

int LogPane::topLine() const
{
    const QTextDocument *doc = pane->document();
    return top + doc->findBlockByLineNumber(pane->verticalScrollBar()->value()).blockNumber();
}

void LogPane::scrollTo(int line)
{
    const QTextBlock block = pane->document()->findBlockByNumber(qMax(0, line - top));
    paging = true;
    pane->verticalScrollBar()->setValue(block.firstLineNumber());
    bar->setValue(line);
    bar->setPageStep(visibleRows());
    paging = false;
}

int LogPane::visibleRows() const
{
    return qMax(1, pane->viewport()->height() / qMax(1, pane->fontMetrics().lineSpacing()));
}
