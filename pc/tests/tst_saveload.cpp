// SPDX-License-Identifier: GPL-3.0-or-later
// Saving and loading captures through the real window, its real file dialogs
// and message boxes, with real files.

#include "core/capturefile.h"
#include "core/filenames.h"
#include "debugframes.h"
#include "fulldisk.h"
#include "loadingwidget.h"
#include "mainwindow.h"
#include "modaldriver.h"
#include "otheruser.h"
#include "core/platform.h"
#include "storemembers.h"
#include "windowtest.h"
#include "display/livecurves.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <qcustomplot.h>

namespace {

// Expected box texts are compared with this markup around them, so a change in the window's
// paragraph style shows up as failures throughout these tests.
const QString P = QStringLiteral("<p style='line-height:30px'>");
const QString EndP = QStringLiteral("</p>");

// One frame line as the program writes it: AA 55, count, big-endian values,
// checksum.
QString frameLine(const QVector<int> &values)
{
    // For {300, 500} this gives AA 55 02 01 2C 01 F4 23: 300 is 0x012C, 500 is 0x01F4, and the
    // bytes before the checksum add up to 0x223, of which the low byte 23 is kept.
    return QString::fromLatin1(debugframes::makeFrame(values).toHex(' ').toUpper());
}

// count frames of channels values each; value k of frame i is 100 * k + i.
QStringList frames(int count, int channels, int base = 0)
{
    // The base is added to all values, so that two captures can be told apart once overlaid:
    // frames(4, 2, 1000) has {1002, 1102} as its frame 2.
    QStringList out;
    for (int i = 0; i < count; ++i) {
        QVector<int> v;
        for (int k = 0; k < channels; ++k)
            v.append(base + 100 * k + i);
        out.append(frameLine(v));
    }
    return out;
}

// The last line gets its CR LF too. The reader counts the empty piece behind it as one more line,
// which is why 250 frames are reported as "251 lines read".
QByteArray crlf(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += l.toLatin1() + "\r\n";
    return out;
}

// A file that cannot be opened yields a marker instead of empty bytes, so that a missing file is
// not mistaken for an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

} // namespace

// Each test queues answers for the modal driver, calls the window's button slots directly, and
// then compares the recorded dialogs and boxes, the window's members and the files on disk. Window
// and driver are made anew for each test or data row. The two temporary folders last for the whole
// run, so files and the remembered "Directory" setting carry over from one test to the next.
class TestSaveLoad : public QObject
{
    Q_OBJECT

private:
    // Holds the settings for the whole run, away from the user's own. Tests that need no
    // remembered folder therefore remove "Directory" first.
    QTemporaryDir settingsDir;
    // Shared by all tests: a name used earlier may still exist, as "shown.txt" does after the
    // first refused row.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> w;
    std::unique_ptr<ModalDriver> driver;

    QString path(const QString &name) const { return dir.filePath(name); }
    // Creates or truncates the file and returns its full path, ready for load(). A subfolder in
    // the name must exist already, hence the mkpath calls in the tests that use one.
    QString write(const QString &name, const QByteArray &bytes)
    {
        // Closed when it goes out of scope on return, so the bytes are in the file before the
        // caller loads it.
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path(name);
    }
    // The slot opens its dialog modally, so the answer has to be queued before the call. When this
    // returns, the load has ended, whether finished, refused or cancelled.
    void load(const QString &file, bool overlay = false)
    {
        // Replaces answers left from an earlier call. The recorded dialogs and boxes are not reset
        // here; they add up over a test unless it clears them.
        driver->answers = QStringList{file};
        if (overlay)
            w->on_pushButtonLoad2_clicked();
        else
            w->on_pushButtonLoad_clicked();
    }
    // Saving over an existing name also brings up the dialog's own question whether to replace it,
    // and that is recorded as a box before the window's message.
    void save(const QString &file)
    {
        driver->answers = QStringList{file};
        w->on_pushButtonSave_clicked();
    }
    // Box texts, oldest first, since the driver was made or its boxes were cleared. Tests where a
    // replace question may come first look at last() rather than at the whole list.
    QStringList messages() const
    {
        QStringList out;
        for (const auto &b : driver->boxes)
            out.append(b.text);
        return out;
    }

private slots:
    // Qt Test calls initTestCase once, and init and cleanup around each test function, again for
    // each row of a _data function. It runs the tests in the order they are declared here.
    void initTestCase();
    void init();
    void cleanup();

    void loadingWidgetShape();
    void saveEmptyStore();
    void saveCancelled();
    void saveWritesLinesWithCrLf();
    void saveOverwritesLongerFile();
    void saveCannotOpen();
    void saveRefusesPlantedLink();
    void nameOfAnyBytes();
    void saveCannotWrite();
    void saveOnFullDiskKeepsEarlier();
    void saveAddsTxtSuffix_data();
    void saveAddsTxtSuffix();
    void roundTrip();
    void overlayAfterPlain();
    void refusedFiles_data();
    void refusedFiles();
    void channelLimitOverlayKeepsChannels();
    void linesOfOtherKindsSkipped_data();
    void linesOfOtherKindsSkipped();
    void progressEveryTenThousandLines();
    void loadedAsAppendedOneByOne();
    void cancelKeepsLinesRead_data();
    void cancelKeepsLinesRead();
    void rememberedDirectory();
    void firstLoadOpensInWorkingDirectory();
    void saveRemembersFolder();
    void saveAfterOverlayReloadsFirstLength();
    void loadCannotOpen();
    void loadRefusesNonRegular_data();
    void loadRefusesNonRegular();
};

void TestSaveLoad::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    QVERIFY(dir.isValid());
    // The path is redirected for both formats and before the first window exists, because setPath
    // has no effect on QSettings objects already made.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
}

// A failed check here makes Qt Test skip the test body, so the tests may rely on a shown window
// and a driver.
void TestSaveLoad::init()
{
    w = std::make_unique<MainWindow>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    driver = std::make_unique<ModalDriver>();
}

void TestSaveLoad::cleanup()
{
    // The driver goes first, while the window still exists. Its callbacks also hold references to
    // locals of the test just ended, so it must not live on into the next one.
    driver.reset();
    w.reset();
}

