// Tuning from a capture of 1,000,000 frames of 16 channels (4 keys in
// reliability mode), through the real palvitra-cli, against the plain parse
// of the same file that load_1m_vs_parse_ratio uses:
//   tune_1m_vs_parse_ratio     (replay + stats) / reference parse
//   tune_peak_bytes_per_frame  the larger peak resident memory of the two
//                              runs / frames
// Each run is a child process, so neither this program's copy of the file
// nor its libraries count towards the peak. Times are processor times (all
// three are single-threaded), which other work on a shared machine
// disturbs far less than wall-clock times; the wall-clock ratio is printed
// on standard error beside it.

#include "referencecapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using referencecapture::Frames;
using referencecapture::makeCapture;
using referencecapture::referenceParse;

struct Run {
    bool ok = false;
    qint64 ns = 0;    // wall clock
    qint64 cpuNs = 0; // user and system time
    long peakKiB = 0;
};

qint64 cpuNow()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Runs the program with its output to /dev/null; its wall time and peak
// memory. A child's peak counts the memory of the process it was forked
// from, so the runs are forked by a launcher that was itself forked before
// this program grew.
Run runChild(const QStringList &argv)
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
[[noreturn]] void launcher(int in, int out)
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

} // namespace

int main(int argc, char **argv)
{
    Launcher launch;
    if (!launch.start()) {
        std::fprintf(stderr, "cannot start the launcher\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    const QString cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../cli/palvitra-cli"));
    if (!QFile::exists(cli)) {
        std::fprintf(stderr, "palvitra-cli not built: %s\n", qPrintable(cli));
        return 1;
    }
    QTemporaryDir dir;
    const QString capture = dir.filePath(QStringLiteral("capture.txt"));
    {
        QFile f(capture);
        f.open(QIODevice::WriteOnly);
        f.write(makeCapture());
    }

    qint64 sum = 0;
    qint64 cpu = cpuNow();
    const qint64 ref1 = referenceParse(capture, &sum);
    const qint64 refCpu1 = cpuNow() - cpu;
    const Run replay = launch.run({cli, QStringLiteral("replay"), capture});
    const Run stats = launch.run({cli, QStringLiteral("stats"), capture});
    cpu = cpuNow();
    const qint64 ref2 = referenceParse(capture, &sum);
    const qint64 refCpu2 = cpuNow() - cpu;
    const qint64 ref = qMin(ref1, ref2);
    const qint64 refCpu = qMin(refCpu1, refCpu2);
    if (!replay.ok || !stats.ok) {
        std::fprintf(stderr, "palvitra-cli failed on the capture\n");
        return 1;
    }
    std::fprintf(stderr,
                 "processor time: reference parse %.3f s, replay %.3f s, stats %.3f s; wall clock: %.3f s, %.3f s, "
                 "%.3f s (ratio %.3f); peak memory: replay %ld KiB, stats %ld KiB\n",
                 refCpu / 1e9, replay.cpuNs / 1e9, stats.cpuNs / 1e9, ref / 1e9, replay.ns / 1e9, stats.ns / 1e9,
                 double(replay.ns + stats.ns) / double(ref), replay.peakKiB, stats.peakKiB);
    std::printf("BENCH tune_1m_vs_parse_ratio %.3f x\n", double(replay.cpuNs + stats.cpuNs) / double(refCpu));
    std::printf("BENCH tune_peak_bytes_per_frame %.1f bytes\n",
                double(qMax(replay.peakKiB, stats.peakKiB)) * 1024.0 / Frames);
    return 0;
}
