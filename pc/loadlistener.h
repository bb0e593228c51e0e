// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one voice of a capture's load (CaptureLoader) towards whoever shows
// it: what the load asks (the memory it may take, room for the first frame,
// each frame taken) and what it tells, in the order it happens. Every call
// comes on the loading thread, during CaptureLoader::load.

#include "common/result.h"
#include "core/capturescan.h"

#include <QByteArray>
#include <QString>

class LoadListener
{
public:
    virtual ~LoadListener() = default;

    // Bytes of memory free for the load, -1 when not known; the system's
    // (platform::availableMemoryBytes) unless a test says otherwise.
    virtual qint64 availableMemory() const;
    // While the file is scanned: thousandths of it read.
    virtual void reading(int permille) { Q_UNUSED(permille); }
    // The file's lines, once it is scanned.
    virtual void lineCount(int lines) { Q_UNUSED(lines); }
    // A refused file's word for the status line, before failed.
    virtual void hint(const QString &text) { Q_UNUSED(text); }
    // The file will be shown: nothing on screen has changed yet.
    virtual void accepted() {}
    // At the first frame, before any is handed on: its channels set up,
    // *firstChannel set to its first key; or why the frames cannot be shown,
    // which ends the load as failed. scan describes the whole file.
    virtual Result<QString> beginFrames(const QByteArray &frame, const capturefile::CaptureScan &scan,
                                        int *firstChannel) = 0;
    // Each frame with its line, stripped.
    virtual void appendFrame(const QByteArray &frame, const QString &text, int firstChannel) = 0;
    // Before the window's events are let through and before the load ends
    // in any way once frames were handed on: the frames since the last time
    // are to be on screen now.
    virtual void catchUp() {}
    // Every CaptureLoader::kProgressLines lines: the index of the line reached.
    virtual void progress(int lineIndex) { Q_UNUSED(lineIndex); }
    virtual void failed(const QString &text) { Q_UNUSED(text); }
    // The operator cancelled after lines lines of the file.
    virtual void cancelled(int lines) { Q_UNUSED(lines); }
    virtual void finished(int lines, const capturefile::SkippedLines &skipped)
    {
        Q_UNUSED(lines);
        Q_UNUSED(skipped);
    }
};
