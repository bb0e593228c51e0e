// SPDX-License-Identifier: GPL-3.0-or-later
#include "boards.h"

#include <algorithm>
#include <cmath>

namespace tuning {

namespace {

// The first board on which one of keys is not exact with config, or -1;
// *wrongKey names the key.
Result<QString> firstWrong(const std::vector<const Analysis *> &boards, const TuneConfig &config,
                           const std::vector<int> &keys, int *board, int *wrongKey)
{
    std::vector<uint8_t> results, triggered;
    *board = -1;
    for (size_t b = 0; b < boards.size(); ++b) {
        if (auto replayed = replayValues(boards[b]->values, config, &results, &triggered); !replayed)
            return replayed;
        const std::vector<KeyCheck> checks = checkPresses(config, boards[b]->values, results, triggered, boards[b]->truth);
        for (int k : keys) {
            if (!checks[size_t(k)].pressesRight()) {
                *board = int(b);
                *wrongKey = k;
                return Result<QString>::success();
            }
        }
    }
    return Result<QString>::success();
}

// How far below the reference the quiet values reach and the touched values
// stay on the key's decision channels (worst channel each side); false
// without both.
bool reachAndRise(const KeyStats &ks, const TuneConfig &config, double *reach, double *rise)
{
    *reach = -INFINITY;
    *rise = INFINITY;
    for (const KeyChannelStats &cs : ks.channels) {
        if (!cs.decision || cs.quietMin < 0 || cs.touchedMax < 0)
            continue;
        *reach = std::max(*reach, double(config.references[cs.frequency] - cs.quietMin));
        *rise = std::min(*rise, double(config.references[cs.frequency] - cs.touchedMax));
    }
    return std::isfinite(*reach) && std::isfinite(*rise);
}

double sampleSd(const std::vector<double> &v)
{
    if (v.size() < 2)
        return 0;
    double mean = 0, ss = 0;
    for (double x : v)
        mean += x;
    mean /= double(v.size());
    for (double x : v)
        ss += (x - mean) * (x - mean);
    return std::sqrt(ss / double(v.size() - 1));
}

double meanOf(const std::vector<double> &v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? NAN : s / double(v.size());
}

// The intersection of the boards' safe ranges and the placed difference of
// key k; false with dk->reason when there is none.
bool placeKey(const std::vector<const Analysis *> &boards, const TuneConfig &config, int k, DesignKey *dk)
{
    int lo = 0, hi = 255;
    std::vector<double> reach, rise;
    for (const Analysis *a : boards) {
        const KeyStats &ks = a->keys[size_t(k)];
        if (!ks.hasSuggestion || !ks.safe.found()) {
            dk->reason = QStringLiteral("%1 has no suggestion for key %2: %3")
                             .arg(a->name)
                             .arg(k)
                             .arg(ks.hasSuggestion ? QStringLiteral("no safe range") : ks.noSuggestion);
            return false;
        }
        lo = std::max(lo, ks.safe.lo);
        hi = std::min(hi, ks.safe.hi);
        double r = 0, t = 0;
        if (!reachAndRise(ks, config, &r, &t)) {
            dk->reason = QStringLiteral("%1 shows no quiet and touched values of key %2").arg(a->name).arg(k);
            return false;
        }
        reach.push_back(r);
        rise.push_back(t);
    }
    if (lo > hi) {
        QStringList each;
        for (const Analysis *a : boards)
            each << QStringLiteral("%1 %2-%3").arg(a->name).arg(a->keys[size_t(k)].safe.lo).arg(a->keys[size_t(k)].safe.hi);
        dk->reason = QStringLiteral("the boards' safe ranges do not overlap (%1)").arg(each.join(QStringLiteral(", ")));
        return false;
    }
    dk->safe.lo = lo;
    dk->safe.hi = hi;
    dk->quietReach = *std::max_element(reach.begin(), reach.end());
    dk->touchRise = *std::min_element(rise.begin(), rise.end());
    // A board not yet seen may reach 3 standard deviations of the boards'
    // spread beyond their mean; where that is beyond the worst board seen,
    // the difference is placed midway between those expected worst cases.
    const double q = std::max(dk->quietReach, meanOf(reach) + 3 * sampleSd(reach));
    const double t = std::min(dk->touchRise, meanOf(rise) - 3 * sampleSd(rise));
    dk->quietGuard = q - dk->quietReach;
    dk->touchGuard = dk->touchRise - t;
    const double mid = q < t ? (q + t) / 2 : (dk->quietReach + dk->touchRise) / 2;
    dk->dif = std::clamp(int(std::floor(mid)), lo, hi);
    dk->found = true;
    return true;
}

void setMargins(DesignKey *dk)
{
    dk->margin = std::min(dk->dif - dk->quietReach, dk->touchRise - dk->dif);
    dk->unseenMargin = std::min(dk->dif - dk->quietReach - dk->quietGuard, dk->touchRise - dk->touchGuard - dk->dif);
}

std::vector<int> foundKeys(const Design &d)
{
    std::vector<int> keys;
    for (const DesignKey &dk : d.keys)
        if (dk.found)
            keys.push_back(dk.key);
    return keys;
}

// Moves an end of key k's range towards its difference until the replay
// with it is exact on every board for every designed key.
Result<QString> confirmEnd(const std::vector<const Analysis *> &boards, const Design &d, int k, int step, int *end)
{
    const int dif = d.keys[size_t(k)].dif;
    const std::vector<int> keys = foundKeys(d);
    for (; *end != dif; *end += step) {
        TuneConfig probe = d.config;
        probe.differences[k] = *end;
        int board = -1, wrong = 0;
        if (auto replayed = firstWrong(boards, probe, keys, &board, &wrong); !replayed)
            return replayed;
        if (board < 0)
            break;
    }
    return Result<QString>::success();
}

} // namespace

Result<QString> designSuggestion(const std::vector<const Analysis *> &boards, Design *design)
{
    Design d;
    if (boards.empty())
        return Result<QString>::success();
    d.config = boards.front()->config;
    const int keys = d.config.keys;
    for (int k = 0; k < keys; ++k) {
        DesignKey dk;
        dk.key = k;
        for (int fig = 0; fig < kLimitFigures; ++fig) {
            for (const Analysis *a : boards) {
                const double v = figureValue(keyFigures(a->keys[size_t(k)], a->config), fig);
                if (std::isnan(v))
                    continue;
                dk.spread[fig].lo = std::isnan(dk.spread[fig].lo) ? v : std::min(dk.spread[fig].lo, v);
                dk.spread[fig].hi = std::isnan(dk.spread[fig].hi) ? v : std::max(dk.spread[fig].hi, v);
            }
        }
        if (placeKey(boards, d.config, k, &dk))
            d.config.differences[k] = dk.dif;
        d.keys.push_back(dk);
    }
    // The differences together, on every board: a key that is not exact
    // somewhere loses its suggestion, and the rest are replayed again.
    for (;;) {
        int board = -1, wrong = 0;
        if (auto replayed = firstWrong(boards, d.config, foundKeys(d), &board, &wrong); !replayed)
            return replayed;
        if (board < 0)
            break;
        DesignKey &dk = d.keys[size_t(wrong)];
        dk.found = false;
        dk.reason = QStringLiteral("the replay of %1 with %2 (the other keys at theirs) is not exact")
                        .arg(boards[size_t(board)]->name)
                        .arg(dk.dif);
        d.config.differences[wrong] = boards.front()->config.differences[wrong];
    }
    for (DesignKey &dk : d.keys) {
        if (!dk.found)
            continue;
        if (auto confirmed = confirmEnd(boards, d, dk.key, +1, &dk.safe.lo); !confirmed)
            return confirmed;
        if (auto confirmed = confirmEnd(boards, d, dk.key, -1, &dk.safe.hi); !confirmed)
            return confirmed;
        setMargins(&dk);
    }
    *design = d;
    return Result<QString>::success();
}

} // namespace tuning