void TestSaveLoad::loadingWidgetShape()
{
    LoadingWidget lw;
    auto *label = lw.findChild<QLabel *>(QStringLiteral("label"));
    auto *bar = lw.findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QVERIFY(label && bar);
    QCOMPARE(label->geometry(), QRect(22, 20, 411, 16));
    QCOMPARE(bar->geometry(), QRect(20, 50, 411, 16));
    // The text and the value 24 are what the widget shows before anyone sets them; a load replaces
    // both.
    QCOMPARE(label->text(), QStringLiteral("TextLabel"));
    QCOMPARE(bar->value(), 24);
    QVERIFY(lw.windowTitle().isEmpty());
    QVERIFY(lw.windowFlags().testFlag(Qt::Tool));
    QVERIFY(lw.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(lw.windowModality(), Qt::ApplicationModal);
    QCOMPARE(lw.minimumSize(), QSize(450, 100));
    QCOMPARE(lw.maximumSize(), QSize(450, 100));
    const QRect screen = QGuiApplication::screens().value(0)->geometry();
    // Centred by whole-number division: on a screen of 1920 x 1080 the corner lies at (735, 490).
    QCOMPARE(lw.pos(), QPoint((screen.width() - 450) / 2, (screen.height() - 100) / 2));

    lw.setText(QStringLiteral("Reading x ..."));
    QCOMPARE(label->text(), QStringLiteral("Reading x ..."));
    // 50 lies inside the range set next, so the bar would keep it by itself. The -1 checked below,
    // one under the minimum, shows that setRange resets the bar.
    lw.setValue(50);
    lw.setRange(0, 25001);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 25001);
    QCOMPARE(bar->value(), -1); // reset: no progress shown
    lw.setValue(20000);
    QCOMPARE(bar->value(), 20000);
}

// No answer is queued: with nothing stored, the warning has to come before a dialog is opened.
void TestSaveLoad::saveEmptyStore()
{
    w->on_pushButtonSave_clicked();
    QCOMPARE(driver->dialogs.size(), 0);
    QCOMPARE(driver->boxes.size(), 1);
    const auto &b = driver->boxes.first();
    QCOMPARE(b.title, QStringLiteral("warning"));
    QCOMPARE(b.text, P + "No data need to save" + EndP);
    QCOMPARE(b.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(b.icon, QMessageBox::Warning);
    QCOMPARE(b.parent, w.get());
}

void TestSaveLoad::saveCancelled()
{
    w->frameLines = {frameLine({1, 2})};
    // The suggested name has no folder of its own, so a file written in spite of the cancel would
    // turn up in the working directory.
    const QStringList before = QDir(QDir::currentPath()).entryList(QDir::Files);
    // A null string is the driver's answer for cancelling the dialog.
    driver->answers = QStringList{QString()};
    w->on_pushButtonSave_clicked();
    QCOMPARE(driver->dialogs.size(), 1);
    QCOMPARE(driver->boxes.size(), 0);
    QCOMPARE(QDir(QDir::currentPath()).entryList(QDir::Files), before);
}

void TestSaveLoad::saveWritesLinesWithCrLf()
{
    // A line with a time stamp has to reach the file exactly as stored, stamp included.
    const QString stamped = frameLine({300, 500}) + " | 2024-03-05 14:07:09.081";
    w->frameLines = {frameLine({300, 500}), stamped, frameLine({1})};
    const QString target = path("saved.txt");
    // The suggested name is built from the clock, which may tick during the save. Names made from
    // the time before and the time after are both accepted.
    const QDateTime before = QDateTime::currentDateTime();
    save(target);
    const QDateTime after = QDateTime::currentDateTime();

    QCOMPARE(driver->dialogs.size(), 1);
    const auto &d = driver->dialogs.first();
    QCOMPARE(d.title, QStringLiteral("Save Data..."));
    QCOMPARE(d.nameFilters, QStringList{QStringLiteral("Binary Files (*.txt)")});
    QCOMPARE(d.acceptMode, QFileDialog::AcceptSave);
    QCOMPARE(d.parent, w.get());
    QVERIFY2(d.typedName == capturefile::defaultSaveName(before)
                 || d.typedName == capturefile::defaultSaveName(after),
             qPrintable(d.typedName));

    QCOMPARE(readFile(target), QByteArray("AA 55 02 01 2C 01 F4 23\r\n"
                                          "AA 55 02 01 2C 01 F4 23 | 2024-03-05 14:07:09.081\r\n")
                                   + frameLine({1}).toLatin1() + "\r\n");
    QCOMPARE(messages(), QStringList{P + "Save success!" + EndP});
    QCOMPARE(driver->boxes.first().title, QStringLiteral("warning"));
    QCOMPARE(driver->boxes.first().icon, QMessageBox::Information);
    QCOMPARE(driver->boxes.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(w->frameLines.size(), 3); // the store is untouched
}

void TestSaveLoad::saveOverwritesLongerFile()
{
    // Far longer than the one line saved over it, so that a tail left by writing without
    // truncation would show.
    const QString target = write("old.txt", QByteArray(5000, 'x'));
    w->frameLines = {frameLine({7})};
    save(target);
    QCOMPARE(readFile(target), frameLine({7}).toLatin1() + "\r\n");
    // Only the last box is compared, because the dialog's question about the existing file comes
    // before it.
    QCOMPARE(messages().last(), P + "Save success!" + EndP);
}

void TestSaveLoad::saveCannotOpen()
{
    // A path under a plain file cannot be created, even by root.
    write("plain", "x");
    // The target does not exist, so the dialog asks nothing and the warning is the single box.
    const QString target = path("plain/inside.txt");
    w->frameLines = {frameLine({7})};
    save(target);
    QCOMPARE(messages(), QStringList{P + "Can not open file " + target + EndP});
    QCOMPARE(driver->boxes.first().title, QStringLiteral("warning"));
}

// Another user's link in a shared folder, to a file of the user's: 保存
// says it cannot open the file and the file it points at stays as it was.
void TestSaveLoad::saveRefusesPlantedLink()
{
    // Giving a file to another user is not possible in every environment; where it is not, the
    // test is skipped with the reason.
    if (const QString why = otheruser::missing(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString shared = path("shared");
    QVERIFY(QDir().mkdir(shared));
    // World-writable with the sticky bit, the mode /tmp usually has. chmod sets it exactly,
    // whereas the mode given by mkdir depends on the umask.
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    const QString victim = write("mine.txt", "mine\r\n");
    const QString link = shared + "/out.txt";
    // The link is made first and handed over afterwards; the file it points at stays the user's
    // own.
    QVERIFY(QFile::link(victim, link));
    QVERIFY(otheruser::give(link));
    w->frameLines = {frameLine({7})};
    save(link);
    // The dialog's own question whether to replace it comes first.
    QCOMPARE(messages().size(), 2);
    QCOMPARE(messages().last(), P + "Can not open file " + link + EndP);
    QCOMPARE(readFile(victim), QByteArray("mine\r\n"));
}

// A name that is not UTF-8 is saved under its very bytes and loads back.
void TestSaveLoad::nameOfAnyBytes()
{
    // Has to come before the encoding and decoding below. The bytes FF FE are not valid UTF-8 and
    // would not survive Qt's usual conversion to a QString and back.
    filenames::keepEveryByte();
    const QByteArray bytes = QFile::encodeName(path(QString())) + "/run\xff\xfe.txt";
    const QString name = QFile::decodeName(bytes);
    w->frameLines = {frameLine({7}), frameLine({8})};
    save(name);
    QCOMPARE(messages(), QStringList{P + "Save success!" + EndP});
    // Asks the system with the raw bytes, bypassing Qt's name conversion, so a file saved under a
    // converted name would not be found.
    QVERIFY(::access(bytes.constData(), F_OK) == 0);
    // Drops the success message, so that the count after the load covers the load alone.
    driver->boxes.clear();
    load(name);
    QCOMPARE(driver->boxes.size(), 0);
    QCOMPARE(w->frameLines.toList(), (QStringList{frameLine({7}), frameLine({8})}));
    QCOMPARE(status(*w)->text(), "3 lines read in " + name);
}

void TestSaveLoad::saveCannotWrite()
{
    // On Linux, opening this device works and writing to it fails with ENOSPC. That reaches the
    // write error without a full disk.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");
    // A name with the .txt suffix that writes to the full device.
    const QString target = path("full.txt");
    // QFile::link fails if the name exists, so a leftover is cleared first.
    QFile::remove(target);
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), target));
    w->frameLines = {frameLine({7}), frameLine({8})};
    save(target);
    QVERIFY(!messages().contains(P + "Save success!" + EndP));
    // The warning ends with the system's own text for the error, so the expected text is built
    // from ENOSPC and not spelled out.
    QCOMPARE(messages().last(), P + "Can not write file " + target + ": " + QString::fromLocal8Bit(std::strerror(ENOSPC)) + EndP);
    QCOMPARE(driver->boxes.last().title, QStringLiteral("warning"));
    QCOMPARE(driver->boxes.last().icon, QMessageBox::Warning);
}

// A full disk under an existing capture: the warning with the system's
// reason, and the older capture as it was.
void TestSaveLoad::saveOnFullDiskKeepsEarlier()
{
    FullDisk disk;
    QVERIFY(disk.isValid());
    const QString target = disk.path(QStringLiteral("old.txt"));
    const QByteArray earlier = crlf(frames(20, 2));
    QFile f(target);
    // The older capture has to be complete before the disk is filled: 20 lines of 25 bytes, 500
    // bytes in all.
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(earlier) == earlier.size());
    f.close();
    QVERIFY(disk.fill());
    // 3000 lines of 37 bytes are 111000 bytes, far more than the 500 of the older capture, so
    // reusing its space could not make the save succeed.
    w->frameLines = frames(3000, 4).toVector();
    save(target);
    disk.unfill();
    // After the dialog's question whether to replace it.
    QVERIFY(!messages().contains(P + "Save success!" + EndP));
    QCOMPARE(messages().last(), P + "Can not write file " + target + ": " + disk.reason() + EndP);
    QCOMPARE(driver->boxes.last().icon, QMessageBox::Warning);
    QCOMPARE(readFile(target), earlier);
    // The old capture is the only name left, so a failed save must not leave a partial or
    // temporary file beside it.
    QCOMPARE(disk.names(), QStringList{QStringLiteral("old.txt")});
}

