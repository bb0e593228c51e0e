// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "acquisition.h"
#include "core/capturefile.h"
#include "capturedialogs.h"
#include "captureloader.h"
#include "windowload.h"
#include "display/channelcolumn.h"
#include "controlwidths.h"
#include "core/cserialportthread.h"
#include "core/hextext.h"
#include "core/inputfile.h"
#include "languageswitch.h"
#include "layerwidget.h"
#include "display/liveplot.h"
#include "loadprogress.h"
#include "display/logpane.h"
#include "core/platform.h"
#include "screenfit.h"
#include "statusline.h"
#include "tuningwiring.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>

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
    , progress(loadingWidget)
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
    controlwidths::fitBaudBox(ui->comboBoxPortBaudRate);

    // Plot set-up, first half (the rest in setupAxesAndSignals): drag, wheel
    // zoom, axis selection and the axes; no legend.
    livePlot = new LivePlot(ui->widgetPlot, &channelWindow, this);

    ui->comboBoxPort->setCurrentIndex(1);
    acquisition->chooseStartPort();
    ui->comboBoxPortBaudRate->setCurrentIndex(6);

    ui->checkBoxUseCheckSum->setChecked(true);

    setupAxesAndSignals();
    tuning = new TuningWiring(this, ui->widgetPlot, ui->verticalLayout, ui->horizontalLayout, logPane);
    tuning->readSeries(&channelSeries);
    setupLoader();

    setWindowTitle(QStringLiteral("Palvitra1.3"));

    setupMeasureOverlay();
    setupLanguageSwitch();
    // A small screen: the window within its available area, the bottom row
    // in two rows when one is too wide (the second from 适应窗口 on), the
    // text log narrower to leave the plots their room.
    screenfit::fitWindow(this, ui->verticalLayout_3, ui->horizontalLayoutBottom, ui->pushButtonFull, ui->splitter);
}

void MainWindow::setupPortControls()
{
    acquisition.reset(new Acquisition(serialThread, elapsedTimer, startTick, portName,
                                      {ui->comboBoxPort, ui->comboBoxPortBaudRate, ui->pushButtonStart,
                                       ui->pushButtonStop, ui->pushButtonSave, ui->labelTime, ui->labelStatus}));
    acquisition->setUpControls();
}

void MainWindow::setupAxesAndSignals()
{
    // Plot set-up, second half: the plot's own zoom factors, select-all
    // over the channel column, the mouse.
    QCustomPlot *plot = ui->widgetPlot;
    zoomFactorH = plot->axisRect(0)->rangeZoomFactor(Qt::Horizontal);
    zoomFactorV = plot->axisRect(0)->rangeZoomFactor(Qt::Vertical);
    channelColumn = new ChannelColumn(ui->verticalChannels, plot, channelBoxes, this);
    channelColumn->followSelectAll(ui->checkBoxSelectAll);
    connect(plot, &QCustomPlot::mouseWheel, this, &MainWindow::plotMouseWheel);
    connect(plot, &QCustomPlot::mouseMove, this, &MainWindow::plotMouseMove);
    connect(plot, &QCustomPlot::mouseDoubleClick, this, &MainWindow::plotMouseDoubleClick);
}

