// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A disk that a test fills to the last byte: a small tmpfs mounted on a
// temporary folder of its own. Where nothing can be mounted (not root, no
// mount rights) the folder is an ordinary one and fill() injects the failure
// instead, with a file-size limit of this process (and the programs it
// starts): every write past the limit fails with EFBIG as a full disk fails
// with ENOSPC.
//
//     FullDisk disk;
//     write(disk.path("old.txt"), ...);   // the earlier file
//     QVERIFY(disk.fill());
//     ... the save fails, old.txt is as it was ...
//     disk.unfill();

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>

#include <sys/mount.h>
#include <sys/resource.h>

class FullDisk
{
public:
    // size as mount takes it: "64k", "1m".
    explicit FullDisk(const char *size = "64k")
    {
        m_mounted = m_dir.isValid()
            && ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                       (QByteArray("size=") + size).constData()) == 0;
    }
    ~FullDisk()
    {
        unfill();
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    // Whether this is a real full filesystem rather than an injected failure.
    bool mounted() const { return m_mounted; }
    QString path(const QString &name = QString()) const { return name.isEmpty() ? m_dir.path() : m_dir.filePath(name); }
    // The system's words for the failure a full write gets.
    QString reason() const { return QString::fromLocal8Bit(std::strerror(m_mounted ? ENOSPC : EFBIG)); }

    // Takes every byte left; false when that did not work.
    bool fill()
    {
        if (!m_mounted) {
            std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &m_limit);
            const rlimit none {0, m_limit.rlim_max};
            return m_filled = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
        }
        QFile filler(path(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(512, 'f');
        while (filler.write(block) == block.size()) {
        }
        // The last bytes a block leaves.
        while (filler.write("f", 1) == 1) {
        }
        return m_filled = true;
    }

    void unfill()
    {
        if (!m_filled)
            return;
        m_filled = false;
        if (m_mounted)
            QFile::remove(path(QStringLiteral("filler")));
        else
            ::setrlimit(RLIMIT_FSIZE, &m_limit);
    }

    // The names in the folder but the filler: what a failed save left.
    QStringList names() const
    {
        QStringList out = QDir(path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        out.removeAll(QStringLiteral("filler"));
        return out;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    bool m_filled = false;
    rlimit m_limit {};
};
