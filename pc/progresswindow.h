// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress window of long work on the GUI thread (a load, a long capture
// put on screen): opened empty over a range, moved on by steps that let the
// window's events through, closed when the work is done or has failed.

#include <QString>

#include <functional>

class LoadingWidget;

class ProgressWindow
{
public:
    // widget: where the open window is kept (the main window's
    // loadingWidget), null while none is open.
    explicit ProgressWindow(LoadingWidget *&widget);
    ~ProgressWindow();

    // A new window saying text, empty over range steps, in place of any
    // open one; on screen with the next events (open) or at once (show).
    void open(const QString &text, int range);
    void show(const QString &text, int range);
    // The open window's range, emptied again, or its progress; nothing
    // when none is open.
    void setRange(int range);
    void setValue(int value);
    // The open window's text.
    void setText(const QString &text);
    // 取消 and Escape call cancel from now on; an empty one takes the
    // button away. Nothing when no window is open.
    void setCancel(std::function<void()> cancel);
    // setValue, then the window's events.
    void step(int value);
    void close();

private:
    LoadingWidget *&m_widget;
};
