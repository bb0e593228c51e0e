// SPDX-License-Identifier: GPL-3.0-or-later
// palvitra-cli limits: production limits from golden boards, written as a
// file an engineer reads and edits, for verify --limits.

#include "boards.h"
#include "commands.h"
#include "subcommand.h"

#include "core/inputfile.h"
#include "core/savefile.h"
#include "tuning/limits.h"

#include <QCommandLineParser>

namespace cli {

// Goes from the cheap checks to the costly work: the number of captures, the output's name and the
// options are settled before a board is replayed. The limits are then derived from all boards
// together and turned into text in memory, so a refusal at any step leaves the output untouched.
int limits(const QStringList &args)
{
    QCommandLineParser parser;
    // One arg() call fills both places of %1 with the same number. It is applied before the two
    // notes are appended, so a % in their text is not taken for a place marker; "20 %" is none
    // either, as no digit follows the sign.
    parser.setApplicationDescription(
        QStringLiteral("Production limits from golden boards: known good boards of one design, one capture each "
                       "(at least %1). Each capture is replayed at the given configuration and must pass verify's "
                       "check (every touch reported once, nothing else), or it is not golden. Per key, over the "
                       "channels the press decision reads: the lowest signal, the highest noise peak-to-peak, the "
                       "lowest SNR, the window of the rest level below the reference, and the lowest quiet and "
                       "touch margins at the configured differences. Each limit is the golden boards' worst value "
                       "widened by a guard band of 3 standard deviations of the boards' spread, never narrower than "
                       "a floor (signal 20 %, noise 50 %, SNR 25 %, margins 25 % of the golden mean; the rest window "
                       "half the key's mean noise peak-to-peak): a few boards tell their spread only roughly. The file "
                       "records the configuration, the golden captures and each limit's derivation as a comment; "
                       "verify replays every board it judges by the file at that configuration.\n\n"
                       "Exit status: 0 written, 1 bad input, 2 bad command line or fewer than %1 boards, 5 a board "
                       "is not golden (named with its failure).\n\n")
            .arg(tuning::kMinGoldenBoards)
        + rangeOptionsNote() + QStringLiteral("\n\n") + tuneOptionsNote());
    addTuneOptions(&parser);
    addRangeOptions(&parser);
    parser.addOption({{QStringLiteral("o"), QStringLiteral("output")},
                      QStringLiteral("The limits file to write (default: standard output)."), QStringLiteral("FILE")});
    // The last argument raises the number of files accepted to kMaxBoards; subcommands that take
    // one capture leave it out.
    const int parsed = parseCaptureArguments(&parser, QStringLiteral("limits"), args, kMaxBoards);
    if (parsed >= 0)
        return parsed;
    const QStringList files = parser.positionalArguments();
    // Too few captures count as a bad command line, so this is checked before any of them is
    // opened.
    if (files.size() < tuning::kMinGoldenBoards)
        return fail(QStringLiteral("limits: limits need at least %1 golden boards to tell their spread, not %2 (see "
                                   "palvitra-cli limits --help)")
                        .arg(tuning::kMinGoldenBoards)
                        .arg(files.size()),
                    ExitUsage);
    // An empty name and "-" both mean standard output, which has no file name to compare. A real
    // name is held against every capture, not just the first.
    const QString output = parser.value(QStringLiteral("output"));
    if (!output.isEmpty() && output != QLatin1String("-"))
        if (const auto apart = inputfile::checkNotInput(output, files); !apart)
            return fail(QStringLiteral("limits: ") + apart.reason(), ExitUsage);
    AnalysisOptions options;
    // The module's defaults are the starting configuration, and the parsed options are read on top
    // of them.
    if (const int bad = readAnalysisOptions(parser, QStringLiteral("limits"), TuneConfig::moduleDefaults(), false, &options);
        bad >= 0)
        return bad;
    // Set after readAnalysisOptions, which fills the same struct. The limits are taken at the
    // configured differences, so no suggested ones are needed.
    options.suggest = false;
    Boards boards;
    if (const int bad = analyseBoards(parser, files, options, &boards); bad >= 0)
        return bad;
    tuning::Limits limits;
    tuning::LimitsRefusal refusal;
    // A board that is not golden gets an exit status of its own, so a script can tell it from the
    // other refusals, which count as a bad command line.
    if (!tuning::deriveLimits(boardList(boards), &limits, &refusal))
        return fail(QStringLiteral("limits: ") + refusal.reason,
                    refusal.kind == tuning::LimitsRefusal::NotGolden ? ExitFail : ExitUsage);
    // The whole text is ready before anything is written, so standard output and a file get the
    // same bytes.
    const QByteArray text = tuning::limitsText(limits);
    if (output.isEmpty() || output == QLatin1String("-"))
        return writeOutput(text) ? ExitOk : fail(QStringLiteral("standard output: write failed"));
    if (const auto saved = savefile::save(output, text); !saved)
        return fail(QStringLiteral("limits: ") + saved.reason());
    return ExitOk;
}

} // namespace cli
