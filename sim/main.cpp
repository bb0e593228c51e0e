// SPDX-License-Identifier: GPL-3.0-or-later
// Simulated touch board: the touch module, built for the PC, runs against
// the simulated board and TSC; a key model supplies its scan frames and its
// debug link goes to a serial port that Palvitra can open.
#include "host/board.h"
#include "keymodel.h"
#include "output.h"
#include "pacer.h"
#include "simoptions.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace touchsim;

namespace {

// After the last frame: how long the reader may take to read what is left,
// and how long to wait where the simulator cannot see the reader's queue.
constexpr int kDrainTimeoutMs = 5000;
constexpr int kDrainGraceMs = 1000;

std::atomic<bool> stopRequested{false};

void onSignal(int) { stopRequested.store(true); }

void installSignals()
{
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: sleeps end at once
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

double monotonicNow()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Sleeps until the monotonic clock reads `when` or a signal asks to stop.
void sleepUntil(double when)
{
    timespec ts {};
    ts.tv_sec = time_t(when);
    ts.tv_nsec = long((when - double(ts.tv_sec)) * 1e9);
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    while (!stopRequested.load()) {
        const int r = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
        if (r == 0 || r != EINTR)
            return;
    }
}

void note(const std::string &text)
{
    std::fprintf(stderr, "touchboard-sim: %s\n", text.c_str());
}

// -1 when the simulator is to run, else its exit status after the help or
// the error.
int parseCommandLine(int argc, char **argv, SimOptions *opt)
{
    const std::string program = "touchboard-sim";
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string &arg : args)
        if (arg == "--version") {
            std::printf("%s %s\n", program.c_str(), PALVITRA_VERSION);
            return 0;
        }
    if (const Result<std::string> parsed = parseOptions(args, opt); !parsed) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), parsed.reason().c_str());
        return 2;
    }
    if (opt->help) {
        std::fputs(helpText(program).c_str(), stdout);
        return 0;
    }
    return -1;
}

// The --record file with its header line; null after a note when it cannot
// be written.
std::FILE *openRecord(const std::string &path)
{
    std::FILE *record = std::fopen(path.c_str(), "w");
    if (!record) {
        note("cannot write " + path + ": " + std::strerror(errno));
        return nullptr;
    }
    std::fputs("# frame time_s TouchResult values...\n", record);
    return record;
}

// The module on the simulated board; the key model takes its reference
// levels from it. False after a note when the module does not start.
bool startBoard(SimOptions *opt)
{
    BoardConfig bc;
    bc.keys = opt->model.keys;
    bc.reliability = opt->model.fourFrequencies;
    bc.debounce = opt->debounce;
    bc.baud = opt->baud;
    if (Board::start(bc) != 0) {
        note("the touch module failed to start (Tsc_Init returned 1)");
        return false;
    }
    Board::references(opt->model.reference);
    return true;
}

// The key model must make the scan frames the module expects.

bool frameSizesAgree(const KeyModel &model)
{
    if (Board::frameBytes() != model.frameBytes()) {
        note("the module expects scan frames of " + std::to_string(Board::frameBytes()) + " bytes, the key model makes " +
             std::to_string(model.frameBytes()));
        return false;
    }
    return true;
}

// False when a signal asked to stop before a reader came.
bool waitForReader(Output *out)
{
    note("waiting for a program to open " + out->path());
    if (!out->waitReader(true, stopRequested))
        return false;
    // Let the reader finish setting up its port before the first byte.
    sleepUntil(monotonicNow() + 0.1);
    return true;
}

struct FrameCounts {
    long sent = 0;
    long dropped = 0;
};

// Hands one debug frame to the reader if there is one, else drops it, and
// notes when the reader comes or goes. False after a note when the output
// fails.
bool sendFrame(Output *out, const ScanResult &scan, bool *readerWasPresent, FrameCounts *counts)
{
    const bool present = out->readerPresent();
    if (present != *readerWasPresent) {
        note(present ? "a reader opened " + out->path()
                     : "the reader closed " + out->path() + "; frames are dropped until it is opened again");
        *readerWasPresent = present;
    }
    bool delivered = false;
    if (present) {
        switch (out->write(scan.uart.data(), scan.uart.size(), stopRequested)) {
        case Output::Write::Done:
            delivered = true;
            break;
        case Output::Write::NoReader:
            break;
        case Output::Write::Failed:
            note(out->error());
            return false;
        }
    }
    delivered ? ++counts->sent : ++counts->dropped;
    return true;
}

// The first stamp of --capture, in milliseconds of the calendar read as UTC
// (so the stamps do not depend on the machine's time zone).
int64_t captureStartMs(const std::string &start)
{
    std::tm tm {};
    if (start.empty()) {
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &tm);
    } else {
        std::sscanf(start.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec);
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
    }
    return int64_t(timegm(&tm)) * 1000;
}

