// SPDX-License-Identifier: GPL-3.0-or-later
#include "loadprogress.h"

#include "progresswindow.h"
#include "statusline.h"

#include <QLabel>

// Turns the steps of a load into changes of the progress window and the status line. begin() comes
// first, since it stores the name that later texts use. The bar changes scale on the way:
// thousandths while reading, then line numbers, then thousandths again for drawing.
LoadProgress::LoadProgress(ProgressWindow &progress, QLabel *status)
    : m_progress(progress)
    , m_status(status)
{
}

void LoadProgress::begin(const QString &name, std::function<void()> cancel)
{
    m_name = name;
    // Clears the mark of an earlier load, as the object can serve several.
    m_cancelled = false;
    m_progress.open(QStringLiteral("Reading ") + m_name + QStringLiteral(" ..."), 1000);
    m_progress.setCancel(std::move(cancel));
}

void LoadProgress::reading(int permille)
{
    m_progress.setValue(permille);
}

void LoadProgress::lineCount(int lines)
{
    // From here the bar's values are line indexes, as progress() passes them.
    m_progress.setRange(lines);
}

void LoadProgress::hint(const QString &text)
{
    m_status->setText(text);
}

void LoadProgress::accepted()
{
    m_progress.setText(QStringLiteral("Deciding ") + m_name + QStringLiteral(" ..."));
}

void LoadProgress::progress(int lineIndex)
{
    m_progress.setValue(lineIndex);
    m_status->setText(statusline::linesReadText(lineIndex, m_name));
}

void LoadProgress::failed()
{
    m_progress.close();
}

void LoadProgress::cancelled(int lines)
{
    // Remembered so that a finished() that follows keeps the cancelled text on the status line.
    m_cancelled = true;
    m_status->setText(statusline::loadCancelledText(lines, m_name));
}

void LoadProgress::finished(int lines, const capturefile::SkippedLines &skipped)
{
    // Laying out the log and the history follows, in steps of 1000; the
    // lines are all in by then, nothing left to cancel.
    m_progress.setCancel({});
    m_progress.setText(QStringLiteral("Drawing ") + m_name + QStringLiteral(" ..."));
    // Replaces the scale of lines: of 1000 steps, 450 is 45 percent.
    m_progress.setRange(1000);
    if (!m_cancelled)
        m_status->setText(statusline::linesReadText(lines, m_name) + statusline::skippedLinesText(skipped));
}
