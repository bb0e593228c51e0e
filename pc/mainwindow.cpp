#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "capturefile.h"
#include "capturefolder.h"
#include "channelpalette.h"
#include "controlwidths.h"
#include "cserialportthread.h"
#include "frameticker.h"
#include "hextext.h"
#include "layerwidget.h"
#include "loadingwidget.h"
#include "panerefresh.h"
#include "platform.h"
#include "portlist.h"
#include "serialportex.h"
#include "statusline.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char *const baudRates[] = {
    "2000000", "1500000", "921600", "500000", "460800", "230400",
    "115200",  "57600",   "19200",  "9600",   "4800",   "1200",
};

// Graph points are dropped with removeBefore, which keeps the container's
// storage for the refill; every key coordinate lies below this.
constexpr double kRemoveAllKeys = 100000000;

// Lines the text pane shows while frames arrive, and values a channel's live
// window keeps: from the frame numbered one above, each new entry replaces
// the oldest. (The pane can hold more after an overlay load, which numbers
// its frames from 1 again.)
constexpr int kRecentLines = 49;
constexpr int kWindowValues = 199;

// The whole capture is shown on its last this many keys.
constexpr int kShownKeys = 200;

// A log longer than this goes into the pane in pieces of about this size,
// the window's events processed every kLogStepMs.
constexpr int kLogStepChars = 1 << 20;
constexpr qint64 kLogStepMs = 100;

// Shortest time between two replots that live frames ask for: at most about
// 30 redraws a second, as many as the eye can use, whatever the frame rate.
constexpr quint32 kLiveReplotMs = 33;

void setChannelColumnLayout(QVBoxLayout *column)
{
    column->setAlignment(Qt::AlignTop);
    column->setSpacing(10);
    column->setContentsMargins(5, 0, 5, 9);
}

// Keeps a vertically scrolling column as wide as its content, plus the
// scroll bar while that shows, so no label is ever cut.
class ColumnWidthKeeper : public QObject
{
public:
    explicit ColumnWidthKeeper(QScrollArea *area)
        : QObject(area)
        , area(area)
    {
        area->widget()->installEventFilter(this);
        // The scroll bar is shown and hidden through its container.
        area->verticalScrollBar()->parentWidget()->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::LayoutRequest || type == QEvent::Show || type == QEvent::Hide)
            fit();
        return false;
    }

private:
    QScrollArea *area;

    void fit()
    {
        QScrollBar *bar = area->verticalScrollBar();
        const int width = area->widget()->sizeHint().width() + 2 * area->frameWidth()
                          + (bar->isVisibleTo(area) ? bar->sizeHint().width() : 0);
        if (area->minimumWidth() != width)
            area->setMinimumWidth(width);
    }
};

// Message box text: one paragraph with room between its lines.
QString boxParagraph(const QString &text)
{
    return QStringLiteral("<p style='line-height:30px'>") + text + QStringLiteral("</p>");
}

// Why a capture file cannot be shown, after its name; empty when it can.
QString formatProblemText(const capturefile::CaptureReader &reader)
{
    switch (reader.check()) {
    case capturefile::Check::Ok:
        break;
    case capturefile::Check::EmptyText:
    case capturefile::Check::EmptyFirstLine:
        return QString::fromUtf8(" 格式不正确(0)");
    case capturefile::Check::FirstTokenNotAA:
        return QString::fromUtf8(" 格式不正确(1)");
    case capturefile::Check::TooFewTokens:
        return QString::fromUtf8(" 格式不正确(2)");
    case capturefile::Check::LineTooLong:
        return QString::fromUtf8(" 格式不正确(3) 第%1行过长").arg(reader.longestLineIndex() + 1);
    }
    return QString();
}

// The status line during and after a load.
QString linesReadText(int lines, const QString &name)
{
    return QString::number(lines) + QStringLiteral(" lines read in ") + name;
}