void TestSaveLoad::saveAddsTxtSuffix_data()
{
    QTest::addColumn<QString>("typed"); // empty: the suggested name as offered
    QTest::addColumn<QString>("written"); // empty: the suggested name + ".txt"
    // Both columns are empty because the suggested name depends on the time; the test fills in the
    // expected name from what the dialog offered.
    QTest::newRow("suggested name") << QString() << QString();
    QTest::newRow("typed without suffix") << "bench run" << "bench run.txt";
    QTest::newRow("typed with .txt") << "run2.txt" << "run2.txt";
    // A suffix the user typed is kept, with no .txt added. Such a file does not match the load
    // dialog's *.txt filter, so the test ends for it after the save.
    QTest::newRow("typed with a suffix of its own") << "run3.log" << "run3.log";
    QTest::newRow("typed with two suffixes") << "run4.tar.txt" << "run4.tar.txt";
}

void TestSaveLoad::saveAddsTxtSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);

    // The dialog offers the suggested name in the working folder.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString previous = QDir::currentPath();
    // The working directory belongs to the whole process, so it is put back right after the save.
    // A failing check returns from the function at once and would otherwise leave later tests in a
    // deleted folder.
    QVERIFY(QDir::setCurrent(folder.path()));
    const QStringList lines = frames(40, 2);
    w->frameLines = lines.toVector();
    driver->answers = QStringList{typed.isEmpty() ? ModalDriver::keepOffered : typed};
    w->on_pushButtonSave_clicked();
    QDir::setCurrent(previous);
    QCOMPARE(messages(), QStringList{P + "Save success!" + EndP});
    // The recorded name is the one offered, still without suffix; the file on disk has to carry
    // it.
    if (written.isEmpty())
        written = driver->dialogs.first().typedName + ".txt";
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{written});
    if (!written.endsWith(".txt"))
        return;

    // The load dialog lists it, and it loads.
    platform::userSettings()->setValue("Directory", folder.path());
    QStringList listed;
    // Runs while the load dialog is open, before the driver's answer closes it. A failing QVERIFY
    // in here leaves only the lambda, but it also leaves the list empty, which the comparison
    // after the load catches.
    driver->onDialog = [&listed](QFileDialog *dialog) {
        auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("treeView"));
        QVERIFY(view && view->model());
        const auto names = [view] {
            QStringList out;
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < view->model()->rowCount(root); ++r)
                out << view->model()->index(r, 0, root).data().toString();
            return out;
        };
        // The listing fills in the background; an empty one fails below.
        (void)QTest::qWaitFor([&] { return !names().isEmpty(); }, 10000);
        listed = names();
    };
    driver->answers = QStringList{folder.filePath(written)};
    w->on_pushButtonLoad_clicked();
    QCOMPARE(listed, QStringList{written});
    QCOMPARE(w->frameLines.toList(), lines);
    // Still the one box from the save, so the load itself brought up none.
    QCOMPARE(driver->boxes.size(), 1);
}

