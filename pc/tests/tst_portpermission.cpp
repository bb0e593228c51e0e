// SPDX-License-Identifier: GPL-3.0-or-later
// A port that is not the user's: the reason names the device's group and the
// cure, in palvitra-cli and the window's status line alike; every other
// failure keeps the port's own wording.
#include <QTemporaryDir>
#include <QtTest>

#include <QLabel>

#include "mainwindow.h"
#include "core/platform.h"
#include "ptywindow.h"
#include "windowtest.h"

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The closing words of two expected answers, kept once. Rows where the same cure comes in another
// place or sentence spell it out.
const QString kUdev = QStringLiteral("install the package's udev rule");

// The calling process as an account in no group that may open a root-owned
// device, for as long as it lives; the effective ids only, so they come back.
class Unprivileged
{
public:
    Unprivileged()
    {
        // Asked with size 0, getgroups only returns how many supplementary groups there are; the
        // second call then fills a vector of exactly that size.
        m_groups.resize(size_t(::getgroups(0, nullptr)));
        ::getgroups(int(m_groups.size()), m_groups.data());
        // The user id goes last: once it is no longer 0, the process may not change its groups any
        // more. The chain stops at the first failure, so m_ok is true only when all three steps
        // worked.
        m_ok = ::setgroups(0, nullptr) == 0 && ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    ~Unprivileged()
    {
        // The reverse order of the constructor: the effective user id must be 0 again before the
        // group calls are permitted. The ids return to 0, not to remembered values, so this class
        // is for a process that started with both at 0. A failure aborts, as later tests would
        // otherwise run with the wrong ids.
        if (::seteuid(0) != 0 || ::setegid(0) != 0 || ::setgroups(m_groups.size(), m_groups.data()) != 0)
            qFatal("cannot take back the root ids");
    }
    bool ok() const { return m_ok; }

private:
    // The supplementary groups found at construction, which the destructor puts back.
    std::vector<gid_t> m_groups;
    bool m_ok = false;
};

// The pseudo-terminal's slave as a device of root's in group dialout, which
// that group may read and write, as USB serial adapters come.
bool makeDialoutDevice(const PtyPair &pty, gid_t *gid)
{
    // getgrnam's result lies in storage that a later lookup may overwrite, so the id is copied out
    // at once.
    const group *dialout = ::getgrnam("dialout");
    if (!dialout)
        return false;
    *gid = dialout->gr_gid;
    const QByteArray path = QFile::encodeName(pty.slavePath());
    // With 0660 an account that is neither root nor in dialout gets no access at all, which is
    // what makes the open fail in windowNamesGroup().
    return ::chown(path.constData(), 0, dialout->gr_gid) == 0 && ::chmod(path.constData(), 0660) == 0;
}

} // namespace

// Tests the answer in layers: the sentence as a function of error, owner and rule; then the
// lookups that supply these; last the status line of a window that fails to open a real port.
class TestPortPermission : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareAcquisitionTests(); }
    void cleanup() { endAcquisitionTest(); }

    void reason_data();
    void reason();
    void ruleCovers();
    void deviceFileOfName_data();
    void deviceFileOfName();
    void ownerOfRealDevice();
    void windowNamesGroup();
    void otherFailureKeepsWording();
};

void TestPortPermission::reason_data()
{
    QTest::addColumn<int>("openErrno");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("groupMayReadWrite");
    QTest::addColumn<bool>("covered"); // the udev rule covers the port
    QTest::addColumn<QString>("expected"); // empty: no answer of its own

    const QString dialout = QStringLiteral(
        "permission denied — the port belongs to group dialout; add yourself with "
        "`sudo usermod -aG dialout $USER` and log in again, or install the package's udev rule");
    QTest::newRow("dialout") << EACCES << true << "dialout" << true << true << dialout;
    QTest::newRow("not permitted") << EPERM << true << "dialout" << true << true << dialout;
    QTest::newRow("uucp") << EACCES << true << "uucp" << true << true
                          << QStringLiteral("permission denied — the port belongs to group uucp; add yourself with "
                                            "`sudo usermod -aG uucp $USER` and log in again, or ") + kUdev;
    // Joining a group that may not read and write would cure nothing, so the sentence names the
    // owner instead and offers no usermod.
    QTest::newRow("group without access") << EACCES << true << "tty" << false << true
                                          << QStringLiteral("permission denied — only its owner root may open the "
                                                            "port; install the package's udev rule, or ask the "
                                                            "machine's administrator for access");
    // The group stays empty here because reason() passes no owner at all when known is false.
    QTest::newRow("owner unknown") << EACCES << false << "" << false << true
                                   << QStringLiteral("permission denied — add yourself to the group that owns the "
                                                     "port (ls -l shows it) and log in again, or ") + kUdev;
    // A port the rule does not cover (ttyS0, a pseudo-terminal): no word of it.
    QTest::newRow("dialout, not the rule's")
        << EACCES << true << "dialout" << true << false
        << QStringLiteral("permission denied — the port belongs to group dialout; add yourself with "
                          "`sudo usermod -aG dialout $USER` and log in again");
    QTest::newRow("group without access, not the rule's")
        << EACCES << true << "tty" << false << false
        << QStringLiteral("permission denied — only its owner root may open the port; ask the machine's "
                          "administrator for access");
    QTest::newRow("owner unknown, not the rule's")
        << EACCES << false << "" << false << false
        << QStringLiteral("permission denied — add yourself to the group that owns the port (ls -l shows it) and "
                          "log in again, or ask the machine's administrator");
    // From here on the error is not one of permission. Owner and rule are those of the first row,
    // so only the error number can make the answer absent.
    QTest::newRow("no such device") << ENOENT << true << "dialout" << true << true << QString();
    QTest::newRow("busy") << EBUSY << true << "dialout" << true << true << QString();
    QTest::newRow("may open") << 0 << true << "dialout" << true << true << QString();
}

