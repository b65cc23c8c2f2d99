/*
 * Works out the path of each file the program uses from the program's own path, the data folders
 * and the user's data folder, and asks the MIME database for file type names. Templates and help
 * are looked up in the data folders, while backup and history get computed paths.
 */
#include "apppaths.h"

#include "protocol/backup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

AppPaths AppPaths::forProgramIn(
    const QString &programFile, const QStringList &dataDirs, const QString &userDataDir)
{
    AppPaths p;
    p.programFile = programFile;
    p.programDir = QFileInfo(programFile).absolutePath();
    p.applicationTitle = ApplicationTitle(programFile);
    // Set before the findBesideProgram calls below, which search this list in order.
    p.dataDirs = QStringList { p.programDir } + dataDirs;
    p.backupFile = BackupFileName(p.programDir, p.applicationTitle, userDataDir);
    p.historyFile = QDir(userDataDir).filePath(p.applicationTitle + QStringLiteral("-Historie.sqlite"));
    p.wordTemplate = p.findBesideProgram(QStringLiteral("Protokollvorlage.doc"));
    p.excelTemplate = p.findBesideProgram(QStringLiteral("Protokollvorlage.xls"));
    p.helpFile
        = p.findBesideProgram(QFileInfo(programFile).completeBaseName() + QStringLiteral(".hlp"));
    return p;
}

AppPaths AppPaths::forRunningProgram()
{
    const QString program = QCoreApplication::applicationFilePath();
    const QString installed = QDir(QCoreApplication::applicationDirPath())
                                  .absoluteFilePath(QStringLiteral("../share/lanetimer"));
    QString userData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // SQLite creates a missing database file but not its folder.
    QDir().mkpath(userData);
    // For a program in /opt/x/bin this gives /opt/x/share/lanetimer, with the ".." resolved.
    return forProgramIn(program, { QDir::cleanPath(installed) }, userData);
}

QString AppPaths::findBesideProgram(const QString &fileName) const
{
    for (const QString &dir : dataDirs) {
        const QString candidate = QDir(dir).filePath(fileName);
        if (QFileInfo::exists(candidate)) {
            return candidate;
        }
    }
    // Nothing was found, so the path returned here names a file that did not exist a moment ago.
    return QDir(programDir).filePath(fileName);
}

FileTypeNames FileTypeNames::fromMimeDatabase()
{
    FileTypeNames names;
    const QMimeDatabase db;
    auto take = [&db](const char *mime, QString *name) {
        const QMimeType type = db.mimeTypeForName(QString::fromLatin1(mime));
        // A type the database does not know leaves the German default in place.
        if (type.isValid()) {
            *name = type.comment();
        }
    };
    take("text/html", &names.webPage);
    take("text/plain", &names.text);
    take("application/msword", &names.document);
    return names;
}
