// SPDX-License-Identifier: GPL-3.0-or-later
#include "subcommand.h"

#include "capturestream.h"
#include "core/inputfile.h"

#include <QCommandLineParser>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace cli {

// The line is put together first and handed over in one fwrite, then flushed, so it is out before
// the caller goes on to return its exit code.
void printError(const QString &message)
{
    const QByteArray line = "palvitra-cli: " + message.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

int fail(const QString &message, int code)
{
    printError(message);
    return code;
}

Result<QString> openInput(const QString &path, QFile *file, QString *name)
{
    const bool stdinput = path.isEmpty() || path == QLatin1String("-");
    *name = stdinput ? QStringLiteral("standard input") : path;
    if (!stdinput) {
        if (auto regular = inputfile::checkRegular(path); !regular)
            return regular;
    }
    // The comma expression sets the file name before opening. Standard input is opened from the
    // existing stdin handle instead, which QFile does not close when it goes.
    const bool opened = stdinput ? file->open(stdin, QIODevice::ReadOnly)
                                 : (file->setFileName(path), file->open(QIODevice::ReadOnly));
    if (!opened)
        return Result<QString>::failure(*name + ": " + file->errorString());
    return Result<QString>::success();
}

bool looksLikeOption(const QString &arg)
{
    // A negative number is a value: "-5" converts and gives false, while "--dif" does not convert
    // and gives true. The size test lets the lone "-" through as a file name.
    bool number = false;
    arg.toDouble(&number);
    return arg.size() > 1 && arg.startsWith(QLatin1Char('-')) && !number;
}

int parseArguments(QCommandLineParser *parser, const QString &subcommand, const QStringList &args, int maxFiles)
{
    // Without this mode a single dash before a word would be read as a bundle of one-letter
    // options; with it, "-json" means the same as "--json".
    parser->setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    parser->addOption(help);
    // parse() skips the first element as the program's name, so one is put in front. Unlike
    // process(), it returns on an error instead of ending the program, which leaves the message
    // and exit code to fail().
    if (!parser->parse(QStringList{QStringLiteral("palvitra-cli")} + args))
        return fail(subcommand + QStringLiteral(": ") + parser->errorText() +
                        QStringLiteral(" (see palvitra-cli %1 --help)").arg(subcommand),
                    ExitUsage);
    // QCommandLineParser takes the next argument as a value whatever it starts with, so the values
    // are checked afterwards. This comes before the help test: in "--port --help" the second word
    // was consumed as a value, and help is not set. All four strings go through one arg() call, so
    // a % in the user's value is not substituted again.
    for (const QString &name : parser->optionNames()) {
        for (const QString &value : parser->values(name)) {
            if (looksLikeOption(value))
                return fail(QStringLiteral("%1: %2%3 needs a value, not the option '%4' (see palvitra-cli %1 --help)")
                                .arg(subcommand, name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name,
                                     value),
                            ExitUsage);
        }
    }
    if (parser->isSet(help)) {
        // The usage line names the program as it was started; name the
        // subcommand instead.
        QString text = parser->helpText();
        // A missing ": " gives -1 + 2 = 1, which the test for start >= 2 rejects. For "Usage:
        // ./palvitra-cli [options]" start is 7 and end is 21, so the 14 characters of the
        // program's name are replaced.
        const int start = text.indexOf(QLatin1String(": ")) + 2;
        const int end = text.indexOf(QLatin1String(" [options]"));
        if (start >= 2 && end > start)
            text.replace(start, end - start, QStringLiteral("palvitra-cli ") + subcommand);
        if (!text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        writeOutput(text.toLocal8Bit());
        return ExitOk;
    }
    // Index maxFiles is the first argument too many: with a limit of 1 and the files a, b and c,
    // the error names b.
    if (parser->positionalArguments().size() > maxFiles)
        return fail(subcommand + QStringLiteral(": unexpected argument '%1' (see palvitra-cli %2 --help)")
                        .arg(parser->positionalArguments().at(maxFiles), subcommand),
                    ExitUsage);
    return -1;
}

int parseCaptureArguments(QCommandLineParser *parser, const QString &subcommand, const QStringList &args, int maxFiles)
{
    // The positional argument is declared for the help text only; QCommandLineParser does not
    // limit the count, which parseArguments does with maxFiles.
    if (maxFiles > 1)
        parser->addPositionalArgument(QStringLiteral("files"),
                                      QStringLiteral("Captures as Palvitra saves them, one a board of the same design "
                                                     "(with or without time stamps, CR LF or LF line ends); standard "
                                                     "input when none or -."),
                                      QStringLiteral("[file...]"));
    else
        parser->addPositionalArgument(QStringLiteral("file"),
                                      QStringLiteral("Capture as Palvitra saves it (with or without time stamps, CR LF or "
                                                     "LF line ends); standard input when absent or -."),
                                      QStringLiteral("[file]"));
    parser->addOption({QStringLiteral("no-checksum"),
                       QStringLiteral("Read frames whose checksum byte is wrong as they are (a capture taken with "
                                      "checksum checking off); otherwise such a frame refuses the file.")});
    return parseArguments(parser, subcommand, args, maxFiles);
}

bool checkSumWanted(const QCommandLineParser &parser)
{
    return !parser.isSet(QStringLiteral("no-checksum"));
}

CaptureInput::CaptureInput() = default;
// Defined here, where CaptureStream is a complete type, because the unique_ptr must be able to
// delete it and the header only declares the class.
CaptureInput::~CaptureInput() = default;

Result<QString> CaptureInput::open(const QCommandLineParser &parser)
{
    // value(0) gives an empty string when no file was named, which openInput takes as standard
    // input.
    if (auto opened = openInput(parser.positionalArguments().value(0), &m_file, &m_name); !opened)
        return opened;
    // The stream works on m_file, so the file must outlive it. m_stream is declared after m_file
    // and is therefore destroyed first.
    m_stream.reset(new CaptureStream(&m_file, m_name, true));
    m_stream->setCheckSum(checkSumWanted(parser));
    return Result<QString>::success();
}

bool writeOutput(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return true;
    // A short write counts as a failure. The flush is part of the result because fwrite may only
    // fill the buffer, and a full disk or closed pipe then shows up in fflush.
    const size_t n = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    return n == size_t(bytes.size()) && std::fflush(stdout) == 0;
}

} // namespace cli
