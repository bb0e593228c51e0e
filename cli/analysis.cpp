#include "analysis.h"

#include "capturestream.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>

namespace cli {

namespace {

// Frames this close to a change of TouchResult are neither quiet nor
// touched: the finger is landing or lifting, or the debounce is counting.
constexpr qint64 ChangeGuard = 5;

double median(std::vector<uint16_t> &v)
{
    if (v.empty())
        return NAN;
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + long(mid), v.end());
    const double upper = v[mid];
    if (v.size() % 2)
        return upper;
    const double lower = *std::max_element(v.begin(), v.begin() + long(mid));
    return (lower + upper) / 2;
}

QJsonValue number(double v)
{
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue();
}

QString fixed(double v, int decimals)
{
    return std::isfinite(v) ? QString::number(v, 'f', decimals) : QStringLiteral("-");
}

QString margin(double counts, double sd)
{
    if (!std::isfinite(counts))
        return QStringLiteral("-");
    return QString::number(counts, 'f', 1) + QStringLiteral(" (") + fixed(sd, 1) + QStringLiteral(" sd)");
}

// Rows of cells, the first `left` columns left-aligned, the others
// right-aligned.
QString alignedTable(const QVector<QStringList> &rows, int left = 1)
{
    QVector<int> widths;
    for (const QStringList &row : rows)
        for (int i = 0; i < row.size(); ++i) {
            if (widths.size() <= i)
                widths.append(0);
            widths[i] = qMax(widths[i], row[i].size());
        }
    QString out;
    for (const QStringList &row : rows) {
        QString line = QStringLiteral("  ");
        for (int i = 0; i < row.size(); ++i) {
            if (i)
                line += QStringLiteral("  ");
            // The first columns and a trailing note read from the left.
            const bool fromLeft = i < left || (i == row.size() - 1 && row[i].startsWith(QLatin1String("no ")));
            line += fromLeft ? row[i].leftJustified(widths[i]) : row[i].rightJustified(widths[i]);
        }
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line + QLatin1Char('\n');
    }
    return out;
}

} // namespace

QString frequencyName(int frequency)
{
    static const char *names[4] = {"1M", "3M", "7M", "11M"};
    return QString::fromLatin1(names[frequency & 3]);
}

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

void ValueStore::reset(int channels)
{
    m_channels = channels;
    m_frames = 0;
    m_blocks.clear();
}

void ValueStore::append(const uint16_t *values)
{
    const size_t in = size_t(m_frames % BlockFrames);
    if (in == 0)
        m_blocks.emplace_back(new uint16_t[size_t(m_channels) * BlockFrames]);
    uint16_t *block = m_blocks.back().get();
    for (int c = 0; c < m_channels; ++c)
        block[size_t(c) * BlockFrames + in] = values[c];
    ++m_frames;
}

void ValueStore::frame(qint64 frame, uint16_t *values) const
{
    const uint16_t *block = m_blocks[size_t(frame / BlockFrames)].get();
    const size_t in = size_t(frame % BlockFrames);
    for (int c = 0; c < m_channels; ++c)
        values[c] = block[size_t(c) * BlockFrames + in];
}

namespace {

// The touched frames named with --touch: which keys they cover and, per
// frame, the keys named there. Empty when no range is named.
struct NamedTouches {
    uint8_t keys = 0;
    std::vector<uint8_t> frames;

