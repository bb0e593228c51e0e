// SPDX-License-Identifier: GPL-3.0-or-later
#include "loadprogress.h"

#include "captureloader.h"
#include "progresswindow.h"
#include "statusline.h"

#include <QLabel>

LoadProgress::LoadProgress(CaptureLoader *loader, ProgressWindow &progress, QLabel *status, QObject *parent)
    : QObject(parent)
    , loader(loader)
    , progress(progress)
    , status(status)
{
    connect(loader, &CaptureLoader::reading, this, [this](int permille) { this->progress.setValue(permille); });
    connect(loader, &CaptureLoader::lineCount, this, [this](int lines) { this->progress.setRange(lines); });
    connect(loader, &CaptureLoader::accepted, this,
            [this] { this->progress.setText(QStringLiteral("Deciding ") + name + QStringLiteral(" ...")); });
    connect(loader, &CaptureLoader::progress, this, [this](int lineIndex) {
        this->progress.setValue(lineIndex);
        this->status->setText(statusline::linesReadText(lineIndex, name));
    });
    connect(loader, &CaptureLoader::hint, this, [this](const QString &text) { this->status->setText(text); });
    connect(loader, &CaptureLoader::failed, this, [this] { this->progress.close(); });
    connect(loader, &CaptureLoader::cancelled, this, [this](int lines) {
        cancelled = true;
        this->status->setText(statusline::loadCancelledText(lines, name));
    });
    // Laying out the log and the history follows, in steps of 1000; the
    // lines are all in by then, nothing left to cancel.
    connect(loader, &CaptureLoader::finished, this, [this](int lines, const capturefile::SkippedLines &skipped) {
        this->progress.setCancel({});
        this->progress.setText(QStringLiteral("Drawing ") + name + QStringLiteral(" ..."));
        this->progress.setRange(1000);
        if (!cancelled)
            this->status->setText(statusline::linesReadText(lines, name) + statusline::skippedLinesText(skipped));
    });
}

void LoadProgress::begin(const QString &name)
{
    this->name = name;
    cancelled = false;
    progress.open(QStringLiteral("Reading ") + name + QStringLiteral(" ..."), 1000);
    progress.setCancel([this] { loader->cancel(); });
}
