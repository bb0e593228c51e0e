// SPDX-License-Identifier: GPL-3.0-or-later
#include "figures.h"

#include "atonce.h"
#include "falsepress.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <iterator>
#include <mutex>

namespace tuning {

namespace {

// Counts a suggested trigger level must leave on either side of the worst
// quiet and the worst touched value.
constexpr int kMinMargin = 3;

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

// A straight line through a channel's quiet values against time: the rest
// level's drift.
struct Trend {
    double perMinute = 0; // counts a minute
    double at0 = 0;       // the line at frame 0
    bool measured = false; // told from noise: the capture shows it
    double limit = NAN;   // the smallest slope told from none, counts a minute
    double slopeTerm = NAN, countTerm = NAN; // its parts: 3 sd of the slope, a count over the span
    double minutes = 0;   // the quiet frames' span
    double at(qint64 i, double minutesPerFrame) const { return at0 + perMinute * i * minutesPerFrame; }
};

// The slope's sd from the means of the quiet values in twenty or more time
// bins of at least a minute's worth: hum and slow wander that the frames'
// own scatter hides show in how the means stray from a line.
double binnedSlopeSd(const Analysis &a, int channel, double minutesPerFrame, double meanT, double span)
{
    const double binMinutes = std::min(1.0, span / 20);
    if (!(binMinutes > 0))
        return 0;
    std::vector<long double> sum, count;
    for (qint64 i = 0; i < a.frames; ++i) {
        if (!a.truth.quiet[size_t(i)])
            continue;
        const size_t b = size_t(i * minutesPerFrame / binMinutes);
        if (b >= sum.size()) {
            sum.resize(b + 1, 0);
            count.resize(b + 1, 0);
        }
        sum[b] += a.values.at(i, channel);
        count[b] += 1;
    }
    std::vector<double> t, v;
    for (size_t b = 0; b < sum.size(); ++b)
        if (count[b] > 0) {
            t.push_back((b + 0.5) * binMinutes - meanT);
            v.push_back(double(sum[b] / count[b]));
        }
    if (t.size() < 4)
        return 0;
    double stt = 0, stv = 0, sv = 0, tm = 0;
    for (size_t i = 0; i < t.size(); ++i)
        tm += t[i] / double(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        stt += (t[i] - tm) * (t[i] - tm);
        stv += (t[i] - tm) * v[i];
        sv += v[i];
    }
    const double slope = stv / stt, mean = sv / double(v.size());
    double rss = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const double res = v[i] - mean - slope * (t[i] - tm);
        rss += res * res;
    }
    return std::sqrt(rss / double(t.size() - 2) / stt);
}

Trend fitTrend(const Analysis &a, int channel, double minutesPerFrame)
{
    long double n = 0, st = 0, stt = 0, sv = 0, stv = 0, svv = 0;
    for (qint64 i = 0; i < a.frames; ++i) {
        if (!a.truth.quiet[size_t(i)])
            continue;
        const long double t = i * minutesPerFrame, v = a.values.at(i, channel);
        n += 1;
        st += t;
        stt += t * t;
        sv += v;
        stv += t * v;
        svv += v * v;
    }
    Trend tr;
    const long double ctt = stt - st * st / std::max<long double>(n, 1);
    if (n < 3 || ctt <= 0)
        return tr;
    const long double ctv = stv - st * sv / n, cvv = svv - sv * sv / n;
    tr.perMinute = double(ctv / ctt);
    tr.at0 = double((sv - ctv / ctt * st) / n);
    // The slope stands out of its own uncertainty, and moves the level by
    // more than a count and more than the noise over the quiet time.
    const double residual = double(std::sqrt(std::max<long double>((cvv - ctv * ctv / ctt) / n, 0)));
    const double slopeSd = residual / double(std::sqrt(ctt));
    const double span = double(std::sqrt(12 * ctt / n)); // minutes the quiet frames spread over
    tr.measured = std::abs(tr.perMinute) > 3 * slopeSd && std::abs(tr.perMinute) * span >= std::max(1.0, residual);
    tr.minutes = span;
    tr.slopeTerm = 3 * std::max(slopeSd, binnedSlopeSd(a, channel, minutesPerFrame, double(st / n), span));
    tr.countTerm = std::max(1.0, residual) / span;
    tr.limit = std::max(tr.slopeTerm, tr.countTerm);
    return tr;
}

// Noise around a measured trend: sd, peak-to-peak and the lowest quiet and
// highest touched values less the trend, with the trend at the end.
void noiseAroundTrend(const Analysis &a, int k, const Trend &tr, double minutesPerFrame, KeyChannelStats *cs)
{
    long double n = 0, s = 0, sq = 0;
    double lo = INFINITY, hi = -INFINITY, touchedHi = -INFINITY;
    for (qint64 i = 0; i < a.frames; ++i) {
        const bool quiet = a.truth.quiet[size_t(i)], touched = a.truth.touched[size_t(i)] & (1u << k);
        if (!quiet && !touched)
            continue;
        const double r = a.values.at(i, cs->channel) - tr.at(i, minutesPerFrame);
        if (touched) {
            touchedHi = std::max(touchedHi, r);
            continue;
        }
        n += 1;
        s += r;
        sq += (long double)r * r;
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    const long double m = n > 0 ? s / n : 0;
    cs->driftPerMinute = tr.perMinute;
    cs->restAtEnd = tr.at(a.frames - 1, minutesPerFrame);
    cs->quietBelow = lo;
    cs->touchedAbove = std::isfinite(touchedHi) ? touchedHi : NAN;
    cs->noiseSd = double(std::sqrt(std::max<long double>(sq / std::max<long double>(n, 1) - m * m, 0)));
    cs->noiseP2p = int(std::lround(hi - lo));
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
        if (a.truth.quiet[size_t(i)]) {
            quietValues.push_back(v);
            qs += v;
            qsq += quint64(v) * v;
        }
        if (a.truth.touched[size_t(i)] & (1u << k))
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
        const double minutesPerFrame = a.truth.secondsPerFrame / 60;
        const Trend trend = fitTrend(a, cs.channel, minutesPerFrame);
        if (trend.measured)
            noiseAroundTrend(a, k, trend, minutesPerFrame, &cs);
        cs.driftLimitPerMinute = trend.limit;
        cs.driftFitPerMinute = trend.perMinute;
        cs.driftSlopeTerm = trend.slopeTerm;
        cs.driftCountTerm = trend.countTerm;
        cs.driftMinutes = trend.minutes;
        cs.quietMargin = cs.quietMin - cs.trigger;
        cs.quietMarginSd = cs.noiseSd > 0 ? cs.quietMargin / cs.noiseSd : NAN;
    }
    if (!touchedValues.empty()) {
        cs.touchedMax = *std::max_element(touchedValues.begin(), touchedValues.end());
        cs.touchedMedian = median(touchedValues);
        cs.touchMargin = cs.trigger - cs.touchedMax;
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
        const double t = trigger - cs.touchedMax;
        ks->suggestedQuietMargin = std::min(ks->suggestedQuietMargin, q);
        ks->suggestedTouchMargin = std::min(ks->suggestedTouchMargin, t);
        ks->suggestedQuietMarginSd =
            std::min(ks->suggestedQuietMarginSd, cs.noiseSd > 0 ? q / cs.noiseSd : INFINITY);
        ks->suggestedTouchMarginSd =
            std::min(ks->suggestedTouchMarginSd, cs.noiseSd > 0 ? t / cs.noiseSd : INFINITY);
    }
}

// How far below the reference a channel's quiet values reach and its
// touched values stay, now or, at its drift, holdMinutes after the end.
void reachAndRise(const KeyChannelStats &cs, int ref, double holdMinutes, double *reach, double *rise)
{
    *reach = ref - cs.quietMin;
    *rise = ref - cs.touchedMax;
    if (holdMinutes > 0 && !std::isfinite(cs.driftPerMinute) && std::isfinite(cs.driftLimitPerMinute)) {
        // A drift the capture cannot tell from none may be there either way.
        *reach += cs.driftLimitPerMinute * holdMinutes;
        *rise -= cs.driftLimitPerMinute * holdMinutes;
        return;
    }
    if (holdMinutes <= 0 || !std::isfinite(cs.driftPerMinute))
        return;
    const double later = cs.restAtEnd + cs.driftPerMinute * holdMinutes;
    *reach = std::max(*reach, ref - (later + cs.quietBelow));
    if (std::isfinite(cs.touchedAbove))
        *rise = std::min(*rise, ref - (later + cs.touchedAbove));
}

// The worst reach of the quiet values and rise of the touched values below
// the references over the key's decision channels, holdMinutes after the
// end; false when no channel has both.
bool keyReachAndRise(const TuneConfig &config, const KeyStats &ks, double holdMinutes, double *reach, double *rise)
{
    *reach = -INFINITY;
    *rise = INFINITY;
    for (const KeyChannelStats &cs : ks.channels) {
        if (!cs.decision || cs.quietMin < 0 || cs.touchedMax < 0)
            continue;
        double r = 0, t = 0;
        reachAndRise(cs, config.references[cs.frequency], holdMinutes, &r, &t);
        *reach = std::max(*reach, r);
        *rise = std::min(*rise, t);
    }
    return std::isfinite(*reach);
}

// Why no level holds for holdMinutes: the drift and how long some level
// still keeps kMinMargin on both sides.
QString driftReason(const TuneConfig &config, const KeyStats &ks, double holdMinutes)
{
    double lo = 0, hi = holdMinutes, reach = 0, rise = 0;
    for (int i = 0; i < 30; ++i) {
        const double mid = (lo + hi) / 2;
        keyReachAndRise(config, ks, mid, &reach, &rise);
        (rise - reach >= 2 * kMinMargin ? lo : hi) = mid;
    }
    if (!std::isfinite(ks.driftPerMinute) && std::isfinite(ks.driftLimitPerMinute))
        return QStringLiteral("the capture cannot tell a drift below %1 counts a minute from none, and at that drift "
                              "no level keeps %2 counts on both sides for %3 minutes: the best lasts %4 minutes; a "
                              "capture of %5 minutes would tell")
            .arg(ks.driftLimitPerMinute, 0, 'f', 2)
            .arg(kMinMargin)
            .arg(holdMinutes, 0, 'f', 0)
            .arg(lo, 0, 'f', 0)
            .arg(minutesToTell(ks, ks.driftLimitPerMinute * lo / holdMinutes), 0, 'f', 0);
    return QStringLiteral("at the measured drift of %1 counts a minute no level keeps %2 counts on both sides for "
                          "%3 minutes: the best lasts %4 minutes")
        .arg(ks.driftPerMinute, 0, 'f', 2)
        .arg(kMinMargin)
        .arg(holdMinutes, 0, 'f', 0)
        .arg(lo, 0, 'f', 0);
}

// The difference with the widest margin on both sides of the worst cases:
// the trigger level midway between the lowest quiet value and the highest
// value held inside a touch, both below the reference, on the decision
// channel tightest on each side; with holdMinutes, those values as the
// drift takes them by then. Where no level leaves kMinMargin on both sides,
// the reason with the figures.
void suggestDifference(const TuneConfig &config, const KeyTruth &truth, double holdMinutes, KeyStats *ks)
{
    double quietReach = 0, touchRise = 0, nowReach = 0, nowRise = 0;
    const bool figures = keyReachAndRise(config, *ks, holdMinutes, &quietReach, &touchRise);
    keyReachAndRise(config, *ks, 0, &nowReach, &nowRise);
    if (ks->quietFrames == 0) {
        ks->noSuggestion = QStringLiteral("no quiet frames");
    } else if (ks->touchedFrames == 0) {
        ks->noSuggestion = truth.split ? QStringLiteral("no touched frames")
                                       : QStringLiteral("no touches found, ") + truth.noSplit;
        ks->wantsTouchRanges = true;
    } else if (!figures) {
        ks->noSuggestion = QStringLiteral("no figures");
    } else if (nowRise - nowReach < 2 * kMinMargin) {
        ks->noSuggestion = QStringLiteral("quiet values reach %1, touched values rise to %2: no level between them "
                                          "leaves %3 counts on both sides")
                               .arg(-nowReach)
                               .arg(-nowRise)
                               .arg(kMinMargin);
    } else if (touchRise - quietReach < 2 * kMinMargin) {
        ks->noSuggestion = driftReason(config, *ks, holdMinutes);
    } else {
        const int d = int(std::floor((quietReach + touchRise) / 2));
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

// The decision channel whose margin runs out first at its drift; else the
// steepest drift measured, towards the trigger or away.
void keyDrift(KeyStats *ks)
{
    for (const KeyChannelStats &cs : ks->channels) {
        if (!cs.decision || !std::isfinite(cs.driftPerMinute))
            continue;
        const double minutes = minutesToTrigger(cs, cs.trigger);
        if (std::isfinite(minutes)) {
            if (!(minutes >= ks->marginMinutes)) {
                ks->marginMinutes = minutes;
                ks->driftPerMinute = cs.driftPerMinute;
            }
        } else if (!std::isfinite(ks->marginMinutes) && !(std::abs(cs.driftPerMinute) <= std::abs(ks->driftPerMinute))) {
            ks->driftPerMinute = cs.driftPerMinute;
        }
    }
    if (std::isfinite(ks->driftPerMinute))
        return;
    // No drift measured: the worst the capture cannot exclude.
    for (const KeyChannelStats &cs : ks->channels) {
        if (!cs.decision || !std::isfinite(cs.driftLimitPerMinute) || cs.quietMin < 0)
            continue;
        const double minutes = std::max(0, cs.quietMin - cs.trigger) / cs.driftLimitPerMinute;
        if (!(minutes >= ks->worstMarginMinutes)) {
            ks->worstMarginMinutes = minutes;
            ks->driftLimitPerMinute = cs.driftLimitPerMinute;
            ks->driftFitPerMinute = cs.driftFitPerMinute;
            ks->driftSlopeTerm = cs.driftSlopeTerm;
            ks->driftCountTerm = cs.driftCountTerm;
            ks->capturedMinutes = cs.driftMinutes;
        }
    }
}

// Per key: its channels' figures and its suggested difference.
void keyFigures(const PressCount &presses, double holdMinutes, Analysis *a)
{
    const TuneConfig &config = a->config;
    const int perKey = config.reliability ? 4 : 1;
    // Every channel's figures read the values and the touches only: all at
    // once, each into its own place.
    std::vector<KeyChannelStats> channels(size_t(config.keys * perKey));
    eachAtOnce(int(channels.size()), 4 * a->frames, [&](int c) {
        std::vector<uint16_t> quietValues, touchedValues;
        const int k = c / perKey;
        const int channel = config.reliability ? c : k;
        channels[size_t(c)] = keyChannelStats(*a, k, channel, config.decisionChannels(k), quietValues, touchedValues);
    });
    a->keys.clear();
    for (int k = 0; k < config.keys; ++k) {
        KeyStats ks;
        ks.key = k;
        ks.difference = config.differences[k];
        ks.presses = presses.presses[k];
        ks.held = presses.held[k];
        ks.check = a->check.keys[size_t(k)];
        for (int j = 0; j < perKey; ++j) {
            const KeyChannelStats &cs = channels[size_t(k * perKey + j)];
            ks.quietFrames = cs.quietFrames;
            ks.touchedFrames = cs.touchedFrames;
            ks.channels.push_back(cs);
        }
        keyDrift(&ks);
        suggestDifference(config, a->truth.keys[size_t(k)], holdMinutes, &ks);
        a->keys.push_back(ks);
    }
}

// "replay with 33: 31 presses for 7 touches (24 outside them, ...)".
QString refusal(int d, const KeyCheck &c)
{
    QStringList what;
    if (c.outside)
        what << QStringLiteral("%1 outside them").arg(c.outside);
    if (c.repeated)
        what << QStringLiteral("%1 reported more than once").arg(c.repeated);
    if (c.missed)
        what << QStringLiteral("%1 not reported").arg(c.missed);
    if (c.missedJoint)
        what << QStringLiteral("%1 not reported while another key was held: one key at a time").arg(c.missedJoint);
    if (c.shortPresses)
        what << QStringLiteral("%1 too short").arg(c.shortPresses);
    if (c.stuck)
        what << QStringLiteral("%1 stuck").arg(c.stuck);
    if (c.missedAlone)
        what << QStringLiteral("%1 not reported: reported only while one of keys 0-3 is triggered").arg(c.missedAlone);
    if (c.brokeOther)
        what << QStringLiteral("%1 reports of other keys taken away").arg(c.brokeOther);
    return QStringLiteral("the replay with %1 reports %2 presses for %3 touches (%4)")
        .arg(d)
        .arg(c.presses)
        .arg(c.touches)
        .arg(what.join(QStringLiteral(", ")));
}

// Of the clean differences of ks, the one with the widest margins on both
// sides (the smaller of its two worst margins the largest); false when none
// is clean.
bool widestClean(const TuneConfig &config, const std::vector<bool> &clean, KeyStats *ks)
{
    int best = -1;
    double bestMargin = -INFINITY;
    for (int d = 1; d < int(clean.size()); ++d) {
        if (!clean[size_t(d)])
            continue;
        suggestedMargins(config, d, ks);
        const double m = std::min(ks->suggestedQuietMargin, ks->suggestedTouchMargin);
        if (m > bestMargin) {
            bestMargin = m;
            best = d;
        }
    }
    if (best < 0)
        return false;
    ks->suggested = best;
    suggestedMargins(config, best, ks);
    return true;
}

// The least debounce (up to 10) at which key k replays cleanly at the
// refused difference, the others as in config; 0 when none.
Result<QString> debounceThatCleans(const Analysis &a, const TuneConfig &config, int k, int *debounce)
{
    *debounce = 0;
    for (int b = 1; b <= DebounceWhatIf::kDebounces; ++b) {
        if (b == config.debounce)
            continue;
        TuneConfig probe = config;
        probe.debounce = b;
        bool exact = false;
        if (auto replayed = replayExact(a.values, a.truth, probe, {k}, &exact); !replayed)
            return replayed;
        if (exact) {
            *debounce = b;
            break;
        }
    }
    return Result<QString>::success();
}

// "; no difference replays cleanly at debounce 3; with debounce 5 (5 ms at
// 1000 frames a second) 37 does".
QString debounceHint(const Analysis &a, const KeyStats &ks)
{
    QString text = QStringLiteral("; no difference replays cleanly at debounce %1").arg(a.config.debounce);
    if (ks.cleanDebounce > 0)
        text += QStringLiteral("; with debounce %1 (%2 ms at %3 frames a second) %4 does")
                    .arg(ks.cleanDebounce)
                    .arg(ks.cleanDebounce * a.truth.secondsPerFrame * 1000, 0, 'g', 4)
                    .arg(1 / a.truth.secondsPerFrame, 0, 'g', 5)
                    .arg(ks.tried);
    else
        text += QStringLiteral(", nor at any debounce up to %1").arg(DebounceWhatIf::kDebounces);
    return text;
}

// The module again with the suggestions and the given differences of the
// keys without one, checked against the touches; the keys whose replay is
// not right lose their suggestion, until every one left passes.
Result<QString> replayUntilRight(Analysis *a, std::vector<int> *refused)
{
    for (;;) {
        a->suggestedConfig = a->config;
        for (const KeyStats &ks : a->keys)
            if (ks.hasSuggestion)
                a->suggestedConfig.differences[ks.key] = ks.suggested;
        if (auto replayed = replayValues(a->values, a->suggestedConfig, &a->suggestedResults, &a->suggestedTriggered);
            !replayed)
            return replayed;
        a->suggestedCheck =
            checkReplay(a->suggestedConfig, a->values, a->suggestedResults, a->truth, a->suggestedTriggered);
        bool any = false;
        for (KeyStats &ks : a->keys) {
            ks.suggestedCheck = a->suggestedCheck.keys[size_t(ks.key)];
            if (!ks.hasSuggestion || ks.suggestedCheck.pressesRight())
                continue;
            any = true;
            ks.hasSuggestion = false;
            if (ks.searched) { // a searched value another key's change undid
                ks.searched = false;
                ks.noSuggestion = refusal(ks.suggested, ks.suggestedCheck);
                continue;
            }
            ks.noSuggestion = refusal(ks.suggested, ks.suggestedCheck);
            ks.tried = ks.suggested;
            // A lone touch of keys 4-7 is never reported, whatever the
            // difference or the debounce: nothing to search for.
            if (!ks.suggestedCheck.missedAlone)
                refused->push_back(ks.key);
        }
        if (!any)
            return Result<QString>::success();
    }
}

// For a key whose midway level was refused: every difference replayed, the
// keys with a suggestion at theirs and the others at the given ones, and
// the clean one with the widest margins taken; with none, the debounce that
// would clean the midway level.
Result<QString> searchClean(Analysis *a, KeyStats *ks)
{
    std::vector<int> judged;
    for (const KeyStats &o : a->keys)
        if (o.hasSuggestion)
            judged.push_back(o.key);
    std::vector<bool> clean;
    qint64 replayed = 0;
    if (auto found = cleanDifferencesOf(a->values, a->truth, a->suggestedConfig, ks->key, judged, &clean, &replayed);
        !found)
        return found;
    if (widestClean(a->suggestedConfig, clean, ks)) {
        ks->hasSuggestion = ks->searched = true;
        ks->noSuggestion.clear();
        return Result<QString>::success();
    }
    ks->suggested = ks->tried;
    TuneConfig at = a->suggestedConfig;
    at.differences[ks->key] = ks->tried;
    if (auto found = debounceThatCleans(*a, at, ks->key, &ks->cleanDebounce); !found)
        return found;
    ks->noSuggestion += debounceHint(*a, *ks);
    return Result<QString>::success();
}

// The safe ranges of the suggestions as they are first tried, searched in
// child processes while this one replays them: where none is refused they
// are the ranges of the very configuration and keys whatIf() searches.
struct EarlyRanges {
    TuneConfig config;
    std::vector<int> keys;
    std::vector<SafeRange> ranges;
    bool found = false;
};

bool sameConfig(const TuneConfig &x, const TuneConfig &y)
{
    return x.reliability == y.reliability && x.keys == y.keys && x.frequency == y.frequency
        && x.debounce == y.debounce && std::equal(std::begin(x.references), std::end(x.references), y.references)
        && std::equal(std::begin(x.differences), std::end(x.differences), y.differences);
}

// The keys with a suggestion and the configuration replayUntilRight()
// replays them with.
void suggestedNow(const Analysis &a, TuneConfig *config, std::vector<int> *keys)
{
    *config = a.config;
    keys->clear();
    for (const KeyStats &ks : a.keys)
        if (ks.hasSuggestion) {
            config->differences[ks.key] = ks.suggested;
            keys->push_back(ks.key);
        }
}

// The first replay of the suggestions, with their safe ranges searched
// beside it where there are processors to spare (into *early).
Result<QString> firstReplay(Analysis *a, std::vector<int> *refused, EarlyRanges *early)
{
    suggestedNow(*a, &early->config, &early->keys);
    if (replayWorkers() < 2 || early->keys.empty())
        return replayUntilRight(a, refused);
    AtOnce search([a, early] {
        early->found = bool(safeRanges(a->values, a->truth, early->config, early->keys, &early->ranges));
    });
    Result<QString> replayed = Result<QString>::success();
    {
        // The search's jobs that fall back to this process wait for it.
        const std::lock_guard<std::recursive_mutex> here(moduleHere());
        replayed = replayUntilRight(a, refused);
    }
    search.wait();
    return replayed;
}

// The suggestions checked by replay: the midway levels first; each refused
// one is then searched for, one key at a time, and whatever is found
// replayed with the rest again.
Result<QString> replaySuggested(Analysis *a, EarlyRanges *early)
{
    std::vector<int> refused;
    if (auto replayed = firstReplay(a, &refused, early); !replayed)
        return replayed;
    for (size_t i = 0; i < refused.size(); ++i) {
        KeyStats &ks = a->keys[size_t(refused[i])];
        if (auto searched = searchClean(a, &ks); !searched)
            return searched;
        if (!ks.hasSuggestion)
            continue;
        if (auto replayed = replayUntilRight(a, &refused); !replayed)
            return replayed;
    }
    return Result<QString>::success();
}

// The safe range of every suggestion, and the debounce table where the
// given configuration reports presses outside the touches or repeats one.
Result<QString> whatIf(Analysis *a, const EarlyRanges &early)
{
    std::vector<int> suggested;
    bool chatter = false;
    for (const KeyStats &ks : a->keys) {
        if (ks.hasSuggestion)
            suggested.push_back(ks.key);
        chatter = chatter || ks.check.outside || ks.check.repeated;
    }
    std::vector<SafeRange> ranges;
    if (early.found && early.keys == suggested && sameConfig(early.config, a->suggestedConfig)) {
        ranges = early.ranges;
    } else if (auto found = safeRanges(a->values, a->truth, a->suggestedConfig, suggested, &ranges); !found) {
        return found;
    }
    for (KeyStats &ks : a->keys)
        ks.safe = ranges[size_t(ks.key)];
    if (!chatter)
        return Result<QString>::success();
    return debounceWhatIf(a->values, a->truth, a->config, &a->debounce);
}

} // namespace

double minutesToTrigger(const KeyChannelStats &cs, int trigger)
{
    if (!(cs.driftPerMinute < 0))
        return NAN;
    const double margin = cs.restAtEnd + cs.quietBelow - trigger;
    return std::max(0.0, margin) / -cs.driftPerMinute;
}

double minutesToTell(const KeyStats &ks, double perMinute)
{
    if (!(perMinute > 0) || !(ks.capturedMinutes > 0))
        return NAN;
    // The slope's sd falls with the span to the power 3/2, a count over the
    // span with the span itself.
    const double bySlope = ks.capturedMinutes * std::pow(std::max(ks.driftSlopeTerm / perMinute, 1.0), 2.0 / 3);
    const double byCount = ks.capturedMinutes * std::max(ks.driftCountTerm / perMinute, 1.0);
    return std::max(bySlope, byCount);
}

Result<QString> Analyser::start(const AnalysisOptions &options, Analysis *a)
{
    m_options = options;
    m_a = a;
    const int channels = options.config.valuesPerFrame();
    a->config = options.config;
    a->values.reset(channels);
    a->results.clear();
    a->triggered.clear();
    a->times.clear();
    m_stamped = true;
    resetSums(channels);
    return m_replayer.start(options.config);
}

void Analyser::resetSums(int channels)
{
    m_presses = PressCount();
    m_last = 0;
    m_sum.assign(size_t(channels), 0);
    m_sumSq.assign(size_t(channels), 0);
    m_lo.assign(size_t(channels), 65535);
    m_hi.assign(size_t(channels), 0);
}

uint8_t Analyser::add(const uint16_t *v, qint64 timeMs)
{
    const uint8_t result = m_replayer.step(v);
    m_stamped = m_stamped && timeMs != kNoTime;
    if (m_stamped)
        m_a->times.push_back(timeMs);
    m_a->values.append(v);
    m_a->results.push_back(result);
    m_a->triggered.push_back(m_replayer.triggered());
    count(v, result);
    return result;
}

void Analyser::store(const uint16_t *v, qint64 timeMs)
{
    m_stored = true;
    m_stamped = m_stamped && timeMs != kNoTime;
    if (m_stamped)
        m_a->times.push_back(timeMs);
    m_a->values.append(v);
}

// What add() does for each frame store() kept, in order.
void Analyser::replayStored()
{
    Analysis *a = m_a;
    std::vector<uint16_t> v(size_t(a->values.channels()));
    for (qint64 i = 0; i < a->values.frames(); ++i) {
        a->values.frame(i, v.data());
        const uint8_t result = m_replayer.step(v.data());
        a->results.push_back(result);
        a->triggered.push_back(m_replayer.triggered());
        count(v.data(), result);
    }
}

void Analyser::count(const uint16_t *v, uint8_t result)
{
    for (size_t c = 0; c < m_sum.size(); ++c) {
        m_sum[c] += v[c];
        m_sumSq[c] += quint64(v[c]) * v[c];
        m_lo[c] = qMin(m_lo[c], int(v[c]));
        m_hi[c] = qMax(m_hi[c], int(v[c]));
    }
    m_presses.add(m_last, result);
    m_last = result;
}

Result<QString> Analyser::analyseStored(const AnalysisOptions &options, Analysis *a)
{
    Analyser analyser;
    analyser.m_options = options;
    analyser.m_a = a;
    a->config = options.config;
    analyser.resetSums(a->values.channels());
    std::vector<uint16_t> v(size_t(a->values.channels()));
    for (qint64 i = 0; i < a->values.frames(); ++i) {
        a->values.frame(i, v.data());
        analyser.count(v.data(), a->results[size_t(i)]);
    }
    analyser.m_stamped = qint64(a->times.size()) == a->values.frames();
    analyser.m_mayReplay = options.suggest;
    return analyser.finish();
}

Result<QString> Analyser::finish()
{
    Analysis *a = m_a;
    const qint64 n = a->values.frames();
    if (!m_stamped)
        a->times.clear();
    if (m_stored) {
        // The module replays the kept frames while the touches are found
        // from the values: neither needs the other.
        AtOnce truth([this, a] { a->truth = findTruth(a->config, a->values, a->times, m_options.truth); });
        replayStored();
    } else {
        a->truth = findTruth(a->config, a->values, a->times, m_options.truth);
    }
    const int channels = int(m_sum.size());
    a->frames = n;
    a->holdMinutes = m_options.holdMinutes;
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
    // The noise spectra read the values and the touches only: found beside
    // the figures, and done before any replay goes to child processes.
    AtOnce spectra([a] { a->spectra = noiseSpectra(a->config, a->values, a->truth, a->times); });
    if (qint64(a->triggered.size()) != n)
        a->triggered.clear();
    a->check = checkReplay(a->config, a->values, a->results, a->truth, a->triggered);
    keyFigures(m_presses, m_options.holdMinutes, a);
    if (m_mayReplay) {
        if (auto foretold = foretellFalsePresses(a); !foretold)
            return foretold;
    }
    spectra.wait();
    a->debounce = DebounceWhatIf();
    if (m_options.suggest) {
        EarlyRanges early;
        if (auto replayed = replaySuggested(a, &early); !replayed)
            return replayed;
        return whatIf(a, early);
    }
    a->suggestedConfig = a->config;
    for (KeyStats &ks : a->keys) {
        ks.hasSuggestion = false;
        ks.suggestedCheck = ks.check;
    }
    return Result<QString>::success();
}

} // namespace tuning