    uint8_t at(qint64 i) const { return frames.empty() ? 0 : frames[size_t(i)]; }
};

// One pass over the file: the replay, the values and the per-channel
// statistics. The presses the replay reports go to `presses`.
bool replayAndSummarise(CaptureStream *stream, const TuneConfig &config, Analysis *a, PressCount *presses)
{
    const int channels = config.valuesPerFrame();
    std::vector<quint64> sum(size_t(channels), 0), sumSq(size_t(channels), 0);
    std::vector<int> lo(size_t(channels), 65535), hi(size_t(channels), 0);
    uint8_t last = 0;
    const bool ok = replayStream(stream, config, [&](qint64, const uint16_t *v, uint8_t result) {
        a->values.append(v);
        a->results.push_back(result);
        for (int c = 0; c < channels; ++c) {
            sum[size_t(c)] += v[c];
            sumSq[size_t(c)] += quint64(v[c]) * v[c];
            lo[size_t(c)] = qMin(lo[size_t(c)], int(v[c]));
            hi[size_t(c)] = qMax(hi[size_t(c)], int(v[c]));
        }
        presses->add(last, result);
        last = result;
    });
    if (!ok)
        return false;
    const qint64 n = a->values.frames();
    a->frames = n;

    a->channels.assign(size_t(channels), ChannelSummary());
    for (int c = 0; c < channels; ++c) {
        ChannelSummary &s = a->channels[size_t(c)];
        s.count = n;
        if (n == 0)
            continue;
        const long double mean = (long double)sum[size_t(c)] / n;
        const long double var = (long double)sumSq[size_t(c)] / n - mean * mean;
        s.mean = double(mean);
        s.sd = double(std::sqrt(std::max<long double>(var, 0)));
        s.min = lo[size_t(c)];
        s.max = hi[size_t(c)];
    }
    return true;
}

// Frames within ChangeGuard of a change of TouchResult.
std::vector<bool> framesNearChange(const std::vector<uint8_t> &results)
{
    const qint64 n = qint64(results.size());
    std::vector<bool> nearChange(size_t(n), false);
    for (qint64 i = 0; i < n; ++i) {
        const uint8_t before = i ? results[size_t(i - 1)] : 0;
        if (results[size_t(i)] != before)
            for (qint64 j = qMax<qint64>(0, i - ChangeGuard); j <= qMin(n - 1, i + ChangeGuard); ++j)
                nearChange[size_t(j)] = true;
    }
    return nearChange;
}

NamedTouches namedTouches(const QVector<KeyRange> &ranges, qint64 n)
{
    NamedTouches named;
    if (ranges.isEmpty())
        return named;
    named.frames.assign(size_t(n), 0);
    for (const KeyRange &r : ranges) {
        named.keys |= uint8_t(1u << r.key);
        for (qint64 f = r.frames.first; f <= qMin(r.frames.last, n); ++f)
            named.frames[size_t(f - 1)] |= uint8_t(1u << r.key);
    }
    return named;
}

// Which frames are quiet and which are touched, per key: the named ranges
// where given, else the replay away from its changes.
void classifyFrames(const AnalysisOptions &options, const NamedTouches &named, Analysis *a)
{
    const qint64 n = a->frames;
    const std::vector<bool> nearChange = framesNearChange(a->results);
    a->userQuiet = !options.quiet.isEmpty();
    a->quiet.assign(size_t(n), false);
    a->touched.assign(size_t(n), 0);
    if (a->userQuiet)
        for (const FrameRange &r : options.quiet)
            for (qint64 f = r.first; f <= qMin(r.last, n); ++f)
                a->quiet[size_t(f - 1)] = true;
    for (qint64 i = 0; i < n; ++i) {
        const uint8_t result = a->results[size_t(i)];
        const uint8_t user = named.at(i);
        uint8_t t = user;
        if (!nearChange[size_t(i)])
            t |= result & uint8_t(~named.keys);
        a->touched[size_t(i)] = t;
        if (!a->userQuiet)
            a->quiet[size_t(i)] = result == 0 && !nearChange[size_t(i)] && user == 0;
    }
}

// Noise, baseline, touch depth and margins of one channel of key k over its
// quiet and touched frames. The two vectors are scratch space, kept by the
// caller so that their memory is reused.
KeyChannelStats keyChannelStats(const Analysis &a, int k, int channel, const std::vector<int> &decision,
                                std::vector<uint16_t> &quietValues, std::vector<uint16_t> &touchedValues)
{
    const TuneConfig &config = a.config;
    const qint64 n = a.frames;
    KeyChannelStats cs;
    cs.channel = channel;
    cs.frequency = config.channelFrequency(cs.channel);
    cs.decision = std::find(decision.begin(), decision.end(), cs.channel) != decision.end();
    cs.trigger = config.triggerLevel(cs.channel);
    quietValues.clear();
    touchedValues.clear();
    qint64 qs = 0;
    quint64 qsq = 0;
    for (qint64 i = 0; i < n; ++i) {
        const uint16_t v = a.values.at(i, cs.channel);
        if (a.quiet[size_t(i)]) {
            quietValues.push_back(v);
            qs += v;
            qsq += quint64(v) * v;
        }
        if (a.touched[size_t(i)] & (1u << k))
            touchedValues.push_back(v);
    }
    cs.quietFrames = qint64(quietValues.size());
    cs.touchedFrames = qint64(touchedValues.size());
    if (!quietValues.empty()) {
        const long double m = (long double)qs / cs.quietFrames;
        cs.noiseSd = double(std::sqrt(std::max<long double>((long double)qsq / cs.quietFrames - m * m, 0)));
        const auto mm = std::minmax_element(quietValues.begin(), quietValues.end());
        cs.quietMin = *mm.first;
        cs.noiseP2p = *mm.second - *mm.first;
        cs.baseline = median(quietValues);
        cs.quietMargin = cs.quietMin - cs.trigger;
        cs.quietMarginSd = cs.noiseSd > 0 ? cs.quietMargin / cs.noiseSd : NAN;
    }
    if (!touchedValues.empty()) {
        cs.touchedMedian = median(touchedValues);
        cs.touchMargin = cs.trigger - cs.touchedMedian;
        cs.touchMarginSd = cs.noiseSd > 0 ? cs.touchMargin / cs.noiseSd : NAN;
    }
    cs.signal = cs.baseline - cs.touchedMedian;
    cs.snr = cs.noiseP2p > 0 ? cs.signal / cs.noiseP2p : NAN;
    return cs;
}

// The worst margins over the key's decision channels with difference d.
void suggestedMargins(const TuneConfig &config, int d, KeyStats *ks)
{
    ks->suggestedQuietMargin = ks->suggestedQuietMarginSd = INFINITY;
    ks->suggestedTouchMargin = ks->suggestedTouchMarginSd = INFINITY;
    for (const KeyChannelStats &cs : ks->channels) {
        if (!cs.decision)
            continue;
        const int trigger = config.references[cs.frequency] - d;
        const double q = cs.quietMin - trigger;
        const double t = trigger - cs.touchedMedian;
        ks->suggestedQuietMargin = std::min(ks->suggestedQuietMargin, q);
        ks->suggestedTouchMargin = std::min(ks->suggestedTouchMargin, t);
        ks->suggestedQuietMarginSd =
            std::min(ks->suggestedQuietMarginSd, cs.noiseSd > 0 ? q / cs.noiseSd : INFINITY);
        ks->suggestedTouchMarginSd =
            std::min(ks->suggestedTouchMarginSd, cs.noiseSd > 0 ? t / cs.noiseSd : INFINITY);
    }
}

// The difference that leaves the same worst margin on either side: the
// trigger level midway between the lowest quiet value and the touched
// median (on the decision channel that is tightest on each side). Where
// there is none, the reason.
void suggestDifference(const TuneConfig &config, KeyStats *ks)
{
    double aMin = INFINITY, bMin = INFINITY;
    for (const KeyChannelStats &cs : ks->channels) {
        if (!cs.decision)
            continue;
        const int ref = config.references[cs.frequency];
        aMin = std::min(aMin, cs.quietMin >= 0 ? double(cs.quietMin - ref) : NAN);
        bMin = std::min(bMin, ref - cs.touchedMedian);
    }
    if (ks->quietFrames == 0) {
        ks->noSuggestion = QStringLiteral("no quiet frames");
    } else if (ks->touchedFrames == 0) {
        ks->noSuggestion = QStringLiteral("no touched frames (name them with --touch)");
    } else if (!(std::isfinite(aMin) && std::isfinite(bMin))) {
        ks->noSuggestion = QStringLiteral("no figures");
    } else if (aMin + bMin <= 0) {
        // The two margins add up to the lowest quiet value minus the
        // touched median: no level has both on its right side.
        ks->noSuggestion = QStringLiteral("touched median not below the lowest quiet value");
    } else {
        const int d = int(std::lround((bMin - aMin) / 2));
        if (d < 1 || d > 255) {
            ks->noSuggestion = d < 1 ? QStringLiteral("the trigger level would be above the reference")
                                     : QStringLiteral("more than the module's 255");
        } else {
            ks->hasSuggestion = true;
            ks->suggested = d;
            suggestedMargins(config, d, ks);
        }
    }
}

// Per key: its channels' figures and its suggested difference.
void keyFigures(const PressCount &presses, Analysis *a)
{
    const TuneConfig &config = a->config;
    a->keys.clear();
    std::vector<uint16_t> quietValues, touchedValues;
    for (int k = 0; k < config.keys; ++k) {
        KeyStats ks;
        ks.key = k;
        ks.difference = config.differences[k];
        ks.presses = presses.presses[k];
        ks.held = presses.held[k];
        const std::vector<int> decision = config.decisionChannels(k);
        const int perKey = config.reliability ? 4 : 1;
        for (int j = 0; j < perKey; ++j) {
            const int channel = config.reliability ? 4 * k + j : k;
            const KeyChannelStats cs = keyChannelStats(*a, k, channel, decision, quietValues, touchedValues);
            ks.quietFrames = cs.quietFrames;
            ks.touchedFrames = cs.touchedFrames;
            ks.channels.push_back(cs);
        }
        suggestDifference(config, &ks);
        a->keys.push_back(ks);
    }
}

// The module again, with the suggested differences: presses per key, and
// presses that meet none of the key's touched frames.
bool replaySuggested(CaptureStream *stream, const NamedTouches &named, Analysis *a)
{
    const TuneConfig &config = a->config;
    const qint64 n = a->frames;
    a->suggestedConfig = config;
    for (const KeyStats &ks : a->keys)
        if (ks.hasSuggestion)
            a->suggestedConfig.differences[ks.key] = ks.suggested;
    Replayer replayer;
    QString error;
    if (!replayer.start(a->suggestedConfig, &error))
        return stream->failFile(error);
    a->suggestedResults.assign(size_t(n), 0);
    std::vector<uint16_t> v(static_cast<size_t>(config.valuesPerFrame()));
    uint8_t before = 0;
    uint8_t runMeets = 0; // the current press of key k has met a touched frame
    const auto endRuns = [&](uint8_t ended) {
        for (int k = 0; k < config.keys; ++k)
            if ((ended & (1u << k)) && !(runMeets & (1u << k)))
                ++a->keys[size_t(k)].suggestedOutside;
        runMeets &= uint8_t(~ended);
    };
    for (qint64 i = 0; i < n; ++i) {
        a->values.frame(i, v.data());
        const uint8_t r = replayer.step(v.data());
        a->suggestedResults[size_t(i)] = r;
        // Touched frames for this check: the named ranges, or every frame
        // the first replay held the key (landing and lifting included).
        const uint8_t inside = uint8_t(named.at(i) | (a->results[size_t(i)] & ~named.keys));
        endRuns(uint8_t(before & ~r));
        for (int k = 0; k < config.keys; ++k)
            if ((r & (1u << k)) && !(before & (1u << k)))
                ++a->keys[size_t(k)].suggestedPresses;
        runMeets |= uint8_t(r & inside);
        before = r;
    }
    endRuns(before);
    return true;
}

} // namespace

