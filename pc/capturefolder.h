// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folder the load dialog opens in: the one of the last file loaded or
// saved, kept in the per-user settings as "Directory"; before there is one,
// the working directory, where the save dialog opens too.

#include <QString>

namespace capturefolder {

// Where the next load dialog opens.
QString loadFolder();

// Remembers the folder of a file just chosen for loading or saving.
void rememberFolderOf(const QString &file);

} // namespace capturefolder
