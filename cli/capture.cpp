// palvitra-cli capture: reads a serial port with the window's own reader and
// writes every accepted frame as one capture-file line the moment it is cut,
// so an unattended run of any length needs constant memory and a crash loses
// at most the last second.
//
// The port is read on this thread; a writer thread owns the output, so a slow
// disk (or its once-a-second sync) never holds up reading the port.

#include "commands.h"
#include "common.h"

#include "capturefile.h"
#include "hextext.h"
#include "serialportex.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

enum CaptureExit {
    ExitPortLost = 3,
    ExitDiskFull = 4,
};

const char kUsage[] =
    "Usage: palvitra-cli capture --port PORT [--baud B] [--no-checksum] [--timestamps]\n"
    "                            [--seconds S | --frames N] [--reconnect] -o FILE\n"
    "Reads debug frames from a serial port and writes each one, as it arrives, as a\n"
    "line of a capture file: the same bytes the window's Save writes for the same\n"
    "frames. Memory stays the same however long it runs; the file is flushed at\n"
    "least once a second. Ctrl-C (SIGINT) or SIGTERM ends it with the file complete.\n"
    "\n"
    "  --port PORT    serial port, a name such as ttyUSB0 or COM3, or a path\n"
    "  --baud B       baud rate (default 115200)\n"
    "  --no-checksum  keep frames whose checksum is wrong\n"
    "  --timestamps   follow each line with \" | \" and its local arrival time\n"
    "  --seconds S    end after S seconds\n"
    "  --frames N     end after N frames\n"
    "  --reconnect    when the port disappears, wait for it to come back and go on\n"
    "  -o FILE        the capture file; - writes to standard output\n"
    "\n"
    "Once a second a status line on standard error gives the elapsed time, frames,\n"
    "frames per second, frames dropped by the checksum, bytes skipped while looking\n"
    "for a frame start and, when the line is quiet, how long no data has come.\n"
    "When bytes come but no frame for 5 s, it adds what to check (baud rate,\n"
    "--no-checksum, wiring). The last line counts exactly the frames in the file.\n"
    "\n"
    "Exit status: 0 ended as asked (time, frames or a signal), 1 the port or the\n"
    "file cannot be opened or written, 2 bad command line, 3 the port disappeared\n"
    "(the file keeps what came before), 4 the disk is full (the file keeps every\n"
    "whole line written before).\n";

// Bytes handed to the writer at the latest after this long or this many.
constexpr int kHandOverMs = 250;
constexpr int kHandOverBytes = 64 * 1024;
// The writer syncs a regular file to the disk at most this often.
constexpr int kSyncMs = 1000;
// More than this waiting for the writer and the reader waits too: a disk
// slower than the port must not turn into unbounded memory.
constexpr size_t kMaxQueuedBytes = 16u << 20;
// Waiting for a port to come back: one open attempt per period.
constexpr int kReopenMs = 500;
// Bytes coming for this long without a frame: the status line says what to
// check.
constexpr int kNoFrameHintMs = 5000;

std::atomic<int> stopRequest{0};

extern "C" void onStopSignal(int signal)
{
    stopRequest.store(signal);
}

struct Options {
    QString port;
    int baud = 115200;
    bool checksum = true;
    bool timeStamps = false;
    double seconds = -1;
    qint64 frames = -1;
    bool reconnect = false;
    QString output;
};

