// SPDX-License-Identifier: GPL-3.0-or-later
// Long and unattended captures.
//
// capture_fps_ratio         frames per second that palvitra-cli capture takes
//                           from a pseudo-terminal fed as fast as it reads, /
//                           5,556 (the 2,000,000-baud line, 16 values)
// capture_rss_growth_bytes  resident memory growth of palvitra-cli capture
//                           between 10 s and 60 s at that line rate
// live_gui_cpu_share_16     GUI-thread CPU time / wall time while 16-value
//                           frames arrive at the line rate for 20 s into a
//                           shown window in the key view (lanes on)
// live_gui_cpu_share_16_today_view  the same in today's view, the module
//                           deciding unseen
// live_keyview_redraws_per_second_16  the key view's redraws a second during
//                           the first of those (today's view is redrawn
//                           every 33 ms, 30 a second)
// stop_blocked_ms_3m        longest lateness of a GUI-thread timer during Stop
//                           after 3,000,000 frames of 16 values
// load_blocked_ms_3m        the same during the load of that capture's file
//
// While working on one of them: BENCH_LONGCAPTURE_PARTS=cli,live,stop picks
// parts, BENCH_LONGCAPTURE_FRAMES uses fewer frames for the last two (the
// names then say so), BENCH_LONGCAPTURE_SHOT=PREFIX saves each live window
// as PREFIX-key.png and PREFIX-today.png at the end of its run.

#include "core/capturefile.h"
#include "livewindow.h"
#include "ptypair.h"

#include <qcustomplot.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace {

constexpr double kLineFramesPerSecond = 200000.0 / 36.0;

QByteArray frameOf(int n)
{
    return livewindow::frameOf(16, n);
}

long residentBytesOf(qint64 pid)
{
    return livewindow::residentBytes(QString::number(pid));
}

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Feeds the pty with frames, as fast as it takes them or paced at the line
// rate, until stopped.
class Feeder
{
public:
    Feeder(PtyPair &pty, bool paced) : m_pty(pty), m_paced(paced)
    {
        for (int n = 0; n < 4096; ++n)
            m_block += frameOf(n);
        m_thread = std::thread([this] { run(); });
    }
    ~Feeder()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void run()
    {
        const int frameBytes = 36;
        QElapsedTimer t;
        t.start();
        qint64 sentFrames = 0;
        while (!m_stop) {
            if (m_paced) {
                const qint64 due = qint64(t.nsecsElapsed() / 1e9 * kLineFramesPerSecond);
                if (due <= sentFrames) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                const int n = int(qMin<qint64>(due - sentFrames, 4096));
                if (!m_pty.write(m_block.left(n * frameBytes), 200))
                    continue;
                sentFrames += n;
            } else {
                m_pty.write(m_block, 200);
            }
        }
    }

