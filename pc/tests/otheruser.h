// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A second user for the tests of files others can reach: the system's
// "nobody". Root (as in CI) can give a file or a link to that user and run
// code as that user in a child process; other runs skip what needs it, with
// the reason.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace otheruser {

struct User {
    bool valid = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// "nobody", when there is one.
inline User nobody()
{
    User u;
    if (const passwd *pw = ::getpwnam("nobody")) {
        u.valid = true;
        u.uid = pw->pw_uid;
        u.gid = pw->pw_gid;
    }
    return u;
}

// Empty when the tests can act as another user; otherwise why not.
inline QString missing()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root, to act as a second user");
    if (!nobody().valid)
        return QStringLiteral("needs the user nobody");
    return QString();
}

// Gives path (a link itself, not what it points at) to nobody.
inline bool give(const QString &path)
{
    const User u = nobody();
    return u.valid && ::lchown(QFile::encodeName(path).constData(), u.uid, u.gid) == 0;
}

// Runs job as nobody in a child process; its text comes back. The child
// ends without running the parent's exit code.
inline QString runAsNobody(const std::function<QString()> &job)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return QStringLiteral("<no pipe>");
    const User u = nobody();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        QByteArray out = "<not nobody>";
        if (::setgroups(0, nullptr) == 0 && ::setgid(u.gid) == 0 && ::setuid(u.uid) == 0)
            out = job().toLocal8Bit();
        for (qint64 done = 0; done < out.size();) {
            const ssize_t n = ::write(pipeFds[1], out.constData() + done, size_t(out.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, int(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return QString::fromLocal8Bit(got);
}

} // namespace otheruser
