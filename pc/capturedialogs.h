// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's dialogs around capture files: choosing a file to load or a
// name to save under (the folder remembered for the next load), writing the
// frame lines, and the message boxes that report the outcome.

#include "common/result.h"

#include <QString>
#include <QVector>

#include <optional>

class QWidget;

namespace capturedialogs {

// The load dialog over parent: the file chosen, none when cancelled. Its
// folder is remembered even when the rest of the load fails.
std::optional<QString> chooseLoadFile(QWidget *parent);

// The save dialog over parent, offering the default name of a capture saved
// now; none when cancelled.
std::optional<QString> chooseSaveFile(QWidget *parent);

// The window's message boxes: text as one paragraph, an Ok button.
void warn(QWidget *parent, const QString &text);
void inform(QWidget *parent, const QString &text);

} // namespace capturedialogs
