// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Widths of the bottom row's controls from the font they are drawn in, so
// their text shows whole whatever the font and the window's size: the layout
// never squeezes a control below its minimum width.

class QComboBox;
class QLabel;
class QScrollArea;

namespace controlwidths {

// The elapsed-time clock: room for "hh:mm:ss" in the widest digit.
void fitClock(QLabel *clock);

// The port box: room for the longest name it offers, up to kPortChars
// characters (a longer name shows its start; the box's tooltip names the
// chosen port whole).
constexpr int kPortChars = 14;
void fitPortBox(QComboBox *ports);

// The baud box: room for the longest rate it offers ("2000000"), from the
// font, as the port box.
void fitBaudBox(QComboBox *rates);

// Keeps a vertically scrolling column as wide as its content, plus the
// scroll bar while that shows, so no label is ever cut.
void keepColumnWidth(QScrollArea *area);

} // namespace controlwidths