// Follows one capture through all places a load fills: stored lines, series, curves, check boxes,
// log, pane and status line. Saving it again then has to give the same bytes.
void TestSaveLoad::roundTrip()
{
    const QStringList lines = frames(250, 3);
    const QString original = write("run.txt", crlf(lines));
    load(original);

    QCOMPARE(driver->boxes.size(), 0);
    QCOMPARE(driver->dialogs.size(), 1);
    const auto &d = driver->dialogs.first();
    QCOMPARE(d.nameFilters, QStringList{QStringLiteral("Txt files(*.txt)")});
    QCOMPARE(d.viewMode, QFileDialog::Detail);
    QCOMPARE(d.fileMode, QFileDialog::ExistingFile);
    QCOMPARE(d.acceptMode, QFileDialog::AcceptOpen);
    QCOMPARE(d.parent, w.get());

    QCOMPARE(w->frameLines.toList(), lines);
    QCOMPARE(w->frameCount, 250);
    QCOMPARE(w->channelCount, 3);
    QCOMPARE(w->loadCount, 1);
    QCOMPARE(boxLabels(*w), (QStringList{"1-1", "1-2", "1-3"}));
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(w->channelSeries.value(k).size(), 250);
        // Value k of frame i is 100 * k + i, so entry 17 of channel 2 has to be 217. A swapped
        // channel or a shift by one frame would give another number.
        QCOMPARE(w->channelSeries.value(k).at(17), quint16(100 * k + 17));
        const auto pts = points(plot(*w)->graph(k));
        QCOMPARE(pts.size(), 250);
        QCOMPARE(pts.first(), QPointF(0, 100 * k));
        QCOMPARE(pts.last(), QPointF(249, 100 * k + 249));
    }
    QVERIFY(w->logText.startsWith("1: " + lines.first() + "\n2: " + lines.at(1) + "\n"));
    QVERIFY(w->logText.endsWith("250: " + lines.last() + "\n"));
    QCOMPARE(pane(*w)->toPlainText(), w->logText);
    QCOMPARE(status(*w)->text(), "251 lines read in " + original);
    QCOMPARE(w->loadingWidget, nullptr);
    // The x axis ends at the frame count and shows the last 200 frames: 250 - 200 = 50.
    QCOMPARE(plot(*w)->xAxis->range().lower, 50.0);
    QCOMPARE(plot(*w)->xAxis->range().upper, 250.0);

    // Saved again, the capture is the same file.
    const QString copy = path("copy.txt");
    save(copy);
    QCOMPARE(readFile(copy), readFile(original));
}

// An overlay adds its channels behind those on show, 3 + 2 = 5, and its lines behind the stored
// ones. Frame count, x positions and log numbers start over for the second file, and the first
// file's curves stay.
void TestSaveLoad::overlayAfterPlain()
{
    const QStringList first = frames(5, 3);
    const QStringList second = frames(4, 2, 1000);
    load(write("three.txt", crlf(first)));
    load(write("two.txt", crlf(second)), true);

    QCOMPARE(driver->boxes.size(), 0);
    QCOMPARE(w->channelCount, 5);
    QCOMPARE(w->loadCount, 2);
    // Counts the frames of the latest load, 4, and not the 9 lines now stored.
    QCOMPARE(w->frameCount, 4);
    QCOMPARE(boxLabels(*w), (QStringList{"1-1", "1-2", "1-3", "2-1", "2-2"}));
    QCOMPARE(w->frameLines.toList(), first + second);
    QCOMPARE(w->channelSeries.value(3).size(), 4);
    QCOMPARE(w->channelSeries.value(4).at(2), quint16(1000 + 100 + 2));
    // Graph names run on over all loads, while the check boxes number load and channel: the same
    // curve is "4" here and "2-1" there.
    QCOMPARE(plot(*w)->graph(3)->name(), QStringLiteral("4"));
    QCOMPARE(points(plot(*w)->graph(3)).first(), QPointF(0, 1000));
    QCOMPARE(points(plot(*w)->graph(4)).last(), QPointF(3, 1103));
    QCOMPARE(points(plot(*w)->graph(0)).first(), QPointF(0, 0));
    // The expected log has the numbers 1 to 5 followed by 1 to 4, as numbering restarts with the
    // overlay.
    QString log;
    for (int i = 0; i < first.size(); ++i)
        log += QString::number(i + 1) + ": " + first[i] + "\n";
    for (int i = 0; i < second.size(); ++i)
        log += QString::number(i + 1) + ": " + second[i] + "\n";
    QCOMPARE(w->logText, log);
}

