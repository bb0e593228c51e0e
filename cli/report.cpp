// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis.h"
#include "capturestream.h"
#include "commands.h"
#include "subcommand.h"
#include "core/inputfile.h"
#include "report/reportpage.h"
#include "tuning/boardstext.h"
#include "tuning/limits.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace cli {

namespace {

// The two shared groups of options are added first, then those of the report alone;
// readReportOptions looks the latter up by the same names, so a renamed option has to change in
// both places.
void addReportOptions(QCommandLineParser *parser)
{
    parser->setApplicationDescription(
        QStringLiteral("Draws a capture for tuning as a PNG picture (and a PDF when asked): per key its channels "
                       "over the frames, drawn relative to their reference levels so that all frequencies share "
                       "one axis; the reference level and the trigger level (reference minus the touch "
                       "difference) as lines, the suggested trigger level too where it differs, and beside them the "
                       "worst cases they must keep apart (the lowest quiet value and the highest value held inside "
                       "a touch, on the channels the decision reads); the frames where the replay reports the key "
                       "shaded; the key's verdict (pass, or what failed against the known touches); and below, the tables of the stats subcommand, which "
                       "explains the figures and the options --quiet and --touch. Needs no display.\n\n")
        + tuneOptionsNote());
    addTuneOptions(parser);
    addRangeOptions(parser);
    parser->addOption({{QStringLiteral("o"), QStringLiteral("output")},
                       QStringLiteral("The PNG picture to write (default: the capture's name with .png in place of "
                                      "its suffix, .report.png when that is the capture itself; needed when "
                                      "reading standard input; - writes it to standard output, which must then not "
                                      "be a terminal). No output may be the capture."),
                       QStringLiteral("FILE")});
    parser->addOption({QStringLiteral("pdf"), QStringLiteral("Also write the report as a PDF to FILE (- for standard output, as for --output)."),
                       QStringLiteral("FILE")});
    parser->addOption({QStringLiteral("width"), QStringLiteral("Width of the picture in pixels, 800 to 6000 (default 1600)."),
                       QStringLiteral("PIXELS")});
    parser->addOption({QStringLiteral("limits"),
                       QStringLiteral("Below the tables, the capture's verdict against this limits file (palvitra-cli "
                                      "limits), as verify checks it; the capture is replayed at the file's "
                                      "configuration unless --config or the options say otherwise."),
                       QStringLiteral("FILE")});
}

// Filled by readReportOptions and then only read by report(). The fields hold sound values only
// when that function returned -1.
struct ReportOptions {
    AnalysisOptions analysis;
    // Stands when --width is not given; a given width is held to 800 to 6000.
    int width = 1600;
    // As given on the command line: empty or "-" means standard input.
    QString input;
    // No longer empty once the options are read: either the name given, "-" for standard output,
    // or a name made from the capture's.
    QString output;
    QString pdf; // empty: no PDF
    // Tells whether limits was read from a file; while false, limits is not to be used.
    bool limited = false;
    tuning::Limits limits;
};

// The options beyond the parser's own checks; -1 when they are sound, else
// the exit status after the message.
int readReportOptions(const QCommandLineParser &parser, ReportOptions *options)
{
    // The configuration the other options are laid over. A limits file replaces the module's
    // defaults here, so it has to be read before readAnalysisOptions gets base.
    TuneConfig base = TuneConfig::moduleDefaults();
    if (parser.isSet(QStringLiteral("limits"))) {
        const QString file = parser.value(QStringLiteral("limits"));
        QByteArray bytes;
        // A limits file that cannot be read or parsed fails with the code for bad input, while a
        // bad option value below counts as a bad command line.
        if (const auto read = readSmallFile(file, &bytes); !read)
            return fail(QStringLiteral("report: --limits ") + read.reason());
        if (const auto read = tuning::readLimits(bytes, file, &options->limits); !read)
            return fail(QStringLiteral("report: --limits ") + read.reason());
        options->limited = true;
        base = options->limits.config;
    }
    if (const int bad = readAnalysisOptions(parser, QStringLiteral("report"), base, false, &options->analysis);
        bad >= 0)
        return bad;
    if (parser.isSet(QStringLiteral("width"))) {
        bool ok = false;
        // toInt sets ok to false unless the whole text is a number, so "1600px" is refused rather
        // than cut to 1600.
        options->width = parser.value(QStringLiteral("width")).toInt(&ok);
        if (!ok || options->width < 800 || options->width > 6000)
            return fail(QStringLiteral("report: --width: expected 800 to 6000 pixels, not '%1'")
                            .arg(parser.value(QStringLiteral("width"))),
                        ExitUsage);
    }
    options->input = parser.positionalArguments().value(0);
    options->output = parser.value(QStringLiteral("output"));
    // Standard input has no name to make the picture's name from, so the output must then be
    // given.
    if (options->output.isEmpty()) {
        if (options->input.isEmpty() || options->input == QLatin1String("-"))
            return fail(QStringLiteral("report: reading standard input needs --output FILE"), ExitUsage);
        const QFileInfo info(options->input);
        // completeBaseName() cuts only the last suffix, and path() is "." for a bare name:
        // "run.2.txt" gives "./run.2.png". For a capture "run.png" this gives "./run.png", the
        // capture itself, and the name becomes "./run.report.png".
        options->output = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".png");
        // A capture called *.png keeps its name; its picture takes another.
        if (inputfile::sameFile(options->output, options->input))
            options->output = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".report.png");
    }
    options->pdf = parser.value(QStringLiteral("pdf"));
    // Both outputs pass the same checks, the default name included. Without --pdf the second name
    // is empty, which is not "-" and so skips the terminal check.
    for (const QString &output : {options->output, options->pdf}) {
        // A picture on a terminal is a screenful of noise, never what was meant.
        if (output == QLatin1String("-") && ::isatty(STDOUT_FILENO))
            return fail(QStringLiteral("report: standard output is a terminal, not a place for a picture; redirect it "
                                       "(> run.png) or give a file name"),
                        ExitUsage);
        if (const auto apart = inputfile::checkNotInput(output, {options->input}); !apart)
            return fail(QStringLiteral("report: ") + apart.reason(), ExitUsage);
    }
    // The loop held each output against the capture; this holds them against each other, or the
    // PDF could overwrite the picture.
    if (const auto apart = inputfile::checkApart({options->output, options->pdf}); !apart)
        return fail(QStringLiteral("report: ") + apart.reason(), ExitUsage);
    return -1;
}

