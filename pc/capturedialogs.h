// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's dialogs around capture files: choosing a file to load or a
// name to save under (the folder remembered for the next load), writing the
// frame lines, and the message boxes that report the outcome.

#include "common/result.h"

#include <QString>
#include <QVector>

class QWidget;

namespace capturedialogs {

// The load dialog over parent: false when cancelled. The folder of *name is
// remembered even when the rest of the load fails.
bool chooseLoadFile(QWidget *parent, QString *name);

// The save dialog over parent, offering the default name of a capture saved
// now; empty when cancelled.
QString chooseSaveFile(QWidget *parent);

// The window's message boxes: text as one paragraph, an Ok button.
void warn(QWidget *parent, const QString &text);
void inform(QWidget *parent, const QString &text);

} // namespace capturedialogs