// One debug frame as Palvitra saves a frame received with its time stamp:
// its bytes as upper-case hex pairs, " | " and the local date and time.
void captureFrame(std::FILE *capture, int64_t ms, const ScanResult &scan)
{
    for (size_t i = 0; i < scan.uart.size(); ++i)
        std::fprintf(capture, i ? " %02X" : "%02X", unsigned(scan.uart[i]));
    const std::time_t seconds = std::time_t(ms / 1000);
    std::tm tm {};
    gmtime_r(&seconds, &tm);
    std::fprintf(capture, " | %04d-%02d-%02d %02d:%02d:%02d.%03d\r\n", tm.tm_year + 1900, tm.tm_mon + 1,
                 tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
}

void recordFrame(std::FILE *record, long frame, double t, const ScanResult &scan)
{
    std::fprintf(record, "%ld %.6f 0x%02X", frame, t, scan.touchResult);
    for (uint16_t v : scan.values)
        std::fprintf(record, " %u", unsigned(v));
    std::fputc('\n', record);
}

// Scans and sends frames, paced unless --fast, until --frames are done or a
// signal asks to stop. The exit status: 1 when the output failed.
int scanFrames(const SimOptions &opt, KeyModel &model, Output *out, std::FILE *record, std::FILE *capture,
               FrameCounts *counts)
{
    const int64_t startMs = capture ? captureStartMs(opt.captureStart) : 0;
    Pacer pacer(opt.frameRate, opt.baud);
    const double t0 = monotonicNow();
    bool readerWasPresent = out ? out->readerPresent() : true;
    uint8_t lastResult = 0;
    while (!stopRequested.load() && (opt.frames == 0 || pacer.frames() < opt.frames)) {
        const double t = pacer.nextFrame();
        if (!opt.fast)
            sleepUntil(t0 + t);
        if (stopRequested.load())
            break;
        const ScanResult scan = Board::scan(model.scanFrame(t));
        const double lineEnd = pacer.send(t, scan.uart.size());
        if (!opt.fast)
            sleepUntil(t0 + lineEnd);
        if (capture) {
            captureFrame(capture, startMs + int64_t(std::llround(t * 1000)), scan);
            ++counts->sent;
        } else if (!sendFrame(out, scan, &readerWasPresent, counts)) {
            return 1;
        }
        if (record)
            recordFrame(record, pacer.frames(), t, scan);
        if (scan.touchResult != lastResult) {
            std::printf("t=%.3fs TouchResult=0x%02X\n", t, scan.touchResult);
            std::fflush(stdout);
            lastResult = scan.touchResult;
        }
    }
    return 0;
}

// The file --capture writes, nullptr after a note when it cannot be made.
std::FILE *openCapture(const std::string &path)
{
    std::FILE *capture = std::fopen(path.c_str(), "wb");
    if (!capture)
        note("cannot write " + path + ": " + std::strerror(errno));
    return capture;
}

// The port the frames go to, its name printed for the reader. Empty when
// the frames can go; else the program's exit status: 1 when the port does
// not open, 0 when --wait-reader ends before a reader came.
std::optional<int> openOutput(const SimOptions &opt, std::unique_ptr<Output> *out)
{
    const Result<std::string> opened =
        opt.device.empty() ? Output::openPty(out) : Output::openDevice(opt.device, opt.baud, out);
    if (!opened) {
        note(opened.reason());
        return 1;
    }
    std::printf("port: %s\n", (*out)->path().c_str());
    std::fflush(stdout);
    if (opt.waitReader && !waitForReader(out->get()))
        return 0;
    return std::nullopt;
}

// The last bytes go with the port if it closes under the reader: it
// stays open until the reader has read them all, and then closes, so a
// reader sees the end (with --hold-port, until the reader closes it).
void letReaderFinish(const SimOptions &opt, Output *out)
{
    if (opt.holdPort) {
        note("all frames sent; waiting for the reader to close " + out->path());
        out->waitReader(false, stopRequested);
    } else if (out->waitDrained(stopRequested, kDrainTimeoutMs, kDrainGraceMs)) {
        note("all frames sent and read; closing " + out->path());
    } else {
        note("all frames sent; closing " + out->path());
    }
}

} // namespace

int main(int argc, char **argv)
{
    SimOptions opt;
    const int parsed = parseCommandLine(argc, argv, &opt);
    if (parsed >= 0)
        return parsed;
    installSignals();

    std::FILE *record = nullptr;
    if (!opt.record.empty()) {
        record = openRecord(opt.record);
        if (!record)
            return 1;
    }
    if (!startBoard(&opt))
        return 1;
    KeyModel model(opt.model);
    if (!frameSizesAgree(model))
        return 1;

    std::FILE *capture = nullptr;
    if (!opt.capture.empty()) {
        capture = openCapture(opt.capture);
        if (!capture)
            return 1;
    }
    std::unique_ptr<Output> out;
    if (!capture) {
        if (const std::optional<int> ended = openOutput(opt, &out))
            return *ended;
    }
    note("scanning " + std::to_string(opt.model.keys) + " keys in " +
         (opt.model.fourFrequencies ? "reliability" : "sensitivity") + " mode");

    FrameCounts counts;
    int status = scanFrames(opt, model, out.get(), record, capture, &counts);
    if (record)
        std::fclose(record);
    if (capture && std::fclose(capture) != 0) {
        note("cannot write " + opt.capture + ": " + std::strerror(errno));
        status = 1;
    }
    if (out && status == 0 && !stopRequested.load() && opt.device.empty() && out->readerPresent())
        letReaderFinish(opt, out.get());
    note(std::to_string(counts.sent) + " debug frames sent, " + std::to_string(counts.dropped) +
         " dropped without a reader");
    return status;
}
