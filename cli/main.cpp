// SPDX-License-Identifier: GPL-3.0-or-later
// palvitra-cli: tuning touch keys from captures, CSV, headless capture.

#include "commands.h"
#include "subcommand.h"

#include "core/filenames.h"
#include "core/savefile.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {

// One row per subcommand, read both by the lookup in main() and by the help in usage().
struct Subcommand {
    const char *name;
    int (*run)(const QStringList &);
    const char *summary;
};

// The rows appear in the help in this order. A new row is enough for a subcommand to be found and
// listed, but one that draws must also be named in main() where the QApplication is made.
const Subcommand kSubcommands[] = {
    {"replay", cli::replay, "run a capture through the touch module's decision, TouchResult per frame as CSV"},
    {"stats", cli::stats, "noise, touch depth, SNR and margins per key; suggested touch differences"},
    {"verify", cli::verify, "PASS or FAIL: every known touch reported once and nothing else, with the margins"},
    {"report", cli::report, "a PNG (or PDF) of each key's channels, levels and reported touches"},
    {"spectrum", cli::spectrum, "the noise spectrum of each key's quiet frames, as CSV or a PNG with its peaks"},
    {"csv", cli::csv, "a capture as CSV: frame, time and one column per channel"},
    {"capture", cli::capture, "read a serial port into a capture file, in constant memory"},
};

// The stream is a parameter because help that was asked for goes to standard output, while a call
// without a subcommand gets it on standard error.
void usage(std::FILE *to)
{
    std::fprintf(to, "Usage: palvitra-cli SUBCOMMAND [OPTION]... [FILE]\n"
                     "Tuning touch keys from Palvitra captures. FILE is a capture as Palvitra saves it;\n"
                     "without FILE, or with -, standard input is read.\n\nSubcommands:\n");
    // %-9s pads the names to one column; a name of more than 9 letters would push its summary to
    // the right.
    for (const Subcommand &s : kSubcommands)
        std::fprintf(to, "  %-9s %s\n", s.name, s.summary);
    std::fprintf(to, "\n'palvitra-cli SUBCOMMAND --help' explains each subcommand's options.\n"
                     "  -h, --help  show this help and exit\n"
                     "  --version   show the version and exit\n");
}

// Qt's own notes about the platform (no runtime directory, fonts) are no
// errors of the report's; critical messages still go out.
void quietQtNotes(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Debug, info and warning messages are dropped. After a fatal one Qt ends the process itself
    // once this handler returns.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

// Help, version and an unknown name are dealt with before any Qt application exists, so they need
// no platform plugin.
int main(int argc, char *argv[])
{
    if (argc < 2) {
        usage(stderr);
        return cli::ExitUsage;
    }
    // Held as a QByteArray so that == compares the text and not the pointers.
    const QByteArray name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        usage(stdout);
        return cli::ExitOk;
    }
    if (name == "--version") {
        std::printf("palvitra-cli %s\n", PALVITRA_VERSION);
        return cli::ExitOk;
    }
    const Subcommand *sub = nullptr;
    for (const Subcommand &s : kSubcommands)
        if (name == s.name)
            sub = &s;
    if (!sub)
        return cli::fail(QStringLiteral("unknown subcommand '%1' (see palvitra-cli --help)")
                             .arg(QString::fromLocal8Bit(name)),
                         cli::ExitUsage);

    // Drawing the report needs a GUI application, but never a display.
    std::unique_ptr<QCoreApplication> app;
    if (name == "report" || name == "spectrum") {
        // Has to be set before the QApplication is constructed, which reads it. A platform chosen
        // by the user stands.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Installed first so that notes printed while the QApplication starts are caught too.
        qInstallMessageHandler(quietQtNotes);
        app.reset(new QApplication(argc, argv));
    } else {
        app.reset(new QCoreApplication(argc, argv));
    }
    QCoreApplication::setApplicationName(QStringLiteral("palvitra-cli"));
    // Names of any bytes reach the subcommands as given.
    filenames::keepEveryByte();
    // A save stopped by Ctrl-C, kill or a closed terminal leaves nothing.
    savefile::removePartsOnSignals();

    QStringList args = QCoreApplication::arguments();
    // Drops the program and the subcommand: "palvitra-cli csv run.txt" leaves "run.txt".
    args = args.mid(2);
    return sub->run(args);
}
