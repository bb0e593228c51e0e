// SPDX-License-Identifier: GPL-3.0-or-later
#include "captureoptions.h"

#include "subcommand.h"

namespace cli {

// Turns the argument list of capture into a CaptureOptions, or into one phrase saying what is
// wrong. parseCaptureOptions puts a cursor on the list, readOptions takes one option after another
// from it, and readOption stores each value straight into the caller's struct, so a failed parse
// leaves the options read before it filled in. Rules that join two options are checked once the
// list is used up, so the order on the command line does not matter to them. The defaults and
// limits in the usage text are plain words and have to be changed together with the code.
const char kCaptureUsage[] =
    "Usage: palvitra-cli capture --port PORT [--baud B] [--no-checksum] [--timestamps]\n"
    "                            [--seconds S | --frames N] [--reconnect] -o FILE\n"
    "                            [--around presses|dip:N [--pre T] [--post T]\n"
    "                             [--mode M] [--keys N] [--ths ...] [--dif ...] [--tkfs F] [--debounce N]]\n"
    "Reads debug frames from a serial port and writes each one, as it arrives, as a\n"
    "line of a capture file: the same bytes the window's Save writes for the same\n"
    "frames. Memory stays the same however long it runs; the file is flushed at\n"
    "least once a second. Ctrl-C (SIGINT) or SIGTERM ends it with the file complete.\n"
    "\n"
    "  --port PORT    serial port, a name such as ttyUSB0 or COM3, or a path\n"
    "  --baud B       baud rate (default 115200)\n"
    "  --no-checksum  keep frames whose checksum is wrong\n"
    "  --timestamps   follow each line with \" | \" and its local arrival time\n"
    "  --seconds S    end after S seconds\n"
    "  --frames N     end after N frames\n"
    "  --reconnect    when the port disappears, wait for it to come back and go on\n"
    "  -o FILE        the capture file; - writes to standard output\n"
    "  --around EVENT keep only the frames around each event, with their time stamps\n"
    "                 (the jumps between the windows are gaps): presses, every change\n"
    "                 of the module's TouchResult as the module decides it live with\n"
    "                 --mode, --keys, --ths, --dif, --tkfs and --debounce (as in\n"
    "                 stats); dip:N, any decision channel more than N counts below\n"
    "                 its running rest level, which catches touches too light for\n"
    "                 the module. Only the --pre window is held in memory.\n"
    "  --pre T        seconds kept before each event (default 1)\n"
    "  --post T       seconds kept after each event (default 1); windows that\n"
    "                 overlap or lie less than 1.2 s (60 frames) apart are merged\n"
    "  --mode --keys --ths --dif --tkfs --debounce  the module's configuration for\n"
    "                 --around (dip:N watches the decision channels it names)\n"
    "\n"
    "Once a second a status line on standard error gives the elapsed time, frames,\n"
    "frames per second, frames dropped by the checksum, bytes skipped while looking\n"
    "for a frame start and, when the line is quiet, how long no data has come.\n"
    "When bytes come but no frame for 5 s, it adds what to check (baud rate,\n"
    "--no-checksum, wiring). The last line counts exactly the frames in the file.\n"
    "With --around it adds the events and the frames kept.\n"
    "\n"
    "Exit status: 0 ended as asked (time, frames or a signal), 1 the port or the\n"
    "file cannot be opened or written, 2 bad command line, 3 the port disappeared\n"
    "(the file keeps what came before), 4 the disk is full (the file keeps every\n"
    "whole line written before).\n";

namespace {

// The arguments one after the other. An option met where a value is due is
// no value: it is kept in instead, for the error to name.
class Arguments
{
public:
    explicit Arguments(const QStringList &args) : m_args(args) {}

    bool atEnd() const { return m_next >= m_args.size(); }
    const QString &next() { return m_args.at(m_next++); }

    // On failure *v is untouched and the cursor stays where it was. An empty instead then means
    // the list simply ended.
    bool value(QString *v)
    {
        if (atEnd())
            return false;
        if (looksLikeOption(m_args.at(m_next))) {
            instead = m_args.at(m_next);
            return false;
        }
        *v = next();
        return true;
    }

    // The value converted by convert(text, &ok); false when there is none or
    // it does not convert.
    template <typename T, typename Convert>
    bool number(T *out, Convert convert)
    {
        // ok stays false when value() fails, so convert is not called and *out keeps its old
        // value. A text that does not convert still overwrites *out, which is why callers must
        // give up on false.
        QString v;
        bool ok = false;
        if (value(&v))
            *out = convert(v, &ok);
        return ok;
    }

