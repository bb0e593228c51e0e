// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Loading a capture file into the display in two passes over the file, so
// no copy of the whole file is ever held: a scan (capturescan.h) that checks
// the file before anything on screen changes, then its text in pieces of
// whole lines (capturepieces.h), every line with the first line's token
// count handed on as a frame, the others counted as skipped. A capture that
// would not fit in memory is refused before either pass. The loader speaks
// to one LoadListener (loadlistener.h), which keeps the progress window,
// warnings and status line; it processes the window's events itself between
// pieces and every so many lines, so the window keeps repainting and the
// load can be cancelled.

#include "core/capturefile.h"
#include "core/capturescan.h"
#include "loadlistener.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QElapsedTimer;
class QIODevice;

class CaptureLoader : public QObject
{
    Q_OBJECT

public:
    // Lines between two progress signals.
    static constexpr int kProgressLines = 10000;

    explicit CaptureLoader(QObject *parent = nullptr);

    // Loads the open file called name from its position, telling to: its
    // lineCount, then accepted, the frames with progress, and finished; or
    // failed at the first problem; or, once cancel() was called, cancelled
    // and, when frames had been handed on, finished with the lines read so far.
    void load(QIODevice *file, const QString &name, LoadListener *to);

    // Why a file that scan describes cannot be shown, after its name;
    // nothing when it can.
    static std::optional<QString> problemText(const capturefile::CaptureScan &scan);
    // A word for the status line on a refused file that has more to say
    // than problemText (lines ended by LF alone); nothing when none.
    static std::optional<QString> hintText(const capturefile::CaptureScan &scan, const QString &name);

public slots:
    // Ends the load under way at its next look at the window's events.
    void cancel() { m_cancelRequested = true; }

private:
    bool scan(QIODevice *file, const QString &name, capturefile::CaptureScan *scan);
    bool appendLines(QIODevice *file, const capturefile::CaptureScan &scan);
    bool appendPiece(const QString &piece, bool last, const capturefile::CaptureScan &scan);
    // The window's events let through when it is time; false once the
    // load is cancelled.
    bool letEventsThrough();
    void step(int lineIndex);
    // The load under way's clock since events were last processed, its
    // lines so far, its lines left out, its first frame's key.
    QElapsedTimer *m_sinceEvents = nullptr;
    LoadListener *m_to = nullptr;
    int m_linesDone = 0;
    int m_firstChannel = 0;
    bool m_begun = false;
    bool m_cancelRequested = false;
    capturefile::SkippedLines m_skippedLines;
    QByteArray m_frame;
};
