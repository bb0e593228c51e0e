// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The output of palvitra-cli capture, owned by a thread of its own so a slow
// disk (or its once-a-second sync) never holds up reading the port. Only
// whole lines are handed over, and after a failed write a regular file is
// cut back to its last whole line, so the file never ends in half a frame.
// The capture is written under its name from the first line, so a crash
// or kill -9 keeps what was written where the user looks for it. A file
// that was there already is kept under NAME~ (NAME.~2~ and on where that is
// taken) while the capture runs, with its mode, owner and group given to the
// new file; when the capture ends well NAME~ goes (or, for a file of several
// names, the capture is copied into it so that every name has it), and when
// a write fails it takes its name back. Where the file system has no hard
// links, the capture goes into a file beside it (savefile::SaveFile) that
// replaces it at the end instead.

#include "core/savefile.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace cli {

class CaptureWriter
{
public:
    ~CaptureWriter() { finish(); }

    // A file name, or "-" for standard output; the failure "NAME: reason".
    Result<QString> open(const QString &path);
    // Takes bytes of whole lines; waits while too much is still queued.
    void push(QByteArray &bytes, qint64 lines);
    // Writes what is queued, syncs, closes and ends the thread; the size on
    // the disk is checked and a file written beside takes its name.
    void finish();

    // errno of the first failed write, sync or close, 0 while all went well.
    int error() const { return m_error.load(); }
    // What failed in finish() when it was not a write: the size check or
    // the rename, "NAME: reason"; empty otherwise.
    const QString &endFailure() const { return m_endFailure; }
    // Whether a failure left the file that was there before as it was (the
    // capture's lines are then dropped).
    bool keptEarlier() const { return m_keptEarlier; }
    // Whole lines in the output so far.
    qint64 linesKept() const { return m_linesKept.load(); }
    QString name() const { return m_name; }
    static bool isFullDisk(int error);

private:
    struct Piece {
        QByteArray bytes;
        qint64 lines;
    };

    void run();
    bool writePiece(const Piece &p);
    void keepWholeLines(const char *data, qint64 done);
    Result<QString> openNew(const savefile::Target &target);
    Result<QString> openOverEarlier(const savefile::Target &target);
    void closeFile();
    void endOverEarlier(bool good);

    std::unique_ptr<savefile::SaveFile> m_save; // the file beside an existing one, without hard links
    savefile::Target m_earlier;  // the file that was there, open for writing
    QByteArray m_path;           // the capture's file, links followed
    QByteArray m_backup;         // the earlier file's name meanwhile; empty when there was none
    bool m_keptEarlier = false;
    QString m_endFailure;
    int m_fd = -1;
    bool m_regular = false;
    QString m_name;
    qint64 m_offset = 0;
    std::atomic<qint64> m_linesKept{0};
    std::atomic<int> m_error{0};

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_room;
    std::deque<Piece> m_queue;
    size_t m_queued = 0;
    bool m_closing = false;
};

} // namespace cli