void MainWindow::setupLoader()
{
    loader = new CaptureLoader(this);
    loadProgress = std::make_unique<LoadProgress>(progress, ui->labelStatus);
    load = std::make_unique<Load>(*this, *loadProgress);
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

void MainWindow::setupLanguageSwitch()
{
    // 语言 at the right end of the row above the plot, beside 按键视图, so
    // the bottom row and the window's size stay as they are.
    auto *languages = new LanguageSwitch;
    languages->setFlat(true);
    connect(languages, &LanguageSwitch::failed, this, &MainWindow::showWarning);
    QBoxLayout *bar = nullptr;
    if (auto *keyView = findChild<QWidget *>(QStringLiteral("checkBoxKeyView")))
        bar = qobject_cast<QBoxLayout *>(keyView->parentWidget()->layout());
    if (!bar) {
        auto *row = new QWidget;
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        bar = new QHBoxLayout(row);
        bar->setContentsMargins(4, 2, 4, 0);
        bar->addStretch();
        ui->verticalLayout->insertWidget(0, row);
    }
    bar->addWidget(languages);
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && ui) {
        const QString title = windowTitle();
        const QString clock = ui->labelTime->text();
        const QString status = ui->labelStatus->text();
        ui->retranslateUi(this);
        setWindowTitle(title);
        ui->labelTime->setText(clock);
        ui->labelStatus->setText(status);
        // Once every unit has its new texts: longer ones put the bottom
        // row in two rows where one no longer fits the screen, and the
        // window keeps its size.
        const QSize size = this->size();
        QTimer::singleShot(0, this, [this, size] {
            const int available = screen()->availableGeometry().width();
            if (minimumSizeHint().width() > available && !findChild<QHBoxLayout *>(QStringLiteral("horizontalLayoutBottom2")))
                screenfit::wrapRow(ui->verticalLayout_3, ui->horizontalLayoutBottom, ui->pushButtonFull);
            ui->verticalLayout_3->activate();
            layout()->activate();
            resize(size.expandedTo(minimumSizeHint()));
        });
    }
    QMainWindow::changeEvent(event);
}

MainWindow::~MainWindow()
{
    // A running worker stopped and waited for, the clock gone, before the
    // widgets go.
    acquisition.reset();
    progress.close();
    // Its parent is the window or, without a see-through window, the plot;
    // gone first either way, so nothing follows a dangling pointer to it.
    delete layerWidget;
    layerWidget = nullptr;
    delete ui;
}

void MainWindow::startSerialThread(int baudRate)
{
    acquisition->startWorker(baudRate, [this](CSerialPortThread *worker) {
        connect(worker, &CSerialPortThread::initok, this, &MainWindow::on_SerialPortInitOK);
        connect(worker, &CSerialPortThread::initerror, this, &MainWindow::on_SerialPortInitError);
        connect(worker, &CSerialPortThread::uninit, this, &MainWindow::on_SerialPortUnInit);
        connect(worker, &CSerialPortThread::datareceive, this, &MainWindow::on_SerialDataReceive);
    });
}

void MainWindow::appendFrame(const QByteArray &frame, const QString &text, int firstChannel)
{
    // A live frame between two runs of a load's frames.
    catchUpLoadedFrames();
    store.appendText(text);
    logPane->lineAdded();

    const int count = frame::channelCount(frame);
    setupChannels(count, false);
    if (count > 0)
        store.appendValues(frame, count, firstChannel, livePlot->curves());
    // After the values are in the series: the decision reads them there.
    tuning->addFrame(frame, text, firstChannel);
    if (count <= 0)
        return;
    livePlot->redrawFrame(count, firstChannel, frameCount);
}

void MainWindow::appendLoadedFrame(const QByteArray &frame, const QString &text, int firstChannel)
{
    const int count = frame::channelCount(frame);
    // A frame that may set up the channels goes the whole way at once.
    if (channelCount == 0 || firstChannel < 0) {
        appendFrame(frame, text, firstChannel);
        return;
    }
    store.appendRunText(text);
    // The values first: the decision reads them from the series.
    store.appendRunValues(frame, count, firstChannel, livePlot->graphCount());
    tuning->addFrame(frame, text, firstChannel);
}

void MainWindow::catchUpLoadedFrames()
{
    if (!store.inRun())
        return;
    const RunRedraw redraw = store.endRun(livePlot->curves());
    logPane->lineAdded();
    livePlot->redrawRun(redraw);
}

void MainWindow::showAllData()
{
    const auto step = [this](int value) { progress.step(value); };
    logPane->showWhole(logText, step);
    // The log only grows by whole captures from here; its growth reserve
    // would otherwise stay allocated for as long as the capture is shown.
    logText.squeeze();
    // The full histories replace the live windows.
    livePlot->showHistory(channelSeries, channelCount, step);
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
    channelColumn->addBoxes(first, channelCount, loadCount);
    tuning->followChannelBoxes(channelBoxes, first);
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
    const int n = livePlot->frameAt(event->localPos());
    if (n >= 1)
        logPane->selectLine(n);
}

void MainWindow::plotMouseMove(QMouseEvent *event)
{
    const QString text = livePlot->readoutAt(event->localPos(), [this](int key) { return store.timeAt(key); });
    if (!text.isEmpty())
        QToolTip::showText(QCursor::pos(), text, ui->widgetPlot);
}

