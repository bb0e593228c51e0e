// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturefolder.h"

#include "core/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace capturefolder {

namespace {
const QString kKey = QStringLiteral("Directory");
} // namespace

QString loadFolder()
{
    const QString remembered = platform::userSettings()->value(kKey).toString();
    // An empty folder would open the dialog at the list of drives.
    if (remembered.isEmpty())
        return QDir::currentPath();
    return remembered;
}

void rememberFolderOf(const QString &file)
{
    platform::userSettings()->setValue(kKey, QFileInfo(file).absolutePath());
}

} // namespace capturefolder