// Empty when the command line is good, else what is wrong with it. An
// option met where a value is due is no value: it goes to *instead.
QString readOptions(const QStringList &args, Options *o, bool *help, QString *instead)
{
    *help = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const auto value = [&](QString *v) {
            if (i + 1 >= args.size())
                return false;
            if (looksLikeOption(args.at(i + 1))) {
                *instead = args.at(i + 1);
                return false;
            }
            *v = args.at(++i);
            return true;
        };
        QString v;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            *help = true;
            return QString();
        } else if (a == QLatin1String("--port")) {
            if (!value(&o->port) || o->port.trimmed().isEmpty())
                return QStringLiteral("--port needs a port name");
        } else if (a == QLatin1String("--baud")) {
            bool ok = false;
            if (value(&v))
                o->baud = v.toInt(&ok);
            if (!ok || o->baud <= 0)
                return QStringLiteral("--baud needs a positive whole number");
        } else if (a == QLatin1String("--no-checksum")) {
            o->checksum = false;
        } else if (a == QLatin1String("--timestamps")) {
            o->timeStamps = true;
        } else if (a == QLatin1String("--seconds")) {
            bool ok = false;
            if (value(&v))
                o->seconds = v.toDouble(&ok);
            if (!ok || !(o->seconds > 0) || o->seconds > 1e9)
                return QStringLiteral("--seconds needs a positive number");
        } else if (a == QLatin1String("--frames")) {
            bool ok = false;
            if (value(&v))
                o->frames = v.toLongLong(&ok);
            if (!ok || o->frames <= 0)
                return QStringLiteral("--frames needs a positive whole number");
        } else if (a == QLatin1String("--reconnect")) {
            o->reconnect = true;
        } else if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
            if (!value(&o->output) || o->output.isEmpty())
                return QStringLiteral("-o needs a file name, or - for standard output");
        } else {
            return QStringLiteral("unknown option '%1'").arg(a);
        }
    }
    if (o->port.isEmpty())
        return QStringLiteral("--port is missing");
    if (o->output.isEmpty())
        return QStringLiteral("-o FILE is missing");
    if (o->seconds > 0 && o->frames > 0)
        return QStringLiteral("give --seconds or --frames, not both");
    return QString();
}

QString parseOptions(const QStringList &args, Options *o, bool *help)
{
    QString instead;
    const QString error = readOptions(args, o, help, &instead);
    if (!error.isEmpty() && !instead.isEmpty())
        return error + QStringLiteral(", not the option '%1'").arg(instead);
    return error;
}

// Owns the output on a thread of its own. Only whole lines are handed over,
// and after a failed write a regular file is cut back to its last whole line,
// so the file never ends in half a frame.
class Writer
{
public:
    ~Writer() { finish(); }

    bool open(const QString &path, QString *error)
    {
        if (path == QLatin1String("-")) {
            m_fd = STDOUT_FILENO;
            m_name = QStringLiteral("standard output");
        } else {
            m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            m_name = path;
            if (m_fd < 0) {
                *error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
        }
        struct stat st {};
        m_regular = ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
        m_thread = std::thread([this] { run(); });
        return true;
    }

    // Takes bytes of whole lines; waits while too much is still queued.
    void push(QByteArray &bytes, qint64 lines)
    {
        if (bytes.isEmpty())
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(lock, [this] { return m_queued < kMaxQueuedBytes || m_error != 0; });
        m_queued += size_t(bytes.size());
        m_queue.push_back(Piece{std::move(bytes), lines});
        bytes = QByteArray();
        m_work.notify_one();
    }

    // Writes what is queued, syncs and ends the thread.
    void finish()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closing = true;
            m_work.notify_one();
        }
        m_thread.join();
        if (m_fd > STDOUT_FILENO)
            ::close(m_fd);
    }

    // errno of the first failed write or sync, 0 while all went well.
    int error() const { return m_error.load(); }
    // Whole lines in the output so far.
    qint64 linesKept() const { return m_linesKept.load(); }
    QString name() const { return m_name; }
    static bool isFullDisk(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

private:
    struct Piece {
        QByteArray bytes;
        qint64 lines;
    };

    void run()
    {
        QElapsedTimer sinceSync;
        sinceSync.start();
        bool unsynced = false;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_work.wait_for(lock, std::chrono::milliseconds(kSyncMs),
                            [this] { return !m_queue.empty() || m_closing; });
            std::deque<Piece> pieces;
            pieces.swap(m_queue);
            const bool closing = m_closing;
            lock.unlock();
            for (const Piece &p : pieces) {
                if (m_error == 0 && writePiece(p))
                    unsynced = true;
            }
            if (m_regular && unsynced && m_error == 0 && (closing || sinceSync.elapsed() >= kSyncMs)) {
                if (::fdatasync(m_fd) != 0 && errno != EINVAL)
                    m_error = errno;
                unsynced = false;
                sinceSync.restart();
            }
            lock.lock();
            for (const Piece &p : pieces)
                m_queued -= size_t(p.bytes.size());
            m_room.notify_all();
            if (closing && m_queue.empty())
                return;
        }
    }

    bool writePiece(const Piece &p)
    {
        const char *data = p.bytes.constData();
        const qint64 size = p.bytes.size();
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                const int e = n < 0 ? errno : EIO;
                keepWholeLines(data, done);
                m_error = e;
                return false;
            }
        }
        m_offset += size;
        m_linesKept += p.lines;
        return true;
    }

    // A write fell short after done bytes of data: the file keeps the whole
    // lines among them.
    void keepWholeLines(const char *data, qint64 done)
    {
        qint64 whole = done;
        while (whole > 0 && data[whole - 1] != '\n')
            --whole;
        qint64 lines = 0;
        for (qint64 i = 0; i < whole; ++i)
            lines += data[i] == '\n';
        if (m_regular && whole < done && ::ftruncate(m_fd, m_offset + whole) != 0)
            whole = done; // the half line stays; nothing better is possible
        m_offset += whole;
        m_linesKept += lines;
    }

    int m_fd = -1;
    bool m_regular = false;
    QString m_name;
    qint64 m_offset = 0;
    std::atomic<qint64> m_linesKept{0};
    std::atomic<int> m_error{0};

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_room;
    std::deque<Piece> m_queue;
    size_t m_queued = 0;
    bool m_closing = false;
};

