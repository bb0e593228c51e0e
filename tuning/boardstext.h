// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Several boards and limits in words, shared by palvitra-cli and the window:
// the boards side by side with the design suggestion (table and JSON), and
// the verdicts against limits (lines, JSON, JUnit XML).

#include "boards.h"
#include "limits.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace tuning {

// One column a board: each key's figures, replay and suggestion, the lowest
// and highest over the boards; then the design suggestion.
QString boardsTable(const std::vector<const Analysis *> &boards, const Design &design);
// {"boards": [<each board's stats object>], "design": {"keys": [...]}}.
QByteArray boardsJson(const std::vector<const Analysis *> &boards, const Design &design);

// A check's name in the tables: "signal", "noise p-p", "SNR", ...
QString checkTitle(const QString &name);

// "PASS board1.txt" or "FAIL board3.txt: key 1 noise_p2p 28 above its
// maximum 12; ...".
QString verdictLine(const BoardVerdict &v);
// Per key and limit: bounds, measured value and PASS or FAIL, aligned.
QStringList verdictTable(const BoardVerdict &v);
// A report's lines: "Limits FILE: FAIL, 4 of 28 checks failing" (or PASS,
// or the failure that kept the board from being judged) over the table.
QStringList verdictReport(const BoardVerdict &v, const QString &file);
// "2 boards passed, 1 failed".
QString verdictSummary(const std::vector<BoardVerdict> &verdicts);
QByteArray verdictsJson(const std::vector<BoardVerdict> &verdicts);
// One testsuite a board, one testcase a key and limit, a failure carrying
// the measured value and the limit.
QByteArray verdictsJUnit(const std::vector<BoardVerdict> &verdicts);

} // namespace tuning
