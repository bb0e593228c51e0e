// SPDX-License-Identifier: GPL-3.0-or-later
// Every save of the window onto a real full filesystem: each says so with
// the system's reason, leaves the file that was there byte for byte as it
// was and leaves nothing beside it; with room it replaces the file whole.
// The save unit itself: links, devices and permissions; links a second
// user planted in a shared folder, the file beside private from its
// creation, modes, owners and hard links kept, a file the user may not
// write refused, and nothing left when a signal ends the program.

#include "core/capturefile.h"
#include "fulldisk.h"
#include "core/savefile.h"
#include "otheruser.h"
#include "tuningexport.h"

#include <QFileInfo>
#include <QtTest>

#include <functional>

#include <sys/stat.h>

namespace {

using Save = std::function<Result<QString>(const QString &path)>;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A capture of half a megabyte.
QVector<QString> longCapture()
{
    QVector<QString> lines;
    for (int i = 0; i < 20000; ++i)
        lines.append(QStringLiteral("AA 55 02 %1 00 20 00 E3").arg(i % 256, 2, 16, QLatin1Char('0')).toUpper());
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(Save)

class TestSaveFile : public QObject
{
    Q_OBJECT

private slots:
    void fullDisk_data();
    void fullDisk();
    void replacesWhole_data();
    void replacesWhole();
    void keepsLinkAndPermissions();
    void writesDeviceInPlace();
    void noteSaysWhich();
    void linksInSharedFolder_data();
    void linksInSharedFolder();
    void partIsPrivate();
    void keepsModeAndOwner_data();
    void keepsModeAndOwner();
    void keepsEveryName();
    void refusedWhereNotWritable();
    void partsGoOnSignal();
};

void TestSaveFile::fullDisk_data()
{
    QTest::addColumn<Save>("save");
    QTest::addColumn<QString>("prefix"); // of the warning, before "NAME: reason"
    QTest::newRow("the save unit") << Save([](const QString &p) { return savefile::save(p, QByteArray(9000, 'n')); })
                                   << QString();
    QTest::newRow("保存 (capture)") << Save([](const QString &p) { return capturefile::saveCapture(p, longCapture()); })
                                  << QStringLiteral("Can not write file ");
    QTest::newRow("保存配置") << Save([](const QString &p) {
        return tuningexport::writeConfig(p, tuning::TuneConfig::moduleDefaults());
    }) << QString();
    QTest::newRow("保存报告图 PNG") << Save([](const QString &p) {
        return tuningexport::writeReport(p, QStringLiteral("run.txt"), tuning::Analysis());
    }) << QString();
    QTest::newRow("保存报告图 PDF") << Save([](const QString &p) {
        return tuningexport::writeReport(p + QStringLiteral(".pdf"), QStringLiteral("run.txt"), tuning::Analysis());
    }) << QString();
}

// 保存事件 is the event list's saveCsv, tested with its events in
// tst_eventlist.
void TestSaveFile::fullDisk()
{
    QFETCH(Save, save);
    QFETCH(QString, prefix);
    // Room for each save once the filler is gone.
    FullDisk disk("2m");
    QVERIFY(disk.isValid());
    const QString path = disk.path(QStringLiteral("saved"));
    const bool pdf = QByteArray(QTest::currentDataTag()).endsWith("PDF");
    const QString target = pdf ? path + QStringLiteral(".pdf") : path;
    const QByteArray earlier("the earlier file, which must survive\n");
    QVERIFY(writeFile(target, earlier));
    QVERIFY(disk.fill());

    const Result<QString> r = save(path);
    disk.unfill();
    QVERIFY(!r);
    QCOMPARE(r.reason(), prefix + target + QStringLiteral(": ") + disk.reason());
    QCOMPARE(readFile(target), earlier);
    QCOMPARE(disk.names(), QStringList{QFileInfo(target).fileName()});

    // With room, the same save replaces the file whole.
    const Result<QString> again = save(path);
    QVERIFY2(again.ok(), qPrintable(again.reason()));
    QVERIFY(readFile(target) != earlier && readFile(target).size() > 0);
    QCOMPARE(disk.names(), QStringList{QFileInfo(target).fileName()});
}

void TestSaveFile::replacesWhole_data()
{
    QTest::addColumn<QByteArray>("earlier"); // empty: no file there
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("a new file") << QByteArray() << QByteArray("new\r\n");
    QTest::newRow("a longer file cut to the new length") << QByteArray(5000, 'o') << QByteArray("new\r\n");
    QTest::newRow("an empty save") << QByteArray("old") << QByteArray();
}

void TestSaveFile::replacesWhole()
{
    QFETCH(QByteArray, earlier);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    if (!earlier.isEmpty())
        QVERIFY(writeFile(path, earlier));
    const Result<QString> r = savefile::save(path, bytes);
    QVERIFY2(r.ok(), qPrintable(r.reason()));
    QCOMPARE(readFile(path), bytes);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.txt")});
}

// A link keeps pointing at the file, which gets the new bytes and keeps
// who may read it.
void TestSaveFile::keepsLinkAndPermissions()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("real.h"));
    const QString link = dir.filePath(QStringLiteral("link.h"));
    QVERIFY(writeFile(file, "old"));
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QFile::Permissions before = QFile::permissions(file);
    QVERIFY(QFile::link(file, link));
    const Result<QString> r = savefile::save(link, "new");
    QVERIFY2(r.ok(), qPrintable(r.reason()));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(file), QByteArray("new"));
    QCOMPARE(QFile::permissions(file), before);
}

