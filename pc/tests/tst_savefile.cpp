// SPDX-License-Identifier: GPL-3.0-or-later
// Every save of the window onto a real full filesystem: each says so with
// the system's reason, leaves the file that was there byte for byte as it
// was and leaves nothing beside it; with room it replaces the file whole.
// The save unit itself: links, devices and permissions.

#include "core/capturefile.h"
#include "fulldisk.h"
#include "core/savefile.h"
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

QTEST_MAIN(TestSaveFile)
#include "tst_savefile.moc"
