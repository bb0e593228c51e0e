#pragma once
// What the operator sees of a load while it runs, following a CaptureLoader:
// the progress window over the file's lines and the count of lines read on
// the status line; at the end the count with what was left out, and on a
// failure the progress window closed before the window warns.

#include <QObject>
#include <QString>

class CaptureLoader;
class ProgressWindow;
class QLabel;

class LoadProgress : public QObject
{
public:
    // Connects to loader's signals first, so the window's own handlers of
    // them find the progress window and the status line up to date.
    LoadProgress(CaptureLoader *loader, ProgressWindow &progress, QLabel *status, QObject *parent);

    // A load of the file called name begins: its progress window opens.
    void begin(const QString &name);

private:
    ProgressWindow &progress;
    QLabel *status;
    QString name;
};
