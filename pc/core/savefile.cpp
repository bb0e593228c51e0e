// SPDX-License-Identifier: GPL-3.0-or-later
#include "savefile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace savefile {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Replaces to with from in one step: the name is never without a file.
bool replaceFile(const QString &from, const QString &to, QString *reason)
{
#ifdef Q_OS_WIN
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *reason = QStringLiteral("cannot replace the file (error %1)").arg(GetLastError());
    return false;
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *reason = systemReason(errno);
    return false;
#endif
}

} // namespace

SaveFile::SaveFile(const QString &path) : m_path(path) {}

SaveFile::~SaveFile()
{
    discard();
}

Result<QString> SaveFile::failed(const QString &reason)
{
    if (m_error.isEmpty())
        m_error = m_path + QStringLiteral(": ") + reason;
    discard();
    return Result<QString>::failure(m_error);
}

void SaveFile::discard()
{
    m_file.close();
    if (!m_temp.isEmpty())
        QFile::remove(m_temp);
    m_temp.clear();
}

Result<QString> SaveFile::open()
{
    const QFileInfo info(m_path);
    // A link is followed so that the file it names is replaced, not the link.
    m_target = info.exists() ? info.canonicalFilePath() : m_path;
    if (info.exists() && !info.isFile()) {
        if (info.isDir())
            return failed(QStringLiteral("is a folder"));
        m_file.setFileName(m_target);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return failed(m_file.errorString());
        return Result<QString>::success();
    }
    const QFileInfo target(m_target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temp = target.dir().filePath(QStringLiteral(".%1.%2.part")
                                           .arg(target.fileName())
                                           .arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16,
                                                QLatin1Char('0')));
        m_file.setFileName(m_temp);
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            break;
        m_temp.clear();
        if (QFileInfo::exists(m_file.fileName()) && attempt + 1 < 100)
            continue;
        return failed(m_file.errorString());
    }
    if (target.exists())
        m_file.setPermissions(QFile::permissions(m_target));
    return Result<QString>::success();
}

Result<QString> SaveFile::write(const char *data, qint64 size)
{
    if (!m_error.isEmpty() || !m_file.isOpen())
        return failed(QStringLiteral("not open"));
    qint64 done = 0;
    while (done < size) {
        const qint64 n = m_file.write(data + done, size - done);
        if (n <= 0)
            return failed(n < 0 ? m_file.errorString() : QStringLiteral("nothing could be written"));
        done += n;
    }
    m_written += size;
    return Result<QString>::success();
}

// The bytes on the disk, not in a cache that a full disk or a pulled stick
// may still refuse.
Result<QString> SaveFile::sync()
{
    if (!m_file.flush())
        return failed(m_file.errorString());
#ifdef Q_OS_WIN
    if (_commit(m_file.handle()) != 0 && !m_temp.isEmpty())
        return failed(systemReason(errno));
#else
    // A device or a FIFO written in place may not sync; a file must.
    if (::fsync(m_file.handle()) != 0 && (!m_temp.isEmpty() || (errno != EINVAL && errno != ENOTSUP)))
        return failed(systemReason(errno));
#endif
    return Result<QString>::success();
}

Result<QString> SaveFile::checkSize()
{
    const qint64 size = QFileInfo(m_temp).size();
    if (size != m_written)
        return failed(QStringLiteral("%1 of %2 bytes reached the disk").arg(size).arg(m_written));
    return Result<QString>::success();
}

Result<QString> SaveFile::commit()
{
    if (!m_error.isEmpty() || !m_file.isOpen())
        return failed(QStringLiteral("not open"));
    if (Result<QString> r = sync(); !r)
        return r;
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        return failed(m_file.errorString());
    if (m_temp.isEmpty())
        return Result<QString>::success();
    if (Result<QString> r = checkSize(); !r)
        return r;
    QString reason;
    if (!replaceFile(m_temp, m_target, &reason))
        return failed(reason);
    m_temp.clear();
    return Result<QString>::success();
}

Result<QString> save(const QString &path, const QByteArray &bytes)
{
    SaveFile file(path);
    Result<QString> r = file.open();
    if (r)
        r = file.write(bytes);
    if (r)
        r = file.commit();
    return r;
}

} // namespace savefile