// The cutter reports every checksum drop on the debug output; here the
// status line counts them instead.
QtMessageHandler previousHandler = nullptr;

void dropDebugMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && previousHandler)
        previousHandler(type, context, message);
}

QString clockText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

void printStatus(const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// A full disk and a closed pipe are reported as errors from write, not as
// signals that end the program with half a line written; SIGINT and SIGTERM
// end the capture loop, without cutting short a write or sync under way.
void installSignalHandlers()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &stop, nullptr);
    ::sigaction(SIGTERM, &stop, nullptr);
}

// One capture from opening the port to the exit status.
class CaptureRun
{
public:
    explicit CaptureRun(const Options &options) : o(options) {}

    // Opens the port and the output; an exit status when either fails.
    int open()
    {
        if (!reader.OpenPort(o.port, o.baud)) {
            const QString error = reader.openError;
            reader.ClosePort();
            return fail(QStringLiteral("capture: cannot open port %1: %2").arg(o.port.trimmed(), error));
        }
        QString openError;
        if (!writer.open(o.output, &openError)) {
            reader.ClosePort();
            return fail(QStringLiteral("capture: cannot write ") + openError);
        }
        // Every frame becomes its line right away; only the bytes not yet
        // handed to the writer are held here.
        QObject::connect(&reader, &SerialPortEx::SerialPortReceive,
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
            if (portOpen ? !readPort(waitMs) : !reopenPort(waitMs))
                break;
            afterWait(clock.elapsed());
        }
    }

    // Hands over what is left, closes the output and says how it ended.
    int finish()
    {
        if (portOpen)
            reader.ClosePort();
        writer.push(pending, pendingLines);
        writer.finish();
        // The last line counts what the output holds, whatever happened.
        printStatusLine(clock.elapsed(), writer.linesKept());

        if (const int e = writer.error()) {
            const QString what = QString::fromLocal8Bit(std::strerror(e));
            const QString kept = QStringLiteral("; it keeps the %1 frames written before").arg(writer.linesKept());
            if (Writer::isFullDisk(e))
                return fail(QStringLiteral("capture: %1: disk full (%2)").arg(writer.name(), what) + kept,
                            ExitDiskFull);
            return fail(QStringLiteral("capture: cannot write %1: %2").arg(writer.name(), what) + kept);
        }
        if (portLost)
            return fail(QStringLiteral("capture: %1 keeps the %2 frames received before").arg(writer.name()).arg(frames),
                        ExitPortLost);
        return ExitOk;
    }

private:
    void takeFrame(const QByteArray &frame)
    {
        if (enoughFrames)
            return;
        capturefile::appendCaptureLine(&pending, frameText(frame, o.timeStamps));
        ++pendingLines;
        ++frames;
        enoughFrames = o.frames > 0 && frames >= o.frames;
    }

    // A count over every port opened so far (a reconnect opens it afresh).
    quint64 total(quint64 done, const std::atomic<quint64> &current) const
    {
        return done + (portOpen ? current.load(std::memory_order_relaxed) : 0);
    }

