// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work items that share nothing but what they read, run at once on the
// processors this process may use: each item writes only its own answer,
// so the answers are those of running them one after the other.

#include "replayjobs.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tuning {

// Scratch memory the items running at once may take together: where each
// needs much, fewer run at once.
constexpr qint64 kAtOnceBytes = qint64(512) << 20;

// The scratch the items of eachAtOnce called on this thread may take
// together: kAtOnceBytes, or less where the caller keeps its memory small
// (the window's figures, beside a whole capture in memory).
inline qint64 &atOnceBytes()
{
    thread_local qint64 bytes = kAtOnceBytes;
    return bytes;
}

// item(0) ... item(count - 1), as many at once as there are processors and
// as fit atOnceBytes() at itemBytes of scratch each.
template <typename F>
void eachAtOnce(int count, qint64 itemBytes, F item)
{
    const qint64 fit = itemBytes > 0 ? std::max<qint64>(1, atOnceBytes() / itemBytes) : count;
    const int threads = int(std::min<qint64>(std::min(count, replayWorkers()), fit));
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

// One piece of work beside the caller's: on a thread of its own where
// there are processors to spare, else at once. wait() (or the end of the
// object) until it is done.
class AtOnce
{
public:
    template <typename F>
    explicit AtOnce(F work)
    {
        if (replayWorkers() > 1)
            m_thread = std::thread(std::move(work));
        else
            work();
    }
    ~AtOnce() { wait(); }
    AtOnce(const AtOnce &) = delete;
    AtOnce &operator=(const AtOnce &) = delete;
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

} // namespace tuning
