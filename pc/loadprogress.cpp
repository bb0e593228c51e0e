// SPDX-License-Identifier: GPL-3.0-or-later
#include "loadprogress.h"

#include "captureloader.h"
#include "progresswindow.h"
#include "statusline.h"

#include <QLabel>

LoadProgress::LoadProgress(CaptureLoader *loader, ProgressWindow &progress, QLabel *status, QObject *parent)
    : QObject(parent)
    , m_loader(loader)
    , m_progress(progress)
    , m_status(status)
{
    connect(m_loader, &CaptureLoader::reading, this, [this](int permille) { this->m_progress.setValue(permille); });
    connect(m_loader, &CaptureLoader::lineCount, this, [this](int lines) { this->m_progress.setRange(lines); });
    connect(m_loader, &CaptureLoader::accepted, this,
            [this] { this->m_progress.setText(QStringLiteral("Deciding ") + m_name + QStringLiteral(" ...")); });
    connect(m_loader, &CaptureLoader::progress, this, [this](int lineIndex) {
        this->m_progress.setValue(lineIndex);
        this->m_status->setText(statusline::linesReadText(lineIndex, m_name));
    });
    connect(m_loader, &CaptureLoader::hint, this, [this](const QString &text) { this->m_status->setText(text); });
    connect(m_loader, &CaptureLoader::failed, this, [this] { this->m_progress.close(); });
    connect(m_loader, &CaptureLoader::cancelled, this, [this](int lines) {
        m_cancelled = true;
        this->m_status->setText(statusline::loadCancelledText(lines, m_name));
    });
    // Laying out the log and the history follows, in steps of 1000; the
    // lines are all in by then, nothing left to cancel.
    connect(m_loader, &CaptureLoader::finished, this, [this](int lines, const capturefile::SkippedLines &skipped) {
        this->m_progress.setCancel({});
        this->m_progress.setText(QStringLiteral("Drawing ") + m_name + QStringLiteral(" ..."));
        this->m_progress.setRange(1000);
        if (!m_cancelled)
            this->m_status->setText(statusline::linesReadText(lines, m_name) + statusline::skippedLinesText(skipped));
    });
}

void LoadProgress::begin(const QString &name)
{
    m_name = name;
    m_cancelled = false;
    m_progress.open(QStringLiteral("Reading ") + m_name + QStringLiteral(" ..."), 1000);
    m_progress.setCancel([this] { m_loader->cancel(); });
}
