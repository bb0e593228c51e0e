#include "loadprogress.h"

#include "captureloader.h"
#include "progresswindow.h"
#include "statusline.h"

#include <QLabel>

LoadProgress::LoadProgress(CaptureLoader *loader, ProgressWindow &progress, QLabel *status, QObject *parent)
    : QObject(parent)
    , progress(progress)
    , status(status)
{
    connect(loader, &CaptureLoader::lineCount, this, [this](int lines) { this->progress.setRange(lines); });
    connect(loader, &CaptureLoader::progress, this, [this](int lineIndex) {
        this->progress.setValue(lineIndex);
        this->status->setText(statusline::linesReadText(lineIndex, name));
    });
    connect(loader, &CaptureLoader::failed, this, [this] { this->progress.close(); });
    // Laying out the log and the history follows, in steps of 1000.
    connect(loader, &CaptureLoader::finished, this, [this](int lines, const capturefile::SkippedLines &skipped) {
        this->progress.setRange(1000);
        this->status->setText(statusline::linesReadText(lines, name) + statusline::skippedLinesText(skipped));
    });
}

void LoadProgress::begin(const QString &name)
{
    this->name = name;
    progress.open(QStringLiteral("Reading ") + name + QStringLiteral(" ..."), 100);
}
