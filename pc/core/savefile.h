// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Saving a file so that a failed save never reads as success and never costs
// the file that was there. The bytes go into a new file beside the name;
// every write, the sync to the disk and the close are checked, and the size
// that reached the disk is compared with the bytes written (on a full disk a
// save library has been seen to report success over an empty file). Only a
// whole file then takes the name, by a rename, so the name holds either the
// earlier file or the new one, never a part. A name that exists and is not a
// regular file (a device, a FIFO) is written in place: there is nothing to
// keep, and a rename would replace the device.
//
//     savefile::SaveFile f(path);
//     Result<QString> r = f.open();
//     ... r = f.write(bytes) while r ...
//     if (r) r = f.commit();       // otherwise the destructor drops the new file
//
// Every failure is "NAME: reason", with the system's reason where it gave one.

#include "common/result.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace savefile {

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
    // Syncs, closes, checks the size and gives the file its name.
    Result<QString> commit();

    const QString &path() const { return m_path; }
    qint64 written() const { return m_written; }

    // For a writer that writes the open file's descriptor itself (palvitra-cli
    // capture, whose own thread keeps whole lines on a failed write): the
    // descriptor, and wrote() to count each write that went out whole, so
    // that commit() checks the size against it.
    int handle() const { return m_file.handle(); }
    void wrote(qint64 bytes) { m_written += bytes; }

private:
    Result<QString> failed(const QString &reason);
    Result<QString> sync();
    Result<QString> checkSize();
    void discard();

    QString m_path;   // the name the caller gave
    QString m_target; // the file it names, links followed
    QString m_temp;   // the new file beside it; empty when written in place
    QFile m_file;
    qint64 m_written = 0;
    QString m_error;  // the first failure; every later call repeats it
};

// One piece of memory saved whole to path.
Result<QString> save(const QString &path, const QByteArray &bytes);

} // namespace savefile
