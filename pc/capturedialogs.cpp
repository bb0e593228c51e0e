// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturedialogs.h"

#include "core/capturefile.h"
#include "capturefolder.h"

#include <QDateTime>
#include <QFileDialog>
#include <QMessageBox>

namespace capturedialogs {

namespace {

// Message box text: one paragraph with room between its lines.
QString boxParagraph(const QString &text)
{
    return QStringLiteral("<p style='line-height:30px'>") + text + QStringLiteral("</p>");
}

} // namespace

std::optional<QString> chooseLoadFile(QWidget *parent)
{
    QFileDialog dialog(parent, Qt::Dialog);
    dialog.setModal(true);
    dialog.setDirectory(capturefolder::loadFolder());
    dialog.setNameFilters(QStringList{QStringLiteral("Txt files(*.txt)")});
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QString name = dialog.selectedFiles().value(0);
    capturefolder::rememberFolderOf(name);
    return name;
}

std::optional<QString> chooseSaveFile(QWidget *parent)
{
    const QString defaultName = capturefile::defaultSaveName(QDateTime::currentDateTime());
    QFileDialog dialog(parent, QStringLiteral("Save Data..."), defaultName, QStringLiteral("Binary Files (*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name without a suffix gets ".txt", so that Load lists the file on
    // every platform; a suffix of the operator's own is kept as typed.
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QString name = dialog.selectedFiles().value(0);
    if (name.isEmpty())
        return std::nullopt;
    // The next load opens where the capture went.
    capturefolder::rememberFolderOf(name);
    return name;
}

void warn(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QStringLiteral("warning"), boxParagraph(text), QMessageBox::Ok);
}

void inform(QWidget *parent, const QString &text)
{
    QMessageBox::information(parent, QStringLiteral("warning"), boxParagraph(text), QMessageBox::Ok);
}

} // namespace capturedialogs
