#pragma once
// Widths of the bottom row's controls from the font they are drawn in, so
// their text shows whole whatever the font and the window's size: the layout
// never squeezes a control below its minimum width.

class QComboBox;
class QLabel;

namespace controlwidths {

// The elapsed-time clock: room for "hh:mm:ss" in the widest digit.
void fitClock(QLabel *clock);

// The port box: room for the longest name it offers, up to kPortChars
// characters (a longer name shows its start; the box's tooltip names the
// chosen port whole).
constexpr int kPortChars = 14;
void fitPortBox(QComboBox *ports);

} // namespace controlwidths
