// SPDX-License-Identifier: GPL-3.0-or-later
#include "output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace touchsim {

namespace {

std::string errnoText(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

void sleepMs(int ms)
{
    timespec ts {ms / 1000, long(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

// Writes all n bytes to fd, waiting up to 100 ms at a time for room while
// it is full; a stop request ends it as if done. With readerCanLeave (the
// master of a pseudo-terminal), a hang-up or EIO/EPIPE means the reader went
// away, and a write that takes nothing counts as full.
Output::Write writeAll(int fd, const std::string &path, bool readerCanLeave, const uint8_t *bytes, size_t n,
                       const std::atomic<bool> &stop, std::string *error)
{
    size_t done = 0;
    while (done < n) {
        if (stop.load())
            return Output::Write::Done;
        const ssize_t w = ::write(fd, bytes + done, n - done);
        if (w > 0) {
            done += size_t(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        const bool full = w < 0 ? (errno == EAGAIN || errno == EWOULDBLOCK) : readerCanLeave;
        if (!full) {
            if (readerCanLeave && (errno == EIO || errno == EPIPE))
                return Output::Write::NoReader;
            *error = errnoText("write to " + path);
            return Output::Write::Failed;
        }
        // The reader is behind: wait for room, but notice it leaving.
        pollfd p {fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, 100);
        if (readerCanLeave && r > 0 && (p.revents & (POLLHUP | POLLERR)))
            return Output::Write::NoReader;
    }
    return Output::Write::Done;
}

// The master of a pseudo-terminal. The simulator keeps no handle on the
// slave, so the master reports a hang-up exactly while no reader has the
// slave open.
class PtyOutput : public Output
{
public:
    static constexpr int kSettledMs = 300;

    PtyOutput(int master, std::string path) : m_master(master), m_path(std::move(path)) {}
    ~PtyOutput() override { ::close(m_master); }

    std::string path() const override { return m_path; }

    bool readerPresent() override
    {
        pollfd p {m_master, POLLOUT, 0};
        if (::poll(&p, 1, 0) < 0)
            return true;
        return !(p.revents & (POLLHUP | POLLERR));
    }

    Write write(const uint8_t *bytes, size_t n, const std::atomic<bool> &stop) override
    {
        return writeAll(m_master, m_path, true, bytes, n, stop, &m_error);
    }

    // What the reader has not read yet waits in the slave's input queue,
    // which only a handle on the slave can count. A reader that holds the
    // port exclusively keeps others out; then the grace time has to do.
    bool waitDrained(const std::atomic<bool> &stop, int timeoutMs, int graceMs) override
    {
        const int slave = ::open(m_path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave < 0)
            return Output::waitDrained(stop, timeoutMs, graceMs);
        // The last bytes reach the slave's queue a moment after they were
        // written, so the queue must stay empty a while; a reader that
        // leaves with bytes unread leaves them queued, and the time-out
        // ends the wait then.
        bool drained = false;
        int emptyFor = 0;
        for (int waited = 0; !stop.load() && waited < timeoutMs; waited += 10) {
            int pending = 0;
            if (::ioctl(slave, FIONREAD, &pending) != 0)
                break;
            emptyFor = pending == 0 ? emptyFor + 10 : 0;
            if (emptyFor >= kSettledMs) {
                drained = true;
                break;
            }
            sleepMs(10);
        }
        ::close(slave);
        return drained;
    }

private:
    int m_master;
    std::string m_path;
};

class DeviceOutput : public Output
{
public:
    DeviceOutput(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    ~DeviceOutput() override { ::close(m_fd); }

    std::string path() const override { return m_path; }
    bool readerPresent() override { return true; }

    Write write(const uint8_t *bytes, size_t n, const std::atomic<bool> &stop) override
    {
        return writeAll(m_fd, m_path, false, bytes, n, stop, &m_error);
    }

private:
    int m_fd;
    std::string m_path;
};

speed_t speedOf(uint32_t baud, bool *known)
{
    static const struct { uint32_t baud; speed_t speed; } table[] = {
        {300, B300}, {600, B600}, {1200, B1200}, {2400, B2400}, {4800, B4800},
        {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000},
        {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto &e : table)
        if (e.baud == baud) {
            *known = true;
            return e.speed;
        }
    *known = false;
    return B115200;
}

} // namespace

bool Output::waitReader(bool present, const std::atomic<bool> &stop, int timeoutMs)
{
    int waited = 0;
    while (!stop.load()) {
        if (readerPresent() == present)
            return true;
        if (timeoutMs >= 0 && waited >= timeoutMs)
            return false;
        sleepMs(10);
        waited += 10;
    }
    return false;
}

bool Output::waitDrained(const std::atomic<bool> &stop, int, int graceMs)
{
    for (int waited = 0; !stop.load() && waited < graceMs; waited += 10)
        sleepMs(10);
    return !stop.load();
}

Result<std::string> Output::openPty(std::unique_ptr<Output> *out)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        return Result<std::string>::failure(errnoText("cannot create a pseudo-terminal"));
    }
    // Raw bytes: a 0x0D or 0x11 in a frame must reach the reader unchanged,
    // also before the reader sets up the port itself. The setting stays with
    // the terminal when the slave is closed.
    termios tio {};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    out->reset(new PtyOutput(master, name));
    return Result<std::string>::success();
}

Result<std::string> Output::openDevice(const std::string &path, uint32_t baud, std::unique_ptr<Output> *out)
{
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    if (!exists || S_ISREG(st.st_mode))
        flags |= O_CREAT | O_TRUNC;
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0)
        return Result<std::string>::failure(errnoText("cannot open " + path));
    if (::isatty(fd)) {
        termios tio {};
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            tio.c_cflag &= ~tcflag_t(CSTOPB | PARENB | CRTSCTS);
            tio.c_cflag |= CLOCAL | CS8;
            bool known = false;
            const speed_t speed = speedOf(baud, &known);
            if (known) {
                ::cfsetispeed(&tio, speed);
                ::cfsetospeed(&tio, speed);
            }
            ::tcsetattr(fd, TCSANOW, &tio);
        }
    }
    out->reset(new DeviceOutput(fd, path));
    return Result<std::string>::success();
}

} // namespace touchsim
