// SPDX-License-Identifier: GPL-3.0-or-later
#include "boards.h"

#include "subcommand.h"
#include "tuning/boardstext.h"

#include <QCommandLineParser>

namespace cli {

int boardOptions(const QCommandLineParser &parser, int capture, AnalysisOptions *options)
{
    // The options may already hold the first --touches from readAnalysisOptions; emptied first, so
    // a capture with no --touches of its own does not inherit another board's list.
    options->truth.listed = tuning::TouchList();
    return readTouchesOption(parser, options, capture);
}

int analyseBoards(const QCommandLineParser &parser, const QStringList &files, const AnalysisOptions &options,
                  Boards *boards)
{
    // Standard input can be read through only once, so a second "-" would have nothing left to
    // analyse.
    if (files.count(QStringLiteral("-")) > 1)
        return fail(QStringLiteral("standard input (-) can be only one of the captures"), ExitUsage);
    for (int i = 0; i < files.size(); ++i) {
        // A fresh copy for each capture keeps one board's touches out of the next; with fewer
        // --touches than files, value(i) below gives an empty name.
        AnalysisOptions board = options;
        if (const int bad = boardOptions(parser, i, &board); bad >= 0)
            return bad;
        auto a = std::make_unique<Analysis>();
        if (const int bad = analyseFile(files[i], checkSumWanted(parser), board, a.get(), {},
                                        parser.values(QStringLiteral("touches")).value(i));
            bad >= 0)
            return bad;
        // Added only once analysed, so boards keeps the order of files and, after a failure, holds
        // just the captures before the bad one.
        boards->push_back(std::move(a));
    }
    return -1;
}

// The pointers are borrowed: boards must outlive the list.
std::vector<const Analysis *> boardList(const Boards &boards)
{
    std::vector<const Analysis *> list;
    for (const auto &a : boards)
        list.push_back(a.get());
    return list;
}

int statsBoards(const QCommandLineParser &parser)
{
    AnalysisOptions options;
    if (const int bad = readAnalysisOptions(parser, QStringLiteral("stats"), TuneConfig::moduleDefaults(), true, &options);
        bad >= 0)
        return bad;
    // Set before analyseBoards, which copies the options for each board.
    options.suggest = true;
    Boards boards;
    if (const int bad = analyseBoards(parser, parser.positionalArguments(), options, &boards); bad >= 0)
        return bad;
    const std::vector<const Analysis *> list = boardList(boards);
    tuning::Design design;
    if (const auto designed = tuning::designSuggestion(list, &design); !designed)
        return fail(QStringLiteral("stats: ") + designed.reason());
    // With both options given, --header wins over --json.
    const QByteArray text = parser.isSet(QStringLiteral("header")) ? headerText(design.config)
                            : parser.isSet(QStringLiteral("json")) ? tuning::boardsJson(list, design)
                                                                   : tuning::boardsTable(list, design).toLocal8Bit();
    if (!writeOutput(text))
        return fail(QStringLiteral("standard output: write failed"));
    return ExitOk;
}

} // namespace cli
