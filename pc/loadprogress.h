// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the operator sees of a load while it runs: the progress window
// naming each pass (reading the file, deciding its frames, drawing them)
// with its 取消 (Cancel) button, and the count of lines read on the status
// line; at the end the count with what was left out, or where the load was
// cancelled, and on a failure the progress window closed before the window
// warns, with any word the loader has for the status line. The window's
// load listener (windowload.cpp) calls it first at each step of the load.

#include "core/capturefile.h"

#include <QString>

#include <functional>

class ProgressWindow;
class QLabel;

class LoadProgress
{
public:
    LoadProgress(ProgressWindow &progress, QLabel *status);

    // A load of the file called name begins: its progress window opens,
    // its 取消 calling cancel.
    void begin(const QString &name, std::function<void()> cancel);

    void reading(int permille);
    void lineCount(int lines);
    void hint(const QString &text);
    void accepted();
    void progress(int lineIndex);
    void failed();
    void cancelled(int lines);
    void finished(int lines, const capturefile::SkippedLines &skipped);

private:
    ProgressWindow &m_progress;
    QLabel *m_status;
    QString m_name;
    bool m_cancelled = false;
};
