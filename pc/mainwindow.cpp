#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "capturefile.h"
#include "capturedialogs.h"
#include "captureloader.h"
#include "channelpalette.h"
#include "controlwidths.h"
#include "cserialportthread.h"
#include "frameticker.h"
#include "hextext.h"
#include "layerwidget.h"
#include "liveplot.h"
#include "loadingwidget.h"
#include "logpane.h"
#include "platform.h"
#include "portlist.h"
#include "serialportex.h"
#include "tuningbench.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QFile>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

namespace {

const char *const baudRates[] = {
    "2000000", "1500000", "921600", "500000", "460800", "230400",
    "115200",  "57600",   "19200",  "9600",   "4800",   "1200",
};

void setChannelColumnLayout(QVBoxLayout *column)
{
    column->setAlignment(Qt::AlignTop);
    column->setSpacing(10);
    column->setContentsMargins(5, 0, 5, 9);
}

// The status line during and after a load.
QString linesReadText(int lines, const QString &name)
{
    return QString::number(lines) + QStringLiteral(" lines read in ") + name;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(nullptr)
    , elapsedTimer(nullptr)
    , startTick(0)
    , zoomFactorH(0)
    , zoomFactorV(0)
    , serialThread(nullptr)
    , frameCount(0)
    , channelCount(0)
    , showTimeStamp(false)
    , loadCount(0)
    , loadingWidget(nullptr)
    , layerWidget(nullptr)
    , store(logText, recentLines, channelWindow, channelSeries, frameCount, frameLines)
{
    ui = new Ui::MainWindow;
    ui->setupUi(this);
    // The channel column scrolls when its boxes are taller than the plot, so
    // 32 channels do not push the controls off the screen.
    controlwidths::keepColumnWidth(ui->scrollAreaChannels);
    logPane = new LogPane(ui->plainTextEdit, &recentLines, this);
    // However long its text, the status line never widens the window.
    statusline::setUp(ui->labelStatus);

    // Message boxes parented to the window inherit this: room above and
    // below their text.
    setStyleSheet(QStringLiteral("QMessageBox > QLabel {margin-top:10px;margin-bottom:10px;}"));

    setupPortControls();

    // Plot set-up, first half (the rest in setupAxesAndSignals): drag, wheel
    // zoom and axis selection; no legend.
    QCustomPlot *plot = ui->widgetPlot;
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectAxes);
    plot->legend->setVisible(false);

    ui->comboBoxPort->setCurrentIndex(1);
    ui->comboBoxPortBaudRate->setCurrentIndex(6);

    ui->checkBoxUseCheckSum->setChecked(true);

    setupAxesAndSignals();
    tuning = new TuningBench(this, ui->widgetPlot, ui->verticalLayout, ui->horizontalLayout, logPane);
    setupLoader();

    setWindowTitle(QStringLiteral("Palvitra1.3"));

    setupMeasureOverlay();
}

void MainWindow::setupPortControls()
{
    for (const char *rate : baudRates)
        ui->comboBoxPortBaudRate->addItem(QString::fromLatin1(rate));

    ui->comboBoxPortBaudRate->setEnabled(true);
    ui->pushButtonStart->setEnabled(true);
    ui->pushButtonStop->setEnabled(false);
    ui->pushButtonSave->setEnabled(false);

    ui->comboBoxPort->addItems(sortedPortNames());
    controlwidths::fitPortBox(ui->comboBoxPort);
    controlwidths::fitClock(ui->labelTime);
}

void MainWindow::setupAxesAndSignals()
{
    // Plot set-up, second half: arrow heads on both axes, the plot's own
    // zoom factors; then select-all, the mouse and the live replots.
    QCustomPlot *plot = ui->widgetPlot;
    plot->xAxis->setUpperEnding(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10, false));
    plot->yAxis->setUpperEnding(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10, false));
    plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new FrameTicker));
    zoomFactorH = plot->axisRect(0)->rangeZoomFactor(Qt::Horizontal);
    zoomFactorV = plot->axisRect(0)->rangeZoomFactor(Qt::Vertical);
    connect(ui->checkBoxSelectAll, &QCheckBox::stateChanged, ui->checkBoxSelectAll,
            [this](int) {
                const bool checked = ui->checkBoxSelectAll->isChecked();
                const QVector<QCheckBox *> boxes = channelBoxes;
                for (QCheckBox *box : boxes)
                    box->setChecked(checked);
            },
            Qt::DirectConnection);
    connect(plot, &QCustomPlot::mouseWheel, this, &MainWindow::plotMouseWheel);
    connect(plot, &QCustomPlot::mouseMove, this, &MainWindow::plotMouseMove);
    connect(plot, &QCustomPlot::mouseDoubleClick, this, &MainWindow::plotMouseDoubleClick);
    livePlot = new LivePlot(plot, &channelWindow, this);
}

