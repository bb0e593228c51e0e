// SPDX-License-Identifier: GPL-3.0-or-later
#include "logpane.h"
#include "retexts.h"

#include "eventstep.h"

#include <QCoreApplication>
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
    , m_pane(pane)
    , m_refresh(new PaneRefresh(m_pane, recentLines, this))
    , m_bar(new QScrollBar(Qt::Vertical, m_pane->parentWidget() ? m_pane->parentWidget() : m_pane))
{
    connect(m_pane, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_paging)
            m_holdsLog = false;
    });
    m_bar->setObjectName(QStringLiteral("scrollBarLog"));
    retexts::follow(m_bar, [bar = m_bar] {
        bar->setToolTip(QCoreApplication::translate("LogPane", "整个日志 Whole log: drag to any line; the pane lays out the lines around it"));
    });
    m_bar->hide();
    if (auto *layout = qobject_cast<QBoxLayout *>(m_pane->parentWidget() ? m_pane->parentWidget()->layout() : nullptr)) {
        const int at = layout->indexOf(m_pane);
        if (at >= 0)
            layout->insertWidget(at + 1, m_bar);
    }
    connect(m_bar, &QScrollBar::valueChanged, this, &LogPane::barMoved);
    connect(m_pane->verticalScrollBar(), &QScrollBar::valueChanged, this, &LogPane::paneScrolled);
}

void LogPane::lineAdded()
{
    m_holdsLog = false;
    leavePages();
    m_refresh->lineAdded();
}

void LogPane::clear()
{
    m_refresh->cancel();
    leavePages();
    m_pane->setPlainText(QString());
}

bool LogPane::takesLong(const QString &text) const
{
    return !m_holdsLog && text.size() > kStepChars;
}

void LogPane::showWhole(const QString &logText, const std::function<void(int)> &progress)
{
    // The whole log replaces the recent lines, pending or not.
    m_refresh->cancel();
    if (m_holdsLog)
        return;
    leavePages();
    // Three ways to show it: a short log at once, a log of more lines than
    // the pane lays out a page at a time, the rest laid out in pieces.
    if (logText.size() <= kStepChars) {
        m_pane->setPlainText(logText);
        m_holdsLog = true;
        return;
    }
    if (!indexLines(logText, progress))
        return;
    if (m_index.lineCount() - 1 > kWholeLines) {
        showPaged(logText);
        return;
    }
    m_index.clear();
    layOutInPieces(logText, progress);
}

bool LogPane::indexLines(const QString &logText, const std::function<void(int)> &progress)
{
    // Shared, so a Reset meanwhile cannot free what is being read.
    const QString reading = logText;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    m_index.build(reading, [&](int done) {
        if (sinceEvents.elapsed() >= eventstep::kMs) {
            progress(int(qint64(done) * 900 / reading.size()));
            sinceEvents.restart();
        }
    });
    if (!logText.isSharedWith(reading)) {
        // The log was replaced while it was read: it is shown anew.
        m_index.clear();
        return false;
    }
    return true;
}

void LogPane::showPaged(const QString &logText)
{
    m_log = &logText;
    m_pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bar->setRange(0, m_index.lineCount() - 1);
    m_bar->setValue(0);
    m_bar->show();
    showPage(0);
    m_holdsLog = true;
}

void LogPane::layOutInPieces(const QString &logText, const std::function<void(int)> &progress)
{
    // A long log goes in whole lines at a time, with the window repainting
    // and the progress window moving in between.
    const QString whole = logText; // shared, not copied
    const auto pieceEnd = [&whole](int from) {
        const int cut = whole.indexOf(QLatin1Char('\n'), qMin(whole.size() - 1, from + kStepChars));
        return cut < 0 ? whole.size() : cut + 1;
    };
    int done = pieceEnd(0);
    m_pane->setPlainText(whole.left(done));
    QTextDocument *doc = m_pane->document();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor end(doc);
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    while (done < whole.size()) {
        const int next = pieceEnd(done);
        end.movePosition(QTextCursor::End);
        end.insertText(QString::fromRawData(whole.constData() + done, next - done));
        done = next;
        if (sinceEvents.elapsed() >= eventstep::kMs) {
            // Nine tenths of the progress for the pane, the rest for the plot.
            progress(int(qint64(done) * 900 / whole.size()));
            sinceEvents.restart();
        }
    }
    doc->setUndoRedoEnabled(undo);
    doc->setModified(false);
    // Unless something replaced the log meanwhile.
    m_holdsLog = logText.isSharedWith(whole);
}

void LogPane::selectLine(int n)
{
    // Log line n is block n - 1 of the pane, or of its page.
    if (paged() && n >= 1 && n <= m_index.lineCount() && (n - 1 < m_top || n - 1 >= m_top + kPageLines)) {
        showPage(n - 1 - kPageLines / 2);
        scrollTo(n - 1);
    }
    const int offset = paged() ? m_top : 0;
    QTextDocument *doc = m_pane->document();
    const int start = doc->findBlockByNumber(n - 1 - offset).position();
    int end = doc->findBlockByNumber(n - offset).position();
    if (end < 1)
        end = 1;
    QTextCursor cursor = m_pane->textCursor();
    cursor.setPosition(start, QTextCursor::MoveAnchor);
    cursor.setPosition(end - 1, QTextCursor::KeepAnchor);
    m_pane->setTextCursor(cursor);
}

void LogPane::showPage(int first)
{
    // A log changed behind the pane's back is not cut by a stale index.
    if (m_log->size() != m_index.textSize()) {
        leavePages();
        return;
    }
    m_top = qBound(0, first, qMax(0, m_index.lineCount() - kPageLines));
    m_paging = true;
    m_pane->setPlainText(m_index.lines(*m_log, m_top, kPageLines));
    m_paging = false;
}

void LogPane::leavePages()
{
    if (!paged())
        return;
    m_log = nullptr;
    m_index.clear();
    m_top = 0;
    m_bar->hide();
    m_pane->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void LogPane::barMoved(int line)
{
    if (!paged() || m_paging)
        return;
    const bool inPage = line >= m_top + kPageMargin || m_top == 0;
    const bool belowEnd = line + visibleRows() <= m_top + kPageLines - kPageMargin
                          || m_top + kPageLines >= m_index.lineCount();
    if (!inPage || !belowEnd)
        showPage(line - kPageLines / 2);
    scrollTo(line);
}

void LogPane::paneScrolled()
{
    if (!paged() || m_paging)
        return;
    const int line = topLine();
    const int inPage = line - m_top;
    const bool nearTop = inPage < kPageMargin && m_top > 0;
    const bool nearEnd = inPage + visibleRows() > kPageLines - kPageMargin && m_top + kPageLines < m_index.lineCount();
    if (nearTop || nearEnd) {
        showPage(line - kPageLines / 2);
        scrollTo(line);
    }
    m_paging = true;
    m_bar->setValue(line);
    m_paging = false;
}

int LogPane::topLine() const
{
    const QTextDocument *doc = m_pane->document();
    return m_top + doc->findBlockByLineNumber(m_pane->verticalScrollBar()->value()).blockNumber();
}

void LogPane::scrollTo(int line)
{
    const QTextBlock block = m_pane->document()->findBlockByNumber(qMax(0, line - m_top));
    m_paging = true;
    m_pane->verticalScrollBar()->setValue(block.firstLineNumber());
    m_bar->setValue(line);
    m_bar->setPageStep(visibleRows());
    m_paging = false;
}

int LogPane::visibleRows() const
{
    return qMax(1, m_pane->viewport()->height() / qMax(1, m_pane->fontMetrics().lineSpacing()));
}
