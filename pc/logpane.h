#pragma once
// The log pane: the recent lines while frames arrive (refreshed through
// PaneRefresh), the whole log once a capture ends or a load finishes (a long
// log laid out piece by piece, the window's events going on in between), and
// the line of a frame picked on the plot.

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class PaneRefresh;
class QPlainTextEdit;

class LogPane : public QObject
{
public:
    // A log longer than this goes into the pane in pieces of about this
    // size, the window's events let through in between.
    static constexpr int kStepChars = 1 << 20;

    // recentLines: owned by the caller, read at every refresh.
    LogPane(QPlainTextEdit *pane, const QList<QString> *recentLines, QObject *parent);

    // A line was added to the log and the recent lines.
    void lineAdded();
    // Nothing in the pane, no refresh pending.
    void clear();
    // Whether showing log takes long enough to want a progress window.
    bool takesLong(const QString &log) const;
    // log replaces whatever the pane shows, as setPlainText(log) leaves it:
    // same blocks, cursor at the start, nothing to undo, not modified. A
    // long log calls progress(0 … 900) between its pieces, which may process
    // events. Nothing is done when the pane already holds log.
    void showWhole(const QString &log, const std::function<void(int)> &progress);
    // Log line n (from 1) selected, however many rows it wraps onto.
    void selectLine(int n);

private:
    QPlainTextEdit *pane;
    PaneRefresh *refresh;
    // A finished load puts the whole log into the pane and then shows all
    // data, which would lay out the same (possibly huge) text a second time.
    // True while the pane holds exactly the log it was last given.
    bool holdsLog = false;
};
