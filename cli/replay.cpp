#include "capturestream.h"
#include "commands.h"
#include "common.h"
#include "tune.h"

#include <QCommandLineParser>
#include <QFile>

namespace cli {

int replay(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs every frame of a capture, in order, through the touch module's own decision and "
                       "debounce and prints TouchResult after each frame as CSV on standard output: a header "
                       "\"frame,touch_result\", then one row per frame (frames numbered from 1 as in the window's "
                       "log, TouchResult in decimal, bit k = key k). Standard error gets a summary: per key the "
                       "presses reported and the frames held.\n\n")
        + tuneOptionsNote());
    addTuneOptions(&parser);
    parser.addOption({QStringLiteral("changes"),
                      QStringLiteral("Print only the frames after which TouchResult changes (it is 0 before the "
                                     "first frame).")});
    const int parsed = parseCaptureArguments(&parser, QStringLiteral("replay"), args);
    if (parsed >= 0)
        return parsed;
    TuneConfig config;
    QString error;
    if (!readTuneOptions(parser, &config, &error))
        return fail(QStringLiteral("replay: ") + error, ExitUsage);
    const bool changesOnly = parser.isSet(QStringLiteral("changes"));

    QFile file;
    QString name;
    if (!openInput(parser.positionalArguments().value(0), &file, &name, &error))
        return fail(error);
    CaptureStream stream(&file, name);
    stream.setCheckSum(checkSumWanted(parser));
    OutputBuffer out;
    out.append("frame,touch_result\n");
    PressCount count;
    uint8_t last = 0;
    const bool ok = replayStream(&stream, config, [&](qint64 frame, const uint16_t *, uint8_t result) {
        if (!changesOnly || result != last)
            out.append(QByteArray::number(frame) + ',' + QByteArray::number(result) + '\n');
        count.add(last, result);
        last = result;
    });
    if (!ok) {
        out.discard();
        return fail(stream.error());
    }
    if (!out.flush())
        return fail(QStringLiteral("standard output: write failed"));
    QByteArray summary;
    for (int k = 0; k < config.keys; ++k)
        summary += QStringLiteral("key %1: %2 presses, %3 frames held\n")
                       .arg(k)
                       .arg(count.presses[k])
                       .arg(count.held[k])
                       .toLocal8Bit();
    std::fwrite(summary.constData(), 1, size_t(summary.size()), stderr);
    return ExitOk;
}

} // namespace cli
