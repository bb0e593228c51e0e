// SPDX-License-Identifier: GPL-3.0-or-later
// What finding every key's clean differences by replay costs, against the
// least work the job needs: one replay of the capture by the module.
//   safe_sets_vs_replay_ratio        the search's processor time / one replay's
//   safe_sets_frames_replayed_ratio  frames the module decided for the search /
//                                    the capture's frames (256 differences a
//                                    key swept in one pass: the baseline's
//                                    frames, and those a difference was
//                                    replayed on its own)
//   safe_sets_clean_values           clean differences found, all keys
// On two boards of 4 keys in reliability mode, touched in turn: 1,000
// frames a second for 90 s, and 50 frames a second for an hour, both from
// the key model (no port, no file).

#include "sim/keymodel.h"
#include "tuning/figures.h"

#include <ctime>
#include <sys/resource.h>
#include <cstdio>

namespace {

// This process's processor time and that of the replays' child processes
// it has waited for: the search runs mostly in them.
qint64 cpuNow()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    rusage children {};
    getrusage(RUSAGE_CHILDREN, &children);
    const auto ns = [](const timeval &v) { return qint64(v.tv_sec) * 1000000000LL + qint64(v.tv_usec) * 1000; };
    return qint64(t.tv_sec) * 1000000000LL + t.tv_nsec + ns(children.ru_utime) + ns(children.ru_stime);
}

struct Board {
    const char *name;
    double rate;
    double seconds;
    double loop;
};

bool run(const Board &board)
{
    touchsim::KeyModelConfig mc;
    mc.loopPeriod = board.loop;
    const double t = board.loop / 4;
    for (int k = 0; k < 4; ++k)
        mc.touches.push_back({k, 0.3 + k * t, 0.3 + k * t + 0.6 * t});
    touchsim::KeyModel model(mc);
    tuning::AnalysisOptions o;
    o.config = tuning::TuneConfig::moduleDefaults();
    o.truth.rate = board.rate;
    o.truth.rateFrom = tuning::TruthOptions::Given;
    tuning::Analysis a;
    tuning::Analyser analyser;
    if (!analyser.start(o, &a))
        return false;
    const qint64 frames = qint64(board.rate * board.seconds);
    std::vector<uint16_t> v(16);
    for (qint64 i = 0; i < frames; ++i) {
        const std::vector<uint8_t> scan = model.scanFrame(double(i) / board.rate);
        for (int b = 0; b < 4; ++b)
            for (int k = 0; k < 4; ++k)
                v[size_t(k * 4 + b)] = uint16_t(scan[size_t(3 + 2 * (b * 4 + k))] | (scan[size_t(4 + 2 * (b * 4 + k))] << 8));
        analyser.add(v.data());
    }
    if (!analyser.finish())
        return false;
    std::vector<int> keys;
    for (const tuning::KeyStats &ks : a.keys)
        if (ks.hasSuggestion)
            keys.push_back(ks.key);
    std::vector<uint8_t> results;
    qint64 cpu = cpuNow();
    if (!tuning::replayValues(a.values, a.suggestedConfig, &results))
        return false;
    const qint64 replayNs = cpuNow() - cpu;
    std::vector<std::vector<bool>> clean;
    qint64 replayed = 0;
    cpu = cpuNow();
    if (!tuning::cleanDifferences(a.values, a.truth, a.suggestedConfig, keys, &clean, &replayed))
        return false;
    const qint64 searchNs = cpuNow() - cpu;
    int values = 0;
    for (int k : keys)
        for (bool c : clean[size_t(k)])
            values += c;
    std::fprintf(stderr, "%s: %lld frames, %zu keys searched, one replay %.3f s, the search %.3f s\n", board.name,
                 (long long)frames, keys.size(), replayNs / 1e9, searchNs / 1e9);
    std::printf("BENCH safe_sets_vs_replay_ratio_%s %.1f x\n", board.name, double(searchNs) / double(replayNs));
    std::printf("BENCH safe_sets_frames_replayed_ratio_%s %.1f x\n", board.name, double(replayed) / double(frames));
    std::printf("BENCH safe_sets_clean_values_%s %d values\n", board.name, values);
    return true;
}

} // namespace

int main()
{
    for (const Board &b : {Board{"1000fps", 1000, 90, 3.5}, Board{"50fps_hour", 50, 3600, 60}})
        if (!run(b)) {
            std::fprintf(stderr, "the module did not start\n");
            return 1;
        }
    return 0;
}
