// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis.h"
#include "tuning/checktext.h"
#include "commands.h"
#include "subcommand.h"

#include <QCommandLineParser>
#include <QFile>

namespace cli {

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
                       "Exit status: 0 PASS, 5 FAIL, 1 bad input, 2 bad command line.\n\n")
        + rangeOptionsNote() + QStringLiteral("\n\n") + tuneOptionsNote());
    addTuneOptions(&parser);
    addRangeOptions(&parser);
    addHoldOption(&parser);
    addHeaderOption(&parser, QStringLiteral("the parameters as given (the exit status still tells PASS or FAIL)"));
    Analysis a;
    const int analysed = parseAndAnalyse(&parser, QStringLiteral("verify"), args, false, &a, true);
    if (analysed >= 0)
        return analysed;
    const QByteArray text = parser.isSet(QStringLiteral("header"))
                                ? headerText(a.config)
                                : (verdictLines(a).join(QLatin1Char('\n')) + QLatin1Char('\n')).toLocal8Bit();
    if (!writeOutput(text))
        return fail(QStringLiteral("standard output: write failed"));
    if (parser.isSet(QStringLiteral("header")))
        noteAssumedRate(QStringLiteral("verify"), a);
    return verdictPasses(a) ? ExitOk : ExitFail;
}

} // namespace cli
