// SPDX-License-Identifier: GPL-3.0-or-later
#include "tuningexport.h"

#include "tuneview/eventlist.h"
#include "tuning/moduleheader.h"
#include "report/reportpage.h"
#include "core/savefile.h"

#include <QCoreApplication>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace tuningexport {

namespace {

// palvitra-cli report's default width.
constexpr int kReportWidth = 1600;

} // namespace

QString configText(const tuning::TuneConfig &config)
{
    // join() puts a newline only between lines, so the last one gets its own: lines A and B become
    // "A\nB\n".
    return tuning::moduleHeaderLines(config).join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void copyConfig(const tuning::TuneConfig &config)
{
    QApplication::clipboard()->setText(configText(config));
}

std::optional<QString> chooseName(QWidget *parent, const QString &title, const QString &filter,
                                  const QString &suffix, const QString &proposed)
{
    QFileDialog dialog(parent, title, QString(), filter);
    if (!proposed.isEmpty()) {
        // The dialog is moved to the proposed file's folder before the bare file name is selected
        // there.
        dialog.setDirectory(QFileInfo(proposed).absolutePath());
        dialog.selectFile(QFileInfo(proposed).fileName());
    }
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Completes a name typed without an ending: with suffix "h", "board" becomes "board.h".
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // value(0) gives an empty string for an empty list, where indexing would be out of range; the
    // check below turns that into a cancel.
    const QString name = dialog.selectedFiles().value(0);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

QString proposedConfigName(const QString &capture)
{
    const QFileInfo file(capture);
    // A live capture is named "live capture" plus its start time, which is no file on disk, so
    // nothing is proposed for it.
    if (capture.isEmpty() || !file.isFile())
        return QString();
    // completeBaseName() drops just the last ending: "run.1.txt" proposes "run.1.h".
    return file.absoluteDir().filePath(file.completeBaseName() + QStringLiteral(".h"));
}

Result<QString> writeConfig(const QString &file, const tuning::TuneConfig &config)
{
    return savefile::save(file, configText(config).toUtf8());
}

Result<QString> writeReport(const QString &file, const QString &name, const tuning::Analysis &analysis,
                            const QStringList &more)
{
    // Matched in any letter case, so "A.PDF" is a PDF too. Exactly one of the two paths below is
    // filled and the other left empty, which picks the format.
    const bool pdf = file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    return report::writeReport(name, analysis, kReportWidth, pdf ? QString() : file, pdf ? file : QString(), more);
}

QString SaveOutcome::note() const
{
    // Must come before the result is looked at: result starts as success, so a cancelled save
    // would otherwise be noted as saved, and *file would be read while empty.
    if (!file)
        return QString();
    return result ? QCoreApplication::translate("tuningexport", "已保存 ") + *file : result.reason();
}

SaveOutcome saveConfig(QWidget *parent, const tuning::TuneConfig &config, const QString &proposed)
{
    SaveOutcome out;
    out.file = chooseName(parent, QCoreApplication::translate("tuningexport", "保存配置"), QStringLiteral("C header (*.h)"), QStringLiteral("h"),
                          proposed);
    // After a cancel nothing is written, and the empty file tells note() to stay silent.
    if (out.file)
        out.result = writeConfig(*out.file, config);
    return out;
}

SaveOutcome saveEvents(QWidget *parent, const tuneview::EventList &events)
{
    SaveOutcome out;
    out.file = chooseName(parent, QCoreApplication::translate("tuningexport", "保存事件"), QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"));
    if (out.file)
        out.result = events.saveCsv(*out.file);
    return out;
}

// Does not check that analysis covers the whole capture; TuningWiring::saveReport refuses
// beforehand while capturing or while figures are still being worked out.
SaveOutcome saveReport(QWidget *parent, const QString &name, const tuning::Analysis &analysis, const QStringList &more)
{
    SaveOutcome out;
    out.file = chooseName(parent, QCoreApplication::translate("tuningexport", "保存报告图"), QStringLiteral("PNG (*.png);;PDF (*.pdf)"),
                          QStringLiteral("png"));
    if (out.file)
        out.result = writeReport(*out.file, name, analysis, more);
    return out;
}

} // namespace tuningexport