void TestSaveLoad::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // %1 stands for the path
    // True where the refusal comes after the old display has been cleared, which among these rows
    // is the one with too many channels. The others leave lines, channels and status as they were,
    // except for the hint about LF.
    QTest::addColumn<bool>("displayReset");
    QTest::addColumn<QString>("statusLine"); // empty: the line as before the load

    // 0x21 is a count of 33, one over the limit. The 67 bytes after it are 66 for the values and
    // one for the checksum.
    const QString tooMany = "AA 55 21" + QString(" 00").repeated(67);
    QTest::newRow("zero bytes") << QByteArray() << P + "%1 是空文件" + EndP << false << QString();
    // The length is given because a QByteArray made from a plain literal ends at the first zero
    // byte: one zero, 17 characters and CR LF make 20.
    QTest::newRow("first byte zero") << QByteArray("\0AA 55 01 00 01 01\r\n", 20) << P + "%1 是空文件" + EndP
                                     << false << QString();
    QTest::newRow("starts with crlf") << crlf({"", frameLine({1})}) << P + "%1 格式不正确(0)" + EndP << false << QString();
    QTest::newRow("lower case aa") << crlf({frameLine({1}).toLower()}) << P + "%1 格式不正确(1)" + EndP << false << QString();
    QTest::newRow("three tokens") << crlf({"AA 55 02"}) << P + "%1 格式不正确(2)" + EndP << false << QString();
    QTest::newRow("33 channels") << crlf({tooMany}) << P + "最多只能显示32个通道" + EndP << true << QString();
    // Far longer than any frame line: refused at once, naming the line, not
    // laid out in the pane for minutes.
    const QByteArray word(10 << 20, 'F');
    QTest::newRow("10 MB word in the first line")
        << QByteArray("AA 55 01 00 01 ") + word + "\r\n" << P + "%1 格式不正确(3) 第1行过长" + EndP << false << QString();
    QTest::newRow("long line further down")
        << crlf(frames(4, 2)) + QByteArray(capturefile::kMaxLineLength + 1, ' ') + "\r\n" + crlf(frames(2, 2))
        << P + "%1 格式不正确(3) 第5行过长" + EndP << false << QString();
    QTest::newRow("long last line without line end")
        << crlf(frames(2, 2)) + QByteArray(capturefile::kMaxLineLength + 1, ' ')
        << P + "%1 格式不正确(3) 第3行过长" + EndP << false << QString();
    // Lines ended by LF alone are one long line to the window, as ever; the
    // status line says why and what to do.
    const QString lfOnly = "%1: its lines end in LF only, the window reads lines ended by CR LF; convert it with "
                           "sed -i 's/$/\\r/' FILE, or read it as it is with palvitra-cli (palvitra-cli csv FILE)";
    // 200 frames of 23 characters and an LF each make one line of 4800 characters. Two frames
    // joined by LF, 48 characters, stay under the limit and load as one line, as a row of
    // linesOfOtherKindsSkipped shows.
    QTest::newRow("lines ended by LF alone")
        << (frames(200, 2).join("\n") + "\n").toUtf8() << P + "%1 格式不正确(3) 第1行过长" + EndP << false << lfOnly;
}

void TestSaveLoad::refusedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(bool, displayReset);
    QFETCH(QString, statusLine);

    // A good capture is on show first, so that the checks can tell a refusal that keeps it from
    // one that clears it.
    const QStringList shown = frames(3, 2);
    load(write("shown.txt", crlf(shown)));
    QCOMPARE(w->channelCount, 2);
    const QString statusBefore = status(*w)->text();

    const QString bad = write("bad.txt", bytes);
    // The progress window is gone before the warning opens.
    QList<bool> progressAtBox;
    // Called as the box opens, so it sees whether the progress window was still there at that
    // moment; after the load it would be too late to tell.
    driver->onBox = [&] { progressAtBox.append(w->loadingWidget != nullptr); };
    load(bad);
    QCOMPARE(progressAtBox, QList<bool>{false});
    QCOMPARE(messages(), QStringList{message.arg(bad)});
    QCOMPARE(driver->boxes.first().title, QStringLiteral("warning"));
    QCOMPARE(driver->boxes.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(driver->boxes.first().parent, w.get());
    QCOMPARE(w->loadingWidget, nullptr);
    QCOMPARE(status(*w)->text(), statusLine.isEmpty() ? statusBefore : statusLine.arg(bad));
    // By the time too many channels are found, the plain load has dropped the earlier capture, so
    // nothing is left on show. Other refusals must leave shown.txt intact.
    if (displayReset) {
        QCOMPARE(w->channelCount, 0);
        QCOMPARE(w->frameLines.size(), 0);
        QCOMPARE(w->loadCount, 1);
        QCOMPARE(plot(*w)->graphCount(), 0);
        QCOMPARE(boxLabels(*w), QStringList());
    } else {
        QCOMPARE(w->channelCount, 2);
        QCOMPARE(w->frameLines.toList(), shown);
        QCOMPARE(w->loadCount, 1);
        QCOMPARE(boxLabels(*w), (QStringList{"1-1", "1-2"}));
    }
}

void TestSaveLoad::channelLimitOverlayKeepsChannels()
{
    // 30 channels and 4 more would be 34, over the limit of 32. Unlike a plain load, the refused
    // overlay keeps the channels, curves and lines already there.
    load(write("thirty.txt", crlf(frames(3, 30))));
    QCOMPARE(w->channelCount, 30);
    const QString four = write("four.txt", crlf(frames(3, 4)));
    load(four, true);
    QCOMPARE(messages(), QStringList{P + "最多只能显示32个通道" + EndP});
    QCOMPARE(w->channelCount, 30);
    QCOMPARE(plot(*w)->graphCount(), 30);
    // The refused overlay still counts as a load and sets the frame count to 0, while the status
    // line goes on naming the first file. The next overlay is therefore number 3.
    QCOMPARE(w->loadCount, 2);
    QCOMPARE(w->frameCount, 0);
    QCOMPARE(w->frameLines.size(), 3);
    QCOMPARE(status(*w)->text(), "4 lines read in " + path("thirty.txt"));

    // Two more still fit.
    load(write("two.txt", crlf(frames(3, 2))), true);
    // 30 + 2 is exactly 32, so the limit itself is allowed.
    QCOMPARE(w->channelCount, 32);
    QCOMPARE(w->loadCount, 3);
}

