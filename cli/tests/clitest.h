// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the palvitra-cli tests: captures built from values, the
// subcommands' units run on them in-process, the real programs run as
// processes.

#include "cli/analysis.h"
#include "cli/capturestream.h"
#include "debugframes.h"
#include "core/framecutter.h"
#include "core/hextext.h"
#include "sim/keymodel.h"
#include "cli/tune.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QProcess>
#include <QVector>

namespace clitest {

using Frame = QVector<int>;

// A capture as Save writes it: one frame's hex bytes a line, each line
// followed by eol; with stamps, " | " and a date and time after the bytes.
inline QByteArray capture(const QVector<Frame> &frames, bool stamps = false, const char *eol = "\r\n")
{
    QByteArray out;
    for (int i = 0; i < frames.size(); ++i) {
        out += toHexText(debugframes::makeFrame(frames[i])).toLatin1();
        if (stamps)
            out += QStringLiteral(" | 2026-03-05 14:07:%1.%2")
                       .arg(i / 1000 % 60, 2, 10, QLatin1Char('0'))
                       .arg(i % 1000, 3, 10, QLatin1Char('0'))
                       .toLatin1();
        out += eol;
    }
    return out;
}

// The debug link's bytes cut into frames, as the window would save them.
inline QByteArray captureFromLink(const QByteArray &bytes)
{
    QByteArray buffer;
    int noFrame = 0;
    const framecutter::Result cut = framecutter::cut(buffer, bytes, true, noFrame);
    QByteArray out;
    for (const QByteArray &f : cut.frames)
        out += toHexText(f).toLatin1() + "\r\n";
    return out;
}

// The tuning options as the subcommands read them.
inline bool config(const QStringList &options, cli::AnalysisOptions *out, QString *error)
{
    QCommandLineParser parser;
    cli::addTuneOptions(&parser);
    cli::addRangeOptions(&parser);
    if (!parser.parse(QStringList{QStringLiteral("palvitra-cli")} + options)) {
        *error = parser.errorText();
        return false;
    }
    Result<QString> read = cli::readTuneOptions(parser, &out->config);
    if (read)
        read = cli::readRangeOptions(parser, out);
    if (!read)
        *error = read.reason();
    return bool(read);
}

// TouchResult after each frame, or the error line.
inline QVector<int> replay(const QByteArray &text, const QStringList &options, QString *error,
                           const QString &name = QStringLiteral("capture.txt"))
{
    error->clear();
    cli::AnalysisOptions o;
    if (!config(options, &o, error))
        return {};
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    cli::CaptureStream stream(&buffer, name);
    QVector<int> results;
    if (!cli::replayStream(&stream, o.config,
                           [&](qint64, const uint16_t *, uint8_t r) { results.append(r); }))
        *error = stream.error();
    return results;
}

// With stamps, the frames' time stamps read too, as the subcommands do.
inline bool analyse(const QByteArray &text, const QStringList &options, cli::Analysis *a, QString *error,
                    bool stamps = false)
{
    error->clear();
    cli::AnalysisOptions o;
    if (!config(options, &o, error))
        return false;
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    cli::CaptureStream stream(&buffer, QStringLiteral("capture.txt"), stamps);
    if (!cli::analyseCapture(&stream, o, a)) {
        *error = stream.error();
        return false;
    }
    return true;
}

// A capture from the simulator's key model: frames scanned at rate per
// second, in debug-frame order (key after key, 1M 3M 7M 11M).
inline QByteArray modelCapture(touchsim::KeyModelConfig model, int frames, double rate)
{
    touchsim::KeyModel km(model);
    QVector<Frame> out;
    const int n = model.keys;
    const int blocks = km.blocks();
    for (int i = 0; i < frames; ++i) {
        const std::vector<uint8_t> scan = km.scanFrame(i / rate);
        Frame f(n * blocks);
        for (int b = 0; b < blocks; ++b)
            for (int k = 0; k < n; ++k)
                f[k * blocks + b] = km.layout().value(scan.data(), k, b);
        out.append(f);
    }
    return capture(out);
}

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline Run run(const QString &program, const QStringList &args, const QByteArray &input = QByteArray(),
               const QString &directory = QString())
{
    QProcess p;
    if (!directory.isEmpty())
        p.setWorkingDirectory(directory);
    p.start(program, args);
    Run r;
    if (!p.waitForStarted(30000))
        return r;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

inline Run cli(const QStringList &args, const QByteArray &input = QByteArray(), const QString &directory = QString())
{
    return run(QStringLiteral(PALVITRA_CLI_PATH), args, input, directory);
}

} // namespace clitest
