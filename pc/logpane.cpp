#include "logpane.h"

#include "eventstep.h"
#include "panerefresh.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextBlock>

LogPane::LogPane(QPlainTextEdit *pane, const QList<QString> *recentLines, QObject *parent)
    : QObject(parent)
    , pane(pane)
    , refresh(new PaneRefresh(pane, recentLines, this))
{
    connect(pane, &QPlainTextEdit::textChanged, this, [this] { holdsLog = false; });
}

void LogPane::lineAdded()
{
    holdsLog = false;
    refresh->lineAdded();
}

void LogPane::clear()
{
    refresh->cancel();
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
    if (logText.size() <= kStepChars) {
        pane->setPlainText(logText);
        holdsLog = true;
        return;
    }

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
    // Log line n is block n - 1 of the pane.
    QTextDocument *doc = pane->document();
    const int start = doc->findBlockByNumber(n - 1).position();
    int end = doc->findBlockByNumber(n).position();
    if (end < 1)
        end = 1;
    QTextCursor cursor = pane->textCursor();
    cursor.setPosition(start, QTextCursor::MoveAnchor);
    cursor.setPosition(end - 1, QTextCursor::KeepAnchor);
    pane->setTextCursor(cursor);
}
