// SPDX-License-Identifier: GPL-3.0-or-later
#include "captureloader.h"

#include "core/capturepieces.h"
#include "display/eventstep.h"
#include "loadbudget.h"
#include "core/platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIODevice>

// Runs a load as one blocking call: load() has scan() check the file, then appendLines() fetches
// pieces, appendPiece() turns their lines into frames and step() follows each frame. Members carry
// the state between them: m_linesDone numbers lines across pieces, and m_cancelRequested is set
// when cancel() arrives during event processing. A false return travels up to load() and ends the
// work; a failure has been told to the listener by then, where it happened. The memory figure both
// budget checks use comes from the listener, which asks the platform here.
qint64 LoadListener::availableMemory() const
{
    return platform::availableMemoryBytes();
}

CaptureLoader::CaptureLoader(QObject *parent)
    : QObject(parent)
{
}

std::optional<QString> CaptureLoader::problemText(const capturefile::CaptureScan &scan)
{
    switch (scan.check()) {
    case capturefile::Check::Ok:
        break;
    case capturefile::Check::EmptyText:
    case capturefile::Check::EmptyFirstLine:
        return QCoreApplication::translate("CaptureLoader", " 格式不正确(0)");
    case capturefile::Check::FirstTokenNotAA:
        return QCoreApplication::translate("CaptureLoader", " 格式不正确(1)");
    case capturefile::Check::TooFewTokens:
        return QCoreApplication::translate("CaptureLoader", " 格式不正确(2)");
    case capturefile::Check::LineTooLong:
        return QCoreApplication::translate("CaptureLoader", " 格式不正确(3) 第%1行过长").arg(scan.longestLineIndex() + 1);
    }
    return std::nullopt;
}

std::optional<QString> CaptureLoader::hintText(const capturefile::CaptureScan &scan, const QString &name)
{
    // Only CR LF ends a line here, so a file with bare LFs can run together into one overlong
    // line; both signs are needed for the hint.
    if (scan.check() != capturefile::Check::LineTooLong || scan.bareLineFeeds() == 0)
        return std::nullopt;
    return QStringLiteral("%1: its lines end in LF only, the window reads lines ended by CR LF; convert it with "
                          "sed -i 's/$/\\r/' FILE, or read it as it is with palvitra-cli (palvitra-cli csv FILE)")
        .arg(name);
}

void CaptureLoader::load(QIODevice *file, const QString &name, LoadListener *to)
{
    m_to = to;
    QElapsedTimer timer;
    timer.start();
    // Points at a local of this call, so letEventsThrough() and step() may run only while load()
    // does.
    m_sinceEvents = &timer;
    m_cancelRequested = false;
    m_linesDone = 0;
    m_begun = false;
    capturefile::CaptureScan scanned;
    if (!scan(file, name, &scanned))
        return;
    m_to->accepted();
    const bool whole = appendLines(file, scanned);
    // appendLines() catches up by itself only after the last piece; this call also covers its
    // early returns.
    m_to->catchUp();
    file->close();
    if (m_cancelRequested)
        m_to->cancelled(m_linesDone);
    // A cancelled load that handed on frames gets both cancelled and finished; a failed one gets
    // neither here.
    if (whole || (m_cancelRequested && m_begun))
        m_to->finished(m_linesDone, m_skippedLines);
}

