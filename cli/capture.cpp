// SPDX-License-Identifier: GPL-3.0-or-later
// palvitra-cli capture: reads a serial port with the window's own reader and
// writes every accepted frame as one capture-file line the moment it is cut,
// so an unattended run of any length needs constant memory and a crash loses
// at most the last second.
//
// The port is read on this thread; a writer thread owns the output
// (capturewriter.h), so a slow disk never holds up reading the port.

#include "commands.h"
#include "subcommand.h"

#include "captureoptions.h"
#include "captureport.h"
#include "capturestatus.h"
#include "capturewriter.h"

#include "core/capturefile.h"
#include "core/hextext.h"
#include "core/inputfile.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {

// Bytes handed to the writer at the latest after this long or this many.
constexpr int kHandOverMs = 250;
constexpr int kHandOverBytes = 64 * 1024;

std::atomic<int> stopRequest{0};

extern "C" void onStopSignal(int signal)
{
    stopRequest.store(signal);
}

// The cutter reports every checksum drop on the debug output; here the
// status line counts them instead.
QtMessageHandler previousHandler = nullptr;

void dropDebugMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && previousHandler)
        previousHandler(type, context, message);
}

void printStatus(const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// A full disk and a closed pipe are reported as errors from write, not as
// signals that end the program with half a line written; SIGINT, SIGTERM and
// SIGHUP (a closed terminal) end the capture loop, without cutting short a
// write or sync under way, and the file keeps every frame. A signal the
// program was started to ignore (nohup) stays ignored.
void installSignalHandlers()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            ::sigaction(signal, &stop, nullptr);
    }
}

// One capture from opening the port to the exit status.
class CaptureRun
{
public:
    explicit CaptureRun(const CaptureOptions &options) : o(options), port(o.port, o.baud, clock) {}

    // Opens the port and the output; an exit status when either fails.
    int open()
    {
        // A configuration the module refuses is a bad command line: said
        // before the port is touched.
        if (o.around.kind != AroundOptions::None) {
            if (const auto started = around.start(o.around); !started)
                return fail(QStringLiteral("capture: --around: ") + started.reason(), ExitUsage);
        }
        if (const auto opened = port.open(); !opened)
            return fail(QStringLiteral("capture: cannot open port ") + o.port.trimmed() + QStringLiteral(": ")
                        + opened.reason());
        if (const auto writing = writer.open(o.output); !writing) {
            port.close();
            return fail(QStringLiteral("capture: cannot write ") + writing.reason());
        }
        // Every frame becomes its line right away; only the bytes not yet
        // handed to the writer are held here.
        QObject::connect(&port.reader(), &SerialPortEx::SerialPortReceive,
                         [this](const QByteArray &frame) { takeFrame(frame); });
        clock.start();
        return ExitOk;
    }

    // Reads until asked to end, the frames or the time are reached, the
    // output fails, or the port is gone for good.
    void run()
    {
        const qint64 deadlineMs = o.seconds > 0 ? qint64(o.seconds * 1000.0 + 0.5) : -1;
        for (;;) {
            const qint64 now = clock.elapsed();
            if (stopRequest.load() || enoughFrames || (deadlineMs >= 0 && now >= deadlineMs) || writer.error())
                break;
            const int waitMs = deadlineMs >= 0 ? int(qBound<qint64>(1, deadlineMs - now, 100)) : 100;
            if (port.isOpen() ? !readPort(waitMs) : !reopenPort(waitMs))
                break;
            afterWait(clock.elapsed());
        }
    }

    // Hands over what is left, closes the output and says how it ended.
    int finish()
    {
        const bool waiting = waitingForPort();
        takeRest();
        port.close();
        writer.push(pending, pendingLines);
        writer.finish();
        // The last line counts what the output holds, whatever happened.
        printStatusLine(clock.elapsed(), writer.linesKept(), waiting);

        if (!writer.endFailure().isEmpty())
            return fail(QStringLiteral("capture: ") + writer.endFailure() + keptText());
        if (const int e = writer.error()) {
            const QString what = QString::fromLocal8Bit(std::strerror(e));
            const QString kept = keptText();
            if (CaptureWriter::isFullDisk(e))
                return fail(QStringLiteral("capture: %1: disk full (%2)").arg(writer.name(), what) + kept,
                            ExitDiskFull);
            return fail(QStringLiteral("capture: cannot write %1: %2").arg(writer.name(), what) + kept);
        }
        if (portLost)
            return fail(QStringLiteral("capture: ") + writer.name()
                            + QStringLiteral(" keeps the %1 frames received before").arg(writer.linesKept()),
                        ExitPortLost);
        return ExitOk;
    }

private:
    // What the output holds after a failure.
    QString keptText() const
    {
        if (writer.keptEarlier())
            return QStringLiteral("; it is as it was before the capture, whose %1 frames are dropped").arg(frames);
        return QStringLiteral("; it keeps the %1 frames written before").arg(writer.linesKept());
    }

