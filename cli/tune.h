// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tuning library as the subcommands use it: its configuration read from
// the command line, and captures fed to it frame by frame from a file.

#include "common/result.h"
#include "tuning/tuneconfig.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QCommandLineParser;

namespace cli {

using tuning::PressCount;
using tuning::Replayer;
using tuning::TuneConfig;
using tuning::frameFitReason;
using tuning::frequencyName;

class CaptureStream;
struct CaptureFrame;

// The options every tuning subcommand takes: --config, --mode, --keys,
// --ths, --dif, --tkfs, --debounce.
void addTuneOptions(QCommandLineParser *parser);
// Reads them over the module's defaults; fails with a one-line reason.
// --config is not read here (see readConfiguration).
Result<QString> readTuneOptions(const QCommandLineParser &parser, TuneConfig *config);
// The same over base.
Result<QString> readTuneOptions(const QCommandLineParser &parser, const TuneConfig &base, TuneConfig *config);
// A small text file (a header, a limits file) whole, as openInput opens
// it; fails with a one-line reason naming it.
Result<QString> readSmallFile(const QString &path, QByteArray *bytes);

// The module's configuration header at path (as the window's 读取配置 reads
// it and 保存配置 writes it) over *config; fails with "FILE:LINE: reason" or
// "FILE: reason".
Result<QString> readConfigHeader(const QString &path, TuneConfig *config);
// The configuration a replaying subcommand runs at: base, then the header
// --config names, then the explicit options. -1 when read, else the exit
// status after a one-line error: 1 for a header that cannot be read, 2 for
// a bad option.
int readConfiguration(const QCommandLineParser &parser, const QString &subcommand, const TuneConfig &base,
                      TuneConfig *config);
// The lines --help shows after the options.
QString tuneOptionsNote();

// Every frame of the stream, in order, with its values. False with error()
// set on the stream when the capture is bad; a frame whose value count does
// not fit the mode and key count names its line.
bool readFrames(CaptureStream *stream, const TuneConfig &config,
                const std::function<void(const CaptureFrame &frame, const uint16_t *values)> &onFrame);

// Replays every frame of the stream, in order, from the module's power-on
// state: onFrame gets the frame number, its values and TouchResult after
// it. False with error() set on the stream when the capture is bad or the
// module does not start.
bool replayStream(CaptureStream *stream, const TuneConfig &config,
                  const std::function<void(qint64 frame, const uint16_t *values, uint8_t result)> &onFrame);

// --header, whose help names what the lines hold.
void addHeaderOption(QCommandLineParser *parser, const QString &which);
// The module's configuration lines for config, each ended by a new line.
QByteArray headerText(const TuneConfig &config);

// Parses "A-B" (frames from 1, A <= B).
bool parseFrameRange(const QString &text, qint64 *first, qint64 *last);

} // namespace cli
