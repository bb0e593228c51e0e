// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Independent replays at once. The touch module and its simulated board
// keep their state in one place per process, so two replays cannot share a
// process: where the system forks, the jobs are shared among child
// processes, each replaying on its own copy of the values already in memory
// (the pages are shared until written, and the values are only read), and
// handing back the bytes of its answer. Elsewhere, with one processor, or
// when a child cannot be started, the jobs run here one after the other.
// Either way every job gives the answer it gives alone.

#include "common/result.h"

#include <QString>

#include <cstdint>
#include <algorithm>
#include <functional>
#include <mutex>
#include <type_traits>
#include <vector>

namespace tuning {

// The processors this process may run on (at least 1).
int replayWorkers();

// Held by a thread that runs the module in this process while another
// thread's jobs may run: a job that falls back to this process takes it
// first, so the module never runs on two threads at once.
std::recursive_mutex &moduleHere();

// A job's answer: the bytes it hands back, or a failure with a reason.
using ReplayJob = std::function<Result<QString>(int job, std::vector<uint8_t> *answer)>;

// job(0) ... job(count - 1), at most workers at once, their answers in order
// in *answers. Fails with the reason of the first job (by number) that
// failed.
Result<QString> runReplayJobs(int count, const ReplayJob &job, std::vector<std::vector<uint8_t>> *answers,
                              int workers = replayWorkers());

// Plain values as the bytes of an answer and back.
template <typename T>
std::vector<uint8_t> answerBytes(const std::vector<T> &values)
{
    static_assert(std::is_trivially_copyable<T>::value, "an answer is plain bytes");
    const auto *p = reinterpret_cast<const uint8_t *>(values.data());
    return std::vector<uint8_t>(p, p + values.size() * sizeof(T));
}
template <typename T>
std::vector<T> answerValues(const std::vector<uint8_t> &bytes)
{
    static_assert(std::is_trivially_copyable<T>::value, "an answer is plain bytes");
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!values.empty())
        std::copy(bytes.begin(), bytes.begin() + std::ptrdiff_t(values.size() * sizeof(T)),
                  reinterpret_cast<uint8_t *>(values.data()));
    return values;
}

} // namespace tuning
