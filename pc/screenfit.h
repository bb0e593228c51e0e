// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window on a small screen: it opens no larger than the screen's
// available area, and where the bottom row of controls is wider than that
// area allows, the row wraps into two so every control keeps its whole text.

#include <QSize>

class QBoxLayout;
class QHBoxLayout;
class QRect;
class QSplitter;
class QWidget;

namespace screenfit {

// Moves `row`'s items from the one holding `firstMoved` to its end into a new
// row (named "horizontalLayoutBottom2", the same spacing and side margins)
// placed in `column` right after `row`. Returns the new row; `row` keeps its
// leading items. Does nothing and returns null when `firstMoved` is not in `row`.
QHBoxLayout *wrapRow(QBoxLayout *column, QHBoxLayout *row, QWidget *firstMoved);

// The size a window asking for `wanted`, with `frame` the width and height its
// decorations add, opens at within `available`: never larger than the area,
// never smaller than `minimum`.
QSize openingSize(QSize wanted, QSize minimum, QSize frame, QSize available);

// The share of a narrow screen's width the splitter's first pane (the text
// log) starts with, so the key view beside its panel keeps a readable width.
constexpr int kNarrowFirstPaneShare = 6; // one sixth

// Fits `window` to the available area of the screen it opens on: where the
// window's minimum width is wider than that area, wraps `row` before
// `firstMoved` and starts `splitter`'s first pane narrower; bounds the
// window's size to the area, and once shown with its decorations moves and
// shrinks it back inside if they overflow. On the offscreen platform, whose
// screen is a placeholder, leaves the window as it is.
void fitWindow(QWidget *window, QBoxLayout *column, QHBoxLayout *row, QWidget *firstMoved, QSplitter *splitter);

} // namespace screenfit
