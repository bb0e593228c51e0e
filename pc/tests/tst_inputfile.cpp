// SPDX-License-Identifier: GPL-3.0-or-later
// What a path names, before anything opens it: only regular files are read,
// and an output that is one of the inputs, however spelt, is caught.

#include "core/inputfile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Tries the two path checks on one temporary folder holding a file, a soft and a hard link to it,
// a FIFO, a link to that and a folder. The folder is filled once before the other slots run, and
// they add nothing to it, so their order does not matter. Refusals are compared down to the
// wording of the reason.
class TestInputFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void checkRegular_data();
    void checkRegular();
    void notInput_data();
    void notInput();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestInputFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile f(path(QStringLiteral("run.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("AA 55 00 FF\r\n") > 0);
    f.close();
    QVERIFY(QFile::link(path(QStringLiteral("run.txt")), path(QStringLiteral("link.txt"))));
    // A second name for the same file with no link to follow, so comparing resolved paths alone
    // would not find it equal to run.txt.
    QCOMPARE(::link(QFile::encodeName(path(QStringLiteral("run.txt"))).constData(),
                    QFile::encodeName(path(QStringLiteral("hard.txt"))).constData()),
             0);
    // Opening a FIFO to read can block until a writer comes, so it has to be told apart before the
    // opening.
    QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo.txt"))).constData(), 0600), 0);
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.txt")));
    QVERIFY(QFile::link(path(QStringLiteral("fifo.txt")), path(QStringLiteral("fifolink.txt"))));
}

void TestInputFile::checkRegular_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // empty: accepted
    QTest::newRow("regular file") << "run.txt" << QString();
    QTest::newRow("link to one") << "link.txt" << QString();
    QTest::newRow("missing: the opening says so") << "none.txt" << QString();
    QTest::newRow("FIFO") << "fifo.txt" << "a FIFO";
    QTest::newRow("link to a FIFO") << "fifolink.txt" << "a FIFO";
    QTest::newRow("folder") << "folder.txt" << "a folder";
    QTest::newRow("device") << "/dev/null" << "a device";
}

void TestInputFile::checkRegular()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    // The device is given by its full path; the other names are taken inside the temporary folder.
    const QString p = name.startsWith(QLatin1Char('/')) ? name : path(name);
    const Result<QString> r = inputfile::checkRegular(p);
    QCOMPARE(r.ok(), kind.isEmpty());
    if (!kind.isEmpty())
        QCOMPARE(r.reason(), p + QStringLiteral(": is ") + kind + QStringLiteral(", not a regular file"));
}

void TestInputFile::notInput_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("same");
    QTest::newRow("the same name") << "run.txt" << "run.txt" << true;
    QTest::newRow("through a link") << "link.txt" << "run.txt" << true;
    QTest::newRow("a hard link") << "hard.txt" << "run.txt" << true;
    QTest::newRow("through ..") << "folder.txt/../run.txt" << "run.txt" << true;
    // This output is never created: a file that does not exist yet has to pass.
    QTest::newRow("another file") << "other.png" << "run.txt" << false;
    QTest::newRow("standard output") << "-" << "run.txt" << false;
    QTest::newRow("standard input") << "run.txt" << "-" << false;
}

void TestInputFile::notInput()
{
    QFETCH(QString, output);
    QFETCH(QString, input);
    QFETCH(bool, same);
    const auto full = [this](const QString &n) { return n == QLatin1String("-") ? n : path(n); };
    // A bare - is always among the inputs, so the row with - as output shows that two equal dashes
    // are not taken for one file.
    const Result<QString> r = inputfile::checkNotInput(full(output), {QStringLiteral("-"), full(input)});
    QCOMPARE(!r, same);
    // The reason gives both paths as the caller spelt them, not the file they lead to.
    if (same)
        QCOMPARE(r.reason(), full(output) + QStringLiteral(": would overwrite the input ") + full(input));
}

QTEST_GUILESS_MAIN(TestInputFile)
#include "tst_inputfile.moc"