void MainWindow::setupLoader()
{
    loader = new CaptureLoader(this);
    loader->beginFrames = [this](const QByteArray &frame, const capturefile::CaptureReader &reader, int *first) {
        return beginLoadFrames(frame, reader, first);
    };
    loader->appendFrame = [this](const QByteArray &frame, const QString &text, int firstChannel) {
        appendFrame(frame, text, firstChannel);
    };
    connect(loader, &CaptureLoader::lineCount, this, [this](int lines) {
        if (loadingWidget)
            loadingWidget->setRange(0, lines);
    });
    connect(loader, &CaptureLoader::accepted, this, [this] {
        if (!loadOverlay)
            on_pushButtonReset_clicked();
        loadCount += 1;
    });
    connect(loader, &CaptureLoader::progress, this, [this](int lineIndex) {
        if (loadingWidget)
            loadingWidget->setValue(lineIndex);
        ui->labelStatus->setText(linesReadText(lineIndex, loadName));
    });
    connect(loader, &CaptureLoader::failed, this, &MainWindow::failLoad);
    connect(loader, &CaptureLoader::finished, this, &MainWindow::finishLoad);
}

void MainWindow::setupMeasureOverlay()
{
    // Measure overlay: a window of its own, hidden until measure mode. The
    // plot has its final place only once the window has been laid out, so
    // the first placement waits a moment.
    layerWidget = new LayerWidget(this);
    layerWidget->hide();
    QTimer::singleShot(100, this, [this] { layerWidget->placeOver(ui->widgetPlot); });
    // The plot and every widget between it and the window: a splitter drag
    // or a relayout moves or resizes one of them without a window event.
    for (QWidget *w = ui->widgetPlot; w && w != this; w = w->parentWidget())
        w->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    // A window destroyed without being closed must not leave its worker
    // polling the port.
    if (serialThread) {
        serialThread->SetRunning(false);
        serialThread->wait();
    }
    delete elapsedTimer;
    delete loadingWidget; // has no parent; null unless a load is under way
    // Its parent is the window or, without a see-through window, the plot;
    // gone first either way, so nothing follows a dangling pointer to it.
    delete layerWidget;
    layerWidget = nullptr;
    delete ui;
}

void MainWindow::startSerialThread(int baudRate)
{
    serialThread = new CSerialPortThread;
    serialThread->SetPortParam(portName, baudRate);
    serialThread->SetRunning(true);
    connect(serialThread, &QThread::finished, serialThread, &QObject::deleteLater);
    connect(serialThread, &CSerialPortThread::initok, this, &MainWindow::on_SerialPortInitOK);
    connect(serialThread, &CSerialPortThread::initerror, this, &MainWindow::on_SerialPortInitError);
    connect(serialThread, &CSerialPortThread::uninit, this, &MainWindow::on_SerialPortUnInit);
    connect(serialThread, &CSerialPortThread::datareceive, this, &MainWindow::on_SerialDataReceive);
    connect(serialThread, &CSerialPortThread::portlost, this, &MainWindow::portLost);
    connect(serialThread, &CSerialPortThread::portback, this, &MainWindow::portBack);
    serialThread->start(QThread::InheritPriority);
}

void MainWindow::appendFrame(const QByteArray &frame, const QString &text, int firstChannel)
{
    store.appendText(text);
    logPane->lineAdded();
    tuning->addFrame(frame, text, firstChannel);

    const int count = capturefile::frameChannelCount(frame);
    setupChannels(count, false);
    if (count <= 0)
        return;
    store.appendValues(frame, count, firstChannel, livePlot->curves());
    livePlot->redrawFrame(count, firstChannel, frameCount);
}

