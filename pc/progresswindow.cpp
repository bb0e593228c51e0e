// SPDX-License-Identifier: GPL-3.0-or-later
#include "progresswindow.h"

#include "loadingwidget.h"

#include <QCoreApplication>

// Keeps at most one progress window, through a reference to the caller's own pointer, which must
// therefore outlive this object. That pointer being null is the sole sign that no window is open,
// and the setters test it.
ProgressWindow::ProgressWindow(LoadingWidget *&widget)
    : m_widget(widget)
{
}

ProgressWindow::~ProgressWindow()
{
    // The window has no parent; null unless work is under way.
    close();
}

void ProgressWindow::open(const QString &text, int range)
{
    // The old window goes first; overwriting the pointer would leak it.
    close();
    m_widget = new LoadingWidget;
    m_widget->setText(text);
    m_widget->setRange(0, range);
    m_widget->show();
}

void ProgressWindow::show(const QString &text, int range)
{
    open(text, range);
    QCoreApplication::processEvents();
}

void ProgressWindow::setRange(int range)
{
    if (m_widget)
        m_widget->setRange(0, range);
}

void ProgressWindow::setValue(int value)
{
    if (m_widget)
        m_widget->setValue(value);
}

void ProgressWindow::setText(const QString &text)
{
    if (m_widget)
        m_widget->setText(text);
}

void ProgressWindow::setCancel(std::function<void()> cancel)
{
    if (m_widget)
        m_widget->setCancel(std::move(cancel));
}

void ProgressWindow::step(int value)
{
    // Set before the events run, so this pass can paint the new value.
    setValue(value);
    QCoreApplication::processEvents();
}

void ProgressWindow::close()
{
    delete m_widget;
    // Nulled so that a second close, as from the destructor, deletes nothing.
    m_widget = nullptr;
}
