// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Several captures, one a board of the same design, analysed one after the
// other at one configuration (the module replays one capture at a time).

#include "analysis.h"

#include <memory>
#include <vector>

class QCommandLineParser;

namespace cli {

// Most boards one run takes.
constexpr int kMaxBoards = 64;

using Boards = std::vector<std::unique_ptr<Analysis>>;

// Each of files analysed with options, the i-th --touches of parser going
// with the i-th file; -1 when all are, else the exit status after a
// one-line error naming the capture.
int analyseBoards(const QCommandLineParser &parser, const QStringList &files, const AnalysisOptions &options,
                  Boards *boards);

// options with the capture-th --touches of parser (none when there are
// fewer); -1 when read, else the exit status after the error.
int boardOptions(const QCommandLineParser &parser, int capture, AnalysisOptions *options);

std::vector<const Analysis *> boardList(const Boards &boards);

// stats with several captures: the boards side by side and the design
// suggestion, as tables, JSON or the module's configuration lines.
int statsBoards(const QCommandLineParser &parser);

} // namespace cli
