#include "captureloader.h"

#include "eventstep.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIODevice>

CaptureLoader::CaptureLoader(QObject *parent)
    : QObject(parent)
{
}

QString CaptureLoader::problemText(const capturefile::CaptureReader &reader)
{
    switch (reader.check()) {
    case capturefile::Check::Ok:
        break;
    case capturefile::Check::EmptyText:
    case capturefile::Check::EmptyFirstLine:
        return QString::fromUtf8(" 格式不正确(0)");
    case capturefile::Check::FirstTokenNotAA:
        return QString::fromUtf8(" 格式不正确(1)");
    case capturefile::Check::TooFewTokens:
        return QString::fromUtf8(" 格式不正确(2)");
    case capturefile::Check::LineTooLong:
        return QString::fromUtf8(" 格式不正确(3) 第%1行过长").arg(reader.longestLineIndex() + 1);
    }
    return QString();
}

void CaptureLoader::load(QIODevice *file, const QString &name)
{
    // A large file comes in piece by piece, the window repainting between.
    QElapsedTimer timer;
    timer.start();
    sinceEvents = &timer;
    QString text = capturefile::readCaptureText(file, [&timer] {
        if (timer.elapsed() >= eventstep::kMs) {
            QCoreApplication::processEvents();
            timer.restart();
        }
    });
    file->close();
    capturefile::CaptureReader reader(text);
    text.clear(); // the reader holds the only copy from here on

    if (reader.isEmpty()) {
        emit failed(name + QString::fromUtf8(" 是空文件"));
        return;
    }
    emit lineCount(reader.lineCount());
    QCoreApplication::processEvents();
    const QString problem = problemText(reader);
    if (!problem.isEmpty()) {
        emit failed(name + problem);
        return;
    }
    emit accepted();

    if (!appendLines(reader))
        return;
    emit finished(reader.lineCount(), skippedLines);
}

bool CaptureLoader::appendLines(capturefile::CaptureReader &reader)
{
    skippedLines = capturefile::SkippedLines();
    const int tokens = reader.firstLineTokenCount();
    bool begun = false;
    int firstChannel = 0;
    while (reader.nextLine()) {
        if (reader.tokenCount() != tokens) {
            if (!reader.isEndPiece())
                skippedLines.add(reader.lineIndex() + 1);
            continue;
        }
        const QByteArray frame = reader.lineBytes();
        if (!begun) {
            const QString problem = beginFrames(frame, reader, &firstChannel);
            if (!problem.isEmpty()) {
                emit failed(problem);
                return false;
            }
            begun = true;
        }
        appendFrame(frame, reader.line(), firstChannel);
        step(reader.lineIndex());
    }
    return true;
}

void CaptureLoader::step(int lineIndex)
{
    if (lineIndex % kProgressLines == 0) {
        emit progress(lineIndex);
        QCoreApplication::processEvents();
        sinceEvents->restart();
    } else if ((lineIndex & 0xFF) == 0 && sinceEvents->elapsed() >= eventstep::kMs) {
        // A slow stretch between two progress steps (a busy machine, a
        // container growing) must not hold up repainting either.
        QCoreApplication::processEvents();
        sinceEvents->restart();
    }
}
