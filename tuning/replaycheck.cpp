// SPDX-License-Identifier: GPL-3.0-or-later
#include "replaycheck.h"

#include <algorithm>

namespace tuning {

namespace {

// The frames in which a press still belongs to a touch: from the landing to
// the lift (by the clock and by the values), the debounce and its release
// after it.
FrameRange pressWindow(const TouchSpan &s, const Truth &t, const TuneConfig &config, bool named)
{
    const qint64 guard = named ? t.guardFrames : 0;
    const qint64 first = std::min(s.first - guard - t.guardFrames, named ? s.first : s.awayFirst);
    const qint64 last = std::max(s.last + guard + t.guardFrames, named ? s.last : s.awayLast);
    return {first, last + config.debounce + 1};
}

// Whether another key is held during the span.
bool heldWithOthers(const TouchSpan &s, const Truth &t, int key)
{
    for (qint64 f = s.heldFirst; f <= s.heldLast; ++f)
        if (t.touched[size_t(f - 1)] & ~(1u << key))
            return true;
    return false;
}

void checkKey(const TuneConfig &config, const std::vector<uint8_t> &results, const Truth &truth, int key,
              KeyCheck *kc, std::vector<CheckEvent> *events)
{
    const KeyTruth &kt = truth.keys[size_t(key)];
    const std::vector<TouchSpan> &spans = kt.spans;
    std::vector<int> met(spans.size(), 0);
    std::vector<qint64> again(spans.size(), 0);
    kc->touches = qint64(spans.size());
    size_t j = 0;
    const qint64 n = qint64(results.size());
    for (qint64 i = 0; i < n; ++i) {
        if (!(results[size_t(i)] & (1u << key)) || (i && (results[size_t(i - 1)] & (1u << key))))
            continue;
        qint64 e = i;
        while (e < n && (results[size_t(e)] & (1u << key)))
            ++e;
        const qint64 first = i + 1, last = e; // the press, frames from 1
        ++kc->presses;
        if (last - first + 1 < config.debounce) {
            ++kc->shortPresses;
            events->push_back({first, key, CheckEvent::Short});
        }
        while (j < spans.size() && pressWindow(spans[j], truth, config, kt.named).last < first)
            ++j;
        bool inside = false;
        for (size_t s = j; s < spans.size() && pressWindow(spans[s], truth, config, kt.named).first <= last; ++s) {
            inside = true;
            if (++met[s] == 2)
                again[s] = first;
        }
        if (!inside) {
            ++kc->outside;
            kc->outsideQuiet += truth.quiet[size_t(first - 1)];
            events->push_back({first, key, CheckEvent::Outside});
        }
    }
    for (size_t s = 0; s < spans.size(); ++s) {
        if (met[s] == 0 && config.reliability && heldWithOthers(spans[s], truth, key)) {
            ++kc->missedJoint;
            events->push_back({spans[s].first, key, CheckEvent::MissedJoint});
        } else if (met[s] == 0) {
            ++kc->missed;
            events->push_back({spans[s].first, key, CheckEvent::Missed});
        } else if (met[s] > 1) {
            ++kc->repeated;
            events->push_back({again[s], key, CheckEvent::Repeated});
        }
    }
}

// Frames where two or more keys pass the decision's level test on every
// decision channel and TouchResult stays 0.
void checkJoint(const TuneConfig &config, const ValueStore &values, const std::vector<uint8_t> &results,
                ReplayCheck *check, std::vector<CheckEvent> *events)
{
    std::vector<std::vector<int>> channels;
    for (int k = 0; k < config.keys; ++k)
        channels.push_back(config.decisionChannels(k));
    uint8_t before = 0;
    for (qint64 i = 0; i < values.frames(); ++i) {
        uint8_t triggered = 0;
        for (int k = 0; k < config.keys; ++k) {
            bool all = true;
            for (int c : channels[size_t(k)])
                all = all && values.at(i, c) <= config.triggerLevel(c);
            triggered |= uint8_t(all << k);
        }
        const bool joint = triggered & (triggered - 1);
        const uint8_t none = joint && results[size_t(i)] == 0 ? triggered : 0;
        for (int k = 0; k < config.keys; ++k)
            if (none & (1u << k)) {
                ++check->keys[size_t(k)].jointNone;
                if (!(before & (1u << k)))
                    events->push_back({i + 1, k, CheckEvent::JointNone});
            }
        before = none;
    }
}

} // namespace

bool ReplayCheck::clean() const
{
    return std::all_of(keys.begin(), keys.end(), [](const KeyCheck &k) { return k.clean(); });
}

bool replayValues(const ValueStore &values, const TuneConfig &config, std::vector<uint8_t> *results, QString *error)
{
    Replayer replayer;
    if (!replayer.start(config, error))
        return false;
    results->assign(size_t(values.frames()), 0);
    std::vector<uint16_t> v(size_t(values.channels()));
    for (qint64 i = 0; i < values.frames(); ++i) {
        values.frame(i, v.data());
        (*results)[size_t(i)] = replayer.step(v.data());
    }
    return true;
}

std::vector<KeyCheck> checkPresses(const TuneConfig &config, const std::vector<uint8_t> &results, const Truth &truth)
{
    std::vector<KeyCheck> keys(size_t(config.keys));
    std::vector<CheckEvent> events;
    for (int k = 0; k < config.keys; ++k)
        checkKey(config, results, truth, k, &keys[size_t(k)], &events);
    return keys;
}

ReplayCheck checkReplay(const TuneConfig &config, const ValueStore &values, const std::vector<uint8_t> &results,
                        const Truth &truth)
{
    ReplayCheck check;
    check.keys.resize(size_t(config.keys));
    std::vector<CheckEvent> events;
    for (int k = 0; k < config.keys; ++k)
        checkKey(config, results, truth, k, &check.keys[size_t(k)], &events);
    checkJoint(config, values, results, &check, &events);
    check.eventCount = qint64(events.size());
    std::stable_sort(events.begin(), events.end(),
                     [](const CheckEvent &a, const CheckEvent &b) { return a.frame < b.frame; });
    if (events.size() > ReplayCheck::kMaxEvents)
        events.resize(ReplayCheck::kMaxEvents);
    check.events = std::move(events);
    return check;
}

} // namespace tuning
