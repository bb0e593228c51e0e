// SPDX-License-Identifier: GPL-3.0-or-later
#include "savefile.h"

#include <QFile>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace savefile {

namespace {

// The new files a signal removes; a handful of saves run at once at most.
constexpr int kPartSlots = 16;
std::atomic<const char *> g_parts[kPartSlots];

// Parts being created, not yet in a slot, and the end signal that waits
// for them: a part opened but not yet remembered would escape removeParts.
std::atomic<int> g_creating{0};
std::atomic<int> g_endSignal{0};

void endBySignal(int signal)
{
    removeParts();
    // The default action, now that nothing is left behind: the program ends
    // as the signal would have ended it, and its parent sees which.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

extern "C" void onEndSignal(int signal)
{
    // Told first, counted after: a creator that finishes in between sees the
    // signal and ends the program itself.
    g_endSignal.store(signal);
    if (g_creating.load() > 0)
        return;
    endBySignal(signal);
}

int openRetrying(const char *path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The whole of size bytes, or false with errno.
bool writeAll(int fd, const char *data, qint64 size, qint64 offset = -1)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = offset < 0 ? ::write(fd, data + done, size_t(size - done))
                                     : ::pwrite(fd, data + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

// The folder's lines after the rename: the new name survives a power cut.
void syncFolder(const QByteArray &path)
{
    const int fd = openRetrying(folderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString systemReason(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

QByteArray folderOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

bool isSharedFolder(const struct stat &st)
{
    return S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
}

namespace {

Result<QString> failAt(const QString &path, const QString &why)
{
    return Result<QString>::failure(path + QStringLiteral(": ") + why);
}

// The rule of the system's fs.protected_symlinks, kept whether or not the
// system enforces it: in /tmp and the like another user can plant a link to
// any file of ours, and a save through it would replace that file.
bool foreignLinkInSharedFolder(const QByteArray &name, const struct stat &lst, uid_t me)
{
    struct stat folder {};
    return ::stat(folderOf(name).constData(), &folder) == 0 && isSharedFolder(folder) && lst.st_uid != me
        && lst.st_uid != folder.st_uid;
}

// A regular file: taken over where the system's rules allow, and opened for
// writing, so that the save replaces this very file.
Result<QString> examineRegular(const QString &path, const QByteArray &name, const struct stat &st, uid_t me,
                               Target *target)
{
    char *real = ::realpath(name.constData(), nullptr);
    if (!real)
        return failAt(path, systemReason(errno));
    const QByteArray file(real);
    std::free(real);
    // The system's fs.protected_regular: in a shared folder a file of
    // another user's (not the folder's owner) is not taken over, by root
    // neither, whose save would hand that user the new content.
    struct stat folder {};
    if (::stat(folderOf(file).constData(), &folder) == 0 && isSharedFolder(folder) && st.st_uid != me
        && st.st_uid != folder.st_uid)
        return failAt(path, QStringLiteral("belongs to another user in a shared folder; it is not replaced"));
    // Opened as given, so the system follows the links by its own rules and
    // says whether the user may write the file; nothing is cut yet.
    const int fd = openRetrying(name.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failAt(path, systemReason(errno));
    struct stat opened {}, named {};
    if (::fstat(fd, &opened) != 0 || ::lstat(file.constData(), &named) != 0 || !sameFile(opened, named)
        || !S_ISREG(named.st_mode)) {
        ::close(fd);
        return failAt(path, QStringLiteral("changed while it was being opened; nothing was written"));
    }
    target->kind = Target::Regular;
    target->path = file;
    target->st = opened;
    target->fd = fd;
    return Result<QString>::success();
}

} // namespace

Result<QString> examine(const QString &path, Target *target)
{
    *target = Target();
    const QByteArray name = QFile::encodeName(path);
    const auto fail = [&path](const QString &why) { return failAt(path, why); };
    if (name.isEmpty())
        return fail(systemReason(ENOENT));
    struct stat lst {};
    if (::lstat(name.constData(), &lst) != 0) {
        if (errno != ENOENT)
            return fail(systemReason(errno));
        target->path = name;
        return Result<QString>::success();
    }
    const uid_t me = ::geteuid();
    if (S_ISLNK(lst.st_mode) && foreignLinkInSharedFolder(name, lst, me))
        return fail(QStringLiteral("is a link another user made in a shared folder; it is not followed"));
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        const int e = errno;
        if (e == ENOENT && S_ISLNK(lst.st_mode)) {
            // A dangling link would make the file wherever its maker chose.
            if (lst.st_uid != me)
                return fail(QStringLiteral("is another user's link to a missing file; it is not followed"));
            target->path = name; // the user's own: the save replaces the link
            return Result<QString>::success();
        }
        return fail(systemReason(e));
    }
    if (S_ISDIR(st.st_mode))
        return fail(QStringLiteral("is a folder"));
    if (!S_ISREG(st.st_mode)) {
        target->kind = Target::Other;
        target->path = name;
        target->st = st;
        return Result<QString>::success();
    }
    return examineRegular(path, name, st, me, target);
}

Result<QString> createPart(const QByteArray &path, QByteArray *part, int *fd)
{
    const QByteArray folder = folderOf(path);
    QByteArray base = path.mid(path.lastIndexOf('/') + 1);
    // Room for the dot, the random part and ".part" within a name's 255 bytes.
    base.truncate(200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray random = QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        *part = folder + "/." + base + '.' + random + ".part";
        *fd = openRetrying(part->constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (*fd >= 0)
            return Result<QString>::success();
        if (errno != EEXIST)
            break;
    }
    const QString reason = systemReason(errno);
    part->clear();
    return Result<QString>::failure(reason);
}

void takeOwnerAndMode(int fd, const struct stat &st)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return;
    // Owner first: a change of owner clears the set-id bits the mode then
    // gives back.
    if (now.st_uid != st.st_uid || now.st_gid != st.st_gid) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0 && now.st_gid != st.st_gid)
            (void)::fchown(fd, uid_t(-1), st.st_gid);
    }
    (void)::fchmod(fd, st.st_mode & 07777);
}

mode_t newFileMode()
{
    static const mode_t mode = [] {
        // Read, not set and put back: umask(2) would change it for every
        // thread for a moment.
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        return mode_t(0666 & ~mask);
                }
            }
        }
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

Result<QString> copyInto(int from, int to, qint64 size)
{
    const auto failed = [] { return Result<QString>::failure(systemReason(errno)); };
    if (::ftruncate(to, 0) != 0)
        return failed();
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(from, buffer.data(), size_t(qMin<qint64>(buffer.size(), size - done)), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return failed();
        }
        if (!writeAll(to, buffer.constData(), n, done))
            return failed();
        done += n;
    }
    if (::fsync(to) != 0)
        return failed();
    struct stat st {};
    if (::fstat(to, &st) != 0)
        return failed();
    if (st.st_size != size)
        return Result<QString>::failure(QStringLiteral("%1 of %2 bytes reached the disk").arg(qint64(st.st_size)).arg(size));
    return Result<QString>::success();
}

int rememberPart(const QByteArray &path)
{
    for (int i = 0; i < kPartSlots; ++i) {
        const char *none = nullptr;
        if (g_parts[i].compare_exchange_strong(none, path.constData()))
            return i;
    }
    return -1;
}

void forgetPart(int slot)
{
    if (slot >= 0 && slot < kPartSlots)
        g_parts[slot].store(nullptr);
}

void removeParts() noexcept
{
    for (std::atomic<const char *> &slot : g_parts) {
        if (const char *path = slot.exchange(nullptr))
            ::unlink(path);
    }
}

void removePartsOnSignals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
            continue;
        struct sigaction end {};
        end.sa_handler = onEndSignal;
        sigemptyset(&end.sa_mask);
        end.sa_flags = SA_RESTART;
        ::sigaction(signal, &end, nullptr);
    }
}

SaveFile::SaveFile(const QString &path) : m_path(path) {}

SaveFile::~SaveFile()
{
    discard();
    if (m_target.fd >= 0)
        ::close(m_target.fd);
}

Result<QString> SaveFile::failed(const QString &reason)
{
    // The first reason wins: a write after a failed one finds the file closed, and its "not open"
    // must not hide the real cause.
    if (m_error.isEmpty())
        m_error = m_path + QStringLiteral(": ") + reason;
    discard();
    return Result<QString>::failure(m_error);
}

Result<QString> SaveFile::failedErrno()
{
    return failed(systemReason(errno));
}

void SaveFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_part.isEmpty()) {
        ::unlink(m_part.constData());
        forgetPart(m_partSlot);
    }
    m_partSlot = -1;
    m_part.clear();
}