// A device is written, never replaced by a file of its name.
void TestSaveFile::writesDeviceInPlace()
{
    const Result<QString> r = savefile::save(QStringLiteral("/dev/null"), "bytes");
    QVERIFY2(r.ok(), qPrintable(r.reason()));
    struct stat st {};
    QVERIFY(::stat("/dev/null", &st) == 0 && S_ISCHR(st.st_mode));
    const Result<QString> full = savefile::save(QStringLiteral("/dev/full"), "bytes");
    QVERIFY(!full);
    QCOMPARE(full.reason(), QStringLiteral("/dev/full: ") + QString::fromLocal8Bit(std::strerror(ENOSPC)));
}

// The window's note after a save asked for in a dialog.
void TestSaveFile::noteSaysWhich()
{
    tuningexport::SaveOutcome cancelled;
    QCOMPARE(cancelled.note(), QString());
    tuningexport::SaveOutcome saved;
    saved.file = QStringLiteral("/tmp/a.h");
    QCOMPARE(saved.note(), QStringLiteral("已保存 /tmp/a.h"));
    saved.result = Result<QString>::failure(QStringLiteral("/tmp/a.h: No space left on device"));
    QCOMPARE(saved.note(), QStringLiteral("/tmp/a.h: No space left on device"));
}

void TestSaveFile::linksInSharedFolder_data()
{
    QTest::addColumn<bool>("shared");     // the folder is 1777
    QTest::addColumn<bool>("othersLink"); // the link is nobody's
    QTest::addColumn<bool>("othersFolder"); // the folder is nobody's
    QTest::addColumn<bool>("dangling");
    QTest::addColumn<QString>("refusal"); // empty: the save goes through the link
    QTest::newRow("another user's link in /tmp") << true << true << false << false
                                                << "is a link another user made in a shared folder; it is not followed";
    QTest::newRow("another user's dangling link in /tmp")
        << true << true << false << true << "is a link another user made in a shared folder; it is not followed";
    QTest::newRow("the folder owner's link") << true << true << true << false << "";
    QTest::newRow("my own link in /tmp") << true << false << false << false << "";
    QTest::newRow("my own dangling link in /tmp") << true << false << false << true << "";
    QTest::newRow("another user's link in a folder not shared") << false << true << false << false << "";
    QTest::newRow("another user's dangling link anywhere")
        << false << true << false << true << "is another user's link to a missing file; it is not followed";
}

// As the trial did: a second user plants out.csv in a shared folder as a
// link to a file of the saving user's; the save must never replace that
// file, nor make one where a dangling link points.
void TestSaveFile::linksInSharedFolder()
{
    QFETCH(bool, shared);
    QFETCH(bool, othersLink);
    QFETCH(bool, othersFolder);
    QFETCH(bool, dangling);
    QFETCH(QString, refusal);
    if (const QString why = otheruser::missing(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("shared")));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), shared ? 01777 : 0755) == 0);
    if (othersFolder)
        QVERIFY(otheruser::give(folder));
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    if (!dangling)
        QVERIFY(writeFile(victim, "mine, not to be replaced\n"));
    const QString link = folder + QStringLiteral("/out.csv");
    QVERIFY(QFile::link(victim, link));
    if (othersLink)
        QVERIFY(otheruser::give(link));

    const Result<QString> r = savefile::save(link, "the new content\n");
    if (refusal.isEmpty()) {
        QVERIFY2(r.ok(), qPrintable(r.reason()));
        QCOMPARE(readFile(dangling ? link : victim), QByteArray("the new content\n"));
        return;
    }
    QVERIFY(!r);
    QCOMPARE(r.reason(), link + QStringLiteral(": ") + refusal);
    QCOMPARE(readFile(victim), dangling ? QByteArray("<unreadable>") : QByteArray("mine, not to be replaced\n"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("out.csv")});
}

