// SPDX-License-Identifier: GPL-3.0-or-later
// verify --limits: boards judged against a limits file, from captures or
// straight from the fixture's serial ports, several at once (each port read
// on its own thread by capture's reader; the module then replays the
// captures one after the other).

#include "verifylimits.h"

#include "boards.h"
#include "captureoptions.h"
#include "subcommand.h"
#include "tune.h"

#include "core/inputfile.h"
#include "core/savefile.h"
#include "tuning/boardstext.h"

#include <QCommandLineParser>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace cli {

namespace {

const char *const kLimitsOptions[] = {"limits", "json", "junit", "board", "port", "baud", "for", "output"};

struct BoardSource {
    QString name;
    QString file;     // the capture to judge
    QString kept;     // the capture kept for the user, empty when none
    QString failure;  // the port's, when it gave no capture to judge
};

// Reads every port at once for seconds; each board's capture or failure.
std::vector<BoardSource> readPorts(const QCommandLineParser &parser, double seconds, int baud, const QString &dir)
{
    const QStringList ports = parser.values(QStringLiteral("port"));
    const QStringList outputs = parser.values(QStringLiteral("output"));
    const QStringList names = parser.values(QStringLiteral("board"));
    std::vector<CaptureOptions> options(size_t(ports.size()));
    std::vector<PortCapture> results(size_t(ports.size()));
    std::vector<BoardSource> sources(size_t(ports.size()));
    for (int i = 0; i < ports.size(); ++i) {
        CaptureOptions &o = options[size_t(i)];
        o.port = ports[i];
        o.baud = baud;
        o.checksum = checkSumWanted(parser);
        o.timeStamps = true;
        o.seconds = seconds;
        o.output = i < outputs.size() ? outputs[i] : dir + QStringLiteral("/board%1.txt").arg(i + 1);
        sources[size_t(i)].name = i < names.size() ? names[i] : ports[i];
        sources[size_t(i)].file = o.output;
        sources[size_t(i)].kept = i < outputs.size() ? outputs[i] : QString();
    }
    prepareCapture(checkSumWanted(parser));
    // QThreads: the port's notifiers want a Qt thread.
    std::vector<std::unique_ptr<QThread>> threads;
    for (size_t i = 0; i < options.size(); ++i) {
        threads.emplace_back(QThread::create([&, i] { results[i] = capturePort(options[i]); }));
        threads.back()->start();
    }
    for (const auto &t : threads)
        t->wait();
    const qint64 wantMs = qint64(seconds * 1000);
    for (size_t i = 0; i < sources.size(); ++i) {
        const PortCapture &r = results[i];
        BoardSource &s = sources[i];
        const QString port = options[i].port;
        if (captureStopRequested()) {
            // Ctrl-C on the station: no board is judged on part of its time.
            s.failure = QStringLiteral("stopped by a signal before %1 s were read from %2").arg(seconds).arg(port);
        } else if (r.exit != ExitOk) {
            s.failure = r.failure.isEmpty() ? QStringLiteral("capture of %1 failed").arg(port) : r.failure;
        } else if (r.frames == 0) {
            s.failure = QStringLiteral("no frames from %1 in %2 s").arg(port).arg(seconds);
        } else {
            // A line that goes quiet for longer than a second, and longer
            // than five of its frame gaps, before the time is up has stopped.
            const double gapMs = double(r.lastFrameMs) / double(r.frames);
            if (wantMs - r.lastFrameMs > std::max(1000.0, 5 * gapMs))
                s.failure = QStringLiteral("%1 stopped sending %2 s into %3 s, after %4 frames")
                                .arg(port)
                                .arg(r.lastFrameMs / 1000.0, 0, 'f', 1)
                                .arg(seconds)
                                .arg(r.frames);
        }
    }
    return sources;
}

} // namespace

