#pragma once

#include "protocolfile.h"

#include <QString>

// The program file's name up to its first dot, every character after the first in lower case.
QString ApplicationTitle(const QString &programFilePath);

// Beside the program when its folder is writable, else in the fallback folder.
QString BackupFileName(
    const QString &programDir, const QString &applicationTitle, const QString &fallbackDir);

// Writes the backup as SaveProtocol writes a protocol, but never through a symbolic link in its
// place: whoever planted one would have the program replace the file it points to. A link is
// NotCreated, and left as it is.
SaveOutcome SaveBackup(const ProtocolTable &table, const QString &fileName);

// The backup is written when the row count changed since it was last written.
class BackupSchedule
{
public:
    bool due(int rowCount) const { return rowCount != m_lastBackupRowCount; }
    void written(int rowCount) { m_lastBackupRowCount = rowCount; }
    int lastBackupRowCount() const { return m_lastBackupRowCount; }

private:
    int m_lastBackupRowCount = 0;
};