void MainWindow::showAllData()
{
    const auto progress = [this](int value) { stepProgress(value); };
    logPane->showWhole(logText, progress);
    // The log only grows by whole captures from here; its growth reserve
    // would otherwise stay allocated for as long as the capture is shown.
    logText.squeeze();
    // The full histories replace the live windows.
    livePlot->showHistory(channelSeries, channelCount, progress);
}

void MainWindow::setupChannels(int count, bool append)
{
    if (channelCount != 0 && !append)
        return;
    const int first = channelCount;
    channelCount = first + qMax(0, count);
    createChannelBoxes(first);
    livePlot->addGraphs(first, channelCount);
}

void MainWindow::createChannelBoxes(int first)
{
    QVBoxLayout *column = ui->verticalChannels;
    setChannelColumnLayout(column);
    channelBoxes.clear();
    for (int i = first; i < channelCount; ++i) {
        const QString label = QString::number(loadCount) + QLatin1Char('-') + QString::number(i - first + 1);
        QCheckBox *box = new QCheckBox;
        box->setObjectName(QStringLiteral("QCheckBox_") + label);
        box->setText(label);
        box->setChecked(true);
        box->setStyleSheet(channelBoxStyleSheet(i % channelColors.size()));
        connect(box, &QCheckBox::stateChanged, box,
                [this, i, box](int) {
                    QCustomPlot *plot = ui->widgetPlot;
                    if (i < plot->graphCount())
                        plot->graph(i)->setVisible(box->isChecked());
                    plot->replot(QCustomPlot::rpQueuedReplot);
                    tuning->setChannelVisible(i, box->isChecked());
                },
                Qt::DirectConnection);
        column->addWidget(box, 0, Qt::Alignment());
        channelBoxes.append(box);
    }
}

QPoint MainWindow::pixelToValue(const QPoint &pixel) const
{
    return livePlot->pixelToValue(pixel);
}

void MainWindow::plotMouseWheel(QWheelEvent *event)
{
    Q_UNUSED(event);
    livePlot->chooseWheelZoom(zoomFactorH, zoomFactorV);
}

void MainWindow::plotMouseDoubleClick(QMouseEvent *event)
{
    const int n = pixelToValue(QPoint(qRound(event->localPos().x()), 0)).x();
    if (n >= 1)
        logPane->selectLine(n);
}

void MainWindow::plotMouseMove(QMouseEvent *event)
{
    const QPoint pixel(qRound(event->localPos().x()), qRound(event->localPos().y()));
    const QPoint keyValue = pixelToValue(pixel);
    const int key = keyValue.x();
    const int value = keyValue.y();
    if (key <= 0 || value <= 0)
        return;

    // The frame drawn at this key has its reception time after " | " when it
    // was taken with time stamps; anything else gives no time line.
    const QString time = store.timeAt(key);
    const QString text = time.isEmpty()
                             ? QString::asprintf("x=%d\ny=%d", key, value)
                             : QString::asprintf("x=%d\ny=%d\n%s", key, value, time.toUtf8().constData());
    QToolTip::showText(QCursor::pos(), text, ui->widgetPlot);
}

void MainWindow::loadCaptureFile(bool overlay)
{
    QString name;
    if (!capturedialogs::chooseLoadFile(this, &name))
        return;

    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        showWarning(QStringLiteral("Can not open file ") + name);
        return;
    }

    openProgress(QStringLiteral("Reading ") + name + QStringLiteral(" ..."), 100);
    loadName = name;
    loadOverlay = overlay;
    loader->load(&file, name);
}

void MainWindow::failLoad(const QString &text)
{
    closeLoadingWidget();
    showWarning(text);
}

