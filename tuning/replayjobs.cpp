// SPDX-License-Identifier: GPL-3.0-or-later
#include "replayjobs.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tuning {

namespace {

Result<QString> runHere(int job, const ReplayJob &run, std::vector<std::vector<uint8_t>> *answers)
{
    const std::lock_guard<std::recursive_mutex> here(moduleHere());
    return run(job, &(*answers)[size_t(job)]);
}

#ifdef Q_OS_UNIX

// A child's answers, one record a job: its number, whether it succeeded,
// the length and the bytes of its answer or of its reason.
struct Record {
    int32_t job;
    uint8_t ok;
    uint32_t size;
};

bool writeAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// In the child: its share of the jobs, written to fd; never returns.
[[noreturn]] void childRuns(int fd, int first, int step, int count, const ReplayJob &run)
{
    bool ok = true;
    for (int job = first; job < count && ok; job += step) {
        std::vector<uint8_t> answer;
        const Result<QString> result = run(job, &answer);
        const bool done = result.ok();
        QByteArray why;
        if (!done)
            why = result.reason().toUtf8();
        const Record r {job, uint8_t(done ? 1 : 0), uint32_t(done ? answer.size() : size_t(why.size()))};
        ok = writeAll(fd, &r, sizeof r)
             && (done ? writeAll(fd, answer.data(), answer.size()) : writeAll(fd, why.constData(), size_t(why.size())));
    }
    ::close(fd);
    // Nothing of the parent's (its buffers, its exit handlers) runs here.
    ::_exit(ok ? 0 : 1);
}

struct Child {
    pid_t pid = -1;
    int fd = -1;
    std::vector<uint8_t> bytes;
};

// Reads every child's pipe to its end, all at once: a child blocks on a
// full pipe until its bytes are taken.
void readChildren(std::vector<Child> *children)
{
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Child *> which;
        for (Child &c : *children)
            if (c.fd >= 0) {
                fds.push_back({c.fd, POLLIN, 0});
                which.push_back(&c);
            }
        if (fds.empty())
            return;
        if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0) {
            if (errno == EINTR)
                continue;
            for (Child *c : which) {
                ::close(c->fd);
                c->fd = -1;
            }
            return;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(which[i]->fd);
                which[i]->fd = -1;
                continue;
            }
            which[i]->bytes.insert(which[i]->bytes.end(), buffer.begin(), buffer.begin() + n);
        }
    }
}

// The records of a child's bytes into answers; the jobs it answered marked.
void takeRecords(const std::vector<uint8_t> &bytes, std::vector<std::vector<uint8_t>> *answers,
                 std::vector<int> *state, std::vector<QString> *reasons)
{
    size_t at = 0;
    while (bytes.size() - at >= sizeof(Record)) {
        Record r;
        std::memcpy(&r, bytes.data() + at, sizeof r);
        at += sizeof r;
        if (r.job < 0 || size_t(r.job) >= answers->size() || bytes.size() - at < r.size)
            return;
        const auto from = bytes.begin() + std::ptrdiff_t(at);
        if (r.ok) {
            (*answers)[size_t(r.job)].assign(from, from + std::ptrdiff_t(r.size));
            (*state)[size_t(r.job)] = 1;
        } else {
            (*reasons)[size_t(r.job)] = QString::fromUtf8(reinterpret_cast<const char *>(bytes.data() + at), int(r.size));
            (*state)[size_t(r.job)] = -1;
        }
        at += r.size;
    }
}

#endif

} // namespace

namespace {

// Memory freed goes back to the system before children are started: each
// child copies the page tables of what is still mapped.
void handBackFreed()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

std::recursive_mutex &moduleHere()
{
    static std::recursive_mutex lock;
    return lock;
}

int replayWorkers()
{
#ifdef Q_OS_LINUX
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

#ifdef Q_OS_UNIX
namespace {

// Starts up to `workers` children, each running its share of the jobs; a
// child that cannot start leaves its slot without a pid.
void startChildren(std::vector<Child> *children, int count, const ReplayJob &run)
{
    const int workers = int(children->size());
    // One thread's forks at a time: a child started by another thread
    // would hold this pipe's writing end, and its reader wait for it.
    static std::mutex forking;
    std::lock_guard<std::mutex> oneAtATime(forking);
    for (int w = 0; w < workers; ++w) {
        int fds[2];
        if (::pipe(fds) != 0)
            break;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            for (int o = 0; o < w; ++o)
                if ((*children)[size_t(o)].fd >= 0)
                    ::close((*children)[size_t(o)].fd);
            childRuns(fds[1], w, workers, count, run);
        }
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            break;
        }
        (*children)[size_t(w)].pid = pid;
        (*children)[size_t(w)].fd = fds[0];
    }
}

// The children's answers in job order; the jobs no child answered (one
// that could not start, or that died) run here.
Result<QString> collectAnswers(std::vector<Child> *children, int count, const ReplayJob &run,
                               std::vector<std::vector<uint8_t>> *answers)
{
    readChildren(children);
    std::vector<int> state(size_t(count), 0); // 1 answered, -1 failed, 0 not heard of
    std::vector<QString> reasons(static_cast<size_t>(count));
    for (Child &c : *children) {
        if (c.pid < 0)
            continue;
        int status = 0;
        while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
        }
        takeRecords(c.bytes, answers, &state, &reasons);
    }
    for (int job = 0; job < count; ++job) {
        if (state[size_t(job)] < 0)
            return Result<QString>::failure(reasons[size_t(job)]);
        if (state[size_t(job)] == 0) {
            if (auto here = runHere(job, run, answers); !here)
                return here;
        }
    }
    return Result<QString>::success();
}

} // namespace
#endif

Result<QString> runReplayJobs(int count, const ReplayJob &run, std::vector<std::vector<uint8_t>> *answers,
                              int workers)
{
    answers->assign(size_t(std::max(count, 0)), {});
    workers = std::min(workers, count);
#ifdef Q_OS_UNIX
    if (workers > 1) {
        handBackFreed();
        std::vector<Child> children(static_cast<size_t>(workers));
        startChildren(&children, count, run);
        return collectAnswers(&children, count, run, answers);
    }
#endif
    for (int job = 0; job < count; ++job) {
        if (auto here = runHere(job, run, answers); !here)
            return here;
    }
    return Result<QString>::success();
}

} // namespace tuning
