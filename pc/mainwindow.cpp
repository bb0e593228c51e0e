#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "channelpalette.h"
#include "hextext.h"
#include "platform.h"
#include "portlist.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

namespace {

const char *const baudRates[] = {
    "2000000", "1500000", "921600", "500000", "460800", "230400",
    "115200",  "57600",   "19200",  "9600",   "4800",   "1200",
};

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

    // Message boxes parented to the window inherit this: room above and
    // below their text.
    setStyleSheet(QStringLiteral("QMessageBox > QLabel {margin-top:10px;margin-bottom:10px;}"));

    for (const char *rate : baudRates)
        ui->comboBoxPortBaudRate->addItem(QString::fromLatin1(rate));

    ui->comboBoxPortBaudRate->setEnabled(true);
    ui->pushButtonStart->setEnabled(true);
    ui->pushButtonStop->setEnabled(false);
    ui->pushButtonSave->setEnabled(false);

    ui->comboBoxPort->addItems(sortedPortNames());

    // Plot: drag, wheel zoom and axis selection; no legend.
    // (plot set-up, first half)

    ui->comboBoxPort->setCurrentIndex(1);
    ui->comboBoxPortBaudRate->setCurrentIndex(6);

    ui->checkBoxUseCheckSum->setChecked(true);

    // (plot set-up, second half)

    setWindowTitle(QStringLiteral("Palvitra1.3"));

    // (measure overlay: creation and first placement)
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::startSerialThread(int baudRate)
{
    Q_UNUSED(baudRate);
}

void MainWindow::appendFrame(const QByteArray &frame, const QString &text, int firstChannel)
{
    Q_UNUSED(frame);
    Q_UNUSED(text);
    Q_UNUSED(firstChannel);
}

void MainWindow::showAllData()
{
}

void MainWindow::setupChannels(int count, bool append)
{
    Q_UNUSED(count);
    Q_UNUSED(append);
}

void MainWindow::createChannelBoxes(int first)
{
    Q_UNUSED(first);
}

QPoint MainWindow::pixelToValue(const QPoint &pixel) const
{
    Q_UNUSED(pixel);
    return QPoint();
}

void MainWindow::plotMouseWheel(QWheelEvent *event)
{
    Q_UNUSED(event);
}

void MainWindow::plotMouseDoubleClick(QMouseEvent *event)
{
    Q_UNUSED(event);
}

void MainWindow::plotMouseMove(QMouseEvent *event)
{
    // hover readout
    Q_UNUSED(event);
}

void MainWindow::loadCaptureFile(bool overlay)
{
    // capture loading
    Q_UNUSED(overlay);
}

void MainWindow::closeLoadingWidget()
{
    // capture loading: progress window
}

void MainWindow::on_timeout()
{
}

void MainWindow::on_pushButtonStart_clicked()
{
}

void MainWindow::on_pushButtonStop_clicked()
{
}

void MainWindow::on_pushButtonSave_clicked()
{
    // capture saving
}

void MainWindow::on_pushButtonReset_clicked()
{
}

void MainWindow::on_pushButtonLoad_clicked()
{
    // capture loading
}

void MainWindow::on_pushButtonLoad2_clicked()
{
    // capture loading, overlaid
}

void MainWindow::on_pushButtonFull_clicked()
{
}

void MainWindow::on_checkBoxMesure_stateChanged(int state)
{
    // measure mode
    Q_UNUSED(state);
}

void MainWindow::on_checkBoxUseCheckSum_stateChanged(int state)
{
    Q_UNUSED(state);
}

void MainWindow::on_SerialPortInitOK()
{
}

void MainWindow::on_SerialPortInitError()
{
}

void MainWindow::on_SerialPortUnInit()
{
}

void MainWindow::on_SerialDataReceive(QByteArray serialData)
{
    Q_UNUSED(serialData);
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    // measure mode: keep the overlay on the plot
    Q_UNUSED(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    // measure mode: keep the overlay on the plot
    Q_UNUSED(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
}

void MainWindow::rebuildLiveCurves()
{
}
