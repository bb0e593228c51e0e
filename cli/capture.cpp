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
    explicit CaptureRun(const CaptureOptions &options, bool quiet = false)
        : m_options(options), m_port(m_options.port, m_options.baud, m_clock), m_quiet(quiet)
    {
    }

    // What ended a quiet run otherwise than asked, in one phrase; empty when
    // none did.
    const QString &failure() const { return m_failure; }
    qint64 frameCount() const { return m_frames; }
    // Milliseconds from the start to the last frame, -1 before the first.
    qint64 lastFrameMs() const { return m_lastFrameMs; }

    // Opens the port and the output; an exit status when either fails.
    int open()
    {
        // A configuration the module refuses is a bad command line: said
        // before the port is touched.
        if (m_options.around.kind != AroundOptions::None) {
            if (const auto started = m_around.start(m_options.around); !started)
                return failWith(QStringLiteral("capture: --around: ") + started.reason(), ExitUsage);
        }
        if (const auto opened = m_port.open(); !opened)
            return failWith(QStringLiteral("capture: cannot open port ") + m_options.port.trimmed() + QStringLiteral(": ")
                            + opened.reason());
        if (const auto writing = m_writer.open(m_options.output); !writing) {
            m_port.close();
            return failWith(QStringLiteral("capture: cannot write ") + writing.reason());
        }
        // Every frame becomes its line right away; only the bytes not yet
        // handed to the writer are held here.
        QObject::connect(&m_port.reader(), &SerialPortEx::SerialPortReceive,
                         [this](const QByteArray &frame) { takeFrame(frame); });
        m_clock.start();
        return ExitOk;
    }

    // Reads until asked to end, the frames or the time are reached, the
    // output fails, or the port is gone for good.
    void run()
    {
        const qint64 deadlineMs = m_options.seconds > 0 ? qint64(m_options.seconds * 1000.0 + 0.5) : -1;
        for (;;) {
            const qint64 now = m_clock.elapsed();
            if (stopRequest.load() || m_enoughFrames || (deadlineMs >= 0 && now >= deadlineMs) || m_writer.error())
                break;
            const int waitMs = deadlineMs >= 0 ? int(qBound<qint64>(1, deadlineMs - now, 100)) : 100;
            if (m_port.isOpen() ? !readPort(waitMs) : !reopenPort(waitMs))
                break;
            afterWait(m_clock.elapsed());
        }
    }

    // Hands over what is left, closes the output and says how it ended.
    int finish()
    {
        const bool waiting = waitingForPort();
        takeRest();
        m_port.close();
        m_writer.push(m_pending, m_pendingLines);
        m_writer.finish();
        // The last line counts what the output holds, whatever happened.
        printStatusLine(m_clock.elapsed(), m_writer.linesKept(), waiting);

        if (!m_writer.endFailure().isEmpty())
            return failWith(QStringLiteral("capture: ") + m_writer.endFailure() + keptText());
        if (const int e = m_writer.error()) {
            const QString what = QString::fromLocal8Bit(std::strerror(e));
            const QString kept = keptText();
            if (CaptureWriter::isFullDisk(e))
                return failWith(QStringLiteral("capture: %1: disk full (%2)").arg(m_writer.name(), what) + kept,
                            ExitDiskFull);
            return failWith(QStringLiteral("capture: cannot write %1: %2").arg(m_writer.name(), what) + kept);
        }
        if (m_portLost)
            return failWith(QStringLiteral("capture: ") + m_writer.name()
                                + QStringLiteral(" keeps the %1 frames received before").arg(m_writer.linesKept()),
                        ExitPortLost);
        return ExitOk;
    }

