// SPDX-License-Identifier: GPL-3.0-or-later
#include "replaycheck.h"

#include <algorithm>

namespace tuning {

namespace {

// A press meeting no touch held longer than this is a stuck key rather than
// a false press: longer than a finger holds a key while tuning.
constexpr double kHeldSeconds = 5;

// The frames in which a press still belongs to a touch: from the landing to
// the lift (by the clock and by the values), the debounce and its release
// after it.
FrameRange pressWindow(const TouchSpan &s, const Truth &t, const TuneConfig &config, bool named)
{
    // A named touch gets the guard twice, another once, or its away frames where these reach
    // further. Unnamed, with frames 100 to 150, guard 5, away 98 to 158 and debounce 3, the window
    // is 95 to 158 + 4 = 162.
    const qint64 guard = named ? t.guardFrames : 0;
    const qint64 first = std::min(s.first - guard - t.guardFrames, named ? s.first : s.awayFirst);
    const qint64 last = std::max(s.last + guard + t.guardFrames, named ? s.last : s.awayLast);
    return {first, last + config.debounce + 1};
}

// The other key held during the span, -1 when none.
int heldWith(const TouchSpan &s, const Truth &t, int key)
{
    for (qint64 f = s.heldFirst; f <= s.heldLast; ++f)
        if (const uint8_t others = t.touched[size_t(f - 1)] & ~(1u << key))
            return __builtin_ctz(others);
    return -1;
}

// Whether one of keys 0-3 is touched during the span: without one the
// decision reports none of keys 4-7.
bool lowKeyTouched(const TouchSpan &s, const Truth &t)
{
    for (qint64 f = s.heldFirst; f <= s.heldLast; ++f)
        if (t.touched[size_t(f - 1)] & 0x0Fu)
            return true;
    return false;
}

// Whether a press (frames from 1) meets a drop of the key that is neither
// clearly a touch nor quiet, its debounce after it.
bool duringUnclear(const KeyTruth &kt, const Truth &t, const TuneConfig &config, qint64 first, qint64 last)
{
    for (const UnclearDrop &u : kt.unclear)
        if (first <= u.frames.last + t.guardFrames + config.debounce + 1 && last >= u.frames.first - t.guardFrames)
            return true;
    return false;
}

// Per frame, bit k: every decision channel of key k at or below its trigger
// level.
std::vector<uint8_t> levelTriggered(const TuneConfig &config, const ValueStore &values)
{
    std::vector<std::vector<int>> channels;
    for (int k = 0; k < config.keys; ++k)
        channels.push_back(config.decisionChannels(k));
    std::vector<int> triggers(size_t(values.channels()));
    for (int c = 0; c < values.channels(); ++c)
        triggers[size_t(c)] = config.triggerLevel(c);
    std::vector<uint8_t> out(size_t(values.frames()), 0);
    for (qint64 i = 0; i < values.frames(); ++i) {
        uint8_t triggered = 0;
        for (int k = 0; k < config.keys; ++k) {
            bool all = true;
            for (int c : channels[size_t(k)])
                all = all && values.at(i, c) <= triggers[size_t(c)];
            triggered |= uint8_t(all << k);
        }
        out[size_t(i)] = triggered;
    }
    return out;
}

struct Replayed {
    const std::vector<uint8_t> &results;
    const std::vector<uint8_t> &triggered; // may be empty
    const std::vector<uint8_t> &level;
};

// The key whose activity took key's report away in frame i (0-based), while
// key itself stayed triggered: another key counting its debounce (the
// module shows no key meanwhile) or passing its level with it (the one-key
// rule); -1 when none.
int reportTakenBy(const Replayed &r, int key, qint64 i)
{
    const uint8_t bit = uint8_t(1u << key);
    const bool stillOn = (!r.triggered.empty() && (r.triggered[size_t(i)] & bit)) || (r.level[size_t(i)] & bit);
    if (!stillOn)
        return -1;
    uint8_t others = r.level[size_t(i)];
    if (!r.triggered.empty())
        others |= uint8_t(r.triggered[size_t(i)] & ~r.results[size_t(i)]);
    others &= uint8_t(~bit);
    return others ? __builtin_ctz(others) : -1;
}

// One key's check under way: its touches, and what the presses met of them.
struct KeyPass {
    const TuneConfig &config;
    const Replayed &r;
    const Truth &truth;
    int key;
    std::vector<KeyCheck> *checks;
    std::vector<CheckEvent> *events;
    KeyCheck *kc;
    const KeyTruth &kt;
    const std::vector<TouchSpan> &spans;
    std::vector<FrameRange> windows;
    std::vector<int> met;       // presses meeting each touch
    std::vector<qint64> again;  // the first frame of a touch's second press
    std::vector<int> againWith; // the key that took the report away before it, -1 none
    qint64 stuck;
    qint64 longest;
};

// One press of the key, frames from 1.
struct Press {
    qint64 first;
    qint64 last;
    qint64 lastBefore; // the previous press's last frame, 0 when none
    size_t j;          // the first touch whose window does not end before it
};

// Whether the press is shorter than the debounce, after taking out a press
// cut short by another key's activity while this one stayed triggered: the
// other key's values did it.
bool shortOfDebounce(KeyPass &p, const Press &press)
{
    const qint64 n = qint64(p.r.results.size());
    if (press.last - press.first + 1 >= p.config.debounce)
        return false;
    const int by = press.last < n ? reportTakenBy(p.r, p.key, press.last) : -1;
    if (by < 0)
        return true;
    ++(*p.checks)[size_t(by)].brokeOther;
    p.events->push_back({press.first, by, CheckEvent::CutOther, p.key});
    return false;
}

// What a press met of the touches: whether it met any, and how many of its
// frames their windows cover.
struct Meeting {
    bool inside = false;
    qint64 covered = 0;
};

Meeting meetTouches(KeyPass &p, const Press &press)
{
    Meeting m;
    qint64 coveredTo = press.first - 1;
    for (size_t s = press.j; s < p.spans.size() && p.windows[s].first <= press.last; ++s) {
        const qint64 from = std::max(coveredTo + 1, std::max(p.windows[s].first, press.first));
        const qint64 to = std::min(p.windows[s].last, press.last);
        if (to >= from) {
            m.covered += to - from + 1;
            coveredTo = to;
        }
        m.inside = true;
        if (++p.met[s] == 2) {
            p.again[s] = press.first;
            // Taken away by another key's activity: that key's values
            // did it, touched or not (the module shows no key while one
            // counts its debounce).
            p.againWith[s] = press.lastBefore > 0 && press.lastBefore < press.first - 1
                                 ? reportTakenBy(p.r, p.key, press.lastBefore)
                                 : -1;
        }
    }
    return m;
}

// Counts a short press, unless it is the report again of a touch another
// key took away, which is short when the touch ends within the debounce:
// part of the same fault.
void judgeShort(KeyPass &p, const Press &press, bool tooShort)
{
    for (size_t s = press.j; tooShort && s < p.spans.size() && p.windows[s].first <= press.last; ++s)
        tooShort = !(p.again[s] == press.first && p.againWith[s] >= 0);
    if (tooShort) {
        ++p.kc->shortPresses;
        p.events->push_back({press.first, p.key, CheckEvent::Short});
    }
}

// Stuck: held on past the touch it met, or, meeting none, to the capture's
// end or longer than a finger holds a key. Else, meeting no touch, outside
// or during an unclear drop.
void judgeOutside(KeyPass &p, const Press &press, const Meeting &m)
{
    const qint64 n = qint64(p.r.results.size());
    const qint64 first = press.first, last = press.last;
    const bool held = m.inside ? last - first + 1 - m.covered >= p.stuck
                               : last - first + 1 >= p.stuck && (last == n || last - first + 1 >= p.longest);
    if (!m.inside && !held && duringUnclear(p.kt, p.truth, p.config, first, last)) {
        ++p.kc->unclear;
    } else if (!m.inside || held) {
        ++p.kc->outside;
        p.kc->outsideQuiet += p.truth.quiet[size_t(first - 1)];
        if (held) {
            ++p.kc->stuck;
            CheckEvent ev{first, p.key, CheckEvent::Stuck};
            ev.last = last;
            p.events->push_back(ev);
        } else {
            p.events->push_back({first, p.key, CheckEvent::Outside});
        }
    }
}

// Every press of the key in the replayed results, judged against the touches.
void judgePresses(KeyPass &p)
{
    const std::vector<uint8_t> &results = p.r.results;
    const int key = p.key;
    size_t j = 0;
    qint64 lastBefore = 0; // the previous press's last frame
    const qint64 n = qint64(results.size());
    for (qint64 i = 0; i < n; ++i) {
        if (!(results[size_t(i)] & (1u << key)) || (i && (results[size_t(i - 1)] & (1u << key))))
            continue;
        qint64 e = i;
        while (e < n && (results[size_t(e)] & (1u << key)))
            ++e;
        const qint64 first = i + 1, last = e; // the press, frames from 1
        ++p.kc->presses;
        while (j < p.spans.size() && p.windows[j].last < first)
            ++j;
        const Press press{first, last, lastBefore, j};
        const bool tooShort = shortOfDebounce(p, press);
        const Meeting m = meetTouches(p, press);
        judgeShort(p, press, tooShort);
        judgeOutside(p, press, m);
        lastBefore = last;
        i = e - 1;
    }
}

// Every touch of the key: missed (alone, with another key, or plainly), or
// reported again.
void judgeTouches(KeyPass &p)
{
    const int key = p.key;
    bool aloneNamed = false;
    for (size_t s = 0; s < p.spans.size(); ++s) {
        const int other = heldWith(p.spans[s], p.truth, key);
        if (p.met[s] == 0 && key >= 4 && !lowKeyTouched(p.spans[s], p.truth)) {
            ++p.kc->missedAlone;
            // Once a key: every lone touch of it goes the same way.
            if (!aloneNamed)
                p.events->push_back({p.spans[s].first, key, CheckEvent::MissedAlone});
            aloneNamed = true;
        } else if (p.met[s] == 0 && p.config.reliability && other >= 0) {
            ++p.kc->missedJoint;
            p.events->push_back({p.spans[s].first, key, CheckEvent::MissedJoint, other});
        } else if (p.met[s] == 0) {
            ++p.kc->missed;
            p.events->push_back({p.spans[s].first, key, CheckEvent::Missed});
        } else if (p.met[s] > 1) {
            const int by = p.againWith[s];
            if (by >= 0) {
                ++(*p.checks)[size_t(by)].brokeOther;
                p.events->push_back({p.again[s], by, CheckEvent::BrokeOther, key});
            } else {
                ++p.kc->repeated;
                p.events->push_back({p.again[s], key, CheckEvent::Repeated, by});
            }
        }
    }
}

void checkKey(const TuneConfig &config, const Replayed &r, const Truth &truth, int key,
              std::vector<KeyCheck> *checks, std::vector<CheckEvent> *events)
{
    KeyCheck *kc = &(*checks)[size_t(key)];
    const KeyTruth &kt = truth.keys[size_t(key)];
    const size_t touches = kt.spans.size();
    KeyPass p{config, r, truth, key, checks, events, kc, kt, kt.spans, pressWindows(config, truth, key),
              std::vector<int>(touches, 0), std::vector<qint64>(touches, 0), std::vector<int>(touches, -1),
              stuckFrames(truth), truth.frames(kHeldSeconds)};
    kc->touches = qint64(touches);
    judgePresses(p);
    judgeTouches(p);
}

// Frames where two or more keys pass the decision's level test on every
// decision channel and the decision keeps none of them: in sensitivity mode
// only when none of keys 0-3 is among them, in reliability mode also by its
// one-key rule. A frame whose word holds a key but whose TouchResult is 0
// is a debounce still counting, judged by the presses. Without the words,
// TouchResult 0 stands for them.
void checkJoint(const TuneConfig &config, const Replayed &r, ReplayCheck *check, std::vector<CheckEvent> *events)
{
    uint8_t before = 0;
    for (size_t i = 0; i < r.level.size(); ++i) {
        const uint8_t triggered = r.level[i];
        const bool joint = triggered & (triggered - 1);
        const bool noneKept = r.triggered.empty() ? r.results[i] == 0 : r.triggered[i] == 0;
        const uint8_t none = joint && noneKept ? triggered : 0;
        check->jointNoneFrames += none != 0;
        for (int k = 0; k < config.keys; ++k)
            if (none & (1u << k)) {
                ++check->keys[size_t(k)].jointNone;
                if (!(before & (1u << k)))
                    events->push_back({qint64(i) + 1, k, CheckEvent::JointNone, __builtin_ctz(none & ~(1u << k))});
            }
        before = none;
    }
}

} // namespace

std::vector<FrameRange> pressWindows(const TuneConfig &config, const Truth &truth, int key)
{
    const KeyTruth &kt = truth.keys[size_t(key)];
    std::vector<FrameRange> windows;
    windows.reserve(kt.spans.size());
    for (const TouchSpan &s : kt.spans)
        windows.push_back(pressWindow(s, truth, config, kt.named));
    return windows;
}

qint64 stuckFrames(const Truth &truth)
{
    return std::max(truth.guardFrames + 1, truth.frames(TruthTimes::kMinTouch));
}

bool ReplayCheck::clean() const
{
    return std::all_of(keys.begin(), keys.end(), [](const KeyCheck &k) { return k.clean(); });
}

Result<QString> replayValues(const ValueStore &values, const TuneConfig &config, std::vector<uint8_t> *results,
                             std::vector<uint8_t> *triggered)
{
    Replayer replayer;
    if (auto started = replayer.start(config); !started)
        return started;
    results->assign(size_t(values.frames()), 0);
    if (triggered)
        triggered->assign(size_t(values.frames()), 0);
    std::vector<uint16_t> v(size_t(values.channels()));
    for (qint64 i = 0; i < values.frames(); ++i) {
        values.frame(i, v.data());
        (*results)[size_t(i)] = replayer.step(v.data());
        if (triggered)
            (*triggered)[size_t(i)] = replayer.triggered();
    }
    return Result<QString>::success();
}

std::vector<KeyCheck> checkPresses(const TuneConfig &config, const ValueStore &values,
                                   const std::vector<uint8_t> &results, const std::vector<uint8_t> &triggered,
                                   const Truth &truth)
{
    std::vector<KeyCheck> keys(size_t(config.keys));
    std::vector<CheckEvent> events;
    const std::vector<uint8_t> level = levelTriggered(config, values);
    const Replayed r{results, triggered, level};
    for (int k = 0; k < config.keys; ++k)
        checkKey(config, r, truth, k, &keys, &events);
    return keys;
}

ReplayCheck checkReplay(const TuneConfig &config, const ValueStore &values, const std::vector<uint8_t> &results,
                        const Truth &truth, const std::vector<uint8_t> &triggered)
{
    ReplayCheck check;
    check.keys.resize(size_t(config.keys));
    std::vector<CheckEvent> events;
    const std::vector<uint8_t> level = levelTriggered(config, values);
    const Replayed r{results, triggered, level};
    for (int k = 0; k < config.keys; ++k)
        checkKey(config, r, truth, k, &check.keys, &events);
    checkJoint(config, r, &check, &events);
    check.eventCount = qint64(events.size());
    std::stable_sort(events.begin(), events.end(),
                     [](const CheckEvent &a, const CheckEvent &b) { return a.frame < b.frame; });
    if (events.size() > ReplayCheck::kMaxEvents)
        events.resize(ReplayCheck::kMaxEvents);
    check.events = std::move(events);
    return check;
}

} // namespace tuning