QString MainWindow::beginLoadFrames(const QByteArray &frame, const capturefile::CaptureReader &reader,
                                    int *firstChannel)
{
    *firstChannel = loadOverlay ? channelCount : 0;
    const int count = capturefile::frameChannelCount(frame);
    if (capturefile::exceedsChannelLimit(count, channelCount))
        return QString::fromUtf8("最多只能显示%1个通道").arg(capturefile::MaxChannels);
    setupChannels(count, loadOverlay);
    // The store grows by about the whole file: room made once.
    store.reserve(reader.lineCount(), reader.textSize(), *firstChannel, count);
    return QString();
}

void MainWindow::finishLoad(int lineCount, const capturefile::SkippedLines &skipped)
{
    if (loadingWidget)
        loadingWidget->setRange(0, 1000);
    logPane->showWhole(logText, [this](int value) { stepProgress(value); });
    ui->labelStatus->setText(linesReadText(lineCount, loadName) + statusline::skippedLinesText(skipped));
    // A long capture keeps its progress window while its history goes onto
    // the plot, which also takes a while.
    const bool longLog = logText.size() > LogPane::kStepChars;
    if (!longLog)
        closeLoadingWidget();
    QCoreApplication::processEvents();
    platform::sleepMs(50);
    showAllData();
    if (longLog)
        closeLoadingWidget();
    if (!loadOverlay)
        tuning->loadFinished(loadName);
}

void MainWindow::openProgress(const QString &text, int range)
{
    closeLoadingWidget();
    loadingWidget = new LoadingWidget;
    loadingWidget->setText(text);
    loadingWidget->setRange(0, range);
    loadingWidget->show();
}

void MainWindow::showProgress(const QString &text, int range)
{
    openProgress(text, range);
    QCoreApplication::processEvents();
}

void MainWindow::stepProgress(int value)
{
    if (loadingWidget)
        loadingWidget->setValue(value);
    QCoreApplication::processEvents();
}

void MainWindow::closeLoadingWidget()
{
    if (loadingWidget) {
        delete loadingWidget;
        loadingWidget = nullptr;
    }
}

void MainWindow::on_timeout()
{
    ui->labelTime->setText(elapsedClockText(quint32(platform::tickCount() - startTick)));
    updateCaptureStatus(platform::tickCount());
}

void MainWindow::updateCaptureStatus(quint32 now)
{
    // Only while a reader runs: its end leaves the line that tells why.
    if (serialThread && captureStatus.due(now))
        ui->labelStatus->setText(captureStatus.update(now, portName, serialThread->serialPort.counts));
}

void MainWindow::portLost()
{
    captureStatus.portLost(QDateTime::currentDateTime());
    updateCaptureStatus(platform::tickCount());
}

void MainWindow::portBack()
{
    const quint32 now = platform::tickCount();
    captureStatus.portBack(QDateTime::currentDateTime(), now);
    updateCaptureStatus(now);
}

void MainWindow::on_pushButtonStart_clicked()
{
    on_pushButtonReset_clicked();
    showTimeStamp = ui->checkBoxTime->isChecked();
    const int baudRate = ui->comboBoxPortBaudRate->currentText().trimmed().toInt();
    portName = ui->comboBoxPort->currentText().trimmed();
    tuning->start(portName);
    startSerialThread(baudRate);
    captureStatus.begin(platform::tickCount());
    updateCaptureStatus(platform::tickCount());

    setAcquisitionControls(true);

    stopElapsedClock();
    startTick = platform::tickCount();
    elapsedTimer = new QTimer;
    connect(elapsedTimer, &QTimer::timeout, this, &MainWindow::on_timeout);
    elapsedTimer->start(100);
}

void MainWindow::on_pushButtonStop_clicked()
{
    stopWorkerAndWait();

    // Showing a long capture takes a while: the same progress window as a
    // load, which also keeps the controls from being used meanwhile.
    const bool longLog = logPane->takesLong(logText);
    if (longLog)
        showProgress(QStringLiteral("Showing %1 lines ...").arg(frameCount), 1000);
    showAllData();
    if (longLog)
        closeLoadingWidget();

    stopElapsedClock();
    tuning->stop();

    setAcquisitionControls(false);
}

void MainWindow::setAcquisitionControls(bool running)
{
    // Port and rate are fixed while a capture runs; Save waits for its end.
    ui->comboBoxPort->setEnabled(!running);
    ui->comboBoxPortBaudRate->setEnabled(!running);
    ui->pushButtonStart->setEnabled(!running);
    ui->pushButtonStop->setEnabled(running);
    ui->pushButtonSave->setEnabled(!running);
}

