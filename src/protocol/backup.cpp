/*
 * Names the backup file after the program and saves the protocol to it, in the program's folder
 * when that is writable and in the fallback folder otherwise.
 */
#include "backup.h"

#include <QDir>
#include <QFileInfo>

QString ApplicationTitle(const QString &programFilePath)
{
    const QString name = QFileInfo(programFilePath).fileName();
    // Cut at the first dot, not the last: LANE.v2.exe gives LANE, and the title becomes Lane.
    const QString stem = name.left(
        name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
    return stem.left(1) + stem.mid(1).toLower();
}

QString BackupFileName(
    const QString &programDir, const QString &applicationTitle, const QString &fallbackDir)
{
    const QString fileName = applicationTitle + QStringLiteral("-Sicherungsdatei.txt");
    const QFileInfo dir(programDir);
    if (dir.isDir() && dir.isWritable()) {
        return QDir(programDir).filePath(fileName);
    }
    return QDir(fallbackDir).filePath(fileName);
}

SaveOutcome SaveBackup(const ProtocolTable &table, const QString &fileName)
{
    // A symbolic link is answered with NotCreated, and nothing is saved.
    if (QFileInfo(fileName).isSymLink()) {
        return { SaveResult::NotCreated, QString() };
    }
    return SaveProtocol(table, fileName);
}
