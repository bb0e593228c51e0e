/*
 * These helpers handle whole messages and whole byte arrays: input is read to its end before the
 * caller gets it, and a failed read or write comes back as false for the caller to report.
 */
#include "common.h"

#include <QFile>

#include <cstdio>

namespace cli {

void printError(const QString &message)
{
    const QByteArray line = "palvitra-cli: " + message.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

int fail(const QString &message, int code)
{
    printError(message);
    return code;
}

bool readInput(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file;
    const bool stdinput = path == QLatin1String("-");
    const bool opened = stdinput ? file.open(stdin, QIODevice::ReadOnly)
                                 : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    const QString name = stdinput ? QStringLiteral("standard input") : path;
    if (!opened) {
        *error = name + ": " + file.errorString();
        return false;
    }
    *bytes = file.readAll();
    // readAll() returns what it got even when reading breaks off midway, so a failure shows only
    // here.
    if (file.error() != QFileDevice::NoError) {
        *error = name + ": " + file.errorString();
        return false;
    }
    return true;
}

bool writeOutput(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return true;
    const size_t n = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // fwrite may merely fill stdio's buffer; a full disk can first show at the flush.
    return n == size_t(bytes.size()) && std::fflush(stdout) == 0;
}

} // namespace cli