    PtyPair &m_pty;
    bool m_paced;
    QByteArray m_block;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// The frames per second of the status lines printed while fed flat out.
double captureFramesPerSecond(const QString &dir)
{
    PtyPair pty;
    QProcess p;
    p.start(QStringLiteral(PALVITRA_CLI),
            QStringList{"capture", "--port", pty.slavePath(), "--baud", "2000000", "--seconds", "7", "-o",
                        dir + QStringLiteral("/fps.txt")});
    p.waitForStarted();
    Feeder feeder(pty, false);
    p.waitForFinished(60000);
    QVector<double> rates;
    for (const QByteArray &line : p.readAllStandardError().split('\n')) {
        const QList<QByteArray> parts = line.split(',');
        if (parts.size() >= 3 && parts[2].endsWith("frames/s"))
            rates.append(parts[2].trimmed().split(' ').first().toDouble());
    }
    // The first second includes the start, the last line the end.
    if (rates.size() > 3)
        rates = rates.mid(1, rates.size() - 2);
    std::sort(rates.begin(), rates.end());
    return rates.isEmpty() ? 0 : rates[rates.size() / 2];
}

long captureRssGrowth(const QString &dir, int fromS, int toS)
{
    PtyPair pty;
    QProcess p;
    p.start(QStringLiteral(PALVITRA_CLI),
            QStringList{"capture", "--port", pty.slavePath(), "--baud", "2000000", "--timestamps", "-o",
                        dir + QStringLiteral("/rss.txt")});
    p.waitForStarted();
    Feeder feeder(pty, true);
    QThread::msleep(ulong(fromS) * 1000);
    const long before = residentBytesOf(p.processId());
    QThread::msleep(ulong(toS - fromS) * 1000);
    const long after = residentBytesOf(p.processId());
    p.terminate();
    p.waitForFinished(20000);
    p.readAllStandardError();
    return after - before;
}

// Emits frames from its own thread, like the worker's datareceive.
class Producer : public QObject
{
    Q_OBJECT
signals:
    void datareceive(QByteArray serialData);
};

double liveGuiCpuShare(int seconds, bool keyView, double *keyRedraws = nullptr)
{
    MainWindow w;
    livewindow::showReset(w, keyView);
    const QVector<QByteArray> frames = livewindow::framesOf(16);

    Producer producer;
    QObject::connect(&producer, &Producer::datareceive, &w, &MainWindow::on_SerialDataReceive,
                     Qt::QueuedConnection);
    std::atomic<bool> stop {false};
    std::thread thread([&] {
        QElapsedTimer t;
        t.start();
        qint64 sent = 0;
        while (!stop.load()) {
            const qint64 due = qint64(t.nsecsElapsed() / 1e9 * kLineFramesPerSecond);
            // The worker emits a read's frames together, a read every few ms.
            if (due - sent < 8) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            for (; sent < due; ++sent)
                emit producer.datareceive(frames[int(sent % frames.size())]);
        }
    });

    // A real event loop, which sleeps while there is nothing to do.
    auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    int replots = 0, keyReplots = 0;
    QObject::connect(w.findChild<QCustomPlot *>(QStringLiteral("widgetPlot")), &QCustomPlot::afterReplot,
                     [&replots] { ++replots; });
    QObject::connect(w.findChild<QCustomPlot *>(QStringLiteral("keyPlot")), &QCustomPlot::afterReplot,
                     [&keyReplots] { ++keyReplots; });
    // The GUI thread's time in the shown plot's replots, which the two
    // views differ by.
    QCustomPlot *shown = w.findChild<QCustomPlot *>(keyView ? QStringLiteral("keyPlot") : QStringLiteral("widgetPlot"));
    double replotCpu = 0, replotFrom = 0;
    int timed = 0;
    QObject::connect(shown, &QCustomPlot::beforeReplot, [&] { replotFrom = threadCpuSeconds(); });
    QObject::connect(shown, &QCustomPlot::afterReplot, [&] {
        replotCpu += threadCpuSeconds() - replotFrom;
        ++timed;
    });
    runFor(1000);
    replotCpu = 0;
    timed = 0;
    const int replots0 = replots, keyReplots0 = keyReplots;
    const int frames0 = w.frameCount;
    const double cpu0 = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    const double wallS = wall.nsecsElapsed() / 1e9;
    const double share = (threadCpuSeconds() - cpu0) / wallS;
    std::fprintf(stderr, "# live: %.0f frames/s, %.1f replots/s, key view %.1f/s, %.0f us a replot (%.3f of a core)\n",
                 (w.frameCount - frames0) / wallS, (replots - replots0) / wallS, (keyReplots - keyReplots0) / wallS,
                 1e6 * replotCpu / qMax(1, timed), replotCpu / wallS);
    if (qEnvironmentVariableIsSet("BENCH_LONGCAPTURE_SHOT"))
        w.grab().save(qEnvironmentVariable("BENCH_LONGCAPTURE_SHOT") + (keyView ? "-key.png" : "-today.png"));
    if (keyRedraws)
        *keyRedraws = (keyReplots - keyReplots0) / wallS;
    stop = true;
    thread.join();
    QCoreApplication::processEvents();
    return share;
}

// Longest lateness of a 10 ms timer on the GUI thread while work runs.
class BlockMeter : public QObject
{
public:
    BlockMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 now = clock.elapsed();
            if (now - last - 10 > worst) {
                worst = now - last - 10;
                worstEnd = now;
            }
            last = now;
        });
    }
    void start()
    {
        clock.start();
        last = 0;
        worst = 0;
        worstEnd = 0;
        timer.start(10);
    }
    qint64 stop()
    {
        timer.stop();
        if (clock.elapsed() - last - 10 > worst) {
            worst = clock.elapsed() - last - 10;
            worstEnd = clock.elapsed();
        }
        return worst;
    }
    // When the longest pause ended, in ms since start().
    qint64 worstEnd = 0;

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
};

