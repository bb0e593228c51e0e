// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturewriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// The writer syncs a regular file to the disk at most this often.
constexpr int kSyncMs = 1000;
// More than this waiting for the writer and the reader waits too: a disk
// slower than the port must not turn into unbounded memory.
constexpr size_t kMaxQueuedBytes = 16u << 20;

} // namespace

Result<QString> CaptureWriter::open(const QString &path)
{
    if (path == QLatin1String("-")) {
        m_fd = STDOUT_FILENO;
        m_name = QStringLiteral("standard output");
    } else {
        m_name = path;
        savefile::Target target;
        if (const auto looked = savefile::examine(path, &target); !looked)
            return looked;
        const Result<QString> opened =
            target.kind == savefile::Target::Regular ? openOverEarlier(target) : openNew(target);
        if (!opened) {
            if (target.fd >= 0)
                ::close(target.fd);
            return opened;
        }
    }
    struct stat st {};
    m_regular = ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
    m_thread = std::thread([this] { run(); });
    return Result<QString>::success();
}

// A new name, a device or a FIFO, or the user's own link to a missing file,
// which makes the file where it points as a shell's ">" would.
Result<QString> CaptureWriter::openNew(const savefile::Target &target)
{
    struct stat link {};
    const bool ownLink = ::lstat(target.path.constData(), &link) == 0 && S_ISLNK(link.st_mode);
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC
        | (target.kind == savefile::Target::Missing ? O_CREAT | (ownLink ? 0 : O_EXCL) : 0);
    do
        m_fd = ::open(target.path.constData(), flags, 0666);
    while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        return Result<QString>::failure(m_name + QStringLiteral(": ") + savefile::systemReason(errno));
    return Result<QString>::success();
}

// The earlier file moves aside under a second name, a hard link made only
// where that name is free, and a new file private to the user until it has
// the earlier file's mode and owner takes the name before the first frame.
Result<QString> CaptureWriter::openOverEarlier(const savefile::Target &target)
{
    const QByteArray &file = target.path;
    for (int n = 1; n < 100 && m_backup.isEmpty(); ++n) {
        const QByteArray name = n == 1 ? file + '~' : file + ".~" + QByteArray::number(n) + '~';
        if (::link(file.constData(), name.constData()) == 0)
            m_backup = name;
        else if (errno != EEXIST)
            break;
    }
    if (m_backup.isEmpty()) {
        // No hard links here (a FAT stick): written beside, renamed at the end.
        ::close(target.fd);
        m_save.reset(new savefile::SaveFile(m_name));
        if (const auto opened = m_save->open(); !opened)
            return opened;
        m_fd = m_save->handle();
        return Result<QString>::success();
    }
    QByteArray part;
    const Result<QString> created = savefile::createPart(file, &part, &m_fd);
    QString reason = created.reason();
    if (created) {
        savefile::takeOwnerAndMode(m_fd, target.st);
        if (std::rename(part.constData(), file.constData()) != 0) {
            reason = savefile::systemReason(errno);
            ::unlink(part.constData());
            ::close(m_fd);
            m_fd = -1;
        }
    }
    if (m_fd < 0) {
        ::unlink(m_backup.constData());
        m_backup.clear();
        return Result<QString>::failure(m_name + QStringLiteral(": ") + reason);
    }
    m_earlier = target;
    m_path = file;
    return Result<QString>::success();
}

void CaptureWriter::push(QByteArray &bytes, qint64 lines)
{
    if (bytes.isEmpty())
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    // The limit is tested before this piece is added, so the queue can exceed it by one piece. An
    // error also ends the wait, because the pieces are then dropped anyway.
    m_room.wait(lock, [this] { return m_queued < kMaxQueuedBytes || m_error != 0; });
    m_queued += size_t(bytes.size());
    m_queue.push_back(Piece{std::move(bytes), lines});
    bytes = QByteArray();
    m_work.notify_one();
}

void CaptureWriter::finish()
{
    // Makes a second call harmless, such as the destructor's after an explicit finish(), and
    // covers an open() that failed before the thread started.
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
        m_work.notify_one();
    }
    m_thread.join();
    closeFile();
}

