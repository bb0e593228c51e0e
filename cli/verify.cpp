// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis.h"
#include "boards.h"
#include "verifylimits.h"
#include "tuning/checktext.h"
#include "commands.h"
#include "subcommand.h"

#include <QCommandLineParser>
#include <QFile>

namespace cli {

// Runs the verify subcommand: reads the arguments, analyses one capture and reports the verdict
// both as text and as the exit status. The options must all be added before parseCaptureArguments,
// which reads the arguments against them. The helpers that can end the run return a negative
// number to go on, or the exit status to return. When an option of the limits check is given,
// verifyLimits does the whole job; otherwise analyseArguments fills one Analysis, and the output
// and the status both come from it.
int verify(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("One verdict on a capture replayed with the given configuration, for an unattended run: "
                       "PASS when every known touch is reported exactly once and nothing else is (no press "
                       "outside the touches, none shorter than the debounce, no frame where two keys were "
                       "triggered and none reported), FAIL otherwise. One line with the figures behind it: the "
                       "quiet time and the presses in it, the touches, and the worst margins of the trigger levels "
                       "to the lowest quiet value and to the highest value held inside a touch (in counts and in "
                       "noise standard deviations). On FAIL one line follows per failing event: frame, time stamp "
                       "when the capture has them, key and what happened. The line ends with the frame rate and "
                       "where it comes from, and names any jump in the time stamps.\n"
                       "With --hold, FAIL too when a key's quiet values would reach its trigger level within that "
                       "time of the capture's end at the drift of its rest level, naming the key, the drift and the "
                       "time left.\n\n"
                       "With --limits FILE (from palvitra-cli limits), the production check: each board, a capture "
                       "or a serial port read for --for, replayed at the file's configuration (--config and the "
                       "options override it) and judged: PASS, or FAIL naming each failing key, limit, measured "
                       "value and limit value, the replay check of each key among them; with several boards a "
                       "summary line. A port that cannot be opened, goes away, sends nothing or stops before the "
                       "time is up is that board's FAIL with the reason.\n\n"
                       "Exit status: 0 PASS (every board), 5 FAIL (any board), 1 bad input (a capture or the limits "
                       "file), 2 bad command line.\n\n")
        + rangeOptionsNote() + QStringLiteral("\n\n") + tuneOptionsNote());
    addTuneOptions(&parser);
    addRangeOptions(&parser);
    addHoldOption(&parser);
    addHeaderOption(&parser, QStringLiteral("the parameters as given (the exit status still tells PASS or FAIL)"));
    addLimitsOptions(&parser);
    // Up to kMaxBoards captures are let through at this point, because --limits takes several; the
    // plain verdict's limit of one is checked further down.
    const int parsed = parseCaptureArguments(&parser, QStringLiteral("verify"), args, kMaxBoards);
    if (parsed >= 0)
        return parsed;
    // Must come before the count check, which would refuse several boards. A lone --json or --port
    // also leads here, and verifyLimits then answers that it goes with --limits.
    if (limitsWanted(parser))
        return verifyLimits(parser);
    if (parser.positionalArguments().size() > 1)
        return fail(QStringLiteral("verify: several captures need --limits (see palvitra-cli verify --help)"), ExitUsage);
    Analysis a;
    const int analysed = analyseArguments(parser, QStringLiteral("verify"), false, &a, {}, true);
    if (analysed >= 0)
        return analysed;
    // --header replaces only the text. The capture has been analysed by now, so the exit status
    // still carries the verdict.
    const QByteArray text = parser.isSet(QStringLiteral("header"))
                                ? headerText(a.config)
                                : (verdictLines(a).join(QLatin1Char('\n')) + QLatin1Char('\n')).toLocal8Bit();
    // Checked before the verdict is returned, so a PASS that could not be written does not end as
    // ExitOk.
    if (!writeOutput(text))
        return fail(QStringLiteral("standard output: write failed"));
    // The verdict line, which states the frame rate, is not printed with --header, so an assumed
    // rate has to be noted separately.
    if (parser.isSet(QStringLiteral("header")))
        noteAssumedRate(QStringLiteral("verify"), a);
    return verdictPasses(a) ? ExitOk : ExitFail;
}

} // namespace cli
