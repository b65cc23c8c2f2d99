#pragma once

#include <QDirIterator>
#include <QFile>
#include <QString>

#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a check with the folder made read-only. The superuser writes into such a folder anyway,
// so when the tests run as root the check runs in a child process as "nobody", which owns the
// folder and its files; its result comes back as the exit status (0 to 255).
inline int WithReadOnlyFolder(const QString &folder, const std::function<int()> &check)
{
    const QByteArray path = QFile::encodeName(folder);
    constexpr uid_t kNobody = 65534;
    const bool root = geteuid() == 0;
    if (root) {
        if (chown(path.constData(), kNobody, kNobody) != 0) {
            return -1;
        }
        QDirIterator files(folder, QDir::Files | QDir::Hidden);
        while (files.hasNext()) {
            if (chown(QFile::encodeName(files.next()).constData(), kNobody, kNobody) != 0) {
                return -1;
            }
        }
    }
    chmod(path.constData(), 0555);
    int result = -1;
    if (!root) {
        result = check();
    } else if (const pid_t child = fork(); child == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) {
            _exit(255);
        }
        _exit(check());
    } else if (child > 0) {
        int status = 0;
        if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
            result = WEXITSTATUS(status);
        }
    }
    chmod(path.constData(), 0700);
    return result;
}
