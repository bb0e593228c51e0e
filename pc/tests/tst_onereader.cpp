// SPDX-License-Identifier: GPL-3.0-or-later
// One reader a board, whatever name its port is opened by: the simulated
// board on its pseudo-terminal and a link to that port, as a USB adapter's
// /dev/serial/by-id name is; two readers, the window and palvitra-cli in
// every pairing. The second is refused at once with the first named, and the
// first's capture is the board's record frame for frame. A killed reader's
// lock lets the next one in.
#include <QtTest>

#include "mainwindow.h"
#include "ptywindow.h"
#include "windowtest.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kFrames = 1500;

const QString kSim = QStringLiteral(TOUCHBOARD_SIM_PATH);
const QString kCli = QStringLiteral(PALVITRA_CLI_PATH);

// The board on a pseudo-terminal of its own, as ./run starts it.
struct Board {
    QProcess process;
    QString port;
    QByteArray err;
    // Every frame sent and the record closed: the board waits for its
    // reader to let go of the port, or has ended with it.
    bool allSent()
    {
        return QTest::qWaitFor([this] {
            err += process.readAllStandardError();
            return err.contains("all frames sent") || err.contains(" debug frames sent, ");
        }, 60000);
    }
    bool start(const QStringList &args)
    {
        process.start(kSim, args);
        if (!process.waitForStarted(30000))
            return false;
        while (process.state() == QProcess::Running && !process.canReadLine())
            process.waitForReadyRead(1000);
        const QByteArray line = process.readLine().trimmed();
        port = QString::fromLocal8Bit(line.mid(6));
        return line.startsWith("port: ");
    }
    ~Board()
    {
        process.kill();
        process.waitForFinished();
    }
};

// The values of every frame the board recorded (--record), in order.
QVector<QVector<int>> recordedValues(const QString &path)
{
    QVector<QVector<int>> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        QVector<int> values;
        for (int i = 3; i < fields.size(); ++i)
            values.append(fields[i].toInt());
        out.append(values);
    }
    return out;
}

// The values a capture line spells: AA 55 N, N values high byte first, the
// checksum.
QVector<int> lineValues(const QString &line)
{
    const QStringList tokens = line.trimmed().split(QLatin1Char(' '));
    QVector<int> values;
    for (int i = 3; i + 2 < tokens.size(); i += 2)
        values.append(tokens[i].toInt(nullptr, 16) << 8 | tokens[i + 1].toInt(nullptr, 16));
    return values;
}

QVector<QVector<int>> capturedValues(const QVector<QString> &lines)
{
    QVector<QVector<int>> out;
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty())
            out.append(lineValues(line));
    return out;
}

QVector<QString> fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QVector<QString> lines;
    for (const QByteArray &line : f.readAll().split('\n'))
        lines.append(QString::fromLatin1(line));
    return lines;
}

// The end of a program that may have ended already.
bool ended(QProcess &p, int timeoutMs = 60000)
{
    return p.state() == QProcess::NotRunning || p.waitForFinished(timeoutMs);
}

// One reader of the board: a window, or palvitra-cli capture.
class Reader
{
public:
    Reader(bool window, const QString &output) : m_window(window), m_output(output)
    {
        if (window)
            m_w = std::make_unique<MainWindow>();
    }
    ~Reader()
    {
        if (m_cli) {
            m_cli->kill();
            m_cli->waitForFinished();
        }
    }

    // Starts reading port; frames: how many the command line takes (0: until
    // stopped).
    void start(const QString &port, int frames)
    {
        if (m_w) {
            startOn(*m_w, port);
            return;
        }
        m_cli = std::make_unique<QProcess>();
        QStringList args{"capture", "--port", port, "--baud", "921600", "-o", m_output};
        if (frames > 0)
            args << "--frames" << QString::number(frames);
        m_cli->start(kCli, args);
        QVERIFY(m_cli->waitForStarted());
    }

    // Reading: the window has frames, the command line its first status line.
    bool reading()
    {
        if (m_w)
            return QTest::qWaitFor([this] { return m_w->frameCount > 0; }, 20000);
        return QTest::qWaitFor([this] { return (m_err += m_cli->readAllStandardError()).contains("capture: "); },
                               20000);
    }

    // The holder a second reader must name.
    QString holder() const
    {
        if (m_w)
            return QStringLiteral("%1 (process %2)").arg(QCoreApplication::applicationName()).arg(QCoreApplication::applicationPid());
        return QStringLiteral("palvitra-cli (process %1)").arg(m_cli->processId());
    }

    // Refused at once, with why: the window's status line (idle again, no
    // worker), or the command line's error and exit 1 with no file written.
    void expectRefused(const QString &why)
    {
        if (m_w) {
            QTRY_VERIFY(!m_w->serialThread);
            QCOMPARE(status(*m_w)->text(), why);
            // PALVITRA_SHOTS=folder keeps a picture of the refused window.
            if (const QString folder = qEnvironmentVariable("PALVITRA_SHOTS"); !folder.isEmpty()) {
                m_w->resize(1100, 700);
                m_w->show();
                QTest::qWait(300);
                m_w->grab().save(folder + QStringLiteral("/refused-") + QTest::currentDataTag() + QStringLiteral(".png"));
            }
            QVERIFY(child<QPushButton>(m_w.get(), "pushButtonStart")->isEnabled());
            return;
        }
        QVERIFY(ended(*m_cli));
        m_err += m_cli->readAllStandardError();
        QCOMPARE(m_cli->exitCode(), 1);
        QVERIFY2(QString::fromLocal8Bit(m_err).contains(why), m_err.constData());
        QVERIFY(!QFile::exists(m_output));
    }