void MainWindow::loadCaptureFile(bool overlay)
{
    const std::optional<QString> chosen = capturedialogs::chooseLoadFile(this);
    if (!chosen)
        return;
    const QString &name = *chosen;

    // Before the opening: opening a FIFO waits for its writer, and the
    // window with it.
    if (const auto regular = inputfile::checkRegular(name); !regular) {
        showWarning(regular.reason());
        return;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        showWarning(QStringLiteral("Can not open file ") + name);
        return;
    }

    loadProgress->begin(name, [this] { loader->cancel(); });
    loadOverlay = overlay;
    if (!overlay)
        tuning->loadBegins(name);
    loader->load(&file, name, load.get());
    // Whatever way the load ended (a cancel before the first frame too).
    closeLoadingWidget();
}

Result<QString> MainWindow::beginLoadFrames(const QByteArray &frame, const capturefile::CaptureScan &scan,
                                            int *firstChannel)
{
    *firstChannel = loadOverlay ? channelCount : 0;
    const int count = frame::channelCount(frame);
    if (capturefile::exceedsChannelLimit(count, channelCount))
        return Result<QString>::failure(tr("最多只能显示%1个通道").arg(capturefile::kMaxChannels));
    setupChannels(count, loadOverlay);
    // The store grows by about the whole file: room made once.
    store.reserve(int(scan.lineCount()), scan.textSize(), *firstChannel, count);
    return Result<QString>::success();
}

void MainWindow::finishLoad()
{
    // The figures take longest: begun before the log and curves go on screen.
    if (!loadOverlay)
        tuning->loadLinesRead();
    logPane->showWhole(logText, [this](int value) { progress.step(value); });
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
        tuning->loadFinished();
}

void MainWindow::closeLoadingWidget()
{
    progress.close();
}

void MainWindow::on_timeout()
{
    acquisition->tick();
}

void MainWindow::on_pushButtonStart_clicked()
{
    on_pushButtonReset_clicked();
    showTimeStamp = ui->checkBoxTime->isChecked();
    const int baudRate = ui->comboBoxPortBaudRate->currentText().trimmed().toInt();
    portName = ui->comboBoxPort->currentText().trimmed();
    tuning->start(portName);
    startSerialThread(baudRate);
    acquisition->begin([this] { on_timeout(); });
}

void MainWindow::on_pushButtonStop_clicked()
{
    acquisition->stopWorkerAndWait();

    // Showing a long capture takes a while: the same progress window as a
    // load, which also keeps the controls from being used meanwhile.
    const bool longLog = logPane->takesLong(logText);
    if (longLog)
        progress.show(QStringLiteral("Showing %1 lines ...").arg(frameCount), 1000);
    showAllData();
    if (longLog)
        closeLoadingWidget();

    acquisition->end();
    tuning->stop();
}

void MainWindow::on_pushButtonSave_clicked()
{
    if (frameLines.isEmpty()) {
        showWarning(QStringLiteral("No data need to save"));
        return;
    }
    const std::optional<QString> chosen = capturedialogs::chooseSaveFile(this);
    if (!chosen)
        return;
    const QString &name = *chosen;
    if (const auto written = capturefile::saveCapture(name, frameLines); !written) {
        showWarning(written.reason());
    } else {
        capturedialogs::inform(this, QStringLiteral("Save success!"));
        tuning->captureSaved(name);
    }
}

void MainWindow::showWarning(const QString &text)
{
    capturedialogs::warn(this, text);
}

void MainWindow::on_pushButtonReset_clicked()
{
    loadCount = 0;

    channelColumn->clear();

    livePlot->clear();

    channelCount = 0;
    // The decision lets go of the series before they are emptied.
    tuning->reset();
    store.clear();
    logPane->clear();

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
    layerWidget->setMeasuring(state == Qt::Checked, ui->widgetPlot);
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
    // Nothing will come: the window is idle again, the reason on the status
    // line, rather than claim to capture.
    acquisition->ended(true);
    acquisition->end();
    tuning->stop();
}

void MainWindow::on_SerialPortUnInit()
{
    acquisition->ended(false);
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
    acquisition->stopWorkerAndWait();
    event->accept();
}