int truncateToInt(double v)
{
    // Truncation toward zero; far-off pixels clamp instead of overflowing.
    if (std::isnan(v))
        return 0;
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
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
{
    ui = new Ui::MainWindow;
    ui->setupUi(this);
    // The channel column scrolls when its boxes are taller than the plot, so
    // 32 channels do not push the controls off the screen.
    new ColumnWidthKeeper(ui->scrollAreaChannels);
    connect(ui->plainTextEdit, &QPlainTextEdit::textChanged, this, [this] { paneHoldsLog = false; });
    paneRefresh = new PaneRefresh(ui->plainTextEdit, &recentLines, this);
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
    // Live curves are refilled from their windows once per replot, not once
    // per frame.
    connect(plot, &QCustomPlot::beforeReplot, this, &MainWindow::rebuildLiveCurves);
    connect(plot, &QCustomPlot::afterReplot, this, [this] { lastReplotTick = platform::tickCount(); });
    liveReplotTimer = new QTimer(this);
    liveReplotTimer->setSingleShot(true);
    connect(liveReplotTimer, &QTimer::timeout, this,
            [this] { ui->widgetPlot->replot(QCustomPlot::rpQueuedReplot); });
}

void MainWindow::setupMeasureOverlay()
{
    // Measure overlay: a window of its own, hidden until measure mode. The
    // plot has its final place only once the window has been laid out, so
    // the first placement waits a moment.
    layerWidget = new LayerWidget(this);
    layerWidget->hide();
    QTimer::singleShot(100, this, [this] { placeLayerWidget(); });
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
    ++frameCount;
    paneHoldsLog = false;
    QString line = QString::number(frameCount);
    line += QLatin1String(": ");
    line += text;
    appendLogLine(line);

    frameLines.append(text);

    const int count = frame.size() >= 3 ? int(qint8(frame.at(2))) : 0;
    setupChannels(count, false);
    if (count <= 0)
        return;
    appendChannelValues(frame, count, firstChannel);
    redrawFrameChannels(count, firstChannel);
}

void MainWindow::appendLogLine(const QString &line)
{
    logText += line;
    logText += QLatin1Char('\n');

    if (frameCount > kRecentLines && !recentLines.isEmpty())
        recentLines.removeFirst();
    recentLines.append(line);
    paneRefresh->lineAdded();
}

void MainWindow::appendChannelValues(const QByteArray &frame, int count, int firstChannel)
{
    const int size = frame.size();
    const uchar *bytes = reinterpret_cast<const uchar *>(frame.constData());
    auto byteAt = [bytes, size](int i) -> uint { return i < size ? bytes[i] : 0u; };
    for (int k = 0; k < count; ++k) {
        const quint16 value = quint16(byteAt(3 + 2 * k) * 256 + byteAt(4 + 2 * k));
        const int key = firstChannel + k;
        channelSeries[key].append(value);
        QList<quint16> &window = channelWindow[key];
        WindowExtremes &extremes = liveCurves.at(key).extremes;
        if (frameCount > kWindowValues && !window.isEmpty()) {
            window.removeFirst();
            extremes.popFront();
        }
        window.append(value);
        extremes.push(value);
    }
}

void MainWindow::redrawFrameChannels(int count, int firstChannel)
{
    // Redraw the frame's channels. Each graph would be refilled from its
    // window, the key axis set to the window's span and the graph's axes
    // rescaled with only-enlarge; the axes get exactly that result here and
    // the graph's points are refilled before the next replot.
    QCustomPlot *plot = ui->widgetPlot;
    const int graphs = plot->graphCount();
    bool drawn = false;
    QCPRange keyRange;
    QCPRange valueRange = plot->yAxis->range();
    for (int k = 0; k < count; ++k) {
        const int key = firstChannel + k;
        if (key >= graphs)
            continue;
        const int windowSize = channelWindow.value(key).size();
        const int x0 = qMax(0, frameCount - windowSize);
        liveCurves.markDirty(key, x0);
        keyRange = QCPRange(x0, frameCount);
        keyRange.expand(QCPRange(x0, x0 + windowSize - 1));
        const WindowExtremes &extremes = liveCurves.at(key).extremes;
        valueRange.expand(QCPRange(extremes.min(), extremes.max()));
        drawn = true;
    }
    if (drawn) {
        plot->xAxis->setRange(keyRange);
        plot->yAxis->setRange(valueRange);
        requestLiveReplot();
    }
}

void MainWindow::requestLiveReplot()
{
    if (liveReplotTimer->isActive())
        return;
    const quint32 since = quint32(platform::tickCount() - lastReplotTick);
    if (since >= kLiveReplotMs)
        ui->widgetPlot->replot(QCustomPlot::rpQueuedReplot);
    else
        liveReplotTimer->start(int(kLiveReplotMs - since));
}

void MainWindow::rebuildLiveCurves()
{
    QCustomPlot *plot = ui->widgetPlot;
    liveCurves.takeDirty([this, plot](int key, int x0) {
        QCPGraph *graph = key < plot->graphCount() ? plot->graph(key) : nullptr;
        if (!graph)
            return;
        graph->data()->removeBefore(kRemoveAllKeys);
        const QList<quint16> window = channelWindow.value(key);
        for (int j = 0; j < window.size(); ++j)
            graph->addData(double(x0 + j), double(window.at(j)));
    });
}

void MainWindow::showWholeLog()
{
    // The whole log replaces the recent lines, pending or not.
    paneRefresh->cancel();
    if (paneHoldsLog)
        return;
    if (logText.size() <= kLogStepChars) {
        ui->plainTextEdit->setPlainText(logText);
        paneHoldsLog = true;
        return;
    }

    // A long log goes in piece by piece, whole lines at a time, with the
    // window repainting and the progress window moving in between. The pane
    // ends up as setPlainText(logText) leaves it: same blocks, cursor at the
    // start, nothing to undo, not modified.
    const QString log = logText; // shared, not copied
    const auto pieceEnd = [&log](int from) {
        const int cut = log.indexOf(QLatin1Char('\n'), qMin(log.size() - 1, from + kLogStepChars));
        return cut < 0 ? log.size() : cut + 1;
    };
    QPlainTextEdit *pane = ui->plainTextEdit;
    int done = pieceEnd(0);
    pane->setPlainText(log.left(done));
    QTextDocument *doc = pane->document();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor end(doc);
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    while (done < log.size()) {
        const int next = pieceEnd(done);
        end.movePosition(QTextCursor::End);
        end.insertText(QString::fromRawData(log.constData() + done, next - done));
        done = next;
        if (sinceEvents.elapsed() >= kLogStepMs) {
            // Nine tenths of the progress for the pane, the rest for the plot.
            setProgress(int(qint64(done) * 900 / log.size()));
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
    }
    doc->setUndoRedoEnabled(undo);
    doc->setModified(false);
    // Unless something replaced the log meanwhile.
    paneHoldsLog = logText.isSharedWith(log);
}

void MainWindow::showAllData()
{
    showWholeLog();
    // The log only grows by whole captures from here; its growth reserve
    // would otherwise stay allocated for as long as the capture is shown.
    logText.squeeze();

    // The full histories replace the live windows. A long history is copied
    // in slices with the window's events processed in between; the graph
    // takes its points in one piece at the end.
    liveCurves.clearDirty();
    QCustomPlot *plot = ui->widgetPlot;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (int i = 0; i < channelCount && i < plot->graphCount(); ++i) {
        const QList<quint16> series = channelSeries.value(i);
        // Reserved, not initialised: the memory is first touched slice by
        // slice, between the window's events.
        QVector<QCPGraphData> points;
        points.reserve(series.size());
        for (int j = 0; j < series.size(); ++j) {
            points.append(QCPGraphData(double(j), double(series.at(j))));
            if ((j & 0xFFFF) == 0xFFFF && sinceEvents.elapsed() >= kLogStepMs) {
                setProgress(900 + int((qint64(i) * series.size() + j) * 100
                                      / (qint64(channelCount) * series.size())));
                QCoreApplication::processEvents();
                sinceEvents.restart();
            }
        }
        if (i >= plot->graphCount())
            break; // the display was reset meanwhile
        QCPGraph *graph = plot->graph(i);
        graph->data()->removeBefore(kRemoveAllKeys);
        graph->data()->add(points, true);
    }
    if (channelCount > 0) {
        const int n = channelSeries.value(0).size();
        plot->xAxis->setRange(qMax(0, n - kShownKeys), n);
    }
    plot->replot(QCustomPlot::rpImmediateRefresh);
}

void MainWindow::setupChannels(int count, bool append)
{
    if (channelCount != 0 && !append)
        return;
    const int first = channelCount;
    channelCount = first + qMax(0, count);
    createChannelBoxes(first);
    QCustomPlot *plot = ui->widgetPlot;
    for (int i = first; i < channelCount; ++i) {
        QCPGraph *graph = plot->addGraph();
        graph->setName(QString::number(i + 1));
        graph->setPen(QPen(channelColors.at(i % channelColors.size())));
        plot->replot(QCustomPlot::rpRefreshHint);
    }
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
                },
                Qt::DirectConnection);
        column->addWidget(box, 0, Qt::Alignment());
        channelBoxes.append(box);
    }
}