void TestSaveLoad::linesOfOtherKindsSkipped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QList<QVector<int>>>("values"); // per channel
    // Counts the lines read, skipped ones included, as well as the piece after the last CR LF even
    // if it is empty.
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<QString>("skipped"); // what the status line adds

    const QString a = frameLine({300, 500});
    const QString b = frameLine({301, 501});
    const QString c = frameLine({1, 2, 3});
    const QString stampA = a + " | 2024-03-05 14:07:09.081";
    const QString stampB = b + " | 2024-03-05 14:07:09.191";

    // Builds the ending of the status line; first is the number of the skipped line in the file,
    // counted from 1.
    const auto skip = [](int count, int first) {
        return QString("; %1 lines skipped (not a frame of the first line's length), the first at line %2")
            .arg(count)
            .arg(first);
    };

    // Three lines and the empty piece after them give 4. The frame with three values has more
    // tokens than the first line and is left out.
    QTest::newRow("other channel count") << crlf({a, c, b}) << QStringList{a, b}
                                         << QList<QVector<int>>{{300, 301}, {500, 501}} << 4 << skip(1, 2);
    QTest::newRow("time stamps decode like plain")
        << crlf({stampA, stampB}) << QStringList{stampA, stampB}
        << QList<QVector<int>>{{300, 301}, {500, 501}} << 3 << QString();
    // The stamp adds three tokens, the bar, the date and the time: 8 become 11. Whether stamped or
    // plain lines are kept thus depends on the first line.
    QTest::newRow("mixed stamps, first has one")
        << crlf({stampA, b, stampB}) << QStringList{stampA, stampB}
        << QList<QVector<int>>{{300, 301}, {500, 501}} << 4 << skip(1, 2);
    QTest::newRow("mixed stamps, first has none")
        << crlf({a, stampB, b}) << QStringList{a, b} << QList<QVector<int>>{{300, 301}, {500, 501}} << 4
        << skip(1, 2);
    QString twoSpaces = b;
    // Position 5 is the blank after "AA 55". Doubling it is enough to make the line differ in kind
    // from the first, although its bytes are the same.
    twoSpaces.replace(5, 1, "  ");
    QTest::newRow("two spaces") << crlf({a, twoSpaces}) << QStringList{a}
                                << QList<QVector<int>>{{300}, {500}} << 3 << skip(1, 2);
    QTest::newRow("lf only is one line")
        << (a + "\n" + b + "\n").toLatin1() << QStringList{a + "\n" + b}
        << QList<QVector<int>>{{300}, {500}} << 1 << QString();
    // Blanks and tabs around a line are removed before it is stored and compared, so the line
    // counts as one of the first line's kind.
    QTest::newRow("surrounding blanks trimmed")
        << QByteArray("AA 55 02 01 2C 01 F4 23\r\n\t" + b.toLatin1() + "   \r\n")
        << QStringList{a, b} << QList<QVector<int>>{{300, 301}, {500, 501}} << 3 << QString();
    // Still 8 tokens, so the line is kept. -1 gives the byte FF and +A gives 0A, making 0xFF0A. GG
    // gives no byte, so the 23 behind it moves up and the second value is 0x0123.
    QTest::newRow("odd tokens")
        << crlf({a, "AA 55 0x02 -1 +A 01 GG 23"}) << QStringList{a, "AA 55 0x02 -1 +A 01 GG 23"}
        << QList<QVector<int>>{{300, 0xFF0A}, {500, 0x0123}} << 3 << QString();
    // The line is stored and nothing is reported, but no channel is made, so the expected channel
    // count is 0.
    QTest::newRow("count 0x80 and up sets up nothing")
        << crlf({"AA 55 80 01 02 03"}) << QStringList{"AA 55 80 01 02 03"} << QList<QVector<int>>{} << 2
        << QString();
    // Lines that are no frame of the first line's kind, wherever they are.
    QTest::newRow("a word inside a capture")
        << crlf({a, "hello world", b, "hello", a}) << QStringList{a, b, a}
        << QList<QVector<int>>{{300, 301, 300}, {500, 501, 500}} << 6 << skip(2, 2);
    QTest::newRow("empty lines inside")
        << crlf({a, "", "", b}) << QStringList{a, b} << QList<QVector<int>>{{300, 301}, {500, 501}} << 5
        << skip(2, 2);
    QTest::newRow("last line without its line end")
        << crlf({a, b}) + "AA 55" << QStringList{a, b} << QList<QVector<int>>{{300, 301}, {500, 501}} << 3
        << skip(1, 3);
    QTest::newRow("empty last line ended too")
        << crlf({a, b, ""}) << QStringList{a, b} << QList<QVector<int>>{{300, 301}, {500, 501}} << 4
        << skip(1, 3);
}

void TestSaveLoad::linesOfOtherKindsSkipped()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, stored);
    QFETCH(QList<QVector<int>>, values);
    QFETCH(int, lineCount);
    QFETCH(QString, skipped);

    const QString file = write("kinds.txt", bytes);
    load(file);
    QCOMPARE(messages(), QStringList());
    QCOMPARE(w->frameLines.toList(), stored);
    QCOMPARE(status(*w)->text(), QString::number(lineCount) + " lines read in " + file + skipped);
    if (!stored.isEmpty())
        QCOMPARE(w->channelCount, values.size());
    // Series hold quint16, so they are copied into int vectors to be compared with the expected
    // values as a whole.
    for (int k = 0; k < values.size(); ++k) {
        QVector<int> got;
        for (quint16 v : w->channelSeries.value(k))
            got.append(v);
        QCOMPARE(got, values[k]);
    }
}

void TestSaveLoad::cancelKeepsLinesRead_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("取消") << false;
    QTest::newRow("Escape") << true;
}

// The operator cancels a long load while its frames come in: the lines
// read so far stay as the capture, numbered, drawn and in the pane, and the
// status line says where the load stopped.
void TestSaveLoad::cancelKeepsLinesRead()
{
    QFETCH(bool, escape);
    // Long enough that the load is still under way when 20000 frames are in and the cancel comes.
    const int total = 200000;
    const QString file = write("long.txt", crlf(frames(total, 2)));
    bool pressed = false;
    // load() returns only after the load has ended, so the cancel has to come from a timer. An
    // interval of 0 makes it fire whenever the load lets the window handle its events.
    QTimer operatorHand;
    connect(&operatorHand, &QTimer::timeout, [&] {
        // Waits until frames have come in, so that there is something to keep, and acts only once
        // although the timer goes on firing.
        if (pressed || !w->loadingWidget || w->frameCount < 20000)
            return;
        pressed = true;
        auto *cancel = w->loadingWidget->findChild<QPushButton *>(QStringLiteral("pushButtonCancel"));
        QVERIFY(cancel && cancel->isVisible());
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        if (escape)
            QTest::keyClick(w->loadingWidget, Qt::Key_Escape);
        else
            cancel->click();
    });
    operatorHand.start(0);
    load(file);
    operatorHand.stop();

    // Guards against a load that ended before the cancel came, where the checks below would say
    // nothing about cancelling.
    QVERIFY(pressed);
    QCOMPARE(messages(), QStringList());
    QVERIFY(!w->loadingWidget);
    // Where the load stops depends on timing, so only its bounds are checked. What matters is that
    // lines, series, curve, log and status line all agree on the same number.
    const int kept = w->frameCount;
    QVERIFY2(kept >= 20000 && kept < total, qPrintable(QString::number(kept)));
    QCOMPARE(w->frameLines.size(), kept);
    QCOMPARE(w->channelSeries.value(1).size(), kept);
    QCOMPARE(plot(*w)->graph(0)->data()->size(), kept);
    QVERIFY(w->logText.endsWith(QStringLiteral("%1: ").arg(kept) + w->frameLines.last() + "\n"));
    QCOMPARE(status(*w)->text(), QStringLiteral("cancelled after %1 lines of ").arg(kept) + file);
}

