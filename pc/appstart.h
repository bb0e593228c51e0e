// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program does around the application object before its window
// shows: a start without a display said in one line with exit status 1
// (instead of Qt's abort), the identity the desktop ties the window to its
// menu entry and icon with, and a one-line warning when no installed font
// has the window's Chinese texts.

#include <QString>

class QApplication;

namespace appstart {

// The desktop entry the window belongs to (its file name without .desktop).
inline constexpr char kDesktopFileName[] = "org.palvitra.Palvitra";

// Until the application object exists, Qt's failure to find a display is
// answered with `line` on standard error and exit status 1; every other
// message goes on as Qt prints it.
void exitQuietlyWithoutDisplay(const char *program);
// From then on Qt's messages are Qt's again.
void restoreMessages();

// The window's icon (from the icon theme, else the one built in) and desktop
// file name.
void setIdentity(QApplication &app);

// The sample of the window's texts that a font must draw: 开始 停止 保存.
QString chineseSample();
// Whether any installed font draws every character of text.
bool someFontDraws(const QString &text);

} // namespace appstart