// The file beside is private before its first byte: 0600 whatever the
// umask, hidden, random, in the target's folder; the saved file then has
// the umask's mode like any new file.
void TestSaveFile::partIsPrivate()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    const mode_t mask = ::umask(0);
    savefile::SaveFile a(path), b(path);
    QVERIFY(a.open().ok() && b.open().ok());
    ::umask(mask);
    for (const savefile::SaveFile *f : {&a, &b}) {
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(f->partPath()).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0600);
        QCOMPARE(QFileInfo(f->partPath()).absolutePath(), QFileInfo(path).absolutePath());
        QVERIFY(QFileInfo(f->partPath()).fileName().startsWith(QStringLiteral(".out.csv.")));
    }
    QVERIFY(a.partPath() != b.partPath());
    QVERIFY(a.write("bytes").ok());
    const Result<QString> r = a.commit();
    QVERIFY2(r.ok(), qPrintable(r.reason()));
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), int(0666 & ~mask));
}

void TestSaveFile::keepsModeAndOwner_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("othersFile"); // owned by nobody (root only)
    QTest::newRow("0640") << 0640 << false;
    QTest::newRow("0600") << 0600 << false;
    QTest::newRow("2755, set-group-id") << 02755 << false;
    QTest::newRow("0444 as root") << 0444 << false;
    QTest::newRow("another user's 0640 as root") << 0640 << true;
    QTest::newRow("another user's 2755 as root") << 02755 << true;
}

// A replaced file keeps who may read and run it and whose it is: root's
// save must not turn 444 into 644, 2755 into 755, or nobody's file into
// root's.
void TestSaveFile::keepsModeAndOwner()
{
    QFETCH(int, mode);
    QFETCH(bool, othersFile);
    if ((othersFile || mode == 0444) && ::geteuid() != 0)
        QSKIP("needs root: only root writes a 0444 file and owns nothing of another's");
    if (othersFile && !otheruser::nobody().valid)
        QSKIP("needs the user nobody");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.h"));
    QVERIFY(writeFile(path, "old"));
    if (othersFile)
        QVERIFY(otheruser::give(path));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    struct stat before {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
    const Result<QString> r = savefile::save(path, "new");
    QVERIFY2(r.ok(), qPrintable(r.reason()));
    QCOMPARE(readFile(path), QByteArray("new"));
    struct stat after {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &after) == 0);
    QCOMPARE(int(after.st_mode & 07777), mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
}

// A file of two names: both read the new content, it stays one file.
void TestSaveFile::keepsEveryName()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.csv"));
    const QString other = dir.filePath(QStringLiteral("two.csv"));
    QVERIFY(writeFile(path, QByteArray(5000, 'o')));
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);
    struct stat before {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
    const Result<QString> r = savefile::save(path, "new\n");
    QVERIFY2(r.ok(), qPrintable(r.reason()));
    QCOMPARE(readFile(path), QByteArray("new\n"));
    QCOMPARE(readFile(other), QByteArray("new\n"));
    struct stat after {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &after) == 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(int(after.st_nlink), 2);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A write-protected file, as its owner who is not root: refused with the
// system's reason as a shell's ">" is, and the window's 保存 says
// "Can not open file"; the file stays as it was.
void TestSaveFile::refusedWhereNotWritable()
{
    QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
    const QString path = dir.filePath(QStringLiteral("protected.txt"));
    QVERIFY(writeFile(path, "kept\n"));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    const auto tryBoth = [path] {
        const Result<QString> saved = savefile::save(path, "new");
        const Result<QString> window = capturefile::saveCapture(path, {QStringLiteral("AA 55 00 FF")});
        return saved.reason() + QLatin1Char('|') + window.reason();
    };
    QString got;
    if (::geteuid() == 0) {
        if (const QString why = otheruser::missing(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(otheruser::give(path));
        got = otheruser::runAsNobody(tryBoth);
    } else {
        got = tryBoth();
    }
    QCOMPARE(got, path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EACCES))
                      + QStringLiteral("|Can not open file ") + path);
    QCOMPARE(readFile(path), QByteArray("kept\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("protected.txt")});
}

// What a signal's handler calls before the program ends: every save under
// way loses its file beside, the earlier file stays.
void TestSaveFile::partsGoOnSignal()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    QVERIFY(writeFile(path, "earlier"));
    savefile::SaveFile a(path), b(dir.filePath(QStringLiteral("new.csv")));
    QVERIFY(a.open().ok() && b.open().ok() && a.write("part").ok());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    savefile::removeParts();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("run.csv")});
    QCOMPARE(readFile(path), QByteArray("earlier"));
}

QTEST_MAIN(TestSaveFile)
#include "tst_savefile.moc"
