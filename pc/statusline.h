#pragma once
// The window's status line: a label across the whole window that wraps a long
// text onto more rows instead of widening the window, and the texts it shows
// besides a capture's counts.

#include <QString>
#include <QtGlobal>

class QDateTime;
class QLabel;

namespace capturefile {
struct SkippedLines;
}

namespace statusline {

// Sets label up as the status line: it asks for no width of its own, so no
// text can push the window wider than it is; a text longer than the window
// is wide wraps onto further rows, and one that does not fit even so (a
// single word wider than the window) shows whole in its tooltip.
void setUp(QLabel *label);

// Whether label shows all of its text in its present size.
bool showsWholeText(const QLabel *label);

// What a load adds after "N lines read in NAME" about the lines it left out;
// empty when it left none out.
QString skippedLinesText(const capturefile::SkippedLines &skipped);

// A port that went away during a capture: its name, the local time it went,
// the frames received before, and that it is tried again.
QString portGoneText(const QString &port, const QDateTime &since, quint64 frames);

// Added to a capture's line once its port has come back.
QString portBackText(const QDateTime &since);

} // namespace statusline