QPoint MainWindow::pixelToValue(const QPoint &pixel) const
{
    const QCustomPlot *plot = ui->widgetPlot;
    return QPoint(truncateToInt(plot->xAxis->pixelToCoord(pixel.x())),
                  truncateToInt(plot->yAxis->pixelToCoord(pixel.y())));
}

void MainWindow::plotMouseWheel(QWheelEvent *event)
{
    Q_UNUSED(event);
    QCustomPlot *plot = ui->widgetPlot;
    QCPAxisRect *rect = plot->axisRect(0);
    if (plot->xAxis->selectedParts().testFlag(QCPAxis::spAxis)) {
        rect->setRangeZoom(plot->xAxis->orientation());
        rect->setRangeZoomFactor(zoomFactorH, 1.0);
    } else if (plot->yAxis->selectedParts().testFlag(QCPAxis::spAxis)) {
        rect->setRangeZoom(plot->yAxis->orientation());
        rect->setRangeZoomFactor(1.0, zoomFactorV);
    } else {
        rect->setRangeZoom(Qt::Horizontal | Qt::Vertical);
        rect->setRangeZoomFactor(zoomFactorH, zoomFactorV);
    }
}

void MainWindow::plotMouseDoubleClick(QMouseEvent *event)
{
    const int x = qRound(event->localPos().x());
    const int n = truncateToInt(ui->widgetPlot->xAxis->pixelToCoord(x));
    if (n < 1)
        return;
    // Log line n is block n - 1 of the pane, however many rows it wraps onto.
    QTextDocument *doc = ui->plainTextEdit->document();
    const int start = doc->findBlockByNumber(n - 1).position();
    int end = doc->findBlockByNumber(n).position();
    if (end < 1)
        end = 1;
    QTextCursor cursor = ui->plainTextEdit->textCursor();
    cursor.setPosition(start, QTextCursor::MoveAnchor);
    cursor.setPosition(end - 1, QTextCursor::KeepAnchor);
    ui->plainTextEdit->setTextCursor(cursor);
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
    QString time;
    if (key < frameLines.size()) {
        const QStringList parts = frameLines.at(key).split(QStringLiteral(" | "), Qt::KeepEmptyParts);
        if (parts.size() == 2)
            time = parts.at(1);
    }

    const QString text = time.isEmpty()
                             ? QString::asprintf("x=%d\ny=%d", key, value)
                             : QString::asprintf("x=%d\ny=%d\n%s", key, value, time.toUtf8().constData());
    QToolTip::showText(QCursor::pos(), text, ui->widgetPlot);
}

