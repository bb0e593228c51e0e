// SPDX-License-Identifier: GPL-3.0-or-later
#include "tune.h"

#include "capturestream.h"
#include "subcommand.h"
#include "tuning/moduleheader.h"

#include <QCommandLineParser>
#include <QFile>
#include <QRegularExpression>

namespace cli {

namespace {

// Builds a TuneConfig from the command line and runs captures through the replayer with it. The
// configuration comes in layers: readConfiguration takes a base, puts the --config header over it,
// then hands the result to readTuneOptions, which puts the explicit options on top. Both work on a
// local copy, so the caller's config changes only when everything was read. On the capture side,
// replayStream uses readFrames, which checks each frame's value count before passing it on. Option
// readers report through a Result, while the stream functions leave their error on the stream.
bool toInt(const QString &text, int lo, int hi, int *out)
{
    // Base 10 is fixed, so "0x10" is refused, while " 12 " passes because the text is trimmed.
    // Empty text or a number too big for int leaves ok false, and *out is then not touched.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

} // namespace

void addTuneOptions(QCommandLineParser *parser)
{
    // The defaults only fill in the help texts. No option is given a default value of its own, so
    // an option left out keeps what the base or the header set.
    const TuneConfig d = TuneConfig::moduleDefaults();
    parser->addOption({QStringLiteral("config"),
                       QStringLiteral("The module's configuration header (as the window's 保存配置 writes it and "
                                      "读取配置 reads it): mode, keys, reference levels, differences, debounce and "
                                      "scan frequency from its #define lines; the options below override it."),
                       QStringLiteral("HEADER")});
    parser->addOption({QStringLiteral("mode"),
                       QStringLiteral("reliability: frames of four values a key (1, 3, 7, 11 MHz), decided by the "
                                      "reliability handler; sensitivity: one value a key, decided by the "
                                      "sensitivity handler (default %1).")
                           .arg(d.reliability ? QStringLiteral("reliability") : QStringLiteral("sensitivity")),
                       QStringLiteral("MODE")});
    parser->addOption({QStringLiteral("keys"),
                       QStringLiteral("Number of keys, 1 to 8 (default %1). Every frame must carry 4 x N values "
                                      "(reliability) or N values (sensitivity).")
                           .arg(d.keys),
                       QStringLiteral("N")});
    parser->addOption({QStringLiteral("ths"),
                       QStringLiteral("Reference levels of the 1, 3, 7 and 11 MHz values, 0 to 65535 "
                                      "(default %1,%2,%3,%4).")
                           .arg(d.references[0])
                           .arg(d.references[1])
                           .arg(d.references[2])
                           .arg(d.references[3]),
                       QStringLiteral("1M,3M,7M,11M")});
    parser->addOption({QStringLiteral("dif"),
                       QStringLiteral("Touch difference, 0 to 255: one for every key, or one per key in key "
                                      "order (default %1 each). A key counts as touched when its value drops to "
                                      "the reference minus this.")
                           .arg(d.differences[0]),
                       QStringLiteral("D[,D1,...]")});
    parser->addOption({QStringLiteral("tkfs"),
                       QStringLiteral("Scan frequency of sensitivity mode: 0 1 MHz, 1 3 MHz, 2 7 MHz, 3 11 MHz "
                                      "(default %1); its reference level is the one compared.")
                           .arg(d.frequency),
                       QStringLiteral("F")});
    parser->addOption({QStringLiteral("debounce"),
                       QStringLiteral("Frames in a row a key must be triggered before it is reported, 0 to 255 "
                                      "(default %1).")
                           .arg(d.debounce),
                       QStringLiteral("N")});
}

QString tuneOptionsNote()
{
    return QStringLiteral(
        "The capture is replayed through the touch module itself (its host build on the simulated board): "
        "each frame is turned back into the scan frame that produced it, handed over by DMA, and decided by "
        "one call of TSC_Get_Result, starting from the module's power-on state.");
}

namespace {

// Reads option name's value with read(value) when the option is given.
template <typename Read>
Result<QString> whenGiven(const QCommandLineParser &parser, const QString &name, Read read)
{
    // An option that was not given counts as success without calling read, so its field keeps the
    // value it had. When an option is repeated, value() gives the last one.
    return parser.isSet(name) ? read(parser.value(name)) : Result<QString>::success();
}

// An option whose value is one whole number from lo to hi.
Result<QString> readWhole(const QCommandLineParser &parser, const QString &name, int lo, int hi, int *out)
{
    return whenGiven(parser, name, [&](const QString &v) {
        if (toInt(v, lo, hi, out))
            return Result<QString>::success();
        // The user's text goes in last: a "%1" typed by the user would otherwise be taken as a
        // place for a later argument.
        return Result<QString>::failure(
            QStringLiteral("--%1: expected %2 to %3, not '%4'").arg(name).arg(lo).arg(hi).arg(v));
    });
}

Result<QString> readMode(const QString &v, TuneConfig *c)
{
    // The match is exact, so "Reliability" or a shortened form is refused.
    if (v == QLatin1String("reliability"))
        c->reliability = true;
    else if (v == QLatin1String("sensitivity"))
        c->reliability = false;
    else
        return Result<QString>::failure(QStringLiteral("--mode: '%1' is neither reliability nor sensitivity").arg(v));
    return Result<QString>::success();
}

Result<QString> readReferences(const QString &v, TuneConfig *c)
{
    // Empty parts are kept by split, so "100,200,300," has four parts and passes the count, but
    // toInt then refuses the empty last one.
    const QStringList parts = v.split(QLatin1Char(','));
    bool ok = parts.size() == 4;
    // Stops at the first bad level. Levels before it are already stored in c, which does no harm
    // because readTuneOptions drops its working copy on failure.
    for (int f = 0; ok && f < 4; ++f)
        ok = toInt(parts[f], 0, 65535, &c->references[f]);
    if (!ok)
        return Result<QString>::failure(
            QStringLiteral("--ths: expected four levels 0 to 65535 (1M,3M,7M,11M), not '%1'").arg(v));
    return Result<QString>::success();
}

// One difference for every key, or one per key of c->keys.
Result<QString> readDifferences(const QString &v, TuneConfig *c)
{
    const QStringList parts = v.split(QLatin1Char(','));
    // The count is checked against c->keys, so --keys must have been read by now. With three keys,
    // "10" and "10,20,30" pass and "10,20" is refused.
    if (parts.size() != 1 && parts.size() != c->keys)
        return Result<QString>::failure(
            QStringLiteral("--dif: expected one difference or %1 (one per key), not '%2'").arg(c->keys).arg(v));
    for (int k = 0; k < parts.size(); ++k) {
        int d = 0;
        if (!toInt(parts[k], 0, 255, &d))
            return Result<QString>::failure(
                QStringLiteral("--dif: expected differences 0 to 255 (the module keeps 8 bits), not '%1'").arg(v));
        // A single value fills all eight entries, whatever the key count. A list sets only its
        // own: "10,20,30" writes entries 0 to 2, and the rest keep the values of the base.
        if (parts.size() == 1)
            for (int j = 0; j < 8; ++j)
                c->differences[j] = d;
        else
            c->differences[k] = d;
    }
    return Result<QString>::success();
}

} // namespace

Result<QString> readTuneOptions(const QCommandLineParser &parser, TuneConfig *config)
{
    return readTuneOptions(parser, TuneConfig::moduleDefaults(), config);
}

Result<QString> readSmallFile(const QString &path, QByteArray *bytes)
{
    QFile file;
    QString name;
    if (auto opened = openInput(path, &file, &name); !opened)
        return opened;
    *bytes = file.readAll();
    // readAll returns no error of its own: a failed read looks like a short or empty file, so the
    // file's error state has to be asked. *bytes has been overwritten by then, even on failure.
    if (file.error() != QFileDevice::NoError)
        return Result<QString>::failure(name + QStringLiteral(": ") + file.errorString());
    return Result<QString>::success();
}

Result<QString> readConfigHeader(const QString &path, TuneConfig *config)
{
    QByteArray bytes;
    if (const auto read = readSmallFile(path, &bytes); !read)
        return read;
    const Result<QString> read = tuning::readModuleHeader(QString::fromUtf8(bytes), config);
    if (read)
        return read;
    // The reader names the line in the window's words; here as FILE:LINE.
    static const QRegularExpression lineFirst(QStringLiteral("^第(\\d+)行 (.*)$"));
    // A reason starting with "第12行 " is turned into "path:12: " and the rest of the text. A reason
    // without a line number gets only the path in front.
    const QRegularExpressionMatch m = lineFirst.match(read.reason());
    // The three strings are filled in by one arg call, so a "%2" inside the path stays as it is.
    return Result<QString>::failure(m.hasMatch() ? QStringLiteral("%1:%2: %3").arg(path, m.captured(1), m.captured(2))
                                                 : path + QStringLiteral(": ") + read.reason());
}

int readConfiguration(const QCommandLineParser &parser, const QString &subcommand, const TuneConfig &base,
                      TuneConfig *config)
{
    // The header is read into this copy, so *config stays as it was if the header or a later
    // option is wrong.
    TuneConfig c = base;
    if (parser.isSet(QStringLiteral("config"))) {
        const Result<QString> read = readConfigHeader(parser.value(QStringLiteral("config")), &c);
        if (!read)
            return fail(subcommand + QStringLiteral(": --config ") + read.reason());
    }
    // c, now holding the header's values, is the base here, which is what lets an explicit option
    // win over the header. Only this failure passes ExitUsage; a bad header ends with the default
    // status of fail.
    if (const auto read = readTuneOptions(parser, c, config); !read)
        return fail(subcommand + QStringLiteral(": ") + read.reason(), ExitUsage);
    return -1;
}

Result<QString> readTuneOptions(const QCommandLineParser &parser, const TuneConfig &base, TuneConfig *config)
{
    TuneConfig c = base;
    // In this order: the first wrong option is the one named, and --dif
    // needs the number of keys.
    const auto with = [&c](Result<QString> (*read)(const QString &, TuneConfig *)) {
        // Binds the working copy to a reader of two arguments, giving the one-argument form
        // whenGiven calls. c is held by reference, so the result must not outlive this function.
        return [&c, read](const QString &v) { return read(v, &c); };
    };
    Result<QString> read = whenGiven(parser, QStringLiteral("mode"), with(readMode));
    if (read)
        read = readWhole(parser, QStringLiteral("keys"), 1, 8, &c.keys);
    if (read)
        read = whenGiven(parser, QStringLiteral("ths"), with(readReferences));
    if (read)
        read = whenGiven(parser, QStringLiteral("dif"), with(readDifferences));
    if (read)
        read = readWhole(parser, QStringLiteral("tkfs"), 0, 3, &c.frequency);
    if (read)
        read = readWhole(parser, QStringLiteral("debounce"), 0, 255, &c.debounce);
    // Leaves before the copy below. With "--keys 4 --tkfs 9" the 4 is already in c, but the 9 is
    // out of range, so *config gets neither.
    if (!read)
        return read;
    *config = c;
    return Result<QString>::success();
}

bool readFrames(CaptureStream *stream, const TuneConfig &config,
                const std::function<void(const CaptureFrame &, const uint16_t *)> &onFrame)
{
    CaptureFrame frame;
    // One buffer serves every frame, so the pointer given to onFrame is good only during that
    // call; a callback that needs the values later must copy them.
    uint16_t values[64];
    const int want = config.valuesPerFrame();
    while (stream->next(&frame)) {
        int count = 0;
        if (const auto read = frameValues(frame.bytes, values, &count); !read)
            return stream->fail(frame.line, read.reason());
        // A wrong count ends the reading at this frame, but the frames before it have already gone
        // to onFrame. A caller must therefore not treat what it gathered as complete when the
        // result is false.
        if (count != want)
            return stream->fail(frame.line, frameFitReason(config, count) + QStringLiteral(" (see --mode and --keys)"));
        onFrame(frame, values);
    }
    // next() returns false at the end of the capture and on an error alike; the stream's own state
    // tells them apart.
    return !stream->failed();
}

bool replayStream(CaptureStream *stream, const TuneConfig &config,
                  const std::function<void(qint64, const uint16_t *, uint8_t)> &onFrame)
{
    // A new Replayer for each call: the module's state carries over from frame to frame, but never
    // from one replay to the next.
    Replayer replayer;
    // No frame has been read yet, so the error is put on the file and not on a line.
    if (const auto started = replayer.start(config); !started)
        return stream->failFile(started.reason());
    // step() is an argument of the call, so the module has decided the frame before onFrame runs.
    // Each frame must be stepped exactly once and in order, since debouncing counts frames in a
    // row.
    return readFrames(stream, config, [&](const CaptureFrame &frame, const uint16_t *values) {
        onFrame(frame.number, values, replayer.step(values));
    });
}

void addHeaderOption(QCommandLineParser *parser, const QString &which)
{
    parser->addOption({QStringLiteral("header"),
                       QStringLiteral("Print instead the touch module's configuration lines for %1, spelled as in "
                                      "its configuration header, ready to paste into the firmware's build.")
                           .arg(which)});
}

QByteArray headerText(const TuneConfig &config)
{
    // join puts line ends only between the lines, so the last one is added here.
    return (tuning::moduleHeaderLines(config).join(QLatin1Char('\n')) + QLatin1Char('\n')).toLatin1();
}

bool parseFrameRange(const QString &text, qint64 *first, qint64 *last)
{
    const int dash = text.indexOf(QLatin1Char('-'));
    // Refuses text without a dash (-1) and text that starts with one (0), so "-5" is not read as a
    // range with an open start.
    if (dash <= 0)
        return false;
    bool ok1 = false, ok2 = false;
    const qint64 a = text.left(dash).trimmed().toLongLong(&ok1);
    const qint64 b = text.mid(dash + 1).trimmed().toLongLong(&ok2);
    // "10-20" gives 10 and 20, and "7-7" is a range of one frame. "5-", "0-3" and "9-4" are
    // refused with both outputs untouched. The end is not compared with the length of a capture.
    if (!ok1 || !ok2 || a < 1 || b < a)
        return false;
    *first = a;
    *last = b;
    return true;
}

} // namespace cli