bool analyseCapture(CaptureStream *stream, const AnalysisOptions &options, Analysis *a)
{
    a->name = stream->name();
    a->config = options.config;
    a->values.reset(options.config.valuesPerFrame());
    a->results.clear();
    PressCount presses;
    if (!replayAndSummarise(stream, options.config, a, &presses))
        return false;
    const NamedTouches named = namedTouches(options.touch, a->frames);
    classifyFrames(options, named, a);
    keyFigures(presses, a);
    return replaySuggested(stream, named, a);
}

namespace {

QString channelsTable(const Analysis &a)
{
    QVector<QStringList> rows;
    rows << QStringList{QStringLiteral("channel"), QStringLiteral("count"), QStringLiteral("mean"),
                        QStringLiteral("sd"), QStringLiteral("min"), QStringLiteral("max")};
    for (size_t c = 0; c < a.channels.size(); ++c) {
        const ChannelSummary &s = a.channels[c];
        rows << QStringList{QStringLiteral("ch%1").arg(c + 1), QString::number(s.count), fixed(s.mean, 2),
                            fixed(s.sd, 2), s.count ? QString::number(s.min) : QStringLiteral("-"),
                            s.count ? QString::number(s.max) : QStringLiteral("-")};
    }
    return alignedTable(rows);
}

QString keysTable(const Analysis &a)
{
    QVector<QStringList> rows;
    rows << QStringList{QStringLiteral("key"),       QStringLiteral("channel"),   QStringLiteral("quiet"),
                        QStringLiteral("touched"),   QStringLiteral("baseline"),  QStringLiteral("noise sd"),
                        QStringLiteral("noise p-p"), QStringLiteral("signal"),    QStringLiteral("SNR"),
                        QStringLiteral("trigger"),   QStringLiteral("quiet margin"), QStringLiteral("touch margin")};
    for (const KeyStats &ks : a.keys)
        for (const KeyChannelStats &cs : ks.channels)
            rows << QStringList{QString::number(ks.key),
                                QStringLiteral("ch%1 %2%3")
                                    .arg(cs.channel + 1)
                                    .arg(frequencyName(cs.frequency))
                                    .arg(cs.decision ? QStringLiteral("*") : QString()),
                                QString::number(cs.quietFrames),
                                QString::number(cs.touchedFrames),
                                fixed(cs.baseline, 1),
                                fixed(cs.noiseSd, 2),
                                cs.noiseP2p >= 0 ? QString::number(cs.noiseP2p) : QStringLiteral("-"),
                                fixed(cs.signal, 1),
                                fixed(cs.snr, 1),
                                QString::number(cs.trigger),
                                margin(cs.quietMargin, cs.quietMarginSd),
                                margin(cs.touchMargin, cs.touchMarginSd)};
    return alignedTable(rows, 2);
}

// The suggestions per key, and the --dif option that gives them all.
QString suggestionsTable(const Analysis &a)
{
    QVector<QStringList> rows;
    rows << QStringList{QStringLiteral("key"),          QStringLiteral("presses"),      QStringLiteral("dif"),
                        QStringLiteral("suggested"),    QStringLiteral("quiet margin"), QStringLiteral("touch margin"),
                        QStringLiteral("then presses"), QStringLiteral("outside touched frames"), QString()};
    QStringList difs;
    for (const KeyStats &ks : a.keys) {
        difs << QString::number(a.suggestedConfig.differences[ks.key]);
        rows << QStringList{QString::number(ks.key),
                            QString::number(ks.presses),
                            QString::number(ks.difference),
                            ks.hasSuggestion ? QString::number(ks.suggested) : QStringLiteral("-"),
                            ks.hasSuggestion ? margin(ks.suggestedQuietMargin, ks.suggestedQuietMarginSd) : QStringLiteral("-"),
                            ks.hasSuggestion ? margin(ks.suggestedTouchMargin, ks.suggestedTouchMarginSd) : QStringLiteral("-"),
                            QString::number(ks.suggestedPresses),
                            QString::number(ks.suggestedOutside),
                            ks.hasSuggestion ? QString() : QStringLiteral("no suggestion: ") + ks.noSuggestion};
    }
    return alignedTable(rows) + QStringLiteral("  --dif %1\n").arg(difs.join(QLatin1Char(',')));
}

} // namespace

