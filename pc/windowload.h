// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MainWindow::Load: the window's side of a capture's load, the one listener
// CaptureLoader tells its steps to (windowload.cpp).

#include "loadlistener.h"
#include "mainwindow.h"

// Passes each step of a load to the progress display, the window or both; where both are told, the
// progress display comes first.
class LoadProgress;

class MainWindow::Load final : public LoadListener
{
public:
    Load(MainWindow &window, LoadProgress &progress);

    void reading(int permille) override;
    void lineCount(int lines) override;
    void hint(const QString &text) override;
    // Resets the window unless loadOverlay is set; loadCount goes up by one either way.
    void accepted() override;
    Result<QString> beginFrames(const QByteArray &frame, const capturefile::CaptureScan &scan,
                                int *firstChannel) override;
    void appendFrame(const QByteArray &frame, const QString &text, int firstChannel) override;
    void catchUp() override;
    void progress(int lineIndex) override;
    void failed(const QString &text) override;
    void cancelled(int lines) override;
    // finishLoad() runs last, after the progress display has the line count and the skipped lines.
    void finished(int lines, const capturefile::SkippedLines &skipped) override;

private:
    // Held by reference, not owned: the window and the progress display must outlive this
    // listener.
    MainWindow &m_window;
    LoadProgress &m_progress;
};