void CaptureWriter::closeFile()
{
    if (m_save) {
        // The sync is done: the commit checks the size and renames, or a
        // failed capture's file beside is dropped and the earlier one stays.
        if (m_error == 0) {
            if (const auto committed = m_save->commit(); !committed)
                m_endFailure = committed.reason();
        }
        m_keptEarlier = m_error != 0 || !m_endFailure.isEmpty();
        if (m_keptEarlier)
            m_linesKept = 0;
        m_save.reset();
        m_fd = -1;
        return;
    }
    if (m_fd <= STDOUT_FILENO)
        return;
    struct stat st {};
    if (m_error == 0 && m_regular && (::fstat(m_fd, &st) != 0 || st.st_size != m_offset))
        m_endFailure = m_name + QStringLiteral(": %1 of %2 bytes reached the disk").arg(qint64(st.st_size)).arg(m_offset);
    if (!m_backup.isEmpty())
        endOverEarlier(m_error == 0 && m_endFailure.isEmpty());
    if (::close(m_fd) != 0 && m_error == 0)
        m_error = errno;
    m_fd = -1;
}

// A capture that ended well replaces the earlier file; a failed one gives
// the name back to it.
void CaptureWriter::endOverEarlier(bool good)
{
    const QByteArray backup = m_backup;
    m_backup.clear();
    if (good && m_earlier.st.st_nlink > 1) {
        // Every other name of the earlier file gets the capture too.
        if (const auto copied = savefile::copyInto(m_fd, m_earlier.fd, m_offset); !copied) {
            m_endFailure = m_name + QStringLiteral(": ") + copied.reason()
                + QStringLiteral(" while giving the capture to the file's other names; the capture is whole under ")
                + m_name;
        } else if (std::rename(backup.constData(), m_path.constData()) != 0) {
            m_endFailure = m_name + QStringLiteral(": ") + savefile::systemReason(errno);
        }
    } else if (good) {
        ::unlink(backup.constData());
    } else if (std::rename(backup.constData(), m_path.constData()) == 0) {
        m_keptEarlier = true;
        m_linesKept = 0;
    } else {
        m_endFailure = m_name + QStringLiteral(": ") + savefile::systemReason(errno)
            + QStringLiteral("; the earlier file is kept as ") + QFile::decodeName(backup);
    }
    ::close(m_earlier.fd);
    m_earlier.fd = -1;
}

bool CaptureWriter::isFullDisk(int error)
{
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

void CaptureWriter::run()
{
    QElapsedTimer sinceSync;
    sinceSync.start();
    bool unsynced = false;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The timeout lets lines already written be synced even when no new ones arrive.
        m_work.wait_for(lock, std::chrono::milliseconds(kSyncMs), [this] { return !m_queue.empty() || m_closing; });
        std::deque<Piece> pieces;
        pieces.swap(m_queue);
        // Copied under the same lock as the swap, so a pass that sees closing also holds the last
        // pieces and syncs them before the thread ends.
        const bool closing = m_closing;
        lock.unlock();
        for (const Piece &p : pieces) {
            if (m_error == 0 && writePiece(p))
                unsynced = true;
        }
        if (m_regular && unsynced && m_error == 0 && (closing || sinceSync.elapsed() >= kSyncMs)) {
            if (::fdatasync(m_fd) != 0 && errno != EINVAL)
                m_error = errno;
            unsynced = false;
            sinceSync.restart();
        }
        lock.lock();
        // Subtracted only after the write, so pieces being written still count towards the limit
        // in push().
        for (const Piece &p : pieces)
            m_queued -= size_t(p.bytes.size());
        m_room.notify_all();
        if (closing && m_queue.empty())
            return;
    }
}

bool CaptureWriter::writePiece(const Piece &p)
{
    const char *data = p.bytes.constData();
    const qint64 size = p.bytes.size();
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // errno is saved first because the truncation in keepWholeLines() may change it; a
            // write that returns 0 sets none and is recorded as EIO.
            const int e = n < 0 ? errno : EIO;
            keepWholeLines(data, done);
            m_error = e;
            return false;
        }
    }
    m_offset += size;
    m_linesKept += p.lines;
    if (m_save)
        m_save->wrote(size);
    return true;
}

// A write fell short after done bytes of data: the file keeps the whole
// lines among them.
void CaptureWriter::keepWholeLines(const char *data, qint64 done)
{
    // Steps back to just after the last line end: for "AB\nCD" with done 5, whole becomes 3 and
    // one line is counted. Without a line end it reaches 0.
    qint64 whole = done;
    while (whole > 0 && data[whole - 1] != '\n')
        --whole;
    qint64 lines = 0;
    for (qint64 i = 0; i < whole; ++i)
        lines += data[i] == '\n';
    if (m_regular && whole < done && ::ftruncate(m_fd, m_offset + whole) != 0)
        whole = done; // the half line stays; nothing better is possible
    m_offset += whole;
    m_linesKept += lines;
}

} // namespace cli
