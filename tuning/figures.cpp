#include "figures.h"

#include <algorithm>

namespace tuning {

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

// The touched frames named with --touch: which keys they cover and, per
// frame, the keys named there. Empty when no range is named.
struct NamedTouches {
    uint8_t keys = 0;
    std::vector<uint8_t> frames;

    uint8_t at(qint64 i) const { return frames.empty() ? 0 : frames[size_t(i)]; }
};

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
        ks->noSuggestion = QStringLiteral("no touched frames");
        ks->wantsTouchRanges = true;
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
bool replaySuggested(const NamedTouches &named, Analysis *a, QString *error)
{
    const TuneConfig &config = a->config;
    const qint64 n = a->frames;
    a->suggestedConfig = config;
    for (const KeyStats &ks : a->keys)
        if (ks.hasSuggestion)
            a->suggestedConfig.differences[ks.key] = ks.suggested;
    Replayer replayer;
    if (!replayer.start(a->suggestedConfig, error))
        return false;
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

bool Analyser::start(const AnalysisOptions &options, Analysis *a, QString *error)
{
    m_options = options;
    m_a = a;
    const int channels = options.config.valuesPerFrame();
    a->config = options.config;
    a->values.reset(channels);
    a->results.clear();
    m_presses = PressCount();
    m_last = 0;
    m_sum.assign(size_t(channels), 0);
    m_sumSq.assign(size_t(channels), 0);
    m_lo.assign(size_t(channels), 65535);
    m_hi.assign(size_t(channels), 0);
    return m_replayer.start(options.config, error);
}

void Analyser::add(const uint16_t *v)
{
    const uint8_t result = m_replayer.step(v);
    m_a->values.append(v);
    m_a->results.push_back(result);
    for (size_t c = 0; c < m_sum.size(); ++c) {
        m_sum[c] += v[c];
        m_sumSq[c] += quint64(v[c]) * v[c];
        m_lo[c] = qMin(m_lo[c], int(v[c]));
        m_hi[c] = qMax(m_hi[c], int(v[c]));
    }
    m_presses.add(m_last, result);
    m_last = result;
}

bool Analyser::finish(QString *error)
{
    Analysis *a = m_a;
    const qint64 n = a->values.frames();
    const int channels = int(m_sum.size());
    a->frames = n;
    a->channels.assign(size_t(channels), ChannelSummary());
    for (int c = 0; c < channels; ++c) {
        ChannelSummary &s = a->channels[size_t(c)];
        s.count = n;
        if (n == 0)
            continue;
        const long double mean = (long double)m_sum[size_t(c)] / n;
        const long double var = (long double)m_sumSq[size_t(c)] / n - mean * mean;
        s.mean = double(mean);
        s.sd = double(std::sqrt(std::max<long double>(var, 0)));
        s.min = m_lo[size_t(c)];
        s.max = m_hi[size_t(c)];
    }
    const NamedTouches named = namedTouches(m_options.touch, n);
    classifyFrames(m_options, named, a);
    keyFigures(m_presses, a);
    return replaySuggested(named, a, error);
}

} // namespace tuning
