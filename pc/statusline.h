// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's status line: a label across the whole window that wraps a long
// text onto more rows instead of widening the window, and the texts it shows
// besides a capture's counts.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

class QLabel;
struct ReaderCounts;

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

// The line during a load, "N lines read in NAME", and after it, with what
// skippedLinesText adds.
QString linesReadText(int lines, const QString &name);

// A load the operator cancelled: "cancelled after N lines" of NAME.
QString loadCancelledText(int lines, const QString &name);

// What a load adds after "N lines read in NAME" about the lines it left out;
// empty when it left none out.
QString skippedLinesText(const capturefile::SkippedLines &skipped);

// A port that went away during a capture: its name, the local time it went,
// the frames received before, and that it is tried again.
QString portGoneText(const QString &port, const QDateTime &since, quint64 frames);

// Added to a capture's line once its port has come back.
QString portBackText(const QDateTime &since);

// A port that could not be opened, with the reason the port gave.
QString openFailedText(const QString &port, const QString &error);

// The line a reader's end leaves: the capture's counts, or, when it gave up
// on a stream without frames, what to check.
QString readerEndText(const QString &port, const ReaderCounts &counts, bool gaveUp);

// A capture's counts: frames, their rate when given, checksum drops and
// skipped bytes.
QString countsText(const ReaderCounts &counts, const QString &rate = QString());

// What the line of a running capture is made of.
struct CaptureFigures
{
    QString port;
    double framesPerSecond = 0;
    quint32 quietMs = 0;   // since the last byte (or the start, or the port's return)
    QDateTime goneSince;   // when the port went, while it is gone
    QDateTime backSince;   // when it last came back
};

// The line of a running capture.
QString captureText(const CaptureFigures &m_figures, const ReaderCounts &counts);

// The figures of a running capture from the reader's counts as time goes
// on: when bytes last came, the frame rate over the last second or so, and
// the port's comings and goings. The line is due every 250 ms of the tick,
// and at once after the port went or came back.
class CaptureStatus
{
public:
    void begin(quint32 now);
    bool due(quint32 now) const;
    // The line at now; the next is due 250 ms later.
    QString update(quint32 now, const QString &port, const ReaderCounts &counts);
    void portLost(const QDateTime &at);
    void portBack(const QDateTime &at, quint32 now);

private:
    bool m_shown = false;
    quint32 m_shownTick = 0;
    quint64 m_bytes = 0;    // bytes read as of m_dataTick
    quint32 m_dataTick = 0; // when bytes last grew (or the capture began)
    quint64 m_rateFrames = 0;
    quint32 m_rateTick = 0;
    CaptureFigures m_figures;
};

} // namespace statusline