QString analysisTable(const Analysis &a)
{
    QString out;
    out += QStringLiteral("capture %1: %2 frames of %3 channels\n").arg(a.name).arg(a.frames).arg(a.channels.size());
    out += QStringLiteral("replayed with %1\n\n").arg(a.config.describe());
    out += QStringLiteral("Channels\n") + channelsTable(a) + QLatin1Char('\n');
    out += QStringLiteral("Keys (quiet frames: %1; * = channel the press decision reads; margins in counts and "
                          "in noise standard deviations)\n")
               .arg(a.userQuiet ? QStringLiteral("as named by --quiet")
                                : QStringLiteral("TouchResult 0, more than 5 frames from a change"));
    out += keysTable(a) + QLatin1Char('\n');
    out += QStringLiteral("Suggested touch differences (trigger level midway between the lowest quiet value and "
                          "the touched median on the * channels) and the replay with them\n");
    out += suggestionsTable(a);
    return out;
}

namespace {

QJsonObject configJson(const TuneConfig &config)
{
    QJsonObject cfg;
    cfg[QStringLiteral("mode")] = config.reliability ? QStringLiteral("reliability") : QStringLiteral("sensitivity");
    cfg[QStringLiteral("keys")] = config.keys;
    QJsonArray ths;
    for (int f = 0; f < 4; ++f)
        ths.append(config.references[f]);
    cfg[QStringLiteral("ths")] = ths;
    QJsonArray difs;
    for (int k = 0; k < config.keys; ++k)
        difs.append(config.differences[k]);
    cfg[QStringLiteral("dif")] = difs;
    cfg[QStringLiteral("tkfs")] = config.frequency;
    cfg[QStringLiteral("debounce")] = config.debounce;
    return cfg;
}

QJsonArray channelsJson(const std::vector<ChannelSummary> &summaries)
{
    QJsonArray channels;
    for (size_t c = 0; c < summaries.size(); ++c) {
        const ChannelSummary &s = summaries[c];
        QJsonObject o;
        o[QStringLiteral("channel")] = int(c + 1);
        o[QStringLiteral("count")] = double(s.count);
        o[QStringLiteral("mean")] = number(s.mean);
        o[QStringLiteral("sd")] = number(s.sd);
        o[QStringLiteral("min")] = s.count ? QJsonValue(s.min) : QJsonValue();
        o[QStringLiteral("max")] = s.count ? QJsonValue(s.max) : QJsonValue();
        channels.append(o);
    }
    return channels;
}

// The margins on either side of a trigger level, in counts and in noise
// standard deviations.
void putMargins(QJsonObject *o, double quiet, double quietSd, double touch, double touchSd)
{
    (*o)[QStringLiteral("quiet_margin")] = number(quiet);
    (*o)[QStringLiteral("quiet_margin_sd")] = number(quietSd);
    (*o)[QStringLiteral("touch_margin")] = number(touch);
    (*o)[QStringLiteral("touch_margin_sd")] = number(touchSd);
}

QJsonObject keyChannelJson(const KeyChannelStats &cs)
{
    QJsonObject c;
    c[QStringLiteral("channel")] = cs.channel + 1;
    c[QStringLiteral("frequency")] = frequencyName(cs.frequency);
    c[QStringLiteral("decision")] = cs.decision;
    c[QStringLiteral("baseline")] = number(cs.baseline);
    c[QStringLiteral("noise_sd")] = number(cs.noiseSd);
    c[QStringLiteral("noise_p2p")] = cs.noiseP2p >= 0 ? QJsonValue(cs.noiseP2p) : QJsonValue();
    c[QStringLiteral("signal")] = number(cs.signal);
    c[QStringLiteral("snr")] = number(cs.snr);
    c[QStringLiteral("trigger")] = cs.trigger;
    putMargins(&c, cs.quietMargin, cs.quietMarginSd, cs.touchMargin, cs.touchMarginSd);
    return c;
}

QJsonObject suggestionJson(const KeyStats &ks)
{
    QJsonObject s;
    if (ks.hasSuggestion) {
        s[QStringLiteral("dif")] = ks.suggested;
        putMargins(&s, ks.suggestedQuietMargin, ks.suggestedQuietMarginSd, ks.suggestedTouchMargin,
                   ks.suggestedTouchMarginSd);
    } else {
        s[QStringLiteral("dif")] = QJsonValue();
        s[QStringLiteral("reason")] = ks.noSuggestion;
    }
    s[QStringLiteral("presses")] = double(ks.suggestedPresses);
    s[QStringLiteral("presses_outside_touched")] = double(ks.suggestedOutside);
    return s;
}

QJsonObject keyJson(const KeyStats &ks)
{
    QJsonObject o;
    o[QStringLiteral("key")] = ks.key;
    o[QStringLiteral("dif")] = ks.difference;
    o[QStringLiteral("presses")] = double(ks.presses);
    o[QStringLiteral("frames_held")] = double(ks.held);
    o[QStringLiteral("quiet_frames")] = double(ks.quietFrames);
    o[QStringLiteral("touched_frames")] = double(ks.touchedFrames);
    QJsonArray chs;
    for (const KeyChannelStats &cs : ks.channels)
        chs.append(keyChannelJson(cs));
    o[QStringLiteral("channels")] = chs;
    o[QStringLiteral("suggested")] = suggestionJson(ks);
    return o;
}

} // namespace

QByteArray analysisJson(const Analysis &a)
{
    QJsonObject root;
    root[QStringLiteral("capture")] = a.name;
    root[QStringLiteral("frames")] = double(a.frames);
    root[QStringLiteral("config")] = configJson(a.config);
    QJsonArray sdifs;
    for (int k = 0; k < a.config.keys; ++k)
        sdifs.append(a.suggestedConfig.differences[k]);
    root[QStringLiteral("suggested_dif")] = sdifs;
    root[QStringLiteral("quiet_from")] = a.userQuiet ? QStringLiteral("ranges") : QStringLiteral("replay");
    root[QStringLiteral("channels")] = channelsJson(a.channels);
    QJsonArray keys;
    for (const KeyStats &ks : a.keys)
        keys.append(keyJson(ks));
    root[QStringLiteral("keys")] = keys;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace cli
