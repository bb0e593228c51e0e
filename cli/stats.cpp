#include "analysis.h"
#include "capturestream.h"
#include "commands.h"
#include "common.h"

#include <QCommandLineParser>
#include <QFile>

namespace cli {

int stats(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Figures for tuning the keys of a capture, on standard output as aligned tables (or JSON).\n\n"
        "Per channel: count, mean, population standard deviation, minimum, maximum.\n"
        "Per key and each of its channels: baseline (median over the quiet frames), noise (standard deviation "
        "and peak-to-peak over the quiet frames), signal (baseline minus the median over the key's touched "
        "frames), SNR (signal / noise peak-to-peak), the trigger level (reference minus the key's touch "
        "difference), and the margins the decision depends on: how far the lowest quiet value stays above the "
        "trigger level and how far the touched median goes below it, in counts and in noise standard "
        "deviations. Channels marked * are those the press decision compares with the trigger level (1M and "
        "7M in reliability mode, the scanned frequency in sensitivity mode).\n"
        "Quiet and touched frames come from the replay with the given configuration: quiet where TouchResult "
        "is 0, touched for key K where its bit is set, leaving out frames within 5 of a change of TouchResult; "
        "--quiet and --touch name them instead.\n"
        "Then per key a suggested touch difference: the one that puts the trigger level midway between the "
        "lowest quiet value and the touched median (on the * channel tightest on each side), with the margins "
        "it leaves, and the replay with the suggested differences: presses per key and presses that meet none "
        "of the key's touched frames (the named ranges, or the frames the first replay held the key).\n\n")
        + tuneOptionsNote());
    addTuneOptions(&parser);
    addRangeOptions(&parser);
    parser.addOption({QStringLiteral("json"), QStringLiteral("Write the figures as JSON instead of tables.")});
    const int parsed = parseCaptureArguments(&parser, QStringLiteral("stats"), args);
    if (parsed >= 0)
        return parsed;
    AnalysisOptions options;
    QString error;
    if (!readTuneOptions(parser, &options.config, &error) || !readRangeOptions(parser, &options, &error))
        return fail(QStringLiteral("stats: ") + error, ExitUsage);

    QFile file;
    QString name;
    if (!openInput(parser.positionalArguments().value(0), &file, &name, &error))
        return fail(error);
    CaptureStream stream(&file, name);
    stream.setCheckSum(checkSumWanted(parser));
    Analysis analysis;
    if (!analyseCapture(&stream, options, &analysis))
        return fail(stream.error());
    const QByteArray text = parser.isSet(QStringLiteral("json")) ? analysisJson(analysis)
                                                                 : analysisTable(analysis).toLocal8Bit();
    if (!writeOutput(text))
        return fail(QStringLiteral("standard output: write failed"));
    return ExitOk;
}

} // namespace cli
