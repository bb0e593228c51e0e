#pragma once
// Tuning figures of a capture: per channel the plain statistics, per key the
// baseline, noise, touch depth and margins against the module's trigger
// levels, a suggested touch difference per key and what the module decides
// with it. The capture streams through once; its values stay in memory two
// bytes each, so the decision can be replayed again with other differences.

#include "tune.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cmath>
#include <memory>
#include <vector>

class QCommandLineParser;

namespace cli {

class CaptureStream;

struct FrameRange {
    qint64 first = 0; // frames from 1, both ends included
    qint64 last = 0;
};

struct KeyRange {
    int key = 0;
    FrameRange frames;
};

struct AnalysisOptions {
    TuneConfig config;
    QVector<FrameRange> quiet; // --quiet: the quiet frames, instead of the replay's
    QVector<KeyRange> touch;   // --touch: a key's touched frames, instead of the replay's
};

// --quiet, --touch.
void addRangeOptions(QCommandLineParser *parser);
bool readRangeOptions(const QCommandLineParser &parser, AnalysisOptions *options, QString *error);

// The values of a capture, two bytes each, in blocks of frames, each block
// channel after channel.
class ValueStore
{
public:
    static constexpr int BlockFrames = 1 << 16;

    void reset(int channels);
    void append(const uint16_t *values);
    qint64 frames() const { return m_frames; }
    int channels() const { return m_channels; }
    uint16_t at(qint64 frame, int channel) const
    {
        return m_blocks[size_t(frame / BlockFrames)][size_t(channel) * BlockFrames + size_t(frame % BlockFrames)];
    }
    void frame(qint64 frame, uint16_t *values) const;

private:
    int m_channels = 0;
    qint64 m_frames = 0;
    std::vector<std::unique_ptr<uint16_t[]>> m_blocks;
};

struct ChannelSummary {
    qint64 count = 0;
    double mean = NAN;
    double sd = NAN; // population standard deviation
    int min = -1;
    int max = -1;
};

struct KeyChannelStats {
    int channel = 0;       // capture channel, from 0
    int frequency = 0;     // 0 1M, 1 3M, 2 7M, 3 11M
    bool decision = false; // read by the press decision
    qint64 quietFrames = 0;
    qint64 touchedFrames = 0;
    double baseline = NAN; // median over the quiet frames
    double noiseSd = NAN;
    int noiseP2p = -1;
    int quietMin = -1;
    double touchedMedian = NAN;
    double signal = NAN;   // baseline - touched median
    double snr = NAN;      // signal / noise peak-to-peak
    int trigger = 0;       // reference - difference
    double quietMargin = NAN; // lowest quiet value - trigger level
    double quietMarginSd = NAN;
    double touchMargin = NAN; // trigger level - touched median
    double touchMarginSd = NAN;
};

struct KeyStats {
    int key = 0;
    int difference = 0;
    qint64 presses = 0; // replay with the given configuration
    qint64 held = 0;
    qint64 quietFrames = 0;
    qint64 touchedFrames = 0;
    std::vector<KeyChannelStats> channels;
    bool hasSuggestion = false;
    QString noSuggestion; // why not
    int suggested = 0;
    // Worst over the decision channels, with the suggested difference.
    double suggestedQuietMargin = NAN;
    double suggestedQuietMarginSd = NAN;
    double suggestedTouchMargin = NAN;
    double suggestedTouchMarginSd = NAN;
    // Replay with the suggested differences.
    qint64 suggestedPresses = 0;
    qint64 suggestedOutside = 0; // presses that meet no touched frame of the key
};

struct Analysis {
    QString name;
    TuneConfig config;
    TuneConfig suggestedConfig;
    bool userQuiet = false;
    qint64 frames = 0;
    std::vector<ChannelSummary> channels;
    std::vector<KeyStats> keys;
    ValueStore values;
    std::vector<uint8_t> results;          // TouchResult after each frame
    std::vector<uint8_t> suggestedResults; // the same with the suggested differences
    std::vector<uint8_t> touched;          // bit k: frame counts as touched for key k
    std::vector<bool> quiet;               // frame counts as quiet
};

// Replays the capture and works out every figure. False with the stream's
// error set when the capture is bad.
bool analyseCapture(CaptureStream *stream, const AnalysisOptions &options, Analysis *analysis);

// The figures as aligned tables.
QString analysisTable(const Analysis &analysis);
QByteArray analysisJson(const Analysis &analysis);

// Frequency names: "1M", "3M", "7M", "11M".
QString frequencyName(int frequency);

} // namespace cli
