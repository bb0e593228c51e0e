// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QVector>

#include "common/result.h"
#include "display/framestore.h"
#include "progresswindow.h"

#include <memory>

class QCheckBox;
class QCloseEvent;
class QMouseEvent;
class QMoveEvent;
class QResizeEvent;
class QTimer;
class QWheelEvent;
class CSerialPortThread;
class LayerWidget;
class LoadingWidget;

namespace Ui {
class MainWindow;
}

class Acquisition;
class CaptureLoader;
class ChannelColumn;
class LivePlot;
class LoadProgress;
class LogPane;
class TuningWiring;

namespace capturefile {
class CaptureScan;
}

// The one window of the program: the log pane, the plot with its channel
// column, and the acquisition, measure and file controls below them.
// Everything here runs on the GUI thread.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Channel store: one frame becomes a numbered log line, one value per
    // channel and a redraw of its channels; showAllData puts the whole log
    // and every channel's full history on screen.
    void appendFrame(const QByteArray &frame, const QString &text, int firstChannel);
    void showAllData();

    // Plot and channel column.
    void setupChannels(int count, bool append);
    void createChannelBoxes(int first);
    QPoint pixelToValue(const QPoint &pixel) const;
    void plotMouseWheel(QWheelEvent *event);

public slots:
    void on_timeout();
    void on_pushButtonStart_clicked();
    void on_pushButtonStop_clicked();
    void on_pushButtonSave_clicked();
    void on_pushButtonReset_clicked();
    void on_pushButtonLoad_clicked();
    void on_pushButtonLoad2_clicked();
    void on_pushButtonFull_clicked();
    void on_checkBoxMesure_stateChanged(int state);
    void on_checkBoxUseCheckSum_stateChanged(int state);
    void on_SerialPortInitOK();
    void on_SerialPortInitError();
    void on_SerialPortUnInit();
    void on_SerialDataReceive(QByteArray serialData);

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The language switched: the .ui's texts again, keeping what the
    // window shows now (the clock, the status line, its title).
    void changeEvent(QEvent *event) override;
    // Measure mode: the overlay follows the plot when the splitter or the
    // layout moves or resizes it without the window itself changing.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::MainWindow *ui;

public:
    // The state is public: tests and benchmarks read it by name.
    QTimer *elapsedTimer;
    quint32 startTick;
    QString logText;
    QList<QString> recentLines;
    QMap<int, QList<quint16>> channelWindow;
    QMap<int, QList<quint16>> channelSeries;
    QVector<QCheckBox *> channelBoxes;
    double zoomFactorH;
    double zoomFactorV;
    CSerialPortThread *serialThread;
    QString portName;
    int frameCount;
    int channelCount;
    QVector<QString> frameLines;
    bool showTimeStamp;
    int loadCount;
    LoadingWidget *loadingWidget;
    LayerWidget *layerWidget;

private:
    // The units behind the members above: the store's rules, the progress
    // window, the log pane, the plot, the channel column, the loader and the
    // acquisition.
    FrameStore store;
    ProgressWindow progress;
    LogPane *logPane = nullptr;
    LivePlot *livePlot = nullptr;
    ChannelColumn *channelColumn = nullptr;
    CaptureLoader *loader = nullptr;
    std::unique_ptr<LoadProgress> loadProgress;
    // What the loader tells the window, step by step (windowload.h).
    class Load;
    std::unique_ptr<Load> load;
    std::unique_ptr<Acquisition> acquisition;
    // The module's decision, the key view and the tuning panel.
    TuningWiring *tuning = nullptr;

    // Construction steps, in their order: the port and rate lists with the
    // idle controls; the plot's zoom factors and the select-all's and the
    // plot's connections; the loader's; the measure overlay.
    void setupPortControls();
    void setupAxesAndSignals();
    void setupLoader();
    void setupMeasureOverlay();
    void setupLanguageSwitch();

    // Acquisition: creates, wires and starts the worker for the chosen port.
    void startSerialThread(int baudRate);

    // The hover readout and the log line of a frame picked on the plot.
    void plotMouseDoubleClick(QMouseEvent *event);
    void plotMouseMove(QMouseEvent *event);

    // The window's warning box.
    void showWarning(const QString &text);

    // Capture files: the load with its steps (at the first frame, its
    // channels and room in the store; the whole capture onto the screen),
    // and the progress window closed.
    void loadCaptureFile(bool overlay);
    Result<QString> beginLoadFrames(const QByteArray &frame, const capturefile::CaptureScan &scan,
                                    int *firstChannel);
    // A loaded frame as appendFrame takes it, its recent line and its
    // curves' redraw left to catchUpLoadedFrames, which the loader calls
    // before it lets the window's events through: the screen then shows
    // what appendFrame frame by frame would have made of them.
    void appendLoadedFrame(const QByteArray &frame, const QString &text, int firstChannel);
    void catchUpLoadedFrames();
    void finishLoad();
    void closeLoadingWidget();
    // Whether the load under way is an overlay.
    bool loadOverlay = false;
};

#endif // MAINWINDOW_H
