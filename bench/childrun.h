// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Programs run as child processes for the benchmarks that time palvitra-cli:
// wall clock, processor time and peak resident memory of each run. A
// child's peak counts the memory of the process it was forked from, so the
// runs are forked by a launcher that was itself forked before the
// benchmark grew: start() it first thing in main.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace childrun {

struct Run {
    bool ok = false;
    qint64 ns = 0;    // wall clock
    qint64 cpuNs = 0; // user and system time
    long peakKiB = 0;
};

inline qint64 cpuNow()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Runs the program with its output to /dev/null; its wall time and peak
// memory. A child's peak counts the memory of the process it was forked
// from, so the runs are forked by a launcher that was itself forked before
// this program grew.
inline Run runChild(const QStringList &argv)
{
    std::vector<QByteArray> keep;
    std::vector<char *> args;
    for (const QString &a : argv)
        keep.push_back(QFile::encodeName(a));
    for (QByteArray &a : keep)
        args.push_back(a.data());
    args.push_back(nullptr);
    Run r;
    timespec t0 {}, t1 {};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return r;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    r.ns = qint64(t1.tv_sec - t0.tv_sec) * 1000000000LL + (t1.tv_nsec - t0.tv_nsec);
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peakKiB = usage.ru_maxrss;
    r.cpuNs = (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000000LL +
              (qint64(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000LL;
    return r;
}

// The launcher: reads NUL-separated argument lists, one a line, runs each
// and answers "ok ns kib".
[[noreturn]] inline void launcher(int in, int out)
{
    FILE *cmds = fdopen(in, "r");
    FILE *answers = fdopen(out, "w");
    char *line = nullptr;
    size_t cap = 0;
    ssize_t n;
    while ((n = getdelim(&line, &cap, '\n', cmds)) > 0) {
        QStringList argv;
        for (ssize_t i = 0; i < n - 1;) {
            const QByteArray a(line + i);
            argv << QFile::decodeName(a);
            i += a.size() + 1;
        }
        const Run r = runChild(argv);
        std::fprintf(answers, "%d %lld %lld %ld\n", r.ok ? 1 : 0, (long long)r.ns, (long long)r.cpuNs, r.peakKiB);
        std::fflush(answers);
    }
    _exit(0);
}

struct Launcher {
    FILE *to = nullptr;
    FILE *from = nullptr;

    bool start()
    {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0)
            return false;
        const pid_t pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            close(down[1]);
            close(up[0]);
            launcher(down[0], up[1]);
        }
        close(down[0]);
        close(up[1]);
        to = fdopen(down[1], "w");
        from = fdopen(up[0], "r");
        return to && from;
    }

    Run run(const QStringList &argv)
    {
        for (const QString &a : argv) {
            const QByteArray b = QFile::encodeName(a);
            std::fwrite(b.constData(), 1, size_t(b.size()) + 1, to); // with its NUL
        }
        std::fputc('\n', to);
        std::fflush(to);
        Run r;
        int ok = 0;
        long long ns = 0, cpu = 0;
        if (std::fscanf(from, "%d %lld %lld %ld", &ok, &ns, &cpu, &r.peakKiB) == 4) {
            r.ok = ok == 1;
            r.ns = ns;
            r.cpuNs = cpu;
        }
        return r;
    }
};

} // namespace childrun
