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

#include "framestore.h"
#include "statusline.h"

class QCheckBox;
class QCloseEvent;
class QElapsedTimer;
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

class CaptureLoader;
class LivePlot;
class LogPane;
class TuningBench;

namespace capturefile {
class CaptureReader;
struct SkippedLines;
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

    // Acquisition: creates, wires and starts the worker for the chosen port.
    void startSerialThread(int baudRate);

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
    void plotMouseDoubleClick(QMouseEvent *event);
    void plotMouseMove(QMouseEvent *event);

    // Capture files.
    void loadCaptureFile(bool overlay);
    void closeLoadingWidget();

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
    // Measure mode: the overlay follows the plot when the splitter or the
    // layout moves or resizes it without the window itself changing.
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    // The state is public: the overlay, the loader and the tests read it.
    Ui::MainWindow *ui;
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
    // The store's rules over the members above; the log pane, the plot and
    // the loader that show and fill it.
    FrameStore store;
    LogPane *logPane = nullptr;
    LivePlot *livePlot = nullptr;
    CaptureLoader *loader = nullptr;
    // The module's decision, the key view and the tuning panel.
    TuningBench *tuning = nullptr;

    // Construction steps, in their order: the port and rate lists with the
    // idle controls; the axes and the plot's and select-all's connections;
    // the loader's; the measure overlay.
    void setupPortControls();
    void setupAxesAndSignals();
    void setupLoader();
    void setupMeasureOverlay();

    // Start and Stop: the controls of a running or an idle capture; the
    // elapsed-time clock stopped and gone.
    void setAcquisitionControls(bool running);
    void stopElapsedClock();
    // Stop and close: asks the worker to end and waits, events going on,
    // until it has said so.
    void stopWorkerAndWait();

    // The window's warning box.
    void showWarning(const QString &text);

    // loadCaptureFile's steps: at the first frame, its channels and room in
    // the store; the whole capture onto the screen; a failure once the
    // progress window is open.
    QString beginLoadFrames(const QByteArray &frame, const capturefile::CaptureReader &reader, int *firstChannel);
    void finishLoad(int lineCount, const capturefile::SkippedLines &skipped);
    void failLoad(const QString &text);
    // The file being loaded, for the status line; whether it is an overlay.
    QString loadName;
    bool loadOverlay = false;

    // Status line of a running capture, from the reader's counts; now is
    // the present tick, the line changes at most every 250 ms of it. The
    // worker's port went away, and came back: the status line says so; the
    // capture goes on in the same log and curves.
    statusline::CaptureStatus captureStatus;
    void updateCaptureStatus(quint32 now);
    void portLost();
    void portBack();

    // A progress window of the load's kind, empty, over range steps; shown
    // at once (showProgress) or with the next events (openProgress).
    void openProgress(const QString &text, int range);
    void showProgress(const QString &text, int range);
    // Progress of the open progress window, if there is one, then the
    // window's events.
    void stepProgress(int value);
};

#endif // MAINWINDOW_H