void TestPortPermission::ruleCovers()
{
    // By the device's own name, whatever link the user gave.
    QTemporaryDir dir;
    const QString adapter = dir.filePath(QStringLiteral("ttyUSB7"));
    QFile(adapter).open(QIODevice::WriteOnly);
    // The link's name has nothing of ttyUSB or ttyACM in it, so the check below holds only if the
    // link is followed to ttyUSB7.
    const QString byId = dir.filePath(QStringLiteral("usb-Board_1234-if00-port0"));
    QVERIFY(QFile::link(adapter, byId));
    for (const QString &path : {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyACM12"), byId})
        QVERIFY2(platform::udevRuleCovers(path), qPrintable(path));
    // The last path has the adapter's prefix but no number after it, which is not enough.
    for (const QString &path : {QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/pts/3"), QStringLiteral("/dev/ttyUSB")})
        QVERIFY2(!platform::udevRuleCovers(path), qPrintable(path));
}

void TestPortPermission::reason()
{
    QFETCH(int, openErrno);
    QFETCH(bool, known);
    QFETCH(QString, group);
    QFETCH(bool, groupMayReadWrite);
    QFETCH(bool, covered);
    QFETCH(QString, expected);

    std::optional<platform::DeviceOwner> owner;
    if (known)
        owner = platform::DeviceOwner{QStringLiteral("root"), group, groupMayReadWrite};
    const std::optional<QString> answer = platform::permissionReason(openErrno, owner, covered);
    // An empty expected text stands for no answer, not for an empty one; the text is compared only
    // where there is an answer.
    QCOMPARE(answer.has_value(), !expected.isEmpty());
    if (answer)
        QCOMPARE(*answer, expected);
}

void TestPortPermission::deviceFileOfName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("bare name") << "ttyUSB0" << "/dev/ttyUSB0";
    QTest::newRow("path") << "/dev/pts/3" << "/dev/pts/3";
    // A full path outside /dev stays as given; only a bare name gets /dev/ in front.
    QTest::newRow("elsewhere") << "/tmp/ttyV0" << "/tmp/ttyV0";
}

void TestPortPermission::deviceFileOfName()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(platform::deviceFile(name), path);
}

void TestPortPermission::ownerOfRealDevice()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    const QByteArray path = QFile::encodeName(pty.slavePath());
    struct stat st {};
    QVERIFY(::stat(path.constData(), &st) == 0);
    // The group's name is looked up here independently, so the test holds whichever group the
    // system gives its pseudo-terminals.
    const group *own = ::getgrgid(st.st_gid);
    QVERIFY(own);

    std::optional<platform::DeviceOwner> owner = platform::deviceOwner(pty.slavePath());
    QVERIFY(owner);
    QCOMPARE(owner->group, QString::fromLocal8Bit(own->gr_name));
    // 0620 lets the group write but not read, and half the access must not count; 0660 below gives
    // both.
    QVERIFY(::chmod(path.constData(), 0620) == 0);
    QVERIFY(!platform::deviceOwner(pty.slavePath())->groupMayReadWrite);
    QVERIFY(::chmod(path.constData(), 0660) == 0);
    QVERIFY(platform::deviceOwner(pty.slavePath())->groupMayReadWrite);
    QVERIFY(!platform::deviceOwner(QStringLiteral("/dev/palvitra-no-such-port")));
}

void TestPortPermission::windowNamesGroup()
{
    if (::geteuid() != 0)
        QSKIP("needs root to hand the port to group dialout; the answer's logic is checked above");
    OfferedPty pty;
    QVERIFY(pty.isValid());
    gid_t gid = 0;
    if (!makeDialoutDevice(pty, &gid))
        QSKIP("no group dialout on this system");
    MainWindow w;
    const QString expected = QStringLiteral("Can not open ") + pty.slavePath()
                             + QStringLiteral(": permission denied — the port belongs to group dialout; add "
                                              "yourself with `sudo usermod -aG dialout $USER` and log in again");
    {
        // The inner block bounds the loss of rights: the window and the pseudo-terminal are made
        // before it as root, and the ids are back before the status line is compared, also when a
        // check inside returns early.
        Unprivileged nobody;
        QVERIFY(nobody.ok());
        // Only the effective ids changed, so this holds only if accessError() judges by them; a
        // plain access() would go by the real user id, still root.
        QCOMPARE(platform::accessError(pty.slavePath()), EACCES);
        startOn(w, pty.slavePath());
        QTRY_VERIFY(!w.serialThread);
    }
    // The port is a pseudo-terminal, which the udev rule does not cover, so the sentence ends
    // after "log in again".
    QCOMPARE(status(w)->text(), expected);
}

void TestPortPermission::otherFailureKeepsWording()
{
    qputenv("PALVITRA_PORTS", "/dev/palvitra-no-such-port");
    MainWindow w;
    startOn(w, QStringLiteral("/dev/palvitra-no-such-port"));
    QTRY_VERIFY(!w.serialThread);
    // ENOENT has no answer of its own, as in the "no such device" row, so the system's wording
    // follows the port's name.
    QCOMPARE(status(w)->text(), QStringLiteral("Can not open /dev/palvitra-no-such-port: No such file or directory"));
}

QTEST_MAIN(TestPortPermission)
#include "tst_portpermission.moc"
