#pragma once

#include <QString>

class QFile;

// Where lanetimer puts what it writes for the user to read (web pages, documents, workbooks): one
// folder per user, under the user's documents folder.
class OutputFolder
{
public:
    explicit OutputFolder(QString path = defaultPath());

    // "<documents>/lanetimer"
    static QString defaultPath();
    const QString &path() const { return m_path; }
    // Makes the folder (0700) when it is missing; false when it is not there afterwards.
    bool make() const;

    // A new, empty file named fileName in the folder, or "stem (2).ext", "stem (3).ext", ... when
    // the name is taken; the folder is made (0700) when missing. The file is created exclusively,
    // never through a symbolic link, and only the user can read it (0600). Returns its path and,
    // when file is given, leaves it open there for writing. A folder of another user is refused.
    // On failure: an empty path and the system's reason in *error.
    QString createFile(
        const QString &fileName, QFile *file = nullptr, QString *error = nullptr) const;

private:
    QString m_path;
};

// What the status bar says after an output was written, and whether it could be shown.
QString OutputWrittenMessage(const QString &path, bool opened);
// What the status bar says when an output could not be created in the folder.
QString OutputNotCreatedMessage(const QString &folder, const QString &error);
