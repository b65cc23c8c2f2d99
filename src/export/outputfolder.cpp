/*
 * Creates new files in the user's own folder without replacing any that are there, and words the
 * status bar texts about them. createFile makes the folder, opens it, checks owner and mode on
 * that descriptor, then tries numbered names until an exclusive open succeeds. The caller gets the
 * path and, if it passed a QFile, the open handle in it. System failures come back as an empty
 * path and the text for errno.
 */
#include "outputfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return qt_error_string(error);
}

// Closes a descriptor on every way out.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The number goes before the last dot: "a.tar.gz" with n = 2 gives "a.tar (2).gz". A dot at index
// 0 starts no suffix, so ".cfg" becomes ".cfg (2)".
QString numberedName(const QString &fileName, int n)
{
    if (n == 1) {
        return fileName;
    }
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString suffix = dot > 0 ? fileName.mid(dot) : QString();
    return stem + QStringLiteral(" (%1)").arg(n) + suffix;
}

} // namespace

OutputFolder::OutputFolder(QString path)
    : m_path(std::move(path))
{
}

QString OutputFolder::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("lanetimer"));
}

bool OutputFolder::make() const
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    ::mkdir(QFile::encodeName(m_path).constData(), 0700);
    return QFileInfo(m_path).isDir();
}

QString OutputFolder::createFile(const QString &fileName, QFile *file, QString *error) const
{
    auto fail = [error](const QString &reason) {
        if (error) {
            *error = reason;
        }
        return QString();
    };
    // The name must be a single path component, since a slash or ".." would lead openat out of the
    // folder.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName == QLatin1String(".")
        || fileName == QLatin1String("..")) {
        return fail(systemError(EINVAL));
    }
    const QByteArray folder = QFile::encodeName(m_path);
    const QString parent = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(parent)) {
        return fail(systemError(errno));
    }
    // A folder left from an earlier run is fine. If something else has the name, O_DIRECTORY makes
    // the open below fail.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
        return fail(systemError(errno));
    }
    Descriptor dir;
    // The checks and the file creation all use this descriptor, so they concern the same directory
    // even if the path is renamed in between.
    dir.fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status = {};
    if (dir.fd < 0 || ::fstat(dir.fd, &status) != 0) {
        return fail(systemError(errno));
    }
    // Another user's folder in our place could be read, or its files swapped, by that user.
    if (status.st_uid != ::geteuid()) {
        return fail(systemError(EACCES));
    }
    // Only the write bits of group and others are taken away: 0775 becomes 0755, while 0700 needs
    // no call.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0
        && ::fchmod(dir.fd, status.st_mode & 07755) != 0) {
        return fail(systemError(errno));
    }
    for (int n = 1; n <= 9999; ++n) {
        const QString name = numberedName(fileName, n);
        const QByteArray encoded = QFile::encodeName(name);
        // O_EXCL also refuses a symbolic link, dangling or not, so nothing is created through it.
        const int fd = ::openat(dir.fd, encoded.constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a taken name moves on to the next number; another error ends the search at once.
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            return fail(systemError(errno));
        }
        // The umask may leave less; a wider mode is never asked for.
        ::fchmod(fd, 0600);
        const QString path = QDir(m_path).filePath(name);
        if (file) {
            file->setFileName(path);
            if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                return fail(file->errorString());
            }
        } else {
            ::close(fd);
        }
        return path;
    }
    return fail(systemError(EEXIST));
}

QString OutputWrittenMessage(const QString &path, bool opened)
{
    QString shown = path;
    const QString home = QDir::homePath() + QLatin1Char('/');
    // The slash at the end of home keeps "/home/ab/x" from matching "/home/a". It is left in place
    // by the replacement, giving "~/x".
    if (shown.startsWith(home)) {
        shown.replace(0, home.size() - 1, QStringLiteral("~"));
    }
    const QString written = QStringLiteral("Gespeichert: ") + QDir::toNativeSeparators(shown);
    // The path is long; what went wrong comes first, where a narrow status bar still shows it.
    return opened ? written : QStringLiteral("Keine Anwendung zum Öffnen. ") + written;
}

QString OutputNotCreatedMessage(const QString &folder, const QString &error)
{
    return QStringLiteral("Nicht gespeichert in %1: %2")
        .arg(QDir::toNativeSeparators(folder), error);
}