bool CaptureLoader::scan(QIODevice *file, const QString &name, capturefile::CaptureScan *scan)
{
    // A capture too large for the window is refused before it is read.
    const qint64 available = m_to->availableMemory();
    const qint64 size = file->size();
    const qint64 start = file->pos();
    // peek() leaves the position alone, so the scan still begins at start.
    if (const auto r = loadbudget::fitsBeforeReading(name, size, file->peek(8192), available); !r) {
        m_to->failed(r.reason());
        return false;
    }
    const auto read = capturefile::scanCapture(file, scan, [&] {
        // Progress is in thousandths: 500 bytes read of 2000 give 250. A size of 0 must not reach
        // the division.
        m_to->reading(size > 0 ? int((file->pos() - start) * 1000 / size) : 0);
        return letEventsThrough();
    });
    // Looked at before the read result, so a scan stopped by cancel() is told as cancelled and not
    // also as failed.
    if (m_cancelRequested) {
        m_to->cancelled(0);
        return false;
    }
    if (!read) {
        m_to->failed(name + QStringLiteral(": ") + read.reason());
        return false;
    }
    if (scan->isEmpty()) {
        m_to->failed(name + QCoreApplication::translate("CaptureLoader", " 是空文件"));
        return false;
    }
    m_to->lineCount(int(qMin<qint64>(scan->lineCount(), INT_MAX)));
    QCoreApplication::processEvents();
    if (const auto problem = problemText(*scan)) {
        if (const auto word = hintText(*scan, name))
            m_to->hint(*word);
        m_to->failed(name + *problem);
        return false;
    }
    // The second budget check uses the scan's real counts. For a first line of 20 tokens the last
    // figure is (20 - 4) / 2 = 8.
    const auto r = loadbudget::fits(name, size, scan->lineCount(), scan->textSize(),
                                    (scan->firstLineTokenCount() - 4) / 2, available);
    if (!r) {
        m_to->failed(r.reason());
        return false;
    }
    // The scan has used up the file's bytes; the second pass needs them again from the same place.
    if (!file->seek(start)) {
        m_to->failed(name + QStringLiteral(": ") + file->errorString());
        return false;
    }
    return true;
}

bool CaptureLoader::appendLines(QIODevice *file, const capturefile::CaptureScan &scan)
{
    m_skippedLines = capturefile::SkippedLines();
    // The piece, its text and the next one's bytes are held at once on top
    // of the capture.
    capturefile::CapturePieces pieces(file, capturefile::kPieceBytes);
    QString piece;
    while (pieces.next(&piece)) {
        if (!appendPiece(piece, pieces.atLast(), scan))
            return false;
    }
    m_to->catchUp();
    if (!pieces.status()) {
        m_to->failed(pieces.status().reason());
        return false;
    }
    return true;
}

bool CaptureLoader::appendPiece(const QString &piece, bool last, const capturefile::CaptureScan &scan)
{
    capturefile::CaptureReader reader(piece);
    const int tokens = scan.firstLineTokenCount();
    const int base = m_linesDone;
    while (reader.nextLine()) {
        const int lineIndex = base + reader.lineIndex();
        m_linesDone = lineIndex + 1;
        // The bytes and the token count in one pass, into one buffer for
        // every frame: the window keeps none of them.
        if (reader.lineBytes(&m_frame) != tokens) {
            if (!(last && reader.isEndPiece()))
                m_skippedLines.add(lineIndex + 1);
            continue;
        }
        if (!m_begun) {
            // Asked once, with the first frame that fits; the m_firstChannel it fills goes along
            // with every frame after.
            if (const auto begun = m_to->beginFrames(m_frame, scan, &m_firstChannel); !begun) {
                m_to->failed(begun.reason());
                return false;
            }
            m_begun = true;
        }
        m_to->appendFrame(m_frame, reader.line(), m_firstChannel);
        step(lineIndex);
        // Read after step(), whose event processing may have run cancel(); the current frame is
        // already handed on and counted.
        if (m_cancelRequested)
            return false;
    }
    return true;
}

bool CaptureLoader::letEventsThrough()
{
    if (m_sinceEvents->elapsed() >= eventstep::kMs) {
        m_to->catchUp();
        QCoreApplication::processEvents();
        // Restarted after the events, so the time they took does not count towards the next wait.
        m_sinceEvents->restart();
    }
    return !m_cancelRequested;
}

void CaptureLoader::step(int lineIndex)
{
    if (lineIndex % kProgressLines == 0) {
        m_to->catchUp();
        m_to->progress(lineIndex);
        QCoreApplication::processEvents();
        m_sinceEvents->restart();
    } else if ((lineIndex & 0xFF) == 0) {
        // A slow stretch between two progress steps (a busy machine, a
        // container growing) must not hold up repainting either.
        letEventsThrough();
    }
}
