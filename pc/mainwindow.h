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

#include "livecurves.h"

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

class PaneRefresh;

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
    // The worker's port went away, and came back: the status line says so;
    // the capture goes on in the same log and curves.
    void portLost();
    void portBack();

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

    // Status line of a running capture, from the reader's counts: frames,
    // their rate, checksum drops, skipped bytes, and how long nothing has
    // arrived once that is 2 s or more. now is the present tick; the line
    // changes at most every 250 ms of it.
    void updateCaptureStatus(quint32 now);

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
    // Construction steps, in their order: the port and rate lists with the
    // idle controls; the axes and the plot's, select-all's and live
    // replot's connections; the measure overlay.
    void setupPortControls();
    void setupAxesAndSignals();
    void setupMeasureOverlay();

    // appendFrame's steps: the numbered line into the log and the recent
    // lines (the pane refreshed from them now and then), the frame's values
    // into the stores and live windows, the axes over the frame's windows.
    void appendLogLine(const QString &line);
    void appendChannelValues(const QByteArray &frame, int count, int firstChannel);
    void redrawFrameChannels(int count, int firstChannel);

    // Start and Stop: the controls of a running or an idle capture; the
    // elapsed-time clock stopped and gone.
    void setAcquisitionControls(bool running);
    void stopElapsedClock();
    // Stop and close: asks the worker to end and waits, events going on,
    // until it has said so.
    void stopWorkerAndWait();

    // The window's warning box.
    void showWarning(const QString &text);

    // loadCaptureFile's steps, in their order.
    // The file dialog; false when cancelled.
    bool chooseCaptureFile(QString *name);
    // Every line with the first line's token count through appendFrame, the
    // others noted in skipped; false when the file's channels are too many.
    bool appendCaptureLines(capturefile::CaptureReader &reader, const QString &name, bool overlay,
                            QElapsedTimer &sinceEvents, capturefile::SkippedLines *skipped);
    // At the first such line: its channels, and room in the stores.
    bool setupLoadChannels(const QByteArray &frame, bool overlay, int firstChannel,
                           const capturefile::CaptureReader &reader);
    // After each line: progress and events every so many lines.
    void loadStep(int lineIndex, const QString &name, QElapsedTimer &sinceEvents);
    // The whole capture onto the screen.
    void finishLoad(int lineCount, const QString &name, const capturefile::SkippedLines &skipped);
    // A failure once the progress window is open: closed, then the warning.
    void failLoad(const QString &text);

    // Live curves are rebuilt from their windows only when a replot is due;
    // see livecurves.h.
    LiveCurves liveCurves;
    void rebuildLiveCurves();

    // Live frames ask for a replot each; the plot is redrawn at most every
    // kLiveReplotMs, the pending request waiting on a timer. What a redraw
    // shows is still the state after the last frame.
    QTimer *liveReplotTimer = nullptr;
    quint32 lastReplotTick = 0;
    void requestLiveReplot();

    // A finished load puts the whole log into the pane and then shows all
    // data, which would lay out the same (possibly huge) text a second time.
    // True while the pane holds exactly logText.
    bool paneHoldsLog = false;
    void showWholeLog();
    // Rebuilds the pane from recentLines while frames arrive.
    PaneRefresh *paneRefresh = nullptr;

    // Measure overlay: a see-through window of its own where the platform
    // shows one, otherwise a transparent child of the plot; placed at
    // layerWidgetPos in either case.
    void chooseLayerWidgetHost();
    QPoint layerWidgetPos() const;
    // At the plot's place and size.
    void placeLayerWidget();
    // A new size: the plot's scale changed, so the arrow is forgotten.
    void resizeLayerWidget(const QSize &size);
    void forgetArrow();

    // What updateCaptureStatus remembers between two calls.
    struct CaptureStatus
    {
        bool shown = false;
        quint32 shownTick = 0;
        quint64 bytes = 0;     // bytes read as of dataTick
        quint32 dataTick = 0;  // when bytes last grew (or the capture began)
        quint64 rateFrames = 0;
        quint32 rateTick = 0;
        double framesPerSecond = 0;
        QDateTime goneSince;   // when the port went, while it is gone
        QDateTime backSince;   // when it last came back
    };
    CaptureStatus captureStatus;
    void beginCaptureStatus(quint32 now);
    // Frames, rate (when given), checksum drops and skipped bytes.
    QString captureCountsText(const QString &rate = QString()) const;

    // A progress window of the load's kind, empty, over range steps; shown
    // at once (showProgress) or with the next events (openProgress).
    void openProgress(const QString &text, int range);
    void showProgress(const QString &text, int range);
    // Progress of the open progress window, if there is one.
    void setProgress(int value);
};

#endif // MAINWINDOW_H