    // Every frame of the board's --frames run, then the capture.
    QVector<QString> capture()
    {
        if (m_w) {
            if (!QTest::qWaitFor([this] { return m_w->frameCount >= kFrames; }, 60000))
                return {};
            child<QPushButton>(m_w.get(), "pushButtonStop")->click();
            return m_w->frameLines;
        }
        if (!ended(*m_cli) || m_cli->exitCode() != 0)
            return {};
        return fileLines(m_output);
    }

    QProcess *cli() { return m_cli.get(); }
    MainWindow *window() { return m_w.get(); }

private:
    bool m_window;
    QString m_output;
    std::unique_ptr<MainWindow> m_w;
    std::unique_ptr<QProcess> m_cli;
    QByteArray m_err;
};

} // namespace

class TestOneReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareAcquisitionTests(); }
    void cleanup() { endAcquisitionTest(); }
    void secondReaderRefused_data();
    void secondReaderRefused();
    void killedReaderLeavesNoLock_data();
    void killedReaderLeavesNoLock();

private:
    QTemporaryDir dir;
};

void TestOneReader::secondReaderRefused_data()
{
    QTest::addColumn<bool>("firstWindow");
    QTest::addColumn<bool>("secondWindow");
    QTest::newRow("window, then palvitra-cli") << true << false;
    QTest::newRow("palvitra-cli, then the window") << false << true;
    QTest::newRow("palvitra-cli, then palvitra-cli") << false << false;
    QTest::newRow("window, then a second window") << true << true;
}

void TestOneReader::secondReaderRefused()
{
    QFETCH(bool, firstWindow);
    QFETCH(bool, secondWindow);
    const QString record = dir.filePath(QStringLiteral("board.rec"));
    Board board;
    QVERIFY(board.start({"--rate", "500", "--baud", "921600", "--frames", QString::number(kFrames), "--record",
                         record}));
    const QString link = dir.filePath(QStringLiteral("usb-board-if00"));
    QFile::remove(link);
    QVERIFY(QFile::link(board.port, link));
    qputenv("PALVITRA_PORTS", (board.port + QLatin1Char(',') + link).toUtf8());

    const QString firstFile = dir.filePath(QStringLiteral("first.txt"));
    const QString secondFile = dir.filePath(QStringLiteral("second.txt"));
    QFile::remove(firstFile);
    QFile::remove(secondFile);
    Reader first(firstWindow, firstFile);
    first.start(board.port, kFrames);
    QVERIFY(first.reading());

    Reader second(secondWindow, secondFile);
    second.start(link, kFrames);
    const QString busy = board.port + QStringLiteral(" is in use by ") + first.holder();
    second.expectRefused(secondWindow ? QStringLiteral("Can not open ") + link + QStringLiteral(": ") + busy
                                      : QStringLiteral("capture: cannot open port ") + link + QStringLiteral(": ")
                                            + busy);

    const QVector<QVector<int>> captured = capturedValues(first.capture());
    QVERIFY(board.allSent());
    const QVector<QVector<int>> recorded = recordedValues(record);
    QCOMPARE(recorded.size(), kFrames);
    QCOMPARE(captured.size(), recorded.size());
    QCOMPARE(captured, recorded);
}

void TestOneReader::killedReaderLeavesNoLock_data()
{
    QTest::addColumn<bool>("nextWindow");
    QTest::newRow("then the window") << true;
    QTest::newRow("then palvitra-cli") << false;
}

// palvitra-cli killed while it reads leaves its lock file behind; the next
// reader, by another name of the port, opens it and reads.
void TestOneReader::killedReaderLeavesNoLock()
{
    QFETCH(bool, nextWindow);
    if (!QFileInfo(QStringLiteral("/var/lock")).isWritable())
        QSKIP("the serial port keeps its lock files elsewhere here");
    Board board;
    QVERIFY(board.start({"--rate", "500", "--baud", "921600"}));
    const QString link = dir.filePath(QStringLiteral("usb-board-if01"));
    QFile::remove(link);
    QVERIFY(QFile::link(board.port, link));
    qputenv("PALVITRA_PORTS", (board.port + QLatin1Char(',') + link).toUtf8());

    const QString killedFile = dir.filePath(QStringLiteral("killed.txt"));
    QFile::remove(killedFile);
    {
        Reader killed(false, killedFile);
        killed.start(board.port, 0);
        QVERIFY(killed.reading());
        const QString lock = QStringLiteral("/var/lock/LCK..") + board.port.mid(5).replace(QLatin1Char('/'), QLatin1Char('_'));
        QVERIFY(QFile::exists(lock));
        killed.cli()->kill();
        QVERIFY(ended(*killed.cli()));
        QVERIFY2(QFile::exists(lock), "a killed reader leaves its lock file");
    }

    const QString nextFile = dir.filePath(QStringLiteral("next.txt"));
    QFile::remove(nextFile);
    Reader next(nextWindow, nextFile);
    next.start(link, 200);
    QVERIFY(next.reading());
    if (nextWindow) {
        QTRY_VERIFY_WITH_TIMEOUT(next.window()->frameCount >= 200, 20000);
        child<QPushButton>(next.window(), "pushButtonStop")->click();
    } else {
        QVERIFY(ended(*next.cli()));
        QCOMPARE(next.cli()->exitCode(), 0);
        QCOMPARE(capturedValues(fileLines(nextFile)).size(), 200);
    }
}

QTEST_MAIN(TestOneReader)
#include "tst_onereader.moc"
