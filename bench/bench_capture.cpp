// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving a capture of 1,000,000 frames of 16 channels, each timed
// against a plain reference on the same file in the same run:
//   load_1m_vs_parse_ratio  load through the window (file chosen -> whole
//                           capture shown and replotted) / reference parse
//   save_1m_seconds_ratio   save through the window (file chosen -> done) /
//                           one plain write of the same bytes

#include "referencecapture.h"
#include "mainwindow.h"
#include "modaldriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

using referencecapture::kFrames;
using referencecapture::makeCapture;
using referencecapture::referenceParse;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());

    const QString capture = dir.filePath(QStringLiteral("capture.txt"));
    {
        QFile f(capture);
        f.open(QIODevice::WriteOnly);
        f.write(makeCapture());
    }

    qint64 refSum = 0;
    const qint64 ref1 = referenceParse(capture, &refSum);

    MainWindow window;
    window.show();
    app.processEvents();

    // The clock starts when the file has been chosen.
    QElapsedTimer clock;
    qint64 loadNs = 0;
    {
        ModalDriver op(1);
        op.answers = QStringList{capture};
        op.afterAccept = [&clock] { clock.start(); };
        window.on_pushButtonLoad_clicked();
        loadNs = clock.nsecsElapsed();
        if (!op.boxes.isEmpty() || window.frameLines.size() != kFrames) {
            std::fprintf(stderr, "load failed: %d lines\n", int(window.frameLines.size()));
            return 1;
        }
    }
    const qint64 ref2 = referenceParse(capture, &refSum);
    const qint64 ref = qMin(ref1, ref2);

    // Saving needs a stopped acquisition to enable the button; the slot does
    // not look at the button.
    const QString saved = dir.filePath(QStringLiteral("saved.txt"));
    qint64 saveNs = -1;
    {
        ModalDriver op(1);
        op.answers = QStringList{saved};
        op.afterAccept = [&clock] { clock.start(); };
        // Up to the success message, not the operator's reading of it.
        op.onBox = [&clock, &saveNs] {
            if (saveNs < 0)
                saveNs = clock.nsecsElapsed();
        };
        window.on_pushButtonSave_clicked();
    }
    QByteArray bytes;
    {
        QFile f(saved);
        f.open(QIODevice::ReadOnly);
        bytes = f.readAll();
    }
    QFile original(capture);
    original.open(QIODevice::ReadOnly);
    if (bytes != original.readAll()) {
        std::fprintf(stderr, "saved capture differs from the loaded one\n");
        return 1;
    }
    QElapsedTimer t;
    t.start();
    {
        QFile f(dir.filePath(QStringLiteral("plain.txt")));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
    }
    const qint64 plainNs = t.nsecsElapsed();

    std::fprintf(stderr, "reference parse %.3f s, load %.3f s, save %.3f s, plain write %.3f s\n",
                 ref / 1e9, loadNs / 1e9, saveNs / 1e9, plainNs / 1e9);
    std::printf("BENCH load_1m_vs_parse_ratio %.3f x\n", double(loadNs) / double(ref));
    std::printf("BENCH save_1m_seconds_ratio %.3f x\n", double(saveNs) / double(plainNs));
    return 0;
}
