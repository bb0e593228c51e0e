// SPDX-License-Identifier: GPL-3.0-or-later
#include "appstart.h"
#include "language.h"
#include "mainwindow.h"

#include "core/filenames.h"
#include "core/savefile.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

// Answers --help and --version from the raw arguments; otherwise it prepares the process, builds
// the window and runs the event loop, whose result becomes the exit status. The order of the steps
// matters: some must come before the QApplication object, others need it, and the file-name,
// signal and language set-up is done before the window exists. A missing font or a failed language
// choice is reported on stderr and does not stop the start.
const char *const kHelp =
    "Usage: palvitra [OPTION]...\n"
    "Reads the debug frames of a capacitive touch board from a serial port, logs\n"
    "each as a numbered hex line, draws every channel as a live curve, measures\n"
    "between two heights, tunes the keys by replaying the touch module's decision,\n"
    "and saves and loads captures.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Qt's own options (such as -platform NAME) are accepted too.\n"
    "\n"
    "Environment:\n"
    "  PALVITRA_PORTS  comma-separated device paths offered in the port box as well\n"
    "                  as the serial ports the system lists (pseudo-terminals,\n"
    "                  for example /dev/pts/5)\n"
    "  PALVITRA_PORT   a port shown chosen in the port box at start (offered too),\n"
    "                  as palvitra-demo does with its simulated board's\n"
    "  PALVITRA_LANGUAGE  en: the window in English; unset or anything else:\n"
    "                     in Chinese, whatever the locale (the window's\n"
    "                     language button switches it while it runs; neither\n"
    "                     is stored)\n"
    "\n"
    "No board at hand? palvitra-demo starts a simulated one and this window on it.\n";

// --help and --version are answered before the application exists, so they
// need no display (the man page is made from them at build time).
bool answeredWithoutWindow(int argc, char *argv[], int *status)
{
    // The first match in argument order wins: "--version --help" prints just the version. Other
    // arguments, such as -platform, are passed over and left for QApplication.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kHelp, stdout);
            *status = 0;
            return true;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("palvitra %s\n", PALVITRA_VERSION);
            *status = 0;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    int status = 0;
    if (answeredWithoutWindow(argc, argv, &status))
        return status;
    // Comes before the next line because QApplication's constructor ends the process itself when
    // no platform plugin can start, so nothing after it would run.
    appstart::exitQuietlyWithoutDisplay("palvitra");
    QApplication a(argc, argv);
    appstart::restoreMessages();
    appstart::setIdentity(a);
    // Asked only now because Qt's font database needs the application object.
    if (!appstart::someFontDraws(appstart::chineseSample()))
        std::fputs("palvitra: no installed font has the window's Chinese characters, so its labels show as "
                   "boxes: install fonts-wqy-microhei or fonts-noto-cjk\n",
                   stderr);
    // A file name of any bytes opens and saves as it is; a save cut short by
    // a signal leaves no part file.
    filenames::keepEveryByte();
    savefile::removePartsOnSignals();
    // Chosen before the window is built, so its texts are first made in that language.
    if (const auto r = language::use(language::fromEnvironment()); !r)
        std::fprintf(stderr, "palvitra: %s; the window stays in Chinese\n", qPrintable(r.reason()));
    // Declared after the application, so it is destroyed first: widgets must not outlive
    // QApplication.
    MainWindow w;
    w.show();
    return a.exec();
}
