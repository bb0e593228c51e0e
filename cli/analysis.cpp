#include "analysis.h"

#include "capturestream.h"

#include <QCommandLineParser>

namespace cli {

void addRangeOptions(QCommandLineParser *parser)
{
    parser->addOption({QStringLiteral("quiet"),
                       QStringLiteral("Frames A to B (from 1) are quiet: nobody touches any key. Repeat for more "
                                      "ranges. When given, only these frames are quiet."),
                       QStringLiteral("A-B")});
    parser->addOption({QStringLiteral("touch"),
                       QStringLiteral("Key K (from 0) is touched in frames A to B. Repeat for more ranges and keys. "
                                      "When given for a key, only these frames are its touched frames, and they are "
                                      "never quiet."),
                       QStringLiteral("K@A-B")});
}

bool readRangeOptions(const QCommandLineParser &parser, AnalysisOptions *options, QString *error)
{
    for (const QString &v : parser.values(QStringLiteral("quiet"))) {
        FrameRange r;
        if (!parseFrameRange(v, &r.first, &r.last)) {
            *error = QStringLiteral("--quiet: expected frames A-B with 1 <= A <= B, not '%1'").arg(v);
            return false;
        }
        options->quiet.append(r);
    }
    for (const QString &v : parser.values(QStringLiteral("touch"))) {
        const int at = v.indexOf(QLatin1Char('@'));
        KeyRange r;
        bool ok = at > 0;
        if (ok)
            r.key = v.left(at).toInt(&ok);
        ok = ok && r.key >= 0 && r.key < options->config.keys
            && parseFrameRange(v.mid(at + 1), &r.frames.first, &r.frames.last);
        if (!ok) {
            *error = QStringLiteral("--touch: expected K@A-B with a key 0 to %1 and frames 1 <= A <= B, not '%2'")
                         .arg(options->config.keys - 1)
                         .arg(v);
            return false;
        }
        options->touch.append(r);
    }
    return true;
}

bool analyseCapture(CaptureStream *stream, const AnalysisOptions &options, Analysis *a)
{
    a->name = stream->name();
    tuning::Analyser analyser;
    QString error;
    if (!analyser.start(options, a, &error))
        return stream->failFile(error);
    if (!readFrames(stream, options.config, [&](const CaptureFrame &, const uint16_t *values) { analyser.add(values); }))
        return false;
    return analyser.finish(&error) || stream->failFile(error);
}

} // namespace cli
