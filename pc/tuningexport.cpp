#include "tuningexport.h"

#include "eventlist.h"
#include "moduleheader.h"
#include "reportpage.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace tuningexport {

namespace {

// palvitra-cli report's default width.
constexpr int ReportWidth = 1600;

QString writeText(const QString &name, const QByteArray &text)
{
    QSaveFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        return name + QStringLiteral(": ") + f.errorString();
    return QStringLiteral("已保存 ") + name;
}

} // namespace

QString configText(const tuning::TuneConfig &config)
{
    return tuning::moduleHeaderLines(config).join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void copyConfig(const tuning::TuneConfig &config)
{
    QApplication::clipboard()->setText(configText(config));
}

QString chooseName(QWidget *parent, const QString &title, const QString &filter, const QString &suffix,
                   const QString &proposed)
{
    QFileDialog dialog(parent, title, QString(), filter);
    if (!proposed.isEmpty()) {
        dialog.setDirectory(QFileInfo(proposed).absolutePath());
        dialog.selectFile(QFileInfo(proposed).fileName());
    }
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

QString proposedConfigName(const QString &capture)
{
    const QFileInfo file(capture);
    if (capture.isEmpty() || !file.isFile())
        return QString();
    return file.absoluteDir().filePath(file.completeBaseName() + QStringLiteral(".h"));
}

QString saveConfig(QWidget *parent, const tuning::TuneConfig &config, const QString &proposed)
{
    const QString name = chooseName(parent, QStringLiteral("保存配置"), QStringLiteral("C header (*.h)"),
                                    QStringLiteral("h"), proposed);
    return name.isEmpty() ? QString() : writeText(name, configText(config).toUtf8());
}

QString saveEvents(QWidget *parent, const tuneview::EventList &events)
{
    const QString name = chooseName(parent, QStringLiteral("保存事件"), QStringLiteral("CSV (*.csv)"),
                                    QStringLiteral("csv"));
    if (name.isEmpty())
        return QString();
    QString error;
    return events.saveCsv(name, &error) ? QStringLiteral("已保存 ") + name : name + QStringLiteral(": ") + error;
}

QString saveReport(QWidget *parent, const QString &name, const tuning::Analysis &analysis)
{
    const QString file = chooseName(parent, QStringLiteral("保存报告图"), QStringLiteral("PNG (*.png);;PDF (*.pdf)"),
                                    QStringLiteral("png"));
    if (file.isEmpty())
        return QString();
    const bool pdf = file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    QString error;
    if (!report::writeReport(name, analysis, ReportWidth, pdf ? QString() : file, pdf ? file : QString(), &error))
        return error;
    return QStringLiteral("已保存 ") + file;
}

} // namespace tuningexport
