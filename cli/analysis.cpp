// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis.h"

#include "tuning/figurestext.h"

#include "capturestream.h"
#include "subcommand.h"

#include <QCommandLineParser>
#include <QDate>
#include <QFile>
#include <QRegularExpression>

namespace cli {

namespace {

// "HH:MM" or "HH:MM:SS" as milliseconds of the day.
bool parseClock(const QString &text, int *ms)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    // The seconds are optional, so two or three parts pass; with two, v[2] keeps its 0 and 06:30
    // gives ((6 * 60 + 30) * 60 + 0) * 1000 = 23,400,000.
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int v[3] = {0, 0, 0};
    // The highest value of each part in order. The hour stops at 23, so 24:00 is refused and
    // midnight has to be written 00:00.
    const int hi[3] = {23, 59, 59};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        // Each part must be two characters long, so 6:30 is refused. *ms is written after the loop
        // and keeps its old value on failure.
        if (!ok || parts[i].size() != 2 || v[i] < 0 || v[i] > hi[i])
            return false;
    }
    *ms = ((v[0] * 60 + v[1]) * 60 + v[2]) * 1000;
    return true;
}

// The two ends are not compared: 22:00-06:00 is accepted with from = 79,200,000 greater than to =
// 21,600,000, which is how a range across midnight is carried. When the second end is bad, r->from
// has already been written, so the caller must drop *r on false.
bool parseClockRange(const QString &text, tuning::ClockRange *r)
{
    const QStringList ends = text.split(QLatin1Char('-'));
    return ends.size() == 2 && parseClock(ends[0], &r->from) && parseClock(ends[1], &r->to);
}

// "K@REST": the key and what follows the @.
bool splitKey(const QString &text, int keys, int *key, QString *rest)
{
    const int at = text.indexOf(QLatin1Char('@'));
    // An @ in first place leaves no key before it and a missing one gives -1, so both fail here,
    // before any number is read.
    bool ok = at > 0;
    if (ok)
        *key = text.left(at).toInt(&ok);
    *rest = text.mid(at + 1);
    // ok is tested first because *key has not been set when no usable @ was found. Without an @,
    // *rest is the whole text, which means nothing once this returns false.
    return ok && *key >= 0 && *key < keys;
}

} // namespace

// Declares the options that readRangeOptions() and readTouchesOption() look up by the same names;
// a name changed here must be changed there too.
void addRangeOptions(QCommandLineParser *parser)
{
    parser->addOption({QStringLiteral("quiet"),
                       QStringLiteral("Frames A to B (from 1) are quiet: nobody touches any key. Repeat for more "
                                      "ranges. When given, only these frames are quiet, and a touch the values show in them counts as none: "
                                      "a press there is a false one."),
                       QStringLiteral("A-B")});
    parser->addOption({QStringLiteral("touch"),
                       QStringLiteral("Key K (from 0) is touched in frames A to B. Repeat for more ranges and keys. "
                                      "When given for a key, only these frames are its touched frames, and they are "
                                      "never quiet."),
                       QStringLiteral("K@A-B")});
    parser->addOption({QStringLiteral("quiet-time"),
                       QStringLiteral("As --quiet, by the time stamps of a capture that has them: the frames stamped "
                                      "from one time of day to the other (22:00-06:00 runs across midnight)."),
                       QStringLiteral("HH:MM[:SS]-HH:MM[:SS]")});
    parser->addOption({QStringLiteral("touch-time"),
                       QStringLiteral("As --touch, by the time stamps: key K is touched in the frames stamped "
                                      "from one time of day to the other."),
                       QStringLiteral("K@HH:MM:SS-HH:MM:SS")});
    parser->addOption({QStringLiteral("touches"),
                       QStringLiteral("A list of the touches the engineer knows: a CSV with the header key,start,end "
                                      "and one touch a line, the key from 0 and the times in seconds from the first "
                                      "frame or as hh:mm:ss.zzz clock times of a stamped capture; K,none says key K "
                                      "was not touched. The drop within half a second of each named touch is the "
                                      "touch; keys without a line keep the touches found."),
                       QStringLiteral("FILE")});
    parser->addOption({QStringLiteral("rate"),
                       QStringLiteral("Frames a second of a capture without time stamps, so that touches are "
                                      "told from noise by how long they last. Without it 50 is assumed, and the "
                                      "output says so."),
                       QStringLiteral("FPS")});
}

// Kept apart from the range options because readAnalysisOptions() looks at --hold only when its
// caller passes hold as true.
void addHoldOption(QCommandLineParser *parser)
{
    parser->addOption({QStringLiteral("hold"),
                       QStringLiteral("How long the margins must last from the capture's end at each key's measured "
                                      "drift of the rest level, e.g. 30m or 8h (also 90s, 1h30m)."),
                       QStringLiteral("DURATION")});
}

