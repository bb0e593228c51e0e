#pragma once
// The tuning figures of a capture file: the ranges named on the command
// line, the file fed to the tuning library, the figures as tables or JSON.

#include "figures.h"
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

class CaptureStream;

// --quiet, --touch.
void addRangeOptions(QCommandLineParser *parser);
bool readRangeOptions(const QCommandLineParser &parser, AnalysisOptions *options, QString *error);

// Replays the capture and works out every figure. False with the stream's
// error set when the capture is bad.
bool analyseCapture(CaptureStream *stream, const AnalysisOptions &options, Analysis *analysis);

// The figures as aligned tables.
QString analysisTable(const Analysis &analysis);
QByteArray analysisJson(const Analysis &analysis);

} // namespace cli
