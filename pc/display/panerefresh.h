// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The log pane while frames arrive: rebuilt from the recent lines at most
// once per period of the program's tick, with the frame that finds the period
// over. When frames have come since the last rebuild and none follows (a
// board that hangs), a timer rebuilds it once the period is over, so the last
// frames show within about the period instead of only at Stop.

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QPlainTextEdit;

class PaneRefresh : public QObject
{
public:
    // Shortest time between two rebuilds.
    static constexpr quint32 kPeriodMs = 200;

    // lines: the recent lines, owned by the caller, read at every rebuild.
    PaneRefresh(QPlainTextEdit *pane, const QList<QString> *lines, QObject *parent);

    // A line was added to the recent lines.
    void lineAdded();
    // The pane was given other content (the whole log, nothing): no rebuild
    // is pending any more.
    void cancel();

private:
    void rebuild();

    QPlainTextEdit *m_pane;
    const QList<QString> *m_lines;
    QTimer m_catchUp;
    bool m_started = false;
    quint32 m_lastRebuild = 0;
};