// A picture saved whole, or "-" written to standard output.
Result<QString> savePicture(const QString &path, const QByteArray &bytes)
{
    // Handed to writeReport as the function that stores each finished output, so the drawing code
    // need not know that "-" is standard output. Both ways report failure as a Result with a
    // reason.
    if (path != QLatin1String("-"))
        return savefile::save(path, bytes);
    if (!writeOutput(bytes))
        return Result<QString>::failure(QStringLiteral("standard output: write failed"));
    return Result<QString>::success();
}

} // namespace

// Settles all options before the capture is opened, so a bad command line fails without waiting
// for standard input. The capture is then analysed as a whole, judged by the limits if there are
// any, and drawn last, so an error in reading it leaves no picture behind.
int report(const QStringList &args)
{
    QCommandLineParser parser;
    addReportOptions(&parser);
    const int parsed = parseCaptureArguments(&parser, QStringLiteral("report"), args);
    if (parsed >= 0)
        return parsed;
    ReportOptions options;
    const int bad = readReportOptions(parser, &options);
    if (bad >= 0)
        return bad;

    CaptureInput input;
    if (const auto opened = input.open(parser); !opened)
        return fail(opened.reason());
    Analysis a;
    // False means that the stream failed, and the reason is kept there.
    if (!analyseCapture(&input.stream(), options.analysis, &a))
        return fail(input.stream().error());
    // Can be checked only now, as the time stamps are known once the capture is read. A capture
    // without frames is let through, since it has no stamps for another reason.
    if (a.times.empty() && a.frames && options.analysis.truth.listed.hasClock())
        return fail(QStringLiteral("%1: names clock times, and %2 has no time stamps")
                        .arg(parser.value(QStringLiteral("touches")), input.name()));

    // Stays empty without --limits, and is handed to writeReport either way.
    QStringList verdict;
    if (options.limited) {
        verdict = tuning::verdictReport(tuning::checkLimits(a, options.limits), parser.value(QStringLiteral("limits")));
    }
    if (const auto written = report::writeReport(input.name(), a, options.width, options.output, options.pdf,
                                                      savePicture, verdict);
        !written)
        return fail(written.reason());
    return ExitOk;
}

} // namespace cli