void MainWindow::stopElapsedClock()
{
    if (elapsedTimer) {
        elapsedTimer->stop();
        delete elapsedTimer;
        elapsedTimer = nullptr;
    }
}

void MainWindow::on_pushButtonSave_clicked()
{
    if (frameLines.isEmpty()) {
        showWarning(QStringLiteral("No data need to save"));
        return;
    }
    const QString name = capturedialogs::chooseSaveFile(this);
    if (name.isEmpty())
        return;
    const QString failure = capturedialogs::writeLines(name, frameLines);
    if (!failure.isEmpty())
        showWarning(failure);
    else
        capturedialogs::inform(this, QStringLiteral("Save success!"));
}

void MainWindow::showWarning(const QString &text)
{
    capturedialogs::warn(this, text);
}

void MainWindow::on_pushButtonReset_clicked()
{
    loadCount = 0;

    QVBoxLayout *column = ui->verticalChannels;
    setChannelColumnLayout(column);
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    channelBoxes.clear();

    livePlot->clear();

    channelCount = 0;
    store.clear();
    logPane->clear();
    tuning->reset();

    ui->checkBoxMesure->setChecked(false);
}

void MainWindow::on_pushButtonLoad_clicked()
{
    loadCaptureFile(false);
}

void MainWindow::on_pushButtonLoad2_clicked()
{
    // The overlaid file is numbered from 1 again, whatever the load's outcome.
    frameCount = 0;
    loadCaptureFile(true);
}

void MainWindow::on_pushButtonFull_clicked()
{
    if (!tuning->fit())
        livePlot->fitAll(channelCount);
}

void MainWindow::on_checkBoxMesure_stateChanged(int state)
{
    if (state == Qt::Checked) {
        // The plot may have moved while the overlay was hidden and not
        // following it.
        layerWidget->chooseHost(ui->widgetPlot);
        layerWidget->placeOver(ui->widgetPlot);
        layerWidget->show();
    } else {
        // Leaving measure mode forgets the arrow, so the next entry starts empty.
        layerWidget->forgetArrow();
        layerWidget->hide();
    }
}

void MainWindow::on_checkBoxUseCheckSum_stateChanged(int state)
{
    useCheckSum.store(state == Qt::Checked, std::memory_order_relaxed);
}

void MainWindow::on_SerialPortInitOK()
{
}

void MainWindow::on_SerialPortInitError()
{
    // Nothing will come; the controls stay as they are until Stop.
    if (serialThread)
        ui->labelStatus->setText(statusline::openFailedText(portName, serialThread->serialPort.openError));
    serialThread = nullptr;
}

void MainWindow::on_SerialPortUnInit()
{
    // Still running means not asked to stop: the reader gave up on a stream
    // without frames.
    if (serialThread)
        ui->labelStatus->setText(statusline::readerEndText(
            portName, serialThread->serialPort.counts, serialThread->running.load(std::memory_order_relaxed)));
    serialThread = nullptr;
}

void MainWindow::on_SerialDataReceive(QByteArray serialData)
{
    appendFrame(serialData, frameText(serialData, showTimeStamp), 0);
}

void MainWindow::moveEvent(QMoveEvent *)
{
    // The overlay is a window of its own and does not move with its parent.
    if (layerWidget)
        layerWidget->move(layerWidget->posOver(ui->widgetPlot));
}

void MainWindow::resizeEvent(QResizeEvent *)
{
    if (layerWidget)
        layerWidget->resizeTo(ui->widgetPlot->size());
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Move || type == QEvent::Resize) && layerWidget && ui->checkBoxMesure->isChecked())
        layerWidget->follow(ui->widgetPlot);
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    stopWorkerAndWait();
    event->accept();
}

void MainWindow::stopWorkerAndWait()
{
    if (!serialThread)
        return;
    serialThread->SetRunning(false);
    // The worker's queued uninit (or initerror) clears the pointer; frames
    // still queued are appended meanwhile.
    while (serialThread) {
        platform::sleepMs(50);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}
