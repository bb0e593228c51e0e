// SPDX-License-Identifier: GPL-3.0-or-later
#include "progresswindow.h"

#include "loadingwidget.h"

#include <QCoreApplication>

ProgressWindow::ProgressWindow(LoadingWidget *&widget)
    : widget(widget)
{
}

ProgressWindow::~ProgressWindow()
{
    // The window has no parent; null unless work is under way.
    close();
}

void ProgressWindow::open(const QString &text, int range)
{
    close();
    widget = new LoadingWidget;
    widget->setText(text);
    widget->setRange(0, range);
    widget->show();
}

void ProgressWindow::show(const QString &text, int range)
{
    open(text, range);
    QCoreApplication::processEvents();
}

void ProgressWindow::setRange(int range)
{
    if (widget)
        widget->setRange(0, range);
}

void ProgressWindow::setValue(int value)
{
    if (widget)
        widget->setValue(value);
}

void ProgressWindow::setText(const QString &text)
{
    if (widget)
        widget->setText(text);
}

void ProgressWindow::setCancel(std::function<void()> cancel)
{
    if (widget)
        widget->setCancel(std::move(cancel));
}

void ProgressWindow::step(int value)
{
    setValue(value);
    QCoreApplication::processEvents();
}

void ProgressWindow::close()
{
    delete widget;
    widget = nullptr;
}
