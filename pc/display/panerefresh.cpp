// SPDX-License-Identifier: GPL-3.0-or-later
#include "panerefresh.h"

#include "core/platform.h"

#include <QPlainTextEdit>

PaneRefresh::PaneRefresh(QPlainTextEdit *pane, const QList<QString> *lines, QObject *parent)
    : QObject(parent)
    , m_pane(pane)
    , m_lines(lines)
{
    m_catchUp.setSingleShot(true);
    connect(&m_catchUp, &QTimer::timeout, this, &PaneRefresh::rebuild);
}

void PaneRefresh::lineAdded()
{
    // The first line only starts the period; the tick difference is
    // unsigned so it holds across a wrap of the counter.
    const quint32 now = platform::tickCount();
    if (!m_started) {
        m_started = true;
        m_lastRebuild = now;
    }
    const quint32 since = quint32(now - m_lastRebuild);
    if (since > kPeriodMs) {
        rebuild();
        return;
    }
    // One timer for all the lines of the period: started once, not per line.
    if (!m_catchUp.isActive())
        m_catchUp.start(int(kPeriodMs + 1 - since));
}

void PaneRefresh::cancel()
{
    m_catchUp.stop();
}

void PaneRefresh::rebuild()
{
    m_catchUp.stop();
    QString text;
    for (const QString &line : *m_lines) {
        text += line;
        text += QLatin1Char('\n');
    }
    m_pane->setPlainText(text);
    m_pane->moveCursor(QTextCursor::End, QTextCursor::MoveAnchor);
    // Counted from the end of the rebuild: one that took longer than the
    // period must not make every following line rebuild again.
    m_lastRebuild = platform::tickCount();
}
