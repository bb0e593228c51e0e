// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tuning figures of a capture file: the ranges named on the command
// line, the file fed to the tuning library, the figures as tables or JSON.

#include "tuning/figures.h"
#include "tuning/figurestext.h"
#include "core/stamp.h"
#include "tune.h"

#include <QByteArray>
#include <QString>

class QCommandLineParser;

namespace cli {

using tuning::Analysis;
using tuning::AnalysisOptions;
using tuning::ChannelSummary;
using tuning::FrameRange;
using tuning::KeyChannelStats;
using tuning::KeyRange;
using tuning::KeyStats;
using tuning::ValueStore;
using tuning::KeyCheck;
using tuning::ReplayCheck;
using tuning::CheckEvent;

class CaptureStream;

struct CaptureFrame;

// --quiet, --touch, --quiet-time, --touch-time, --rate: what is known about
// the touches, over what the values show.
void addRangeOptions(QCommandLineParser *parser);
Result<QString> readRangeOptions(const QCommandLineParser &parser, AnalysisOptions *options);
// --touches FILE (added with the range options) read into options: -1 when
// absent or sound, else the exit status after a message naming the file,
// the line and what is wrong. With several captures, the capture-th
// --touches goes with the capture-th file.
int readTouchesOption(const QCommandLineParser &parser, AnalysisOptions *options, int capture = 0);
// How touches are found, for --help.
QString rangeOptionsNote();

// --hold DURATION (stats and verify): how long from the capture's end the
// margins must last at the measured drift.
void addHoldOption(QCommandLineParser *parser);
// "90s", "30m", "8h", "1h30m" as minutes; false when it is none of those.
bool parseDuration(const QString &text, double *minutes);

using timestamp::stampMs;

// Replays the capture and works out every figure; onFrame, when given, gets
// each frame and TouchResult after it as it comes. The stream should be
// asked for time stamps. False with the stream's error set when the capture
// is bad.
bool analyseCapture(CaptureStream *stream, const AnalysisOptions &options, Analysis *analysis,
                    const std::function<void(const CaptureFrame &, uint8_t)> &onFrame = {});

// The configuration (readConfiguration over base), the ranges, when hold
// --hold, and the first --touches of the parsed command line. -1 when read, else the exit
// status after a one-line error.
int readAnalysisOptions(const QCommandLineParser &parser, const QString &subcommand, const TuneConfig &base, bool hold,
                        AnalysisOptions *options);

// The capture at path (standard input for "" or "-") analysed with options;
// -1 when done, else the exit status after a one-line error naming it.
// touches: the --touches file that options.truth.listed came from, for the
// error that its clock times need stamps.
int analyseFile(const QString &path, bool checkSum, const AnalysisOptions &options, Analysis *a,
                const std::function<void(const CaptureFrame &, uint8_t)> &onFrame = {},
                const QString &touches = QString());

// What stats, replay and verify share: the tuning and truth options read
// from the parsed command line, then the capture its argument names
// analysed (with suggestions when suggest is set). Returns -1 when done,
// otherwise the exit code after a one-line error.
// hold: the parser has --hold.
int analyseArguments(const QCommandLineParser &parser, const QString &subcommand, bool suggest, Analysis *analysis,
                     const std::function<void(const CaptureFrame &, uint8_t)> &onFrame = {}, bool hold = false);

// parseCaptureArguments for subcommand, then analyseArguments: -1 when
// done, otherwise the exit code after the help or a one-line error.
int parseAndAnalyse(QCommandLineParser *parser, const QString &subcommand, const QStringList &args, bool suggest,
                    Analysis *analysis, bool hold = false);

// An output that does not carry the rate (replay's CSV, a --header) still
// says on standard error when the rate was assumed: "subcommand: 50 frames
// a second assumed (no time stamps; give the rate with --rate)".
void noteAssumedRate(const QString &subcommand, const Analysis &analysis);

// The figures in words are the tuning library's, shared with the window.
using namespace tuning;

} // namespace cli
