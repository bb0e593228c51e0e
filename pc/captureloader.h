#pragma once
// Loading a capture file into the display: the text read in pieces, the
// file checked before anything on screen changes, then every line with the
// first line's token count handed on as a frame, the others counted as
// skipped. The window keeps its progress window, warnings and status line
// on the signals; the loader processes the window's events itself between
// pieces and every so many lines, so the window keeps repainting.

#include "capturefile.h"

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
    // shown, which ends the load as failed.
    std::function<QString(const QByteArray &frame, const capturefile::CaptureReader &reader, int *firstChannel)>
        beginFrames;
    // Each frame with its line, stripped.
    std::function<void(const QByteArray &frame, const QString &text, int firstChannel)> appendFrame;

    // Loads the open file called name: lineCount, then accepted, the
    // frames with progress, and finished; or failed at the first problem.
    void load(QIODevice *file, const QString &name);

    // Why a file that reader holds cannot be shown, after its name; empty
    // when it can.
    static QString problemText(const capturefile::CaptureReader &reader);

signals:
    // The file's lines, once it is read.
    void lineCount(int lines);
    // The file will be shown: nothing on screen has changed yet.
    void accepted();
    // Every kProgressLines lines: the index of the line reached.
    void progress(int lineIndex);
    void failed(const QString &text);
    void finished(int lines, const capturefile::SkippedLines &skipped);

private:
    bool appendLines(capturefile::CaptureReader &reader);
    void step(int lineIndex);
    // The load under way's clock since events were last processed, and its
    // lines left out.
    QElapsedTimer *sinceEvents = nullptr;
    capturefile::SkippedLines skippedLines;
};
