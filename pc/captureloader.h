// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Loading a capture file into the display in two passes over the file, so
// no copy of the whole file is ever held: a scan (capturescan.h) that checks
// the file before anything on screen changes, then its text in pieces of
// whole lines (capturepieces.h), every line with the first line's token
// count handed on as a frame, the others counted as skipped. A capture that
// would not fit in memory is refused before either pass. The window keeps
// its progress window, warnings and status line on the signals; the loader
// processes the window's events itself between pieces and every so many
// lines, so the window keeps repainting and the load can be cancelled.

#include "core/capturefile.h"
#include "core/capturescan.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QElapsedTimer;
class QIODevice;

class CaptureLoader : public QObject
{
    Q_OBJECT

public:
    // Lines between two progress signals.
    static constexpr int kProgressLines = 10000;

    explicit CaptureLoader(QObject *parent = nullptr);

    // At the first frame, before any is handed on: its channels set up,
    // firstChannel set to its first key; or the reason the frames cannot be
    // shown, which ends the load as failed. scan describes the whole file.
    std::function<QString(const QByteArray &frame, const capturefile::CaptureScan &scan, int *m_firstChannel)>
        beginFrames;
    // Each frame with its line, stripped.
    std::function<void(const QByteArray &frame, const QString &text, int m_firstChannel)> appendFrame;
    // Bytes of memory free for the load (platform::availableMemoryBytes;
    // a test gives its own), -1 when not known.
    std::function<qint64()> availableMemory;

    // Loads the open file called name from its position: lineCount, then
    // accepted, the frames with progress, and finished; or failed at the
    // first problem; or, once cancel() was called, cancelled and, when
    // frames had been handed on, finished with the lines read so far.
    void load(QIODevice *file, const QString &name);

    // Why a file that scan describes cannot be shown, after its name; empty
    // when it can.
    static QString problemText(const capturefile::CaptureScan &scan);
    // A word for the status line on a refused file that has more to say
    // than problemText (lines ended by LF alone); empty when none.
    static QString hintText(const capturefile::CaptureScan &scan, const QString &name);

public slots:
    // Ends the load under way at its next look at the window's events.
    void cancel() { m_cancelRequested = true; }

signals:
    // While the file is scanned: thousandths of it read.
    void reading(int permille);
    // The file's lines, once it is scanned.
    void lineCount(int lines);
    // A refused file's word for the status line (hintText), before failed.
    void hint(const QString &text);
    // The file will be shown: nothing on screen has changed yet.
    void accepted();
    // Every kProgressLines lines: the index of the line reached.
    void progress(int lineIndex);
    void failed(const QString &text);
    // The operator cancelled after lines lines of the file.
    void cancelled(int lines);
    void finished(int lines, const capturefile::SkippedLines &skipped);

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
    int m_linesDone = 0;
    int m_firstChannel = 0;
    bool m_begun = false;
    bool m_cancelRequested = false;
    capturefile::SkippedLines m_skippedLines;
};