    QString instead;

private:
    // A reference, not a copy: the list must outlive the walk, and so must the strings next()
    // hands out by reference.
    const QStringList &m_args;
    int m_next = 0;
};

// One option and its value, or what is wrong with it.
Result<QString> readOption(const QString &a, Arguments &args, CaptureOptions *o)
{
    if (a == QLatin1String("--port")) {
        // Trimming serves the test only: a name of nothing but blanks is refused, any other is
        // stored with its blanks.
        if (!args.value(&o->port) || o->port.trimmed().isEmpty())
            return Result<QString>::failure(QStringLiteral("--port needs a port name"));
    } else if (a == QLatin1String("--baud")) {
        // The range is looked at only after the conversion succeeded: 9600.5 fails in toInt, 0
        // converts and fails here.
        if (!args.number(&o->baud, [](const QString &v, bool *ok) { return v.toInt(ok); }) || o->baud <= 0)
            return Result<QString>::failure(QStringLiteral("--baud needs a positive whole number"));
    } else if (a == QLatin1String("--no-checksum")) {
        o->checksum = false;
    } else if (a == QLatin1String("--timestamps")) {
        o->timeStamps = true;
    } else if (a == QLatin1String("--seconds")) {
        if (!args.number(&o->seconds, [](const QString &v, bool *ok) { return v.toDouble(ok); })
            || !(o->seconds > 0) || o->seconds > 1e9)
            return Result<QString>::failure(QStringLiteral("--seconds needs a positive number"));
    } else if (a == QLatin1String("--frames")) {
        if (!args.number(&o->frames, [](const QString &v, bool *ok) { return v.toLongLong(ok); }) || o->frames <= 0)
            return Result<QString>::failure(QStringLiteral("--frames needs a positive whole number"));
    } else if (a == QLatin1String("--reconnect")) {
        o->reconnect = true;
    } else if (a == QLatin1String("--around")) {
        QString v;
        if (!args.value(&v))
            return Result<QString>::failure(QStringLiteral("--around needs presses or dip:N"));
        return parseAround(v, &o->around);
    } else if (a == QLatin1String("--pre") || a == QLatin1String("--post")) {
        double *t = a == QLatin1String("--pre") ? &o->around.preSeconds : &o->around.postSeconds;
        // Kept apart from the two times because their values cannot tell: --pre 1 equals the
        // default, yet without --around it still has to be refused.
        o->around.windowGiven = true;
        // Unlike --seconds, 0 is allowed here and gives a window with nothing on that side of the
        // event. The negated comparison refuses "nan" as above.
        if (!args.number(t, [](const QString &v, bool *ok) { return v.toDouble(ok); }) || !(*t >= 0) || *t > 86400)
            return Result<QString>::failure(QStringLiteral("%1 needs seconds, 0 to 86400").arg(a));
    } else if (a == QLatin1String("--mode") || a == QLatin1String("--keys") || a == QLatin1String("--ths")
               || a == QLatin1String("--dif") || a == QLatin1String("--tkfs") || a == QLatin1String("--debounce")) {
        QString v;
        if (!args.value(&v))
            return Result<QString>::failure(QStringLiteral("%1 needs a value").arg(a));
        // Name and value go in as a pair, unchecked here, so the list alternates between them and
        // its front is an option name. An option given twice is in the list twice, in the order
        // given.
        o->around.tuneArgs << a << v;
    } else if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
        if (!args.value(&o->output) || o->output.isEmpty())
            return Result<QString>::failure(QStringLiteral("-o needs a file name, or - for standard output"));
    } else {
        // A stray word without dashes ends up here too, since every argument that is not a value
        // is read as an option.
        return Result<QString>::failure(QStringLiteral("unknown option '%1'").arg(a));
    }
    return Result<QString>::success();
}

// Help ends the walk at once, before the checks for missing options, so --help alone succeeds with
// port and output still empty. A mistake standing before it on the line is reported instead.
Result<QString> readOptions(Arguments &args, CaptureOptions *o, bool *help)
{
    *help = false;
    while (!args.atEnd()) {
        const QString &a = args.next();
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            *help = true;
            return Result<QString>::success();
        }
        if (auto read = readOption(a, args, o); !read)
            return read;
    }
    if (o->port.isEmpty())
        return Result<QString>::failure(QStringLiteral("--port is missing"));
    if (o->output.isEmpty())
        return Result<QString>::failure(QStringLiteral("-o FILE is missing"));
    // Both start at -1 and the parser lets only positive values through, so above 0 means the
    // option was given.
    if (o->seconds > 0 && o->frames > 0)
        return Result<QString>::failure(QStringLiteral("give --seconds or --frames, not both"));
    // front() is the name of the first such option given, so the message points at what the user
    // typed.
    if (o->around.kind == AroundOptions::None && !o->around.tuneArgs.isEmpty())
        return Result<QString>::failure(QStringLiteral("%1 is for --around").arg(o->around.tuneArgs.front()));
    if (o->around.kind == AroundOptions::None && o->around.windowGiven)
        return Result<QString>::failure(QStringLiteral("--pre and --post are for --around"));
    // The windows show as jumps in the time stamps.
    if (o->around.kind != AroundOptions::None)
        o->timeStamps = true;
    return Result<QString>::success();
}

} // namespace

Result<QString> parseCaptureOptions(const QStringList &args, CaptureOptions *o, bool *help)
{
    Arguments walk(args);
    const Result<QString> read = readOptions(walk, o, help);
    // instead is set only when value() refuses an option, and each caller of value() fails at once
    // then, so it belongs to this very error. With "--port --baud", once looksLikeOption
    // recognises --baud, the text becomes "--port needs a port name, not the option '--baud'".
    if (!read && !walk.instead.isEmpty())
        return Result<QString>::failure(read.reason() + QStringLiteral(", not the option '") + walk.instead
                                        + QLatin1Char('\''));
    return read;
}

} // namespace cli
