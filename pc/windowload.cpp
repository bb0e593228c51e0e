// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a capture's load sees it: at each step the progress window
// and the status line first (LoadProgress), then the window's own part, in
// that order by the code below, not by the order of connections.
#include "windowload.h"

#include "captureloader.h"
#include "loadprogress.h"
#include "mainwindow.h"

MainWindow::Load::Load(MainWindow &window, LoadProgress &progress)
    : m_window(window)
    , m_progress(progress)
{
}

void MainWindow::Load::reading(int permille)
{
    m_progress.reading(permille);
}

void MainWindow::Load::lineCount(int lines)
{
    m_progress.lineCount(lines);
}

void MainWindow::Load::hint(const QString &text)
{
    m_progress.hint(text);
}

void MainWindow::Load::accepted()
{
    m_progress.accepted();
    if (!m_window.loadOverlay)
        m_window.on_pushButtonReset_clicked();
    m_window.loadCount += 1;
}

Result<QString> MainWindow::Load::beginFrames(const QByteArray &frame, const capturefile::CaptureScan &scan,
                                              int *firstChannel)
{
    return m_window.beginLoadFrames(frame, scan, firstChannel);
}

void MainWindow::Load::appendFrame(const QByteArray &frame, const QString &text, int firstChannel)
{
    m_window.appendLoadedFrame(frame, text, firstChannel);
}

void MainWindow::Load::catchUp()
{
    m_window.catchUpLoadedFrames();
}

void MainWindow::Load::progress(int lineIndex)
{
    m_progress.progress(lineIndex);
}

void MainWindow::Load::failed(const QString &text)
{
    m_progress.failed();
    m_window.showWarning(text);
}

void MainWindow::Load::cancelled(int lines)
{
    m_progress.cancelled(lines);
}

void MainWindow::Load::finished(int lines, const capturefile::SkippedLines &skipped)
{
    m_progress.finished(lines, skipped);
    m_window.finishLoad();
}
