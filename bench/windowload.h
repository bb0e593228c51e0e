// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A capture loaded into the shown window as its user loads it (读取数据,
// the file dialog answered), waited for until the whole capture's figures
// are shown: the benchmarks that time a load share the one way to do it.

#include "mainwindow.h"
#include "modaldriver.h"

#include "tuneview/livefigures.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace windowload {

// started() runs once the dialog is answered, linesRead() once the load's
// own part is done (every line read, the log and curves shown), before
// the figures are waited for. True when the figures came and no box opened.
template <typename Started, typename LinesRead>
bool loadUntilFigured(MainWindow &window, const QString &path, Started started, LinesRead linesRead)
{
    ModalDriver op(1);
    op.answers = QStringList{path};
    op.afterAccept = started;
    auto *figures = window.findChild<tuneview::LiveFigures *>();
    QEventLoop figured;
    bool whole = false;
    QObject::connect(figures, &tuneview::LiveFigures::figures, &figured, [&](bool isWhole) {
        whole = whole || isWhole;
        if (isWhole)
            figured.quit();
    });
    QObject::connect(figures, &tuneview::LiveFigures::failed, &figured, &QEventLoop::quit);
    window.on_pushButtonLoad_clicked();
    linesRead();
    if (!whole) {
        QTimer::singleShot(600000, &figured, &QEventLoop::quit);
        figured.exec();
    }
    QCoreApplication::processEvents();
    return op.boxes.isEmpty() && whole;
}

} // namespace windowload