void MainWindow::loadCaptureFile(bool overlay)
{
    QString name;
    if (!chooseCaptureFile(&name))
        return;

    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        showWarning(QStringLiteral("Can not open file ") + name);
        return;
    }

    openProgress(QStringLiteral("Reading ") + name + QStringLiteral(" ..."), 100);

    // A large file comes in piece by piece, the window repainting between.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    QString text = capturefile::readCaptureText(&file, [&sinceEvents] {
        if (sinceEvents.elapsed() >= kLogStepMs) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
    });
    file.close();
    capturefile::CaptureReader reader(text);
    text.clear(); // the reader holds the only copy from here on

    if (reader.isEmpty()) {
        failLoad(name + QString::fromUtf8(" 是空文件"));
        return;
    }
    loadingWidget->setRange(0, reader.lineCount());
    QCoreApplication::processEvents();
    const QString problem = formatProblemText(reader);
    if (!problem.isEmpty()) {
        failLoad(name + problem);
        return;
    }

    if (!overlay)
        on_pushButtonReset_clicked();
    loadCount += 1;

    capturefile::SkippedLines skipped;
    if (!appendCaptureLines(reader, name, overlay, sinceEvents, &skipped))
        return;
    finishLoad(reader.lineCount(), name, skipped);
}

bool MainWindow::chooseCaptureFile(QString *name)
{
    QFileDialog dialog(this, Qt::Dialog);
    dialog.setModal(true);
    dialog.setDirectory(capturefolder::loadFolder());
    dialog.setNameFilters(QStringList{QStringLiteral("Txt files(*.txt)")});
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted)
        return false;

    *name = dialog.selectedFiles().value(0);
    // Remembered even when the rest of the load fails.
    capturefolder::rememberFolderOf(*name);
    return true;
}

