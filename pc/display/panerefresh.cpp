// SPDX-License-Identifier: GPL-3.0-or-later
#include "panerefresh.h"

#include "core/platform.h"

#include <QPlainTextEdit>

PaneRefresh::PaneRefresh(QPlainTextEdit *pane, const QList<QString> *lines, QObject *parent)
    : QObject(parent)
    , pane(pane)
    , lines(lines)
{
    catchUp.setSingleShot(true);
    connect(&catchUp, &QTimer::timeout, this, &PaneRefresh::rebuild);
}

void PaneRefresh::lineAdded()
{
    // The first line only starts the period; the tick difference is
    // unsigned so it holds across a wrap of the counter.
    const quint32 now = platform::tickCount();
    if (!started) {
        started = true;
        lastRebuild = now;
    }
    const quint32 since = quint32(now - lastRebuild);
    if (since > kPeriodMs) {
        rebuild();
        return;
    }
    // One timer for all the lines of the period: started once, not per line.
    if (!catchUp.isActive())
        catchUp.start(int(kPeriodMs + 1 - since));
}

void PaneRefresh::cancel()
{
    catchUp.stop();
}

void PaneRefresh::rebuild()
{
    catchUp.stop();
    QString text;
    for (const QString &line : *lines) {
        text += line;
        text += QLatin1Char('\n');
    }
    pane->setPlainText(text);
    pane->moveCursor(QTextCursor::End, QTextCursor::MoveAnchor);
    // Counted from the end of the rebuild: one that took longer than the
    // period must not make every following line rebuild again.
    lastRebuild = platform::tickCount();
}
