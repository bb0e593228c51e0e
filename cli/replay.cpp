// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis.h"
#include "capturestream.h"
#include "tuning/checktext.h"
#include "commands.h"
#include "subcommand.h"

#include <QCommandLineParser>
#include <QFile>

#include <cstdio>

namespace cli {

// The rows are made by the callback while the capture is being analysed, and the summary
// afterwards from the finished Analysis. The summary goes to standard error so that the CSV can be
// piped on its own.
int replay(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs every frame of a capture, in order, through the touch module's own decision and "
                       "debounce and prints TouchResult after each frame as CSV on standard output: a header "
                       "\"frame,touch_result\", then one row per frame (frames numbered from 1 as in the window's "
                       "log, TouchResult in decimal, bit k = key k). Standard error gets a summary: per key the "
                       "presses reported and the frames held, and the replay held against the known touches: "
                       "presses outside every touch, touches reported more than once, touches not reported, "
                       "presses shorter than the debounce, frames where two keys were triggered and none "
                       "reported.\n\n")
        + rangeOptionsNote() + QStringLiteral("\n\n") + tuneOptionsNote());
    addTuneOptions(&parser);
    addRangeOptions(&parser);
    parser.addOption({QStringLiteral("changes"),
                      QStringLiteral("Print only the frames after which TouchResult changes (it is 0 before the "
                                     "first frame), with the frame's time stamp (\"frame,time,touch_result\") "
                                     "when the capture has them.")});
    const int parsed = parseCaptureArguments(&parser, QStringLiteral("replay"), args);
    if (parsed >= 0)
        return parsed;
    const bool changesOnly = parser.isSet(QStringLiteral("changes"));
    OutputBuffer out;
    // Starts at 0 to match TouchResult before the first frame. With --changes, the results 0, 1,
    // 1, 0 print rows for frames 2 and 4 only.
    uint8_t last = 0;
    Analysis a;
    const int analysed = analyseArguments(parser, QStringLiteral("replay"), false, &a, [&](const CaptureFrame &frame, uint8_t result) {
        // The header waits for the first frame, since only that tells whether the capture has time
        // stamps.
        if (frame.number == 1)
            out.append(changesOnly && !frame.time.isEmpty() ? "frame,time,touch_result\n" : "frame,touch_result\n");
        if (!changesOnly || result != last) {
            QByteArray row = QByteArray::number(frame.number) + ',';
            if (changesOnly && !frame.time.isEmpty())
                row += frame.time.toLatin1() + ',';
            // The uint8_t is promoted to int, so it is printed as a number and not as a character:
            // keys 0 and 2 together give 5.
            out.append(row + QByteArray::number(result) + '\n');
        }
        // Kept up to date for every frame, printed or not, so the next one is compared with its
        // direct predecessor.
        last = result;
    });
    // The rows still in the buffer belong to a failed run and are dropped before the status is
    // returned.
    if (analysed >= 0) {
        out.discard();
        return analysed;
    }
    // Without frames the callback never ran, so the header is still owed.
    if (a.frames == 0)
        out.append("frame,touch_result\n");
    // Flushed before the summary, so a failed write ends the run with its error and no summary.
    if (!out.flush())
        return fail(QStringLiteral("standard output: write failed"));
    QByteArray summary;
    for (const KeyStats &ks : a.keys)
        summary += QStringLiteral("key %1: %2 presses, %3 frames held; %4\n")
                       .arg(ks.key)
                       .arg(ks.presses)
                       .arg(ks.held)
                       .arg(keyCheckText(ks.check))
                       .toLocal8Bit();
    std::fwrite(summary.constData(), 1, size_t(summary.size()), stderr);
    noteAssumedRate(QStringLiteral("replay"), a);
    return ExitOk;
}

} // namespace cli