void MainWindow::failLoad(const QString &text)
{
    closeLoadingWidget();
    showWarning(text);
}

bool MainWindow::appendCaptureLines(capturefile::CaptureReader &reader, const QString &name, bool overlay,
                                    QElapsedTimer &sinceEvents, capturefile::SkippedLines *skipped)
{
    const int tokens = reader.firstLineTokenCount();
    bool channelsSet = false;
    int firstChannel = 0;
    while (reader.nextLine()) {
        if (reader.tokenCount() != tokens) {
            if (!reader.isEndPiece())
                skipped->add(reader.lineIndex() + 1);
            continue;
        }
        const QByteArray frame = reader.lineBytes();
        if (!channelsSet) {
            firstChannel = overlay ? channelCount : 0;
            if (!setupLoadChannels(frame, overlay, firstChannel, reader))
                return false;
            channelsSet = true;
        }
        appendFrame(frame, reader.line(), firstChannel);
        loadStep(reader.lineIndex(), name, sinceEvents);
    }
    return true;
}

bool MainWindow::setupLoadChannels(const QByteArray &frame, bool overlay, int firstChannel,
                                   const capturefile::CaptureReader &reader)
{
    const int count = capturefile::frameChannelCount(frame);
    if (capturefile::exceedsChannelLimit(count, channelCount)) {
        failLoad(QString::fromUtf8("最多只能显示%1个通道").arg(capturefile::MaxChannels));
        return false;
    }
    setupChannels(count, overlay);
    // The stores grow by about the whole file: room made once, so no growth
    // step copies millions of entries in one go.
    const int lineCount = reader.lineCount();
    frameLines.reserve(frameLines.size() + lineCount);
    const qint64 logSize = qint64(logText.size()) + reader.textSize() + 10LL * lineCount;
    if (logSize < (qint64(1) << 29))
        logText.reserve(int(logSize));
    for (int k = 0; k < count; ++k)
        channelSeries[firstChannel + k].reserve(lineCount);
    return true;
}

void MainWindow::loadStep(int lineIndex, const QString &name, QElapsedTimer &sinceEvents)
{
    if (lineIndex % 10000 == 0) {
        setProgress(lineIndex);
        QCoreApplication::processEvents();
        ui->labelStatus->setText(linesReadText(lineIndex, name));
        sinceEvents.restart();
    } else if ((lineIndex & 0xFF) == 0 && sinceEvents.elapsed() >= kLogStepMs) {
        // A slow stretch between two progress steps (a busy machine, a
        // container growing) must not hold up repainting either.
        QCoreApplication::processEvents();
        sinceEvents.restart();
    }
}

