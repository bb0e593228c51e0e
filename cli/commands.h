// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The subcommands of palvitra-cli. Each takes its own arguments (without the
// program and subcommand names) and returns the process's exit code; usage
// and errors go to standard error, results to standard output.

#include <QStringList>

namespace cli {

int replay(const QStringList &args);
int stats(const QStringList &args);
int report(const QStringList &args);
int csv(const QStringList &args);
int verify(const QStringList &args);
int capture(const QStringList &args);
int spectrum(const QStringList &args);

} // namespace cli
