// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The log pane: the recent lines while frames arrive (refreshed through
// PaneRefresh), the whole log once a capture ends or a load finishes (a long
// log laid out piece by piece, the window's events going on in between; a
// very long one a page at a time), and the line of a frame picked on the
// plot.

#include "core/lineindex.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class PaneRefresh;
class QPlainTextEdit;
class QScrollBar;

class LogPane : public QObject
{
public:
    // A log longer than this goes into the pane in pieces of about this
    // size, the window's events let through in between.
    static constexpr int kStepChars = 1 << 20;
    // A log of more lines than this is not laid out whole: a text document
    // costs about twice the log itself, hundreds of megabytes for a million
    // lines. The pane then holds the kPageLines lines around what it shows,
    // and a scroll bar of its own beside it spans the whole log.
    static constexpr int kWholeLines = 100000;
    static constexpr int kPageLines = 2000;

    // recentLines: owned by the caller, read at every refresh. The whole
    // log's scroll bar goes beside the pane in its parent's layout.
    LogPane(QPlainTextEdit *pane, const QList<QString> *recentLines, QObject *parent);

    // A line was added to the log and the recent lines.
    void lineAdded();
    // Nothing in the pane, no refresh pending.
    void clear();
    // Whether showing log takes long enough to want a progress window.
    bool takesLong(const QString &text) const;
    // log replaces whatever the pane shows, as setPlainText(log) leaves it:
    // same blocks, cursor at the start, nothing to undo, not modified. A
    // long log calls progress(0 … 900) between its pieces, which may process
    // events. Nothing is done when the pane already holds log. A log of more
    // than kWholeLines lines is shown a page at a time and read again for
    // each page: it must stay as it is until the next lineAdded, clear or
    // showWhole.
    void showWhole(const QString &logText, const std::function<void(int)> &progress);
    // Log line n (from 1) selected, however many rows it wraps onto; in a
    // paged log the page around it is shown first.
    void selectLine(int n);

    // Whether the pane holds a page of a longer log, the log line (from 0)
    // its first block is, and the scroll bar over the whole log.
    bool paged() const { return m_log != nullptr; }
    int pageStart() const { return m_top; }
    QScrollBar *wholeLogBar() const { return m_bar; }

private:
    // showWhole's steps: the line index built (false when the log was
    // replaced meanwhile), a page at a time under the bar, or all of it laid
    // out a piece at a time.
    bool indexLines(const QString &logText, const std::function<void(int)> &progress);
    void showPaged(const QString &logText);
    void layOutInPieces(const QString &logText, const std::function<void(int)> &progress);
    // Lines first … first + kPageLines - 1 of the log into the pane.
    void showPage(int first);
    void leavePages();
    // The whole log's bar or the pane's own scrolling moved: the other
    // follows, and a page nearer the lines shown is laid out when needed.
    void barMoved(int line);
    void paneScrolled();
    // Log line (from 0) at the top of the pane, and putting it there.
    int topLine() const;
    void scrollTo(int line);
    int visibleRows() const;

    QPlainTextEdit *m_pane;
    PaneRefresh *m_refresh;
    QScrollBar *m_bar;
    // A finished load puts the whole log into the pane and then shows all
    // data, which would lay out the same (possibly huge) text a second time.
    // True while the pane holds exactly the log it was last given.
    bool m_holdsLog = false;
    // The paged log, its lines, the page's first line; set while the pane
    // itself is being changed, so its signals are not taken for the user's.
    const QString *m_log = nullptr;
    LineIndex m_index;
    int m_top = 0;
    bool m_paging = false;
};