QString SaveFile::partPath() const
{
    return QFile::decodeName(m_part);
}

Result<QString> SaveFile::createPart()
{
    g_creating.fetch_add(1);
    const auto created = savefile::createPart(m_target.path, &m_part, &m_fd);
    if (created)
        m_partSlot = rememberPart(m_part);
    // An end signal that came while the part had no slot ends the program
    // now, the part removed with the others.
    if (g_creating.fetch_sub(1) == 1) {
        if (const int signal = g_endSignal.load())
            endBySignal(signal);
    }
    if (!created)
        return failed(created.reason());
    return Result<QString>::success();
}

Result<QString> SaveFile::open()
{
    if (m_fd >= 0 || !m_error.isEmpty())
        return failed(QStringLiteral("opened twice"));
    if (const Result<QString> r = examine(m_path, &m_target); !r) {
        m_error = r.reason();
        return r;
    }
    if (m_target.kind == Target::Other) {
        // Written in place; a FIFO's opening waits for its reader.
        m_fd = openRetrying(m_target.path.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        return m_fd < 0 ? failedErrno() : Result<QString>::success();
    }
    return createPart();
}

Result<QString> SaveFile::write(const char *data, qint64 size)
{
    if (!m_error.isEmpty() || m_fd < 0)
        return failed(QStringLiteral("not open"));
    if (!writeAll(m_fd, data, size))
        return failedErrno();
    m_written += size;
    return Result<QString>::success();
}

// The bytes on the disk, not in a cache that a full disk or a pulled stick
// may still refuse.
Result<QString> SaveFile::sync()
{
    // A device or a FIFO written in place may not sync; a file must.
    if (::fsync(m_fd) != 0 && (!m_part.isEmpty() || (errno != EINVAL && errno != ENOTSUP && errno != EROFS)))
        return failedErrno();
    return Result<QString>::success();
}

Result<QString> SaveFile::checkSize(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failedErrno();
    if (st.st_size != m_written)
        return failed(QStringLiteral("%1 of %2 bytes reached the disk").arg(qint64(st.st_size)).arg(m_written));
    return Result<QString>::success();
}

// A file of several names is written where it is, once its new content is
// whole beside it: every name then reads the new content.
Result<QString> SaveFile::copyIntoTarget()
{
    if (const Result<QString> copied = copyInto(m_fd, m_target.fd, m_written); !copied) {
        // The file is cut; what it should hold is whole in the file beside,
        // which is kept and named.
        forgetPart(m_partSlot);
        m_partSlot = -1;
        const QString kept = QFile::decodeName(m_part);
        m_part.clear();
        return failed(copied.reason() + QStringLiteral("; the whole new content is in ") + kept);
    }
    return Result<QString>::success();
}

Result<QString> SaveFile::commit()
{
    if (!m_error.isEmpty() || m_fd < 0)
        return failed(QStringLiteral("not open"));
    if (m_target.kind == Target::Other) {
        if (const Result<QString> r = sync(); !r)
            return r;
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            return failedErrno();
        return Result<QString>::success();
    }
    if (m_target.kind == Target::Regular && m_target.st.st_nlink > 1) {
        if (Result<QString> r = sync(); !r)
            return r;
        if (Result<QString> r = checkSize(m_fd); !r)
            return r;
        if (Result<QString> r = copyIntoTarget(); !r)
            return r;
        discard();
        return Result<QString>::success();
    }
    if (m_target.kind == Target::Regular) {
        takeOwnerAndMode(m_fd, m_target.st);
    } else {
        (void)::fchmod(m_fd, newFileMode());
    }
    if (Result<QString> r = sync(); !r)
        return r;
    if (Result<QString> r = checkSize(m_fd); !r)
        return r;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return failedErrno();
    if (m_target.kind == Target::Regular) {
        // The name must still be the file looked at: another file put there
        // meanwhile is not replaced unseen.
        struct stat now {};
        if (::lstat(m_target.path.constData(), &now) != 0 || !sameFile(now, m_target.st))
            return failed(QStringLiteral("was replaced by another file during the save; it is left as it is"));
    }
    if (std::rename(m_part.constData(), m_target.path.constData()) != 0)
        return failedErrno();
    forgetPart(m_partSlot);
    m_partSlot = -1;
    m_part.clear();
    syncFolder(m_target.path);
    return Result<QString>::success();
}

// Each step runs only if the one before it succeeded, and r carries the failure back. Empty bytes
// still give an empty file, since open has created it.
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