// Answers the window's file dialog with path and any message box with Ok.
class Operator : public QObject
{
public:
    QString path;
    std::function<void()> onChosen;
    Operator()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || !w->isVisible() || handled.contains(w))
                return;
            handled.append(w);
            QPointer<QWidget> target(w);
            QTimer::singleShot(0, this, [this, target] {
                if (auto *fd = qobject_cast<QFileDialog *>(target.data())) {
                    fd->selectFile(path);
                    if (auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                        edit->setText(path);
                    if (onChosen)
                        onChosen();
                    QMetaObject::invokeMethod(fd, "accept", Qt::DirectConnection);
                } else if (auto *mb = qobject_cast<QMessageBox *>(target.data())) {
                    std::fprintf(stderr, "# message: %s\n", qPrintable(mb->text()));
                    mb->button(QMessageBox::Ok)->click();
                }
            });
        });
        timer.start(5);
    }

private:
    QTimer timer;
    QList<QPointer<QWidget>> handled;
};

void stopAndLoad(int frames, const QString &dir, qint64 *stopBlocked, qint64 *loadBlocked)
{
    const QString file = dir + QStringLiteral("/long.txt");
    {
        MainWindow w;
        livewindow::showReset(w);
        const QVector<QByteArray> made = livewindow::framesOf(16);
        for (int n = 0; n < frames; ++n) {
            w.on_SerialDataReceive(made[n % made.size()]);
            if (n % 5000 == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();

        BlockMeter meter;
        meter.start();
        QElapsedTimer t;
        t.start();
        w.on_pushButtonStop_clicked();
        QCoreApplication::processEvents();
        *stopBlocked = meter.stop();
        std::fprintf(stderr, "# Stop after %d frames: %.2f s, longest pause ending %.1f s in\n", frames,
                     t.nsecsElapsed() / 1e9, meter.worstEnd / 1e3);

        (void)capturefile::saveCapture(file, w.frameLines);
    }
    MainWindow w;
    w.show();
    QCoreApplication::processEvents();
    BlockMeter meter;
    Operator op;
    op.path = file;
    op.onChosen = [&meter] { meter.start(); };
    QElapsedTimer t;
    t.start();
    w.on_pushButtonLoad_clicked();
    QCoreApplication::processEvents();
    *loadBlocked = meter.stop();
    std::fprintf(stderr, "# load of %d frames: %.2f s, %d lines, longest pause ending %.1f s in\n", frames,
                 t.nsecsElapsed() / 1e9, int(w.frameLines.size()), meter.worstEnd / 1e3);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());

    const QString parts = qEnvironmentVariableIsSet("BENCH_LONGCAPTURE_PARTS")
                              ? qEnvironmentVariable("BENCH_LONGCAPTURE_PARTS")
                              : QStringLiteral("cli,live,stop");
    if (parts.contains(QLatin1String("cli"))) {
        const double fps = captureFramesPerSecond(dir.path());
        std::printf("BENCH capture_fps_ratio %.2f x\n", fps / kLineFramesPerSecond);
        std::fflush(stdout);
        const long growth = captureRssGrowth(dir.path(), 10, 60);
        std::printf("BENCH capture_rss_growth_bytes %ld bytes\n", growth);
        std::fflush(stdout);
    }
    if (parts.contains(QLatin1String("live"))) {
        double keyRedraws = 0;
        // The process's first window pays for its heap's first growth: a
        // few unmeasured seconds first, so neither of the pair does.
        liveGuiCpuShare(3, true);
        std::printf("BENCH live_gui_cpu_share_16 %.3f x\n", liveGuiCpuShare(20, true, &keyRedraws));
        std::printf("BENCH live_keyview_redraws_per_second_16 %.1f /s\n", keyRedraws);
        std::fflush(stdout);
        std::printf("BENCH live_gui_cpu_share_16_today_view %.3f x\n", liveGuiCpuShare(20, false));
        std::fflush(stdout);
    }
    if (!parts.contains(QLatin1String("stop")))
        return 0;

    const int frames = qEnvironmentVariableIsSet("BENCH_LONGCAPTURE_FRAMES")
                           ? qEnvironmentVariableIntValue("BENCH_LONGCAPTURE_FRAMES")
                           : 3000000;
    const QString suffix = frames == 3000000 ? QStringLiteral("3m") : QStringLiteral("%1").arg(frames);
    qint64 stopBlocked = 0, loadBlocked = 0;
    stopAndLoad(frames, dir.path(), &stopBlocked, &loadBlocked);
    std::printf("BENCH stop_blocked_ms_%s %lld ms\n", qPrintable(suffix), stopBlocked);
    std::printf("BENCH load_blocked_ms_%s %lld ms\n", qPrintable(suffix), loadBlocked);
    return 0;
}

#include "bench_longcapture.moc"