// The result is in minutes: 1h30m gives 1 * 60 + 30 = 90, and 90s gives 90 / 60 = 1.5.
bool parseDuration(const QString &text, double *minutes)
{
    // Every unit is optional but their order is fixed, so 30m1h does not match. A number without a
    // unit does not match either.
    static const QRegularExpression form(QStringLiteral("^(?:(\\d+(?:\\.\\d+)?)h)?(?:(\\d+(?:\\.\\d+)?)m)?(?:(\\d+(?:\\.\\d+)?)s)?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch() || text.trimmed().isEmpty())
        return false;
    *minutes = m.captured(1).toDouble() * 60 + m.captured(2).toDouble() + m.captured(3).toDouble() / 60;
    // Zero durations such as 0m match the pattern and are refused here, after *minutes has been
    // written.
    return *minutes > 0;
}

QString rangeOptionsNote()
{
    return QStringLiteral(
        "Known touches: each key's touches are found from the values of its decision channels alone, "
        "whatever --dif says, by their shape: a drop below the key's running rest level (followed through drift "
        "and slow hum) that lies at least 5 times the key's noise sd below it, lands and lifts within a second "
        "and is held at least 0.15 s; a light touch that wavers is one touch, a short burst of noise none. A drop "
        "neither clearly a touch nor clearly quiet is named per key with its frames. The 0.05 s either side of "
        "a touch (the finger landing or lifting) count as neither. Quiet frames are those away from every "
        "touch of every key. Times come from the time stamps, or from --rate. --quiet, --touch, --quiet-time and "
        "--touch-time override what is found.");
}

// options->config must be filled in before this runs, since its number of keys bounds the K of
// --touch and --touch-time. Reading stops at the first bad value, and the ranges before it stay
// appended, so after a failure the options are not fit for use.
Result<QString> readRangeOptions(const QCommandLineParser &parser, AnalysisOptions *options)
{
    tuning::TruthOptions &truth = options->truth;
    const int keys = options->config.keys;
    for (const QString &v : parser.values(QStringLiteral("quiet"))) {
        FrameRange r;
        if (!parseFrameRange(v, &r.first, &r.last))
            return Result<QString>::failure(
                QStringLiteral("--quiet: expected frames A-B with 1 <= A <= B, not '%1'").arg(v));
        truth.quiet.append(r);
    }
    for (const QString &v : parser.values(QStringLiteral("touch"))) {
        KeyRange r;
        QString rest;
        if (!splitKey(v, keys, &r.key, &rest) || !parseFrameRange(rest, &r.frames.first, &r.frames.last))
            return Result<QString>::failure(
                QStringLiteral("--touch: expected K@A-B with a key 0 to %1 and frames 1 <= A <= B, not '%2'")
                    .arg(keys - 1)
                    .arg(v));
        truth.touch.append(r);
    }
    for (const QString &v : parser.values(QStringLiteral("quiet-time"))) {
        tuning::ClockRange r;
        if (!parseClockRange(v, &r))
            return Result<QString>::failure(
                QStringLiteral("--quiet-time: expected HH:MM[:SS]-HH:MM[:SS], not '%1'").arg(v));
        truth.quietClock.append(r);
    }
    for (const QString &v : parser.values(QStringLiteral("touch-time"))) {
        tuning::KeyClockRange r;
        QString rest;
        if (!splitKey(v, keys, &r.key, &rest) || !parseClockRange(rest, &r.clock))
            return Result<QString>::failure(
                QStringLiteral("--touch-time: expected K@HH:MM:SS-HH:MM:SS with a key 0 to %1, not '%2'")
                    .arg(keys - 1)
                    .arg(v));
        truth.touchClock.append(r);
    }
    if (parser.isSet(QStringLiteral("rate"))) {
        bool ok = false;
        truth.rate = parser.value(QStringLiteral("rate")).toDouble(&ok);
        truth.rateFrom = tuning::TruthOptions::Given;
        // Written as a negated range so that a NaN, for which every comparison is false, is
        // refused along with zero, negative and too large rates.
        if (!ok || !(truth.rate > 0 && truth.rate <= 100000))
            return Result<QString>::failure(QStringLiteral("--rate: expected frames a second above 0, not '%1'")
                                                .arg(parser.value(QStringLiteral("rate"))));
    }
    return Result<QString>::success();
}

// Runs the analyser through its fixed order: start, each frame in turn, finish. A refusal from
// start or finish is recorded on the stream with failFile(), so the caller finds the reason of a
// false result in stream->error().
bool analyseCapture(CaptureStream *stream, const AnalysisOptions &options, Analysis *a,
                    const std::function<void(const CaptureFrame &, uint8_t)> &onFrame)
{
    a->name = stream->name();
    tuning::Analyser analyser;
    if (const auto started = analyser.start(options, a); !started)
        return stream->failFile(started.reason());
    const bool ok = readFrames(stream, options.config, [&](const CaptureFrame &frame, const uint16_t *values) {
        // Without a reader of each frame's TouchResult the frames are
        // replayed once read, beside the rest of the analysis.
        if (!onFrame)
            return analyser.store(values, frame.timeMs);
        // add() decides the frame at once, and its result goes to the reader together with the
        // frame it belongs to. store() above gives no result for each frame, so it serves only
        // when nobody asks for one.
        onFrame(frame, analyser.add(values, frame.timeMs));
    });
    // A capture that could not be read to its end is not finished, so *a must not be used after a
    // false.
    if (!ok)
        return false;
    if (const auto finished = analyser.finish(); !finished)
        return stream->failFile(finished.reason());
    return true;
}

// Returns -1 to go on, or the exit code after the error has been printed. The capture index picks
// the --touches given at that position, so several captures can each have their own list; a
// capture without one is no error.
int readTouchesOption(const QCommandLineParser &parser, AnalysisOptions *options, int capture)
{
    const QStringList lists = parser.values(QStringLiteral("touches"));
    if (capture >= lists.size())
        return -1;
    const QString path = lists.at(capture);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: cannot be read: %2").arg(path, f.errorString()));
    // The list is checked against the number of keys, so the configuration has to be read first.
    const Result<QString> r = tuning::parseTouchList(f.readAll(), options->config.keys, &options->truth.listed);
    if (!r)
        return fail(QStringLiteral("%1: %2").arg(path, r.reason()));
    return -1;
}

// Like its helpers, returns -1 when all went well and an exit code otherwise. The configuration
// comes first because the ranges and the touch list are checked against its number of keys.
int readAnalysisOptions(const QCommandLineParser &parser, const QString &subcommand, const TuneConfig &base, bool hold,
                        AnalysisOptions *options)
{
    if (const int bad = readConfiguration(parser, subcommand, base, &options->config); bad >= 0)
        return bad;
    if (const auto read = readRangeOptions(parser, options); !read)
        return fail(subcommand + QStringLiteral(": ") + read.reason(), ExitUsage);
    if (hold && parser.isSet(QStringLiteral("hold"))
        && !parseDuration(parser.value(QStringLiteral("hold")), &options->holdMinutes))
        return fail(QStringLiteral("%1: --hold: expected a duration such as 30m, 8h or 1h30m, not '%2'")
                        .arg(subcommand, parser.value(QStringLiteral("hold"))),
                    ExitUsage);
    return readTouchesOption(parser, options);
}

int analyseFile(const QString &path, bool checkSum, const AnalysisOptions &options, Analysis *a,
                const std::function<void(const CaptureFrame &, uint8_t)> &onFrame, const QString &touches)
{
    QFile file;
    QString name;
    if (const auto opened = openInput(path, &file, &name); !opened)
        return fail(opened.reason());
    // The stream reads through a pointer to file, which is declared before it and so outlives it.
    CaptureStream stream(&file, name, true);
    stream.setCheckSum(checkSum);
    if (!analyseCapture(&stream, options, a, onFrame))
        return fail(stream.error());
    // Whether the capture has stamps is known only once it has been read, so this check follows
    // the analysis. An empty capture also has no times; the test of a->frames keeps it from being
    // reported as one without stamps.
    if (a->times.empty() && a->frames && (!options.truth.quietClock.isEmpty() || !options.truth.touchClock.isEmpty()))
        return fail(QStringLiteral("%1: --quiet-time and --touch-time need time stamps, and the capture has none")
                        .arg(name));
    // A touch list may give its times in seconds, which need no stamps; only clock times do. The
    // touches argument serves just to name the list in this message.
    if (a->times.empty() && a->frames && options.truth.listed.hasClock())
        return fail(QStringLiteral("%1: names clock times, and %2 has no time stamps").arg(touches, name));
    return -1;
}

int analyseArguments(const QCommandLineParser &parser, const QString &subcommand, bool suggest, Analysis *a,
                     const std::function<void(const CaptureFrame &, uint8_t)> &onFrame, bool hold)
{
    AnalysisOptions options;
    if (const int bad = readAnalysisOptions(parser, subcommand, TuneConfig::moduleDefaults(), hold, &options); bad >= 0)
        return bad;
    options.suggest = suggest;
    return analyseFile(parser.positionalArguments().value(0), checkSumWanted(parser), options, a, onFrame,
                       parser.value(QStringLiteral("touches")));
}

int parseAndAnalyse(QCommandLineParser *parser, const QString &subcommand, const QStringList &args, bool suggest,
                    Analysis *analysis, bool hold)
{
    // Zero is an exit code too, so anything from 0 up ends the subcommand here and only a negative
    // value goes on to the analysis.
    const int parsed = parseCaptureArguments(parser, subcommand, args);
    if (parsed >= 0)
        return parsed;
    // The empty function means no reader of single frames, so analyseCapture() stores the frames
    // and leaves their replay to the analyser.
    return analyseArguments(*parser, subcommand, suggest, analysis, {}, hold);
}

void noteAssumedRate(const QString &subcommand, const Analysis &analysis)
{
    // Call it after the analysis, whose truth tells where the times came from. It stays silent
    // when they came from stamps or when --rate was given.
    if (!analysis.truth.fromStamps && analysis.truth.rateFrom == TruthOptions::Assumed)
        printError(subcommand + QStringLiteral(": ") + rateText(analysis.truth));
}

} // namespace cli
