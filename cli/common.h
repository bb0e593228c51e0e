#pragma once
// What every subcommand shares: one-line errors, reading a file or standard
// input, writing standard output.

#include <QByteArray>
#include <QString>

namespace cli {

// Exit codes shared by the subcommands.
enum Exit {
    ExitOk = 0,
    ExitError = 1, // bad input, a file that cannot be read or written
    ExitUsage = 2, // bad command line
};

// Prints "palvitra-cli: <message>" on standard error as one line.
void printError(const QString &message);

// printError and return code, for "return fail(...)".
int fail(const QString &message, int code = ExitError);

// The whole of a file, or of standard input for "-". False with a one-line
// reason naming the file when it cannot be read.
bool readInput(const QString &path, QByteArray *bytes, QString *error);

// Writes to standard output; false when the write fails (a closed pipe, a
// full disk).
bool writeOutput(const QByteArray &bytes);

} // namespace cli
