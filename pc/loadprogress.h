// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the operator sees of a load while it runs, following a CaptureLoader:
// the progress window naming each pass (reading the file, deciding its
// frames, drawing them) with its 取消 (Cancel) button, and the count of lines
// read on the status line; at the end the count with what was left out, or
// where the load was cancelled, and on a failure the progress window closed
// before the window warns, with any word the loader has for the status line.

#include <QObject>
#include <QString>

class CaptureLoader;
class ProgressWindow;
class QLabel;

class LoadProgress : public QObject
{
public:
    // Connects to loader's signals first, so the window's own handlers of
    // them find the progress window and the status line up to date.
    LoadProgress(CaptureLoader *loader, ProgressWindow &progress, QLabel *status, QObject *parent);

    // A load of the file called name begins: its progress window opens,
    // its 取消 cancelling the loader.
    void begin(const QString &name);

private:
    CaptureLoader *m_loader;
    ProgressWindow &m_progress;
    QLabel *m_status;
    QString m_name;
    bool m_cancelled = false;
};