void TestSaveLoad::progressEveryTenThousandLines()
{
    // 25000 lines and the empty piece after them make the 25001 of the final status line. The
    // progress steps fall at 10000 and 20000.
    const QString file = write("big.txt", crlf(frames(25000, 1)));
    QList<int> progress;
    QStringList labels;
    QStringList statuses;
    // Looks at the progress window from inside the blocking load, whenever that handles events.
    // Values are recorded on change and texts once, so the number of samples does not matter.
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, [&] {
        if (!w->loadingWidget)
            return;
        auto *bar = w->loadingWidget->findChild<QProgressBar *>();
        auto *label = w->loadingWidget->findChild<QLabel *>();
        if (progress.isEmpty() || progress.last() != bar->value())
            progress.append(bar->value());
        if (!labels.contains(label->text()))
            labels.append(label->text());
        if (!statuses.contains(status(*w)->text()))
            statuses.append(status(*w)->text());
        QVERIFY(w->loadingWidget->isVisible());
    });
    sampler.start(0);
    load(file);
    sampler.stop();

    // Each pass in its own words: the file read, its frames decided, then
    // drawn (when the window is sampled during that pass).
    const QStringList passes{"Reading " + file + " ...", "Deciding " + file + " ...", "Drawing " + file + " ..."};
    QCOMPARE(labels.mid(0, 2), passes.mid(0, 2));
    QVERIFY(labels.size() == 2 || labels == passes);
    // Starts with the reset bar at -1. The end of the range, 25001, is not among the values, as
    // the bar moves in steps of 10000.
    QCOMPARE(progress, (QList<int>{-1, 0, 10000, 20000}));
    QVERIFY(statuses.contains("0 lines read in " + file));
    QVERIFY(statuses.contains("10000 lines read in " + file));
    QCOMPARE(status(*w)->text(), "25001 lines read in " + file);
    QCOMPARE(w->frameCount, 25000);
}

void TestSaveLoad::loadedAsAppendedOneByOne()
{
    // Lines in runs between the looks at the window's events: the recent
    // lines, live windows and value axis end as frame-by-frame appends leave
    // them, and a frame after the load goes on from there. A line of another
    // count (skipped) and a frame short of its count (a value without a
    // curve) among them.
    QStringList lines = frames(25000, 3);
    // Two values make 8 tokens where the first line has 10, so this line is skipped.
    lines[7] = frameLine({1, 2});
    // Claims four values with bytes for three. It still has 10 tokens and is therefore kept, and
    // its fourth value belongs to no curve.
    lines[20003] = frameLine({7, 8, 9}).replace("AA 55 03", "AA 55 04");
    load(write("runs.txt", crlf(lines)));
    QCOMPARE(driver->boxes.size(), 0);

    // The reference gets the same text line by line, with the same rule for skipping, through the
    // store's own append calls. The bulk load has to end in the same state.
    StoreMembers reference;
    LiveCurves curves;
    capturefile::CaptureReader reader(QString::fromLatin1(crlf(lines)));
    const int tokens = reader.firstLineTokenCount();
    // The axis top is expected to be at least 5 and otherwise the largest value, including the
    // fourth one of the short frame, which has no curve.
    int maxValue = 5;
    while (reader.nextLine()) {
        if (reader.tokenCount() != tokens)
            continue;
        const QByteArray frame = reader.lineBytes();
        reference.store.appendText(reader.line());
        reference.store.appendValues(frame, frame::channelCount(frame), 0, curves);
        for (int k = 0; k < frame::channelCount(frame); ++k)
            maxValue = qMax(maxValue, int(frame::value(frame, k)));
    }
    // 25000 lines less the one skipped; the short frame counts.
    QCOMPARE(w->frameCount, 24999);
    QCOMPARE(w->recentLines, reference.recentLines);
    QCOMPARE(w->channelWindow, reference.channelWindow);
    QCOMPARE(w->channelSeries, reference.channelSeries);
    QCOMPARE(plot(*w)->yAxis->range().lower, -5.0);
    QCOMPARE(plot(*w)->yAxis->range().upper, double(maxValue));

    // 60000 is above the largest value that frames() made here, 100 * 2 + 24999 = 25199, so the
    // axis has to grow with this one frame.
    const QByteArray next = debugframes::makeFrame({60000, 3, 4});
    const QString text = QString::fromLatin1(next.toHex(' ').toUpper());
    w->appendFrame(next, text, 0);
    reference.store.appendText(text);
    reference.store.appendValues(next, 3, 0, curves);
    QCOMPARE(w->recentLines, reference.recentLines);
    QCOMPARE(w->channelWindow, reference.channelWindow);
    QCOMPARE(plot(*w)->yAxis->range().upper, 60000.0);
}

void TestSaveLoad::rememberedDirectory()
{
    QVERIFY(QDir(dir.path()).mkpath("runs/day1"));
    const QString file = write("runs/day1/a.txt", crlf(frames(2, 1)));

    // Earlier tests have loaded and saved files, which leaves a folder remembered.
    platform::userSettings()->remove("Directory");
    driver->answers = QStringList{QString()};
    // A made-up count, so that the reset to 0 by the cancelled overlay can be seen.
    w->frameCount = 7;
    w->on_pushButtonLoad2_clicked(); // cancelled: only the counter changes
    QCOMPARE(w->frameCount, 0);
    QVERIFY(platform::userSettings()->value("Directory").isNull());

    load(file);
    const QString remembered = QFileInfo(file).absolutePath();
    QCOMPARE(platform::userSettings()->value("Directory").toString(), remembered);

    // The next dialog opens there, and a refused file is still remembered.
    QVERIFY(QDir(dir.path()).mkpath("runs/day2"));
    const QString empty = write("runs/day2/empty.txt", QByteArray());
    load(empty);
    // Index 2 is the third dialog, after the cancelled one and the load of a.txt. It has to open
    // in day1, as day2 is remembered only once its file has been chosen.
    QCOMPARE(QDir(driver->dialogs.at(2).directory), QDir(remembered));
    QCOMPARE(messages(), QStringList{P + empty + " 是空文件" + EndP});
    QCOMPARE(platform::userSettings()->value("Directory").toString(), QFileInfo(empty).absolutePath());
}

