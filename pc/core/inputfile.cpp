// SPDX-License-Identifier: GPL-3.0-or-later
#include "inputfile.h"

#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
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
    // A stat that fails for any reason, not only for a missing file, counts as success here and
    // leaves the error to the opening.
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
    // A path that does not exist has an empty canonical form, so without the first test two
    // missing files would pass for the same one.
    return !ca.isEmpty() && ca.compare(QFileInfo(b).canonicalFilePath(), Qt::CaseInsensitive) == 0;
#else
    struct stat sa {}, sb {};
    // Inode numbers are unique only within one file system, so the device has to match too. Both
    // paths must exist; stat follows links, and hard links share the inode.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
}

namespace {

// Whether path is the file open as standard input.
bool isStandardInput(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return false;
#else
    struct stat in {}, st {};
    // Descriptor 0 is compared by device and inode, as its path is not known. A pipe or a terminal
    // is no regular file and never matches.
    return ::fstat(STDIN_FILENO, &in) == 0 && S_ISREG(in.st_mode)
        && ::stat(QFile::encodeName(path).constData(), &st) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino;
#endif
}

// Where a path that may not exist yet would be: its folder as the system
// resolves it, and its own name.
QString whereItGoes(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // With /a a link to /b, both /a/x.txt and /b/x.txt give /b/x.txt although x.txt is not there
    // yet. A folder that does not exist either keeps its absolute path as spelt.
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

} // namespace

Result<QString> checkNotInput(const QString &output, const QStringList &inputs)
{
    if (isStream(output))
        return Result<QString>::success();
    for (const QString &input : inputs) {
        // An input read from standard input has no name to compare, so the output is held against
        // the open descriptor instead.
        if (isStream(input) && isStandardInput(output))
            return Result<QString>::failure(output
                                            + QStringLiteral(": would overwrite the input (standard input is that file)"));
        if (!isStream(input) && sameFile(output, input))
            return Result<QString>::failure(output + QStringLiteral(": would overwrite the input ") + input);
    }
    return Result<QString>::success();
}

Result<QString> checkApart(const QStringList &outputs)
{
    for (int i = 0; i < outputs.size(); ++i) {
        // Each pair is looked at once, with b the later of the two, so the message names the later
        // output as the repeat of the earlier one.
        for (int j = 0; j < i; ++j) {
            const QString &a = outputs[j], &b = outputs[i];
            // An empty entry takes no part, although isStream counts it as a stream; otherwise two
            // empty ones would be reported as standard output given twice.
            if (a.isEmpty() || b.isEmpty())
                continue;
            if (isStream(a) && isStream(b))
                return Result<QString>::failure(QStringLiteral("standard output: is given twice"));
            // sameFile finds links between files that exist, whereItGoes finds two spellings of a
            // file still to be made. A stream next to a named file is no clash.
            if (!isStream(a) && !isStream(b) && (sameFile(a, b) || whereItGoes(a) == whereItGoes(b)))
                return Result<QString>::failure(b + QStringLiteral(": is also ") + a
                                                + QStringLiteral(", which the command writes"));
        }
    }
    return Result<QString>::success();
}

} // namespace inputfile