void addLimitsOptions(QCommandLineParser *parser)
{
    parser->addOption({QStringLiteral("limits"),
                       QStringLiteral("Judge each board against this limits file (palvitra-cli limits): every key's "
                                      "figures within its limits and its replay exact, at the file's configuration "
                                      "unless --config or the options say otherwise. Takes several captures, one a "
                                      "board, or --port."),
                       QStringLiteral("FILE")});
    parser->addOption({QStringLiteral("json"), QStringLiteral("With --limits: the verdicts as JSON.")});
    parser->addOption({QStringLiteral("junit"),
                       QStringLiteral("With --limits: also write the verdicts as JUnit XML to FILE, one testsuite a "
                                      "board, one testcase a key and limit."),
                       QStringLiteral("FILE")});
    parser->addOption({QStringLiteral("board"),
                       QStringLiteral("With --limits: the board's name in the verdicts (default the file or the "
                                      "port); repeat in the order of the captures or ports."),
                       QStringLiteral("NAME")});
    parser->addOption({QStringLiteral("port"),
                       QStringLiteral("With --limits: read the board from this serial port for --for, as capture "
                                      "reads it; repeat for several boards, read at once."),
                       QStringLiteral("DEV")});
    parser->addOption({QStringLiteral("baud"), QStringLiteral("With --port: the baud rate (default 115200)."),
                       QStringLiteral("B")});
    parser->addOption({QStringLiteral("for"),
                       QStringLiteral("With --port: how long to read each port, e.g. 10s or 1m."),
                       QStringLiteral("DURATION")});
    parser->addOption({{QStringLiteral("o"), QStringLiteral("output")},
                       QStringLiteral("With --port: keep the capture in FILE; repeat in the order of the ports."),
                       QStringLiteral("FILE")});
}

bool limitsWanted(const QCommandLineParser &parser)
{
    for (const char *name : kLimitsOptions)
        if (parser.isSet(QLatin1String(name)))
            return true;
    return false;
}

namespace {

// One-line usage error of verify.
int usage(const QString &what)
{
    return fail(QStringLiteral("verify: ") + what + QStringLiteral(" (see palvitra-cli verify --help)"), ExitUsage);
}

// The options that go with --port, or their absence without it: -1 when
// sound, else the exit status after the message.
int readPortOptions(const QCommandLineParser &parser, double *seconds, int *baud)
{
    const QStringList ports = parser.values(QStringLiteral("port"));
    if (ports.isEmpty()) {
        for (const char *name : {"baud", "for", "output"})
            if (parser.isSet(QLatin1String(name)))
                return usage(QStringLiteral("--%1 goes with --port").arg(QLatin1String(name)));
        return -1;
    }
    double minutes = 0;
    if (!parser.isSet(QStringLiteral("for")) || !parseDuration(parser.value(QStringLiteral("for")), &minutes))
        return usage(QStringLiteral("--port needs --for DURATION, such as 10s"));
    *seconds = minutes * 60;
    if (parser.isSet(QStringLiteral("baud"))) {
        bool ok = false;
        *baud = parser.value(QStringLiteral("baud")).toInt(&ok);
        if (!ok || *baud <= 0)
            return usage(QStringLiteral("--baud: expected a baud rate, not '%1'").arg(parser.value(QStringLiteral("baud"))));
    }
    const QStringList outputs = parser.values(QStringLiteral("output"));
    if (outputs.size() > ports.size())
        return usage(QStringLiteral("%1 -o files for %2 ports").arg(outputs.size()).arg(ports.size()));
    for (const QString &out : outputs)
        if (const auto apart = inputfile::checkNotInput(out, ports); !apart)
            return usage(apart.reason());
    return -1;
}

// The limits file --limits names; -1 when read, else the exit status.
int readLimitsOption(const QCommandLineParser &parser, tuning::Limits *limits)
{
    QByteArray bytes;
    const QString file = parser.value(QStringLiteral("limits"));
    if (const auto read = readSmallFile(file, &bytes); !read)
        return fail(QStringLiteral("verify: --limits ") + read.reason());
    if (const auto read = tuning::readLimits(bytes, file, limits); !read)
        return fail(QStringLiteral("verify: --limits ") + read.reason());
    return -1;
}

// The captures named (standard input for none), as boards.
std::vector<BoardSource> fileSources(const QStringList &files, const QStringList &names)
{
    std::vector<BoardSource> sources;
    for (int i = 0; i < std::max(1, int(files.size())); ++i) {
        BoardSource s;
        s.file = files.value(i);
        s.kept = s.file.isEmpty() || s.file == QLatin1String("-") ? QString() : s.file;
        s.name = !names.isEmpty() ? names[i] : s.kept.isEmpty() ? QStringLiteral("standard input") : s.file;
        sources.push_back(s);
    }
    return sources;
}

// Each board analysed and held against the limits, one after the other
// (the module replays one capture at a time). -1 when all are judged; a
// capture file that cannot be read ends the run as bad input (its exit
// status), a capture read from a port that cannot be is that board's FAIL.
int judge(const QCommandLineParser &parser, const std::vector<BoardSource> &sources, bool fromPorts,
          const AnalysisOptions &options, const tuning::Limits &limits, std::vector<tuning::BoardVerdict> *verdicts)
{
    for (size_t i = 0; i < sources.size(); ++i) {
        const BoardSource &s = sources[i];
        tuning::BoardVerdict v;
        AnalysisOptions board = options;
        if (const int bad = boardOptions(parser, int(i), &board); bad >= 0)
            return bad;
        if (s.failure.isEmpty()) {
            Analysis a;
            const int bad = analyseFile(s.file, checkSumWanted(parser), board, &a, {},
                                        parser.values(QStringLiteral("touches")).value(int(i)));
            if (bad >= 0 && !fromPorts)
                return bad;
            if (bad >= 0)
                v.failure = QStringLiteral("the capture from %1 cannot be read").arg(s.name);
            else
                v = tuning::checkLimits(a, limits);
        } else {
            v.failure = s.failure;
        }
        v.board = s.name;
        v.capture = s.kept;
        verdicts->push_back(v);
    }
    return -1;
}

// The verdicts on standard output (lines or JSON) and in --junit; the exit
// status.
int writeVerdicts(const QCommandLineParser &parser, const std::vector<tuning::BoardVerdict> &verdicts)
{
    QByteArray text;
    if (parser.isSet(QStringLiteral("json"))) {
        text = tuning::verdictsJson(verdicts);
    } else {
        for (const tuning::BoardVerdict &v : verdicts)
            text += tuning::verdictLine(v).toLocal8Bit() + '\n';
        if (verdicts.size() > 1)
            text += tuning::verdictSummary(verdicts).toLocal8Bit() + '\n';
    }
    if (parser.isSet(QStringLiteral("junit")))
        if (const auto saved = savefile::save(parser.value(QStringLiteral("junit")), tuning::verdictsJUnit(verdicts)); !saved)
            return fail(QStringLiteral("verify: --junit ") + saved.reason());
    if (!writeOutput(text))
        return fail(QStringLiteral("standard output: write failed"));
    for (const tuning::BoardVerdict &v : verdicts)
        if (!v.pass())
            return ExitFail;
    return ExitOk;
}

} // namespace