private:
    // What the output holds after a failure.
    QString keptText() const
    {
        if (m_writer.keptEarlier())
            return QStringLiteral("; it is as it was before the capture, whose %1 frames are dropped").arg(m_frames);
        return QStringLiteral("; it keeps the %1 frames written before").arg(m_writer.linesKept());
    }

    void takeFrame(const QByteArray &frame)
    {
        if (m_enoughFrames)
            return;
        if (m_options.around.kind != AroundOptions::None) {
            m_line.clear();
            capturefile::appendCaptureLine(&m_line, frameText(frame, m_options.timeStamps));
            m_pendingLines += m_around.take(frame, m_line, m_clock.elapsed(), &m_pending);
            if (const QString warning = m_around.takeWarning(); !warning.isEmpty())
                printError(QStringLiteral("capture: --around: ") + warning);
        } else {
            capturefile::appendCaptureLine(&m_pending, frameText(frame, m_options.timeStamps));
            ++m_pendingLines;
        }
        ++m_frames;
        m_lastFrameMs = m_clock.elapsed();
        m_enoughFrames = m_options.frames > 0 && m_frames >= m_options.frames;
    }

    // The frames that waited for bytes behind them when the line ends.
    void takeRest()
    {
        for (const QByteArray &frame : m_port.cutRest())
            takeFrame(frame);
    }

    // One wait on the open port. False when it is gone and no reconnect is
    // wanted.
    bool readPort(int waitMs)
    {
        if (!m_port.waitLost(waitMs))
            return true;
        // A Ctrl-C that ends the board too (one process group) is a stop
        // asked for, not a lost port.
        if (stopRequest.load())
            return false;
        takeRest();
        m_port.drop();
        note(QStringLiteral("capture: port %1 disappeared").arg(m_options.port.trimmed()));
        if (!m_options.reconnect && m_failure.isEmpty())
            m_failure = QStringLiteral("port %1 disappeared after %2 frames").arg(m_options.port.trimmed()).arg(m_frames);
        m_portLost = !m_options.reconnect;
        return m_options.reconnect;
    }

    // Waiting for a lost port to come back.
    bool reopenPort(int waitMs)
    {
        qint64 at = 0;
        if (m_port.waitBack(waitMs, &at)) {
            m_status.portBack(at);
            note(QStringLiteral("capture: port %1 is back").arg(m_options.port.trimmed()));
        }
        return true;
    }

    // Notes when bytes last came, hands lines to the writer and prints the
    // status line when each is due.
    void afterWait(qint64 now)
    {
        m_status.note(now, m_port.counts().bytes, m_frames);
        if (m_pending.size() >= kHandOverBytes || (now - m_lastHandOver >= kHandOverMs && !m_pending.isEmpty())) {
            m_writer.push(m_pending, m_pendingLines);
            m_pendingLines = 0;
            m_lastHandOver = now;
        }
        if (m_status.due(now))
            printStatusLine(now, m_frames, waitingForPort());
    }

    bool waitingForPort() const { return !m_port.isOpen() && !m_portLost; }

    // A failure: printed by capture, kept by a quiet run for its caller.
    int failWith(const QString &message, int code = ExitError)
    {
        if (m_failure.isEmpty())
            m_failure = message.mid(message.indexOf(QLatin1String(": ")) + 2);
        return m_quiet ? code : fail(message, code);
    }

    void note(const QString &message)
    {
        if (!m_quiet)
            printError(message);
    }

    void printStatusLine(qint64 now, qint64 framesShown, bool waiting)
    {
        if (m_quiet)
            return;
        CaptureFigures f = m_status.take(now, m_frames, framesShown);
        f.rejected = m_port.counts().rejected;
        f.skipped = m_port.counts().skippedBytes;
        f.waitingForPort = waiting;
        printStatus(captureStatusText(f) + (m_options.around.kind != AroundOptions::None ? m_around.statusText() : QString()));
    }

    const CaptureOptions &m_options;
    QElapsedTimer m_clock;
    CapturePort m_port;
    CaptureWriter m_writer;
    StatusClock m_status;
    AroundFilter m_around;
    QByteArray m_line;

    QByteArray m_pending;
    qint64 m_pendingLines = 0;
    qint64 m_frames = 0;
    bool m_enoughFrames = false;
    bool m_portLost = false;
    qint64 m_lastHandOver = 0;
    bool m_quiet = false;
    QString m_failure;
    qint64 m_lastFrameMs = -1;
};

} // namespace

PortCapture capturePort(const CaptureOptions &o)
{
    PortCapture out;
    CaptureRun run(o, true);
    out.exit = run.open();
    if (out.exit == ExitOk) {
        run.run();
        out.exit = run.finish();
    }
    out.failure = run.failure();
    out.frames = run.frameCount();
    out.lastFrameMs = run.lastFrameMs();
    return out;
}

bool captureStopRequested()
{
    return stopRequest.load() != 0;
}

void prepareCapture(bool checksum)
{
    useCheckSum.store(checksum, std::memory_order_relaxed);
    previousHandler = qInstallMessageHandler(dropDebugMessages);
    installSignalHandlers();
}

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

    prepareCapture(o.checksum);

    CaptureRun run(o);
    if (const int failed = run.open())
        return failed;
    run.run();
    return run.finish();
}

} // namespace cli
