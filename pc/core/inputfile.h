// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a file given to be read or written is, before it is opened: only a
// regular file is a capture to load or analyse (a FIFO would hold the
// opening until something writes to it, a device never ends, a folder is no
// capture), and an output must never be one of the inputs it is made from.

#include "common/result.h"

#include <QString>
#include <QStringList>

namespace inputfile {

// Success for a regular file (links followed) and for a path that does not
// exist, whose opening then says so as for any file it cannot open; without
// opening or blocking, "NAME: is a FIFO, not a regular file" (a device, a
// folder, a socket) otherwise.
Result<QString> checkRegular(const QString &path);

// Whether the two paths name one existing file, however spelt: links,
// "..", hard links.
bool sameFile(const QString &a, const QString &b);

// Success unless output names the same file as one of inputs, however
// spelt; "-" and empty paths are standard input or output, and an input
// read from standard input is the file standard input is, when it is one
// (a redirection "< run.txt"). Then "OUTPUT: would overwrite the input NAME"
// ("OUTPUT: would overwrite the input (standard input is that file)").
Result<QString> checkNotInput(const QString &output, const QStringList &inputs);

// Success unless two of one command's outputs name one file, whether it
// exists yet or not; then "SECOND: is also FIRST, which the command
// writes" ("standard output: is given twice" for "-" twice).
Result<QString> checkApart(const QStringList &outputs);

} // namespace inputfile
