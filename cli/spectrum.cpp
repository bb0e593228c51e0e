// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis.h"
#include "commands.h"
#include "subcommand.h"
#include "core/inputfile.h"
#include "core/savefile.h"
#include "report/spectrumplot.h"
#include "tuning/spectrumtext.h"

#include <QCommandLineParser>

namespace cli {

namespace {

// The defaults and ranges named in these texts are applied in spectrum(), so a changed limit has
// to change in both places.
void addSpectrumOptions(QCommandLineParser *parser)
{
    parser->setApplicationDescription(
        QStringLiteral(
            "The noise spectrum of each key: the amplitude, in counts, of each frequency in the values of its "
            "decision channels over its quiet frames (away from its own touches and their landing and lift, each stretch "
            "of them unbroken by a jump in the time stamps), each segment's own trend taken off. Frequencies run "
            "from 0 to half the frame rate, which comes from the time stamps, --rate or is assumed, as in stats. "
            "Mains hum (50 or 60 Hz and their harmonics) at a lower frame rate lands aliased: stats names the "
            "peaks and the mains they are.\n\n"
            "Without -o, CSV on standard output: hz,key,channel,counts, every bin of every decision channel, "
            "key after key. -o FILE.csv writes the same to FILE; -o FILE.png draws each key's spectrum, on a "
            "logarithmic axis, its peaks labelled.\n\n")
        + rangeOptionsNote() + QStringLiteral("\n\n") + tuneOptionsNote());
    addTuneOptions(parser);
    addRangeOptions(parser);
    parser->addOption({QStringLiteral("key"), QStringLiteral("Only key K (from 0)."), QStringLiteral("K")});
    parser->addOption({{QStringLiteral("o"), QStringLiteral("output")},
                       QStringLiteral("Write to FILE: a PNG picture when it ends in .png, else CSV. No output may "
                                      "be the capture."),
                       QStringLiteral("FILE")});
    parser->addOption({QStringLiteral("width"),
                       QStringLiteral("Width of the picture in pixels, 600 to 6000 (default 1200)."),
                       QStringLiteral("PIXELS")});
}

} // namespace

// The width and the output's name are checked before the capture is analysed, the key only after
// it. The name of the output then decides between a picture and CSV, and both are made from the
// same spectra.
int spectrum(const QStringList &args)
{
    QCommandLineParser parser;
    addSpectrumOptions(&parser);
    const int parsed = parseCaptureArguments(&parser, QStringLiteral("spectrum"), args);
    if (parsed >= 0)
        return parsed;
    // A key of -1 stands for no choice and is handed on as it is when --key is not given.
    int key = -1, width = 1200;
    if (parser.isSet(QStringLiteral("width"))) {
        bool ok = false;
        width = parser.value(QStringLiteral("width")).toInt(&ok);
        // The ok flag is needed besides the range, as it tells the message's case of a text that
        // is no number from a number out of range; either one is refused.
        if (!ok || width < 600 || width > 6000)
            return fail(QStringLiteral("spectrum: --width: expected 600 to 6000 pixels, not '%1'")
                            .arg(parser.value(QStringLiteral("width"))),
                        ExitUsage);
    }
    const QString output = parser.value(QStringLiteral("output"));
    // value(0) gives an empty string when no file was named, where at(0) would need an entry to be
    // there.
    const QString input = parser.positionalArguments().value(0);
    // Standard output, whether by "-" or by default, has no name that could be the capture's.
    if (!output.isEmpty() && output != QLatin1String("-")) {
        if (const auto apart = inputfile::checkNotInput(output, {input}); !apart)
            return fail(QStringLiteral("spectrum: ") + apart.reason(), ExitUsage);
    }
    Analysis a;
    // Opens and reads the input itself, so no CaptureInput is needed here; a result from 0 up is
    // the exit status of a run that ended early.
    const int analysed = analyseArguments(parser, QStringLiteral("spectrum"), false, &a);
    if (analysed >= 0)
        return analysed;
    // The number of keys comes with the configuration, which is filled in by the analysis, so this
    // check cannot move up to the one for --width. With 4 keys, 3 is the last one accepted, and
    // for 4 the message names the range 0 to 3.
    if (parser.isSet(QStringLiteral("key"))) {
        bool ok = false;
        key = parser.value(QStringLiteral("key")).toInt(&ok);
        if (!ok || key < 0 || key >= a.config.keys)
            return fail(QStringLiteral("spectrum: --key: expected a key 0 to %1, not '%2'")
                            .arg(a.config.keys - 1)
                            .arg(parser.value(QStringLiteral("key"))),
                        ExitUsage);
    }
    // The case of the suffix does not matter, so "RUN.PNG" is a picture too. An empty name and "-"
    // do not end in .png and fall through to the CSV.
    if (output.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        if (const auto written =
                report::writeSpectrumPicture(a.name, a.spectra, tuning::rateText(a.truth), key, width, output);
            !written)
            return fail(written.reason());
        return ExitOk;
    }
    // Made whole in memory first, so standard output and a file get the same bytes. The width has
    // no effect on this path.
    const QByteArray csv = tuning::spectrumCsv(a.spectra, key);
    if (output.isEmpty() || output == QLatin1String("-")) {
        if (!writeOutput(csv))
            return fail(QStringLiteral("standard output: write failed"));
        return ExitOk;
    }
    // The save takes the finished text in one call, and its reason for a failure is passed on as
    // it is.
    if (const auto saved = savefile::save(output, csv); !saved)
        return fail(saved.reason());
    return ExitOk;
}

} // namespace cli
