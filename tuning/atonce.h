// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work items that share nothing but what they read, run at once on the
// processors this process may use: each item writes only its own answer,
// so the answers are those of running them one after the other.

#include "replayjobs.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tuning {

template <typename F>
void eachAtOnce(int count, F item)
{
    const int threads = std::min(count, replayWorkers());
    if (threads <= 1) {
        for (int i = 0; i < count; ++i)
            item(i);
        return;
    }
    std::atomic<int> next{0};
    const auto run = [&] {
        for (int i = next++; i < count; i = next++)
            item(i);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(run);
    run();
    for (std::thread &t : pool)
        t.join();
}

} // namespace tuning
