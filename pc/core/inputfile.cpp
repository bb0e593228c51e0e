// SPDX-License-Identifier: GPL-3.0-or-later
#include "inputfile.h"

#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace inputfile {

namespace {

bool isStream(const QString &path)
{
    return path.isEmpty() || path == QLatin1String("-");
}

} // namespace

Result<QString> checkRegular(const QString &path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return Result<QString>::success();
    const QString kind = info.isDir() ? QStringLiteral("a folder") : QStringLiteral("a device");
#else
    struct stat st {};
    // stat, not open: opening a FIFO waits for its writer.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return Result<QString>::success();
    const QString kind = S_ISFIFO(st.st_mode) ? QStringLiteral("a FIFO")
        : S_ISDIR(st.st_mode)                 ? QStringLiteral("a folder")
        : S_ISSOCK(st.st_mode)                ? QStringLiteral("a socket")
                                              : QStringLiteral("a device");
#endif
    return Result<QString>::failure(path + QStringLiteral(": is ") + kind + QStringLiteral(", not a regular file"));
}

bool sameFile(const QString &a, const QString &b)
{
#ifdef Q_OS_WIN
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca.compare(QFileInfo(b).canonicalFilePath(), Qt::CaseInsensitive) == 0;
#else
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
}

Result<QString> checkNotInput(const QString &output, const QStringList &inputs)
{
    if (isStream(output))
        return Result<QString>::success();
    for (const QString &input : inputs) {
        if (!isStream(input) && sameFile(output, input))
            return Result<QString>::failure(output + QStringLiteral(": would overwrite the input ") + input);
    }
    return Result<QString>::success();
}

} // namespace inputfile
