// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A capture of the simulated board for a benchmark: its debug link written
// to a file (--fast --device), cut into frames and saved as the window saves
// them, with the frames count checked.

#include "childrun.h"
#include "core/framecutter.h"
#include "core/hextext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace simcapture {

// palvitra-cli and touchboard-sim beside the benchmark in the build tree;
// false after a line on standard error when either is not built.
inline bool findPrograms(QString *cli, QString *sim)
{
    const QDir bin(QCoreApplication::applicationDirPath());
    *cli = bin.filePath(QStringLiteral("../cli/palvitra-cli"));
    *sim = bin.filePath(QStringLiteral("../sim/touchboard-sim"));
    if (QFile::exists(*cli) && QFile::exists(*sim))
        return true;
    std::fprintf(stderr, "palvitra-cli or touchboard-sim not built\n");
    return false;
}

inline bool record(childrun::Launcher *launch, const QString &sim, const QString &dir, const QString &capture,
                   const QStringList &options, int frames)
{
    const QString link = QDir(dir).filePath(QStringLiteral("link.bin"));
    const childrun::Run run = launch->run(QStringList{sim, QStringLiteral("--fast")} + options
                                          + QStringList{QStringLiteral("--frames"), QString::number(frames),
                                                        QStringLiteral("--device"), link});
    QFile in(link);
    if (!run.ok || !in.open(QIODevice::ReadOnly))
        return false;
    QByteArray buffer;
    int noFrame = 0;
    const framecutter::Result cut = framecutter::cut(buffer, in.readAll(), true, noFrame);
    QFile out(capture);
    if (cut.frames.size() != frames || !out.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray &f : cut.frames)
        out.write(toHexText(f).toLatin1() + "\r\n");
    return true;
}

} // namespace simcapture