void MainWindow::finishLoad(int lineCount, const QString &name, const capturefile::SkippedLines &skipped)
{
    if (loadingWidget)
        loadingWidget->setRange(0, 1000);
    showWholeLog();
    ui->labelStatus->setText(linesReadText(lineCount, name) + statusline::skippedLinesText(skipped));
    // A long capture keeps its progress window while its history goes onto
    // the plot, which also takes a while.
    const bool longLog = logText.size() > kLogStepChars;
    if (!longLog)
        closeLoadingWidget();
    QCoreApplication::processEvents();
    platform::sleepMs(50);
    showAllData();
    if (longLog)
        closeLoadingWidget();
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

void MainWindow::setProgress(int value)
{
    if (loadingWidget)
        loadingWidget->setValue(value);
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

void MainWindow::beginCaptureStatus(quint32 now)
{
    captureStatus = CaptureStatus();
    captureStatus.dataTick = now;
    captureStatus.rateTick = now;
    updateCaptureStatus(now);
}

QString MainWindow::captureCountsText(const QString &rate) const
{
    const ReaderCounts &counts = serialThread->serialPort.counts;
    return QString::number(counts.frames.load(std::memory_order_relaxed)) + QStringLiteral(" frames, ")
           + (rate.isEmpty() ? QString() : rate + QStringLiteral(" frames/s, "))
           + QString::number(counts.rejected.load(std::memory_order_relaxed))
           + QStringLiteral(" dropped by the checksum, ")
           + QString::number(counts.skippedBytes.load(std::memory_order_relaxed))
           + QStringLiteral(" bytes skipped looking for a frame start");
}

void MainWindow::updateCaptureStatus(quint32 now)
{
    // Only while a reader runs: its end leaves the line that tells why.
    if (!serialThread)
        return;
    CaptureStatus &st = captureStatus;
    if (st.shown && quint32(now - st.shownTick) < 250)
        return;

    const ReaderCounts &counts = serialThread->serialPort.counts;
    const quint64 bytes = counts.bytes.load(std::memory_order_relaxed);
    const quint64 frames = counts.frames.load(std::memory_order_relaxed);
    if (bytes != st.bytes) {
        st.bytes = bytes;
        st.dataTick = now;
    }
    // The rate over the last second or so, steadier than one update's worth.
    const quint32 rateSpan = quint32(now - st.rateTick);
    if (rateSpan >= 1000) {
        st.framesPerSecond = double(frames - st.rateFrames) * 1000.0 / rateSpan;
        st.rateFrames = frames;
        st.rateTick = now;
    }

    QString text;
    if (st.goneSince.isValid()) {
        text = statusline::portGoneText(portName, st.goneSince, frames);
    } else {
        text = QStringLiteral("Capturing from ") + portName + QStringLiteral(": ")
               + captureCountsText(QString::number(st.framesPerSecond, 'f', 1));
        if (st.backSince.isValid())
            text += statusline::portBackText(st.backSince);
        const quint32 quiet = quint32(now - st.dataTick);
        if (quiet >= 2000)
            text += QStringLiteral("; no data for ") + QString::number(quiet / 1000) + QStringLiteral(" s");
    }
    ui->labelStatus->setText(text);
    st.shown = true;
    st.shownTick = now;
}

void MainWindow::portLost()
{
    captureStatus.goneSince = QDateTime::currentDateTime();
    // Said at once, not at the next quarter second.
    captureStatus.shown = false;
    updateCaptureStatus(platform::tickCount());
}

void MainWindow::portBack()
{
    CaptureStatus &st = captureStatus;
    st.goneSince = QDateTime();
    st.backSince = QDateTime::currentDateTime();
    // A quiet line is counted from the return, not from before the loss.
    st.dataTick = platform::tickCount();
    st.shown = false;
    updateCaptureStatus(st.dataTick);
}

void MainWindow::on_pushButtonStart_clicked()
{
    on_pushButtonReset_clicked();
    showTimeStamp = ui->checkBoxTime->isChecked();
    const int baudRate = ui->comboBoxPortBaudRate->currentText().trimmed().toInt();
    portName = ui->comboBoxPort->currentText().trimmed();
    startSerialThread(baudRate);
    beginCaptureStatus(platform::tickCount());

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
    const bool longLog = !paneHoldsLog && logText.size() > kLogStepChars;
    if (longLog)
        showProgress(QStringLiteral("Showing %1 lines ...").arg(frameCount), 1000);
    showAllData();
    if (longLog)
        closeLoadingWidget();

    stopElapsedClock();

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

    const QString defaultName = capturefile::defaultSaveName(QDateTime::currentDateTime());
    QFileDialog dialog(this, QStringLiteral("Save Data..."), defaultName, QStringLiteral("Binary Files (*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name without a suffix gets ".txt", so that Load lists the file on
    // every platform; a suffix of the operator's own is kept as typed.
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.selectedFiles().value(0);
    if (name.isEmpty())
        return;
    // The next load opens where the capture went.
    capturefolder::rememberFolderOf(name);

    QFile file(name);
    if (!file.open(QIODevice::WriteOnly)) {
        showWarning(QStringLiteral("Can not open file ") + name);
        return;
    }
    bool written = capturefile::writeCaptureFile(&file, frameLines);
    file.close();
    written = written && file.error() == QFileDevice::NoError;
    if (!written) {
        // A full disk or a failed flush must not read as success.
        showWarning(QStringLiteral("Can not write file ") + name);
        return;
    }

    QMessageBox::information(this, QStringLiteral("warning"), boxParagraph(QStringLiteral("Save success!")),
                             QMessageBox::Ok);
}

void MainWindow::showWarning(const QString &text)
{
    QMessageBox::warning(this, QStringLiteral("warning"), boxParagraph(text), QMessageBox::Ok);
}

void MainWindow::on_pushButtonReset_clicked()
{
    loadCount = 0;
    paneRefresh->cancel();

    QVBoxLayout *column = ui->verticalChannels;
    setChannelColumnLayout(column);
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    channelBoxes.clear();

    QCustomPlot *plot = ui->widgetPlot;
    plot->clearGraphs();
    liveCurves.clear();
    plot->xAxis->setRange(-5, 5);
    plot->yAxis->setRange(-5, 5);
    plot->replot(QCustomPlot::rpQueuedReplot);

    channelCount = 0;
    frameCount = 0;
    logText = QString();
    ui->plainTextEdit->setPlainText(QString());
    frameLines.clear();
    recentLines = QList<QString>();
    channelWindow = QMap<int, QList<quint16>>();
    channelSeries = QMap<int, QList<quint16>>();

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
    // The graphs must hold their current windows before they are measured.
    rebuildLiveCurves();
    QCustomPlot *plot = ui->widgetPlot;
    plot->xAxis->scaleRange(1e-6, 0);
    plot->yAxis->scaleRange(1e-6, 0);
    for (int i = 0; i < channelCount && i < plot->graphCount(); ++i) {
        plot->graph(i)->rescaleAxes(true);
        plot->replot(QCustomPlot::rpQueuedReplot);
    }
}

void MainWindow::on_checkBoxMesure_stateChanged(int state)
{
    if (state == Qt::Checked) {
        // The plot may have moved while the overlay was hidden and not
        // following it.
        chooseLayerWidgetHost();
        placeLayerWidget();
        layerWidget->show();
    } else {
        // Leaving measure mode forgets the arrow, so the next entry starts empty.
        forgetArrow();
        layerWidget->hide();
    }
}

void MainWindow::placeLayerWidget()
{
    layerWidget->move(layerWidgetPos());
    layerWidget->resize(ui->widgetPlot->size());
}

void MainWindow::forgetArrow()
{
    layerWidget->x1 = 0;
    layerWidget->y1 = 0;
    layerWidget->x2 = 0;
    layerWidget->y2 = 0;
}

void MainWindow::resizeLayerWidget(const QSize &size)
{
    // The plot's scale changes with its size, so an arrow drawn before would
    // no longer read true.
    layerWidget->resize(size);
    forgetArrow();
    layerWidget->update();
}

void MainWindow::chooseLayerWidgetHost()
{
    layerWidget->setHost(LayerWidget::ownWindowShows() ? nullptr : ui->widgetPlot);
}

QPoint MainWindow::layerWidgetPos() const
{
    // A window of its own lies at the plot's place on the screen, a child
    // at the plot's corner.
    return layerWidget->isWindow() ? ui->widgetPlot->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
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
        ui->labelStatus->setText(QStringLiteral("Can not open ") + portName + QStringLiteral(": ")
                                 + serialThread->serialPort.openError);
    serialThread = nullptr;
}

void MainWindow::on_SerialPortUnInit()
{
    if (serialThread) {
        if (serialThread->running.load(std::memory_order_relaxed)) {
            // Not asked to stop: the reader gave up on a stream without frames.
            ui->labelStatus->setText(
                QStringLiteral("Reading stopped: no valid frame came in ")
                + QString::number(CSerialPortThread::kNoFrameLimit) + QStringLiteral(" reads from ") + portName
                + QStringLiteral(" (") + captureCountsText()
                + QStringLiteral("). Check the baud rate, the checksum option (校验数据) and the wiring."));
        } else {
            ui->labelStatus->setText(QStringLiteral("Captured from ") + portName + QStringLiteral(": ")
                                     + captureCountsText());
        }
    }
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
        layerWidget->move(layerWidgetPos());
}

void MainWindow::resizeEvent(QResizeEvent *)
{
    if (layerWidget)
        resizeLayerWidget(ui->widgetPlot->size());
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Move || type == QEvent::Resize) && layerWidget && ui->checkBoxMesure->isChecked()) {
        const QPoint plotPos = layerWidgetPos();
        const QSize plotSize = ui->widgetPlot->size();
        if (layerWidget->pos() != plotPos)
            layerWidget->move(plotPos);
        if (layerWidget->size() != plotSize)
            resizeLayerWidget(plotSize);
    }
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