void TestSaveLoad::firstLoadOpensInWorkingDirectory()
{
    // Nothing remembered yet: the dialog lists the working directory, as
    // the save dialog does, not the machine's drives.
    QVERIFY(QDir(dir.path()).mkpath("work"));
    const QString work = QDir(dir.path()).absoluteFilePath("work");
    write("work/here.txt", crlf(frames(2, 1)));
    platform::userSettings()->remove("Directory");
    const QString previous = QDir::currentPath();
    // Put back before the checks, since a failing one returns at once.
    QVERIFY(QDir::setCurrent(work));
    QString shown;
    QStringList listed;
    // Notes folder and listing while the dialog is open; the listing fills in the background, so
    // it is waited for.
    driver->onDialog = [&](QFileDialog *dialog) {
        shown = dialog->directoryUrl().toLocalFile();
        auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("treeView"));
        QVERIFY(view && view->model());
        (void)QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) > 0; }, 10000);
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
            listed << view->model()->index(r, 0, view->rootIndex()).data().toString();
    };
    driver->answers = QStringList{QString()};
    w->on_pushButtonLoad_clicked();
    QDir::setCurrent(previous);
    // Canonical paths are compared, since the temporary folder may be reached through a symbolic
    // link.
    QCOMPARE(QFileInfo(shown).canonicalFilePath(), QFileInfo(work).canonicalFilePath());
    QCOMPARE(listed, QStringList{"here.txt"});
    // Cancelled: still nothing remembered.
    QVERIFY(platform::userSettings()->value("Directory").isNull());
}

void TestSaveLoad::saveRemembersFolder()
{
    QVERIFY(QDir(dir.path()).mkpath("saved"));
    QVERIFY(QDir(dir.path()).mkpath("loaded"));
    // The load makes "loaded" the remembered folder, so the check after the save can only pass if
    // the save has changed it.
    load(write("loaded/first.txt", crlf(frames(3, 2))));
    const QString saved = path("saved/run.txt");
    save(saved);
    QCOMPARE(messages(), QStringList{P + "Save success!" + EndP});
    QCOMPARE(platform::userSettings()->value("Directory").toString(), QFileInfo(saved).absolutePath());

    // The next load opens where the capture went.
    driver->answers = QStringList{QString()};
    w->on_pushButtonLoad_clicked();
    QCOMPARE(QDir(driver->dialogs.last().directory), QDir(QFileInfo(saved).absolutePath()));
    // A cancelled save remembers nothing.
    driver->answers = QStringList{QString()};
    w->on_pushButtonSave_clicked();
    QCOMPARE(platform::userSettings()->value("Directory").toString(), QFileInfo(saved).absolutePath());
}

void TestSaveLoad::saveAfterOverlayReloadsFirstLength()
{
    // Three channels overlaid by two: the saved file holds lines of two
    // lengths, and reloads only those of its first line's length, saying
    // how many it left out.
    load(write("three.txt", crlf(frames(5, 3))));
    // Stored are now five lines of three values followed by four of two, which is the order they
    // are saved in.
    load(write("two.txt", crlf(frames(4, 2, 1000))), true);
    const QString saved = path("overlaid.txt");
    save(saved);
    QCOMPARE(w->frameLines.size(), 9);

    load(saved);
    QCOMPARE(w->frameLines.toList(), frames(5, 3));
    QCOMPARE(w->channelCount, 3);
    QCOMPARE(status(*w)->text(), "10 lines read in " + saved
                                     + "; 4 lines skipped (not a frame of the first line's length), "
                                       "the first at line 6");
}

void TestSaveLoad::loadCannotOpen()
{
    load(write("shown.txt", crlf(frames(2, 2))));
    const QString gone = write("gone.txt", crlf(frames(2, 1)));
    // Removes the file between the dialog and the load. The dialog only accepts an existing file,
    // so it has to be there until then.
    driver->afterAccept = [gone] { QFile::remove(gone); };
    load(gone);
    QCOMPARE(messages(), QStringList{P + "Can not open file " + gone + EndP});
    QCOMPARE(driver->boxes.first().title, QStringLiteral("warning"));
    QCOMPARE(w->channelCount, 2);
    QCOMPARE(w->loadingWidget, nullptr);
}

void TestSaveLoad::loadRefusesNonRegular_data()
{
    QTest::addColumn<QString>("name"); // empty: a FIFO made for the test
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << QString() << "a FIFO";
    QTest::newRow("device") << "/dev/zero" << "a device";
}

// Refused before it is opened, so the window never waits on a FIFO's
// writer; what is shown stays.
void TestSaveLoad::loadRefusesNonRegular()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    load(write("shown.txt", crlf(frames(2, 2))));
    // Leaves only the boxes of the two refused loads for the comparison at the end.
    driver->boxes.clear();
    if (name.isEmpty()) {
        name = path(QStringLiteral("fifo.txt"));
        // mkfifo fails if the name exists, so a leftover is cleared first.
        QFile::remove(name);
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    }
    // Should the load open the FIFO after all, a writer ends its wait so
    // that the test fails instead of hanging.
    std::atomic<bool> done{false};
    std::thread unblock([&] {
        // Waits up to 100 * 100 ms, 10 seconds, and ends early once the loads are done.
        for (int i = 0; i < 100 && !done; ++i)
            QThread::msleep(100);
        if (!done && kind == QLatin1String("a FIFO")) {
            // Opening and closing the writing end releases a reader that waits for a writer. With
            // O_NONBLOCK the open fails at once if no reader is there, so the thread cannot hang
            // itself.
            const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    load(name);
    // Both load buttons have to refuse the file, so the same message is expected twice.
    load(name, true);
    done = true;
    // Joined before the checks: a failing one returns from the function, and destroying a thread
    // that is still joinable ends the program. The thread also uses locals of this function.
    unblock.join();
    const QString text = P + name + ": is " + kind + ", not a regular file" + EndP;
    QCOMPARE(messages(), (QStringList{text, text}));
    QCOMPARE(w->channelCount, 2);
    QCOMPARE(w->loadingWidget, nullptr);
}

// Supplies main() with an application object, which the widgets need. The moc file is included
// below because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestSaveLoad)
#include "tst_saveload.moc"
