// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis.h"
#include "boards.h"
#include "commands.h"
#include "subcommand.h"
#include "tuning/checktext.h"

#include <QCommandLineParser>
#include <QFile>

namespace cli {

namespace {

// What --help says of the subcommand.
QString statsDescription()
{
    // This text spells out the formulas, the marked channels and the conditions for a suggestion,
    // so a change to how any of them is computed has to be matched here. The notes on the range
    // and tuning options are appended from their own functions rather than written into the
    // literal.
    return QStringLiteral(
        "Figures for tuning the keys of a capture, on standard output as aligned tables (or JSON).\n\n"
        "Per channel: count, mean, population standard deviation, minimum, maximum.\n"
        "Per key and each of its channels: baseline (median over the quiet frames), noise (standard deviation "
        "and peak-to-peak over the quiet frames), signal (baseline minus the median over the key's touched "
        "frames), SNR (signal / noise peak-to-peak), the trigger level (reference minus the key's touch "
        "difference), and the margins the decision depends on: how far the lowest quiet value stays above the "
        "trigger level and how far the highest touched value stays below it, in counts and in noise standard "
        "deviations. Channels marked * are those the press decision compares with the trigger level (1M and "
        "7M in reliability mode, the scanned frequency in sensitivity mode).\n"
        "Touched frames are the held part of each known touch (see below), quiet frames those away from "
        "every touch.\n"
        "Then the replay against the known touches: per key the presses outside every touch, touches reported "
        "more than once, touches not reported, presses shorter than the debounce and frames where two keys were "
        "triggered and none reported.\n"
        "Then per key a suggested touch difference: the one that puts the trigger level midway between the "
        "lowest quiet value and the highest value held inside a touch (on the * channel tightest on each side), "
        "with the margins it leaves. It is given only when the replay with it reports every known touch exactly "
        "once and nothing outside them; otherwise the reason, with the figures. With --hold the levels are "
        "taken as the drift would leave them that long after the capture's end, and where no level keeps its "
        "margins so long there is no suggestion and the reason gives the drift and the minutes the best lasts.\n"
        "Per key the drift of the rest level over the quiet frames, in counts a minute (negative: towards the "
        "trigger), and the time until the quiet values reach the trigger level at that drift; noise is measured "
        "around the drift.\n"
        "Per key the noise spectrum of its * channels away from its own touches: the strongest peaks at least 5 times "
        "above the noise floor around them, in hertz and counts, each with the mains harmonics (50 and 60 Hz up to "
        "the 5th) that land on it at the capture's frame rate (the spectrum subcommand gives it whole).\n\n"
        "With several captures, each one board of the same design: per key each board's figures side by side "
        "with the lowest and highest over the boards, and a design suggestion: the differences whose replay "
        "reports every touch once and nothing else on every board (the boards' safe ranges intersected, each end "
        "confirmed by replay on every board), the suggested difference inside them midway between the worst "
        "quiet and touched values a board not yet seen may show (3 standard deviations of the boards' spread "
        "beyond their mean, where that is beyond the worst board), with the margin it leaves. --json gives "
        "{\"boards\": [each board's object], \"design\": {\"keys\": [...]}}; --header the design differences.\n\n")
        + rangeOptionsNote() + QStringLiteral("\n\n")
        + tuneOptionsNote();
}

} // namespace

// Runs the subcommand and returns its exit code. One capture, or standard input, is analysed here
// into a single Analysis, from which the header lines, the JSON or the tables are made; several
// captures go to statsBoards. Nothing is written to standard output before the analysis has
// succeeded.
int stats(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(statsDescription());
    // Every option has to be added before parseCaptureArguments, which both parses the arguments
    // and builds the help text from what the parser knows by then.
    addTuneOptions(&parser);
    addRangeOptions(&parser);
    addHoldOption(&parser);
    parser.addOption({QStringLiteral("json"), QStringLiteral("Write the figures as JSON instead of tables.")});
    addHeaderOption(&parser, QStringLiteral("the suggested touch differences (the given one for a key without a "
                                            "suggestion) and the other parameters as given"));
    // The test is for 0 and above because --help ends the run with ExitOk, which is 0; only the -1
    // for "go on" may pass.
    const int parsed = parseCaptureArguments(&parser, QStringLiteral("stats"), args, kMaxBoards);
    if (parsed >= 0)
        return parsed;
    // With no file argument the count is 0, so reading standard input stays on the single-capture
    // path below, as does one file.
    if (parser.positionalArguments().size() > 1)
        return statsBoards(parser);
    Analysis analysis;
    // Follows the convention of parseCaptureArguments: a value of 0 or more is an exit code to
    // return, and a negative one means that analysis has been filled.
    const int analysed = analyseArguments(parser, QStringLiteral("stats"), true, &analysis, {}, true);
    if (analysed >= 0)
        return analysed;
    // When both --header and --json are given, --header wins because it is tested first. The join
    // puts line ends only between the lines, so the last one is added by hand. The tables alone
    // are converted to the local encoding.
    const QByteArray text = parser.isSet(QStringLiteral("header"))
        ? (tuning::suggestedHeaderLines(analysis).join(QLatin1Char('\n')) + QLatin1Char('\n')).toLatin1()
                            : parser.isSet(QStringLiteral("json")) ? analysisJson(analysis)
                                                                   : analysisTable(analysis).toLocal8Bit();
    if (!writeOutput(text))
        return fail(QStringLiteral("standard output: write failed"));
    // This concerns the header form only and comes after the write has succeeded, so a failed
    // write reports just its own error. It does not alter the exit code.
    if (parser.isSet(QStringLiteral("header")))
        noteAssumedRate(QStringLiteral("stats"), analysis);
    return ExitOk;
}

} // namespace cli