    void takeFrame(const QByteArray &frame)
    {
        if (enoughFrames)
            return;
        if (o.around.kind != AroundOptions::None) {
            line.clear();
            capturefile::appendCaptureLine(&line, frameText(frame, o.timeStamps));
            pendingLines += around.take(frame, line, clock.elapsed(), &pending);
            if (const QString warning = around.takeWarning(); !warning.isEmpty())
                printError(QStringLiteral("capture: --around: ") + warning);
        } else {
            capturefile::appendCaptureLine(&pending, frameText(frame, o.timeStamps));
            ++pendingLines;
        }
        ++frames;
        enoughFrames = o.frames > 0 && frames >= o.frames;
    }

    // The frames that waited for bytes behind them when the line ends.
    void takeRest()
    {
        for (const QByteArray &frame : port.cutRest())
            takeFrame(frame);
    }

    // One wait on the open port. False when it is gone and no reconnect is
    // wanted.
    bool readPort(int waitMs)
    {
        if (!port.waitLost(waitMs))
            return true;
        // A Ctrl-C that ends the board too (one process group) is a stop
        // asked for, not a lost port.
        if (stopRequest.load())
            return false;
        takeRest();
        port.drop();
        printError(QStringLiteral("capture: port %1 disappeared").arg(o.port.trimmed()));
        portLost = !o.reconnect;
        return o.reconnect;
    }

    // Waiting for a lost port to come back.
    bool reopenPort(int waitMs)
    {
        qint64 at = 0;
        if (port.waitBack(waitMs, &at)) {
            status.portBack(at);
            printError(QStringLiteral("capture: port %1 is back").arg(o.port.trimmed()));
        }
        return true;
    }

    // Notes when bytes last came, hands lines to the writer and prints the
    // status line when each is due.
    void afterWait(qint64 now)
    {
        status.note(now, port.counts().bytes, frames);
        if (pending.size() >= kHandOverBytes || (now - lastHandOver >= kHandOverMs && !pending.isEmpty())) {
            writer.push(pending, pendingLines);
            pendingLines = 0;
            lastHandOver = now;
        }
        if (status.due(now))
            printStatusLine(now, frames, waitingForPort());
    }

    bool waitingForPort() const { return !port.isOpen() && !portLost; }

    void printStatusLine(qint64 now, qint64 framesShown, bool waiting)
    {
        CaptureFigures f = status.take(now, frames, framesShown);
        f.rejected = port.counts().rejected;
        f.skipped = port.counts().skippedBytes;
        f.waitingForPort = waiting;
        printStatus(captureStatusText(f) + (o.around.kind != AroundOptions::None ? around.statusText() : QString()));
    }

    const CaptureOptions &o;
    QElapsedTimer clock;
    CapturePort port;
    CaptureWriter writer;
    StatusClock status;
    AroundFilter around;
    QByteArray line;

    QByteArray pending;
    qint64 pendingLines = 0;
    qint64 frames = 0;
    bool enoughFrames = false;
    bool portLost = false;
    qint64 lastHandOver = 0;
};

} // namespace

int capture(const QStringList &args)
{
    CaptureOptions o;
    bool help = false;
    const Result<QString> parsed = parseCaptureOptions(args, &o, &help);
    if (help) {
        std::fputs(kCaptureUsage, stdout);
        return ExitOk;
    }
    if (!parsed)
        return fail(QStringLiteral("capture: ") + parsed.reason() + QStringLiteral(" (see palvitra-cli capture --help)"),
                    ExitUsage);
    // The port is the capture's input: a port given as a file must not be
    // the output too.
    if (const auto apart = inputfile::checkNotInput(o.output, {o.port.trimmed()}); !apart)
        return fail(QStringLiteral("capture: ") + apart.reason(), ExitUsage);

    useCheckSum.store(o.checksum, std::memory_order_relaxed);
    previousHandler = qInstallMessageHandler(dropDebugMessages);
    installSignalHandlers();

    CaptureRun run(o);
    if (const int failed = run.open())
        return failed;
    run.run();
    return run.finish();
}

} // namespace cli