int verifyLimits(const QCommandLineParser &parser)
{
    if (!parser.isSet(QStringLiteral("limits")))
        return usage(QStringLiteral("--json, --junit, --board, --port, --baud, --for and -o go with --limits"));
    const QStringList files = parser.positionalArguments();
    const QStringList ports = parser.values(QStringLiteral("port"));
    const QStringList names = parser.values(QStringLiteral("board"));
    if (!ports.isEmpty() && !files.isEmpty())
        return usage(QStringLiteral("give captures or --port, not both"));
    const int boards = ports.isEmpty() ? std::max(1, int(files.size())) : int(ports.size());
    if (!names.isEmpty() && names.size() != boards)
        return usage(QStringLiteral("%1 --board names for %2 boards").arg(names.size()).arg(boards));
    double seconds = 0;
    int baud = 115200;
    if (const int bad = readPortOptions(parser, &seconds, &baud); bad >= 0)
        return bad;
    tuning::Limits limits;
    if (const int bad = readLimitsOption(parser, &limits); bad >= 0)
        return bad;
    AnalysisOptions options;
    if (const int bad = readAnalysisOptions(parser, QStringLiteral("verify"), limits.config, true, &options); bad >= 0)
        return bad;
    options.suggest = false;
    if (parser.isSet(QStringLiteral("header")))
        return writeOutput(headerText(options.config)) ? ExitOk : fail(QStringLiteral("standard output: write failed"));

    QTemporaryDir dir;
    if (!ports.isEmpty() && !dir.isValid())
        return fail(QStringLiteral("verify: no folder for the captures: ") + dir.errorString());
    const std::vector<BoardSource> sources =
        ports.isEmpty() ? fileSources(files, names) : readPorts(parser, seconds, baud, dir.path());
    std::vector<tuning::BoardVerdict> verdicts;
    if (const int bad = judge(parser, sources, !ports.isEmpty(), options, limits, &verdicts); bad >= 0)
        return bad;
    return writeVerdicts(parser, verdicts);
}

} // namespace cli