    // One wait on the open port. False when it is gone and no reconnect is
    // wanted.
    bool readPort(int waitMs)
    {
        reader.WaitForReadyRead(waitMs);
        if (!reader.counts.lost.load(std::memory_order_relaxed))
            return true;
        // A Ctrl-C that ends the board too (one process group) is a stop
        // asked for, not a lost port.
        if (stopRequest.load())
            return false;
        doneBytes += reader.counts.bytes;
        doneRejected += reader.counts.rejected;
        doneSkipped += reader.counts.skippedBytes;
        reader.ClosePort();
        // Half a frame from before the loss must not join the bytes of a
        // port that comes back.
        reader.buffer.clear();
        reader.noFrameCount = 0;
        portOpen = false;
        printError(QStringLiteral("capture: port %1 disappeared").arg(o.port.trimmed()));
        if (!o.reconnect) {
            portLost = true;
            return false;
        }
        lastOpenTry = clock.elapsed();
        return true;
    }

    // Waiting for a lost port to come back: one open attempt per period.
    bool reopenPort(int waitMs)
    {
        QThread::msleep(ulong(waitMs));
        const qint64 now = clock.elapsed();
        if (now - lastOpenTry < kReopenMs)
            return true;
        lastOpenTry = now;
        if (reader.OpenPort(o.port, o.baud)) {
            portOpen = true;
            lastFrameAt = now;
            printError(QStringLiteral("capture: port %1 is back").arg(o.port.trimmed()));
        } else {
            reader.ClosePort();
        }
        return true;
    }

    // Notes when bytes last came, hands lines to the writer and prints the
    // status line when each is due.
    void afterWait(qint64 now)
    {
        const quint64 bytes = total(doneBytes, reader.counts.bytes);
        if (bytes != bytesSeen) {
            bytesSeen = bytes;
            lastDataAt = now;
        }
        if (frames != framesSeen) {
            framesSeen = frames;
            lastFrameAt = now;
        }
        if (pending.size() >= kHandOverBytes || (now - lastHandOver >= kHandOverMs && !pending.isEmpty())) {
            writer.push(pending, pendingLines);
            pendingLines = 0;
            lastHandOver = now;
        }
        if (now - lastStatus >= 1000)
            printStatusLine(now, frames);
    }

    void printStatusLine(qint64 now, qint64 framesShown)
    {
        const double interval = qMax<qint64>(1, now - lastStatus) / 1000.0;
        QString line = QStringLiteral("capture: %1, %2 frames, %3 frames/s, %4 dropped by checksum, %5 bytes skipped")
                           .arg(clockText(now))
                           .arg(framesShown)
                           .arg(qRound64((frames - framesAtLastStatus) / interval))
                           .arg(total(doneRejected, reader.counts.rejected))
                           .arg(total(doneSkipped, reader.counts.skippedBytes));
        const qint64 quiet = (now - lastDataAt) / 1000;
        if (quiet >= 1)
            line += QStringLiteral(", no data for %1 s").arg(quiet);
        if (!portOpen && !portLost)
            line += QStringLiteral(", waiting for the port");
        else if (lastDataAt > lastFrameAt && now - lastFrameAt >= kNoFrameHintMs)
            line += QStringLiteral(", bytes but no frame for %1 s: check the baud rate, --no-checksum and the wiring")
                        .arg((now - lastFrameAt) / 1000);
        printStatus(line);
        lastStatus = now;
        framesAtLastStatus = frames;
    }

    const Options &o;
    SerialPortEx reader;
    Writer writer;
    QElapsedTimer clock;

    QByteArray pending;
    qint64 pendingLines = 0;
    qint64 frames = 0;
    bool enoughFrames = false;

    // Counts of ports closed before.
    quint64 doneBytes = 0, doneRejected = 0, doneSkipped = 0;
    bool portOpen = true;
    bool portLost = false;

    qint64 lastHandOver = 0, lastStatus = 0, lastOpenTry = 0, lastDataAt = 0, lastFrameAt = 0;
    qint64 framesAtLastStatus = 0, framesSeen = 0;
    quint64 bytesSeen = 0;
};

} // namespace

int capture(const QStringList &args)
{
    Options o;
    bool help = false;
    const QString usageError = parseOptions(args, &o, &help);
    if (help) {
        std::fputs(kUsage, stdout);
        return ExitOk;
    }
    if (!usageError.isEmpty())
        return fail(QStringLiteral("capture: ") + usageError + QStringLiteral(" (see palvitra-cli capture --help)"),
                    ExitUsage);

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
