// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A pseudo-terminal pair for tests that need a real serial port: the program
// under test opens the slave by its path (QSerialPort accepts it like any
// tty), the test writes and reads the other end through the master.
//
// Header-only; POSIX. Link with libutil for openpty.

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

class PtyPair
{
public:
    PtyPair()
    {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
            m_master = m_slave = -1;
            return;
        }
        m_slavePath = QString::fromLocal8Bit(name);
        // Raw bytes both ways: no echo, no line editing, no CR/LF mapping.
        termios tio {};
        if (::tcgetattr(m_slave, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_slave, TCSANOW, &tio);
        }
        // The master is non-blocking so a stalled reader cannot hang a test.
        const int flags = ::fcntl(m_master, F_GETFL);
        ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
    }

    ~PtyPair() { close(); }

    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return m_master >= 0; }
    // The path to open the port by, e.g. /dev/pts/5.
    QString slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }
    // The test's own handle on the slave; kept open so the tty survives the
    // program under test closing and reopening it.
    int slaveFd() const { return m_slave; }

    // Writes all of bytes to the master. False when the other side does not
    // take them within timeoutMs of no progress, or on an error.
    bool write(const QByteArray &bytes, int timeoutMs = 5000)
    {
        int done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += int(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            if (!waitFor(POLLOUT, timeoutMs))
                return false;
        }
        return true;
    }

    // Reads what the slave side has written, waiting up to timeoutMs for the
    // first byte; empty when nothing came.
    QByteArray read(int timeoutMs = 0)
    {
        QByteArray out;
        if (!waitFor(POLLIN, timeoutMs))
            return out;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, chunk, sizeof chunk);
            if (n > 0)
                out.append(chunk, int(n));
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        return out;
    }

    void close()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
        m_master = m_slave = -1;
    }

private:
    bool waitFor(short events, int timeoutMs)
    {
        pollfd p {m_master, events, 0};
        for (;;) {
            const int r = ::poll(&p, 1, timeoutMs);
            if (r < 0 && errno == EINTR)
                continue;
            return r > 0 && (p.revents & events);
        }
    }

    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};
