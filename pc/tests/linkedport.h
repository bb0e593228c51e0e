// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A serial port that goes away and comes back under the same name, as a USB
// adapter unplugged and plugged in again: a symbolic link to a pseudo-terminal,
// pointed at a fresh one when the port comes back. The program opens the link
// by its path.

#include "ptypair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <unistd.h>

class LinkedPort
{
public:
    // nameLength: length of the link's file name, for long port names.
    explicit LinkedPort(int nameLength = 8)
        : m_path(m_dir.filePath(QString(nameLength, QLatin1Char('p'))))
    {
        comeBack();
    }

    bool isValid() const { return m_dir.isValid() && m_pty && m_pty->isValid(); }
    // The name the program opens.
    QString path() const { return m_path; }
    // The pseudo-terminal behind the link; null while the port is gone.
    PtyPair *pty() const { return m_pty.get(); }

    // Unplugged: both ends of the pseudo-terminal closed and the name gone
    // (a dangling link could meet another program's new terminal).
    void goAway()
    {
        m_pty.reset();
        QFile::remove(m_path);
    }

    // Plugged in again: a new pseudo-terminal behind the same name.
    void comeBack()
    {
        m_pty = std::make_unique<PtyPair>();
        QFile::remove(m_path);
        if (!m_pty->isValid()
            || ::symlink(QFile::encodeName(m_pty->slavePath()).constData(), QFile::encodeName(m_path).constData())
                   != 0)
            m_pty.reset();
    }

    // Whether this process holds the pseudo-terminal's slave open other than
    // through the test's own handle: the program has the port open.
    static bool processHolds(const QString &slavePath, int ownFd)
    {
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (fd.toInt() == ownFd)
                continue;
            const QString target = QFile::symLinkTarget(fds.filePath(fd));
            if (target == slavePath || target.startsWith(slavePath + QLatin1Char(' ')))
                return true;
        }
        return false;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<PtyPair> m_pty;
};
