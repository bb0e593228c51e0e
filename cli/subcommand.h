// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every subcommand shares: one-line errors, reading a file or standard
// input, writing standard output.

#include "common/result.h"
#include "core/capturefile.h"
#include "core/savefile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

class QCommandLineParser;
class QStringList;

namespace cli {

class CaptureStream;

// Exit codes shared by the subcommands.
enum Exit {
    ExitOk = 0,
    ExitError = 1, // bad input, a file that cannot be read or written
    ExitUsage = 2, // bad command line
    ExitFail = 5,  // verify: the capture fails the check
};

// Prints "palvitra-cli: <message>" on standard error as one line.
void printError(const QString &message);

// printError and return code, for "return fail(...)".
int fail(const QString &message, int code = ExitError);

// Opens a file, or standard input for "-" or an empty path, for reading
// piece by piece. *name is what error lines call it. Anything but a regular
// file (a FIFO, a device, a folder) is refused before it is opened, so
// nothing waits on a FIFO's writer.
Result<QString> openInput(const QString &path, QFile *file, QString *name);

// True for an argument that is an option rather than an option's value: it
// starts with "-" but is neither "-" (standard input or output) nor a number.
// An option that needs a value and gets such an argument is a command-line
// error, not a value: "--port --timestamps" must not name a port.
bool looksLikeOption(const QString &arg);

// parseArguments for a subcommand that reads one capture: its optional
// file argument, which openInput opens, and --no-checksum are added first.
// With maxFiles above 1 it reads that many captures at most, one a board.
int parseCaptureArguments(QCommandLineParser *parser, const QString &subcommand, const QStringList &args,
                          int maxFiles = 1);
// False when --no-checksum was given.
bool checkSumWanted(const QCommandLineParser &parser);

// The capture that the file argument of parseCaptureArguments names,
// opened for reading with its time stamps and, unless --no-checksum was
// given, its checksum bytes checked.
class CaptureInput
{
public:
    CaptureInput();
    ~CaptureInput();
    // A one-line error when the file cannot be opened.
    Result<QString> open(const QCommandLineParser &parser);
    CaptureStream &stream() { return *m_stream; }
    const QString &name() const { return m_name; }

private:
    QFile m_file;
    QString m_name;
    std::unique_ptr<CaptureStream> m_stream;
};

// Parses a subcommand's arguments (without the program and subcommand
// names) with --help added; at most maxFiles positional arguments. Returns
// -1 to go on; otherwise the exit code, after printing the help (--help) or
// a one-line error.
int parseArguments(QCommandLineParser *parser, const QString &subcommand, const QStringList &args,
                   int maxFiles = 1);

// Writes to standard output; false when the write fails (a closed pipe, a
// full disk).
bool writeOutput(const QByteArray &bytes);

// Collects output and writes it to standard output, or to a file being
// saved, in large pieces; what is left is written when it goes, unless
// discarded.
class OutputBuffer
{
public:
    OutputBuffer() = default;
    // Into file, which the caller commits after the last flush.
    explicit OutputBuffer(savefile::SaveFile *file) : m_file(file) {}
    ~OutputBuffer() { flush(); }
    void append(const QByteArray &bytes)
    {
        m_bytes += bytes;
        if (m_bytes.size() >= capturefile::kPieceBytes)
            flush();
    }
    void append(const char *text) { append(QByteArray::fromRawData(text, int(qstrlen(text)))); }
    // Drops what is not written yet (output of a run that fails).
    void discard() { m_bytes.clear(); }
    // False once any write has failed.
    bool flush()
    {
        if (m_ok)
            m_ok = m_file ? bool(m_file->write(m_bytes)) : writeOutput(m_bytes);
        m_bytes.clear();
        return m_ok;
    }

private:
    savefile::SaveFile *m_file = nullptr;
    QByteArray m_bytes;
    bool m_ok = true;
};


} // namespace cli
