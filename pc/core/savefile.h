// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Saving a file so that a failed save never reads as success and never costs
// the file that was there. The bytes go into a new file beside the name,
// private to the user from its creation (mode 0600, a random name, created
// only if it did not exist); every write, the sync to the disk and the close
// are checked, and the size that reached the disk is compared with the bytes
// written (on a full disk a save library has been seen to report success
// over an empty file). Only a whole file then takes the name, by a rename,
// so the name holds either the earlier file or the new one, never a part;
// it gets the earlier file's mode, owner and group where the user may set
// them. A file with more than one name (hard links) keeps them all: the new
// content, written and checked whole beside it first, is then copied into
// it. A name that exists and is not a regular file (a device, a FIFO) is
// written in place: there is nothing to keep, and a rename would replace
// the device.
//
// Before anything is written the name is opened for writing as it is, so
// the system says whether the user may write the file ("Permission
// denied"), and a link is followed only where the system itself would
// follow it safely: in a folder every user may write to and whose sticky
// bit is set (/tmp), a link made by another user than the folder's owner
// is refused, and so is any link to a missing file but the user's own.
//
//     savefile::SaveFile f(path);
//     Result<QString> r = f.open();
//     ... r = f.write(bytes) while r ...
//     if (r) r = f.commit();       // otherwise the destructor drops the new file
//
// Every failure is "NAME: reason", with the system's reason where it gave one.

#include "common/result.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace savefile {

// What an output's name names, looked at before anything is written.
struct Target {
    enum Kind {
        Missing, // nothing of that name (or a link of the user's own to nothing)
        Regular, // a regular file, links followed
        Other,   // a device, a FIFO: written in place
    };
    Kind kind = Missing;
    QByteArray path;     // the file itself, links followed (Missing: the name)
    struct stat st {};   // Regular, Other: the file's own
    int fd = -1;         // Regular, Other: the file opened for writing; the caller closes it
};

// Looks at path as an output: a folder, a link another user planted, a file
// the user may not write is refused with "NAME: reason". A regular file or a
// device is opened for writing (without truncating it, and without waiting
// on a FIFO: a FIFO is opened when written).
Result<QString> examine(const QString &path, Target *target);

class SaveFile
{
public:
    explicit SaveFile(const QString &path);
    // A save not committed is dropped; the earlier file stays as it was.
    ~SaveFile();
    SaveFile(const SaveFile &) = delete;
    SaveFile &operator=(const SaveFile &) = delete;

    Result<QString> open();
    // All of the bytes, or the reason they could not all be written.
    Result<QString> write(const char *data, qint64 size);
    Result<QString> write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // Syncs, checks the size and gives the file its name (or copies it into
    // a file of several names).
    Result<QString> commit();

    const QString &path() const { return m_path; }
    qint64 written() const { return m_written; }
    // The new file beside the name while the save is under way; empty when
    // written in place or once done.
    QString partPath() const;

    // For a writer that writes the open file's descriptor itself (palvitra-cli
    // capture, whose own thread keeps whole lines on a failed write): the
    // descriptor, and wrote() to count each write that went out whole, so
    // that commit() checks the size against it.
    int handle() const { return m_fd; }
    void wrote(qint64 bytes) { m_written += bytes; }

private:
    Result<QString> failed(const QString &reason);
    Result<QString> failedErrno();
    Result<QString> createPart();
    Result<QString> sync();
    Result<QString> checkSize(int fd);
    Result<QString> copyIntoTarget();
    void discard();

    QString m_path;       // the name the caller gave
    Target m_target;      // what it names
    QByteArray m_part;    // the new file beside it; empty when written in place
    int m_partSlot = -1;  // its place among the files a signal removes
    int m_fd = -1;        // what the bytes go to: the new file, or the device
    qint64 m_written = 0;
    QString m_error;      // the first failure; every later call repeats it
};

// One piece of memory saved whole to path.
Result<QString> save(const QString &path, const QByteArray &bytes);

// The new files of the saves under way are removed when SIGINT, SIGTERM or
// SIGHUP ends the program, which then ends as the signal would have ended
// it. A signal the program was started to ignore (nohup) stays ignored.
void removePartsOnSignals();

// What a signal handler of the program's own calls before it ends the
// program: removes the new files of every save under way. Safe in a signal
// handler.
void removeParts() noexcept;

// The pieces of a save, for a writer that puts them together its own way
// (palvitra-cli capture over an existing file).

// A new file beside path (in its folder), private to the user: mode 0600,
// the name ".NAME.<random>.part", created only where nothing has that name,
// opened for reading and writing. Its descriptor in *fd, or -1 there and
// the reason.
Result<QString> createPart(const QByteArray &path, QByteArray *part, int *fd);
// Gives the file open as fd the mode bits, owner and group of st, those the
// user may set (the owner only for root, a group only of the user's own).
void takeOwnerAndMode(int fd, const struct stat &st);
// The mode a new file gets from the user's umask.
mode_t newFileMode();
// Copies the first size bytes of from into to, which is cut to that length
// and synced: its names and who owns it stay. The reason when it failed.
Result<QString> copyInto(int from, int to, qint64 size);
// Whether st is a folder every user may write to with its sticky bit set.
bool isSharedFolder(const struct stat &st);
// The folder of a path, as bytes ("." for a bare name).
QByteArray folderOf(const QByteArray &path);
// Keeps removing path when a signal ends the program (removeParts); the
// path's bytes must stay in place until forgetPart(slot). -1 when there is
// no room left to keep it.
int rememberPart(const QByteArray &path);
void forgetPart(int slot);

// "Permission denied" and the like for errno e.
QString systemReason(int e);

} // namespace savefile
